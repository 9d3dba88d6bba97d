// TVLlib_smush.cpp: placeholder.
#include "TVLlib.h"
outchr smushem(outchr, outchr) { return 0; }
int smushamt(void) { return 0; }
