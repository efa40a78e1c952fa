/*
 * Translates assembler source into a byte image in one pass over the lines, then patches the
 * fields that named something not yet defined. An opcode's signature in the catalogue decides how
 * its operands are read and encoded; the raw @ form goes without it. Bytes are appended to a
 * single vector, whose current size is the address a label receives. An unresolved constant field
 * keeps its place as zero bytes plus a fixup, and finish() settles the constants and then the
 * fixups once all source has been read. The first failure stops the work and becomes the error,
 * with its file and line.
 */
#include "sdk/asm.h"

#include "sdk/expr_compiler.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace nuvra::sdk {

OpcodeSet runtime_opcodes() { return {opcode_catalogue(), sub_opcode_catalogue()}; }

// Splits a signature into groups: letters before any mark are fixed, those after '?' optional,
// those after '*' repeated. So "rv?s" needs two operands and allows a third, and "r*vw" takes an r
// and then pairs. An unreadable signature gives a default result, so callers must test valid
// before using the rest.
OperandSignature parse_signature(std::string_view s) {
  OperandSignature sig;
  // "b>" and "w>" mark a family opcode, whose member number is stored in one byte or in four.
  if (s.size() == 2 && s[1] == '>' && (s[0] == 'b' || s[0] == 'w')) {
    sig.selector = s[0];
    sig.valid = true;
    return sig;
  }
  int mode = 0;  // 0 fixed, 1 optional, 2 repeated
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '?' || c == '*') {
      // Nothing can follow a repeated group, so a mark after '*' is an error.
      if (mode == 2) return {};
      mode = c == '?' ? 1 : 2;
      continue;
    }
    // strchr also finds the terminating zero of its string, so a zero character has to be refused
    // separately.
    if (c == 0 || !std::strchr("vrslbwd", c)) return {};
    // Data takes every remaining byte, so it can only come last, and never
    // inside a repeated group.
    if (c == 'd' && (i + 1 != s.size() || mode == 2)) return {};
    (mode == 0 ? sig.fixed : mode == 1 ? sig.optional : sig.repeated) += c;
  }
  if (mode == 2 && sig.repeated.empty()) return {};
  sig.valid = true;
  return sig;
}

// Returns a pointer to the catalogue's own entry, or null when the code is unknown.
const OpcodeInfo* find_op(const OpcodeSet& ops, uint16_t code) {
  for (const OpcodeInfo& op : ops.opcodes)
    if (op.code == code) return &op;
  return nullptr;
}

// When several entries share a name the lowest code wins, whatever the order of the table. Entries
// without a name are passed over.
const OpcodeInfo* find_op(const OpcodeSet& ops, std::string_view name) {
  const OpcodeInfo* best = nullptr;
  for (const OpcodeInfo& op : ops.opcodes)
    if (op.name && name == op.name && (!best || op.code < best->code)) best = &op;
  return best;
}

const SubOpcodeInfo* find_sub(const OpcodeSet& ops, uint16_t family, uint32_t sub) {
  for (const SubOpcodeInfo& op : ops.subs)
    if (op.family == family && op.sub == sub) return &op;
  return nullptr;
}

// Names are looked up within one family, so two families may use the same member name. Duplicates
// resolve to the lowest number, as for opcodes.
const SubOpcodeInfo* find_sub(const OpcodeSet& ops, uint16_t family, std::string_view name) {
  const SubOpcodeInfo* best = nullptr;
  for (const SubOpcodeInfo& op : ops.subs)
    if (op.family == family && op.name && name == op.name && (!best || op.sub < best->sub)) best = &op;
  return best;
}

