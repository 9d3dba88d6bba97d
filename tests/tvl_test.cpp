// tvl_test.cpp: the command-line tool. The option reader is tested in this
// process, setting by setting; everything that renders runs the built tvl
// as a child process, with a font of its own written into a fresh
// directory, so that each banner can be written down by hand.
#include "TVLlib.h"
#include "options.h"
#include "process_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Checks the tvl tool from two sides. The Options tests build an argument vector in memory, and
// readargs resets the engine's globals, runs readoptions, applies the record it filled and copies
// the globals into a Settings value to compare with an expected one. The Tool tests write a small
// font into a fresh directory, run the built program through runprogram and compare its status,
// output and error text with banners that rows and fullwidth spell out. The in-process tests share
// the engine's globals and lastsettings; the engine's control-file list points into that record,
// so the list must be cleared before the record is released. The last tests run the shell
// completions and format the manual page.
extern char **environ;

namespace {

// Compared byte for byte: usage errors end with this text and the help begins with it, so a change
// to the tool's usage text has to be made here too. As an array its sizeof counts the closing NUL,
// which is why the comparisons below use sizeof kUsage - 1.
const char kUsage[] =
    "Usage: tvl [ -cklnoprstvxDELNRSWX ] [ -d fontdirectory ]\n"
    "              [ -f fontfile ] [ -m smushmode ] [ -w outputwidth ]\n"
    "              [ -C controlfile ] [ -I infocode ] [ message ]\n";

// ---- The option reader, in this process ----

// Every setting an option can change, and what readoptions returned.
struct Settings {
    // The initial values are what a run without options must give. A test case therefore starts
    // from a default Settings and states no more than what its own options change.
    std::string fontdirname = "fonts", fontname = "standard";
    // The line limit stays one below the width, here and after -w: "-w 40" gives 40 and 39, and
    // "-w 1" gives 1 and 0.
    int outputwidth = 80, outlinelenlimit = 79;
    // -1 leaves the choice to the font. The options -x and -X go back to it, so "-c -x" must end
    // at the default again and not at left justification.
    int justification = -1, right2left = -1;
    int smushmode = 0, smushoverride = 0;
    int paragraphflag = 0, deutschflag = 0;
    int multibyte = 0;
    std::vector<std::string> controlfiles;
    OptionsResult result = OPTIONS_RENDER;
    int infonum = 0;
    // An index into argv, where 0 is the program's name. After "-d /opt/fonts" the words 1 and 2
    // are used up and the message would start at 3.
    int firstword = 1;  // optind: where the message starts

