// inflate_bench.cpp: InflatePutBuffer against zlib's raw streaming inflate
// (and ISA-L's isal_inflate where it is installed, with libdeflate's
// one-shot decoder as a reference row), on a text corpus and a
// binary corpus of 32 MiB each, compressed by zlib at levels 6 and 9, plus
// a small-stream case: a 20 KiB text decoded 2000 times, each with a fresh
// decoder, and the same with every 20 KiB of the text corpus as a stream of
// its own. zlib is the baseline of the ratios.
//
// The corpora are assembled at run time from files on this machine: text
// from /usr/share/doc and the manual pages (gzip-compressed ones read
// through zlib's gz reader), binary from /usr/bin and the shared libraries,
// in sorted path order, so the same machine always gets the same bytes.
//
// What every contender does, so that the times compare like with like:
//   - the compressed stream is handed over in 8192-byte pieces, the size the
//     zip streams feed;
//   - output appears in a 32 KiB buffer (our decoder's window; a 32 KiB
//     output buffer, refilled from its start on every call, for zlib and
//     ISA-L), and every byte is passed to the same kind of sink, which
//     copies it to its place in one preallocated output buffer. That copy is
//     what a real caller (the zip streams' page store) does with the bytes,
//     and it is identical work on every side;
//   - a decoder is set up and torn down once per stream, inside the timing.
// libdeflate's decoder is not a streaming one: it is given the whole stream
// and the whole output buffer in one call and writes straight into it, so
// its row shows how far a decoder gets that need not stop at piece
// boundaries, not a like-for-like contender.
// The verify step decodes once and compares the output buffer with the
// original bytes.
#define TVLLIB_INTERNAL
#include "inflate.h"

#include "bench_common.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <zlib.h>

#ifdef TVL_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#ifdef TVL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kCorpusBytes = size_t(32) << 20;
constexpr size_t kPiece = 8192;
constexpr size_t kOutBuffer = 32768;
constexpr size_t kSmallBytes = 20 * 1024;
constexpr int kSmallRepeats = 2000;

// ---- Corpora ----

// Regular files under dir, recursively, in sorted order.
void list_files(const std::string &dir, std::vector<std::string> &out)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        const std::string path = dir + "/" + n;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            list_files(path, out);
        else if (S_ISREG(st.st_mode))
            out.push_back(path);
    }
}

