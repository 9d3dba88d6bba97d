// TVLlib_font.cpp: placeholder.
#include "TVLlib.h"
int hasdirsep(const char *) { return 0; }
ZFILE *TVLopen(const char *, const char *) { return nullptr; }
char *myfgets(char *, int, ZFILE *) { return nullptr; }
void skiptoeol(ZFILE *) {}
void readmagic(ZFILE *, char *) {}
void readfont(void) {}
void readfontchar(ZFILE *, inchr) {}
void getletter(inchr) {}
