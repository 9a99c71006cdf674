# Allegro as every edition of the game builds it, given to its CMake with -C
# (through allegro-web.cmake or allegro-windows.cmake, which say first what
# only that edition needs): one static library with the add-ons the game
# uses (pictures, fonts, sound; on Windows also TrueType, Ogg Vorbis and
# PhysicsFS, which the page does without) and nothing else. Allegro's
# finders look for the other libraries in the folder tools/deps/build.sh
# built them into.
foreach(wanted IMAGE FONT AUDIO)
  set(WANT_${wanted} ON CACHE BOOL "")
endforeach()
foreach(unwanted DOCS EXAMPLES TESTS DEMO POPUP_EXAMPLES PYTHON_WRAPPER
    NATIVE_DIALOG VIDEO PRIMITIVES COLOR MEMFILE
    IMAGE_JPG IMAGE_WEBP IMAGE_FREEIMAGE FLAC OPUS MODAUDIO MP3 OPENAL
    ALSA OSS PULSEAUDIO)
  set(WANT_${unwanted} OFF CACHE BOOL "")
endforeach()
set(SHARED OFF CACHE BOOL "")
# The static FreeType decompresses with zlib.
set(FREETYPE_ZLIB ON CACHE BOOL "")
