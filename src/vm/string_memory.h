// Bytes of string variables, addressed as byte offsets into IntVars. The
// string opcodes work at s(n) + off for any string number and offset the
// script gives; every access is bounded here: a byte outside IntVars reads
// as 0 (so every string ends) and a write to it is dropped.
#pragma once
#include "vm/vm_state.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace nuvra {

class StrMem {
 public:
  // An address that lies outside IntVars whatever offset is added to it.
  static constexpr int64_t kNowhere = INT64_MIN / 4;

  explicit StrMem(Vm& vm) : vm_(vm), base_(vm.vars.bytes()), size_(int64_t(vm.vars.byte_size())) {}

  // The address of byte off of string variable n.
  int64_t at(int32_t n, int32_t off) const {
    if (n < 0 || n >= kStringVariables) return kNowhere;
    return int64_t(vm_.string_map[size_t(n)]) * 4 + off;
  }
  int64_t size() const { return size_; }
  bool inside(int64_t a) const { return a >= 0 && a < size_; }

  uint8_t get(int64_t a) const { return inside(a) ? base_[a] : 0; }
  void put(int64_t a, uint8_t v) {
    if (inside(a)) base_[a] = v;
  }
  // n bytes at a, least significant first.
  uint32_t get_le(int64_t a, int n) const {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(get(a + i)) << (8 * i);
    return v;
  }
  void put_le(int64_t a, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) put(a + i, uint8_t(v >> (8 * i)));
  }

  // The length of the string at a: the bytes before its NUL (the end of
  // IntVars counts as one).
  int64_t length(int64_t a) const {
    if (!inside(a)) return 0;
    const uint8_t* p = base_ + a;
    const void* nul = std::memchr(p, 0, size_t(size_ - a));
    return nul ? static_cast<const uint8_t*>(nul) - p : size_ - a;
  }
  // A copy of the string at a, without its NUL.
  std::string read(int64_t a) const {
    if (!inside(a)) return {};
    return std::string(reinterpret_cast<const char*>(base_ + a), size_t(length(a)));
  }
  // Writes the bytes from a on, dropping what falls outside.
  void write(int64_t a, std::string_view bytes) {
    int64_t n = int64_t(bytes.size());
    int64_t skip = a < 0 ? std::min(n, -a) : 0;
    for (int64_t i = skip; i < n && a + i < size_; ++i) base_[a + i] = uint8_t(bytes[size_t(i)]);
  }
  // Fills n bytes from a with v.
  void fill(int64_t a, int64_t n, uint8_t v) {
    int64_t lo = std::max<int64_t>(a, 0), hi = std::min<int64_t>(a + std::max<int64_t>(n, 0), size_);
    if (lo < hi) std::memset(base_ + lo, v, size_t(hi - lo));
  }
  // Moves n bytes from src to dst; the regions may overlap.
  void move(int64_t dst, int64_t src, int64_t n) {
    if (n <= 0) return;
    int64_t lo = std::max<int64_t>(dst, 0), hi = std::min<int64_t>(dst + n, size_);
    if (lo >= hi) return;
    std::string tmp(size_t(hi - lo), '\0');
    for (int64_t d = lo; d < hi; ++d) tmp[size_t(d - lo)] = char(get(src + (d - dst)));
    std::memcpy(base_ + lo, tmp.data(), tmp.size());
  }

 private:
  Vm& vm_;
  uint8_t* base_;
  int64_t size_;
};

}  // namespace nuvra
