// TVLlib.cpp: the engine's settings and state, start-up, the line buffers and
// the one place where a fatal error ends the process.
#include "TVLlib_internal.h"

#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

// Settings. Those that tvl_init does not set start at zero and keep their
// value through it.
const char *fontdirname;
const char *fontname;
int outputwidth;
int outlinelenlimit;
int justification;
int right2left;
int smushoverride;
int smushmode;
int cmdinput;
int multibyte;
inchr gn[4];
int gndbl[4];
int gl;
int gr;
int hzmode;
cfnamenode *cfilelist;
cfnamenode **cfilelistend = &cfilelist;
comnode *commandlist;
comnode **commandlistend = &commandlist;
int deutschflag;
int paragraphflag;

// The first failure to write standard output, as errno said it then: by
// the time the run ends, errno has long moved on.
static int outputerrno;

void tvl_stdoutsink(const char *bytes, size_t length)
{
    if (fwrite(bytes, 1, length, stdout) != length && outputerrno == 0)
        outputerrno = errno != 0 ? errno : EIO;
}

void tvl_flushoutput(void)
{
    errno = 0;
    if (fflush(stdout) != 0 && outputerrno == 0)
        outputerrno = errno != 0 ? errno : EIO;
}

// Standard output is flushed here rather than at exit, where a failure
// would go unnoticed. Output printed without the sink (usage, information)
// shows in the stream's error flag, which keeps no errno: a write that
// failed inside printf may have had its bytes dropped and errno reset by
// the time of the flush.
void tvl_checkoutput(void)
{
    tvl_flushoutput();
    int error = outputerrno;
    if (error == 0 && ferror(stdout))
        error = EIO;
    if (error != 0)
        tvl_fatalas(TVL_FATAL_IO, "write error: %s\n", strerror(error), "");
}

int tvl_outputerror(void)
{
    return outputerrno;
}

int tvl_stdinsource(void)
{
    int c = getchar();
    return c == EOF ? -1 : c;
}

// The hooks are not reset by tvl_init: a host that captures the rows sets
// them once, before or after.
static const tvl_hooks defaulthooks = {tvl_stdoutsink, tvl_stdinsource, nullptr};
tvl_hooks hosthooks = defaulthooks;

void tvl_resethooks(void)
{
    hosthooks = defaulthooks;
}

// Process state.
const char *myname = "";
int Myargc;
char **Myargv;
char hardblank;
int charheight;
fcharnode *fcharlist;
outchr **currchar;
int currcharwidth;
int previouscharwidth;
outchr **outputline;
int outlinelen;
inchr *inchrline;
int inchrlinelen;
int inchrlinelenlimit;
inchr getinchr_buffer;
int getinchr_flag;

// The buffers linealloc made last: their row count, so that the next
// linealloc can release them even if charheight changed in between, their
// row size and the width their code array was made for.
struct linesizes {
    int rows;
    size_t rowsize;
    int width;
};
static linesizes made;

// Armed by tvl_guarded, so that a fatal error ends one step of a host that
// renders many times (the embedding library, a fuzz target) instead of its
// process. The message is kept instead of printed: the library hands it to
// its caller, and millions of fuzz inputs would flood the log.
jmp_buf *tvl_fatal_jump;
char tvl_fatal_message[1024];
int tvl_fatal_kind;

// Every fatal error ends here. A file that could not be opened gets the
// host's word on it (the openfailed hook) after the message, whether the
// message is printed or kept.
[[noreturn]] static void fatal(int kind, const char *format, const char *arg, const char *arg2,
                               const tvl_found *found)
{
    bool hint = found != nullptr && hosthooks.openfailed != nullptr;
    if (tvl_fatal_jump != nullptr) {
        snprintf(tvl_fatal_message, sizeof tvl_fatal_message, format, arg, arg2);
        tvl_fatal_kind = kind;
        if (hint)
            hosthooks.openfailed(found);
        longjmp(*tvl_fatal_jump, 1);
    }
    fprintf(stderr, "%s: ", myname);
    fprintf(stderr, format, arg, arg2);
    if (hint)
        hosthooks.openfailed(found);
    exit(1);
}

