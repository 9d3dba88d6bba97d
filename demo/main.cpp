// demo/main.cpp: the shortest correct use of the engine. The second
// linealloc drops the pending "Hello ", so the banner shows "World!" only.
#include "TVLlib.h"

int main(int argc, char **argv)
{
    tvl_init(argc, argv);
    fontdirname = "fonts/";
    fontname = "small";
    readcontrolfiles();
    readfont();
    linealloc();
    tvl_puts("Hello ");
    linealloc();
    tvl_puts("World!");
    tvl_flush();
    tvl_checkoutput();
    return 0;
}
