// format/format_color.cpp: colour lists, gradients and the 256-colour
// palette. Effects are fixed lists of stops (rainbow alone turns the hue,
// which a list of stops would muddy in between), so an effect and a colour
// list given by hand are spread the same way.
#include "format_color.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

// ---- Names ----

// The sixteen colour names of HTML 4, with their values there; "grey",
// "cyan" and "magenta" are the spellings CSS also gives two of them.
struct NamedColour {
    const char *name;
    Rgb rgb;
};
static const NamedColour namedcolours[] = {
    {"black", {0x00, 0x00, 0x00}},  {"silver", {0xc0, 0xc0, 0xc0}},
    {"gray", {0x80, 0x80, 0x80}},   {"white", {0xff, 0xff, 0xff}},
    {"maroon", {0x80, 0x00, 0x00}}, {"red", {0xff, 0x00, 0x00}},
    {"purple", {0x80, 0x00, 0x80}}, {"fuchsia", {0xff, 0x00, 0xff}},
    {"green", {0x00, 0x80, 0x00}},  {"lime", {0x00, 0xff, 0x00}},
    {"olive", {0x80, 0x80, 0x00}},  {"yellow", {0xff, 0xff, 0x00}},
    {"navy", {0x00, 0x00, 0x80}},   {"blue", {0x00, 0x00, 0xff}},
    {"teal", {0x00, 0x80, 0x80}},   {"aqua", {0x00, 0xff, 0xff}},
    {"grey", {0x80, 0x80, 0x80}},   {"cyan", {0x00, 0xff, 0xff}},
    {"magenta", {0xff, 0x00, 0xff}},
};

// The effects and their stops; rainbow has none (hue).
struct Effect {
    // Must be lower case, as in the colour table: equalfolded folds only the user's word.
    const char *name;
    const char *stops;
};
static const Effect effects[] = {
    {"rainbow", ""},
    {"fire", "#ffe066,#ffa41b,#ff5a1f,#d7263d"},
    {"ice", "#ffffff,#bdf4ff,#5ac8fa,#2f6fe4"},
    {"mono", "#f0f0f0,#8c8c8c"},
    {"sunset", "#ffcf5c,#ff7b54,#e8467c,#8e44ad"},
    {"ocean", "#7ef9ff,#2fb3e8,#2266d6,#3a2fb0"},
    {"forest", "#d4f77f,#7ed957,#2fa84f,#1b6e3c"},
    {"neon", "#ff2bd6,#b44dff,#00e5ff"},
};

// The messages list sixteen names, though readcolour also takes grey, cyan and magenta.
#define COLOUR_NAMES                                                                     \
    "black, silver, gray, white, maroon, red, purple, fuchsia, green, lime, olive, yellow, " \
    "navy, blue, teal, aqua"
static const char acceptedforms[] =
    "expected one of rainbow, fire, ice, mono, sunset, ocean, forest, neon, "
    "or a comma-separated list of #rrggbb or colour names (" COLOUR_NAMES ")";
static const char colourforms[] = "expected #rrggbb or a colour name (" COLOUR_NAMES ")";

