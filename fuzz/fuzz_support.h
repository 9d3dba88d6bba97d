// fuzz_support.h: what every fuzz target shares. Inputs that the code
// under test reads as files are written to a scratch directory of the
// process's own (under /dev/shm where there is one, so the disk is never
// touched), and a failed check ends the process the way a sanitizer report
// does, so libFuzzer records the input that caused it.
#ifndef TVL_FUZZ_SUPPORT_H
#define TVL_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// The scratch directory of this process, made on first use and removed at
// exit.
const std::string &fuzz_dir();

// Writes size bytes to fuzz_dir()/name and returns the full path.
std::string fuzz_write(const char *name, const uint8_t *data, size_t size);

// The zlib oracle of the decoding targets: zlib's raw inflate of
// data[0..n-1], appended to *out until the stream ends, zlib refuses the
// data, the input runs out or *out holds at least cap bytes. Returns zlib's
// last result (Z_STREAM_END, Z_DATA_ERROR...), with running out of input
// given as Z_OK; *left gets the input bytes zlib did not use.
int fuzz_zlib_inflate(const uint8_t *data, size_t n, size_t cap, std::vector<uint8_t> *out,
                      size_t *left);

// Sends standard output to /dev/null, for the targets whose code under
// test prints. Returns what LLVMFuzzerInitialize returns: 0, or 1 when
// /dev/null cannot be opened.
int fuzz_stdout_to_null();

// A failed expectation: prints what was expected and aborts.
[[noreturn]] void fuzz_fail(const char *file, int line, const char *what);
#define FUZZ_CHECK(cond) \
    do { \
        if (!(cond)) \
            fuzz_fail(__FILE__, __LINE__, #cond); \
    } while (0)

#endif