bool read_plain(const std::string &path, Bytes &out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool read_gz(const std::string &path, Bytes &out)
{
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    unsigned char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0)
        out.insert(out.end(), buf, buf + n);
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

bool is_text(const Bytes &b)
{
    return !b.empty() && std::find(b.begin(), b.end(), 0) == b.end();
}

Bytes text_corpus()
{
    std::vector<std::string> files;
    list_files("/usr/share/doc", files);
    list_files("/usr/share/man", files);
    Bytes corpus, one;
    for (const std::string &path : files) {
        if (corpus.size() >= kCorpusBytes)
            break;
        const bool gz = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
        if ((gz ? read_gz(path, one) : read_plain(path, one)) && is_text(one))
            corpus.insert(corpus.end(), one.begin(), one.end());
    }
    if (corpus.size() < kCorpusBytes)
        bench::fail("not enough text under /usr/share/doc and /usr/share/man for the text corpus");
    corpus.resize(kCorpusBytes);
    return corpus;
}

Bytes binary_corpus()
{
    std::vector<std::string> files;
    list_files("/usr/bin", files);
    std::vector<std::string> libs;
    list_files("/usr/lib/x86_64-linux-gnu", libs);
    for (const std::string &path : libs)
        if (path.find(".so") != std::string::npos)
            files.push_back(path);
    Bytes corpus, one;
    for (const std::string &path : files) {
        if (corpus.size() >= kCorpusBytes)
            break;
        if (read_plain(path, one))
            corpus.insert(corpus.end(), one.begin(), one.end());
    }
    if (corpus.size() < kCorpusBytes)
        bench::fail("not enough files under /usr/bin and /usr/lib/x86_64-linux-gnu for the binary corpus");
    corpus.resize(kCorpusBytes);
    return corpus;
}

// Raw DEFLATE, as the zip members hold it.
Bytes zlib_deflate(const Bytes &data, int level)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        bench::fail("deflateInit2");
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<unsigned char *>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        bench::fail("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// ---- The sink every contender delivers to ----

struct Sink {
    unsigned char *dest;
    size_t capacity;
    size_t size = 0;
    bool overflow = false;
};

inline void sink_take(Sink &s, const unsigned char *bytes, size_t n)
{
    if (n > s.capacity - s.size) {
        s.overflow = true;
        return;
    }
    std::memcpy(s.dest + s.size, bytes, n);
    s.size += n;
}

// ---- The contenders: each decodes one whole stream into a sink ----

int our_put(void *app, unsigned char *buffer, int64_t length)
{
    sink_take(*static_cast<Sink *>(app), buffer, static_cast<size_t>(length));
    return 0;
}
void *our_malloc(int64_t size) { return std::malloc(static_cast<size_t>(size)); }
void our_free(void *p) { std::free(p); }

// careful: switch the handle's fast loop off, so that the per-symbol path
// alone is measured (what the decoder was before it had one). variant: the
// fast loop's variant, or -1 for the one the handle starts with.
bool ours(const Bytes &stream, Sink &sink, bool careful = false, int variant = -1)
{
    void *h = InflateInitialize(&sink, our_put, our_malloc, our_free);
    if (!h)
        return false;
    if (careful)
        static_cast<InflateState *>(h)->fastpath = 0;
    if (variant >= 0)
        static_cast<InflateState *>(h)->fastvariant = variant;
    unsigned char *in = const_cast<unsigned char *>(stream.data());
    int rc = 0;
    for (size_t at = 0; at < stream.size() && rc == 0; at += kPiece)
        rc = InflatePutBuffer(h, in + at, static_cast<int64_t>(std::min(kPiece, stream.size() - at)));
    return InflateTerminate(h) == 0 && rc == 0;
}

bool zlib(const Bytes &stream, Sink &sink)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    unsigned char out[kOutBuffer];
    int rc = Z_OK;
    for (size_t at = 0; at < stream.size() && rc == Z_OK; at += kPiece) {
        z.next_in = const_cast<unsigned char *>(stream.data()) + at;
        z.avail_in = static_cast<uInt>(std::min(kPiece, stream.size() - at));
        // A full output buffer may leave output pending: call again until
        // the piece is used up and the buffer was not filled.
        do {
            z.next_out = out;
            z.avail_out = kOutBuffer;
            rc = inflate(&z, Z_NO_FLUSH);
            sink_take(sink, out, kOutBuffer - z.avail_out);
        } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

#ifdef TVL_HAVE_ISAL
bool isal(const Bytes &stream, Sink &sink)
{
    // The state holds ISA-L's own history buffer; like a zlib stream, it is
    // a fresh allocation per stream.
    inflate_state *st = static_cast<inflate_state *>(std::malloc(sizeof(inflate_state)));
    if (!st)
        return false;
    isal_inflate_init(st);
    st->crc_flag = ISAL_DEFLATE;
    unsigned char out[kOutBuffer];
    int rc = ISAL_DECOMP_OK;
    for (size_t at = 0; at < stream.size() && rc == ISAL_DECOMP_OK; at += kPiece) {
        st->next_in = const_cast<unsigned char *>(stream.data()) + at;
        st->avail_in = static_cast<uint32_t>(std::min(kPiece, stream.size() - at));
        do {
            st->next_out = out;
            st->avail_out = kOutBuffer;
            rc = isal_inflate(st);
            sink_take(sink, out, kOutBuffer - st->avail_out);
        } while (rc == ISAL_DECOMP_OK && st->block_state != ISAL_BLOCK_FINISH &&
                 (st->avail_in > 0 || st->avail_out == 0));
    }
    const bool done = rc == ISAL_DECOMP_OK && st->block_state == ISAL_BLOCK_FINISH;
    std::free(st);
    return done;
}
#endif

#ifdef TVL_HAVE_LIBDEFLATE
bool libdeflate(const Bytes &stream, Sink &sink)
{
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    if (!d)
        return false;
    size_t actual = 0;
    const libdeflate_result rc = libdeflate_deflate_decompress(d, stream.data(), stream.size(), sink.dest + sink.size,
                                                               sink.capacity - sink.size, &actual);
    libdeflate_free_decompressor(d);
    sink.size += actual;
    return rc == LIBDEFLATE_SUCCESS;
}
#endif

using Decoder = std::function<bool(const Bytes &, Sink &)>;

struct Named {
    std::string name;
    Decoder decode;
};

std::vector<Named> decoders()
{
    std::vector<Named> d;
    d.push_back({"zlib inflate", zlib});
    d.push_back({"InflatePutBuffer", [](const Bytes &s, Sink &k) { return ours(s, k); }});
    if (inflate_fast_dispatched_variant() != FAST_PORTABLE)
        d.push_back({"  portable fast loop", [](const Bytes &s, Sink &k) { return ours(s, k, false, FAST_PORTABLE); }});
    d.push_back({"  per-symbol path only", [](const Bytes &s, Sink &k) { return ours(s, k, true); }});
#ifdef TVL_HAVE_ISAL
    d.push_back({"isal_inflate", isal});
#endif
#ifdef TVL_HAVE_LIBDEFLATE
    d.push_back({"libdeflate (one-shot, reference)", libdeflate});
#endif
    return d;
}

// One contender per decoder, each decoding the stream repeats times into out.
std::vector<bench::Contender> contenders(const Bytes &original, const Bytes &stream, int repeats,
                                         Bytes &out)
{
    std::vector<bench::Contender> c;
    for (const Named &d : decoders()) {
        Decoder decode = d.decode;
        auto run_all = [&original, &stream, &out, repeats, decode] {
            bool ok = true;
            for (int r = 0; r < repeats; ++r) {
                Sink sink{out.data(), out.size()};
                ok = decode(stream, sink) && ok && !sink.overflow && sink.size == original.size();
            }
            return ok;
        };
        c.push_back({d.name, [run_all] { bench::keep(run_all()); },
                     [run_all, &original, &out] {
                         std::memset(out.data(), 0, out.size());
                         return run_all() && std::memcmp(out.data(), original.data(), original.size()) == 0;
                     }});
    }
    return c;
}

// One contender per decoder, each decoding every stream once, in order,
// into the same place of out (as the repeated case does); verify checks each
// stream's output against its original.
std::vector<bench::Contender> contenders_distinct(const std::vector<Bytes> &originals,
                                                  const std::vector<Bytes> &streams, Bytes &out)
{
    std::vector<bench::Contender> c;
    for (const Named &d : decoders()) {
        Decoder decode = d.decode;
        auto run_all = [&originals, &streams, &out, decode] {
            bool ok = true;
            for (size_t k = 0; k < streams.size(); ++k) {
                Sink sink{out.data(), out.size()};
                ok = decode(streams[k], sink) && ok && !sink.overflow && sink.size == originals[k].size();
            }
            return ok;
        };
        c.push_back({d.name, [run_all] { bench::keep(run_all()); },
                     [&originals, &streams, &out, decode] {
                         for (size_t k = 0; k < streams.size(); ++k) {
                             std::memset(out.data(), 0, out.size());
                             Sink sink{out.data(), out.size()};
                             if (!decode(streams[k], sink) || sink.size != originals[k].size() ||
                                 std::memcmp(out.data(), originals[k].data(), sink.size) != 0)
                                 return false;
                         }
                         return true;
                     }});
    }
    return c;
}

void measure(const std::string &title, const Bytes &original, const Bytes &stream, int repeats,
             const bench::Options &opt)
{
    Bytes out(original.size());
    char head[160];
    std::snprintf(head, sizeof head, "%s: %.1f MiB from %.1f MiB%s", title.c_str(),
                  double(original.size()) * repeats / (1 << 20), double(stream.size()) * repeats / (1 << 20),
                  repeats > 1 ? " (repeated streams)" : "");
    bench::print_table(head, bench::run_interleaved(contenders(original, stream, repeats, out), opt.rounds),
                       double(original.size()) * repeats, "MB/s out");
}

}  // namespace

int main(int argc, char **argv)
{
    const bench::Options opt = bench::parse_options(argc, argv);
    std::printf("Raw DEFLATE decoding in %zu-byte input pieces, output copied out of a 32 KiB buffer.\n",
                kPiece);
    std::printf("InflatePutBuffer's fast loop runs the %s variant (CPU %s BMI1 and BMI2).\n",
                inflate_fast_variant_name(inflate_fast_dispatched_variant()),
                inflate_fast_variant_supported(FAST_BMI2) ? "with" : "without");
#ifndef TVL_HAVE_ISAL
    std::printf("ISA-L not found at build time (libisal-dev): isal_inflate left out.\n");
#endif
#ifndef TVL_HAVE_LIBDEFLATE
    std::printf("libdeflate not found at build time (libdeflate-dev): its row left out.\n");
#endif
    const Bytes text = text_corpus();
    const Bytes binary = binary_corpus();
    for (int level : {6, 9}) {
        measure("text, level " + std::to_string(level), text, zlib_deflate(text, level), 1, opt);
        measure("binary, level " + std::to_string(level), binary, zlib_deflate(binary, level), 1, opt);
    }
    const Bytes small(text.begin(), text.begin() + kSmallBytes);
    measure("small streams: 20 KiB text, level 6, fresh decoder each, x" + std::to_string(kSmallRepeats), small,
            zlib_deflate(small, 6), kSmallRepeats, opt);

    // The case above decodes one stream over and over, so the CPU's branch
    // predictors learn its symbol sequence, which flatters a decoder with
    // many data-dependent branches. The same sizes, each stream a different
    // 20 KiB of the text corpus, show what a stream that was not just
    // decoded costs.
    std::vector<Bytes> originals, streams;
    for (size_t at = 0; at + kSmallBytes <= text.size(); at += kSmallBytes) {
        originals.emplace_back(text.begin() + at, text.begin() + at + kSmallBytes);
        streams.push_back(zlib_deflate(originals.back(), 6));
    }
    size_t packed = 0;
    for (const Bytes &st : streams)
        packed += st.size();
    Bytes out(kSmallBytes);
    char head[200];
    std::snprintf(head, sizeof head,
                  "small streams, each different: %zu x 20 KiB text, level 6, fresh decoder each: %.1f MiB from %.1f MiB",
                  streams.size(), double(streams.size() * kSmallBytes) / (1 << 20), double(packed) / (1 << 20));
    bench::print_table(head, bench::run_interleaved(contenders_distinct(originals, streams, out), opt.rounds),
                       double(streams.size() * kSmallBytes), "MB/s out");
    return 0;
}
