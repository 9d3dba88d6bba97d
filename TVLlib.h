// TVLlib.h: the banner engine.
//
// A host drives the engine in one order: tvl_init; assign settings;
// readcontrolfiles; readfont; linealloc; any number of tvl_puts / tvl_putchar;
// tvl_flush for the pending line. State lives in process-wide variables, so
// the engine renders one banner stream at a time and is not reentrant.
//
// Every failure the engine does not absorb is fatal: one line
// "myname: ..." on standard error and exit status 1, unless a host that
// renders many times runs its steps under tvl_guarded, which gets the
// message back instead. Malformed data inside a readable font or control
// file is never an error; it is read as far as it goes. A file that cannot
// be read as it was stored (a damaged or unreadable zip member, a read
// error) is: its bytes cannot be trusted.
//
// Fonts once read stay loaded in a small cache (readfont), which owns their
// glyph stores and the comment lines kept for the host
// (fontcommentprefix); everything else the engine allocates lives until
// the process ends or a host's tvl_release.
#ifndef TVL_TVLLIB_H
#define TVL_TVLLIB_H

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include "zipio.h"

typedef int64_t inchr; // a character code: bytes, multi-byte codes, mapped codes
typedef char outchr;   // one column of a glyph row or an output row

// One glyph: charheight rows, each a NUL-terminated string of its exact
// length. The node, its row pointers (thechar) and its rows belong to the
// store of the font read. The list is newest first, so a later definition
// wins.
typedef struct fc {
    inchr ord;
    outchr **thechar;
    struct fc *next;
} fcharnode;

// One control file to read; the name is borrowed, never freed.
typedef struct cfn {
    const char *thename;
    struct cfn *next;
} cfnamenode;

// One control-file command: a mapping (thecommand 1) adds offset to codes in
// rangelo..rangehi; a freeze node (thecommand 0) starts a new stage.
typedef struct cm {
    int thecommand;
    inchr rangelo;
    inchr rangehi;
    inchr offset;
    struct cm *next;
} comnode;

// ---- The values of the mode settings ----
// Layout bits of smushmode and of a font's full layout value: neither
// SM_KERN nor SM_SMUSH is full width; the rule bits count only with SM_SMUSH.
enum {
    SM_EQUAL = 1,      // equal characters merge
    SM_LOWLINE = 2,    // an underscore yields to a border character
    SM_HIERARCHY = 4,  // the higher class wins
    SM_PAIR = 8,       // opposite brackets become a vertical bar
    SM_BIGX = 16,      // / \ > < pairs become | Y X
    SM_HARDBLANK = 32, // two hardblanks merge
    SM_RULES = 63,     // all six rule bits
    SM_KERN = 64,
    SM_SMUSH = 128,
};
// How readfont treats smushmode (smushoverride).
enum {
    SMUSHOVERRIDE_FONT = 0, // the font's layout replaces it
    SMUSHOVERRIDE_KEEP = 1, // it stays as the host set it (so does any other value but 2)
    SMUSHOVERRIDE_ADD = 2,  // the font's layout bits are or-ed into it
};
// Where a row stands in the output width (justification).
enum {
    JUSTIFY_UNSET = -1, // readfont derives it from the print direction
    JUSTIFY_LEFT = 0,
    JUSTIFY_CENTER = 1,
    JUSTIFY_RIGHT = 2,
};
// How getinchr decodes its bytes (multibyte); any other value reads nothing.
enum {
    MULTIBYTE_ISO2022 = 0,      // ISO 2022 sets and shifts (control command 'g')
    MULTIBYTE_DOUBLEBYTE = 1,   // lead bytes 0x80..0x9F and 0xE0..0xEF (command 'b')
    MULTIBYTE_UTF8 = 2,         // command 'u'
    MULTIBYTE_HZ = 3,           // "~{" .. "~}" sections (command 'h')
    MULTIBYTE_DOUBLEBYTE_J = 4, // decodes as MULTIBYTE_DOUBLEBYTE (command 'j')
};

