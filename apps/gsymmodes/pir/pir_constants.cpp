// SPDX-License-Identifier: GPL-3.0-or-later
// The constant tables of the PIR table: matrix-code values, group symbols,
// record ranges, centring transforms and primitive translations. The Python
// check tools/apps/gsymmodes_pir_tables.py reads these initialisers and
// compares them with gemmi and numpy.
#include "pir_table.hpp"

namespace kestrel::gsymmodes {

namespace {

// Records per group, groups 1 to 230 in order.
constexpr std::array<int, 230> group_record_counts = {
    9, 17, 27, 23, 16, 25, 21, 15, 13, 45, 32, 27, 31, 26, 20, 63, 47, 41, 39, 30, 39, 33, 34, 31, 75, 65,
    63, 55, 51, 49, 49, 49, 47, 49, 45, 39, 39, 45, 43, 35, 33, 39, 26, 34, 32, 32, 125, 71, 89, 71, 90, 59,
    68, 68, 75, 59, 67, 59, 69, 54, 53, 58, 54, 51, 75, 57, 68, 50, 65, 38, 57, 47, 42, 50, 38, 35, 38, 35,
    25, 24, 34, 25, 60, 52, 45, 45, 38, 29, 56, 41, 44, 36, 56, 41, 44, 36, 37, 35, 63, 48, 55, 48, 54, 45,
    58, 45, 41, 40, 30, 29, 55, 50, 42, 39, 58, 50, 43, 43, 37, 34, 41, 29, 105, 76, 72, 62, 75, 58, 70, 55,
    90, 81, 62, 72, 62, 63, 60, 63, 67, 61, 46, 41, 28, 28, 28, 13, 30, 18, 34, 34, 34, 34, 34, 34, 19, 36,
    36, 34, 34, 18, 16, 48, 40, 47, 38, 30, 22, 36, 34, 34, 36, 36, 34, 45, 55, 42, 50, 41, 41, 50, 50, 41,
    54, 47, 48, 47, 60, 46, 60, 46, 90, 66, 66, 66, 31, 23, 24, 23, 23, 56, 38, 39, 27, 35, 31, 30, 41, 41,
    32, 30, 34, 29, 29, 33, 40, 32, 37, 35, 29, 26, 72, 46, 56, 57, 54, 47, 42, 36, 58, 36,
};

// Turns the per-group counts into first and last record numbers by a running sum, so only the
// counts are kept by hand and the ranges can neither overlap nor leave gaps. Being constexpr, it
// serves both the table below and the compile-time check on its total.
constexpr std::array<std::array<int, 2>, 230> record_ranges() {
    std::array<std::array<int, 2>, 230> r{};
    // Record numbers start at 1, while the array index starts at 0: entry n belongs to group n +
    // 1.
    int first = 1;
    for (std::size_t n = 0; n < 230; ++n) {
        // Both ends are inclusive, hence the - 1. With counts 9, 17 and 27 the first three groups
        // get 1 to 9, 10 to 26 and 27 to 53. A count of zero would give a last record below the
        // first.
        r[n] = {first, first + group_record_counts[n] - 1};
        // Advanced only after the range is stored, since the range starts at the old value.
        first += group_record_counts[n];
    }
    return r;
}

}  // namespace

// The single-precision values, written out as the doubles they widen to.
const std::array<double, 17> Pir_Constants = {
    0.0, 1.0, -1.0, 0.5, -0.5, 0.25, -0.25,
    0.8660253882408142, -0.8660253882408142,
    0.7071067690849304, -0.7071067690849304,
    0.4330126941204071, -0.4330126941204071,
    0.6830127239227295, -0.6830127239227295,
    0.1830127090215683, -0.1830127090215683,
};

// Indexed by group number less one, in step with the counts and Pir_Group_Records: index 0 is P1,
// index 229 is Ia-3d. An underscore sets off a screw axis subscript, as in P2_1, and a minus sign
// stands before the axis it inverts. A dropped entry would still compile, shifting the later
// symbols and leaving an empty one at the end.
const std::array<std::string_view, 230> Pir_Group_Symbols = {
    "P1", "P-1", "P2", "P2_1", "C2", "Pm", "Pc", "Cm", "Cc", "P2/m", "P2_1/m", "C2/m", "P2/c", "P2_1/c",
    "C2/c", "P222", "P222_1", "P2_12_12", "P2_12_12_1", "C222_1", "C222", "F222", "I222", "I2_12_12_1",
    "Pmm2", "Pmc2_1", "Pcc2", "Pma2", "Pca2_1", "Pnc2", "Pmn2_1", "Pba2", "Pna2_1", "Pnn2", "Cmm2", "Cmc2_1",
    "Ccc2", "Amm2", "Abm2", "Ama2", "Aba2", "Fmm2", "Fdd2", "Imm2", "Iba2", "Ima2", "Pmmm", "Pnnn", "Pccm",
    "Pban", "Pmma", "Pnna", "Pmna", "Pcca", "Pbam", "Pccn", "Pbcm", "Pnnm", "Pmmn", "Pbcn", "Pbca", "Pnma",
    "Cmcm", "Cmca", "Cmmm", "Cccm", "Cmma", "Ccca", "Fmmm", "Fddd", "Immm", "Ibam", "Ibca", "Imma", "P4",
    "P4_1", "P4_2", "P4_3", "I4", "I4_1", "P-4", "I-4", "P4/m", "P4_2/m", "P4/n", "P4_2/n", "I4/m", "I4_1/a",
    "P422", "P42_12", "P4_122", "P4_12_12", "P4_222", "P4_22_12", "P4_322", "P4_32_12", "I422", "I4_122",
    "P4mm", "P4bm", "P4_2cm", "P4_2nm", "P4cc", "P4nc", "P4_2mc", "P4_2bc", "I4mm", "I4cm", "I4_1md",
    "I4_1cd", "P-42m", "P-42c", "P-42_1m", "P-42_1c", "P-4m2", "P-4c2", "P-4b2", "P-4n2", "I-4m2", "I-4c2",
    "I-42m", "I-42d", "P4/mmm", "P4/mcc", "P4/nbm", "P4/nnc", "P4/mbm", "P4/mnc", "P4/nmm", "P4/ncc",
    "P4_2/mmc", "P4_2/mcm", "P4_2/nbc", "P4_2/nnm", "P4_2/mbc", "P4_2/mnm", "P4_2/nmc", "P4_2/ncm", "I4/mmm",
    "I4/mcm", "I4_1/amd", "I4_1/acd", "P3", "P3_1", "P3_2", "R3", "P-3", "R-3", "P312", "P321", "P3_112",
    "P3_121", "P3_212", "P3_221", "R32", "P3m1", "P31m", "P3c1", "P31c", "R3m", "R3c", "P-31m", "P-31c",
    "P-3m1", "P-3c1", "R-3m", "R-3c", "P6", "P6_1", "P6_5", "P6_2", "P6_4", "P6_3", "P-6", "P6/m", "P6_3/m",
    "P622", "P6_122", "P6_522", "P6_222", "P6_422", "P6_322", "P6mm", "P6cc", "P6_3cm", "P6_3mc", "P-6m2",
    "P-6c2", "P-62m", "P-62c", "P6/mmm", "P6/mcc", "P6_3/mcm", "P6_3/mmc", "P23", "F23", "I23", "P2_13",
    "I2_13", "Pm-3", "Pn-3", "Fm-3", "Fd-3", "Im-3", "Pa-3", "Ia-3", "P432", "P4_232", "F432", "F4_132",
    "I432", "P4_332", "P4_132", "I4_132", "P-43m", "F-43m", "I-43m", "P-43n", "F-43c", "I-43d", "Pm-3m",
    "Pn-3n", "Pm-3n", "Pn-3m", "Fm-3m", "Fm-3c", "Fd-3m", "Fd-3c", "Im-3m", "Ia-3d",
};

// The initialiser is a constant expression, so the table is filled before any dynamic
// initialisation runs, and static objects elsewhere may read it.
const std::array<std::array<int, 2>, 230> Pir_Group_Records = record_ranges();
// Calls the function again because a const array that is not constexpr can't be read in a constant
// expression. The end of the last range equals the sum of all counts, so a lost or mistyped count
// stops the build. Errors that cancel pass: 10 and 16 in place of 9 and 17 give the same total.
static_assert(record_ranges()[229][1] == Pir_Record_Count);

// Rows as written on paper, letters in the order of Pir_Centring_Letters.
const std::array<core::Mat3<int>, 7> Centring_Transform = {
    core::Mat3<int>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
    core::Mat3<int>::from_rows({{1, 0, 0}, {0, 1, 1}, {0, -1, 1}}),
    core::Mat3<int>::from_rows({{1, 0, 1}, {0, 1, 0}, {-1, 0, 1}}),
    core::Mat3<int>::from_rows({{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}),
    core::Mat3<int>::from_rows({{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}),
    core::Mat3<int>::from_rows({{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}),
    core::Mat3<int>::from_rows({{1, 0, 1}, {-1, 1, 1}, {0, -1, 1}}),
};

// Same order as Centring_Transform. The leading integer divides the three vectors, which keeps
// them whole: in the second set 0 1 -1 over 2 means (0, 1/2, -1/2). The cell they span has the
// inverse volume of the matching transform's determinant: for the fifth, 2/8 = 1/4 against 4; for
// the last, 9/27 = 1/3 against 3.
const std::array<Primitive_Translation_Set, 7> Primitive_Translations = {{
    {1, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {2, {{{2, 0, 0}, {0, 1, -1}, {0, 1, 1}}}},
    {2, {{{1, 0, -1}, {0, 2, 0}, {1, 0, 1}}}},
    {2, {{{1, -1, 0}, {1, 1, 0}, {0, 0, 2}}}},
    {2, {{{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}}},
    {2, {{{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}}},
    {3, {{{2, 1, 1}, {-1, 1, 1}, {-1, -2, 1}}}},
}};

}  // namespace kestrel::gsymmodes
