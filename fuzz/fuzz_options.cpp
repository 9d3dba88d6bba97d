// fuzz_options.cpp: tvl's whole command line.
//
// The input is tvl's argument vector after argument 0, which is "tvl": the
// input split at its NUL bytes, which no argument can hold (the empty input
// is no argument at all). A run goes as tvl/main.cpp goes: readoptions,
// then by its verdict the help, the version, an information query, or the
// banner: control files, font, line buffers, the format capture and the
// message, which is the words after the options or, when there are none, a
// fixed text read as standard input. The font directory is the source
// tree's fonts/, as for tvl in the build tree, and the input is decoded as
// in a UTF-8 locale (until -N), which LC_ALL says too, so that
// --charset=auto shows a font's palette. Every step runs under
// tvl_guarded, so a fatal error of the engine ends only the input.
//
// --list-fonts and --show-fonts read every font of the directory, and
// --show-fonts renders each in a child process of its own: no fuzz run may
// fork, so both end the run as done. The tool's hint after a font that
// cannot be opened (its openfailed hook, in fonts.cpp) is left out.
//
// Standard output and standard error are kept in memory for each input
// (glibc lets a program point stdout and stderr at any stream; the
// sanitizers and libFuzzer write to the descriptor, not through them), and
// checked:
// - standard error stays empty unless readoptions reports a usage error,
//   which starts with "tvl: ";
// - whatever the options did, the width is at least 1, the line limit one
//   less, and justification, direction and layout choice are values the
//   engine knows;
// - a first option -w or --width is refused exactly when its value is not
//   a whole number of at least 1 within int, and then with the line
//   "tvl: -w: not a valid number: VALUE" and the usage text;
// - the help begins with the usage text, the version line names this
//   version, and the information queries 0 to 5 print something, any
//   other query nothing;
// - a banner comes in whole banner lines of charheight rows (without
//   --trim), and with a width above 1 no row reaches the last column: the
//   rows as the engine prints them, and as the formatter passes them on
//   (coloured, shown with a palette, trimmed) when its escape codes are
//   taken out and each UTF-8 character is one column; with --trim no row
//   ends in a blank; an HTML or SVG document ends with a whole line.
//
// A banner is as large as its options make it: -w 10000000 -r with a page
// of text asks for gigabytes of spaces, which the tool prints, slowly.
// Inputs whose banner could pass kMaxBanner bytes stop after linealloc
// (whose large requests are themselves worth trying).
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "format_output.h"
#include "fuzz_engine.h"
#include "fuzz_support.h"
#include "input.h"
#include "options.h"
#include "settings.h"

namespace {

const size_t kMaxBanner = (size_t)16 << 20;

// ---- Standard input ----

// Lines and a blank line (for -p), CR LF and a lone CR, a TAB, runs of
// spaces, a word longer than any line, the seven bracket characters (for
// -D), UTF-8, Latin-1 bytes (broken UTF-8), an ISO 2022 escape and shifts,
// HZ brackets and control codes.
const char kStdin[] =
    "Hi, World! ab  cd\n"
    "next line\r\nand\rmore\n\n"
    "\tindented averyverylongwordthatneverfitsanyline x\n"
    "[\\]{|}~ caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xe9\xff\n"
    "\x1b(Jiso\x0e" "a\x0f\x1b$B\x30\x21 ~{\x3b\x3a~} \x01\x7f end   ";
size_t stdinpos;

int fixedsource(void)
{
    if (stdinpos >= sizeof kStdin - 1)
        return -1;
    return (unsigned char)kStdin[stdinpos++];
}

// ---- Standard output and error, per input ----

struct Capture {
    char *data = nullptr;
    size_t size = 0;
    FILE *f = nullptr;
    FILE *was = nullptr;
};

void capture(Capture *c, FILE **stream)
{
    c->f = open_memstream(&c->data, &c->size);
    if (c->f == nullptr)
        abort();
    c->was = *stream;
    *stream = c->f;
}

// Back to the real stream; the text stays in data.
void release(Capture *c, FILE **stream)
{
    *stream = c->was;
    fclose(c->f);
}

std::string usagetext;  // printusage's text, for the name "tvl"

// ---- The banner's sink ----

// What reaches the sink: the engine's rows, the same rows through the
// formatter (text with --colors, a palette or --trim), or an HTML or SVG
// document.
enum Kind { PLAIN, FORMATTED, DOCUMENT };

struct Banner {
    Kind kind;
    size_t bytes, rows, row, widest;
    bool inescape;  // FORMATTED: inside an escape sequence, whose bytes take no column
    unsigned char last;  // FORMATTED: the row's last byte outside escapes (0: none)
    size_t blankends;    // FORMATTED: rows that end in a space or a tab
    char tail[2];   // the last two bytes
};
Banner banner;

void endrow(void)
{
    if (banner.row > banner.widest)
        banner.widest = banner.row;
    if (banner.last == ' ' || banner.last == '\t')
        banner.blankends++;
    banner.row = 0;
    banner.last = 0;
    banner.rows++;
}

// ESC [, parameters, and a final byte from '@' to '~'. A byte that
// continues a UTF-8 sequence (a palette's character) takes no column.
void formattedbytes(const char *bytes, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)bytes[i];
        if (banner.inescape) {
            banner.inescape = !(c >= '@' && c <= '~' && c != '[');
        } else if (c == 0x1b) {
            banner.inescape = true;
        } else if (c == '\n') {
            endrow();
        } else {
            banner.row += (c & 0xC0) != 0x80;
            banner.last = c;
        }
    }
}

