#include "host/fonts/freetype_fonts.h"

#include "core/sjis.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_OUTLINE_H
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace nuvra::host {
namespace {

// Calls f(code) for each character of a Shift-JIS run: a lead byte and its
// trail as one code, a lead byte at the end and every other byte alone.
template <typename F>
void for_each_sjis_code(std::string_view text, F&& f) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (sjis::is_lead(p[i]) && i + 1 < n) {
      f(uint32_t(p[i]) << 8 | p[i + 1]);
      i += 2;
    } else {
      f(uint32_t(p[i]));
      i += 1;
    }
  }
}

// --- Shift-JIS to Unicode ---------------------------------------------------

constexpr char32_t kDefaultWide = 0x30FB;    // the code page's default character
constexpr char32_t kDefaultNarrow = 0xFF65;  // its half-width form

struct SjisTable {
  std::array<char32_t, 65536> map{};
  SjisTable() {
    map.fill(kDefaultWide);
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cv = ucnv_open("windows-31j", &err);
    auto decode = [&](const char* bytes, int32_t n) -> char32_t {
      if (!cv) return 0;
      UChar out[4];
      UErrorCode e = U_ZERO_ERROR;
      ucnv_reset(cv);
      int32_t len = ucnv_toUChars(cv, out, 4, bytes, n, &e);
      if (U_FAILURE(e) || len < 1 || len > 2) return 0;
      char32_t c = out[0];
      if (len == 2) {
        if (c < 0xD800 || c > 0xDBFF || out[1] < 0xDC00 || out[1] > 0xDFFF) return 0;
        c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(out[1]) - 0xDC00);
      }
      return c == 0xFFFD || c == 0x1A ? 0 : c;
    };
    if (cv) {
      UErrorCode e = U_ZERO_ERROR;
      ucnv_setToUCallBack(cv, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &e);
    }
    for (uint32_t b = 0; b < 256; ++b) {
      if (sjis::is_lead(uint8_t(b))) continue;
      const char c = char(b);
      char32_t u = b < 0x80 ? char32_t(b) : decode(&c, 1);
      map[b] = u ? u : kDefaultNarrow;
    }
    map[0x5C] = 0x00A5;
    for (uint32_t lead = 0; lead < 256; ++lead) {
      if (!sjis::is_lead(uint8_t(lead))) continue;
      for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        const char two[2] = {char(lead), char(trail)};
        const char32_t u = decode(two, 2);
        if (u) map[lead << 8 | trail] = u;
      }
    }
    if (cv) ucnv_close(cv);
  }
};

const SjisTable& sjis_table() {
  static const SjisTable table;
  return table;
}

// --- Finding faces ----------------------------------------------------------

struct FaceFile {
  std::string path;
  int index = 0;
  std::string family;  // UTF-8
};

enum class FaceKind { kGothic, kMincho, kOther };

FaceKind kind_of(const std::string& utf8) {
  if (utf8.empty() || utf8 == "ＭＳ ゴシック" || utf8 == "MS Gothic") return FaceKind::kGothic;
  if (utf8 == "ＭＳ 明朝" || utf8 == "MS Mincho") return FaceKind::kMincho;
  return FaceKind::kOther;
}

// fontconfig is set up once per process; its lookups are serialised here.
std::mutex& fc_mutex() {
  static std::mutex m;
  return m;
}

bool fc_ready() {
  static const bool ok = FcInit() == FcTrue;
  return ok;
}

std::string pattern_string(FcPattern* p, const char* object, int n = 0) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, n, &s) != FcResultMatch || !s) return {};
  return reinterpret_cast<const char*>(s);
}