    // Compares field by field. A field added to Settings has to be added here and in the output
    // operator as well, or a wrong value in it would go unnoticed.
    bool operator==(const Settings &o) const
    {
        return fontdirname == o.fontdirname && fontname == o.fontname &&
               outputwidth == o.outputwidth && outlinelenlimit == o.outlinelenlimit &&
               justification == o.justification && right2left == o.right2left &&
               smushmode == o.smushmode && smushoverride == o.smushoverride &&
               paragraphflag == o.paragraphflag && deutschflag == o.deutschflag &&
               multibyte == o.multibyte && controlfiles == o.controlfiles &&
               result == o.result && infonum == o.infonum && firstword == o.firstword;
    }
};

// GoogleTest finds this operator by argument type and prints both sides with it when an EXPECT_EQ
// on Settings fails; without it the failure would show raw bytes. Values that belong together
// share a slash, such as "width 80/79".
std::ostream &operator<<(std::ostream &os, const Settings &s)
{
    os << "{dir " << s.fontdirname << ", font " << s.fontname << ", width "
       << s.outputwidth << "/" << s.outlinelenlimit << ", just " << s.justification
       << ", r2l " << s.right2left << ", smush " << s.smushmode << "/" << s.smushoverride
       << ", para " << s.paragraphflag << ", deutsch " << s.deutschflag << ", mb "
       << s.multibyte << ", cfiles";
    for (const std::string &c : s.controlfiles)
        os << " " << c;
    return os << ", result " << s.result << ", info " << s.infonum << ", word "
              << s.firstword << "}";
}

// A process that has rendered nothing: tvl_init's defaults plus the
// settings tvl_init leaves alone. tvl_init drops the names of an earlier
// case without releasing them, so they are released first.
void freshengine(char **argv)
{
    // The list goes first, while the names its nodes point to still exist: readargs releases
    // lastsettings after this function has returned.
    clearcfilelist();
    tvl_init(1, argv);
    smushmode = 0;
    resetdecoding();
}

// The record readoptions fills, as tvl's main starts it (its default font
// directory aside), and which holds the names readargs read last.
hostsettings lastsettings;

// Runs readoptions on "tvl" + args, applies the record it filled and reads
// the engine's settings back.
Settings readargs(const std::vector<std::string> &args)
{
    // The strings stay in words and argv holds pointers to their first characters, so words must
    // not grow or be reassigned once the pointers are taken. The closing null pointer is part of
    // the argv convention but is not counted in the size passed to readoptions.
    std::vector<std::string> words = {"/usr/local/bin/tvl"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    freshengine(argv.data());
    // The names of the previous reading are given back before host_initsettings starts the record
    // afresh. On the first call there is no previous reading, and the record is still zeroed
    // because it has static storage.
    host_releasesettings(&lastsettings);
    host_initsettings(&lastsettings);
    Settings s;
    // The kind of request and the query number come back beside the record, not in it, so they are
    // stored straight into the Settings to be returned.
    s.result = readoptions((int)words.size(), argv.data(), &lastsettings, &s.infonum);
    // optind is getopt's global and the next reading overwrites it, so it is copied at once.
    s.firstword = optind;
    // What is compared are the engine's globals after this step, not the record. A case thus
    // covers both the reading of an option and the way the record is carried over to the engine.
    host_applysettings(&lastsettings);
    s.fontdirname = fontdirname;
    s.fontname = fontname;
    s.outputwidth = outputwidth;
    s.outlinelenlimit = outlinelenlimit;
    s.justification = justification;
    s.right2left = right2left;
    s.smushmode = smushmode;
    s.smushoverride = smushoverride;
    s.paragraphflag = paragraphflag;
    s.deutschflag = deutschflag;
    s.multibyte = multibyte;
    // The list is walked from its head, so the vector shows the control files in the order in
    // which the engine holds them. The names are copied into strings and outlive the release of
    // the record.
    for (const cfnamenode *c = cfilelist; c != nullptr; c = c->next)
        s.controlfiles.push_back(c->thename);
    return s;
}

// One command line and the edits that turn the default Settings into the expected one. Since the
// edits start from the defaults, a row also claims that the settings it does not mention stayed as
// they were.
struct OptionCase {
    std::vector<std::string> args;
    std::function<void(Settings &)> change;  // from the defaults
};

// Options are read from left to right and a later one replaces an earlier one on the same setting:
// "-f a -f b.tvg" ends with font b, and "-k -s" keeps the kerning mode but hands the override back
// to the font. Control files are the exception, since they add up.
TEST(Options, EachOptionSetsItsSettingsInTheOrderGiven)
{
    // The font rows pin how a suffix is cut: ".tvg" goes in either case and also behind a
    // directory, so "dir/x.tvg" becomes "dir/x", while "x.tvgz" keeps its whole name. The same
    // holds for ".tvc" on control files.
    const OptionCase kCases[] = {
        {{}, [](Settings &) {}},
        {{"-d", "/opt/fonts"}, [](Settings &s) { s.fontdirname = "/opt/fonts"; s.firstword = 3; }},
        {{"-f", "small"}, [](Settings &s) { s.fontname = "small"; s.firstword = 3; }},
        {{"-f", "small.TVG"}, [](Settings &s) { s.fontname = "small"; s.firstword = 3; }},
        {{"-f", "dir/x.tvg"}, [](Settings &s) { s.fontname = "dir/x"; s.firstword = 3; }},
        {{"-f", "x.tvgz"}, [](Settings &s) { s.fontname = "x.tvgz"; s.firstword = 3; }},
        {{"-f", "a", "-f", "b.tvg"}, [](Settings &s) { s.fontname = "b"; s.firstword = 5; }},
        {{"-C", "upper.tvc", "-C", "utf8", "-C", "x.TVC"},
         [](Settings &s) { s.controlfiles = {"upper", "utf8", "x"}; s.firstword = 7; }},
        {{"-w", "40"}, [](Settings &s) { s.outputwidth = 40; s.outlinelenlimit = 39; s.firstword = 3; }},
        {{"-w", "1"}, [](Settings &s) { s.outputwidth = 1; s.outlinelenlimit = 0; s.firstword = 3; }},
        {{"-w", "+7"}, [](Settings &s) { s.outputwidth = 7; s.outlinelenlimit = 6; s.firstword = 3; }},
        {{"-w40", "-w", "60"}, [](Settings &s) { s.outputwidth = 60; s.outlinelenlimit = 59; s.firstword = 4; }},
        {{"-l"}, [](Settings &s) { s.justification = JUSTIFY_LEFT; s.firstword = 2; }},
        {{"-c"}, [](Settings &s) { s.justification = JUSTIFY_CENTER; s.firstword = 2; }},
        {{"-r"}, [](Settings &s) { s.justification = JUSTIFY_RIGHT; s.firstword = 2; }},
        {{"-c", "-x"}, [](Settings &s) { s.firstword = 3; }},
        {{"-L"}, [](Settings &s) { s.right2left = 0; s.firstword = 2; }},
        {{"-R"}, [](Settings &s) { s.right2left = 1; s.firstword = 2; }},
        {{"-R", "-X"}, [](Settings &s) { s.firstword = 3; }},
        {{"-m", "0"}, [](Settings &s) { s.smushmode = 0; s.smushoverride = SMUSHOVERRIDE_KEEP; s.firstword = 3; }},
        {{"-m", "129"}, [](Settings &s) { s.smushmode = 129; s.smushoverride = SMUSHOVERRIDE_KEEP; s.firstword = 3; }},
        {{"-m", "5", "-m", "-1"}, [](Settings &s) { s.smushmode = 5; s.smushoverride = SMUSHOVERRIDE_FONT; s.firstword = 5; }},
        {{"-W"}, [](Settings &s) { s.smushmode = 0; s.smushoverride = SMUSHOVERRIDE_KEEP; s.firstword = 2; }},
        {{"-k"}, [](Settings &s) { s.smushmode = SM_KERN; s.smushoverride = SMUSHOVERRIDE_KEEP; s.firstword = 2; }},
        {{"-S"}, [](Settings &s) { s.smushmode = SM_SMUSH; s.smushoverride = SMUSHOVERRIDE_ADD; s.firstword = 2; }},
        {{"-o"}, [](Settings &s) { s.smushmode = SM_SMUSH; s.smushoverride = SMUSHOVERRIDE_KEEP; s.firstword = 2; }},
        {{"-k", "-s"}, [](Settings &s) { s.smushmode = SM_KERN; s.smushoverride = SMUSHOVERRIDE_FONT; s.firstword = 3; }},
        {{"-p"}, [](Settings &s) { s.paragraphflag = 1; s.firstword = 2; }},
        {{"-p", "-n"}, [](Settings &s) { s.firstword = 3; }},
        {{"-D"}, [](Settings &s) { s.deutschflag = 1; s.firstword = 2; }},
        {{"-D", "-E"}, [](Settings &s) { s.firstword = 3; }},
        {{"-v"}, [](Settings &s) { s.result = OPTIONS_INFO; s.infonum = 0; s.firstword = 2; }},
        {{"-I", "3"}, [](Settings &s) { s.result = OPTIONS_INFO; s.infonum = 3; s.firstword = 3; }},
        {{"-I", "5", "-v"}, [](Settings &s) { s.result = OPTIONS_INFO; s.infonum = 0; s.firstword = 4; }},
        {{"-v", "-I", "-1"}, [](Settings &s) { s.result = OPTIONS_INFO; s.infonum = -1; s.firstword = 4; }},
        // Letters run together, a value joined to its letter.
        {{"-cRk", "-w30"},
         [](Settings &s) {
             // The plain numbers pin the constants that other rows write by name: 1 is what -c
             // gives as JUSTIFY_CENTER, 64 is SM_KERN and the override 1 is SMUSHOVERRIDE_KEEP.
             // The two words "-cRk" and "-w30" are used up, so the message would start at 3.
             s.justification = 1; s.right2left = 1; s.smushmode = 64; s.smushoverride = 1;
             s.outputwidth = 30; s.outlinelenlimit = 29; s.firstword = 3;
         }},
        // The message starts at the first word that is not an option, and
        // what follows it is message text even if it looks like an option.
        {{"-c", "hello", "-r", "-w", "x"}, [](Settings &s) { s.justification = JUSTIFY_CENTER; s.firstword = 2; }},
        {{"-c", "--", "-r"}, [](Settings &s) { s.justification = JUSTIFY_CENTER; s.firstword = 3; }},
        {{"-", "-r"}, [](Settings &s) { s.firstword = 1; }},
    };
    for (const OptionCase &c : kCases) {
        std::string trace = "tvl";
        for (const std::string &a : c.args)
            trace += " " + a;
        // Puts the command line into the failure message, which otherwise would not tell which row
        // of the table failed.
        SCOPED_TRACE(trace);
        Settings want;
        c.change(want);
        EXPECT_EQ(readargs(c.args), want);
    }
}

// Reads both spellings and compares the two results, so no expected Settings has to be written
// out. This also makes the --terminal-width row independent of where the test runs: whatever width
// -t finds, both readings find the same one.
TEST(Options, LongFormsReadAsTheirShortLetters)
{
    const struct {
        std::vector<std::string> longform, shortform;
    } kCases[] = {
        {{"--font=small.tvg"}, {"-f", "small"}},
        {{"--font", "small"}, {"-f", "small"}},
        {{"--font-dir=/opt/f"}, {"-d", "/opt/f"}},
        {{"--font-dir", "/opt/f"}, {"-d", "/opt/f"}},
        {{"--control=a", "--control", "b.tvc"}, {"-C", "a", "-C", "b"}},
        {{"--control=a", "--no-control"}, {"-C", "a", "-N"}},
        {{"--width=40"}, {"-w", "40"}},
        {{"--width", "40"}, {"-w", "40"}},
        {{"--wid=40"}, {"-w", "40"}},  // an unambiguous prefix
        {{"--center"}, {"-c"}},
        {{"--left"}, {"-l"}},
        {{"--right"}, {"-r"}},
        {{"--right", "--font-justify"}, {"-r", "-x"}},
        {{"--right-to-left"}, {"-R"}},
        {{"--left-to-right"}, {"-L"}},
        {{"--right-to-left", "--font-direction"}, {"-R", "-X"}},
        {{"--full-width"}, {"-W"}},
        {{"--kerning"}, {"-k"}},
        {{"--smush"}, {"-S"}},
        {{"--overlap"}, {"-o"}},
        {{"--kerning", "--font-layout"}, {"-k", "-s"}},
        {{"--layout=129"}, {"-m", "129"}},
        {{"--layout", "-1"}, {"-m", "-1"}},
        {{"--paragraph"}, {"-p"}},
        {{"--paragraph", "--no-paragraph"}, {"-p", "-n"}},
        {{"--seven-letters"}, {"-D"}},
        {{"--seven-letters", "--no-seven-letters"}, {"-D", "-E"}},
        {{"--info=3"}, {"-I", "3"}},
        {{"--about"}, {"-v"}},
        {{"--width=30", "--terminal-width"}, {"-w", "30", "-t"}},
        // The first word that is not an option starts the message.
        {{"--center", "hello", "--right"}, {"-c", "hello", "--right"}},
        {{"--center", "--", "--right"}, {"-c", "--", "--right"}},
    };
    for (const auto &c : kCases) {
        std::string trace = "tvl";
        for (const std::string &a : c.longform)
            trace += " " + a;
        SCOPED_TRACE(trace);
        // The two readings share the engine's globals and lastsettings, so they must not overlap;
        // the declarators of one declaration are evaluated one after the other. got holds copies
        // and stays valid when the second reading releases the first one's names.
        Settings got = readargs(c.longform), want = readargs(c.shortform);
        // Where the message starts is counted in words, which differ.
        want.firstword -= (int)(c.shortform.size() - c.longform.size());
        // For example "--font=small.tvg" is one word and ends with firstword 2, while "-f small"
        // is two words and ends with 3. The line above takes off the difference of 1, and both
        // sides are 2.
        EXPECT_EQ(got, want);
    }
}

// Checks what readoptions returns and where it stopped. In "-c --show-fonts -w 30 Hi" the options
// fill the words 1 to 4, so the words to show start at 5. "--bad --help" is a usage error with
// firstword 2, because reading ends at the first fault and the request for help is not reached.
TEST(Options, WhatTheToolIsAskedToDo)
{
    const struct {
        std::vector<std::string> args;
        OptionsResult result;
        int firstword;
    } kCases[] = {
        {{"--help"}, OPTIONS_HELP, 2},
        {{"-h"}, OPTIONS_HELP, 2},
        {{"--he"}, OPTIONS_HELP, 2},
        {{"--version"}, OPTIONS_VERSION, 2},
        {{"--list-fonts"}, OPTIONS_LISTFONTS, 2},
        {{"--show-fonts"}, OPTIONS_SHOWFONTS, 2},
        {{"--show-fonts", "Hi", "-c"}, OPTIONS_SHOWFONTS, 2},
        {{"-c", "--show-fonts", "-w", "30", "Hi"}, OPTIONS_SHOWFONTS, 5},
        // The last of the queries and listings counts.
        {{"-I", "2", "--list-fonts"}, OPTIONS_LISTFONTS, 4},
        {{"--list-fonts", "-v"}, OPTIONS_INFO, 3},
        {{"--show-fonts", "--list-fonts"}, OPTIONS_LISTFONTS, 3},
        // Help and version answer at once, whatever follows.
        {{"-c", "--help", "--bad"}, OPTIONS_HELP, 3},
        {{"--version", "-w", "x"}, OPTIONS_VERSION, 2},
        {{"--bad", "--help"}, OPTIONS_BAD, 2},
    };
    for (const auto &c : kCases) {
        std::string trace = "tvl";
        for (const std::string &a : c.args)
            trace += " " + a;
        SCOPED_TRACE(trace);
        // Keeps the usage text of the bad rows out of the test log. The capture has to be ended in
        // each round, as GoogleTest allows one capture of stderr at a time.
        testing::internal::CaptureStderr();
        Settings s = readargs(c.args);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.result, c.result);
        EXPECT_EQ(s.firstword, c.firstword);
    }
}

// The vector has two -N: the first drops a, the second drops b, and c comes after both, so the
// list must hold c alone. The globals are set to other values beforehand, so that the checks at
// the end cannot pass on state that was never touched.
TEST(Options, NoControlFilesForgetsTheListAndResetsTheDecoding)
{
    // A UTF-8 locale and a control file's designations, as -N finds them.
    char arg0[] = "tvl";
    char *argv0[] = {arg0, nullptr};
    freshengine(argv0);
    std::vector<std::string> words = {"tvl", "-C", "a", "-N", "-C", "b.tvc", "-N", "-C", "c"};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // None of these values is what the reset leaves behind: afterwards gn must be 0, 0x80, 0, 0,
    // the gndbl flags 0, gl 0 and gr 1. An entry missed by the reset would keep its value from
    // here and fail its check.
    multibyte = 2;
    gn[0] = 0x420000;
    gn[1] = 0x410080;
    gn[2] = 7;
    gn[3] = 9;
    gndbl[0] = gndbl[3] = 1;
    gl = 2;
    gr = 3;

    hostsettings settings;
    host_initsettings(&settings);
    // Starts the record off as UTF-8, so that the ISO 2022 value expected after the reading can
    // come from nothing but the -N in the vector.
    settings.decoding = MULTIBYTE_UTF8;
    int infonum = 0;
    EXPECT_EQ(readoptions((int)words.size(), argv.data(), &settings, &infonum), OPTIONS_RENDER);
    // An assertion, not an expectation, because the next line reads controlfiles[0] and must not
    // do so in an empty list.
    ASSERT_EQ(settings.controlcount, 1);
    EXPECT_STREQ(settings.controlfiles[0], "c");
    EXPECT_EQ(settings.decoding, MULTIBYTE_ISO2022);
    host_applysettings(&settings);
    ASSERT_NE(cfilelist, nullptr);
    EXPECT_STREQ(cfilelist->thename, "c");
    EXPECT_EQ(cfilelist->next, nullptr);
    // cfilelistend is the address of the link where the next node is hung in. With one node that
    // is the node's own next field; an end left over from a dropped list would hang the next
    // control file onto a node outside the list.
    EXPECT_EQ(cfilelistend, &cfilelist->next);
    EXPECT_EQ(multibyte, 0);
    EXPECT_EQ(gn[0], 0);
    EXPECT_EQ(gn[1], 0x80);
    EXPECT_EQ(gn[2], 0);
    EXPECT_EQ(gn[3], 0);
    for (int d : gndbl)
        EXPECT_EQ(d, 0);
    EXPECT_EQ(gl, 0);
    EXPECT_EQ(gr, 1);
    // Same order as elsewhere: the nodes point into the names held by settings, so the list is
    // cleared before the names are released.
    clearcfilelist();
    host_releasesettings(&settings);
}

// A host that reads vector after vector frees the names of each reading
// once the engine is done with them; releasing twice frees nothing twice,
// and the next reading makes copies of its own.
TEST(Options, ReleasedNamesGiveWayToTheNextReading)
{
    // first keeps string copies made in readargs, so its names can still be compared after the
    // record they came from has been released.
    Settings first = readargs({"-f", "one.tvg", "-C", "a.tvc", "-C", "b"});
    EXPECT_EQ(first.fontname, "one");
    EXPECT_EQ(first.controlfiles, (std::vector<std::string>{"a", "b"}));
    clearcfilelist();  // its nodes point into the names
    host_releasesettings(&lastsettings);
    // The pointer set to null and the count set to 0 are what a further release finds, so it has
    // nothing left to free.
    EXPECT_EQ(lastsettings.font, nullptr);
    EXPECT_EQ(lastsettings.controlcount, 0);
    host_releasesettings(&lastsettings);
    // readargs releases lastsettings once more before it starts, so the record goes through three
    // releases in a row here before it is filled again. The new names show that the emptied record
    // can be reused.
    Settings second = readargs({"-C", "c.TVC", "-f", "two"});
    EXPECT_EQ(second.fontname, "two");
    EXPECT_EQ(second.controlfiles, std::vector<std::string>{"c"});
    clearcfilelist();
    host_releasesettings(&lastsettings);
}

// One faulty command line and the message it must give. Used by the test in this process and by
// the one that runs the tool, so both hold the tool to the same texts.
struct BadCase {
    std::vector<std::string> args;
    const char *line;  // the line before the usage text, or ""
};

// The whole of stderr must equal the message followed by the usage text. A second message or a
// missing line break would fail as well as a wrong wording.
TEST(Options, UsageErrorsPrintTheirLineAndTheUsage)
{
    // A number must fill its whole word: blanks in front, letters behind, a fraction, a
    // hexadecimal prefix and a value too large for an int are refused. A width must also be at
    // least 1, while -m and -I take negative numbers. In "--info= 1" the empty text after the
    // equals sign is the value, and the word 1 is not taken in its place.
    const BadCase kCases[] = {
        {{"-w", "x"}, "tvl: -w: not a valid number: x\n"},
        {{"-w", "0"}, "tvl: -w: not a valid number: 0\n"},
        {{"-w", "-3"}, "tvl: -w: not a valid number: -3\n"},
        {{"-w", ""}, "tvl: -w: not a valid number: \n"},
        {{"-w", "12abc"}, "tvl: -w: not a valid number: 12abc\n"},
        {{"-w", " 12"}, "tvl: -w: not a valid number:  12\n"},
        {{"-w", "99999999999"}, "tvl: -w: not a valid number: 99999999999\n"},
        {{"-w", "-"}, "tvl: -w: not a valid number: -\n"},
        {{"-m", "1.5"}, "tvl: -m: not a valid number: 1.5\n"},
        {{"-m", "0x80"}, "tvl: -m: not a valid number: 0x80\n"},
        {{"-I", "two"}, "tvl: -I: not a valid number: two\n"},
        {{"-c", "-I", "1", "-m", "y", "-v"}, "tvl: -m: not a valid number: y\n"},
        {{"-Z"}, "tvl: invalid option -- 'Z'\n"},
        {{"-c", "-q", "hello"}, "tvl: invalid option -- 'q'\n"},
        {{"-w"}, "tvl: option requires an argument -- 'w'\n"},
        {{"-c", "-f"}, "tvl: option requires an argument -- 'f'\n"},
        {{"-C"}, "tvl: option requires an argument -- 'C'\n"},
        {{"--bad"}, "tvl: unrecognized option '--bad'\n"},
        // The long forms: a bad number keeps the short letter's line.
        {{"--width=x"}, "tvl: -w: not a valid number: x\n"},
        {{"--layout", "y"}, "tvl: -m: not a valid number: y\n"},
        {{"--info=", "1"}, "tvl: -I: not a valid number: \n"},
        {{"--font"}, "tvl: option '--font' requires an argument\n"},
        {{"--help=yes"}, "tvl: option '--help' doesn't allow an argument\n"},
        {{"--ri"}, "tvl: option '--ri' is ambiguous; possibilities: '--right' '--right-to-left'\n"},
        {{"-c", "--kerning=1", "hello"}, "tvl: option '--kerning' doesn't allow an argument\n"},
    };
    for (const BadCase &c : kCases) {
        // The words are put in brackets here, so that an empty value or one with a blank in front
        // can be seen in the failure message: "tvl [-w] [ 12]".
        std::string trace = "tvl";
        for (const std::string &a : c.args)
            trace += " [" + a + "]";
        SCOPED_TRACE(trace);
        testing::internal::CaptureStderr();
        Settings s = readargs(c.args);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.result, OPTIONS_BAD);
        EXPECT_EQ(err, std::string(c.line) + kUsage);
    }
}

