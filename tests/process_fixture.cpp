// process_fixture.cpp: child processes and zip archives for the tests.
#include "process_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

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
        if (v.compare(0, 3, "LC_") == 0 || v.compare(0, 5, "LANG=") == 0 ||
            v.compare(0, 9, "LANGUAGE=") == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("LC_ALL=" + locale);
    return env;
}

std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> p;
    for (std::string &s : strings)
        p.push_back(&s[0]);
    p.push_back(nullptr);
    return p;
}

Outcome runprogram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &scratchdir, const std::string &cwd,
                   const std::string &input, const std::string &locale)
{
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> env = environmentwith(locale);
    std::vector<char *> argv = pointers(words), envp = pointers(env);
    std::string in = scratchdir + "/stdin", out = scratchdir + "/stdout",
                err = scratchdir + "/stderr";
    writefile(in, input);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    Outcome r{-1, "", ""};
    if (rc != 0) {
        r.err = "cannot start " + program;
        return r;
    }
    int status;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readfile(out);
    r.err = readfile(err);
    return r;
}

std::string rawdeflate(const std::string &data)
{
    std::string packed(compressBound((uLong)data.size()) + 64, '\0');
    z_stream zs = {};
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
    std::string packed = rawdeflate(data);
    if (packed.empty())
        return "";

    std::string zip;
    auto le = [&zip](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++)
            zip += (char)(v >> (8 * i) & 0xFF);
    };
    le(0x04034b50, 4); // local file header signature
    le(20, 2);         // version needed
    le(0, 2);          // flags: not encrypted, sizes in the header
    le(8, 2);          // method: DEFLATE
    le(0, 4);          // time and date
    le((uint32_t)crc32(0, (const Bytef *)data.data(), (uInt)data.size()), 4);
    le((uint32_t)packed.size(), 4);
    le((uint32_t)data.size(), 4);
    le((uint32_t)name.size(), 2);
    le(0, 2); // no extra field
    return zip + name + packed;
}
