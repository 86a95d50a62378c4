// SPDX-License-Identifier: GPL-3.0-or-later
// The Laue-class coefficient grids. A model's coefficients are read from the
// engine's coefficient lines, so that a grid's headings and the slots its
// cells fill are those the control file is written and read with.
#include "parameters/coefficient_grids.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "kestrel/engine/control_writer/coefficient_labels.hpp"
#include "kestrel/symmetry/point_groups.hpp"

namespace kestrel::ctlcraft {

namespace {

std::vector<Grid_Coefficient> coefficients(std::span<const engine::Coefficient_Line> lines) {
    std::vector<Grid_Coefficient> out;
    for (const engine::Coefficient_Line& line : lines)
        for (std::size_t k = 0; k < line.Labels.size(); ++k)
            out.push_back({line.Labels[k], line.First_Slot + static_cast<int>(k)});
    return out;
}

// At least four pairs: a class with fewer coefficients keeps the spare
// pairs of the grid, blank and read-only.
int padded_columns(std::size_t count) { return count == 0 ? 0 : 2 * std::max<int>(4, static_cast<int>(count)); }

// A Laue class of the strain and shift lists: the list's text, lib/symmetry's
// symbol of the class, and the monoclinic class with its unique axis c
// (whose code is the negative one).
struct Laue_Entry {
    const char* text;
    const char* symbol;
    bool unique_c;
};

constexpr std::array<Laue_Entry, 15> Shift_Entries{{
    {"-1", "-1", false},      {"1 2/m 1", "2/m", false}, {"1 1 2/m", "2/m", true}, {"mmm", "mmm", false},
    {"4/m", "4/m", false},    {"4/mmm", "4/mmm", false}, {"-3R", "-3 R", false},   {"-3mR", "-3m R", false},
    {"-3H", "-3", false},     {"-3m1", "-3m1", false},   {"-31m", "-31m", false},  {"6/m", "6/m", false},
    {"6/mmm", "6/mmm", false}, {"m3", "m3", false},      {"m3m", "m3m", false},
}};

// The quartic list names the hexagonal -3 class "-3" and ends in a blank entry.
const char* quartic_text(std::size_t i) { return i == 8 ? "-3" : Shift_Entries[i].text; }

// The Laue number of entry i (1..14), the strain code's magnitude.
int laue_number(std::size_t i) { return symmetry::Laue_Index_From_Text(Shift_Entries[i].symbol); }

int signed_laue(std::size_t i) { return Shift_Entries[i].unique_c ? -laue_number(i) : laue_number(i); }

// The spherical-harmonic list and its codes: "m3m", "6/mmm" and "4/mmm" share
// the code of the class before them.
constexpr std::array<const char*, 12> Harmonic_Texts{"-1",  "2/m", "-3mH", "m3",  "m3m", "mmm",
                                                     "6/m", "6/mmm", "-3H", "4/m", "4/mmm", ""};
constexpr std::array<int, 11> Harmonic_Codes{22, 15, 16, 17, 17, 18, 19, 19, 20, 21, 21};

constexpr const char* Coefficient_Format = "(F14.5)";
constexpr const char* Shift_Format = "(F12.5)";
constexpr int Value_Width = 50, Box_Width = 12;

// Gives grid the columns of code (count from the template when its count
// differs), heads the value columns with the coefficients' labels and the
// spare pairs with one blank, and makes the spare pairs read-only and the
// others editable (a later class that uses them again finds them open).
void set_grid(int grid, const std::vector<Grid_Coefficient>& c, int columns, int template_pairs,
              std::string_view format) {
    if (c.empty()) return;
    std::vector<gui::Grid_Column> kinds = Coefficient_Pairs(template_pairs, format);
    if (static_cast<int>(gui::Grid_Columns(grid).size()) != columns) {
        kinds.resize(static_cast<std::size_t>(columns));
        gui::WGridColumns(grid, kinds);
    }
    for (int j = 1; 2 * j <= columns; ++j) {
        const bool spare = j > static_cast<int>(c.size());
        gui::WGridLabelColumn(grid, 2 * j - 1, spare ? " " : c[static_cast<std::size_t>(j - 1)].label);
        const gui::Cell_State state = spare ? gui::Cell_State::Read_Only : gui::Cell_State::Enabled;
        gui::WGridStateCell(grid, 2 * j - 1, 1, state);
        gui::WGridStateCell(grid, 2 * j, 1, state);
    }
}

}  // namespace

std::vector<Grid_Coefficient> Quartic_Strain_Coefficients(int code) {
    return coefficients(engine::Quartic_Strain_Lines(code));
}
std::vector<Grid_Coefficient> Harmonic_Size_Coefficients(int code) {
    // Size-Model 15 to 22 only: the engine also takes the negative ones.
    return code >= 15 && code <= 22 ? coefficients(engine::Harmonic_Size_Lines(code)) : std::vector<Grid_Coefficient>{};
}
std::vector<Grid_Coefficient> Shift_Coefficients(int code) { return coefficients(engine::Shift_Coefficient_Lines(code)); }

int Quartic_Strain_Columns(int code) { return padded_columns(Quartic_Strain_Coefficients(code).size()); }
int Harmonic_Size_Columns(int code) { return 2 * static_cast<int>(Harmonic_Size_Coefficients(code).size()); }
int Shift_Coefficient_Columns(int code) { return padded_columns(Shift_Coefficients(code).size()); }

const std::vector<std::string>& Quartic_Laue_Items() {
    static const std::vector<std::string> items = [] {
        std::vector<std::string> v;
        for (std::size_t i = 0; i < Shift_Entries.size(); ++i) v.emplace_back(quartic_text(i));
        v.emplace_back("");
        return v;
    }();
    return items;
}

const std::vector<std::string>& Harmonic_Laue_Items() {
    static const std::vector<std::string> items(Harmonic_Texts.begin(), Harmonic_Texts.end());
    return items;
}

const std::vector<std::string>& Shift_Laue_Items() {
    static const std::vector<std::string> items = [] {
        std::vector<std::string> v;
        for (const Laue_Entry& e : Shift_Entries) v.emplace_back(e.text);
        return v;
    }();
    return items;
}

int Quartic_Code_Of_Entry(int entry) {
    if (entry < 1 || entry > static_cast<int>(Shift_Entries.size())) return 0;
    return signed_laue(static_cast<std::size_t>(entry - 1));
}

int Quartic_Entry_Of_Code(int code) {
    for (int e = 1; e <= static_cast<int>(Shift_Entries.size()); ++e)
        if (code != 0 && Quartic_Code_Of_Entry(e) == code) return e;
    return 0;
}

int Harmonic_Code_Of_Entry(int entry) {
    if (entry < 1 || entry > static_cast<int>(Harmonic_Codes.size())) return 0;
    return Harmonic_Codes[static_cast<std::size_t>(entry - 1)];
}

int Harmonic_Entry_Of_Code(int code) {
    for (int e = 1; e <= static_cast<int>(Harmonic_Codes.size()); ++e)
        if (Harmonic_Code_Of_Entry(e) == code) return e;
    return 0;
}

int Shift_Code_Of_Entry(int entry) {
    const int laue = Quartic_Code_Of_Entry(entry);
    return laue == 0 ? 0 : (laue < 0 ? laue - 100 : laue + 100);
}

int Shift_Entry_Of_Code(int code) {
    for (int e = 1; e <= static_cast<int>(Shift_Entries.size()); ++e)
        if (code != 0 && Shift_Code_Of_Entry(e) == code) return e;
    return 0;
}

void Shown_Cells::remember(int grid, int column, int row, const float* field) {
    double shown = 0.0;
    if (gui::WGridGetCellReal(grid, column, row, shown)) cells_.push_back({grid, column, row, field, shown});
}

float Shown_Cells::stored(int grid, int column, int row, const float* field, double read) const {
    for (const Cell& c : cells_)
        if (c.grid == grid && c.column == column && c.row == row && c.field == field && c.shown == read) return *field;
    return static_cast<float>(read);
}

bool Shown_Cells::filled(int grid, int column, int row) const {
    return std::any_of(cells_.begin(), cells_.end(),
                       [&](const Cell& c) { return c.grid == grid && c.column == column && c.row == row; });
}

std::vector<gui::Grid_Column> Coefficient_Pairs(int pairs, std::string_view format) {
    std::vector<gui::Grid_Column> c;
    for (int j = 0; j < pairs; ++j) {
        c.push_back({"", gui::Cell_Kind::Real, Value_Width, false, std::string(format)});
        c.push_back({"", gui::Cell_Kind::Check_Box, Box_Width});
    }
    return c;
}

void Set_Quartic_Strain_Grid(int code) {
    const std::vector<Grid_Coefficient> c = Quartic_Strain_Coefficients(code);
    if (c.empty()) return;
    gui::WDialogPutOption(Quartic_List, Quartic_Entry_Of_Code(code));
    set_grid(Quartic_Grid, c, Quartic_Strain_Columns(code), 15, Coefficient_Format);
}

void Dialog_Spherical_Harmonics(int code) {
    const std::vector<Grid_Coefficient> c = Harmonic_Size_Coefficients(code);
    if (c.empty()) return;
    set_grid(Harmonic_Grid, c, Harmonic_Size_Columns(code), 9, Coefficient_Format);
    gui::WDialogPutOption(Harmonic_List, Harmonic_Entry_Of_Code(code));
}

void Set_Shift_Coefficient_Grid(int code) {
    const std::vector<Grid_Coefficient> c = Shift_Coefficients(code);
    if (c.empty()) return;
    set_grid(Shift_Laue_Grid, c, Shift_Coefficient_Columns(code), 21, Shift_Format);
}

}  // namespace kestrel::ctlcraft
