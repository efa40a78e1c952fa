#include "storage/lz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "sdk/lz_command.h"
#include "storage/marked_file.h"

namespace nuvra {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes make_block(uint32_t decoded, const Bytes& stream) {
  Bytes b(8);
  store_u32(b.data(), uint32_t(stream.size()));
  store_u32(b.data() + 4, decoded);
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

// A match item to an absolute ring position.
void add_match(Bytes& s, unsigned pos, unsigned len) {
  s.push_back(uint8_t(pos & 0xFF));
  s.push_back(uint8_t(((pos >> 4) & 0xF0) | (len - 3)));
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The decoder in its plainest form: a real ring, one byte at a time, every
// read checked. The fast decoder must agree with it on any stream.
int64_t reference_decode(const Bytes& block, Bytes& out, uint32_t limit) {
  out.clear();
  if (block.size() < 8) return -1;
  const uint32_t decoded = load_u32(block.data() + 4);
  const uint64_t target = (limit != kLzNoLimit && limit < decoded) ? limit : decoded;
  uint8_t ring[4096];
  for (unsigned i = 0; i < 0xD00; ++i) ring[i] = uint8_t(i / 13);
  for (unsigned i = 0; i < 256; ++i) {
    ring[0xD00 + i] = uint8_t(i);
    ring[0xE00 + i] = uint8_t(255 - i);
  }
  for (unsigned i = 0xF00; i < 0xF80; ++i) ring[i] = 0;
  for (unsigned i = 0xF80; i < 0xFEE; ++i) ring[i] = 0x20;
  for (unsigned i = 0xFEE; i < 0x1000; ++i) ring[i] = 0;
  unsigned r = 0xFEE;
  size_t in = 8;
  while (out.size() < target) {
    if (in >= block.size()) return -1;
    const unsigned flags = block[in++];
    for (int bit = 0; bit < 8 && out.size() < target; ++bit) {
      if (flags >> bit & 1) {
        if (in >= block.size()) return -1;
        ring[r] = block[in++];
        out.push_back(ring[r]);
        r = (r + 1) & 0xFFF;
      } else {
        if (in + 2 > block.size()) return -1;
        const unsigned b0 = block[in], b1 = block[in + 1];
        in += 2;
        const unsigned p = b0 + (b1 & 0xF0) * 16;
        for (unsigned k = 0; k < (b1 & 0x0F) + 3u && out.size() < target; ++k) {
          const uint8_t c = ring[(p + k) & 0xFFF];
          ring[r] = c;
          out.push_back(c);
          r = (r + 1) & 0xFFF;
        }
      }
    }
  }
  return int64_t(target);
}

Bytes encode(const Bytes& src) {
  Bytes dest(8 + src.size() + src.size() / 8 + 1);
  const uint32_t n = lz_encode(src, dest);
  EXPECT_NE(n, 0u);
  dest.resize(n);
  return dest;
}

Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = uint8_t(rng());
  return b;
}

// Japanese-looking text: words from a small vocabulary with Shift-JIS pairs.
Bytes text_bytes(size_t n, uint32_t seed) {
  static const char* words[] = {"\x82\xa0\x82\xa2", "\x93\xfa\x96\x7b", "the ",
                                "window ",          "\x81\x42",         "\r\n",
                                "$v1000",           "message "};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const std::string w = words[rng() % 8];
    b.insert(b.end(), w.begin(), w.end());
  }
  b.resize(n);
  return b;
}

// Runs of random length and value, some long, some short.
Bytes run_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const size_t len = 1 + rng() % 40;
    b.insert(b.end(), len, uint8_t(rng() % 4));
  }
  b.resize(n);
  return b;
}

// --- Decoding hand-built streams -----------------------------------------

TEST(LzDecode, FirstMatchReadsTheInitialRing) {
  struct Case {
    unsigned pos, len;
    Bytes expect;
  };
  const Case cases[] = {
      {0x000, 13, Bytes(13, 0x00)},
      {0x00C, 3, {0x00, 0x01, 0x01}},
      {0xD41, 3, {0x41, 0x42, 0x43}},
      {0xDFE, 4, {0xFE, 0xFF, 0xFF, 0xFE}},
      {0xEFE, 4, {0x01, 0x00, 0x00, 0x00}},
      {0xF80, 5, Bytes(5, 0x20)},
      {0xF7E, 4, {0x00, 0x00, 0x20, 0x20}},
      // Reaches the write position: the third byte is the first one written.
      {0xFEC, 3, {0x20, 0x20, 0x20}},
      {0xCFC,
       18,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
        0x0B, 0x0C, 0x0D}},
  };
  for (const Case& c : cases) {
    Bytes stream{0x00};
    add_match(stream, c.pos, c.len);
    const Bytes block = make_block(uint32_t(c.len), stream);
    Bytes out(c.len);
    EXPECT_EQ(lz_decode(block, out), int64_t(c.len)) << std::hex << c.pos;
    EXPECT_EQ(out, c.expect) << std::hex << c.pos;
  }
}

