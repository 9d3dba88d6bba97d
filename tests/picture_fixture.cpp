// picture_fixture.cpp: shipped fonts loaded wide, and lines assembled from
// codes without printing them.
#include "picture_fixture.h"

namespace {

char progname[] = "tvl";
char *testargv[] = {progname, nullptr};

// The glyph of c in the loaded font, or null when the font has none of its
// own; the engine's empty glyph, the last node, is not the font's.
const fcharnode *findglyph(inchr c)
{
    for (const fcharnode *n = fcharlist; n != nullptr && n->next != nullptr; n = n->next)
        if (n->ord == c)
            return n;
    return nullptr;
}

} // namespace

void loadwidefont(const char *font)
{
    tvl_init(1, testargv);
    fontdirname = TVL_SOURCE_DIR "/fonts";
    fontname = font;
    outputwidth = 1000;
    // One column stays in reserve, so a line holds at most 999 of the 1000 columns.
    outlinelenlimit = outputwidth - 1;
    readfont();
    linealloc();
}

bool fonthas(inchr c)
{
    return findglyph(c) != nullptr;
}

Picture glyphof(inchr c)
{
    // getletter selects the glyph that currchar then refers to; the rows are copied into strings,
    // so the picture does not depend on later lookups.
    getletter(c);
    Picture rows;
    for (int r = 0; r < charheight; r++)
        rows.push_back(currchar[r]);
    return rows;
}

Picture assemble(const std::vector<inchr> &codes)
{
    clearline();
    // One refused code discards the whole line, so a caller gets no partial picture.
    for (inchr c : codes)
        if (!addchar(c))
            return {};
    syncline();
    Picture rows;
    for (int r = 0; r < charheight; r++) {
        std::string row = outputline[r];
        // Rows are padded or cut to outlinelen, which gives the picture its single width.
        row.resize((size_t)outlinelen, ' ');
        rows.push_back(row);
    }
    return rows;
}

// The picture is taken by value, so the caller's copy keeps its hardblanks.
Picture printed(Picture picture)
{
    for (std::string &row : picture)
        for (char &ch : row)
            if (ch == hardblank)
                ch = ' ';
    return picture;
}

std::vector<inchr> codesof(const std::string &utf8)
{
    std::vector<inchr> codes;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = (unsigned char)utf8[i];
        int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 following
        // bytes. For C3 A9, 0xC3 gives 3, and (3 << 6) | 0x29 is 0xE9.
        inchr c = more == 0 ? b : b & (0x3F >> more);
        // The bound on i + k stops a sequence cut short by the end of the string from reading past
        // it.
        for (int k = 1; k <= more && i + (size_t)k < utf8.size(); k++)
            c = (c << 6) | ((unsigned char)utf8[i + (size_t)k] & 0x3F);
        codes.push_back(c);
        i += (size_t)more + 1;
    }
    return codes;
}

std::string textof(inchr c)
{
    std::string s;
    if (c < 0x80) {
        s += (char)c;
    } else if (c < 0x800) {
        s += (char)(0xC0 | (c >> 6));
        s += (char)(0x80 | (c & 0x3F));
    } else {
        s += (char)(0xE0 | (c >> 12));
        s += (char)(0x80 | ((c >> 6) & 0x3F));
        s += (char)(0x80 | (c & 0x3F));
    }
    return s;
}

std::string show(const Picture &picture)
{
    std::string s;
    for (const std::string &row : picture)
        s += row + "\n";
    return s;
}
