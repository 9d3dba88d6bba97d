// fontoptions.cpp: the options of the font written, as both converters'
// programs read them (fontoptions.h).
#include "fontoptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Pads to at least four uppercase digits, so 65 gives 0x0041; the longest valid code, 0x10FFFF,
// needs nine of the 16 bytes with its terminator.
std::string hexcode(long code)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%04lX", code);
    return buf;
}

// A code point in decimal, 0x hex or U+hex, from 0 to kMaxUnicode.
bool parsecodepoint(std::string text, long *value)
{
    // Base 0 lets strtol take the base from the prefix, such as 0x; it doesn't know U+, so that is
    // cut off below and base 16 set.
    int base = 0;
    if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
        text = text.substr(2);
        base = 16;
    }
    // strtol would accept a sign itself; testing after the cut also rejects "U+-41".
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char *end;
    // strtol leaves errno alone on success, so an old ERANGE would look like an overflow.
    errno = 0;
    long v = strtol(text.c_str(), &end, base);
    if (*end != '\0' || errno == ERANGE || v > kMaxUnicode)
        return false;
    *value = v;
    return true;
}

// A-B, or A alone for the one code.
std::pair<long, long> parserange(const std::string &text)
{
    // Splits at the first dash: "0x41" gives {65, 65}, while "-5" and "5-" leave one side empty,
    // which parsecodepoint refuses.
    size_t dash = text.find('-');
    std::string a = text.substr(0, dash), b = dash == std::string::npos ? a : text.substr(dash + 1);
    long lo, hi;
    if (!parsecodepoint(a, &lo) || !parsecodepoint(b, &hi) || lo > hi)
        throw UsageError{"--range " + text + ": expected A-B with 0 <= A <= B <= 0x10FFFF"};
    return {lo, hi};
}

Style parsestyle(const std::string &value)
{
    if (value == "full")
        return FULL;
    if (value == "half")
        return HALF;
    if (value == "quadrant")
        return QUADRANT;
    throw UsageError{"--style must be full, half or quadrant"};
}

// The palette line is the one comment line that a loader reads; no other
// may look like it.
void checknotpalette(const char *option, const std::string &line)
{
    if (line.rfind("palette:", 0) == 0)
        throw UsageError{std::string(option) +
                         " may not begin with \"palette:\", which starts the font's palette line"};
}

} // namespace

bool isfontoption(const std::string &arg)
{
    // These names must match the branches of setfontoption, which ignores a name it doesn't know
    // without an error.
    return arg == "--style" || arg == "--char" || arg == "--range" || arg == "--title" ||
           arg == "--comment";
}

void setfontoption(const std::string &arg, const std::string &value, Options &opt)
{
    if (arg == "--style") {
        opt.style = parsestyle(value);
    } else if (arg == "--char") {
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where unsigned, the second.
        if (value.size() != 1 || value[0] <= ' ' || value[0] > '~')
            throw UsageError{"--char needs one printable ASCII character other than the space"};
        opt.fill = value[0];
    } else if (arg == "--range") {
        opt.ranges.push_back(parserange(value));
    } else if (arg == "--title") {
        opt.title = value;
    } else if (arg == "--comment") {
        opt.comments.push_back(value);
    }
}

void checkfontoptions(const Options &opt)
{
    for (const std::string &line : opt.comments)
        checknotpalette("--comment", line);
    checknotpalette("--title", opt.title);
    // Waits until all options are read, since --char and --style come in either order: '_' passes
    // with full but clashes with half.
    if (stylecharacters(opt.style).find(opt.fill) != std::string::npos)
        throw UsageError{"--char " + std::string(1, opt.fill) + " is a character the " +
                         stylename(opt.style) + " style draws with; choose another"};
}

std::string rangesused(const Options &opt)
{
    std::string used;
    // Given --range 65-90, this appends " --range 0x0041-0x005A", which parserange can read back.
    for (const auto &r : opt.ranges)
        used += " --range " + hexcode(r.first) + "-" + hexcode(r.second);
    return used;
}
