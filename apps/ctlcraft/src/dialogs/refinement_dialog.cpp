// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement dialog: the run's strategy (cycles, convergence, the
// relaxation factors, the stop criterion, the ordering of reflections), the
// weighting of each pattern, and the pattern and phase pages whose buttons
// open the parameter dialogs. Each page is filled from the job when the
// dialog opens, so that OK reads back every page as the job gave it or as
// the user changed it, whether the page was looked at or not, and moving
// between tabs keeps what was typed on a page.
#include "dialogs/refinement_dialog.hpp"

#include <algorithm>
#include <string>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "parameters/refinement_pages.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Field_Kind;
using gui::Field_State;

constexpr int Cycles_Field = 1045, Eps_Field = 1049, R_at_Field = 1052, R_an_Field = 1054, R_pr_Field = 1053,
              R_gl_Field = 1055, Stop_List = 1041, Bragg_Check = 1059, First_Cycle_Radio = 1212,
              Each_Cycle_Radio = 1213;
constexpr long Cycles_Minimum = 0, Cycles_Maximum = 100000;
constexpr const char* Factor_Format = "(F5.2)";

// One control of dialog 104, in layout order (a group box holds the
// controls after it up to the next one).
struct Control_Row {
    int id;
    Field_Kind kind;
    const char* label;
    int group;
};

constexpr Control_Row Refinement_Controls[] = {
    {Cycles_Field, Field_Kind::Integer, "Cycles of Refinement:", 0},
    {1040, Field_Kind::Group_Box, "Stop Criterium of Covergence", 0},
    {Eps_Field, Field_Kind::Real, "Forced Termination when  shifts <", 0},
    {1050, Field_Kind::Label, "x  E.S.D.", 0},
    {Stop_List, Field_Kind::Drop_List, "Others:", 0},
    {Bragg_Check, Field_Kind::Check_Box, "Bragg R-Factor excluding  reflections limiting excluded regions", 0},
    {1042, Field_Kind::Group_Box, "Relaxation Factors for Shifts", 0},
    {R_at_Field, Field_Kind::Real, "Atomic", 0},
    {R_an_Field, Field_Kind::Real, "Anisotropic", 0},
    {R_pr_Field, Field_Kind::Real, "Profile", 0},
    {R_gl_Field, Field_Kind::Real, "Global", 0},
    {1043, Field_Kind::Group_Box, "Reflections ordering", 0},
    {First_Cycle_Radio, Field_Kind::Radio_Button, "Only at the first cycle", 1},
    {Each_Cycle_Radio, Field_Kind::Radio_Button, "Each cycle", 1},
    {1016, Field_Kind::Group_Box, "Patterns and Phases", 0},
    {Pattern_Tab, Field_Kind::Tab, "", 0},
    {Phase_Tab, Field_Kind::Tab, "", 0},
    {1, Field_Kind::Push_Button, "OK", 0},
    {2, Field_Kind::Push_Button, "Cancel", 0},
    {9, Field_Kind::Push_Button, "Help", 0},
};

// The stop criteria of list 1041: entry Dum + 1.
constexpr const char* Stop_Criteria[] = {
    "None",
    "Criterion of Convergence is NOT applied (Profile Matching Mode)",
    "Local Divergence (Increase Chi**2)",
};

engine::Engine_State& job_state() { return editor().job->state; }

int pattern_count() { return Refinement_Pattern_Count(job_state()); }
int phase_count() { return Refinement_Phase_Count(job_state()); }
int paged_patterns() { return std::min<int>(pattern_count(), static_cast<int>(Pattern_Pages.size())); }
int paged_phases() { return std::min<int>(phase_count(), static_cast<int>(Phase_Pages.size())); }

// The 1-based position of a page in its tab control's list, 0 when absent.
template <std::size_t N>
int page_number(const std::array<int, N>& pages, int page) {
    const auto it = std::find(pages.begin(), pages.end(), page);
    return it == pages.end() ? 0 : static_cast<int>(it - pages.begin()) + 1;
}

void help_page() { gui::WHelpFile(editor().settings.help_directory + "dialog_refinement.htm"); }

