// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters/parameter_cells.hpp"

#include <cstdio>

#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

void Fill_Bindings(std::vector<Cell_Binding>& bindings, const Code_Sharer_Counts& sharers) {
    for (Cell_Binding& b : bindings) {
        gui::WDialogSelect(b.dialog);
        if (b.code)
            Grid_Put_Refinable_Value(b.grid, b.column, b.row, *b.value, Code_Status(sharers, *b.code), b.format);
        else
            gui::WGridPutCellReal(b.grid, b.column, b.row, *b.value, b.format);
        // Read back through the same call that Read_Bindings uses, not copied from *b.value, so
        // that Store_Read_Cells can compare the two numbers exactly. If the read fails, shown
        // keeps what it had.
        double shown = 0.0;
        if (gui::WGridGetCellReal(b.grid, b.column, b.row, shown)) b.shown = shown;
    }
}

// On false, out still holds the cells that did read, so a caller that wants all or nothing must
// not pass it to Store_Read_Cells.
bool Read_Bindings(const std::vector<Cell_Binding>& bindings, int block, std::vector<Read_Cell>& out) {
    bool ok = true;
    for (const Cell_Binding& b : bindings) {
        if (block != 0 && b.block != block) continue;
        gui::WDialogSelect(b.dialog);
        // The result is dropped: the call is there so that an error left by earlier work is not
        // taken for a failure of this read.
        gui::WInfoError();
        double value = 0.0;
        if (!gui::WGridGetCellReal(b.grid, b.column, b.row, value) || gui::WInfoError() != gui::Error_None) {
            ok = false;
            continue;
        }
        // Starts from the job's code, which the refine box, one column right of the value, then
        // adjusts.
        float code = b.code ? *b.code : 0.0f;
        if (b.code) Grid_Get_Refine_Flag(b.grid, b.column + 1, b.row, code);
        // Keeps a pointer into bindings, so that vector must neither grow nor go away before the
        // cells are stored.
        out.push_back({&b, value, code});
    }
    return ok;
}

void Clear_Unbound_Cells(int grid, const std::vector<Cell_Binding>& bindings) {
    const std::vector<gui::Grid_Column> columns = gui::Grid_Columns(grid);
    const int rows = gui::Grid_Row_Count(grid);
    for (int col = 1; col <= static_cast<int>(columns.size()); ++col) {
        // Box columns are skipped, only Real ones are emptied. Bindings are matched by grid
        // number, not by dialog.
        if (columns[static_cast<std::size_t>(col - 1)].kind != gui::Cell_Kind::Real) continue;
        for (int row = 1; row <= rows; ++row) {
            bool bound = false;
            for (const Cell_Binding& b : bindings)
                bound = bound || (b.grid == grid && b.column == col && b.row == row);
            if (!bound) gui::WGridClearCell(grid, col, row);
        }
    }
}

bool Store_Read_Cells(const std::vector<Read_Cell>& cells) {
    bool changed = false;
    for (const Read_Cell& r : cells) {
        const Cell_Binding& b = *r.binding;
        // If the job holds 0.123456 and the cell shows 0.1235, reading 0.1235 equals shown and the
        // job keeps 0.123456. A binding without shown is stored each time.
        if (!(b.shown && *b.shown == r.read)) {
            const float v = static_cast<float>(r.read);
            changed = changed || v != *b.value;
            *b.value = v;
        }
        if (b.code) {
            changed = changed || r.code != *b.code;
            *b.code = r.code;
        }
    }
    return changed;
}

void Rewrite_Value_Columns(int grid, int last_column, int rows, std::string_view status, std::string_view format) {
    if (gui::Grid_State(grid) == gui::Cell_State::Disabled) return;
    // Steps over value columns and stops before last_column: 7 gives columns 1, 3 and 5.
    for (int row = 1; row <= rows; ++row)
        for (int col = 1; col < last_column; col += 2) {
            double value = 0.0;
            // The number comes from the cell, not the job, so typing not yet stored survives.
            if (gui::WGridGetCellReal(grid, col, row, value)) Grid_Put_Refinable_Value(grid, col, row, value, status, format);
        }
}

void Parameter_Error_Box(std::string_view text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

std::string Phase_Words(int phase) {
    char t[32];
    std::snprintf(t, sizeof t, "Phase %2d", phase);
    return t;
}

std::string Pattern_Words(int pattern) {
    char t[32];
    std::snprintf(t, sizeof t, "Pattern %2d", pattern);
    return t;
}

void Note_Job_Change(bool changed) {
    // False leaves both flags alone, so an earlier edit stays marked.
    if (!changed) return;
    Editor& ed = editor();
    ed.Job_Edited = true;
    ed.Job_Saved = false;
}

bool Same_Phase_In_Pattern(const engine::Engine_State& a, const engine::Engine_State& b, int p, int n) {
    const std::size_t fi = static_cast<std::size_t>(p - 1), pi = static_cast<std::size_t>(n - 1);
    // The phase and profile records are indexed by phase alone; only the parameters also depend on
    // the pattern.
    return a.r.phase[fi] == b.r.phase[fi] && a.r.profile[fi] == b.r.profile[fi] &&
           a.r.phase_params[pi].get().Par_Value[fi] == b.r.phase_params[pi].get().Par_Value[fi] &&
           a.r.phase_params[pi].get().Par_Code[fi] == b.r.phase_params[pi].get().Par_Code[fi];
}

void Restore_Phase_In_Pattern(engine::Engine_State& into, const engine::Engine_State& from, int p, int n) {
    const std::size_t fi = static_cast<std::size_t>(p - 1), pi = static_cast<std::size_t>(n - 1);
    into.r.phase[fi] = from.r.phase[fi];
    into.r.profile[fi] = from.r.profile[fi];
    // Only this phase's entries are assigned, so other phases in the pattern's block keep their
    // values.
    auto& block = into.r.phase_params[pi].ref();
    block.Par_Value[fi] = from.r.phase_params[pi].get().Par_Value[fi];
    block.Par_Code[fi] = from.r.phase_params[pi].get().Par_Code[fi];
}

}  // namespace kestrel::ctlcraft
