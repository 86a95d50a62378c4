// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/seq_dialog.hpp"

#include <algorithm>
#include <vector>

#include "files/gdf_reader.hpp"
#include "files/generic_data.hpp"
#include "files/seq_reader.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"

namespace kestrel::tracewell {

namespace {

using gui::Cell_Kind;
using gui::Cell_State;
using gui::Field_Kind;

// Switches the E and M cells (columns 3 and 4 of the Y grid) when the plot type changes; the ticks
// themselves are not written. `rows` is the height of the grid, which can exceed the number of
// quantities: with 2 quantities and 4 rows, Enabled reaches rows 1 and 2, while rows 3 and 4
// become read-only.
void set_em_columns(int rows, Cell_State state) {
    const Sequence_Data& s = Sequence();
    for (int r = 1; r <= rows; ++r) {
        // Spare rows stay read-only whatever the plot type.
        const Cell_State st = r <= s.Quantity_Count ? state : Cell_State::Read_Only;
        gui::WGridStateCell(Seq_Y_Grid, 3, r, st);
        gui::WGridStateCell(Seq_Y_Grid, 4, r, st);
    }
}

// Grid rows count from 1 and the vector from 0, so row r lands in v[r - 1]. Callers pass the
// number of quantities, not of grid rows, which keeps spare rows out of the counts and the stored
// choices.
std::vector<int> column_of(int grid, int col, int count) {
    std::vector<int> v(static_cast<std::size_t>(count));
    for (int r = 1; r <= count; ++r) v[static_cast<std::size_t>(r - 1)] = gui::WGridGetCellCheckBox(grid, col, r);
    return v;
}

}  // namespace

// The order of entries matters in two places. The radio buttons of group 1 are read back by
// position (1 PolyLine, 2 Histogram, 3 Polar), and the grid columns are addressed by number, so in
// the Y grid 1 is the curve tick, 3 E, 4 M and 5 L.
gui::Dialog_Resource Seq_Dialog_Resource() {
    return {Seq_Dialog_Id,
            "Generic Graphics Plots",
            {{1641, Field_Kind::Group_Box, "Plot Type"},
             {Seq_PolyLine, Field_Kind::Radio_Button, "PolyLine", 1},
             {Seq_Histogram, Field_Kind::Radio_Button, "Histogram", 1},
             {Seq_Polar, Field_Kind::Radio_Button, "Polar", 1},
             {1642, Field_Kind::Group_Box, "Legends"},
             {Seq_Title, Field_Kind::String, "Title:"},
             {Seq_X_Legend, Field_Kind::String, "X axis:"},
             {Seq_Y_Legend, Field_Kind::String, "Y axis:"},
             {1643, Field_Kind::Group_Box, "X Axis Plot"},
             {Seq_X_Grid, Field_Kind::Grid, "", 0, 0,
              {{"X", Cell_Kind::Check_Box, 8, false}, {"Name", Cell_Kind::Text, 60, true}}, {}, {}, true},
             {1644, Field_Kind::Group_Box, "Y Axis Plot"},
             {Seq_Y_Grid, Field_Kind::Grid, "", 0, 0,
              {{"Y", Cell_Kind::Check_Box, 8, false},
               {"Name", Cell_Kind::Text, 60, true},
               {"E", Cell_Kind::Check_Box, 8, false},
               {"M", Cell_Kind::Check_Box, 8, false},
               {"L", Cell_Kind::Check_Box, 8, false}},
              {},
              {},
              true},
             {1645, Field_Kind::Label, "E=Error bar;  M= Marker;   L=Legend"},
             {1, Field_Kind::Push_Button, "OK"},
             {2, Field_Kind::Push_Button, "Cancel"}}};
}

// Runs from the file's lines through the dialog to Fill_Sequence_Plot. The dialog's answer is
// written to the shared Generic_Graph and Sequence data after OK, so Cancel leaves the earlier
// legends and ticks as they were.
void Read_Seq_File(const std::string& file_name, bool read_file, int& status) {
    status = 0;
    Generic_Graph_Data& g = Generic_Graph();
    Sequence_Data& s = Sequence();
    std::vector<std::string> lines;
    std::string message;
    // The lines are fetched for a Reload as well, so it also ends with Gdf_No_Lines if that fails;
    // they are parsed only when read_file is true.
    if (!Read_Generic_Lines(file_name, lines)) message = Gdf_No_Lines;
    else if (read_file) message = Read_Seq_Lines(lines);
    else if (!s.Loaded) message = Seq_No_Blocks;  // Reload with nothing read before
    if (!message.empty()) {
        formats::Error_Message(message);
        status = 1;
        return;
    }

    gui::Register_Dialog(Seq_Dialog_Resource());
    gui::WDialogLoad(Seq_Dialog_Id);
    gui::WDialogPutString(Seq_Title, core::trim(g.Title));
    if (!core::trim(g.X_Legend).empty()) gui::WDialogPutString(Seq_X_Legend, core::trim(g.X_Legend));
    if (!core::trim(g.Y_Legend).empty()) gui::WDialogPutString(Seq_Y_Legend, core::trim(g.Y_Legend));
    const int q = s.Quantity_Count;
    // The grids have at least four rows: 2 quantities give 4 rows, 7 give 7. Loops over data run
    // to q, loops over cell states to rows.
    const int rows = std::max(q, 4);
    gui::WGridRows(Seq_X_Grid, rows);
    gui::WGridRows(Seq_Y_Grid, rows);
    for (int r = 1; r <= q; ++r) {
        const std::string name(core::trim(s.Quantity_Names[static_cast<std::size_t>(r - 1)]));
        gui::WGridPutCellString(Seq_X_Grid, 2, r, name);
        gui::WGridPutCellString(Seq_Y_Grid, 2, r, name);
    }
    for (int r = q + 1; r <= rows; ++r) {
        for (int c = 1; c <= 2; ++c) gui::WGridStateCell(Seq_X_Grid, c, r, Cell_State::Read_Only);
        for (int c = 1; c <= 5; ++c) gui::WGridStateCell(Seq_Y_Grid, c, r, Cell_State::Read_Only);
    }
    // Markers and error bars belong to the polyline type. For another type their columns are
    // read-only, and the stored ticks are not put into the grid.
    const bool polyline = g.Plot_Type == "polyl";
    if (!polyline) set_em_columns(rows, Cell_State::Read_Only);
    for (int r = 1; r <= q; ++r) {
        const auto rr = static_cast<std::size_t>(r - 1);
        gui::WGridPutCellCheckBox(Seq_X_Grid, 1, r, s.X_Choice[rr] != 0);
        gui::WGridPutCellCheckBox(Seq_Y_Grid, 1, r, s.Y_Choice[rr] != 0);
        gui::WGridPutCellCheckBox(Seq_Y_Grid, 5, r, s.Legend_Choice[rr] != 0);
        if (polyline) {
            gui::WGridPutCellCheckBox(Seq_Y_Grid, 4, r, s.Marker_Choice[rr] != 0);
            gui::WGridPutCellCheckBox(Seq_Y_Grid, 3, r, s.Error_Bar_Choice[rr] != 0);
        }
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);

    // The ticks as last seen, to tell which row a change touched.
    std::vector<int> x_seen = column_of(Seq_X_Grid, 1, q), y_seen = column_of(Seq_Y_Grid, 1, q);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        // Messages of other windows are taken from the queue and dropped while the dialog is open.
        if (m.window != Seq_Dialog_Id) continue;
        // The grid and field calls name no dialog, so this one has to be the current one before
        // they are used.
        gui::WDialogSelect(Seq_Dialog_Id);
        if (m.kind == gui::Message_Kind::Close_Request ||
            (m.kind == gui::Message_Kind::Push_Button && m.value1 == 2)) {
            gui::WDialogUnload();
            status = 1;
            return;
        }
        // Leaves the dialog loaded, because its fields are still to be read below; WDialogUnload
        // follows after that.
        if (m.kind == gui::Message_Kind::Push_Button && m.value1 == 1) break;
        if (m.kind != gui::Message_Kind::Field_Changed) continue;
        if (m.value1 == Seq_X_Grid) {
            // At most one abscissa: the row the user changed keeps its state.
            const std::vector<int> now = column_of(Seq_X_Grid, 1, q);
            int changed = 0;
            // Finds the first row that differs from the last look. With row 1 ticked before and
            // row 3 ticked now, changed is 3 and row 1 is cleared. Unticking row 3 clears the
            // whole column, so having no abscissa is possible.
            for (int r = 1; r <= q && changed == 0; ++r)
                if (now[static_cast<std::size_t>(r - 1)] != x_seen[static_cast<std::size_t>(r - 1)]) changed = r;
            if (changed != 0) {
                const bool on = now[static_cast<std::size_t>(changed - 1)] != 0;
                for (int r = 1; r <= q; ++r) gui::WGridPutCellCheckBox(Seq_X_Grid, 1, r, on && r == changed);
            }
            // Read again after the correction, not copied from `now`. Otherwise the row cleared by
            // the program would count as the user's change next time, and a new tick further down
            // would be wiped out.
            x_seen = column_of(Seq_X_Grid, 1, q);
        } else if (m.value1 == Seq_Y_Grid) {
            const std::vector<int> now = column_of(Seq_Y_Grid, 1, q);
            // Counts cells equal to 1, so it relies on the grid reporting a tick as exactly 1.
            const int ticked = static_cast<int>(std::count(now.begin(), now.end(), 1));
            if (ticked > Generic_Max_Sets) {
                formats::Info_Message(Seq_Too_Many_Curves);
                gui::WDialogSelect(Seq_Dialog_Id);
                // Takes back the rows ticked since the last look and keeps the earlier ones: at
                // the limit, one more tick is shown, reported and removed.
                for (int r = 1; r <= q; ++r)
                    if (now[static_cast<std::size_t>(r - 1)] != 0 && y_seen[static_cast<std::size_t>(r - 1)] == 0)
                        gui::WGridPutCellCheckBox(Seq_Y_Grid, 1, r, false);
            }
            y_seen = column_of(Seq_Y_Grid, 1, q);
        } else if (m.value1 == Seq_PolyLine) {
            set_em_columns(rows, Cell_State::Enabled);
        } else if (m.value1 == Seq_Histogram || m.value1 == Seq_Polar) {
            set_em_columns(rows, Cell_State::Read_Only);
        }
    }