// The whole range of a 32-bit int is accepted, both ends included, and one more than the largest
// value is a usage error rather than a number that has wrapped round.
TEST(Options, RangeOfWholeNumbers)
{
    Settings s = readargs({"-m", "2147483647", "-I", "-2147483648"});
    EXPECT_EQ(s.smushmode, 2147483647);
    EXPECT_EQ(s.infonum, INT32_MIN);
    testing::internal::CaptureStderr();
    s = readargs({"-m", "2147483648"});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.result, OPTIONS_BAD);
}

// ---- The tool, as a child process ----

// The character rows of the test font: each glyph is its character and a
// blank column, on both of its two rows; '$' is the hardblank.
std::string testfont()
{
    // The first number after the hardblank is the height, 2, and the fifth is the number of
    // comment lines, 1. They must agree with the two rows that glyph writes and with the single
    // comment line below; the height is also what the listing tests expect as "2 rows".
    std::string f = "tvg2 $ 2 2 4 0 1 0 1\n"
                    "tvl test font: two rows; layout rule 1 only, so full width\n";
    // Writes the same row twice. One '@' ends a row and two end the last row of a glyph, so "a "
    // becomes "a @" and "a @@", each on a line of its own.
    auto glyph = [&f](const std::string &row) { f += row + "@\n" + row + "@@\n"; };
    // These glyphs carry no code in the file; their place in it decides which character they
    // belong to. The loop must therefore run through all the codes from 32 to 126 in order, with
    // no gap.
    for (int c = 32; c < 127; c++)
        glyph(std::string(1, (char)c) + " ");
    for (const char *row : {"A:", "O:", "U:", "a:", "o:", "u:", "ss"})
        glyph(row);
    // From here on a glyph has its code on a line of its own in front, so codes can be left out.
    // The two glyphs are two columns wide without a blank, which makes them easy to tell from the
    // ASCII ones in the expected rows.
    f += "0xE9\n";
    glyph("e'");
    f += "0x20AC\n";
    glyph("E=");
    return f;
}

// The two rows of a banner whose first row is row.
std::string rows(const std::string &row, int pad = 0)
{
    // The font draws a character the same on both rows, so a banner is one line written twice.
    // rows("a b ", 8) gives two lines of eight blanks and "a b ", and rows("") gives two empty
    // lines, which is what an empty input line prints.
    std::string line = std::string(pad, ' ') + row + "\n";
    return line + line;
}

// The row of text at full width in the test font.
std::string fullwidth(const std::string &text)
{
    // Each character takes two columns, itself and a blank, and a space takes two blanks: "ab cd"
    // gives "a b   c d ", ten columns in all. It works byte by byte, so the text has to be ASCII.
    std::string row;
    for (char c : text)
        row += std::string(1, c) + " ";
    return row;
}

// Gives a test a directory of its own with the font t in it and runs the tool there. Tests may
// add, replace or lock files in it, since nothing is shared with the next test.
class Tool : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X, which is why it gets a pointer into the
        // string itself. The directory it makes is open to its owner alone; a test that runs the
        // tool as another user has to widen that first.
        std::string pattern = testing::TempDir() + "tvl_test.XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
        writefile(dir + "/t.tvg", testfont());
        // -t falls back on $COLUMNS; the children start without it unless
        // a test sets it.
        unsetenv("COLUMNS");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // tvl args, with standard input from input, in directory cwd.
    Outcome tvl(const std::vector<std::string> &args, const std::string &input = "",
                const std::string &locale = "C", const std::string &cwd = "")
    {
        // Without a cwd the child starts in the test's own directory. An exit status cannot be
        // negative, so a -1 is not an answer of the tool; it fails the test here, with the error
        // text, and the callers can keep to real exit codes.
        Outcome r = runprogram(TVL_PROGRAM, args, dir, cwd.empty() ? dir : cwd, input, locale);
        EXPECT_NE(r.status, -1) << r.err;
        return r;
    }

    // tvl with the test font, expected to succeed silently; its output.
    std::string render(std::vector<std::string> args, const std::string &input = "",
                       const std::string &locale = "C")
    {
        // The fixed options go in front, so those of the caller are read later and win: a caller's
        // "-f z" replaces the "-f t" put in here. args is taken by value, so the caller's table
        // keeps its own list.
        args.insert(args.begin(), {"-d", dir, "-f", "t"});
        Outcome r = tvl(args, input, locale);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        return r.out;
    }

    // Holds no slash at its end; the tests add "/name" themselves, and messages that quote the
    // directory are compared with it in exactly this form.
    std::string dir;
};

// The case's description goes into the failure message, the arguments are added to those of
// render, and want is the complete output.
struct RenderCase {
    const char *what;
    std::vector<std::string> args;
    std::string want;
};

TEST_F(Tool, OptionsShapeTheBanner)
{
    // The word "aab" tells the layouts apart. Full width keeps the blank columns, "a a b ";
    // kerning closes them up, "aab "; the equal-character rule merges the two a, "ab "; universal
    // smushing lets each letter cover the one before, "b ". In 20 columns the 4-column banner "a b
    // " gets 8 blanks when centred, half of 20 - 4, and 15 when set right, since the line limit is
    // 19. With "-w 3" the limit is 2, room for one letter.
    const RenderCase kCases[] = {
        {"the font's layout (full width)", {"aab"}, rows("a a b ")},
        {"full width", {"-o", "-W", "aab"}, rows("a a b ")},
        {"kerning", {"-k", "aab"}, rows("aab ")},
        {"smushing with the font's rule", {"-S", "aab"}, rows("ab ")},
        {"universal smushing", {"-o", "aab"}, rows("b ")},
        {"-m as kerning", {"-m", "64", "aab"}, rows("aab ")},
        {"-m with the equal rule", {"-m", "129", "aab"}, rows("ab ")},
        {"-m -1 back to the font", {"-k", "-m", "-1", "aab"}, rows("a a b ")},
        {"-s back to the font", {"-o", "-s", "aab"}, rows("a a b ")},
        {"centred", {"-c", "-w", "20", "ab"}, rows("a b ", 8)},
        {"right", {"-r", "-w", "20", "ab"}, rows("a b ", 15)},
        {"-x back to the font's", {"-r", "-x", "-w", "20", "ab"}, rows("a b ")},
        {"left", {"-l", "-R", "ab"}, rows("b a ")},
        {"right to left justifies right", {"-R", "-w", "10", "ab"}, rows("b a ", 5)},
        {"-L", {"-L", "ab"}, rows("a b ")},
        {"-X back to the font's direction", {"-R", "-X", "ab"}, rows("a b ")},
        {"width wraps at the space", {"-w", "5", "ab", "cd"}, rows("a b ") + rows("c d ")},
        {"-t keeps the width off a terminal", {"-w", "5", "-t", "ab", "cd"}, rows("a b ") + rows("c d ")},
        {"a word wider than the line breaks where it fills", {"-w", "3", "abc"}, rows("a ") + rows("b ") + rows("c ")},
        {"seven letters", {"-D", "[\\]{|}~"}, rows("A:O:U:a:o:u:ss")},
        {"seven letters off", {"-D", "-E", "[~"}, rows("[ ~ ")},
    };
    for (const RenderCase &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(render(c.args), c.want);
    }
}