FaceFile match_families(const std::vector<std::string>& families) {
  FaceFile out;
  FcPattern* pat = FcPatternCreate();
  for (const auto& f : families) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.c_str()));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* m = FcFontMatch(nullptr, pat, &result);
  if (m) {
    out.path = pattern_string(m, FC_FILE);
    int index = 0;
    if (FcPatternGetInteger(m, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    out.family = pattern_string(m, FC_FAMILY);
    FcPatternDestroy(m);
  }
  FcPatternDestroy(pat);
  return out;
}

FaceFile resolve_face(const std::string& utf8, bool prefer_ms) {
  static std::map<std::pair<std::string, bool>, FaceFile> resolved;
  std::lock_guard<std::mutex> lock(fc_mutex());
  auto key = std::make_pair(utf8, prefer_ms);
  auto it = resolved.find(key);
  if (it != resolved.end()) return it->second;
  FaceFile f;
  if (fc_ready()) {
    std::vector<std::string> ipa, ms;
    switch (kind_of(utf8)) {
      case FaceKind::kGothic:
        ipa = {"IPAGothic", "IPAゴシック"};
        ms = {"MS Gothic", "ＭＳ ゴシック"};
        break;
      case FaceKind::kMincho:
        ipa = {"IPAMincho", "IPA明朝"};
        ms = {"MS Mincho", "ＭＳ 明朝"};
        break;
      case FaceKind::kOther: ipa = {utf8}; break;
    }
    std::vector<std::string> families = prefer_ms ? ms : ipa;
    const auto& rest = prefer_ms ? ipa : ms;
    families.insert(families.end(), rest.begin(), rest.end());
    f = match_families(families);
  }
  resolved.emplace(key, f);
  return f;
}

// --- Glyphs -----------------------------------------------------------------

struct Glyph {
  int32_t advance = 0;
  int32_t left = 0, top = 0;  // bitmap origin relative to the pen on the baseline
  int32_t width = 0, rows = 0;
  int32_t pitch = 0;          // bytes per row in the pool
  size_t offset = 0;
};

// The glyphs of one face at one pixel size.
struct SizeTable {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  int32_t id = 0;  // its place among the sizes, for the render workers
  int32_t pixels = 0;
  int strike = -1;  // a bitmap-only face: the strike selected, -1 none
  int32_t ascent = 0, descent = 0;
  std::vector<int32_t> by_sjis;  // glyph index + 1, 0 = not yet rendered
  std::unordered_map<char32_t, int32_t> by_unicode;
  std::vector<Glyph> glyphs;
  std::vector<uint8_t> pool;
};

int32_t round_div(int64_t a, int64_t b) { return int32_t((a >= 0 ? a + b / 2 : a - b / 2) / b); }

bool mono_bit(const FT_Bitmap& b, int32_t x, int32_t y) {
  const uint8_t* row = b.buffer + int64_t(y) * b.pitch;
  switch (b.pixel_mode) {
    case FT_PIXEL_MODE_MONO: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case FT_PIXEL_MODE_GRAY: return row[x] >= 128;
    case FT_PIXEL_MODE_BGRA: return row[x * 4 + 3] >= 128;
    default: return false;
  }
}

// Bytes kept readable after the last glyph of a pool, so that any glyph
// row can be read as one 64-bit word.
constexpr size_t kPoolSlack = 8;

inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}
inline void store_be64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// Room for a new glyph of n bytes, zeroed, at the end of a pool; the pool
// keeps kPoolSlack zero bytes after it.
size_t reserve(std::vector<uint8_t>& pool, size_t n) {
  const size_t offset = pool.empty() ? 0 : pool.size() - kPoolSlack;
  pool.resize(offset + n + kPoolSlack, 0);
  return offset;
}
// Gives back the room of the last glyph, from offset on.
void release_last(std::vector<uint8_t>& pool, size_t offset) {
  std::fill(pool.begin() + ptrdiff_t(offset), pool.end(), uint8_t(0));
  pool.resize(offset + kPoolSlack);
}

// The pixel box of a 1-bit rendering along one axis, from the control
// box's edges in 26.6: each edge goes to the nearest pixel boundary (a
// low edge half-way down, a high edge half-way up); a box that collapses
// gains the pixel on the side the rounding took the most from.
void pixel_span(FT_Pos lo, FT_Pos hi, FT_Pos& out_lo, FT_Pos& out_hi) {
  out_lo = (lo >> 6) + (((lo & 63) + 31) >> 6);
  out_hi = (hi >> 6) + (((hi & 63) + 32) >> 6);
  if (out_lo == out_hi) {
    if ((((lo & 63) + 31) & 63) - 31 + (((hi & 63) + 32) & 63) - 32 < 0)
      out_lo -= 1;
    else
      out_hi += 1;
  }
}

