// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialogs: each is loaded, filled from the records, shown and
// read back; the modeless ones (reciprocal cells, plane angles) apply every
// field change at once through Dialog_Field_Changed and redraw the lattice.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "builders.hpp"
#include "dialogs.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/cell_transform.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "mouse.hpp"
#include "shell.hpp"
#include "view.hpp"

namespace kestrel::spotscope {

namespace {

using gui::Field_State;

// Told when a resolution is refused: d_min divides every reciprocal length,
// so zero, a negative or a non-finite value cannot be taken.
constexpr std::string_view Bad_D_Min =
    "The resolution d_min must be a positive number of angstroms: the previous value is kept";
// Used when the field does not read as well as when its number is refused. Nothing is stored in
// either case, which is what the second half of the text promises.
constexpr std::string_view Bad_D_Max =
    "The resolution d_max must be a positive number of angstroms: the previous value is kept";
constexpr std::string_view Bad_Wavelength =
    "The wavelength must be a positive number of angstroms: the previous value is kept";

// Positive, and its reciprocal a finite single-precision number.
bool positive_finite(double v) {
    // The range test comes before the cast because converting a double outside the range of float
    // is undefined in C++.
    if (!std::isfinite(v) || v <= 0.0 || !core::fits_float(v)) return false;
    const float f = static_cast<float>(v);
    // The cast can round a tiny number to zero, and a nonzero one can still be too small: 1e-40
    // fits a float as a subnormal, but its reciprocal 1e40 exceeds the largest float, about
    // 3.4e38, and would become infinite in the limits.
    return f > 0.0f && std::isfinite(1.0f / f);
}

// Red sits in the lowest byte, then green, then blue; bits above the 24th are ignored. For example
// 1971210 gives red 10, green 20, blue 30.
gui::Colour colour_of(int rgb) {
    return gui::Colour{static_cast<std::uint8_t>(rgb & 255), static_cast<std::uint8_t>((rgb >> 8) & 255),
                       static_cast<std::uint8_t>((rgb >> 16) & 255)};
}
// The inverse of colour_of: red 10, green 20 and blue 30 give 10 + 5120 + 1966080 = 1971210.
int rgb_of(const gui::Colour& c) { return c.red + 256 * c.green + 65536 * c.blue; }

// The six parameters of a cell as dialog 111 shows them: 3F11.5, 3F10.3.
std::string cell_text(const crystal::Crystal_Cell& c) {
    std::string s;
    // Three widths of 11 and three of 10 make 63 characters, which fits the 80 that the input line
    // allows. A wider format would have to stay under that limit, or the text could not be read
    // back whole.
    for (int i = 0; i < 3; ++i) core::put_fixed(s, c.Lengths[i], 11, 5);
    for (int i = 0; i < 3; ++i) core::put_fixed(s, c.Angles[i], 10, 3);
    return s;
}

// Six reals read list-directed; false for fewer, a read error or a value
// that is not finite.
bool six_reals(std::string_view text, std::array<float, 6>& p) {
    // The numbers go into a local array first and reach p once all six are good, so p is unchanged
    // on failure and the caller can go on using it.
    std::array<float, 6> v{};
    const std::array<core::Fmt_Target, 6> t{&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]};
    if (core::list_read(text, t) != 0 || !core::targets_finite(t)) return false;
    p = v;
    return true;
}

// Builds a cell; on the library's refusal shows its message and gives the
// cell the fallback instead.
void build_cell(const std::array<float, 6>& p, crystal::Crystal_Cell& cell, const crystal::Crystal_Cell& fallback) {
    // The library reports a refusal through its error state and not through a return value, so
    // that state is tested directly after the call, before anything else can change it.
    crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell);
    if (crystal::Cell_Error()) {
        formats::Error_Message(crystal::Cell_Error_Message());
        cell = fallback;
    }
}

// The modal loop of a dialog: shown, then OK (true) or any other exit.
bool shown_modal() {
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    // The exit button is asked for after the modal show has come back. The dialog is still loaded
    // at this point: the caller reads its fields and then unloads it, on the cancelled path too.
    return gui::Dialog_Exit_Button() == dlg::Ok;
}

// Every dialog in this file is opened through here, so the ranges are in place before the first
// value is put into a field.
void load(int dialog) {
    gui::WDialogLoad(dialog);
    Set_Dialog_Ranges(dialog);
}

