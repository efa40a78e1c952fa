/*
 * Implements the script's integer arithmetic on 32-bit variables. Small functions define each
 * operation for every input, and four templates wrap them into opcodes that read operands, store
 * the result unless the script is damaged, and move to the instruction's end. The op_set forms
 * compute from their value operands alone, while the shorter names update a variable in place. The
 * random opcodes share vm.rand_state, so a seed fixes the sequence that follows.
 */
#include "vm/arithmetic.h"

#include "runtime.h"
#include "vm/operands.h"

namespace nuvra {

namespace arith {

// Division by zero gives 0. A divisor of -1 is handled by unsigned negation, because the lowest
// int32 divided by -1 does not fit: -2147483648 stays -2147483648. Other quotients round toward
// zero, so -7 / 2 is -3.
int32_t div(int32_t a, int32_t b) {
  if (a == 0 || b == 0) return 0;
  if (b == -1) return int32_t(0u - uint32_t(a));
  return a / b;
}
// The remainder by -1 is 0 for every number, and returning it early avoids the overflowing
// division of the lowest int32. The sign follows a: -7 mod 2 is -1.
int32_t mod(int32_t a, int32_t b) {
  if (a == 0 || b == 0 || b == -1) return 0;
  return a % b;
}
// Both operands are taken as unsigned, so -1 divided by 2 is 2147483647.
int32_t udiv(int32_t a, int32_t b) {
  if (a == 0 || b == 0) return 0;
  return int32_t(uint32_t(a) / uint32_t(b));
}
int32_t umod(int32_t a, int32_t b) {
  if (a == 0 || b == 0) return 0;
  return int32_t(uint32_t(a) % uint32_t(b));
}
// Only the low five bits of the count matter, so 33 rotates by 1. A count of 0 is kept apart
// because the opposite shift would be by 32, which C++ leaves undefined.
int32_t rol(int32_t a, int32_t n) {
  const uint32_t u = uint32_t(a), r = uint32_t(n) & 31;
  return int32_t(r ? (u << r) | (u >> (32 - r)) : u);
}
int32_t ror(int32_t a, int32_t n) {
  const uint32_t u = uint32_t(a), r = uint32_t(n) & 31;
  return int32_t(r ? (u >> r) | (u << (32 - r)) : u);
}
// A linear congruential step that wraps at 32 bits. The result is bits 16 to 30 of the new state,
// 0 to 32767: state 0 becomes 2531011 and gives 38.
int32_t draw(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return int32_t((state >> 16) & 0x7FFF);
}
// Takes the bounds in either order and includes both. For 5 and 2, lo is 2 and width is 4, so a
// draw of 10 gives 2 + 10 % 4 = 4. One draw ends at 32767, so results stay within lo + 32767.
int32_t random_between(uint32_t& state, int32_t a, int32_t b) {
  const int64_t lo = std::min(a, b), hi = std::max(a, b);
  // The full int32 range has 2^32 values, which needs 64 bits.
  const int64_t width = hi - lo + 1;
  return int32_t(lo + draw(state) % width);
}

}  // namespace arith

namespace {

// Signed overflow is undefined in C++, so these three calculate unsigned and wrap: 2147483647 + 1
// becomes -2147483648.
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// Counts are masked to 0..31 here and below, so a shift by 32 leaves the value unchanged and bit
// 35 means bit 3.
int32_t shl(int32_t a, int32_t n) { return int32_t(uint32_t(a) << (n & 31)); }
int32_t shr(int32_t a, int32_t n) { return int32_t(uint32_t(a) >> (n & 31)); }
// Keeps the sign, unlike shr: -8 shifted by 1 is -4 here and 2147483644 there.
int32_t sar(int32_t a, int32_t n) { return a >> (n & 31); }
int32_t bit_on(int32_t a, int32_t n) { return int32_t(uint32_t(a) | (1u << (n & 31))); }
int32_t bit_off(int32_t a, int32_t n) { return int32_t(uint32_t(a) & ~(1u << (n & 31))); }
int32_t and_(int32_t a, int32_t b) { return a & b; }
int32_t or_(int32_t a, int32_t b) { return a | b; }
int32_t xor_(int32_t a, int32_t b) { return a ^ b; }

// var v, value a: v := F(a).
template <int32_t (*F)(int32_t)>
int set1(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t a = read_value(vm);
  // A damaged instruction stores nothing, yet the position still moves to its end. The other
  // templates do the same.
  if (!vm.damaged) vm.vars.set(v, F(a));
  vm.pos = vm.insn_end;
  return 0;
}

// var v, value a, value b: v := F(a, b).
template <int32_t (*F)(int32_t, int32_t)>
int set2(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t a = read_value(vm);
  const int32_t b = read_value(vm);
  if (!vm.damaged) vm.vars.set(v, F(a, b));
  vm.pos = vm.insn_end;
  return 0;
}

// var v: v := F(v).
template <int32_t (*F)(int32_t)>
int update0(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  if (!vm.damaged) vm.vars.set(v, F(vm.vars.get(v)));
  vm.pos = vm.insn_end;
  return 0;
}

// var v, value a: v := F(v, a), v read after a was evaluated.
template <int32_t (*F)(int32_t, int32_t)>
int update1(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t a = read_value(vm);
  if (!vm.damaged) vm.vars.set(v, F(vm.vars.get(v), a));
  vm.pos = vm.insn_end;
  return 0;
}

int32_t same(int32_t a) { return a; }
int32_t bit_not(int32_t a) { return ~a; }
int32_t negate(int32_t a) { return int32_t(0u - uint32_t(a)); }
int32_t plus1(int32_t a) { return wrap_add(a, 1); }
int32_t minus1(int32_t a) { return wrap_sub(a, 1); }

// Seconds since 1970 of a civil date and time.
int64_t seconds_since_1970(const host::LocalTime& t) {
  // Days from the civil calendar (proleptic Gregorian).
  int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  // Rounds down for negative years too, so that yoe stays in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Months count from March as 0 to February as 11, with January and February belonging to the
  // year before. The leap day thus falls at the end of the year and needs no special case.
  const int64_t mp = (t.month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1 January 1970, era is 4, yoe 369, doy 306 and doe 135080, so the days are 584388 + 135080
  // - 719468 = 0.
  const int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

int op_set(Runtime& rt) { return set1<same>(rt); }
int op_set_not(Runtime& rt) { return set1<bit_not>(rt); }
int op_set_neg(Runtime& rt) { return set1<negate>(rt); }
int op_set_shl(Runtime& rt) { return set2<shl>(rt); }
int op_set_shr(Runtime& rt) { return set2<shr>(rt); }
int op_set_rol(Runtime& rt) { return set2<arith::rol>(rt); }
int op_set_ror(Runtime& rt) { return set2<arith::ror>(rt); }
int op_set_and(Runtime& rt) { return set2<and_>(rt); }
int op_set_or(Runtime& rt) { return set2<or_>(rt); }
int op_set_xor(Runtime& rt) { return set2<xor_>(rt); }
int op_set_bit_on(Runtime& rt) { return set2<bit_on>(rt); }
int op_set_bit_off(Runtime& rt) { return set2<bit_off>(rt); }
int op_set_add(Runtime& rt) { return set2<wrap_add>(rt); }
int op_set_sub(Runtime& rt) { return set2<wrap_sub>(rt); }
int op_set_mul(Runtime& rt) { return set2<wrap_mul>(rt); }
int op_set_udiv(Runtime& rt) { return set2<arith::udiv>(rt); }
int op_set_div(Runtime& rt) { return set2<arith::div>(rt); }
int op_set_umod(Runtime& rt) { return set2<arith::umod>(rt); }
int op_set_mod(Runtime& rt) { return set2<arith::mod>(rt); }
int op_set_sar(Runtime& rt) { return set2<sar>(rt); }

int op_inc(Runtime& rt) { return update0<plus1>(rt); }
int op_dec(Runtime& rt) { return update0<minus1>(rt); }
int op_not(Runtime& rt) { return update0<bit_not>(rt); }
int op_neg(Runtime& rt) { return update0<negate>(rt); }
int op_shl(Runtime& rt) { return update1<shl>(rt); }
int op_shr(Runtime& rt) { return update1<shr>(rt); }
int op_rol(Runtime& rt) { return update1<arith::rol>(rt); }
int op_ror(Runtime& rt) { return update1<arith::ror>(rt); }
int op_and(Runtime& rt) { return update1<and_>(rt); }
int op_or(Runtime& rt) { return update1<or_>(rt); }
int op_xor(Runtime& rt) { return update1<xor_>(rt); }
int op_bit_on(Runtime& rt) { return update1<bit_on>(rt); }
int op_bit_off(Runtime& rt) { return update1<bit_off>(rt); }
int op_add(Runtime& rt) { return update1<wrap_add>(rt); }
int op_sub(Runtime& rt) { return update1<wrap_sub>(rt); }
int op_mul(Runtime& rt) { return update1<wrap_mul>(rt); }
int op_udiv(Runtime& rt) { return update1<arith::udiv>(rt); }
int op_div(Runtime& rt) { return update1<arith::div>(rt); }
int op_umod(Runtime& rt) { return update1<arith::umod>(rt); }
int op_mod(Runtime& rt) { return update1<arith::mod>(rt); }
int op_sar(Runtime& rt) { return update1<sar>(rt); }

// var q, var r, value a, value b: quotient and remainder, both 0 when either
// operand is 0.
int op_divmod(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t q = read_variable(vm);
  const int32_t r = read_variable(vm);
  const int32_t a = read_value(vm);
  const int32_t b = read_value(vm);
  if (!vm.damaged) {
    // Both values were read before either store, so q or r may also be an operand. If q and r are
    // the same variable, it ends up with the remainder.
    vm.vars.set(q, arith::div(a, b));
    vm.vars.set(r, arith::mod(a, b));
  }
  vm.pos = vm.insn_end;
  return 0;
}

int op_swap(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t a = read_variable(vm);
  const int32_t b = read_variable(vm);
  if (!vm.damaged) {
    // Both values are fetched before the first store, which would otherwise overwrite one of them.
    const int32_t va = vm.vars.get(a), vb = vm.vars.get(b);
    vm.vars.set(a, vb);
    vm.vars.set(b, va);
  }
  vm.pos = vm.insn_end;
  return 0;
}

int op_rand(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t v = read_variable(vm);
  const int32_t a = read_value(vm);
  const int32_t b = read_value(vm);
  // Advances the generator by one draw; a damaged instruction leaves the state alone.
  if (!vm.damaged) vm.vars.set(v, arith::random_between(vm.rand_state, a, b));
  vm.pos = vm.insn_end;
  return 0;
}

// value s: seeds the generator; -1 seeds it with the calendar time in
// seconds since 1970 (the host's local clock).
int op_srand(Runtime& rt) {
  Vm& vm = rt.vm;
  skip_header(vm);
  const int32_t s = read_value(vm);
  // Only the low 32 bits of the time are kept. Since -1 selects the clock, it cannot serve as a
  // fixed seed.
  if (!vm.damaged)
    vm.rand_state = s == -1 ? uint32_t(seconds_since_1970(rt.host.local_time())) : uint32_t(s);
  vm.pos = vm.insn_end;
  return 0;
}

}  // namespace nuvra
