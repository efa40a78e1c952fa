#include "storage/expand.h"

#include "core/charclass.h"
#include "vm/vm_state.h"

#include <array>

namespace nuvra {
namespace {

// Saved reading positions: an inserted string variable is read in place of
// the input until its NUL, then reading goes back to where it was.
constexpr int kExpandStackDepth = 60;
// Bytes examined in one expansion before insertions stop. Ordinary texts
// need a few thousand; a string variable that inserts itself twice would
// otherwise make the walk grow without bound while writing nothing. Past the
// limit, escapes that insert a string variable insert nothing, and the texts
// already entered are read to their ends.
constexpr uint32_t kExpandStepLimit = 1u << 18;

// A reading position: the bytes from p up to end, where end and the first
// NUL both end the text.
struct Cursor {
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  uint8_t at(size_t k = 0) const {
    // Never look past a NUL: the bytes after it belong to something else.
    for (size_t i = 0; i <= k; ++i)
      if (p + i >= end || p[i] == 0) return 0;
    return p[k];
  }
  void skip(size_t k = 1) { p += std::min<size_t>(k, size_t(end - p)); }
};

class Expander {
 public:
  Expander(const Vm& vm, std::string_view in, int mode, size_t capacity)
      : vm_(vm), mode_(mode), limit_(capacity ? capacity - 1 : 0) {
    cur_.p = reinterpret_cast<const uint8_t*>(in.data());
    cur_.end = cur_.p + in.size();
    out_.reserve(std::min<size_t>(limit_, in.size() + 16));
  }

  std::string run() {
    while (!full_) {
      if (steps_ < kExpandStepLimit) ++steps_;
      const uint8_t c = cur_.at();
      if (c == 0) {
        if (depth_ == 0) break;
        cur_ = stack_[size_t(--depth_)];
        continue;
      }
      if (charclass::is_lead(c)) {
        const uint8_t t = cur_.at(1);
        if (t == 0) {
          // A lead byte that ends the text stands alone; the NUL is read next.
          emit(c);
          cur_.skip();
        } else {
          emit2(c, t);
          cur_.skip(2);
        }
        continue;
      }
      if (c == '`') {
        cur_.skip();
        int32_t n;
        if (cur_.at() != 0 && number(n)) insert(n, 0);
        continue;
      }
      if (c == '$') {
        escape();
        continue;
      }
      emit(c);
      cur_.skip();
    }
    return std::move(out_);
  }

 private:
  void escape() {
    uint8_t letter = cur_.at(1);
    if (letter >= 'a' && letter <= 'z') letter = uint8_t(letter - 0x20);
    switch (letter) {
      case '.':
        cur_.skip(2);
        if (mode_ == kExpandMessages) emit_text("$.");
        return;
      case '?':
        cur_.skip(2);
        emit_text(mode_ == kExpandMessages ? "$?" : "?");
        return;
      case 'A':
      case 'D':
      case 'N':
      case 'S':
      case 'P':
        break;
      default:
        // Not an escape: the '$' stays and the byte after it is read next.
        emit('$');
        cur_.skip();
        return;
    }
    cur_.skip(2);
    if (cur_.at() == 0) return;
    int32_t n;
    if (!number(n)) return;
    switch (letter) {
      case 'A': write_decimal(n); break;
      case 'D': write_code(n); break;
      case 'N': write_full_width(n); break;
      case 'S': insert(n, 0); break;
      case 'P': {
        int32_t m = 0;
        if (cur_.at() == '.') {
          cur_.skip();
          if (!number(m)) return;
        }
        insert(n, m);
        break;
      }
    }
  }

