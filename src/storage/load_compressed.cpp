/*
 * Reads a whole file through the file layer, then either hands the bytes over as they are or
 * decodes them as an LZ block, depending on mode and size. The raw bytes stay in a local buffer
 * and slot is filled last, so a failure after the open leaves it empty.
 */
#include "storage/load_compressed.h"

#include "core/bytes.h"
#include "core/sjis.h"
#include "runtime.h"
#include "shell/startup.h"
#include "storage/file_layer.h"
#include "storage/lz.h"

namespace nuvra {

bool looks_like_lz_block(const std::vector<uint8_t>& file) {
  // Summed in 64 bits so a huge word 0 cannot wrap; a 108-byte file matches when word 0 is 100.
  return file.size() >= 8 && uint64_t(load_u32(file.data())) + 8 == file.size();
}

int load_compressed(Runtime& rt, std::string_view name, std::vector<uint8_t>& slot, int mode) {
  rt.storage.loaded_size = 0;
  int64_t size = open_read(rt, name);
  if (size < 0) return 0;
  // Swapping, unlike clear(), gives up the old capacity before the new buffers are allocated.
  std::vector<uint8_t>().swap(slot);
  std::vector<uint8_t> file;
  while (!try_allocate(file, size_t(size))) {
    if (warning_box_pair(rt, name, msg_no_memory(), kWarnRetryCancel) == host::kIdCancel) {
      close_current(rt);
      return 0;
    }
  }
  int64_t got = read_current(rt, file);
  close_current(rt);
  if (got < 0) return 0;
  file.resize(size_t(got));

  if (mode == kLoadStored || (mode == kLoadAutomatic && !looks_like_lz_block(file))) {
    slot = std::move(file);
    rt.storage.loaded_size = uint32_t(slot.size());
    return 1;
  }
  // An LZ block. One that is shorter than its header, claims more than its
  // stream can hold or ends before its decoded length is damaged.
  uint32_t decoded = lz_decoded_length(file);
  bool damaged = file.size() < 8 || decoded > lz_max_decoded_length(file.size());
  std::vector<uint8_t> out;
  if (!damaged) {
    while (!try_allocate(out, decoded)) {
      if (warning_box_pair(rt, name, msg_no_memory(), kWarnRetryCancel) == host::kIdCancel) return 0;
    }
    // Compared in 64 bits, so the -1 of a broken stream never equals a 32-bit length.
    damaged = lz_decode(file, out) != int64_t(decoded);
  }
  if (damaged) {
    warning_box_pair(rt, name, sjis::lit(" が壊れています"));
    return 0;
  }
  slot = std::move(out);
  rt.storage.loaded_size = decoded;
  return 1;
}

}  // namespace nuvra
