// otf2tvg.cpp: the program otf2tvg, which turns an outline font (TrueType,
// OpenType, WOFF) into a tvl font (.tvg) at a chosen pixel size.
//
//   otf2tvg [options] FONT.ttf > NAME.tvg
//   otf2tvg [options] -o NAME.tvg FONT.ttf
//
// It reads the options and the whole font file (or standard input), hands
// them to the converter (otf2tvg.h) and bdf2tvg's writer, and writes the
// font only once it is complete: to standard output, or to a temporary file
// beside the -o file that is renamed to it at the end, so a failed run
// leaves no font behind and never a half-written one. Bad input is one line
// "FILE: what is wrong" on standard error and exit status 1; a bad option
// is one line "otf2tvg: what is wrong".
#include "otf2tvg.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <new>
#include <string>
#include <vector>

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

struct UsageError {
    std::string what;
};

struct Settings {
    Options opt;
    Raster raster;
    std::string file = "-";   // "-": standard input
    std::string output;       // empty: standard output
};

std::string hexcode(long code)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%04lX", code);
    return buf;
}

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

const char *const kValued[] = {"--size", "--style", "--threshold", "--char", "--range",
                               "--face", "--title", "--comment", "--output", "-o"};

bool takesvalue(const std::string &arg)
{
    for (const char *v : kValued)
        if (arg == v)
            return true;
    return false;
}

void checkcomments(const Options &opt)
{
    // The palette line is the one comment line that a loader reads; no other
    // may look like it.
    for (const std::string &line : opt.comments)
        if (line.rfind("palette:", 0) == 0)
            throw UsageError{"--comment may not begin with \"palette:\", which starts the font's palette line"};
    if (opt.title.rfind("palette:", 0) == 0)
        throw UsageError{"--title may not begin with \"palette:\", which starts the font's palette line"};
}

Settings parseargs(int argc, char **argv)
{
    Settings s;
    s.raster.size = kDefaultSize;
    std::string style = "full", ranges;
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
        } else if (arg == "--style") {
            if (value != "full" && value != "half" && value != "quadrant")
                throw UsageError{"--style must be full, half or quadrant"};
            s.opt.style = value == "full" ? FULL : value == "half" ? HALF : QUADRANT;
            style = value;
        } else if (arg == "--char") {
            if (value.size() != 1 || value[0] <= ' ' || value[0] > '~')
                throw UsageError{"--char needs one printable ASCII character other than the space"};
            s.opt.fill = value[0];
        } else if (arg == "--range") {
            s.opt.ranges.push_back(parserange(value));
            ranges += " --range " + hexcode(s.opt.ranges.back().first) + "-" +
                      hexcode(s.opt.ranges.back().second);
        } else if (arg == "--title") {
            s.opt.title = value;
        } else if (arg == "--comment") {
            s.opt.comments.push_back(value);
        } else if (arg == "-o" || arg == "--output") {
            if (value.empty())
                throw UsageError{arg + " needs a file name"};
            s.output = value == "-" ? "" : value; // -o -: standard output
        } else {
            throw UsageError{"unknown option " + arg + " (otf2tvg --help lists them)"};
        }
    }
    checkcomments(s.opt);
    if (stylecharacters(s.opt.style).find(s.opt.fill) != std::string::npos)
        throw UsageError{"--char " + std::string(1, s.opt.fill) + " is a character the " + style +
                         " style draws with; choose another"};
    s.opt.used = "--size " + std::to_string(s.raster.size) + " --style " + style + " --threshold " +
                 std::to_string(s.raster.threshold) + " --char " + std::string(1, s.opt.fill) +
                 (s.raster.face != 0 ? " --face " + std::to_string(s.raster.face) : "") + ranges;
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

// Writes all of tvg to fd; false with errno set when a write fails.
bool writeall(int fd, const std::string &tvg)
{
    size_t done = 0;
    while (done < tvg.size()) {
        ssize_t w = write(fd, tvg.data() + done, tvg.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += (size_t)w;
    }
    return true;
}

// Writes the font straight into path: for what a renamed file must not
// replace, a device such as /dev/stdout or /dev/null, a pipe, a link that
// names no file yet.
bool writeinto(const std::string &path, const std::string &tvg)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        fprintf(stderr, "otf2tvg: %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    bool ok = writeall(fd, tvg);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        fprintf(stderr, "otf2tvg: %s: %s\n", path.c_str(), strerror(err));
    return ok;
}

// Writes the font to path through a temporary file beside it, which takes
// the permissions a new file gets and replaces path only once it is whole.
// A path that exists as something other than a regular file is written
// into instead, since the rename would put a plain file in the place of
// the device or pipe; a symbolic link to a regular file is followed, so
// the file it names is replaced and the link stays a link.
bool writefile(const std::string &given, const std::string &tvg)
{
    struct stat st, lst;
    bool exists = stat(given.c_str(), &st) == 0;
    bool link = lstat(given.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    if ((exists && !S_ISREG(st.st_mode)) || (link && !exists))
        return writeinto(given, tvg);
    std::string path = given;
    if (link) {
        char *real = realpath(given.c_str(), nullptr);
        if (real == nullptr) {
            fprintf(stderr, "otf2tvg: %s: %s\n", given.c_str(), strerror(errno));
            return false;
        }
        path = real;
        free(real);
    }
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        fprintf(stderr, "otf2tvg: %s: cannot make a temporary file beside it: %s\n", given.c_str(),
                strerror(errno));
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && writeall(fd, tvg);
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
        fprintf(stderr, "otf2tvg: %s: %s\n", given.c_str(), strerror(err));
    }
    return ok;
}

bool writestdout(const std::string &tvg)
{
    if (fwrite(tvg.data(), 1, tvg.size(), stdout) != tvg.size() || fflush(stdout) != 0) {
        fprintf(stderr, "otf2tvg: standard output: %s\n", strerror(errno));
        return false;
    }
    return true;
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
            return writestdout(kUsage) ? 0 : 1;
        if (argc == 2 && strcmp(argv[1], "--version") == 0)
            return writestdout(std::string("otf2tvg ") + TVL_VERSION + " (FreeType " +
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
    return (s.output.empty() ? writestdout(tvg) : writefile(s.output, tvg)) ? 0 : 1;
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