namespace {

// The main source is depth 0, so 32 levels of include are accepted below it and the next one is
// refused.
constexpr int kMaxIncludeDepth = 32;

const char* kind_word(char k) {
  switch (k) {
    case 'v': return "a value";
    case 'r': return "a variable";
    case 's': return "a string";
    case 'l': return "a label";
    case 'b': return "a byte";
    case 'w': return "a word";
    default: return "data bytes";
  }
}

// Pads to three digits but does not cut: 5 gives 0x005 and 0x1234 stays whole.
std::string hex_code(uint32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%03X", unsigned(code));
  return buf;
}

// One object serves one source: symbols, fixups and output accumulate and are not reset. It keeps
// references to the catalogue and the reader, so both must outlive it.
class Assembler {
 public:
  Assembler(const OpcodeSet& ops, const ReadFile& read) : ops_(ops), read_(read) {}

  bool run(std::string_view text, std::string_view name) {
    if (!process(text, std::string(name), 0)) return false;
    return finish();
  }

  std::vector<uint8_t> out;
  std::string error;

 private:
  // A label or a constant. A label's value is final when it is defined; a constant keeps its
  // expression until that can be evaluated, and then its value is valid only in the state Done.
  struct Symbol {
    bool label = false;
    int64_t value = 0;
    Expr expr;
    std::string file;
    int line = 0;
    // Busy means the constant is being evaluated further up the call chain, which is how a cycle
    // is noticed.
    enum { Pending, Busy, Done } state = Pending;
  };
  // A field to be written later. The position is an offset because the output vector may move as
  // it grows, and the file and line are kept so that a late error points to the line that used the
  // name.
  struct Fixup {
    size_t pos;
    int size;
    int64_t lo, hi;
    const char* what;
    Expr expr;
    std::string file;
    int line;
  };

  // Returns false in every case so that callers can write return fail(...). Only the first message
  // is kept, so a caller may report again on the way out without hiding the original cause.
  bool fail(const std::string& msg) {
    if (error.empty()) error = !located_.empty() ? located_ : file_ + ":" + std::to_string(line_) + ": " + msg;
    return false;
  }

  // --- names ---

  EvalStatus lookup(const std::string& name, int64_t& value, std::string& err) {
    auto it = syms_.find(name);
    if (it == syms_.end()) {
      // During the pass the name may still be defined further down; once final_ is set, a missing
      // name is an error.
      if (!final_) return EvalStatus::Unknown;
      err = "'" + name + "' is not defined";
      return EvalStatus::Failed;
    }
    Symbol& s = it->second;
    if (s.label || s.state == Symbol::Done) {
      value = s.value;
      return EvalStatus::Known;
    }
    // With a = b and b = a, looking up b evaluates a, which looks up b again and finds it Busy.
    // Without this test the recursion would not end.
    if (s.state == Symbol::Busy) {
      err = "'" + name + "' is defined in terms of itself";
      return EvalStatus::Failed;
    }
    s.state = Symbol::Busy;
    std::string e;
    int64_t v = 0;
    EvalStatus st = eval(s.expr, v, e);
    // Back to Pending unless a value was found, so a constant that waits for a later name can be
    // tried again.
    s.state = Symbol::Pending;
    if (st == EvalStatus::Known) {
      s.state = Symbol::Done;
      s.value = value = v;
    } else if (st == EvalStatus::Failed) {
      // Report the failure where the constant is defined.
      if (located_.empty()) located_ = s.file + ":" + std::to_string(s.line) + ": " + e;
      err = e;
    }
    return st;
  }

  EvalStatus eval(const Expr& e, int64_t& v, std::string& err) {
    return eval_const(
        e, [this](const std::string& n, int64_t& x, std::string& er) { return lookup(n, x, er); }, v, err);
  }

  // Labels and constants share one table across all included files, so a name can be defined only
  // once, whichever kind it is.
  bool check_new_name(const std::string& name) {
    if (name == "v" || name == "val") return fail("'" + name + "' is a reserved word");
    auto it = syms_.find(name);
    if (it != syms_.end())
      return fail("'" + name + "' is already defined at " + it->second.file + ":" + std::to_string(it->second.line));
    return true;
  }