bool rasterize(FT_Library library, std::vector<uint8_t>& pool, FT_Outline& outline, Glyph& g) {
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  FT_Pos x0, x1, y0, y1;
  pixel_span(box.xMin, box.xMax, x0, x1);
  pixel_span(box.yMin, box.yMax, y0, y1);
  // FreeType refuses boxes beyond 16-bit pixel coordinates.
  if (x0 < -0x8000 || x1 > 0x7FFF || y0 < -0x8000 || y1 > 0x7FFF) return false;
  g.left = int32_t(x0);
  g.top = int32_t(y1);
  g.width = int32_t(x1 - x0);
  g.rows = int32_t(y1 - y0);
  g.pitch = (g.width + 7) / 8;
  g.offset = reserve(pool, size_t(g.pitch) * size_t(g.rows));
  FT_Bitmap target{};
  target.rows = unsigned(g.rows);
  target.width = unsigned(g.width);
  target.pitch = g.pitch;
  target.buffer = pool.data() + g.offset;
  target.pixel_mode = FT_PIXEL_MODE_MONO;
  target.num_grays = 2;
  // The rasterizer draws the outline with the bitmap's lower left corner
  // at the origin.
  FT_Outline_Translate(&outline, -x0 * 64, -y0 * 64);
  const bool ok = FT_Outline_Get_Bitmap(library, &outline, &target) == 0;
  FT_Outline_Translate(&outline, x0 * 64, y0 * 64);
  if (!ok) release_last(pool, g.offset);
  return ok;
}

bool copy_bitmap(std::vector<uint8_t>& pool, const FT_GlyphSlot slot, Glyph& g) {
  const FT_Bitmap& b = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = int32_t(b.width);
  g.rows = int32_t(b.rows);
  g.pitch = (g.width + 7) / 8;
  g.offset = reserve(pool, size_t(g.pitch) * size_t(g.rows));
  uint8_t* out = pool.data() + g.offset;
  for (int32_t y = 0; y < g.rows; ++y)
    for (int32_t x = 0; x < g.width; ++x)
      if (mono_bit(b, x, y)) out[size_t(y) * size_t(g.pitch) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
  return true;
}

// Renders a character of a face at its active size into a pool. Outlines
// (hinted for 1-bit output) are scan-converted straight into the pool, in
// the box and by the rasterizer that FreeType's own 1-bit rendering uses,
// so the pictures are those of FT_LOAD_RENDER without its buffer and copy;
// embedded bitmaps are copied. A glyph that cannot be had stays empty with
// no advance. With `reference`, FT_LOAD_RENDER's pictures are copied.
Glyph render_glyph(FT_Library library, FT_Face face, char32_t c, bool reference, std::vector<uint8_t>& pool) {
  Glyph g;
  const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
  if (reference) {
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
      g.advance = int32_t((face->glyph->advance.x + 32) >> 6);
      copy_bitmap(pool, face->glyph, g);
    }
  } else if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) == 0) {
    const FT_GlyphSlot slot = face->glyph;
    g.advance = int32_t((slot->advance.x + 32) >> 6);
    bool ok = false;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
      ok = rasterize(library, pool, slot->outline, g);
    else if (slot->format == FT_GLYPH_FORMAT_BITMAP)
      ok = copy_bitmap(pool, slot, g);
    if (!ok) g = Glyph{};
  }
  return g;
}

// --- Rendering ahead on worker threads ---------------------------------------

// A face at one size as a worker opens it for itself: from the font file's
// bytes, with the same face index, charmap and size selection as the
// glyph table's own face.
struct FaceSpec {
  std::shared_ptr<const std::vector<uint8_t>> file;
  int index = 0;
  int32_t size_id = 0;  // the glyph table's size this face stands for
  int32_t pixels = 0;
  bool scalable = true;
  int strike = -1;
  bool reference = false;
};

