// control_test.cpp: control files and character mapping.
#include "TVLlib.h"

#include <gtest/gtest.h>

namespace {

TEST(HandleMapping, EmptyListKeepsEveryCode)
{
    char name[] = "control_test";
    char *argv[] = {name, nullptr};
    tvl_init(1, argv);
    for (inchr c : {(inchr)0, (inchr)65, (inchr)255, (inchr)-1, INT64_MAX, INT64_MIN})
        EXPECT_EQ(handlemapping(c), c);
}

}  // namespace