  // A number after an escape: digits, "R" and digits (that variable's
  // value) or "VR" and digits (the value of the variable whose number that
  // variable holds), letters in either case.
  bool number(int32_t& value) {
    uint8_t b = cur_.at();
    if (charclass::is_lead(b)) return false;
    int indirection = 0;
    const uint8_t b2 = cur_.at(1);
    if ((b == 'V' || b == 'v') && (b2 == 'R' || b2 == 'r')) {
      cur_.skip(2);
      indirection = 2;
    } else if (b == 'R' || b == 'r') {
      cur_.skip();
      indirection = 1;
    }
    if (!charclass::is_digit(cur_.at())) return false;
    uint32_t n = 0;
    for (uint8_t d; charclass::is_digit(d = cur_.at()); cur_.skip()) n = n * 10 + (d - '0');
    int32_t v = int32_t(n);
    for (int i = 0; i < indirection; ++i) v = vm_.vars.get(v);
    value = v;
    return true;
  }

  // Reading goes on at byte off of string variable n until its NUL. When
  // the saved positions are used up the insertion is dropped.
  void insert(int32_t n, int32_t off) {
    if (depth_ >= kExpandStackDepth || steps_ >= kExpandStepLimit) return;
    Cursor next;
    const uint8_t* base = vm_.vars.bytes();
    const int64_t size = int64_t(vm_.vars.byte_size());
    next.end = base + size;
    next.p = next.end;  // an unknown variable inserts nothing
    if (n >= 0 && n < kStringVariables) {
      const int64_t a = int64_t(vm_.string_map[size_t(n)]) * 4 + off;
      if (a >= 0 && a < size) next.p = base + a;
    }
    stack_[size_t(depth_++)] = cur_;
    cur_ = next;
  }

  void write_decimal(int32_t v) {
    uint32_t mag = uint32_t(v);
    if (v < 0) {
      mag = 0u - mag;
      // A message reads '-' as a line break; "$-" lays out a plain '-'.
      if (mode_ == kExpandMessages) emit('$');
      emit('-');
    }
    char digits[10];
    int k = 0;
    do digits[k++] = char('0' + mag % 10);
    while (mag /= 10);
    while (k > 0) emit(uint8_t(digits[--k]));
  }

  // One character by its code: a lead byte in the low byte makes a
  // double-byte character, the low byte first.
  void write_code(int32_t v) {
    const uint8_t low = uint8_t(v), high = uint8_t(v >> 8);
    if (charclass::is_lead(low)) {
      if (high == 0) {
        emit(low);
        full_ = true;  // a NUL ends the text here
      } else {
        emit2(low, high);
      }
      return;
    }
    if (low == 0) {
      full_ = true;
      return;
    }
    emit(low);
  }

  void write_full_width(int32_t v) {
    uint32_t mag = uint32_t(v);
    if (v < 0) {
      mag = 0u - mag;
      emit2(0x81, 0x5C);
    }
    uint8_t digits[10];
    int k = 0;
    do digits[k++] = uint8_t(mag % 10);
    while (mag /= 10);
    while (k > 0) emit2(0x82, uint8_t(0x4F + digits[--k]));
  }

  void emit(uint8_t b) {
    if (out_.size() >= limit_) {
      full_ = true;
      return;
    }
    out_.push_back(char(b));
  }
  // A double-byte character goes in whole or not at all.
  void emit2(uint8_t a, uint8_t b) {
    if (limit_ - std::min(limit_, out_.size()) < 2) {
      full_ = true;
      return;
    }
    out_.push_back(char(a));
    out_.push_back(char(b));
  }
  void emit_text(std::string_view s) {
    for (char ch : s) emit(uint8_t(ch));
  }

  const Vm& vm_;
  const int mode_;
  const size_t limit_;
  Cursor cur_;
  std::array<Cursor, kExpandStackDepth> stack_{};
  int depth_ = 0;
  uint32_t steps_ = 0;
  bool full_ = false;
  std::string out_;
};

}  // namespace

std::string expand_script_string(const Vm& vm, std::string_view in, int mode, size_t capacity) {
  return Expander(vm, in, mode, capacity).run();
}

}  // namespace nuvra
