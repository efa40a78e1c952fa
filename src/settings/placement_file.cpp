/*
 * Mirrors FILELOC.TXT in Settings::placement. read_placement_file sets placement_read only once
 * the file has been read, and write_placement_file does nothing without that flag, so the read
 * must come first. Both build the path from exe_dir, which must be derived before either runs.
 */
#include "settings/placement_file.h"

#include "runtime.h"
#include "settings/override_file.h"

namespace nuvra {
namespace {

std::string placement_path(const Runtime& rt) { return rt.config.exe_dir + "FILELOC.TXT"; }

}  // namespace

int32_t parse_placement_line(std::string_view line) {
  size_t i = 0;
  bool neg = false;
  if (!line.empty() && line[0] == '-') {
    neg = true;
    i = 1;
  }
  uint32_t v = 0;
  bool digits = false;
  for (; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    // The line feed that read_text_lines leaves in place ends the number here: "-120" and its feed
    // give -120.
    if (c < 0x20) break;
    if (c < '0' || c > '9') return kPlacementUnset;
    v = v * 10 + (c - '0');
    digits = true;
  }
  if (!digits) return kPlacementUnset;
  // Unsigned arithmetic lets a long number wrap instead of overflowing.
  return int32_t(neg ? 0u - v : v);
}

std::string placement_text(const Settings& s) {
  std::string out;
  for (int32_t v : s.placement) out += std::to_string(v) + "\r\n";
  return out;
}

void read_placement_file(Runtime& rt) {
  Settings& s = rt.settings;
  // Entries without a line of their own, and all of them after a failed read, keep this value.
  s.placement.fill(kPlacementUnset);
  s.placement_read = false;
  std::string path = placement_path(rt);
  std::vector<uint8_t> bytes;
  if (!rt.sys.file_exists(path) || !rt.sys.read_file(path, bytes)) return;
  s.placement_read = true;
  auto lines = read_text_lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  for (size_t i = 0; i < lines.size() && i < size_t(kPlacementEntries); ++i)
    s.placement[i] = parse_placement_line(lines[i]);
}

void write_placement_file(Runtime& rt) {
  if (!rt.settings.placement_read) return;
  std::string text = placement_text(rt.settings);
  int h = rt.sys.create_file(placement_path(rt));
  // A negative handle means the file could not be created; nothing is written then.
  if (h < 0) return;
  rt.sys.write(h, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  rt.sys.close_file(h);
}

int32_t get_placement(const Settings& s, int index) {
  if (index < 0 || index >= kPlacementEntries) return kPlacementUnset;
  return s.placement[size_t(index)];
}

void set_placement(Settings& s, int index, int32_t value) {
  if (index < 0 || index >= kPlacementEntries) return;
  s.placement[size_t(index)] = value;
}

}  // namespace nuvra