// Reads an Integer cell; nothing when it does not read (the error cleared).
std::optional<long> cell_integer(int grid, int column, int row) {
    long v = 0;
    // Clears a code left by an earlier call; the second call below clears whatever this read
    // leaves, so a bad cell does not show up as an error in the next check elsewhere.
    gui::WInfoError();
    const bool ok = gui::WGridGetCellInteger(grid, column, row, v);
    gui::WInfoError();
    if (!ok) return std::nullopt;
    return v;
}
// Stricter than cell_integer: a number that reads but is infinite, not a number or too large for a
// float also gives nothing, since the callers cast the result to float.
std::optional<double> cell_real(int grid, int column, int row) {
    double v = 0.0;
    gui::WInfoError();
    const bool ok = gui::WGridGetCellReal(grid, column, row, v);
    gui::WInfoError();
    if (!ok || !std::isfinite(v) || !core::fits_float(v)) return std::nullopt;
    return v;
}

// ---- the resolution circles ------------------------------------------------

// Column of the grid and row of a circle slot (0-based slot).
int circle_row(int slot) { return slot % 5 + 1; }
// Slots 0 to 4 lie in the left block and 5 to 9 in the right one. Slot 7 is in row 3, and its
// d-spacing, the third column of the block, is grid column 8.
int circle_column(int slot, int within_block) { return (slot < 5 ? 0 : 5) + within_block; }

// Colours the swatch, the fourth column of the slot's block. Without a colour the cell is given
// nullopt, which is how an unticked circle is told from a ticked one.
void paint_circle(int slot, std::optional<int> rgb) {
    const int col = circle_column(slot, 4), row = circle_row(slot);
    if (rgb)
        gui::WGridColourCell(dlg::Circle_Grid, col, row, gui::Colour{}, colour_of(*rgb));
    else
        gui::WGridColourCell(dlg::Circle_Grid, col, row, gui::Colour{}, std::nullopt);
}

}  // namespace

// The reflections' s after a change of cell: the indices stay, their
// spacing follows cell 1.
void Recompute_Crystal_Reflections() {
    auto& c = The_Crystal();
    // The stored count may differ from the size of the list; the smaller of the two keeps the
    // index inside it, and a count of zero or less leaves the loop unentered.
    const int n = std::min<int>(c.reflections.Num_Refs, static_cast<int>(c.reflections.Refs.size()));
    for (int i = 0; i < n; ++i) {
        auto& r = c.reflections.Refs[static_cast<std::size_t>(i)];
        r.S = crystal::Reflection_Sintl(r.H, c.cells[0]);
    }
}

void Clear_Plot_Area() {
    // The pane, area and units set here stay in force afterwards. The whole window is chosen
    // before the clear, so that an area left by an earlier plot does not limit it; code that draws
    // next has to set its own area and units.
    gui::IGrSelect(gui::Gr_Select_Pane, gui::Window_Canvas(gui::Root_Window));
    gui::IGrArea(0.0, 0.0, 1.0, 1.0);
    gui::IGrUnits(0.0, 0.0, 1.0, 1.0);
    gui::IGrAreaClear();
}

// ---- 103 ---------------------------------------------------------------------