TEST(LzDecode, MatchesBehindTheWritePositionMakeRuns) {
  // 'x' goes to 0xFEE; a match there copies the byte it has just written.
  Bytes stream{0x01, 'x'};
  add_match(stream, 0xFEE, 18);
  Bytes out;
  ASSERT_TRUE(lz_decode_all(make_block(19, stream), out));
  EXPECT_EQ(out, Bytes(19, 'x'));

  // Two literals then a match two back: a run of period two that also wraps
  // the ring's end (0xFF0 ... 0x001).
  Bytes stream2{0x03, 'a', 'b'};
  add_match(stream2, 0xFEE, 18);
  ASSERT_TRUE(lz_decode_all(make_block(20, stream2), out));
  EXPECT_EQ(out, bytes_of("abababababababababab"));
}

TEST(LzDecode, DistantMatchesAfterTheRingHasBeenOverwritten) {
  // 5000 literals fill the ring more than once; then a match to the current
  // write position (the oldest byte, 4096 back) and one to the byte just
  // written.
  const Bytes lits = random_bytes(5000, 7);
  Bytes stream;
  for (size_t i = 0; i < lits.size(); i += 8) {
    stream.push_back(0xFF);
    stream.insert(stream.end(), lits.begin() + i, lits.begin() + i + 8);
  }
  const unsigned r = (0xFEE + 5000) & 0xFFF;
  stream.push_back(0x00);
  add_match(stream, r, 18);
  add_match(stream, (r + 18 - 1) & 0xFFF, 3);
  Bytes expect = lits;
  expect.insert(expect.end(), lits.end() - 4096, lits.end() - 4096 + 18);
  expect.insert(expect.end(), 3, expect.back());
  Bytes out;
  ASSERT_TRUE(lz_decode_all(make_block(uint32_t(expect.size()), stream), out));
  EXPECT_EQ(out, expect);
}

TEST(LzDecode, LimitStopsExactlyAndNeverWritesPastIt) {
  // 'q', a match of 18 spaces, 'z': 20 bytes.
  Bytes stream{0x05, 'q'};
  add_match(stream, 0xF80, 18);
  stream.push_back('z');
  const Bytes block = make_block(20, stream);
  Bytes full(20);
  ASSERT_EQ(lz_decode(block, full), 20);

  const uint32_t limits[] = {0, 1, 2, 10, 18, 19, 20, 21, 1000, kLzNoLimit};
  for (uint32_t limit : limits) {
    const size_t want = std::min<uint32_t>(limit, 20);
    Bytes out(32, 0xEE);
    EXPECT_EQ(lz_decode(block, out, limit), int64_t(want)) << limit;
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + want, out.begin())) << limit;
    EXPECT_TRUE(std::all_of(out.begin() + want, out.end(), [](uint8_t c) { return c == 0xEE; }))
        << limit;
  }

  // Stopping mid-match means the rest of the stream is never needed.
  const Bytes cut(block.begin(), block.begin() + 8 + 4);  // flag, 'q', the match
  Bytes out(10);
  EXPECT_EQ(lz_decode(cut, out, 10), 10);
  EXPECT_EQ(lz_decode(cut, out), -1);
}

TEST(LzDecode, DamagedBlocksFailInsideTheirBounds) {
  const Bytes data = text_bytes(3000, 3);
  const Bytes block = encode(data);
  // Every shorter block is missing items the target needs. Each prefix is a
  // buffer of its own size so an overread would be caught by the sanitizers.
  for (size_t n = 0; n < block.size(); ++n) {
    const Bytes part(block.begin(), block.begin() + n);
    Bytes out(data.size());
    EXPECT_EQ(lz_decode(part, out), -1) << n;
  }

  // A header that claims far more than the stream can give.
  Bytes huge = make_block(0xFFFFFFF0u, {0x00, 0x00, 0x0F});
  Bytes out;
  EXPECT_FALSE(lz_decode_all(huge, out));
  EXPECT_TRUE(out.empty());

  // A destination smaller than the target is refused untouched.
  Bytes small(10, 0xEE);
  EXPECT_EQ(lz_decode(block, small), -1);
  EXPECT_EQ(small, Bytes(10, 0xEE));
  EXPECT_EQ(lz_decode(block, small, 10), 10);
}

