// SPDX-License-Identifier: GPL-3.0-or-later
// Radialsum's pair kinds and scattering weights (one table per pattern and
// phase), its chemical formula parser, and the module of small text, number
// and pair-code utilities that lib/core does not provide. Depends on the job
// records (pdf_records.hpp), lib/tables' element look-ups and lib/core.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/views.hpp"
#include "kestrel/crystal/adp.hpp"
#include "pdf_records.hpp"

namespace kestrel::radialsum {

// ---- Pair kinds -----------------------------------------------------------
// The pair kinds of one phase seen by one pattern. Kinds and atoms are
// numbered from 1 as in the listings; kind k is at [k - 1].
//
// A phase whose pairs can be listed has one kind per unordered pair of its
// atoms. A phase whose pairs the pair codes cannot name (more than 1023
// atoms in either list, or more kinds than the codes hold) has one kind per
// unordered pair of its scattering species (elements): the weights are per
// element, so both give the same G(r), and the per-atom table of such a
// phase (n (n + 1) / 2 kinds, 200 million for 20,000 atoms) would serve only
// a listing that cannot be written.
struct Pair_Kind_Table {
    std::vector<std::string> label;            // "Fe1-O2" (or "Fe-O" by species), 20 characters
    std::vector<float> amp;                    // w_i w_j / <b>^2
    core::Matrix<int> kind_of;                 // kind_of(a - 1, b - 1) of classes a, b; 0: no kind
    std::vector<crystal::Tensor6> u_pair;      // per kind; filled by the update operations
    std::vector<std::array<float, 2>> b_pair;  // per kind: w_i, w_j
    // Empty: every atom is its own class (kinds of atom pairs). Otherwise
    // the 1-based species class of each atom (kinds of species pairs).
    std::vector<int> class_of;

