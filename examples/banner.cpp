// banner.cpp: banner.c in C++: prints its first argument (or "Hello") as a
// banner in the font "small", through the header-only wrapper tvl.hpp.
//     c++ -std=c++17 banner.cpp $(pkg-config --cflags --libs tvl) -o banner
#include <tvl.hpp>

#include <iostream>

int main(int argc, char **argv)
{
    try {
        std::cout << tvl::render(argc > 1 ? argv[1] : "Hello", tvl::options().font("small"));
    } catch (const tvl::error &e) {
        std::cerr << "banner: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
