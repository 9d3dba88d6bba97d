// tvl/options.cpp: reading tvl's options into the engine's settings. Each
// option is applied the moment it is read, so the settings after the last
// option are those of the options taken in order.
#include "options.h"

#include "TVLlib.h"
#include "format_output.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

// A leading '+' makes getopt stop at the first word that is not an option,
// as POSIX has it, instead of gathering options from the whole line: every
// word from the first message word on is message text, even one that
// begins with '-'.
static const char optionletters[] = "+cklnoprstvxDELNRSWXd:f:m:w:C:I:";

// ---- Names kept for the engine ----

// A copy of every name that readoptions hands to the engine. The engine
// borrows names and never frees them, and a later -f or -N drops the
// engine's reference, so the copies are kept here, reachable, until the
// process ends.
struct keptname {
    struct keptname *next;
};
static keptname *keptnames;

// A lasting copy of name with a trailing suffix (any case) removed.
static const char *keepname(const char *name, const char *suffix)
{
    size_t len = strlen(name);
    if (suffixcmp(name, suffix))
        len -= strlen(suffix);
    keptname *node = (keptname *)myalloc(sizeof(keptname) + len + 1);
    char *copy = (char *)(node + 1);
    memcpy(copy, name, len);
    copy[len] = '\0';
    node->next = keptnames;
    keptnames = node;
    return copy;
}

static void appendcontrolfile(const char *name)
{
    cfnamenode *cfn = (cfnamenode *)myalloc(sizeof(cfnamenode));
    cfn->thename = keepname(name, ".tvc");
    cfn->next = nullptr;
    *cfilelistend = cfn;
    cfilelistend = &cfn->next;
}

// ---- Settings ----

// -N: no control file, and the input decoded as in a fresh process.
static void resetdecoding(void)
{
    clearcfilelist();
    multibyte = 0;
    gn[0] = 0;
    gn[1] = 0x80;
    gn[2] = 0;
    gn[3] = 0;
    for (int &dbl : gndbl)
        dbl = 0;
    gl = 0;
    gr = 1;
}

static void setwidth(int width)
{
    outputwidth = width;
    outlinelenlimit = width - 1;
}

// -t: the width of the terminal on standard output. A terminal that
// reports no size (0 columns) and output that is no terminal keep the
// width; the line limit is set from the width either way.
static void terminalwidth(void)
{
    struct winsize ws;
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        outputwidth = ws.ws_col;
    outlinelenlimit = outputwidth - 1;
}

static void setlayout(int mode, int override)
{
    smushmode = mode;
    smushoverride = override;
}

// -m: a mode of 0 or more is taken as given; a negative one gives the
// layout back to the font.
static void setsmushmode(int mode)
{
    if (mode >= 0)
        setlayout(mode, 1);
    else
        smushoverride = 0;
}

// ---- Numbers ----

// A whole number: an optional sign and decimal digits, nothing else, within
// the range of int.
static bool wholenumber(const char *text, int *value)
{
    const char *p = text;
    if (*p == '-' || *p == '+')
        p++;
    if (*p < '0' || *p > '9')
        return false;
    for (const char *q = p; *q != '\0'; q++) {
        if (*q < '0' || *q > '9')
            return false;
    }
    errno = 0;
    long n = strtol(text, nullptr, 10);
    if (errno == ERANGE || n < INT32_MIN || n > INT32_MAX)
        return false;
    *value = (int)n;
    return true;
}

static void usageerror(void)
{
    printusage(stderr);
}

static void numbererror(int letter, const char *text)
{
    fprintf(stderr, "%s: -%c: not a valid number: %s\n", myname, letter, text);
    usageerror();
}

// ---- The options ----

OptionsResult readoptions(int argc, char **argv, int *infonum)
{
    bool query = false;
    int number;

    // 0 makes glibc's getopt start afresh, so that a vector can be read
    // after another one; getopt prints nothing itself, since a usage error
    // is reported by the usage text alone.
    optind = 0;
    opterr = 0;
    for (;;) {
        int longindex = 0;
        int letter = getopt_long(argc, argv, optionletters, formatoptions, &longindex);
        if (letter == -1)
            break;
        switch (letter) {
        case FORMAT_OPTION:
            if (!format_take_option(formatoptions[longindex].name, optarg))
                return OPTIONS_BAD;
            break;
        case 'd': fontdirname = optarg; break;
        case 'f': fontname = keepname(optarg, ".tvg"); break;
        case 'C': appendcontrolfile(optarg); break;
        case 'N': resetdecoding(); break;
        case 'w':
            if (!wholenumber(optarg, &number) || number < 1) {
                numbererror(letter, optarg);
                return OPTIONS_BAD;
            }
            setwidth(number);
            break;
        case 't': terminalwidth(); break;
        case 'l': justification = 0; break;
        case 'c': justification = 1; break;
        case 'r': justification = 2; break;
        case 'x': justification = -1; break;
        case 'L': right2left = 0; break;
        case 'R': right2left = 1; break;
        case 'X': right2left = -1; break;
        case 'm':
            if (!wholenumber(optarg, &number)) {
                numbererror(letter, optarg);
                return OPTIONS_BAD;
            }
            setsmushmode(number);
            break;
        case 'W': setlayout(0, 1); break;    // full width
        case 'k': setlayout(64, 1); break;   // kerning
        case 'S': setlayout(128, 2); break;  // smushing, the font's rules added
        case 'o': setlayout(128, 1); break;  // universal smushing
        case 's': smushoverride = 0; break;  // the font's own layout
        case 'p': paragraphflag = 1; break;
        case 'n': paragraphflag = 0; break;
        case 'D': deutschflag = 1; break;
        case 'E': deutschflag = 0; break;
        case 'v':
            query = true;
            *infonum = 0;
            break;
        case 'I':
            if (!wholenumber(optarg, &number)) {
                numbererror(letter, optarg);
                return OPTIONS_BAD;
            }
            query = true;
            *infonum = number;
            break;
        default:  // an unknown letter, or a value missing at the end
            usageerror();
            return OPTIONS_BAD;
        }
    }
    return query ? OPTIONS_INFO : OPTIONS_RENDER;
}
