// fuzz_engine.cpp: a fresh engine per input, fatal errors that end only the
// input, and the release of what the engine keeps for the life of a
// process, all through the engine's own functions for hosts that render
// many times.
#include "fuzz_engine.h"

#include "fuzz_support.h"

static char progname[] = "fuzz";
static char *progargv[] = {progname, nullptr};

void engine_reset(void)
{
    tvl_reset(1, progargv);
    fontdirname = fuzz_dir().c_str();
}

int engine_guarded(void (*step)(void *), void *arg)
{
    return tvl_guarded(step, arg);
}

void engine_release(void)
{
    // Every input rewrites the same font file; dropping the cache makes each
    // one read afresh whatever its file's time says.
    fontcache_clear();
    currchar = nullptr;
    tvl_release();
}