// Well-formed streams of random items: literals and matches at short
// (overlapping), middle and long distances and at random absolute positions.
// Returns the stream and sets produced to the bytes it decodes to.
Bytes random_stream(std::mt19937& rng, size_t groups, uint32_t& produced) {
  Bytes s;
  size_t pos = 0;
  for (size_t g = 0; g < groups; ++g) {
    const unsigned flags = (g % 3 == 0) ? 0xFF : (rng() & rng());
    s.push_back(uint8_t(flags));
    for (int bit = 0; bit < 8; ++bit) {
      if (flags >> bit & 1) {
        s.push_back(uint8_t(rng()));
        ++pos;
        continue;
      }
      const unsigned len = 3 + rng() % 16;
      unsigned dist = 0;
      switch (rng() % 4) {
        case 0:
          dist = 1 + rng() % 8;
          break;
        case 1:
          dist = 8 + rng() % 12;
          break;
        case 2:
          dist = 1 + rng() % 4096;
          break;
      }
      add_match(s, dist ? unsigned(0xFEE + pos - dist) & 0xFFF : rng() % 4096, len);
      pos += len;
    }
  }
  produced = uint32_t(pos);
  return s;
}

TEST(LzDecode, AgreesWithThePlainRingDecoderOnArbitraryStreams) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    uint32_t produced = 0;
    const Bytes stream = random_stream(rng, 1 + rng() % 400, produced);
    // The header asks for exactly what the stream gives, less (the last
    // items are cut), or more (the stream runs out: damaged).
    uint32_t decoded = produced;
    if (round % 4 == 1) decoded = rng() % (produced + 1);
    if (round % 4 == 2) decoded = produced + 1 + rng() % 20;
    const uint32_t limit = (round % 3 == 0) ? uint32_t(rng() % (decoded + 2)) : kLzNoLimit;
    const Bytes block = make_block(decoded, stream);

    Bytes expect;
    const int64_t want = reference_decode(block, expect, limit);
    Bytes out(std::min(decoded, limit) + 64, 0xEE);
    const int64_t got = lz_decode(block, out, limit);
    ASSERT_EQ(got, want) << round;
    if (got >= 0) {
      ASSERT_TRUE(std::equal(expect.begin(), expect.end(), out.begin())) << round;
      ASSERT_TRUE(std::all_of(out.begin() + got, out.end(), [](uint8_t c) { return c == 0xEE; }));
    }
  }
}

// --- Encoding ----------------------------------------------------------

TEST(LzEncode, RoundTripsVariedInputs) {
  struct Case {
    const char* name;
    Bytes data;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"zeros", Bytes(20000, 0x00)},
      {"spaces", Bytes(5000, 0x20)},
      {"ascending",
       [] {
         Bytes b(70000);
         for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i);
         return b;
       }()},
      {"text", text_bytes(100000, 1)},
      {"runs", run_bytes(100000, 2)},
      {"random", random_bytes(50000, 3)},
  };
  // Lengths around the group size, the look-ahead and the ring.
  for (size_t n : {2,   3,   7,    8,    9,    16,   17,   18,   19,   35,   36,
                   144, 145, 4077, 4078, 4095, 4096, 4097, 4113, 4114, 8192, 8210}) {
    cases.push_back({"text n", text_bytes(n, uint32_t(n))});
    cases.push_back({"random n", random_bytes(n, uint32_t(n))});
    cases.push_back({"runs n", run_bytes(n, uint32_t(n))});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.data.size()));
    const Bytes block = encode(c.data);
    ASSERT_GE(block.size(), 8u);
    EXPECT_EQ(load_u32(block.data()), block.size());
    EXPECT_EQ(load_u32(block.data() + 4), c.data.size());
    Bytes out;
    ASSERT_TRUE(lz_decode_all(block, out));
    EXPECT_EQ(out, c.data);

    const Bytes tool = lz_encode_tool_block(c.data);
    ASSERT_EQ(tool.size(), block.size());
    EXPECT_EQ(load_u32(tool.data()), tool.size() - 8);
    EXPECT_TRUE(std::equal(tool.begin() + 4, tool.end(), block.begin() + 4));
  }
}