  // Writes the low byte first; a negative value becomes its two's complement, so -1000 in four
  // bytes is 18 FC FF FF. The bytes must already exist in out.
  void store(size_t pos, int size, int64_t v) {
    for (int i = 0; i < size; ++i) out[pos + size_t(i)] = uint8_t(uint64_t(v) >> (8 * i));
  }

  bool check_range(int64_t v, const Fixup& f) {
    if (v >= f.lo && v <= f.hi) return true;
    return fail(std::to_string(v) + " does not fit in " + f.what + " (" + std::to_string(f.lo) + " to " +
                std::to_string(f.hi) + ")");
  }

  // Writes the constant e into size bytes at pos now, or records it for the
  // end of the source when it names something not defined yet.
  bool field(const Expr& e, size_t pos, int size, int64_t lo, int64_t hi, const char* what) {
    // Makes room even when the value is still unknown, so the addresses of everything after the
    // field are already right.
    if (out.size() < pos + size_t(size)) out.resize(pos + size_t(size));
    Fixup f{pos, size, lo, hi, what, {}, file_, line_};
    int64_t v = 0;
    std::string err;
    switch (eval(e, v, err)) {
      case EvalStatus::Failed: return fail(err);
      case EvalStatus::Unknown:
        f.expr = e;
        fixups_.push_back(std::move(f));
        return true;
      case EvalStatus::Known:
        if (!check_range(v, f)) return false;
        store(pos, size, v);
        return true;
    }
    return false;
  }

  bool finish() {
    // From here on an undefined name counts as a failure instead of a forward reference.
    final_ = true;
    // Goes through the constants in source order, which the map, sorted by name, does not keep.
    // Constants that nothing uses are checked as well.
    for (const std::string& name : const_order_) {
      Symbol& s = syms_[name];
      file_ = s.file;
      line_ = s.line;
      int64_t v;
      std::string err;
      if (lookup(name, v, err) != EvalStatus::Known) return fail(err);
    }
    for (const Fixup& f : fixups_) {
      // The messages of fail() take their position from these two members, so they are set before
      // evaluating.
      file_ = f.file;
      line_ = f.line;
      int64_t v = 0;
      std::string err;
      if (eval(f.expr, v, err) != EvalStatus::Known) return fail(err);
      if (!check_range(v, f)) return false;
      store(f.pos, f.size, v);
    }
    return true;
  }

  // --- lines ---

  bool process(std::string_view text, const std::string& name, int depth) {
    // Drops a UTF-8 byte order mark, which would otherwise stand in front of the first name.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    for (int n = 1;; ++n) {
      size_t nl = text.find('\n');
      file_ = name;
      line_ = n;
      // Without a newline nl is npos and substr takes all the remaining text, so a last line with
      // no line end is still assembled.
      if (!line(text.substr(0, nl), depth)) return false;
      if (nl == std::string_view::npos) return true;
      text.remove_prefix(nl + 1);
    }
  }

  // Takes any number of labels, then at most one directive or instruction. In "a: b: _push 1" both
  // labels get the address of the instruction; labels alone on a line refer to whatever is emitted
  // next.
  bool line(std::string_view l, int depth) {
    LineCursor cur(l);
    for (;;) {
      size_t save = cur.pos;
      auto id = cur.identifier();
      if (id && cur.peek() == ':') {
        ++cur.pos;
        if (!check_new_name(*id)) return false;
        Symbol& s = syms_[*id];
        s.label = true;
        s.value = int64_t(out.size());
        s.file = file_;
        s.line = line_;
        continue;
      }
      // The name had no ':' after it, so it is handed back to be read as the instruction.
      cur.pos = save;
      break;
    }
    if (cur.at_end()) return true;
    char c = cur.peek();
    if (c == '.') {
      ++cur.pos;
      return directive(cur, depth);
    }
    if (c == '@') {
      ++cur.pos;
      return raw(cur);
    }
    auto name = cur.identifier();
    if (!name) return fail("an instruction was expected, not '" + cur.rest() + "'");
    return instruction(*name, cur);
  }

