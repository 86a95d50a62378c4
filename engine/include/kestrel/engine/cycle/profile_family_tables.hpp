// SPDX-License-Identifier: GPL-3.0-or-later
// The coefficients of the Laue-class forms that the phase-dependent profile
// families list: the quadratic and quartic peak-shift coefficients D2_HKL and
// D4_HKL of the shift models 101 to 114 and -102, and the quartic S_HKL strain
// coefficients of the strain models -2 and 1 to 14. Each line of a table is
// one header of the listing with the consecutive slots listed under it; the
// number of coefficients a class refines is the sum of its lines' counts.
// Depends on nothing.
#pragma once

#include <span>
#include <string_view>

namespace kestrel::engine {

// One header of the additional shift parameters and the slots under it.
struct Shift_Form_Line {
    std::string_view Header;
    int First_Slot = 0, Count = 0;
    bool Narrow = false;  // F7.3 fields in place of F8.4
};

// The header lines of a Laue-class shift model (ModS 101 to 114, -102): the
// first line holds the quadratic coefficients (from slot 64), the others the
// quartic ones (from slot 70). Empty for any other ModS.
std::span<const Shift_Form_Line> Shift_Form_Lines(int mods);

// One group of S_HKL strain coefficients with its headers in the listing and
// in the summary, and the format of its summary values and sigmas.
struct Strain_Coefficient_Group {
    std::string_view Listing_Header, Summary_Header;
    int First_Slot = 0, Count = 0;
    std::string_view Summary_Format;  // empty: Count values, then their sigmas, in F12.6
};

// The groups of a strain model's Laue class (Strain-Model -2, 1 to 14), from
// slot 18. Empty for any other model.
std::span<const Strain_Coefficient_Group> Strain_Coefficient_Groups(int strain_model);

}  // namespace kestrel::engine
