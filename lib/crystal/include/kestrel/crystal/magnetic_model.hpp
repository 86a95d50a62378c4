// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic side of a structure for the programs that refine moments:
// the magnetic domains with their populations, the frame of the moment
// components, and where the moment sets of a magnetic atom record keep
// their values, sigmas, multipliers and codes. Depends on the atom records.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "kestrel/crystal/atoms.hpp"

namespace kestrel::crystal {

inline constexpr int Max_Magnetic_Domains = 24;

// Magnetic domains: Num_Domains (at most 24) domains, each with one
// population, or two (the chirality components) when Chirality is set.
// Element [c][d] is chirality component c + 1 of domain d + 1. Codes and
// multipliers have the meaning of the refinement codes (0: not refined).
struct Magnetic_Domain {
    int Num_Domains = 0;
    bool Chirality = false;
    std::array<std::array<float, Max_Magnetic_Domains>, 2> Pop{};
    std::array<std::array<int, Max_Magnetic_Domains>, 2> Pop_Code{};
    std::array<std::array<float, Max_Magnetic_Domains>, 2> Pop_Mult{};
    std::array<std::array<float, Max_Magnetic_Domains>, 2> Pop_Sigma{};
    std::array<std::array<std::string, Max_Magnetic_Domains>, 2> Pop_Label{  // 10 characters
        make_labels(), make_labels()};

    static std::array<std::string, Max_Magnetic_Domains> make_labels() {
        std::array<std::string, Max_Magnetic_Domains> l;
        l.fill(std::string(10, ' '));
        return l;
    }
    friend bool operator==(const Magnetic_Domain&, const Magnetic_Domain&) = default;
};

// A magnetic structure description: Frame_Text reads "Spherical_Frame"
// when the moment components are given as modulus and two angles.
struct Magnetic_Model {
    std::string Frame_Text = std::string(15, ' ');
};

// ---- The moment sets of a Magnetic_Atom_Record ---------------------------
// Set v (0-based, at most 12) of the per-slot blocks:
// - Slot_Reals_1 (real parts) and Slot_Reals_2 (imaginary parts), 15 reals
//   per set from 15 v: the three Cartesian components, their sigmas, the
//   spherical form (modulus, phi, theta), its sigmas, the three multipliers
//   (shared by both forms); Slot_Codes_1 / Slot_Codes_2 hold the three codes
//   from 3 v.
// - Slot_Scalars: the magnetic phase, its sigma and multiplier from 3 v;
//   Slot_Scalar_Codes[v] its code.
// - Slot_Matrix: three layers of 12 x 12 (values, sigmas, multipliers) of
//   the basis-function coefficients, coefficient j of set v at 12 v + j in
//   each layer; Slot_Matrix_Codes[12 v + j] its code.
inline constexpr int Max_Moment_Sets = 12;
inline constexpr std::size_t Moment_Block = 15;

constexpr std::size_t Moment_Value_Index(int set, int i) noexcept { return Moment_Block * set + i; }
constexpr std::size_t Moment_Sigma_Index(int set, int i) noexcept { return Moment_Block * set + 3 + i; }
constexpr std::size_t Moment_Spherical_Index(int set, int i) noexcept { return Moment_Block * set + 6 + i; }
constexpr std::size_t Moment_Spherical_Sigma_Index(int set, int i) noexcept {
    return Moment_Block * set + 9 + i;
}
constexpr std::size_t Moment_Multiplier_Index(int set, int i) noexcept { return Moment_Block * set + 12 + i; }
constexpr std::size_t Moment_Code_Index(int set, int i) noexcept { return 3u * set + i; }

constexpr std::size_t Phase_Value_Index(int set) noexcept { return 3u * set; }
constexpr std::size_t Phase_Sigma_Index(int set) noexcept { return 3u * set + 1; }
constexpr std::size_t Phase_Multiplier_Index(int set) noexcept { return 3u * set + 2; }

constexpr std::size_t Coefficient_Index(int set, int j) noexcept { return 12u * set + j; }
inline constexpr std::size_t Coefficient_Layer = 144;  // values, then sigmas, then multipliers

}  // namespace kestrel::crystal