TEST(LzEncode, GoldenStreams) {
  // Three candidates for "abc" at the fourth item of the second half: the
  // older one (0xFEE) is kept because a later node counts only with a
  // strictly longer match.
  EXPECT_EQ(encode(bytes_of("abcXabcYabcZabc")),
            (Bytes{0x16, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0xAF, 0x61, 0x62,
                   0x63, 0x58, 0xEE, 0xF0, 0x59, 0xEE, 0xF0, 0x5A, 0x00, 0xEE, 0xF0}));
  // A run: each full 18-byte match replaces its node, so the second match
  // names the newest copy (0x000), and the last one the first node reached
  // (0x004) among equal matches.
  EXPECT_EQ(encode(Bytes(40, 'a')), (Bytes{0x10, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x01,
                                           0x61, 0xEE, 0xFF, 0x00, 0x0F, 0x04, 0x00}));
  // The 17 bytes past the ring's end start as a copy of positions 0-16
  // (13 x 0x00, 4 x 0x01). So the string at 0xFFC ends in 0x01, hangs to the
  // right of 0xFFB instead of replacing it, and the last match names 0xFFB.
  EXPECT_EQ(encode(Bytes(22, 0x00)), (Bytes{0x0E, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x01,
                                            0x00, 0xEE, 0xFF, 0xFB, 0xF0}));
}

TEST(LzEncode, LongInputIsReproducible) {
  // Pins the tree's insert and delete rules over many ring turns: size and
  // FNV-1a hash of the block for 100 KB of text, runs and noise.
  Bytes data = text_bytes(60000, 42);
  const Bytes runs = run_bytes(30000, 43);
  const Bytes noise = random_bytes(10000, 44);
  data.insert(data.end(), runs.begin(), runs.end());
  data.insert(data.end(), noise.begin(), noise.end());
  const Bytes block = encode(data);
  uint64_t h = 0xcbf29ce484222325u;
  for (uint8_t c : block) h = (h ^ c) * 0x100000001b3u;
  EXPECT_EQ(block.size(), 24695u);
  EXPECT_EQ(h, 0x4f5d1e6a6164db88u);
}

TEST(LzEncode, FailsWhenTheBlockDoesNotFit) {
  const Bytes data = text_bytes(5000, 9);
  const Bytes block = encode(data);
  Bytes dest(block.size());
  EXPECT_EQ(lz_encode(data, dest), block.size());
  EXPECT_EQ(dest, block);
  for (size_t cap :
       {size_t(0), size_t(7), size_t(8), size_t(9), block.size() / 2, block.size() - 1}) {
    Bytes d(cap);
    EXPECT_EQ(lz_encode(data, d), 0u) << cap;
  }
  // Data that does not compress does not fit in its own size.
  const Bytes noise = random_bytes(1000, 4);
  Bytes d(noise.size());
  EXPECT_EQ(lz_encode(noise, d), 0u);

  Bytes header(8);
  EXPECT_EQ(lz_encode({}, header), 8u);
  EXPECT_EQ(header, (Bytes{8, 0, 0, 0, 0, 0, 0, 0}));
}

