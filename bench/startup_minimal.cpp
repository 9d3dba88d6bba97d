// startup_minimal.cpp: the least a C++ program can do, for startup_bench
// to measure tvl's start-up against: print one line and exit. It is built
// and linked as tvl is (the same link options), so that what is left
// between the two is tvl's own work.
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    // One use of the C++ library, so that the program needs it as tvl does
    // and the loader maps it, whatever the linker's as-needed rule says.
    std::string line = argc > 1 ? argv[1] : "Hi";
    std::puts(line.c_str());
    return 0;
}