void Dialog_Resolution_Circles() {
    auto& view = The_View();
    auto& crystal = The_Crystal();
    // The colours are edited in this copy, so Cancel leaves the records untouched. All ten are
    // copied, also those beyond the stored count, so that a slot ticked for the first time has a
    // colour to show.
    std::array<int, 10> slot_colour{};
    for (int i = 0; i < 10; ++i) slot_colour[static_cast<std::size_t>(i)] = view.resolution_circles[static_cast<std::size_t>(i)].colour;

    load(dlg::Circles);
    gui::WDialogPutReal(dlg::Circle_D_Min, crystal.d_min, "(F10.2)");
    gui::WGridRows(dlg::Circle_Grid, 5);
    for (int slot = 0; slot < 10; ++slot) {
        gui::WGridPutCellString(dlg::Circle_Grid, circle_column(slot, 1), circle_row(slot), core::fmt_int(slot + 1, 2, 2));
        // Empty until a circle is stored there: a row checked without a d
        // then does not read, and is dropped.
        gui::WGridClearCell(dlg::Circle_Grid, circle_column(slot, 3), circle_row(slot));
    }
    // The clamp keeps the loop inside the ten entries of the record whatever count is stored.
    const int count = std::clamp(view.resolution_circle_count, 0, 10);
    for (int slot = 0; slot < count; ++slot) {
        const auto& c = view.resolution_circles[static_cast<std::size_t>(slot)];
        gui::WGridPutCellCheckBox(dlg::Circle_Grid, circle_column(slot, 2), circle_row(slot), true);
        gui::WGridPutCellReal(dlg::Circle_Grid, circle_column(slot, 3), circle_row(slot), c.d, "(F10.2)");
        paint_circle(slot, c.colour);
    }
    // Not shown modally like most of the others: the clicks in the grid have to be answered while
    // the dialog is open, which the loop below does itself.
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);

    bool ok = false;
    for (;;) {
        const gui::Message m = gui::Get_Message();
        // Messages for other windows are taken from the queue and dropped while this dialog is
        // open.
        if (m.window != dlg::Circles) continue;
        // Closing the window leaves ok false, so it counts as Cancel.
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind == gui::Message_Kind::Push_Button) {
            if (m.value1 == dlg::Ok) {
                ok = true;
                break;
            }
            if (m.value1 == dlg::Cancel) break;
            continue;
        }
        if (m.kind != gui::Message_Kind::Field_Changed || m.value1 != dlg::Circle_Grid) continue;
        const int col = m.cell_entered_column, row = m.cell_entered_row;
        if (row < 1 || row > 5) continue;
        // The reverse of circle_row and circle_column: column 8 in row 3 gives block 1, column 3
        // within it and slot 5 + 3 - 1 = 7.
        const int block = col > 5 ? 1 : 0, within = col - 5 * block;
        const int slot = 5 * block + row - 1;
        gui::WDialogSelect(dlg::Circles);
        if (within == 2) {
            const bool on = gui::WGridGetCellCheckBox(dlg::Circle_Grid, col, row);
            // Unticking clears the swatch but not slot_colour, so ticking the circle again brings
            // its colour back.
            paint_circle(slot, on ? std::optional<int>(slot_colour[static_cast<std::size_t>(slot)]) : std::nullopt);
        } else if (within == 5 && gui::WGridGetCellCheckBox(dlg::Circle_Grid, col, row)) {
            // The box is a button: a click ticks it, so clear it and ask.
            gui::WGridPutCellCheckBox(dlg::Circle_Grid, col, row, false);
            const auto chosen = gui::WSelectColour(colour_of(slot_colour[static_cast<std::size_t>(slot)]));
            // Leaving the colour choice without a colour keeps the old one. A chosen colour is
            // painted into the column just left of the button, whether the circle is ticked or
            // not.
            if (chosen) {
                slot_colour[static_cast<std::size_t>(slot)] = rgb_of(*chosen);
                gui::WGridColourCell(dlg::Circle_Grid, col - 1, row, gui::Colour{}, *chosen);
            }
        }
    }

    gui::WDialogSelect(dlg::Circles);
    if (ok) {
        gui::WInfoError();  // a code left by an earlier call is not this read's
        const double d_min = gui::WDialogGetReal(dlg::Circle_D_Min);
        const bool readable = gui::WInfoError() == gui::Error_None;
        // A refused d_min does not stop the read-back: the message is shown, the old value stays
        // and the circles below are still taken.
        if (readable && positive_finite(d_min))
            crystal.d_min = static_cast<float>(d_min);
        else
            formats::Error_Message(Bad_D_Min);
        gui::WDialogSelect(dlg::Circles);
        // Ticked slots are packed to the front of the record, so circles ticked in slots 2 and 5
        // are stored as entries 0 and 1 and appear in slots 1 and 2 next time. The colours come
        // from slot_colour, which the writes into the record cannot disturb.
        int n = 0;
        // A ticked circle without a d-spacing that reads is not drawn; the
        // box names it rather than dropping it without a word.
        std::string dropped;
        for (int slot = 0; slot < 10; ++slot) {
            const int row = circle_row(slot);
            if (!gui::WGridGetCellCheckBox(dlg::Circle_Grid, circle_column(slot, 2), row)) continue;
            // The d spin runs from 0 upwards.
            const auto d = cell_real(dlg::Circle_Grid, circle_column(slot, 3), row);
            if (!d || *d < 0.0) {
                dropped += (dropped.empty() ? "" : ", ") + std::to_string(slot + 1);
                continue;
            }
            view.resolution_circles[static_cast<std::size_t>(n)] =
                Resolution_Circle{slot_colour[static_cast<std::size_t>(slot)], static_cast<float>(*d)};
            ++n;
        }
        view.resolution_circle_count = n;
        if (!dropped.empty()) {
            // The separator tells one number from several: "7" has no comma and takes the
            // singular, "2, 7" has one and takes the plural.
            const bool several = dropped.find(',') != std::string::npos;
            formats::Warning_Message(std::string(several ? "The resolution circles " : "The resolution circle ") +
                                     dropped + (several ? " are" : " is") +
                                     " ticked without a d-spacing that reads: not drawn");
        }
    }
    // Reached from all exits of the loop, and after the last read of the grid, since the fields
    // can be read only while the dialog is loaded.
    gui::WDialogUnload();
}

