// SPDX-License-Identifier: GPL-3.0-or-later
// Crystal structures from SHELX instruction (.ins) and result (.res) files:
// one reader per instruction (TITL, CELL/ZERR, LATT, SYMM, SFAC/UNIT, FVAR),
// the atom reader and the whole-structure reader. Depends on lib/core's
// keyword searches, lib/symmetry (Set_SpaceGroup, Position_Orbit), lib/crystal
// (cells, atom lists, displacement conversions) and the formats error state.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::formats {

// Room of the readers' working storage.
inline constexpr int Shx_Max_Generators = 192;  // SYMM texts plus inversion and centrings
inline constexpr int Shx_Max_Symm = Shx_Max_Generators - 4;
inline constexpr int Shx_Max_Symbols = 15;
inline constexpr int Shx_Max_Free_Variables = 10;
inline constexpr int Shx_Max_Line_Numbers = 15;

// Lines are 0-based indices into lines; position is where the next keyword
// search starts and moves to the line where the keyword was found; last is
// the last line searched (cut to the lines held). An instruction is a line's
// first word, in any case (a word of a TITL or REM line is none); blank lines
// and lines beginning with "!" are passed over. Instructions are therefore
// seen only in the order TITL, CELL, ZERR, LATT, SYMM, SFAC, UNIT, FVAR, atoms.
//
// The readers never clear the format error state (the caller does). They set
// it only for what they cannot hold or place, with the 1-based line number:
//   " More than 15 symbols on the SFAC line <n>"  (the first 15 are kept)
//   " More than <room> SYMM lines from line <n>"   (the first <room> are kept)
//   " Atom <name> on line <n>: SFAC number <k> is not in 1 to <count>"
//     (the atom is not taken; the first such line is named)
// Every other missing or malformed instruction gives its default silently;
// the whole-structure reader refuses an instruction whose numbers do not
// read, naming the line and the value.

// A line as SHELX reads it: a tab is a blank, "!" starts a comment that runs
// to the end of the line (cut to blanks). The keyword readers below take the
// lines as given; the atom and structure readers read every line so.
std::string Shx_Reading_Line(std::string_view line);
std::vector<std::string> Shx_Reading_Lines(std::span<const std::string> lines);

// The text after TITL, cut or padded to title's length; blank without TITL.
void Read_Shx_Title(std::span<const std::string> lines, int& position, int last,
                    std::string& title);

// CELL with exactly seven numbers: wavelength and the six parameters; then
// ZERR from there with exactly seven numbers: Z and the six deviations.
// Everything given is zeroed first; what is not found stays zero.
void Read_Shx_Cell(std::span<const std::string> lines, int& position, int last,
                   std::array<float, 6>& cell, std::array<float, 6>* sigmas = nullptr,
                   float* wavelength = nullptr, int* z = nullptr);

// The LATT code; 1 without a LATT line holding exactly one number.
void Read_Shx_Latt(std::span<const std::string> lines, int& position, int last, int& latt);

// The texts of the SYMM lines, each cut or padded to its element's length;
// position ends on the line after the last SYMM line (unchanged without one).
void Read_Shx_Symm(std::span<const std::string> lines, int& position, int last, int& count,
                   std::span<std::string> operators);

// The words of the first SFAC line (cut or padded to each element's length)
// and, when units is given, the numbers of the UNIT line after it, zero
// beyond their count.
void Read_Shx_Content(std::span<const std::string> lines, int& position, int last, int& count,
                      std::span<std::string> symbols,
                      std::optional<std::span<float>> units = std::nullopt);

// The FVAR values: count 1 and every value 1.0 without FVAR; otherwise count
// the number of values and the values, zero beyond it (at most 15 read).
void Read_Shx_Fvar(std::span<const std::string> lines, int& position, int last, int& count,
                   std::span<float> free_variables);

// Atoms from lines[first..last]. A line ending in "=" is joined with the next
// one before it is classified. By its number of words (at most 15 of the
// first 80 characters of each line): 5 name, SFAC number, x, y, z (SHELX's
// occupation factor 11 and U 0.05 taken, said in the format notes); 6 with
// occupancy (U 0.05, said); 7 or 8 with Uiso (the 8th, a peak height, is not read); 12 with
// U11 U22 U33 U23 U13 U12 (anisotropic). All words but the name must be
// numbers; other lines are passed over. Coordinates of 10 or more lose 10;
// occupancies beyond +-10 are decoded with the free variables; a negative
// Uiso of magnitude 0.5 to 5 rides on the nearest preceding non-hydrogen atom.
// Displacement kind "u_ij"; Ueq and B (78.95683 Ueq) of anisotropic and riding
// atoms are set. symbols are the SFAC symbols; an atom's SFAC number must name
// a non-blank one.
void Read_Shx_Atoms(std::span<const std::string> lines, int first, int last, int fvar_count,
                    std::span<const float> free_variables, std::span<const std::string> symbols,
                    const crystal::Crystal_Cell& cell, crystal::Atom_List& atoms);

// The whole structure of line_count lines: cell (frame letter "A" when none
// is given), space group from the SYMM texts, the inversion when LATT is
// positive and the centrings of |LATT|, and the atoms after the furthest
// instruction found (the FVAR line as a rule), with their multiplicities,
// B and, for anisotropic atoms, betas (kind "beta"). A line before END that
// begins with a word that is no SHELX instruction (SHELXL's and SHELXS's, also
// those not read here) and is no atom is named in a format note ("Line <n>:
// "<word>" is no SHELX instruction and the line is no atom: it is passed
// over"); the read goes on.
void Read_Structure_Shx(std::span<const std::string> lines, int line_count,
                        crystal::Crystal_Cell& cell, symmetry::Space_Group_Data& group,
                        crystal::Atom_List& atoms,
                        std::optional<std::string_view> frame = std::nullopt);

}  // namespace kestrel::formats
