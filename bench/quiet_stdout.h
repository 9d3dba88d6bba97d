// quiet_stdout.h: the engine prints to stdout, and a benchmark that times it
// must not time a terminal. The stream stays open throughout; its
// descriptor 1 is pointed at /dev/null, a capture file or the benchmark's
// own output in turn.
#ifndef TVL_BENCH_QUIET_STDOUT_H
#define TVL_BENCH_QUIET_STDOUT_H

#include "bench_common.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

inline int reportfd = -1;  // the benchmark's own standard output, for its tables
inline int nullfd = -1;

inline void stdoutto(int fd)
{
    std::fflush(stdout);
    if (dup2(fd, STDOUT_FILENO) < 0)
        fail("cannot redirect standard output");
}

// stdout reopened on /dev/null gets the full buffering a redirected tvl
// gets, whatever the benchmark's own output is (a terminal would make it
// line-buffered and cost a write per row).
inline void setupstdout(void)
{
    reportfd = dup(STDOUT_FILENO);
    nullfd = open("/dev/null", O_WRONLY);
    if (reportfd < 0 || nullfd < 0)
        fail("cannot open /dev/null");
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        // Nothing to print the tables to any more.
        std::fprintf(stderr, "bench: cannot reopen standard output\n");
        std::exit(1);
    }
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    stdoutto(reportfd);
}

// Work whose printing goes to /dev/null.
template <class F>
void quietly(F &&work)
{
    stdoutto(nullfd);
    work();
    stdoutto(reportfd);
}

}  // namespace bench

#endif
