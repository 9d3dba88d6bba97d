// process_fixture.h: what the tests of whole programs share: running a
// program as a child with its own input, locale and working directory, and
// zip archives made on the fly.
#ifndef TVL_TESTS_PROCESS_FIXTURE_H
#define TVL_TESTS_PROCESS_FIXTURE_H

#include <sys/resource.h>

#include <string>
#include <vector>

struct Outcome {
    int status; // exit status, or -1 when it did not exit
    std::string out, err;
};

std::string readfile(const std::string &path);
void writefile(const std::string &path, const std::string &text);

// Where a child's standard output goes: a file read back into Outcome.out,
// /dev/full, nowhere (closed), or a pipe whose reader is gone, with SIGPIPE
// ignored so that the write fails rather than kills.
enum class Output { File, DevFull, Closed, BrokenPipe };

// How a child is started, beyond its program.
struct Launch {
    std::vector<std::string> args;   // after argument 0, the program's path
    std::string input;               // standard input
    std::string locale = "C";        // LC_ALL
    Output output = Output::File;
    std::vector<std::string> env;    // added to the environment
    rlim_t filesize = RLIM_INFINITY; // RLIMIT_FSIZE, with SIGXFSZ ignored so
                                     // that a write beyond it fails
};

// The seconds a child may run: one that blocks is killed by its alarm
// rather than hanging the test, and reported with status -1 and a line
// saying so at the end of err.
const unsigned kChildSeconds = 20;

// Runs program as launch says, in the working directory cwd; scratch files
// (standard input and the captured output) go to scratchdir. A program that
// cannot be started gives status -1 and err saying why.
Outcome runprogram(const std::string &program, const std::string &scratchdir,
                   const std::string &cwd, const Launch &launch);
// The same with args, standard input from input and LC_ALL=locale.
Outcome runprogram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &scratchdir, const std::string &cwd,
                   const std::string &input = "", const std::string &locale = "C");

// The environment of this process without its locale, plus LC_ALL=locale;
// and the argv-style array of pointers into a list of strings.
std::vector<std::string> environmentwith(const std::string &locale);
std::vector<char *> pointers(std::vector<std::string> &strings);

// data as raw DEFLATE at zlib's level 9; empty when zlib fails.
std::string rawdeflate(const std::string &data);

// A zip archive whose one member `name` holds data, compressed with DEFLATE;
// only the local header is written, as nothing after the first member is
// read.
std::string zipped(const std::string &name, const std::string &data);

#endif
