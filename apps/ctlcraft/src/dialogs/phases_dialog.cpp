// SPDX-License-Identifier: GPL-3.0-or-later
// The phases dialog and the contribution dialog. Phases are added and
// deleted through the engine's phase stores, so that the other phases keep
// their atoms, codes and contributions. The contribution dialog fills the
// page of every pattern of the job when it opens, so that OK stores what
// each pattern held unless the user changed it; the states that follow
// other fields are brought up to date after every message.
#include "dialogs/phases_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "dialogs/phase_symmetry.hpp"
#include "kestrel/engine/job/stores.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "parameters/atom_table.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Field_Kind;
using gui::Field_State;

// Two decimals here and the "%.2f" in store_phase belong together. store_phase prints the job's
// ATZ the same way to find out whether the user left the field alone, so a change of digits must
// be made in both places.
constexpr const char* Format_Coefficient = "(F8.2)";
constexpr const char* Format_Page = "(F7.3)";
constexpr const char* Label_Weight = "Weight of the integrated intensities against the profile: ";
constexpr const char* Label_Exclusion = "Factor for excluding reflections [ < Factor * Sigma(I)]: ";
constexpr const char* Label_Divisor = "Weights are divide by reduced Chi**2 of precedent cycle: ";
constexpr const char* Label_Cluster_1 = " Reflections on same cluster: Condition I";
constexpr const char* Label_Cluster_2 = " Reflections on same cluster: Condition II";
// Positions, counted from 1, of "Numerical profile" and "Integrated Intensities" in the lists that
// register_tables builds. page_states enables fields by these numbers, so they must move with the
// items when a list is reordered.
constexpr int Item_Numerical_Profile = 5, Item_Integrated = 6;

// Dereferences the editor's job without a check. Dialog_Phases tests for a job before it opens
// anything, and any other way into these functions needs one loaded as well.
engine::Engine_State& job() { return editor().job->state; }
// The clamp keeps loops and slot indexes inside the engine's arrays even when the job's Nph is
// negative or above NPHT. pattern_count does the same for NPATT.
int phase_count() { return std::clamp(job().r.run.Nph, 0, engine::NPHT); }
int pattern_count() { return std::clamp(job().kept.header.NPATT, 0, engine::NPATT); }
// The page dialogs have consecutive numbers, so pattern p (from 1) is found by adding p - 1 to the
// first page. Registering, filling and storing all rely on this.
int page_of(int p) { return Contribution_First_Page + p - 1; }

void info_box(std::string_view text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1, text, "Information");
}
void error_box(std::string_view text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

template <std::size_t N>
int item_of(const std::array<int, N>& table, int value) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == value) return static_cast<int>(i) + 1;
    return 0;
}

// ---- Control tables ---------------------------------------------------------------

