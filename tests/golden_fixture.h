// golden_fixture.h: comparing an output with its recording under
// tests/golden/, the one way every golden test does it.
//
// With TVL_UPDATE_GOLDEN=1 in the environment (exactly "1"; any other value
// compares as usual) the recording is written instead, in the source tree,
// for a reviewer to read in the diff before committing it. Otherwise a
// mismatch leaves the actual output beside the build, in
// <build>/tests/golden/ under the recording's own relative path with
// ".actual" appended, and names that file in the failure.
#ifndef TVL_TESTS_GOLDEN_FIXTURE_H
#define TVL_TESTS_GOLDEN_FIXTURE_H

#include <string>

// Adds a test failure when actual differs from the recording at path, when
// there is no recording, or, while updating, when it cannot be written.
void expect_golden(const std::string &path, const std::string &actual);

#endif
