/* libtvl_calls.c: the native side of render_bench.mjs. For each case on
 * the command line (FONT FORMAT COLORS TEXT, "-" for none), the median over
 * batches of the time of one tvl_render call, in microseconds, one line
 * per case. The fonts are read once before timing, as the cache keeps them.
 *
 * usage: libtvl_calls FONTDIR BATCHES CALLS FONT FORMAT COLORS TEXT [...] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tvl.h"

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static int compare(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static const char *given(const char *arg)
{
    return strcmp(arg, "-") == 0 ? NULL : arg;
}

int main(int argc, char **argv)
{
    if (argc < 8 || (argc - 4) % 4 != 0) {
        fprintf(stderr, "usage: libtvl_calls FONTDIR BATCHES CALLS FONT FORMAT COLORS TEXT [...]\n");
        return 2;
    }
    int batches = atoi(argv[2]), calls = atoi(argv[3]);
    double *times = malloc(sizeof *times * (size_t)batches);
    for (int c = 4; c + 3 < argc; c += 4) {
        tvl_options o;
        tvl_options_init(&o);
        o.fontdir = argv[1];
        o.font = given(argv[c]);
        o.format = given(argv[c + 1]);
        o.colors = given(argv[c + 2]);
        const char *text = argv[c + 3];
        char error[512];
        for (int b = -1; b < batches; b++) {  /* batch -1 warms up */
            double start = now();
            for (int i = 0; i < calls; i++) {
                char *banner = tvl_render(&o, text, strlen(text), NULL, error, sizeof error);
                if (banner == NULL) {
                    fprintf(stderr, "libtvl_calls: %s\n", error);
                    return 1;
                }
                tvl_free(banner);
            }
            if (b >= 0)
                times[b] = (now() - start) / calls;
        }
        qsort(times, (size_t)batches, sizeof *times, compare);
        printf("%.2f\n", times[batches / 2]);
    }
    free(times);
    return 0;
}
