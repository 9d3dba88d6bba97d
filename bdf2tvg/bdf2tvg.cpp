// bdf2tvg.cpp: the program bdf2tvg, which turns an X11 bitmap font in BDF
// 2.1 into a tvl font (.tvg).
//
//   bdf2tvg [options] FONT.bdf > NAME.tvg
//
// It reads the options, hands the file to the converter (bdf2tvg.h) and
// writes the font to standard output only once it is complete. Bad input is
// one line "FILE:LINE: what is wrong" on standard error and exit status 1,
// with nothing on standard output; so is memory that runs out.
#include "bdf2tvg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

std::string hexcode(long code)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%04lX", code);
    return buf;
}

// ---- Command line ----

const char kUsage[] =
    "usage: bdf2tvg [options] FONT.bdf > NAME.tvg\n"
    "  --style full|half|quadrant\n"
    "                     one output row per pixel row (full, the default), two\n"
    "                     pixel rows per output row (half), or two rows and two\n"
    "                     columns of pixels per character (quadrant)\n"
    "  --char C           the character of a lit pixel (default '#')\n"
    "  --range A-B        keep only codes A to B (decimal, 0x hex or U+hex);\n"
    "                     may be given more than once\n"
    "  --title TEXT       the font's one-line description (first comment line)\n"
    "  --comment TEXT     one more comment line; may be given more than once\n";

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

// Returns the BDF file's name; fills opt.
std::string parseargs(int argc, char **argv, Options &opt)
{
    std::string file;
    std::string style = "full", ranges;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i], value;
        bool takesvalue = arg == "--style" || arg == "--char" || arg == "--range" ||
                          arg == "--title" || arg == "--comment";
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
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option " + arg};
        } else if (!file.empty()) {
            throw UsageError{"one BDF file only"};
        } else {
            file = arg;
        }
    }
    if (file.empty())
        throw UsageError{"no BDF file given"};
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
    return file;
}

// The font converted from the file, or a message on standard error and
// false.
bool convert(const std::string &file, const Options &opt, std::string &tvg)
{
    FILE *in = fopen(file.c_str(), "rb");
    if (in == nullptr) {
        fprintf(stderr, "bdf2tvg: %s: %s\n", file.c_str(), strerror(errno));
        return false;
    }
    bool ok = false;
    try {
        tvg = writetvg(readbdf(file, in), opt);
        ok = true;
    } catch (const BadInput &e) {
        if (e.line > 0)
            fprintf(stderr, "%s:%d: %s\n", file.c_str(), e.line, e.what.c_str());
        else
            fprintf(stderr, "%s: %s\n", file.c_str(), e.what.c_str());
    } catch (const ReadError &e) {
        fprintf(stderr, "bdf2tvg: %s: %s\n", file.c_str(), strerror(e.err));
    }
    fclose(in);
    return ok;
}

int run(int argc, char **argv)
{
    Options opt;
    std::string file;
    try {
        if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
            if (fputs(kUsage, stdout) == EOF || fflush(stdout) != 0) {
                fprintf(stderr, "bdf2tvg: standard output: %s\n", strerror(errno));
                return 1;
            }
            return 0;
        }
        file = parseargs(argc, argv, opt);
    } catch (const UsageError &e) {
        fprintf(stderr, "bdf2tvg: %s\n%s", e.what.c_str(), kUsage);
        return 1;
    }

    std::string tvg;
    if (!convert(file, opt, tvg))
        return 1;
    if (fwrite(tvg.data(), 1, tvg.size(), stdout) != tvg.size() || fflush(stdout) != 0) {
        fprintf(stderr, "bdf2tvg: standard output: %s\n", strerror(errno));
        return 1;
    }
    return 0;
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