void bannersink(const char *bytes, size_t length)
{
    if (length == 0)
        return;
    banner.bytes += length;
    banner.tail[0] = length > 1 ? bytes[length - 2] : banner.tail[1];
    banner.tail[1] = bytes[length - 1];
    if (banner.kind == FORMATTED) {
        formattedbytes(bytes, length);
        return;
    }
    const char *end = bytes + length;
    for (const char *p = bytes; p < end;) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
        if (nl == nullptr) {
            banner.row += (size_t)(end - p);
            break;
        }
        banner.row += (size_t)(nl - p);
        endrow();
        p = nl + 1;
    }
}

// ---- The run ----

struct Run {
    int argc;
    char **argv;
    int infonum;
    OptionsResult result;
    hostsettings settings;
};

// The reading copies names with myalloc, whose failure is fatal like any
// other of the engine's; so does applying the record, which makes the
// control files' name nodes.
void options(void *arg)
{
    Run &run = *static_cast<Run *>(arg);
    run.result = readoptions(run.argc, run.argv, &run.settings, &run.infonum);
    host_applysettings(&run.settings);
}

void prepare(void *)
{
    readcontrolfiles();
    readfont();
    linealloc();
}

void render(void *)
{
    format_begin();
    banner.kind = hosthooks.sink == bannersink ? PLAIN : format_is_text() ? FORMATTED : DOCUMENT;
    host_readinput();
    format_end();
    tvl_checkoutput();
}

// A fatal error in the middle of a banner leaves the capture holding rows;
// format_end hands them on, so that the next input's capture starts empty.
void drain(void *)
{
    format_end();
}

void info(void *arg)
{
    printinfo(*static_cast<int *>(arg));
    tvl_checkoutput();
}

// The codes the message gives at most: one per byte of the words and one
// between them, or the fixed text's bytes.
long long messagecodes(const Run &run)
{
    if (!cmdinput)
        return (long long)sizeof kStdin;
    long long n = 0;
    for (int i = optind; i < run.argc; i++)
        n += (long long)strlen(run.argv[i]) + 1;
    return n;
}

long long widestglyph(void)
{
    long long widest = 0;
    for (const fcharnode *g = fcharlist; g != nullptr; g = g->next)
        for (int r = 0; r < charheight; r++) {
            long long len = (long long)strlen(g->thechar[r]);
            if (len > widest)
                widest = len;
        }
    return widest;
}

// How many bytes the banner can take: every glyph's columns print once
// (rows of a line that is too long are cut, never repeated), each row
// ends in a newline and, centred or right-justified, starts with up to a
// width of spaces. A line holds at least one code.
long long bannerbound(const Run &run)
{
    long long codes = messagecodes(run), lines = codes + 1;
    long long rows = (long long)charheight * lines;
    long long bound = (long long)charheight * codes * widestglyph() + rows;
    if (outputwidth > 1 && (justification == JUSTIFY_CENTER || justification == JUSTIFY_RIGHT))
        bound += rows * outputwidth;
    return bound;
}

// ---- Checks ----

// What the manual asks of a width: a whole number, at least 1 (and an int).
bool goodwidth(const std::string &v)
{
    size_t i = !v.empty() && v[0] == '+' ? 1 : 0;
    if (i == v.size())
        return false;
    for (size_t k = i; k < v.size(); k++)
        if (v[k] < '0' || v[k] > '9')
            return false;
    while (i < v.size() - 1 && v[i] == '0')
        i++;
    std::string digits = v.substr(i);
    if (digits == "0" || digits.size() > 10)
        return false;
    return digits.size() < 10 || digits <= "2147483647";
}

// The value of a first option -w or --width as getopt_long takes it;
// false when the vector does not begin so, or the value is missing.
bool firstwidth(const std::vector<std::string> &words, std::string *value)
{
    if (words.empty())
        return false;
    const std::string &w = words[0];
    if (w == "-w" || w == "--width") {
        if (words.size() < 2)
            return false;
        *value = words[1];
        return true;
    }
    if (w.compare(0, 2, "-w") == 0) {
        *value = w.substr(2);
        return true;
    }
    if (w.compare(0, 8, "--width=") == 0) {
        *value = w.substr(8);
        return true;
    }
    return false;
}

bool startswith(const Capture &c, const std::string &prefix)
{
    return c.size >= prefix.size() && memcmp(c.data, prefix.data(), prefix.size()) == 0;
}

