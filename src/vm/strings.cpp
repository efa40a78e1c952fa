#include "vm/strings.h"

#include "core/charclass.h"
#include "runtime.h"
#include "storage/expand.h"
#include "vm/operands.h"
#include "vm/string_memory.h"

namespace nuvra {

using charclass::fold_ascii;
using charclass::is_lead;

namespace strops {
namespace {

uint8_t byte_at(std::string_view s, size_t i) { return i < s.size() ? uint8_t(s[i]) : 0; }

// The next character's code, moving i past it; 0 at the end (a lead byte
// before the end gives 0 too).
uint16_t next_char(std::string_view s, size_t& i) {
  const uint8_t b = byte_at(s, i);
  if (b == 0) return 0;
  if (is_lead(b)) {
    const uint8_t t = byte_at(s, i + 1);
    if (t == 0) return 0;
    i += 2;
    return uint16_t(b << 8 | t);
  }
  i += 1;
  return b;
}

// Folds a character for the caseless character comparisons; false when it
// cannot be folded.
bool fold_char(uint16_t c, Compare how, uint16_t& out) {
  if (c <= 0xFF) {
    out = fold_ascii(uint8_t(c));
    return true;
  }
  if (how == Compare::kCharsNocaseFixed) {
    out = c >= 0x8260 && c <= 0x8279 ? uint16_t(c + 0x21) : c;  // full-width capitals
    return true;
  }
  return charclass::double_byte_lower(c, out);
}

}  // namespace

bool differ(std::string_view a, std::string_view b, Compare how, int64_t count, bool bounded) {
  if (bounded && count <= 0) return false;
  const bool bytes = how == Compare::kBytes || how == Compare::kBytesNocase;
  size_t i = 0, j = 0;
  for (int64_t k = 0; !bounded || k < count; ++k) {
    uint16_t ca, cb;
    if (bytes) {
      ca = byte_at(a, i++);
      cb = byte_at(b, j++);
      if (how == Compare::kBytesNocase) {
        ca = fold_ascii(uint8_t(ca));
        cb = fold_ascii(uint8_t(cb));
      }
    } else {
      ca = next_char(a, i);
      cb = next_char(b, j);
      if (how != Compare::kChars) {
        uint16_t fa, fb;
        if (!fold_char(ca, how, fa) || !fold_char(cb, how, fb)) return true;
        ca = fa;
        cb = fb;
      }
    }
    if (ca != cb) return true;
    if (ca == 0) return false;
  }
  return false;
}

int64_t char_length(std::string_view s) {
  size_t i = 0;
  int64_t n = 0;
  while (next_char(s, i) != 0) ++n;
  return n;
}

int32_t text_to_num(std::string_view s) {
  size_t i = 0;
  while (charclass::is_space(byte_at(s, i))) ++i;
  bool negative = false;
  if (byte_at(s, i) == '+' || byte_at(s, i) == '-') negative = byte_at(s, i++) == '-';
  uint32_t v = 0;
  for (uint8_t d; charclass::is_digit(d = byte_at(s, i)); ++i) v = v * 10 + (d - '0');
  return int32_t(negative ? 0u - v : v);
}

std::string num_to_text(int32_t x, int32_t radix) {
  if (radix < 2 || radix > 36) return {};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint32_t mag = uint32_t(x);
  std::string out;
  if (radix == 10 && x < 0) mag = 0u - mag;
  do out.push_back(kDigits[mag % uint32_t(radix)]);
  while (mag /= uint32_t(radix));
  if (radix == 10 && x < 0) out.push_back('-');
  return std::string(out.rbegin(), out.rend());
}

}  // namespace strops

namespace {

using strops::Compare;

// Where a string operand comes from: expanded text, the raw bytes in the
// image, or a string variable (value m, value off2).
enum class Src { kText, kRaw, kVar };

// The operand reading of one string instruction. Sources are copied out of
// IntVars before anything is written, so a string may be appended or copied
// onto itself.
struct Ops {
  Vm& vm;
  StrMem mem;
  explicit Ops(Runtime& rt) : vm(rt.vm), mem(rt.vm) { skip_header(vm); }

