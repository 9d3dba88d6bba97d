// tvl/main.cpp: the command-line front end (not written yet).
#include "TVLlib.h"

int main(int argc, char **argv)
{
    tvl_init(argc, argv);
    return 0;
}