TEST_F(Tool, WordsAndStandardInput)
{
    // Words are joined by a space, but an empty word stands for a line break: "ab", "", "cd" reads
    // as "ab ", a newline and "cd", and the space behind ab is still drawn. With -p that newline
    // sits between two characters of a paragraph and becomes a space too, which gives "ab  cd"
    // with two spaces. No input prints nothing at all, while a lone newline prints the two rows of
    // an empty line.
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string input, want;
    } kCases[] = {
        {"words joined by spaces", {"ab", "cd"}, "", rows(fullwidth("ab cd"))},
        {"standard input", {}, "ab cd\n", rows(fullwidth("ab cd"))},
        {"the last line without a newline", {}, "ab\ncd", rows("a b ") + rows("c d ")},
        {"an empty line", {}, "ab\n\ncd\n", rows("a b ") + rows("") + rows("c d ")},
        {"no input at all", {}, "", ""},
        {"a lone newline", {}, "\n", rows("")},
        {"an empty word is a line break", {"ab", "", "cd"}, "", rows(fullwidth("ab ")) + rows("c d ")},
        {"words are read, not the input", {"ab"}, "cd\n", rows("a b ")},
        {"-- and no words reads the input", {"--"}, "ab\n", rows("a b ")},
        {"-- makes -c a word", {"--", "-c"}, "", rows("- c ")},
        {"options end at the first word", {"ab", "-c"}, "", rows(fullwidth("ab -c"))},
        {"paragraphs joined", {"-p"}, "ab\ncd\n", rows(fullwidth("ab cd"))},
        // Within -p a newline stays before a newline, a space, a TAB and
        // the end, and after a newline; a TAB reads as a space.
        {"paragraph breaks", {"-p"}, "ab\ncd\n\nef\n gh\n\tij",
         rows(fullwidth("ab cd")) + rows("") + rows("e f ") + rows(fullwidth(" gh")) +
             rows(fullwidth(" ij"))},
        {"paragraph mode off", {"-p", "-n"}, "ab\ncd\n", rows("a b ") + rows("c d ")},
        {"paragraph mode on words", {"-p", "ab", "", "cd"}, "", rows(fullwidth("ab  cd"))},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(render(c.args, c.input), c.want);
    }
}

// Like RenderCase, with the text for standard input added. An empty input goes with cases that
// pass their text as words.
struct InputCase {
    const char *what;
    std::vector<std::string> args;
    std::string input, want;
};

// Paragraph mode as a reader sees it: a blank line separates paragraphs,
// and only the newlines inside a paragraph become spaces.
TEST_F(Tool, ParagraphModeJoinsTheLinesOfAParagraph)
{
    // In "ab\ncd\n\n\n" the first newline joins, the one after cd ends the line, and the two that
    // follow give one empty banner each. Three words' worth of separators behave alike: with two
    // empty words there are two newlines in a row, so neither is joined and an empty banner stands
    // between the words.
    const InputCase kCases[] = {
        {"two paragraphs", {"-p"}, "one\ntwo\n\nthree\n",
         rows(fullwidth("one two")) + rows("") + rows(fullwidth("three"))},
        {"a single newline", {"-p"}, "\n", rows("")},
        {"one line", {"-p"}, "ab\n", rows("a b ")},
        {"trailing newlines", {"-p"}, "ab\ncd\n\n\n",
         rows(fullwidth("ab cd")) + rows("") + rows("")},
        {"no newline at the end", {"-p"}, "ab\ncd", rows(fullwidth("ab cd"))},
        {"input that starts with a newline", {"-p"}, "\nab\ncd\n",
         rows("") + rows(fullwidth("ab cd"))},
        {"two blank lines", {"-p"}, "ab\n\n\ncd\n", rows("a b ") + rows("") + rows("") + rows("c d ")},
        {"an indented line", {"-p"}, "ab\n cd\n", rows("a b ") + rows(fullwidth(" cd"))},
        {"CR LF line ends", {"-p"}, "ab\r\ncd\r\n\r\nef\r\n",
         rows(fullwidth("ab cd")) + rows("") + rows("e f ")},
        {"words with an empty word", {"-p", "ab", "", "", "cd"}, "",
         rows(fullwidth("ab ")) + rows("") + rows("c d ")},
    };
    for (const InputCase &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(render(c.args, c.input), c.want);
    }
}

