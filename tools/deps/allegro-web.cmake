# Allegro for the page: on SDL2, in one library, waiting for events by
# sleeping (no threads in the page), without x86 vector instructions, and
# without the logging of release builds. Its configure checks are answered
# from allegro-emscripten-checks.cmake instead of each linking a test
# program through emcc.
include(${CMAKE_CURRENT_LIST_DIR}/allegro-options.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/allegro-emscripten-checks.cmake)
set(ALLEGRO_SDL ON CACHE BOOL "")
set(WANT_MONOLITH ON CACHE BOOL "")
set(WANT_WAIT_EVENT_SLEEP ON CACHE BOOL "")
set(WANT_ALLOW_SSE OFF CACHE BOOL "")
set(WANT_RELEASE_LOGGING OFF CACHE BOOL "")
