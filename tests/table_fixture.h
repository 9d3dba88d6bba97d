// table_fixture.h: the record the table tests build in, shared by the huft
// tests and the dynamic-header tests. A bare InflateState whose allocations
// are counted (counting_alloc.h), so that each test can show that its
// tables were all given back; and the helpers both kinds of test walk the
// tables with.
#ifndef TVL_TESTS_TABLE_FIXTURE_H
#define TVL_TESTS_TABLE_FIXTURE_H

#include "inflate.h"

#include <gtest/gtest.h>
#include "counting_alloc.h"

#include <memory>

class TableTest : public testing::Test {
protected:
    void SetUp() override
    {
        counter = Counter();
        is.reset(new InflateState());
        is->malloc_ptr = counting_malloc;
        is->free_ptr = counting_free;
    }
    void TearDown() override { EXPECT_EQ(counter.live, 0) << "tables left allocated"; }

    std::unique_ptr<InflateState> is;
};

// Number of tables in the chain that starts at root.
inline long chain_length(const huft *root)
{
    long n = 0;
    for (const huft *t = root; t; t = t[-1].v.t)
        n++;
    return n;
}

#endif