// ---- Settings: a host may assign them between tvl_init and readfont ----
extern const char *fontdirname; // where TVLopen looks first ("fonts")
extern const char *fontname;    // font to load, without ".tvg" ("standard")
extern int outputwidth;         // output columns; <= 1: rows are not limited (80)
extern int outlinelenlimit;     // widest line that may be assembled (79)
extern int justification;       // a JUSTIFY_ value
extern int right2left;          // -1 unset, 0 left to right, 1 right to left
extern int smushoverride;       // a SMUSHOVERRIDE_ value
extern int smushmode;           // layout bits SM_
extern int cmdinput;            // 0 read standard input, else the argument words
extern int multibyte;           // input decoding mode, a MULTIBYTE_ value; control files set it too
extern cfnamenode *cfilelist;     // control files to read, in order
extern cfnamenode **cfilelistend; // where the next name node is hooked in
extern int deutschflag;         // read by no engine operation; for hosts
extern int paragraphflag;       // read by no engine operation; for hosts

// ---- Host hooks: where the engine's bytes come from and go ----
// Where the printed rows go. Every byte that rendering prints passes
// through the sink, in pieces (a row's justification spaces, then the row
// and its '\n').
typedef void (*tvl_sink)(const char *bytes, size_t length);
// Where the reader takes its bytes when cmdinput is 0: the next byte 0..255,
// or -1 at the end.
typedef int (*tvl_source)(void);
// What the search for a font or control file found (TVLopen, readfont,
// readcontrol), as the openfailed hook sees it: where the name led, and
// why no stream came of it.
enum {
    TVL_FOUND_FILE,         // path stands; opening it failed with error
    TVL_FOUND_NOTHING,      // no place has the file: the name is not there
    TVL_FOUND_UNREACHABLE,  // no place has it, and path could not be looked at (error says why)
};
struct tvl_found {
    const char *name;    // the name looked for, as the reader was given it
    const char *suffix;  // ".tvg" or ".tvc"
    int what;            // a TVL_FOUND_ value
    char *path;          // the place it names (not for TVL_FOUND_NOTHING); the engine's
    struct stat st;      // TVL_FOUND_FILE: the status of path, taken by the search
    int error;           // the errno that tells why (0 when there is none)
};
// Called when a font or control file cannot be opened, once the engine's
// "NAME: Unable to open font file" (or "... control file") is printed,
// or stored for a guarded step, and before the run ends: a host says here
// why, from what the search found (found is valid during the call only).
// Not called for a zip archive refused with a message of its own, nor for
// an empty font name.
typedef void (*tvl_openfailed)(const tvl_found *found);
struct tvl_hooks {
    tvl_sink sink;               // tvl_stdoutsink: standard output
    tvl_source source;           // tvl_stdinsource: standard input
    tvl_openfailed openfailed;   // null: nothing is added
};
// A host sets its hooks once, before or after tvl_init, which leaves them
// alone; tvl_resethooks brings back the defaults.
extern tvl_hooks hosthooks;
void tvl_resethooks(void);
void tvl_stdoutsink(const char *bytes, size_t length); // fwrite to standard output
int tvl_stdinsource(void);      // the next byte of standard input, or -1