// ---- 105 ---------------------------------------------------------------------

int Dialog_Zone_Axis() {
    // Returns 0 when a new direction was taken, 1 when the direction was read but no plane was
    // found for it, and -1 for Cancel, an empty line or text that does not read. The view is
    // changed in the first case alone.
    load(dlg::Zone_Axis);
    const bool ok = shown_modal();
    const std::string text = gui::WDialogGetString(dlg::Direction);
    gui::WDialogUnload();
    if (!ok || core::len_trim(text) == 0) return -1;
    float v[10] = {};
    int iv[10] = {};
    int n = 0;
    // A direction typed that does not read as three numbers leaves the view
    // as Cancel does, and the box says why (the typed text is not lost
    // without a word).
    if (!core::GETNUM(text, v, iv, n) || n < 3) {
        formats::Error_Message("The direction [uvw] \"" + std::string(core::trim(text)) +
                               "\" is not three numbers u v w: the view is kept");
        return -1;
    }
    // The direction is taken from the integer results of GETNUM, since zone indices are whole
    // numbers; the real results in v are not used.
    const Vec3<int> uvw{iv[0], iv[1], iv[2]};
    crystal::Zone_Plane zone;
    bool found = false;
    // The search depends on the current d_min and on cell 1, so the same direction may give
    // another basis after either has changed.
    crystal::Basis_From_Direction(The_Crystal().d_min, uvw, The_Crystal().cells[0], zone, found);
    if (!found) {
        formats::Info_Message("No lattice plane is perpendicular to the direction [" + std::to_string(uvw[0]) + " " +
                              std::to_string(uvw[1]) + " " + std::to_string(uvw[2]) + "]: the view is kept");
        return 1;
    }
    // The record is written after every check has passed, and its three members together, so
    // direction, axes and view mode agree with each other.
    auto& view = The_View();
    view.zone_axis = uvw;
    view.user_axes = {zone.Basis_1, zone.Basis_2};
    view.view_direction = 4;
    return 0;
}

// ---- 106 ---------------------------------------------------------------------

