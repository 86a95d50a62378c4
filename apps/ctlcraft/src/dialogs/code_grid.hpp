// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement-code helpers that every parameter grid of the editor shares:
// the display status of a code and its colour, the split and join of codes,
// the codes of the job that share a parameter number, the refine check boxes
// and their clicks, the lists of refined-parameter names and the texts of
// constraint relations. The job's code arrays are read, never written.
// Depends on the engine (job records, naming routines) and gui (grid cells).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/engine/job/state.hpp"
#include "kestrel/gui/core.hpp"

namespace kestrel::ctlcraft {

// Codes are compared with this tolerance (0 fixed, 1 refined unnumbered).
inline constexpr float Code_Tolerance = 0.001f;

// The three status words of a code (5 characters each).
inline constexpr std::string_view Status_Fixed = "fixed";
inline constexpr std::string_view Status_Refined = "refin";
inline constexpr std::string_view Status_Coded = "refco";

// The text colour of a value cell by its status; the background stays the
// grid's own.
inline constexpr gui::Colour Colour_Coded{255, 0, 0};
inline constexpr gui::Colour Colour_Refined{0, 0, 255};
inline constexpr gui::Colour Colour_Fixed{0, 0, 0};

// ---- The code rules -------------------------------------------------------------

// The parameter number of a code being judged or split: nint(|c|) div 10,
// nint rounding half away from zero (29.6 gives 3).
int Code_Rounded_Number(float code) noexcept;
// The parameter number of a code being counted among the sharers: the whole
// part of |c| / 10, divided in single precision (29.6 gives 2).
int Code_Truncated_Number(float code) noexcept;

// n = nint(|c|) div 10; m = c - 10 trunc(c / 10), the remainder with the
// sign of c (-21.5 gives 2 and -1.5).
void Split_Refinement_Code(float code, int& n, float& m) noexcept;
// s (10 n + |m|), s = -1 when m < 0, else +1.
float Join_Refinement_Code(int n, float m) noexcept;

// ---- The sharers of a parameter number ------------------------------------------

// The four code families of the job, by their two-character keys.
enum class Code_Family { Pattern, Atom, Phase, Vector };
// The family of a key ("gl", "xl", "pa", "nv", compared on 2 characters).
std::optional<Code_Family> Code_Family_Of_Key(std::string_view key) noexcept;

// Every code of a family in the walk order of the name lists: "gl" per
// pattern slots 1-300; "xl" per phase, per atom (numbered through all
// phases), slots 1-64; "pa" per pattern, per phase, slots 1-1800; "nv" per
// phase, per vector, components 1-3. Patterns are the job's NPATT (at most
// the slots built), phases its Nph, atoms its Nat of each phase.
std::vector<float> Family_Codes(const engine::Engine_State& job, Code_Family family);

// How many codes of the whole job carry each parameter number, counted by
// truncation (Code_Truncated_Number); number 0 is not counted. Made once
// per grid fill, so that judging a cell does not walk the job again.
class Code_Sharer_Counts {
public:
    Code_Sharer_Counts() = default;
    explicit Code_Sharer_Counts(const engine::Engine_State& job);
    // The codes that carry number n (0 for n below 1 or never met).
    int count(int n) const noexcept;

private:
    std::vector<int> counts_;  // [n]
};

// The status word of a code: "fixed" for |c| <= 0.001; "refin" for |c|
// within 0.001 of 1, for a rounded number 0, or for a number carried by
// fewer than 2 codes of the job; "refco" otherwise.
std::string Code_Status(const Code_Sharer_Counts& sharers, float code);
std::string Code_Status(const engine::Engine_State& job, float code);

// The number of other codes of the job with the code's parameter number
// (the count minus the code itself); -1 when the number is 0.
int Count_Code_Sharers(const Code_Sharer_Counts& sharers, float code) noexcept;
int Count_Code_Sharers(const engine::Engine_State& job, float code);

// The status a value shown by its code alone gets: "fixed" for |c| < 0.001,
// else "refin" (never "refco").
std::string Status_By_Code_Alone(float code);

// The text colour of a status (compared on its first 5 characters); none
// for another word, which leaves the cell's colour as it is.
std::optional<gui::Colour> Status_Colour(std::string_view status) noexcept;

// ---- Value cells and refine check boxes -----------------------------------------

// What one value cell of a grid receives: the value under the display
// format, the text colour (none: unchanged), and the refine check box of
// the next column (none: not touched).
struct Grid_Value_Put {
    int column = 0, row = 0;
    double value = 0.0;
    std::string format;
    std::optional<gui::Colour> colour;
    std::optional<bool> check_box;  // the box at (column + 1, row)
};

// The put of a value with its status: the status's colour, the value, and
// the check box on unless the status is "fixed" (with_box false: the box is
// left alone, the coloured put).
Grid_Value_Put Refinable_Value_Put(int column, int row, double value, std::string_view status,
                                   std::string_view format, bool with_box = true);

// The code a refine check box gives back: 0 when off; 1 when on over a code
// below 0.001 in magnitude; the code itself when on over a non-zero code.
float Refine_Flag_Code(bool checked, float code) noexcept;

// One cell of a grid, 1-based.
struct Grid_Cell {
    int column = 0, row = 0;
    bool operator==(const Grid_Cell&) const = default;
};

// The check box a grid's field change clicked: the cell entered when the
// event stayed in one cell and its column is a multiple of the group width
// (the check-box columns); none otherwise.
std::optional<Grid_Cell> Toggled_Check_Box(int group_width, Grid_Cell left, Grid_Cell entered) noexcept;

// The shared scratch of the grid clicks and the refined-name lists.
struct Code_Grid_State {
    float Grid_Scratch_Code = 0.0f;
    float Grid_Scratch_Value = 0.0f;
    std::string Grid_Scratch_Status;
    // Per family (the order of Code_Family): the names and whether a list exists.
    std::vector<std::string> Refined_Names[4];
    int Refined_Name_Count[4] = {0, 0, 0, 0};
    bool List_Built[4] = {false, false, false, false};
};
Code_Grid_State& code_grid_state();

// The click on a check box as the toggle answers it: the box's state
// turns the scratch code into 0 or 1 (Refine_Flag_Code), value_read is the
// value cell on its left (none: it does not read as a real, and nothing
// changes); the answer is the put of that value cell with the scratch
// code's status, which also rewrites the clicked box. Sets the scratch.
std::optional<Grid_Value_Put> Toggle_Refinement_Put(Grid_Cell box, bool box_on, std::optional<double> value_read,
                                                    std::string_view format);

// ---- The grid calls ---------------------------------------------------------------
// Thin wrappers over the GUI layer's grid cells of the current dialog. The
// text colour of the put is not yet given to the grid (the layer has no
// cell colour call yet): the pure routines above say which it is.

void Grid_Put_Refinable_Value(int grid, int column, int row, double value, std::string_view status,
                              std::string_view format);
void Grid_Put_Coloured_Value(int grid, int column, int row, double value, std::string_view status,
                             std::string_view format);
void Grid_Put_Value_By_Code(int grid, int column, int row, double value, float code, std::string_view format);
// Updates code from the check box at (column, row).
void Grid_Get_Refine_Flag(int grid, int column, int row, float& code);
// A grid's field change with the cell left and the cell entered.
void Grid_Toggle_Refinement(int grid, int group_width, std::string_view format, Grid_Cell left, Grid_Cell entered);

// ---- Refined-name lists ---------------------------------------------------------

// The names (engine naming routines, 20 characters at most) of every code of
// a family whose rounded number is not 0, in the family's walk order.
std::vector<std::string> Refined_Names(const engine::Engine_State& job, Code_Family family);
// Builds the list of a kind key into the module state (another key does
// nothing); a kind without refined codes gets count 0 and no list.
void Build_Refined_Name_List(const engine::Engine_State& job, std::string_view kind);
void Free_Refined_Name_Lists();

// ---- Constraint relation texts --------------------------------------------------

// A relation head: the parameter name in the first 29 characters, "Factor:"
// (with a blank after it when blank_after), the factor in F12.4, trailing
// blanks dropped.
std::string Relation_Head_Text(std::string_view name, float factor, bool blank_after = false);
// A member: the same with the name in the first 27 characters.
std::string Relation_Member_Text(std::string_view name, float factor, bool blank_after = false);
// The parameter name of a relation text: its text before "Factor:", trailing
// blanks dropped (the whole text without trailing blanks when none).
std::string Relation_Text_Name(std::string_view text);

}  // namespace kestrel::ctlcraft
