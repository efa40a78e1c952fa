// LZ block coder: an LZSS decoder that works straight into the caller's
// buffer, and Okumura's binary-tree LZSS encoder over the same ring.
#include "storage/lz.h"

#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "core/bytes.h"

namespace nuvra {
namespace {

constexpr unsigned kRingSize = 4096;
constexpr unsigned kRingMask = kRingSize - 1;
constexpr unsigned kMaxMatch = 18;  // longest match
constexpr unsigned kThreshold = 2;  // matches of this length or less are literals
constexpr unsigned kRingStart = kRingSize - kMaxMatch;  // 0xFEE, the first write position
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxGroupBytes = 1 + 8 * 2;  // a flag byte and eight matches

// The ring's content at the start of every block.
constexpr uint8_t initial_ring_byte(unsigned pos) {
  if (pos < 0xD00) return uint8_t(pos / 13);              // 13 x 0x00 ... 13 x 0xFF
  if (pos < 0xE00) return uint8_t(pos - 0xD00);           // 0x00 ... 0xFF
  if (pos < 0xF00) return uint8_t(0xFF - (pos - 0xE00));  // 0xFF ... 0x00
  if (pos < 0xF80) return 0x00;
  if (pos < 0xFEE) return 0x20;
  return 0x00;
}

// The decoder does not keep a ring. The ring always holds the last 4096
// bytes written, so ring position p seen from output position o is the byte
// d = ((0xFEE + o - p - 1) mod 4096) + 1 places back. While that reaches
// before the first output byte it comes from the initial ring, which this
// table holds in the same order: entry j is what lies 4096 - j places before
// output byte 0.
struct History {
  uint8_t bytes[kRingSize];
};
constexpr History make_history() {
  History h{};
  for (unsigned j = 0; j < kRingSize; ++j)
    h.bytes[j] = initial_ring_byte((j + kRingStart) & kRingMask);
  return h;
}
constexpr History kHistory = make_history();

inline size_t match_distance(size_t out_pos, unsigned ring_pos) {
  return ((kRingStart + out_pos - ring_pos - 1) & kRingMask) + 1;
}

inline unsigned item_ring_pos(unsigned b0, unsigned b1) { return b0 | ((b1 & 0xF0u) << 4); }
inline unsigned item_length(unsigned b1) { return (b1 & 0x0Fu) + kThreshold + 1; }

// Copies len bytes from dist places back, one at a time, taking what lies
// before the first output byte from the initial ring.
inline void copy_match_slow(uint8_t* base, size_t pos, size_t dist, size_t len) {
  for (size_t k = 0; k < len; ++k) {
    const size_t at = pos + k;
    base[at] = at >= dist ? base[at - dist] : kHistory.bytes[kRingSize + at - dist];
  }
}

// The fast loop writes up to this far past an item's start (three 8-byte
// chunks), so it runs only while a whole group of such items fits.
constexpr size_t kFastOutputRoom = 7 * kMaxMatch + 24;

}  // namespace

uint32_t lz_decoded_length(std::span<const uint8_t> block) {
  return block.size() < kHeaderSize ? 0 : load_u32(block.data() + 4);
}

uint64_t lz_max_decoded_length(size_t block_size) {
  return block_size < kHeaderSize ? 0 : 9 * uint64_t(block_size - kHeaderSize);
}

int64_t lz_decode(std::span<const uint8_t> block, std::span<uint8_t> dest, uint32_t limit) {
  if (block.size() < kHeaderSize) return -1;
  const uint32_t decoded = load_u32(block.data() + 4);
  // A limit of all ones is no limit; any other limit counts only when it is
  // below the decoded length, and then decoding stops exactly there.
  const size_t target = limit < decoded ? limit : decoded;
  if (target > dest.size()) return -1;
  if (target == 0) return 0;

  const uint8_t* in = block.data() + kHeaderSize;
  const uint8_t* const in_end = block.data() + block.size();
  if (target > lz_max_decoded_length(block.size())) return -1;

  uint8_t* const base = dest.data();
  size_t pos = 0;

  // Fast loop: a whole group of input is there and a whole group of output
  // fits, so items are decoded without checking either end.
  while (size_t(in_end - in) >= kMaxGroupBytes && target - pos >= kFastOutputRoom) {
    unsigned flags = *in++;
    if (flags == 0xFF) {
      std::memcpy(base + pos, in, 8);
      in += 8;
      pos += 8;
      continue;
    }
#pragma GCC unroll 8
    for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
      if (flags & 1) {
        base[pos++] = *in++;
        continue;
      }
      const unsigned b0 = in[0], b1 = in[1];
      in += 2;
      const size_t len = item_length(b1);
      const size_t dist = match_distance(pos, item_ring_pos(b0, b1));
      uint8_t* out = base + pos;
      if (dist > pos) {
        copy_match_slow(base, pos, dist, len);
      } else if (dist >= 8) {
        // Chunks of eight never overlap their source; every chunk reads only
        // bytes that are already final.
        const uint8_t* src = out - dist;
        std::memcpy(out, src, 8);
        std::memcpy(out + 8, src + 8, 8);
        std::memcpy(out + 16, src + 16, 8);
      } else if (dist == 1) {
        std::memset(out, out[-1], len);
      } else {
        for (size_t k = 0; k < len; ++k) out[k] = out[k - dist];
      }
      pos += len;
    }
  }

