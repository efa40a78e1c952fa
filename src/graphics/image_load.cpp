/*
 * Loads picture files into graphic windows, saves windows as bitmaps, and serves the script
 * instructions for both. A load handler reads its operands into a LoadRequest, and a load function
 * turns the file into a Picture, stores its palette where that applies and places the pixels
 * clipped to the window. Failures of a load show a warning and come back as 0, which finish turns
 * into a shutdown of the runtime. The images state keeps the last position and size, from which
 * result variables are filled, and a colour table that lasts from one load to the next.
 */
#include "graphics/image_load.h"

#include "core/bytes.h"
#include "core/sjis.h"
#include "graphics/decode/bmp.h"
#include "graphics/decode/packed.h"
#include "graphics/decode/place.h"
#include "graphics/decode/pt1.h"
#include "graphics/palette.h"
#include "graphics/windows.h"
#include "runtime.h"
#include "shell/startup.h"
#include "storage/expand.h"
#include "storage/file_layer.h"
#include "storage/load_compressed.h"
#include "vm/operands.h"

#include <cstring>

namespace nuvra {
namespace {

using decode::Error;
using decode::Picture;
using decode::PixelForm;

// --- Messages ------------------------------------------------------------

int fail(Runtime& rt, const std::string& text) {
  // Returning 0 lets a load function warn and fail in one statement.
  warning_box(rt, text);
  return 0;
}

std::string damaged(std::string_view name) { return std::string(name) + sjis::lit(" が壊れています"); }

// Failures of the bitmap rules for 24-bit windows (loadgrph and plug-ins).
int fail_bmp24(Runtime& rt, std::string_view name, Error e) {
  switch (e) {
    case Error::kCompressed:
      return fail(rt, std::string(name) + sjis::lit("が 圧縮されています"));
    case Error::kBitCount:
      return fail(rt, std::string(name) +
                          sjis::lit(" は1/4/8/24bit以外です。1/4/8/24bit以外のSPIはロードできません(命令:loadgrph)"));
    default:
      return fail(rt, damaged(name));
  }
}

// Failures of the 8-bit bitmap rules (0x004, 0x096, member 35).
int fail_bmp8(Runtime& rt, std::string_view name, Error e) {
  switch (e) {
    case Error::kPlanes:
      return fail(rt, sjis::lit(".bmp file が 1plane 以外です"));
    case Error::kBitCount:
      return fail(rt, sjis::lit(".bmp file が 8bit color 以外です"));
    case Error::kCompressed:
      return fail(rt, sjis::lit(".bmp file が 圧縮されています"));
    default:
      return fail(rt, damaged(name));
  }
}

// --- Files -----------------------------------------------------------------

// Reads a game file or archive member whole through the file layer, which
// reports a missing or unreadable file (with Retry and Cancel).
bool read_image_file(Runtime& rt, std::string_view name, std::vector<uint8_t>& out) {
  const int64_t size = open_read(rt, name);
  if (size < 0) return false;
  // Retry attempts the allocation again while the file stays open; any other answer must close it
  // before giving up.
  while (!try_allocate(out, size_t(size))) {
    if (warning_box(rt, std::string(name) + msg_no_memory(), kWarnRetryCancel) != host::kIdRetry) {
      close_current(rt);
      return false;
    }
  }
  const int64_t got = read_current(rt, out);
  close_current(rt);
  if (got < 0) return false;
  out.resize(size_t(got));  // a short read is no error
  return true;
}

// Writes a file the scripts name (a bare name goes into InstallDir when
// that is known); failures offer Retry and Cancel when `ask`.
bool write_game_file(Runtime& rt, std::string_view name, std::span<const uint8_t> bytes, bool ask) {
  // Empty input is refused before create_write runs, so a picture that could not be encoded never
  // creates or replaces a file.
  if (bytes.empty() || !create_write(rt, name, ask)) return false;
  const int ok = write_current(rt, bytes, ask);
  close_current(rt);
  return ok != 0;
}

// The extension after the last '.' is "pt1" or "bmp" (any case).
bool pt1_or_bmp_name(std::string_view name) {
  // Only the name is examined: "a.b.PT1" gives "pt1", and a name without a dot fails. The cast to
  // unsigned char is needed because bytes of Shift-JIS names can be negative as char, which
  // tolower does not accept.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == "pt1" || ext == "bmp";
}

// --- Windows ---------------------------------------------------------------

// The bitmap of window n when it exists, has the given depth and is
// consistent with its record; an empty surface otherwise.
decode::Surface surface(Runtime& rt, int32_t n, int32_t depth) {
  // The surface borrows the window's pixel buffer, so it must not be used after the bitmap is
  // replaced. The load functions do not treat an empty surface as a failure: they still store
  // palettes and sizes and return 1.
  decode::Surface s;
  if (n < 0 || n >= kGraphicWindows) return s;
  GraphicWindow& w = rt.gfx.windows[size_t(n)];
  if (!w.exists() || w.color != depth || !window_geometry_safe(w)) return s;
  s.pixels = w.pixels.data();
  s.width = w.width;
  s.height = w.height;
  s.row_bytes = w.row_bytes;
  s.depth = depth;
  return s;
}

// Shows the changed part of a window that has its own shown window.
void show_changes(Runtime& rt, int32_t n, const decode::Clip& c) {
  // The clip's sx and sy are its position in the window. Off-screen windows (type 0) have nothing
  // to refresh.
  if (c.empty() || n < 0 || n >= kGraphicWindows || rt.gfx.windows[size_t(n)].type != 1) return;
  update_window_rect(rt, n, c.sx, c.sy, c.w, c.h);
}

// After a load wrote BasePalette entries: the shown palette follows, and
// with `apply` the palette goes into every 8-bit window.
void after_palette_load(Runtime& rt, bool apply) {
  compute_shown_palette(rt);
  if (apply) apply_palette(rt);
}

// --- Palettes --------------------------------------------------------------

// Stores a loaded palette where the request says. `bmp`: an 8-bit bitmap's
// colour table, written from entry 0 as 4-byte entries unchanged (so
// variables receive 0x00RRGGBB); otherwise a packed image's entries, already
// at their offset places, as blue, green, red (variables receive
// 0x00BBGGRR in their low three bytes).
void store_palette(Runtime& rt, const LoadRequest& r, const Picture& p, bool bmp) {
  if (r.palette == PaletteTarget::kNone) return;
  // Only the low byte of the offset counts, as stored indices are 8 bits wide.
  const uint8_t offset = uint8_t(r.index_offset);
  for (int e = 0; e < 256; ++e) {
    // Entries the file does not define leave their variable or palette entry as it was.
    if (!p.present[size_t(e)]) continue;
    const PaletteEntry& c = p.palette[size_t(e)];
    switch (r.palette) {
      case PaletteTarget::kVariablesByEntry:
      case PaletteTarget::kVariablesByFileEntry: {
        if (r.palette_variable < 0) break;
        // Undoes the offset for kVariablesByFileEntry. With offset 16, stored entry 20 goes to
        // variable base + 4, and stored entry 5 wraps round to base + 245.
        const int k = (bmp || r.palette == PaletteTarget::kVariablesByEntry) ? e : uint8_t(e - offset);
        const int64_t v = int64_t(r.palette_variable) + k;
        if (bmp) {
          rt.vm.vars.set(v, int32_t(c.blue | (c.green << 8) | (c.red << 16) | (uint32_t(c.reserved) << 24)));
        } else {
          // The variable's top byte is kept, because a packed image has only three bytes to give
          // for a colour.
          const uint32_t old = uint32_t(rt.vm.vars.get(v));
          rt.vm.vars.set(v, int32_t((old & 0xFF000000u) | c.red | (c.green << 8) | (uint32_t(c.blue) << 16)));
        }
        break;
      }
      case PaletteTarget::kBase:
      case PaletteTarget::kBaseApply: {
        PaletteEntry& d = rt.gfx.base_palette[size_t(e)];
        if (bmp) {
          d = c;
        } else {
          d.blue = c.blue;
          d.green = c.green;
          d.red = c.red;
        }
        break;
      }
      case PaletteTarget::kNone:
        break;
    }
  }
  // The palette is recomputed once after the loop, when all the entries are in place.
  if (r.palette == PaletteTarget::kBase || r.palette == PaletteTarget::kBaseApply)
    after_palette_load(rt, r.palette == PaletteTarget::kBaseApply);
}

// --- Placement -------------------------------------------------------------

int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Position mode -1: the file's position; 1: given plus file; any other: given.
void place_position(const LoadRequest& r, const Picture& p, int32_t& x, int32_t& y) {
  if (r.position_mode == -1) {
    x = p.x;
    y = p.y;
  } else if (r.position_mode == 1) {
    x = add32(r.x, p.x);
    y = add32(r.y, p.y);
  } else {
    x = r.x;
    y = r.y;
  }
}

// A bitmap (file or plug-in) into a 24-bit window at the given x, y.
void place_bmp24(Runtime& rt, const LoadRequest& r, const Picture& p, LastLoad& last) {
  // Bitmaps carry no position of their own, so the position mode plays no part. The full size is
  // recorded even if clipping cuts the picture.
  last.x = r.x;
  last.y = r.y;
  last.width = p.width;
  last.height = p.height;
  const decode::Surface s = surface(rt, r.window, 24);
  if (p.form == PixelForm::kBgr) {
    // Here -1 means no transparent colour, whereas place_pt1 takes -1 as the file's own colour and
    // -2 as none.
    decode::place_bgr(p, s, r.x, r.y, r.transparent == -1 ? decode::kNoTransparent : r.transparent & 0xFFFFFF);
  } else {
    // The first colour-table entry equal to the value (as 0x00BBGGRR) is
    // the transparent index; without one nothing is transparent.
    int64_t index = decode::kNoTransparent;
    for (int k = 0; r.transparent != -1 && k < p.palette_count; ++k) {
      const PaletteEntry& c = p.palette[size_t(k)];
      if (int64_t(c.red | (c.green << 8) | (c.blue << 16)) == int64_t(r.transparent)) {
        index = k;
        break;
      }
    }
    decode::place_index_as_bgr(p, s, r.x, r.y, p.palette, index);
  }
  show_changes(rt, r.window, decode::clip_to(s, p.width, p.height, r.x, r.y));
}

void place_pt1(Runtime& rt, const LoadRequest& r, const Picture& p, LastLoad& last) {
  int32_t x, y;
  place_position(r, p, x, y);
  // Results report the unclipped rectangle; only the refresh below is clipped.
  last = LastLoad{x, y, p.width, p.height};
  const decode::Surface s = surface(rt, r.window, 24);
  if (p.form == PixelForm::kGrey) {
    // A grey picture goes in through the requested channel, and the transparent operand is not
    // used.
    decode::place_grey(p, s, x, y, r.channel);
  } else {
    const int64_t t = r.transparent == -2 ? decode::kNoTransparent
                      : r.transparent == -1 ? int64_t(p.transparent)
                                            : int64_t(r.transparent);
    decode::place_bgr(p, s, x, y, t);
  }
  show_changes(rt, r.window, decode::clip_to(s, p.width, p.height, x, y));
}

// The transparent index of a packed image before the offset: -2 none, -1
// the file's, any other the operand's.
int64_t packed_transparent(const LoadRequest& r, const Picture& p) {
  if (r.transparent == -2) return decode::kNoTransparent;
  if (r.transparent == -1) return p.transparent;
  return r.transparent;
}

// Stores a result variable when the operand was given.
void store_results(Runtime& rt, const std::array<int32_t, 4>& vars, const LastLoad& l) {
  const int32_t values[4] = {l.x, l.y, l.width, l.height};
  for (size_t i = 0; i < 4; ++i)
    if (vars[i] >= 0) rt.vm.vars.set(vars[i], values[i]);
}

// Reading consumes the operand, so a handler must call this exactly where the name stands in the
// instruction.
std::string read_name(Runtime& rt) { return expand_script_string(rt.vm, read_string(rt.vm), kExpandNames); }

}  // namespace

// The two variable forms differ only when an offset moves the entries. With offset 16, file entry
// 4 is stored as entry 20: mode 0 writes variable base + 20 and mode -4 writes base + 4. Without
// an offset form, -4 acts like 0. Any mode not listed here writes the base palette and applies it.
PaletteTarget palette_target(int32_t mode, bool offset_form) {
  switch (mode) {
    case 0:
      return PaletteTarget::kVariablesByEntry;
    case -4:
      return offset_form ? PaletteTarget::kVariablesByFileEntry : PaletteTarget::kVariablesByEntry;
    case -3:
      return PaletteTarget::kBase;
    case -2:
      return PaletteTarget::kNone;
    default:
      return PaletteTarget::kBaseApply;
  }
}

int load_grph(Runtime& rt, const LoadRequest& r, std::string_view name) {
  LastLoad& last = rt.gfx.images.loadgrph;
  // The position is recorded before the file is opened, so it changes even when the load fails;
  // width and height then keep their earlier values.
  last.x = r.x;
  last.y = r.y;
  std::vector<uint8_t> file;
  Picture p;
  // Names with other extensions go to the plug-ins, which return a bitmap in memory that then
  // follows the same path as a bitmap file.
  if (!pt1_or_bmp_name(name)) {
    if (!load_compressed(rt, name, file, kLoadStored)) return 0;
    sys::PluginPicture dib;
    if (read_with_plugins(rt, name, file, dib) != PluginRead::kDone)
      return fail(rt, std::string(name) + sjis::lit(" をロードすることは出来ません(命令:loadgrph)"));
    if (Error e = decode::decode_dib(dib.info, dib.bits, p); e != Error::kNone) return fail_bmp24(rt, name, e);
    place_bmp24(rt, r, p, last);
    return 1;
  }
  if (!read_image_file(rt, name, file)) return 0;
  // From here the contents decide, not the extension: a bitmap named .pt1 loads as a bitmap, and
  // whatever is not a bitmap is tried as PT1.
  if (decode::is_bmp(file)) {
    if (Error e = decode::decode_bmp(file, p); e != Error::kNone) return fail_bmp24(rt, name, e);
    place_bmp24(rt, r, p, last);
    return 1;
  }
  switch (decode::decode_pt1(file, p)) {
    case Error::kNone:
      place_pt1(rt, r, p, last);
      return 1;
    case Error::kVersion:
      return fail(rt, std::string(name) + sjis::lit(" の .pt1 version が違います"));
    default:
      return fail(rt, damaged(name));
  }
}

int load_image8(Runtime& rt, const LoadRequest& r, std::string_view name) {
  std::vector<uint8_t> file;
  if (!read_image_file(rt, name, file)) return 0;
  Picture p;
  const decode::Surface s = surface(rt, r.window, 8);
  if (decode::is_bmp(file)) {
    // Position, transparency and index offset do not apply to bitmaps.
    if (Error e = decode::decode_bmp8(file, p); e != Error::kNone) return fail_bmp8(rt, name, e);
    // The palette is stored only after decoding succeeded, so a damaged file changes no variables
    // or colours.
    store_palette(rt, r, p, true);
    decode::place_index(p, s, 0, 0, decode::kNoTransparent);
    return 1;
  }
  const uint8_t offset = uint8_t(r.index_offset);
  if (decode::decode_packed256(file, offset, p) != Error::kNone) return fail(rt, damaged(name));
  store_palette(rt, r, p, false);
  int64_t t = packed_transparent(r, p);
  // The decoder has already moved the picture's indices by the offset, so the transparent index
  // must move with them: index 250 with offset 10 becomes 4.
  if (t != decode::kNoTransparent) t = uint8_t(t + offset);
  int32_t x, y;
  place_position(r, p, x, y);
  decode::place_index(p, s, x, y, t);
  return 1;
}

int load_image16(Runtime& rt, const LoadRequest& r, std::string_view name) {
  std::vector<uint8_t> file;
  if (!read_image_file(rt, name, file)) return 0;
  Picture p;
  const uint8_t offset = uint8_t(r.index_offset);
  if (decode::decode_packed16(file, offset, p) != Error::kNone) return fail(rt, damaged(name));
  store_palette(rt, r, p, false);
  // The transparent index is compared with the 4-bit value before the
  // offset; as a stored index that is (index + offset) mod 256.
  int64_t t = packed_transparent(r, p);
  // Index 15 with offset 250 becomes 9. Unlike load_image8, a value outside 0 to 15 is not wrapped
  // but turns transparency off.
  t = t >= 0 && t <= 15 ? int64_t(uint8_t(t + offset)) : decode::kNoTransparent;
  int32_t x, y;
  place_position(r, p, x, y);
  decode::place_index(p, surface(rt, r.window, 8), x, y, t);
  return 1;
}

int load_packed_image24(Runtime& rt, const LoadRequest& r, std::string_view name) {
  LastLoad& last = rt.gfx.images.packed24;
  std::vector<uint8_t> file;
  if (!read_image_file(rt, name, file)) return 0;
  Picture p;
  // This table outlives the load: entries a packed image leaves out keep the colours of earlier
  // loads and are used for its pixels too.
  auto& table = rt.gfx.images.packed24_palette;
  int32_t x = 0, y = 0;
  int64_t t = decode::kNoTransparent;
  if (decode::is_bmp(file)) {
    // As 0x004 loads a bitmap: at (0, 0), nothing transparent.
    if (Error e = decode::decode_bmp8(file, p); e != Error::kNone) return fail_bmp8(rt, name, e);
    // A bitmap replaces all four bytes of an entry; a packed image below leaves the fourth alone.
    for (int k = 0; k < p.palette_count; ++k) {
      const PaletteEntry& c = p.palette[size_t(k)];
      table[size_t(k)] = {c.blue, c.green, c.red, c.reserved};
    }
  } else {
    if (decode::decode_packed256(file, 0, p) != Error::kNone) return fail(rt, damaged(name));
    for (int e = 0; e < 256; ++e) {
      if (!p.present[size_t(e)]) continue;
      const PaletteEntry& c = p.palette[size_t(e)];
      table[size_t(e)][0] = c.blue;
      table[size_t(e)][1] = c.green;
      table[size_t(e)][2] = c.red;
    }
    t = packed_transparent(r, p);
    if (t != decode::kNoTransparent) t = uint8_t(t);
    place_position(r, p, x, y);
  }
  // Reached only after decoding succeeded, so a failed load keeps the previous result.
  last = LastLoad{x, y, p.width, p.height};
  std::array<PaletteEntry, 256> colours;
  // The table holds bytes in the order blue, green, red, reserved.
  for (size_t e = 0; e < 256; ++e) colours[e] = PaletteEntry{table[e][0], table[e][1], table[e][2], table[e][3]};
  const decode::Surface s = surface(rt, r.window, 24);
  decode::place_index_as_bgr(p, s, x, y, colours, t);
  show_changes(rt, r.window, decode::clip_to(s, p.width, p.height, x, y));
  return 1;
}

std::vector<uint8_t> encode_window_bmp(const Runtime& rt, int32_t n, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Negative sides count as 0 and give a bitmap without rows. A side that is too large gives an
  // empty vector, which write_game_file refuses.
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w > decode::kMaxSide || h > decode::kMaxSide) return {};
  // A missing window is no error: the result is a 24-bit bitmap of the requested size filled with
  // zeros.
  const GraphicWindow* win = n >= 0 && n < kGraphicWindows && rt.gfx.windows[size_t(n)].exists()
                                 ? &rt.gfx.windows[size_t(n)]
                                 : nullptr;
  const bool eight = win && win->color == 8;
  const int bpp = eight ? 1 : 3;
  // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are
  // stored in 16.
  const size_t stride = (size_t(w) * size_t(bpp) + 3) & ~size_t(3);
  // The file header takes 14 bytes and the info header 40; an 8-bit bitmap adds 256 colours of 4
  // bytes, which makes 1078.
  const size_t offset = eight ? 1078 : 54;
  // Everything starts as zero, so padding, unset header fields and uncovered pixels need no
  // further writes. The two extra bytes at the end are counted in the file size field.
  std::vector<uint8_t> out(offset + stride * size_t(h) + 2, 0);
  uint8_t* b = out.data();
  b[0] = 'B';
  b[1] = 'M';
  store_u32(b + 2, uint32_t(out.size()));
  store_u32(b + 10, uint32_t(offset));
  store_u32(b + 14, 40);
  store_u32(b + 18, uint32_t(w));
  store_u32(b + 22, uint32_t(h));
  store_u16(b + 26, 1);
  store_u16(b + 28, uint16_t(8 * bpp));
  if (eight) {
    for (size_t e = 0; e < 256; ++e) {
      // The colours come from the base palette, not from the window's own colour table.
      const PaletteEntry& c = rt.gfx.base_palette[e];
      uint8_t* d = b + 54 + 4 * e;
      d[0] = c.blue;
      d[1] = c.green;
      d[2] = c.red;
    }
  }
  // Rows bottom-up; pixels outside the window's bitmap are written as 0.
  const bool usable = win && win->color == 8 * bpp && window_geometry_safe(*win);
  if (!usable) return out;
  // The columns that really exist in the window. With x = -2 and w = 5 they are 0 to 2, and they
  // land c0 - x = 2 pixels into the output row. The 64-bit sums keep a large x from overflowing.
  const int64_t c0 = std::max<int64_t>(x, 0), c1 = std::min<int64_t>(int64_t(x) + w, win->width);
  for (int32_t i = 0; i < h; ++i) {
    // Output row 0 is the lowest row of the rectangle, y + h - 1.
    const int64_t sy = int64_t(y) + h - 1 - i;
    if (sy < 0 || sy >= win->height || c1 <= c0) continue;
    std::memcpy(b + offset + stride * size_t(i) + size_t(c0 - x) * size_t(bpp),
                win->row(int32_t(sy)) + size_t(c0) * size_t(bpp), size_t(c1 - c0) * size_t(bpp));
  }
  return out;
}

