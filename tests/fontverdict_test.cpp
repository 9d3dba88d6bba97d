// fontverdict_test.cpp: what each front end makes of a font file, against
// what the loader makes of it. A font file cut at any point is refused
// with one message, or, cut where a glyph would begin, loads, alike in tvl,
// the demo program TVLlib and libtvl; and one table of sound, damaged,
// truncated and refused fonts gets the same verdict and message from
// loading (-f), --list-fonts, --show-fonts, libtvl and libtvl's font cache.
#include "process_fixture.h"
#include "tvl.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kSource = TVL_SOURCE_DIR;

class Verdict : public testing::Test {
protected:
    std::string dir, scratch;
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "fontverdict_test.XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
        scratch = dir + "/scratch";
        mkdir(scratch.c_str(), 0700);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    Outcome tvl(const std::vector<std::string> &args)
    {
        return runprogram(TVL_PROGRAM, args, scratch, dir);
    }
};

// What a front end made of a font: a banner, or one message (without the
// program's name and the newline).
struct Result {
    bool ok;
    std::string text;
    bool operator==(const Result &o) const { return ok == o.ok && text == o.text; }
    bool operator!=(const Result &o) const { return !(*this == o); }
};

std::ostream &operator<<(std::ostream &os, const Result &r)
{
    return os << (r.ok ? "banner:\n" : "message: ") << r.text;
}

// A run of a program: its banner, or its message when it failed with
// status 1, printed nothing and wrote exactly one line.
Result resultof(const Outcome &o, const std::string &program)
{
    if (o.status == 0 && o.err.empty())
        return {true, o.out};
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.out, "");
    std::string err = o.err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
    if (!err.empty() && err.back() == '\n')
        err.pop_back();
    if (err.rfind(program + ": ", 0) == 0)
        err.erase(0, program.size() + 2);
    return {false, err};
}

Result librender(const std::string &fontdir, const std::string &font, const std::string &text)
{
    tvl_options o;
    tvl_options_init(&o);
    o.fontdir = fontdir.c_str();
    o.font = font.c_str();
    char error[1024];
    size_t length;
    char *banner = tvl_render(&o, text.data(), text.size(), &length, error, sizeof error);
    if (banner == nullptr)
        return {false, error};
    Result r{true, std::string(banner, length)};
    tvl_free(banner);
    return r;
}

// ---- Every cut point of a small font ----------------------------------

// A font of three glyphs of three rows under a header and two comment
// lines, built piece by piece, so that for every cut point the test knows
// what the file holds there without reading it as the loader does.
struct Piece {
    enum Kind { HEADER, COMMENT, ROW } kind;
    std::string text;  // the line with its line end
    int glyph;         // ROW: the glyph it belongs to (0, 1, 2)
    bool lastrow;      // ROW: the glyph's last row
    size_t textlen;    // ROW: the row's text before its end marks
};

std::vector<Piece> smallfontpieces()
{
    std::vector<Piece> p;
    p.push_back({Piece::HEADER, "tvg2a$ 3 2 8 0 2\n", 0, false, 0});
    p.push_back({Piece::COMMENT, "small test font\n", 0, false, 0});
    p.push_back({Piece::COMMENT, "cut at every byte\n", 0, false, 0});
    const char *glyphs[3][3] = {{"$$", "$$", "$$"}, {"|", "|", "o"}, {"|| ", "   ", "   "}};
    for (int g = 0; g < 3; g++)
        for (int r = 0; r < 3; r++) {
            std::string row = glyphs[g][r];
            p.push_back({Piece::ROW, row + (r == 2 ? "@@\n" : "@\n"), g, r == 2, row.size()});
        }
    return p;
}