// A worker's share of a batch: the glyphs of its codes, in order, with
// offsets into its own pool; `ok` false when its face could not be had.
struct RenderedPart {
  std::vector<Glyph> glyphs;
  std::vector<uint8_t> pool;
  bool ok = false;
};

// A few threads, each with its own FreeType library and faces (FreeType
// faces are not thread-safe), that render batches of characters into
// parts of their own; the caller hands a batch out and waits for it.
class RenderWorkers {
 public:
  // Starts n threads; when a thread cannot be started, those that were
  // are stopped and joined and the failure is passed on.
  explicit RenderWorkers(unsigned n) {
    threads_.reserve(n);
    try {
      for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this, i] { work(i); });
    } catch (...) {
      stop_all();
      throw;
    }
  }
  ~RenderWorkers() { stop_all(); }
  RenderWorkers(const RenderWorkers&) = delete;
  RenderWorkers& operator=(const RenderWorkers&) = delete;

  unsigned size() const { return unsigned(threads_.size()); }

  // Worker i renders codes[ranges[i].first, ranges[i].second) into
  // parts[i]. The spec, codes and parts must stay until wait() returns.
  void start(const FaceSpec& spec, const std::vector<char32_t>& codes,
             const std::vector<std::pair<size_t, size_t>>& ranges, std::vector<RenderedPart>& parts) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      spec_ = &spec;
      codes_ = &codes;
      ranges_ = &ranges;
      parts_ = &parts;
      pending_ = size();
      ++batch_;
    }
    wake_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
  }

 private:
  void stop_all() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  void work(unsigned me) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    std::map<int32_t, FT_Face> faces;  // by size id; nullptr: could not be had
    uint64_t seen = 0;
    for (;;) {
      const FaceSpec* spec;
      const std::vector<char32_t>* codes;
      std::pair<size_t, size_t> range;
      RenderedPart* part;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || batch_ != seen; });
        if (stop_) break;
        seen = batch_;
        spec = spec_;
        codes = codes_;
        range = (*ranges_)[me];
        part = &(*parts_)[me];
      }
      FT_Face face = library ? face_for(library, faces, *spec) : nullptr;
      part->ok = face != nullptr;
      if (face)
        for (size_t k = range.first; k < range.second; ++k)
          part->glyphs.push_back(render_glyph(library, face, (*codes)[k], spec->reference, part->pool));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--pending_ == 0) done_.notify_one();
      }
    }
    for (auto& [id, face] : faces)
      if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  static FT_Face face_for(FT_Library library, std::map<int32_t, FT_Face>& faces, const FaceSpec& spec) {
    auto it = faces.find(spec.size_id);
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, spec.file->data(), FT_Long(spec.file->size()), spec.index, &face) != 0)
      face = nullptr;
    if (face) {
      FT_Select_Charmap(face, FT_ENCODING_UNICODE);
      // As the glyph table sizes its own face; a face that turns out other
      // than that one is not used.
      bool ok = bool(FT_IS_SCALABLE(face)) == spec.scalable;
      if (ok && spec.scalable)
        ok = FT_Set_Pixel_Sizes(face, 0, FT_UInt(spec.pixels)) == 0;
      else if (ok && spec.strike >= 0)
        ok = spec.strike < face->num_fixed_sizes && FT_Select_Size(face, spec.strike) == 0;
      if (!ok) {
        FT_Done_Face(face);
        face = nullptr;
      }
    }
    faces.emplace(spec.size_id, face);
    return face;
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stop_ = false;
  uint64_t batch_ = 0;
  unsigned pending_ = 0;
  const FaceSpec* spec_ = nullptr;
  const std::vector<char32_t>* codes_ = nullptr;
  const std::vector<std::pair<size_t, size_t>>* ranges_ = nullptr;
  std::vector<RenderedPart>* parts_ = nullptr;
};

