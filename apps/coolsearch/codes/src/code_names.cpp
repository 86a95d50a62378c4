// SPDX-License-Identifier: GPL-3.0-or-later
// The code-name tables of the refinement codes, the one source of them
// (checked against the reference tables by
// tools/apps/coolsearch_code_names.py --check), and the look-up of a name.
// Cells are written blank-padded to their width; the case is significant.
#include "code_names.hpp"

#include <algorithm>

#include "kestrel/core/fixed_text.hpp"
#include "refcodes.hpp"  // Param_Name_Length

namespace kestrel::coolsearch {

namespace {

// Runs at compile time for the assertions below the tables. An array given fewer entries than its
// declared size is filled up with empty views of size 0, so this width test also catches a missing
// cell, not just a badly padded one.
template <std::size_t N>
constexpr bool cells_of_width(const std::array<std::string_view, N>& cells, std::size_t width) {
    return std::all_of(cells.begin(), cells.end(), [width](std::string_view c) { return c.size() == width; });
}

}  // namespace

// The extern declarations in code_names.hpp give these constexpr arrays external linkage; without
// that header included first they would be local to this source. A cell's position is its number,
// so inserting or reordering cells renumbers those after it.
constexpr std::array<std::string_view, 21> Atom_Code_Names{
    "X_    ", "Y_    ", "Z_    ", "B_    ", "Occ_  ",                      // 1-5
    "B11_  ", "B22_  ", "B33_  ", "B12_  ", "B13_  ", "B23_  ", "Bns_  ",  // 6-12
    "Xc_   ", "Yc_   ", "Zc_   ",                                          // 13-15
    "Theta_", "Phi_  ", "Chi_  ",                                          // 16-18
    "Th_L_ ", "Th_T_ ", "Th_S_ ",                                          // 19-21
};

constexpr std::array<std::string_view, 25> Mag_Code_Names{
    "Rx_   ", "Ry_   ", "Rz_   ",                                          // 1-3
    "Ix_   ", "Iy_   ", "Iz_   ",                                          // 4-6
    "Rm_   ", "Rphi_ ", "Rth_  ",                                          // 7-9
    "Im_   ", "Iphi_ ", "Ith_  ",                                          // 10-12
    "MagPh_",                                                              // 13
    "C1_   ", "C2_   ", "C3_   ", "C4_   ", "C5_   ", "C6_   ",            // 14-19
    "C7_   ", "C8_   ", "C9_   ", "C10_  ", "C11_  ", "C12_  ",            // 20-25
};

// Names with and without a closing underscore are separate cells, such as kx (73) and kx_ (78).
// Find_Code_Name_Index could match only the cells that end in an underscore.
constexpr std::array<std::string_view, 86> NonAtomic_Param_Names{
    "Scalef ", "Cell-a ", "Cell-b ", "Cell-c ", "C-alpha", "C-beta ",  // 1-6
    "C-gamma", "Cell   ", "Up     ", "Vp     ", "Wp     ", "Xp     ",  // 7-12
    "Yp     ", "Xfract ", "Size   ", "Gsize  ", "Strain ", "LStrain",  // 13-18
    "Qbroad ", "Qdamp  ", "delta1 ", "delta2 ", "Lratio ", "Sratio ",  // 19-24
    "Zero   ", "Diff1  ", "Diff2  ", "eta    ", "sig2   ", "sig1   ",  // 25-30
    "sig0   ", "gamm2  ", "gamm1  ", "gamm0  ", "alph0  ", "alph1  ",  // 31-36
    "beta0  ", "beta1  ", "kappa  ", "Bover  ", "Abs1   ", "Abs2   ",  // 37-42
    "Extinct", "BCExt1 ", "BCExt2 ", "Ext11  ", "Ext22  ", "Ext33  ",  // 43-48
    "Ext12  ", "Ext13  ", "Ext23  ", "S400   ", "S040   ", "S004   ",  // 49-54
    "S220   ", "S202   ", "S022   ", "S211   ", "S121   ", "S112   ",  // 55-60
    "S310   ", "S301   ", "S130   ", "S103   ", "S013   ", "S031   ",  // 61-66
    "Sizh2  ", "Sizk2  ", "Sizl2  ", "Siz2hk ", "Siz2hl ", "Siz2kl ",  // 67-72
    "kx     ", "ky     ", "kz     ", "bkg    ", "bkg_   ", "kx_    ",  // 73-78
    "ky_    ", "kz_    ", "Sc_    ", "sycos  ", "sysin  ", "Dom_   ",  // 79-84
    "sycos_ ", "sysin_ ",                                              // 85-86
};

// Split_Code_Options searches an upper-cased copy of the line for these cells, so a lower-case
// letter here would never be found. It sorts the positions it finds, so table order does not
// affect the cutting.
constexpr std::array<std::string_view, 8> Option_Key_Table{
    "XYZ ", "OCC ", "BIS ", "BAN ", "ALL ", "CEN ", "ORI ", "THE ",  // 1-8
};

constexpr std::array<std::string_view, 4> Mag_Option_Key_Table{
    "Rxyz", "Ixyz", "Mxyz", "Magd",  // 1-4
};

static_assert(cells_of_width(Atom_Code_Names, Code_Name_Width));
static_assert(cells_of_width(Mag_Code_Names, Code_Name_Width));
static_assert(cells_of_width(NonAtomic_Param_Names, NonAtomic_Name_Width));
static_assert(cells_of_width(Option_Key_Table, Option_Key_Width));
static_assert(cells_of_width(Mag_Option_Key_Table, Option_Key_Width));
// Spot checks of positions, which the width checks cannot see: two swapped cells keep their width
// but change their numbers. Element 15 is number 16, element 24 number 25.
static_assert(Atom_Code_Names[15] == "Theta_" && Mag_Code_Names[24] == "C12_  ");
static_assert(NonAtomic_Param_Names[75] == "bkg    " && NonAtomic_Param_Names[76] == "bkg_   ");

// For "occ_Fe1" the part compared is "occ_", which equals the fifth atom cell, so the result is 5.
int Find_Code_Name_Index(std::string_view name, std::span<const std::string_view> cells) noexcept {
    const std::size_t underscore = name.find('_');
    if (underscore == std::string_view::npos) return 0;
    const std::string_view part = name.substr(0, underscore + 1);
    const auto same_upper = [](char a, char b) { return core::upper_char(a) == core::upper_char(b); };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The part carries no padding, so the cell must lose its own before the lengths can agree.
        const std::string_view cell = core::trim_right(cells[i]);
        // Passing both end iterators makes unequal lengths unequal texts, so "B_" does not match
        // "B11_".
        if (std::equal(part.begin(), part.end(), cell.begin(), cell.end(), same_upper))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// The result is a view into the caller's text and must not outlive it. "X_Fe1" gives "Fe1"; a name
// ending at its underscore gives an empty view.
std::string_view Code_Name_Label(std::string_view name) noexcept {
    const std::size_t underscore = name.find('_');
    if (underscore == std::string_view::npos) return {};
    return name.substr(underscore + 1, Code_Label_Width);
}

// Trimming lets a label cut from a padded name, "Fe1" plus blanks, equal an unpadded one. Two
// blank labels also match.
bool Code_Label_Matches(std::string_view label_part, std::string_view atom_label) noexcept {
    const std::string_view a = core::trim_right(label_part);
    const std::string_view b = core::trim_right(atom_label);
    const auto same_upper = [](char x, char y) { return core::upper_char(x) == core::upper_char(y); };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_upper);
}

// Trimming the cell puts the label right after the underscore, where Code_Name_Label starts
// reading: "Occ_  " and "Fe1" give "Occ_Fe1" plus 13 blanks.
std::string Code_Param_Name(std::string_view cell, std::string_view suffix) {
    std::string name(core::trim_right(cell));
    name += core::trim_right(suffix);
    return core::fixed(name, Param_Name_Length);
}

}  // namespace kestrel::coolsearch
