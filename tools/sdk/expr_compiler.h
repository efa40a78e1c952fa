// The expression half of the script language: a cursor over one source line,
// infix expressions parsed into a tree, compiled to the evaluator's postfix
// byte code or evaluated as assembly-time constants, and the way back from byte
// code to infix text for the disassembler. String and character literals live
// here too, since both sides share their escapes.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::sdk {

// A reading position in one source line. A ';' or "//" that the parser meets
// between tokens ends the line (inside string and character literals they are
// plain text, because those are read by their own functions).
struct LineCursor {
  std::string_view text;
  size_t pos = 0;

  explicit LineCursor(std::string_view t) : text(t) {}
  void skip_space();
  bool at_end();                                // only blanks or a comment remain
  char peek();                                  // next non-blank character; 0 at the end
  bool accept(char c);
  bool accept(std::string_view s);
  bool accept_keyword(std::string_view word);   // word not followed by an identifier character
  std::optional<std::string> identifier();      // [A-Za-z_][A-Za-z0-9_]*
  std::string rest();                           // the unread text, for messages
};

bool is_identifier(std::string_view s);

// Expression trees. Nodes live in one vector and refer to their children by
// index, so no tree is ever destroyed recursively.
enum class ExprKind : uint8_t {
  Number,  // a constant (code 0x01)
  Name,    // a label or .const name (a constant resolved by the assembler)
  Var,     // v[constant] (code 0x02); child a is a Number or Name
  Unary,   // child a, then code
  Binary,  // child a, child b, then code (0x9B is the assignment)
};

struct ExprNode {
  ExprKind kind = ExprKind::Number;
  uint8_t code = 0;
  int64_t value = 0;
  std::string name;
  int a = -1;
  int b = -1;
  int depth = 1;
};

struct Expr {
  std::vector<ExprNode> nodes;
  int root = -1;
};

// Deepest expression tree the parser accepts; the disassembler prints deeper
// byte code in the raw form.
constexpr int kMaxExprDepth = 200;
// The evaluator's stacks hold 1023 pushed entries (entry 0 is never used).
constexpr int kMaxEvalStack = 1023;

// Parses one expression at the cursor. It stops before a ',' or anything else
// that cannot continue an expression; the caller checks what follows.
bool parse_expr(LineCursor& cur, Expr& out, std::string& error);

// Whether the expression's last element is a variable (it ends in 0x02 or
// 0x87), which is what a variable operand needs.
bool ends_with_variable(const Expr& e);

// Appends the byte code of e and its closing 0x00 to out. Each Name leaf is
// written as 4 zero bytes and reported to name_ref with the offset of those
// bytes in out; name_ref returns false (having set error) to stop.
using NameRef = std::function<bool(const std::string& name, size_t offset, std::string& error)>;
bool compile_value(const Expr& e, std::vector<uint8_t>& out, const NameRef& name_ref,
                   std::string& error);

// Assembly-time evaluation in 64-bit arithmetic. Names are looked up through
// lookup: Known with a value, Unknown (not defined yet: a forward reference) or
// Failed (error set).
enum class EvalStatus { Known, Unknown, Failed };
using NameLookup =
    std::function<EvalStatus(const std::string& name, int64_t& value, std::string& error)>;
EvalStatus eval_const(const Expr& e, const NameLookup& lookup, int64_t& value, std::string& error);

// A string or character literal at the cursor, which must be at its opening
// quote ('"' or '\''). With to_sjis the text is converted from UTF-8 to
// Shift-JIS (a character without a Shift-JIS form is an error); \xNN escapes
// give raw bytes either way.
bool parse_quoted(LineCursor& cur, bool to_sjis, std::string& out, std::string& error);

// Source text (with its quotes) of a Shift-JIS byte string, parsing back to
// exactly those bytes.
std::string quote_sjis(std::string_view bytes);

// Whitespace-separated hex bytes ("01 fF 0"), up to a ',' or '}' or the end.
bool parse_hex_bytes(LineCursor& cur, std::vector<uint8_t>& out, std::string& error);
std::string hex_bytes(std::span<const uint8_t> bytes);  // "01 FF 00"

// Length of the expression at the start of data, its closing 0x00 included;
// nullopt when data ends first.
std::optional<size_t> expr_extent(std::span<const uint8_t> data);

// Source text of a complete expression (its closing 0x00 included): infix
// that compiles back to the same bytes, or the raw form {01 05 00 00 00 00}
// where no infix does (codes without a meaning, an unbalanced stack, a tree
// too deep, or, with as_variable, an expression that does not end with a
// variable).
std::string expr_source(std::span<const uint8_t> code, bool as_variable);

}  // namespace nuvra::sdk