void register_tables() {
    using gui::Dialog_Field;
    // The order of these 13 items is the order of Calculation_Jbt: item i stands for entry i - 1
    // of that table, both when show_phase picks the item and when store_phase reads it back. An
    // item added or moved here needs the same change there, and the bound 13 in store_phase and
    // Run_Phases must follow.
    Dialog_Field calc{Phases_Calculation, Field_Kind::Drop_List, "Type of calculation:"};
    calc.items = {"Structural Model (Rietveld Method)",
                  "Magnetic Phase (Rietveld Method)",
                  "Magnetic Phase with magnetic moments in spherical mode (Rietveld Method)",
                  "Profile Matching with constant scale factor",
                  "Profile Matching with constant scale factor using CODFILn.HKL external file",
                  "Profile Matching with constant relative intensities",
                  "Profile Matching with constant relative intensities using CODFILn.HKL external file",
                  "Intensities of nuclear reflections are calculated using Rigid Body",
                  "Intensities of magnetic reflections are calculated using conical magnetic structures in real space",
                  "Nuclear and Magnetic phase",
                  "Nuclear and Magnetic phase using spherical components",
                  "Commensurate modulated crystal structure",
                  "Commensurate modulated structure with spherical components for magnetic contribution"};
    // The automatic button comes before the user one, so WDialogGetRadioButton(Phases_Automatic)
    // gives 1 for "Calculated automatically". show_phase, follow_phases and store_phase all test
    // for that 1.
    gui::Register_Dialog({Phases_Dialog,
                          "Phases Information",
                          {{Phases_Name, Field_Kind::String, "Phase name:"},
                           calc,
                           {1204, Field_Kind::Group_Box, "Weight percentage coefficient (ATZ)"},
                           {Phases_Automatic, Field_Kind::Radio_Button, "Calculated automatically", 1},
                           {Phases_By_User, Field_Kind::Radio_Button, "Provided by user", 1},
                           {Phases_Coefficient, Field_Kind::Real, "Coefficient:"},
                           {Phases_Symmetry, Field_Kind::Push_Button, "Symmetry", 0, Phases_Name},
                           {Phases_Contribution, Field_Kind::Push_Button, "Contribution to Patterns", 0, Phases_Name},
                           {Phases_First, Field_Kind::Push_Button, "First"},
                           {Phases_Previous, Field_Kind::Push_Button, "Previous"},
                           {Phases_Add, Field_Kind::Push_Button, "Add"},
                           {Phases_Delete, Field_Kind::Push_Button, "Delete"},
                           {Phases_Next, Field_Kind::Push_Button, "Next"},
                           {Phases_Last, Field_Kind::Push_Button, "Last"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});

    // The tab field gets all Contribution_Pages pages, whatever the job holds.
    // Open_Pattern_Contribution later disables the tabs past the job's last pattern.
    Dialog_Field tabs{Contribution_Tabs, Field_Kind::Tab, ""};
    for (int p = 1; p <= Contribution_Pages; ++p) tabs.pages.push_back(page_of(p));
    gui::Register_Dialog({Contribution_Dialog,
                          "Pattern Contribution Information",
                          {tabs,
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});
    {
        gui::Dialog_Resource cell{Cell_Dialog, "Cell Parameters", {}};
        cell.fields.push_back({1600, Field_Kind::Label, "The phase has no cell yet: give its cell parameters."});
        const char* names[] = {"a (Angstroms):", "b (Angstroms):", "c (Angstroms):",
                               "alpha (degrees):", "beta (degrees):", "gamma (degrees):"};
        // The six fields take consecutive numbers in the order a, b, c, alpha, beta, gamma.
        // ask_cell reads them by the same offsets, and cell_fault expects lengths at 0 to 2 and
        // angles at 3 to 5.
        for (int k = 0; k < 6; ++k) cell.fields.push_back({Cell_First_Field + k, Field_Kind::Real, names[k]});
        cell.fields.push_back({1, Field_Kind::Push_Button, "OK"});
        cell.fields.push_back({2, Field_Kind::Push_Button, "Cancel"});
        gui::Register_Dialog(cell);
    }
    // These 14 items run parallel to Peak_Shape_Npr, as the six reflection lists below do to
    // Reflection_List_Irf and the six pattern types to Pattern_Type_Jtyp. A position is translated
    // through its table, so text and table must be changed together.
    Dialog_Field shapes{Page_Peak_Shape, Field_Kind::Drop_List, "Peak shape:"};
    shapes.items = {"Cauchy (Lorentzian)",
                    "Gaussian",
                    "Modified 1 Lorentzian",
                    "Modified 2 Lorentzian",
                    "Numerical profile",
                    "Pearson VII",
                    "Pseudo-Voigt",
                    "Pseudo-Voigt * Axial divergence asymmetry",
                    "Split pseudo-Voigt",
                    "Thompson-Cox-Hastings pseudo-Voigt * Axial divergence asymmetry",
                    "Tripled pseudo-Voigt",
                    "T.O.F. p-Voigt * B-t-B exponentials",
                    "T.O.F. p-Voigt * B-t-B exponentials (tof vs d, J. Reziro)",
                    "T.O.F. Ikeda-Carpenter * p-Voigt"};
    Dialog_Field lists{Page_Reflections, Field_Kind::Drop_List, "Reflection list:"};
    lists.items = {"Automatically generated from the Space Group symbol",
                   "Satellite reflections are generated automatically from Space group symbol",
                   "H,K,L,Mult (read from CODFILn.HKL)",
                   "H,K,L,Mult,Intensity (read from CODFILn.HKL)",
                   "H,K,L,Mult, Freal, Fimag (read from CODFILn.HKL)",
                   "Integrated Intensities"};
    const char* types[] = {"X-Ray",
                           "Neutron (Constant Wavelength)",
                           "Neutron (T.O.F)",
                           "Pattern Calculation (X-Ray)",
                           "Pattern Calculation (Neutron - Constant Wavelength)",
                           "Pattern Calculation (Neutron - T.O.F.)"};
    // The pages share one set of field numbers and differ just in their dialog number. A page must
    // therefore be selected with WDialogSelect(page_of(p)) before its fields are read or written.
    for (int p = 1; p <= Contribution_Pages; ++p) {
        std::vector<Dialog_Field> f;
        f.push_back({Page_Contributes, Field_Kind::Check_Box, "Current Phase contributes to the pattern"});
        f.push_back({1319, Field_Kind::Group_Box, "Type of Pattern"});
        for (int k = 0; k < 6; ++k) f.push_back({Page_Type_First + k, Field_Kind::Radio_Button, types[k], 1});
        f.push_back(shapes);
        f.push_back({Page_Codefil, Field_Kind::Radio_Button, "Codefil.shp", 2});
        f.push_back({Page_Global, Field_Kind::Radio_Button, "Global.shp", 2});
        f.push_back(lists);
        f.push_back({Page_Special, Field_Kind::Check_Box,
                     "Use special control of parameters for peak overlap, rejected reflections for current phase"});
        f.push_back({Page_Brindley, Field_Kind::Real, "Brindley coefficient:"});
        f.push_back({Page_Weight_Label, Field_Kind::Label, Label_Weight});
        f.push_back({Page_Weight, Field_Kind::Real, ""});
        f.push_back({Page_Exclusion_Label, Field_Kind::Label, Label_Exclusion});
        f.push_back({Page_Exclusion, Field_Kind::Real, ""});
        f.push_back({Page_Divisor_Label, Field_Kind::Label, Label_Divisor});
        f.push_back({Page_Divisor, Field_Kind::Real, ""});
        gui::Register_Dialog({page_of(p), "Pattern " + std::to_string(p), f});
    }
}

// ---- Phases dialog ------------------------------------------------------------------

struct Phases_Open {
    int c = 0;
    int radio = 0;  // the ATZ radio button the coefficient field follows
};
// One instance serves the whole program, so a single phases dialog can be open at a time.
// Open_Phases resets it on each opening.
Phases_Open& phases() {
    static Phases_Open d;
    return d;
}

// Works on the dialog that is selected at the moment, so callers select theirs first.
void state(int field, bool on) { gui::WDialogFieldState(field, on ? Field_State::Enabled : Field_State::Disabled); }

void navigation(bool first, bool previous, bool del, bool next, bool last) {
    gui::WDialogSelect(Phases_Dialog);
    state(Phases_First, first);
    state(Phases_Previous, previous);
    state(Phases_Delete, del);
    state(Phases_Next, next);
    state(Phases_Last, last);
}

// Enables or disables what needs a phase to act on. The contribution button also needs at least
// one pattern, since its dialog has one page per pattern.
void phase_fields(bool on) {
    gui::WDialogSelect(Phases_Dialog);
    state(Phases_Symmetry, on);
    state(Phases_Name, on);
    state(Phases_Calculation, on);
    state(Phases_Contribution, on && pattern_count() > 0);
}

// Shows phase c: title, name, calculation item, and its coefficient with
// the radio button of that phase (calculated automatically for an ATZ of 0,
// as the opening shows phase 1): the button is the dialog's, and left as it
// was for another phase it would store that phase's choice (an ATZ of 0
// for a phase whose ATZ the user gave) when the dialog moves on.
void show_phase() {
    const int c = phases().c;
    gui::WDialogSelect(Phases_Dialog);
    gui::WDialogTitle("Phase Information: Phase " + std::to_string(c));
    // With no phase there is no slot c - 1 to read, so the fields are emptied and the function
    // leaves before it indexes the job.
    if (c < 1) {
        gui::WDialogPutString(Phases_Name, "");
        gui::WDialogPutReal(Phases_Coefficient, 0.0, Format_Coefficient);
        return;
    }
    const engine::Phase_Control& pc = job().r.phase[static_cast<std::size_t>(c - 1)];
    gui::WDialogPutString(Phases_Name, pc.Phase_Name);
    // A Jbt the list does not hold shows no item, and OK keeps it.
    gui::WDialogPutOption(Phases_Calculation, Calculation_Item(pc.Jbt));
    // An ATZ within 0.001 of zero counts as automatic: 0.0005 selects the automatic button, 0.25
    // the user one. Open_Phases uses the same limit.
    gui::WDialogPutRadioButton(std::fabs(pc.ATZ) <= 0.001f ? Phases_Automatic : Phases_By_User);
    // Records the button just set, so that the next follow_phases sees no change and leaves the
    // coefficient field as it was filled here.
    phases().radio = gui::WDialogGetRadioButton(Phases_Automatic);
    if (phases().radio == 1) {
        gui::WDialogPutReal(Phases_Coefficient, 0.0, Format_Coefficient);
        state(Phases_Coefficient, false);
    } else {
        gui::WDialogPutReal(Phases_Coefficient, pc.ATZ, Format_Coefficient);
        state(Phases_Coefficient, true);
    }
}

// Runs after each message of the dialog and acts when the radio button differs from the one
// remembered. The early return matters: without it the coefficient would be rewritten from the job
// after every message, and what the user is typing would be lost.
void follow_phases() {
    gui::WDialogSelect(Phases_Dialog);
    const int r = gui::WDialogGetRadioButton(Phases_Automatic);
    if (r == phases().radio) return;
    phases().radio = r;
    const int c = phases().c;
    if (r == 1) {
        gui::WDialogPutReal(Phases_Coefficient, 0.0, Format_Coefficient);
        state(Phases_Coefficient, false);
    } else {
        // Switching back to "Provided by user" brings up the ATZ the job holds, because choosing
        // automatic changes the field and not the job until store_phase runs. With no phase shown
        // the value is 0.
        const float atz = c >= 1 ? job().r.phase[static_cast<std::size_t>(c - 1)].ATZ : 0.0f;
        gui::WDialogPutReal(Phases_Coefficient, atz, Format_Coefficient);
        state(Phases_Coefficient, true);
    }
}

// In a job with a single phase and a single pattern the phase has nowhere else to contribute, so
// its contribution is switched on. The job is marked as edited only if the flag really changes. It
// runs at the opening and again at each successful store_phase, as phases may have come or gone
// between.
void one_phase_one_pattern() {
    engine::Engine_State& s = job();
    if (phase_count() == 1 && pattern_count() == 1 && s.r.phase_pattern[0][0].Contribution != 1) {
        s.r.phase_pattern[0][0].Contribution = 1;
        editor().Job_Edited = true;
    }
}

void add_phase() {
    Phases_Open& d = phases();
    engine::Engine_State& s = job();
    const int nph = phase_count();
    if (nph >= engine::NPHT) {
        // The job holds no more phases: the last one is shown as it is.
        error_box("A job holds at most " + std::to_string(engine::NPHT) + " phases");
        d.c = nph;
        show_phase();
        navigation(true, true, true, false, false);
        return;
    }
    // Slot nph + 1 may still hold the data of a phase deleted earlier, since delete_phase does not
    // clean the slot it vacates. It is cleared before Nph is raised, so the new phase never counts
    // with old values in it.
    Clear_Phase_Slot(s, nph + 1);
    s.r.run.Nph = nph + 1;
    editor().Job_Edited = true;
    d.c = nph + 1;
    show_phase();
    // The new phase is shown as the first calculation type. This sets the list alone; the Jbt
    // reaches the job through store_phase.
    gui::WDialogPutOption(Phases_Calculation, 1);
    navigation(d.c > 1, d.c > 1, true, false, false);
    // When this is the job's first phase, the fields are still disabled from the empty state and
    // have to be opened. For later phases they are enabled already.
    if (d.c == 1) phase_fields(true);
}

void delete_phase() {
    Phases_Open& d = phases();
    engine::Engine_State& s = job();
    const int nph = phase_count();
    if (d.c < 1 || nph < 1) return;
    // The phase's atoms go first through the atom table, which takes their
    // spherical-harmonic records with them (the file gives the records in
    // atom order, so another phase's atom would take a record left behind);
    // then the engine's deletion moves the later phases down, with their
    // atoms, codes and contributions. The slot left behind is cleared when
    // a phase is added again.
    Set_Phase_Atom_Count(s, d.c, 0);
    engine::Delete_Phase(*editor().job, d.c);
    // Worked out from the count taken before the deletion, so the result does not depend on
    // whether Delete_Phase touches Nph itself.
    s.r.run.Nph = nph - 1;
    editor().Job_Edited = true;
    // The dialog stays at the same position, which now holds the following phase. Deleting phase 2
    // of 3 shows the former phase 3 as phase 2; deleting phase 3 of 3 steps back to 2; deleting
    // the only phase gives 0.
    if (d.c > s.r.run.Nph) d.c = s.r.run.Nph;
    show_phase();
    const int n = s.r.run.Nph;
    if (d.c == 0) {
        navigation(false, false, false, false, false);
        phase_fields(false);
    } else if (d.c == 1 && n == 1) {
        navigation(false, false, true, false, false);
    } else if (d.c == n) {
        navigation(true, true, true, false, false);
    } else {
        navigation(true, true, true, true, true);
    }
}

// Writes the fields of the phase shown into the job, and returns false with the job untouched when
// the coefficient does not read. Callers then stay on this phase. With no phase shown it stores no
// field and still succeeds, so OK works in an empty job.
bool store_phase() {
    const int c = phases().c;
    if (c >= 1 && c <= phase_count()) {
        engine::Phase_Control& pc = job().r.phase[static_cast<std::size_t>(c - 1)];
        gui::WDialogSelect(Phases_Dialog);
        std::string name = gui::WDialogGetString(Phases_Name);
        // A name of blanks alone becomes empty: find_last_not_of gives npos, and npos + 1 wraps to
        // 0, so everything is erased. Trimming comes before the cut to 164 characters, so trailing
        // blanks do not count towards the length.
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.size() > 164) name.resize(164);
        const int item = gui::WDialogGetOption(Phases_Calculation);
        // Item 0 means the job's Jbt is not in the list, and the phase then keeps it.
        const int jbt = item >= 1 && item <= 13 ? Calculation_Jbt[static_cast<std::size_t>(item - 1)] : pc.Jbt;
        float atz = 0.0f;
        if (gui::WDialogGetRadioButton(Phases_Automatic) != 1) {
            // The call's result is dropped: it takes away any error left from earlier, so that the
            // check after the read speaks of this field alone.
            gui::WInfoError();
            const double v = gui::WDialogGetReal(Phases_Coefficient);
            if (gui::WInfoError() != gui::Error_None) {
                error_box("Some fields are undefined");
                return false;
            }
            // The field shows two decimals: an untouched one keeps the job's digits.
            char shown[32];
            std::snprintf(shown, sizeof shown, "%.2f", static_cast<double>(pc.ATZ));
            // An ATZ of 1234.567 is shown as 1234.57. If the field still reads 1234.57, the job
            // keeps 1234.567; if the user typed 1234.60, that is stored. Without the comparison,
            // just pressing OK would round the job's value and mark the job as edited.
            atz = std::fabs(std::atof(shown) - v) < 1e-9 ? pc.ATZ : static_cast<float>(v);
        }
        std::string old = pc.Phase_Name;
        // The old name is trimmed like the new one before they are compared, so blanks at the end
        // of the stored name do not count as an edit.
        old.erase(old.find_last_not_of(' ') + 1);
        if (old != name || pc.Jbt != jbt || pc.ATZ != atz) editor().Job_Edited = true;
        pc.Phase_Name = name;
        pc.Jbt = jbt;
        pc.ATZ = atz;
    }
    one_phase_one_pattern();
    return true;
}

// ---- Contribution dialog ----------------------------------------------------------------

struct Page_Shown {
    bool contributes = false, special = false;
    int peak = 0, list = 0;
    // What the fill showed, so that an item or value left alone keeps the
    // job's own (Npr 0, Irf -4, the digits of a real).
    int peak_filled = 0, list_filled = 0, type_filled = 0;
    std::optional<double> brindley, weight, exclusion, divisor;
};

// State of the open contribution dialog: the phase it was opened for, counted from 1, and one
// record per page. c must be set before page_states runs, as that function indexes the phases with
// c - 1.
struct Contribution_Open {
    int c = 0;
    std::array<Page_Shown, Contribution_Pages> pages{};
};
Contribution_Open& contribution() {
    static Contribution_Open d;
    return d;
}

// Derives every enabled state of page p from its current fields, so it can be called at any time
// and in any order. Nothing but the contribution box itself stays usable when that box is off.
void page_states(int p) {
    const Contribution_Open& d = contribution();
    const engine::Phase_Control& pc = job().r.phase[static_cast<std::size_t>(d.c - 1)];
    gui::WDialogSelect(page_of(p));
    const bool on = gui::WDialogGetCheckBox(Page_Contributes);
    const bool special = gui::WDialogGetCheckBox(Page_Special);
    const int peak = gui::WDialogGetOption(Page_Peak_Shape);
    const int list = gui::WDialogGetOption(Page_Reflections);
    for (int k = 0; k < 6; ++k) state(Page_Type_First + k, on);
    state(Page_Peak_Shape, on);
    state(Page_Reflections, on);
    state(Page_Special, on);
    // The two shape files can be chosen only for a numerical profile.
    state(Page_Codefil, on && peak == Item_Numerical_Profile);
    state(Page_Global, on && peak == Item_Numerical_Profile);
    state(Page_Brindley, on && special);
    state(Page_Exclusion, on && special);
    state(Page_Divisor, on && special);
    // The weight has one more condition than the other special values: the reflection list must be
    // the integrated intensities.
    state(Page_Weight, on && special && list == Item_Integrated);
    // For Jvi 11 with a Jbt of 2 or -2, and a list other than integrated intensities, the same two
    // fields hold the cluster conditions. Only their labels change; the values still go to Rmub
    // and Rmuc.
    const bool cluster = list != Item_Integrated && pc.Jvi == 11 && std::abs(pc.Jbt) == 2;
    gui::WDialogPutString(Page_Exclusion_Label, cluster ? Label_Cluster_1 : Label_Exclusion);
    gui::WDialogPutString(Page_Divisor_Label, cluster ? Label_Cluster_2 : Label_Divisor);
}

double shown_real(int field) { return gui::WDialogGetReal(field); }

// Takes the page's present fields as the base for the next comparison. Called after page_states,
// once any change on the page has been dealt with.
void remember(int p) {
    Page_Shown& s = contribution().pages[static_cast<std::size_t>(p - 1)];
    gui::WDialogSelect(page_of(p));
    s.contributes = gui::WDialogGetCheckBox(Page_Contributes);
    s.special = gui::WDialogGetCheckBox(Page_Special);
    s.peak = gui::WDialogGetOption(Page_Peak_Shape);
    s.list = gui::WDialogGetOption(Page_Reflections);
}

// After every message: each page's states follow its fields; box 1568 is
// one setting of the phase (More), so a change on one page is made on all.
void follow_contribution() {
    Contribution_Open& d = contribution();
    const int n = std::min(pattern_count(), Contribution_Pages);
    std::optional<bool> special_changed;
    for (int p = 1; p <= n; ++p) {
        gui::WDialogSelect(page_of(p));
        const bool sp = gui::WDialogGetCheckBox(Page_Special);
        // Finds the page whose box differs from the remembered one and takes over its new value.
        // If page 2 was just ticked, special_changed becomes true and the loop below ticks the box
        // on the other pages too.
        if (sp != d.pages[static_cast<std::size_t>(p - 1)].special) special_changed = sp;
    }
    if (special_changed) {
        if (!*special_changed) info_box("Disabling this option could be affect other options. See the manual");
        for (int p = 1; p <= n; ++p) {
            gui::WDialogSelect(page_of(p));
            gui::WDialogPutCheckBox(Page_Special, *special_changed);
        }
    }
    for (int p = 1; p <= n; ++p) {
        page_states(p);
        // Remembering after the boxes are aligned ends the change. Otherwise the next message
        // would find the same difference again and repeat the information box.
        remember(p);
    }
}

// Gives nothing when the field does not read, the job's own value when the field still reads as it
// did after the fill, and the typed value otherwise. With Brind 1.23456 shown to three decimals,
// an untouched field returns 1.23456 and not the rounded number.
std::optional<float> read_real(int field, const std::optional<double>& shown, float current) {
    gui::WInfoError();
    const double v = gui::WDialogGetReal(field);
    if (gui::WInfoError() != gui::Error_None) return std::nullopt;
    return shown && *shown == v ? current : static_cast<float>(v);
}

// Works in two passes: all pages are read into values, then all are written. An unreadable field
// on pattern 3 thus returns false before patterns 1 and 2 have been altered. The caller runs
// follow_contribution first, so the pages agree about the special box.
bool store_contribution() {
    Contribution_Open& d = contribution();
    engine::Engine_State& s = job();
    const std::size_t ci = static_cast<std::size_t>(d.c - 1);
    engine::Phase_Control& pc = s.r.phase[ci];
    const int n = std::min(pattern_count(), Contribution_Pages);
    // Read every page first: a page that cannot be read stores nothing.
    std::vector<engine::Phase_Pattern> values;
    // Starts from the job's setting, which therefore stays when no page contributes.
    int more = pc.More;
    for (int p = 1; p <= n; ++p) {
        const Page_Shown& shown = d.pages[static_cast<std::size_t>(p - 1)];
        // A copy of the job's record, so members that have no field on the page pass through
        // unchanged.
        engine::Phase_Pattern q = s.r.phase_pattern[static_cast<std::size_t>(p - 1)][ci];
        gui::WDialogSelect(page_of(p));
        if (!gui::WDialogGetCheckBox(Page_Contributes)) {
            // Switching a contribution off clears only the flag. The other values remain in the
            // job and show again when the dialog is next opened.
            q.Contribution = 0;
            values.push_back(q);
            continue;
        }
        q.Contribution = 1;
        const int type = gui::WDialogGetRadioButton(Page_Type_First);
        // An item is translated only if it differs from the one the fill recorded. For a pattern
        // the phase did not contribute to, that record is 0, so a newly ticked page stores the
        // type, shape and list it shows, even those the user did not touch.
        if (type >= 1 && type <= 6 && type != shown.type_filled)
            q.Jtyp = Pattern_Type_Jtyp[static_cast<std::size_t>(type - 1)];
        const int peak = gui::WDialogGetOption(Page_Peak_Shape);
        if (peak >= 1 && peak <= 14 && peak != shown.peak_filled)
            q.Npr = Peak_Shape_Npr[static_cast<std::size_t>(peak - 1)];
        const int list = gui::WDialogGetOption(Page_Reflections);
        if (list >= 1 && list <= 6 && list != shown.list_filled)
            q.Irf = Reflection_List_Irf[static_cast<std::size_t>(list - 1)];
        if (gui::WDialogGetCheckBox(Page_Special)) {
            more = 1;
            auto b = read_real(Page_Brindley, shown.brindley, q.Brind);
            auto x = read_real(Page_Exclusion, shown.exclusion, q.Rmub);
            auto w = read_real(Page_Divisor, shown.divisor, q.Rmuc);
            // The weight starts as the job's Rmua and its field is read just for an Irf of 4 or
            // -4. In other cases its content can neither change the job nor stop the store.
            std::optional<float> g = q.Rmua;
            if (std::abs(q.Irf) == 4) g = read_real(Page_Weight, shown.weight, q.Rmua);
            if (!b || !x || !w || !g) {
                error_box("Some fields are undefined (Pattern " + std::to_string(p) + ")");
                return false;
            }
            q.Brind = *b;
            q.Rmub = *x;
            q.Rmuc = *w;
            q.Rmua = *g;
        } else {
            more = 0;
        }
        values.push_back(q);
    }
    bool changed = more != pc.More;
    for (int p = 1; p <= n; ++p) {
        engine::Phase_Pattern& q = s.r.phase_pattern[static_cast<std::size_t>(p - 1)][ci];
        // The whole records are compared, so pressing OK on untouched pages does not mark the job
        // as edited.
        if (!(q == values[static_cast<std::size_t>(p - 1)])) changed = true;
        q = values[static_cast<std::size_t>(p - 1)];
    }
    pc.More = more;
    if (changed) editor().Job_Edited = true;
    return true;
}

// ---- The values a new contribution needs -------------------------------------------------

// Slots (1-based, as the control file's lines give them) of a contribution:
// the half-width line (U, V, W, X, Y and the further terms) that the reader
// refuses when all zero without a resolution file, the shape parameters,
// the asymmetry terms, and the cell's (which hold its metric terms once
// read; the cell itself is the contribution's Cell_Parameters).
constexpr int Width_Slots[] = {3, 4, 5, 15, 16, 34, 51};
constexpr int Profile_Slots[] = {3, 4, 5, 15, 16, 34, 51, 17, 18, 19, 20, 14, 35, 36, 37, 41, 42};
constexpr int Cell_Slots[] = {6, 7, 8, 9, 10, 11};

// Points at the parameter values of phase c in pattern p, inside the job itself: a write through
// it changes the job, and the caller has to set Job_Edited.
float* contribution_values(engine::Engine_State& s, int p, int c) {
    return s.r.phase_params[static_cast<std::size_t>(p - 1)].ref().Par_Value[static_cast<std::size_t>(c - 1)].data();
}
bool contributes(const engine::Engine_State& s, int p, int c) {
    return s.r.phase_pattern[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(c - 1)].Contribution != 0;
}
bool zero_widths(const float* v) {
    float sum = 0.0f;
    // Absolute values are summed so that terms of opposite sign cannot cancel: 0.02 and -0.02 give
    // 0.04, which is not zero width.
    for (int slot : Width_Slots) sum += std::fabs(v[slot - 1]);
    return sum < 1.0e-6f;
}
engine::Phase_Pattern& contribution_of(engine::Engine_State& s, int p, int c) {
    return s.r.phase_pattern[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(c - 1)];
}
// All six values must be above 0, so a record with lengths but no angles counts as having no cell.
bool has_cell(const engine::Phase_Pattern& q) {
    const auto& a = q.Cell_Parameters;
    return a[0] > 0.0f && a[1] > 0.0f && a[2] > 0.0f && a[3] > 0.0f && a[4] > 0.0f && a[5] > 0.0f;
}

// The six cell values are a cell: lengths above 0, angles strictly between
// 0 and 180 degrees whose cosines give a positive volume.
std::optional<std::string> cell_fault(const std::array<double, 6>& v) {
    for (int k = 0; k < 3; ++k)
        if (!(v[static_cast<std::size_t>(k)] > 0.0)) return std::string("the cell lengths must be above 0");
    double cs[3];
    for (int k = 0; k < 3; ++k) {
        const double a = v[static_cast<std::size_t>(k + 3)];
        if (!(a > 0.0 && a < 180.0)) return std::string("the cell angles must lie between 0 and 180 degrees");
        cs[k] = std::cos(a * M_PI / 180.0);
    }
    // The expression is the squared volume of a cell with unit lengths. Angles of 90, 90 and 120
    // give 1 - 0.25 = 0.75 and pass; three angles of 120 give 1 - 0.75 - 0.25 = 0, a flat cell,
    // and are refused. The small limit above 0 absorbs rounding.
    if (1.0 - cs[0] * cs[0] - cs[1] * cs[1] - cs[2] * cs[2] + 2.0 * cs[0] * cs[1] * cs[2] <= 1.0e-10)
        return std::string("the three angles give no volume");
    return std::nullopt;
}

// Asks for the cell of phase c until a valid one is given (nothing on Cancel).
std::optional<std::array<float, 6>> ask_cell(int c) {
    // Either of the two dialogs can be the selected one here, so its number is kept and selected
    // again once the cell dialog is unloaded. The caller's next field calls then reach the right
    // dialog.
    const int before = gui::Current_Dialog();
    gui::WDialogLoad(Cell_Dialog);
    gui::WDialogTitle("Cell Parameters of Phase " + std::to_string(c));
    // Right angles are filled in beforehand, so for an orthogonal cell the user types just the
    // lengths.
    for (int k = 0; k < 3; ++k) gui::WDialogPutReal(Cell_First_Field + 3 + k, 90.0, "(F10.4)");
    std::optional<std::array<float, 6>> out;
    for (;;) {
        // Each round shows the same loaded dialog again, so after an error the user finds the
        // values typed before and corrects the wrong one.
        gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, Cell_First_Field,
                         gui::Dialog_Mode::Modal);
        if (gui::Dialog_Exit_Button() != 1) break;
        std::array<double, 6> v{};
        bool readable = true;
        for (int k = 0; k < 6; ++k) {
            gui::WInfoError();
            v[static_cast<std::size_t>(k)] = gui::WDialogGetReal(Cell_First_Field + k);
            readable = readable && gui::WInfoError() == gui::Error_None;
        }
        // cell_fault is asked only when all six fields were read, so a value that failed to read
        // is never judged as a number.
        const std::optional<std::string> fault = readable ? cell_fault(v) : std::string("some fields are undefined");
        if (!fault) {
            out.emplace();
            for (int k = 0; k < 6; ++k)
                (*out)[static_cast<std::size_t>(k)] = static_cast<float>(v[static_cast<std::size_t>(k)]);
            break;
        }
        error_box("The cell of phase " + std::to_string(c) + " is not valid: " + *fault);
    }
    gui::WDialogSelect(Cell_Dialog);
    gui::WDialogUnload();
    if (before) gui::WDialogSelect(before);
    return out;
}

}  // namespace

