// SPDX-License-Identifier: GPL-3.0-or-later
// CIF item readers: each item found by a fresh keyword search of a range of
// lines (cell, wavelength, Z, names, title, space-group symbols, operators,
// formula sum). None touches the format error pair. Depends on lib/core.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::formats {

// Every reader searches lines[first..last] (0-based, last included and cut to
// the lines held) and may leave first on the line of a tag it found; callers
// reading several items set first back before each. Lines beginning with "!"
// are passed over; a tag is a whole word outside a CIF comment (from a "#"
// that begins the line or follows a blank), so a comment naming an item is
// never taken for it. A text result keeps
// its declared length (its size) when it has one, else takes the value whole.

// The older dictionary name is always tried before the newer one.
inline constexpr std::string_view cif_tag_hm_old = "_symmetry_space_group_name_H-M";
inline constexpr std::string_view cif_tag_hm_new = "_space_group_name_H-M_alt";
inline constexpr std::string_view cif_tag_hall_old = "_symmetry_space_group_name_Hall";
inline constexpr std::string_view cif_tag_hall_new = "_space_group_name_Hall";
inline constexpr std::string_view cif_tag_symop_old = "_symmetry_equiv_pos_as_xyz";
inline constexpr std::string_view cif_tag_symop_new = "_space_group_symop_operation_xyz";

inline constexpr std::array<std::string_view, 6> cif_cell_tags = {
    "_cell_length_a", "_cell_length_b", "_cell_length_c",
    "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

// One cell item of a block: missing (no tag outside a comment), unreadable
// (the value is not exactly one number, "7.2O57(3)", "?", "3 4") or found.
struct Cif_Cell_Item {
    enum class State { missing, unreadable, found };
    State state = State::missing;
    int line = -1;     // 0-based line of the tag, -1 when missing
    std::string text;  // the value as written (on the tag's line or the next)
    float value = 0.0f;
    float sigma = 0.0f;
};
// The six cell items of lines[first..last] in the order of cif_cell_tags;
// a value may stand on the line after its tag.
std::array<Cif_Cell_Item, 6> find_cif_cell_items(std::span<const std::string> lines, int first,
                                                 int last);

// a, b, c, alpha, beta, gamma: 1, 1, 1, 90, 90, 90 unless the item is found
// as exactly one number (uncertainty in parentheses, 0 without).
void Read_Cif_Cell(std::span<const std::string> lines, int& first, int last,
                   std::array<float, 6>& cell, std::array<float, 6>* sigmas = nullptr);
// 0.71073 unless "_diffrn_radiation_wavelength" has exactly one plain number.
void Read_Cif_Wavelength(std::span<const std::string> lines, int& first, int last,
                         float& wavelength);
// 0 unless "_cell_formula_units_Z" has exactly one plain number (its integer part).
void Read_Cif_Z(std::span<const std::string> lines, int& first, int last, int& z);
void Read_Cif_Chemical_Name(std::span<const std::string> lines, int& first, int last,
                            std::string& name);
void Read_Cif_Title(std::span<const std::string> lines, int& first, int last, std::string& title);
// The quoted Hermann-Mauguin symbol with database setting suffixes rewritten
// into the builder's notation ("P 4/n m m S1" -> "P 4/n m m :1"); a suffix
// already in that notation (":R", ":1") is kept. Unquoted: blank.
void Read_Cif_HM(std::span<const std::string> lines, int& first, int last, std::string& symbol);
void Read_Cif_Hall(std::span<const std::string> lines, int& first, int last, std::string& symbol);
// Quoted operator texts of the symop loop, at most operators.size() stored.
// A blank line ends the loop and leaves first on the line after it.
void Read_Cif_Symmetry(std::span<const std::string> lines, int& first, int last, int& count,
                       std::span<std::string> operators);
// Species of the quoted "_chemical_formula_sum": at most 15 and at most
// symbols.size() are stored (count says how many).
void Read_Cif_Formula_Sum(std::span<const std::string> lines, int& first, int last, int& count,
                          std::span<std::string> symbols,
                          std::optional<std::span<float>> counts = std::nullopt);

// The rewrite of Read_Cif_HM on an unquoted symbol (exposed for the
// structure reader and tests).
std::string Rewrite_Cif_HM_Suffix(std::string_view symbol);
// The text strictly between the first and last apostrophe, or else between
// the first and last double quote; nullopt when neither pair exists.
std::optional<std::string> Cif_Quoted_Text(std::string_view value);

}  // namespace kestrel::formats
