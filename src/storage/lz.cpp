// LZ block coder: an LZSS decoder that works straight into the caller's
// buffer, and Okumura's binary-tree LZSS encoder over the same ring.
#include "storage/lz.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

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

// What the search found for one string: the longest earlier string that
// shares its start (the first such node met, among equally long ones).
// position is meaningless when length is 0.
struct LzMatch {
  unsigned position = 0;
  unsigned length = 0;
};

// Okumura's encoder state: the ring with 17 bytes beyond its end that mirror
// positions 0-16, so a string of 18 bytes is compared without wrapping, and
// one binary search tree per first byte over the strings in the ring.
//
// Nodes are numbered by slot = kTop - ring position, and the ring bytes are
// stored by slot as well, so the ring lies back to front in memory. An
// 8-byte little-endian load then yields the eight bytes that follow a
// position with the first of them most significant: two such words compare
// as integers exactly as the byte strings do, and both the load and a node's
// links are found at a positive offset from its number.
//
// The node kNil (no link) and the roots kRoots + c exist so that links to
// "none" can be read and written without tests, as in the original; kNil's
// own children are kNil, so a walk may look one step past a leaf.
struct LzEncoder {
  static constexpr size_t kTop = kRingSize + kMaxMatch - 2;  // slot of ring position 0
  static constexpr size_t kNil = kTop - kRingSize;           // the slot of position 4096
  static constexpr size_t kRoots = kTop + 1;                 // kRoots + c: first byte c
  static constexpr size_t kNodes = kRoots + 256;

  // Ring position p (p < 4096 + 17, the mirror included) is bytes[kTop - p].
  alignas(64) uint8_t bytes[kTop + 1];
  // son[n][0] is the left child, son[n][1] the right one.
  alignas(64) uint16_t son[kNodes][2];
  uint16_t dad[kNodes];

  static size_t slot(size_t ring_pos) { return kTop - ring_pos; }
  // Where the string of source byte t starts.
  static size_t ring_pos(size_t t) { return (kRingStart + t) & kRingMask; }

  uint8_t ring(size_t ring_pos) const { return bytes[slot(ring_pos)]; }

  void set_ring(size_t ring_pos, uint8_t c) {
    bytes[slot(ring_pos)] = c;
    if (ring_pos < kMaxMatch - 1) bytes[slot(ring_pos + kRingSize)] = c;
  }

