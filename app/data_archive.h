#pragma once
// The desktop's and Windows' archive reader, apart from the archive: what
// mountArchive sets up before it mounts data.dat, for whoever mounts an
// archive of the game's data another way (the fuzz targets, from memory).

// Starts PhysFS with every block it takes zeroed, and makes it Allegro's
// way of reading files.
void startArchiveReader();
