/*
 * Translates expressions between source text and postfix byte code. Going in, Parser reads a line
 * through LineCursor into an Expr, a list of nodes linked by index, and emit() walks that tree to
 * write the bytes, while eval_node() computes a constant from the same tree. Going out,
 * build_tree() rebuilds the tree from bytes and Printer writes it as infix text; expr_source()
 * falls back to raw hex where that fails. Both directions share the operator table and the depth
 * and stack limits. Quoted text and hex bytes are converted here too.
 */
#include "sdk/expr_compiler.h"

#include "core/sjis.h"

#include <climits>
#include <unordered_map>

namespace nuvra::sdk {
namespace {

bool ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Binary operators, two-character ones first so that "<<" is not read as "<".
struct BinOp {
  std::string_view text;
  uint8_t code;
  int prec;
};
// A higher prec binds tighter, so 1 + 2 * 3 groups as 1 + (2 * 3). Assignment is not listed,
// because it groups to the right and assign() handles it.
constexpr BinOp kBinOps[] = {
    {"||", 0x99, 1}, {"&&", 0x98, 2}, {"==", 0x93, 6}, {"!=", 0x94, 6}, {"<=", 0x91, 7},
    {">=", 0x8F, 7}, {"<<", 0x8D, 8}, {">>", 0x8E, 8}, {"|", 0x97, 3},  {"^", 0x96, 4},
    {"&", 0x95, 5},  {"<", 0x92, 7},  {">", 0x90, 7},  {"+", 0x8B, 9},  {"-", 0x8C, 9},
    {"*", 0x88, 10}, {"/", 0x89, 10}, {"%", 0x8A, 10},
};
constexpr uint8_t kAssign = 0x9B;

// Null for kAssign, which is not in the table, so Printer tests for that code before it uses the
// result.
const BinOp* binop_of(uint8_t code) {
  for (const BinOp& op : kBinOps)
    if (op.code == code) return &op;
  return nullptr;
}

// Parser recursion (parentheses, brackets, unary operators, assignments) is
// bounded separately from the tree depth so that no input can exhaust the
// native stack; the limit leaves room for everything the disassembler prints.
constexpr int kMaxNesting = 4 * kMaxExprDepth + 16;

// Signed and unsigned values are both accepted: -1 and 4294967295 give the same four bytes.
bool fits32(int64_t v) { return v >= INT32_MIN && v <= int64_t(UINT32_MAX); }

// Recursive descent with precedence climbing. The parsing methods return the index of the node
// they built, or -1 with a message in err_, and callers pass the -1 up at once. Nodes are referred
// to by index because add() can move the vector's contents.
class Parser {
 public:
  Parser(LineCursor& cur, Expr& e, std::string& err) : cur_(cur), e_(e), err_(err) {}

  // Groups to the right by calling itself: in v[1] = v[2] = 3 the right operand is v[2] = 3. A
  // failure returns without lowering nesting_, since the whole parse ends with it.
  int assign() {
    if (!enter()) return -1;
    int lhs = binary(1);
    if (lhs < 0) return -1;
    cur_.skip_space();
    if (cur_.peek() == '=' && cur_.text.substr(cur_.pos, 2) != "==") {
      ++cur_.pos;
      int rhs = assign();
      if (rhs < 0) return -1;
      // This reference is taken after the right side is parsed, as parsing can move the nodes.
      const ExprNode& l = e_.nodes[size_t(lhs)];
      if (!(l.kind == ExprKind::Var || (l.kind == ExprKind::Unary && l.code == 0x87)))
        return fail("the left side of '=' must be a variable");
      lhs = binary_node(kAssign, lhs, rhs);
    }
    --nesting_;
    return lhs;
  }

 private:
  bool enter() {
    if (++nesting_ > kMaxNesting) {
      fail("the expression is nested too deeply");
      return false;
    }
    return true;
  }
  // The first message wins, so a caller that reports again after a deeper failure does not hide
  // the cause.
  int fail(std::string msg) {
    if (err_.empty()) err_ = std::move(msg);
    return -1;
  }

