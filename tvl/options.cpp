// tvl/options.cpp: reading tvl's options into the settings record of the
// host layer. Each option is applied to the record the moment it is read,
// so the settings after the last option are those of the options taken in
// order.
#include "options.h"

#include "TVLlib.h"
#include "format_output.h"

#include <errno.h>
#include <getopt.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

// ---- The option table ----

// Every option once: its long name, whether it takes a value, its short
// letter (or an id from 256 up for one that has only the long form), the
// group and the text of --help. getopt_long's table and the letters of
// getopt are both made from it, so an option added here is read in both
// forms and described in the help; readoptions gives it its effect.
enum {
    OPT_VERSION = 256,
    OPT_LISTFONTS,
    OPT_SHOWFONTS,
    OPT_FORMAT,  // colour, output formats, charset, trim: handed to format_take_option by name
};

enum helpgroup {
    GROUP_FONT,
    GROUP_LAYOUT,
    GROUP_JUSTIFY,
    GROUP_WIDTH,
    GROUP_INPUT,
    GROUP_OUTPUT,
    GROUP_INFO,
    GROUP_COUNT,
};

static const char *const groupheadings[GROUP_COUNT] = {
    "Font and files:",
    "Layout:",
    "Justification and direction:",
    "Width:",
    "Input:",
    "Colour and output format:",
    "Information:",
};

struct tvloption {
    const char *name;   // long form, without its "--"
    int has_arg;        // no_argument or required_argument
    int id;             // the short letter, or OPT_ from 256 up
    int group;          // helpgroup
    const char *value;  // name of the value in the help, or null
    const char *help;   // lines of the help, '\n' between them
};

