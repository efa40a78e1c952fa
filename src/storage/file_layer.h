// The file layer: the search for game files (disc, installation and
// executable directories, then the name itself, with the disc prompt), the
// one CurrentFile with its read and write helpers, marked files and the
// existence tests. Names are Shift-JIS; failures are reported with
// warning_box as the name followed by a fixed text, mostly with Retry and
// Cancel.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra {

struct Runtime;

// The fixed texts that follow a file name in failure messages (Shift-JIS).
std::string msg_cannot_open();    // " が open できません"
std::string msg_cannot_read();    // " が読み込めません"
std::string msg_cannot_create();  // " が create できません"
std::string msg_cannot_write();   // " が書き込めません"
std::string msg_no_memory();      // " の memory が確保できません"

// Finds and opens an existing file: a name without a separator is tried in
// CdromDir, InstallDir and ExeDir, then every name as it stands; when the
// disc was tried and nothing opened, the disc prompt runs (if allowed) until
// the file opens or the user cancels. out_path receives the path that opened
// (or the last one tried). Returns a handle or -1.
int open_game_file(Runtime& rt, std::string_view name, bool write, bool allow_prompt,
                   std::string* out_path = nullptr);

// Makes the file, or else the first archive member of that name, the
// CurrentFile at its first byte; returns its size or -1 (after the Retry /
// Cancel box " が open できません").
int64_t open_read(Runtime& rt, std::string_view name);
// Reads up to buffer.size() bytes (a member never past its end); returns the
// count (a short read is no error) or -1 after the user cancelled the
// " が読み込めません" box.
int64_t read_current(Runtime& rt, std::span<uint8_t> buffer);
// Moves the position by distance; 0 when it would leave the file's start.
int seek_current(Runtime& rt, int64_t distance);
void close_current(Runtime& rt);

// Reads a file or member: skips skip bytes, then the rest, or at most limit
// bytes when limit is non-zero and smaller. A skip past the end gives no
// bytes. Returns 1 or 0.
int read_file_part(Runtime& rt, std::string_view name, std::vector<uint8_t>& out, uint32_t skip,
                   uint32_t limit);
// The same for a MarkedFile, unpacking its LZ block. Returns 0 without a
// message when the file does not begin with 00 FF 80 and when its block is
// damaged.
int read_marked_file(Runtime& rt, std::string_view name, std::vector<uint8_t>& out, uint32_t skip,
                     uint32_t limit);

// Creates (or truncates) a file as the CurrentFile for writing. A name
// without a separator goes into InstallDir when that is known. With ask the
// failure box " が create できません" offers Retry and Cancel.
int create_write(Runtime& rt, std::string_view name, bool ask);
// Writes all of buffer; " が書き込めません" with Retry/Cancel when ask (Cancel
// closes the file).
int write_current(Runtime& rt, std::span<const uint8_t> buffer, bool ask);
int write_whole_file(Runtime& rt, std::string_view name, std::span<const uint8_t> data, bool ask);
// A MarkedFile: the marker 00 FF 80, flag, then data as given.
int write_marked_file(Runtime& rt, std::string_view name, std::span<const uint8_t> data, uint8_t flag,
                      bool ask);

// Existence: on disk (no prompt) or as a member of any open archive; the two
// narrower tests; the offset and size of the first member of that name (-1
// when there is none).
int file_exists(Runtime& rt, std::string_view name);
int file_exists_on_disk(Runtime& rt, std::string_view name);
int file_exists_in_archive(Runtime& rt, std::string_view name);
int64_t member_offset(Runtime& rt, std::string_view name);
int64_t member_size(Runtime& rt, std::string_view name);

// A member of an open archive: slots 0 to 15, entries in list order.
struct MemberRef {
  int slot = 0;
  uint32_t index = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};
std::optional<MemberRef> find_archive_member(const Runtime& rt, std::string_view name);

// Resizes buf, false when the memory is not there.
bool try_allocate(std::vector<uint8_t>& buf, size_t size);

}  // namespace nuvra