// A pattern page's button, with the page the tab control shows.
void pattern_button(int button) {
    gui::WDialogSelect(Refinement_Dialog);
    const int page = gui::WDialogGetTab(Pattern_Tab);
    const int n = page_number(Pattern_Pages, page);
    if (n < 1 || n > pattern_count()) return;
    gui::WDialogSelect(page);
    switch (button) {
        case Background_Button:
            switch (Background_Dialog_For_Nba(job_state().r.pattern[static_cast<std::size_t>(n - 1)].Nba)) {
                case Background_Dialog_Kind::Points: Dialog_Background_Points(n); break;
                case Background_Dialog_Kind::Parameters: Dialog_Background_Refinement(n); break;
                case Background_Dialog_Kind::None: break;
            }
            break;
        case Instrumental_Button: Dialog_Instrumental_Parameters(n); break;
        case Micro_Absorption_Button: Dialog_Micro_Absorption(n); break;
        default: break;
    }
    gui::WDialogSelect(Refinement_Dialog);
}

void atoms_dialog(int phase) {
    switch (Atoms_Dialog_For_Jbt(job_state().r.phase[static_cast<std::size_t>(phase - 1)].Jbt)) {
        case Atoms_Dialog_Kind::Standard: Dialog_Refphaatm1(phase); break;
        case Atoms_Dialog_Kind::Magnetic: Dialog_Refphaatm2(phase); break;
        case Atoms_Dialog_Kind::Free_And_Rigid: Dialog_Refphaatm3(phase); break;
        case Atoms_Dialog_Kind::Helical: Dialog_Refphaatm4(phase); break;
        case Atoms_Dialog_Kind::Symmetry_Modes: Dialog_Atoms_Symmetry_Modes(phase); break;
        case Atoms_Dialog_Kind::Magnetic_Anisotropic: Dialog_Refphaatm5(phase); break;
        case Atoms_Dialog_Kind::Magnetic_Phases: Dialog_Refphaatm6(phase); break;
        case Atoms_Dialog_Kind::None: break;
    }
}

// A phase page's button, with the page the tab control shows and the
// pattern chosen on it.
void phase_button(int button) {
    gui::WDialogSelect(Refinement_Dialog);
    const int page = gui::WDialogGetTab(Phase_Tab);
    const int a = page_number(Phase_Pages, page);
    if (a < 1 || a > phase_count()) return;
    gui::WDialogSelect(page);
    const int k = std::max(gui::WDialogGetRadioButton(First_Pattern_Radio), 1);
    const bool pattern_ok = k <= pattern_count();
    switch (button) {
        case Atoms_Button: atoms_dialog(a); break;
        case Vectors_Button: Dialog_Propagation_Vectors(a); break;
        case Profile_Button:
            if (!pattern_ok) break;
            if (Intensities_For_Irf(job_state()
                                        .r.phase_pattern[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(a - 1)]
                                        .Irf))
                Dialog_Integrated_Intensities(a, k);
            else
                Dialog_Profile_Parameters(a, k);
            break;
        case Microstructure_Button:
            if (pattern_ok) Dialog_Microstructure(a, k);
            break;
        case Shifts_Button:
            if (pattern_ok) Dialog_Shift_Parameters(a, k);
            break;
        case Further_Button:
            if (pattern_ok) Dialog_Further_Parameters(a, k);
            break;
        default: break;
    }
    gui::WDialogSelect(Refinement_Dialog);
}

bool is_pattern_button(int id) {
    return id == Background_Button || id == Instrumental_Button || id == Micro_Absorption_Button;
}

bool is_phase_button(int id) {
    return id == Atoms_Button || id == Vectors_Button || id == Profile_Button || id == Microstructure_Button ||
           id == Shifts_Button || id == Further_Button;
}

// The values the dialog stores, to tell whether OK changed the job.
struct Stored_Values {
    int NCY, Dum, Ias;
    float Eps, R_at, R_an, R_pr, R_gl;
    std::array<int, engine::NPATT> Ste, Iwg;
    friend bool operator==(const Stored_Values&, const Stored_Values&) = default;
};