  // A leaf has depth 1 and a parent one more than its deepest child, so 1 + 2 + 3 has depth 3. The
  // check is needed beside enter(), because such a chain deepens the tree without nesting the
  // parser, and stack_need(), emit() and eval_node() recurse over the tree.
  int add(ExprNode n) {
    int d = 0;
    if (n.a >= 0) d = std::max(d, e_.nodes[size_t(n.a)].depth);
    if (n.b >= 0) d = std::max(d, e_.nodes[size_t(n.b)].depth);
    n.depth = d + 1;
    if (n.depth > kMaxExprDepth) return fail("the expression is nested too deeply");
    e_.nodes.push_back(std::move(n));
    return int(e_.nodes.size() - 1);
  }
  int unary_node(uint8_t code, int a) {
    ExprNode n;
    n.kind = ExprKind::Unary;
    n.code = code;
    n.a = a;
    return add(std::move(n));
  }
  int binary_node(uint8_t code, int a, int b) {
    ExprNode n;
    n.kind = ExprKind::Binary;
    n.code = code;
    n.a = a;
    n.b = b;
    return add(std::move(n));
  }
  int number_node(int64_t v) {
    ExprNode n;
    n.kind = ExprKind::Number;
    n.value = v;
    return add(std::move(n));
  }

  // Looks without consuming the operator. The at_end() test also keeps the // of a comment from
  // being read as a division.
  const BinOp* peek_binop() {
    if (cur_.at_end()) return nullptr;
    std::string_view rest = cur_.text.substr(cur_.pos);
    for (const BinOp& op : kBinOps)
      if (rest.starts_with(op.text)) return &op;
    return nullptr;
  }

  int binary(int min_prec) {
    int lhs = unary();
    if (lhs < 0) return -1;
    for (;;) {
      const BinOp* op = peek_binop();
      if (!op || op->prec < min_prec) break;
      cur_.pos += op->text.size();
      // The right side is read with a minimum one higher, so operators of equal precedence group
      // to the left: in 1 - 2 - 3 the right side of the first minus stops at the second, giving (1
      // - 2) - 3.
      int rhs = binary(op->prec + 1);
      if (rhs < 0) return -1;
      lhs = binary_node(op->code, lhs, rhs);
      if (lhs < 0) return -1;
    }
    return lhs;
  }

  // Prefix operators apply from the inside out and bind tighter than the binary ones, so -v[1] * 2
  // negates before it multiplies.
  int unary() {
    if (!enter()) return -1;
    int r;
    char c = cur_.peek();
    if (c == '-') {
      ++cur_.pos;
      char n = cur_.peek();
      if (is_digit(n) || n == '\'') {
        // A minus sign before a literal is part of it: one negative constant.
        int64_t v;
        if (!literal(v)) return -1;
        r = number_node(-v);
      } else {
        int a = unary();
        r = a < 0 ? -1 : unary_node(0x83, a);
      }
    } else if (c == '~' || c == '!' || c == '*' || (c == '&' && cur_.text.substr(cur_.pos, 2) != "&&")) {
      ++cur_.pos;
      int a = unary();
      uint8_t code = c == '~' ? 0x84 : c == '!' ? 0x85 : c == '*' ? 0x87 : 0x86;
      r = a < 0 ? -1 : unary_node(code, a);
    } else {
      r = primary();
    }
    if (r >= 0) --nesting_;
    return r;
  }

  // A number or character literal.
  bool literal(int64_t& v) {
    if (cur_.peek() == '\'') {
      std::string bytes;
      if (!parse_quoted(cur_, true, bytes, err_)) return false;
      // One byte stands for itself, 'A' being 65; a two-byte character has its lead byte high, so
      // the bytes 82 A0 give 0x82A0.
      if (bytes.size() == 1) {
        v = uint8_t(bytes[0]);
      } else if (bytes.size() == 2 && sjis::is_lead(uint8_t(bytes[0]))) {
        v = uint8_t(bytes[0]) * 256 + uint8_t(bytes[1]);
      } else {
        fail(bytes.empty() ? "empty character constant" : "a character constant holds one character");
        return false;
      }
      return true;
    }
    size_t start = cur_.pos;
    const std::string_view t = cur_.text;
    // The limit is tested after each digit, so acc passes 32 bits by one digit at most and its 64
    // bits cannot wrap.
    uint64_t acc = 0;
    bool any = false;
    if (t.substr(cur_.pos, 2) == "0x" || t.substr(cur_.pos, 2) == "0X") {
      cur_.pos += 2;
      while (cur_.pos < t.size() && hex_value(t[cur_.pos]) >= 0) {
        acc = acc * 16 + uint64_t(hex_value(t[cur_.pos++]));
        any = true;
        if (acc > UINT32_MAX) break;
      }
    } else {
      while (cur_.pos < t.size() && is_digit(t[cur_.pos])) {
        acc = acc * 10 + uint64_t(t[cur_.pos++] - '0');
        any = true;
        if (acc > UINT32_MAX) break;
      }
    }
    if (acc > UINT32_MAX) {
      fail("the number is larger than 32 bits");
      return false;
    }
    // Catches 0x with no digits and a number that runs into letters, such as 12ab. The rest of the
    // word is skipped so that the message shows all of it.
    if (!any || (cur_.pos < t.size() && ident_char(t[cur_.pos]))) {
      while (cur_.pos < t.size() && ident_char(t[cur_.pos])) ++cur_.pos;
      fail("bad number '" + std::string(t.substr(start, cur_.pos - start)) + "'");
      return false;
    }
    v = int64_t(acc);
    return true;
  }