// Gives a phase the widths and cell its contributions lack, and runs on OK of both dialogs after
// their store succeeded. False means the user cancelled the cell question, and the dialog then
// stays open. A phase number outside the job needs nothing and counts as success, which lets OK
// close the dialog of an empty job.
bool Complete_New_Contributions(int c) {
    engine::Engine_State& s = job();
    if (c < 1 || c > phase_count()) return true;
    const int n = pattern_count();
    // Kept outside the loop so that the user is asked once at most.
    std::optional<std::array<float, 6>> asked;
    for (int p = 1; p <= n; ++p) {
        if (!contributes(s, p, c)) continue;
        float* v = contribution_values(s, p, c);
        const engine::Pattern_Control& pat = s.r.pattern[static_cast<std::size_t>(p - 1)];
        // Zero widths are left alone when the pattern has a resolution file, since the reader
        // accepts them then.
        if (zero_widths(v) && pat.Res == 0) {
            for (int k = 1; k <= phase_count(); ++k) {
                if (k == c || !contributes(s, p, k)) continue;
                const float* from = contribution_values(s, p, k);
                if (zero_widths(from)) continue;
                // Takes the shape and asymmetry terms along with the widths, from the first other
                // phase that contributes to this pattern and has widths. The new phase starts with
                // a complete profile from one source. If no phase qualifies, the values stay as
                // they are.
                for (int slot : Profile_Slots) v[slot - 1] = from[slot - 1];
                editor().Job_Edited = true;
                break;
            }
        }
        engine::Phase_Pattern& q = contribution_of(s, p, c);
        if (has_cell(q)) continue;
        int from = 0;
        // Stops at the first other pattern in which this phase has a cell. That pattern's
        // contribution flag is not asked for, so the cell of a contribution switched off earlier
        // can be used again.
        for (int pp = 1; pp <= n && !from; ++pp)
            if (pp != p && has_cell(contribution_of(s, pp, c))) from = pp;
        if (from) {
            // The phase's cell from another pattern, its metric terms with it.
            q.Cell_Parameters = contribution_of(s, from, c).Cell_Parameters;
            const float* terms = contribution_values(s, from, c);
            for (int slot : Cell_Slots) v[slot - 1] = terms[slot - 1];
        } else {
            // An answer from an earlier pattern is reused. On Cancel the function ends here, and
            // what was filled for earlier patterns remains in the job.
            if (!asked) asked = ask_cell(c);
            if (!asked) return false;
            q.Cell_Parameters = *asked;
        }
        editor().Job_Edited = true;
    }
    return true;
}

