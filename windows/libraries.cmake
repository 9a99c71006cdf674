# Windows: Allegro, PhysFS, libpng, FreeType and libvorbisfile are static libraries in the folder
# tools/deps/build.sh built them into. Each is found under its static
# pkg-config name and brings every library it needs in turn, down to the
# Windows system libraries, in the order the linker wants them. The targets
# carry the names the rest of the build uses on Linux.
if(NOT IS_DIRECTORY "${MORVADEL_DEPS}/lib/pkgconfig")
  message(FATAL_ERROR "MORVADEL_DEPS must name the libraries' folder: build with tools/windows.sh")
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${MORVADEL_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

function(morvadel_static_package name)
  pkg_check_modules(${name} REQUIRED ${ARGN})
  add_library(PkgConfig::${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(PkgConfig::${name} INTERFACE ${${name}_STATIC_INCLUDE_DIRS})
  target_compile_options(PkgConfig::${name} INTERFACE ${${name}_STATIC_CFLAGS_OTHER})
  target_link_libraries(PkgConfig::${name} INTERFACE ${${name}_STATIC_LDFLAGS})
endfunction()

morvadel_static_package(ALLEGRO
  allegro_image-static-5 allegro_font-static-5 allegro_ttf-static-5
  allegro_audio-static-5 allegro_physfs-static-5 allegro-static-5)
target_compile_definitions(PkgConfig::ALLEGRO INTERFACE ALLEGRO_STATICLINK)
morvadel_static_package(PHYSFS physfs)
morvadel_static_package(PNG libpng)
# The game's own readers of the font and the music call FreeType,
# libvorbisfile and libogg themselves.
morvadel_static_package(DATA_READERS freetype2 vorbisfile ogg)
target_link_libraries(morvadel_core PUBLIC PkgConfig::DATA_READERS)