  // Careful loop near either end: every read is checked against the block
  // and every item against the target.
  for (;;) {
    if (pos == target) return int64_t(target);
    if (in == in_end) return -1;
    unsigned flags = *in++;
    for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
      if (pos == target) return int64_t(target);
      if (flags & 1) {
        if (in == in_end) return -1;
        base[pos++] = *in++;
        continue;
      }
      if (in_end - in < 2) return -1;
      const unsigned b0 = in[0], b1 = in[1];
      in += 2;
      size_t len = item_length(b1);
      if (len > target - pos) len = target - pos;
      copy_match_slow(base, pos, match_distance(pos, item_ring_pos(b0, b1)), len);
      pos += len;
    }
  }
}

bool lz_decode_all(std::span<const uint8_t> block, std::vector<uint8_t>& out) {
  out.clear();
  if (block.size() < kHeaderSize) return false;
  const uint32_t decoded = lz_decoded_length(block);
  // Refuse before allocating: such a length cannot come from this stream.
  if (decoded > lz_max_decoded_length(block.size())) return false;
  out.resize(decoded);
  if (lz_decode(block, out) < 0) {
    out.clear();
    return false;
  }
  return true;
}

namespace {

// Okumura's encoder state: the ring with 17 bytes beyond its end that mirror
// positions 0-16, so a string of 18 bytes is compared without wrapping, and
// one binary search tree per first byte over the strings in the ring.
// The node of index kNil and the roots kRingSize + 1 + c exist so that
// links to "none" can be written without tests, as in the original.
struct LzEncoder {
  static constexpr uint16_t kNil = kRingSize;

  // son[0] is the left child, son[1] the right one, so the walk down picks
  // its side by index instead of by a branch that is hard to predict.
  struct Node {
    uint16_t son[2];
    uint16_t dad;
  };

  uint8_t text[kRingSize + kMaxMatch - 1];
  Node node[kRingSize + 257];
  unsigned match_position = 0;
  unsigned match_length = 0;

  uint16_t& lson(unsigned p) { return node[p].son[0]; }
  uint16_t& rson(unsigned p) { return node[p].son[1]; }
  uint16_t& dad(unsigned p) { return node[p].dad; }

  void init() {
    for (unsigned i = kRingSize + 1; i <= kRingSize + 256; ++i) rson(i) = kNil;
    for (unsigned i = 0; i < kRingSize; ++i) dad(i) = kNil;
    for (unsigned i = 0; i < kRingStart; ++i) text[i] = initial_ring_byte(i);
    for (unsigned i = kRingStart; i < kRingSize; ++i) text[i] = 0;
    for (unsigned i = 0; i < kMaxMatch - 1; ++i) text[kRingSize + i] = text[i];
  }

  // Eight bytes read so that comparing two such words as integers orders
  // them as the byte strings they came from.
  static uint64_t load_be64(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  }

  // Inserts the string at r and leaves the longest match found on the way
  // in match_position/match_length. Only a strictly longer common length
  // replaces the best match; a full match replaces the old node.
  //
  // Strings in one tree share their first byte; bytes 1-17 are compared as
  // two 8-byte words and a last byte. That gives the same common length and
  // the same side to go down as comparing byte by byte, with the key's words
  // loaded once.
  void insert_node(unsigned r) {
    const uint8_t* key = &text[r];
    const uint64_t key_lo = load_be64(key + 1);
    const uint64_t key_hi = load_be64(key + 9);
    const unsigned key_last = key[kMaxMatch - 1];
    unsigned parent = kRingSize + 1 + key[0];
    rson(r) = lson(r) = kNil;
    // The best match so far stays in locals: stores to members could alias
    // the text bytes and force reloads in the loop.
    unsigned best_position = match_position;
    unsigned best_length = 0;
    bool right = true;  // the side to go down: the key is greater (or equal)
    unsigned p = rson(parent);
    for (;;) {
      if (p == kNil) {
        node[parent].son[right] = uint16_t(r);
        dad(r) = uint16_t(parent);
        match_position = best_position;
        match_length = best_length;
        return;
      }
      // Both children are read before the comparison, so the next step does
      // not wait for it to fetch one.
      const unsigned left_son = lson(p), right_son = rson(p);
      const uint8_t* other = &text[p];
      unsigned length;
      const uint64_t lo = load_be64(other + 1);
      if (key_lo != lo) {
        length = 1 + unsigned(std::countl_zero(key_lo ^ lo)) / 8;
        right = key_lo > lo;
      } else {
        const uint64_t hi = load_be64(other + 9);
        if (key_hi != hi) {
          length = 9 + unsigned(std::countl_zero(key_hi ^ hi)) / 8;
          right = key_hi > hi;
        } else {
          const unsigned last = other[kMaxMatch - 1];
          length = key_last != last ? kMaxMatch - 1 : kMaxMatch;
          right = key_last >= last;
        }
      }
      if (length > best_length) {
        best_position = p;
        best_length = length;
        if (best_length >= kMaxMatch) break;
      }
      parent = p;
      // The side is a coin toss to the branch predictor; a mask picks it.
      p = left_son ^ ((left_son ^ right_son) & (0u - unsigned(right)));
    }
    match_position = best_position;
    match_length = best_length;
    dad(r) = dad(p);
    lson(r) = lson(p);
    rson(r) = rson(p);
    dad(lson(p)) = uint16_t(r);
    dad(rson(p)) = uint16_t(r);
    if (rson(dad(p)) == p) {
      rson(dad(p)) = uint16_t(r);
    } else {
      lson(dad(p)) = uint16_t(r);
    }
    dad(p) = kNil;
  }

