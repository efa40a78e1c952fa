// Least-significant-bit-first bit reader over a bounded span. Bits past the
// end read as 0; consuming them marks the reader overrun, which the decoders
// turn into a damaged-file error. Nothing is ever read outside the span.
#pragma once
#include <cstdint>
#include <bit>
#include <cstring>
#include <span>

namespace nuvra::decode {

class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> data)
      : data_(data.data()), size_(data.size()), bits_(uint64_t(data.size()) * 8) {}

  // The next n (at most 56) bits without consuming them; the first bit in
  // stream order is bit 0 of the result.
  uint64_t peek(int n) const {
    const uint64_t byte = pos_ >> 3;
    uint64_t word;
    if (byte + 8 <= size_) {
      std::memcpy(&word, data_ + byte, 8);  // little-endian hosts only
    } else {
      word = 0;
      for (uint64_t i = byte; i < size_ && i < byte + 8; ++i) word |= uint64_t(data_[i]) << (8 * (i - byte));
    }
    return (word >> (pos_ & 7)) & ((uint64_t(1) << n) - 1);
  }
  void skip(int n) { pos_ += uint64_t(n); }
  uint32_t read(int n) {
    uint32_t v = uint32_t(peek(n));
    pos_ += uint64_t(n);
    return v;
  }
  uint32_t bit() { return read(1); }

  bool overrun() const { return pos_ > bits_; }
  uint64_t position() const { return pos_; }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

static_assert(std::endian::native == std::endian::little, "the bit reader loads little-endian words");

}  // namespace nuvra::decode
