// otf2tvg.cpp: the program otf2tvg, which turns an outline font (TrueType,
// OpenType, WOFF) into a tvl font (.tvg) at a chosen pixel size.
//
//   otf2tvg [options] FONT.ttf > NAME.tvg
//   otf2tvg [options] -o NAME.tvg FONT.ttf
//
// It reads the options and the whole font file (or standard input), hands
// them to the converter (otf2tvg.h) and bdf2tvg's writer, and writes the
// font only once it is complete, to standard output or to the -o file
// (fontfile.h), so a failed run leaves no font behind and never a
// half-written one. Bad input is one line "FILE: what is wrong" on standard
// error and exit status 1; a bad option is one line "otf2tvg: what is
// wrong".
#include "otf2tvg.h"
#include "fontfile.h"
#include "fontoptions.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cctype>
#include <new>
#include <string>

#ifndef TVL_VERSION
#define TVL_VERSION "unknown"
#endif

namespace {

const int kDefaultSize = 16;

const char kUsage[] =
    "usage: otf2tvg [options] [FONT] > NAME.tvg\n"
    "       otf2tvg [options] -o NAME.tvg [FONT]\n"
    "FONT is a TrueType, OpenType, WOFF or WOFF2 file; without it, or as -,\n"
    "the font is read from standard input.\n"
    "  --size PIXELS      the em height in pixels, 1 to 200 (default 16)\n"
    "  --style full|half|quadrant\n"
    "                     one output row per pixel row (full, the default), two\n"
    "                     pixel rows per output row (half), or two rows and two\n"
    "                     columns of pixels per character (quadrant)\n"
    "  --threshold PERCENT\n"
    "                     the coverage from which an anti-aliased pixel is ink,\n"
    "                     1 to 100 (default 40)\n"
    "  --char C           the character of a lit pixel (default '#')\n"
    "  --range A-B        keep only codes A to B (decimal, 0x hex or U+hex);\n"
    "                     may be given more than once\n"
    "  --face N           the face of a font collection, from 0 (default 0)\n"
    "  --title TEXT       the font's one-line description (first comment line)\n"
    "  --comment TEXT     one more comment line; may be given more than once\n"
    "  -o, --output FILE  write the font to FILE (-, or no -o: standard output)\n"
    "  --version          print the version and FreeType's, and exit\n"
    "  -h, --help         print this help and exit\n";

struct Settings {
    Options opt;
    Raster raster;
    std::string file = "-";   // "-": standard input
    std::string output;       // empty: standard output
};

// A decimal number from lo to hi, or a usage error that says so.
int parsenumber(const std::string &option, const std::string &text, long lo, long hi, const char *unit)
{
    char *end;
    errno = 0;
    long v = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < lo || v > hi)
        throw UsageError{option + " " + text + ": expected " + std::to_string(lo) + " to " +
                         std::to_string(hi) + " " + unit};
    return (int)v;
}

// The options besides those of the font that take a value.
const char *const kValued[] = {"--size", "--threshold", "--face", "--output", "-o"};

bool takesvalue(const std::string &arg)
{
    for (const char *v : kValued)
        if (arg == v)
            return true;
    return isfontoption(arg);
}

Settings parseargs(int argc, char **argv)
{
    Settings s;
    s.raster.size = kDefaultSize;
    bool havefile = false, options = true;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i], value;
        if (options && arg == "--") {
            options = false;
            continue;
        }
        size_t eq = arg.find('=');
        if (options && arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            if (!takesvalue(arg))
                throw UsageError{arg + " takes no value"};
        } else if (options && takesvalue(arg)) {
            if (i + 1 >= argc)
                throw UsageError{arg + " needs a value"};
            value = argv[++i];
        }
        if (!options || arg == "-" || arg.empty() || arg[0] != '-') {
            if (havefile)
                throw UsageError{"one font file only"};
            s.file = arg;
            havefile = true;
        } else if (arg == "--size") {
            s.raster.size = parsenumber(arg, value, 1, kMaxSize, "pixels");
        } else if (arg == "--threshold") {
            s.raster.threshold = parsenumber(arg, value, 1, 100, "percent");
        } else if (arg == "--face") {
            s.raster.face = parsenumber(arg, value, 0, 65535, "(a face of the collection)");
        } else if (isfontoption(arg)) {
            setfontoption(arg, value, s.opt);
        } else if (arg == "-o" || arg == "--output") {
            if (value.empty())
                throw UsageError{arg + " needs a file name"};
            s.output = value == "-" ? "" : value; // -o -: standard output
        } else {
            throw UsageError{"unknown option " + arg + " (otf2tvg --help lists them)"};
        }
    }
    checkfontoptions(s.opt);
    s.opt.used = "--size " + std::to_string(s.raster.size) + " --style " + stylename(s.opt.style) +
                 " --threshold " + std::to_string(s.raster.threshold) + " --char " +
                 std::string(1, s.opt.fill) +
                 (s.raster.face != 0 ? " --face " + std::to_string(s.raster.face) : "") +
                 rangesused(s.opt);
    s.opt.program = "otf2tvg";
    return s;
}