  // The eight ring bytes from offset `at` of the string at node n, the first
  // one most significant. n may be kNil: its words are read, never used.
  uint64_t word(size_t n, size_t at) const {
    uint64_t v;
    std::memcpy(&v, &bytes[n - at - 7], 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
  }

  void init() {
    for (size_t c = 0; c < 256; ++c) son[kRoots + c][1] = kNil;
    for (size_t p = 0; p < kRingSize; ++p) dad[slot(p)] = kNil;
    son[kNil][0] = son[kNil][1] = kNil;
    for (unsigned p = 0; p < kRingSize; ++p) set_ring(p, p < kRingStart ? initial_ring_byte(p) : 0);
  }

  // Keeps if_false, or takes if_true when c holds, without a branch: the
  // walks below go left or right at random as far as the predictor can tell.
  // The compiler makes a branch of the plain forms here, so on x86-64 the
  // conditional move is written out.
  template <class T>
  static T select(bool c, T if_false, T if_true) {
#if defined(__GNUC__) && defined(__x86_64__)
    asm("test %[c], %[c]\n\tcmovnz %[t], %[f]" : [f] "+r"(if_false) : [t] "r"(if_true), [c] "r"(c) : "cc");
    return if_false;
#else
    return if_false ^ ((if_false ^ if_true) & (T(0) - T(c)));
#endif
  }

  // One step down from a node whose children's words and links are already
  // loaded: when a > b (the key is greater) the walk goes right, so the left
  // child's node, word and links are replaced by the right child's. Returns
  // a > b. One compare feeds every move.
  static bool go_down(uint64_t a, uint64_t b, size_t& node, size_t right_node, uint64_t& word,
                      uint64_t right_word, size_t& left_son, size_t right_left_son,
                      size_t& right_son, size_t right_right_son) {
#if defined(__GNUC__) && defined(__x86_64__)
    bool right;
    asm("cmp %[a], %[b]\n\t"
        "cmovb %[rn], %[n]\n\t"
        "cmovb %[rw], %[w]\n\t"
        "cmovb %[rl], %[l]\n\t"
        "cmovb %[rr], %[r]\n\t"
        "setb %[right]"
        : [n] "+r"(node), [w] "+r"(word), [l] "+r"(left_son), [r] "+r"(right_son),
          [right] "=r"(right)
        : [a] "r"(a), [b] "r"(b), [rn] "r"(right_node), [rw] "r"(right_word),
          [rl] "r"(right_left_son), [rr] "r"(right_right_son)
        : "cc");
    return right;
#else
    const bool right = a > b;
    node = select(right, node, right_node);
    word = select(right, word, right_word);
    left_son = select(right, left_son, right_left_son);
    right_son = select(right, right_son, right_right_son);
    return right;
#endif
  }

  // The same for a walk that loads as it goes: node becomes right_node when
  // a > b, which is returned.
  static bool go_down(uint64_t a, uint64_t b, size_t& node, size_t right_node) {
#if defined(__GNUC__) && defined(__x86_64__)
    bool right;
    asm("cmp %[a], %[b]\n\tcmovb %[rn], %[n]\n\tsetb %[right]"
        : [n] "+r"(node), [right] "=r"(right)
        : [a] "r"(a), [b] "r"(b), [rn] "r"(right_node)
        : "cc");
    return right;
#else
    const bool right = a > b;
    node = select(right, node, right_node);
    return right;
#endif
  }

  // The common length of two strings whose words a and b (from offset
  // base) differ, kept as the best when strictly longer.
  static void keep_longer(uint64_t a, uint64_t b, unsigned base, size_t node, size_t& best,
                          unsigned& best_length) {
    const unsigned length = base + unsigned(std::countl_zero(a ^ b)) / 8;
    const bool longer = length > best_length;
    best_length = select(longer, best_length, length);
    best = select(longer, best, node);
  }

  // Inserts the string at ring_pos. With kFind, returns the longest match
  // met on the way: only a strictly longer common length replaces the best
  // so far. Without it the string is only placed, for strings whose match
  // nobody asks for.
  template <bool kFind>
  [[gnu::always_inline]] LzMatch insert(size_t ring_pos) {
    const size_t r = slot(ring_pos);
    son[r][0] = son[r][1] = kNil;
    const size_t root = kRoots + bytes[r];
    return insert_from<kFind>(r, root, son[root][1], true, kNil, 0);
  }

  // Walks on from node p, reached from parent on the given side, with the
  // best match so far. A full match ends the walk and the new string takes
  // the old node's place; otherwise it hangs where the walk fell off.
  //
  // Strings in one tree share their first byte; bytes 1-17 are compared as
  // two 8-byte words and a last byte, which gives the same common length and
  // the same side to go down as comparing byte by byte. Both children's
  // words and links are loaded before the side is known, so a step does not
  // wait for a load that depends on the step before.
  template <bool kFind>
  [[gnu::always_inline]] LzMatch insert_from(size_t r, size_t parent, size_t p, bool right,
                                             size_t best, unsigned best_length) {
    const uint64_t key_lo = word(r, 1);
    if (p != kNil) {
      uint64_t lo = word(p, 1);
      size_t l = son[p][0], g = son[p][1];
      for (;;) {
        uint64_t lo_l = word(l, 1);
        const uint64_t lo_g = word(g, 1);
        size_t ll = son[l][0], lg = son[l][1];
        const size_t gl = son[g][0], gg = son[g][1];
        // a and b: the first of the key's and the node's words that differ,
        // and base: the common length when they differ in their first byte.
        uint64_t a = key_lo, b = lo;
        unsigned base = 1;
        if (a == b) [[unlikely]] {
          a = word(r, 9);
          b = word(p, 9);
          base = 9;
          if (a == b) {
            a = uint64_t(bytes[r - (kMaxMatch - 1)]) << 56;
            b = uint64_t(bytes[p - (kMaxMatch - 1)]) << 56;
            base = kMaxMatch - 1;
            if (a == b) {
              best = p;
              best_length = kMaxMatch;
              break;
            }
          }
        }
        if constexpr (kFind) keep_longer(a, b, base, p, best, best_length);
        parent = p;
        p = l;
        right = go_down(a, b, p, g, lo_l, lo_g, ll, gl, lg, gg);
        if (p == kNil) break;
        lo = lo_l;
        l = ll;
        g = lg;
      }
    }
    if (p == kNil) {
      son[parent][right] = uint16_t(r);
      dad[r] = uint16_t(parent);
    } else {
      const size_t d = dad[p], l = son[p][0], g = son[p][1];
      dad[r] = uint16_t(d);
      son[r][0] = uint16_t(l);
      son[r][1] = uint16_t(g);
      dad[l] = uint16_t(r);
      dad[g] = uint16_t(r);
      son[d][son[d][1] == p] = uint16_t(r);
      dad[p] = kNil;
    }
    if constexpr (kFind) return {unsigned(kTop - best), best_length};
    return {};
  }

  // Inserts the strings at pos_a and pos_b, which lie in different trees
  // and so do not meet: the two walks step together, each step's loads of
  // one walk overlapping the other's, and one end-of-loop guess serves
  // both. Once either walk reaches a leaf, or a node that shares bytes 1-8
  // with its string, each walk finishes on its own.
  template <bool kFindA, bool kFindB>
  [[gnu::noinline]] std::pair<LzMatch, LzMatch> insert_pair(size_t pos_a, size_t pos_b) {
    const size_t ra = slot(pos_a), rb = slot(pos_b);
    son[ra][0] = son[ra][1] = kNil;
    son[rb][0] = son[rb][1] = kNil;
    const uint64_t key_a = word(ra, 1), key_b = word(rb, 1);
    size_t parent_a = kRoots + bytes[ra], parent_b = kRoots + bytes[rb];
    size_t pa = son[parent_a][1], pb = son[parent_b][1];
    bool right_a = true, right_b = true;
    size_t best_a = kNil, best_b = kNil;
    unsigned length_a = 0, length_b = 0;
    if (pa != kNil && pb != kNil) {
      for (;;) {
        const uint64_t wa = word(pa, 1), wb = word(pb, 1);
        size_t na = son[pa][0], nb = son[pb][0];
        const size_t ga = son[pa][1], gb = son[pb][1];
        if (int(wa == key_a) | int(wb == key_b)) [[unlikely]] break;
        if constexpr (kFindA) keep_longer(key_a, wa, 1, pa, best_a, length_a);
        if constexpr (kFindB) keep_longer(key_b, wb, 1, pb, best_b, length_b);
        right_a = go_down(key_a, wa, na, ga);
        right_b = go_down(key_b, wb, nb, gb);
        parent_a = pa;
        parent_b = pb;
        pa = na;
        pb = nb;
        if (int(pa == kNil) | int(pb == kNil)) break;
      }
    }
    const LzMatch a = insert_from<kFindA>(ra, parent_a, pa, right_a, best_a, length_a);
    const LzMatch b = insert_from<kFindB>(rb, parent_b, pb, right_b, best_b, length_b);
    return {a, b};
  }

  // Removes the string at ring_pos if it is in a tree. A node with one child
  // gives its place to that child; one with two children to the rightmost
  // node of its left subtree. The cases are told apart by selects rather
  // than branches: which one comes next is anybody's guess.
  void delete_node(size_t ring_pos) {
    const size_t p = slot(ring_pos);
    const size_t d = dad[p];
    if (d == kNil) return;
    const size_t l = son[p][0], g = son[p][1];
    const bool both = l != kNil && g != kNil;
    // The replacement: the only child (kNil for none), or, with two, the
    // rightmost node under the left child. Most such walks are short, so
    // their first steps are taken without branches.
    const size_t first = select(l == kNil, l, g);
    size_t q = first;
    for (int step = 0; step < 3; ++step) {
      const size_t next = son[q][1];
      q = select(both && next != kNil, q, next);
    }
    if (both && son[q][1] != kNil) [[unlikely]] {
      do q = son[q][1];
      while (son[q][1] != kNil);
    }
    // A replacement from deeper down leaves its own place to its left child
    // and takes over p's left subtree. Otherwise the writes below that would
    // do so go to p's right link, which dies with p, or change nothing.
    const bool moved = q != first;
    const size_t dq = select(moved, p, size_t(dad[q]));
    const size_t lq = son[q][0], gq = son[q][1];
    son[dq][1] = uint16_t(lq);
    dad[lq] = uint16_t(select(moved, q, dq));
    son[q][0] = uint16_t(select(moved, lq, l));
    son[q][1] = uint16_t(select(both, gq, g));
    dad[l] = uint16_t(q);
    dad[g] = uint16_t(q);
    dad[q] = uint16_t(d);
    son[d][son[d][1] == p] = uint16_t(q);
    dad[p] = kNil;
  }

  // Before the string of source byte t goes in: deletes the oldest string,
  // at ring position t - 1, and puts source byte t + 17, the look-ahead's
  // new last byte, in place of its first byte, while the source lasts.
  [[gnu::always_inline]] void make_room(size_t t, const uint8_t* src, size_t n) {
    const size_t s = (t - 1) & kRingMask;
    delete_node(s);
    if (t + kMaxMatch - 1 < n) set_ring(s, src[t + kMaxMatch - 1]);
  }
};

// The items as they are decided, in groups of a flag byte and eight items.
struct LzItems {
  uint8_t* out;
  uint8_t* const out_end;
  const uint8_t* const src;
  const size_t n;
  size_t next = 0;  // the source byte where the next item starts
  uint8_t group[kMaxGroupBytes] = {0};
  size_t group_size = 1;
  uint8_t mask = 1;

