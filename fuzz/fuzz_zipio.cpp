// fuzz_zipio.cpp: streams over arbitrary files.
//
// The whole input is written to a file and opened with Zopen; whether it
// is served plain or as a zip member is Zopen's decision. The same bytes,
// read from the last one backwards, are a script of Zgetc, Zungetc, Zread,
// Zseek and Ztell calls, followed by Zclose. A model of the position
// checks every result: for a plain file each byte read must be the file's
// byte there. A file that begins with a local header may be refused at
// open, with one of the documented errno values. For a member whose sizes
// are in its local header, zlib (or, stored, the file itself) gives the
// bytes: each byte read must be that byte, a read may fail only where the
// data fails, and a failed read must leave Zerror set and every later call
// failing. Zclose may report a sound member only when zlib finds a
// complete stream of exactly the recorded size whose CRC-32 is the
// header's.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include <zlib.h>

#include "fuzz_support.h"
#include "zipio.h"

namespace {

// The script: bytes of the input from the end, then zeros.
struct Script {
    const uint8_t *data;
    size_t left;
    uint8_t byte() { return left > 0 ? data[--left] : 0; }
    uint32_t u16() { return byte() | (uint32_t)byte() << 8; }
};

enum { ZREAD_MAX = 1 << 17 };  // the largest Zread the script asks for

struct Model {
    ZFILE *zf;
    bool plain;                 // served as the file's own bytes
    bool oracle = true;         // member: zout says what its bytes are
    const uint8_t *file;        // the file (plain)
    uint64_t size;              // the stream's size
    uint64_t pos;
    bool bad = false;           // the stream reported an error
    bool ungettable = false;    // the last call was a Zgetc that gave a byte
    std::vector<uint8_t> zout;  // member: what zlib decodes of its data
    int zret = Z_OK;            // how zlib stopped; Z_OK: input used up, or the cap
    size_t zcap = SIZE_MAX;     // zlib was stopped once zout held this much

