// SPDX-License-Identifier: GPL-3.0-or-later
// The symmetry of a phase as the control-file reader settles it (operator
// counts, centring factors, the reduced operator list as rotation codes and
// translations, magnetic and displacement matrices, time reversal, basis
// functions of irreducible representations), and the values the phase
// reader shares across phases (CONTENT, the representation total, the
// domain flag). Depends on lib/core and the engine's limits.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

// Stored symmetry lines of one phase keep this many characters.
inline constexpr int Sym_Line_Length = 256;
// Command lines of a phase keep this many characters.
inline constexpr int Command_Line_Length = 132;

// The tables of a phase's symmetry; the one-word counts (Nsym, Cen, Laue,
// MagMat, DepMat, N_Bas, Sym_Line_Count, Centring_Multiplier_Sq) are in
// Phase_Control, Centring_Multiplier in Phase_Kept. Operator W (1-based, as read) is at [W - 1]; matrix k of an
// operator at [k - 1].
struct Phase_Symmetry {
    std::array<int, NBASIS> Basis_Imag_Flags{};
    std::vector<int> Operator_Code = std::vector<int>(N_EQ);
    std::vector<std::array<float, 3>> Operator_Translation = std::vector<std::array<float, 3>>(N_EQ);
    // One value per operator of the reduced list, then one for the centre.
    std::vector<int> Time_Reversal = std::vector<int>(N_EQ + 1);
    // [operator][matrix]
    std::vector<std::array<int, NMAGM>> Mag_Matrix_Code = std::vector<std::array<int, NMAGM>>(N_EQ);
    std::vector<std::array<float, NMAGM>> Mag_Matrix_Phase = std::vector<std::array<float, NMAGM>>(N_EQ);
    std::vector<std::array<int, NMAGM>> Dep_Matrix_Code = std::vector<std::array<int, NMAGM>>(N_EQ);
    std::vector<std::array<float, NMAGM>> Dep_Matrix_Phase = std::vector<std::array<float, NMAGM>>(N_EQ);
    // Basis functions, made when a phase gives them: index
    // basis_index(component, function, representation, operator), all 0-based.
    std::vector<float> Basis_Real, Basis_Imag;
    static std::size_t basis_index(int i, int k, int r, int w) {
        return ((static_cast<std::size_t>(w) * NIREPS + static_cast<std::size_t>(r)) * NBASIS +
                static_cast<std::size_t>(k)) * 3 + static_cast<std::size_t>(i);
    }
    static constexpr std::size_t basis_size = std::size_t{3} * NBASIS * NIREPS * N_EQ;
    bool operator==(const Phase_Symmetry&) const = default;
};

// The CONTENT command of the last phase that decoded one, and the other
// values the phase reader shares across phases.
struct Phase_Globals {
    int Content_Species_Count = 0;
    std::array<std::string, N_SPE> Content_Symbol{};
    std::array<int, N_SPE> Content_Count{}, Content_Atomic_Number{};
    bool Domains_Present = false;
    int Irreps_Total = 0;
    bool operator==(const Phase_Globals&) const = default;
};

}  // namespace kestrel::engine
