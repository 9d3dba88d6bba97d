// fuzz_palette.cpp: a font's palette line, and the steps that run on the
// finished rows before a format (the palette applied, the rows trimmed).
//
// Input: byte 0 is the font's hardblank (a printable ASCII byte; any other
// value: none); the bytes up to the first NUL are the comment block, those
// after it the rows. Checks:
//   - a refused block names one of its lines, in one printable line of
//     text, and leaves the palette empty;
//   - an accepted palette maps only printable ASCII other than the
//     hardblank, each to a distinct character that a palette accepts and
//     that the C library's wcwidth gives one column (an oracle of its own);
//     a palette is there exactly when a line starts with the keyword, and it
//     reads back the same from a line written in the U+XXXX form;
//   - the rows mapped: mapped_length bytes, and the rows come back from
//     unmap whenever they hold none of the palette's characters; rows of
//     ASCII come out as well-formed UTF-8 with one character of width 1
//     for each input byte;
//   - the rows trimmed: no blank row first or last, no row ending in a
//     blank, and the rows with ink are the input's, in order, trailing
//     blanks cut, with the blank rows between them kept empty.
#include <locale.h>
#include <stdint.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "format.h"
#include "fuzz_support.h"
#include "palette.h"

namespace {

std::vector<std::string> linesof(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

bool printableline(const char *s)
{
    std::string t = s;
    for (unsigned char c : t) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// Each character of s, decoded by the C library in a UTF-8 locale: its
// code point, or -1 where s is not well-formed there.
std::vector<long> characters(const std::string &s)
{
    std::vector<long> out;
    mbstate_t state;
    memset(&state, 0, sizeof state);
    for (size_t i = 0; i < s.size();) {
        wchar_t w;
        size_t n = mbrtowc(&w, s.data() + i, s.size() - i, &state);
        if (n == (size_t)-1 || n == (size_t)-2) {
            out.push_back(-1);
            return out;
        }
        out.push_back(n == 0 ? 0 : (long)w);
        i += n == 0 ? 1 : n;
    }
    return out;
}

void checkrefused(const std::string &comments, int firstline, int line, const char *error,
                  const tvl_palette &p)
{
    FUZZ_CHECK(p.count == 0);
    FUZZ_CHECK(error[0] != '\0' && printableline(error));
    FUZZ_CHECK(characters(error).back() >= 0);
    size_t lines = linesof(comments).size();
    FUZZ_CHECK(line >= firstline && (size_t)(line - firstline) < lines);
    std::string bad = linesof(comments)[(size_t)(line - firstline)];
    FUZZ_CHECK(bad.rfind(TVL_PALETTE_KEYWORD, 0) == 0);
}

void checkaccepted(const std::string &comments, int hardblank, const tvl_palette &p)
{
    bool keyword = false;
    for (const std::string &l : linesof(comments))
        keyword = keyword || l.rfind(TVL_PALETTE_KEYWORD, 0) == 0;
    FUZZ_CHECK(keyword == (p.count > 0));
    int count = 0;
    std::vector<long> seen;
    std::string line = TVL_PALETTE_KEYWORD;
    for (int c = 0; c < 128; c++) {
        if (p.length[c] == 0)
            continue;
        count++;
        FUZZ_CHECK(c > ' ' && c < 0x7F && c != hardblank);
        std::vector<long> cp = characters(std::string(p.utf8[c], p.length[c]));
        FUZZ_CHECK(cp.size() == 1 && cp[0] > 0);
        FUZZ_CHECK(tvl_palette_accepts((unsigned long)cp[0]));
        FUZZ_CHECK(wcwidth((wchar_t)cp[0]) == 1);
        for (long other : seen)
            FUZZ_CHECK(other != cp[0]);
        seen.push_back(cp[0]);
        char pair[16];
        snprintf(pair, sizeof pair, " %c=U+%04lX", c, cp[0]);
        line += pair;
    }
    FUZZ_CHECK(count == p.count);
    if (count == 0)
        return;
    tvl_palette again;
    int bad = 0;
    char error[TVL_PALETTE_ERROR_SIZE];
    FUZZ_CHECK(tvl_palette_read(line.data(), line.size(), 1, hardblank, &again, &bad, error,
                                sizeof error) == TVL_PALETTE_OK);
    FUZZ_CHECK(memcmp(&again, &p, sizeof p) == 0);
}

void checkmapped(const tvl_palette &p, const std::string &rows)
{
    size_t need = tvl_palette_mapped_length(&p, rows.data(), rows.size());
    FUZZ_CHECK(need <= rows.size() * TVL_PALETTE_GROWTH);
    std::vector<char> out(need + 1);
    FUZZ_CHECK(tvl_palette_map(&p, rows.data(), rows.size(), out.data()) == need);
    std::string mapped(out.data(), need);

    bool holdsown = false;
    for (int c = 0; c < 128; c++) {
        if (p.length[c] != 0 && rows.find(std::string(p.utf8[c], p.length[c])) != std::string::npos)
            holdsown = true;
    }
    std::vector<char> back(need + 1);
    size_t n = tvl_palette_unmap(&p, mapped.data(), mapped.size(), back.data());
    if (!holdsown)
        FUZZ_CHECK(std::string(back.data(), n) == rows);

    std::string ascii = rows;
    for (char &c : ascii)
        c = (char)(c & 0x7F);
    std::vector<char> asciiout(ascii.size() * TVL_PALETTE_GROWTH + 1);
    size_t m = tvl_palette_map(&p, ascii.data(), ascii.size(), asciiout.data());
    std::vector<long> cps = characters(std::string(asciiout.data(), m));
    FUZZ_CHECK(cps.size() == ascii.size());
    for (size_t i = 0; i < cps.size(); i++) {
        unsigned char c = (unsigned char)ascii[i];
        FUZZ_CHECK(cps[i] >= 0);
        if (p.length[c] == 0)
            FUZZ_CHECK(cps[i] == c);
        else
            FUZZ_CHECK(cps[i] > 0x7F && wcwidth((wchar_t)cps[i]) == 1);
    }
}

bool blankrow(const std::string &r)
{
    return r.find_first_not_of(" \t") == std::string::npos;
}

std::string rstripped(const std::string &r)
{
    size_t end = r.find_last_not_of(" \t");
    return end == std::string::npos ? "" : r.substr(0, end + 1);
}

void checktrimmed(const std::string &rows)
{
    std::string t = rows;
    size_t n = tvl_format_trim(&t[0], t.size());
    FUZZ_CHECK(n <= rows.size());
    t.resize(n);
    std::vector<std::string> in = linesof(rows), out = linesof(t);
    size_t first = 0, last = in.size();
    while (first < last && blankrow(in[first]))
        first++;
    while (last > first && blankrow(in[last - 1]))
        last--;
    if (first == last) {
        FUZZ_CHECK(t == (rows.find('\n') != std::string::npos ? "\n" : ""));
        return;
    }
    FUZZ_CHECK(out.size() == last - first);
    for (size_t i = 0; i < out.size(); i++)
        FUZZ_CHECK(out[i] == rstripped(in[first + i]));
    bool ended = last < in.size() || (!rows.empty() && rows.back() == '\n');
    FUZZ_CHECK(ended == (t.back() == '\n'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The oracle for widths and decoding is the C library's, in UTF-8.
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        fuzz_fail(__FILE__, __LINE__, "a C.UTF-8 locale");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    int hardblank = data[0] > ' ' && data[0] < 0x7F ? data[0] : -1;
    std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    size_t nul = rest.find('\0');
    std::string comments = rest.substr(0, nul);
    std::string rows = nul == std::string::npos ? "" : rest.substr(nul + 1);

    tvl_palette p;
    int line = -7;
    char error[TVL_PALETTE_ERROR_SIZE];
    const int firstline = 2;
    int result = tvl_palette_read(comments.data(), comments.size(), firstline, hardblank, &p,
                                  &line, error, sizeof error);
    FUZZ_CHECK(result == TVL_PALETTE_OK || result == TVL_PALETTE_BAD);
    if (result == TVL_PALETTE_BAD) {
        checkrefused(comments, firstline, line, error, p);
    } else {
        checkaccepted(comments, hardblank, p);
        checkmapped(p, rows);
    }
    checktrimmed(rows);
    return 0;
}
