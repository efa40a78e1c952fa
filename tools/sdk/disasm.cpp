/*
 * Turns an image into source text in two passes. The first splits the bytes into lines by their
 * length fields and decodes the operands as far as the opcode table allows. The second collects
 * the labels that hit a line start and prints the lines in order; it has to wait because a label
 * can point forward. A line that cannot be decoded to its last byte falls back to raw hex, so no
 * byte of the image is dropped.
 */
#include "sdk/disasm.h"

#include "sdk/expr_compiler.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <optional>
#include <vector>

namespace nuvra::sdk {
namespace {

// A label keeps its number instead of text, since whether it prints as a name depends on line
// starts that are known only after the whole image is split.
struct Operand {
  char kind;
  std::string text;    // everything but labels
  uint32_t label = 0;  // kind 'l'
};

// One line of output, covering bytes [pos, pos + size) of the image.
struct Line {
  // Named prints the opcode by name, Typed by number with decoded operands, Bytes by number with
  // raw hex, and Data is a tail too short for a header.
  enum Form { Named, Typed, Bytes, Data } form = Bytes;
  size_t pos = 0;
  size_t size = 0;
  uint16_t code = 0;
  std::string head;                 // Named: the opcode name and family member
  bool family = false;              // Named: head holds a family member
  std::optional<uint16_t> length;   // a length field that differs from the bytes
  std::vector<Operand> operands;    // Named, Typed
  std::span<const uint8_t> bytes;   // Bytes: operand bytes; Data: the bytes
};

uint32_t u32(std::span<const uint8_t> d, size_t p) {
  return uint32_t(d[p]) | uint32_t(d[p + 1]) << 8 | uint32_t(d[p + 2]) << 16 | uint32_t(d[p + 3]) << 24;
}

std::string hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, unsigned(v));
  return buf;
}

std::string label_name(uint32_t pos) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "L_%06X", unsigned(pos));
  return buf;
}

// Reads one operand of kind k at p, moves p behind it and appends it to out. On false, out can
// still hold earlier operands, so the caller decodes into a list that it drops on failure.
bool decode_one(char k, std::span<const uint8_t> d, size_t& p, std::vector<Operand>& out) {
  Operand o{k, {}};
  switch (k) {
    case 'v':
    case 'r': {
      auto n = expr_extent(d.subspan(p));
      if (!n) return false;
      o.text = expr_source(d.subspan(p, *n), k == 'r');
      p += *n;
      break;
    }
    case 's': {
      auto z = std::find(d.begin() + std::ptrdiff_t(p), d.end(), uint8_t(0));
      if (z == d.end()) return false;
      size_t e = size_t(z - d.begin());
      o.text = quote_sjis(std::string_view(reinterpret_cast<const char*>(d.data()) + p, e - p));
      p = e + 1;
      break;
    }
    case 'l':
      if (p + 4 > d.size()) return false;
      o.label = u32(d, p);
      p += 4;
      break;
    case 'b':
      if (p + 1 > d.size()) return false;
      o.text = std::to_string(d[p]);
      p += 1;
      break;
    case 'w':
      if (p + 4 > d.size()) return false;
      o.text = std::to_string(int32_t(u32(d, p)));
      p += 4;
      break;
    default:  // 'd'
      if (p == d.size()) return true;  // empty data is left off
      o.text = "bytes " + hex_bytes(d.subspan(p));
      p = d.size();
      break;
  }
  out.push_back(std::move(o));
  return true;
}

// Decodes d as exactly the operands of sig.
bool decode(const OperandSignature& sig, std::span<const uint8_t> d, size_t p, std::vector<Operand>& out) {
  // Optional operands may stop wherever the data ends, whereas a repeated group once begun must be
  // complete, except that a 'd' in it may be empty. Bytes left over make the whole decode fail.
  for (char k : sig.fixed)
    if (!decode_one(k, d, p, out)) return false;
  for (char k : sig.optional) {
    if (p >= d.size()) break;
    if (!decode_one(k, d, p, out)) return false;
  }
  while (p < d.size() && !sig.repeated.empty())
    for (char k : sig.repeated)
      if (!decode_one(k, d, p, out)) return false;
  return p == d.size();
}

