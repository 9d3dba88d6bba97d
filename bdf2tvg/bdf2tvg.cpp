// bdf2tvg.cpp: the program bdf2tvg, which turns an X11 bitmap font in BDF
// 2.1 into a tvl font (.tvg).
//
//   bdf2tvg [options] [FONT.bdf | -] [-o NAME.tvg]
//
// It reads the options, hands the file (or standard input) to the
// converter (bdf2tvg.h) and writes the font only once it is complete: to
// standard output, or with -o to a temporary file beside the one named,
// which is renamed to it when everything is written. Bad input is one line
// "FILE:LINE: what is wrong" on standard error and exit status 1, with
// nothing written; so is memory that runs out.
#include "bdf2tvg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string hexcode(long code)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%04lX", code);
    return buf;
}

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

struct UsageError {
    std::string what;
};

bool parsecodepoint(std::string text, long *value)
{
    int base = 0;
    if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
        text = text.substr(2);
        base = 16;
    }
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char *end;
    errno = 0;
    long v = strtol(text.c_str(), &end, base);
    if (*end != '\0' || errno == ERANGE || v > kMaxUnicode)
        return false;
    *value = v;
    return true;
}

std::pair<long, long> parserange(const std::string &text)
{
    size_t dash = text.find('-');
    std::string a = text.substr(0, dash), b = dash == std::string::npos ? a : text.substr(dash + 1);
    long lo, hi;
    if (!parsecodepoint(a, &lo) || !parsecodepoint(b, &hi) || lo > hi)
        throw UsageError{"--range " + text + ": expected A-B with 0 <= A <= B <= 0x10FFFF"};
    return {lo, hi};
}

// What the command line asks for besides the options of the font.
struct Command {
    std::string file;   // the BDF; empty: standard input
    std::string output; // the font's file; empty: standard output
};

// Fills opt and the command.
void parseargs(int argc, char **argv, Options &opt, Command &cmd)
{
    std::string style = "full", ranges;
    bool gotfile = false, gotoutput = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i], value;
        if (arg == "-o")
            arg = "--output";
        else if (arg.compare(0, 2, "-o") == 0)
            arg = "--output=" + arg.substr(2);
        bool takesvalue = arg == "--style" || arg == "--char" || arg == "--range" ||
                          arg == "--title" || arg == "--comment" || arg == "--output";
        size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else if (takesvalue) {
            if (i + 1 >= argc)
                throw UsageError{arg + " needs a value"};
            value = argv[++i];
        }
        if (arg == "--style") {
            if (value != "full" && value != "half" && value != "quadrant")
                throw UsageError{"--style must be full, half or quadrant"};
            opt.style = value == "full" ? FULL : value == "half" ? HALF : QUADRANT;
            style = value;
        } else if (arg == "--char") {
            if (value.size() != 1 || value[0] <= ' ' || value[0] > '~')
                throw UsageError{"--char needs one printable ASCII character other than the space"};
            opt.fill = value[0];
        } else if (arg == "--range") {
            opt.ranges.push_back(parserange(value));
            ranges += " --range " + hexcode(opt.ranges.back().first) + "-" +
                      hexcode(opt.ranges.back().second);
        } else if (arg == "--title") {
            opt.title = value;
        } else if (arg == "--comment") {
            opt.comments.push_back(value);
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
    // The palette line is the one comment line that a loader reads; no other
    // may look like it.
    for (const std::string &line : opt.comments)
        if (line.rfind("palette:", 0) == 0)
            throw UsageError{"--comment may not begin with \"palette:\", which starts the font's palette line"};
    if (opt.title.rfind("palette:", 0) == 0)
        throw UsageError{"--title may not begin with \"palette:\", which starts the font's palette line"};
    if (stylecharacters(opt.style).find(opt.fill) != std::string::npos)
        throw UsageError{"--char " + std::string(1, opt.fill) + " is a character the " + style +
                         " style draws with; choose another"};
    opt.used = "--style " + style + " --char " + std::string(1, opt.fill) + ranges;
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

bool writeall(int fd, const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// The permissions a file written through `>` would have: those of the file
// it replaces, else what the umask leaves of 0666.
mode_t outputmode(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The font into a temporary file in the directory of path, renamed to path
// once it is written whole and on disk: path is the old file or the new
// one, never a part of either, and a failure leaves nothing behind.
bool writefile(const std::string &path, const std::string &tvg)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        fprintf(stderr, "bdf2tvg: %s: cannot write a temporary file beside it: %s\n", path.c_str(),
                strerror(errno));
        return false;
    }
    bool ok = fchmod(fd, outputmode(path)) == 0 && writeall(fd, tvg) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(name.data(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(name.data());
        fprintf(stderr, "bdf2tvg: %s: %s\n", path.c_str(), strerror(err));
    }
    return ok;
}

bool writeout(const std::string &tvg)
{
    if (fwrite(tvg.data(), 1, tvg.size(), stdout) != tvg.size() || fflush(stdout) != 0) {
        fprintf(stderr, "bdf2tvg: standard output: %s\n", strerror(errno));
        return false;
    }
    return true;
}

// Prints one of the texts that answer --help and --version.
int show(const char *text)
{
    if (fputs(text, stdout) == EOF || fflush(stdout) != 0) {
        fprintf(stderr, "bdf2tvg: standard output: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}

int run(int argc, char **argv)
{
    Options opt;
    Command cmd;
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0))
        return show(kUsage);
    if (argc == 2 && strcmp(argv[1], "--version") == 0)
        return show(kVersion);
    try {
        parseargs(argc, argv, opt, cmd);
    } catch (const UsageError &e) {
        fprintf(stderr, "bdf2tvg: %s\n%s", e.what.c_str(), kUsage);
        return 1;
    }

    std::string tvg;
    if (!convert(cmd.file, opt, tvg))
        return 1;
    return (cmd.output.empty() ? writeout(tvg) : writefile(cmd.output, tvg)) ? 0 : 1;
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