// Okumura's encoder in its plainest form, as he wrote it: separate link
// arrays, strings compared byte by byte, nothing skipped. Only the ring's
// starting content (and its 17-byte mirror of positions 0-16) and the block
// header are this format's. The fast encoder must give the same bytes.
Bytes reference_encode(const Bytes& src) {
  constexpr int N = 4096, F = 18, kThreshold = 2, NIL = N;
  uint8_t text[N + F - 1];
  for (int i = 0; i < 0xD00; ++i) text[i] = uint8_t(i / 13);
  for (int i = 0; i < 256; ++i) {
    text[0xD00 + i] = uint8_t(i);
    text[0xE00 + i] = uint8_t(255 - i);
  }
  for (int i = 0xF00; i < 0xF80; ++i) text[i] = 0;
  for (int i = 0xF80; i < N - F; ++i) text[i] = 0x20;
  for (int i = N - F; i < N; ++i) text[i] = 0;
  for (int i = 0; i < F - 1; ++i) text[N + i] = text[i];
  std::vector<int> lson(N + 257), rson(N + 257), dad(N + 257);
  int match_position = 0, match_length = 0;

  auto insert_node = [&](int r) {
    int cmp = 1;
    const uint8_t* key = &text[r];
    int p = N + 1 + key[0];
    rson[r] = lson[r] = NIL;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != NIL) {
          p = rson[p];
        } else {
          rson[p] = r;
          dad[r] = p;
          return;
        }
      } else {
        if (lson[p] != NIL) {
          p = lson[p];
        } else {
          lson[p] = r;
          dad[r] = p;
          return;
        }
      }
      int i;
      for (i = 1; i < F; ++i)
        if ((cmp = key[i] - text[p + i]) != 0) break;
      if (i > match_length) {
        match_position = p;
        if ((match_length = i) >= F) break;
      }
    }
    dad[r] = dad[p];
    lson[r] = lson[p];
    rson[r] = rson[p];
    dad[lson[p]] = r;
    dad[rson[p]] = r;
    if (rson[dad[p]] == p) {
      rson[dad[p]] = r;
    } else {
      lson[dad[p]] = r;
    }
    dad[p] = NIL;
  };

  auto delete_node = [&](int p) {
    if (dad[p] == NIL) return;
    int q;
    if (rson[p] == NIL) {
      q = lson[p];
    } else if (lson[p] == NIL) {
      q = rson[p];
    } else {
      q = lson[p];
      if (rson[q] != NIL) {
        do {
          q = rson[q];
        } while (rson[q] != NIL);
        rson[dad[q]] = lson[q];
        dad[lson[q]] = dad[q];
        lson[q] = lson[p];
        dad[lson[p]] = q;
      }
      rson[q] = rson[p];
      dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p) {
      rson[dad[p]] = q;
    } else {
      lson[dad[p]] = q;
    }
    dad[p] = NIL;
  };

  for (int i = N + 1; i <= N + 256; ++i) rson[i] = NIL;
  for (int i = 0; i < N; ++i) dad[i] = NIL;
  Bytes out(8);
  size_t in = 0;
  int s = 0, r = N - F, len = 0;
  for (; len < F && in < src.size(); ++len) text[r + len] = src[in++];
  if (len > 0) {
    for (int i = 1; i <= F; ++i) insert_node(r - i);
    insert_node(r);
    uint8_t code[17] = {0};
    int code_size = 1;
    uint8_t mask = 1;
    do {
      if (match_length > len) match_length = len;
      if (match_length <= kThreshold) {
        match_length = 1;
        code[0] |= mask;
        code[code_size++] = text[r];
      } else {
        code[code_size++] = uint8_t(match_position);
        code[code_size++] =
            uint8_t(((match_position >> 4) & 0xF0) | (match_length - (kThreshold + 1)));
      }
      if ((mask = uint8_t(mask << 1)) == 0) {
        out.insert(out.end(), code, code + code_size);
        code[0] = 0;
        code_size = 1;
        mask = 1;
      }
      const int last_match_length = match_length;
      int i;
      for (i = 0; i < last_match_length && in < src.size(); ++i) {
        const uint8_t c = src[in++];
        delete_node(s);
        text[s] = c;
        if (s < F - 1) text[s + N] = c;
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        insert_node(r);
      }
      while (i++ < last_match_length) {
        delete_node(s);
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        if (--len) insert_node(r);
      }
    } while (len > 0);
    if (code_size > 1) out.insert(out.end(), code, code + code_size);
  }
  store_u32(out.data(), uint32_t(out.size()));
  store_u32(out.data() + 4, uint32_t(src.size()));
  return out;
}

