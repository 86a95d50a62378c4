// SPDX-License-Identifier: GPL-3.0-or-later
// The coefficient lines of the Laue-class forms. The headers are the
// writer's comment lines character for character (their spacing, and the
// "Y64-+" of size model 21, are those of the file format); each label is
// the header's word it stands under, and the labels' order is the order of
// the slots.
#include "kestrel/engine/control_writer/coefficient_labels.hpp"

#include <array>

namespace kestrel::engine {

namespace {

using L = std::string_view;

// ---- Peak shifts: D2_HKL from slot 64, D4_HKL from slot 70 -------------------------

constexpr std::string_view F12_5 = "F12.5", F12_2 = "F12.2";

// The digits of a label are the powers of h, k and l in its term, so they add up to 2 here and to
// 4 in the D4 lists: D4_211 belongs to h squared times k times l. The triclinic class keeps all
// six quadratic terms. The declared size must match the list, since one label too few still
// compiles and leaves an empty label on the last slot.
constexpr std::array<L, 6> D2_Triclinic{"D2_200", "D2_020", "D2_002", "D2_011", "D2_101", "D2_110"};
// Shared by the triclinic and both monoclinic tables, whose later lines differ. Reordering it
// relabels slots 70 to 74 in all three.
constexpr std::array<L, 5> D4_First_Five{"D4_400", "D4_040", "D4_004", "D4_220", "D4_202"};
// With the first five and the next list this makes the 15 quartic terms of h, k and l, which the
// triclinic class needs in full.
constexpr std::array<L, 5> D4_Triclinic_Second{"D4_022", "D4_211", "D4_121", "D4_112", "D4_310"};
constexpr std::array<L, 5> D4_Triclinic_Third{"D4_301", "D4_130", "D4_103", "D4_013", "D4_031"};
// With b as the unique axis only even powers of k survive, which leaves D2_101 as the one mixed
// term.
constexpr std::array<L, 4> D2_Monoclinic_B{"D2_200", "D2_020", "D2_002", "D2_101"};
// The same rule on the quartic terms: D4_121 has k squared and stays, D4_211 has a single k and
// goes. With the first five that makes nine terms.
constexpr std::array<L, 4> D4_Monoclinic_B{"D4_022", "D4_121", "D4_301", "D4_103"};
// With c as the unique axis the power of l must be even instead, so D2_110 takes the place of
// D2_101 in slot 67.
constexpr std::array<L, 4> D2_Monoclinic_C{"D2_200", "D2_020", "D2_002", "D2_110"};
constexpr std::array<L, 4> D4_Monoclinic_C{"D4_022", "D4_112", "D4_310", "D4_130"};
constexpr std::array<L, 3> D2_Orthorhombic{"D2_200", "D2_020", "D2_002"};
// Only terms even in h, k and l remain, six in all. They go on one line, so the list of the first
// five is not reused here.
constexpr std::array<L, 6> D4_Orthorhombic{"D4_400", "D4_040", "D4_004", "D4_220", "D4_202", "D4_022"};
// The a and b directions are equivalent in these classes, so D2_020 has no slot of its own and
// D2_002 moves up to slot 65.
constexpr std::array<L, 2> D2_Uniaxial{"D2_200", "D2_002"};
// A slot has no fixed meaning across classes: slot 71 is D4_004 here, D4_040 in the orthorhombic
// list and D4_220 in the cubic one.
constexpr std::array<L, 4> D4_Tetragonal{"D4_400", "D4_004", "D4_220", "D4_202"};
constexpr std::array<L, 4> D4_Rhombohedral{"D4_400", "D4_004", "D4_112", "D4_211"};
constexpr std::array<L, 3> D4_Hexagonal{"D4_400", "D4_004", "D4_112"};
constexpr std::array<L, 1> D2_Cubic{"D2_200"};
constexpr std::array<L, 2> D4_Cubic{"D4_400", "D4_220"};

constexpr std::string_view D4_First_Header = "!   D4_400      D4_040      D4_004      D4_220      D4_202";

// Each start slot is the previous one plus the number of labels before it: 64 + 6 = 70, 70 + 5 =
// 75, 75 + 5 = 80, with the last label on slot 84. A label added to a line would overlap the next
// line unless the later starts move too.
constexpr std::array<Coefficient_Line, 4> Shift_101{{
    {"!   D2_200      D2_020      D2_002      D2_011      D2_101      D2_110   (Laue: -1)", 64, D2_Triclinic, F12_5, F12_2},
    {D4_First_Header, 70, D4_First_Five, F12_5, F12_2},
    {"!   D4_022      D4_211      D4_121      D4_112      D4_310", 75, D4_Triclinic_Second, F12_5, F12_2},
    {"!   D4_301      D4_130      D4_103      D4_013      D4_031", 80, D4_Triclinic_Third, F12_5, F12_2},
}};
// The four D2 terms end at slot 67, yet the D4 terms still start at 70: slots 68 and 69 carry no
// label in this class.
constexpr std::array<Coefficient_Line, 3> Shift_102{{
    {"!   D2_200      D2_020      D2_002      D2_101   (Laue:2/m||b) ", 64, D2_Monoclinic_B, F12_5, F12_2},
    {D4_First_Header, 70, D4_First_Five, F12_5, F12_2},
    {"!   D4_022      D4_121      D4_301      D4_103", 75, D4_Monoclinic_B, F12_5, F12_2},
}};
constexpr std::array<Coefficient_Line, 3> Shift_Minus_102{{
    {"!   D2_200      D2_020      D2_002      D2_110   (Laue:2/m||c)", 64, D2_Monoclinic_C, F12_5, F12_2},
    {D4_First_Header, 70, D4_First_Five, F12_5, F12_2},
    {"!   D4_022      D4_112      D4_310      D4_130", 75, D4_Monoclinic_C, F12_5, F12_2},
}};
constexpr std::array<Coefficient_Line, 2> Shift_103{{
    {"!   D2_200      D2_020      D2_002    (Laue:mmm)", 64, D2_Orthorhombic, F12_5, F12_2},
    {"!   D4_400      D4_040      D4_004      D4_220      D4_202       D4_022", 70, D4_Orthorhombic, F12_5, F12_2},
}};

// The blank at the end belongs to the text, as do the four that close the cubic header below;
// trimming them changes the line.
constexpr std::string_view D4_Tetragonal_Header = "!   D4_400      D4_004      D4_220      D4_202 ";
constexpr std::string_view D4_Rhombohedral_Header = "!   D4_400      D4_004      D4_112      D4_211";
constexpr std::string_view D4_Hexagonal_Header = "!   D4_400      D4_004      D4_112";
constexpr std::string_view D4_Cubic_Header = "!   D4_400      D4_220    ";

// From here to the cubic tables, classes with the same terms share their label lists but keep
// separate tables, because the first header names the Laue class.
constexpr std::array<Coefficient_Line, 2> Shift_104{{
    {"!   D2_200      D2_002     (Laue:4/m)", 64, D2_Uniaxial, F12_5, F12_2},
    {D4_Tetragonal_Header, 70, D4_Tetragonal, F12_5, F12_2}}};
constexpr std::array<Coefficient_Line, 2> Shift_105{{
    {"!   D2_200      D2_002     (Laue:4/mmm) ", 64, D2_Uniaxial, F12_5, F12_2},
    {D4_Tetragonal_Header, 70, D4_Tetragonal, F12_5, F12_2}}};
constexpr std::array<Coefficient_Line, 2> Shift_106{{
    {"!   D2_200      D2_002     (Laue:-3 R)  ", 64, D2_Uniaxial, F12_5, F12_2},
    {D4_Rhombohedral_Header, 70, D4_Rhombohedral, F12_5, F12_2}}};
constexpr std::array<Coefficient_Line, 2> Shift_107{{
    {"!   D2_200      D2_002     (Laue:-3m R)", 64, D2_Uniaxial, F12_5, F12_2},
    {D4_Rhombohedral_Header, 70, D4_Rhombohedral, F12_5, F12_2}}};
constexpr std::array<Coefficient_Line, 2> Shift_108{{
    {"!   D2_200      D2_002     (Laue:-3 H)", 64, D2_Uniaxial, F12_5, F12_2},
    {D4_Hexagonal_Header, 70, D4_Hexagonal, F12_5, F12_2}}};
constexpr std::array<Coefficient_Line, 2> Shift_109{{
    {"!   D2_200      D2_002     (Laue:-3m1)", 64, D2_Uniaxial, F12_5, F12_2},
    {D4_Hexagonal_Header, 70, D4_Hexagonal, F12_5, F12_2}}};
constexpr std::array<Coefficient_Line, 2> Shift_110{{
    {"!   D2_200      D2_002     (Laue:-31m)", 64, D2_Uniaxial, F12_5, F12_2},
    {D4_Hexagonal_Header, 70, D4_Hexagonal, F12_5, F12_2}}};
constexpr std::array<Coefficient_Line, 2> Shift_111{{
    {"!   D2_200      D2_002     (Laue:6/m)", 64, D2_Uniaxial, F12_5, F12_2},
    {D4_Hexagonal_Header, 70, D4_Hexagonal, F12_5, F12_2}}};
constexpr std::array<Coefficient_Line, 2> Shift_112{{
    {"!   D2_200      D2_002     (Laue:6/mmm)", 64, D2_Uniaxial, F12_5, F12_2},
    {D4_Hexagonal_Header, 70, D4_Hexagonal, F12_5, F12_2}}};
constexpr std::array<Coefficient_Line, 2> Shift_113{{
    {"!   D2_200     (Laue: m3)", 64, D2_Cubic, F12_5, F12_2},
    {D4_Cubic_Header, 70, D4_Cubic, F12_5, F12_2}}};
constexpr std::array<Coefficient_Line, 2> Shift_114{{
    {"!   D2_200     (Laue: m3m)", 64, D2_Cubic, F12_5, F12_2},
    {D4_Cubic_Header, 70, D4_Cubic, F12_5, F12_2}}};

// ---- Spherical-harmonic size coefficients from slot 51 -----------------------------

constexpr std::string_view F11_6 = "F11.6", F11_2 = "F11.2";

// Six labels fill a line, so the Y42 pair is split: Y42+ ends this one on slot 56 and Y42- opens
// the next on slot 57.
constexpr std::array<L, 6> Y_15a{"Y00", "Y20", "Y22+", "Y22-", "Y40", "Y42+"};
constexpr std::array<L, 3> Y_15b{"Y42-", "Y44+", "Y44-"};
constexpr std::array<L, 6> Y_16a{"Y00", "Y20", "Y40", "Y43-", "Y60", "Y63"};
constexpr std::array<L, 1> Y_16b{"Y66+"};
// Size model 17 is labelled with K terms instead of Y terms, in the same slots from 51 on.
constexpr std::array<L, 5> Y_17{"K00", "K41", "K61", "K62", "K81"};
constexpr std::array<L, 6> Y_18{"Y00", "Y20", "Y22+", "Y40", "Y42+", "Y44+"};
constexpr std::array<L, 6> Y_19{"Y00", "Y20", "Y40", "Y60", "Y66+", "Y66-"};
constexpr std::array<L, 5> Y_20{"Y00", "Y20", "Y40", "Y43+", "Y43-"};
constexpr std::array<L, 6> Y_21a{"Y00", "Y20", "Y40", "Y44+", "Y44-", "Y60"};
// The label here is Y64- while its header word has a further plus sign, so labels cannot be
// derived by splitting the headers.
constexpr std::array<L, 2> Y_21b{"Y64+", "Y64-"};
constexpr std::array<L, 6> Y_22{"Y00", "Y20", "Y21+", "Y21-", "Y22+", "Y22-"};

// The second line starts at 51 + 6 = 57 and its three labels bring the model to nine coefficients,
// ending on slot 59.
constexpr std::array<Coefficient_Line, 2> Size_15{{
    {"!   Y00        Y20         Y22+       Y22-        Y40       Y42+", 51, Y_15a, F11_6, F11_2},
    {"!   Y42-       Y44+        Y44-", 57, Y_15b, F11_6, F11_2}}};
constexpr std::array<Coefficient_Line, 2> Size_16{{
    {"!   Y00        Y20         Y40        Y43-        Y60       Y63 ", 51, Y_16a, F11_6, F11_2},
    {"!   Y66+ ", 57, Y_16b, F11_6, F11_2}}};
constexpr std::array<Coefficient_Line, 1> Size_17{{
    {"!   K00        K41         K61        K62         K81 ", 51, Y_17, F11_6, F11_2}}};
constexpr std::array<Coefficient_Line, 1> Size_18{{
    {"!   Y00        Y20         Y22+       Y40         Y42+      Y44+ ", 51, Y_18, F11_6, F11_2}}};
constexpr std::array<Coefficient_Line, 1> Size_19{{
    {"!   Y00        Y20         Y40        Y60         Y66+      Y66- ", 51, Y_19, F11_6, F11_2}}};
constexpr std::array<Coefficient_Line, 1> Size_20{{
    {"!   Y00        Y20         Y40        Y43+        Y43- ", 51, Y_20, F11_6, F11_2}}};
constexpr std::array<Coefficient_Line, 2> Size_21{{
    {"!   Y00        Y20         Y40        Y44+        Y44-      Y60 ", 51, Y_21a, F11_6, F11_2},
    {"!   Y64+       Y64-+ ", 57, Y_21b, F11_6, F11_2}}};
constexpr std::array<Coefficient_Line, 1> Size_22{{
    {"!   Y00        Y20         Y21+       Y21-        Y22+      Y22- ", 51, Y_22, F11_6, F11_2}}};

// ---- Quartic S_HKL strain coefficients from slot 18 ------------------------------

constexpr std::string_view F14_6 = "F14.6", F14_2 = "F14.2", F13_6 = "F13.6", F13_2 = "F13.2";

// The strain lists follow the same term order as the D4 lists, 52 slots lower: D4_022 sits on slot
// 75 and S_022 on slot 23 in the triclinic tables.
constexpr std::array<L, 5> S_First_Five{"S_400", "S_040", "S_004", "S_220", "S_202"};
constexpr std::array<L, 5> S_Triclinic_Second{"S_022", "S_211", "S_121", "S_112", "S_310"};
constexpr std::array<L, 5> S_Triclinic_Third{"S_301", "S_130", "S_103", "S_013", "S_031"};
constexpr std::array<L, 4> S_Monoclinic_B{"S_022", "S_121", "S_301", "S_103"};
constexpr std::array<L, 4> S_Monoclinic_C{"S_022", "S_112", "S_310", "S_130"};
constexpr std::array<L, 6> S_Orthorhombic{"S_400", "S_040", "S_004", "S_220", "S_202", "S_022"};
constexpr std::array<L, 4> S_Tetragonal{"S_400", "S_004", "S_220", "S_202"};
constexpr std::array<L, 4> S_Rhombohedral{"S_400", "S_004", "S_112", "S_211"};
constexpr std::array<L, 3> S_Hexagonal{"S_400", "S_004", "S_112"};
constexpr std::array<L, 2> S_Cubic{"S_400", "S_220"};

// Fifteen terms again, five to a line: 18 + 5 = 23, 23 + 5 = 28, and the last label falls on slot
// 32.
constexpr std::array<Coefficient_Line, 3> Strain_1{{
    {"!   S_400         S_040         S_004         S_220         S_202", 18, S_First_Five, F14_6, F14_2},
    {"!   S_022         S_211         S_121         S_112         S_310", 23, S_Triclinic_Second, F14_6, F14_2},
    {"!   S_301         S_130         S_103         S_013         S_031", 28, S_Triclinic_Third, F14_6, F14_2}}};
constexpr std::array<Coefficient_Line, 2> Strain_2{{
    {"!   S_400         S_040         S_004         S_220         S_202", 18, S_First_Five, F14_6, F14_6},
    {"!       S_022         S_121         S_301         S_103", 23, S_Monoclinic_B, F14_6, F14_2}}};
// The first line has the labels and slots of the other monoclinic setting, but its header is
// indented further, so the two cannot share one header constant.
constexpr std::array<Coefficient_Line, 2> Strain_Minus_2{{
    {"!       S_400         S_040         S_004         S_220         S_202", 18, S_First_Five, F14_6, F14_2},
    {"!       S_022         S_112         S_310         S_130", 23, S_Monoclinic_C, F14_6, F14_2}}};
// Six values on one line take the narrower format: 6 fields of 13 make 78 columns, where fields of
// 14 would make 84.
constexpr std::array<Coefficient_Line, 1> Strain_3{{
    {"!      S_400        S_040        S_004        S_220        S_202        S_022", 18, S_Orthorhombic, F13_6,
     F13_2}}};
constexpr std::array<Coefficient_Line, 1> Strain_Tetragonal{{
    {"!       S_400         S_004         S_220         S_202", 18, S_Tetragonal, F14_6, F14_2}}};
constexpr std::array<Coefficient_Line, 1> Strain_Rhombohedral{{
    {"!       S_400         S_004         S_112         S_211", 18, S_Rhombohedral, F14_6, F14_2}}};
constexpr std::array<Coefficient_Line, 1> Strain_Hexagonal{{
    {"!       S_400         S_004         S_112", 18, S_Hexagonal, F14_6, F14_2}}};
constexpr std::array<Coefficient_Line, 1> Strain_Cubic{{{"!       S_400         S_220", 18, S_Cubic, F14_6, F14_2}}};

}  // namespace

// The tables have static storage, so the returned view stays valid for the whole run and the
// caller owns nothing.
std::span<const Coefficient_Line> Shift_Coefficient_Lines(int mods) noexcept {
    switch (mods) {
        case 101: return Shift_101;
        case 102: return Shift_102;
        // The sign selects the monoclinic setting, positive for unique axis b and negative for c.
        // No other negative value has a table, so -103 gives an empty result.
        case -102: return Shift_Minus_102;
        case 103: return Shift_103;
        case 104: return Shift_104;
        case 105: return Shift_105;
        case 106: return Shift_106;
        case 107: return Shift_107;
        case 108: return Shift_108;
        case 109: return Shift_109;
        case 110: return Shift_110;
        case 111: return Shift_111;
        case 112: return Shift_112;
        case 113: return Shift_113;
        case 114: return Shift_114;
        // An unlisted value, 0 included, gives an empty span, so a loop over the lines does
        // nothing; the caller gets no other sign of it.
        default: return {};
    }
}

std::span<const Coefficient_Line> Harmonic_Size_Lines(int size_model) noexcept {
    // The sign does not affect the labels: -18 and 18 both give Size_18. This differs from the
    // shift and strain lookups, where a sign matters.
    switch (size_model < 0 ? -size_model : size_model) {
        case 15: return Size_15;
        case 16: return Size_16;
        case 17: return Size_17;
        case 18: return Size_18;
        case 19: return Size_19;
        case 20: return Size_20;
        case 21: return Size_21;
        case 22: return Size_22;
        default: return {};
    }
}

// Models 1 to 14 run parallel to shift values 101 to 114 and group the Laue classes in the same
// way. The strain headers name no class, so classes with the same terms can return the same table.
std::span<const Coefficient_Line> Quartic_Strain_Lines(int strain_model) noexcept {
    switch (strain_model) {
        case 1: return Strain_1;
        case 2: return Strain_2;
        // As with the shifts, only model 2 has a negative partner; -3 falls to the default and
        // gives no lines.
        case -2: return Strain_Minus_2;
        case 3: return Strain_3;
        case 4:
        case 5: return Strain_Tetragonal;
        case 6:
        case 7: return Strain_Rhombohedral;
        // The five hexagonal and trigonal classes, matching shift values 108 to 112, need just
        // three terms, on slots 18 to 20.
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
