// fuzz_engine.h: running the engine once per fuzz input. The engine keeps
// its state in process-wide variables and ends the process on a fatal
// error; here each input starts from the state of a fresh process, a fatal
// error ends only the input (tvl_fatal jumps back instead of exiting), and
// whatever the engine keeps for the life of a process is
// released after the input, so millions of inputs run in one process.
#ifndef TVL_FUZZ_ENGINE_H
#define TVL_FUZZ_ENGINE_H

#include "TVLlib_internal.h"

// tvl_reset: the state of a fresh process. fontdirname becomes the scratch
// directory.
void engine_reset(void);

// tvl_guarded: runs step(arg). Returns 1 when it ran to its end, 0 when a
// fatal error of the engine ended it; streams the engine had open then are
// closed.
int engine_guarded(void (*step)(void *), void *arg);

// Releases the cached fonts and the command list, and empties both.
void engine_release(void);

#endif
