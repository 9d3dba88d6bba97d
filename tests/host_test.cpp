// host_test.cpp: the host layer. Its settings record, as the two front
// ends fill it: one table of cases, each an argument vector for tvl and
// the tvl_options that libtvl documents as the same, where tvl's option
// reader and libtvl's mapping must give the same record, and applying it
// must give the engine the settings the options stand for. The default
// font directory from the running file's place, and the reason given
// after a file that could not be opened.
#include "TVLlib.h"
#include "fontdir.h"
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

const char kDefaultDir[] = "/installed/fonts";

// A record as plain values, to compare and print.
struct Record {
    std::string fontdir, font;
    bool fontdirgiven;
    std::vector<std::string> controlfiles;
    int width, justification, direction, layout, layoutoverride, decoding;
    bool paragraph, deutsch;

    bool operator==(const Record &o) const
    {
        return fontdir == o.fontdir && font == o.font && fontdirgiven == o.fontdirgiven &&
               controlfiles == o.controlfiles && width == o.width &&
               justification == o.justification && direction == o.direction &&
               layout == o.layout && layoutoverride == o.layoutoverride &&
               decoding == o.decoding && paragraph == o.paragraph && deutsch == o.deutsch;
    }
};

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
    r.fontdir = s.fontdir != nullptr ? s.fontdir : "(null)";
    r.font = s.font != nullptr ? s.font : "(null)";
    r.fontdirgiven = s.fontdirgiven;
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

char progname[] = "tvl";
char *progargv[] = {progname, nullptr};

// tvl's main: the default directory, a UTF-8 locale, then the options. The
// record may point into the words (-d), which last until the next call.
hostsettings fromcommandline(const std::vector<std::string> &args)
{
    static std::vector<std::string> words;
    words = {"tvl"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    tvl_init((int)words.size(), argv.data());
    hostsettings s;
    host_initsettings(&s);
    s.fontdir = kDefaultDir;
    s.decoding = MULTIBYTE_UTF8;
    int infonum = 0;
    EXPECT_EQ(readoptions((int)words.size(), argv.data(), &s, &infonum), OPTIONS_RENDER);
    return s;
}

// libtvl's request: tvl_options_init, the fields, then its mapping with
// the installed directory.
hostsettings fromoptions(const std::function<void(tvl_options &)> &change)
{
    tvl_options o;
    tvl_options_init(&o);
    change(o);
    hostsettings s;
    host_initsettings(&s);
    settingsfromoptions(&o, kDefaultDir, &s);
    return s;
}

struct SameCase {
    std::vector<std::string> args;
    std::function<void(tvl_options &)> options;
};

const char *const kControls[] = {"upper.tvc", "utf8", "x.TVC", nullptr};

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
        EXPECT_EQ(record(tool), record(library));
        host_releasesettings(&tool);
        host_releasesettings(&library);
    }
}

// What the engine holds after host_applysettings, as plain values.
struct Engine {
    std::string fontdirname, fontname;
    std::vector<std::string> controlfiles;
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
    tvl_reset(1, progargv);
    host_applysettings(&s);
    Engine e = {fontdirname, fontname, {}, outputwidth, outlinelenlimit, justification,
                right2left, smushmode, smushoverride, multibyte, paragraphflag, deutschflag};
    for (const cfnamenode *c = cfilelist; c != nullptr; c = c->next)
        e.controlfiles.push_back(c->thename);
    clearcfilelist();
    return e;
}

TEST(Settings, ApplyingARecordSetsTheEngineAsTheOptionsSay)
{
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
    multibyte = MULTIBYTE_HZ;
    gn[0] = 0x420000;
    gndbl[2] = 1;
    gl = 3;
    hzmode = 1;
    host_applysettings(&s);
    EXPECT_EQ(multibyte, MULTIBYTE_ISO2022);
    EXPECT_EQ(gn[0], 0);
    EXPECT_EQ(gn[1], 0x80);
    EXPECT_EQ(gndbl[2], 0);
    EXPECT_EQ(gl, 0);
    EXPECT_EQ(hzmode, 0);
    host_releasesettings(&s);
}

TEST(FontDir, FoundFromThePlaceOfTheRunningFile)
{
    const fontplaces bin = {"/build", "../share/tvl/fonts", "/src", "/usr/share/tvl/fonts"};
    const fontplaces lib = {"/build", "../../share/tvl/fonts", "/src", "/usr/share/tvl/fonts"};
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
        tvl_found found = {};
        found.name = "x";
        found.suffix = ".tvg";
        found.what = c.what;
        found.path = c.what == TVL_FOUND_NOTHING ? nullptr : path;
        found.error = c.error;
        char buf[256];
        bool said = host_opencause(&found, buf, sizeof buf);
        EXPECT_EQ(said, c.want != nullptr);
        if (said) {
            EXPECT_STREQ(buf, c.want);
        }
    }
}

}  // namespace
