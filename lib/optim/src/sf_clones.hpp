// SPDX-License-Identifier: GPL-3.0-or-later
// KESTREL_SF_CLONES: the target clones of the structure-factor loops. Include
// right after the file's own header: everything defined after it compiles
// without fused multiply-adds, so the AVX clones round as the default does.
// Private to lib/optim.
#pragma once

#if defined(__clang__)
// clang (the fuzzing build) has no multiversioned templates; it builds the
// default target only, without contraction (-ffp-contract=off from CMake).
#define KESTREL_SF_CLONES
#else
#pragma GCC optimize("fp-contract=off")
#define KESTREL_SF_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