TEST(LzEncode, SameBytesAsThePlainTreeEncoder) {
  struct Case {
    std::string name;
    Bytes data;
  };
  std::vector<Case> cases;
  auto add = [&](std::string name, Bytes data) {
    cases.push_back({name + " " + std::to_string(data.size()), std::move(data)});
  };
  // Short inputs: the look-ahead is never full; around one ring turn: the
  // first writes over the initial ring and the mirror; longer: many turns.
  for (size_t n : {1, 2, 3, 17, 18, 19, 40, 4077, 4078, 4096, 4114, 4200, 9000, 70000}) {
    add("random", random_bytes(n, uint32_t(n) + 100));
    add("text", text_bytes(n, uint32_t(n) + 200));
  }
  add("runs", run_bytes(50000, 5));
  // Maximal matches everywhere: each full match replaces its node.
  add("zeros", Bytes(30000, 0x00));
  add("spaces", Bytes(9000, 0x20));
  add("ff", Bytes(9000, 0xFF));
  // Every period from 1 to 19: matches overlap what they produce, and from
  // period 18 on no match reaches full length.
  for (unsigned period = 1; period <= 19; ++period) {
    Bytes b(6000);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t('a' + i % period);
    add("period " + std::to_string(period), std::move(b));
  }
  // Strings that sit in the initial ring: 13-fold repeats, the ascending
  // and descending runs, zeros after spaces.
  {
    Bytes b;
    for (int round = 0; round < 3; ++round) {
      for (int v = 0; v < 256; v += 7) b.insert(b.end(), 13, uint8_t(v));
      for (int v = 0; v < 256; ++v) b.push_back(uint8_t(v));
      for (int v = 255; v >= 0; --v) b.push_back(uint8_t(v));
      b.insert(b.end(), 40, 0x20);
      b.insert(b.end(), 30, 0x00);
    }
    add("initial ring", std::move(b));
  }
  // A block repeated with a few bytes changed: long matches, some cut short
  // by one byte, at distances just under and over the ring's size.
  for (size_t distance : {size_t(1000), size_t(4077), size_t(4095), size_t(4100)}) {
    Bytes b = random_bytes(distance, uint32_t(distance));
    std::mt19937 rng{uint32_t(distance)};
    for (int copy = 0; copy < 4; ++copy) {
      Bytes next(b.end() - distance, b.end());
      for (int k = 0; k < 30; ++k) next[rng() % next.size()] ^= uint8_t(1 + rng() % 255);
      b.insert(b.end(), next.begin(), next.end());
    }
    add("mutated copies " + std::to_string(distance), std::move(b));
  }
  // Doubled bytes (two strings in a row in the same tree) in varied
  // contexts, then the same again, so that every such string is the one
  // match a later string can name.
  for (uint32_t seed : {1u, 2u}) {
    std::mt19937 rng{seed};
    Bytes b;
    while (b.size() < 3000) {
      const uint8_t c = uint8_t(rng());
      b.push_back(c);
      if (rng() % 3 == 0) b.push_back(c);
    }
    b.insert(b.end(), b.begin(), b.end() - 1000);
    add("doubled bytes", std::move(b));
  }
  // Text, then noise, then runs, then the text again.
  {
    Bytes b = text_bytes(20000, 42);
    const Bytes noise = random_bytes(5000, 43), runs = run_bytes(10000, 44);
    b.insert(b.end(), noise.begin(), noise.end());
    b.insert(b.end(), runs.begin(), runs.end());
    const Bytes again = text_bytes(20000, 42);
    b.insert(b.end(), again.begin(), again.end());
    add("mixed", std::move(b));
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes want = reference_encode(c.data);
    Bytes got(want.size());
    ASSERT_EQ(lz_encode(c.data, got), want.size());
    ASSERT_EQ(got, want);
    // The exact size fits; a byte less does not.
    Bytes short_dest(want.size() - 1);
    EXPECT_EQ(lz_encode(c.data, short_dest), 0u);
  }
}

// --- Marked files -------------------------------------------------------

TEST(MarkedFile, EncodesCompressedOrStored) {
  const Bytes text = text_bytes(4000, 5);
  const Bytes packed = encode_marked(text, true);
  ASSERT_TRUE(is_marked(packed));
  EXPECT_EQ(packed[3], kMarkedCompressed);
  EXPECT_LT(packed.size(), text.size());
  EXPECT_EQ(Bytes(packed.begin() + 4, packed.end()), encode(text));

  const Bytes noise = random_bytes(500, 6);
  for (const auto& [data, compress] : {std::pair{noise, true}, std::pair{text, false}}) {
    const Bytes stored = encode_marked(data, compress);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), (Bytes{0x00, 0xFF, 0x80, 0x00}));
    EXPECT_EQ(Bytes(stored.begin() + 4, stored.end()), data);
  }
}