  // Appends the item at source byte t, whose string matched m; false when
  // the block runs out of room.
  bool add(size_t t, LzMatch m) {
    // Near the end a match may not reach past the source.
    const unsigned length = unsigned(std::min<size_t>(m.length, n - t));
    if (length <= kThreshold) {
      group[0] |= mask;
      group[group_size++] = src[t];
      next = t + 1;
    } else {
      group[group_size++] = uint8_t(m.position);
      group[group_size++] = uint8_t(((m.position >> 4) & 0xF0) | (length - (kThreshold + 1)));
      next = t + length;
    }
    mask = uint8_t(mask << 1);
    if (mask != 0) return true;
    return flush();
  }

  bool flush() {
    if (size_t(out_end - out) < group_size) return false;
    std::memcpy(out, group, group_size);
    out += group_size;
    group[0] = 0;
    group_size = 1;
    mask = 1;
    return true;
  }
};

}  // namespace

uint32_t lz_encode(std::span<const uint8_t> source, std::span<uint8_t> dest) {
  if (dest.size() < kHeaderSize) return 0;
  // The header records the length in 32 bits.
  if (source.size() > std::numeric_limits<uint32_t>::max()) return 0;

  const uint8_t* const src = source.data();
  const size_t n = source.size();
  LzItems items{dest.data() + kHeaderSize, dest.data() + dest.size(), src, n};

  auto enc = std::make_unique<LzEncoder>();
  LzEncoder& e = *enc;
  e.init();

  // The string of source byte t starts at ring position kRingStart + t.
  // Every string is inserted once, in order, each after the oldest string
  // has been deleted to make room for the look-ahead's new last byte. Items
  // start at byte 0 and then each item's length further on. So the tree
  // work does not depend on the items: where they start only decides which
  // searches are asked for their match.
  for (size_t t = 0; t < kMaxMatch && t < n; ++t) e.set_ring(LzEncoder::ring_pos(t), src[t]);

  // An empty source is the header alone.
  if (n > 0) {
    for (unsigned i = 1; i <= kMaxMatch; ++i) e.insert<false>(kRingStart - i);
    if (!items.add(0, e.insert<true>(kRingStart))) return 0;
    size_t t = 1;
    while (t < n) {
      const size_t r = LzEncoder::ring_pos(t), r2 = LzEncoder::ring_pos(t + 1);
      // Two strings at once when they lie in different trees and the string
      // deleted to make room for the second one (at ring position t, in the
      // tree of the byte still there) is not in the first one's tree. Then
      // making room for both before walking both changes nothing either walk
      // sees, and the walks do not meet.
      if (t + 1 < n && e.ring(t & kRingMask) != e.ring(r) && e.ring(r) != e.ring(r2)) {
        e.make_room(t, src, n);
        e.make_room(t + 1, src, n);
        // The second search is asked for its match also when only the
        // first one starts an item: it does if that item is a literal.
        std::pair<LzMatch, LzMatch> m;
        if (items.next == t) {
          m = e.insert_pair<true, true>(r, r2);
        } else if (items.next == t + 1) {
          m = e.insert_pair<false, true>(r, r2);
        } else {
          m = e.insert_pair<false, false>(r, r2);
        }
        if (items.next == t && !items.add(t, m.first)) return 0;
        if (items.next == t + 1 && !items.add(t + 1, m.second)) return 0;
        t += 2;
      } else {
        e.make_room(t, src, n);
        if (items.next == t) {
          if (!items.add(t, e.insert<true>(r))) return 0;
        } else {
          e.insert<false>(r);
        }
        t += 1;
      }
    }
    if (items.group_size > 1 && !items.flush()) return 0;
  }

  const size_t total = size_t(items.out - dest.data());
  if (total > std::numeric_limits<uint32_t>::max()) return 0;
  store_u32(dest.data(), uint32_t(total));
  store_u32(dest.data() + 4, uint32_t(n));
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
