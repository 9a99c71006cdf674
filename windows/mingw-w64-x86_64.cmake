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

# Headers and libraries come from the folder the libraries were built into
# (MORVADEL_DEPS, by tools/deps/build.sh) and from the MinGW tree, never from
# Linux. The libraries' folder comes first: the MinGW tree may hold a DLL of
# the same name (Wine brings zlib1.dll), which a static game cannot link.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVADEL_DEPS)
set(CMAKE_FIND_ROOT_PATH ${MORVADEL_DEPS} /usr/${MORVADEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
