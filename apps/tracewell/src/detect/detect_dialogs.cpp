// SPDX-License-Identifier: GPL-3.0-or-later
#include "detect/detect_dialogs.hpp"

#include <algorithm>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "shell/dispatch.hpp"
#include "shell/real_fields.hpp"

namespace kestrel::tracewell {

namespace {

constexpr int Peak_Threshold_Field = 1356;
constexpr int Shoulder_Threshold_Field = 1357;
constexpr int Bkg_Threshold_Field = 1358;
constexpr int Iterations_Field = 1359;
constexpr int Single_Peaks_Radio = 1020;

// Runs before each load, so a dialog is registered by the time its id is used. The four radio ids
// must stay consecutive and in Peak_Type order, because the preset is computed as an offset from
// the first.
void register_dialogs() {
    using gui::Field_Kind;
    constexpr int g = Single_Peaks_Radio;
    gui::Register_Dialog({Peak_Detect_Dialog_Id,
                          "Peaks detection condition",
                          {{Peak_Threshold_Field, Field_Kind::Real, ": peak_threshold"},
                           {Shoulder_Threshold_Field, Field_Kind::Real, ": shoulder_threshold"},
                           {Bkg_Threshold_Field, Field_Kind::Real, ": bkg_threshold"},
                           {Iterations_Field, Field_Kind::Integer, ": Iterations"},
                           {1001, Field_Kind::Group_Box, "Peak type"},
                           {g, Field_Kind::Radio_Button, "Single peaks", g},
                           {1021, Field_Kind::Radio_Button, "doublets: (Cu-Ka)", g},
                           {1022, Field_Kind::Radio_Button, "doublets: (Mo-Ka)", g},
                           {1023, Field_Kind::Radio_Button, "doublets: (Co-Ka)", g},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
    gui::Register_Dialog({Background_Detect_Dialog_Id,
                          "Background detect condition",
                          {{Bkg_Threshold_Field, Field_Kind::Real, ": bkg_threshold"},
                           {Iterations_Field, Field_Kind::Integer, ": Iterations"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
}

// Exit button 1 is the OK button registered above; any other way out counts as Cancel.
bool show_modal() {
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    return gui::Dialog_Exit_Button() == 1;
}

void release(Detection_Result& r) {
    r = Detection_Result{};
}

// A peak mode: the dialog, the radiation (unless satellites), the
// detection, and the list filed into the detected peaks.
void detect_peaks(int& status, std::string& message, const Detect_Dialog& dialog, bool satellites) {
    // Failure is preset, so each early exit or rejected list reports -1 and only the storing
    // branch sets 0.
    status = -1;
    message = " ";
    Detect_State& st = Detection();
    if (!dialog(st)) {
        message = "Cancelled";
        return;
    }
    // Happens before the search, so a confirmed peak type stays in the fit radiation even if the
    // detection then fails.
    if (!satellites) Set_Detect_Radiation(st.Peak_Type);
    Detection_Result result;
    const Plot_State& p = Plot();
    // The blank mode is trimmed to an empty word, which matches neither named mode and so selects
    // the plain peak search.
    Find_Background_Auto(Store().Pattern(1), p.WinXmin, p.WinXmax, satellites ? "satellites" : " ", result);
    if (st.Detect_Error) {
        message = st.Detect_Message;
    } else if (result.Count > Max_Detected_Entries) {
        message = "Maximum number of peaks reached!";
    } else {
        auto& marks = Calc_Marks();
        // Count can be 0 without an error when the filters drop each peak; the old list is then
        // emptied and the command still succeeds.
        marks.Detected_Count = result.Count;
        for (int k = 0; k < result.Count; ++k) {
            const std::size_t i = static_cast<std::size_t>(k);
            marks.Detected_Peaks[i] = {result.Pos[i], result.Val[i], result.Bkg[i]};
        }
        status = 0;
    }
    release(result);
}

// The result convention of the main window.
void report(const std::string& message) {
    // The detector pads its messages with blanks to a fixed length, hence the trimming; an
    // all-blank message shows no box.
    if (message != "Cancelled" && !core::trim(message).empty()) formats::Error_Message(core::trim_right(message));
}

}  // namespace

bool Peak_Detect_Dialog(Detect_State& s) {
    register_dialogs();
    gui::WDialogLoad(Peak_Detect_Dialog_Id);
    gui::WDialogPutReal(Peak_Threshold_Field, Shown_Real(s.peak_threshold));
    gui::WDialogPutReal(Shoulder_Threshold_Field, Shown_Real(s.shoulder_threshold));
    gui::WDialogPutReal(Bkg_Threshold_Field, Shown_Real(s.bkg_threshold));
    gui::WDialogPutInteger(Iterations_Field, s.Iterations);
    // A stored type outside 1..4 is shown as single peaks; type 3, for example, selects 1020 + 3 -
    // 1 = 1022, the Mo doublet.
    const int type = s.Peak_Type >= 1 && s.Peak_Type <= 4 ? s.Peak_Type : 1;
    gui::WDialogPutRadioButton(Single_Peaks_Radio + type - 1);
    const bool ok = show_modal();
    if (ok) {
        s.peak_threshold = static_cast<float>(gui::WDialogGetReal(Peak_Threshold_Field));
        s.shoulder_threshold = static_cast<float>(gui::WDialogGetReal(Shoulder_Threshold_Field));
        s.bkg_threshold = static_cast<float>(gui::WDialogGetReal(Bkg_Threshold_Field));
        s.Iterations = static_cast<int>(gui::WDialogGetInteger(Iterations_Field));
        s.Peak_Type = gui::WDialogGetRadioButton(Single_Peaks_Radio);
    }
    // The unload call takes no id, so the dialog is selected first.
    gui::WDialogSelect(Peak_Detect_Dialog_Id);
    gui::WDialogUnload();
    return ok;
}

bool Background_Detect_Dialog(Detect_State& s) {
    register_dialogs();
    gui::WDialogLoad(Background_Detect_Dialog_Id);
    gui::WDialogPutReal(Bkg_Threshold_Field, Shown_Real(s.bkg_threshold));
    gui::WDialogPutInteger(Iterations_Field, s.Iterations);
    const bool ok = show_modal();
    if (ok) {
        s.bkg_threshold = static_cast<float>(gui::WDialogGetReal(Bkg_Threshold_Field));
        s.Iterations = static_cast<int>(gui::WDialogGetInteger(Iterations_Field));
    }
    gui::WDialogSelect(Background_Detect_Dialog_Id);
    gui::WDialogUnload();
    return ok;
}

// The doublet wavelengths must agree with the ratios in the detector's K-alpha2 filter: for Cu,
// 1.54439 / 1.540599 is about 1.0025. The 0.5 likewise matches the half height that filter expects
// of the second line.
void Set_Detect_Radiation(int peak_type) {
    Fit_Radiation& r = Store().Radiation;
    switch (peak_type) {
        case 1: {
            const float w = Store().Pattern(1).wavelengths[0];
            r = {w, w, 1.0f};
            break;
        }
        case 2: r = {1.540599f, 1.54439f, 0.5f}; break;
        case 3: r = {0.70926f, 0.71354f, 0.5f}; break;
        case 4: r = {1.78892f, 1.79285f, 0.5f}; break;
        default: r = {1.540599f, 1.540599f, 1.0f}; break;
    }
}

void Auto_Detect_Peaks(int& status, std::string& message, const Detect_Dialog& dialog) {
    detect_peaks(status, message, dialog, false);
}

void Auto_Detect_Satellites(int& status, std::string& message, const Detect_Dialog& dialog) {
    detect_peaks(status, message, dialog, true);
}

// On success the detector returns at least two points, since it reports fewer as an error; an
// accepted list is therefore never empty.
void Auto_Detect_Background(int& status, std::string& message, const Detect_Dialog& dialog) {
    status = -1;
    message = " ";
    Detect_State& st = Detection();
    if (!dialog(st)) {
        message = "Cancelled";
        return;
    }
    Detection_Result result;
    const Plot_State& p = Plot();
    Find_Background_Auto(Store().Pattern(1), p.WinXmin, p.WinXmax, "background", result);
    if (st.Detect_Error) {
        message = st.Detect_Message;
    } else if (result.Count > Max_Detected_Entries) {
        message = "Max num. points for background";
    } else {
        auto& marks = Calc_Marks();
        marks.Background_Count = result.Count;
        for (int k = 0; k < result.Count; ++k) {
            const std::size_t i = static_cast<std::size_t>(k);
            marks.Background_Points[i] = {result.Pos[i], result.Val[i]};
        }
        status = 0;
    }
    release(result);
}

void Wire_Detect_Commands(Command_Handlers& c) {
    auto command = [](void (*routine)(int&, std::string&, const Detect_Dialog&), Detect_Dialog dialog,
                      bool marks_fit_peaks) {
        // The dialog is captured by value because the handler is called long after this wiring
        // function has returned.
        return [routine, dialog = std::move(dialog), marks_fit_peaks] {
            int status = -1;
            std::string message;
            routine(status, message, dialog);
            if (marks_fit_peaks) Detection().Peaks_From_Detection = true;
            if (status != 0) {
                report(message);
                return;
            }
            Plot_Profiles();
        };
    };
    // The "Enable" rows of the two submenus, unless the pointer editing has
    // wired them: the calculation mode and its prompt.
    if (!c.Wired(40096))
        c.Set(40096, [] {
            Set_Calculation_Mode(2);
            gui::WindowOutStatusBar(1, "Peaks allocation: ");
            Plot_Profiles();
        });
    if (!c.Wired(40138))
        c.Set(40138, [] {
            Set_Calculation_Mode(3);
            gui::WindowOutStatusBar(1, "Background allocation: ");
            Plot_Profiles();
        });
    // Default arguments are lost when calling through a function pointer, so each dialog is named
    // here. Satellites reuse the peak dialog but do not flag the fit peaks as coming from the
    // detection.
    c.Set(40092, command(Auto_Detect_Peaks, Peak_Detect_Dialog, true));
    c.Set(40180, command(Auto_Detect_Satellites, Peak_Detect_Dialog, false));
    c.Set(40159, command(Auto_Detect_Background, Background_Detect_Dialog, false));
}

}  // namespace kestrel::tracewell