// A font whose code 0 is a visible mark shows what reaches the renderer:
// no control code ever does, whatever the source and the decoding.
TEST_F(Tool, ControlCodesNeverReachTheFont)
{
    // A glyph under code 0 is what the renderer draws for a character the font lacks, here a '?'
    // one column wide. A control code that got through would so leave a visible '?' in the row
    // instead of vanishing.
    std::string font = testfont() + "0\n?@\n?@@\n";
    writefile(dir + "/mark.tvg", font);
    // The UTF-8 row traced: U+0080 has no glyph and shows '?', the TAB draws as two blanks, the
    // byte 1 is dropped, and "b " follows, so the row is "a ?  b ". Some literals are split
    // because a hexadecimal escape would take a following b as one more digit, and the NUL is
    // added as a string of its own because a literal would end at it.
    const InputCase kCases[] = {
        {"a TAB is a space", {}, "a\tb\n", rows("a   b ")},
        {"CR LF ends a line", {}, "ab\r\ncd\r\n", rows("a b ") + rows("c d ")},
        {"a lone CR ends a line", {}, "ab\rcd\r", rows("a b ") + rows("c d ")},
        {"CR CR LF is two line ends", {}, "ab\r\r\ncd", rows("a b ") + rows("") + rows("c d ")},
        {"a CR at the very end", {}, "ab\r", rows("a b ")},
        {"other controls and DEL dropped", {}, std::string("a\x01\x07\x0b\x0c\x1b\x7f", 7) + "b" +
             std::string(1, '\0') + "\n", rows("a b ")},
        {"in words too", {"a\tb\x7f", "c\rd"}, "", rows(fullwidth("a b c")) + rows("d ")},
        {"a code the font lacks shows the mark", {}, "a\x80\n", rows("a ?")},
        {"UTF-8 controls", {}, "a\xc2\x80\t\x01" "b\n", rows("a ?  b ")},
        {"before the seven letters", {"-D"}, "[\t~\r\n", rows("A:  ss")},
    };
    for (const InputCase &c : kCases) {
        SCOPED_TRACE(c.what);
        // render puts "-f t" in front, so this later -f is the one that counts.
        std::vector<std::string> args = {"-f", "mark"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(render(args, c.input, "C.UTF-8"), c.want);
    }
    // The CR LF form of a text renders exactly as its LF form.
    EXPECT_EQ(render({"-f", "mark", "-w", "7"}, "ab cd\r\nef gh\r\n"),
              render({"-f", "mark", "-w", "7"}, "ab cd\nef gh\n"));
}

TEST_F(Tool, ControlFileEndToEnd)
{
    writefile(dir + "/up.tvc", "# lower case to upper case\nt a-z A\n");
    // The two lines do not feed each other: after "up" has made A and B of ab, swap turns A into B
    // and leaves it there. Were the second line applied to the first one's result, both letters
    // would end as A; the test below expects "B A ".
    writefile(dir + "/swap.tvc", "t A B\nt B A\n");
    EXPECT_EQ(render({"-C", "up", "ab"}), rows("A B "));
    EXPECT_EQ(render({"-C", "up.tvc", "ab"}), rows("A B "));
    EXPECT_EQ(render({"-C", dir + "/up", "ab"}), rows("A B "));
    EXPECT_EQ(render({"-C", "up", "-C", "swap", "ab"}), rows("B A "));  // in order
    EXPECT_EQ(render({"-C", "up", "-N", "ab"}), rows("a b "));
    EXPECT_EQ(render({"-C", "up"}, "x\n"), rows("X "));

    // The message names the control file without its suffix, as it was stored when the option was
    // read. Nothing is rendered when a control file cannot be opened, so standard output stays
    // empty.
    Outcome r = tvl({"-d", dir, "-f", "t", "-C", "none.tvc", "ab"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tvl: none: Unable to open control file\n");
}

TEST_F(Tool, ZippedFontAndControlFileReadAsPlainOnes)
{
    // The member inside the archive is called t.tvg while the file is z.tvg, and likewise for the
    // control file, so the tool must not depend on the two names being the same.
    writefile(dir + "/z.tvg", zipped("t.tvg", testfont()));
    writefile(dir + "/zup.tvc", zipped("up.tvc", "t a-z A\n"));
    EXPECT_EQ(render({"-f", "z", "ab"}), rows("a b "));
    EXPECT_EQ(render({"-f", "z", "-C", "zup", "ab"}), rows("A B "));
}

TEST_F(Tool, Utf8InputUnderAUtf8Locale)
{
    // Two characters in five bytes, C3 A9 and E2 82 AC. Read as UTF-8 they are the codes 0xE9 and
    // 0x20AC, for which the test font has glyphs.
    const std::string text = "\xC3\xA9\xE2\x82\xAC";  // e acute, euro sign
    EXPECT_EQ(render({text}, "", "C.UTF-8"), rows("e'E="));
    EXPECT_EQ(render({}, text + "\n", "C.UTF-8"), rows("e'E="));
    // Byte by byte, none of them has a glyph (ISO 8859-1 in, no glyph drawn).
    EXPECT_EQ(render({text}, "", "C"), rows(""));
    // -N puts the decoding back to single bytes even in a UTF-8 locale, so the same five bytes
    // find no glyph and an empty banner comes out.
    EXPECT_EQ(render({"-N", text}, "", "C.UTF-8"), rows(""));
    // Read byte by byte, the single byte E9 is the code 0xE9 itself and finds the glyph that the
    // two-byte form finds under UTF-8.
    EXPECT_EQ(render({"\xE9"}, "", "C"), rows("e'"));
}

TEST_F(Tool, UsageErrorsExitOne)
{
    // The wording is covered in this process already. What the child adds is the exit status and
    // the split between the streams: the usage text goes to standard error and nothing to standard
    // output.
    Outcome r = tvl({"-w", "wide", "ab"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("tvl: -w: not a valid number: wide\n") + kUsage);

    r = tvl({"-y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("tvl: invalid option -- 'y'\n") + kUsage);
}

TEST_F(Tool, InformationQueriesReadNoFont)
{
    // The font does not exist anywhere, yet the query succeeds and prints its name: queries are
    // answered from the settings alone. The width query likewise shows the value given by -w.
    Outcome r = tvl({"-f", "nosuchfont", "-w", "33", "-I", "3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "nosuchfont\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tvl({"-I", "4", "-w", "33"}).out, "33\n");
    EXPECT_EQ(tvl({"-I", "1"}).out, "20205\n");
    EXPECT_EQ(tvl({"-I", "5"}).out, "tvg2\n");
    EXPECT_EQ(tvl({"-d", "/x", "-I", "2"}).out, "/x\n");
    EXPECT_EQ(tvl({"-I", "6"}).out, "");
    EXPECT_EQ(tvl({"-I", "-1"}).status, 0);

    r = tvl({"-v"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.compare(0, 7, "Tarvel:"), 0);
    // Checked first because the next line subtracts the length of the usage text from the output's
    // size. With a shorter output the subtraction would wrap and substr would throw instead of
    // failing cleanly.
    ASSERT_GT(r.out.size(), sizeof kUsage);
    EXPECT_EQ(r.out.substr(r.out.size() - (sizeof kUsage - 1)), kUsage);
}

TEST_F(Tool, DefaultFontFromAnyDirectory)
{
    // The directory is compared in its resolved form, without links or dot components. realpath
    // allocates the result when its second argument is null, hence the free below.
    char *fonts = realpath(TVL_SOURCE_DIR "/fonts", nullptr);
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(tvl({"-I", "2"}).out, std::string(fonts) + "\n");
    free(fonts);

    // The working directory holds no fonts; the default one is found anyway.
    Outcome r = tvl({"Hi"}, "", "C", "/");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out, "");
    // The same font asked for by its full path must give the same banner, which shows that the one
    // found without options is "standard" and not some other font.
    EXPECT_EQ(r.out, tvl({"-f", TVL_SOURCE_DIR "/fonts/standard", "Hi"}).out);
}

TEST_F(Tool, MissingFontIsFatal)
{
    Outcome r = tvl({"-d", dir, "-f", "nosuchfont", "ab"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The engine's line, then the hint.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "tvl: nosuchfont: Unable to open font file\n");
}

// ---- Help, version and diagnostics ----

const char *const kLongOptions[] = {
    "font", "font-dir", "control", "no-control", "font-layout", "full-width", "kerning",
    "smush", "overlap", "layout", "left", "center", "right", "font-justify", "left-to-right",
    "right-to-left", "font-direction", "width", "terminal-width", "paragraph",
    "no-paragraph", "seven-letters", "no-seven-letters", "color", "colors", "gradient",
    "background", "format", "html", "html-fragment", "svg", "charset", "trim", "list-fonts",
    "show-fonts", "about", "info", "help", "version",
};

// A newline at the very end does not add an empty entry, so an output of two complete lines gives
// a vector of two. An empty line in the middle is kept as an empty string.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        v.push_back(line);
    return v;
}

TEST_F(Tool, HelpOnStandardOutput)
{
    Outcome r = tvl({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.compare(0, sizeof kUsage - 1, kUsage), 0);
    // Holds the help to the width of a plain 80-column terminal, line by line, and shows the line
    // that is too long.
    for (const std::string &line : lines(r.out))
        EXPECT_LE(line.size(), 80u) << line;
    for (const char *name : kLongOptions)
        EXPECT_NE(r.out.find(std::string("--") + name), std::string::npos) << name;
    for (const char *heading : {"Font and files:", "Layout:", "Justification and direction:",
                                "Width:", "Input:", "Information:", "Example:"})
        EXPECT_NE(r.out.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
    // Every short letter of the usage text has its line.
    for (char letter : std::string("cklnoprstvxDELNRSWXdfmwCIh"))
        EXPECT_NE(r.out.find(std::string("  -") + letter + ", --"), std::string::npos) << letter;
    // Where the fonts are looked for: the directory in use.
    std::string fontdir = tvl({"-I", "2"}).out;
    // fontdir still ends with the newline that the query printed, so this finds the directory on a
    // line of its own, indented by two blanks, and not merely as the start of a longer path.
    EXPECT_NE(r.out.find("\n  " + fontdir), std::string::npos);
    EXPECT_EQ(tvl({"-h"}).out, r.out);
    EXPECT_NE(tvl({"-d", "/x/y", "-h"}).out.find("\n  /x/y\n"), std::string::npos);
}

TEST_F(Tool, VersionAndLicence)
{
    Outcome r = tvl({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> v = lines(r.out);
    // An assertion because the two lines are indexed next; with fewer lines those reads would go
    // past the end of the vector.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], "tvl " TVL_VERSION);
    EXPECT_NE(v[1].find("MIT"), std::string::npos);
    // -v stays information query 0.
    EXPECT_EQ(tvl({"-v"}).out, tvl({"-I", "0"}).out);
}

TEST_F(Tool, BadInvocationsSayWhatIsWrong)
{
    const BadCase kCases[] = {
        {{"-q"}, "tvl: invalid option -- 'q'\n"},
        {{"-f"}, "tvl: option requires an argument -- 'f'\n"},
        {{"--foo", "hi"}, "tvl: unrecognized option '--foo'\n"},
        {{"--width=x"}, "tvl: -w: not a valid number: x\n"},
        {{"--font"}, "tvl: option '--font' requires an argument\n"},
        {{"--version=2"}, "tvl: option '--version' doesn't allow an argument\n"},
    };
    for (const BadCase &c : kCases) {
        // The expected message names the case; the table has no description field.
        SCOPED_TRACE(c.line);
        Outcome r = tvl(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(c.line) + kUsage);
    }
}

// ---- Listing and preview ----

// The test font with glyphs for the letters of Latin-1 and of Greek.
std::string coverfont(bool lastgreek = true)
{
    std::string f = testfont();
    // Replaces the start of the comment line, so that the listing shows which of the two fonts it
    // read. The rest of the line stays, and with it the words about the layout.
    f.replace(f.find("tvl test font"), std::string("tvl test font").size(), "cover font");
    // Writes a code in decimal on its own line and then the two rows of the glyph, the form that
    // the font uses for characters beyond the fixed ones. Which character it is makes no
    // difference to its shape here; the listing is after the codes that are present.
    auto tagged = [&f](int code) {
        f += std::to_string(code) + "\nx @\nx @@\n";
    };
    // The range holds the letters of Latin-1 except for two signs in their midst, the
    // multiplication sign D7 and the division sign F7, which are left out.
    for (int c = 0xC0; c <= 0xFF; c++) {
        if (c != 0xD7 && c != 0xF7)
            tagged(c);
    }
    // Skips the punctuation mark 387 and the unassigned codes 38B, 38D and 3A2, so what is left
    // are Greek letters. With lastgreek false the loop stops at 3CD and the font lacks the letter
    // 3CE alone.
    for (int c = 0x386; c <= (lastgreek ? 0x3CE : 0x3CD); c++) {
        if (c != 0x387 && c != 0x38B && c != 0x38D && c != 0x3A2)
            tagged(c);
    }
    return f;
}

// Adds fonts that differ in which scripts they cover, one of them zipped, and entries that the
// listing must pass over. TearDown is inherited and removes them with the directory.
class FontDir : public Tool {
protected:
    void SetUp() override
    {
        // Comes first because it creates the directory that the lines below write into.
        Tool::SetUp();
        writefile(dir + "/cover.tvg", coverfont());
        writefile(dir + "/almost.tvg", coverfont(false));  // one Greek letter short
        writefile(dir + "/z.tvg", zipped("z.tvg", coverfont()));
        // Has the suffix of a font but not its content, so it is reported and makes the listing
        // exit with 1, even though the other fonts are listed.
        writefile(dir + "/bad.tvg", "this is no font\n");
        // This file and the directory made below must leave no trace, neither in the list nor on
        // standard error: one lacks the suffix, the other has it but is not a file.
        writefile(dir + "/readme.txt", "not looked at\n");
        std::filesystem::create_directory(dir + "/sub.tvg");
    }
};

TEST_F(FontDir, ListFontsNamesHeightScriptsAndComment)
{
    Outcome r = tvl({"-d", dir, "--list-fonts"});
    EXPECT_EQ(r.status, 1);  // bad.tvg was skipped
    // The fonts are sorted by name, and the heights line up three blanks behind the longest name,
    // "almost". That font shows no Grk: a script is named when its letters are complete, and a
    // single missing one is enough to lose it.
    EXPECT_EQ(r.out,
              "almost   2 rows  ASCII Lat1\n"
              "    cover font: two rows; layout rule 1 only, so full width\n"
              "cover    2 rows  ASCII Lat1 Grk\n"
              "    cover font: two rows; layout rule 1 only, so full width\n"
              "t        2 rows  ASCII\n"
              "    tvl test font: two rows; layout rule 1 only, so full width\n"
              "z        2 rows  ASCII Lat1 Grk\n"
              "    cover font: two rows; layout rule 1 only, so full width\n");
    EXPECT_EQ(r.err, "tvl: " + dir + "/bad.tvg: Not a Tarvel 2 font file, skipped\n");

    r = tvl({"-d", dir + "/none", "--list-fonts"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tvl: " + dir + "/none: No such file or directory\n");

    // The fonts that come with the tool, without -d.
    r = tvl({"--list-fonts"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char *font : {"small ", "standard "})
        EXPECT_NE(("\n" + r.out).find(std::string("\n") + font), std::string::npos) << font;
    // The converted font names the scripts beyond Latin, Greek and Cyrillic.
    size_t fixed = ("\n" + r.out).find("\nterminal-fixed ");
    ASSERT_NE(fixed, std::string::npos);
    std::string line = r.out.substr(fixed, r.out.find('\n', fixed) - fixed);
    EXPECT_NE(line.find(" rows  ASCII Lat1 LatA Grk Cyr Arm Heb Geo arrows box"), std::string::npos)
        << line;
    // Every font's first line fits in 80 columns.
    for (size_t at = 0; at < r.out.size();) {
        size_t end = r.out.find('\n', at);
        std::string l = r.out.substr(at, end - at);
        // Lines that begin with four blanks are the fonts' comments, which have the length their
        // authors gave them; the limit applies to the lines with name, height and scripts.
        if (l.rfind("    ", 0) != 0) {
            EXPECT_LE(l.size(), 80u) << l;
        }
        at = end + 1;
    }
}

// The listing takes a file for a font exactly when the loader would, and
// names a file it skips with the loader's message: a height beyond the
// file's size is refused by both, and so is a header that asks for more
// comment lines than the file holds.
TEST_F(Tool, ListFontsSkipsWhatTheLoaderRefuses)
{
    // Declares 100 rows in a file that is a single line long. The next font has a believable
    // height but asks for two thousand million comment lines and holds one.
    writefile(dir + "/tall.tvg", "tvg2a$ 100 1 10 0 0\n");
    writefile(dir + "/talk.tvg", "tvg2a$ 1 1 10 0 2000000000\ncomment\n");
    Outcome r = tvl({"-d", dir, "--list-fonts"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("tall"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("talk"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("t "), std::string::npos) << r.out;
    // The skipped files are reported in the order of their names too, talk before tall, whatever
    // order they were written in.
    EXPECT_EQ(r.err, "tvl: " + dir + "/talk.tvg: font file is truncated, skipped\n"
                     "tvl: " + dir + "/tall.tvg: Not a Tarvel 2 font file, skipped\n");
    // The loader's messages for the same two files. They differ from the listing's in naming the
    // font instead of its path and in not ending with ", skipped".
    struct { const char *font, *message; } loads[] = {
        {"tall", "tvl: tall: Not a Tarvel 2 font file\n"},
        {"talk", "tvl: talk: font file is truncated\n"},
    };
    for (const auto &l : loads) {
        Outcome loaded = tvl({"-d", dir, "-f", l.font, "x"});
        EXPECT_EQ(loaded.status, 1);
        EXPECT_EQ(loaded.err, l.message);
    }
}

// A comment is shown as text, never as what a terminal would act on:
// controls, DEL, C1 controls (as UTF-8 or as raw bytes) and bidirectional
// formatting characters each become '?'; other characters, UTF-8 or not,
// stay as they are.
TEST_F(Tool, ListFontsShowsCommentsWithoutControlCharacters)
{
    struct Case { const char *what, *comment, *shown; };
    // One character gives one '?', however many bytes it has: the UTF-8 form C2 9B is replaced as
    // a whole. A raw byte is replaced from 80 to 9F, so A0 and E9 stay. In the cut sequence E2 80
    // no character is complete; the bytes are judged singly, E2 stays and 80 becomes '?'. Literals
    // are split where the next letter or digit would otherwise join the hexadecimal escape.
    const Case cases[] = {
        {"plain text", "Plain comment, UTF-8 \xc3\xa9 and \xe2\x82\xac", "Plain comment, UTF-8 \xc3\xa9 and \xe2\x82\xac"},
        {"escape sequences", "\x1b]0;owned\x07\x1b[2Jtitle", "?]0;owned??[2Jtitle"},
        {"tab, backspace, DEL", "a\tb\bc\x7f", "a?b?c?"},
        {"C1 controls in UTF-8", "x\xc2\x9b" "31my\xc2\x85", "x?31my?"},
        {"C1 controls as raw bytes", "x\x9b" "31m\x90y", "x?31m?y"},
        {"other raw bytes stay", "caf\xe9 \xa0", "caf\xe9 \xa0"},
        {"bidirectional overrides", "abc\xe2\x80\xae" "def\xe2\x80\xac", "abc?def?"},
        {"isolates and marks", "\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "?x????"},
        {"not quite an override", "\xe2\x80\xa9\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x81\xaa"},
        {"a cut sequence", "end\xe2\x80", "end\xe2?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string font = testfont();
        // Replaces the whole comment line. The header line with its newline is 21 bytes long, so
        // the search for the end of the comment starts at 21, where the comment begins. If the
        // header in testfont grew, that search would stop at the header's own newline instead.
        font.replace(font.find("tvl test font"), font.find('\n', 21) - font.find("tvl test font"),
                     c.comment);
        writefile(dir + "/t.tvg", font);
        Outcome r = tvl({"-d", dir, "--list-fonts"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("t   2 rows  ASCII\n    ") + c.shown + "\n");
    }
}

// A file that ends where a glyph would begin loads; the listing names the
// required characters it does not reach, in a UTF-8 locale as themselves.
TEST_F(Tool, ListFontsNamesTheRequiredCharactersAFileLacks)
{
    std::string font = testfont();
    // The five bytes are the length of "~ @@\n", the last row of the glyph for '~', so head ends
    // right behind it. The seven letters and the glyphs with codes are cut off.
    std::string head = font.substr(0, font.find("~ @@\n") + 5);  // up to the glyph of '~'
    struct Case { const char *what; std::string file, locale, scripts; };
    // Missing characters that follow one another are drawn together, as in "B..~", but two
    // neighbours are listed singly, as in "} ~". Lacking one ASCII character is enough to replace
    // ASCII by "-", while lacking just the seven letters is not. Each cut is made where the first
    // row of a glyph begins, so the file ends between two glyphs.
    const Case cases[] = {
        {"the seven letters", head, "C", "ASCII (lacks U+00C4 U+00D6 U+00DC U+00E4 U+00F6 U+00FC U+00DF)"},
        {"in UTF-8", head, "C.UTF-8", "ASCII (lacks \xc3\x84 \xc3\x96 \xc3\x9c \xc3\xa4 \xc3\xb6 \xc3\xbc \xc3\x9f)"},
        {"from 'B' on", head.substr(0, head.find("B @\n")), "C",
         "- (lacks B..~ U+00C4 U+00D6 U+00DC U+00E4 U+00F6 U+00FC U+00DF)"},
        {"from '}' on", head.substr(0, head.find("} @\n")), "C",
         "- (lacks } ~ U+00C4 U+00D6 U+00DC U+00E4 U+00F6 U+00FC U+00DF)"},
        {"every glyph", head.substr(0, head.find("  @\n")), "C",
         "- (lacks space..~ U+00C4 U+00D6 U+00DC U+00E4 U+00F6 U+00FC U+00DF)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writefile(dir + "/t.tvg", c.file);
        Outcome r = runprogram(TVL_PROGRAM, {"-d", dir, "--list-fonts"}, dir, dir, "", c.locale);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "t   2 rows  " + c.scripts +
                             "\n    tvl test font: two rows; layout rule 1 only, so full width\n");
        // The same shortened file must also load and render without an error, even in the last
        // case, where it has no glyph for A.
        EXPECT_EQ(tvl({"-d", dir, "-f", "t", "A"}).status, 0);
    }
}

TEST_F(FontDir, ShowFontsRendersTheWordsInEveryFont)
{
    // bad.tvg is reported in the same words as in the listing, and it is the reason for the exit
    // status 1 although the other fonts are shown.
    const std::string skipped = "tvl: " + dir + "/bad.tvg: Not a Tarvel 2 font file, skipped\n";
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string want;
    } kCases[] = {
        {"each font's name", {"--show-fonts"},
         "almost\n" + rows(fullwidth("almost")) + "\ncover\n" + rows(fullwidth("cover")) +
             "\nt\n" + rows("t ") + "\nz\n" + rows("z ")},
        {"the words given", {"--show-fonts", "ab", "c"},
         "almost\n" + rows(fullwidth("ab c")) + "\ncover\n" + rows(fullwidth("ab c")) +
             "\nt\n" + rows(fullwidth("ab c")) + "\nz\n" + rows(fullwidth("ab c"))},
        {"with the options", {"-k", "-c", "-w", "10", "--show-fonts", "ab"},
         "almost\n" + rows("ab ", 3) + "\ncover\n" + rows("ab ", 3) + "\nt\n" + rows("ab ", 3) +
             "\nz\n" + rows("ab ", 3)},
    };
    // The expected text has a line with the font's name, then its banner, and an empty line
    // between one font and the next but none after the last. In the last row a banner of 3 columns
    // is centred in 10, and half of the 7 left over is rounded down to 3 blanks.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"-d", dir};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = tvl(args);
        EXPECT_EQ(r.status, 1);  // bad.tvg was skipped
        EXPECT_EQ(r.out, c.want);
        EXPECT_EQ(r.err, skipped);
    }
}

// Colour applies to every font's banner; a document format, which would
// make one document per font, is refused.
TEST_F(FontDir, ShowFontsInColourButNotAsDocuments)
{
    Outcome r = tvl({"-d", dir, "--color=always", "--colors=fire", "--show-fonts", "ab"});
    EXPECT_EQ(r.status, 1);  // bad.tvg was skipped
    // rfind with position 0 tests whether the output begins with this text. The name line comes
    // out plain, with no colour sequence in front of it.
    EXPECT_EQ(r.out.rfind("almost\n", 0), 0u) << r.out;
    // The beginning of the sequence that sets a foreground colour from the terminal's palette of
    // 256.
    EXPECT_NE(r.out.find("\x1b[38;5;"), std::string::npos) << r.out;
    // The three options choose a document format in different ways, but the refusal is worded the
    // same, and it comes before anything is printed.
    for (const char *format : {"--svg", "--html", "--format=html-fragment"}) {
        SCOPED_TRACE(format);
        r = tvl({"-d", dir, format, "--show-fonts"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tvl: --show-fonts shows the fonts as text; it takes no HTML or SVG format\n");
    }
}

// An ignored SIGCHLD survives exec, and would let the system reap each
// banner's child before tvl learns how it ended.
TEST_F(FontDir, ShowFontsWithChildSignalsIgnored)
{
    const std::vector<std::string> args = {"-d", dir, "--show-fonts", "ab"};
    // The same command with the usual signal setting serves as the measure. Its status is 1
    // because of bad.tvg, so the statuses are compared with each other and not with 0.
    Outcome want = tvl(args);
    // Python ignores the signal and then replaces itself with tvl, which starts with the signal
    // already ignored. After -c, sys.argv[0] is "-c", so sys.argv[1] is the program and
    // sys.argv[1:] is its whole argument vector.
    std::vector<std::string> wrapped = {
        "env", "python3", "-c",
        "import os, signal, sys; signal.signal(signal.SIGCHLD, signal.SIG_IGN); os.execv(sys.argv[1], sys.argv[1:])",
        TVL_PROGRAM};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    Outcome r = runprogram("/usr/bin/env", wrapped, dir, dir);
    EXPECT_EQ(r.status, want.status);
    EXPECT_EQ(r.out, want.out);
    EXPECT_EQ(r.err, want.err);
}

// A font that passes the listing's look at its header but that the engine
// refuses ends its own banner only.
TEST_F(Tool, ShowFontsGoesOnAfterAFontFails)
{
    writefile(dir + "/u.tvg", testfont());
    writefile(dir + "/a.tvg", "tvg2 $ 2 2 4 0 0\n");  // no glyphs at all
    // The control file "gone" does not exist, so all three previews fail, those of the sound fonts
    // t and u included. The names are still printed, with no banner below them, and the error line
    // appears once for each font, which shows that no failure ended the run early.
    Outcome r = tvl({"-d", dir, "-C", "gone", "--show-fonts", "ab"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a\n\nt\n\nu\n");
    EXPECT_EQ(r.err, "tvl: gone: Unable to open control file\n"
                     "tvl: gone: Unable to open control file\n"
                     "tvl: gone: Unable to open control file\n");
}

// ---- A font that is not there ----

TEST_F(Tool, FontNotFoundHints)
{
    for (const char *name : {"big", "bigger", "small"})
        writefile(dir + "/" + name + ".tvg", testfont());
    std::string fontdir = tvl({"-I", "2"}).out;
    // The query prints the directory with a newline, which has to go before the path is used
    // inside a sentence.
    fontdir.pop_back();
    // Close names are suggested, in order of name and regardless of case: bg is near to big, bigg
    // is near to big and bigger. If nothing is close, the hint gives the command that lists the
    // fonts, and it repeats -d only if the user gave one. A name with a slash is taken as a path
    // and gets neither.
    const struct {
        std::vector<std::string> args;
        std::string font, hint;
    } kCases[] = {
        {{"-d", dir, "-f", "bg"}, "bg", "no font bg in " + dir + "; did you mean: big?"},
        {{"-d", dir, "-f", "bigg"}, "bigg", "no font bigg in " + dir + "; did you mean: big, bigger?"},
        {{"-d", dir, "-f", "Small"}, "Small", "no font Small in " + dir + "; did you mean: small?"},
        {{"-d", dir, "-f", "xyz"}, "xyz",
         "no font xyz in " + dir + "; tvl -d " + dir + " --list-fonts lists the fonts there"},
        {{"-f", "qqqqqqq"}, "qqqqqqq",
         "no font qqqqqqq in " + fontdir + "; tvl --list-fonts lists the fonts there"},
        {{"-d", dir + "/none", "-f", "gone"}, "gone",
         "the font directory " + dir + "/none does not exist"},
        {{"-d", dir, "-f", "./no/such"}, "./no/such",
         "a font name with a slash or backslash is a path; there is no file ./no/such.tvg"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.font);
        std::vector<std::string> args = c.args;
        args.push_back("hi");
        Outcome r = tvl(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tvl: " + c.font + ": Unable to open font file\ntvl: " + c.hint + "\n");
    }
    // A font that is found prints no hint, also when it is not a font.
    writefile(dir + "/junk.tvg", "junk\n");
    // The file was found and opened, so the hint about where to look would be of no use; the
    // engine's single line is the whole output.
    Outcome r = tvl({"-d", dir, "-f", "junk", "hi"});
    EXPECT_EQ(r.err, "tvl: junk: Not a Tarvel 2 font file\n");
    // A font directory that is a file.
    r = tvl({"-d", dir + "/junk.tvg", "-f", "x", "hi"});
    EXPECT_EQ(r.err, "tvl: x: Unable to open font file\ntvl: the font directory " + dir +
                         "/junk.tvg is not a directory\n");
}

// The fonts' names before they were named for their family and style, and
// now.
const struct {
    // before must be a name that no font file answers to in the tool's own font directory, and now
    // must be one that opens there, since the test below tries both without -d.
    const char *before, *now;
} kRenamedFonts[] = {
    {"mini", "tiny"},
    {"script", "cursive"},
    {"banner", "pixel"},
    {"block", "pixel-solid"},
    {"shadow", "pixel-shadow"},
    {"outline", "pixel-outline"},
    {"big", "pixel-round"},
    {"digital", "pixel-segments"},
    {"slant", "pixel-italic"},
    {"fixed", "terminal-fixed"},
};

// An old name fails as any missing font does, no font answering to it,
// and the second line gives the name the font has now, which opens.
TEST_F(Tool, OldFontNameFailsAndNamesTheNewOne)
{
    std::string fontdir = tvl({"-I", "2"}).out;
    fontdir.pop_back();
    for (const auto &f : kRenamedFonts) {
        SCOPED_TRACE(f.before);
        // Asking with the suffix must give the same two lines, because the suffix is cut off
        // before the name is looked up and quoted.
        for (const std::string &asked : {std::string(f.before), std::string(f.before) + ".tvg"}) {
            Outcome r = tvl({"-f", asked, "hi"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "tvl: " + std::string(f.before) + ": Unable to open font file\ntvl: no font " +
                                 f.before + " in " + fontdir + "; it is called " + f.now + " now\n");
        }
        Outcome now = tvl({"-f", f.now, "hi"});
        EXPECT_EQ(now.status, 0) << now.err;
        EXPECT_NE(now.out, "");
    }
}

// The new name is given only where the font directory holds it; a font of
// one's own under an old name is that font.
TEST_F(Tool, OldFontNameHintNeedsTheNewFontThere)
{
    // The steps build on one another, and the directory keeps what the earlier ones added. At
    // first pixel is not there, so the message falls back to the command that lists the fonts.
    Outcome r = tvl({"-d", dir, "-f", "banner", "hi"});
    EXPECT_EQ(r.err, "tvl: banner: Unable to open font file\ntvl: no font banner in " + dir + "; tvl -d " +
                         dir + " --list-fonts lists the fonts there\n");
    // With the new font in the same directory the hint may name it, though the request for the old
    // name still fails.
    writefile(dir + "/pixel.tvg", testfont());
    r = tvl({"-d", dir, "-f", "banner", "hi"});
    EXPECT_EQ(r.err, "tvl: banner: Unable to open font file\ntvl: no font banner in " + dir +
                         "; it is called pixel now\n");
    // A directory has the right name but cannot be loaded as a font, so mini must not be said to
    // be called tiny now.
    std::filesystem::create_directory(dir + "/tiny.tvg");
    r = tvl({"-d", dir, "-f", "mini", "hi"});
    EXPECT_EQ(r.err, "tvl: mini: Unable to open font file\ntvl: no font mini in " + dir +
                         "; tvl -d " + dir + " --list-fonts lists the fonts there\n");
    // pixel.tvg is still there, yet a file under the old name is used without a word about the new
    // one: the renaming matters only after a failed open.
    writefile(dir + "/banner.tvg", testfont());
    r = tvl({"-d", dir, "-f", "banner", "hi"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, render({"hi"}));
}

// A font or control file that is there but cannot be used keeps the
// engine's line, and the next one says what stands there: never "there is
// no file". An empty font name is refused as such.
TEST_F(Tool, OpenFailureHintNamesTheCause)
{
    writefile(dir + "/t.tvg", testfont());
    std::filesystem::create_directory(dir + "/d.tvg");
    std::filesystem::create_directory(dir + "/d.tvc");
    // No process writes to these FIFOs. An ordinary open for reading would wait for a writer, so a
    // tool that opened them before looking at their type would hang this test instead of failing
    // it.
    ASSERT_EQ(mkfifo((dir + "/q.tvg").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir + "/q.tvc").c_str(), 0600), 0);
    // The check has to follow the link: the link itself is in the font directory, while what it
    // leads to is a device.
    std::filesystem::create_symlink("/dev/null", dir + "/null.tvg");
    // When the first of two control files fails, the second is not mentioned even though it would
    // fail as well. /dev/null/x cannot exist, as /dev/null is no directory, and such a missing
    // control file gets no second line. The name ".tvg" becomes empty once its suffix is cut and
    // is refused like an empty one.
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string err;
    } kCases[] = {
        {"font that is a directory", {"-d", dir, "-f", "d"},
         "tvl: d: Unable to open font file\ntvl: " + dir + "/d.tvg is a directory\n"},
        {"font given by a path, a directory", {"-f", dir + "/d"},
         "tvl: " + dir + "/d: Unable to open font file\ntvl: " + dir + "/d.tvg is a directory\n"},
        {"font that is a FIFO", {"-d", dir, "-f", "q"},
         "tvl: q: Unable to open font file\ntvl: " + dir + "/q.tvg is not a regular file\n"},
        {"a device", {"-d", dir, "-f", "null"},
         "tvl: null: Unable to open font file\ntvl: " + dir + "/null.tvg is not a regular file\n"},
        {"control file that is a directory", {"-d", dir, "-f", "t", "-C", "d"},
         "tvl: d: Unable to open control file\ntvl: " + dir + "/d.tvc is a directory\n"},
        {"control file that is a FIFO", {"-d", dir, "-f", "t", "-C", "q"},
         "tvl: q: Unable to open control file\ntvl: " + dir + "/q.tvc is not a regular file\n"},
        {"the first of two control files fails", {"-d", dir, "-f", "t", "-C", "/dev/null/x", "-C", "d"},
         "tvl: /dev/null/x: Unable to open control file\n"},
        {"control file not there", {"-d", dir, "-f", "t", "-C", "none"},
         "tvl: none: Unable to open control file\n"},
        {"empty font name", {"-d", dir, "-f", ""}, "tvl: font name is empty\n"},
        {"a font name that is only the suffix", {"-d", dir, "-f", ".tvg"},
         "tvl: font name is empty\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.push_back("hi");
        Outcome r = tvl(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// A file that may not be read, or lies in a directory that may not be
// searched, is named with the system's reason. Run as another user when
// this one is root, whom no permission stops.
TEST_F(Tool, OpenFailureHintNamesAMissingPermission)
{
    // The command put in front of tvl to change the user. It stays empty when the test does not
    // run as root, and the tool is then started directly.
    std::vector<std::string> as;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "root, and no setpriv to drop the privilege";
        as = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    // The directory was made for its owner alone. Another user has to be able to pass through it,
    // or each case would fail at the directory and not at the file it is about.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    writefile(dir + "/locked.tvg", testfont());
    writefile(dir + "/locked.tvc", "t a-z A\n");
    writefile(dir + "/t.tvg", testfont());
    ASSERT_EQ(chmod((dir + "/locked.tvg").c_str(), 0), 0);
    ASSERT_EQ(chmod((dir + "/locked.tvc").c_str(), 0), 0);
    // Made readable on purpose, whatever the umask: the control-file case needs a font that the
    // other user can open, so that the control file is what fails.
    ASSERT_EQ(chmod((dir + "/t.tvg").c_str(), 0644), 0);
    std::filesystem::create_directory(dir + "/closed");
    writefile(dir + "/closed/x.tvg", testfont());
    ASSERT_EQ(chmod((dir + "/closed").c_str(), 0700), 0);
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string err;
    } kCases[] = {
        {"unreadable font", {"-d", dir, "-f", "locked"},
         "tvl: locked: Unable to open font file\ntvl: " + dir + "/locked.tvg: Permission denied\n"},
        {"unreadable control file", {"-d", dir, "-f", "t", "-C", "locked"},
         "tvl: locked: Unable to open control file\ntvl: " + dir + "/locked.tvc: Permission denied\n"},
        {"a directory that may not be searched", {"-d", dir + "/closed", "-f", "x"},
         "tvl: x: Unable to open font file\ntvl: " + dir + "/closed/x.tvg: Permission denied\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = as;
        args.push_back(TVL_PROGRAM);
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("hi");
        // The first word of the assembled command is the program to start, setpriv or tvl itself,
        // and the rest are its arguments. It is copied before the erase, which moves the other
        // words down.
        const std::string program = args[0];
        args.erase(args.begin());
        Outcome r = runprogram(program, args, dir, "/");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// ---- -t ----

// tvl with args and standard output on a pseudo-terminal of the given
// width; what it printed, with the terminal's CRs taken out.
std::string onterminal(const std::vector<std::string> &args, int columns)
{
    int master, slave;
    struct winsize ws = {};
    ws.ws_col = (unsigned short)columns;
    ws.ws_row = 30;
    // The failure comes back as text, so the caller's comparison fails and shows the reason.
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
        return "openpty failed";
    std::vector<std::string> words = {TVL_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> env = environmentwith("C");
    std::vector<char *> argv = pointers(words), envp = pointers(env);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Just the standard output is put on the terminal. The other streams are those of the test
    // itself, so callers pass their text as words and do not rely on input.
    posix_spawn_file_actions_adddup2(&fa, slave, 1);
    posix_spawn_file_actions_addclose(&fa, master);
    pid_t pid;
    int rc = posix_spawn(&pid, TVL_PROGRAM, &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent's copy of the terminal side has to be closed. While it stays open the terminal
    // still counts as in use, and the reading below would wait for more output after the child has
    // ended.
    close(slave);
    std::string out;
    char buf[256];
    // When the child has ended and its side is closed, read returns 0 or, on Linux, fails with
    // EIO; both end the loop. If nothing was started, the loop is not entered at all.
    for (ssize_t n; rc == 0 && (n = read(master, buf, sizeof buf)) > 0;)
        out.append(buf, (size_t)n);
    close(master);
    // Collects the ended child so that it does not stay behind as a zombie. This comes after the
    // reading: a child with much to print could otherwise block on a full terminal buffer while
    // the parent waits for it.
    if (rc == 0)
        waitpid(pid, nullptr, 0);
    // A terminal turns each newline into CR LF on output. Without the CRs the text can be compared
    // with what rows builds.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
}

TEST_F(Tool, TerminalWidth)
{
    // -t comes after -w and replaces it, so the terminal's 100 columns win over the 20.
    EXPECT_EQ(onterminal({"-w", "20", "-t", "-I", "4"}, 100), "100\n");
}

TEST_F(Tool, TerminalWidthFallsBackOnColumns)
{
    // COLUMNS counts when it is a positive number. With 0, -5, "wide", an empty value or none at
    // all, -t changes nothing and the 33 from -w stays. In "-t -w 30" the later option wins, and
    // the variable's 44 gives way to 30.
    const struct {
        const char *columns;  // null: not set
        std::vector<std::string> args;
        std::string want;
    } kCases[] = {
        {"44", {"-t", "-I", "4"}, "44\n"},
        {"44", {"--terminal-width", "-I", "4"}, "44\n"},
        {"44", {"-I", "4"}, "80\n"},  // only -t reads it
        {"44", {"-t", "-w", "30", "-I", "4"}, "30\n"},  // in the order given
        {"0", {"-w", "33", "-t", "-I", "4"}, "33\n"},
        {"-5", {"-w", "33", "-t", "-I", "4"}, "33\n"},
        {"wide", {"-w", "33", "-t", "-I", "4"}, "33\n"},
        {"", {"-w", "33", "-t", "-I", "4"}, "33\n"},
        {nullptr, {"-w", "33", "-t", "-I", "4"}, "33\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.columns ? c.columns : "(unset)");
        // Changes the environment of the test process, from which the child's is made. An empty
        // value and an unset variable are separate cases, hence the null pointer for the latter.
        if (c.columns != nullptr)
            setenv("COLUMNS", c.columns, 1);
        else
            unsetenv("COLUMNS");
        Outcome r = tvl(c.args);
        EXPECT_EQ(r.out, c.want);
    }
    // The terminal's own width comes first.
    setenv("COLUMNS", "44", 1);
    EXPECT_EQ(onterminal({"-t", "-I", "4"}, 100), "100\n");
    EXPECT_EQ(onterminal({"-I", "4"}, 100), "80\n");
    // The banner wraps at that width.
    std::string font = "-d" + dir;
    // The whole text needs 10 columns at full width and "a b " needs 4, so on 6 columns the banner
    // breaks at the space. The directory is joined to its letter, which makes it a single word.
    EXPECT_EQ(onterminal({font, "-f", "t", "-t", "ab", "cd"}, 6), rows("a b ") + rows("c d "));
    unsetenv("COLUMNS");
}


// ---- Shell completion ----

// The bash completion function run on a command line whose last word is
// being completed; what it offers, sorted, one per line.
TEST_F(Tool, BashCompletionOffersOptionsAndFonts)
{
    if (access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "no bash";
    for (const char *name : {"big", "bigger"})
        writefile(dir + "/" + name + ".tvg", testfont());
    writefile(dir + "/up.tvc", "t a-z A\n");
    writefile(dir + "/notes.txt", "");
    const std::string script = TVL_SOURCE_DIR "/tvl/completion/tvl.bash";
    // Bash usually splits a word at '=' before it calls a completion function, so "--font=t"
    // arrives as three words and the offers are bare names. Where it arrives as one word, the
    // offers must repeat "--font=", or bash would replace the option along with its value. The row
    // "-w --" expects nothing, since the word there is the value of -w.
    const struct {
        const char *what;
        std::vector<std::string> words;  // the last is being completed
        std::string want;
    } kCases[] = {
        {"fonts of -d", {"tvl", "-d", dir, "-f", ""}, "big\nbigger\nt\n"},
        {"a prefix", {"tvl", "--font-dir", dir, "--font", "b"}, "big\nbigger\n"},
        {"--font= in one word", {"tvl", "--font-dir=" + dir, "--font=bi"}, "--font=big\n--font=bigger\n"},
        {"--font= split at the =", {"tvl", "-d", dir, "--font", "=", "t"}, "t\n"},
        {"right after the =", {"tvl", "-d" + dir, "--font", "="}, "big\nbigger\nt\n"},
        {"the default directory", {TVL_PROGRAM, "-f", "stan"}, "standard\n"},
        {"control files", {"tvl", "-d", dir, "-C", ""}, "up\n"},
        {"long options", {"tvl", "--fo"},
         "--font-dir=\n--font-direction\n--font-justify\n--font-layout\n--font=\n--format=\n"},
        {"output values", {"tvl", "--format", "h"}, "html\nhtml-fragment\n"},
        {"a value after its option", {"tvl", "--colors", "fire", "-d", dir, "-f", "bi"}, "big\nbigger\n"},
        {"--color= in one word", {"tvl", "--color=al"}, "--color=always\n"},
        {"character sets", {"tvl", "--charset", "a"}, "ascii\nauto\n"},
        {"--charset= in one word", {"tvl", "--charset=u"}, "--charset=unicode\n"},
        {"after other options", {"tvl", "-c", "-w", "30", "--ke"}, "--kerning\n"},
        {"a value is not an option", {"tvl", "-w", "--"}, ""},
        {"nothing in the message", {"tvl", "-c", "hello", "--ke"}, ""},
        {"nothing after --", {"tvl", "--", "--ke"}, ""},
    };
    // Plays the part of bash: it loads the script, takes the remaining arguments as the words of
    // the line and points COMP_CWORD at the last of them. The arithmetic test keeps printf from
    // printing an empty line when there are no offers. Sorting in the C locale fixes the order,
    // with '-' before '=', so "--font-dir=" comes before "--font=".
    auto complete = [&](const std::vector<std::string> &words) {
        std::vector<std::string> args = {"-c",
            "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _tvl;"
            " ((${#COMPREPLY[@]})) && printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort",
            "bash", script};
        args.insert(args.end(), words.begin(), words.end());
        Outcome r = runprogram("/bin/bash", args, dir, dir);
        EXPECT_EQ(r.err, "");
        return r.out;
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(complete(c.words), c.want);
    }
    // Every long option of the help is offered, bare or with its "=".
    const std::string all = "\n" + complete({"tvl", "--"});
    for (const char *name : kLongOptions)
        EXPECT_TRUE(all.find("\n--" + std::string(name) + "\n") != std::string::npos ||
                    all.find("\n--" + std::string(name) + "=\n") != std::string::npos)
            << name;
}

// The fish completion, run by fish on a command line whose last word is
// being completed; what it offers (without the descriptions), sorted.
TEST_F(Tool, FishCompletionOffersOptionsAndFonts)
{
    const char *fish = access("/usr/bin/fish", X_OK) == 0 ? "/usr/bin/fish"
                       : access("/bin/fish", X_OK) == 0   ? "/bin/fish"
                                                          : nullptr;
    if (fish == nullptr)
        GTEST_SKIP() << "no fish";
    for (const char *name : {"big", "bigger"})
        writefile(dir + "/" + name + ".tvg", testfont());
    writefile(dir + "/up.tvc", "t a-z A\n");
    writefile(dir + "/notes.txt", "");
    const std::string script = TVL_SOURCE_DIR "/tvl/completion/tvl.fish";
    // Fish gets the line as one string and splits it itself. A blank at the end therefore matters:
    // it says that a new, still empty word is being completed. Unlike the bash function, the
    // offers for options with a value come without '='.
    const struct {
        const char *what;
        std::string line; // up to the cursor
        std::string want;
    } kCases[] = {
        {"fonts of -d", "tvl -d " + dir + " -f ", "big\nbigger\nt\n"},
        {"a prefix", "tvl --font-dir " + dir + " --font b", "big\nbigger\n"},
        {"--font= in one word", "tvl --font-dir=" + dir + " --font=bi", "--font=big\n--font=bigger\n"},
        {"-d joined to its value", "tvl -d" + dir + " -f t", "t\n"},
        {"the default directory", std::string(TVL_PROGRAM) + " -f stan", "standard\n"},
        {"control files", "tvl -d " + dir + " -C ", "up\n"},
        {"long options", "tvl --fo",
         "--font\n--font-dir\n--font-direction\n--font-justify\n--font-layout\n--format\n"},
        {"output values", "tvl --format h", "html\nhtml-fragment\n"},
        {"charset values", "tvl --charset=", "--charset=ascii\n--charset=auto\n--charset=unicode\n"},
        {"a value after its option", "tvl --colors fire -d " + dir + " -f bi", "big\nbigger\n"},
        {"--color= in one word", "tvl --color=al", "--color=always\n"},
        {"after other options", "tvl -c -w 30 --ke", "--kerning\n"},
        {"nothing in the message", "tvl -c hello --ke", ""},
        {"nothing after --", "tvl -- --ke", ""},
    };
    auto complete = [&](const std::string &line) {
        // The user's own configuration is kept out, so that it cannot add offers. The script and
        // the line are passed as arguments and need no quoting; cut keeps the part before the TAB,
        // behind which fish prints the description.
        Outcome r = runprogram(fish, {"--no-config", "-c",
                                      "source $argv[1]; complete -C$argv[2] | cut -f1 | LC_ALL=C sort",
                                      script, line},
                               dir, dir);
        EXPECT_EQ(r.err, "");
        return r.out;
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(complete(c.line), c.want);
    }
    // Every long option of the help is offered, and the two of the text's
    // form.
    const std::string all = "\n" + complete("tvl --");
    for (const char *name : kLongOptions)
        EXPECT_NE(all.find("\n--" + std::string(name) + "\n"), std::string::npos) << name;
    for (const char *name : {"charset", "trim"})
        EXPECT_NE(all.find("\n--" + std::string(name) + "\n"), std::string::npos) << name;
}

TEST(Completion, ZshScriptParses)
{
    if (access("/usr/bin/zsh", X_OK) != 0 && access("/bin/zsh", X_OK) != 0)
        GTEST_SKIP() << "no zsh";
    std::string tmp = testing::TempDir();
    // With -n zsh reads the script and checks its syntax without running it, so this test shows
    // that the file parses and not what it offers.
    Outcome r = runprogram(access("/usr/bin/zsh", X_OK) == 0 ? "/usr/bin/zsh" : "/bin/zsh",
                           {"-n", TVL_SOURCE_DIR "/tvl/completion/_tvl"}, tmp, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
}


// ---- The manual page ----

TEST(ManualPage, FormatsWithoutWarningsAndNamesEveryLongOption)
{
    const std::string page = TVL_SOURCE_DIR "/tvl/tvl.1";
    std::string tmp = testing::TempDir();
    if (access("/usr/bin/man", X_OK) != 0 || access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "no man";
    // The fixed width makes the line breaks independent of the terminal. The warnings of the
    // formatter go to standard error, which must stay empty, and the path is passed as $1 so that
    // the shell does not interpret it.
    Outcome r = runprogram("/bin/bash", {"-c", "MANWIDTH=80 man --warnings -l \"$1\"", "bash", page},
                           tmp, tmp);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char *name : kLongOptions)
        EXPECT_NE(r.out.find(std::string("--") + name), std::string::npos) << name;
    // A heading starts in the first column and stands alone on its line; the newlines on both
    // sides keep a mention in running text from counting.
    for (const char *section : {"ENVIRONMENT", "FILES", "EXIT STATUS", "SEE ALSO"})
        EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    for (const char *variable : {"LANG", "LC_ALL", "LC_CTYPE", "COLUMNS", "TMPDIR"})
        EXPECT_NE(r.out.find(variable), std::string::npos) << variable;
}

} // namespace
