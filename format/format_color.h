// format/format_color.h: the colour half of the format module, private to
// it. A --colors value is read once into a Palette; the writers then ask it
// for the colour at a position between 0 (first column or row) and 1 (last).
#ifndef TVL_FORMAT_FORMAT_COLOR_H
#define TVL_FORMAT_FORMAT_COLOR_H

#include <stddef.h>

#include <string>
#include <vector>

struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Palette {
    bool hue;                // rainbow: the hue turns; stops unused
    std::vector<Rgb> stops;  // otherwise: evenly spaced, interpolated in RGB
    bool effect;             // a named effect, not colours given one by one
    double value;            // brightness of the rainbow, 0..1
};

// Reads colors into *palette. false: *message says what is wrong, naming the
// value and the accepted forms.
bool readpalette(const char *colors, Palette *palette, std::string *message);

// An effect made darker for a light page: the effects are drawn for a dark
// one, and their palest stops would vanish on white. Colours given one by
// one are kept exactly.
void shadeforlight(Palette *palette);

// The colour at t, 0 <= t <= 1.
Rgb colourat(const Palette &palette, double t);

// Index of the nearest colour of the 256-colour palette among its colour
// cube (16..231) and grey ramp (232..255); entries 0..15 are left out, as
// every terminal paints them its own way.
int nearest256(Rgb c);

// "#rrggbb", lower case, NUL-terminated into out.
void hexcolour(Rgb c, char out[8]);

#endif