void Dialog_Reciprocal_Cells() {
    // Fills the dialog and returns while it is still open, so it is not unloaded here. Later
    // clicks arrive through Dialog_Field_Changed and are handled by cells_changed.
    const auto& view = The_View();
    const int cells = std::clamp(The_Crystal().cell_count, 0, Max_Cells);
    load(dlg::Cells);
    gui::WGridRows(dlg::Drawn_Grid, 1);
    gui::WGridRows(dlg::Moving_Grid, 1);
    gui::WGridRows(dlg::Range_Grid, 6);
    for (int c = 1; c <= 6; ++c) {
        // Columns beyond the number of cells are unticked and disabled, so the user cannot switch
        // on a cell that has no parameters. Testing used first also keeps the index inside the
        // records for those columns.
        const bool used = c <= cells;
        const auto i = static_cast<std::size_t>(c - 1);
        gui::WGridPutCellCheckBox(dlg::Drawn_Grid, c, 1, used && view.cell_grid_shown[i]);
        gui::WGridPutCellCheckBox(dlg::Moving_Grid, c, 1, used && Cell_Moves_With_Mouse()[i]);
        if (!used) {
            gui::WGridStateCell(dlg::Drawn_Grid, c, 1, gui::Cell_State::Disabled);
            gui::WGridStateCell(dlg::Moving_Grid, c, 1, gui::Cell_State::Disabled);
        }
    }
    for (int r = 1; r <= 6; ++r) {
        // Two rows belong to each cell: rows 1 and 2 to cell 1, 3 and 4 to cell 2, 5 and 6 to cell
        // 3. Odd rows hold the minimum, entry 0 of the range, and even rows the maximum, entry 1.
        const int cell = (r + 1) / 2;
        gui::WGridLabelRow(dlg::Range_Grid, r, r % 2 ? "Min" : "Max");
        for (int axis = 1; axis <= 3; ++axis) {
            if (cell <= cells) {
                const auto& range = view.cell_grid_range[static_cast<std::size_t>(cell - 1)][static_cast<std::size_t>(axis - 1)];
                gui::WGridPutCellInteger(dlg::Range_Grid, axis, r, range[r % 2 ? 0 : 1]);
            } else {
                gui::WGridStateCell(dlg::Range_Grid, axis, r, gui::Cell_State::Disabled);
            }
        }
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
}

// Takes the ranges from the grid, which must belong to the current dialog. Each number stands
// alone: one that is not taken leaves its old value and the others still go in.
void Read_Cell_Ranges() {
    auto& view = The_View();
    const int cells = std::clamp(The_Crystal().cell_count, 0, Max_Cells);
    for (int r = 1; r <= 2 * cells; ++r) {
        // The row layout of the fill, counted from zero: row 4 gives (4 - 1) / 2 = 1, the second
        // cell, and being even its maximum. Rows of cells that do not exist are not read.
        const auto cell = static_cast<std::size_t>((r - 1) / 2);
        for (int axis = 1; axis <= 3; ++axis) {
            const auto v = cell_integer(dlg::Range_Grid, axis, r);
            // The spins run from -25 to 25: another number is not taken.
            if (!v || *v < -25 || *v > 25) continue;
            view.cell_grid_range[cell][static_cast<std::size_t>(axis - 1)][r % 2 ? 0 : 1] = static_cast<int>(*v);
        }
    }
}

// ---- 109 ---------------------------------------------------------------------

void Dialog_Space_Group(bool& cancelled) {
    // Starts as true and is cleared once OK is known, so the caller sees a cancellation on every
    // other way out. OK with an empty line is not a cancellation, though it keeps the group.
    cancelled = true;
    auto& crystal = The_Crystal();
    load(dlg::Space_Group);
    gui::WDialogPutString(dlg::Group_Symbol, core::trim(crystal.space_group.HM_Symbol));
    // Set_SpaceGroup works directly on the crystal's record, so this copy is what brings the old
    // group back when the symbol is refused.
    const symmetry::Space_Group_Data saved = crystal.space_group;
    const bool ok = shown_modal();
    // Read while the dialog is still loaded and cut to the 30 characters that the field allows.
    const std::string text = gui::WDialogGetString(dlg::Group_Symbol).substr(0, 30);
    gui::WDialogUnload();
    if (ok) {
        cancelled = false;
        if (core::len_trim(text) > 0) {
            symmetry::Set_SpaceGroup(core::trim(text), crystal.space_group);
            if (symmetry::Symmetry_Error()) {
                formats::Error_Message(symmetry::Symmetry_Error_Message());
                crystal.space_group = saved;
            }
        }
    }
    // Runs on all paths, also after Cancel or a refused symbol, and shows the group actually in
    // force.
    Show_Space_Group_Status(crystal.space_group);
}

// ---- 110 ---------------------------------------------------------------------

void Dialog_Resolution_Wavelength(bool& cancelled) {
    cancelled = true;
    auto& crystal = The_Crystal();
    load(dlg::Resolution);
    gui::WDialogPutReal(dlg::D_Min, crystal.d_min);
    gui::WDialogPutReal(dlg::D_Max, crystal.d_max);
    gui::WDialogPutReal(dlg::Wavelength, crystal.wavelength);
    if (!shown_modal()) {
        // This early way out needs its own unload; the values are read on the OK path alone.
        gui::WDialogUnload();
        return;
    }
    cancelled = false;
    // Each value is read with its own error, so that one bad field does not
    // refuse the others.
    gui::WInfoError();
    const double d_min = gui::WDialogGetReal(dlg::D_Min);
    const bool d_min_ok = gui::WInfoError() == gui::Error_None && positive_finite(d_min);
    const double d_max = gui::WDialogGetReal(dlg::D_Max);
    const bool d_max_ok = gui::WInfoError() == gui::Error_None && positive_finite(d_max);
    const double lambda = gui::WDialogGetReal(dlg::Wavelength);
    const bool lambda_ok = gui::WInfoError() == gui::Error_None && positive_finite(lambda);
    // All three values and their verdicts are in local variables now, so the dialog can go before
    // any message is shown.
    gui::WDialogUnload();
    if (d_min_ok) {
        const float old = crystal.d_min;
        crystal.d_min = static_cast<float>(d_min);
        // The limits grow with a finer resolution, because the reciprocal volume reaches out to
        // 1/d_min: going from 1.0 to 0.5 gives -2 to +2 on each axis. This replaces limits set by
        // hand. A coarser d_min leaves them as they are. The three minima come first, then the
        // three maxima.
        if (crystal.d_min < old) {
            const float q = 1.0f / crystal.d_min;
            crystal.limits = {-q, -q, -q, q, q, q};
        }
    } else {
        formats::Error_Message(Bad_D_Min);
    }
    if (d_max_ok)
        crystal.d_max = static_cast<float>(d_max);
    else
        formats::Error_Message(Bad_D_Max);
    if (lambda_ok)
        crystal.wavelength = static_cast<float>(lambda);
    else
        formats::Error_Message(Bad_Wavelength);
}

// ---- 111 ---------------------------------------------------------------------

void Dialog_Unit_Cell(bool& cancelled) {
    cancelled = true;
    auto& crystal = The_Crystal();
    load(dlg::Unit_Cell);
    gui::WDialogPutString(dlg::Cell_1, cell_text(crystal.cells[0]));
    // Cells 2 and 3 are shown if they exist; otherwise their lines are not filled, and an empty
    // line is skipped when read back.
    if (crystal.cell_count >= 2) gui::WDialogPutString(dlg::Cell_2, cell_text(crystal.cells[1]));
    if (crystal.cell_count >= 3) gui::WDialogPutString(dlg::Cell_3, cell_text(crystal.cells[2]));
    gui::WDialogPutCheckBox(dlg::Multiple_Cells, false);
    // Cell 1 as it was when the dialog opened. It is the fallback for all three cells, so a
    // refused second or third cell becomes a copy of the earlier first one.
    const crystal::Crystal_Cell saved = crystal.cells[0];
    const bool ok = shown_modal();
    if (ok) {
        cancelled = false;
        // The lines are copied out and cut to the field length before the unload; the messages
        // further down come when the dialog has gone.
        const std::string t1 = gui::WDialogGetString(dlg::Cell_1).substr(0, 80);
        const std::string t2 = gui::WDialogGetString(dlg::Cell_2).substr(0, 80);
        const std::string t3 = gui::WDialogGetString(dlg::Cell_3).substr(0, 80);
        const bool multiple = gui::WDialogGetCheckBox(dlg::Multiple_Cells);
        gui::WDialogUnload();
        if (core::len_trim(t1) > 0) {
            float v[10] = {};
            int iv[10] = {};
            int n = 0;
            // Fewer than six numbers leave cell 1 as it was. With more than six, the first six are
            // used. An empty line is not an error and also keeps the cell.
            if (!core::GETNUM(t1, v, iv, n) || n < 6) {
                formats::Error_Message("6 real numbers should be given for the cell parameters");
            } else {
                build_cell({v[0], v[1], v[2], v[3], v[4], v[5]}, crystal.cells[0], saved);
            }
        }
        if (multiple) {
            std::array<float, 6> p{};
            // An empty or unreadable second line leaves both cell 2 and the count alone.
            if (core::len_trim(t2) > 0 && six_reals(t2, p)) {
                build_cell(p, crystal.cells[1], saved);
                // A count of 3 drops to 2 here and is raised again below when the third line
                // reads. Emptying that line is therefore the way to remove the third cell.
                crystal.cell_count = 2;
            }
            // A third cell only beside a second one: a count of 3 would
            // otherwise put a cell never given on the screen.
            if (crystal.cell_count >= 2 && core::len_trim(t3) > 0 && six_reals(t3, p)) {
                build_cell(p, crystal.cells[2], saved);
                crystal.cell_count = 3;
            }
        }
    } else {
        gui::WDialogUnload();
    }
    // Comes after cell 1 has its final value, because the spacings are worked out from it; the
    // status line then shows the same cell. After Cancel the cell is unchanged and this repeats
    // the calculation.
    Recompute_Crystal_Reflections();
    Show_Cell_Status(crystal.cells[0]);
}

// ---- 112 ---------------------------------------------------------------------

void Dialog_ED_Plane_Angles() {
    const auto& planes = The_Planes();
    // The clamp keeps the index inside the plane records. The grid gets its full number of rows,
    // but those beyond p are left unfilled.
    const int p = std::clamp(planes.count, 0, Max_ED_Planes);
    load(dlg::Plane_Angles);
    gui::WGridRows(dlg::Plane_Grid, Max_ED_Planes);
    for (int i = 1; i <= p; ++i) {
        const auto& pl = planes.planes[static_cast<std::size_t>(i - 1)];
        gui::WGridPutCellString(dlg::Plane_Grid, 1, i, core::trim_right(planes.titles[static_cast<std::size_t>(i - 1)]));
        // The two basis lengths and the angle between them are joined into one text of 24
        // characters, 8 + 8 + 8. It is for display and is not read back, unlike the angle in
        // column 4.
        std::string basis;
        core::put_fixed(basis, pl.u1, 8, 4);
        core::put_fixed(basis, pl.u2, 8, 4);
        core::put_fixed(basis, pl.angle, 8, 2);
        gui::WGridPutCellString(dlg::Plane_Grid, 2, i, basis);
        gui::WGridPutCellCheckBox(dlg::Plane_Grid, 3, i, pl.use);
        gui::WGridPutCellReal(dlg::Plane_Grid, 4, i, pl.reference_angle);
    }
    gui::WDialogPutInteger(dlg::Plane_Number, 1);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
}

// Carries the grid into the plane records and rebuilds the spots from them. It needs the plane
// dialog to be current, and does not redraw; plane_angles_changed does that afterwards.
void Read_ED_Plane_Grid() {
    auto& planes = The_Planes();
    const int p = std::clamp(planes.count, 0, Max_ED_Planes);
    for (int i = 1; i <= p; ++i) {
        auto& pl = planes.planes[static_cast<std::size_t>(i - 1)];
        if (gui::WGridGetCellCheckBox(dlg::Plane_Grid, 3, i)) {
            pl.use = true;
            // The angle is read for ticked planes. An unticked plane keeps its stored angle, and
            // so does a ticked one whose cell does not read.
            if (const auto a = cell_real(dlg::Plane_Grid, 4, i)) pl.reference_angle = static_cast<float>(*a);
        } else {
            pl.use = false;
        }
    }
    // Both calls follow the loop, so that they work with the new switches and angles; the spots
    // are built last, from the combined orientation.
    Combine_View_Orientation();
    Build_ED_Plane_Spots(planes.planes, p, The_Crystal().d_min, The_Builder_Results().combined);
}

namespace {

// The two boxes exclude each other: ticking one clears the other and rewrites the switches of the
// loaded planes. Unticking either matches neither of the first branches, so the grid is left alone
// but still read and redrawn. Any other field, such as the plane number, returns without a redraw,
// so a new number takes effect the next time the uncheck box is ticked.
void plane_angles_changed(int field) {
    const int p = std::clamp(The_Planes().count, 0, Max_ED_Planes);
    if (field == dlg::Check_All && gui::WDialogGetCheckBox(dlg::Check_All)) {
        gui::WDialogPutCheckBox(dlg::Uncheck_All, false);
        for (int i = 1; i <= p; ++i) gui::WGridPutCellCheckBox(dlg::Plane_Grid, 3, i, true);
    } else if (field == dlg::Uncheck_All && gui::WDialogGetCheckBox(dlg::Uncheck_All)) {
        gui::WDialogPutCheckBox(dlg::Check_All, false);
        for (int i = 1; i <= p; ++i) gui::WGridPutCellCheckBox(dlg::Plane_Grid, 3, i, false);
        // With 4 planes loaded and the number 3, plane 3 alone stays ticked. The spin field can go
        // beyond the loaded planes; a number such as 6 is then ignored and no plane is left
        // ticked.
        const long keep = gui::WDialogGetInteger(dlg::Plane_Number);
        if (keep >= 1 && keep <= p) gui::WGridPutCellCheckBox(dlg::Plane_Grid, 3, static_cast<int>(keep), true);
    } else if (field != dlg::Plane_Grid && field != dlg::Check_All && field != dlg::Uncheck_All) {
        return;
    }
    // The switches set above go to the records through the grid, the same way as a click by the
    // user, so this read has to follow them and precede the drawing.
    Read_ED_Plane_Grid();
    Draw_Reciprocal_Lattice();
}

// Rereads the whole grid that changed and not just the one cell, so it does not need to know where
// the click was. Fields other than the three grids, such as the Exit button, cause no redraw.
void cells_changed(int field) {
    auto& view = The_View();
    const int cells = std::clamp(The_Crystal().cell_count, 0, Max_Cells);
    if (field == dlg::Drawn_Grid || field == dlg::Moving_Grid) {
        for (int c = 1; c <= cells; ++c) {
            // Here field is the id of the grid that sent the change, so one loop serves both
            // grids; the test below picks the record it goes to.
            const bool on = gui::WGridGetCellCheckBox(field, c, 1);
            if (field == dlg::Drawn_Grid)
                view.cell_grid_shown[static_cast<std::size_t>(c - 1)] = on;
            else
                Cell_Moves_With_Mouse()[static_cast<std::size_t>(c - 1)] = on;
        }
    } else if (field == dlg::Range_Grid) {
        Read_Cell_Ranges();
    } else {
        return;
    }
    Draw_Reciprocal_Lattice();
}

}  // namespace

// The entry point for field changes of the dialogs that stay open beside the main window. The
// circles dialog is absent because it handles its changes in its own loop.
void Dialog_Field_Changed(const gui::Message& message) {
    if (message.kind != gui::Message_Kind::Field_Changed) return;
    const int dialog = message.window;
    if (dialog != dlg::Cells && dialog != dlg::Plane_Angles && dialog != dlg::Dynamic_Cell) return;
    // Selecting comes first, because the handlers read fields by id without naming a dialog.
    // Asking for the current dialog afterwards shows whether the selection took effect.
    gui::WDialogSelect(dialog);
    if (gui::Current_Dialog() != dialog) return;  // not loaded (closed meanwhile)
    switch (dialog) {
    case dlg::Cells:
        cells_changed(message.value1);
        break;
    case dlg::Plane_Angles:
        plane_angles_changed(message.value1);
        break;
    // The filter above lets three dialogs through, so what remains here is the dynamic cell
    // dialog.
    default:
        Dynamic_Cell_Changed(message.value1);
        break;
    }
}

// ---- 116 ---------------------------------------------------------------------

void Dialog_XYZ_Limits(bool& cancelled) {
    cancelled = true;
    auto& crystal = The_Crystal();
    load(dlg::Limits);
    gui::WGridRows(dlg::Limits_Grid, 3);
    const char* axes[3] = {"X", "Y", "Z"};
    for (int r = 1; r <= 3; ++r) {
        gui::WGridLabelRow(dlg::Limits_Grid, r, axes[r - 1]);
        // The record holds the minima of X, Y, Z in entries 0 to 2 and the maxima in 3 to 5. For
        // Y, r = 2, these are entries 1 and 4.
        gui::WGridPutCellReal(dlg::Limits_Grid, 1, r, crystal.limits[static_cast<std::size_t>(r - 1)]);
        gui::WGridPutCellReal(dlg::Limits_Grid, 2, r, crystal.limits[static_cast<std::size_t>(r + 2)]);
    }
    gui::WDialogPutCheckBox(dlg::Default_Limits, false);
    if (!shown_modal()) {
        gui::WDialogUnload();
        return;
    }
    cancelled = false;
    // The box takes precedence over the grid: when it is ticked, numbers typed in the cells are
    // not read. With d_min = 0.8 each axis then runs from -1.25 to +1.25.
    if (gui::WDialogGetCheckBox(dlg::Default_Limits)) {
        const float q = 1.0f / crystal.d_min;
        crystal.limits = {-q, -q, -q, q, q, q};
    } else {
        for (int r = 1; r <= 3; ++r) {
            // Each limit is taken by itself, and a cell that does not read keeps the earlier
            // value.
            if (const auto v = cell_real(dlg::Limits_Grid, 1, r)) crystal.limits[static_cast<std::size_t>(r - 1)] = static_cast<float>(*v);
            if (const auto v = cell_real(dlg::Limits_Grid, 2, r)) crystal.limits[static_cast<std::size_t>(r + 2)] = static_cast<float>(*v);
        }
    }
    // Unloading waits until the grid has been read, since this dialog's values are stored directly
    // and not copied out first.
    gui::WDialogUnload();
}

}  // namespace kestrel::spotscope