// What loading the font cut to `cut` bytes must do: refuse it with
// *message, or load as the whole font's first *glyphs glyphs.
void expected(const std::vector<Piece> &pieces, size_t cut, std::string *message, int *glyphs)
{
    const std::string truncated = "font file is truncated";
    *message = "";
    *glyphs = 3;  // the whole file, unless a piece below says otherwise
    size_t at = 0;
    for (size_t i = 0; i < pieces.size(); i++) {
        const Piece &p = pieces[i];
        size_t end = at + p.text.size();
        if (cut == at) {  // the file ends where piece i would begin
            if (p.kind == Piece::HEADER)
                *message = "Not a Tarvel 2 font file";
            else if (p.kind == Piece::COMMENT || !(pieces[i - 1].kind == Piece::COMMENT ||
                                                   pieces[i - 1].lastrow))
                *message = truncated;  // comment lines or rows of a glyph missing
            else
                *glyphs = p.glyph;     // where a glyph would begin
            return;
        }
        if (cut < end) {  // inside piece i
            if (p.kind == Piece::HEADER && cut < 4)
                *message = "Not a Tarvel 2 font file";
            else if (p.kind == Piece::ROW && p.lastrow && cut >= at + p.textlen + 1)
                *glyphs = p.glyph + 1;  // its text and a mark: the glyph is whole
            else
                *message = truncated;
            return;
        }
        at = end;
    }
}

std::string joined(const std::vector<Piece> &pieces)
{
    std::string s;
    for (const Piece &p : pieces)
        s += p.text;
    return s;
}

// The file that holds the first n glyphs whole: what a cut that loads
// must render as.
std::string wholeglyphs(const std::vector<Piece> &pieces, int n)
{
    std::string s;
    for (const Piece &p : pieces)
        if (p.kind != Piece::ROW || p.glyph < n)
            s += p.text;
    return s;
}

TEST_F(Verdict, EveryCutPointOfASmallFontIsRefusedOrLoadsWhole)
{
    const std::vector<Piece> pieces = smallfontpieces();
    const std::string font = joined(pieces);
    const std::string fonts = dir + "/fonts";
    mkdir(fonts.c_str(), 0700);
    const std::string text = " !\"#";
    // The banners of the fonts of 0 to 3 whole glyphs, from tvl and from
    // the demo, which takes "small" from fonts/ in its working directory.
    std::vector<std::string> tvlwant, demowant;
    for (int n = 0; n <= 3; n++) {
        writefile(fonts + "/small.tvg", wholeglyphs(pieces, n));
        Outcome t = tvl({"-d", fonts, "-f", "small", text});
        Outcome d = runprogram(TVL_DEMO_PROGRAM, {}, scratch, dir);
        ASSERT_EQ(t.status, 0) << t.err;
        ASSERT_EQ(d.status, 0) << d.err;
        tvlwant.push_back(t.out);
        demowant.push_back(d.out);
    }
    ASSERT_NE(tvlwant[2], tvlwant[3]);  // each glyph shows

    int refused = 0, loaded = 0;
    for (size_t cut = 0; cut <= font.size(); cut++) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + ": ..." +
                     font.substr(cut > 12 ? cut - 12 : 0, cut > 12 ? 12 : cut));
        std::string message;
        int glyphs;
        expected(pieces, cut, &message, &glyphs);
        (message.empty() ? loaded : refused)++;
        writefile(fonts + "/small.tvg", font.substr(0, cut));
        Result want = message.empty() ? Result{true, tvlwant[(size_t)glyphs]}
                                      : Result{false, "small: " + message};
        EXPECT_EQ(resultof(tvl({"-d", fonts, "-f", "small", text}), "tvl"), want);
        EXPECT_EQ(librender(fonts, "small", text), want);
        Result demo = resultof(runprogram(TVL_DEMO_PROGRAM, {}, scratch, dir), "TVLlib");
        Result demowanted = message.empty() ? Result{true, demowant[(size_t)glyphs]} : want;
        EXPECT_EQ(demo, demowanted);
        // The same file as a zip member reads the same (an empty member
        // is refused as such, so the zipped cuts start at one byte).
        if (cut > 0) {
            writefile(fonts + "/small.tvg", zipped("small.tvg", font.substr(0, cut)));
            EXPECT_EQ(librender(fonts, "small", text), want);
        }
    }
    // Cuts inside the three last rows' end marks load too: the rest of the
    // 100-odd cut points is refused.
    EXPECT_EQ(loaded, 1 + 3 + 3 * 2);
    EXPECT_GT(refused, 80);
}

// ---- Cut points of the shipped fonts -----------------------------------

