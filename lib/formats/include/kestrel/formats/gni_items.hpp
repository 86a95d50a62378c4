// SPDX-License-Identifier: GPL-3.0-or-later
// Readers of single items of the general input file (gni): the CELL, WAVE,
// RNGSL, SPGR/SPACEG/SUBG and TRANS keywords of a range of lines, the ATOM line
// with its U_IJ, B_IJ or BETA line, and all atom lines of a range.
// Depends on lib/core (keyword search, number readers), lib/crystal (cells,
// atom records) and the formats error state.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/core/views.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::formats {

// Line numbers of the range readers are 1-based, as in the file: line k is
// lines[k - 1]. A range is first_line..last_line, both included, cut to the
// lines held; the range readers never change them.
//
// Every reader clears the format error on entry (the two atom-list readers
// through each atom line they read) and sets it on failure. A range reader's
// message is the item's own text followed by where it failed: " (line K)",
// or " (no CELL line in lines A to B)" when the keyword is missing. The
// single-line readers (Read_Cell_Keyword, Read_Atom_Line, Read_Uval_Line) set
// their texts alone, since they do not know the line's number.
//
// Numbers are read word by word; the first word that is not a number ends the
// reading. A word whose value (or uncertainty) over- or underflows to a
// non-finite real, and a word without a digit such as "." among the values
// with uncertainties, are not numbers. Every number of a line is counted,
// however many the reader keeps, so that a reader that wants exactly six
// refuses a seventh.

// The atoms of Read_Gni_Atoms_Short. The caller sizes Labels, Tags and the
// columns of Values (one per atom) with Allocate_Light_Atom_List; Values has
// as many rows per atom as the caller wants, filled x, y, z, then the
// uncertainties of x, y, z (rows past the sixth are 0).
struct Light_Atom_List {
    int Count = 0;
    std::vector<std::string> Labels;  // 12 characters each
    std::vector<int> Tags;
    core::Matrix<float> Values;  // (value, atom)
};

void Allocate_Light_Atom_List(int atoms, int values_per_atom, Light_Atom_List& list);

// First word CELL (its first four letters, any case; removed from line), then
// exactly six numbers: a, b, c, alpha, beta, gamma. Errors:
// " Error reading the CELL keyword", " Error reading the Cell Parameters".
void Read_Cell_Keyword(std::string& line, std::array<float, 6>& cell_parameters);

// The six numbers after "cell" (anywhere in the first line that holds it).
// Not exactly six: " Bad Cell Parameters...", cell_parameters unchanged.
// Values with uncertainties in parentheses are not numbers here.
void Read_Gni_Cell(std::span<const std::string> lines, int first_line, int last_line,
                   std::array<float, 6>& cell_parameters);

// The six values with uncertainties after "cell", built into a cell in the
// Cartesian frame of the letter ("A" when absent) with the six uncertainties.
// Not exactly six values, or parameters that span no cell: " Bad Cell
// Parameters..." (the cell builder's reason added), cell unchanged.
void Read_Gni_Crystal_Cell(std::span<const std::string> lines, int first_line, int last_line,
                           crystal::Crystal_Cell& cell,
                           std::optional<std::string_view> frame = std::nullopt);
void Read_Gni_Cell_Sigma(std::span<const std::string> lines, int first_line, int last_line,
                         crystal::Crystal_Cell& cell);

// WAVE: no line gives 1.54056 twice and ratio 0; one number v gives v twice
// and 0; two give them and 0.5; three (or more: the first three) give all
// three. Never fails.
void Read_Gni_Wavelength(std::span<const std::string> lines, int first_line, int last_line,
                         float& lambda1, float& lambda2, float& ratio);

// RNGSL: none gives 0 and 1; one value v gives 0 and v; two (or more: the
// first two) give them. Never fails.
void Read_Gni_Sintl_Range(std::span<const std::string> lines, int first_line, int last_line,
                          float& stl_min, float& stl_max);

