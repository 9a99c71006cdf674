// LeakSanitizer suppressions for memory that the OpenGL and X11 libraries
// (Mesa's GLX and software rasteriser, Xlib, XShm) keep until the process
// ends. Leaks whose allocation passes through the game's or Allegro's own
// code alone are still reported. Read by LeakSanitizer in the sanitizer
// build; an unused function otherwise.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa.so\n"
           "leak:libGLX.so\n"
           "leak:libGLdispatch.so\n"
           "leak:libOpenGL.so\n"
           "leak:swrast_dri.so\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libX11.so\n"
           "leak:libXext.so\n"
           "leak:libxcb\n";
}
