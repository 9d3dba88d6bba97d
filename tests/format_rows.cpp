// format_rows.cpp: finished rows from standard input shown with a font's
// palette and formatted, the way the tool does it after layout:
//
//   format_rows FORMAT FONT.tvg < rows > out
//
// FORMAT is text, html, html-fragment or svg; the palette is read from the
// comment block of FONT.tvg (a plain font file), and the rows are mapped
// with it before they are formatted. The browser check (blocks_check.py)
// renders what it writes.
#include "format.h"
#include "palette.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

bool readall(FILE *f, std::string *out)
{
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    return !ferror(f);
}

// The comment block of a font file: the header's sixth number of lines
// after it.
std::string commentblock(const std::string &font, int *hardblank)
{
    size_t nl = font.find('\n');
    std::string header = font.substr(0, nl);
    int height, baseline, maxlength, layout, comments = 0;
    *hardblank = header.size() > 5 ? (unsigned char)header[5] : -1;
    sscanf(header.c_str() + 6, "%d %d %d %d %d", &height, &baseline, &maxlength, &layout,
           &comments);
    size_t start = nl + 1, end = start;
    for (int i = 0; i < comments && end < font.size(); i++) {
        size_t next = font.find('\n', end);
        end = next == std::string::npos ? font.size() : next + 1;
    }
    return font.substr(start, end - start);
}

} // namespace

int main(int argc, char **argv)
{
    tvl_format_options o;
    tvl_format_defaults(&o);
    char error[TVL_FORMAT_ERROR_SIZE];
    if (argc != 3 || tvl_format_parse_format(argv[1], &o.format, error, sizeof error) != 0) {
        fprintf(stderr, "usage: format_rows FORMAT FONT.tvg < rows\n");
        return 2;
    }
    FILE *f = fopen(argv[2], "rb");
    std::string font, rows;
    if (f == nullptr || !readall(f, &font) || !readall(stdin, &rows)) {
        fprintf(stderr, "format_rows: cannot read %s or the rows\n", argv[2]);
        return 2;
    }
    fclose(f);
    int hardblank, line = 0;
    std::string comments = commentblock(font, &hardblank);
    tvl_palette palette;
    if (tvl_palette_read(comments.data(), comments.size(), 2, hardblank, &palette, &line, error,
                         sizeof error) != TVL_PALETTE_OK) {
        fprintf(stderr, "format_rows: %s: line %d: %s\n", argv[2], line, error);
        return 1;
    }
    std::string mapped(tvl_palette_mapped_length(&palette, rows.data(), rows.size()), '\0');
    tvl_palette_map(&palette, rows.data(), rows.size(), &mapped[0]);
    size_t length = 0;
    char *out = tvl_format(mapped.data(), mapped.size(), &o, &length, error, sizeof error);
    if (out == nullptr) {
        fprintf(stderr, "format_rows: %s\n", error);
        return 1;
    }
    fwrite(out, 1, length, stdout);
    free(out);
    return 0;
}
