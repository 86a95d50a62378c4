// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed limits of the refinement engine. The number of pattern slots is a
// build parameter (80 in the refinement programs, 7 in the control-file
// editor's build of the engine). Depends on nothing.
#pragma once

#ifndef KESTREL_ENGINE_PATTERN_SLOTS
#define KESTREL_ENGINE_PATTERN_SLOTS 80
#endif

namespace kestrel::engine {

inline constexpr int NPATT = KESTREL_ENGINE_PATTERN_SLOTS;  // patterns of a job
inline constexpr int NATS = 830;    // atoms of all kinds in the asymmetric units
inline constexpr int MPAR = 1800;   // non-atomic parameters of a phase
inline constexpr int IEXCL = 30;    // excluded regions
inline constexpr int IBACP = 277;   // background points for interpolation
inline constexpr int NPHT = 16;     // phases
inline constexpr int NMAGM = 8;     // sets of rotation matrices of a magnetic structure
inline constexpr int NBASIS = 12;   // basis functions of one atom
inline constexpr int NIREPS = 9;    // irreducible representations combined
inline constexpr int N_EQ = 384;    // symmetry operators or propagation vectors
inline constexpr int NGL = 300;     // global parameters of a pattern
inline constexpr int N_LINC = 30;   // global linear restraints
inline constexpr int NAT_P = 64;    // atomic parameters of one atom
inline constexpr int NCONST = 500;  // slack constraints of a phase
inline constexpr int N_SPE = 16;    // different chemical species
inline constexpr int N_FORM = 60;   // scattering-factor values in one table
inline constexpr int NPR = 150;     // points of a numerical profile
inline constexpr int INPR = 25;     // different numerical peak shapes
inline constexpr int NPRC = 150;    // terms of the intensity-correction table
inline constexpr int NSOL = 10;     // solutions kept by a Monte Carlo search

// Derived extents of the stores.
inline constexpr int N_BACKGROUND_POSITIONS = IBACP + 1;  // 278 background positions
inline constexpr int MAX_SYM_LINES = 7680;                // stored symmetry lines of a phase
inline constexpr int MAX_COMMAND_LINES = 20;              // lines of a phase's command block

// The engine's fixed-array memory at program start, the base of the memory
// total (bytes): the refinement programs' figure, or the editor's.
inline constexpr long long Fixed_Array_Memory = NPATT == 7 ? 70705820LL : 97726916LL;

}  // namespace kestrel::engine
