// TVLlib_session.cpp: what a host needs that renders many banners in one
// process, where the engine was made for one run: the state of a fresh
// process restored before each run, a fatal error that ends a step instead
// of the process, and the release of what one run built. The engine keeps
// its process-wide state; the run is still one straight call order.
#include "TVLlib.h"

#include <stdlib.h>

// ---- Streams of the readers ----
// A fatal error leaves the stream it was reading open (a process that exits
// does not care); tvl_guarded closes it. Only the font and control readers
// track their streams, as only they close them with TVLclose: a stream
// closed another way would stay in its slot after it was freed. The engine
// reads one file at a time, so a few slots are ample; a stream beyond them
// is simply not tracked.
static ZFILE *openstreams[4];

ZFILE *TVLtrack(ZFILE *fp)
{
    if (fp == nullptr)
        return nullptr;
    for (ZFILE *&slot : openstreams)
        if (slot == nullptr) {
            slot = fp;
            break;
        }
    return fp;
}

int TVLclose(ZFILE *fp)
{
    for (ZFILE *&slot : openstreams)
        if (slot == fp)
            slot = nullptr;
    return Zclose(fp);
}

void TVLcloseall(void)
{
    for (ZFILE *&slot : openstreams)
        if (slot != nullptr) {
            Zclose(slot);
            slot = nullptr;
        }
}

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