// ---- Start-up and fatal errors ----
void tvl_init(int argc, char **argv);  // defaults; records the argument vector
extern const char *myname;      // base name of argv[0]: prefix of fatal messages
extern int Myargc;              // the argument vector tvl_init recorded
extern char **Myargv;
void *myalloc(size_t size);            // never null: out of memory is fatal
// Prints "myname: " + the formatted message on standard error and exits 1.
// While tvl_fatal_jump is armed it stores the formatted message (without the
// prefix, cut to the buffer) in tvl_fatal_message and jumps there instead.
[[noreturn]] void tvl_fatal(const char *format, const char *arg);
// tvl_fatal for a message of two strings, such as a name and a reason.
[[noreturn]] void tvl_fatalwith(const char *format, const char *arg, const char *arg2);
extern jmp_buf *tvl_fatal_jump;        // armed by tvl_guarded; null: fatal exits
extern char tvl_fatal_message[1024];   // the message of the last guarded fatal error
// What kind of failure a fatal error is, for a host that tells its callers
// one from another by more than the message (libtvl's error codes). The
// engine raises each of its fatal errors with its kind, where the failure
// is known; tvl_fatal and tvl_fatalwith raise TVL_FATAL_OTHER.
enum {
    TVL_FATAL_OTHER,            // a host's own failure, such as a failed write
    TVL_FATAL_NO_MEMORY,
    TVL_FATAL_FONT_MISSING,     // a font not found, or found and not opened
    TVL_FATAL_CONTROL_MISSING,  // a control file not found, or found and not opened
    TVL_FATAL_NOT_A_FONT,       // no font, too wide, a malformed palette line
    TVL_FATAL_DAMAGED,          // a file cut short, a zip archive not readable as stored
    TVL_FATAL_BAD_VALUE,        // a setting refused (an empty font name)
    TVL_FATAL_IO,               // a read or write error, a temporary file not written
};
// tvl_fatalwith of a failure of that kind.
[[noreturn]] void tvl_fatalas(int kind, const char *format, const char *arg, const char *arg2);
[[noreturn]] void tvl_nomemory(void);  // "Out of memory", TVL_FATAL_NO_MEMORY
extern int tvl_fatal_kind;             // the kind of the last guarded fatal error

// ---- Rendering more than once in one process ----
// For hosts that render many banners (the embedding library, the fuzz
// targets): each run starts from tvl_reset and runs its steps under
// tvl_guarded, and tvl_release frees what the run built.
void tvl_reset(int argc, char **argv); // tvl_init + all other state of a fresh process; fonts stay cached
// Runs step(arg): 1 when it ran to its end, 0 when a fatal error ended it
// (tvl_fatal_message says why; the streams TVLopen had open are closed).
int tvl_guarded(void (*step)(void *), void *arg);
void tvl_release(void);         // frees the command list and the control-file name nodes

// ---- Control files and mapping ----
void readcontrolfiles(void);               // readcontrol for every name in cfilelist
void readcontrol(const char *controlname); // one file; fatal when it cannot be opened
void addcontrolfile(const char *name);     // a node for name (borrowed) at the end of cfilelist
void clearcfilelist(void);                 // frees the name nodes, not the names
inchr handlemapping(inchr c);              // c through every mapping stage
void resetmappingindex(void);              // after a host changed command nodes in place: the next lookup indexes the list afresh
extern comnode *commandlist;      // mapping commands in file order
extern comnode **commandlistend;  // where the next command node is hooked in
// The character-set state the control files designate and getinchr keeps.
extern inchr gn[4];             // code base of the set designated to G0..G3
extern int gndbl[4];            // nonzero when Gn is a two-byte set
extern int gl;                  // set invoked into GL
extern int gr;                  // set invoked into GR
extern int hzmode;              // nonzero inside a two-byte HZ section
// The decoding of a fresh process: multibyte MULTIBYTE_ISO2022, the sets
// and shifts above as at start-up, no HZ section and no pushed-back code.
// Leaves the control-file list alone.
void resetdecoding(void);

