// fuzz_support.cpp: scratch files, the zlib oracle, a silent standard
// output, failed checks and the sanitizer defaults of every fuzz target.
#include "fuzz_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// Built into every target, so a plain run needs no environment:
// - a request above 512 MiB returns null instead of stopping the run, so
//   the engine's "Out of memory" path is taken as on a host whose memory
//   ran out (the settings fuzz_font tries ask for such blocks on purpose);
// - every byte the tests read is checked, and leaks are reported.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=512:detect_leaks=1:"
           "strict_string_checks=1:detect_stack_use_after_return=1";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

namespace {

std::string scratch;

void remove_scratch()
{
    // Only files this process wrote live there; unlinking the names that
    // are there keeps this free of any shell.
    const char *names[] = {"f.tvg", "c.tvc", "z.bin", "in.bin", "fixed.bin"};
    for (const char *name : names)
        unlink((scratch + "/" + name).c_str());
    rmdir(scratch.c_str());
}

}  // namespace

const std::string &fuzz_dir()
{
    if (scratch.empty()) {
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        std::string templ = base + "/tvl-fuzz-XXXXXX";
        char *made = mkdtemp(&templ[0]);
        if (made == nullptr) {
            perror("mkdtemp");
            abort();
        }
        scratch = made;
        atexit(remove_scratch);
    }
    return scratch;
}

std::string fuzz_write(const char *name, const uint8_t *data, size_t size)
{
    std::string path = fuzz_dir() + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr || (size > 0 && fwrite(data, 1, size, f) != size) || fclose(f) != 0) {
        perror(path.c_str());
        abort();
    }
    return path;
}

int fuzz_zlib_inflate(const uint8_t *data, size_t n, size_t cap, std::vector<uint8_t> *out,
                      size_t *left)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK)
        abort();
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = (uInt)n;
    int ret;
    static unsigned char buf[65536];
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        ret = inflate(&z, Z_NO_FLUSH);
        out->insert(out->end(), buf, buf + (sizeof buf - z.avail_out));
    } while (ret == Z_OK && out->size() < cap && (z.avail_in > 0 || z.avail_out == 0));
    *left = z.avail_in;
    inflateEnd(&z);
    return ret == Z_BUF_ERROR ? Z_OK : ret;
}

int fuzz_stdout_to_null()
{
    return freopen("/dev/null", "w", stdout) == nullptr ? 1 : 0;
}

void fuzz_fail(const char *file, int line, const char *what)
{
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    abort();
}
