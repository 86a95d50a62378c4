// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog 170.
#include "peakfit/cw_dialog.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "files/irf_file.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/crystal/peak_fcj.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "peakfit/cw_model.hpp"
#include "peakfit/cw_run.hpp"
#include "plot/calc_marks.hpp"
#include "shell/real_fields.hpp"

namespace kestrel::tracewell {

namespace {

using gui::Cell_Kind;
using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Grid_Column;

Grid_Column real_col(std::string h) { return {std::move(h), Cell_Kind::Real, 0, false, {}}; }
Grid_Column check_col(std::string h) { return {std::move(h), Cell_Kind::Check_Box, 0, false, {}}; }

// A real cell that reads: false for a text that is no number.
bool get_real(int grid, int col, int row, float& out) {
    // Also refuses values that are not finite or do not fit a float. On false out is left
    // untouched, which lets callers pass a stored parameter directly without losing its old value.
    double v = 0.0;
    if (!gui::WGridGetCellReal(grid, col, row, v) || !std::isfinite(v) || !core::fits_float(v)) return false;
    out = static_cast<float>(v);
    return true;
}

std::string name40(std::string_view s) { return core::fixed(s, optim::fit_name_length); }

void put_real(int grid, int col, int row, float v) { gui::WGridPutCellReal(grid, col, row, Shown_Real(v)); }

// Any code other than zero ticks the box. Fit_Dialog_CW reads the box back as 1 or 0, so a larger
// code comes back as 1 after OK.
void put_int_code(int grid, int col, int row, int code) { gui::WGridPutCellCheckBox(grid, col, row, code != 0); }

}  // namespace

// The description is registered once; later calls return at the flag. Fit_Dialog_CW addresses
// fields by id and grid cells by column number, so ids and column order here must change together
// with the code there.
void Register_Cw_Fit_Dialog() {
    static bool done = false;
    if (done) return;
    done = true;
    gui::Dialog_Resource d;
    d.id = Cw_Fit_Dialog;
    d.caption = "Starting parameters for CWL data profile fitting procedure";
    auto f = [&](int id, Field_Kind k, std::string label = {}, int group = 0) {
        Dialog_Field x;
        x.id = id;
        x.kind = k;
        x.label = std::move(label);
        x.group = group;
        d.fields.push_back(std::move(x));
    };
    auto grid = [&](int id, std::vector<Grid_Column> cols) {
        Dialog_Field x;
        x.id = id;
        x.kind = Field_Kind::Grid;
        x.columns = std::move(cols);
        d.fields.push_back(std::move(x));
    };
    f(1012, Field_Kind::Label, "Number of Cycles:");
    f(Cw_Cycles_Field, Field_Kind::Integer);
    f(1383, Field_Kind::Group_Box, "IRF / IPC File");
    // The three buttons share group 1, so one of them is chosen at a time; the reading asks for
    // the group through its first button.
    f(Cw_Radio_None, Field_Kind::Radio_Button, "None", 1);
    f(Cw_Radio_Irf, Field_Kind::Radio_Button, "Create .IRF File", 1);
    f(Cw_Radio_Ipc, Field_Kind::Radio_Button, "Create .IPC File", 1);
    f(1019, Field_Kind::Group_Box, "Background Information");
    // Columns are numbered from 1 in this order: the flag is column 3 for the filling, the two
    // "backg. points" buttons and the reading.
    grid(Cw_Background_Grid, {real_col("2Theta"), real_col("Background"), check_col("Flag")});
    f(1056, Field_Kind::Group_Box, "Wavelength");
    grid(Cw_Wave_Grid, {real_col("Lambda1"), real_col("Lambda2"), real_col("I (Ka2/Ka1)"), check_col("Flag")});
    // The ids written as plain numbers from here to 1732 are the case labels of the button loop in
    // Fit_Dialog_CW.
    f(1726, Field_Kind::Push_Button, "Nullify all Shifts");
    f(1733, Field_Kind::Push_Button, "Fix all Shifts");
    f(1718, Field_Kind::Push_Button, "Vary all backg. points");
    f(1719, Field_Kind::Push_Button, "Fix all backg. points");
    f(1727, Field_Kind::Push_Button, "Vary all 2Theta_Positions");
    f(1728, Field_Kind::Push_Button, "Fix all 2Theta_Positions");
    f(1729, Field_Kind::Push_Button, "Vary all Shift-FWHM");
    f(1730, Field_Kind::Push_Button, "Fix all Shift-FWHM");
    f(1731, Field_Kind::Push_Button, "Vary all Shift-ETA");
    f(1732, Field_Kind::Push_Button, "Fix all Shift-ETA");
    f(1111, Field_Kind::Group_Box, "General Profile Parameters");
    // Parameter i, from 0, has its value in column 2i + 1 and its check box in column 2i + 2. The
    // order U, V, W, Z, Eta0, X is that of Fit.Global and of slots 3 to 8 of the parameter vector.
    grid(Cw_Profile_Grid, {real_col("U"), check_col(""), real_col("V"), check_col(""), real_col("W"), check_col(""),
                           real_col("Z"), check_col(""), real_col("Eta0"), check_col(""), real_col("X"),
                           check_col("")});
    f(1382, Field_Kind::Group_Box, "Asymmetry Parameters");
    grid(Cw_Asym_Grid, {real_col("S_L"), check_col(""), real_col("D_L"), check_col("")});
    f(1385, Field_Kind::Group_Box, "IRF  File");
    f(Cw_Irf_Name_Field, Field_Kind::String);
    f(Cw_Load_Irf_Button, Field_Kind::Push_Button, "Load IRF file");
    f(1113, Field_Kind::Group_Box, "Peaks Parameters");
    // Column 1 says whether the peak is used; the values stand in columns 2, 4, 6 and 8, each
    // followed by its check box in 3, 5, 7 and 9.
    grid(Cw_Peak_Grid, {check_col("Use"), real_col("2Theta"), check_col(""), real_col("Intensity"), check_col(""),
                        real_col("Shift-FWHM"), check_col(""), real_col("Shift-Eta"), check_col("")});
    f(Cw_Plot_Peaks_Check, Field_Kind::Check_Box, "Plot Individual Peaks");
    f(Cw_Save_Calc_Check, Field_Kind::Check_Box, "Save Calculated Pattern");
    // Button 1 ends the button loop and starts the reading; button 2 has no case of its own there
    // and is taken by the default branch.
    f(1, Field_Kind::Push_Button, "OK/Start Refinement");
    f(2, Field_Kind::Push_Button, "Cancel");
    gui::Register_Dialog(d);
}

// Prepares the background list, fills the grids from the store, serves the buttons until OK, then
// reads the grids back and packs the parameter vector. Its slots are 0 for the wavelength ratio,
// 1-2 asymmetry, 3-8 profile, from 9 the background, then four for each used peak. ierr is 0 after
// a complete reading and -1 after a refusal, a cancel or an unreadable general field.
void Fit_Dialog_CW(int& ierr) {
    Profile_Store& s = Store();
    Fit_Run_State& run = s.Fit_Run;
    Calculation_Marks& marks = Calc_Marks();
    ierr = 0;
    // The manual road gives a background line (two range clicks) and no
    // points: the list is rebuilt from the line below, so only a missing
    // line and list together is refused.
    const bool line = s.Fit.Line_1_Set && s.Fit.Line_2_Set;
    if (marks.Background_Count < 1 && !line) {
        formats::Error_Message("ERROR: The background line is not yet selected!");
        ierr = -1;
        return;
    }
    // Without detected peaks the count already in the store stands, so peaks that came by another
    // way are still accepted.
    if (marks.Detected_Count != 0) s.Fit_Peak_Count = std::clamp(marks.Detected_Count, 0, Max_Fit_Peaks);
    if (s.Fit_Peak_Count == 0) {
        formats::Error_Message("ERROR: No peak has been selected!");
        ierr = -1;
        return;
    }
    crystal::Init_Gauss_Legendre_Tables();
    Register_Cw_Fit_Dialog();
    gui::WDialogLoad(Cw_Fit_Dialog);
    gui::WDialogPutInteger(Cw_Cycles_Field, s.Fit.Cycles);
    Cw_Run_State& opts = Cw_Run();
    // Each opening starts with no output file chosen, in step with the radio button set below, and
    // a cancel leaves it so.
    opts.irf_output = opts.ipc_output = false;
    gui::WDialogPutRadioButton(Cw_Radio_None);

    // The background list.
    int nbac = 0;
    // A list of more than two points is used as it is, and the ends of the line follow its first
    // and last points, even when a line was clicked.
    if (marks.Background_Count > 2) {
        nbac = std::min(marks.Background_Count, Max_Calc_Points);
        s.Fit.Line_X1 = marks.Background_Points[0].x;
        s.Fit.Line_Y1 = marks.Background_Points[0].y;
        s.Fit.Line_X2 = marks.Background_Points[static_cast<std::size_t>(nbac - 1)].x;
        s.Fit.Line_Y2 = marks.Background_Points[static_cast<std::size_t>(nbac - 1)].y;
    } else {
        // Without a clicked line, a list of exactly two points supplies the line's ends.
        if (!line && marks.Background_Count == 2) {
            s.Fit.Line_X1 = marks.Background_Points[0].x, s.Fit.Line_Y1 = marks.Background_Points[0].y;
            s.Fit.Line_X2 = marks.Background_Points[1].x, s.Fit.Line_Y2 = marks.Background_Points[1].y;
        }
        const int detected = std::clamp(marks.Detected_Count, 0, Max_Calc_Points);
        // Two places are kept for the ends of the line. Five detected peaks give n = 2 and a list
        // of four points.
        const int n = std::min(detected / 2, Max_Calc_Points - 2);
        nbac = n + 2;
        std::vector<Background_Point> pts(static_cast<std::size_t>(nbac));
        pts.front() = {s.Fit.Line_X1, s.Fit.Line_Y1};
        pts.back() = {s.Fit.Line_X2, s.Fit.Line_Y2};
        int d = 1;
        for (int k = 1; k <= n; ++k) {
            // Every second peak gives a point, at its own x and with the background found under
            // it: with five detected peaks these are peaks 1 and 3, between the two ends of the
            // line.
            const Detected_Peak& p = marks.Detected_Peaks[static_cast<std::size_t>(d - 1)];
            pts[static_cast<std::size_t>(k)] = {p.x, p.background};
            d = std::min(d + 2, detected);
        }
        // The rebuilt list replaces the marks at once, before OK. If it has more than two points
        // and the marks stay as they are, the next opening takes it over unchanged.
        std::copy(pts.begin(), pts.end(), marks.Background_Points.begin());
        marks.Background_Count = nbac;
    }

    // The grids.
    gui::WGridRows(Cw_Background_Grid, std::max(nbac, 2));
    // Grid rows and columns count from 1 and the arrays from 0, hence the k - 1 here and in the
    // reading below.
    for (int k = 1; k <= nbac; ++k) {
        const Background_Point& p = marks.Background_Points[static_cast<std::size_t>(k - 1)];
        put_real(Cw_Background_Grid, 1, k, p.x);
        put_real(Cw_Background_Grid, 2, k, p.y);
        put_int_code(Cw_Background_Grid, 3, k, run.Background_Codes[static_cast<std::size_t>(k - 1)]);
    }
    gui::WGridRows(Cw_Wave_Grid, 1);
    put_real(Cw_Wave_Grid, 1, 1, s.Radiation.Lambda1);
    put_real(Cw_Wave_Grid, 2, 1, s.Radiation.Lambda2);
    put_real(Cw_Wave_Grid, 3, 1, s.Radiation.ka_ratio);
    put_int_code(Cw_Wave_Grid, 4, 1, run.ka_ratio_Code);
    gui::WGridRows(Cw_Profile_Grid, 1);
    for (int i = 0; i < 6; ++i) {
        put_real(Cw_Profile_Grid, 2 * i + 1, 1, s.Fit.Global[static_cast<std::size_t>(i)]);
        put_int_code(Cw_Profile_Grid, 2 * i + 2, 1, s.Fit.Global_Codes[static_cast<std::size_t>(i)]);
    }
    gui::WGridRows(Cw_Asym_Grid, 1);
    for (int i = 0; i < 2; ++i) {
        put_real(Cw_Asym_Grid, 2 * i + 1, 1, s.Fit.Asymmetry[static_cast<std::size_t>(i)]);
        put_int_code(Cw_Asym_Grid, 2 * i + 2, 1, s.Fit.Asymmetry_Codes[static_cast<std::size_t>(i)]);
    }
    const int npeaks = s.Fit_Peak_Count;
    gui::WGridRows(Cw_Peak_Grid, std::max(npeaks, 5));
    // Intensities loaded or already fitted are shown as stored. Otherwise the grid shows a
    // starting value, the stored intensity times a fixed factor and the width, and the store keeps
    // the old one until OK.
    const bool integrated = run.pik_loaded || run.intensities_fitted;
    for (int o = 1; o <= npeaks; ++o) {
        const Fit_Peak& p = s.Fit_Peaks[static_cast<std::size_t>(o - 1)];
        put_int_code(Cw_Peak_Grid, 1, o, p.Use);
        put_real(Cw_Peak_Grid, 2, o, p.Position);
        put_int_code(Cw_Peak_Grid, 3, o, p.Codes[0]);
        put_real(Cw_Peak_Grid, 4, o,
                              integrated ? p.Intensity : p.Intensity * Cw_Start_Intensity_Factor * p.Shift_Width);
        put_int_code(Cw_Peak_Grid, 5, o, p.Codes[1]);
        put_real(Cw_Peak_Grid, 6, o, p.Shift_Width);
        put_int_code(Cw_Peak_Grid, 7, o, p.Codes[2]);
        put_real(Cw_Peak_Grid, 8, o, p.Shift_Eta);
        put_int_code(Cw_Peak_Grid, 9, o, p.Codes[3]);
    }
    // The grid has at least five rows. Those without a peak are locked, since the reading stops at
    // npeaks and would ignore an entry there.
    for (int o = npeaks + 1; o <= 5; ++o)
        for (int c = 1; c <= 9; ++c) gui::WGridStateCell(Cw_Peak_Grid, c, o, gui::Cell_State::Read_Only);

    // The dialog's own buttons until OK or Cancel.
    auto set_column_checks = [](int grid, int col, int rows, bool on) {
        // Only the boxes on screen change; the stored codes follow when the dialog is read after
        // OK.
        for (int r = 1; r <= rows; ++r) gui::WGridPutCellCheckBox(grid, col, r, on);
    };
    // The dialog is shown again after each of its own buttons. A break inside the switch leaves
    // only the switch, so button 1 is the one way on to the reading.
    for (;;) {
        gui::WDialogShow(-1, -1, 0, gui::Dialog_Mode::Modal);
        const int b = gui::Dialog_Exit_Button();
        if (b == 1) break;
        switch (b) {
            case Cw_Load_Irf_Button: {
                const std::string name = gui::WSelectFile("Instrumental Resolution Files|*.irf|", gui::Select_Open,
                                                          "Resolution file for the CW peak fit");
                // Leaving the file selector without a choice clears the name field and keeps all
                // parameters.
                if (gui::Last_Selector_Ok() == 0) {
                    gui::WDialogPutString(Cw_Irf_Name_Field, "");
                    break;
                }
                const std::string trimmed(core::trim(name));
                gui::WDialogPutString(Cw_Irf_Name_Field, trimmed);
                if (trimmed.empty()) break;
                int e = 0;
                Read_Irf_Peakfit(trimmed, e);
                // After a failed read the grids and the store keep their values, though the name
                // of the file stays in its field.
                if (e != 0) break;
                const Peakfit_Resolution_Record& r = Peakfit_Resolution();
                // Only the parts that the file supplied are replaced, and the check boxes are not
                // touched. The values go to the store as well as to the grid, so they remain there
                // even if the dialog is then cancelled.
                if (r.Wave_Flag) {
                    s.Radiation = {r.Wave[0], r.Wave[1], r.Wave[2]};
                    for (int c = 0; c < 3; ++c) put_real(Cw_Wave_Grid, c + 1, 1, r.Wave[static_cast<std::size_t>(c)]);
                }
                if (r.Asym_Flag) {
                    s.Fit.Asymmetry = r.Asym;
                    put_real(Cw_Asym_Grid, 1, 1, r.Asym[0]);
                    // The second asymmetry value belongs in column 3, because column 2 is the
                    // check box of the first.
                    put_real(Cw_Asym_Grid, 3, 1, r.Asym[1]);
                }
                if (r.Six_Rows_Flag) {
                    // The row holds U, V, W, X, Eta0, Z.
                    constexpr int order[6] = {0, 1, 2, 5, 4, 3};
                    // Global holds Z fourth and X last, the reverse of the row: i = 3 takes
                    // element 5 and i = 5 takes element 3. Only the first of the rows is used.
                    for (int i = 0; i < 6; ++i) {
                        s.Fit.Global[static_cast<std::size_t>(i)] = r.Six_Rows[0][static_cast<std::size_t>(order[i])];
                        put_real(Cw_Profile_Grid, 2 * i + 1, 1, s.Fit.Global[static_cast<std::size_t>(i)]);
                    }
                }
                break;
            }
            case 1718: set_column_checks(Cw_Background_Grid, 3, std::max(nbac, 2), true); break;
            case 1719: set_column_checks(Cw_Background_Grid, 3, std::max(nbac, 2), false); break;
            case 1727: set_column_checks(Cw_Peak_Grid, 3, npeaks, true); break;
            case 1728: set_column_checks(Cw_Peak_Grid, 3, npeaks, false); break;
            case 1729: set_column_checks(Cw_Peak_Grid, 7, npeaks, true); break;
            case 1730: set_column_checks(Cw_Peak_Grid, 7, npeaks, false); break;
            case 1731: set_column_checks(Cw_Peak_Grid, 9, npeaks, true); break;
            case 1732: set_column_checks(Cw_Peak_Grid, 9, npeaks, false); break;
            // Fixes the width and eta shifts together; the boxes of position and intensity stay as
            // they are.
            case 1733:
                set_column_checks(Cw_Peak_Grid, 7, npeaks, false);
                set_column_checks(Cw_Peak_Grid, 9, npeaks, false);
                break;
            case 1726:
                // Sets the shift values to zero but leaves their check boxes, so a ticked shift is
                // still refined, from zero.
                for (int r = 1; r <= npeaks; ++r) {
                    put_real(Cw_Peak_Grid, 6, r, 0.0f);
                    put_real(Cw_Peak_Grid, 8, r, 0.0f);
                }
                break;
            default:  // Cancel or the window closed
                // Grid entries are dropped, since none has been read yet. The background list and
                // line prepared above stay in the marks and the store.
                ierr = -1;
                gui::WDialogUnload();
                return;
        }
    }

    // Reading back.
    auto& v = run.Vector;
    // The count is kept twice: in the store for the next opening of the dialog and in the
    // conditions for the run.
    s.Fit.Cycles = static_cast<int>(gui::WDialogGetInteger(Cw_Cycles_Field));
    run.Conditions.max_cycles = s.Fit.Cycles;
    const int radio = gui::WDialogGetRadioButton(Cw_Radio_None);
    opts.irf_output = radio == Cw_Radio_Irf;
    opts.ipc_output = radio == Cw_Radio_Ipc;
    opts.plot_individual_peaks = gui::WDialogGetCheckBox(Cw_Plot_Peaks_Check);
    opts.save_calc_pattern = gui::WDialogGetCheckBox(Cw_Save_Calc_Check);
    auto row_text = [](int row) { return core::fmt_int(row, 4) + "!"; };
    for (int k = 1; k <= nbac; ++k) {
        Background_Point& p = marks.Background_Points[static_cast<std::size_t>(k - 1)];
        float x = 0, y = 0;
        int& code = run.Background_Codes[static_cast<std::size_t>(k - 1)];
        // An unreadable row does not stop the reading: it is reported, its earlier point is kept
        // and its code set to 0, so it enters the vector as a fixed value.
        if (get_real(Cw_Background_Grid, 1, k, x) && get_real(Cw_Background_Grid, 2, k, y)) {
            p = {x, y};
            code = gui::WGridGetCellCheckBox(Cw_Background_Grid, 3, k) ? 1 : 0;
        } else {
            formats::Error_Message(" Error in the Background parameters on line: " + row_text(k));
            code = 0;
        }
        // k counts from 1, so the first background point takes slot 9, just after the nine general
        // parameters.
        v.values[static_cast<std::size_t>(8 + k)] = p.y;
        v.codes[static_cast<std::size_t>(8 + k)] = static_cast<std::int16_t>(code);
    }
    run.Nbac = nbac;
    // Used for the general parameters, where one bad field ends the reading. What was read before
    // it stays in the store, and the vector is left partly written, so the caller must heed ierr.
    auto fail = [&](const char* text) {
        formats::Error_Message(text);
        ierr = -1;
        gui::WDialogUnload();
    };
    // The tests run from left to right and stop at the first failure, so a bad Lambda2 leaves the
    // new Lambda1 stored and the ratio unread.
    if (!get_real(Cw_Wave_Grid, 1, 1, s.Radiation.Lambda1) || !get_real(Cw_Wave_Grid, 2, 1, s.Radiation.Lambda2) ||
        !get_real(Cw_Wave_Grid, 3, 1, s.Radiation.ka_ratio))
        return fail(" Error in the wavelength fields!");
    run.ka_ratio_Code = gui::WGridGetCellCheckBox(Cw_Wave_Grid, 4, 1) ? 1 : 0;
    v.codes[0] = static_cast<std::int16_t>(run.ka_ratio_Code);
    v.values[0] = s.Radiation.ka_ratio;
    // Wavelengths closer than 1.0e-6 count as one line. With 1.54056 and 1.54439, Jobt is 1 and
    // the ratio about 1.00249.
    if (std::fabs(s.Radiation.Lambda1 - s.Radiation.Lambda2) < 1.0e-6f) {
        run.Jobt = 0;
        Cw_Model().lambda_ratio = 1.0f;
    } else {
        run.Jobt = 1;
        Cw_Model().lambda_ratio = s.Radiation.Lambda2 / s.Radiation.Lambda1;
    }
    // All six values must read before any of their codes or slots is written.
    for (int i = 0; i < 6; ++i)
        if (!get_real(Cw_Profile_Grid, 2 * i + 1, 1, s.Fit.Global[static_cast<std::size_t>(i)]))
            return fail(" Errors in the Profiles parameters!");
    for (std::size_t i = 0; i < 6; ++i) {
        s.Fit.Global_Codes[i] = gui::WGridGetCellCheckBox(Cw_Profile_Grid, 2 * static_cast<int>(i) + 2, 1) ? 1 : 0;
        // Slots 3 to 8 follow the order of Fit.Global, which the names given below repeat.
        v.codes[3 + i] = static_cast<std::int16_t>(s.Fit.Global_Codes[i]);
        v.values[3 + i] = s.Fit.Global[i];
    }
    for (int i = 0; i < 2; ++i)
        if (!get_real(Cw_Asym_Grid, 2 * i + 1, 1, s.Fit.Asymmetry[static_cast<std::size_t>(i)]))
            return fail(" Errors in the Asymmetry parameters!");
    for (std::size_t i = 0; i < 2; ++i) {
        s.Fit.Asymmetry_Codes[i] = gui::WGridGetCellCheckBox(Cw_Asym_Grid, 2 * static_cast<int>(i) + 2, 1) ? 1 : 0;
        // The asymmetry pair goes to slots 1 and 2, between the wavelength ratio and the profile
        // parameters.
        v.codes[1 + i] = static_cast<std::int16_t>(s.Fit.Asymmetry_Codes[i]);
        v.values[1 + i] = s.Fit.Asymmetry[i];
    }
    for (int o = 1; o <= npeaks; ++o) {
        Fit_Peak& p = s.Fit_Peaks[static_cast<std::size_t>(o - 1)];
        // The row is read into temporaries first, so a bad cell leaves all four stored values of
        // the peak as they were. Such a peak is switched off and takes no slots, while the other
        // rows are still read.
        float pos = 0, inten = 0, sw = 0, se = 0;
        if (get_real(Cw_Peak_Grid, 2, o, pos) && get_real(Cw_Peak_Grid, 4, o, inten) &&
            get_real(Cw_Peak_Grid, 6, o, sw) && get_real(Cw_Peak_Grid, 8, o, se)) {
            p.Position = pos, p.Intensity = inten, p.Shift_Width = sw, p.Shift_Eta = se;
            p.Use = gui::WGridGetCellCheckBox(Cw_Peak_Grid, 1, o) ? 1 : 0;
            // Code c belongs to the box in column 3 + 2c: position 3, intensity 5, width shift 7,
            // eta shift 9.
            for (int c = 0; c < 4; ++c)
                p.Codes[static_cast<std::size_t>(c)] = gui::WGridGetCellCheckBox(Cw_Peak_Grid, 3 + 2 * c, o) ? 1 : 0;
        } else {
            formats::Error_Message(" Error in the Peak parameters on line: " + row_text(o));
            p.Use = 0;
            p.Codes.fill(0);
        }
    }
    // The peak slots and the names.
    v.linked = false;
    // Blanked in full, because an earlier run with more parameters may have left names beyond the
    // new count.
    for (auto& n : v.names) n = name40("");
    static constexpr const char* names[9] = {"Ka2/Ka1-ratio", "Asym-1(S_L)", "Asym-2(D_L)", "U-Caglioti", "V-Caglioti",
                                             "W-Caglioti",    "Z-parameter", "Eta0-PV",     "X-PV"};
    for (std::size_t k = 0; k < 9; ++k) v.names[k] = name40(names[k]);
    for (int k = 1; k <= nbac; ++k) v.names[static_cast<std::size_t>(8 + k)] = name40("background_" + std::to_string(k));
    // The first slot after the background: with four points it is 13.
    std::size_t slot = static_cast<std::size_t>(9 + nbac);
    // Numbers the used peaks alone: if rows 1 and 3 are used, their parameters end in 1 and 2, so
    // a name's number can differ from the grid row.
    int j = 0;
    for (int o = 0; o < npeaks; ++o) {
        const Fit_Peak& p = s.Fit_Peaks[static_cast<std::size_t>(o)];
        if (p.Use == 0) continue;
        // A peak enters with all four of its slots or not at all; the packing ends at the first
        // one that would pass the limit of the vector.
        if (slot + 4 > static_cast<std::size_t>(optim::max_fit_parameters)) break;
        ++j;
        const float vals[4] = {p.Position, p.Intensity, p.Shift_Width, p.Shift_Eta};
        static constexpr const char* pn[4] = {"Bragg_Pos_", "Intensity_", "Shf_Gamma_", "Shf_EtaPV_"};
        for (std::size_t q = 0; q < 4; ++q) {
            v.values[slot + q] = vals[q];
            v.codes[slot + q] = static_cast<std::int16_t>(p.Codes[q]);
            v.names[slot + q] = name40(std::string(pn[q]) + std::to_string(j));
        }
        slot += 4;
    }
    // slot now stands one past the last parameter. Four background points and two used peaks give
    // 9 + 4 + 8 = 21.
    v.count = static_cast<int>(slot);
    gui::WDialogUnload();
}

}  // namespace kestrel::tracewell
