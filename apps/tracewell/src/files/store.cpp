// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/store.hpp"

#include <cstdio>
#include <cstdlib>

#include "files/raw_two_axis.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {

Profile_Store::Profile_Store() {
    Patterns.reserve(Max_Profiles);
    Prf_Records.reserve(Max_Profiles);
    Selected.fill(true);
    Rietveld_Flag.fill(false);
}

namespace {
[[noreturn]] void slot_fault(int slot) {
    std::fprintf(stderr, "Fault: /tracewell/store/slot %d outside 1..%d\n", slot, Max_Profiles);
    std::fflush(nullptr);
    std::exit(3);
}

template <class T>
void release(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

// A dialog is loaded when the layer can make it current.
void unload_if_loaded(int dialog) {
    gui::WDialogSelect(dialog);
    if (gui::Current_Dialog() == dialog) gui::WDialogUnload();
}
}  // namespace

instrument::Diffraction_Pattern& Profile_Store::Pattern(int slot) {
    if (slot < 1 || slot > Max_Profiles) slot_fault(slot);
    while (static_cast<int>(Patterns.size()) < slot) Patterns.emplace_back();
    return Patterns[static_cast<std::size_t>(slot - 1)];
}

Prf_Data& Profile_Store::Record(int slot) {
    if (slot < 1 || slot > Max_Profiles) slot_fault(slot);
    while (static_cast<int>(Prf_Records.size()) < slot) Prf_Records.emplace_back();
    return Prf_Records[static_cast<std::size_t>(slot - 1)];
}

Profile_Store& Store() {
    static Profile_Store store;
    return store;
}

void Clear_Prf_Data(Prf_Data& record) {
    record = Prf_Data{};
}

void Allocate_Empty_Reflections(Prf_Data& record) {
    Clear_Prf_Data(record);
    record.reflections_allocated = true;
}

void Clear_Pattern(instrument::Diffraction_Pattern& p) {
    p.title.assign(instrument::Pattern_Title_Length, ' ');
    p.scat_var.assign(instrument::Pattern_Kind_Length, ' ');
    p.npts = 0;
    p.xmin = p.xmax = p.ymin = p.ymax = 0.0f;
    p.wavelengths.fill(0.0f);
    release(p.x);
    release(p.y);
    release(p.y_calc);
    release(p.sigma);
    release(p.background);
    p.x_allocated = p.y_allocated = p.calc_allocated = p.sigma_allocated = p.background_allocated =
        false;
}

void Reset_Profiles() {
    Profile_Store& s = Store();
    for (int i = 1; i <= s.Profile_Count; ++i) {
        Clear_Pattern(s.Pattern(i));
        Clear_Prf_Data(s.Record(i));
    }
    s.Profile_Count = 0;
    s.Prf_Profile_Index = 0;
    s.Prf_Loaded = false;
    s.Selected.fill(true);
    s.Rietveld_Flag.fill(false);
    s.Shift_Last_X = s.Shift_Last_Y = 0.0f;

    // The main window's state that depends on loaded profiles. The pointer
    // modes, the reflection generator, the shift dialog and the frame viewer
    // clear their own flags when they are entered.
    Plot_State& plot = Plot();
    plot.Show_Prf_Calc = plot.Show_Prf_Difference = plot.Show_Prf_Reflections = true;
    plot.DetectorFrameMode = false;
    // The background points go with the profiles they were picked on: the
    // count is the one the marks, the drawing and Save background read.
    Calc_Marks().Background_Count = 0;
    Preferences().QuickView_Show_Excluded = true;
    // The two-axis loader's efficiency correction is asked again.
    Correct_Efficiency() = false;
    // The quick view's open flag goes; its window stays open.
    plot.QuickView_Open = false;
    // The toggle goes with its check mark, so that the next "View target at
    // centre" turns it on again.
    plot.TargetAtCentre = false;
    gui::WMenuSetState(Target_At_Centre_Item, gui::Menu_State_Kind::Item_Checked,
                       gui::Item_State::Unchecked);
    gui::WindowOutStatusBar(3, " ");
    gui::WindowOutStatusBar(4, " ");

    unload_if_loaded(HKLGen_Dialog_Id);
    Calc_Marks().HklMarksCount = 0;
    unload_if_loaded(Clipboard_Dialog);
    formats::Close_Info_Window();
}

bool Is_Profile_File_Profile(int slot) {
    const std::string_view kind = core::trim_right(Store().Record(slot).Kind);
    return kind == "PRF" || kind == "MONO";
}

void Clear_Fit_Peaks() {
    Profile_Store& s = Store();
    s.Fit_Peak_Count = 0;
    s.Fit_Peaks.fill(Fit_Peak{});
    // Whether the peaks were prepared for a fit is not one of the settings
    // that the clear resets.
    const bool prepared = s.Fit.Fit_Peaks_Prepared;
    s.Fit = Fit_Settings{};
    s.Fit.Fit_Peaks_Prepared = prepared;
    // The fit's background points are the picked ones.
    Calc_Marks().Background_Count = 0;
}

}  // namespace kestrel::tracewell
