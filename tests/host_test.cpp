// host_test.cpp: the host layer. Its settings record, as the two front
// ends fill it: one table of cases, each an argument vector for tvl and
// the tvl_options that libtvl documents as the same, where tvl's option
// reader and libtvl's mapping must give the same record, and applying it
// must give the engine the settings the options stand for. The default
// font directory from the running file's place, the reason given after a
// file that could not be opened, the character set of the locale and of
// the output, and a font's palette read from its kept lines.
#include "TVLlib.h"
#include "charset.h"
#include "fontdir.h"
#include "fontpalette.h"
#include "fromoptions.h"
#include "openfailure.h"
#include "options.h"
#include "settings.h"
#include "tvl.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Both routes take this as the installed font directory: fromcommandline stores it before the
// options are read, fromoptions hands it to the mapping. A case without -d must therefore end with
// this text in both records.
const char kDefaultDir[] = "/installed/fonts";

// A record as plain values, to compare and print.
struct Record {
    // Copies of the text, not the pointers hostsettings holds, so that two records compare by
    // content and stay valid after host_releasesettings.
    std::string fontdir, font;
    bool fontdirgiven;
    std::vector<std::string> controlfiles;
    int width, justification, direction, layout, layoutoverride, decoding;
    bool paragraph, deutsch;

    // A field added to Record has to be added here, in record() and in the printing operator; left
    // out here, a difference in it would pass unnoticed.
    bool operator==(const Record &o) const
    {
        return fontdir == o.fontdir && font == o.font && fontdirgiven == o.fontdirgiven &&
               controlfiles == o.controlfiles && width == o.width &&
               justification == o.justification && direction == o.direction &&
               layout == o.layout && layoutoverride == o.layoutoverride &&
               decoding == o.decoding && paragraph == o.paragraph && deutsch == o.deutsch;
    }
};

// GoogleTest finds this operator by its argument's type and prints both records with it when they
// differ. "(given)" tells a directory set by an option from a default with the same text.
std::ostream &operator<<(std::ostream &os, const Record &r)
{
    os << "{dir " << r.fontdir << (r.fontdirgiven ? " (given)" : "") << ", font " << r.font
       << ", cfiles";
    for (const std::string &c : r.controlfiles)
        os << " " << c;
    return os << ", width " << r.width << ", just " << r.justification << ", dir "
              << r.direction << ", layout " << r.layout << "/" << r.layoutoverride
              << ", decoding " << r.decoding << ", para " << r.paragraph << ", deutsch "
              << r.deutsch << "}";
}

Record record(const hostsettings &s)
{
    Record r;
    // A std::string must not be built from a null pointer, so null becomes a visible word that a
    // failure can print.
    r.fontdir = s.fontdir != nullptr ? s.fontdir : "(null)";
    r.font = s.font != nullptr ? s.font : "(null)";
    r.fontdirgiven = s.fontdirgiven;
    // The files are taken by count and in order, so a route that reversed them would not compare
    // equal.
    for (int i = 0; i < s.controlcount; i++)
        r.controlfiles.push_back(s.controlfiles[i]);
    r.width = s.width;
    r.justification = s.justification;
    r.direction = s.direction;
    r.layout = s.layout;
    r.layoutoverride = s.layoutoverride;
    r.decoding = s.decoding;
    r.paragraph = s.paragraph;
    r.deutsch = s.deutsch;
    return r;
}

// A writable array, because the argument vector holds pointers to non-const char, which a string
// literal does not convert to.
char progname[] = "tvl";
char *progargv[] = {progname, nullptr};