void tvl_fatalas(int kind, const char *format, const char *arg, const char *arg2)
{
    fatal(kind, format, arg, arg2, nullptr);
}

void tvl_fatalwith(const char *format, const char *arg, const char *arg2)
{
    fatal(TVL_FATAL_OTHER, format, arg, arg2, nullptr);
}

void tvl_fatalopen(int kind, const char *format, const char *name, const tvl_found *found)
{
    fatal(kind, format, name, "", found);
}

void tvl_nomemory(void)
{
    fatal(TVL_FATAL_NO_MEMORY, "Out of memory\n", "", "", nullptr);
}

// A format with one %s is given a second argument it never reads.
void tvl_fatal(const char *format, const char *arg)
{
    tvl_fatalwith(format, arg, "");
}

void *myalloc(size_t size)
{
#ifdef TVL_FUZZ_NOEXIT
    // The fuzz build's sanitizer refuses blocks above 512 MiB, with a
    // warning each time that would flood the fuzzer's log; refuse them here
    // first, the same way.
    if (size > (size_t)512 << 20)
        tvl_nomemory();
#endif
    // A zero-byte request still gets a block of its own, so that null only
    // ever means exhaustion.
    void *p = malloc(size ? size : 1);
    if (p == nullptr)
        tvl_nomemory();
    return p;
}

void tvl_init(int argc, char **argv)
{
    Myargc = argc;
    Myargv = argv;
    // An empty argument vector leaves the empty name, so messages still
    // begin with ": " rather than reading past the vector.
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
        const char *slash = strrchr(argv[0], '/');
        myname = slash ? slash + 1 : argv[0];
    } else {
        myname = "";
    }
    fontdirname = "fonts";
    fontname = "standard";
    cfilelist = nullptr;
    cfilelistend = &cfilelist;
    commandlist = nullptr;
    commandlistend = &commandlist;
    smushoverride = SMUSHOVERRIDE_FONT;
    deutschflag = 0;
    justification = JUSTIFY_UNSET;
    right2left = -1;
    paragraphflag = 0;
    cmdinput = 0;
    outputwidth = 80;
    gn[1] = 128;
    gr = 1;
    outlinelenlimit = 79;
}

// Releases the buffers of an earlier linealloc; nothing refers to them once
// they are replaced.
static void linefree(void)
{
    if (outputline != nullptr) {
        for (int r = 0; r < made.rows; r++)
            free(outputline[r]);
        free(outputline);
    }
    free(inchrline);
    outputline = nullptr;
    inchrline = nullptr;
    made.rows = 0;
}

void linealloc(void)
{
    // A negative limit from a host would make rows of no room at all; every
    // row keeps at least its terminator.
    size_t rowsize = outlinelenlimit >= 0 ? (size_t)outlinelenlimit + 1 : 1;
    // A host that renders banner after banner with the same sizes gets its
    // buffers back, emptied. Both must be there: a fatal error (out of
    // memory) between the two allocations below leaves the rows without
    // the code line.
    if (outputline != nullptr && inchrline != nullptr && made.rows == charheight &&
        made.rowsize == rowsize && made.width == outputwidth) {
        clearline();
        return;
    }
    linefree();
    made.rowsize = rowsize;
    made.width = outputwidth;
    outputline = (outchr **)myalloc(sizeof(outchr *) * (size_t)(charheight > 0 ? charheight : 0));
    for (int r = 0; r < charheight; r++)
        outputline[r] = (outchr *)myalloc(rowsize);
    made.rows = charheight;
    long long limit = (long long)outputwidth * 4 + 100;
    if (limit < 0)
        limit = 0;
    if (limit > INT32_MAX - 1)
        limit = INT32_MAX - 1;
    inchrlinelenlimit = (int)limit;
    inchrline = (inchr *)myalloc(sizeof(inchr) * ((size_t)inchrlinelenlimit + 1));
    clearline();
}

void clearline(void)
{
    // Only the rows that linealloc made exist, whatever charheight says now.
    int rows = charheight < made.rows ? charheight : made.rows;
    for (int r = 0; r < rows; r++)
        outputline[r][0] = '\0';
    outlinelen = 0;
    inchrlinelen = 0;
}