// Keeps a view of the image and a reference to the opcode set, so both must outlive it. run() adds
// to lines_ and starts_ without clearing them, so an object serves one call.
class Disassembler {
 public:
  Disassembler(const OpcodeSet& ops, std::span<const uint8_t> image) : ops_(ops), img_(image) {
    // Lookups by number, and whether a name assembles back to its number
    // (a name stands for the lowest opcode that has it).
    std::unordered_map<std::string_view, uint16_t> lowest;
    for (const OpcodeInfo& op : ops.opcodes) {
      // The first table entry for a number wins, while every named entry, also from 4096 up,
      // counts for the lowest number of its name.
      if (op.code < by_code_.size() && !by_code_[op.code]) by_code_[op.code] = &op;
      if (!op.name) continue;
      auto [it, fresh] = lowest.emplace(op.name, op.code);
      if (!fresh && op.code < it->second) it->second = op.code;
    }
    // If opcodes 5 and 9 share a name, only 5 is printed by it; the name would assemble back to 5,
    // so 9 is printed by number.
    for (const OpcodeInfo* op : by_code_)
      if (op && op->name && is_identifier(op->name) && lowest[op->name] == op->code) named_[op->code] = true;
  }

  std::string run() {
    walk();
    std::vector<uint32_t> targets;
    for (const Line& l : lines_)
      for (const Operand& o : l.operands)
        if (o.kind == 'l' && is_boundary(o.label)) targets.push_back(o.label);
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    targets_ = targets;

    std::string out = "; nuvra-sdk disasm: " + std::to_string(img_.size()) + " bytes\n";
    for (const Line& l : lines_) {
      if (std::binary_search(targets_.begin(), targets_.end(), uint32_t(l.pos)))
        out += label_name(uint32_t(l.pos)) + ":\n";
      out += "    " + text(l) + "\n";
    }
    // A label that points to the end of the image has no line to stand before, so it is printed
    // after the last one.
    if (std::binary_search(targets_.begin(), targets_.end(), uint32_t(img_.size())))
      out += label_name(uint32_t(img_.size())) + ":\n";
    return out;
  }

 private:
  // The binary search relies on starts_ being ascending, which holds because walk() appends in
  // image order.
  bool is_boundary(uint32_t pos) const {
    if (pos == img_.size()) return true;
    auto it = std::lower_bound(starts_.begin(), starts_.end(), size_t(pos));
    return it != starts_.end() && *it == pos;
  }

  // Splits the image into instructions by their length fields.
  void walk() {
    size_t pos = 0;
    while (pos < img_.size()) {
      Line l;
      l.pos = pos;
      size_t left = img_.size() - pos;
      if (left < 4) {
        l.form = Line::Data;
        l.size = left;
        l.bytes = img_.subspan(pos);
      } else {
        // Both header fields are little-endian and the length counts the header: 10 00 08 00 is
        // code 0x010 with four operand bytes.
        l.code = uint16_t(img_[pos] | img_[pos + 1] << 8);
        uint16_t len = uint16_t(img_[pos + 2] | img_[pos + 3] << 8);
        if (len < 4 || len > left) {
          // A length that cannot be walked: the header alone (too short) or
          // everything up to the end of the image (too long).
          l.form = Line::Bytes;
          l.length = len;
          l.size = len < 4 ? 4 : left;
          l.bytes = img_.subspan(pos + 4, l.size - 4);
        } else {
          l.size = len;
          decode_instruction(l, img_.subspan(pos + 4, len - 4));
        }
      }
      starts_.push_back(pos);
      pos += l.size;
      lines_.push_back(std::move(l));
    }
  }

