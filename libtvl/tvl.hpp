// tvl.hpp: banners from C++ (libtvl), header-only over tvl.h.
//
//     #include <tvl.hpp>
//     std::cout << tvl::render("Hello", tvl::options().font("small").width(40));
//
// tvl::render returns the banner tvl_render returns, as a std::string; a
// failure throws tvl::error, whose what() is the library's message and
// whose code() the tvl_code. tvl::options holds its own copies of the
// names it is given, so a temporary string may be passed to a setter. The
// functions may be called from any thread, as the C functions may, and
// several threads may render with one tvl::options while none changes it.
// Requires C++17 and links as tvl.h does (pkg-config tvl, or tvl::tvl).
#ifndef TVL_TVL_HPP
#define TVL_TVL_HPP

#include "tvl.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvl {

// A failure of the library: the message it wrote and its code.
class error : public std::runtime_error {
public:
    error(tvl_code code, const std::string &message) : std::runtime_error(message), code_(code) {}
    tvl_code code() const noexcept { return code_; }

private:
    tvl_code code_;
};

// The settings of tvl_options, set by name; each setter returns the
// object, so that they chain. What is not set keeps tvl_options_init's
// default.
class options {
public:
    options() { tvl_options_init(&o_); }

    options &font(std::string name) { return set(font_, std::move(name)); }
    options &fontdir(std::string dir) { return set(fontdir_, std::move(dir)); }
    // One more control file, applied after those added before.
    options &controlfile(std::string name)
    {
        controlfiles_.push_back(std::move(name));
        return *this;
    }
    options &width(int columns) { return setint(o_.width, columns); }
    options &justification(int j) { return setint(o_.justification, j); }  // -1 font's, 0..2
    options &left() { return setint(o_.justification, 0); }
    options &center() { return setint(o_.justification, 1); }
    options &right() { return setint(o_.justification, 2); }
    options &direction(int d) { return setint(o_.direction, d); }  // -1 font's, 0, 1
    options &left_to_right() { return setint(o_.direction, 0); }
    options &right_to_left() { return setint(o_.direction, 1); }
    options &layout(int mode) { return setint(o_.layout, mode); }
    options &utf8(bool on) { return setint(o_.utf8, on); }
    options &paragraph(bool on) { return setint(o_.paragraph, on); }
    options &deutsch(bool on) { return setint(o_.deutsch, on); }
    options &format(std::string name) { return set(format_, std::move(name)); }
    options &colors(std::string list) { return set(colors_, std::move(list)); }
    options &gradient(std::string name) { return set(gradient_, std::move(name)); }
    options &background(std::string name) { return set(background_, std::move(name)); }
    options &color(bool escapes) { return setint(o_.color, escapes); }
    options &truecolor(int depth) { return setint(o_.truecolor, depth); }
    options &charset(std::string name) { return set(charset_, std::move(name)); }
    options &trim(bool on) { return setint(o_.trim, on); }

    // The record for the C functions, pointing into this object and into
    // names (the control files' array): valid while both stay unchanged.
    tvl_options record(std::vector<const char *> &names) const
    {
        tvl_options o = o_;
        o.font = text(font_);
        o.fontdir = text(fontdir_);
        o.format = text(format_);
        o.colors = text(colors_);
        o.gradient = text(gradient_);
        o.background = text(background_);
        o.charset = text(charset_);
        names.clear();
        for (const std::string &name : controlfiles_)
            names.push_back(name.c_str());
        names.push_back(nullptr);
        o.controlfiles = controlfiles_.empty() ? nullptr : names.data();
        return o;
    }

private:
    options &set(std::optional<std::string> &field, std::string value)
    {
        field = std::move(value);
        return *this;
    }
    options &setint(int &field, int value)
    {
        field = value;
        return *this;
    }
    static const char *text(const std::optional<std::string> &s)
    {
        return s ? s->c_str() : nullptr;
    }

    tvl_options o_;  // the numbers; the names are kept below
    std::optional<std::string> font_, fontdir_, format_, colors_, gradient_, background_, charset_;
    std::vector<std::string> controlfiles_;
};

// The banner of text (any bytes, NULs included) with the settings.
inline std::string render(std::string_view text, const options &settings = options())
{
    std::vector<const char *> names;
    const tvl_options o = settings.record(names);
    char *banner = nullptr;
    size_t length = 0;
    char message[1024];
    tvl_code code =
        tvl_render_code(&o, text.data(), text.size(), &banner, &length, message, sizeof message);
    if (code != TVL_OK)
        throw error(code, message);
    // The banner is released whether or not the copy can be made.
    struct owner {
        char *p;
        ~owner() { tvl_free(p); }
    } held{banner};
    return std::string(banner, length);
}

// One font of a directory, as tvl_font_info describes it.
struct font_info {
    std::string name;
    int height;
    std::string scripts;
    std::string description;
};

// The fonts of dir (empty: the installed fonts), as tvl_list_fonts lists
// them; a file the loader refuses is left out, as tvl --list-fonts leaves
// it out. Throws tvl::error when there is no list: the directory cannot
// be read (TVL_FONT_NOT_FOUND), or memory ran out.
inline std::vector<font_info> fonts(const std::string &dir = std::string())
{
    tvl_font_info *list = nullptr;
    size_t count = 0;
    char message[1024];
    tvl_code code = tvl_list_fonts(dir.empty() ? nullptr : dir.c_str(), &list, &count, message,
                                   sizeof message);
    struct owner {
        tvl_font_info *p;
        size_t n;
        ~owner() { tvl_free_fonts(p, n); }
    } held{list, count};
    bool nolist = code == TVL_OUT_OF_MEMORY || (code == TVL_FONT_NOT_FOUND && count == 0);
    if (nolist)
        throw error(code, message);
    std::vector<font_info> out;
    out.reserve(count);
    for (size_t i = 0; i < count; i++)
        out.push_back({list[i].name, list[i].height, list[i].scripts, list[i].description});
    return out;
}

}  // namespace tvl

#endif
