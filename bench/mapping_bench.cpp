// mapping_bench.cpp: handlemapping, which looks each code up in an index of
// the command list, against the walk of the list it replaces, in one
// process and on the same codes (a text's bytes, as tvl maps them).
//   1. Command lists: none, the shipped upper.tvc (one mapping), a file of
//      a thousand ranges over the text's codes in ten stages, and a file of
//      a million mappings in one stage, each of a code above the text's to
//      a target of its own, so that every code is tried against all of them
//      and none applies. The
//      walk costs the whole list per code, so the million-mapping table maps
//      fewer codes.
//   2. The million-mapping file: reading it, building the index (the first
//      handlemapping after the list changed), and the heap each takes.
// Each table first checks that both lookups map every code of its text,
// and codes around every range, alike.
#include "TVLlib.h"

#include "bench_common.h"

#include <malloc.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

// The lookup as it was: walk the list; at a mapping whose range holds the
// code add its offset and pass over the rest of the stage. Called like the
// engine's handlemapping, not inlined into the loop.
__attribute__((noinline)) inchr walkmapping(inchr c)
{
    const comnode *cm = commandlist;
    while (cm != nullptr) {
        if (cm->thecommand != 0 && cm->rangelo <= c && c <= cm->rangehi) {
            c = (inchr)((uint64_t)c + (uint64_t)cm->offset);
            while (cm->next != nullptr && cm->next->thecommand != 0)
                cm = cm->next;
        }
        cm = cm->next;
    }
    return c;
}

std::string dir;

void writefile(const std::string &name, const std::string &bytes)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << bytes;
    if (!out)
        bench::fail("cannot write " + name);
}

// Frees the command list and reads the named control files into a new one.
void readlist(const std::vector<std::string> &names)
{
    comnode *cm = commandlist;
    while (cm != nullptr) {
        comnode *next = cm->next;
        free(cm);
        cm = next;
    }
    commandlist = nullptr;
    commandlistend = &commandlist;
    resetmappingindex();
    for (const std::string &name : names)
        readcontrol(name.c_str());
}

// Words of lower-case letters with spaces, capitals and punctuation now
// and then, a line end every sixty or so: the codes a page of text has.
std::vector<inchr> textcodes(size_t n)
{
    std::mt19937 rng(7);
    const char *other = "ABCDEFGHIJ.,;:!?'-()0123456789";
    std::vector<inchr> codes;
    while (codes.size() < n) {
        unsigned pick = rng() % 100;
        if (pick < 17)
            codes.push_back(' ');
        else if (pick < 19)
            codes.push_back('\n');
        else if (pick < 27)
            codes.push_back((unsigned char)other[rng() % 30]);
        else
            codes.push_back('a' + (inchr)(rng() % 26));
    }
    return codes;
}

// Every code of the text, and the codes around the ends of the first
// two hundred ranges (each walk of a million-node list costs a millisecond).
bool samemapping(const std::vector<inchr> &codes)
{
    for (inchr c : codes)
        if (handlemapping(c) != walkmapping(c))
            return false;
    int ranges = 0;
    for (const comnode *cm = commandlist; cm != nullptr && ranges < 200; cm = cm->next)
        if (cm->thecommand != 0) {
            ranges++;
            for (inchr c : {cm->rangelo - 1, cm->rangelo, cm->rangehi, cm->rangehi + 1})
                if (handlemapping(c) != walkmapping(c))
                    return false;
        }
    return true;
}

inchr sink;

void lookups(const bench::Options &opt, const char *title, const std::vector<std::string> &files,
             const std::vector<inchr> &codes)
{
    readlist(files);
    std::vector<bench::Contender> c;
    c.push_back({"walk of the command list",
                 [&] {
                     inchr s = 0;
                     for (inchr code : codes)
                         s += walkmapping(code);
                     sink = s;
                 },
                 [&] { return samemapping(codes); }});
    c.push_back({"handlemapping (index)",
                 [&] {
                     inchr s = 0;
                     for (inchr code : codes)
                         s += handlemapping(code);
                     sink = s;
                 },
                 [&] { return samemapping(codes); }});
    const std::vector<bench::Result> r = bench::run_interleaved(c, opt.rounds);
    bench::print_table(std::string(title) + ", " + std::to_string(codes.size()) + " codes", r,
                       double(codes.size()), "M codes/s");
    for (const bench::Result &res : r)
        std::printf("  %-34s %11.1f ns per code\n", res.name.c_str(),
                    res.median_seconds / double(codes.size()) * 1e9);
    bench::keep(sink);
}

size_t heapinuse(void)
{
    return mallinfo2().uordblks;
}

void build(const bench::Options &opt, const std::string &name, int mappings)
{
    readlist({});
    size_t before = heapinuse();
    double readseconds = bench::time_once([&] { readcontrol(name.c_str()); });
    size_t listbytes = heapinuse() - before;
    before = heapinuse();
    double firstseconds = bench::time_once([] { sink = handlemapping('a'); });
    size_t indexbytes = heapinuse() - before;

    std::vector<bench::Contender> c;
    c.push_back({"build the index", [] {
                     resetmappingindex();
                     sink = handlemapping('a');
                 },
                 [] { return handlemapping('a') == walkmapping('a'); }});
    const std::vector<bench::Result> r = bench::run_interleaved(c, opt.rounds);
    std::printf("\nThe file of %d mappings (%d lines, one stage)\n", mappings, mappings + 1);
    std::printf("  read by readcontrol              %9.1f ms, list %7.1f MB on the heap\n",
                readseconds * 1e3, listbytes / 1e6);
    std::printf("  first handlemapping (builds)     %9.1f ms, index %6.1f MB on the heap\n",
                firstseconds * 1e3, indexbytes / 1e6);
    bench::print_table("Index build of the million mappings", r, double(mappings), "M mappings/s");
}

} // namespace

int main(int argc, char **argv)
{
    bench::Options opt = bench::parse_options(argc, argv);
    static char progname[] = "mapping_bench";
    static char *progargv[] = {progname, nullptr};
    tvl_init(1, progargv);
    dir = bench::scratchdir("tvl-mapping-bench");
    fontdirname = dir.c_str();

    // A thousand ranges of two to five codes over the letters, a hundred to
    // a stage, overlapping one another.
    std::mt19937 rng(3);
    std::ostringstream ranges;
    for (int stage = 0; stage < 10; stage++) {
        for (int i = 0; i < 100; i++) {
            char lo = (char)('a' + rng() % 24);
            char hi = (char)(lo + rng() % 3 + 1);
            char to = (char)('A' + rng() % 24);
            ranges << "t " << lo << "-" << hi << " " << to << "\n";
        }
        ranges << "f\n";
    }
    writefile("ranges.tvc", ranges.str());
    const int kMappings = 1000000;
    std::ostringstream million;
    // Each code to a target of its own, so that no two neighbours join
    // into one piece of the index.
    million << "# a million codes above the text's\n";
    for (int i = 0; i < kMappings; i++)
        million << 0x10000 + i << " " << 0x200000 + (int)((i * 7919LL) % kMappings) << "\n";
    writefile("million.tvc", million.str());

    const std::vector<inchr> text = textcodes(size_t(1) << 20);
    const std::vector<inchr> few(text.begin(), text.begin() + 300);
    lookups(opt, "No control file", {}, text);
    lookups(opt, "upper.tvc (one mapping)", {TVL_SOURCE_DIR "/fonts/upper"}, text);
    lookups(opt, "A thousand ranges in ten stages", {"ranges"}, text);
    lookups(opt, "A million mappings in one stage", {"million"}, few);
    build(opt, "million", kMappings);
    return 0;
}
