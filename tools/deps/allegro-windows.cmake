# Allegro for Windows: Direct3D, OpenGL and DirectSound, linked with the C
# and C++ runtimes and every other library statically, so that the game
# needs no DLL beyond Windows' own. Its release logging stays: a player's
# allegro5.cfg may turn it on.
foreach(wanted TTF ACODEC PHYSFS VORBIS)
  set(WANT_${wanted} ON CACHE BOOL "")
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/allegro-options.cmake)
set(WANT_STATIC_RUNTIME ON CACHE BOOL "")
set(PREFER_STATIC_DEPS ON CACHE BOOL "")
# Allegro's DirectX finder does not look in Debian's MinGW folder.
set(mingw /usr/x86_64-w64-mingw32)
foreach(part DINPUT:dinput8 D3D9:d3d9 D3DX9:d3dx9 DSOUND:dsound XINPUT:xinput)
  string(REPLACE ":" ";" part ${part})
  list(GET part 0 name)
  list(GET part 1 lib)
  set(${name}_INCLUDE_DIR ${mingw}/include CACHE PATH "")
  set(${name}_LIBRARY ${mingw}/lib/lib${lib}.a CACHE FILEPATH "")
endforeach()
set(DXGUID_LIBRARY ${mingw}/lib/libdxguid.a CACHE FILEPATH "")