int save_grph(Runtime& rt, int32_t n, int32_t x, int32_t y, int32_t w, int32_t h, std::string_view name, bool ask) {
  const std::vector<uint8_t> bytes = encode_window_bmp(rt, n, x, y, w, h);
  return write_game_file(rt, name, bytes, ask) ? 1 : 0;
}

// --- Handlers ----------------------------------------------------------------

namespace {

// These five operands open the instruction in this order. Each read moves to the next operand, so
// the reads stay separate statements and must not be reordered.
LoadRequest read_common(Vm& vm) {
  LoadRequest r;
  r.window = read_value(vm);
  r.transparent = read_value(vm);
  r.position_mode = read_value(vm);
  r.x = read_value(vm);
  r.y = read_value(vm);
  return r;
}

// Returns the handler's result: 0 after moving to the next instruction, or -1 after shutting the
// runtime down.
int finish(Runtime& rt, int ok) {
  if (!ok) {
    shutdown_runtime(rt);
    return -1;
  }
  rt.vm.pos = rt.vm.insn_end;
  return 0;
}

// 0x004 and 0x096.
int load_image_op(Runtime& rt, bool with_offset) {
  Vm& vm = rt.vm;
  skip_header(vm);
  LoadRequest r = read_common(vm);
  // The palette mode, the variable and, for the offset form only, the offset follow the common
  // operands.
  r.palette = palette_target(read_value(vm), with_offset);
  r.palette_variable = read_variable(vm);
  r.index_offset = with_offset ? read_value(vm) : 0;
  const std::string name = read_name(rt);
  // Checked after the last operand and before any file is touched, so a damaged instruction loads
  // nothing.
  if (vm.damaged) return 0;
  return finish(rt, load_image8(rt, r, name));
}

// The four optional result variables (-1 where absent).
std::array<int32_t, 4> read_result_variables(Vm& vm) {
  // Missing operands keep -1, which store_results skips.
  std::array<int32_t, 4> v{-1, -1, -1, -1};
  for (auto& i : v)
    if (has_operand(vm)) i = read_variable(vm);
  return v;
}

}  // namespace

