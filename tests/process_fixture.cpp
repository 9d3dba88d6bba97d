// process_fixture.cpp: child processes and zip archives for the tests.
#include "process_fixture.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs a program as a child process with its own input, environment, limits and working directory,
// and packs data into a small zip archive in memory. A run first builds the argument and
// environment arrays and the scratch files, then forks. The child redirects its descriptors and
// execs, while the parent waits on a report pipe, reaps the child and reads the output files back.
// The scratch files have fixed names, so runs that overlap in time must not share a scratch
// directory.
extern char **environ;

std::string readfile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writefile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The environment of this process without its locale, plus LC_ALL=locale.
std::vector<std::string> environmentwith(const std::string &locale)
{
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; e++) {
        std::string v = *e;
        // Names are matched as prefixes: LC_ covers the whole family, while LANG= includes its
        // equals sign and so leaves LANGUAGE= to a test of its own.
        if (v.compare(0, 3, "LC_") == 0 || v.compare(0, 5, "LANG=") == 0 ||
            v.compare(0, 9, "LANGUAGE=") == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("LC_ALL=" + locale);
    return env;
}

// The pointers lead into the strings' own storage, so the list must outlive the array and stay
// unchanged while it is used. execve finds the end by the closing null.
std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> p;
    for (std::string &s : strings)
        p.push_back(&s[0]);
    p.push_back(nullptr);
    return p;
}

// Opens path as file descriptor fd, leaving no other descriptor open.
static bool openas(const char *path, int flags, int fd)
{
    int opened = open(path, flags);
    if (opened < 0)
        return false;
    // open takes the lowest free descriptor, which is fd itself when fd was closed before; closing
    // it then would undo the redirection.
    if (opened != fd) {
        if (dup2(opened, fd) != fd)
            return false;
        close(opened);
    }
    return true;
}

// The child's side of runprogram, between fork and exec, so only calls
// that are safe there: its standard streams, limits, directory and alarm.
// Returns 0, or the errno of the step that failed.
static int setupchild(const std::string &in, const std::string &out, const std::string &err,
                      const std::string &cwd, const Launch &launch)
{
    // Without O_CREAT the files must already exist; runprogram writes them before it forks.
    if (!openas(in.c_str(), O_RDONLY, 0) || !openas(err.c_str(), O_WRONLY | O_TRUNC, 2))
        return errno;
    int p[2];
    switch (launch.output) {
    case Output::File:
        if (!openas(out.c_str(), O_WRONLY | O_TRUNC, 1))
            return errno;
        break;
    case Output::DevFull:
        if (!openas("/dev/full", O_WRONLY, 1))
            return errno;
        break;
    case Output::Closed:
        close(1);
        break;
    case Output::BrokenPipe:
        if (pipe(p) != 0 || dup2(p[1], 1) != 1)
            return errno;
        // With the read end closed no reader is left, so a write fails with EPIPE. An ignored
        // signal stays ignored across exec.
        close(p[0]);
        // The write end may itself be descriptor 1 if that was free, and must then stay open.
        if (p[1] != 1)
            close(p[1]);
        signal(SIGPIPE, SIG_IGN);
        break;
    }
    // The limit holds for each file the child writes, the captured streams included; a write
    // starting at it fails with EFBIG.
    if (launch.filesize != RLIM_INFINITY) {
        rlimit lim = {launch.filesize, launch.filesize};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
            return errno;
        signal(SIGXFSZ, SIG_IGN);
    }
    // Comes after the opens, so relative scratch paths still start from the parent's directory. A
    // relative program path is resolved later, by execve, and so from cwd.
    if (chdir(cwd.c_str()) != 0)
        return errno;
    // A pending alarm survives exec, but so would an ignored SIGALRM, and then the alarm would not
    // kill.
    signal(SIGALRM, SIG_DFL);
    alarm(kChildSeconds);
    return 0;
}