TEST(MarkedFile, DecodesWithSkipAndLimit) {
  const Bytes data = text_bytes(3000, 8);
  Bytes odd_flag = encode_marked(data, true);
  odd_flag[3] = 7;  // any flag but 0 means an LZ block
  const Bytes files[] = {encode_marked(data, true), encode_marked(data, false), odd_flag};
  struct Case {
    uint32_t skip, limit;
    size_t from, count;
  };
  const Case cases[] = {
      {0, 0, 0, 3000},    {0, 100, 0, 100},          {0, 3000, 0, 3000},    {0, 5000, 0, 3000},
      {10, 0, 10, 2990},  {10, 100, 10, 100},        {2990, 100, 2990, 10}, {3000, 0, 3000, 0},
      {4000, 5, 3000, 0}, {1, 0xFFFFFFFFu, 1, 2999},
  };
  for (const Bytes& file : files) {
    for (const Case& c : cases) {
      Bytes out{1, 2, 3};
      ASSERT_EQ(decode_marked(file, out, c.skip, c.limit), MarkedStatus::ok);
      EXPECT_EQ(out, Bytes(data.begin() + c.from, data.begin() + c.from + c.count))
          << int(file[3]) << " " << c.skip << " " << c.limit;
    }
  }
}

TEST(MarkedFile, RefusesWrongMarkersAndDamagedBlocks) {
  Bytes out{1};
  for (const Bytes& f : {Bytes{}, Bytes{0x00, 0xFF, 0x80}, Bytes{0x00, 0xFF, 0x81, 0x00},
                         Bytes{0x01, 0xFF, 0x80, 0x01, 1, 2}}) {
    EXPECT_EQ(decode_marked(f, out), MarkedStatus::not_marked);
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(decode_marked(Bytes{0x00, 0xFF, 0x80, 0x00}, out), MarkedStatus::ok);
  EXPECT_TRUE(out.empty());

  const Bytes packed = encode_marked(text_bytes(2000, 1), true);
  ASSERT_EQ(packed[3], kMarkedCompressed);
  for (size_t n : {size_t(4), size_t(11), packed.size() / 2, packed.size() - 1}) {
    out = {1};
    EXPECT_EQ(decode_marked(Bytes(packed.begin(), packed.begin() + n), out), MarkedStatus::damaged)
        << n;
    EXPECT_TRUE(out.empty());
  }
  Bytes lying = packed;
  store_u32(lying.data() + 8, 0xFFFFFFFFu);
  EXPECT_EQ(decode_marked(lying, out), MarkedStatus::damaged);
}

// --- nuvra-sdk lz -------------------------------------------------------

class LzCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("nuvra_lz_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  void put(const char* name, const Bytes& b) const {
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  Bytes get(const char* name) const {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  int run(std::vector<std::string> args) { return sdk::lz_command(args); }

  std::filesystem::path dir_;
};

TEST_F(LzCommand, UsageErrors) {
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(run({"pack"}), 2);
  EXPECT_EQ(run({"pack", "a"}), 2);
  EXPECT_EQ(run({"squeeze", "a", "b"}), 2);
  EXPECT_EQ(run({"pack", "a", "b", "c"}), 2);
  EXPECT_EQ(run({"pack", "--fast", "a", "b"}), 2);
}

TEST_F(LzCommand, PacksAndUnpacksBlocksAndMarkedFiles) {
  const Bytes data = text_bytes(20000, 11);
  put("in", data);

  ASSERT_EQ(run({"pack", path("in"), path("block")}), 0);
  EXPECT_EQ(get("block"), lz_encode_tool_block(data));
  ASSERT_EQ(run({"unpack", path("block"), path("out")}), 0);
  EXPECT_EQ(get("out"), data);

  ASSERT_EQ(run({"--marked", "pack", path("in"), path("marked")}), 0);
  EXPECT_EQ(get("marked"), encode_marked(data, true));
  ASSERT_EQ(run({"unpack", path("marked"), path("out2"), "--marked"}), 0);
  EXPECT_EQ(get("out2"), data);
}

TEST_F(LzCommand, FailsOnMissingFilesAndBadInput) {
  EXPECT_EQ(run({"pack", path("missing"), path("x")}), 1);
  put("junk", bytes_of("not a block at all"));
  EXPECT_EQ(run({"unpack", path("junk"), path("x")}), 1);
  EXPECT_EQ(run({"unpack", "--marked", path("junk"), path("x")}), 1);
  put("in", bytes_of("data"));
  EXPECT_EQ(run({"pack", path("in"), path("no_such_dir/x")}), 1);
}

}  // namespace
}  // namespace nuvra
