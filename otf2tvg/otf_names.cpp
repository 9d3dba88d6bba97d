// otf_names.cpp: what otf2tvg says of the font it converts. It decodes the
// name records, finds the names their texts reserve, and writes the comment
// lines that carry the font's copyright and licence records word for word
// into the converted font, with how it was rendered and what was left out.
#include "otf2tvg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Mac Roman's upper half, byte 0x80 + i to its character.
const uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4,
    0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF,
    0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020,
    0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4,
    0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202,
    0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1,
    0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3,
    0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A,
    0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC,
    0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF,
    0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Appends one code point as UTF-8 of one to four bytes, the leading byte carrying the high bits
// and each later byte six more. U+00A9 gives C2 A9 and U+2019 gives E2 80 99. It does not look for
// surrogates, so a caller must have joined or replaced them first, as utf16be does.
void pututf8(std::string &out, uint32_t c)
{
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | c >> 6);
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | c >> 12);
        out += (char)(0x80 | (c >> 6 & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | c >> 18);
        out += (char)(0x80 | (c >> 12 & 0x3F));
        out += (char)(0x80 | (c >> 6 & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

const uint32_t kReplacement = 0xFFFD;

// Decodes big-endian UTF-16 to UTF-8. It does not fail on bad input: what cannot be decoded
// becomes U+FFFD and decoding goes on behind it, so one damaged unit does not lose the rest of a
// record.
std::string utf16be(const uint8_t *b, size_t n)
{
    std::string out;
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        uint32_t u = (uint32_t)b[i] << 8 | b[i + 1];
        // A high surrogate is joined only when two more bytes follow; without the test on i + 3
        // the read of the second unit could pass the end of the record.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
            uint32_t v = (uint32_t)b[i + 2] << 8 | b[i + 3];
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of two
                // passes the low surrogate, and the loop's own step passes the high one.
                pututf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate that gets here has no partner. Only its own two bytes are used up, so the
        // unit after it is still decoded in its own right.
        pututf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
    // An odd length leaves one byte over, which is marked by a replacement character instead of
    // being dropped.
    if (i < n)
        pututf8(out, kReplacement);
    return out;
}

// ---- Reserved names ----

bool isspace8(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text with every run of white space one space, so that a phrase
// broken over lines is found as one.
std::string flattened(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (isspace8(c)) {
            // The test on an empty result drops leading white space altogether; trailing white
            // space still leaves one space.
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Changes each byte in place, so the length stays the same and an offset found in the lowered text
// is good in the text it was made from. reservednames depends on this.
std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// Where the sentence that starts at or after `from` ends: at a full stop
// followed by a space or the end of the text, or at the end.
size_t sentenceend(const std::string &s, size_t from)
{
    // A full stop inside a word or number does not count: in "Version 1.2 of Foo. More" the
    // sentence ends after Foo, not after the 1.
    for (size_t i = from; i < s.size(); i++)
        if (s[i] == '.' && (i + 1 == s.size() || s[i + 1] == ' '))
            return i;
    return s.size();
}

const char *const kQuotes[] = {"\"", "'", "\u201C", "\u201D", "\u2018", "\u2019"};

// Strips spaces and quotation marks from both ends, in whatever order they are nested, until a
// whole pass finds no mark to strip. The marks need not pair up, and those inside the text stay.
// The result may be empty, which callers must allow for.
std::string unquoted(std::string s)
{
    bool again = true;
    while (again) {
        again = false;
        while (!s.empty() && (s.front() == ' ' || s.back() == ' ')) {
            s.erase(s.front() == ' ' ? 0 : s.size() - 1, 1);
        }
        // The curly marks are several bytes long, so whole strings are compared and erased, not
        // single characters. The size tests keep the offsets from wrapping when the text is
        // shorter than the mark.
        for (const char *q : kQuotes) {
            std::string t = q;
            if (s.size() >= t.size() && s.compare(0, t.size(), t) == 0) {
                s.erase(0, t.size());
                again = true;
            }
            if (s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0) {
                s.erase(s.size() - t.size());
                again = true;
            }
        }
    }
    return s;
}

// A list "A, B and C" (or "A", "B" & "C") as its names.
std::vector<std::string> listed(const std::string &clause)
{
    std::string s = clause;
    // Every separator becomes a comma, so that one split serves them all. The replacement holds no
    // separator itself, so the loop ends. In "A, B, and C" this leaves two commas together, and
    // the empty item between them is dropped below.
    for (const char *sep : {" and ", " & ", ";"}) {
        size_t at;
        while ((at = s.find(sep)) != std::string::npos)
            s.replace(at, std::string(sep).size(), ",");
    }
    std::vector<std::string> names;
    size_t start = 0;
    // The start may equal the size, after a comma that ends the text; substr allows that and gives
    // an empty item.
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        std::string item = unquoted(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!item.empty())
            names.push_back(item);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

// The quoted parts of a clause.
std::vector<std::string> quotedparts(const std::string &clause)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < clause.size()) {
        size_t open = std::string::npos, openlen = 0;
        for (const char *q : {"\"", "\u201C"}) {
            size_t at = clause.find(q, i);
            // npos is the largest size_t, so a mark that is not found never wins and the earlier
            // of the two kinds does.
            if (at < open) {
                open = at;
                openlen = std::string(q).size();
            }
        }
        if (open == std::string::npos)
            break;
        // The closing mark is the nearest of either kind, so a part opened by a straight mark may
        // be closed by a curly one.
        size_t close = std::string::npos, closelen = 0;
        for (const char *q : {"\"", "\u201D"}) {
            size_t at = clause.find(q, open + openlen);
            if (at < close) {
                close = at;
                closelen = std::string(q).size();
            }
        }
        // An opening mark with no closing one ends the search, and the parts found before it are
        // kept.
        if (close == std::string::npos)
            break;
        std::string part = unquoted(clause.substr(open + openlen, close - open - openlen));
        if (!part.empty())
            parts.push_back(part);
        i = close + closelen;
    }
    return parts;
}

// A name is a few words: a longer run before "is a trademark" is a clause.
bool plausiblename(const std::string &s)
{
    // The length is in bytes of UTF-8, and fewer than five spaces means at most five words.
    return !s.empty() && s.size() <= 64 && std::count(s.begin(), s.end(), ' ') < 5;
}

// Keeps the order in which names were first found. The comparison is exact, so two spellings that
// differ in case are both kept.
void addonce(std::vector<std::string> &names, const std::string &name)
{
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

// ---- Comment lines ----

std::string basename(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string hexcode(long code)
{
    char buf[16];
    snprintf(buf, sizeof buf, "U+%04lX", code);
    return buf;
}

// A record's text as comment lines: split where it breaks its lines (CR,
// LF, CR LF, U+2028 and U+2029), cleaned of what would break a font's
// lines, without the white space that ends a line and without leading and
// trailing empty lines; each line indented by two spaces.
std::vector<std::string> recordlines(const std::string &text)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); i++) {
        bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        // Both separators are three bytes in UTF-8. Near the end of the text compare takes the
        // fewer bytes left, which cannot match.
        bool separator = text.compare(i, 3, "\u2028") == 0 || text.compare(i, 3, "\u2029") == 0;
        if (text[i] == '\n' || text[i] == '\r' || separator) {
            lines.emplace_back();
            // The loop steps over one byte itself, so this adds the rest of the break: the LF of a
            // CR LF, or the last two bytes of a separator. Without it CR LF would make two lines.
            i += crlf ? 1 : separator ? 2 : 0;
        } else {
            lines.back() += text[i];
        }
    }
    for (std::string &l : lines) {
        // Cleaning comes before trimming, so that spaces it may leave at the end go too, and the
        // indent comes last, so that an empty line stays empty for the trimming below.
        l = cleantext(l);
        while (!l.empty() && l.back() == ' ')
            l.pop_back();
        if (!l.empty())
            l = "  " + l;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    while (!lines.empty() && lines.front().empty())
        lines.erase(lines.begin());
    return lines;
}

void addrecord(std::vector<std::string> &out, int id, const char *what, const std::string &text)
{
    std::vector<std::string> lines = recordlines(text);
    std::string heading = "Name record " + std::to_string(id) + " (" + what + ")";
    // recordlines gives no lines for an empty text, and that is how a record the font lacks
    // arrives here.
    if (lines.empty()) {
        out.push_back("The font has no " + std::string(what) + " record (name ID " + std::to_string(id) + ").");
        return;
    }
    out.push_back(heading + ", word for word:");
    out.insert(out.end(), lines.begin(), lines.end());
}

std::string permissions(unsigned fstype)
{
    char buf[8];
    snprintf(buf, sizeof buf, "0x%04X", fstype);
    std::string kinds;
    // The low four bits choose the kind of embedding, and none of them set means installable. With
    // both 0x0004 and 0x0008 set the later test wins, so the wider permission, editing, is named.
    // The bits tested below add to the kind: 0x0104 reads "preview and print embedding, no
    // subsetting".
    if (fstype & 0x000F) {
        if (fstype & 0x0004)
            kinds = "preview and print embedding";
        if (fstype & 0x0008)
            kinds = "editable embedding";
    } else {
        kinds = "installable embedding";
    }
    if (fstype & 0x0100)
        kinds += ", no subsetting";
    if (fstype & 0x0200)
        kinds += ", bitmap embedding only";
    return "Embedding permissions (OS/2 fsType " + std::string(buf) + "): " + kinds + ".";
}

// Builds one line from up to three statements, each ending in a space so that the closing sentence
// can follow whichever were used. kernedpairs is read only when the font has a kern table.
std::string kerning(const About &about)
{
    std::string line = "Kerning: ";
    if (about.kerntable)
        line += "the font's kern table moves " + std::to_string(about.kernedpairs) +
                " pairs of the printable ASCII kept by a pixel or more at this size. ";
    if (about.gpos)
        line += std::string(about.kerntable ? "Its" : "The font's") +
                " GPOS table may kern more pairs, which FreeType does not apply. ";
    if (!about.kerntable && !about.gpos)
        line += "the font has no kern or GPOS table. ";
    return line + "A .tvg holds no spacing for pairs of glyphs, so every glyph is set by its own "
                  "advance width.";
}

std::string quotedlist(const std::vector<std::string> &names)
{
    std::string s;
    for (size_t i = 0; i < names.size(); i++)
        s += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
    return s;
}

} // namespace

// Returns UTF-8, or an empty string for an encoding it does not decode. The platforms and
// encodings accepted are the ones namerank gives a rank, so a change to one needs the same change
// to the other.
std::string decodename(int platform, int encoding, const uint8_t *bytes, size_t length)
{
    // Platform 0 is Unicode whatever its encoding; on platform 3, 0 is the
    // symbol encoding, 1 the BMP and 10 all of Unicode, all in UTF-16BE.
    if (platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10)))
        return utf16be(bytes, length);
    if (platform == 1 && encoding == 0) {
        std::string out;
        for (size_t i = 0; i < length; i++)
            pututf8(out, bytes[i] < 0x80 ? bytes[i] : kMacRoman[bytes[i] - 0x80]);
        return out;
    }
    return "";
}

// Looks for three kinds of wording in turn: a reserved font name clause, a ban on names containing
// quoted words, and a trademark statement. The result has no duplicates and is in order of
// finding.
std::vector<std::string> reservednames(const std::string &text)
{
    std::vector<std::string> names;
    // Phrases are sought in the lowered copy, but names are cut from the other at the same
    // offsets, so they keep their capitals.
    std::string s = flattened(text), low = lower(s);
    for (size_t at = low.find("reserved font name"); at != std::string::npos;
         at = low.find("reserved font name", at + 1)) {
        // 18 is the length of the phrase; a plural s and a colon may follow it. 'Reserved Font
        // Names "Foo" and "Bar".' leaves a clause that listed turns into Foo and Bar.
        size_t from = at + 18;
        if (from < s.size() && low[from] == 's')
            from++;
        if (from < s.size() && s[from] == ':')
            from++;
        for (const std::string &n : listed(s.substr(from, sentenceend(s, from) - from)))
            addonce(names, cleantext(n));
    }
    for (size_t at = low.find("names not containing"); at != std::string::npos;
         at = low.find("names not containing", at + 1)) {
        // 20 is the length of the phrase. Only quoted parts are taken here, since the rest of such
        // a sentence is ordinary prose.
        size_t from = at + 20;
        for (const std::string &n : quotedparts(s.substr(from, sentenceend(s, from) - from)))
            addonce(names, cleantext(n));
    }
    for (const char *phrase : {" is a trademark", " is a registered trademark"})
        for (size_t at = low.find(phrase); at != std::string::npos; at = low.find(phrase, at + 1)) {
            // The name is what stands between the last sentence end and the phrase, or the start
            // of the text if there is none: "All rights reserved. Foo Sans is a trademark of"
            // gives Foo Sans.
            size_t start = s.rfind(". ", at);
            start = start == std::string::npos ? 0 : start + 2;
            std::string name = cleantext(unquoted(s.substr(start, at - start)));
            if (plausiblename(name))
                addonce(names, name);
        }
    return names;
}

// An empty result means there is nothing to warn of.
std::string reservedwarning(const About &about)
{
    if (about.reserved.empty())
        return "";
    return "the font's name records reserve the name" + std::string(about.reserved.size() > 1 ? "s " : " ") +
           quotedlist(about.reserved) +
           ": a converted font is a modified font, and must be called by none of them "
           "(give it a title and a file name of your own)";
}

// Counts the required codes whether or not the font has them, one more for code 0, and the kept
// codes that are neither. With three required codes and a font that keeps code 0, two of those
// three and four others, that is 3 + 1 + 4 = 8.
size_t glyphswritten(const Font &font, const Options &opt)
{
    std::vector<long> required = requiredcodes();
    // binary_search below needs the codes in order.
    std::sort(required.begin(), required.end());
    size_t others = 0;
    for (const auto &k : keptglyphs(font, opt))
        if (k.first != 0 && !std::binary_search(required.begin(), required.end(), k.first))
            others++;
    return required.size() + 1 + others;
}

std::vector<std::string> describe(const Outline &o, const Raster &raster, const Options &opt)
{
    const About &a = o.about;
    const Names &n = a.names;
    std::vector<std::string> lines;
    std::string source = "Converted by otf2tvg from the outline font \"" + o.font.fontname + "\" (" +
                         basename(o.font.file) + ", " + a.format;
    // The face number counts from 0 while the total is a count, so the last of three faces reads
    // "face 2 of 3".
    if (a.faces > 1)
        source += ", face " + std::to_string(raster.face) + " of " + std::to_string(a.faces);
    if (!n.version.empty())
        source += ", " + n.version;
    lines.push_back(source + "): " + std::to_string(glyphswritten(o.font, opt)) +
                    " glyphs rendered by FreeType at " + std::to_string(raster.size) +
                    " pixels to the em, hinted, a pixel inked from " + std::to_string(raster.threshold) +
                    "% coverage.");
    lines.push_back("Every glyph stands on one baseline, with the font's " + std::to_string(o.font.ascent) +
                    " pixel rows above it and " + std::to_string(o.font.descent) +
                    " below, and is as wide as its advance, widened to its ink.");
    // rendercodes skips code 0, so a glyph with that code can only be the one notdef added, and
    // finding it tells which mark will be drawn.
    bool mark = false;
    for (const Glyph &g : o.font.glyphs)
        mark = mark || g.code == 0;
    lines.push_back(mark ? "Code 0, drawn for every character the font lacks, is the font's .notdef glyph."
                         : "Code 0, drawn for every character the font lacks, is a box: the font's "
                           ".notdef glyph has no ink at this size.");
    addrecord(lines, 0, "copyright", n.copyright);
    addrecord(lines, 7, "trademark", n.trademark);
    addrecord(lines, 13, "licence", n.licence);
    addrecord(lines, 14, "licence URL", n.licenceurl);
    lines.push_back(permissions(a.fstype));
    if (!a.reserved.empty())
        lines.push_back("Names the font's records reserve, which a converted font must not bear: " +
                        quotedlist(a.reserved) + ".");
    lines.push_back(kerning(a));
    if (!o.toolarge.empty()) {
        std::string list;
        // At most 16 codes are spelled out, to keep the line short in a font with many such
        // glyphs: 20 of them give 16 codes and "and 4 more".
        for (size_t i = 0; i < o.toolarge.size() && i < 16; i++)
            list += (i == 0 ? "" : ", ") + hexcode(o.toolarge[i]);
        if (o.toolarge.size() > 16)
            list += " and " + std::to_string(o.toolarge.size() - 16) + " more";
        lines.push_back(std::to_string(o.toolarge.size()) + " glyph" +
                        (o.toolarge.size() == 1 ? " is" : "s are") + " left out, wider than a font row of " +
                        std::to_string(kMaxWidth) + " columns or larger than " +
                        std::to_string(kMaxPixels) + " pixels: " + list + ".");
    }
    // The font's name and version come from its records as they are.
    for (std::string &l : lines)
        l = cleantext(l);
    return lines;
}
