// TVLlib_control.cpp: placeholder until control files land. With no command
// read, every code maps to itself.
#include "TVLlib.h"
void readcontrolfiles(void) {}
void readcontrol(const char *) {}
void clearcfilelist(void) {}
inchr handlemapping(inchr c) { return c; }
void skipws(ZFILE *) {}
void readnum(ZFILE *, inchr *nump) { *nump = 0; }
inchr readTchar(ZFILE *) { return -1; }
inchr charsetname(ZFILE *) { return -1; }
void charset(int, ZFILE *) {}
