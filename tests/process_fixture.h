// process_fixture.h: what the tests of whole programs share: running a
// program as a child with its own input, locale and working directory, and
// zip archives made on the fly.
#ifndef TVL_TESTS_PROCESS_FIXTURE_H
#define TVL_TESTS_PROCESS_FIXTURE_H

#include <string>
#include <vector>

struct Outcome {
    int status; // exit status, or -1 when it did not exit
    std::string out, err;
};

std::string readfile(const std::string &path);
void writefile(const std::string &path, const std::string &text);

// Runs program with args (argument 0 is the program's path), standard input
// from input, LC_ALL=locale and the working directory cwd. Scratch files go
// to scratchdir.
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