// ORs a glyph's rows into the bitmap with its top-left pixel at (gx, gy).
void blit_glyph(const Glyph& g, const uint8_t* bits, const MonoBitmap& t, int32_t gx, int32_t gy) {
  if (g.width <= 0 || g.rows <= 0) return;
  const int32_t r0 = std::max(0, -gy), r1 = std::min(g.rows, t.height - gy);
  if (r0 >= r1) return;
  if (gx >= 0 && gx + g.width <= t.width) {
    const int32_t shift = gx & 7;
    const int32_t first = gx >> 3;
    const int32_t last = t.row_bytes - 1;
    // A row of up to 56 pixels as one word: shifted into place it still
    // fits, and where eight bytes of the target row are left it is OR-ed
    // in at once.
    if (g.pitch <= 7 && first + 8 <= t.row_bytes) {
      const uint64_t keep = ~uint64_t(0) << (64 - 8 * g.pitch);
      for (int32_t r = r0; r < r1; ++r) {
        const uint64_t v = (load_be64(bits + size_t(r) * size_t(g.pitch)) & keep) >> shift;
        uint8_t* d = t.bits + size_t(gy + r) * size_t(t.row_bytes) + first;
        store_be64(d, load_be64(d) | v);
      }
      return;
    }
    for (int32_t r = r0; r < r1; ++r) {
      const uint8_t* s = bits + size_t(r) * size_t(g.pitch);
      uint8_t* d = t.bits + size_t(gy + r) * size_t(t.row_bytes) + first;
      if (shift == 0) {
        for (int32_t i = 0; i < g.pitch; ++i) d[i] |= s[i];
      } else {
        for (int32_t i = 0; i < g.pitch; ++i) {
          d[i] |= uint8_t(s[i] >> shift);
          if (first + i + 1 <= last) d[i + 1] |= uint8_t(s[i] << (8 - shift));
        }
      }
    }
    return;
  }
  const int32_t c0 = std::max(0, -gx), c1 = std::min(g.width, t.width - gx);
  for (int32_t r = r0; r < r1; ++r) {
    const uint8_t* s = bits + size_t(r) * size_t(g.pitch);
    uint8_t* d = t.bits + size_t(gy + r) * size_t(t.row_bytes);
    for (int32_t c = c0; c < c1; ++c)
      if ((s[c >> 3] >> (7 - (c & 7))) & 1) {
        const int32_t x = gx + c;
        d[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
  }
}

}  // namespace

char32_t sjis_code_to_unicode(uint32_t code) { return sjis_table().map[code & 0xFFFF]; }

struct FreeTypeFonts::Impl {
  FreeTypeFontsOptions options;
  FT_Library library = nullptr;
  bool library_failed = false;
  struct OpenFace {
    std::string path;
    int index = 0;
    std::string family;
    FT_Face face = nullptr;
    // The font file's bytes, read when workers first need them.
    std::shared_ptr<const std::vector<uint8_t>> file;
    bool file_tried = false;
  };
  std::vector<OpenFace> faces;
  std::vector<std::unique_ptr<SizeTable>> sizes;
  // Open fonts by id - 1; nullptr for a closed one.
  std::vector<SizeTable*> fonts;
  // The threads that render ahead, started on first use.
  std::unique_ptr<RenderWorkers> workers;
  bool workers_tried = false;

  ~Impl() {
    // The workers' faces read the font files' bytes kept in `faces`.
    workers.reset();
    for (auto& s : sizes)
      if (s->size) FT_Done_Size(s->size);
    for (auto& f : faces)
      if (f.face) FT_Done_Face(f.face);
    if (library) FT_Done_FreeType(library);
  }

  bool ready() {
    if (library) return true;
    if (library_failed) return false;
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      library_failed = true;
      return false;
    }
    return true;
  }

  OpenFace* face_for(const FaceFile& file) {
    for (auto& f : faces)
      if (f.path == file.path && f.index == file.index) return f.face ? &f : nullptr;
    OpenFace f{file.path, file.index, file.family, nullptr, nullptr, false};
    if (FT_New_Face(library, file.path.c_str(), file.index, &f.face) != 0) f.face = nullptr;
    if (f.face) FT_Select_Charmap(f.face, FT_ENCODING_UNICODE);
    faces.push_back(f);
    return faces.back().face ? &faces.back() : nullptr;
  }

  SizeTable* size_for(FT_Face face, int32_t pixels) {
    for (auto& s : sizes)
      if (s->face == face && s->pixels == pixels) return s.get();
    auto s = std::make_unique<SizeTable>();
    s->face = face;
    s->id = int32_t(sizes.size());
    s->pixels = pixels;
    if (FT_New_Size(face, &s->size) != 0) return nullptr;
    FT_Activate_Size(s->size);
    if (FT_IS_SCALABLE(face)) {
      FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
      // The cell: the face's ascent and descent at this size, each rounded.
      s->ascent = round_div(int64_t(face->ascender) * pixels, face->units_per_EM);
      s->descent = round_div(-int64_t(face->descender) * pixels, face->units_per_EM);
    } else {
      // A bitmap-only face: its strike nearest to the size.
      int best = 0;
      for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (std::abs(face->available_sizes[i].height - pixels) < std::abs(face->available_sizes[best].height - pixels))
          best = i;
      if (face->num_fixed_sizes > 0 && FT_Select_Size(face, best) == 0) s->strike = best;
      s->ascent = int32_t(s->size->metrics.ascender >> 6);
      s->descent = int32_t(-s->size->metrics.descender >> 6);
    }
    s->by_sjis.assign(65536, 0);
    sizes.push_back(std::move(s));
    return sizes.back().get();
  }

  SizeTable* font(FontId id) {
    if (id == 0 || id > fonts.size()) return nullptr;
    return fonts[id - 1];
  }

  // Renders a character into the size's pool (see render_glyph).
  int32_t render(SizeTable& s, char32_t c) {
    if (s.face->size != s.size) FT_Activate_Size(s.size);
    s.glyphs.push_back(render_glyph(library, s.face, c, options.reference_rendering, s.pool));
    return int32_t(s.glyphs.size());
  }

  // Below this many characters to render, rendering ahead costs more than
  // it saves: they are left to the drawing.
  static constexpr size_t kRenderAheadMin = 24;
  static constexpr unsigned kMaxWorkers = 4;

  RenderWorkers* render_workers() {
    if (!workers_tried) {
      workers_tried = true;
      const unsigned hw = std::thread::hardware_concurrency();
      const unsigned n = hw <= 1 ? 0 : std::min(kMaxWorkers, hw - 1);
      if (n > 0) {
        try {
          workers = std::make_unique<RenderWorkers>(n);
        } catch (const std::exception&) {
          workers.reset();  // no threads to be had: everything is rendered when drawn
        }
      }
    }
    return workers.get();
  }

  std::shared_ptr<const std::vector<uint8_t>> file_of(FT_Face face) {
    for (auto& f : faces) {
      if (f.face != face) continue;
      if (!f.file_tried) {
        f.file_tried = true;
        std::ifstream in(f.path, std::ios::binary);
        std::vector<uint8_t> bytes;
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad() || bytes.empty()) return nullptr;
        f.file = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
      }
      return f.file;
    }
    return nullptr;
  }

  // Renders the characters of the run that the size has no glyph for yet:
  // their share is rendered here, the rest by the workers, each with a face
  // of its own sized as this one, into parts of their own that are then
  // copied into the pool, in an order that depends only on the run.
  void prepare(SizeTable& s, std::string_view text) {
    std::vector<char32_t> codes;
    std::unordered_set<char32_t> wanted;
    for_each_sjis_code(text, [&](uint32_t code) {
      int32_t& slot = s.by_sjis[code & 0xFFFF];
      if (slot != 0) return;
      const char32_t u = sjis_code_to_unicode(code);
      auto it = s.by_unicode.find(u);
      if (it != s.by_unicode.end()) {
        slot = it->second;
        return;
      }
      if (wanted.insert(u).second) codes.push_back(u);
    });
    if (codes.size() < kRenderAheadMin) return;
    RenderWorkers* w = render_workers();
    if (!w) return;
    std::shared_ptr<const std::vector<uint8_t>> file = file_of(s.face);
    if (!file) return;
    int index = 0;
    for (const auto& f : faces)
      if (f.face == s.face) index = f.index;
    const FaceSpec spec{file, index, s.id, s.pixels, bool(FT_IS_SCALABLE(s.face)), s.strike,
                        options.reference_rendering};
    // Equal shares in the order of the run; the first is this thread's.
    const size_t shares = size_t(w->size()) + 1;
    auto bound = [&](size_t k) { return codes.size() * k / shares; };
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t k = 1; k < shares; ++k) ranges.emplace_back(bound(k), bound(k + 1));
    std::vector<RenderedPart> parts(w->size());
    w->start(spec, codes, ranges, parts);
    for (size_t k = 0; k < bound(1); ++k) s.by_unicode[codes[k]] = render(s, codes[k]);
    w->wait();
    for (size_t k = 0; k < parts.size(); ++k) {
      const RenderedPart& part = parts[k];
      if (!part.ok) continue;  // its characters are rendered when drawn
      for (size_t j = 0; j < part.glyphs.size(); ++j) {
        Glyph g = part.glyphs[j];
        const size_t bytes = size_t(g.pitch) * size_t(g.rows);
        const size_t from = g.offset;
        g.offset = reserve(s.pool, bytes);
        if (bytes > 0) std::memcpy(s.pool.data() + g.offset, part.pool.data() + from, bytes);
        s.glyphs.push_back(g);
        s.by_unicode[codes[ranges[k].first + j]] = int32_t(s.glyphs.size());
      }
    }
  }

  const Glyph& glyph_sjis(SizeTable& s, uint32_t code) {
    int32_t& slot = s.by_sjis[code & 0xFFFF];
    if (slot == 0) {
      const char32_t u = sjis_code_to_unicode(code);
      auto it = s.by_unicode.find(u);
      slot = it != s.by_unicode.end() ? it->second : (s.by_unicode[u] = render(s, u));
    }
    return s.glyphs[size_t(slot - 1)];
  }

  const Glyph& glyph_unicode(SizeTable& s, char32_t c) {
    auto it = s.by_unicode.find(c);
    if (it != s.by_unicode.end()) return s.glyphs[size_t(it->second - 1)];
    const int32_t slot = render(s, c);
    s.by_unicode[c] = slot;
    return s.glyphs[size_t(slot - 1)];
  }

  // Walks the characters of a run: calls f(glyph) for each.
  template <typename F>
  void each_sjis(SizeTable& s, std::string_view text, F&& f) {
    for_each_sjis_code(text, [&](uint32_t code) { f(glyph_sjis(s, code)); });
  }
  template <typename F>
  void each_utf32(SizeTable& s, std::u32string_view text, F&& f) {
    for (char32_t c : text) f(glyph_unicode(s, c));
  }

  template <typename Each>
  TextExtent draw(SizeTable* s, int32_t spacing, const MonoBitmap& t, int32_t x, int32_t y, bool opaque, Each each) {
    if (!s) return {};
    TextExtent e{0, s->ascent + s->descent};
    if (opaque) {
      each([&](const Glyph& g) { e.width += g.advance + spacing; });
      clear_mono_rect(t, x, y, e.width, e.height);
    }
    int32_t pen = x;
    const int32_t baseline = y + s->ascent;
    each([&](const Glyph& g) {
      blit_glyph(g, s->pool.data() + g.offset, t, pen + g.left, baseline - g.top);
      pen += g.advance + spacing;
    });
    e.width = pen - x;
    return e;
  }
};

