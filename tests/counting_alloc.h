// counting_alloc.h: allocation callbacks for the decoder's tests. They count
// what is live, so a test can show that everything taken was given back,
// and can refuse one chosen request to drive the out-of-memory paths.
#ifndef TVL_TESTS_COUNTING_ALLOC_H
#define TVL_TESTS_COUNTING_ALLOC_H

#include <stdint.h>
#include <stdlib.h>

struct Counter {
    long requests = 0, live = 0, fail_at = 0;  // fail_at: 1-based; 0 never fails
};
inline Counter counter;

inline void *counting_malloc(int64_t size)
{
    if (++counter.requests == counter.fail_at)
        return nullptr;
    counter.live++;
    return malloc((size_t)size);
}

inline void counting_free(void *p)
{
    counter.live--;
    free(p);
}

#endif
