// cpu_flags.h: the kernel's list of the CPU's features (the "flags" line of
// /proc/cpuinfo), an independent witness for the library's own run-time
// checks of what the CPU can do. Empty when there is no such line.
#ifndef TVL_TESTS_CPU_FLAGS_H
#define TVL_TESTS_CPU_FLAGS_H

#include <fstream>
#include <set>
#include <sstream>
#include <string>

inline std::set<std::string> kernelcpuflags()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    std::set<std::string> flags;
    std::istringstream words(line);
    for (std::string w; words >> w;)
        if (w != "flags" && w != ":")
            flags.insert(w);
    return flags;
}

#endif