// Where a cut falls in a well-formed font, from its lines alone: the header
// line, the comment block, the glyph rows (every row ends in '@' marks)
// and the code lines of the tagged glyphs. Returns "" when the cut must
// load, else the message.
std::string cutverdict(const std::string &font, size_t cut)
{
    std::vector<std::pair<size_t, size_t>> lines;  // start, end (after the LF)
    for (size_t at = 0; at < font.size();) {
        size_t lf = font.find('\n', at);
        size_t end = lf == std::string::npos ? font.size() : lf + 1;
        lines.push_back({at, end});
        at = end;
    }
    auto line = [&](size_t i) { return font.substr(lines[i].first, lines[i].second - lines[i].first); };
    if (cut < 4)
        return "Not a Tarvel 2 font file";
    int height = 0, comments = 0;
    sscanf(line(0).c_str() + 6, "%d %*d %*d %*d %d", &height, &comments);
    size_t i = 1 + (size_t)comments;  // the first row's line
    if (cut < lines[i].first)
        return "font file is truncated";
    // A glyph's rows, the last ending in two marks; a cut in them loads
    // only after the last row's text and a mark.
    auto inglyph = [&](size_t first, size_t c) -> std::string {
        const std::string last = line(first + (size_t)height - 1);
        size_t text = last.find_last_not_of("@\n") + 1;
        size_t laststart = lines[first + (size_t)height - 1].first;
        return c > laststart + text ? "" : "font file is truncated";
    };
    for (int g = 0; g < 102; g++, i += (size_t)height) {
        if (cut == lines[i].first)
            return "";  // where a glyph would begin
        if (cut < lines[i + (size_t)height - 1].second)
            return inglyph(i, cut);
    }
    for (; i < lines.size(); i += 1 + (size_t)height) {
        if (cut <= lines[i].first)
            return "";
        char *end;
        strtol(line(i).c_str(), &end, 0);
        if (end == line(i).c_str())
            return "";  // the tagged glyphs ended before the cut
        if (cut <= lines[i].second)
            return "font file is truncated";  // the code line, its glyph lost
        if (cut < lines[i + (size_t)height].second)
            return inglyph(i + 1, cut);
    }
    return "";
}

// The reproducer of a font cut at some 300 points, none of which used to
// be refused.
TEST_F(Verdict, CutPointsOfTheShippedFontsAreRefusedOrLoadWhole)
{
    for (const char *name : {"small", "standard"}) {
        SCOPED_TRACE(name);
        const std::string font = readfile(kSource + "/fonts/" + name + ".tvg");
        ASSERT_GT(font.size(), 3000u);
        ASSERT_EQ(cutverdict(font, font.size()), "");
        int refused = 0;
        for (size_t k = 0; k <= 300; k++) {
            size_t cut = font.size() * k / 300;
            SCOPED_TRACE("cut at " + std::to_string(cut));
            writefile(dir + "/c.tvg", font.substr(0, cut));
            std::string message = cutverdict(font, cut);
            Result got = librender(dir, "c", "Hello");
            if (message.empty()) {
                EXPECT_TRUE(got.ok) << got.text;
            } else {
                EXPECT_EQ(got, (Result{false, "c: " + message}));
                refused++;
            }
        }
        EXPECT_GT(refused, 280);
    }
    // The issue's two cuts, through the tool.
    writefile(dir + "/t.tvg", readfile(kSource + "/fonts/small.tvg").substr(0, 1000));
    writefile(dir + "/s.tvg", readfile(kSource + "/fonts/standard.tvg").substr(0, 4300));
    for (const char *name : {"t", "s"})
        EXPECT_EQ(resultof(tvl({"-f", dir + "/" + name, "Hello"}), "tvl"),
                  (Result{false, dir + "/" + name + ": font file is truncated"}));
}

// A zipped control file cut to fewer bytes than a local header used to be
// read as plain text; it is a damaged archive.
TEST_F(Verdict, ArchiveCutShorterThanItsLocalHeaderIsRefused)
{
    const std::string control = zipped("c.tvc", "t a-z A\n");
    writefile(dir + "/p.tvg", readfile(kSource + "/fonts/small.tvg"));
    for (size_t keep : {4, 10, 29}) {
        SCOPED_TRACE(keep);
        writefile(dir + "/c.tvc", control.substr(0, keep));
        EXPECT_EQ(resultof(tvl({"-d", dir, "-f", "p", "-C", "c", "hi"}), "tvl"),
                  (Result{false, "c: zip archive is damaged (unusable headers)"}));
        writefile(dir + "/z.tvg", control.substr(0, keep));
        EXPECT_EQ(librender(dir, "z", "hi"),
                  (Result{false, "z: zip archive is damaged (unusable headers)"}));
    }
}