  bool end_of_line(LineCursor& cur) {
    if (cur.at_end()) return true;
    return fail("unexpected '" + cur.rest() + "'");
  }

  bool directive(LineCursor& cur, int depth) {
    auto d = cur.identifier();
    if (!d) return fail("a directive name was expected after '.'");
    if (*d == "const") {
      auto name = cur.identifier();
      if (!name) return fail(".const needs a name");
      if (!cur.accept('=')) return fail("'=' expected after the name of the constant");
      Expr e;
      std::string err;
      if (!parse_expr(cur, e, err)) return fail(err);
      if (!end_of_line(cur) || !check_new_name(*name)) return false;
      Symbol& s = syms_[*name];
      s.expr = std::move(e);
      s.file = file_;
      s.line = line_;
      const_order_.push_back(*name);
      int64_t v;
      // Anything but a forward reference is decided here, so that mistakes are
      // reported at their line.
      if (lookup(*name, v, err) == EvalStatus::Failed) return fail(err);
      return true;
    }
    // .word and .dword are the same and emit four bytes per value. The ranges admit signed and
    // unsigned spellings, so .byte -1 and .byte 255 both emit FF.
    if (*d == "byte" || *d == "word" || *d == "dword") {
      bool byte = *d == "byte";
      do {
        Expr e;
        std::string err;
        if (!parse_expr(cur, e, err)) return fail(err);
        bool ok = byte ? field(e, out.size(), 1, -128, 255, "a byte")
                       : field(e, out.size(), 4, INT32_MIN, UINT32_MAX, "a word");
        if (!ok) return false;
      } while (cur.accept(','));
      return end_of_line(cur);
    }
    if (*d == "string") {
      if (cur.peek() != '"') return fail(".string needs a string in double quotes");
      std::string s, err;
      if (!parse_quoted(cur, true, s, err)) return fail(err);
      out.insert(out.end(), s.begin(), s.end());
      out.push_back(0);
      return end_of_line(cur);
    }
    if (*d == "include") {
      if (cur.peek() != '"') return fail(".include needs a file name in double quotes");
      std::string name, err;
      if (!parse_quoted(cur, false, name, err)) return fail(err);
      if (!end_of_line(cur)) return false;
      if (depth + 1 > kMaxIncludeDepth) return fail("includes are nested too deeply (does a file include itself?)");
      std::string path = name;
      // A relative name starts from the directory of the including file: "b.s" included by
      // "lib/a.s" becomes "lib/b.s". With no directory there, the name is used as it is.
      if (name.empty() || name[0] != '/') {
        size_t slash = file_.find_last_of('/');
        if (slash != std::string::npos) path = file_.substr(0, slash + 1) + name;
      }
      std::optional<std::string> text;
      // The reader may be empty, in which case every include fails as unreadable.
      if (read_) text = read_(path);
      if (!text) return fail("cannot read '" + path + "'");
      // process() overwrites the current position, so it is put back after the included text.
      std::string file = file_;
      int line = line_;
      if (!process(*text, path, depth + 1)) return false;
      file_ = file;
      line_ = line;
      return true;
    }
    return fail("unknown directive '." + *d + "'");
  }

  // --- instructions ---

  size_t begin(uint32_t code) {
    size_t start = out.size();
    out.push_back(uint8_t(code));
    out.push_back(uint8_t(code >> 8));
    out.push_back(0);
    out.push_back(0);
    return start;
  }

  // The length counts the header, so an instruction with one label operand is 4 + 4 = 8 bytes
  // long. A length given in the source is stored as written, without comparing it to the real
  // size, and may name something defined later.
  bool finish_instruction(size_t start, const Expr* length) {
    if (length) return field(*length, start + 2, 2, 0, 65535, "a length");
    size_t len = out.size() - start;
    if (len > 65535) return fail("the instruction is " + std::to_string(len) + " bytes long; at most 65535 fit");
    store(start + 2, 2, int64_t(len));
    return true;
  }