  // Removes the string at p; a node with two children gives its place to
  // the rightmost node of its left subtree.
  void delete_node(unsigned p) {
    if (dad(p) == kNil) return;
    unsigned q;
    if (rson(p) == kNil) {
      q = lson(p);
    } else if (lson(p) == kNil) {
      q = rson(p);
    } else {
      q = lson(p);
      if (rson(q) != kNil) {
        do {
          q = rson(q);
        } while (rson(q) != kNil);
        rson(dad(q)) = lson(q);
        dad(lson(q)) = dad(q);
        lson(q) = lson(p);
        dad(lson(p)) = uint16_t(q);
      }
      rson(q) = rson(p);
      dad(rson(p)) = uint16_t(q);
    }
    dad(q) = dad(p);
    if (rson(dad(p)) == p) {
      rson(dad(p)) = uint16_t(q);
    } else {
      lson(dad(p)) = uint16_t(q);
    }
    dad(p) = kNil;
  }
};

}  // namespace

uint32_t lz_encode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
  if (dest.size() < kHeaderSize) return 0;
  // The header records the length in 32 bits.
  if (source.size() > std::numeric_limits<uint32_t>::max()) return 0;

  uint8_t* const out_begin = dest.data();
  uint8_t* const out_end = out_begin + dest.size();
  uint8_t* out = out_begin + kHeaderSize;

  const uint8_t* src = source.data();
  const uint8_t* const src_end = src + source.size();

  auto enc = std::make_unique<LzEncoder>();
  LzEncoder& e = *enc;
  e.init();

  unsigned s = 0;
  unsigned r = kRingStart;
  unsigned len = 0;
  for (; len < kMaxMatch && src != src_end; ++len) e.text[r + len] = *src++;

  // An empty source is the header alone.
  if (len > 0) {
    for (unsigned i = 1; i <= kMaxMatch; ++i) e.insert_node(r - i);
    e.insert_node(r);

    uint8_t group[kMaxGroupBytes];
    group[0] = 0;
    size_t group_size = 1;
    uint8_t mask = 1;
    do {
      if (e.match_length > len) e.match_length = len;
      if (e.match_length <= kThreshold) {
        e.match_length = 1;
        group[0] |= mask;
        group[group_size++] = e.text[r];
      } else {
        group[group_size++] = uint8_t(e.match_position);
        group[group_size++] =
            uint8_t(((e.match_position >> 4) & 0xF0) | (e.match_length - (kThreshold + 1)));
      }
      mask = uint8_t(mask << 1);
      if (mask == 0) {
        if (size_t(out_end - out) < group_size) return 0;
        std::memcpy(out, group, group_size);
        out += group_size;
        group[0] = 0;
        group_size = 1;
        mask = 1;
      }
      const unsigned last_match_length = e.match_length;
      unsigned i = 0;
      for (; i < last_match_length && src != src_end; ++i) {
        e.delete_node(s);
        const uint8_t c = *src++;
        e.text[s] = c;
        if (s < kMaxMatch - 1) e.text[s + kRingSize] = c;
        s = (s + 1) & kRingMask;
        r = (r + 1) & kRingMask;
        e.insert_node(r);
      }
      for (; i < last_match_length; ++i) {
        e.delete_node(s);
        s = (s + 1) & kRingMask;
        r = (r + 1) & kRingMask;
        if (--len) e.insert_node(r);
      }
    } while (len > 0);

    if (group_size > 1) {
      if (size_t(out_end - out) < group_size) return 0;
      std::memcpy(out, group, group_size);
      out += group_size;
    }
  }

  const size_t total = size_t(out - out_begin);
  if (total > std::numeric_limits<uint32_t>::max()) return 0;
  store_u32(out_begin, uint32_t(total));
  store_u32(out_begin + 4, uint32_t(source.size()));
  return uint32_t(total);
}

std::vector<uint8_t> lz_encode_tool_block(std::span<const uint8_t> source) {
  // Worst case: every item a literal, plus one flag byte per eight items.
  const size_t n = source.size();
  std::vector<uint8_t> block(kHeaderSize + n + (n + 7) / 8);
  const uint32_t size = lz_encode(source, block);
  if (size == 0) return {};
  block.resize(size);
  store_u32(block.data(), uint32_t(size - kHeaderSize));
  return block;
}

}  // namespace nuvra