// ---- One verdict through every front end -------------------------------

struct FontCase {
    const char *name;
    std::string file;
    const char *message;  // null: sound
};

std::vector<FontCase> fontcases()
{
    const std::string small = readfile(kSource + "/fonts/small.tvg");
    std::string crc = zipped("crc.tvg", small);
    crc[14] ^= 0x55;
    // The other ways a zip member can be refused, made from the same
    // archive: the local header is 30 bytes, then the name, then the data.
    auto patched = [&small](const char *name, const std::function<void(std::string &, size_t)> &patch) {
        std::string z = zipped(name, small);
        patch(z, 30 + strlen(name));
        return z;
    };
    std::string baddata = patched("baddata.tvg", [](std::string &z, size_t data) {
        z[data] |= 6;  // a reserved block type
    });
    std::string badsize = patched("badsize.tvg", [](std::string &z, size_t) {
        uint32_t size = (uint8_t)z[22] | (uint8_t)z[23] << 8 | (uint8_t)z[24] << 16 | (uint32_t)(uint8_t)z[25] << 24;
        size--;
        for (int i = 0; i < 4; i++)
            z[22 + i] = (char)(size >> (8 * i));
    });
    std::string encrypted = patched("encrypted.tvg", [](std::string &z, size_t) { z[6] |= 1; });
    std::string bzip2 = patched("bzip2.tvg", [](std::string &z, size_t) { z[8] = 12; });
    // small up to the end of the glyph of '~': every ASCII glyph, none of
    // the seven letters after it.
    int height = 0, comments = 0;
    sscanf(small.c_str() + 6, "%d %*d %*d %*d %d", &height, &comments);
    size_t ascii = 0;
    for (int lines = 0, want = 1 + comments + 95 * height; lines < want; lines++)
        ascii = small.find('\n', ascii) + 1;
    // A font whose code 0 is a box and whose letters but 'A' are that box,
    // as a converter writes a font that draws only 'A'.
    std::string marked = "tvg2a$ 1 1 6 -1 0\n";
    for (int c = 32; c < 127 + 7; c++)
        marked += c == 'A' ? "/A\\@@\n" : "[]@@\n";
    marked += "0\n[]@@\n";
    return {
        {"sound", small, nullptr},
        {"zipped", zipped("zipped.tvg", small), nullptr},
        {"ascii", small.substr(0, ascii), nullptr},
        {"marked", marked, nullptr},
        {"cut", small.substr(0, 1000), "font file is truncated"},
        {"zcut", zipped("zcut.tvg", small.substr(0, 1000)), "font file is truncated"},
        {"crc", crc, "zip member is damaged (CRC mismatch)"},
        {"zshort", zipped("zshort.tvg", small).substr(0, 200), "zip member is truncated"},
        {"pk", zipped("pk.tvg", small).substr(0, 20), "zip archive is damaged (unusable headers)"},
        {"baddata", baddata, "zip member is damaged (malformed compressed data)"},
        {"badsize", badsize, "zip member is damaged (size does not match)"},
        {"encrypted", encrypted, "zip member is encrypted"},
        {"bzip2", bzip2, "zip member uses an unsupported compression method"},
        {"dirmember", zipped("fonts/", small), "zip member is empty or a directory"},
        {"junk", "this is no font\n", "Not a Tarvel 2 font file"},
        {"wide", "tvg2a$ 6 5 300 31 0\n", "character is too wide"},
    };
}

