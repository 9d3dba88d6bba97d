// utf8.cpp: placeholder.
#include "utf8.h"
extern "C" {
size_t utf8_to_wchar(const char *, size_t, wchar_t *, size_t, int) { return 0; }
size_t wchar_to_utf8(const wchar_t *, size_t, char *, size_t, int) { return 0; }
}
