// SPDX-License-Identifier: GPL-3.0-or-later
// The Laue-class coefficient tables of the peak-shift and strain listings.
// Two classes list fewer coefficients than their group allows, on purpose:
// 4/m is treated as 4/mmm, and the trigonal classes without mirrors (-3 on
// either axes, and -3m1 and -31m on hexagonal axes) as their higher classes.
#include "kestrel/engine/cycle/profile_family_tables.hpp"

#include <array>

namespace kestrel::engine {

namespace {

// ---- Additional shift parameters -------------------------------------------

constexpr std::string_view D4_First_Five =
    " =>        D4_400                   D4_040                   D4_004                   D4_220                     D4_202 ";

// " =>" with the labels of the third quartic line of the triclinic class
// starting in columns 12, 37, 62, 87 and 114.
constexpr std::string_view D4_Triclinic_Third =
    " =>        D4_022                   D4_211                   D4_121                   D4_112                     "
    "D4_310";

// Each entry gives a header, its first slot, the number of slots and whether the narrow format is
// used. Additional_Shift_Parameters prints one value, shift and sigma triple per slot. Six triples
// in F8.4 would need 151 columns, so the quadratic line is narrow and takes 133. The four lines
// fill slots 64 to 84, right up to slot 85, where the preferred-orientation axes begin.
constexpr std::array<Shift_Form_Line, 4> Shift_Triclinic{{
    {" =>        D2_200              D2_020              D2_002              D2_011              D2_101              D2_110",
     64, 6, true},
    {D4_First_Five, 70, 5, false},
    {D4_Triclinic_Third, 75, 5, false},
    {" =>        D4_301                   D4_130                   D4_103                   D4_013                     D4_031",
     80, 5, false},
}};
// The quartic line starts at slot 70 in every class, so slots 68 and 69 are skipped here. A slot
// has no fixed meaning across classes: slot 67 is D2_101 here, D2_011 in the triclinic table and
// D2_110 in the next one.
constexpr std::array<Shift_Form_Line, 3> Shift_Monoclinic_B{{
    {" =>        D2_200              D2_020              D2_002              D2_101", 64, 4, false},
    {D4_First_Five, 70, 5, false},
    {" =>        D4_022                   D4_121                   D4_301                   D4_103", 75, 4, false},
}};
// Same slots and counts as Shift_Monoclinic_B; only the labels of slots 67 and 76 to 78 differ.
// Choosing the wrong table would print the right numbers under the wrong names.
constexpr std::array<Shift_Form_Line, 3> Shift_Monoclinic_C{{
    {" =>        D2_200              D2_020              D2_002              D2_110", 64, 4, false},
    {D4_First_Five, 70, 5, false},
    {" =>        D4_022                   D4_112                   D4_310                   D4_130", 75, 4, false},
}};
// Six quartic coefficients do not fit the five triples of a line, so the sixth, slot 75, gets a
// line of its own.
constexpr std::array<Shift_Form_Line, 3> Shift_Orthorhombic{{
    {" =>        D2_200              D2_020              D2_002", 64, 3, false},
    {D4_First_Five, 70, 5, false},
    {" =>        D4_022                 ", 75, 1, false},
}};
// Shared by the three tables below, which keep D2_200 in slot 64 and D2_002 in slot 65; in the
// lower classes slot 65 is D2_020.
constexpr std::string_view D2_Uniaxial = " =>        D2_200              D2_002";
// The slots are packed without gaps for the coefficients left out: D4_004 moves up to slot 71,
// which holds D4_040 in the orthorhombic table.
constexpr std::array<Shift_Form_Line, 2> Shift_Tetragonal{{
    {D2_Uniaxial, 64, 2, false},
    {" =>        D4_400                   D4_004                   D4_220                     D4_202 ", 70, 4, false},
}};
// Differs from the tetragonal table only in slots 72 and 73, which carry D4_112 and D4_211 here.
constexpr std::array<Shift_Form_Line, 2> Shift_Rhombohedral{{
    {D2_Uniaxial, 64, 2, false},
    {" =>        D4_400                   D4_004                   D4_112                    D4_211 ", 70, 4, false},
}};
constexpr std::array<Shift_Form_Line, 2> Shift_Hexagonal{{
    {D2_Uniaxial, 64, 2, false},
    {" =>        D4_400                   D4_004                   D4_112", 70, 3, false},
}};
// One quadratic and two quartic coefficients remain, in slots 64, 70 and 71; the quartic slots
// still start at 70.
constexpr std::array<Shift_Form_Line, 2> Shift_Cubic{{
    {" =>        D2_200", 64, 1, false},
    {" =>        D4_400                   D4_220", 70, 2, false},
}};

// ---- Generalized S_HKL strain parameters ----------------------------------

// An empty summary format: n values in F12.6 and their sigmas in F12.6.
constexpr std::string_view F6 = "";

// The fifth label stands two columns further right than in the listing header of
// Strain_Monoclinic_B, which is why that table spells out its own text.
constexpr std::string_view S_First_Listing =
    " =>           S_400                      S_040                      S_004                      S_220                        S_202 ";
constexpr std::string_view S_First_Summary = " =>    S_400       S_040       S_004       S_220       S_202 ";

// The strain coefficients count on from slot 18 with no gap between groups: 18 to 22, then 23 to
// 26. A changed count in the first group must move the start of the second.
constexpr std::array<Strain_Coefficient_Group, 2> Strain_Monoclinic_C{{
    {S_First_Listing, S_First_Summary, 18, 5, F6},
    {" =>           S_022                      S_112                      S_310                      S_130",
     " =>    S_022       S_112       S_310       S_130", 23, 4, F6},
}};
// Fifteen coefficients in slots 18 to 32. The summary formats are written out because the decimals
// differ between groups: the first has values with six and sigmas with five, the second the
// reverse.
constexpr std::array<Strain_Coefficient_Group, 3> Strain_Triclinic{{
    {S_First_Listing, S_First_Summary, 18, 5, "(5F12.6,/,5F12.5)"},
    {" =>           S_022                      S_211                      S_121                      S_112                        S_310",
     " =>    S_022       S_211       S_121       S_112       S_310", 23, 5, "(5F12.5,/,5F12.6)"},
    {" =>           S_301                      S_130                      S_103                      S_013                        S_031",
     " =>    S_301       S_130       S_103       S_013       S_031", 28, 5, "(5F12.6,/,5F12.6)"},
}};
// Shares the slots of Strain_Monoclinic_C, but slots 24 to 26 are S_121, S_301 and S_103 instead
// of S_112, S_310 and S_130.
constexpr std::array<Strain_Coefficient_Group, 2> Strain_Monoclinic_B{{
    {" =>           S_400                      S_040                      S_004                      S_220                      S_202 ",
     S_First_Summary, 18, 5, F6},
    {" =>           S_022                      S_121                      S_301                      S_103",
     " =>    S_022       S_121       S_301       S_103", 23, 4, F6},
}};
// All six coefficients stay in one group, unlike the shift table, which breaks after five. S_022
// still falls in slot 23, as in the lower classes.
constexpr std::array<Strain_Coefficient_Group, 1> Strain_Orthorhombic{{
    {" =>            S_400                       S_040                       S_004                       S_220                         "
     "S_202                       S_022",
     " =>    S_400       S_040       S_004       S_220       S_202       S_022", 18, 6, F6},
}};
// With S_040 left out, S_004 takes slot 19 and S_220 slot 20, so values cannot be carried over by
// slot from the orthorhombic layout.
constexpr std::array<Strain_Coefficient_Group, 1> Strain_Tetragonal{{
    {" =>             S_400                        S_004                        S_220                        S_202",
     " =>    S_400       S_004       S_220       S_202", 18, 4, F6},
}};
constexpr std::array<Strain_Coefficient_Group, 1> Strain_Rhombohedral{{
    {" =>             S_400                        S_004                        S_112                        S_211",
     " =>    S_400       S_004       S_112       S_211", 18, 4, F6},
}};
constexpr std::array<Strain_Coefficient_Group, 1> Strain_Hexagonal{{
    {" =>             S_400                        S_004                        S_112", " =>    S_400       S_004       S_112", 18,
     3, F6},
}};
constexpr std::array<Strain_Coefficient_Group, 1> Strain_Cubic{{
    {" =>             S_400                        S_220", " =>    S_400       S_220", 18, 2, F6},
}};

}  // namespace

// The model numbers are those of Strain_Coefficient_Groups plus 100, with -102 matching -2. The
// spans point at constants of static storage, so callers may keep them.
// Additional_Shift_Parameters handles models -10 to -2, 1 and 2 itself before it would come here.
std::span<const Shift_Form_Line> Shift_Form_Lines(int mods) {
    if (mods == -102) return Shift_Monoclinic_C;
    switch (mods) {
        case 101: return Shift_Triclinic;
        case 102: return Shift_Monoclinic_B;
        case 103: return Shift_Orthorhombic;
        case 104:
        case 105: return Shift_Tetragonal;
        case 106:
        case 107: return Shift_Rhombohedral;
        case 108:
        case 109:
        case 110:
        case 111:
        case 112: return Shift_Hexagonal;
        case 113:
        case 114: return Shift_Cubic;
        // An unknown model gives an empty span: the caller's loop then writes no coefficient
        // lines, only the title and the closing blank lines.
        default: return {};
    }
}

// The sign matters for model 2 alone: 2 and -2 select the two monoclinic settings. Other negative
// numbers, and 0, fall to the empty span.
std::span<const Strain_Coefficient_Group> Strain_Coefficient_Groups(int strain_model) {
    switch (strain_model) {
        case -2: return Strain_Monoclinic_C;
        case 1: return Strain_Triclinic;
        case 2: return Strain_Monoclinic_B;
        case 3: return Strain_Orthorhombic;
        case 4:
        case 5: return Strain_Tetragonal;
        case 6:
        case 7: return Strain_Rhombohedral;
        case 8:
        case 9:
        case 10:
        case 11:
        case 12: return Strain_Hexagonal;
        case 13:
        case 14: return Strain_Cubic;
        default: return {};
    }
}

}  // namespace kestrel::engine
