// fontoptions.h: the options of the font written that both converters'
// programs take, read into the writer's Options (bdf2tvg.h): --style,
// --char, --range, --title and --comment, each with a value. A program
// splits its own command line, hands these options here one by one, and
// checks them together once the line is read. A bad value is thrown as
// UsageError, whose text the program prints after its name.
#ifndef BDF2TVG_FONTOPTIONS_H
#define BDF2TVG_FONTOPTIONS_H

#include <string>

#include "bdf2tvg.h"

// A command line that asks for something impossible; what says what, in
// one line without the program's name.
struct UsageError {
    std::string what;
};

// Whether arg (the option's name, without "=value") is one of the
// options of the font; each of them takes a value.
bool isfontoption(const std::string &arg);

// Takes the value of the option arg, one of the options of the font, into
// opt: a later --style, --char or --title replaces an earlier one, and each
// --range and --comment adds to those before. Throws UsageError for a
// value the option does not take.
void setfontoption(const std::string &arg, const std::string &value, Options &opt);

// Checks what the options ask for together, once all are read: no title
// or comment line may read as the font's palette line, and the fill
// character must not be one the style draws with. Throws UsageError.
void checkfontoptions(const Options &opt);

// The ranges as the font records its options: " --range 0xA-0xB" for
// each, in the order given; empty without any.
std::string rangesused(const Options &opt);

#endif