// The text after "spgr" ("subg" when subgroup is true), or else after
// "spaceg", as written, left-adjusted, cut to symbol's declared length (20
// when symbol is empty). Neither: " Problems reading the Space Group
// symbol/number". found_line, when given, receives the line of the text (0
// when there is none).
void Read_Gni_Space_Group(std::span<const std::string> lines, int first_line, int last_line,
                          std::string& symbol, bool subgroup = false, int* found_line = nullptr);

// TRANS with twelve numbers (the matrix by rows, then the origin shift), or a
// setting text such as "a-b,a+b,c;1/2,0,0" (lines beginning "#" skipped as
// well as "!"). Errors: " Bad matrix/origin setting..." (no text), " Bad
// matrix/origin setting in string: <text> -> <reason>".
void Read_Gni_Transformation(std::span<const std::string> lines, int first_line, int last_line,
                             core::Mat3<float>& matrix, core::Vec3<float>& origin);

// ATOM label species x y z [Biso [occupancy [moment [charge]]]] [# info]; the
// first three words are removed from line. Label and species are cut to five
// characters; a charge below 1e-5 in size comes from the species word (Fe3+,
// O2-, Fe+3, Cl-1). Errors: " Error reading the ATOM keyword", "Error
// reading parameters of atom:" (no number) and "Error reading Coordinates of
// atom:" (one or two), each followed by the 20-character label. A value left
// out keeps its default; one written that does not read is refused: "Error
// reading the Biso 'abc' of atom:Ti1" (occupancy, magnetic moment, charge, or
// value K beyond the seventh). The text after "#" or "!" holds no values.
void Read_Atom_Line(std::string& line, crystal::Atom_Record& atom);

// The six values after the first word of line into atom's anisotropic
// parameters (11, 22, 33, 12, 13, 23) with their uncertainties, kind
// ("u_ij", "b_ij" or "beta") stored and the displacement type "aniso". Not
// exactly six: "  Error reading the anisotropic thermal parameters of atom:"
// and the label; the parameters stay, the kind is already stored.
void Read_Uval_Line(std::string_view line, crystal::Atom_Record& atom, std::string_view kind);

// Every line of the range that begins with ATOM in column 1, with the U_IJ,
// B_IJ or BETA line right after it, into list (already allocated: its Atoms
// give the room). A failing atom line or anisotropic line stops the reading
// with its message and " (line K)": a structure without that atom would be
// another structure. An atom line beyond the room is refused: "More ATOM
// lines than the N atoms allocated (line K)", reading stops. Num_Atoms
// becomes the number stored before the stop. Values are stored as read.
void Read_Gni_Atoms(std::span<const std::string> lines, int first_line, int last_line,
                    crystal::Atom_List& list);

// As Read_Gni_Atoms without the anisotropic lines, into a light list.
void Read_Gni_Atoms_Short(std::span<const std::string> lines, int first_line, int last_line,
                          Light_Atom_List& list);

// ---- Helpers the gni readers share ------------------------------------------

// " (line K)".
std::string at_line(int line_number);
// " (no <keyword> line in lines A to B)" for the range cut to the held lines,
// or " (no <keyword> line: the range holds no lines)".
std::string missing_line(std::string_view keyword, int first_line, int last_line,
                         std::size_t held);
// Appends where to the format error's message when the flag is set.
void append_to_format_error(std::string_view where);

// How many numbers a text held before its first unreadable word (count), and
// whether every word was read (complete). The values past the room given are
// counted, not stored; the stored ones are zero beyond the count.
struct Counted_Numbers {
    int count = 0;
    bool complete = true;
};
// Plain numbers as GETNUM reads them.
Counted_Numbers read_plain_numbers(std::string_view text, std::span<float> values);
// Values with optional uncertainties, 1.234(5), as Read_Values_With_Sigma
// reads them.
Counted_Numbers read_sigma_values(std::string_view text, std::span<float> values,
                                  std::span<float> sigmas);

}  // namespace kestrel::formats