FreeTypeFonts::FreeTypeFonts(FreeTypeFontsOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
}

FreeTypeFonts::~FreeTypeFonts() = default;

FontId FreeTypeFonts::open_font(const FontRequest& request) {
  Impl& m = *impl_;
  if (request.height <= 0 || request.height > 4096 || !m.ready()) return 0;
  const FaceFile file = resolve_face(sjis::to_utf8(request.face_sjis), m.options.prefer_ms_faces);
  if (file.path.empty()) return 0;
  Impl::OpenFace* face = m.face_for(file);
  if (!face) return 0;
  SizeTable* s = m.size_for(face->face, request.height);
  if (!s) return 0;
  for (size_t i = 0; i < m.fonts.size(); ++i)
    if (!m.fonts[i]) {
      m.fonts[i] = s;
      return FontId(i + 1);
    }
  m.fonts.push_back(s);
  return FontId(m.fonts.size());
}

void FreeTypeFonts::close_font(FontId font) {
  if (impl_->font(font)) impl_->fonts[font - 1] = nullptr;
}

std::string FreeTypeFonts::face_name(FontId font) {
  SizeTable* s = impl_->font(font);
  if (!s) return {};
  for (const auto& f : impl_->faces)
    if (f.face == s->face) return f.family;
  return {};
}

