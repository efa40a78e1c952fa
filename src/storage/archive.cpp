/*
 * Opens archives into numbered slots, reads the search directories, and copies or merges members.
 * A slot keeps its tables in memory and its data file open, and the member copies read through
 * that handle at the member's offset. Tables are loaded into locals and moved into the slot only
 * once the data file is open, so a cancelled load leaves no partial tables there. Copies write
 * through the storage's current file, which create_write opens and close_current ends.
 */
#include "storage/archive.h"

#include "core/bytes.h"
#include "core/sjis.h"
#include "runtime.h"
#include "shell/startup.h"
#include "storage/expand.h"
#include "storage/file_layer.h"
#include "storage/lz.h"
#include "storage/path_text.h"
#include "storage/registry_values.h"
#include "vm/operands.h"

namespace nuvra {
namespace {

using host::kIdCancel;

constexpr size_t kDirLimit = 259;
constexpr size_t kCopyBuffer = 1 << 20;   // member copies
constexpr size_t kMergeBuffer = 4 << 20;  // merges

bool retry(Runtime& rt, std::string_view name, const std::string& text) {
  return warning_box_pair(rt, name, text, kWarnRetryCancel) != kIdCancel;
}

// Reads a search directory from the registry value that `key` names; 1 done
// (or nothing to read), 0 the user cancelled the failed read.
int read_directory_value(Runtime& rt, const std::string& key, std::string& dir) {
  dir.clear();
  if (!config_name_given(key) || !reg_exists(rt, key)) return 1;
  sys::RegValue v;
  if (!reg_read(rt, key, v, kDirLimit)) return 0;
  std::string text(v.data.begin(), v.data.end());
  text = text.substr(0, text.find('\0'));
  // A Shift-JIS character can end in the same byte as a backslash, so the test has to know
  // characters, not bytes. For a 259-byte text without a separator, the added one makes 260, over
  // the limit, and the text is cut to at most 258 bytes plus a separator.
  if (!sjis_ends_with_separator(text)) text += '\\';
  // A value that leaves no room for its separator is cut, as a 260-byte
  // buffer holds it.
  if (text.size() > kDirLimit) text = sjis_truncate(text, kDirLimit - 1) + "\\";
  dir = text;
  return 1;
}

// Reads a list or tag file whole: 1 read, 0 not found (strict = 0 only), -1
// the user cancelled.
int load_table(Runtime& rt, std::string_view name, std::vector<uint8_t>& out, bool strict) {
  for (;;) {
    int h = open_game_file(rt, name, false, true);
    if (h == kNoHandle) {
      if (!strict) return 0;
      if (!retry(rt, name, msg_cannot_open())) return -1;
      continue;
    }
    int64_t size = rt.sys.file_size(h);
    // The size, the allocation and a full read must succeed in turn. A failure here is put to the
    // user even when strict is false, since only a file that does not open counts as missing;
    // Retry opens the file afresh.
    bool ok = size >= 0 && try_allocate(out, size_t(size)) && rt.sys.read_at(h, 0, out) == size;
    rt.sys.close_file(h);
    if (ok) return 1;
    if (!retry(rt, name, msg_cannot_open())) {
      std::vector<uint8_t>().swap(out);
      return -1;
    }
  }
}

// Swapping with an empty vector gives the table's memory back, which clear would not have to do.
// The data handle is only forgotten here, so the caller must have closed it first.
void free_slot(ArchiveSlot& s) {
  std::vector<uint8_t>().swap(s.list);
  std::vector<uint8_t>().swap(s.tag);
  s.has_list = s.has_tag = false;
  s.data = kNoHandle;
  s.data_size = 0;
}

// Reads `size` bytes at `offset` of the executable into out, with the Retry /
// Cancel box on failure; false when the user cancelled.
bool read_exe_part(Runtime& rt, int h, uint64_t offset, uint32_t size, std::vector<uint8_t>& out) {
  for (;;) {
    if (try_allocate(out, size) && rt.sys.read_at(h, offset, out) == int64_t(size)) return true;
    if (!retry(rt, rt.config.exe_path, msg_cannot_open())) return false;
  }
}

// The one attribute a copied member gets: the first of archive, directory,
// system, hidden and read-only that its tag holds.
uint32_t single_attribute(uint16_t tag_attributes) {
  // The order of this list decides: a tag with both the archive and read-only bits gives archive
  // alone, and the copy does not become read-only.
  for (uint32_t a : {sys::kAttrArchive, sys::kAttrDirectory, sys::kAttrSystem, sys::kAttrHidden, sys::kAttrReadOnly})
    if (tag_attributes & a) return a;
  return 0;
}

// Works on the path after the caller has closed the file, because a later write would give it a
// new time. A slot without a tag table, or an index for which tag_entry finds nothing, leaves the
// file as the copy made it.
void apply_tag(Runtime& rt, const ArchiveSlot& slot, uint32_t index, const std::string& path) {
  if (!slot.has_tag) return;
  auto t = tag_entry(slot.tag, index);
  if (!t) return;
  rt.sys.set_write_time(path, sys::DosDateTime{t->date, t->time});
  rt.sys.set_attributes(path, single_attribute(t->attributes));
}

// Ends a failed copy: the half-written file is closed and removed.
int abandon_copy(Runtime& rt) {
  std::string path = rt.storage.current.path;
  close_current(rt);
  if (!path.empty()) rt.sys.delete_file(path);
  return 0;
}

}  // namespace

bool read_search_directories(Runtime& rt) {
  Storage& st = rt.storage;
  if (!read_directory_value(rt, rt.config.entry(cfg::kInstallDirKey), st.install_dir)) return false;
  // A failed read of the disc directory leaves it empty and start-up goes on.
  read_directory_value(rt, rt.config.entry(cfg::kCdromDirKey), st.cdrom_dir);
  return true;
}

int close_archive(Runtime& rt, int slot) {
  if (slot < 0 || slot >= kArchiveSlots) return 1;
  ArchiveSlot& s = rt.storage.slots[size_t(slot)];
  // The member field is compared with the slot number plus one, so closing slot 7 matches member
  // 8. The record is reset without a close of its own, because the handle belongs to the slot and
  // is closed once, below.
  CurrentFile& c = rt.storage.current;
  // A member being read loses its handle with the slot.
  if (c.member == slot + 1) c = CurrentFile{};
  if (s.data != kNoHandle) rt.sys.close_file(s.data);
  free_slot(s);
  return 1;
}

void close_all_archives(Runtime& rt) {
  for (int i = 0; i < kArchiveSlots; ++i) close_archive(rt, i);
}

// The old archive goes first, so a cancel later leaves the slot empty and not with its former
// contents. A result of 1 does not prove that an archive is open: a missing table without strict
// gives 1 as well.
int open_archive(Runtime& rt, int slot, std::string_view data, std::string_view list,
                 std::optional<std::string_view> tag, bool strict) {
  if (slot < 0 || slot >= kArchiveSlots) return 1;
  ArchiveSlot& s = rt.storage.slots[size_t(slot)];
  if (s.in_use() || s.has_list) close_archive(rt, slot);

  std::vector<uint8_t> list_table, tag_table;
  int r = load_table(rt, list, list_table, strict);
  if (r <= 0) return r == 0 ? 1 : 0;
  bool has_tag = tag && !tag->empty();
  if (has_tag) {
    r = load_table(rt, *tag, tag_table, strict);
    if (r <= 0) return r == 0 ? 1 : 0;
  }
  std::string path;
  int h;
  while ((h = open_game_file(rt, data, false, true, &path)) == kNoHandle) {
    if (!retry(rt, data, msg_cannot_open())) return 0;
  }
  int64_t size = rt.sys.file_size(h);
  s.list = std::move(list_table);
  s.tag = std::move(tag_table);
  s.has_list = true;
  s.has_tag = has_tag;
  s.data = h;
  s.data_path = path;
  s.data_size = size < 0 ? 0 : uint64_t(size);
  return 1;
}

int open_exe_archive(Runtime& rt) {
  ArchiveSlot& s = rt.storage.slots[kMainArchiveSlot];
  if (s.in_use() || s.has_list) close_archive(rt, kMainArchiveSlot);
  const std::string& exe = rt.config.exe_path;
  s.data_path = exe;
  int h = rt.sys.open_file(exe, false);
  if (h == kNoHandle) return 0;
  // The signed comparison also catches a negative size from a failed query, and it keeps the
  // subtraction of the trailer size further down from wrapping round.
  int64_t size = rt.sys.file_size(h);
  // Too short to hold a trailer: no archive, silently.
  if (size < int64_t(kExeTrailerSize)) {
    rt.sys.close_file(h);
    return 0;
  }
  std::vector<uint8_t> tail;
  if (!read_exe_part(rt, h, uint64_t(size) - kExeTrailerSize, kExeTrailerSize, tail)) {
    rt.sys.close_file(h);
    return 0;
  }
  auto t = parse_exe_trailer(tail);
  // A trailer whose tables lie outside the executable is not trusted either.
  if (!t || !exe_trailer_tables_fit(*t, uint64_t(size) - kExeTrailerSize)) {
    rt.sys.close_file(h);
    return 0;
  }
  std::vector<uint8_t> list, tag;
  if (!read_exe_part(rt, h, t->list_offset, t->list_size, list) ||
      !read_exe_part(rt, h, t->tag_offset, t->tag_size, tag)) {
    rt.sys.close_file(h);
    return 0;
  }
  // Member reads use the list's offsets directly on the executable's handle, so the list must be
  // rebased with the trailer's base before it goes into the slot.
  rebase_list(list, t->base);
  rt.sys.seek(h, 0);
  s.list = std::move(list);
  s.tag = std::move(tag);
  s.has_list = s.has_tag = true;
  s.data = h;
  s.data_size = uint64_t(size);
  return 1;
}

bool open_startup_archive(Runtime& rt) {
  const Config& c = rt.config;
  auto given = [&](int entry) -> std::string {
    const std::string& s = c.entry(entry);
    return config_name_given(s) ? s : std::string();
  };
  std::string data = given(cfg::kArchiveData), list = given(cfg::kArchiveList), tag = given(cfg::kArchiveTag);
  if (ascii_iequal(data, "DEBUG")) {
    // A development build may run from loose files alone.
    open_exe_archive(rt);
    return true;
  }
  if (ascii_iequal(data, "EXE")) {
    if (open_exe_archive(rt)) return true;
    host::MessageBoxRequest req;
    req.text_sjis = sjis::lit("ファイルが壊れています。ファイルを確認してください。(InitZOVExe)");
    req.caption_sjis = c.entry(cfg::kTitle);
    req.style = kWarnOk;
    req.owned = rt.shell.main_window != 0;
    push_wait(rt.shell, 1);
    rt.host.message_box(req);
    pop_wait(rt.shell);
    return false;
  }
  // Data and list must both be named, or start-up goes on without an archive. As strict is false,
  // a missing table file also lets start-up go on; only a cancelled Retry box gives false here.
  if (!data.empty() && !list.empty()) {
    std::optional<std::string_view> t;
    if (!tag.empty()) t = tag;
    return open_archive(rt, kMainArchiveSlot, data, list, t, false) != 0;
  }
  return true;
}

// The disk file is tried before the archives. The caller owns the returned handle and must close
// it. Retry repeats both searches, so a file put in place meanwhile can be found.
int open_member_stream(Runtime& rt, std::string_view name, uint64_t& size) {
  for (;;) {
    int h = open_game_file(rt, name, false, false);
    if (h != kNoHandle) {
      int64_t n = rt.sys.file_size(h);
      if (n < 0 || !rt.sys.seek(h, 0)) {
        rt.sys.close_file(h);
        return kNoHandle;
      }
      size = uint64_t(n);
      return h;
    }
    if (auto m = find_archive_member(rt, name)) {
      // The new handle has a position of its own, so streaming does not disturb other reads from
      // the slot. It covers the entire data file, so the reader itself has to stop after size
      // bytes.
      int h2 = rt.sys.open_file(rt.storage.slots[size_t(m->slot)].data_path, false);
      if (h2 == kNoHandle) return kNoHandle;
      if (!rt.sys.seek(h2, m->offset)) {
        rt.sys.close_file(h2);
        return kNoHandle;
      }
      size = m->size;
      return h2;
    }
    if (!retry(rt, name, msg_cannot_open())) return kNoHandle;
  }
}

int copy_member_to_file(Runtime& rt, std::string_view member, std::string_view dest) {
  auto m = find_archive_member(rt, member);
  if (!m) return 0;
  const ArchiveSlot& slot = rt.storage.slots[size_t(m->slot)];
  if (!create_write(rt, dest, false)) return 0;
  std::vector<uint8_t> buf;
  if (!try_allocate(buf, kCopyBuffer)) return abandon_copy(rt);
  uint64_t done = 0;
  while (done < m->size) {
    // A member of 2.5 MiB goes out in pieces of 1, 1 and 0.5 MiB. An empty member skips the loop
    // and gives an empty file.
    size_t piece = size_t(std::min<uint64_t>(kCopyBuffer, m->size - done));
    std::span<uint8_t> part(buf.data(), piece);
    if (rt.sys.read_at(slot.data, m->offset + done, part) != int64_t(piece)) return abandon_copy(rt);
    if (rt.sys.write(rt.storage.current.handle, part) != int64_t(piece)) return abandon_copy(rt);
    done += piece;
  }
  std::string path = rt.storage.current.path;
  close_current(rt);
  apply_tag(rt, slot, m->index, path);
  return 1;
}

int copy_member_to_file_lz(Runtime& rt, std::string_view member, std::string_view dest) {
  auto m = find_archive_member(rt, member);
  if (!m) return 0;
  const ArchiveSlot& slot = rt.storage.slots[size_t(m->slot)];
  if (!create_write(rt, dest, false)) return 0;
  std::vector<uint8_t> bytes;
  if (!try_allocate(bytes, m->size)) return abandon_copy(rt);
  if (rt.sys.read_at(slot.data, m->offset, bytes) != int64_t(m->size)) return abandon_copy(rt);
  std::span<const uint8_t> out = bytes;
  std::vector<uint8_t> decoded;
  // An LZ block is recognised by its first 32-bit value, which must be the member's size less 8: a
  // 108-byte member that starts with 100 is decoded. Anything else is written out unchanged. The
  // sum is made in 64 bits so that a large value cannot wrap and match.
  if (bytes.size() >= 8 && uint64_t(load_u32(bytes.data())) + 8 == bytes.size()) {
    uint32_t n = lz_decoded_length(bytes);
    // More than the stream can produce: a damaged block.
    if (uint64_t(n) > lz_max_decoded_length(bytes.size())) return abandon_copy(rt);
    while (!try_allocate(decoded, n)) {
      if (!retry(rt, dest, msg_no_memory())) return abandon_copy(rt);
    }
    if (lz_decode(bytes, decoded) != int64_t(n)) return abandon_copy(rt);
    out = decoded;
  }
  if (rt.sys.write(rt.storage.current.handle, out) != int64_t(out.size())) return abandon_copy(rt);
  std::string path = rt.storage.current.path;
  close_current(rt);
  apply_tag(rt, slot, m->index, path);
  return 1;
}

int merge_archives(Runtime& rt, std::string_view a, std::string_view b, std::string_view c) {
  sys::System& fs = rt.sys;
  struct Input {
    std::vector<uint8_t> list, tag;
    int data = kNoHandle;
  } in[2];
  std::string cn(c);
  const std::string out_names[3] = {cn + ".LST", cn + ".TAG", cn + ".DAT"};
  // The output is written beside its final names and renamed into place only
  // when complete: a failed merge leaves no half-written archive behind, and
  // merging into one of the inputs cannot destroy the data still being read.
  const std::string tmp_names[3] = {cn + ".LST.tmp", cn + ".TAG.tmp", cn + ".DAT.tmp"};
  int out_data = kNoHandle;
  // Each exit after this point goes through here, so the handles are closed in one place. A
  // failure deletes all three temporary names, whether or not they have been created yet.
  auto finish = [&](int result) {
    for (Input& i : in) fs.close_file(i.data);
    fs.close_file(out_data);
    if (result != 0)
      for (const std::string& t : tmp_names) fs.delete_file(t);
    return result;
  };
  std::string_view names[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    std::string base(names[k]);
    if (!fs.read_file(base + ".LST", in[k].list) || !fs.read_file(base + ".TAG", in[k].tag)) return finish(1);
    in[k].data = fs.open_file(base + ".DAT", false);
    if (in[k].data == kNoHandle) return finish(1);
  }
  std::vector<MergeItem> plan = plan_merge({in[0].list, in[0].tag}, {in[1].list, in[1].tag});

  std::vector<uint8_t> buf;
  if (!try_allocate(buf, kMergeBuffer)) return finish(1);
  out_data = fs.create_file(tmp_names[2]);
  if (out_data == kNoHandle) return finish(1);
  std::vector<uint8_t> list, tag;
  uint64_t offset = 0;
  for (const MergeItem& item : plan) {
    int src = in[item.source].data;
    uint64_t done = 0;
    while (done < item.entry.size) {
      size_t piece = size_t(std::min<uint64_t>(kMergeBuffer, item.entry.size - done));
      std::span<uint8_t> part(buf.data(), piece);
      if (fs.read_at(src, uint64_t(item.entry.offset) + done, part) != int64_t(piece)) return finish(1);
      if (fs.write(out_data, part) != int64_t(piece)) return finish(1);
      done += piece;
    }
    // Offsets are 32-bit: an output that would pass 4 GiB cannot be listed.
    if (offset > UINT32_MAX) return finish(1);
    // Both tables grow together, so entry n of one belongs to entry n of the other, as lookups by
    // index need. Offsets are running sums: members of 100 and 50 bytes get 0 and 100.
    append_tag_entry(tag, item.tag);
    append_list_entry(list, item.entry.name, uint32_t(offset), item.entry.size);
    offset += item.entry.size;
  }
  fs.close_file(out_data);
  // The handle is forgotten after its close so that finish does not close it a second time.
  out_data = kNoHandle;
  const std::vector<uint8_t>* tables[2] = {&list, &tag};
  for (int k = 0; k < 2; ++k) {
    int h = fs.create_file(tmp_names[k]);
    if (h == kNoHandle) return finish(1);
    bool ok = fs.write(h, *tables[k]) == int64_t(tables[k]->size());
    fs.close_file(h);
    if (!ok) return finish(1);
  }
  for (int k : {2, 1, 0})
    if (!fs.rename_file(tmp_names[k], out_names[k])) return finish(1);
  return finish(0);
}

// The instruction's end is saved before the operands are read, and the position is set from it
// wherever reading stopped. The open is strict, so a missing file is put to the user, and a cancel
// there begins the shutdown.
int op_open_zov(Runtime& rt) {
  Vm& vm = rt.vm;
  const uint32_t end = vm.insn_end;
  skip_header(vm);
  std::string data = expand_script_string(vm, read_string(vm), kExpandNames, kFileNameSize);
  std::string list = expand_script_string(vm, read_string(vm), kExpandNames, kFileNameSize);
  std::optional<std::string> tag;
  if (has_operand(vm)) tag = expand_script_string(vm, read_string(vm), kExpandNames, kFileNameSize);
  if (vm.damaged) return 0;
  vm.pos = end;
  std::optional<std::string_view> t;
  if (tag) t = *tag;
  if (!open_archive(rt, kMainArchiveSlot, data, list, t, true)) {
    shutdown_runtime(rt);
    return -1;
  }
  return 0;
}

int op_close_zov(Runtime& rt) {
  const uint32_t end = rt.vm.insn_end;
  close_archive(rt, kMainArchiveSlot);
  rt.vm.pos = end;
  return 0;
}

}  // namespace nuvra
