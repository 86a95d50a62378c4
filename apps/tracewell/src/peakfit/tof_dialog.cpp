// SPDX-License-Identifier: GPL-3.0-or-later
#include "peakfit/tof_dialog.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "detect/auto_detect.hpp"
#include "files/irf_file.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "peakfit/tof_model.hpp"
#include "plot/calc_marks.hpp"
#include "shell/real_fields.hpp"

namespace kestrel::tracewell {

namespace {

using gui::Cell_Kind;
using gui::Field_Kind;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr int Irf_Group = 1034;
// Identifiers of the buttons that change many grid cells at once; Fit_Dialog_Tof dispatches on
// them.
constexpr int Vary_Background = 1718, Fix_Background = 1719, Vary_Sigma = 1720, Fix_Sigma = 1721,
              Fix_Shifts = 1722, Vary_Positions = 1723, Fix_Positions = 1724, Fix_All = 1725, Nullify_Shifts = 1726;

// The order is that of the global slots in the store and at the start of the parameter vector, so
// the name at index i must describe Global[i].
const char* const Global_Names[Tof_Global_Count] = {"Global-alpha", "Global-beta",  "Global-Sig-2",
                                                    "Global-Sig-1", "Global-Sig-0", "Global-eta"};
// Same order as the q arrays that carry a peak between the store, the grid and the vector. The
// number of the peak is appended by numbered.
const char* const Peak_Names[Tof_Peak_Block] = {"TOF___Pos_", "Intensity_", "Shf_Sigma_",
                                                "Shf_Alpha_", "Shf__Beta_", "Shf___Eta_"};

gui::Grid_Column real_column(const char* header) { return {header, Cell_Kind::Real, 0, false, {}}; }
gui::Grid_Column check_column(const char* header) { return {header, Cell_Kind::Check_Box, 0, false, {}}; }

// The column order built here is relied on by number elsewhere. In the global grid, parameter i
// (from 1) has its value in column 2i - 1 and its flag in 2i. In the peaks grid, column 1 is "Use"
// and parameter c (from 0) has its value in 2 + 2c and its flag in 3 + 2c. A column added in the
// middle shifts those numbers in take_controls, load_irf and the button cases.
void register_dialog() {
    std::vector<gui::Grid_Column> global;
    for (const char* h : {"Global-Alpha", "Global-Beta", "Sig-2", "Sig-1", "Sig-0", "Eta"}) {
        global.push_back(real_column(h));
        global.push_back(check_column("Flag"));
    }
    const std::vector<gui::Grid_Column> background = {real_column("TOF"), real_column("Background"),
                                                      check_column("Flag")};
    std::vector<gui::Grid_Column> peaks = {check_column("Use")};
    // Shift-Sigma is the third entry (c = 2), so its value lands in column 6 and its flag in
    // column 7, the column used by the Shift-Sigma buttons.
    for (const char* h : {"TOF-Bragg", "Intensity", "Shift-Sigma", "Shift-Alpha", "Shift-Beta", "Shift-Eta"}) {
        peaks.push_back(real_column(h));
        peaks.push_back(check_column("Flag"));
    }
    gui::Dialog_Resource d{Tof_Fit_Dialog_Id, "Starting parameters for TOF data profile fitting procedure", {}};
    d.fields = {{Tof_Cycles_Field, Field_Kind::Integer, "Number of Cycles:"},
                {Tof_D2tof_Field, Field_Kind::Real, "d to TOF Coeff:"},
                {Irf_Group, Field_Kind::Group_Box, "IRF  File"},
                {Tof_Irf_Name_Field, Field_Kind::String, ""},
                {Tof_Irf_Button, Field_Kind::Push_Button, "Load IRF file", 0, Tof_Irf_Name_Field},
                {Tof_Global_Grid, Field_Kind::Grid, "Global Profile Parameters", 0, 0, global},
                {Tof_Background_Grid, Field_Kind::Grid, "Background Information", 0, 0, background},
                {Tof_Peaks_Grid, Field_Kind::Grid, "Peaks Parameters", 0, 0, peaks},
                {Vary_Background, Field_Kind::Push_Button, "Vary all backg. points"},
                {Fix_Background, Field_Kind::Push_Button, "Fix all backg. points"},
                {Vary_Sigma, Field_Kind::Push_Button, "Vary all Shift-Sigma"},
                {Fix_Sigma, Field_Kind::Push_Button, "Fix all Shift-Sigma"},
                {Fix_Shifts, Field_Kind::Push_Button, "Fix all Shifts"},
                {Vary_Positions, Field_Kind::Push_Button, "Vary all TOF_Positions"},
                {Fix_Positions, Field_Kind::Push_Button, "Fix all TOF_Positions"},
                {Fix_All, Field_Kind::Push_Button, "Fix All Parameters"},
                {Nullify_Shifts, Field_Kind::Push_Button, "Nullify all Shifts"},
                {Tof_Plot_Peaks_Check, Field_Kind::Check_Box, "Plot Individual Peaks"},
                {Tof_Save_Calc_Check, Field_Kind::Check_Box, "Save Calculated Pattern"},
                {1, Field_Kind::Push_Button, "OK/Start Refinement"},
                {2, Field_Kind::Push_Button, "Cancel"}};
    gui::Register_Dialog(d);
}

// The number i as the names carry it: one digit for 1..9, two for 10..99,
// three from 100.
std::string numbered(const char* stem, int i) {
    // Peak 12 gives "TOF___Pos_12". The result is brought to the fixed length that the blank names
    // in the vector also have.
    return core::fixed(std::string(stem) + std::to_string(i), optim::fit_name_length);
}

// A real of a grid cell: false when the user's text is no number (or not
// finite).
bool cell_real(int grid, int column, int row, float& value) {
    double v = 0.0;
    // The value is checked while still a double, since a number too large for a float could not be
    // narrowed meaningfully. On failure the caller's variable keeps its old content.
    if (!gui::WGridGetCellReal(grid, column, row, v) || !core::fits_float(v)) return false;
    value = static_cast<float>(v);
    return true;
}

// Changes only the check boxes on screen; the codes in the store follow when take_controls reads
// the grid. Cancel therefore discards these changes. Rows are counted from 1, and callers pass the
// number of filled rows, not the padded row count.
void put_checks(int grid, int rows, std::initializer_list<int> columns, bool on) {
    for (int r = 1; r <= rows; ++r)
        for (int c : columns) gui::WGridPutCellCheckBox(grid, c, r, on);
}

// The first part of OK: the controls into the fit state and the vector.
// False when a global cell holds no number (the dialog stays).
bool take_controls(int nbac, int peak_count) {
    Profile_Store& st = Store();
    Fit_Settings& f = st.Fit;
    Fit_Run_State& run = st.Fit_Run;
    optim::Fit_Parameter_Vector& v = run.Vector;
    Calculation_Marks& marks = Calc_Marks();
    f.Cycles = static_cast<int>(gui::WDialogGetInteger(Tof_Cycles_Field));
    run.Conditions.max_cycles = f.Cycles;
    f.Dtt = static_cast<float>(gui::WDialogGetReal(Tof_D2tof_Field));
    // A coefficient below 10, including 0 or a negative entry, is replaced by 6000.
    if (f.Dtt < 10.0f) f.Dtt = 6000.0f;
    Tof_Options().plot_individual_peaks = gui::WDialogGetCheckBox(Tof_Plot_Peaks_Check);
    Tof_Options().save_calc_pattern = gui::WDialogGetCheckBox(Tof_Save_Calc_Check);

    for (int i = 1; i <= nbac; ++i) {
        Background_Point& b = marks.Background_Points[at(i - 1)];
        const bool ok = cell_real(Tof_Background_Grid, 1, i, b.x) && cell_real(Tof_Background_Grid, 2, i, b.y);
        int code = 0;
        // A bad background cell does not stop OK. The message names the row, the point is fixed
        // with code 0, and the height stored before is used. If only the height is bad, the new
        // position has already been stored.
        if (!ok) {
            formats::Error_Message(" Error in the Background parameters on line: " + core::fixed(std::to_string(i), 4) +
                                   "!");
            gui::WDialogSelect(Tof_Fit_Dialog_Id);
        } else {
            code = gui::WGridGetCellCheckBox(Tof_Background_Grid, 3, i) ? 1 : 0;
        }
        run.Background_Codes[at(i - 1)] = code;
        // Background heights follow the six global values directly, so point 1 goes to slot 6.
        v.values[at(Tof_Global_Count + i - 1)] = b.y;
        v.codes[at(Tof_Global_Count + i - 1)] = static_cast<std::int16_t>(code);
    }

    // All six cells are read before the decision, so one message covers several bad cells. Good
    // cells are stored in the settings even when another one fails.
    bool globals_ok = true;
    for (int i = 1; i <= Tof_Global_Count; ++i) {
        float value = 0.0f;
        if (cell_real(Tof_Global_Grid, 2 * i - 1, 1, value))
            f.Global[at(i - 1)] = value;
        else
            globals_ok = false;
        f.Global_Codes[at(i - 1)] = gui::WGridGetCellCheckBox(Tof_Global_Grid, 2 * i, 1) ? 1 : 0;
    }
    if (!globals_ok) {
        formats::Error_Message("Profiles values were undefined! Please check it!");
        gui::WDialogSelect(Tof_Fit_Dialog_Id);
        return false;
    }
    // Copied in a second pass, after the check, so the vector's global slots change only when the
    // six values are all valid.
    for (int i = 0; i < Tof_Global_Count; ++i) {
        v.values[at(i)] = f.Global[at(i)];
        v.codes[at(i)] = static_cast<std::int16_t>(f.Global_Codes[at(i)]);
    }

    for (int k = 1; k <= peak_count; ++k) {
        Fit_Peak& p = st.Fit_Peaks[at(k - 1)];
        float q[Tof_Peak_Block] = {};
        bool ok = true;
        for (int c = 0; c < Tof_Peak_Block && ok; ++c) ok = cell_real(Tof_Peaks_Grid, 2 + 2 * c, k, q[c]);
        // A row with a bad cell is taken out of this fit rather than blocking it: Use becomes 0
        // and the codes are cleared. The six numbers are first gathered in q, so the stored peak
        // keeps its former values instead of a mixture.
        if (!ok) {
            formats::Error_Message(" Error in the Peak parameters on line: " + core::fixed(std::to_string(k), 4) + "!");
            gui::WDialogSelect(Tof_Fit_Dialog_Id);
            p.Use = 0;
            p.Codes.fill(0);
            continue;
        }
        p.Position = q[0];
        p.Intensity = q[1];
        p.Shift_Width = q[2];
        p.Shift_A = q[3];
        p.Shift_B = q[4];
        p.Shift_Eta = q[5];
        p.Use = gui::WGridGetCellCheckBox(Tof_Peaks_Grid, 1, k) ? 1 : 0;
        for (int c = 0; c < Tof_Peak_Block; ++c)
            p.Codes[at(c)] = gui::WGridGetCellCheckBox(Tof_Peaks_Grid, 3 + 2 * c, k) ? 1 : 0;
    }

    v.linked = false;
    // Blanked first, so that names from an earlier fit with more parameters do not remain behind
    // the new ones.
    std::fill(v.names.begin(), v.names.end(), std::string(optim::fit_name_length, ' '));
    for (int i = 0; i < Tof_Global_Count; ++i) v.names[at(i)] = core::fixed(Global_Names[i], optim::fit_name_length);
    for (int i = 1; i <= nbac; ++i) v.names[at(Tof_Global_Count + i - 1)] = numbered("background_", i);
    // Counts only the peaks in use, so their blocks in the vector have no gaps. If peaks 1 and 3
    // are used out of three, peak 3 becomes block 2 and its names end in "_2", not in its grid
    // row.
    int u = 0;
    for (int k = 0; k < peak_count; ++k) {
        const Fit_Peak& p = st.Fit_Peaks[at(k)];
        if (p.Use == 0) continue;
        ++u;
        const int j = Tof_Peak_Index(nbac, u);
        const float q[Tof_Peak_Block] = {p.Position, p.Intensity, p.Shift_Width, p.Shift_A, p.Shift_B, p.Shift_Eta};
        for (int c = 0; c < Tof_Peak_Block; ++c) {
            v.values[at(j + c)] = q[c];
            v.codes[at(j + c)] = static_cast<std::int16_t>(p.Codes[at(c)]);
            v.names[at(j + c)] = numbered(Peak_Names[c], u);
        }
    }
    // Computed from the peaks in use, not from the rows of the grid.
    v.count = Tof_Parameter_Count(nbac, u);
    // Codes left from a longer earlier fit would otherwise still mark slots behind the new end as
    // varied.
    for (int k = v.count; k < optim::max_fit_parameters; ++k) v.codes[at(k)] = 0;
    // Stored with the vector, because the position of the peak blocks depends on the number of
    // background points.
    run.Nbac = nbac;
    return true;
}

// The resolution file: its name shown in the field, then from its values the
// d-to-TOF coefficient (D2TOF), Sig-2, Sig-1 and Sig-0 (SIGMA) and alpha
// and beta (third and second values of ALFBE, then of ALFBT, which wins).
void load_irf() {
    const std::string name =
        gui::WSelectFile("Instrumental Resolution Files|*.irf|", gui::Select_Open, "Tracewell: TOF Fitting Procedure");
    // The file selector may have changed the current dialog, so this one is selected again before
    // its fields are written.
    gui::WDialogSelect(Tof_Fit_Dialog_Id);
    gui::WDialogPutString(Tof_Irf_Name_Field, name);
    // After a cancelled selection the name field has been emptied, but the parameters stay as they
    // are.
    if (name.empty()) return;
    int code = 0;
    Read_Irf_Peakfit(name, code);
    gui::WDialogSelect(Tof_Fit_Dialog_Id);
    // When the reader reports an error, neither the settings nor the grid take anything from the
    // file.
    if (code != 0) return;
    const Peakfit_Resolution_Record& r = Peakfit_Resolution();
    Fit_Settings& f = Store().Fit;
    // A value is taken only if its flag says the file supplied it; what the file lacks keeps its
    // current setting.
    if (r.D2tof_Flag == 1) {
        f.Dtt = r.D2tof[0];
        gui::WDialogPutReal(Tof_D2tof_Field, Shown_Real(f.Dtt));
    }
    // Store and cell must change together, since take_controls reads the cells back on OK and
    // would overwrite a value put only in the store. The index starts at 0 here: i = 2 (Sig-2)
    // goes to column 5. These changes to the store are not undone by Cancel.
    auto put_global = [&](int i, float value) {
        f.Global[at(i)] = value;
        gui::WGridPutCellReal(Tof_Global_Grid, 2 * i + 1, 1, Shown_Real(value));
    };
    if (r.Sigma_Flag == 1)
        for (int i = 0; i < 3; ++i) put_global(2 + i, r.Sigma[at(i)]);
    if (r.Alfbe_Flag == 1) {
        put_global(0, r.Alfbe[2]);
        put_global(1, r.Alfbe[1]);
    }
    if (r.Alfbt_Flag == 1) {
        put_global(0, r.Alfbt[2]);
        put_global(1, r.Alfbt[1]);
    }
}

}  // namespace

// One object for the whole run of the program, created at the first call. The two check boxes
// therefore open as they were at the last OK.
Tof_Dialog_Options& Tof_Options() {
    static Tof_Dialog_Options o;
    return o;
}

// Settles the background points and the peak count, prepares starting values, fills the grids,
// then handles messages until OK or Cancel. On return error is 0 only after an accepted OK, with
// the parameter vector ready for the fit; it is -1 when something needed is missing or the user
// cancels. The background points and starting values prepared on the way stay in the shared state
// even after Cancel.
void Fit_Dialog_Tof(int& error) {
    error = 0;
    Profile_Store& st = Store();
    Fit_Settings& f = st.Fit;
    Fit_Run_State& run = st.Fit_Run;
    Calculation_Marks& marks = Calc_Marks();
    // The background line (the two fit-range clicks, or the range of a .pik
    // file) serves when no background point was chosen.
    const bool line = (f.Line_1_Set && f.Line_2_Set) || f.Line_X2 > f.Line_X1;
    int nb = std::clamp(marks.Background_Count, 0, Max_Calc_Points);
    if (nb < 1 && !line) {
        formats::Error_Message("ERROR: The background line is not yet selected!");
        error = -1;
        return;
    }
    const int detected = std::clamp(marks.Detected_Count, 0, Max_Calc_Points);
    // A nonzero detected count replaces the stored peak count, limited to the slots of the peak
    // list; with none detected the stored count is used.
    if (detected != 0) st.Fit_Peak_Count = std::min(detected, Max_Fit_Peaks);
    const int peak_count = std::clamp(st.Fit_Peak_Count, 0, Max_Fit_Peaks);
    if (peak_count == 0) {
        formats::Error_Message("ERROR: No peak has been selected!");
        error = -1;
        return;
    }

    // Background points: the chosen list, or the line's two ends with the
    // backgrounds under every second detected peak between them.
    if (nb > 2 || (!line && nb == 2)) {
        f.Line_X1 = marks.Background_Points[0].x;
        f.Line_Y1 = marks.Background_Points[0].y;
        f.Line_X2 = marks.Background_Points[at(nb - 1)].x;
        f.Line_Y2 = marks.Background_Points[at(nb - 1)].y;
    } else if (line) {
        // With 5 detected peaks n is 2: the points are the line's start, peaks 1 and 3, and the
        // line's end, so nb becomes 4. With a single peak n is 0 and only the two ends remain.
        const int n = detected / 2;
        marks.Background_Points[0] = {f.Line_X1, f.Line_Y1};
        for (int k = 1; k <= n; ++k) {
            const int d = std::min(2 * k - 1, detected);
            const Detected_Peak& p = marks.Detected_Peaks[at(d - 1)];
            marks.Background_Points[at(k)] = {p.x, p.background};
        }
        marks.Background_Points[at(n + 1)] = {f.Line_X2, f.Line_Y2};
        nb = n + 2;
        // Stored so that the next opening finds these points; when there are more than two, it
        // keeps them as the chosen list instead of building them again.
        marks.Background_Count = nb;
    } else {
        // A single point and no line: no background line to fit against.
        formats::Error_Message("ERROR: The background line is not yet selected!");
        error = -1;
        return;
    }
    const int nbac = nb;

    Detect_State& det = Detection();
    // After a detection, Shift_Width still holds a measured width rather than a shift. The mean of
    // these widths, scaled by g squared, becomes the starting Sig-1, which is set to vary. A range
    // of 5000 gives g = 2 / Tof_Fwhm_Per_Sigma, so the mean is multiplied by 4 /
    // Tof_Fwhm_Per_Sigma squared.
    if (det.Peaks_From_Detection) {
        f.Dtt = 5000.0f;
        const float g = 10000.0f / (f.Line_X2 - f.Line_X1) / Tof_Fwhm_Per_Sigma;
        float sum = 0.0f;
        for (int k = 0; k < peak_count; ++k) sum += st.Fit_Peaks[at(k)].Shift_Width;
        f.Global[3] = g * g * sum / static_cast<float>(peak_count);
        f.Global_Codes[3] = 1;
        // The widths are now contained in Sig-1; left in place they would be counted again as
        // shifts of the individual peaks.
        for (Fit_Peak& p : st.Fit_Peaks) {
            p.Shift_Width = 0.0f;
            p.Codes[2] = 0;
        }
        // Must be cleared with the widths: a second pass at the next opening would average zeros
        // and set Sig-1 to 0.
        det.Peaks_From_Detection = false;
    }
    // The background flags start as varied at each opening that gets this far, whatever codes were
    // stored before.
    run.Background_Codes.fill(1);
    // Alpha and beta that are zero, negative or tiny get usable starting values; anything from
    // 0.0001 up is kept.
    if (f.Global[0] < 1.0e-4f) f.Global[0] = 0.7f;
    if (f.Global[1] < 1.0e-4f) f.Global[1] = 0.3f;

    register_dialog();
    gui::WDialogLoad(Tof_Fit_Dialog_Id);
    gui::WDialogPutInteger(Tof_Cycles_Field, f.Cycles);
    gui::WDialogPutReal(Tof_D2tof_Field, Shown_Real(f.Dtt));
    gui::WDialogPutCheckBox(Tof_Plot_Peaks_Check, Tof_Options().plot_individual_peaks);
    gui::WDialogPutCheckBox(Tof_Save_Calc_Check, Tof_Options().save_calc_pattern);
    gui::WGridRows(Tof_Global_Grid, 1);
    for (int i = 1; i <= Tof_Global_Count; ++i) {
        gui::WGridPutCellReal(Tof_Global_Grid, 2 * i - 1, 1, Shown_Real(f.Global[at(i - 1)]));
        gui::WGridPutCellCheckBox(Tof_Global_Grid, 2 * i, 1, f.Global_Codes[at(i - 1)] != 0);
    }
    // The grid has at least two rows, but only the first nbac are filled and read back.
    const int bac_rows = std::max(nbac, 2);
    gui::WGridRows(Tof_Background_Grid, bac_rows);
    for (int i = 1; i <= nbac; ++i) {
        const Background_Point& b = marks.Background_Points[at(i - 1)];
        gui::WGridPutCellReal(Tof_Background_Grid, 1, i, Shown_Real(b.x));
        gui::WGridPutCellReal(Tof_Background_Grid, 2, i, Shown_Real(b.y));
        gui::WGridPutCellCheckBox(Tof_Background_Grid, 3, i, run.Background_Codes[at(i - 1)] != 0);
    }
    const int peak_rows = std::max(peak_count, 5);
    gui::WGridRows(Tof_Peaks_Grid, peak_rows);
    for (int k = 1; k <= peak_count; ++k) {
        const Fit_Peak& p = st.Fit_Peaks[at(k - 1)];
        gui::WGridPutCellCheckBox(Tof_Peaks_Grid, 1, k, p.Use > 0);
        const float q[Tof_Peak_Block] = {p.Position, p.Intensity, p.Shift_Width, p.Shift_A, p.Shift_B, p.Shift_Eta};
        for (int c = 0; c < Tof_Peak_Block; ++c) {
            gui::WGridPutCellReal(Tof_Peaks_Grid, 2 + 2 * c, k, Shown_Real(q[c]));
            gui::WGridPutCellCheckBox(Tof_Peaks_Grid, 3 + 2 * c, k, p.Codes[at(c)] != 0);
        }
    }
    // The rows that pad a short list to five are locked over all 13 columns (Use plus six pairs),
    // since take_controls reads only the first peak_count rows and would ignore an entry there.
    for (int r = peak_count + 1; r <= peak_rows; ++r)
        for (int c = 1; c <= 13; ++c) gui::WGridStateCell(Tof_Peaks_Grid, c, r, gui::Cell_State::Read_Only);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);

