# Allegro for the page: on SDL2, in one library, waiting for events by
# sleeping (no threads in the page), without x86 vector instructions, and
# without the logging of release builds. Its configure checks are answered
# from allegro-emscripten-checks.cmake instead of each linking a test
# program through emcc.
# The page reads its font as glyphs and its music as the browser decoded
# it, from files it fetched one by one (web/data_files.cpp).
foreach(unwanted TTF ACODEC PHYSFS VORBIS)
  set(WANT_${unwanted} OFF CACHE BOOL "")
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/allegro-options.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/allegro-emscripten-checks.cmake)
set(ALLEGRO_SDL ON CACHE BOOL "")
set(WANT_MONOLITH ON CACHE BOOL "")
set(WANT_WAIT_EVENT_SLEEP ON CACHE BOOL "")
set(WANT_ALLOW_SSE OFF CACHE BOOL "")
set(WANT_RELEASE_LOGGING OFF CACHE BOOL "")
