# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# threads flavour, which std::thread and Allegro's threads need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVADEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVADEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVADEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVADEL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MORVADEL_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MORVADEL_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# Headers and libraries come from the MinGW tree and from the folder the
# libraries were built into (MORVADEL_DEPS, by tools/deps/build.sh), never
# from Linux.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVADEL_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${MORVADEL_MINGW_TRIPLE} ${MORVADEL_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