  // Reads one operand of the given kind and appends its encoding; the comma before it has been
  // consumed by the caller.
  bool operand(char kind, LineCursor& cur) {
    std::string err;
    switch (kind) {
      case 'v':
      case 'r': {
        // Braces hold an already encoded value as hex bytes, copied without any check, even for
        // the kind r.
        if (cur.peek() == '{') {
          ++cur.pos;
          std::vector<uint8_t> bytes;
          if (!parse_hex_bytes(cur, bytes, err)) return fail(err);
          if (!cur.accept('}')) return fail("'}' expected");
          out.insert(out.end(), bytes.begin(), bytes.end());
          return true;
        }
        Expr e;
        if (!parse_expr(cur, e, err)) return fail(err);
        if (kind == 'r' && !ends_with_variable(e))
          return fail("a variable operand must end with a variable, such as v[5]");
        // Called for a name inside a compiled value. It wraps the name in an expression of a
        // single node so that field() can write it now or record a fixup, as for any other
        // constant.
        NameRef ref = [this](const std::string& name, size_t off, std::string&) {
          Expr leaf;
          ExprNode n;
          n.kind = ExprKind::Name;
          n.name = name;
          leaf.nodes.push_back(std::move(n));
          leaf.root = 0;
          return field(leaf, off, 4, INT32_MIN, UINT32_MAX, "32 bits");
        };
        // If the callback failed, its message is already recorded and this one is ignored.
        if (!compile_value(e, out, ref, err)) return fail(err);
        return true;
      }
      case 's': {
        if (cur.peek() != '"') return fail("a string in double quotes was expected, not '" + cur.rest() + "'");
        std::string s;
        if (!parse_quoted(cur, true, s, err)) return fail(err);
        // The operand ends at its first zero byte, so one inside the text would cut it short and
        // the rest would be taken for what follows.
        if (s.find('\0') != std::string::npos) return fail("a string operand cannot hold the byte 00");
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        return true;
      }
      case 'l':
      case 'b':
      case 'w': {
        Expr e;
        if (!parse_expr(cur, e, err)) return fail(err);
        // A label is an offset into the image, so negative values are refused here though a word
        // accepts them.
        if (kind == 'l') return field(e, out.size(), 4, 0, UINT32_MAX, "a label");
        if (kind == 'b') return field(e, out.size(), 1, -128, 255, "a byte");
        return field(e, out.size(), 4, INT32_MIN, UINT32_MAX, "a word");
      }
      default: {  // 'd'
        if (!cur.accept_keyword("bytes")) return fail("data operands are written as: bytes 01 02 ...");
        std::vector<uint8_t> bytes;
        if (!parse_hex_bytes(cur, bytes, err)) return fail(err);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
      }
    }
  }

  // Reads the operands of sig. first: no ',' before the first one.
  bool operands(LineCursor& cur, const OperandSignature& sig, const std::string& what, bool first) {
    // 1: an operand follows; 0: the list has ended; -1: error.
    auto next = [&](char kind, bool required) -> int {
      if (cur.at_end()) {
        if (!required) return 0;
        fail(what + " needs more operands: " + kind_word(kind) + " is missing");
        return -1;
      }
      // Callers pass first as false when something such as a family member already precedes the
      // operands, so that a comma is needed from the start.
      if (!first && !cur.accept(',')) {
        fail("',' expected, not '" + cur.rest() + "'");
        return -1;
      }
      first = false;
      return 1;
    };
    for (char k : sig.fixed) {
      int r = next(k, k != 'd');  // empty data may be left off
      if (r < 0) return false;
      if (r > 0 && !operand(k, cur)) return false;
    }
    // Set when the line ran out within the optional operands; the repeated group can then not
    // follow.
    bool ended = false;
    for (char k : sig.optional) {
      int r = next(k, false);
      if (r < 0) return false;
      if (r == 0) {
        ended = true;
        break;
      }
      if (!operand(k, cur)) return false;
    }
    // Each round reads a whole group. With the group "vv", the operands 1, 2, 3 fail because the
    // second group lacks its last value, while no groups at all are accepted.
    while (!ended && !sig.repeated.empty() && !cur.at_end()) {
      for (size_t i = 0; i < sig.repeated.size(); ++i) {
        char k = sig.repeated[i];
        if (i > 0 && cur.at_end())
          return fail(what + " repeats its operands in groups of " + std::to_string(sig.repeated.size()) +
                      ": " + kind_word(k) + " is missing");
        if (next(k, true) <= 0 || !operand(k, cur)) return false;
      }
    }
    if (!cur.at_end()) {
      // A comma here means one operand too many; anything else is stray text.
      if (!first && cur.peek() == ',') return fail(what + " has no more operands");
      return fail("unexpected '" + cur.rest() + "'");
    }
    return true;
  }