Stored_Values stored_values(const engine::Engine_State& s) {
    Stored_Values v{s.r.run.NCY, s.r.run.Dum, s.r.run.Ias, s.r.run.Eps, s.r.run.R_at, s.r.run.R_an,
                    s.r.run.R_pr, s.r.run.R_gl, {}, {}};
    for (std::size_t p = 0; p < v.Ste.size(); ++p) {
        v.Ste[p] = s.r.pattern[p].Ste;
        v.Iwg[p] = s.r.pattern[p].Iwg;
    }
    return v;
}

// A real field read into value; an unreadable field keeps the value.
void get_real(int field, float& value) {
    gui::WInfoError();
    const double v = gui::WDialogGetReal(field);
    if (gui::WInfoError() == gui::Error_None) value = static_cast<float>(v);
}

void mark_edited() {
    Editor& ed = editor();
    ed.Job_Edited = true;
    ed.Job_Saved = false;
}

}  // namespace

void Register_Refinement_Dialog() {
    static bool done = false;
    if (done) return;
    done = true;
    Register_Refinement_Pages();
    gui::Dialog_Resource d{Refinement_Dialog, "Refinement Information", {}};
    for (const Control_Row& row : Refinement_Controls) {
        gui::Dialog_Field f{row.id, row.kind, row.label, row.group};
        if (row.id == Cycles_Field) {
            f.minimum = Cycles_Minimum;
            f.maximum = Cycles_Maximum;
        }
        if (row.id == Stop_List) f.items.assign(std::begin(Stop_Criteria), std::end(Stop_Criteria));
        if (row.id == Pattern_Tab) f.pages.assign(Pattern_Pages.begin(), Pattern_Pages.end());
        if (row.id == Phase_Tab) f.pages.assign(Phase_Pages.begin(), Phase_Pages.end());
        d.fields.push_back(std::move(f));
    }
    gui::Register_Dialog(d);
}

void Open_Refinement_Dialog() {
    Register_Refinement_Dialog();
    gui::WDialogLoad(Refinement_Dialog);
    engine::Engine_State& s = job_state();
    const int npatt = pattern_count(), nph = phase_count();
    // One pattern and one phase: the phase contributes to the pattern.
    if (npatt == 1 && nph == 1) {
        int& flag = s.r.phase_pattern[0][0].Contribution;
        if (flag != 1) {
            flag = 1;
            mark_edited();
        }
    }
    for (int n = npatt + 1; n <= static_cast<int>(Pattern_Pages.size()); ++n)
        gui::WDialogTabState(Pattern_Tab, Pattern_Pages[static_cast<std::size_t>(n - 1)], Field_State::Disabled);
    for (int a = nph + 1; a <= static_cast<int>(Phase_Pages.size()); ++a)
        gui::WDialogTabState(Phase_Tab, Phase_Pages[static_cast<std::size_t>(a - 1)], Field_State::Disabled);
    gui::WDialogRangeInteger(Cycles_Field, Cycles_Minimum, Cycles_Maximum);
    gui::WDialogPutInteger(Cycles_Field, s.r.run.NCY);
    gui::WDialogPutReal(Eps_Field, s.r.run.Eps, Factor_Format);
    gui::WDialogPutReal(R_at_Field, s.r.run.R_at, Factor_Format);
    gui::WDialogPutReal(R_an_Field, s.r.run.R_an, Factor_Format);
    gui::WDialogPutReal(R_pr_Field, s.r.run.R_pr, Factor_Format);
    gui::WDialogPutReal(R_gl_Field, s.r.run.R_gl, Factor_Format);
    const int dum = s.r.run.Dum;
    if (dum >= 0 && dum <= 2) {
        gui::WDialogPutOption(Stop_List, dum + 1);
    } else if (dum == 3) {
        gui::WDialogFieldState(Stop_List, Field_State::Disabled);
        gui::WDialogPutCheckBox(Bragg_Check, true);
    }
    if (s.r.run.Ias == 0) gui::WDialogPutRadioButton(First_Cycle_Radio);
    else if (s.r.run.Ias == 1) gui::WDialogPutRadioButton(Each_Cycle_Radio);
    // Every page with its pattern or phase, the last first, so that the
    // tabs end on pattern 1 and phase 1.
    if (npatt == 0) Show_Refinement_Pattern_Page(1);
    for (int n = paged_patterns(); n >= 1; --n) Show_Refinement_Pattern_Page(n);
    if (nph == 0) Show_Refinement_Phase_Page(1);
    for (int a = paged_phases(); a >= 1; --a) Show_Refinement_Phase_Page(a);
    gui::WDialogSelect(Refinement_Dialog);
}