void checkoptions(const std::vector<std::string> &words, OptionsResult result, const Capture &err)
{
    if (result == OPTIONS_BAD)
        FUZZ_CHECK(startswith(err, "tvl: "));
    else
        FUZZ_CHECK(err.size == 0);
    FUZZ_CHECK(outputwidth >= 1 && outlinelenlimit == outputwidth - 1);
    FUZZ_CHECK(justification >= JUSTIFY_UNSET && justification <= JUSTIFY_RIGHT);
    FUZZ_CHECK(right2left >= -1 && right2left <= 1);
    FUZZ_CHECK(smushoverride >= SMUSHOVERRIDE_FONT && smushoverride <= SMUSHOVERRIDE_ADD);
    std::string width;
    if (firstwidth(words, &width)) {
        std::string refusal = "tvl: -w: not a valid number: " + width + "\n";
        if (goodwidth(width))
            FUZZ_CHECK(!startswith(err, refusal));
        else
            FUZZ_CHECK(result == OPTIONS_BAD && err.size == refusal.size() + usagetext.size() &&
                       startswith(err, refusal + usagetext));
    }
}

void checkbanner(void)
{
    // A document ends with its closing tag; the rows it holds are the
    // format module's to check.
    if (banner.kind == DOCUMENT) {
        FUZZ_CHECK(banner.tail[0] == '>' && banner.tail[1] == '\n');
        return;
    }
    FUZZ_CHECK(banner.row == 0 && !banner.inescape);
    if (charheight > 0 && !format_trims())
        FUZZ_CHECK(banner.rows % (size_t)charheight == 0);
    if (format_trims())
        FUZZ_CHECK(banner.blankends == 0);
    if (outputwidth > 1)
        FUZZ_CHECK(banner.widest <= (size_t)outputwidth - 1);
}

// ---- One input ----

std::vector<std::string> splitwords(const uint8_t *data, size_t size)
{
    std::vector<std::string> words;
    if (size == 0)
        return words;
    words.emplace_back();
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\0')
            words.emplace_back();
        else
            words.back() += (char)data[i];
    }
    return words;
}

// The banner after the options, as main.cpp renders it; true when it was
// printed to its end.
bool banneroutput(Run *run)
{
    cmdinput = optind < run->argc;
    if (!engine_guarded(prepare, nullptr))
        return false;
    if ((size_t)bannerbound(*run) > kMaxBanner)
        return false;
    banner = Banner{};
    if (engine_guarded(render, nullptr))
        return true;
    if (hosthooks.sink != bannersink)
        engine_guarded(drain, nullptr);
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The same environment wherever the fuzzer runs: standard output no
    // terminal (so -t and --color=auto look at nothing else), COLUMNS for
    // -t, and the 256 colours of a terminal that announces no more.
    if (freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    setenv("COLUMNS", "100", 1);
    unsetenv("COLORTERM");
    setenv("LC_ALL", "C.UTF-8", 1);
    static char progname[] = "tvl";
    static char *progargv[] = {progname, nullptr};
    tvl_reset(1, progargv);
    Capture c;
    capture(&c, &stdout);
    printusage(stdout);
    release(&c, &stdout);
    usagetext.assign(c.data, c.size);
    free(c.data);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> words = splitwords(data, size);
    std::vector<std::string> vector = words;
    vector.insert(vector.begin(), "tvl");
    std::vector<char *> argv;
    for (std::string &w : vector)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    Run run = {(int)vector.size(), argv.data(), 0, OPTIONS_RENDER, {}};

    tvl_reset(run.argc, run.argv);
    host_initsettings(&run.settings);
    run.settings.fontdir = TVL_FUZZ_FONTDIR;
    run.settings.decoding = MULTIBYTE_UTF8;
    hosthooks.sink = bannersink;
    hosthooks.source = fixedsource;
    stdinpos = 0;

    Capture out, err;
    capture(&out, &stdout);
    capture(&err, &stderr);
    bool read = engine_guarded(options, &run);
    fflush(stderr);
    size_t optionerrors = err.size;
    OptionsResult result = read ? run.result : OPTIONS_BAD;
    bool rendered = false;
    switch (result) {
    case OPTIONS_RENDER: rendered = banneroutput(&run); break;
    case OPTIONS_INFO: engine_guarded(info, &run.infonum); break;
    case OPTIONS_HELP: printhelp(stdout); break;
    case OPTIONS_VERSION: printversion(stdout); break;
    case OPTIONS_BAD:
    case OPTIONS_LISTFONTS:
    case OPTIONS_SHOWFONTS: break;
    }
    // The checks run with the real stream back, where a failed one can say so.
    release(&out, &stdout);
    release(&err, &stderr);

    Capture optionerr = err;
    optionerr.size = optionerrors;
    if (read)
        checkoptions(words, result, optionerr);
    if (result == OPTIONS_HELP)
        FUZZ_CHECK(startswith(out, usagetext));
    if (result == OPTIONS_VERSION)
        FUZZ_CHECK(startswith(out, "tvl " TVL_VERSION "\n"));
    if (result == OPTIONS_INFO)
        FUZZ_CHECK((out.size > 0) == (run.infonum >= 0 && run.infonum <= 5));
    if (rendered)
        checkbanner();
    free(out.data);
    free(err.data);

    engine_release();
    host_releasesettings(&run.settings);
    format_resetoptions();
    return 0;
}