  int primary() {
    char c = cur_.peek();
    if (is_digit(c) || c == '\'') {
      int64_t v;
      if (!literal(v)) return -1;
      return number_node(v);
    }
    if (c == '(') {
      ++cur_.pos;
      int r = assign();
      if (r < 0) return -1;
      if (!cur_.accept(')')) return fail("')' expected");
      // Parentheses leave no node of their own; the shape of the tree holds the grouping.
      return r;
    }
    if (ident_start(c)) {
      std::string name = cur_.identifier().value_or(std::string());
      // v and val are reserved words here; any other word becomes a name that is resolved later,
      // through name_ref or lookup.
      if (name == "v") {
        if (!cur_.accept('[')) return fail("'v' must be followed by [index]");
        int idx = assign();
        if (idx < 0) return -1;
        if (!cur_.accept(']')) return fail("']' expected");
        // A plain number or name is stored with the access itself, so v[5] becomes a Var node. Any
        // other index, as in v[v[1]], is compiled as an expression of its own with the indirection
        // code after it.
        ExprKind k = e_.nodes[size_t(idx)].kind;
        if (k == ExprKind::Number || k == ExprKind::Name) {
          ExprNode n;
          n.kind = ExprKind::Var;
          n.a = idx;
          return add(std::move(n));
        }
        return unary_node(0x87, idx);  // computed index: indirection
      }
      if (name == "val") {
        if (!cur_.accept('(')) return fail("'val' must be followed by (expression)");
        int a = assign();
        if (a < 0) return -1;
        if (!cur_.accept(')')) return fail("')' expected");
        return unary_node(0x82, a);
      }
      ExprNode n;
      n.kind = ExprKind::Name;
      n.name = std::move(name);
      return add(std::move(n));
    }
    if (c == 0) return fail("a value is missing");
    return fail("a value was expected, not '" + cur_.rest() + "'");
  }