// tvl's main: the default directory, a UTF-8 locale, then the options. The
// record may point into the words (-d), which last until the next call.
hostsettings fromcommandline(const std::vector<std::string> &args)
{
    // Only this function changes the words; fromoptions leaves them alone, so one record from each
    // route can be held at the same time.
    static std::vector<std::string> words;
    words = {"tvl"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // Pointers are taken only once words is complete: growing the vector could move its strings,
    // and with them the characters the pointers refer to.
    for (std::string &w : words)
        argv.push_back(&w[0]);
    // The vector ends in a null pointer as main's does; the count passed on is that of words and
    // leaves it out.
    argv.push_back(nullptr);
    tvl_init((int)words.size(), argv.data());
    hostsettings s;
    host_initsettings(&s);
    // These two defaults go in before the options are read, so that -d and -N can replace them;
    // set afterwards they would wipe out what the options chose.
    s.fontdir = kDefaultDir;
    s.decoding = MULTIBYTE_UTF8;
    int infonum = 0;
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns a record. After a failure the comparison still runs.
    EXPECT_EQ(readoptions((int)words.size(), argv.data(), &s, &infonum), OPTIONS_RENDER);
    return s;
}

// libtvl's request: tvl_options_init, the fields, then its mapping with
// the installed directory.
hostsettings fromoptions(const std::function<void(tvl_options &)> &change)
{
    tvl_options o;
    // The defaults come first, so a case sets only the fields its options stand for, and the empty
    // case compares the defaults themselves.
    tvl_options_init(&o);
    change(o);
    hostsettings s;
    host_initsettings(&s);
    // o ends with this call, so the strings a case puts in it have to outlive it; the cases use
    // literals and static arrays.
    settingsfromoptions(&o, kDefaultDir, &s);
    return s;
}

// args leaves out the program name, which fromcommandline puts in front.
struct SameCase {
    std::vector<std::string> args;
    std::function<void(tvl_options &)> options;
};

// The same names in the same order as the row with three -C options. The null ends the list, as no
// count is passed with it.
const char *const kControls[] = {"upper.tvc", "utf8", "x.TVC", nullptr};

// Some rows check that a later option undoes an earlier one: -r then -x equals JUSTIFY_UNSET, and
// -R then -X equals -1. Others check two spellings of one value: -m 0 and -W both give layout 0,
// and -m 129 is SM_SMUSH together with SM_EQUAL. The last row combines many options, to show that
// they do not disturb each other.
const SameCase kSame[] = {
    {{}, [](tvl_options &) {}},
    {{"-f", "small"}, [](tvl_options &o) { o.font = "small"; }},
    {{"-f", "small.TVG"}, [](tvl_options &o) { o.font = "small.TVG"; }},
    {{"-f", "dir/x.tvg"}, [](tvl_options &o) { o.font = "dir/x.tvg"; }},
    {{"-d", "/opt/fonts"}, [](tvl_options &o) { o.fontdir = "/opt/fonts"; }},
    {{"-C", "upper.tvc", "-C", "utf8", "-C", "x.TVC"},
     [](tvl_options &o) { o.controlfiles = kControls; }},
    {{"-w", "40"}, [](tvl_options &o) { o.width = 40; }},
    {{"-w", "1"}, [](tvl_options &o) { o.width = 1; }},
    {{"-l"}, [](tvl_options &o) { o.justification = JUSTIFY_LEFT; }},
    {{"-c"}, [](tvl_options &o) { o.justification = JUSTIFY_CENTER; }},
    {{"-r"}, [](tvl_options &o) { o.justification = JUSTIFY_RIGHT; }},
    {{"-r", "-x"}, [](tvl_options &o) { o.justification = JUSTIFY_UNSET; }},
    {{"-L"}, [](tvl_options &o) { o.direction = 0; }},
    {{"-R"}, [](tvl_options &o) { o.direction = 1; }},
    {{"-R", "-X"}, [](tvl_options &o) { o.direction = -1; }},
    {{"-m", "0"}, [](tvl_options &o) { o.layout = 0; }},
    {{"-W"}, [](tvl_options &o) { o.layout = 0; }},
    {{"-k"}, [](tvl_options &o) { o.layout = SM_KERN; }},
    {{"-o"}, [](tvl_options &o) { o.layout = SM_SMUSH; }},
    {{"-m", "129"}, [](tvl_options &o) { o.layout = SM_SMUSH | SM_EQUAL; }},
    {{"-m", "-1"}, [](tvl_options &o) { o.layout = -1; }},
    {{"-N"}, [](tvl_options &o) { o.utf8 = 0; }},
    {{"-p"}, [](tvl_options &o) { o.paragraph = 1; }},
    {{"-D"}, [](tvl_options &o) { o.deutsch = 1; }},
    {{"-f", "mini", "-d", "/f", "-N", "-C", "upper", "-w", "30", "-c", "-R", "-k", "-p", "-D"},
     [](tvl_options &o) {
         // Static, because settingsfromoptions reads the list after this lambda has returned.
         static const char *const controls[] = {"upper", nullptr};
         o.font = "mini";
         o.fontdir = "/f";
         o.controlfiles = controls;
         o.width = 30;
         o.justification = JUSTIFY_CENTER;
         o.direction = 1;
         o.layout = SM_KERN;
         o.utf8 = 0;
         o.paragraph = 1;
         o.deutsch = 1;
     }},
};

std::string trace(const std::vector<std::string> &args)
{
    std::string t = "tvl";
    for (const std::string &a : args)
        t += " " + a;
    return t;
}

TEST(Settings, ToolAndLibraryFillTheSameRecordForTheSameOptions)
{
    for (const SameCase &c : kSame) {
        SCOPED_TRACE(trace(c.args));
        hostsettings tool = fromcommandline(c.args), library = fromoptions(c.options);
        // The comparison works on copies, so both settings can be released right after it, whether
        // or not it held.
        EXPECT_EQ(record(tool), record(library));
        host_releasesettings(&tool);
        host_releasesettings(&library);
    }
}

// What the engine holds after host_applysettings, as plain values.
struct Engine {
    std::string fontdirname, fontname;
    std::vector<std::string> controlfiles;
    // These are filled by position, in applied() and in the rows of expected values alike.
    // Reordering them still compiles, but shifts the values into the wrong fields.
    int outputwidth, outlinelenlimit, justification, right2left, smushmode, smushoverride;
    int multibyte, paragraphflag, deutschflag;

    bool operator==(const Engine &o) const
    {
        return fontdirname == o.fontdirname && fontname == o.fontname &&
               controlfiles == o.controlfiles && outputwidth == o.outputwidth &&
               outlinelenlimit == o.outlinelenlimit && justification == o.justification &&
               right2left == o.right2left && smushmode == o.smushmode &&
               smushoverride == o.smushoverride && multibyte == o.multibyte &&
               paragraphflag == o.paragraphflag && deutschflag == o.deutschflag;
    }
};

Engine applied(const hostsettings &s)
{
    // The reset comes before the record is applied, so that what an earlier case left in the
    // engine's globals is not taken for this record's work.
    tvl_reset(1, progargv);
    host_applysettings(&s);
    // The names are copied into strings here, and the control files just below, so the result does
    // not depend on globals that the next case changes.
    Engine e = {fontdirname, fontname, {}, outputwidth, outlinelenlimit, justification,
                right2left, smushmode, smushoverride, multibyte, paragraphflag, deutschflag};
    for (const cfnamenode *c = cfilelist; c != nullptr; c = c->next)
        e.controlfiles.push_back(c->thename);
    // Only after the loop has copied the names, since the list is not to be walked once it is
    // cleared.
    clearcfilelist();
    return e;
}

TEST(Settings, ApplyingARecordSetsTheEngineAsTheOptionsSay)
{
    // The line limit is one less than the width: 80 gives 79, 40 gives 39. The second row shows
    // suffixes dropped, small.tvg becoming small and a.tvc becoming a, and -S giving SM_SMUSH with
    // SMUSHOVERRIDE_ADD. In the third, -N discards the control file named before it, so of a and c
    // only c is left, and -m -1 goes back to the font's own layout.
    const struct {
        std::vector<std::string> args;
        Engine want;
    } kCases[] = {
        {{}, {kDefaultDir, "standard", {}, 80, 79, -1, -1, 0, SMUSHOVERRIDE_FONT, MULTIBYTE_UTF8, 0, 0}},
        {{"-f", "small.tvg", "-d", "/f", "-C", "a.tvc", "-C", "b", "-w", "40", "-r", "-L", "-S", "-p",
          "-D"},
         {"/f", "small", {"a", "b"}, 40, 39, JUSTIFY_RIGHT, 0, SM_SMUSH, SMUSHOVERRIDE_ADD,
          MULTIBYTE_UTF8, 1, 1}},
        {{"-C", "a", "-N", "-C", "c", "-m", "-1"},
         {kDefaultDir, "standard", {"c"}, 80, 79, -1, -1, 0, SMUSHOVERRIDE_FONT, MULTIBYTE_ISO2022,
          0, 0}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(trace(c.args));
        hostsettings s = fromcommandline(c.args);
        Engine got = applied(s);
        // Engine has no printing operator, so the message spells out the values. It leaves out the
        // control files, the line limit and the paragraph and deutsch flags; when all the values
        // shown look right, the difference is in one of those.
        EXPECT_TRUE(got == c.want) << "fontdirname " << got.fontdirname << ", fontname "
                                   << got.fontname << ", width " << got.outputwidth << ", just "
                                   << got.justification << ", r2l " << got.right2left
                                   << ", smush " << got.smushmode << "/" << got.smushoverride
                                   << ", mb " << got.multibyte;
        host_releasesettings(&s);
    }
}

// A control file's designations, left by an earlier run, do not survive
// the record: applying it starts the decoding afresh.
TEST(Settings, ApplyingStartsTheDecodingAfresh)
{
    hostsettings s = fromcommandline({"-N"});
    tvl_reset(1, progargv);
    // The decoding state is disturbed after tvl_reset, so only host_applysettings can put it back.
    // The values set here differ from the ones expected below; equal ones would prove nothing.
    multibyte = MULTIBYTE_HZ;
    gn[0] = 0x420000;
    gndbl[2] = 1;
    gl = 3;
    hzmode = 1;
    host_applysettings(&s);
    EXPECT_EQ(multibyte, MULTIBYTE_ISO2022);
    EXPECT_EQ(gn[0], 0);
    // Not disturbed above; this checks the starting value itself, which differs from the 0 of
    // gn[0].
    EXPECT_EQ(gn[1], 0x80);
    EXPECT_EQ(gndbl[2], 0);
    EXPECT_EQ(gl, 0);
    EXPECT_EQ(hzmode, 0);
    host_releasesettings(&s);
}

TEST(FontDir, FoundFromThePlaceOfTheRunningFile)
{
    // In order: the build directory, the way from the running file's directory to the fonts, the
    // source tree, and the installed directory. For /opt/x/bin/tvl the file name is dropped, ".."
    // leads from /opt/x/bin to /opt/x, and share/tvl/fonts is added.
    const fontplaces bin = {"/build", "../share/tvl/fonts", "/src", "/usr/share/tvl/fonts"};
    // A library lies one directory deeper, so two steps up lead from /usr/lib/x86_64-linux-gnu to
    // /usr.
    const fontplaces lib = {"/build", "../../share/tvl/fonts", "/src", "/usr/share/tvl/fonts"};
    // "./" must vanish from the result: /opt/tvl gives /opt/fonts, not /opt/./fonts.
    const fontplaces here = {"/build", "./fonts", "/src", "/usr/share/tvl/fonts"};
    const struct {
        const char *self;
        const fontplaces *places;
        const char *want;
    } kCases[] = {
        {"/usr/local/bin/tvl", &bin, "/usr/local/share/tvl/fonts"},
        {"/opt/x/bin/tvl", &bin, "/opt/x/share/tvl/fonts"},
        {"/bin/tvl", &bin, "/share/tvl/fonts"},
        {"/tvl", &bin, "/share/tvl/fonts"},  // ".." of the root is the root
        {"/usr/lib/x86_64-linux-gnu/libtvl.so.1", &lib, "/usr/share/tvl/fonts"},
        {"/opt/tvl", &here, "/opt/fonts"},
        {"/build/tvl", &bin, "/src/fonts"},        // in the build tree: the source tree's fonts
        {"/build/sub/tvl", &bin, "/build/share/tvl/fonts"},  // only the build directory itself
        {"/buildx/tvl", &bin, "/share/tvl/fonts"},  // a directory whose name only begins so
        {nullptr, &bin, "/usr/share/tvl/fonts"},   // not known: where the install put them
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.self != nullptr ? c.self : "(null)");
        // Whether to free the result is decided below by comparing pointers, not text: the
        // libtvl.so.1 case expects the same text as the installed directory, yet it is worked out
        // from the file's place.
        const char *dir = host_fontdirfrom(c.self, c.places);
        EXPECT_STREQ(dir, c.want);
        // A directory it made is the caller's, to keep for the process.
        if (dir != c.places->installed)
            free((void *)dir);
    }
}

TEST(OpenFailure, TheReasonComesFromWhatTheSearchFound)
{
    char path[] = "fonts/x.tvg";
    // For a file that was found, EISDIR and ESPIPE have wordings of their own; the other errors
    // expect the system's message after the path, in English as glibc words it.
    const struct {
        int what, error;
        const char *want;  // null: nothing to say
    } kCases[] = {
        {TVL_FOUND_NOTHING, 0, nullptr},
        {TVL_FOUND_FILE, EISDIR, "fonts/x.tvg is a directory"},
        {TVL_FOUND_FILE, ESPIPE, "fonts/x.tvg is not a regular file"},
        {TVL_FOUND_FILE, EACCES, "fonts/x.tvg: Permission denied"},
        {TVL_FOUND_UNREACHABLE, EACCES, "fonts/x.tvg: Permission denied"},
        {TVL_FOUND_UNREACHABLE, ELOOP, "fonts/x.tvg: Too many levels of symbolic links"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.want != nullptr ? c.want : "nothing");
        // Zeroed first, so that members the case does not set hold null or 0 and not leftovers
        // from the stack.
        tvl_found found = {};
        found.name = "x";
        found.suffix = ".tvg";
        found.what = c.what;
        found.path = c.what == TVL_FOUND_NOTHING ? nullptr : path;
        found.error = c.error;
        char buf[256];
        bool said = host_opencause(&found, buf, sizeof buf);
        EXPECT_EQ(said, c.want != nullptr);
        // buf starts uninitialised, so it is read only when the call says it wrote a reason.
        if (said) {
            EXPECT_STREQ(buf, c.want);
        }
    }
}

// ---- Character sets ----

TEST(Charset, LocaleNamesThatSayUtf8)
{
    // Case does not count, and neither does a hyphen or underscore before the 8; a modifier such
    // as @latin is passed over. The character set must match as a whole, so utf, utf88 and UTF-16
    // are refused, and a null name counts as not UTF-8.
    const struct {
        const char *name;
        bool utf8;
    } kCases[] = {
        {"C.UTF-8", true},       {"en_US.UTF-8", true}, {"en_US.utf8", true},
        {"de_DE.Utf_8", true},   {"sr_RS.UTF-8@latin", true}, {"C", false},
        {"POSIX", false},        {"en_US", false},      {"de_DE.ISO-8859-1", false},
        {"en_US.UTF-16", false}, {"x.utf", false},      {"x.utf88", false},
        {"", false},           {nullptr, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(host_isutf8name(c.name), c.utf8);
    }
}

// The first of LC_ALL, LC_CTYPE and LANG that is set and not empty; the
// output's character set follows it for auto alone.
TEST(Charset, TheLocaleComesFromTheFirstVariableSetAndTheOutputFollowsItForAuto)
{
    const char *const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string saved[3];
    // Kept apart from the saved text because a variable set to the empty string and one not set at
    // all must be restored differently.
    bool had[3];
    for (int i = 0; i < 3; i++) {
        // The value is copied into a string at once, since the pointer from getenv may not survive
        // the setenv and unsetenv calls below.
        const char *v = getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = had[i] ? v : "";
    }
    // The second row shows that LC_CTYPE wins over LANG even when only LANG names UTF-8. The
    // fourth shows empty values passed over as if unset, and the fifth that nothing but empty
    // values gives null.
    const struct {
        const char *all, *ctype, *lang, *want;
    } kCases[] = {
        {"C.UTF-8", "C", "C", "C.UTF-8"},
        {nullptr, "C", "C.UTF-8", "C"},
        {nullptr, nullptr, "en_US.utf8", "en_US.utf8"},
        {"", "", "C.UTF-8", "C.UTF-8"},
        {"", nullptr, "", nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto &c : kCases) {
        const char *values[] = {c.all, c.ctype, c.lang};
        for (int i = 0; i < 3; i++) {
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        SCOPED_TRACE(c.want != nullptr ? c.want : "(none)");
        const char *got = host_ctypename();
        EXPECT_EQ(got != nullptr ? std::string(got) : "(none)",
                  c.want != nullptr ? c.want : "(none)");
        // The expected answer is worked out from the expected name, not from the one returned, so
        // a wrong variable shows up in the checks below too.
        bool utf8 = host_isutf8name(c.want);
        EXPECT_EQ(host_utf8locale(), utf8);
        EXPECT_EQ(host_unicodetext(HOST_CHARSET_AUTO), utf8);
        EXPECT_TRUE(host_unicodetext(HOST_CHARSET_UNICODE));
        EXPECT_FALSE(host_unicodetext(HOST_CHARSET_ASCII));
    }
    // The environment belongs to the whole process and later tests would see a change. The loop
    // above uses only EXPECT, which does not leave the test early, so this point is reached after
    // a failed check as well.
    for (int i = 0; i < 3; i++) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(Charset, ValuesOfTheOption)
{
    const struct {
        const char *value;
        int want;  // -1: refused
    } kCases[] = {
        {"auto", HOST_CHARSET_AUTO}, {"unicode", HOST_CHARSET_UNICODE},
        {"ascii", HOST_CHARSET_ASCII}, {"ASCII", -1}, {"utf-8", -1}, {"", -1}, {"auto ", -1},
        {nullptr, -1},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(null)");
        // 99 is none of the values expected in the table, so a refused value that still wrote to
        // charset would be noticed.
        int charset = 99;
        char message[128] = "";
        bool ok = host_parsecharset(c.value, &charset, message, sizeof message);
        EXPECT_EQ(ok, c.want >= 0);
        EXPECT_EQ(charset, ok ? c.want : 99);  // unchanged when refused
        // A null value is quoted like an empty one: unknown value '', followed by the accepted
        // words.
        if (!ok) {
            EXPECT_EQ(std::string(message), std::string("unknown value '") +
                                                (c.value != nullptr ? c.value : "") +
                                                "'; expected auto, unicode or ascii");
        }
    }
    // Eight bytes hold the seven letters of "unknown" and the terminating null, so the message
    // must be cut there and still be terminated.
    char small[8];
    int charset;
    EXPECT_FALSE(host_parsecharset("plaid", &charset, small, sizeof small));
    EXPECT_STREQ(small, "unknown");
}

// ---- A font's palette ----

// The record hands the engine the palette's keyword, so that the loader
// keeps a font's palette line.
TEST(FontPalette, ApplyingARecordAsksTheLoaderForThePaletteLine)
{
    hostsettings s = fromcommandline({});
    tvl_reset(1, progargv);
    // Cleared after the reset, so that the keyword found below can only come from
    // host_applysettings.
    fontcommentprefix = nullptr;
    host_applysettings(&s);
    EXPECT_STREQ(fontcommentprefix, "palette:");
    host_releasesettings(&s);
}

// tvl_guarded hands its function a single pointer, so the arguments and the result travel together
// in one struct.
struct PaletteRead {
    std::string name, lines;
    char hardblank;
    tvl_palette palette;
};

// The palette of kept lines, or, when they are malformed, the engine's
// fatal message for them.
std::string readpalette(PaletteRead &r)
{
    // The lambda captures nothing and gets r through arg. A false return means that a fatal error
    // ended the read, and its text is then in tvl_fatal_message.
    bool read = tvl_guarded(
        [](void *arg) {
            PaletteRead *p = (PaletteRead *)arg;
            // The lines are passed with their length, the name as a terminated string.
            host_readpalette(p->name.c_str(), p->lines.data(), p->lines.size(), p->hardblank,
                             &p->palette);
        },
        &r);
    // Empty text stands for success. The message is copied, so a later fatal error cannot change
    // what this call returned.
    return read ? std::string() : std::string(tvl_fatal_message);
}

TEST(FontPalette, ReadFromTheKeptLinesWithTheLineOfTheFontFile)
{
    const struct {
        const char *what, *lines;
        int count;
        const char *message;  // null: read
    } kCases[] = {
        {"no kept lines", "", 0, nullptr},
        {"on line 2", "palette: #=U+2588 _=U+2584\n", 2, nullptr},
        {"on line 4", "\n\npalette: #=U+2588\n", 1, nullptr},
        {"malformed on line 5", "\n\n\npalette: #=x\n", 0,
         "f: line 5: palette pair \"#=x\": U+0078 is not a character a palette may use (box "
         "drawing U+2500-U+257F, block elements U+2580-U+259F, geometric shapes U+25A0-U+25FC "
         "and U+25FF, Braille patterns U+2800-U+28FF)\n"},
        {"the hardblank", "palette: $=U+2588\n", 0,
         "f: line 2: palette pair \"$=U+2588\": '$' is the font's hardblank, which prints as a "
         "space\n"},
        {"a second line", "palette: #=U+2588\n\npalette: _=U+2584\n", 0,
         "f: line 4: a second palette line; the first is line 2\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        PaletteRead r{"f", c.lines, '$', {}};
        // Starting from -1 shows that the expected 0 was written by the read, both when there are
        // no kept lines and when they are malformed.
        r.palette.count = -1;
        EXPECT_EQ(readpalette(r), c.message != nullptr ? c.message : "");
        EXPECT_EQ(r.palette.count, c.count);
    }
    // A hardblank of 0x80 and above is no ASCII ink, and names no pair.
    PaletteRead high{"f", "palette: $=U+2588\n", '\xff', {}};
    // The same line is refused in the table, where '$' is the hardblank. Here the hardblank is
    // another character, so '$' is ordinary ink and its pair counts.
    EXPECT_EQ(readpalette(high), "");
    EXPECT_EQ(high.palette.count, 1);
}

}  // namespace