// A child that cannot be set up or exec'd sends its errno back through a
// pipe closed on exec, so a start that fails reads as one rather than as a
// program that exited.
Outcome runprogram(const std::string &program, const std::string &scratchdir,
                   const std::string &cwd, const Launch &launch)
{
    std::vector<std::string> words = {program};
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> env = environmentwith(launch.locale);
    env.insert(env.end(), launch.env.begin(), launch.env.end());
    // Built before the fork, since allocating in the child could deadlock if another thread held
    // the heap lock.
    std::vector<char *> argv = pointers(words), envp = pointers(env);
    std::string in = scratchdir + "/stdin", out = scratchdir + "/stdout",
                err = scratchdir + "/stderr";
    writefile(in, launch.input);
    // Emptied so that output left by an earlier run is not taken for this one's.
    writefile(out, "");
    writefile(err, "");

    Outcome r{-1, "", ""};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        r.err = "cannot start " + program + ": " + strerror(errno);
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        int e = setupchild(in, out, err, cwd, launch);
        if (e == 0) {
            execve(program.c_str(), argv.data(), envp.data());
            e = errno;
        }
        ssize_t ignored = write(report[1], &e, sizeof e);
        (void)ignored;
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(127);
    }
    // Saved at once, as the close below may change errno.
    int forkerrno = errno;
    // The parent's copy of the write end must go, or the read below would never see end of file.
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        r.err = "cannot start " + program + ": " + strerror(forkerrno);
        return r;
    }
    int e = 0;
    ssize_t n;
    // Blocks until exec closes the child's end, giving 0 bytes, or until a failed start delivers a
    // whole int.
    while ((n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR)
        ;
    close(report[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        ;
    // Checked only after waitpid, so a child that failed to start is reaped too.
    if (n == (ssize_t)sizeof e) {
        r.err = "cannot start " + program + ": " + strerror(e);
        return r;
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readfile(out);
    r.err = readfile(err);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        r.err += "(killed by its alarm after " + std::to_string(kChildSeconds) + " seconds)\n";
    return r;
}

Outcome runprogram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &scratchdir, const std::string &cwd,
                   const std::string &input, const std::string &locale)
{
    Launch launch;
    launch.args = args;
    launch.input = input;
    launch.locale = locale;
    return runprogram(program, scratchdir, cwd, launch);
}

std::string rawdeflate(const std::string &data)
{
    // deflate is called once, so the buffer must hold the whole result; it is cut to total_out
    // afterwards.
    std::string packed(compressBound((uLong)data.size()) + 64, '\0');
    z_stream zs = {};
    // Negative window bits ask zlib for raw DEFLATE, without the zlib header and checksum, as zip
    // members store it.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = (Bytef *)data.data();
    zs.avail_in = (uInt)data.size();
    zs.next_out = (Bytef *)&packed[0];
    zs.avail_out = (uInt)packed.size();
    int rc = deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? packed : "";
}

std::string zipped(const std::string &name, const std::string &data)
{
    // Even empty data compresses to a few bytes, so an empty result can only mean failure.
    std::string packed = rawdeflate(data);
    if (packed.empty())
        return "";

    std::string zip;
    // Appends the low bytes of v, least significant first: le(20, 2) adds 0x14, then 0x00.
    auto le = [&zip](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++)
            zip += (char)(v >> (8 * i) & 0xFF);
    };
    le(0x04034b50, 4); // local file header signature
    le(20, 2);         // version needed
    le(0, 2);          // flags: not encrypted, sizes in the header
    le(8, 2);          // method: DEFLATE
    le(0, 4);          // time and date
    // The checksum covers the data before compression.
    le((uint32_t)crc32(0, (const Bytef *)data.data(), (uInt)data.size()), 4);
    le((uint32_t)packed.size(), 4);
    le((uint32_t)data.size(), 4);
    le((uint32_t)name.size(), 2);
    le(0, 2); // no extra field
    return zip + name + packed;
}