  LineCursor& cur_;
  Expr& e_;
  std::string& err_;
  int nesting_ = 0;
};

// --- compiling ---------------------------------------------------------------

int stack_need(const Expr& e, int n) {
  // Counts the entries the postfix code holds at once. The left value waits while the right one is
  // computed, hence the added 1: 1 + 2 * 3 needs three entries, (1 + 2) * 3 needs two.
  const ExprNode& x = e.nodes[size_t(n)];
  switch (x.kind) {
    case ExprKind::Number:
    case ExprKind::Name:
    case ExprKind::Var:
      return 1;
    case ExprKind::Unary:
      return stack_need(e, x.a);
    case ExprKind::Binary:
      return std::max(stack_need(e, x.a), 1 + stack_need(e, x.b));
  }
  return 1;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  // Lowest byte first, so 5 becomes 05 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool emit_leaf(const Expr& e, int n, std::vector<uint8_t>& out, const NameRef& name_ref,
               std::string& err) {
  const ExprNode& x = e.nodes[size_t(n)];
  if (x.kind == ExprKind::Name) {
    // The offset is taken before the zeros are written, so name_ref gets the position of the first
    // of the four bytes that hold the name's value.
    size_t at = out.size();
    put32(out, 0);
    return name_ref(x.name, at, err);
  }
  // literal() accepts up to 4294967295, so a negated literal such as -4294967295 parses and is
  // refused only here.
  if (!fits32(x.value)) {
    err = std::to_string(x.value) + " does not fit in 32 bits";
    return false;
  }
  put32(out, uint32_t(x.value));
  return true;
}

// Writes operands before their operator: v[1] + 2 becomes 02 01 00 00 00, then 01 02 00 00 00,
// then 8B. compile_value() adds the end code.
bool emit(const Expr& e, int n, std::vector<uint8_t>& out, const NameRef& name_ref,
          std::string& err) {
  const ExprNode& x = e.nodes[size_t(n)];
  switch (x.kind) {
    case ExprKind::Number:
    case ExprKind::Name:
      out.push_back(0x01);
      return emit_leaf(e, n, out, name_ref, err);
    case ExprKind::Var:
      out.push_back(0x02);
      // The index follows the 0x02 directly, without a 0x01 of its own.
      return emit_leaf(e, x.a, out, name_ref, err);
    case ExprKind::Unary:
      if (!emit(e, x.a, out, name_ref, err)) return false;
      out.push_back(x.code);
      return true;
    case ExprKind::Binary:
      if (!emit(e, x.a, out, name_ref, err) || !emit(e, x.b, out, name_ref, err)) return false;
      out.push_back(x.code);
      return true;
  }
  return false;
}

// --- constants ---------------------------------------------------------------

EvalStatus eval_node(const Expr& e, int n, const NameLookup& lookup, int64_t& v, std::string& err) {
  // Computes in 64 bits, so an intermediate result may exceed 32 bits. Unknown originates in
  // lookup and is passed up. A break out of the outer switch leads to the overflow message at the
  // end.
  const ExprNode& x = e.nodes[size_t(n)];
  switch (x.kind) {
    case ExprKind::Number:
      v = x.value;
      return EvalStatus::Known;
    case ExprKind::Name:
      return lookup(x.name, v, err);
    case ExprKind::Var:
      err = "a variable is not a constant";
      return EvalStatus::Failed;
    case ExprKind::Unary: {
      // Refused before the operand is evaluated, so the message is about the operator and not
      // about something inside it.
      if (x.code == 0x82 || x.code == 0x86 || x.code == 0x87) {
        err = x.code == 0x87 ? "a variable is not a constant"
                             : std::string(x.code == 0x82 ? "val()" : "'&'") + " is not allowed in a constant";
        return EvalStatus::Failed;
      }
      int64_t a;
      EvalStatus s = eval_node(e, x.a, lookup, a, err);
      if (s != EvalStatus::Known) return s;
      if (x.code == 0x83) {
        // -(-1 << 63) gets here: the smallest 64-bit number has no positive counterpart.
        if (a == INT64_MIN) break;
        v = -a;
      } else if (x.code == 0x84) {
        v = ~a;
      } else {
        v = a == 0;
      }
      return EvalStatus::Known;
    }
    case ExprKind::Binary: {
      if (x.code == kAssign) {
        err = "'=' is not allowed in a constant";
        return EvalStatus::Failed;
      }
      int64_t a, b;
      // Both sides are evaluated even if the left one is Unknown, so an error on the right is
      // still reported. && and || do not cut short either: 0 && 1 / 0 fails with a division by
      // zero.
      EvalStatus sa = eval_node(e, x.a, lookup, a, err);
      if (sa == EvalStatus::Failed) return sa;
      EvalStatus sb = eval_node(e, x.b, lookup, b, err);
      if (sb == EvalStatus::Failed) return sb;
      if (sa == EvalStatus::Unknown || sb == EvalStatus::Unknown) return EvalStatus::Unknown;
      bool overflow = false;
      switch (x.code) {
        case 0x88: overflow = __builtin_mul_overflow(a, b, &v); break;
        case 0x89:
        case 0x8A:
          if (b == 0) {
            err = "division by zero";
            return EvalStatus::Failed;
          }
          // The quotient would be one above the largest 64-bit number, which is undefined in C++
          // for the remainder as well, so both are caught before the division.
          if (a == INT64_MIN && b == -1) {
            overflow = true;
            break;
          }
          // Division rounds toward zero: -7 / 2 is -3 and -7 % 2 is -1.
          v = x.code == 0x89 ? a / b : a % b;
          break;
        case 0x8B: overflow = __builtin_add_overflow(a, b, &v); break;
        case 0x8C: overflow = __builtin_sub_overflow(a, b, &v); break;
        case 0x8D:
        case 0x8E:
          if (b < 0 || b > 63) {
            err = "shift count " + std::to_string(b) + " is outside 0 to 63";
            return EvalStatus::Failed;
          }
          if (x.code == 0x8E) {
            v = a >> b;
          } else {
            // Shifted as unsigned and then shifted back to see whether bits were lost: 1 << 63
            // comes back as -1 and is an overflow, while -1 << 63 comes back unchanged.
            v = int64_t(uint64_t(a) << b);
            overflow = (v >> b) != a;
          }
          break;
        case 0x8F: v = a >= b; break;
        case 0x90: v = a > b; break;
        case 0x91: v = a <= b; break;
        case 0x92: v = a < b; break;
        case 0x93: v = a == b; break;
        case 0x94: v = a != b; break;
        case 0x95: v = a & b; break;
        case 0x96: v = a ^ b; break;
        case 0x97: v = a | b; break;
        case 0x98: v = a != 0 && b != 0; break;
        case 0x99: v = a != 0 || b != 0; break;
        default: overflow = true; break;
      }
      if (overflow) break;
      return EvalStatus::Known;
    }
  }
  err = "the constant overflows";
  return EvalStatus::Failed;
}

// --- Shift-JIS text ----------------------------------------------------------

// Decodes one UTF-8 sequence at s[i]; 0 length when it is not valid UTF-8.
size_t utf8_next(std::string_view s, size_t i, uint32_t& cp) {
  uint8_t c = uint8_t(s[i]);
  size_t n;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    uint8_t t = uint8_t(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  // Indexed by length: the smallest code point that needs that many bytes. C0 AF would decode to
  // 0x2F, which fits in one byte, so it is refused, as are surrogates.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Shift-JIS form of one non-ASCII character, or "" when it has none. The
// converter substitutes characters it cannot map, so a form counts only if it
// converts back to the same character.
const std::string& sjis_of(uint32_t cp, std::string_view utf8) {
  // Failures are cached too, as empty strings. The returned reference stays valid while the cache
  // grows, because unordered_map does not move its elements.
  thread_local std::unordered_map<uint32_t, std::string> cache;
  auto it = cache.find(cp);
  if (it != cache.end()) return it->second;
  std::string s = sjis::from_utf8(utf8);
  if (sjis::to_utf8(s) != utf8) s.clear();
  return cache.emplace(cp, std::move(s)).first->second;
}

// Checks the UTF-8 even when nothing is converted. ASCII bypasses the converter and keeps its byte
// values. On failure, out keeps the characters already appended.
bool append_text(std::string_view utf8, bool to_sjis, std::string& out, std::string& err) {
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    size_t n = utf8_next(utf8, i, cp);
    if (n == 0) {
      err = "the text is not valid UTF-8";
      return false;
    }
    std::string_view ch = utf8.substr(i, n);
    if (cp >= 0x80 && to_sjis) {
      const std::string& s = sjis_of(cp, ch);
      if (s.empty()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "the character U+%04X has no Shift-JIS form", unsigned(cp));
        err = buf;
        return false;
      }
      out += s;
    } else {
      out += ch;
    }
    i += n;
  }
  return true;
}

// The UTF-8 form of a one- or two-byte Shift-JIS character, or "" when it
// would not convert back to the same bytes or is better shown as escapes
// (private-use characters).
const std::string& utf8_of_sjis(std::string_view bytes) {
  thread_local std::unordered_map<uint32_t, std::string> cache;
  // Bit 16 marks a pair, so a single B1 has the key 0xB1 and 82 A0 has 0x182A0, and the two kinds
  // cannot collide.
  uint32_t key = bytes.size() == 1 ? uint8_t(bytes[0]) : (uint32_t(uint8_t(bytes[0])) << 8 | uint8_t(bytes[1])) | 0x10000;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::string u = sjis::to_utf8(bytes);
  uint32_t cp = 0;
  size_t n = u.empty() ? 0 : utf8_next(u, 0, cp);
  // The length test refuses bytes that turn into more than one character. An ASCII result is
  // refused because append_text() would copy it as one plain byte instead of converting it.
  if (n == 0 || n != u.size() || cp < 0x80 || cp == 0xFFFD || (cp >= 0xE000 && cp <= 0xF8FF) ||
      sjis::from_utf8(u) != bytes)
    u.clear();
  return cache.emplace(key, std::move(u)).first->second;
}

bool is_trail(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

void append_hex_byte(std::string& out, uint8_t b) {
  static const char* d = "0123456789ABCDEF";
  out += d[b >> 4];
  out += d[b & 15];
}

// --- printing byte code as infix ---------------------------------------------

constexpr int kPrimary = 100;
// Both constants lie above the table's highest precedence, 10, so a binary operand of a prefix
// operator gets parentheses.
constexpr int kUnary = 99;

// Adds parentheses where Parser could otherwise build a different tree. The decision rests on
// prec(), which rates how tightly a node's printed text holds together and not just its operator.
class Printer {
 public:
  explicit Printer(const Expr& e) : e_(e) {}

  int prec(int n) const {
    const ExprNode& x = e_.nodes[size_t(n)];
    switch (x.kind) {
      // A negative number prints with a minus sign in front, so it counts as a prefix expression.
      case ExprKind::Number: return x.value < 0 ? kUnary : kPrimary;
      case ExprKind::Var: return kPrimary;
      case ExprKind::Unary:
        if (x.code == 0x82) return kPrimary;
        // Indirection over a number prints as *5, because v[5] would read back as a Var node; over
        // other operands it prints as v[...].
        if (x.code == 0x87) return e_.nodes[size_t(x.a)].kind == ExprKind::Number ? kUnary : kPrimary;
        return kUnary;
      case ExprKind::Binary: return x.code == kAssign ? 0 : binop_of(x.code)->prec;
      case ExprKind::Name: return kPrimary;
    }
    return kPrimary;
  }

  std::string print(int n) const {
    const ExprNode& x = e_.nodes[size_t(n)];
    switch (x.kind) {
      case ExprKind::Number: return std::to_string(x.value);
      case ExprKind::Name: return x.name;
      case ExprKind::Var: return "v[" + print(x.a) + "]";
      case ExprKind::Unary: {
        const ExprNode& a = e_.nodes[size_t(x.a)];
        if (x.code == 0x82) return "val(" + print(x.a) + ")";
        if (x.code == 0x87 && a.kind != ExprKind::Number) return "v[" + print(x.a) + "]";
        char op = x.code == 0x83 ? '-' : x.code == 0x84 ? '~' : x.code == 0x85 ? '!' : x.code == 0x86 ? '&' : '*';
        // "-5" would read back as one negative constant, so a minus before a
        // literal keeps its operand in parentheses.
        bool paren = prec(x.a) < kPrimary || (op == '-' && a.kind == ExprKind::Number);
        return std::string(1, op) + (paren ? "(" + print(x.a) + ")" : print(x.a));
      }
      case ExprKind::Binary: {
        int p = prec(n);
        bool right_assoc = x.code == kAssign;
        std::string l = print(x.a), r = print(x.b);
        // Equal precedence needs parentheses on the right but not on the left: a - (b - c) keeps
        // them, while (a - b) - c prints as a - b - c. Assignment groups the other way, so its
        // tests are swapped.
        if (right_assoc ? prec(x.a) <= p : prec(x.a) < p) l = "(" + l + ")";
        if (right_assoc ? prec(x.b) < p : prec(x.b) <= p) r = "(" + r + ")";
        std::string_view op = right_assoc ? "=" : binop_of(x.code)->text;
        // The spaces matter: a & &b without them would read as a && b.
        return l + " " + std::string(op) + " " + r;
      }
    }
    return {};
  }

 private:
  const Expr& e_;
};

// Builds the tree of a postfix program; false where no infix text would
// compile back to the same bytes.
bool build_tree(std::span<const uint8_t> code, Expr& e) {
  // Runs the code with node indexes in place of values. Nodes are added to e along the way, so e
  // is complete only when the result is true.
  std::vector<int> stack;
  auto add = [&](ExprNode n) {
    int d = 0;
    if (n.a >= 0) d = std::max(d, e.nodes[size_t(n.a)].depth);
    if (n.b >= 0) d = std::max(d, e.nodes[size_t(n.b)].depth);
    n.depth = d + 1;
    e.nodes.push_back(std::move(n));
    stack.push_back(int(e.nodes.size() - 1));
    // The limits match those of Parser::add() and compile_value(), which would refuse the printed
    // text of anything larger.
    return e.nodes.back().depth <= kMaxExprDepth && int(stack.size()) <= kMaxEvalStack;
  };
  for (size_t i = 0; i < code.size(); ++i) {
    uint8_t c = code[i];
    if (c == 0x00) {
      // The end code must be the last byte and leave exactly one value; otherwise the bytes are
      // not one expression.
      if (i + 1 != code.size() || stack.size() != 1) return false;
      e.root = stack[0];
      return true;
    }
    if (c == 0x01 || c == 0x02) {
      if (i + 5 > code.size()) return false;
      ExprNode num;
      // Read as signed, so FF FF FF FF prints as -1, which compiles back to the same bytes.
      num.value = int32_t(uint32_t(code[i + 1]) | uint32_t(code[i + 2]) << 8 |
                          uint32_t(code[i + 3]) << 16 | uint32_t(code[i + 4]) << 24);
      i += 4;
      if (!add(std::move(num))) return false;
      if (c == 0x02) {
        ExprNode var;
        var.kind = ExprKind::Var;
        var.a = stack.back();
        stack.pop_back();
        if (!add(std::move(var))) return false;
      }
    } else if (c >= 0x82 && c <= 0x87) {
      if (stack.empty()) return false;
      ExprNode u;
      u.kind = ExprKind::Unary;
      u.code = c;
      u.a = stack.back();
      stack.pop_back();
      if (!add(std::move(u))) return false;
    } else if ((c >= 0x88 && c <= 0x99) || c == kAssign) {
      if (stack.size() < 2) return false;
      ExprNode b;
      b.kind = ExprKind::Binary;
      b.code = c;
      // The right operand was pushed last, so it comes off first: 5, 3, 0x8C is 5 - 3.
      b.b = stack.back();
      stack.pop_back();
      b.a = stack.back();
      stack.pop_back();
      if (c == kAssign) {
        // assign() accepts just these two forms on the left of '=', so another target has no infix
        // text.
        const ExprNode& l = e.nodes[size_t(b.a)];
        if (!(l.kind == ExprKind::Var || (l.kind == ExprKind::Unary && l.code == 0x87))) return false;
      }
      if (!add(std::move(b))) return false;
    } else {
      return false;  // a code without a meaning
    }
  }
  return false;
}

}  // namespace

// --- LineCursor ----------------------------------------------------------------

void LineCursor::skip_space() {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r')) ++pos;
}

// Blanks are skipped even if the answer is no, so pos then stands on a character to read. A ; or
// // counts as a comment here even inside quotes, which is why parse_quoted() steps through the
// text itself.
bool LineCursor::at_end() {
  skip_space();
  return pos >= text.size() || text[pos] == ';' || text.substr(pos, 2) == "//";
}

char LineCursor::peek() { return at_end() ? 0 : text[pos]; }

bool LineCursor::accept(char c) {
  if (peek() != c) return false;
  ++pos;
  return true;
}

bool LineCursor::accept(std::string_view s) {
  if (at_end() || !text.substr(pos).starts_with(s)) return false;
  pos += s.size();
  return true;
}

// Unlike accept(), this wants the word to end there: "len" matches len=4 but not length.
bool LineCursor::accept_keyword(std::string_view word) {
  if (at_end() || !text.substr(pos).starts_with(word)) return false;
  size_t end = pos + word.size();
  if (end < text.size() && ident_char(text[end])) return false;
  pos = end;
  return true;
}

std::optional<std::string> LineCursor::identifier() {
  if (!ident_start(peek())) return std::nullopt;
  size_t start = pos;
  while (pos < text.size() && ident_char(text[pos])) ++pos;
  return std::string(text.substr(start, pos - start));
}

// Serves messages: it returns the unread text up to a comment, cut to 40 bytes, and moves the
// cursor over blanks only.
std::string LineCursor::rest() {
  skip_space();
  std::string_view r = text.substr(pos);
  // npos is the largest value, so min() gives the earlier of the two marks, or npos if neither is
  // there.
  size_t cut = std::min(r.find(';'), r.find("//"));
  if (cut != std::string_view::npos) r = r.substr(0, cut);
  while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r')) r.remove_suffix(1);
  if (r.size() > 40) return std::string(r.substr(0, 40)) + "...";
  return std::string(r);
}

bool is_identifier(std::string_view s) {
  if (s.empty() || !ident_start(s[0])) return false;
  for (char c : s)
    if (!ident_char(c)) return false;
  return true;
}

// --- expressions ---------------------------------------------------------------

bool parse_expr(LineCursor& cur, Expr& out, std::string& error) {
  // error should be empty on entry, as fail() keeps a message that is already there. Text after
  // the expression is left unread for the caller to judge.
  out = Expr{};
  Parser p(cur, out, error);
  out.root = p.assign();
  return out.root >= 0;
}

// Accepts the same two forms that '=' takes on its left. A failed parse has root -1 and gives
// false.
bool ends_with_variable(const Expr& e) {
  if (e.root < 0) return false;
  const ExprNode& x = e.nodes[size_t(e.root)];
  return x.kind == ExprKind::Var || (x.kind == ExprKind::Unary && x.code == 0x87);
}

bool compile_value(const Expr& e, std::vector<uint8_t>& out, const NameRef& name_ref,
                   std::string& error) {
  // The tree must have a root. This test comes before a byte is written, but a later failure in
  // emit() can leave part of the code in out.
  if (stack_need(e, e.root) > kMaxEvalStack) {
    error = "the expression needs more than " + std::to_string(kMaxEvalStack) + " stack entries";
    return false;
  }
  if (!emit(e, e.root, out, name_ref, error)) return false;
  out.push_back(0x00);
  return true;
}

EvalStatus eval_const(const Expr& e, const NameLookup& lookup, int64_t& value, std::string& error) {
  return eval_node(e, e.root, lookup, value, error);
}

// --- literals ------------------------------------------------------------------

bool parse_quoted(LineCursor& cur, bool to_sjis, std::string& out, std::string& error) {
  cur.skip_space();
  const std::string_view t = cur.text;
  // The cursor must stand on the opening quote, which also decides the closing one; the other kind
  // of quote may stand unescaped in the text.
  const char quote = t[cur.pos++];
  size_t seg = cur.pos;  // start of the text not yet converted
  auto flush = [&](size_t end) { return append_text(t.substr(seg, end - seg), to_sjis, out, error); };
  while (cur.pos < t.size()) {
    char c = t[cur.pos];
    if (c == quote) {
      if (!flush(cur.pos)) return false;
      ++cur.pos;
      return true;
    }
    // Comparing single bytes works on UTF-8, as the bytes of longer characters are all 0x80 or
    // above.
    if (c != '\\') {
      ++cur.pos;
      continue;
    }
    if (!flush(cur.pos)) return false;
    // A backslash at the very end has nothing to escape and is reported as a missing closing
    // quote.
    if (cur.pos + 1 >= t.size()) break;
    char e = t[cur.pos + 1];
    cur.pos += 2;
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case 'x': {
        int hi = cur.pos < t.size() ? hex_value(t[cur.pos]) : -1;
        int lo = cur.pos + 1 < t.size() ? hex_value(t[cur.pos + 1]) : -1;
        if (hi < 0 || lo < 0) {
          error = "\\x needs two hex digits";
          return false;
        }
        // The byte goes into out past the Shift-JIS conversion, so \x82\xA0 writes exactly those
        // two bytes.
        out += char(hi * 16 + lo);
        cur.pos += 2;
        break;
      }
      default:
        error = std::string("unknown escape \\") + e;
        return false;
    }
    seg = cur.pos;
  }
  error = quote == '"' ? "the string has no closing quote" : "the character constant has no closing quote";
  return false;
}

// parse_quoted() with to_sjis set turns the result back into the same bytes, which is why a
// character without an exact way back is written as escapes.
std::string quote_sjis(std::string_view b) {
  std::string out = "\"";
  for (size_t i = 0; i < b.size();) {
    uint8_t c = uint8_t(b[i]);
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
      continue;
    }
    size_t n = 0;
    // A lead byte with a fitting second byte is tried as a pair, and A1 to DF as a single-byte
    // character.
    if (sjis::is_lead(c) && i + 1 < b.size() && is_trail(uint8_t(b[i + 1])))
      n = 2;
    else if (c >= 0xA1 && c <= 0xDF)
      n = 1;
    if (n) {
      const std::string& u = utf8_of_sjis(b.substr(i, n));
      if (!u.empty()) {
        out += u;
        i += n;
        continue;
      }
    }
    // One byte is escaped and the next is looked at afresh. An escape takes exactly two digits, so
    // a letter such as A right after it is not swallowed.
    out += "\\x";
    append_hex_byte(out, c);
    ++i;
  }
  out += '"';
  return out;
}

