// Assignment and arithmetic on variables, random numbers (opcodes
// 0x200-0x213, 0x23c-0x23d, 0x23f, 0x250, 0x25c-0x274).
#pragma once
#include <cstdint>

namespace nuvra {

struct Runtime;
struct Vm;

namespace arith {
// The division family: 0 when either operand is 0; the one quotient that
// does not fit (-2^31 / -1) wraps to -2^31, with remainder 0.
int32_t div(int32_t a, int32_t b);
int32_t mod(int32_t a, int32_t b);
int32_t udiv(int32_t a, int32_t b);
int32_t umod(int32_t a, int32_t b);
int32_t rol(int32_t a, int32_t n);
int32_t ror(int32_t a, int32_t n);
// One draw of the generator: s := s * 214013 + 2531011, bits 16-30 of s.
int32_t draw(uint32_t& state);
// lo + draw mod (hi - lo + 1) for the smaller and larger of a and b; the
// width is taken in 64 bits, so the full 32-bit range works.
int32_t random_between(uint32_t& state, int32_t a, int32_t b);
}  // namespace arith

int op_set(Runtime& rt);
int op_set_not(Runtime& rt);
int op_set_neg(Runtime& rt);
int op_set_shl(Runtime& rt);
int op_set_shr(Runtime& rt);
int op_set_rol(Runtime& rt);
int op_set_ror(Runtime& rt);
int op_set_and(Runtime& rt);
int op_set_or(Runtime& rt);
int op_set_xor(Runtime& rt);
int op_set_bit_on(Runtime& rt);
int op_set_bit_off(Runtime& rt);
int op_set_add(Runtime& rt);
int op_set_sub(Runtime& rt);
int op_set_mul(Runtime& rt);
int op_set_udiv(Runtime& rt);
int op_set_div(Runtime& rt);
int op_set_umod(Runtime& rt);
int op_set_mod(Runtime& rt);
int op_set_sar(Runtime& rt);

int op_inc(Runtime& rt);
int op_dec(Runtime& rt);
int op_not(Runtime& rt);
int op_neg(Runtime& rt);
int op_shl(Runtime& rt);
int op_shr(Runtime& rt);
int op_rol(Runtime& rt);
int op_ror(Runtime& rt);
int op_and(Runtime& rt);
int op_or(Runtime& rt);
int op_xor(Runtime& rt);
int op_bit_on(Runtime& rt);
int op_bit_off(Runtime& rt);
int op_add(Runtime& rt);
int op_sub(Runtime& rt);
int op_mul(Runtime& rt);
int op_udiv(Runtime& rt);
int op_div(Runtime& rt);
int op_umod(Runtime& rt);
int op_mod(Runtime& rt);
int op_sar(Runtime& rt);

int op_divmod(Runtime& rt);
int op_swap(Runtime& rt);
int op_rand(Runtime& rt);
int op_srand(Runtime& rt);

}  // namespace nuvra
