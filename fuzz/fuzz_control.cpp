// fuzz_control.cpp: the control-file reader and the mapping it builds.
//
// The input is written as a control file, named twice in cfilelist so that
// the second reading's stages see the first one's results, and read with
// readcontrolfiles. Every code 0 to 511, and some codes at the edges of
// the 64-bit range, then go through handlemapping. Last, a fixed byte
// string is decoded on standard input under whatever decoding settings the
// file chose (multibyte, gn, gndbl, and gl and gr, which a control file may
// leave outside 0..3).
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz_engine.h"
#include "fuzz_support.h"

namespace {

void read_files(void *)
{
    // The same file twice: two stages of the same commands.
    for (int i = 0; i < 2; i++)
        addcontrolfile("c");
    readcontrolfiles();
}

const inchr kEdges[] = {-1, -65536, INT32_MIN, INT32_MAX, (inchr)INT32_MAX + 1, INT64_MIN,
                        INT64_MAX, 0x20AC, 0x4200E9, (inchr)1 << 40};

// Shifts, escapes, designations, single shifts, both halves, HZ and UTF-8
// sequences, and a cut-off sequence at the end.
const unsigned char kInput[] = {
    'A', 0x0E, 'A', 0x0F, 0xE9, 0x1B, '(', 'J', 'A', 0x1B, '$', 'B', 0x30, 0x21,
    0x1B, '*', 'I', 0x8E, 0xB1, 0x1B, 'n', 'B', 0x1B, '}', 0xC1, 0x8F, 'x',
    '~', '{', 0x3B, 0x3A, '~', '}', '~', '~', 0xC3, 0xA9, 0xE2, 0x82, 0xAC,
    0xF0, 0x9F, 0x98, 0x80, 0xFC, 0x80, 0x82, 0xA0, 0x1B, '$'};

void decode_stdin(void)
{
    static std::string path = fuzz_write("fixed.bin", kInput, sizeof kInput);
    if (freopen(path.c_str(), "rb", stdin) == nullptr)
        abort();
    cmdinput = 0;
    // Every mode reads at least one byte per code, so the input ends within
    // as many calls as it has bytes.
    size_t calls = 0;
    if (multibyte >= MULTIBYTE_ISO2022 && multibyte <= MULTIBYTE_DOUBLEBYTE_J) {
        while (getinchr() != -1)
            FUZZ_CHECK(++calls <= sizeof kInput);
        FUZZ_CHECK(getinchr() == -1);
    } else {
        FUZZ_CHECK(getinchr() == 128);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_write("c.tvc", data, size);
    engine_reset();
    if (engine_guarded(read_files, nullptr)) {
        for (inchr c = 0; c < 512; c++)
            handlemapping(c);
        for (inchr c : kEdges)
            handlemapping(c);
        decode_stdin();
    }
    engine_release();
    return 0;
}
