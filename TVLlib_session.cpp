// TVLlib_session.cpp: what a host needs that renders many banners in one
// process, where the engine was made for one run: the state of a fresh
// process restored before each run, a fatal error that ends a step instead
// of the process, and the release of what one run built. The engine keeps
// its process-wide state; the run is still one straight call order.
#include "TVLlib_internal.h"

#include <stdlib.h>

// ---- A run ----

// A fresh process, module by module: the settings (tvl_init and the two it
// leaves alone), the decoder, the font's current glyph, line assembly and
// the word reader. Fonts stay in their cache, and the host hooks stay as
// the host set them.
void tvl_reset(int argc, char **argv)
{
    tvl_init(argc, argv);
    smushmode = 0;
    resetdecoding();
    resetglyph();
    resetline();
    resetinput();
}

int tvl_guarded(void (*step)(void *), void *arg)
{
    jmp_buf fatal;
    jmp_buf *outer = tvl_fatal_jump;
    if (setjmp(fatal) != 0) {
        tvl_fatal_jump = outer;
        TVLcloseall();
        return 0;
    }
    tvl_fatal_jump = &fatal;
    step(arg);
    tvl_fatal_jump = outer;
    return 1;
}

void tvl_release(void)
{
    comnode *cm = commandlist;
    while (cm != nullptr) {
        comnode *next = cm->next;
        free(cm);
        cm = next;
    }
    commandlist = nullptr;
    commandlistend = &commandlist;
    resetmappingindex();
    clearcfilelist();
}