int op_load_image(Runtime& rt) { return load_image_op(rt, false); }
int op_load_image_offset(Runtime& rt) { return load_image_op(rt, true); }

int op_load_image16(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  LoadRequest r = read_common(vm);
  // The 16-colour form always carries an offset operand, hence the offset meaning of mode -4.
  r.palette = palette_target(read_value(vm), true);
  r.palette_variable = read_variable(vm);
  r.index_offset = read_value(vm);
  const std::string name = read_name(rt);
  if (vm.damaged) return 0;
  return finish(rt, load_image16(rt, r, name));
}

int op_loadgrph(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  LoadRequest r = read_common(vm);
  const std::string name = read_name(rt);
  const std::array<int32_t, 4> vars = read_result_variables(vm);
  // The optional channel comes after the four result variables, so a script has to give those to
  // reach it.
  if (has_operand(vm)) r.channel = read_value(vm);
  if (vm.damaged) return 0;
  if (!load_grph(rt, r, name)) return finish(rt, 0);
  // The variables are set only after a successful load; a failed one ends the run instead.
  store_results(rt, vars, rt.gfx.images.loadgrph);
  return finish(rt, 1);
}

int op_load_packed_image24(Runtime& rt) {
  Vm& vm = rt.vm;
  LoadRequest r = read_common(vm);
  const std::string name = read_name(rt);
  const std::array<int32_t, 4> vars = read_result_variables(vm);
  if (vm.damaged) return 0;
  if (!load_packed_image24(rt, r, name)) return finish(rt, 0);
  store_results(rt, vars, rt.gfx.images.packed24);
  return finish(rt, 1);
}

int op_save_grph(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  // Only form 0 is known. Another one warns and is stepped over, and the script goes on.
  if (read_word(vm) != 0) {
    warning_box(rt, sjis::lit("save grph:未定義命令です"));
    vm.pos = vm.insn_end;
    return 0;
  }
  // Declarations in one statement are initialised from left to right, which matches the operand
  // order. As arguments of a single call the reads would have no fixed order.
  const int32_t n = read_value(vm), x = read_value(vm), y = read_value(vm);
  const int32_t w = read_value(vm), h = read_value(vm);
  const std::string name = read_name(rt);
  const bool has_result = has_operand(vm);
  const int32_t result = has_result ? read_variable(vm) : -1;
  if (vm.damaged) return 0;
  // Without a result variable a failed save asks the user and, if it still fails, ends the run.
  // With one there is no question: the variable receives 0 for success or 1 for failure, and the
  // script continues.
  const int ok = save_grph(rt, n, x, y, w, h, name, !has_result);
  if (has_result) {
    vm.vars.set(result, ok ? 0 : 1);
    return finish(rt, 1);
  }
  return finish(rt, ok);
}

}  // namespace nuvra
