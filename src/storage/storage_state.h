// Resource storage: search directories, archive slots and the file layer.
#pragma once
#include "storage/archive_format.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nuvra {

constexpr int kArchiveSlots = 16;
constexpr int kMainArchiveSlot = 7;
constexpr int kNoHandle = -1;  // sys::kNoFile

// One open archive: its list and tag tables in memory and its data file open.
struct ArchiveSlot {
  std::vector<uint8_t> list;  // the whole list file (list.size() / 22 entries)
  std::vector<uint8_t> tag;   // the whole tag file; empty without one
  bool has_list = false;
  bool has_tag = false;
  int data = kNoHandle;       // the open data file (or the executable)
  std::string data_path;      // the path under which it was opened
  uint64_t data_size = 0;     // its size when opened: entries must lie inside

  bool in_use() const { return data != kNoHandle; }
  uint32_t entry_count() const { return uint32_t(list.size() / kListEntrySize); }
};

// The one file that the read and write helpers work on: a disk file, or a
// member read through its slot's data handle (never closed here).
struct CurrentFile {
  int handle = kNoHandle;
  int member = 0;         // 0: a disk file; else the slot number + 1
  std::string name;       // as opened, for messages
  std::string path;       // the path a created file was created under
  uint64_t start = 0;     // a member's first byte in the data file
  uint64_t end = 0;       // a member's end
  uint64_t pos = 0;       // the position (absolute in the data file for a member)
};

struct Storage {
  std::string install_dir;  // InstallDir
  std::string cdrom_dir;    // CdromDir
  std::array<ArchiveSlot, kArchiveSlots> slots;
  CurrentFile current;
  uint32_t loaded_size = 0;  // set by load_compressed
};

}  // namespace nuvra