int Calculation_Item(int jbt) { return item_of(Calculation_Jbt, jbt); }

void Register_Phases_Dialogs() { register_tables(); }

int Phases_Current() { return phases().c; }

// Puts slot n (from 1) back to the start values in each array that is kept per phase. A phase
// member added to the engine's state needs a line here too, or a phase added after a deletion
// would inherit the old phase's value. An n outside the slots is ignored.
void Clear_Phase_Slot(engine::Engine_State& st, int n) {
    if (n < 1 || n > engine::NPHT) return;
    // One fresh record for the program's run: the start values of every slot.
    static const std::unique_ptr<const engine::Engine_State> fresh = std::make_unique<engine::Engine_State>();
    const engine::Engine_State& f = *fresh;
    const std::size_t k = static_cast<std::size_t>(n - 1);
    st.r.phase[k] = f.r.phase[k];
    st.r.vectors[k] = f.r.vectors[k];
    st.r.Further_Label[k] = f.r.Further_Label[k];
    st.r.symmetry[k] = f.r.symmetry[k];
    st.r.profile[k] = f.r.profile[k];
    st.r.cell_matrices[k] = f.r.cell_matrices[k];
    st.r.magnetic_prep[k] = f.r.magnetic_prep[k];
    st.r.atom_tables.Soft[k] = f.r.atom_tables.Soft[k];
    st.r.atom_tables.Modes[k] = f.r.atom_tables.Modes[k];
    st.kept.phase[k] = f.kept.phase[k];
    st.kept.structure[k] = f.kept.structure[k];
    for (std::size_t p = 0; p < static_cast<std::size_t>(engine::NPATT); ++p) {
        st.r.phase_pattern[p][k] = f.r.phase_pattern[p][k];
        st.r.profile_pattern[p][k] = f.r.profile_pattern[p][k];
        const engine::Phase_Params_Block& fb = f.r.phase_params[p].get();
        // Blocks that neither record has materialised are passed over, since ref() is asked for
        // only when there is something to overwrite or copy.
        if (st.r.phase_params[p].materialised() || f.r.phase_params[p].materialised()) {
            engine::Phase_Params_Block& b = st.r.phase_params[p].ref();
            b.Par_Value[k] = fb.Par_Value[k];
            b.Par_Code[k] = fb.Par_Code[k];
            b.Par_Number[k] = fb.Par_Number[k];
        }
    }
}