TextExtent FreeTypeFonts::measure_sjis(FontId font, std::string_view text, int32_t spacing) {
  SizeTable* s = impl_->font(font);
  if (!s) return {};
  TextExtent e{0, s->ascent + s->descent};
  impl_->each_sjis(*s, text, [&](const Glyph& g) { e.width += g.advance + spacing; });
  return e;
}

TextExtent FreeTypeFonts::measure_utf32(FontId font, std::u32string_view text, int32_t spacing) {
  SizeTable* s = impl_->font(font);
  if (!s) return {};
  TextExtent e{0, s->ascent + s->descent};
  impl_->each_utf32(*s, text, [&](const Glyph& g) { e.width += g.advance + spacing; });
  return e;
}

TextExtent FreeTypeFonts::draw_sjis(FontId font, std::string_view text, int32_t spacing, const MonoBitmap& target,
                                    int32_t x, int32_t y, bool opaque) {
  SizeTable* s = impl_->font(font);
  return impl_->draw(s, spacing, target, x, y, opaque,
                     [&](auto&& f) { impl_->each_sjis(*s, text, f); });
}

TextExtent FreeTypeFonts::draw_utf32(FontId font, std::u32string_view text, int32_t spacing,
                                     const MonoBitmap& target, int32_t x, int32_t y, bool opaque) {
  SizeTable* s = impl_->font(font);
  return impl_->draw(s, spacing, target, x, y, opaque,
                     [&](auto&& f) { impl_->each_utf32(*s, text, f); });
}

