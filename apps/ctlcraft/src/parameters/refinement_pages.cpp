// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters/refinement_pages.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "kestrel/gui/dlg.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Field_Kind;
using gui::Field_State;

// One control of a page's table.
struct Page_Control {
    int id;
    Field_Kind kind;
    const char* label;
    // Radio buttons that exclude each other share a nonzero number; 0 is for controls outside such
    // a group.
    int group;
};

// Every pattern page has these controls, in layout order: the reduction
// factor, the weighting group, and the three buttons in the bottom row.
constexpr Page_Control Pattern_Page_Controls[] = {
    {Ste_Field, Field_Kind::Integer, "Reduction factor of number of data points:", 0},
    {1015, Field_Kind::Group_Box, "Refinement weighting model", 0},
    {Least_Squares_Radio, Field_Kind::Radio_Button, "Least Squares", 1},
    {Maximum_Likelihood_Radio, Field_Kind::Radio_Button, "Maximum Likelihood", 1},
    {Unit_Weights_Radio, Field_Kind::Radio_Button, "Unit Weights", 1},
    {Background_Button, Field_Kind::Push_Button, "Background", 0},
    {Instrumental_Button, Field_Kind::Push_Button, "Instrumental", 0},
    {Micro_Absorption_Button, Field_Kind::Push_Button, "Micro-Absorption", 0},
};

// Every phase page: the six buttons, and the pattern group "1" to "7".
constexpr Page_Control Phase_Page_Controls[] = {
    {1015, Field_Kind::Group_Box, "Patterns", 0},
    {1190, Field_Kind::Radio_Button, "1", 1},
    {1191, Field_Kind::Radio_Button, "2", 1},
    {1192, Field_Kind::Radio_Button, "3", 1},
    {1193, Field_Kind::Radio_Button, "4", 1},
    {1194, Field_Kind::Radio_Button, "5", 1},
    {1195, Field_Kind::Radio_Button, "6", 1},
    {1196, Field_Kind::Radio_Button, "7", 1},
    {Atoms_Button, Field_Kind::Push_Button, "Atoms", 0},
    {Vectors_Button, Field_Kind::Push_Button, "Prop. Vectors", 0},
    {Profile_Button, Field_Kind::Push_Button, "Profile", 0},
    {Microstructure_Button, Field_Kind::Push_Button, "Micro-Structure", 0},
    {Shifts_Button, Field_Kind::Push_Button, "HKL Shifts", 0},
    {Further_Button, Field_Kind::Push_Button, "Further Parameters", 0},
};

// One pair of limits serves the registered field, the spin range on the page and the clamp of the
// job's value, so the three cannot disagree.
constexpr long Ste_Minimum = 0, Ste_Maximum = 1000;

// Builds one page from a table of controls. Pages of a kind share their control ids, so a page has
// to be selected before its fields are addressed.
gui::Dialog_Resource page_resource(int id, std::string caption, const Page_Control* rows, std::size_t count) {
    gui::Dialog_Resource d{id, std::move(caption), {}};
    for (std::size_t k = 0; k < count; ++k) {
        gui::Dialog_Field f{rows[k].id, rows[k].kind, rows[k].label, rows[k].group};
        if (f.id == Ste_Field) {
            f.minimum = Ste_Minimum;
            f.maximum = Ste_Maximum;
        }
        d.fields.push_back(std::move(f));
    }
    return d;
}

// Takes 1-based numbers and checks neither; callers keep pattern and phase within the counts
// below.
const engine::Phase_Pattern& phase_pattern(const engine::Engine_State& job, int pattern, int phase) {
    return job.r.phase_pattern[static_cast<std::size_t>(pattern - 1)][static_cast<std::size_t>(phase - 1)];
}

// Acts on the selected dialog, so the page must have been selected before.
void disable(int field) { gui::WDialogFieldState(field, Field_State::Disabled); }

}  // namespace

int Refinement_Pattern_Count(const engine::Engine_State& job) noexcept {
    // A negative count becomes 0 and one above the table's size is cut, so loops up to the result
    // stay inside the pattern arrays.
    return std::clamp(job.kept.header.NPATT, 0, engine::NPATT);
}

int Refinement_Phase_Count(const engine::Engine_State& job) noexcept {
    return std::clamp(job.r.run.Nph, 0, engine::NPHT);
}