// Resets the dialog's state, loads it and shows phase 1, or the empty state when the job has none.
// It returns at once; Run_Phases then handles the messages and unloads the dialog.
void Open_Phases() {
    Register_Phases_Dialogs();
    Phases_Open& d = phases();
    d = Phases_Open{};
    const engine::Engine_State& s = job();
    gui::WDialogLoad(Phases_Dialog);
    gui::WDialogRangeReal(Phases_Coefficient, 0.0, 1.0e15);
    const int nph = phase_count();
    if (nph == 0) {
        d.c = 0;
        navigation(false, false, false, false, false);
        phase_fields(false);
        gui::WDialogPutRadioButton(Phases_By_User);
        gui::WDialogTitle("Phase Information: Phase 0");
        gui::WDialogPutReal(Phases_Coefficient, 0.0, Format_Coefficient);
    } else {
        d.c = 1;
        navigation(false, false, true, nph > 1, nph > 1);
        phase_fields(true);
        if (std::fabs(s.r.phase[0].ATZ) <= 0.001f)
            gui::WDialogPutRadioButton(Phases_Automatic);
        else
            gui::WDialogPutRadioButton(Phases_By_User);
        show_phase();
    }
    // Sets the base for follow_phases. The empty state needs this, as show_phase has not run there
    // and radio would still be 0, which would look like a change at the first message.
    d.radio = gui::WDialogGetRadioButton(Phases_Automatic);
    one_phase_one_pattern();
    gui::WDialogSelect(Phases_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
}

void Run_Phases() {
    Phases_Open& d = phases();
    for (;;) {
        gui::WDialogSelect(Phases_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Phases_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Phases_Dialog) {
            const int nph = phase_count();
            switch (m.value1) {
                // Leaves without storing the fields on show. Phases added, deleted or stored while
                // moving about are in the job already and stay there. The goto is needed because a
                // break would end the switch and not the loop.
                case 2: goto done;
                case 1:
                    // The order matters: store_phase writes the fields first, then the missing
                    // widths and cell are filled in. If either returns false the dialog stays
                    // open.
                    if (store_phase() && Complete_New_Contributions(d.c)) goto done;
                    break;
                case 9: gui::WHelpFile(editor().settings.help_directory + "dialog_phases.htm"); break;
                // What was typed for the phase shown is kept when the
                // dialog moves to another phase, as OK keeps it; a value
                // that does not read keeps the dialog on that phase.
                case Phases_First:
                    if (!store_phase()) break;
                    // Gives phase 1, or 0 when the job has none. Previous uses the same lower
                    // bound: from phase 1 of 3 it stays at 1, since max(0, 1) is 1.
                    d.c = std::min(1, nph);
                    show_phase();
                    navigation(false, false, true, true, true);
                    break;
                case Phases_Previous:
                    if (!store_phase()) break;
                    d.c = std::max(d.c - 1, std::min(1, nph));
                    show_phase();
                    navigation(d.c > 1, d.c > 1, true, true, true);
                    break;
                case Phases_Next:
                    if (!store_phase()) break;
                    d.c = std::min(d.c + 1, nph);
                    show_phase();
                    navigation(true, true, true, d.c < nph, d.c < nph);
                    break;
                case Phases_Last:
                    if (!store_phase()) break;
                    d.c = nph;
                    show_phase();
                    navigation(true, true, true, false, false);
                    break;
                case Phases_Add:
                    if (store_phase()) add_phase();
                    break;
                // Nothing is stored first, because the typed values belong to the phase that is
                // about to go.
                case Phases_Delete: delete_phase(); break;
                case Phases_Symmetry:
                    if (d.c >= 1) {
                        gui::WDialogSelect(Phases_Dialog);
                        const int item = gui::WDialogGetOption(Phases_Calculation);
                        // Takes the calculation type from the list as it stands now, stored or
                        // not, so the symmetry dialog works with the type the user sees. Without
                        // an item it falls back on the job's Jbt.
                        const int jbt = item >= 1 && item <= 13 ? Calculation_Jbt[static_cast<std::size_t>(item - 1)]
                                                                : job().r.phase[static_cast<std::size_t>(d.c - 1)].Jbt;
                        Dialog_Phase_Symmetry(d.c, jbt);
                    }
                    break;
                case Phases_Contribution:
                    if (d.c >= 1) Dialog_Pattern_Contribution(d.c);
                    break;
                default: break;
            }
        }
        // Runs after every message, whatever its kind, so the coefficient field follows the radio
        // buttons without a case of its own.
        follow_phases();
    }
done:
    gui::WDialogSelect(Phases_Dialog);
    gui::WDialogUnload();
}

void Dialog_Phases() {
    if (!editor().job) return;
    Open_Phases();
    Run_Phases();
}

void Fill_Contribution_Page(int c, int p) {
    Contribution_Open& d = contribution();
    const engine::Engine_State& s = job();
    const engine::Phase_Control& pc = s.r.phase[static_cast<std::size_t>(c - 1)];
    const engine::Pattern_Control& pat = s.r.pattern[static_cast<std::size_t>(p - 1)];
    const engine::Phase_Pattern& q = s.r.phase_pattern[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(c - 1)];
    Page_Shown& shown = d.pages[static_cast<std::size_t>(p - 1)];
    // Cleared first, so that the filled items are 0 unless the phase contributes.
    // store_contribution depends on that 0 to store a newly ticked page in full.
    shown = Page_Shown{};
    gui::WDialogSelect(page_of(p));
    const bool contributes = q.Contribution != 0;
    gui::WDialogPutCheckBox(Page_Contributes, contributes);
    // A page of a pattern the phase does not contribute to shows what the
    // control file's reader would give it (the pattern's kind and profile
    // function), which a tick of its box then stores.
    const int jtyp = contributes || q.Jtyp != 0 ? q.Jtyp : pat.Job;
    // A type that is not in the table selects no button, and the group stays as it was.
    if (const int t = item_of(Pattern_Type_Jtyp, jtyp); t > 0) gui::WDialogPutRadioButton(Page_Type_First + t - 1);
    // Npr 0 is the pattern's profile function, as the reader takes it.
    gui::WDialogPutOption(Page_Peak_Shape, item_of(Peak_Shape_Npr, q.Npr != 0 ? q.Npr : pat.Npr));
    // An Irf of -4 has no item of its own and is shown as that of 4. It remains -4 in the job
    // unless the user picks another item.
    gui::WDialogPutOption(Page_Reflections, item_of(Reflection_List_Irf, q.Irf == -4 ? 4 : q.Irf));
    if (contributes) {
        shown.type_filled = gui::WDialogGetRadioButton(Page_Type_First);
        shown.peak_filled = gui::WDialogGetOption(Page_Peak_Shape);
        shown.list_filled = gui::WDialogGetOption(Page_Reflections);
    }
    // More is the phase's setting: it shows on every page.
    gui::WDialogPutCheckBox(Page_Special, pc.More != 0);
    gui::WDialogPutReal(Page_Brindley, q.Brind, Format_Page);
    gui::WDialogPutReal(Page_Weight, q.Rmua, Format_Page);
    gui::WDialogPutReal(Page_Exclusion, q.Rmub, Format_Page);
    gui::WDialogPutReal(Page_Divisor, q.Rmuc, Format_Page);
    // The reals are read back from the fields and not taken from the job, so the later comparison
    // is between two readings of the same field. Rounding by the format then cannot look like an
    // edit.
    shown.brindley = shown_real(Page_Brindley);
    shown.weight = shown_real(Page_Weight);
    shown.exclusion = shown_real(Page_Exclusion);
    shown.divisor = shown_real(Page_Divisor);
    // page_states sets the states from the filled fields, then remember takes them as the base.
    // Both come last because they read what was put above.
    page_states(p);
    remember(p);
}

void Open_Pattern_Contribution(int c) {
    Register_Phases_Dialogs();
    Contribution_Open& d = contribution();
    d = Contribution_Open{};
    // Set before the pages are filled, because page_states looks up the phase through it.
    d.c = c;
    const engine::Engine_State& s = job();
    gui::WDialogLoad(Contribution_Dialog);
    // Tall enough for a page's rows, wide enough for the list items.
    gui::WDialogSize(820, 820);
    char title[80];
    std::snprintf(title, sizeof title, "Pattern Contribution Information for Phase %3d", c);
    gui::WDialogTitle(title);
    const int n = std::min(pattern_count(), Contribution_Pages);
    if (pattern_count() > Contribution_Pages)
        info_box("The job has " + std::to_string(pattern_count()) + " patterns: the contributions to patterns 1 to " +
                 std::to_string(Contribution_Pages) + " are shown, the others stay as they are");
    int first = 1;
    for (int p = 1; p <= n; ++p) {
        Fill_Contribution_Page(c, p);
        if (s.r.phase_pattern[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(c - 1)].Contribution != 0)
            first = p;
    }
    gui::WDialogSelect(Contribution_Dialog);
    // The job has no pattern behind these pages, so their tabs are closed. The loops that follow
    // and store the pages stop at the same n.
    for (int p = n + 1; p <= Contribution_Pages; ++p)
        gui::WDialogTabState(Contribution_Tabs, page_of(p), Field_State::Disabled);
    gui::WDialogSetTab(Contribution_Tabs, page_of(first));
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
}

void Run_Pattern_Contribution() {
    for (;;) {
        gui::WDialogSelect(Contribution_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Contribution_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Contribution_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // Brings the special box into line on all pages before anything is stored, as
                // store_contribution takes the phase's More from the pages it reads.
                follow_contribution();
                if (store_contribution() && Complete_New_Contributions(contribution().c)) break;
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory + "dialog_phapatcontrib.htm");
            }
        }
        follow_contribution();
    }
    gui::WDialogSelect(Contribution_Dialog);
    gui::WDialogUnload();
    // The phases dialog is still open underneath and its loop goes on, so it is made the selected
    // dialog again.
    gui::WDialogSelect(Phases_Dialog);
}

void Dialog_Pattern_Contribution(int c) {
    // Keeps an invalid phase number from reaching the c - 1 indexes used throughout the dialog.
    if (c < 1 || c > phase_count()) return;
    Open_Pattern_Contribution(c);
    Run_Pattern_Contribution();
}

}  // namespace kestrel::ctlcraft
