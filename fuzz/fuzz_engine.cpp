// fuzz_engine.cpp: a fresh engine per input, fatal errors that end only the
// input, and the release of what the engine never frees itself.
#include "fuzz_engine.h"

#include <setjmp.h>
#include <stdlib.h>

#include "fuzz_support.h"

// Armed by engine_guarded; the fuzz build's tvl_fatal jumps to it.
extern jmp_buf *tvl_fatal_jump;

// ---- Streams the engine opened ----
// The targets link with --wrap=Zopen --wrap=Zclose, so every stream the
// engine opens passes through here. A fatal error leaves the stream it was
// reading open (the real program simply exits); closing it after the jump
// keeps descriptors and memory from piling up.
extern "C" ZFILE *__real_Zopen(const char *path, const char *mode);
extern "C" int __real_Zclose(ZFILE *stream);

namespace {

ZFILE *openstreams[8];  // the engine has at most one open at a time

}  // namespace

extern "C" ZFILE *__wrap_Zopen(const char *path, const char *mode)
{
    ZFILE *stream = __real_Zopen(path, mode);
    if (stream == nullptr)
        return nullptr;
    for (ZFILE *&slot : openstreams)
        if (slot == nullptr) {
            slot = stream;
            return stream;
        }
    fuzz_fail(__FILE__, __LINE__, "more than 8 streams open at once");
}

extern "C" int __wrap_Zclose(ZFILE *stream)
{
    for (ZFILE *&slot : openstreams)
        if (slot == stream)
            slot = nullptr;
    return __real_Zclose(stream);
}

static void close_open_streams(void)
{
    for (ZFILE *&slot : openstreams)
        if (slot != nullptr) {
            __real_Zclose(slot);
            slot = nullptr;
        }
}

// ---- Engine state ----

static char progname[] = "fuzz";
static char *progargv[] = {progname, nullptr};

void engine_reset(void)
{
    tvl_init(1, progargv);
    fontdirname = fuzz_dir().c_str();
    smushmode = 0;
    multibyte = 0;
    for (int n = 0; n < 4; n++) {
        gn[n] = n == 1 ? 128 : 0;
        gndbl[n] = 0;
    }
    gl = 0;
    gr = 1;
    hzmode = 0;
    getinchr_flag = 0;
    getinchr_buffer = 0;
    hardblank = '\0';
    currchar = nullptr;
    currcharwidth = 0;
    previouscharwidth = 0;
}

int engine_guarded(void (*step)(void *), void *arg)
{
    jmp_buf fatal;
    if (setjmp(fatal) != 0) {
        tvl_fatal_jump = nullptr;
        close_open_streams();
        return 0;
    }
    tvl_fatal_jump = &fatal;
    step(arg);
    tvl_fatal_jump = nullptr;
    return 1;
}

void engine_release(void)
{
    // A glyph is its node and one block with its row pointers and rows. A
    // fatal error inside the store (memory exhausted half way through a
    // glyph) cannot happen in these targets: fuzz_font refuses heights that
    // would need that much.
    fcharnode *fc = fcharlist;
    while (fc != nullptr) {
        fcharnode *next = fc->next;
        free(fc->thechar); // the row pointers and the rows
        free(fc);
        fc = next;
    }
    fcharlist = nullptr;
    currchar = nullptr;

    comnode *cm = commandlist;
    while (cm != nullptr) {
        comnode *next = cm->next;
        free(cm);
        cm = next;
    }
    commandlist = nullptr;
    commandlistend = &commandlist;
    clearcfilelist();
}
