// Allegro asks WebGL for its errors around every batch it draws, and in a
// browser each question waits until the GPU has done all the work so far.
// Allegro only reports what it hears, so this build answers "no error"
// without asking.
mergeInto(LibraryManager.library, {
  glGetError: function () {
    return 0;
  },
});