    void saw(uint64_t at, uint8_t b)
    {
        if (plain) {
            FUZZ_CHECK(b == file[at]);
            return;
        }
        if (!oracle)
            return;
        // Nothing follows the end of the final block, and no decoder gets
        // further than zlib on the same input. Only where zlib refuses the
        // data may our decoder go on: it accepts a few codes zlib does not
        // (more than 286 length or 30 distance codes, incomplete distance
        // codes, a block without an end code).
        if (zret != Z_DATA_ERROR)
            FUZZ_CHECK(at < zout.size() || zout.size() >= zcap);
        if (at < zout.size())
            FUZZ_CHECK(b == zout[at]);
    }
};

// Zerror after a call: once set it stays, and only a member sets it (a
// plain fuzz file never fails to read). Reaching the end of a member may
// set it, when the member does not check out as a whole.
void learn(Model &m)
{
    bool now = Zerror(m.zf) != ZIO_OK;
    FUZZ_CHECK(!m.bad || now);
    FUZZ_CHECK(!now || !m.plain);
    m.bad = now;
}

void op_getc(Model &m, unsigned count)
{
    for (unsigned i = 0; i < count; i++) {
        int c = Zgetc(m.zf);
        m.ungettable = false;
        if (m.bad || m.pos >= m.size) {
            FUZZ_CHECK(c == -1);
            learn(m);
            return;  // and so on, every time
        }
        if (c == -1) {
            FUZZ_CHECK(!m.plain);  // a plain file always has its bytes
            FUZZ_CHECK(Zerror(m.zf) != ZIO_OK);  // a failure, not the end
            m.bad = true;
            return;
        }
        FUZZ_CHECK(c >= 0 && c <= 255);
        m.saw(m.pos, (uint8_t)c);
        m.pos++;
        m.ungettable = true;
    }
}

void op_ungetc(Model &m)
{
    if (!m.ungettable)
        return;
    Zungetc(m.zf);
    m.pos--;
    m.ungettable = false;
}

void op_read(Model &m, size_t size, size_t n, bool overflow)
{
    static unsigned char buf[ZREAD_MAX];
    uint64_t left = m.size - m.pos;
    // A product past 64 bits reads whatever is left, so it is only asked
    // for when that fits the buffer.
    if (overflow) {
        if (size <= 1 || left > ZREAD_MAX)
            return;
        n = SIZE_MAX / size + 1 + n;
    } else if (size > 0 && n > ZREAD_MAX / size) {
        n = ZREAD_MAX / size;
    }
    size_t got = Zread(buf, size, n, m.zf);
    m.ungettable = false;
    uint64_t want;
    if (m.bad || size == 0) {
        want = 0;
    } else {
        unsigned __int128 asked = (unsigned __int128)size * n;
        uint64_t bytes = asked > left ? left : (uint64_t)asked;
        want = bytes / size;
    }
    if (got == 0 && want != 0 && !m.plain) {
        // A member may fail where decoding fails, and says so.
        FUZZ_CHECK(Zerror(m.zf) != ZIO_OK);
        m.bad = true;
        return;
    }
    FUZZ_CHECK(got == want);
    for (uint64_t i = 0; i < got * size; i++)
        m.saw(m.pos + i, buf[i]);
    m.pos += got * size;
    learn(m);
}

void op_seek(Model &m, int64_t offset, int whence)
{
    int r = Zseek(m.zf, offset, whence);
    m.ungettable = false;
    int64_t base = whence == 0 ? 0 : whence == 1 ? (int64_t)m.pos : (int64_t)m.size;
    int64_t target;
    bool ok = !m.bad && whence >= 0 && whence <= 2 && !__builtin_add_overflow(base, offset, &target) &&
              target >= 0 && (uint64_t)target <= m.size;
    FUZZ_CHECK(r == (ok ? 0 : -1));
    if (ok)
        m.pos = (uint64_t)target;
}

void op_tell(Model &m)
{
    int64_t t = Ztell(m.zf);
    m.ungettable = false;
    FUZZ_CHECK(t == (m.bad ? -1 : (int64_t)m.pos));
}

// Offsets the script seeks to: the interesting places of the store (page
// boundaries, the end) and some wild values.
int64_t seek_offset(Script &s, const Model &m)
{
    uint8_t kind = s.byte();
    uint32_t v = s.u16();
    switch (kind % 8) {
    case 0: return v;
    case 1: return -(int64_t)v;
    case 2: return (int64_t)(v % 4) * 32768 - 1 + (int64_t)(v >> 14);
    case 3: return (int64_t)m.size - (v % 3);
    case 4: return INT64_MAX - v;
    case 5: return INT64_MIN + v;
    case 6: return (int64_t)m.size + 1;
    default: return -(int64_t)m.size;
    }
}

void run_script(Model &m, Script &s)
{
    for (int step = 0; step < 64 && s.left > 0; step++) {
        uint8_t op = s.byte();
        switch (op % 8) {
        case 0: op_getc(m, 1); break;
        case 1: op_getc(m, 1 + s.u16()); break;
        case 2: op_ungetc(m); break;
        case 3: op_read(m, 1 + s.byte() % 16, s.u16(), false); break;
        case 4: op_read(m, s.byte() % 4 == 0 ? 0 : 1 + s.u16() % 8, s.u16() % (ZREAD_MAX / 8), op & 8); break;
        case 5: {
            int64_t offset = seek_offset(s, m);
            op_seek(m, offset, (op >> 3) % 4);
            break;
        }
        case 6: op_tell(m); break;
        default: op_getc(m, 32768 + s.u16()); break;  // across a page boundary
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzz_write("z.bin", data, size);
    errno = 0;
    ZFILE *zf = Zopen(path.c_str(), "rb");
    auto le16 = [&](size_t at) { return (uint32_t)data[at] | (uint32_t)data[at + 1] << 8; };
    auto le32 = [&](size_t at) { return le16(at) | (uint64_t)le16(at + 2) << 16; };
    // Zopen's choice, from the outside: the local header's signature makes
    // an archive, refused when the file is too short for the header.
    bool member = size >= 4 && le16(0) == 0x4b50 && le16(2) == 0x0403;
    if (zf == nullptr) {
        FUZZ_CHECK(member);
        FUZZ_CHECK(errno == ENOKEY || errno == ENOTSUP || errno == ENODATA || errno == EBADMSG ||
                   errno == ENOMEM);
        return 0;
    }
    FUZZ_CHECK(zf->len == 0 && zf->ptr == nullptr);

    Model m;
    m.zf = zf;
    m.file = data;
    m.pos = 0;
    m.plain = !member;
    m.size = size;
    const uint32_t method = member ? le16(8) : 0;
    if (member) {
        learn(m);  // whether the first feed failed
        const uint64_t start = 30u + le16(26) + le16(28);
        FUZZ_CHECK(start <= size);  // an opened member's name and extra field are in the file
        const uint64_t c32 = le32(18), u32 = le32(22);
        // Sizes kept in a ZIP64 field or the central directory are not
        // modelled; such a member is checked for consistency only.
        m.oracle = (le16(6) & 8) == 0 && c32 != 0xffffffff && u32 != 0xffffffff;
        if (m.oracle) {
            m.size = u32;
            size_t csiz = c32 < size - start ? (size_t)c32 : size - start;
            if (method == 8) {
                // More than the member declares is never served: the sink refuses it.
                size_t cap = m.size < (64u << 20) ? (size_t)m.size + 1 : (64u << 20);
                m.zcap = cap;
                size_t left;
                m.zret = fuzz_zlib_inflate(data + start, csiz, cap, &m.zout, &left);
            } else {
                m.zout.assign(data + start, data + start + csiz);
                m.zret = csiz == c32 ? Z_STREAM_END : Z_OK;
            }
        } else if (!m.bad) {
            FUZZ_CHECK(Zseek(zf, 0, 2) == 0);
            m.size = (uint64_t)Ztell(zf);
            FUZZ_CHECK(Zseek(zf, 0, 0) == 0);
        }
    }

    Script s = {data, size};
    run_script(m, s);

    int r = Zclose(zf);
    FUZZ_CHECK(r == 0 || r == 1);
    if (m.plain)
        FUZZ_CHECK(r == 0);
    if (m.bad)
        FUZZ_CHECK(r == 1);
    // A sound close means every byte of the member was there, to its
    // recorded size and CRC: zlib finds the same end, unless it refuses
    // the data on the way.
    if (member && m.oracle && r == 0) {
        FUZZ_CHECK(m.zret == Z_STREAM_END || (method == 8 && m.zret == Z_DATA_ERROR));
        if (m.zret == Z_STREAM_END) {
            FUZZ_CHECK(m.zout.size() == m.size);
            FUZZ_CHECK(crc32(0, m.zout.data(), (uInt)m.zout.size()) == le32(14));
        }
    }
    return 0;
}