// ---- Files ----

std::string displayname(const Settings &s)
{
    return s.file == "-" ? "standard input" : s.file;
}

// The whole font file, or a message on standard error and false. Reading
// stops one byte past the bound, so an endless stream ends too.
bool readall(const Settings &s, std::string &data)
{
    FILE *in = s.file == "-" ? stdin : fopen(s.file.c_str(), "rb");
    if (in == nullptr) {
        fprintf(stderr, "otf2tvg: %s: %s\n", s.file.c_str(), strerror(errno));
        return false;
    }
    char buf[65536];
    size_t n;
    while (data.size() <= kMaxFontFile && (n = fread(buf, 1, sizeof buf, in)) > 0)
        data.append(buf, n);
    bool failed = ferror(in) != 0;
    int err = errno;
    if (in != stdin)
        fclose(in);
    if (failed) {
        fprintf(stderr, "otf2tvg: %s: %s\n", displayname(s).c_str(), strerror(err));
        return false;
    }
    return true;
}

// Writes data to standard output (output empty) or to the file output
// names; false, with a message on standard error, when that fails.
bool writeout(const std::string &output, const std::string &data)
{
    FontFileError e;
    if (writefontfile(output, data, &e))
        return true;
    fprintf(stderr, "otf2tvg: %s: %s%s\n", output.empty() ? "standard output" : output.c_str(),
            e.temporary ? "cannot make a temporary file beside it: " : "", strerror(e.err));
    return false;
}

// ---- Converting ----

std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

std::string stem(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// The title when none is given: the name of the font written (or read), the
// source's name, the size and the style.
std::string defaulttitle(const Settings &s, const Outline &o)
{
    std::string name = !s.output.empty() ? stem(s.output) : s.file != "-" ? stem(s.file) : "font";
    return name + ": " + o.font.fontname + ", " + std::to_string(s.raster.size) + " pixels, " +
           stylename(s.opt.style) + " style";
}

// Warns of the names the font reserves, and of the title that bears one.
void warnreserved(const Settings &s, const Options &opt, const Outline &o)
{
    std::string warning = reservedwarning(o.about);
    if (warning.empty())
        return;
    std::string title = lower(opt.title);
    for (const std::string &name : o.about.reserved)
        if (title.find(lower(name)) != std::string::npos) {
            warning += "; the title \"" + opt.title + "\" contains \"" + name + "\"";
            break;
        }
    fprintf(stderr, "%s: warning: %s\n", displayname(s).c_str(), warning.c_str());
}

// The font converted, or a message on standard error and false.
bool convert(const Settings &s, const std::string &data, std::string &tvg)
{
    std::string file = displayname(s);
    try {
        Outline o = readoutline(file, data, s.raster, s.opt);
        Options opt = s.opt;
        if (opt.title.empty())
            opt.title = defaulttitle(s, o);
        o.font.origin = describe(o, s.raster, opt);
        warnreserved(s, opt, o);
        if (!o.toolarge.empty())
            fprintf(stderr, "%s: warning: %zu glyph%s wider than a font row or larger than %d pixels "
                            "left out (the font's comment lists them)\n",
                    file.c_str(), o.toolarge.size(), o.toolarge.size() == 1 ? "" : "s", kMaxPixels);
        tvg = writetvg(o.font, opt);
        return true;
    } catch (const BadInput &e) {
        fprintf(stderr, "%s: %s\n", file.c_str(), e.what.c_str());
    }
    return false;
}

int run(int argc, char **argv)
{
    Settings s;
    try {
        if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0))
            return writeout("", kUsage) ? 0 : 1;
        if (argc == 2 && strcmp(argv[1], "--version") == 0)
            return writeout("", std::string("otf2tvg ") + TVL_VERSION + " (FreeType " +
                                    freetypeversion() + ")\n")
                       ? 0
                       : 1;
        s = parseargs(argc, argv);
    } catch (const UsageError &e) {
        fprintf(stderr, "otf2tvg: %s\n", e.what.c_str());
        return 1;
    }
    if (s.file == "-" && isatty(STDIN_FILENO)) {
        fputs("otf2tvg: no font file given, and standard input is a terminal (otf2tvg --help)\n", stderr);
        return 1;
    }
    std::string data, tvg;
    if (!readall(s, data) || !convert(s, data, tvg))
        return 1;
    return writeout(s.output, tvg) ? 0 : 1;
}

} // namespace

// Memory is taken only while the font is read and drawn, and all of it is
// released on the way out, so running out ends in one line like any other
// failure.
int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        fputs("otf2tvg: out of memory\n", stderr);
        return 1;
    }
}
