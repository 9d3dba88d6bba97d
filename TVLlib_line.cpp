// TVLlib_line.cpp: placeholder.
#include "TVLlib.h"
int addchar(inchr) { return 0; }
void putstring(const outchr *) {}
void tvl_flush(void) {}
void splitline(void) {}
void tvl_putchar(inchr) {}
void tvl_puts(const char *) {}