static const tvloption tvloptions[] = {
    {"font", required_argument, 'f', GROUP_FONT, "FONT",
     "use the font FONT (default: standard); a trailing\n"
     ".tvg may be left out; a name with a slash is a path"},
    {"font-dir", required_argument, 'd', GROUP_FONT, "DIR",
     "look for fonts and control files in DIR first"},
    {"control", required_argument, 'C', GROUP_FONT, "FILE",
     "map characters through the control file FILE\n"
     "(.tvc); may be given more than once"},
    {"no-control", no_argument, 'N', GROUP_FONT, nullptr,
     "forget the control files given so far and read\n"
     "the input as bytes, whatever the locale"},
    {"font-layout", no_argument, 's', GROUP_LAYOUT, nullptr, "the font's own layout (default)"},
    {"full-width", no_argument, 'W', GROUP_LAYOUT, nullptr, "glyphs stand side by side"},
    {"kerning", no_argument, 'k', GROUP_LAYOUT, nullptr, "glyphs are pushed together until they touch"},
    {"smush", no_argument, 'S', GROUP_LAYOUT, nullptr, "glyphs overlap by the font's merge rules"},
    {"overlap", no_argument, 'o', GROUP_LAYOUT, nullptr,
     "universal smushing: where glyphs overlap, the\n"
     "later one wins"},
    {"layout", required_argument, 'm', GROUP_LAYOUT, "MODE",
     "the layout as a number: merge rules 1, 2, 4, 8,\n"
     "16, 32 added up, plus 64 for kerning or 128 for\n"
     "smushing; 0 is full width, a negative MODE the\n"
     "font's own"},
    {"left", no_argument, 'l', GROUP_JUSTIFY, nullptr, "justify left"},
    {"center", no_argument, 'c', GROUP_JUSTIFY, nullptr, "centre"},
    {"right", no_argument, 'r', GROUP_JUSTIFY, nullptr, "justify right"},
    {"font-justify", no_argument, 'x', GROUP_JUSTIFY, nullptr,
     "justify by the direction: right for right to left\n"
     "(default)"},
    {"left-to-right", no_argument, 'L', GROUP_JUSTIFY, nullptr, "lay out left to right"},
    {"right-to-left", no_argument, 'R', GROUP_JUSTIFY, nullptr, "lay out right to left"},
    {"font-direction", no_argument, 'X', GROUP_JUSTIFY, nullptr, "the font's own direction (default)"},
    {"width", required_argument, 'w', GROUP_WIDTH, "N", "banners at most N columns wide (default: 80)"},
    {"terminal-width", no_argument, 't', GROUP_WIDTH, nullptr,
     "the width of the terminal on standard output, or\n"
     "else $COLUMNS; otherwise the width stays"},
    {"paragraph", no_argument, 'p', GROUP_INPUT, nullptr,
     "join the lines of a paragraph; a blank line\n"
     "separates paragraphs"},
    {"no-paragraph", no_argument, 'n', GROUP_INPUT, nullptr, "every newline ends a line (default)"},
    {"seven-letters", no_argument, 'D', GROUP_INPUT, nullptr,
     "print [ \\ ] { | } ~ as the seven letters every\n"
     "font has after ASCII (A O U a o u with umlaut, sz)"},
    {"no-seven-letters", no_argument, 'E', GROUP_INPUT, nullptr, "characters print as themselves (default)"},
    {"color", optional_argument, OPT_FORMAT, GROUP_OUTPUT, "WHEN",
     "colour escape codes: auto (default: only on a\n"
     "terminal without NO_COLOR), always, never"},
    {"colors", required_argument, OPT_FORMAT, GROUP_OUTPUT, "COLOURS",
     "rainbow, fire, ice, mono, sunset, ocean, forest,\n"
     "neon, or a list of #rrggbb or colour names"},
    {"gradient", required_argument, OPT_FORMAT, GROUP_OUTPUT, "DIR",
     "spread the colours: horizontal (default), vertical"},
    {"background", required_argument, OPT_FORMAT, GROUP_OUTPUT, "SHADE",
     "page of HTML and SVG: dark (default), light"},
    {"format", required_argument, OPT_FORMAT, GROUP_OUTPUT, "NAME",
     "text (default), html, html-fragment or svg"},
    {"html", no_argument, OPT_FORMAT, GROUP_OUTPUT, nullptr, "a standalone HTML5 page"},
    {"html-fragment", no_argument, OPT_FORMAT, GROUP_OUTPUT, nullptr, "only the <pre> element of the page"},
    {"svg", no_argument, OPT_FORMAT, GROUP_OUTPUT, nullptr, "an SVG 1.1 image"},
    {"charset", required_argument, OPT_FORMAT, GROUP_OUTPUT, "SET",
     "auto (default): unicode in a UTF-8 locale, else\n"
     "ascii; unicode: ink drawn with the font's palette\n"
     "(as HTML and SVG always are); ascii: as in the font"},
    {"trim", no_argument, OPT_FORMAT, GROUP_OUTPUT, nullptr,
     "drop the rows above and below each banner line\n"
     "that are blank, and the blanks ending each row"},
    {"list-fonts", no_argument, OPT_LISTFONTS, GROUP_INFO, nullptr,
     "list the fonts: name, height in rows, scripts\n"
     "covered, first line of the comment"},
    {"show-fonts", no_argument, OPT_SHOWFONTS, GROUP_INFO, nullptr,
     "render the words (default: each font's name) in\n"
     "every font"},
    {"about", no_argument, 'v', GROUP_INFO, nullptr, "version, contact, licence and the usage text"},
    {"info", required_argument, 'I', GROUP_INFO, "CODE",
     "print one thing and exit: 1 the version number,\n"
     "2 the font directory, 3 the font, 4 the width,\n"
     "5 the font format; 0 as -v"},
    {"help", no_argument, 'h', GROUP_INFO, nullptr, "print this help and exit"},
    {"version", no_argument, OPT_VERSION, GROUP_INFO, nullptr, "print the version and licence and exit"},
};
static const size_t optioncount = sizeof tvloptions / sizeof tvloptions[0];

// getopt_long's view of the table. A leading '+' in the letters makes
// getopt stop at the first word that is not an option, as POSIX has it,
// instead of gathering options from the whole line: every word from the
// first message word on is message text, even one that begins with '-'.
struct getopttables {
    char letters[2 + 2 * optioncount + 1];
    struct option longs[optioncount + 1];
};

