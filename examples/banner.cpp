// banner.cpp: banner.c in C++: prints its first argument (or "Hello") as a
// banner in the font "small", the banner held by a unique_ptr that frees it.
//     c++ banner.cpp $(pkg-config --cflags --libs tvl) -o banner
#include <tvl.h>

#include <iostream>
#include <memory>
#include <string>

int main(int argc, char **argv)
{
    std::string text = argc > 1 ? argv[1] : "Hello";
    tvl_options options;
    tvl_options_init(&options);
    options.font = "small";
    char error[256];
    std::unique_ptr<char, decltype(&tvl_free)> banner(
        tvl_render(&options, text.data(), text.size(), nullptr, error, sizeof error), tvl_free);
    if (!banner) {
        std::cerr << "banner: " << error << "\n";
        return 1;
    }
    std::cout << banner.get();
    return 0;
}