  int32_t var() { return read_variable(vm); }
  int32_t val() { return read_value(vm); }
  // s(n) + off from two value operands.
  int64_t addr() {
    const int32_t n = val();
    const int32_t off = val();
    return mem.at(n, off);
  }
  std::string source(Src s) {
    switch (s) {
      case Src::kText: return expand_script_string(vm, read_string(vm), kExpandNames);
      case Src::kRaw: return std::string(read_string(vm));
      case Src::kVar: break;
    }
    const int64_t a = addr();
    return mem.read(a);
  }
  bool ok() const { return !vm.damaged; }
  int done() {
    vm.pos = vm.insn_end;
    return 0;
  }
};

std::string with_nul(std::string s) {
  s.push_back('\0');
  return s;
}

// Characters of src, at most count of them, as the character-wise bounded
// append and copy take them: a lead byte before the NUL becomes a NUL in
// its place (and the NUL after it). `ended` tells whether the NUL was
// reached; `units` counts the characters taken, the NUL included.
std::string take_chars(std::string_view src, int64_t count, bool& ended, int64_t& units) {
  std::string out;
  ended = false;
  units = 0;
  size_t i = 0;
  while (units < count) {
    const uint8_t b = i < src.size() ? uint8_t(src[i]) : 0;
    ++units;
    if (b == 0) {
      out.push_back('\0');
      ended = true;
      break;
    }
    if (is_lead(b)) {
      const uint8_t t = i + 1 < src.size() ? uint8_t(src[i + 1]) : 0;
      out.push_back(char(t == 0 ? 0 : b));
      out.push_back(char(t));
      i += 2;
      if (t == 0) {
        ended = true;
        break;
      }
    } else {
      out.push_back(char(b));
      i += 1;
    }
  }
  return out;
}

// --- Append at the NUL of s(n) ---------------------------------------------

int append(Runtime& rt, Src src) {
  Ops o(rt);
  const int32_t n = o.val();
  const std::string s = o.source(src);
  if (o.ok()) {
    const int64_t a = o.mem.at(n, 0);
    o.mem.write(a + o.mem.length(a), with_nul(s));
  }
  return o.done();
}

// At most count bytes, then a NUL. A count of 0 or less appends nothing.
int append_n(Runtime& rt, Src src) {
  Ops o(rt);
  const int32_t n = o.val();
  const std::string s = o.source(src);
  const int32_t count = o.val();
  if (o.ok() && count > 0) {
    const int64_t a = o.mem.at(n, 0);
    o.mem.write(a + o.mem.length(a), with_nul(s.substr(0, size_t(count))));
  }
  return o.done();
}

// At most count characters, then a NUL.
int mappend_n(Runtime& rt, Src src) {
  Ops o(rt);
  const int32_t n = o.val();
  const std::string s = o.source(src);
  const int32_t count = o.val();
  if (o.ok() && count > 0) {
    const int64_t a = o.mem.at(n, 0);
    bool ended;
    int64_t units;
    std::string out = take_chars(s, count, ended, units);
    if (!ended) out.push_back('\0');
    o.mem.write(a + o.mem.length(a), out);
  }
  return o.done();
}

// --- Copy to s(n) + off ------------------------------------------------------

int copy(Runtime& rt, Src src) {
  Ops o(rt);
  const int64_t d = o.addr();
  const std::string s = o.source(src);
  if (o.ok()) o.mem.write(d, with_nul(s));
  return o.done();
}

// At most count bytes; a shorter text is followed by NULs up to count bytes
// in all, a longer one gets no NUL.
int copy_n(Runtime& rt, Src src) {
  Ops o(rt);
  const int64_t d = o.addr();
  const std::string s = o.source(src);
  const int32_t count = o.val();
  if (o.ok() && count > 0) {
    const size_t take = std::min<size_t>(size_t(count), s.size());
    o.mem.write(d, std::string_view(s).substr(0, take));
    if (int64_t(take) < count) o.mem.fill(d + int64_t(take), count - int64_t(take), 0);
  }
  return o.done();
}

// At most count characters; when the text ends first, NULs until count
// characters have been written in all (one NUL byte each).
int mcopy_n(Runtime& rt, Src src) {
  Ops o(rt);
  const int64_t d = o.addr();
  const std::string s = o.source(src);
  const int32_t count = o.val();
  if (o.ok() && count > 0) {
    bool ended;
    int64_t units;
    const std::string out = take_chars(s, count, ended, units);
    o.mem.write(d, out);
    if (ended && units < count) o.mem.fill(d + int64_t(out.size()), count - units, 0);
  }
  return o.done();
}

// --- Numbers -------------------------------------------------------------------

int to_num(Runtime& rt, Src src) {
  Ops o(rt);
  const int32_t v = o.var();
  const std::string s = o.source(src);
  if (o.ok()) o.vm.vars.set(v, strops::text_to_num(s));
  return o.done();
}

// --- Comparisons -----------------------------------------------------------------

// var v, value n, value off, then for a text source [count] and the text,
// for a string-variable source m, off2 and [count].
int compare(Runtime& rt, Src src, Compare how, bool bounded) {
  Ops o(rt);
  const int32_t v = o.var();
  const int64_t first = o.addr();
  int32_t count = 0;
  std::string second;
  if (src == Src::kVar) {
    second = o.source(src);
    if (bounded) count = o.val();
  } else {
    if (bounded) count = o.val();
    second = o.source(src);
  }
  if (o.ok()) {
    const std::string a = o.mem.read(first);
    o.vm.vars.set(v, strops::differ(a, second, how, count, bounded) ? 1 : 0);
  }
  return o.done();
}

// --- Lengths ---------------------------------------------------------------------

int length(Runtime& rt, Src src, bool chars) {
  Ops o(rt);
  const int32_t v = o.var();
  const std::string s = o.source(src);
  if (o.ok()) {
    const std::string_view text(s.data(), std::min(s.size(), s.find('\0')));
    o.vm.vars.set(v, int32_t(chars ? strops::char_length(text) : int64_t(text.size())));
  }
  return o.done();
}

// --- Insert around a run of strings -------------------------------------------------

// value n, value off, value count, [value x], string a, string b. Steps over
// count strings (records: a string, its NUL and a 4-byte value) from p =
// s(n) + off, moves them up by the length of a, puts a with its NUL at p
// (the NUL lands on the moved run's first byte) and b with its NUL after
// the run; a record also gets x after b.
int insert(Runtime& rt, bool raw, bool records) {
  Ops o(rt);
  const int64_t p = o.addr();
  const int32_t count = o.val();
  const int32_t x = records ? o.val() : 0;
  const std::string a = o.source(raw ? Src::kRaw : Src::kText);
  const std::string b = o.source(raw ? Src::kRaw : Src::kText);
  if (!o.ok()) return o.done();

  StrMem& mem = o.mem;
  const int64_t extra = records ? 5 : 1;  // bytes after each string's text
  int64_t q = p;
  for (int64_t k = 0; k < count;) {
    if (!mem.inside(q)) {
      // Outside IntVars every string is empty: each step moves by `extra`.
      if (q >= mem.size()) {
        q += (count - k) * extra;
        break;
      }
      const int64_t need = (-q + extra - 1) / extra;  // steps to reach IntVars
      if (need >= count - k) {
        q += (count - k) * extra;
        break;
      }
      q += need * extra;
      k += need;
      continue;
    }
    q += mem.length(q) + extra;
    ++k;
  }
  const int64_t len_a = int64_t(a.size());
  mem.move(p + len_a, p, q - p);
  mem.write(p, with_nul(a));
  mem.write(q + len_a, with_nul(b));
  if (records) mem.put_le(q + len_a + int64_t(b.size()) + 1, uint32_t(x), 4);
  return o.done();
}

}  // namespace

int op_str_append(Runtime& rt) { return append(rt, Src::kText); }
int op_str_append_var(Runtime& rt) { return append(rt, Src::kVar); }
int op_mstr_append(Runtime& rt) { return append(rt, Src::kText); }
int op_mstr_append_var(Runtime& rt) { return append(rt, Src::kVar); }
int op_str_append_n(Runtime& rt) { return append_n(rt, Src::kText); }
int op_str_append_n_var(Runtime& rt) { return append_n(rt, Src::kVar); }
int op_mstr_append_n(Runtime& rt) { return mappend_n(rt, Src::kText); }
int op_mstr_append_n_var(Runtime& rt) { return mappend_n(rt, Src::kVar); }
int op_str_copy(Runtime& rt) { return copy(rt, Src::kText); }
int op_str_copy_var(Runtime& rt) { return copy(rt, Src::kVar); }
int op_mstr_copy(Runtime& rt) { return copy(rt, Src::kText); }
int op_mstr_copy_var(Runtime& rt) { return copy(rt, Src::kVar); }
int op_str_copy_n(Runtime& rt) { return copy_n(rt, Src::kText); }
int op_str_copy_n_var(Runtime& rt) { return copy_n(rt, Src::kVar); }
int op_mstr_copy_n(Runtime& rt) { return mcopy_n(rt, Src::kText); }
int op_mstr_copy_n_var(Runtime& rt) { return mcopy_n(rt, Src::kVar); }
int op_text_to_num(Runtime& rt) { return to_num(rt, Src::kText); }
int op_text_to_num_var(Runtime& rt) { return to_num(rt, Src::kVar); }

// var w, value off, value x, value radix: the digits go to string variable
// k + off, where k is w's variable number. Another radix than 2 to 36
// writes nothing.
int op_num_to_text(Runtime& rt) {
  Ops o(rt);
  const int32_t k = o.var();
  const int32_t off = o.val();
  const int32_t x = o.val();
  const int32_t radix = o.val();
  if (o.ok() && radix >= 2 && radix <= 36) o.mem.write(o.mem.at(k, off), with_nul(strops::num_to_text(x, radix)));
  return o.done();
}

int op_str_compare(Runtime& rt) { return compare(rt, Src::kText, Compare::kBytes, false); }
int op_str_compare_var(Runtime& rt) { return compare(rt, Src::kVar, Compare::kBytes, false); }
int op_str_compare_nocase(Runtime& rt) { return compare(rt, Src::kText, Compare::kBytesNocase, false); }
int op_str_compare_nocase_var(Runtime& rt) { return compare(rt, Src::kVar, Compare::kBytesNocase, false); }
int op_str_compare_n(Runtime& rt) { return compare(rt, Src::kText, Compare::kBytes, true); }
int op_str_compare_n_var(Runtime& rt) { return compare(rt, Src::kVar, Compare::kBytes, true); }
int op_str_compare_n_nocase(Runtime& rt) { return compare(rt, Src::kText, Compare::kBytesNocase, true); }
int op_str_compare_n_nocase_var(Runtime& rt) { return compare(rt, Src::kVar, Compare::kBytesNocase, true); }
int op_mstr_compare(Runtime& rt) { return compare(rt, Src::kText, Compare::kChars, false); }
int op_mstr_compare_var(Runtime& rt) { return compare(rt, Src::kVar, Compare::kChars, false); }
int op_mstr_compare_nocase(Runtime& rt) { return compare(rt, Src::kText, Compare::kCharsNocase, false); }
int op_mstr_compare_nocase_var(Runtime& rt) { return compare(rt, Src::kVar, Compare::kCharsNocase, false); }
int op_mstr_compare_n(Runtime& rt) { return compare(rt, Src::kText, Compare::kChars, true); }
int op_mstr_compare_n_var(Runtime& rt) { return compare(rt, Src::kVar, Compare::kChars, true); }
int op_mstr_compare_n_nocase(Runtime& rt) { return compare(rt, Src::kText, Compare::kCharsNocaseFixed, true); }
int op_mstr_compare_n_nocase_var(Runtime& rt) { return compare(rt, Src::kVar, Compare::kCharsNocaseFixed, true); }
int op_str_length(Runtime& rt) { return length(rt, Src::kText, false); }
int op_str_length_var(Runtime& rt) { return length(rt, Src::kVar, false); }
int op_mstr_length(Runtime& rt) { return length(rt, Src::kText, true); }
int op_mstr_length_var(Runtime& rt) { return length(rt, Src::kVar, true); }

int op_str_append_raw(Runtime& rt) { return append(rt, Src::kRaw); }
int op_mstr_append_raw(Runtime& rt) { return append(rt, Src::kRaw); }
int op_str_append_n_raw(Runtime& rt) { return append_n(rt, Src::kRaw); }
int op_mstr_append_n_raw(Runtime& rt) { return mappend_n(rt, Src::kRaw); }
int op_str_copy_raw(Runtime& rt) { return copy(rt, Src::kRaw); }
int op_mstr_copy_raw(Runtime& rt) { return copy(rt, Src::kRaw); }
int op_str_copy_n_raw(Runtime& rt) { return copy_n(rt, Src::kRaw); }
int op_mstr_copy_n_raw(Runtime& rt) { return mcopy_n(rt, Src::kRaw); }
int op_text_to_num_raw(Runtime& rt) { return to_num(rt, Src::kRaw); }
int op_str_compare_raw(Runtime& rt) { return compare(rt, Src::kRaw, Compare::kBytes, false); }
int op_str_compare_nocase_raw(Runtime& rt) { return compare(rt, Src::kRaw, Compare::kBytesNocase, false); }
int op_str_compare_n_raw(Runtime& rt) { return compare(rt, Src::kRaw, Compare::kBytes, true); }
int op_str_compare_n_nocase_raw(Runtime& rt) { return compare(rt, Src::kRaw, Compare::kBytesNocase, true); }
int op_mstr_compare_raw(Runtime& rt) { return compare(rt, Src::kRaw, Compare::kChars, false); }
int op_mstr_compare_nocase_raw(Runtime& rt) { return compare(rt, Src::kRaw, Compare::kCharsNocase, false); }
int op_mstr_compare_n_raw(Runtime& rt) { return compare(rt, Src::kRaw, Compare::kChars, true); }
int op_mstr_compare_n_nocase_raw(Runtime& rt) { return compare(rt, Src::kRaw, Compare::kCharsNocaseFixed, true); }
int op_str_length_raw(Runtime& rt) { return length(rt, Src::kRaw, false); }
int op_mstr_length_raw(Runtime& rt) { return length(rt, Src::kRaw, true); }

int op_str_insert(Runtime& rt) { return insert(rt, false, false); }
int op_str_insert_raw(Runtime& rt) { return insert(rt, true, false); }
int op_rec_insert(Runtime& rt) { return insert(rt, false, true); }
int op_rec_insert_raw(Runtime& rt) { return insert(rt, true, true); }

}  // namespace nuvra
