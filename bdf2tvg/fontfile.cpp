// fontfile.cpp: writing a finished font to standard output or to a file
// (fontfile.h).
#include "fontfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all of data to fd; false with errno set when a write fails.
bool writeall(int fd, const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

bool fail(FontFileError *error, int err, bool temporary = false)
{
    error->err = err;
    error->temporary = temporary;
    return false;
}

bool writestdout(const std::string &data, FontFileError *error)
{
    if (fwrite(data.data(), 1, data.size(), stdout) != data.size() || fflush(stdout) != 0)
        return fail(error, errno);
    return true;
}

// Opens path as it is and writes data into it.
bool writeinto(const std::string &path, const std::string &data, FontFileError *error)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return fail(error, errno);
    bool ok = writeall(fd, data);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    return ok || fail(error, err);
}

// The permissions a file written through ">" would have: those of the
// regular file it replaces, else what the umask leaves of 0666.
mode_t outputmode(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes data into a temporary file in the directory of path, a regular
// file or none yet, and renames it to path once it is whole and on disk.
bool replace(const std::string &path, const std::string &data, FontFileError *error)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return fail(error, errno, true);
    bool ok = fchmod(fd, outputmode(path)) == 0 && writeall(fd, data) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(name.data(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok)
        unlink(name.data());
    return ok || fail(error, err);
}

} // namespace

bool writefontfile(const std::string &output, const std::string &data, FontFileError *error)
{
    if (output.empty())
        return writestdout(data, error);
    struct stat st, lst;
    bool exists = stat(output.c_str(), &st) == 0;
    bool link = lstat(output.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    if ((exists && !S_ISREG(st.st_mode)) || (link && !exists))
        return writeinto(output, data, error);
    if (!link)
        return replace(output, data, error);
    char *real = realpath(output.c_str(), nullptr);
    if (real == nullptr)
        return fail(error, errno);
    std::string target = real;
    free(real);
    return replace(target, data, error);
}
