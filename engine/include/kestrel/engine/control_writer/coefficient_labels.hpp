// SPDX-License-Identifier: GPL-3.0-or-later
// The labelled coefficient lines of the control file's Laue-class forms, as
// the writer prints them and the reader takes them back: the peak-shift
// coefficients D2_HKL and D4_HKL of the shift models (ModS 101 to 114 and
// -102), the spherical-harmonic size coefficients of the size models 15 to
// 22, and the quartic S_HKL strain coefficients of the strain models -2 and
// 1 to 14 (general formulation, Str 1). Each line is one comment header of
// the file with the consecutive Phase_Params slots written under it; the
// editor heads its coefficient grids with the same labels. Depends on
// nothing.
#pragma once

#include <span>
#include <string_view>

namespace kestrel::engine {

// One comment header and the coefficients under it: the header as printed,
// the 1-based Phase_Params slot of its first coefficient, one label per
// slot from there on (each label is the word of the header it stands
// under), and the formats of the values line and of the codes line.
struct Coefficient_Line {
    std::string_view Header;
    int First_Slot = 0;
    std::span<const std::string_view> Labels;
    std::string_view Value_Format, Code_Format;
};

// The lines of a shift model's Laue class (ModS 101 to 114, -102): the
// first holds the second-rank coefficients (from slot 64), the others the
// fourth-rank ones (from slot 70). Empty for any other ModS.
std::span<const Coefficient_Line> Shift_Coefficient_Lines(int mods) noexcept;

// The lines of a spherical-harmonic size model (|Size-Model| 15 to 22),
// from slot 51. Empty for any other model.
std::span<const Coefficient_Line> Harmonic_Size_Lines(int size_model) noexcept;

// The lines of the quartic S_HKL strain form of a strain model's Laue class
// (Strain-Model -2, 1 to 14), from slot 18. Empty for any other model.
std::span<const Coefficient_Line> Quartic_Strain_Lines(int strain_model) noexcept;

}  // namespace kestrel::engine
