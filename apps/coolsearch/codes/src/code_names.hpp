// SPDX-License-Identifier: GPL-3.0-or-later
// The code-name tables of the refinement codes (atom and molecule, magnetic
// and non-atomic parameter names, the option words of fix and vary lines)
// and the look-up of a parameter name in them. Depends on lib/core (text).
//
// Every table is an array of blank-padded cells of one width. The number
// of a cell (its code-name index, 1-based, 0 = none) is what the code-line
// readers pass around: cell i is element i - 1.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::coolsearch {

inline constexpr std::size_t Code_Name_Width = 6;
inline constexpr std::size_t NonAtomic_Name_Width = 7;
inline constexpr std::size_t Option_Key_Width = 4;
inline constexpr std::size_t Code_Label_Width = 6;

// Atom slots 1-12 (X_, Y_, Z_, B_, Occ_, B11_ ... B23_, Bns_), molecule
// slots 13-21 (centre, orientation, the three vibration tensors).
extern const std::array<std::string_view, 21> Atom_Code_Names;
// Real and imaginary moment components (Cartesian 1-6, spherical 7-12), the
// magnetic phase (13) and the basis-function coefficients C1_ ... C12_ (14-25).
extern const std::array<std::string_view, 25> Mag_Code_Names;
// The names of the gfix and gvary lines (scale, cell, profile, size, strain,
// extinction, background, propagation vector ...); the case is significant.
extern const std::array<std::string_view, 86> NonAtomic_Param_Names;
// The words that start an option group of a fix or vary line: xyz, occ,
// biso, bani, all, cent, orie, ther (the option numbers 1-8), each three
// upper-case letters and a blank.
extern const std::array<std::string_view, 8> Option_Key_Table;
// The same for magnetic lines: rxyz, ixyz, mxyz, magd (1-4).
extern const std::array<std::string_view, 4> Mag_Option_Key_Table;

// The index (1-based) of the cell that the name's text up to and including
// its first "_" equals, upper-cased, against each cell trimmed and
// upper-cased, the first equal cell in table order; 0 when the name holds
// no "_" or no cell is equal. Since the text stops at the first "_", a cell
// that holds a second "_" (Th_L_, Th_T_, Th_S_) is never found: Th_L_C1 is
// looked up as TH_.
int Find_Code_Name_Index(std::string_view name, std::span<const std::string_view> cells) noexcept;

// The label part of a parameter name: the (at most) six characters after
// its first "_", as written; empty when the name holds no "_".
std::string_view Code_Name_Label(std::string_view name) noexcept;

// Whether an atom label (of any declared length) equals the label part of
// a name, both upper-cased and compared blank-padded: a label of more than
// six characters never matches.
bool Code_Label_Matches(std::string_view label_part, std::string_view atom_label) noexcept;

// The name of a new refinable parameter: the cell without its trailing
// blanks directly followed by the suffix without its trailing blanks (an
// atom label, "Mol" + number, ...), cut or blank-padded to 20 characters.
std::string Code_Param_Name(std::string_view cell, std::string_view suffix);

}  // namespace kestrel::coolsearch
