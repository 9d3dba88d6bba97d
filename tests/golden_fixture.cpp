// golden_fixture.cpp: recordings read, compared and rewritten.
#include "golden_fixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

bool updating()
{
    const char *update = getenv("TVL_UPDATE_GOLDEN");
    return update != nullptr && strcmp(update, "1") == 0;
}

bool readfile(const std::string &path, std::string *content)
{
    std::ifstream f(path, std::ios::binary);
    if (!f.good())
        return false;
    std::ostringstream s;
    s << f.rdbuf();
    *content = s.str();
    return true;
}

// The directory is made first, so a recording for a new font needs no
// directory made by hand.
bool writefile(const std::string &path, const std::string &content)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream f(path, std::ios::binary);
    f << content;
    f.close();
    return !f.fail();
}

// Where a mismatch leaves the actual output: the recording's path below
// tests/golden/, mirrored in the build tree, so that recordings of one
// name in different directories keep apart.
std::string actualpath(const std::string &path)
{
    const std::string source = TVL_SOURCE_DIR "/tests/golden/";
    std::string relative = path.compare(0, source.size(), source) == 0
                               ? path.substr(source.size())
                               : std::filesystem::path(path).filename().string();
    return TVL_BINARY_DIR "/tests/golden/" + relative + ".actual";
}

} // namespace

void expect_golden(const std::string &path, const std::string &actual)
{
    if (updating()) {
        if (!writefile(path, actual))
            ADD_FAILURE() << "cannot write " << path;
        return;
    }
    std::string expected;
    if (!readfile(path, &expected)) {
        ADD_FAILURE() << "no recording " << path << "; make it with TVL_UPDATE_GOLDEN=1"
                      << " and review it before committing";
        return;
    }
    if (actual == expected)
        return;
    std::string saved = actualpath(path);
    bool written = writefile(saved, actual);
    ADD_FAILURE() << "the output differs from the recording " << path << "; "
                  << (written ? "actual output in " + saved : "could not save the actual output")
                  << "\n(TVL_UPDATE_GOLDEN=1 rewrites the recording)";
}