// Returns 0 to 15, or -1 for a byte that is no hex digit in either case.
static int hexdigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = (char)tolower((unsigned char)c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

static bool equalfolded(const std::string &a, const char *b)
{
    if (a.size() != strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (tolower((unsigned char)a[i]) != (unsigned char)b[i])
            return false;
    }
    return true;
}

// One colour: #rrggbb or a name.
static bool readcolour(const std::string &word, Rgb *rgb)
{
    // Only the six-digit form is read here. A word such as "#fff" falls through to the name
    // lookup, where no name begins with '#', and so fails.
    if (word.size() == 7 && word[0] == '#') {
        int v[6];
        for (int i = 0; i < 6; i++) {
            v[i] = hexdigit(word[1 + i]);
            if (v[i] < 0)
                return false;
        }
        *rgb = {(unsigned char)(v[0] * 16 + v[1]), (unsigned char)(v[2] * 16 + v[3]),
                (unsigned char)(v[4] * 16 + v[5])};
        return true;
    }
    for (const NamedColour &n : namedcolours) {
        if (equalfolded(word, n.name)) {
            *rgb = n.rgb;
            return true;
        }
    }
    return false;
}

static std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The comma-separated words of a list, spaces around each trimmed.
static std::vector<std::string> words(const std::string &list)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        // At the last word comma is npos, and substr cuts the oversized count at the end of the
        // list.
        out.push_back(trimmed(list.substr(start, comma - start)));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

// Replaces the palette's stops with the colours of the list, in order. It stops at the first bad
// word with a message, leaving the stops read before it in the palette, so a palette is usable
// only after a true return. Success means at least one stop, which colourat relies on.
static bool readlist(const std::string &text, Palette *palette, std::string *message)
{
    std::vector<std::string> list = words(text);
    palette->hue = false;
    palette->stops.clear();
    for (const std::string &w : list) {
        Rgb rgb;
        if (readcolour(w, &rgb)) {
            palette->stops.push_back(rgb);
            continue;
        }
        // A lone word may be a mistyped effect, so this message offers the effects too. Within a
        // longer list only colours are accepted: "fire,red" is reported as malformed at "fire".
        if (list.size() == 1)
            *message = "unknown effect or colour '" + w + "'; " + acceptedforms;
        else if (w.empty())
            *message = "empty colour in '" + text + "'; " + colourforms;
        else
            *message = "malformed colour '" + w + "' in '" + text + "'; " + colourforms;
        return false;
    }
    return true;
}

// Matches the whole trimmed value against the effects first, then reads it as a colour list.
// colors must not be null, since it is turned into a std::string.
bool readpalette(const char *colors, Palette *palette, std::string *message)
{
    std::string s = trimmed(colors);
    // Reset first, so that a reused palette does not keep the effect mark or the darkening of its
    // former colours.
    palette->effect = false;
    palette->value = 1.0;
    for (const Effect &e : effects) {
        if (!equalfolded(s, e.name))
            continue;
        if (e.stops[0] == '\0') {
            palette->hue = true;
            palette->stops.clear();
        } else if (!readlist(e.stops, palette, message))
            return false;
        palette->effect = true;
        return true;
    }
    if (s.empty()) {
        *message = std::string("no colours given; ") + acceptedforms;
        return false;
    }
    return readlist(s, palette, message);
}

// ---- Gradients ----

static unsigned char channel(double v)
{
    // Clamping comes before the cast, which would otherwise wrap values outside 0..255.
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    return (unsigned char)lround(v);
}

// Hue in degrees. Saturation 0.8 lifts pure blue and violet, which are
// too dark to read on a dark background.
static Rgb fromhue(double hue, double value)
{
    const double s = 0.8;
    double h = fmod(hue, 360.0) / 60.0;
    // x is the channel between full and none, rising in even sectors and falling in odd ones. Hue
    // 290 gives h = 4.83 and x = 0.83, so case 4 yields (221, 51, 255) at value 1.
    double x = 1.0 - fabs(fmod(h, 2.0) - 1.0);
    double r = 0, g = 0, b = 0;
    switch ((int)h) {
    case 0: r = 1, g = x; break;
    case 1: r = x, g = 1; break;
    case 2: g = 1, b = x; break;
    case 3: g = x, b = 1; break;
    case 4: r = x, b = 1; break;
    default: r = 1, b = x; break;
    }
    auto level = [s, value](double v) { return channel((1.0 - s + s * v) * value * 255); };
    return {level(r), level(g), level(b)};
}

// Needs at least one stop unless hue is set, because n - 1 would wrap at zero. With the four stops
// of fire, t = 0.5 gives at = 1.5, so the result is halfway between the second and third stops:
// (255, 127, 29).
Rgb colourat(const Palette &palette, double t)
{
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    // Red to violet: a full turn would end where it started.
    if (palette.hue)
        return fromhue(t * 290.0, palette.value);
    size_t n = palette.stops.size();
    if (n == 1)
        return palette.stops[0];
    double at = t * (double)(n - 1);
    size_t i = (size_t)at;
    // At t = 1 there is no following stop to blend with.
    if (i >= n - 1)
        return palette.stops[n - 1];
    double f = at - (double)i;
    const Rgb &a = palette.stops[i], &b = palette.stops[i + 1];
    return {channel(a.r + (b.r - a.r) * f), channel(a.g + (b.g - a.g) * f),
            channel(a.b + (b.b - a.b) * f)};
}

// Darkens effects only; colours listed by the user stay exact. Call it once per palette, since
// each call multiplies the stops again.
void shadeforlight(Palette *palette)
{
    const double shade = 0.7;
    if (!palette->effect)
        return;
    // Serves the hue path, which has no stops to scale; 240 in a stop becomes 168 below.
    palette->value = shade;
    for (Rgb &c : palette->stops)
        c = {channel(c.r * shade), channel(c.g * shade), channel(c.b * shade)};
}

// ---- The 256-colour palette ----

// The levels of the colour cube's six steps, as terminals paint them.
static const int cubelevel[6] = {0, 95, 135, 175, 215, 255};

static int nearestlevel(int v)
{
    // On a tie the lower step stays: 115 lies 20 from both 95 and 135 and gives step 1.
    int best = 0;
    for (int i = 1; i < 6; i++) {
        if (abs(cubelevel[i] - v) < abs(cubelevel[best] - v))
            best = i;
    }
    return best;
}

// Squared distance is enough for comparing, and its maximum, 195075, fits an int.
static int distance(Rgb a, int r, int g, int b)
{
    int dr = a.r - r, dg = a.g - g, db = a.b - b;
    return dr * dr + dg * dg + db * db;
}

// Compares the best cube colour with the best grey; a tie goes to the cube. For (128, 128, 128)
// the cube offers 102, level 135, at distance 147, while k = 12 gives level 128 at distance 0, so
// the result is 244.
int nearest256(Rgb c)
{
    int r = nearestlevel(c.r), g = nearestlevel(c.g), b = nearestlevel(c.b);
    int cube = 16 + 36 * r + 6 * g + b;
    int cubedistance = distance(c, cubelevel[r], cubelevel[g], cubelevel[b]);
    // Grey ramp: 24 steps, 8 + 10 * k.
    int mean = (c.r + c.g + c.b) / 3;
    // Adding 5 rounds to the nearest step. Means near white overshoot the ramp (255 gives 25),
    // hence the cap below.
    int k = mean < 8 ? 0 : (mean - 8 + 5) / 10;
    if (k > 23)
        k = 23;
    int level = 8 + 10 * k;
    if (distance(c, level, level, level) < cubedistance)
        return 232 + k;
    return cube;
}

// Fills all eight bytes: '#', six lower-case digits and the NUL.
void hexcolour(Rgb c, char out[8])
{
    static const char digits[] = "0123456789abcdef";
    char *p = out;
    *p++ = '#';
    for (unsigned char v : {c.r, c.g, c.b}) {
        *p++ = digits[v >> 4];
        *p++ = digits[v & 15];
    }
    *p = '\0';
}
