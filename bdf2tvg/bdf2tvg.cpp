// bdf2tvg.cpp: the program bdf2tvg, which turns an X11 bitmap font in BDF
// 2.1 into a tvl font (.tvg).
//
//   bdf2tvg [options] [FONT.bdf | -] [-o NAME.tvg]
//
// It reads the options, hands the file (or standard input) to the
// converter (bdf2tvg.h) and writes the font only once it is complete, to
// standard output or to the -o file (fontfile.h). Bad input is one line
// "FILE:LINE: what is wrong" on standard error and exit status 1, with
// nothing written; so is memory that runs out.
#include "bdf2tvg.h"
#include "fontfile.h"
#include "fontoptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

namespace {

// ---- Command line ----

const char kUsage[] =
    "usage: bdf2tvg [options] [FONT.bdf | -] [-o NAME.tvg]\n"
    "  FONT.bdf           the BDF font; - or none reads standard input\n"
    "  -o, --output FILE  write the font to FILE (-, or no -o: standard output)\n"
    "  --style full|half|quadrant\n"
    "                     one output row per pixel row (full, the default), two\n"
    "                     pixel rows per output row (half), or two rows and two\n"
    "                     columns of pixels per character (quadrant)\n"
    "  --char C           the character of a lit pixel (default '#')\n"
    "  --range A-B        keep only codes A to B (decimal, 0x hex or U+hex);\n"
    "                     may be given more than once\n"
    "  --title TEXT       the font's one-line description (first comment line)\n"
    "  --comment TEXT     one more comment line; may be given more than once\n"
    "  --version          print the version and licence\n";

const char kVersion[] = "bdf2tvg " TVL_VERSION "\n"
                        "License: MIT <https://opensource.org/licenses/MIT>\n";

// The name of standard input in messages and in the font's comment.
const char kStdinName[] = "standard input";

// What the command line asks for besides the options of the font.
struct Command {
    std::string file;   // the BDF; empty: standard input
    std::string output; // the font's file; empty: standard output
};

// Fills opt and the command.
void parseargs(int argc, char **argv, Options &opt, Command &cmd)
{
    bool gotfile = false, gotoutput = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i], value;
        if (arg == "-o")
            arg = "--output";
        else if (arg.compare(0, 2, "-o") == 0)
            arg = "--output=" + arg.substr(2);
        bool takesvalue = isfontoption(arg) || arg == "--output";
        size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else if (takesvalue) {
            if (i + 1 >= argc)
                throw UsageError{arg + " needs a value"};
            value = argv[++i];
        }
        if (isfontoption(arg)) {
            setfontoption(arg, value, opt);
        } else if (arg == "--output") {
            if (value.empty())
                throw UsageError{"--output needs a file name"};
            if (gotoutput)
                throw UsageError{"one output file only"};
            cmd.output = value == "-" ? "" : value; // -o -: standard output
            gotoutput = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option " + arg};
        } else if (gotfile) {
            throw UsageError{"one BDF file only"};
        } else {
            cmd.file = arg == "-" ? "" : arg;
            gotfile = true;
        }
    }
    // A terminal is no BDF: without a file and with nothing piped in, the
    // user has forgotten the file rather than meant to type a font.
    if (!gotfile && isatty(STDIN_FILENO))
        throw UsageError{"no BDF file given (- reads standard input)"};
    checkfontoptions(opt);
    opt.used = "--style " + stylename(opt.style) + " --char " + std::string(1, opt.fill) +
               rangesused(opt);
}

// The comment line of a font whose codes were mapped to Unicode, and what
// was left out on the way, before the caller's own lines.
void noteencoding(const Font &font, Options &opt)
{
    if (font.charset != SINGLEBYTE)
        return;
    std::string note = "Codes mapped from " + font.encoding + " to Unicode";
    if (font.unmapped > 0)
        note += "; " + std::to_string(font.unmapped) +
                (font.unmapped == 1 ? " glyph at a byte that " : " glyphs at bytes that ") +
                font.encoding + " leaves undefined " + (font.unmapped == 1 ? "is" : "are") +
                " left out";
    opt.comments.insert(opt.comments.begin(), note + ".");
}

// The font converted from the file (standard input when the name is
// empty), or a message on standard error and false.
bool convert(const std::string &name, Options &opt, std::string &tvg)
{
    bool piped = name.empty();
    std::string file = piped ? kStdinName : name;
    FILE *in = piped ? stdin : fopen(file.c_str(), "rb");
    if (in == nullptr) {
        fprintf(stderr, "bdf2tvg: %s: %s\n", file.c_str(), strerror(errno));
        return false;
    }
    bool ok = false;
    try {
        Font font = readbdf(file, in);
        noteencoding(font, opt);
        tvg = writetvg(font, opt);
        ok = true;
    } catch (const BadInput &e) {
        if (e.line > 0)
            fprintf(stderr, "%s:%d: %s\n", file.c_str(), e.line, e.what.c_str());
        else
            fprintf(stderr, "%s: %s\n", file.c_str(), e.what.c_str());
    } catch (const ReadError &e) {
        fprintf(stderr, "bdf2tvg: %s: %s\n", file.c_str(), strerror(e.err));
    }
    if (!piped)
        fclose(in);
    return ok;
}

// Writes data to standard output (output empty) or to the file output
// names; false, with a message on standard error, when that fails.
bool writeout(const std::string &output, const std::string &data)
{
    FontFileError e;
    if (writefontfile(output, data, &e))
        return true;
    fprintf(stderr, "bdf2tvg: %s: %s%s\n", output.empty() ? "standard output" : output.c_str(),
            e.temporary ? "cannot write a temporary file beside it: " : "", strerror(e.err));
    return false;
}

int run(int argc, char **argv)
{
    Options opt;
    Command cmd;
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0))
        return writeout("", kUsage) ? 0 : 1;
    if (argc == 2 && strcmp(argv[1], "--version") == 0)
        return writeout("", kVersion) ? 0 : 1;
    try {
        parseargs(argc, argv, opt, cmd);
    } catch (const UsageError &e) {
        fprintf(stderr, "bdf2tvg: %s\n%s", e.what.c_str(), kUsage);
        return 1;
    }

    std::string tvg;
    if (!convert(cmd.file, opt, tvg))
        return 1;
    return writeout(cmd.output, tvg) ? 0 : 1;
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
        fputs("bdf2tvg: out of memory\n", stderr);
        return 1;
    }
}
