// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters/atom_dialog_frame.hpp"

#include "dialogs/code_grid.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "parameters/standard_atoms_dialog.hpp"

namespace kestrel::ctlcraft {

void Restate_Value_Cells(int grid, int row, int first, int last, std::string_view status) {
    for (int c = first; c <= last; c += 2) {
        (void)gui::WInfoError();
        double v = 0.0;
        const bool read = gui::WGridGetCellReal(grid, c, row, v);
        if (gui::WInfoError() != gui::Error_None || !read) continue;
        Grid_Put_Refinable_Value(grid, c, row, v, status, Atom_Value_Format);
    }
}

}  // namespace kestrel::ctlcraft