// ---- Files and fonts ----
int hasdirsep(const char *s1);                      // 1 if s1 holds '/' or '\\'
ZFILE *TVLopen(const char *name, const char *suffix); // fontdirname/name+suffix, then name+suffix
int TVLclose(ZFILE *fp);  // closes a stream of TVLopen, tracked or not; Zclose's result
char *myfgets(char *line, int maxlen, ZFILE *fp);   // one line, ends as one LF; null at EOF
bool skiptoeol(ZFILE *fp);  // consumes the rest of the line; false when the stream ended before a line end
void readmagic(ZFILE *fp, char *magic);             // 4 bytes + NUL; EOF reads as 0xFF
// Loads fontname (cached); fatal on failure, an empty name included
// ("font name is empty").
void readfont(void);
void fontcache_clear(void);           // frees every cached font; fcharlist becomes empty
void readfontchar(ZFILE *file, inchr theord);       // one glyph, put at the list head
void getletter(inchr c);                            // makes the glyph of c current
extern char hardblank;          // the font's hardblank
extern int charheight;          // rows per glyph and per line
extern fcharnode *fcharlist;    // the current font's glyphs, newest first (the font cache's)
// Comment lines that a host reads for itself in a font, such as the
// palette that tvl and libtvl show a font's ink with. The engine gives them
// no meaning: the loader keeps, with each font it reads and so in its
// cache, the comment lines that begin with fontcommentprefix, and copies no
// other comment line. A host sets the prefix once, like its hooks: tvl_init
// and tvl_reset leave it alone. Null (at start-up) or empty keeps none. A
// cached font kept under another prefix is read again.
extern const char *fontcommentprefix;
// The kept lines of the current font (readfont): its comment block with
// every line that does not begin with the prefix emptied, and ending after
// the last kept line, so that line n of it is line n + 1 of the font file
// (whose header is line 1). Each line is its bytes without the line end
// (LF, CR LF or a lone CR), then '\n'. Null, with length 0, when no line
// is kept. The font cache's: valid until the next readfont or
// fontcache_clear.
extern const char *fontcomments;
extern size_t fontcommentslength;
extern outchr **currchar;       // rows of the glyph fetched last
extern int currcharwidth;       // its width (length of its first row)
extern int previouscharwidth;   // width of the glyph fetched before it
// The seven codes every font carries after ASCII.
inline constexpr inchr deutsch[7] = {196, 214, 220, 228, 246, 252, 223};
// The required glyphs every font begins with: 32 to 126, then deutsch.
enum { REQUIRED_GLYPHS = 95 + 7 };
inline inchr requiredcode(int i)  // the code of required glyph i, 0 <= i < REQUIRED_GLYPHS
{
    return i < 95 ? 32 + i : deutsch[i - 95];
}
// The longest line of a font the reader keeps whole (the header line, a
// row, a comment), and the widest row a header may declare.
enum { FONT_LINE_LIMIT = 255 };

// ---- Font files as the loader reads them, for hosts that look into fonts ----
// A font's first line as the loader reads it: the magic, then the header
// line (the rest of an over-long one skipped), its fifth byte skipped, the
// hardblank and the numbers. numsread counts the values found: -1 for no
// line at all, 1 with the hardblank, 2 with the height; the baseline after
// it is read but not counted, and each later field counts one. Fields not
// read are 0. cut: the file ended inside the header line, before its line
// end.
struct fontheader {
    char magic[5];    // 4 bytes + NUL; EOF reads as 0xFF
    int numsread;
    char hardblank;
    int charheight, maxlen, smush, cmtlines, ffright2left, smush2;
    bool cut;
};
// One reading of a font file, for the loader and a host's listing.
// walkfont reads a font file from its first byte to its last and hands
// what it finds to the callbacks, so that loading a font and listing it
// can never disagree about what the file holds. A file the loader refuses
// ends the walk with the loader's fatal error, which names the file as
// `name`: a header fault (fontheaderfault), damage of the stream
// (TVLfinish), or a file cut short, "%s: font file is truncated\n":
//   - it ends inside the comment block (fewer line ends than cmtlines);
//   - it ends inside a glyph: after a code line, or after some but not
//     all of a glyph's rows;
//   - its last row ends the file without a line end and without its end
//     mark (the mark of the row before it in the file, or, with no row
//     before it, a mark doubled as a glyph's last row has it), so its text
//     may have been cut; with its end mark it is whole and keeps its text.
// A file that ends where a glyph would begin is whole: the required glyphs
// it does not reach fall back to code 0, as the glyphs of no code do. So
// is one whose last lines there are blank (whitespace only, each with its
// line end): no row of a glyph is blank, so they hold nothing that a cut
// could have lost.
struct fontwalk {
    void *arg;  // handed to every callback
    // Once the header is accepted, with the values as the loader uses them:
    // charheight at least 1, ffright2left and smush2 derived when the
    // header leaves them out. Null: not called.
    void (*begin)(void *arg, const fontheader &fh);
    // The first comment line without its line end, cut at FONT_LINE_LIMIT
    // bytes. Null: the comments are skipped unread.
    void (*comment)(void *arg, const char *line);
    // Each glyph in file order: its code and its charheight rows back to
    // back, each NUL-terminated (size bytes in all), as the loader stores
    // them; valid during the call only. The first glyphs are the required
    // ones, 32 to 126 and then deutsch, as far as the file reaches.
    void (*glyph)(void *arg, inchr code, const char *rows, size_t size);
    // The comment lines that begin with keep (null or empty: none, and kept
    // is not called), whole, as the loader keeps them for fontcomments: handed
    // over once, after begin and before the first glyph, in the layout
    // fontcomments describes (length bytes, valid during the call only).
    // Not called when no line begins with keep.
    const char *keep;
    void (*kept)(void *arg, const char *lines, size_t length);
};
// Walks the font file at path, from its opening to its end, with the
// loader's verdict: a file that cannot be opened is fatal as for readfont
// ("%s: Unable to open font file\n", or the message of a refused zip
// archive), and every message names the file as path. Returns the header
// as begin saw it. A host runs it under tvl_guarded to survive a refusal.
fontheader walkfontfile(const char *path, const fontwalk *walk);

