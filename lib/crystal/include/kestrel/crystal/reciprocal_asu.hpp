// SPDX-License-Identifier: GPL-3.0-or-later
// Reciprocal asymmetric units of the Laue classes: for a reflection, its
// sign-normalised form when it is the accepted member of its set of
// equivalents (Friedel mates included), else (0, 0, 0). The rules hold for
// the conventional axes of the table groups, trigonal groups on hexagonal
// axes; groups on rhombohedral axes are brought to hexagonal axes and back,
// so that every set has exactly one accepted member there too. Depends on the
// space-group record.
#pragma once

#include "kestrel/crystal/reflection_ops.hpp"

#include <string_view>

namespace kestrel::crystal {

// Whether the group is a rhombohedral group on rhombohedral axes (Laue
// symbols "-3 R" and "-3m R").
bool on_rhombohedral_axes(const symmetry::Space_Group_Data& group);

// The rule Asu_Hkl applies to a group, resolved once so that a list
// generator applies it to every reflection without reading texts.
enum class Asu_Rule_Kind { None, Triclinic, Mono_a, Mono_b, Mono_c, Mmm, T4m, T4mmm, T3, T3m, T31m, H6m, H6mmm, M3, M3m };
struct Asu_Rule {
    Asu_Rule_Kind kind = Asu_Rule_Kind::None;
    bool rhombohedral = false;  // applied through hexagonal indices
};
Asu_Rule asu_rule_of(const symmetry::Space_Group_Data& group);
Hkl apply_asu_rule(const Asu_Rule& rule, const Hkl& h);

// The rule of the group's Laue class, chosen by Group_Number (the unique
// axis of monoclinic groups from Table_Setting), or by Laue_Class for groups
// without a number.
Hkl Asu_Hkl(const Hkl& h, const symmetry::Space_Group_Data& group);
// The first image h . R over the reduced operators that the group's rule
// accepts (normalised); the last image when none is.
Hkl Asu_Hkl_From_Ops(const Hkl& h, const symmetry::Space_Group_Data& group);
// The same with Friedel's law switched off (friedel false): h and -h stay
// apart unless a rotation of the group carries one onto the other. The
// result is the image h . R that the rule accepts as it stands (not only
// after a change of sign) when there is one, else the negative of the
// accepted image of -h, so that Bijvoet mates keep distinct indices.
// friedel true, or a centrosymmetric group, is Asu_Hkl_From_Ops above.
Hkl Asu_Hkl_From_Ops(const Hkl& h, const symmetry::Space_Group_Data& group, bool friedel);

// The class rules. Texts lose their leading blanks and are compared in lower case.
Hkl Asu_Hkl_Triclinic(const Hkl& h);
// axis "a", "b" or "c" (blank or empty: "b"); another letter accepts nothing.
Hkl Asu_Hkl_Monoclinic(const Hkl& h, std::string_view axis = {});
Hkl Asu_Hkl_Sign_All(const Hkl& h);
Hkl Asu_Hkl_Tetragonal(const Hkl& h, std::string_view laue);  // "4/m", "4/mmm"
Hkl Asu_Hkl_Trigonal(const Hkl& h, std::string_view laue);    // "-3", "-3m", "-31m"
Hkl Asu_Hkl_Hexagonal(const Hkl& h, std::string_view laue);   // "6/m", "6/mmm"
Hkl Asu_Hkl_Cubic(const Hkl& h, std::string_view laue);       // "m-3", "m-3m"

}  // namespace kestrel::crystal