Pattern_Page_View Refinement_Pattern_Page_View(const engine::Engine_State& job, int n) {
    Pattern_Page_View v;
    // The number is tested against the pages and the table, not against the job's pattern count:
    // page 3 of a job with two patterns still shows record 3.
    if (Refinement_Pattern_Count(job) == 0 || n < 1 || n > static_cast<int>(Pattern_Pages.size()) ||
        n > engine::NPATT) {
        v.ste = v.weights = v.background = v.instrumental = v.micro_absorption = false;
        return v;
    }
    const engine::Pattern_Control& p = job.r.pattern[static_cast<std::size_t>(n - 1)];
    // Brought into the spin field's range: 1500 shows as 1000 and -3 as 0.
    v.Ste = static_cast<int>(std::clamp<long>(p.Ste, Ste_Minimum, Ste_Maximum));
    // The three radio ids follow each other, so Iwg 0, 1 and 2 give 1209, 1210 and 1211. Any other
    // value leaves 0, which checks no button.
    if (p.Iwg >= 0 && p.Iwg <= 2) v.weight_radio = Least_Squares_Radio + p.Iwg;
    // Matches Background_Dialog_For_Nba, which has no dialog for -2.
    if (p.Nba == -2) v.background = false;
    // Any nonzero Cry takes all three buttons away, whatever the pattern's own settings.
    if (job.r.run.Cry != 0) v.background = v.instrumental = v.micro_absorption = false;
    // Micro-absorption needs Job 0 or 2 together with Ilo 0; Job 2 with Ilo 1 disables it.
    if (!((p.Job == 0 || p.Job == 2) && p.Ilo == 0)) v.micro_absorption = false;
    return v;
}

Phase_Page_View Refinement_Phase_Page_View(const engine::Engine_State& job, int a) {
    Phase_Page_View v;
    const int npatt = Refinement_Pattern_Count(job);
    // Past this test a lies within the job's phases and the pages, so the lookups by a - 1 below
    // stay in range.
    if (Refinement_Phase_Count(job) == 0 || a < 1 || a > Refinement_Phase_Count(job) ||
        a > static_cast<int>(Phase_Pages.size())) {
        v.pattern.fill(false);
        v.atoms = v.vectors = v.profile = v.microstructure = v.shifts = v.further = false;
        return v;
    }
    // The pattern count is tested first, so no record beyond the job's patterns is read for the
    // remaining buttons.
    for (int i = 1; i <= 7; ++i)
        if (i > npatt || phase_pattern(job, i, a).Contribution == 0) v.pattern[static_cast<std::size_t>(i - 1)] = false;
    // The first pattern with a Contribution of exactly 1 is checked: 0, 1, 1 gives pattern 2. Its
    // record alone decides about the intensities.
    int first = 0;
    for (int i = 1; i <= npatt && first == 0; ++i)
        if (phase_pattern(job, i, a).Contribution == 1) first = i;
    // These four buttons need a contributing pattern; Atoms and Prop. Vectors do not, and stay
    // enabled here.
    if (first == 0) {
        v.profile = v.microstructure = v.shifts = v.further = false;
    } else {
        v.checked_pattern = first;
        if (Intensities_For_Irf(phase_pattern(job, first, a).Irf)) {
            v.intensities = true;
            v.microstructure = false;
        }
    }
    // The sign of Jbt plays no part: -2 disables the atoms button just as 2 does.
    const int jbt = std::abs(job.r.phase[static_cast<std::size_t>(a - 1)].Jbt);
    if (jbt == 2 || jbt == 3) v.atoms = false;
    return v;
}

void Register_Refinement_Pages() {
    // The captions count from 1, "Pattern 1" to "Pattern 7", while the ids come from the page
    // array in the same order.
    for (std::size_t k = 0; k < Pattern_Pages.size(); ++k)
        gui::Register_Dialog(page_resource(Pattern_Pages[k], "Pattern " + std::to_string(k + 1), Pattern_Page_Controls,
                                           std::size(Pattern_Page_Controls)));
    for (std::size_t k = 0; k < Phase_Pages.size(); ++k)
        gui::Register_Dialog(page_resource(Phase_Pages[k], "Phase " + std::to_string(k + 1), Phase_Page_Controls,
                                           std::size(Phase_Page_Controls)));
}