TEST_F(Verdict, EveryFrontEndGivesTheLoadersVerdictAndMessage)
{
    const std::string fonts = dir + "/fonts";
    mkdir(fonts.c_str(), 0700);
    const std::vector<FontCase> cases = fontcases();
    for (const FontCase &c : cases)
        writefile(fonts + "/" + c.name + ".tvg", c.file);
    Outcome list = tvl({"-d", fonts, "--list-fonts"});
    Outcome show = tvl({"-d", fonts, "--show-fonts", "Hi"});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(show.status, 1);
    std::vector<std::string> refused;  // in name order, as the listing takes them
    for (const FontCase &c : cases)
        if (c.message != nullptr)
            refused.push_back(std::string(c.name) + ".tvg: " + c.message);
    std::sort(refused.begin(), refused.end());
    std::string skipped;  // what both say on standard error
    for (const std::string &r : refused)
        skipped += "tvl: " + fonts + "/" + r + ", skipped\n";
    EXPECT_EQ(list.err, skipped);
    EXPECT_EQ(show.err, skipped);

    // libtvl's listing: the same fonts, and the first refusal as its error.
    tvl_font_info *info;
    size_t count;
    char error[1024];
    tvl_code code = tvl_list_fonts(fonts.c_str(), &info, &count, error, sizeof error);
    EXPECT_STRNE(tvl_code_name(code), "TVL_OK");
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(error, fonts + "/" + refused.front());
    std::vector<std::string> libnames;
    for (size_t i = 0; i < count; i++)
        libnames.push_back(info[i].name);
    tvl_free_fonts(info, count);

    for (const FontCase &c : cases) {
        SCOPED_TRACE(c.name);
        Result loaded = resultof(tvl({"-d", fonts, "-f", c.name, "Hi"}), "tvl");
        if (c.message == nullptr) {
            EXPECT_TRUE(loaded.ok) << loaded.text;
            // Listed, and shown under its name with the banner -f gives.
            EXPECT_NE(("\n" + list.out).find("\n" + std::string(c.name) + " "), std::string::npos)
                << list.out;
            EXPECT_NE(show.out.find(std::string(c.name) + "\n" + loaded.text), std::string::npos)
                << show.out;
        } else {
            EXPECT_EQ(loaded, (Result{false, std::string(c.name) + ": " + c.message}));
            EXPECT_EQ(("\n" + list.out).find("\n" + std::string(c.name) + " "), std::string::npos);
            EXPECT_EQ(("\n" + show.out).find("\n" + std::string(c.name) + "\n"), std::string::npos);
        }
        EXPECT_EQ(std::count(libnames.begin(), libnames.end(), c.name), c.message == nullptr)
            << "tvl_list_fonts";
        // libtvl, and libtvl again with the font cached, as the tool.
        EXPECT_EQ(librender(fonts, c.name, "Hi"), loaded);
        EXPECT_EQ(librender(fonts, c.name, "Hi"), loaded);
    }

    // What the listing says of the fonts it lists: the file cut after '~'
    // lacks the seven letters; the font that draws only 'A' covers no
    // script, its other glyphs being its mark for a missing character.
    auto listed = [&](const std::string &name) {
        size_t at = ("\n" + list.out).find("\n" + name + " ");
        return at == std::string::npos ? "" : list.out.substr(at, list.out.find('\n', at) - at);
    };
    EXPECT_NE(listed("ascii").find(" 5 rows  ASCII (lacks U+00C4 U+00D6 U+00DC U+00E4 U+00F6 U+00FC U+00DF)"),
              std::string::npos) << listed("ascii");
    EXPECT_NE(listed("marked").find(" 1 rows  -"), std::string::npos) << listed("marked");
    EXPECT_NE(listed("sound").find(" rows  ASCII Lat1 LatA Grk Cyr"), std::string::npos)
        << listed("sound");
}

// A font being rewritten is refused while its file is cut short, never
// taken from the cache or rendered in part, and loads again once whole.
TEST_F(Verdict, FontCacheFollowsTheFileThroughARewrite)
{
    const std::string small = readfile(kSource + "/fonts/small.tvg");
    const std::string standard = readfile(kSource + "/fonts/standard.tvg");
    writefile(dir + "/f.tvg", small);
    Result first = librender(dir, "f", "Hi");
    ASSERT_TRUE(first.ok);
    for (size_t cut : {(size_t)100, (size_t)1000, standard.size() / 2, standard.size() - 3}) {
        SCOPED_TRACE(cut);
        writefile(dir + "/f.tvg", standard.substr(0, cut));
        EXPECT_EQ(librender(dir, "f", "Hi"), (Result{false, "f: font file is truncated"}));
    }
    writefile(dir + "/f.tvg", standard);
    writefile(dir + "/standard.tvg", standard);
    Result whole = librender(dir, "f", "Hi");
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole, librender(dir, "standard", "Hi"));
    EXPECT_NE(whole, first);
}

}  // namespace
