// The game archives and the search directories.
#pragma once

namespace nuvra {

struct Runtime;

// Reads InstallDir and CdromDir from the registry at start-up; false when
// start-up must fail.
bool read_search_directories(Runtime& rt);
// Opens the archive that configuration entries 7, 8 and 18 name; false when
// start-up must fail.
bool open_startup_archive(Runtime& rt);
// Closes the main archive and all 16 slots.
void close_all_archives(Runtime& rt);

}  // namespace nuvra