  // Writes the header, then the operands, then the length, which is only known once the operands
  // are in place. A null operand string in the catalogue counts as no operands.
  bool instruction(const std::string& name, LineCursor& cur) {
    const OpcodeInfo* op = find_op(ops_, name);
    if (!op) return fail("unknown opcode '" + name + "'");
    OperandSignature sig = parse_signature(op->operands ? op->operands : "");
    if (!sig.valid)
      return fail("the catalogue gives '" + name + "' operands that the assembler cannot read; use the raw form @" +
                  hex_code(op->code));
    size_t start = begin(op->code);
    if (sig.selector) {
      if (!family(*op, sig.selector, cur)) return false;
    } else if (!operands(cur, sig, "'" + name + "'", true)) {
      return false;
    }
    return finish_instruction(start, nullptr);
  }

  // A family opcode: the member by name or number, then its operands.
  bool family(const OpcodeInfo& op, char selector, LineCursor& cur) {
    const std::string what = std::string("'") + op.name + "'";
    if (cur.at_end()) return fail(what + " needs a member name or number");
    const SubOpcodeInfo* member = nullptr;
    size_t save = cur.pos;
    auto id = cur.identifier();
    // Only a name standing alone can be a member; in "NAME + 1" it is part of an expression. A
    // member takes precedence over a constant of the same name.
    bool alone = id && (cur.at_end() || cur.peek() == ',');
    if (alone) member = find_sub(ops_, op.code, *id);
    int64_t sel;
    if (member) {
      sel = member->sub;
    } else {
      if (alone && !syms_.count(*id)) return fail(what + " has no member '" + *id + "'");
      cur.pos = save;
      Expr e;
      std::string err;
      if (!parse_expr(cur, e, err)) return fail(err);
      EvalStatus st = eval(e, sel, err);
      if (st == EvalStatus::Failed) return fail(err);
      // The member decides which operands follow, so its number cannot wait for a fixup.
      if (st == EvalStatus::Unknown) return fail("the member number of " + what + " must be known at this line");
      int64_t hi = selector == 'b' ? 255 : int64_t(UINT32_MAX);
      if (sel < 0 || sel > hi) return fail(std::to_string(sel) + " is not a member number of " + what);
      member = find_sub(ops_, op.code, uint32_t(sel));
    }
    if (selector == 'b') {
      out.push_back(uint8_t(sel));
    } else {
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint64_t(sel) >> (8 * i)));
    }
    // A number the catalogue does not list is accepted as long as no operands follow it.
    if (!member) {
      if (!cur.at_end())
        return fail(what + " has no member " + std::to_string(sel) +
                    ", so its operands are unknown; write the instruction in the raw form (@" + hex_code(op.code) +
                    " " + selector + " " + std::to_string(sel) + ", ...)");
      return true;
    }
    OperandSignature msig = parse_signature(member->operands ? member->operands : "");
    if (!msig.valid || msig.selector)
      return fail(std::string("the catalogue gives '") + member->name +
                  "' operands that the assembler cannot read; use the raw form");
    return operands(cur, msig, what, false);
  }

  // @CODE [len=N] [kind operand, ...]
  bool raw(LineCursor& cur) {
    // Assembles by number without consulting the catalogue: @0x001 alone gives 01 00 04 00. The
    // code has to be known here because begin() writes it at once.
    Expr e;
    std::string err;
    if (!parse_expr(cur, e, err)) return fail(err);
    int64_t code = 0;
    EvalStatus st = eval(e, code, err);
    if (st == EvalStatus::Failed) return fail(err);
    if (st == EvalStatus::Unknown) return fail("the opcode number must be known at this line");
    if (code < 0 || code > 65535) return fail("opcode numbers are 0 to 65535");
    std::optional<Expr> length;
    if (cur.accept_keyword("len")) {
      if (!cur.accept('=')) return fail("'=' expected after len");
      Expr l;
      if (!parse_expr(cur, l, err)) return fail(err);
      length = std::move(l);
    }
    size_t start = begin(uint32_t(code));
    bool first = true;
    while (!cur.at_end()) {
      if (!first && !cur.accept(',')) return fail("',' expected, not '" + cur.rest() + "'");
      first = false;
      auto kind = cur.identifier();
      if (kind && *kind == "bytes") {
        // The keyword has already been consumed as the kind, so the bytes are read here and not
        // through operand().
        std::vector<uint8_t> bytes;
        if (!parse_hex_bytes(cur, bytes, err)) return fail(err);
        out.insert(out.end(), bytes.begin(), bytes.end());
        continue;
      }
      if (!kind || kind->size() != 1 || !std::strchr("vrslbw", (*kind)[0]))
        return fail("an operand kind (v, r, s, l, b, w or bytes) was expected, not '" +
                    (kind ? *kind : cur.rest()) + "'");
      // A raw variable operand is not checked: the raw form writes what it is told.
      if (!operand((*kind)[0] == 'r' ? 'v' : (*kind)[0], cur)) return false;
    }
    return finish_instruction(start, length ? &*length : nullptr);
  }

  // These two are references to the caller's objects, not copies.
  const OpcodeSet& ops_;
  const ReadFile& read_;
  std::map<std::string, Symbol> syms_;
  std::vector<std::string> const_order_;
  std::vector<Fixup> fixups_;
  std::string file_;
  int line_ = 0;
  bool final_ = false;
  // Position and message of the innermost constant that failed to evaluate. Once set, it replaces
  // whatever text is passed to fail(), so the error points to the definition and not to the use.
  std::string located_;
};

}  // namespace

// The result carries the image on success and the error text otherwise; a partly built image is
// not returned.
AsmResult assemble(const OpcodeSet& ops, std::string_view source_utf8, std::string_view source_name,
                   const ReadFile& read_file) {
  Assembler a(ops, read_file);
  AsmResult r;
  r.ok = a.run(source_utf8, source_name);
  if (r.ok)
    r.image = std::move(a.out);
  else
    r.error = std::move(a.error);
  return r;
}

AsmResult assemble(std::string_view source_utf8, std::string_view source_name, const ReadFile& read_file) {
  return assemble(runtime_opcodes(), source_utf8, source_name, read_file);
}

// The same reader serves the main file and its includes. Files are opened in binary mode, so their
// bytes arrive unchanged.
AsmResult assemble_file(const std::string& path) {
  ReadFile read = [](const std::string& p) -> std::optional<std::string> {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    // Catches a read error partway, so that a truncated source is not assembled. An empty file
    // does not count as one and yields empty text.
    if (in.bad()) return std::nullopt;
    return s.str();
  };
  std::optional<std::string> text = read(path);
  if (!text) return AsmResult{false, {}, path + ": cannot read the file"};
  return assemble(*text, path, read);
}

}  // namespace nuvra::sdk
