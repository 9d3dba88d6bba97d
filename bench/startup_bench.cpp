// startup_bench.cpp: tvl as a whole process, against the smallest program
// built the same way. Every round starts each contender once as a child
// process (posix_spawn, standard output to /dev/null) and waits for it, in
// an order rotated from round to round; the table gives each one's median
// and its median ratio to the minimal program in the same round. /bin/true
// shows what any process costs here, the minimal program what the loading
// of the C++ runtime adds to that, and the rest is tvl's own start-up:
// finding its fonts, the locale, reading the font and rendering.
#include "bench_common.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

// Runs argv to its end with standard output on /dev/null; true when it
// exited with status 0.
bool runprocess(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status;
    while (waitpid(pid, &status, 0) == -1) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bench::Contender process(const std::string &name, const std::vector<std::string> &args)
{
    return {name, [args] { runprocess(args); }, [args] { return runprocess(args); }};
}

}  // namespace

int main(int argc, char **argv)
{
    // Whole processes vary far more from run to run than work in one
    // process, so the default takes many rounds.
    // --also=PROGRAM[,ARG...] adds PROGRAM with its arguments (Hi when it
    // is given none) as a contender: a tvl built another way, the tvl of an
    // earlier commit, tvl asked something else.
    bench::Options opt;
    opt.rounds = 401;
    std::vector<std::string> also;
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--also=", 7) == 0)
            also.push_back(argv[i] + 7);
        else
            rest.push_back(argv[i]);
    }
    if (rest.size() > 1)
        opt = bench::parse_options((int)rest.size(), rest.data());
    std::vector<bench::Contender> c;
    c.push_back(process("minimal C++ program", {TVL_MINIMAL_PROGRAM, "Hi"}));
    c.push_back(process("/bin/true", {"/bin/true"}));
    c.push_back(process("tvl Hi", {TVL_PROGRAM, "Hi"}));
    c.push_back(process("tvl -f small Hi", {TVL_PROGRAM, "-f", "small", "Hi"}));
    c.push_back(process("tvl -f terminal-fixed Hi (zipped)", {TVL_PROGRAM, "-f", "terminal-fixed", "Hi"}));
    for (const std::string &contender : also) {
        std::vector<std::string> args;
        for (size_t at = 0, comma;; at = comma + 1) {
            comma = contender.find(',', at);
            args.push_back(contender.substr(at, comma == std::string::npos ? comma : comma - at));
            if (comma == std::string::npos)
                break;
        }
        if (args.size() == 1)
            args.push_back("Hi");
        std::string name = args[0];
        for (size_t i = 1; i < args.size(); i++)
            name += " " + args[i];
        c.push_back(process(name, args));
    }
    std::vector<bench::Result> results = bench::run_interleaved(c, opt.rounds);
    bench::print_table("Start-up as a whole process", results, 1e6, "runs/s");
    // The same pairs the other way round: how many times the minimal
    // program's time each contender takes.
    std::printf("\n  %-34s %11s\n", "contender", "x minimal");
    for (const bench::Result &r : results) {
        std::vector<double> times;
        for (size_t i = 0; i < r.seconds.size(); i++)
            times.push_back(r.seconds[i] / results[0].seconds[i]);
        std::printf("  %-34s %10.2fx\n", r.name.c_str(), bench::median(times));
    }
    return 0;
}
