# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers. The posix thread model is
# the one Qt needs (std::thread, std::mutex). Used for Qt, curl and the program alike.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GOLD_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GOLD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GOLD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GOLD_MINGW_TRIPLE}-windres)

# Libraries and headers only from the target's folder (and what CMAKE_PREFIX_PATH adds),
# programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${GOLD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