void Show_Refinement_Pattern_Page(int n) {
    const engine::Engine_State& job = editor().job->state;
    // Without patterns the first page is still there to be seen, so its controls are disabled and
    // no tab is changed.
    if (Refinement_Pattern_Count(job) == 0) {
        gui::WDialogSelect(Pattern_Pages[0]);
        for (int f : {Background_Button, Instrumental_Button, Micro_Absorption_Button, Ste_Field, Least_Squares_Radio,
                      Maximum_Likelihood_Radio, Unit_Weights_Radio})
            disable(f);
        // Callers count on dialog 104 being selected afterwards, so this early return restores it
        // as the normal end does.
        gui::WDialogSelect(Refinement_Dialog);
        return;
    }
    // A pattern without a page changes no page.
    if (n < 1 || n > static_cast<int>(Pattern_Pages.size())) return;
    const int page = Pattern_Pages[static_cast<std::size_t>(n - 1)];
    gui::WDialogSelect(Refinement_Dialog);
    // The tab control belongs to dialog 104, the fields to the page: 104 must be selected for this
    // call and the page for those after it.
    gui::WDialogSetTab(Pattern_Tab, page);
    gui::WDialogSelect(page);
    const Pattern_Page_View v = Refinement_Pattern_Page_View(job, n);
    gui::WDialogRangeInteger(Ste_Field, Ste_Minimum, Ste_Maximum);
    gui::WDialogPutInteger(Ste_Field, v.Ste);
    // A 0 means the job names no known weighting, and the group is left as it stands.
    if (v.weight_radio != 0) gui::WDialogPutRadioButton(v.weight_radio);
    if (!v.background) disable(Background_Button);
    if (!v.instrumental) disable(Instrumental_Button);
    if (!v.micro_absorption) disable(Micro_Absorption_Button);
    gui::WDialogSelect(Refinement_Dialog);
}

void Show_Refinement_Phase_Page(int a) {
    const engine::Engine_State& job = editor().job->state;
    const Phase_Page_View v = Refinement_Phase_Page_View(job, a);
    // Without phases the first page is used, and the view, which is all disabled then, is put on
    // it without touching the tab.
    int page = Phase_Pages[0];
    if (Refinement_Phase_Count(job) != 0) {
        // A phase without a page changes nothing; this leaves before any page is selected.
        if (a < 1 || a > static_cast<int>(Phase_Pages.size())) return;
        page = Phase_Pages[static_cast<std::size_t>(a - 1)];
        gui::WDialogSelect(Refinement_Dialog);
        gui::WDialogSetTab(Phase_Tab, page);
    }
    gui::WDialogSelect(page);
    for (int i = 1; i <= 7; ++i)
        if (!v.pattern[static_cast<std::size_t>(i - 1)]) disable(First_Pattern_Radio + i - 1);
    // Pattern 3 gives 1190 + 3 - 1 = 1192; 0 means that no pattern contributes and no button is
    // checked.
    if (v.checked_pattern != 0) gui::WDialogPutRadioButton(First_Pattern_Radio + v.checked_pattern - 1);
    if (v.intensities) gui::WDialogPutString(Profile_Button, "Intensities");
    if (!v.atoms) disable(Atoms_Button);
    if (!v.vectors) disable(Vectors_Button);
    if (!v.profile) disable(Profile_Button);
    if (!v.microstructure) disable(Microstructure_Button);
    if (!v.shifts) disable(Shifts_Button);
    if (!v.further) disable(Further_Button);
    gui::WDialogSelect(Refinement_Dialog);
}

Atoms_Dialog_Kind Atoms_Dialog_For_Jbt(int jbt) noexcept {
    switch (std::abs(jbt)) {
        case 0:
        case 2: return Atoms_Dialog_Kind::Standard;
        case 1: return Atoms_Dialog_Kind::Magnetic;
        case 4: return Atoms_Dialog_Kind::Free_And_Rigid;
        case 5: return Atoms_Dialog_Kind::Helical;
        case 6: return Atoms_Dialog_Kind::Symmetry_Modes;
        case 10: return Atoms_Dialog_Kind::Magnetic_Anisotropic;
        case 15: return Atoms_Dialog_Kind::Magnetic_Phases;
        default: return Atoms_Dialog_Kind::None;
    }
}

Background_Dialog_Kind Background_Dialog_For_Nba(int nba) noexcept {
    if (nba >= 2 || nba <= -5) return Background_Dialog_Kind::Points;
    // Has to be tested before the last return, which takes every value still left, -4 to 1.
    if (nba == -2) return Background_Dialog_Kind::None;
    return Background_Dialog_Kind::Parameters;
}

bool Intensities_For_Irf(int irf) noexcept { return std::abs(irf) == 4; }

}  // namespace kestrel::ctlcraft
