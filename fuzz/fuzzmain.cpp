#include "fuzz/fuzzmain.h"

#include <clocale>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The program runs with the locale of its environment (Qt sets it), and the ANSI code page
    // and the "Locale" charset follow it; here that is UTF-8.
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        std::setlocale(LC_ALL, "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    fuzzOne(input);
    return 0;
}