  void decode_instruction(Line& l, std::span<const uint8_t> d) {
    // Raw hex is the starting point; each early return below leaves the line in that form.
    l.bytes = d;
    l.form = Line::Bytes;
    const OpcodeInfo* op = l.code < by_code_.size() ? by_code_[l.code] : nullptr;
    if (!op) return;
    OperandSignature sig = parse_signature(op->operands ? op->operands : "");
    if (!sig.valid) return;
    std::vector<Operand> ops;
    std::string member;
    if (sig.selector) {
      size_t n = sig.selector == 'b' ? 1 : 4;
      if (d.size() < n) return;
      uint32_t sel = n == 1 ? d[0] : u32(d, 0);
      // The selector is the first operand in the Typed form, which shows no member; the Named form
      // removes it again below.
      ops.push_back(Operand{sig.selector, std::to_string(sel)});
      member = std::to_string(sel);
      const SubOpcodeInfo* m = find_sub(ops_, l.code, sel);
      if (m) {
        OperandSignature msig = parse_signature(m->operands ? m->operands : "");
        if (!msig.valid || msig.selector || !decode(msig, d, n, ops)) return;
        // A member name is used only if looking it up leads back to this selector; otherwise the
        // decimal number stays.
        const SubOpcodeInfo* by_name = m->name ? find_sub(ops_, l.code, std::string_view(m->name)) : nullptr;
        if (is_identifier(m->name ? m->name : "") && by_name && by_name->sub == sel) member = m->name;
      } else if (d.size() != n) {
        return;
      }
    } else if (!decode(sig, d, 0, ops)) {
      return;
    }
    l.operands = std::move(ops);
    if (named_[l.code]) {
      l.form = Line::Named;
      l.head = op->name;
      if (sig.selector) {
        // The selector is printed as the member, not as an operand.
        l.head += " " + member;
        l.family = true;
        l.operands.erase(l.operands.begin());
      }
    } else {
      l.form = Line::Typed;
    }
  }

  // A label into the middle of a line, or beyond the image, has no line to carry its name and is
  // printed as a number.
  std::string operand_text(const Operand& o) const {
    if (o.kind != 'l') return o.text;
    if (std::binary_search(targets_.begin(), targets_.end(), o.label)) return label_name(o.label);
    return hex(o.label, 1);
  }

  std::string text(const Line& l) const {
    std::string s;
    switch (l.form) {
      case Line::Data:
        s = ".byte";
        for (size_t i = 0; i < l.bytes.size(); ++i) s += (i ? ", " : " ") + hex(l.bytes[i], 2);
        return s;
      case Line::Bytes:
        s = "@" + hex(l.code, 3);
        if (l.length) s += " len=" + std::to_string(*l.length);
        if (!l.bytes.empty()) s += " bytes " + hex_bytes(l.bytes);
        return s;
      case Line::Named:
        // A family's member is followed by a comma like any operand.
        s = l.head;
        for (size_t i = 0; i < l.operands.size(); ++i)
          s += (i || l.family ? ", " : " ") + operand_text(l.operands[i]);
        return s;
      case Line::Typed:
        s = "@" + hex(l.code, 3);
        for (size_t i = 0; i < l.operands.size(); ++i) {
          const Operand& o = l.operands[i];
          s += i ? ", " : " ";
          // The kind letter stands in for the signature: b 3 and w 3 show the same number but take
          // one and four bytes. Text of kind 'd' already starts with "bytes".
          if (o.kind != 'd') s += std::string(1, o.kind) + " ";
          s += operand_text(o);
        }
        return s;
    }
    return s;
  }

  const OpcodeSet& ops_;
  std::span<const uint8_t> img_;
  std::array<const OpcodeInfo*, 4096> by_code_{};  // opcodes from 4096 up are never named
  std::array<bool, 4096> named_{};
  std::vector<Line> lines_;
  std::vector<size_t> starts_;
  std::vector<uint32_t> targets_;
};

}  // namespace

std::string disassemble(const OpcodeSet& ops, std::span<const uint8_t> image) {
  return Disassembler(ops, image).run();
}

std::string disassemble(std::span<const uint8_t> image) { return disassemble(runtime_opcodes(), image); }

}  // namespace nuvra::sdk