    bool By_Species() const noexcept { return !class_of.empty(); }
    // The number of atoms the table gives kinds for.
    int Atom_Count() const noexcept {
        return By_Species() ? static_cast<int>(class_of.size()) : kind_of.rows();
    }
    // The kind of atoms i and j (1-based); 0 outside the table.
    int Kind_Of(int i, int j) const noexcept {
        if (i < 1 || j < 1 || i > Atom_Count() || j > Atom_Count()) return 0;
        if (By_Species()) {
            i = class_of[static_cast<std::size_t>(i - 1)];
            j = class_of[static_cast<std::size_t>(j - 1)];
        }
        if (i < 1 || j < 1 || i > kind_of.rows() || j > kind_of.cols()) return 0;
        return kind_of(i - 1, j - 1);
    }
};

// How Set_Pdf_Radiation builds the kinds of a phase: by atom pairs when its
// pairs can be listed and by species pairs otherwise, or one way for every
// phase (the same model gives the same G(r) either way).
enum class Pair_Kind_Choice { automatic, atom_pairs, species_pairs };

// The (pattern, phase) tables of the job: table(p, f), both from 1.
struct Pair_Kind_Tables {
    int Num_Patterns = 0;
    int Num_Phases = 0;
    std::vector<Pair_Kind_Table> tables;  // (p - 1) + Num_Patterns (f - 1)
    Pair_Kind_Table& table(int p, int f) {
        return tables.at(static_cast<std::size_t>((p - 1) + Num_Patterns * (f - 1)));
    }
    const Pair_Kind_Table& table(int p, int f) const {
        return tables.at(static_cast<std::size_t>((p - 1) + Num_Patterns * (f - 1)));
    }
};
Pair_Kind_Tables& pair_kind_tables() noexcept;

// The scattering weight of one atom: its atomic number for radiation 0
// (X-rays), its neutron coherent scattering length for radiation 1. False
// when the element table does not know the symbol (weight 0) or the
// radiation is neither.
bool Atom_Scattering_Weight(int radiation, std::string_view chem_symbol, float& weight);

// Builds the tables of every pattern and phase of pdf_job() (replacing
// earlier ones). An atom whose element the table does not know weighs 0 and
// gets the console warning " => Warning! Atom <label> (<symbol>): element
// not in the table, scattering weight 0". False, with message set for the
// main program's abort, for a radiation code other than 0 and 1 ("Don't
// understand the radiation type"), a mean scattering power that is 0 or not
// finite, or a b_mean without an entry for the pattern (the tables built
// before stay); and, before any table is built, tables larger than the
// memory available (Available_Memory_Bytes), the message saying how much
// they need and how much is missing. The kinds of a phase are those of its
// atom pairs or of its species pairs as choice says (automatic: atom pairs
// when Pair_Codes_Hold for the phase).
bool Set_Pdf_Radiation(std::string& message, Pair_Kind_Choice choice = Pair_Kind_Choice::automatic);

// Whether the pair codes can name the pairs of a phase of n atoms and
// n_super super-cell atoms with kinds of atom pairs (the translations are
// checked by the calculation).
bool Pair_Codes_Hold(int n, int n_super) noexcept;

// ---- Chemical formula -------------------------------------------------------
// Element symbols with amounts and one level of bracketed groups with a
// multiplier ("Ca3(PO4)2"). Symbols are stored as read (a capital and a
// lower-case letter, or one character and a blank); "FE2O3" gives F, E and O.
// The lists' capacity N is the smaller of their sizes. True when the formula
// was read; then the lists hold the species from position 1 and the counts
// (when asked for) the species and the distinct symbols. False, with the
// lists and counts untouched, a console line and message (when given) set,
// when the formula holds more pieces or more species than N
// (" Formula is too long! Limited to N elements"), or a multiplier or an
// amount that is not a number.
bool Parse_Chemical_Formula(std::string_view formula, std::span<std::string> symbols,
                            std::span<float> amounts, int* species_count = nullptr,
                            int* distinct_count = nullptr, std::string* message = nullptr);

// One formula group without brackets, from the left of text, into the lists
// from position 1; at most N species: the rest that did not fit stays in
// text (blank when all fitted). An amount before any symbol, or one that does
// not read, is dropped. species_count receives the number filled.
void Split_Formula_Group(std::string& text, std::span<std::string> symbols,
                         std::span<float> amounts, int& species_count);

// ---- Text, number and pair-code utilities -------------------------------------
// Texts keep their length (their size): the end is filled with blanks.

// Leading blanks removed, each run of blanks and tabs one blank, the control
// characters 0-8 and 10-31 dropped; from column 1.
void Squeeze_Blanks(std::string& text);
// Every character with a code 0 to 32 removed; the rest from column 1.
void Drop_Whitespace(std::string& text);
// Only the letters A-Z and a-z, from column 1.
void Keep_Letters(std::string& text);
// Leading blanks removed; a backslash makes the next character ordinary and
// is dropped (a backslash at the end too).
void Remove_Backslashes(std::string& text);
// n > 0 right with blanks in front, n < 0 left with blanks at the end.
void Shift_Text(std::string& text, int n);
// The trimmed insertion put in at column p (1-based); what stood there moves
// right, characters pushed past the end are lost. p outside 1..length + 1:
// no change.
void Insert_Text(std::string& text, std::string_view insertion, int p);
// The first occurrence of the whole substring (trailing blanks included)
// loses the substring's trimmed length of characters; no change when it does
// not occur or is blank.
void Remove_First_Substring(std::string& text, std::string_view substring);
// The same until the substring no longer occurs.
void Remove_All_Substrings(std::string& text, std::string_view substring);

// Case changed outside texts quoted by '"' or "'"; the result has the
// trimmed length of the argument.
std::string Upper_Unquoted(std::string_view text);
std::string Lower_Unquoted(std::string_view text);

// Cuts text (squeezed first) at the first character of delimiters outside
// backslash escapes (the escapes stay in the field): field receives what
// stood before (at its own length), text keeps what follows without leading
// blanks, separator (when given) the delimiter met. A blank delimiter
// followed by another delimiter counts as that other one. A blank text
// leaves field unchanged.
void Split_At_Delimiter(std::string& text, std::string_view delimiters, std::string& field,
                        char* separator = nullptr);
// The fields of text between delimiters (text unchanged), each without its
// backslash escapes; count is the number of fields found, of which at most
// fields.size() are stored.
void Parse_Delimited_Fields(std::string_view text, std::string_view delimiters,
                            std::span<std::string> fields, int& count);
// The 1-based position of the bracket matching the one at p (1-based), for
// (), [], {} and <>; match unchanged (and a console line) when p holds no
// bracket or none matches.
void Find_Matching_Bracket(std::string_view text, int p, int& match);

// Number readers: status 0 read, 3 an "E" or "e" without a final digit,
// 15 a value beyond the target type, otherwise the free-form read's status.
void Read_Number_R8(std::string_view text, double& value, int& status);
void Read_Number_R4(std::string_view text, float& value, int& status);
void Read_Number_I8(std::string_view text, std::int64_t& value, int& status);
void Read_Number_I4(std::string_view text, int& value, int& status);

// The value under "(" + format + ")", left-adjusted into text (its length);
// an invalid format or a wrong kind leaves text blank.
void Format_Number_R8(double value, std::string& text, std::string_view format);
void Format_Number_R4(float value, std::string& text, std::string_view format);
void Format_Number_I8(std::int64_t value, std::string& text, std::string_view format);
void Format_Number_I4(int value, std::string& text, std::string_view format);
// One line " name = value" (the value formatted, trailing zeros trimmed).
void Write_Named_Value_R8(int unit, std::string_view name, double value, std::string_view format);
void Write_Named_Value_R4(int unit, std::string_view name, float value, std::string_view format);
void Write_Named_Value_I8(int unit, std::string_view name, std::int64_t value,
                          std::string_view format);
void Write_Named_Value_I4(int unit, std::string_view name, int value, std::string_view format);
// 1.2500 -> 1.25, 3.000 -> 3.0, 1.5000E+02 -> 1.5E+02; no "." no change.
void Trim_Trailing_Zeros(std::string& text);
// The next line of a unit that carries data: leading blanks removed, "!"
// lines skipped, a later "!" and what follows cut. status: the read's status.
void Read_Data_Line(int unit, std::string& line, int& status);

constexpr bool Is_Letter_Char(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool Is_Digit_Char(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Every code unpacked: row i of the n x 4 matrix holds the four fields of
// codes[i] (super-cell atom, asymmetric-unit atom, translation, kind or
// count).
core::Matrix<int> Unpack_Pair_Codes(std::span<const std::int64_t> codes);

}  // namespace kestrel::radialsum