    const int button = gui::WDialogGetRadioButton(Seq_PolyLine);
    // Any position other than 2 or 3 counts as polyline.
    const std::string type = button == 2 ? "histo" : button == 3 ? "polar" : "polyl";
    g.Title = gui::WDialogGetString(Seq_Title);
    g.X_Legend = gui::WDialogGetString(Seq_X_Legend);
    g.Y_Legend = gui::WDialogGetString(Seq_Y_Legend);
    s.X_Choice = column_of(Seq_X_Grid, 1, q);
    s.Legend_Choice = column_of(Seq_Y_Grid, 5, q);
    // For a histogram or polar plot the stored marker and error-bar ticks are kept, ready for a
    // later polyline.
    if (type == "polyl") {
        s.Marker_Choice = column_of(Seq_Y_Grid, 4, q);
        s.Error_Bar_Choice = column_of(Seq_Y_Grid, 3, q);
    }
    s.Y_Choice = column_of(Seq_Y_Grid, 1, q);
    gui::WDialogUnload();
    // The type is the sole argument, so the other answers must already be in the shared data. A
    // note is shown as information and status stays 0.
    const std::string note = Fill_Sequence_Plot(type);
    if (!note.empty()) formats::Info_Message(note);
}

}  // namespace kestrel::tracewell