static void buildtables(getopttables *t)
{
    char *l = t->letters;
    *l++ = '+';
    for (size_t i = 0; i < optioncount; i++) {
        const tvloption &o = tvloptions[i];
        t->longs[i] = {o.name, o.has_arg, nullptr, o.id};
        if (o.id < 256) {
            *l++ = (char)o.id;
            if (o.has_arg == required_argument)
                *l++ = ':';
        }
    }
    *l = '\0';
    t->longs[optioncount] = {nullptr, 0, nullptr, 0};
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

// ---- Settings ----

// -t: the width of the terminal on standard output; when that is no
// terminal (or one that reports no size), $COLUMNS if it holds a positive
// whole number, as a shell sets it for the terminal it runs in; otherwise
// the width stays.
static void terminalwidth(hostsettings *s)
{
    struct winsize ws;
    const char *columns = getenv("COLUMNS");
    int n;
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        host_setwidth(s, ws.ws_col);
    else if (columns != nullptr && wholenumber(columns, &n) && n > 0)
        host_setwidth(s, n);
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

// What one option asks for: go on with the next one, or stop the reading
// with a result (help, version, or a usage error already reported).
struct step {
    bool stop;
    OptionsResult result;
};
static const step goon = {false, OPTIONS_RENDER};

static step stopwith(OptionsResult result)
{
    return {true, result};
}

static step badnumber(int letter)
{
    numbererror(letter, optarg);
    return stopwith(OPTIONS_BAD);
}

// Applies option id (with optarg) to the settings; *action is what the
// tool will do once the options are read.
static step applyoption(int id, const char *name, hostsettings *s, OptionsResult *action,
                        int *infonum)
{
    int number;
    switch (id) {
    case 'd':
        s->fontdir = optarg;
        s->fontdirgiven = true;
        break;
    case 'f': host_setfont(s, optarg); break;
    case 'C': host_addcontrolfile(s, optarg); break;
    case 'N': host_nocontrolfiles(s); break;
    case 'w':
        if (!wholenumber(optarg, &number) || number < 1)
            return badnumber(id);
        host_setwidth(s, number);
        break;
    case 't': terminalwidth(s); break;
    case 'l': s->justification = JUSTIFY_LEFT; break;
    case 'c': s->justification = JUSTIFY_CENTER; break;
    case 'r': s->justification = JUSTIFY_RIGHT; break;
    case 'x': s->justification = JUSTIFY_UNSET; break;
    case 'L': s->direction = 0; break;
    case 'R': s->direction = 1; break;
    case 'X': s->direction = -1; break;
    case 'm':
        if (!wholenumber(optarg, &number))
            return badnumber(id);
        host_setlayoutmode(s, number);
        break;
    case 'W': host_setlayout(s, 0, SMUSHOVERRIDE_KEEP); break;        // full width
    case 'k': host_setlayout(s, SM_KERN, SMUSHOVERRIDE_KEEP); break;  // kerning
    case 'S': host_setlayout(s, SM_SMUSH, SMUSHOVERRIDE_ADD); break;  // smushing, the font's rules added
    case 'o': host_setlayout(s, SM_SMUSH, SMUSHOVERRIDE_KEEP); break; // universal smushing
    case 's': s->layoutoverride = SMUSHOVERRIDE_FONT; break;          // the font's own layout
    case 'p': s->paragraph = true; break;
    case 'n': s->paragraph = false; break;
    case 'D': s->deutsch = true; break;
    case 'E': s->deutsch = false; break;
    case 'v':
        *action = OPTIONS_INFO;
        *infonum = 0;
        break;
    case 'I':
        if (!wholenumber(optarg, &number))
            return badnumber(id);
        *action = OPTIONS_INFO;
        *infonum = number;
        break;
    case OPT_LISTFONTS: *action = OPTIONS_LISTFONTS; break;
    case OPT_SHOWFONTS: *action = OPTIONS_SHOWFONTS; break;
    // A bad value has had its line; it takes no usage text after it.
    case OPT_FORMAT:
        if (!format_take_option(name, optarg))
            return stopwith(OPTIONS_BAD);
        break;
    // Help and version answer at once, as the options after them need not
    // even be valid.
    case 'h': return stopwith(OPTIONS_HELP);
    case OPT_VERSION: return stopwith(OPTIONS_VERSION);
    default:  // '?': getopt_long has named the bad option or the missing value
        usageerror();
        return stopwith(OPTIONS_BAD);
    }
    return goon;
}

// getopt_long reports a bad option itself, in the words every GNU tool
// uses ("invalid option -- 'q'", "unrecognized option '--foo'"), and names
// the program by argument 0. The engine's messages name it by its base
// name, so argument 0 is that name while the options are read.
OptionsResult readoptions(int argc, char **argv, hostsettings *settings, int *infonum)
{
    getopttables tables;
    buildtables(&tables);
    char *programpath = argv[0];
    argv[0] = (char *)myname;
    // 0 makes glibc's getopt start afresh, so that a vector can be read
    // after another one.
    optind = 0;
    opterr = 1;
    OptionsResult action = OPTIONS_RENDER;
    step s = goon;
    // The long options come in table order, so longindex names the row of
    // an option given in its long form; those of OPT_FORMAT have no other.
    int longindex = -1;
    for (int id; !s.stop &&
                 (id = getopt_long(argc, argv, tables.letters, tables.longs, &longindex)) != -1;
         longindex = -1) {
        const char *name = longindex >= 0 ? tvloptions[longindex].name : nullptr;
        s = applyoption(id, name, settings, &action, infonum);
    }
    argv[0] = programpath;
    return s.stop ? s.result : action;
}

// ---- Help and version ----

// The column at which the help texts begin; the option column fits the
// longest option with its value.
static const int helpcolumn = 26;

static void printoption(FILE *out, const tvloption &o)
{
    char head[64];
    if (o.id < 256)
        snprintf(head, sizeof head, "  -%c, --%s%s%s", o.id, o.name, o.value ? "=" : "",
                 o.value ? o.value : "");
    else
        snprintf(head, sizeof head, "      --%s%s%s%s", o.name,
                 !o.value ? "" : o.has_arg == optional_argument ? "[=" : "=",
                 o.value ? o.value : "", o.value && o.has_arg == optional_argument ? "]" : "");
    fprintf(out, "%-*s", helpcolumn, head);
    for (const char *p = o.help; *p != '\0'; p++) {
        fputc(*p, out);
        if (*p == '\n')
            fprintf(out, "%*s", helpcolumn + 2, "");
    }
    fputc('\n', out);
}

void printhelp(FILE *out)
{
    printusage(out);
    fprintf(out, "       %s --list-fonts | --show-fonts [WORDS] | --help | --version\n", myname);
    fputs("\nRender the message (the words after the options, or standard input when\n"
          "there are none) as a banner of large letters drawn with plain characters.\n",
          out);
    for (int g = 0; g < GROUP_COUNT; g++) {
        fprintf(out, "\n%s\n", groupheadings[g]);
        for (const tvloption &o : tvloptions) {
            if (o.group == g)
                printoption(out, o);
        }
    }
    fprintf(out,
            "\nFonts (FONT.tvg) and control files (FILE.tvc) are looked for in the font\n"
            "directory, then under their own name from the working directory. The\n"
            "font directory is the one given with -d, else\n"
            "  %s\n"
            "Either kind of file may be plain or the first member of a zip archive.\n"
            "\n"
            "--list-fonts names a script when the font draws all of its letters:\n"
            "ASCII (32-126), Latin-1 (U+00C0-U+00FF but for the signs U+00D7 and\n"
            "U+00F7), Latin Extended-A (U+0100-U+017F), Greek (U+0386-U+03CE, the\n"
            "letters), Cyrillic (U+0400-U+045F), Armenian (U+0531-U+0556,\n"
            "U+0561-U+0586), Hebrew (U+05D0-U+05EA), Georgian (U+10D0-U+10F0),\n"
            "arrows (U+2190-U+21FF) and box drawing (U+2500-U+257F).\n"
            "\n"
            "Example:\n"
            "  %s -f small -c -w 60 Hello world\n",
            fontdirname, myname);
}

void printversion(FILE *out)
{
    fprintf(out, "%s %s\n", "tvl", TVL_VERSION);
    fputs("License: MIT <https://opensource.org/licenses/MIT>\n", out);
}
