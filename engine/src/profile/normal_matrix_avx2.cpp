// SPDX-License-Identifier: GPL-3.0-or-later
// The normal-matrix kernel compiled for AVX2 and FMA, used where the
// processor has them. The standard headers come first, compiled for the
// baseline; only the kernel and the Eigen code it instantiates (under a
// namespace of their own, so that they never stand in for the baseline
// copies of other sources) take the wider instructions.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "kestrel/engine/services/thread_pool.hpp"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
namespace kestrel::engine::normal_matrix_avx2 {
bool available() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
}  // namespace kestrel::engine::normal_matrix_avx2

// GCC takes the target from its pragma; clang, which does not know it, from
// an attribute given to every function of the region.
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#endif
// The target pragma does not set the macros by which Eigen chooses its
// packets: they are set for the kernel alone.
#if !defined(__AVX2__)
#define __SSE3__ 1
#define __SSSE3__ 1
#define __SSE4_1__ 1
#define __SSE4_2__ 1
#define __AVX__ 1
#define __AVX2__ 1
#define __FMA__ 1
#define KESTREL_ISA_MACROS_SET 1
#endif
#define Eigen kestrel_eigen_avx2
#include <Eigen/Core>
#define NM_NAMESPACE normal_matrix_avx2
#include "normal_matrix_kernel.inc"
#undef NM_NAMESPACE
#undef Eigen
#ifdef KESTREL_ISA_MACROS_SET
#undef __SSE3__
#undef __SSSE3__
#undef __SSE4_1__
#undef __SSE4_2__
#undef __AVX__
#undef __AVX2__
#undef __FMA__
#undef KESTREL_ISA_MACROS_SET
#endif
#if defined(__clang__)
#pragma clang attribute pop
#endif
#pragma GCC pop_options
#else
// Other processors take the baseline copy.
namespace kestrel::engine::normal_matrix_avx2 {
bool available() { return false; }
void chunk_triangles(const double*, const double*, int, int, int, int, double*, int) {}
}  // namespace kestrel::engine::normal_matrix_avx2
#endif