bool parse_hex_bytes(LineCursor& cur, std::vector<uint8_t>& out, std::string& error) {
  for (;;) {
    char c = cur.peek();
    // The stopping character stays unread for the caller; an empty list is accepted.
    if (c == 0 || c == ',' || c == '}') return true;
    int v = hex_value(c);
    if (v < 0) {
      error = "a hex byte was expected, not '" + cur.rest() + "'";
      return false;
    }
    ++cur.pos;
    // A second digit joins the byte only if it follows directly: F 1 gives 0F 01, while F1 gives
    // F1.
    if (cur.pos < cur.text.size() && hex_value(cur.text[cur.pos]) >= 0) v = v * 16 + hex_value(cur.text[cur.pos++]);
    if (cur.pos < cur.text.size()) {
      char n = cur.text[cur.pos];
      // '/' is let through so that a comment may follow; a single slash then fails on the next
      // round.
      if (n != ' ' && n != '\t' && n != '\r' && n != ',' && n != '}' && n != ';' && n != '/') {
        error = "a hex byte is one or two hex digits";
        return false;
      }
    }
    out.push_back(uint8_t(v));
  }
}

std::string hex_bytes(std::span<const uint8_t> bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    append_hex_byte(out, b);
  }
  return out;
}

// --- byte code back to text ----------------------------------------------------

std::optional<size_t> expr_extent(std::span<const uint8_t> data) {
  size_t i = 0;
  while (i < data.size()) {
    uint8_t c = data[i];
    if (c == 0x00) return i + 1;
    // Operand bytes are stepped over, as they may be zero: 01 05 00 00 00 00 ends at the sixth
    // byte. An operand cut off by the end of the data moves i past it, and the result is empty.
    i += (c == 0x01 || c == 0x02) ? 5 : 1;
  }
  return std::nullopt;
}

std::string expr_source(std::span<const uint8_t> code, bool as_variable) {
  Expr e;
  // Code with no infix form comes out as hex in braces, and so does an operand that must be a
  // variable and is not.
  if (build_tree(code, e) && (!as_variable || ends_with_variable(e))) return Printer(e).print(e.root);
  return "{" + hex_bytes(code) + "}";
}

}  // namespace nuvra::sdk