// ---- Rendering ----
void linealloc(void);                  // line buffers for charheight rows; empty line
void clearline(void);                  // empties the line without printing it
int addchar(inchr c);               // 1 placed, 0 does not fit (line unchanged)
outchr smushem(outchr lch, outchr rch);  // merged character, or NUL
int smushamt(void);                      // overlap of the current glyph with the line
void tvl_putchar(inchr c);          // one code, with word wrapping
void tvl_puts(const char *string);  // each byte, mapped, through tvl_putchar
void splitline(void);               // prints up to the last space run, keeps the rest
// The line being assembled, charheight rows. Right to left the rows are
// assembled elsewhere, so that a glyph put in front costs its own width and
// not the line's; they are written here by smushamt and by syncline, and
// tvl_flush prints them from where they are.
extern outchr **outputline;
void syncline(void);            // brings outputline up to the line being assembled
extern int outlinelen;          // its width (length of row 0)
extern inchr *inchrline;        // codes on the line, in the order added
extern int inchrlinelen;        // how many
extern int inchrlinelenlimit;   // outputwidth * 4 + 100

// ---- Output ----
void putstring(const outchr *string); // one row, justified, cut to the width
void tvl_flush(void);               // prints the line and empties it
// Flushes standard output; fatal ("myname: write error: reason") when any
// output to it failed. A program calls it last, before exiting with 0.
// The reason is the errno of the first failed write of tvl_stdoutsink or
// tvl_flushoutput; output printed to stdout another way is only known to
// have failed (EIO).
void tvl_checkoutput(void);
// Flushes standard output, keeping the errno of a failure as a failed
// write of tvl_stdoutsink keeps it.
void tvl_flushoutput(void);
// The errno of the first write or flush of standard output that failed
// (tvl_stdoutsink, tvl_flushoutput); 0 while none did.
int tvl_outputerror(void);

// ---- Input ----
int Agetchar(void);            // next input byte 0..255, or -1
inchr getinchr(void);          // next code under the current mode, or -1
// Nonzero when the code getinchr returned last is the replacement code 0
// for bytes that could not be decoded, rather than a decoded code 0.
extern int inchrreplaced;
// Pushes c back for the next getinchr, which gives it with the
// inchrreplaced of the code getinchr returned last (the one pushed back, as
// a reader pushes back what it read); returns c.
inchr ungetinchr(inchr c);
extern inchr getinchr_buffer;   // one pushed-back input character
extern int getinchr_flag;       // nonzero while getinchr_buffer holds one

// ---- Usage and information ----
void printusage(FILE *out);    // the usage lines
void printinfo(int infonum);   // information item infonum (version, font directory...) on standard output
int suffixcmp(const char *s1, const char *s2); // 1 if s1 ends in s2, ASCII case folded

#endif
