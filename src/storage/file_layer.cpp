/*
 * Finds game files on disk or in the open archive slots and reads or writes them through the one
 * CurrentFile in rt.storage. open_read and create_write drop the previous CurrentFile and set a
 * new one, which read_current, seek_current and write_current then work on until close_current.
 * The whole-file helpers run that sequence themselves and so also replace whatever was current.
 * Most failures go through retry, whose answer decides between another attempt and giving up.
 */
#include "storage/file_layer.h"

#include "core/sjis.h"
#include "runtime.h"
#include "shell/startup.h"
#include "storage/lz.h"
#include "storage/marked_file.h"
#include "storage/path_text.h"
#include "storage/registry_values.h"

#include <new>

namespace nuvra {
namespace {

using host::kIdCancel;

constexpr size_t kPathLimit = 259;  // the longest path or directory text

bool retry(Runtime& rt, std::string_view name, const std::string& text) {
  return warning_box_pair(rt, name, text, kWarnRetryCancel) != kIdCancel;
}

bool is_slot_handle(const Storage& st, int h) {
  for (const ArchiveSlot& s : st.slots)
    if (s.in_use() && s.data == h) return true;
  return false;
}

// Closes the previous CurrentFile when it is a disk file.
void drop_current(Runtime& rt) {
  CurrentFile& c = rt.storage.current;
  // A member's handle is the slot's own data handle, and closing it would cut off the whole
  // archive. The reset below also clears the name, so callers store a new name only afterwards.
  if (c.handle != kNoHandle && c.member == 0 && !is_slot_handle(rt.storage, c.handle)) rt.sys.close_file(c.handle);
  c = CurrentFile{};
}

int try_open(Runtime& rt, const std::string& path, bool write, std::string* out_path) {
  // Set before the attempt, so after a failed search it holds the last path tried, even one too
  // long to open.
  if (out_path) *out_path = path;
  if (path.size() > kPathLimit) return kNoHandle;
  return rt.sys.open_file(path, write);
}

// The disc prompt, until the file opens in the directory entered or the
// user cancels.
int disc_prompt_loop(Runtime& rt, std::string_view name, bool write, std::string* out_path) {
  Storage& st = rt.storage;
  for (;;) {
    host::DiscPromptRequest req;
    req.title_sjis = rt.config.entry(cfg::kDiscPromptTitle);
    req.text_sjis = rt.config.entry(cfg::kDiscPromptText);
    req.directory_sjis = st.cdrom_dir;
    push_wait(rt.shell, 1);
    std::optional<std::string> entered = rt.host.disc_prompt(req);
    // Undone before the cancel test, so both answers leave the wait balanced.
    pop_wait(rt.shell);
    if (!entered) return kNoHandle;
    // One byte is kept free for the backslash added below: 258 + 1 = 259.
    std::string dir = sjis_truncate(*entered, kPathLimit - 1);
    if (sjis_ends_with_separator(dir)) dir.pop_back();
    // The directory is remembered where start-up reads it from.
    const std::string& key = rt.config.entry(cfg::kCdromDirKey);
    if (config_name_given(key)) reg_write_string(rt, key, dir);
    st.cdrom_dir = dir + "\\";
    int h = try_open(rt, st.cdrom_dir + std::string(name), write, out_path);
    if (h != kNoHandle) return h;
  }
}

}  // namespace

std::string msg_cannot_open() { return sjis::lit(" が open できません"); }
std::string msg_cannot_read() { return sjis::lit(" が読み込めません"); }
std::string msg_cannot_create() { return sjis::lit(" が create できません"); }
std::string msg_cannot_write() { return sjis::lit(" が書き込めません"); }
std::string msg_no_memory() { return sjis::lit(" の memory が確保できません"); }

bool try_allocate(std::vector<uint8_t>& buf, size_t size) {
  try {
    buf.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Swapping with an empty vector gives back the old storage too, so a failure leaves buf empty.
  std::vector<uint8_t>().swap(buf);
  return false;
}

// The directory texts are joined to the name as they stand, so they must end with their separator.
// The prompt needs a failed try in a known CdromDir; with cdrom_dir empty it does not run even
// when allowed.
int open_game_file(Runtime& rt, std::string_view name, bool write, bool allow_prompt, std::string* out_path) {
  const Storage& st = rt.storage;
  std::string n(name);
  bool bare = !sjis_has_separator(name);
  bool disc_failed = false;
  if (bare && !st.cdrom_dir.empty()) {
    int h = try_open(rt, st.cdrom_dir + n, write, out_path);
    if (h != kNoHandle) return h;
    disc_failed = true;
  }
  if (bare && !st.install_dir.empty()) {
    int h = try_open(rt, st.install_dir + n, write, out_path);
    if (h != kNoHandle) return h;
  }
  if (bare && !rt.config.exe_dir.empty()) {
    int h = try_open(rt, rt.config.exe_dir + n, write, out_path);
    if (h != kNoHandle) return h;
  }
  int h = try_open(rt, n, write, out_path);
  if (h != kNoHandle) return h;
  if (disc_failed && allow_prompt) return disc_prompt_loop(rt, name, write, out_path);
  return kNoHandle;
}

std::optional<MemberRef> find_archive_member(const Runtime& rt, std::string_view name) {
  for (int s = 0; s < kArchiveSlots; ++s) {
    const ArchiveSlot& slot = rt.storage.slots[size_t(s)];
    if (!slot.has_list) continue;
    // find_member passes over entries that reach outside the slot's data, so a later slot can
    // still supply the name.
    int64_t i = find_member(slot.list, name, slot.data_size);
    if (i < 0) continue;
    ListEntry e = list_entry(slot.list, uint32_t(i));
    return MemberRef{s, uint32_t(i), e.offset, e.size};
  }
  return std::nullopt;
}

// Disk files come first, so a loose file hides a member of the same name. Retry repeats both
// searches. After Cancel, CurrentFile has a name but no handle.
int64_t open_read(Runtime& rt, std::string_view name) {
  drop_current(rt);
  CurrentFile& c = rt.storage.current;
  c.name = std::string(name);
  for (;;) {
    int h = open_game_file(rt, name, false, false);
    if (h != kNoHandle) {
      int64_t size = rt.sys.file_size(h);
      c.handle = h;
      c.member = 0;
      c.start = c.pos = 0;
      c.end = size < 0 ? 0 : uint64_t(size);
      return size < 0 ? 0 : size;
    }
    if (auto m = find_archive_member(rt, name)) {
      const ArchiveSlot& slot = rt.storage.slots[size_t(m->slot)];
      c.handle = slot.data;
      // Slot plus one, since 0 marks a disk file.
      c.member = m->slot + 1;
      c.start = c.pos = m->offset;
      c.end = uint64_t(m->offset) + m->size;
      return m->size;
    }
    if (!retry(rt, name, msg_cannot_open())) return -1;
  }
}

int64_t read_current(Runtime& rt, std::span<uint8_t> buffer) {
  CurrentFile& c = rt.storage.current;
  for (;;) {
    if (c.handle == kNoHandle) return -1;
    std::span<uint8_t> part = buffer;
    // A member shares its data file with others, so the read is cut at its end: offset 1000, size
    // 50 and position 1040 leave 10 bytes of a 4096-byte request. A position past the end leaves
    // 0.
    if (c.member) {
      uint64_t avail = c.pos < c.end ? c.end - c.pos : 0;
      if (part.size() > avail) part = part.first(size_t(avail));
    }
    int64_t got = rt.sys.read_at(c.handle, c.pos, part);
    if (got >= 0) {
      c.pos += uint64_t(got);
      return got;
    }
    if (!retry(rt, c.name, msg_cannot_read())) {
      // Cancel closes a disk file, but a member stays current and can be read again.
      if (!c.member) close_current(rt);
      return -1;
    }
  }
}

int seek_current(Runtime& rt, int64_t distance) {
  CurrentFile& c = rt.storage.current;
  if (c.handle == kNoHandle) return 0;
  // Only the start is guarded: with start 1000 and position 1010, -10 is allowed and -11 refused.
  // A forward move may pass the end.
  if (distance < 0 && uint64_t(-distance) > c.pos - c.start) return 0;
  c.pos = uint64_t(int64_t(c.pos) + distance);
  return 1;
}

void close_current(Runtime& rt) { drop_current(rt); }

int read_file_part(Runtime& rt, std::string_view name, std::vector<uint8_t>& out, uint32_t skip, uint32_t limit) {
  out.clear();
  int64_t size = open_read(rt, name);
  if (size < 0) return 0;
  if (skip > 0) {
    while (!seek_current(rt, skip)) {
      if (!retry(rt, name, msg_cannot_open())) {
        close_current(rt);
        return 0;
      }
    }
    // With 100 bytes, skip 30 and limit 50, size becomes 70 here and 50 below.
    size = size > int64_t(skip) ? size - skip : 0;
  }
  if (limit != 0 && limit < size) size = limit;
  if (!try_allocate(out, size_t(size))) {
    close_current(rt);
    return 0;
  }
  int64_t got = read_current(rt, out);
  if (got < 0) {
    out.clear();
    close_current(rt);
    return 0;
  }
  out.resize(size_t(got));
  close_current(rt);
  return 1;
}

int read_marked_file(Runtime& rt, std::string_view name, std::vector<uint8_t>& out, uint32_t skip, uint32_t limit) {
  out.clear();
  int64_t size = open_read(rt, name);
  if (size < 0) return 0;
  uint8_t head[kMarkedHeaderSize];
  if (read_current(rt, head) != int64_t(kMarkedHeaderSize) || !is_marked(head)) {
    close_current(rt);
    return 0;
  }
  size -= kMarkedHeaderSize;
  if (head[3] == kMarkedStored) {
    // Stored data: the rest of the file, as read_file_part reads it.
    if (skip > 0) {
      // The position already stands after the header, so skip counts data bytes.
      seek_current(rt, skip);
      size = size > int64_t(skip) ? size - skip : 0;
    }
    if (limit != 0 && limit < size) size = limit;
    if (!try_allocate(out, size_t(size))) {
      close_current(rt);
      return 0;
    }
    int64_t got = read_current(rt, out);
    close_current(rt);
    if (got < 0) {
      out.clear();
      return 0;
    }
    out.resize(size_t(got));
    return 1;
  }
  std::vector<uint8_t> block;
  while (!try_allocate(block, size_t(size))) {
    if (!retry(rt, name, msg_cannot_open())) {
      close_current(rt);
      return 0;
    }
  }
  int64_t got = read_current(rt, block);
  close_current(rt);
  if (got < 0) return 0;
  block.resize(size_t(got));
  // A block whose stream cannot produce what its header claims is damaged:
  // refused before anything of that size is allocated.
  uint32_t decoded = lz_decoded_length(block);
  if (block.size() < 8 || uint64_t(decoded) > lz_max_decoded_length(block.size())) return 0;
  if (skip == 0) {
    uint32_t target = limit != 0 && limit < decoded ? limit : decoded;
    while (!try_allocate(out, target)) {
      if (!retry(rt, name, msg_cannot_open())) return 0;
    }
    if (lz_decode(block, out, target) != int64_t(target)) {
      out.clear();
      return 0;
    }
    return 1;
  }
  // skip counts decoded bytes, so everything is decoded first and the part is cut out: decoded
  // 100, skip 30 and limit 50 give bytes 30 to 79. A skip of 200 is clamped to 100 and gives an
  // empty result that still returns 1.
  std::vector<uint8_t> whole;
  while (!try_allocate(whole, decoded)) {
    if (!retry(rt, name, msg_cannot_open())) return 0;
  }
  if (lz_decode(block, whole) != int64_t(decoded)) return 0;
  size_t from = skip < decoded ? skip : decoded;
  size_t n = decoded - from;
  if (limit != 0 && limit < n) n = limit;
  out.assign(whole.begin() + long(from), whole.begin() + long(from + n));
  return 1;
}

int create_write(Runtime& rt, std::string_view name, bool ask) {
  drop_current(rt);
  CurrentFile& c = rt.storage.current;
  c.name = std::string(name);
  // Settled once, so each Retry tries the same path; one over 259 bytes fails without reaching
  // create_file.
  std::string path = !sjis_has_separator(name) && !rt.storage.install_dir.empty()
                         ? rt.storage.install_dir + std::string(name)
                         : std::string(name);
  for (;;) {
    int h = path.size() <= kPathLimit ? rt.sys.create_file(path) : kNoHandle;
    if (h != kNoHandle) {
      c.handle = h;
      c.path = path;
      return 1;
    }
    if (!ask || !retry(rt, name, msg_cannot_create())) return 0;
  }
}

// Writes at the handle's own position and leaves c.pos alone. Without ask a failure leaves the
// file open, and the caller must close it.
int write_current(Runtime& rt, std::span<const uint8_t> buffer, bool ask) {
  CurrentFile& c = rt.storage.current;
  if (c.handle == kNoHandle || c.member) return 0;
  // Taken before the first write: if a 100-byte piece begun at 4 stops after 60 bytes, Retry goes
  // back to 4 instead of going on from 64.
  int64_t at = rt.sys.position(c.handle);
  for (;;) {
    if (rt.sys.write(c.handle, buffer) == int64_t(buffer.size())) return 1;
    if (!ask || !retry(rt, c.name, msg_cannot_write())) {
      if (ask) close_current(rt);
      return 0;
    }
    // Retry writes the whole piece again from where it began.
    if (at >= 0) rt.sys.seek(c.handle, uint64_t(at));
  }
}

int write_whole_file(Runtime& rt, std::string_view name, std::span<const uint8_t> data, bool ask) {
  if (!create_write(rt, name, ask)) return 0;
  int ok = write_current(rt, data, ask);
  close_current(rt);
  return ok;
}

int write_marked_file(Runtime& rt, std::string_view name, std::span<const uint8_t> data, uint8_t flag, bool ask) {
  if (!create_write(rt, name, ask)) return 0;
  const auto head = marked_header(flag);
  int ok = write_current(rt, head, ask) && write_current(rt, data, ask);
  close_current(rt);
  return ok;
}

// Opens and closes a handle of its own, so CurrentFile is untouched. A file that exists but cannot
// be opened counts as absent.
int file_exists_on_disk(Runtime& rt, std::string_view name) {
  int h = open_game_file(rt, name, false, false);
  if (h == kNoHandle) return 0;
  rt.sys.close_file(h);
  return 1;
}

int file_exists_in_archive(Runtime& rt, std::string_view name) { return find_archive_member(rt, name) ? 1 : 0; }

int file_exists(Runtime& rt, std::string_view name) {
  return file_exists_on_disk(rt, name) || file_exists_in_archive(rt, name) ? 1 : 0;
}

// The offset counts from the start of the slot's data file. The 64-bit result keeps -1 apart from
// an offset of FFFFFFFF.
int64_t member_offset(Runtime& rt, std::string_view name) {
  auto m = find_archive_member(rt, name);
  return m ? int64_t(m->offset) : -1;
}

int64_t member_size(Runtime& rt, std::string_view name) {
  auto m = find_archive_member(rt, name);
  return m ? int64_t(m->size) : -1;
}

}  // namespace nuvra
