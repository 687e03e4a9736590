#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>

/// Stops the fuzzer with the broken invariant named; libFuzzer then saves the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__,            \
                         #condition);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

/// The program runs with the locale of its environment (Qt sets it); here that is UTF-8.
inline void useProgramLocale()
{
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        std::setlocale(LC_ALL, "");
}