void Show_Refinement_Dialog() {
    gui::WDialogSelect(Refinement_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    // Shown, the dialog takes the size the backend finds for all its
    // fields, the pages in full (a window left to itself may be cut to a
    // part of the screen, and the pages then scroll inside their tabs).
    gui::WDialogSize(0, 0);
}

bool Run_Refinement_Dialog() {
    Show_Refinement_Dialog();
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.window != Refinement_Dialog) continue;
        if (m.kind == gui::Message_Kind::Close_Request) return false;
        if (m.kind == gui::Message_Kind::Field_Changed && m.value1 == Bragg_Check) {
            gui::WDialogSelect(Refinement_Dialog);
            gui::WDialogFieldState(Stop_List,
                                   gui::WDialogGetCheckBox(Bragg_Check) ? Field_State::Disabled : Field_State::Enabled);
            continue;
        }
        if (m.kind != gui::Message_Kind::Push_Button) continue;
        const int id = m.value1;
        if (id == 1) return true;
        if (id == 2) return false;
        if (id == 9) help_page();
        else if (is_pattern_button(id)) pattern_button(id);
        else if (is_phase_button(id)) phase_button(id);
        gui::WDialogSelect(Refinement_Dialog);
    }
}

void Store_Refinement_Dialog() {
    engine::Engine_State& s = job_state();
    const Stored_Values before = stored_values(s);
    engine::Run_Control& run = s.r.run;
    gui::WDialogSelect(Refinement_Dialog);
    run.NCY = static_cast<int>(gui::WDialogGetInteger(Cycles_Field));
    get_real(Eps_Field, run.Eps);
    get_real(R_at_Field, run.R_at);
    get_real(R_an_Field, run.R_an);
    get_real(R_pr_Field, run.R_pr);
    get_real(R_gl_Field, run.R_gl);
    // The kit shows the first button of the group when Ias was neither 0
    // nor 1: OK stores what the dialog showed.
    const int ias = gui::WDialogGetRadioButton(First_Cycle_Radio);
    if (ias >= 1) run.Ias = ias - 1;
    if (gui::WDialogGetCheckBox(Bragg_Check)) {
        run.Dum = 3;
    } else {
        const int entry = gui::WDialogGetOption(Stop_List);
        if (entry >= 1) run.Dum = entry - 1;
    }
    for (int p = 1; p <= paged_patterns(); ++p) {
        engine::Pattern_Control& pc = s.r.pattern[static_cast<std::size_t>(p - 1)];
        gui::WDialogSelect(Pattern_Pages[static_cast<std::size_t>(p - 1)]);
        pc.Ste = static_cast<int>(gui::WDialogGetInteger(Ste_Field));
        // A weighting model without a button (Iwg 3, the weights of the
        // WGHT line) leaves the group as in the resource, on Least Squares:
        // it is kept unless the user chose another button.
        const int weight = gui::WDialogGetRadioButton(Least_Squares_Radio);
        const bool has_button = pc.Iwg >= 0 && pc.Iwg <= 2;
        if (weight >= 1 && (has_button || weight != 1)) pc.Iwg = weight - 1;
    }
    gui::WDialogSelect(Refinement_Dialog);
    if (!(stored_values(s) == before)) mark_edited();
}

void Close_Refinement_Dialog() {
    gui::WDialogSelect(Refinement_Dialog);
    if (gui::Current_Dialog() == Refinement_Dialog) gui::WDialogUnload();
}

void Dialog_Refinement() {
    Open_Refinement_Dialog();
    if (Run_Refinement_Dialog()) Store_Refinement_Dialog();
    Close_Refinement_Dialog();
}

}  // namespace kestrel::ctlcraft