    for (;;) {
        const gui::Message m = gui::Get_Message();
        // Messages of other windows are taken off the queue and dropped while this dialog is open.
        if (m.window != Tof_Fit_Dialog_Id) continue;
        gui::WDialogSelect(Tof_Fit_Dialog_Id);
        // Closing the window counts as Cancel. The controls are not read, so edits in the grids
        // are lost.
        if (m.kind == gui::Message_Kind::Close_Request ||
            (m.kind == gui::Message_Kind::Push_Button && m.value1 == 2)) {
            gui::WDialogUnload();
            error = -1;
            return;
        }
        if (m.kind != gui::Message_Kind::Push_Button) continue;
        switch (m.value1) {
            case 1:
                // When a global value is unreadable the dialog stays open and the loop goes on, so
                // the user can correct the cell and press OK again.
                if (take_controls(nbac, peak_count)) {
                    gui::WDialogSelect(Tof_Fit_Dialog_Id);
                    gui::WDialogUnload();
                    return;
                }
                break;
            case Tof_Irf_Button: load_irf(); break;
            case Vary_Background: put_checks(Tof_Background_Grid, nbac, {3}, true); break;
            case Fix_Background: put_checks(Tof_Background_Grid, nbac, {3}, false); break;
            case Vary_Sigma: put_checks(Tof_Peaks_Grid, peak_count, {7}, true); break;
            case Fix_Sigma: put_checks(Tof_Peaks_Grid, peak_count, {7}, false); break;
            // The flag columns of the four shifts: sigma, alpha, beta and eta. Position (3) and
            // intensity (5) keep their flags.
            case Fix_Shifts: put_checks(Tof_Peaks_Grid, peak_count, {7, 9, 11, 13}, false); break;
            case Vary_Positions: put_checks(Tof_Peaks_Grid, peak_count, {3}, true); break;
            case Fix_Positions: put_checks(Tof_Peaks_Grid, peak_count, {3}, false); break;
            case Fix_All:
                put_checks(Tof_Background_Grid, nbac, {3}, false);
                put_checks(Tof_Peaks_Grid, peak_count, {3, 5, 7, 9, 11, 13}, false);
                break;
            case Nullify_Shifts:
                for (int k = 1; k <= peak_count; ++k)
                    for (int c : {6, 8, 10, 12}) gui::WGridPutCellReal(Tof_Peaks_Grid, c, k, 0.0);
                break;
            default: break;
        }
    }
}

}  // namespace kestrel::tracewell
