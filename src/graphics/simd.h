// Which vector instructions the pixel kernels may use. SSE2 is part of every
// x86-64 processor; AVX2 is chosen at run time, per call, when the processor
// has it. Elsewhere the kernels run their scalar arithmetic.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#define NUVRA_HAVE_SSE2 1
#else
#define NUVRA_HAVE_SSE2 0
#endif

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NUVRA_HAVE_AVX2 1
#define NUVRA_AVX2 __attribute__((target("avx2")))
namespace nuvra {
inline bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
}  // namespace nuvra
#else
#define NUVRA_HAVE_AVX2 0
#endif
