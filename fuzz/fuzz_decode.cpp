// fuzz_decode.cpp: the input decoder in every mode.
//
// The first input byte chooses the state a control file could have left
// (gl and gr, inside 0..3 or not, and two-byte sets in G2 and G3); the rest
// is the byte stream. It is decoded to its end on standard input under each
// mode (ISO 2022, double-byte, UTF-8, HZ, the second double-byte mode and
// an unknown mode), with a push-back now and then, and once more as
// command-line words (split at the NUL bytes, which no word can hold). Each
// mode must end within as many codes as there are bytes and give codes in
// its range. UTF-8 must also lose no ASCII byte and make none up: a broken
// sequence ends at the first byte that is not a continuation byte.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_engine.h"
#include "fuzz_support.h"

namespace {

const int kSetNumbers[8] = {0, 1, 2, 3, -49, 7, 200, INT_MIN};

void set_state(uint8_t config, int mode)
{
    multibyte = mode;
    gn[0] = 0;
    gn[1] = 128;
    gn[2] = (inchr)'B' << 16;
    gn[3] = ((inchr)'I' << 16) | 0x80;
    gndbl[0] = gndbl[1] = 0;
    gndbl[2] = (config >> 6) & 1;
    gndbl[3] = (config >> 7) & 1;
    gl = kSetNumbers[config & 7];
    gr = kSetNumbers[(config >> 3) & 7];
    hzmode = 0;
    getinchr_flag = 0;
}

// The range of codes a mode can give, -1 included.
void check_range(int mode, inchr c)
{
    switch (mode) {
    case 1: case 4: FUZZ_CHECK(c >= -1 && c <= 0xEFFF); break;
    case 2: FUZZ_CHECK(c >= -1 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)); break;
    case 3: FUZZ_CHECK(c >= -1 && c <= 0xFFFF); break;
    default: break;
    }
}

// Decodes until -1; more codes than `bytes` means the decoder no longer
// consumes input. Every fifth code is pushed back and must come again.
void decode_all(int mode, size_t bytes)
{
    size_t codes = 0;
    for (;;) {
        inchr c = getinchr();
        check_range(mode, c);
        if (c == -1)
            break;
        FUZZ_CHECK(++codes <= bytes);
        if (codes % 5 == 0) {
            FUZZ_CHECK(ungetinchr(c) == c);
            FUZZ_CHECK(getinchr() == c);
        }
    }
    FUZZ_CHECK(getinchr() == -1);
}

// The codes 1..127 of UTF-8 input are its bytes 1..127, in order (0 is
// both NUL and the replacement code, so it is left out).
void check_utf8_ascii(uint8_t config, const std::string &path, const uint8_t *data, size_t size)
{
    set_state(config, 2);
    if (freopen(path.c_str(), "rb", stdin) == nullptr)
        abort();
    std::string want, got;
    for (size_t i = 0; i < size; i++)
        if (data[i] >= 1 && data[i] <= 127)
            want += (char)data[i];
    for (inchr c = getinchr(); c != -1; c = getinchr())
        if (c >= 1 && c <= 127)
            got += (char)c;
    FUZZ_CHECK(got == want);
}

void decode_stdin(uint8_t config, const std::string &path, size_t bytes)
{
    static const int modes[] = {0, 1, 2, 3, 4};
    for (int mode : modes) {
        set_state(config, mode);
        if (freopen(path.c_str(), "rb", stdin) == nullptr)
            abort();
        decode_all(mode, bytes);
    }
    set_state(config, 9);  // no such mode: 128, nothing read
    FUZZ_CHECK(getinchr() == 128 && getinchr() == 128);
}

// The command line is read up to its last word once per process: after it
// Agetchar returns -1 for good. So the words are followed by two sentinel
// words: decoding stops once the words are used up, and reading on to the
// start of the second sentinel leaves the reader at the start of a word,
// where the next input sets optind back to its first word.
void decode_words(uint8_t config, const uint8_t *data, size_t size)
{
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\0')
            words.emplace_back();
        else
            words.back() += (char)data[i];
    }
    // No code takes more than six bytes once the sentinel begins (its
    // letters are characters, not shifts or escapes), so a call never
    // reads through the first sentinel.
    std::string sentinel1(16, 's'), sentinel2 = "t";
    std::vector<char *> argv;
    static char progname[] = "fuzz";
    argv.push_back(progname);
    for (std::string &w : words)
        argv.push_back(&w[0]);
    int first_sentinel = (int)argv.size();
    argv.push_back(&sentinel1[0]);
    argv.push_back(&sentinel2[0]);
    argv.push_back(nullptr);

    int mode = config % 5;
    set_state(config, mode);
    cmdinput = 1;
    Myargc = (int)argv.size() - 1;
    Myargv = argv.data();
    optind = 1;
    size_t codes = 0;
    while (optind < first_sentinel) {
        inchr c = getinchr();
        check_range(mode, c);
        FUZZ_CHECK(c != -1);
        FUZZ_CHECK(++codes <= size + 2);
    }
    while (optind < first_sentinel + 1)
        FUZZ_CHECK(Agetchar() != -1);
    cmdinput = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t config = data[0];
    std::string path = fuzz_write("in.bin", data + 1, size - 1);
    engine_reset();
    decode_stdin(config, path, size - 1);
    check_utf8_ascii(config, path, data + 1, size - 1);
    decode_words(config, data + 1, size - 1);
    return 0;
}