std::vector<std::string> FreeTypeFonts::fixed_pitch_japanese_faces(size_t limit) {
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(fc_mutex());
    if (!fc_ready()) return names;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_FONTFORMAT, FC_SCALABLE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        int spacing = FC_PROPORTIONAL;
        if (FcPatternGetInteger(p, FC_SPACING, 0, &spacing) != FcResultMatch) continue;
        if (spacing != FC_MONO && spacing != FC_DUAL && spacing != FC_CHARCELL) continue;
        FcBool scalable = FcFalse;
        if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
        const std::string format = pattern_string(p, FC_FONTFORMAT);
        if (format != "TrueType" && format != "CFF") continue;
        // The Japanese name of the family where it has one, as a Japanese
        // system lists it.
        std::string name = pattern_string(p, FC_FAMILY, 0);
        for (int k = 0;; ++k) {
          const std::string lang = pattern_string(p, FC_FAMILYLANG, k);
          if (lang.empty()) break;
          if (lang == "ja") {
            name = pattern_string(p, FC_FAMILY, k);
            break;
          }
        }
        if (name.empty()) continue;
        names.push_back(sjis::from_utf8(name));
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // Names with characters the code page cannot hold cannot be asked for again.
  std::erase_if(names, [](const std::string& n) { return n.find('?') != std::string::npos; });
  if (names.size() > limit) names.resize(limit);
  return names;
}

void FreeTypeFonts::prepare_sjis(FontId font, std::string_view text) {
  if (SizeTable* s = impl_->font(font)) impl_->prepare(*s, text);
}

void FreeTypeFonts::drop_glyphs() {
  for (auto& s : impl_->sizes) {
    std::fill(s->by_sjis.begin(), s->by_sjis.end(), 0);
    s->by_unicode.clear();
    s->glyphs.clear();
    s->pool.clear();
  }
}

size_t FreeTypeFonts::cached_glyphs() const {
  size_t n = 0;
  for (const auto& s : impl_->sizes) n += s->glyphs.size();
  return n;
}

}  // namespace nuvra::host
