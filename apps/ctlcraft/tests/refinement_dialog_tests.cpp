// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement dialog and its pattern and phase pages, with the headless
// backend: the enabled buttons of the pages for the job's Nba, Cry, Job,
// Ilo, Jbt, contributions and Irf (tables worked out by hand from the rules
// of the pages), the pages of patterns 1 to 7 and phases 1 to 8, the
// dialogs the buttons open, OK against the job records and Cancel storing
// nothing; and the real program opening the dialog from the main window.
#include <algorithm>

#include "dialogs/dialog_entries.hpp"
#include "dialogs/refinement_dialog.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "parameters/refinement_pages.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::test;
using gui::Field_State;

// A job of npatt patterns and nph phases, every phase contributing to
// every pattern unless a test says otherwise.
class Refinement : public ::testing::Test {
  protected:
    void SetUp() override {
        Editor& ed = editor();
        ed.job = std::make_unique<engine::Engine_Job>();
        ed.job_open = true;
        ed.Job_Saved = true;
        ed.Job_Edited = false;
    }
    void TearDown() override { gui::Gui_End(); }

    engine::Engine_State& job() { return editor().job->state; }
    void counts(int npatt, int nph) {
        job().kept.header.NPATT = npatt;
        job().r.run.Nph = nph;
        for (int p = 0; p < engine::NPATT; ++p)
            for (int a = 0; a < engine::NPHT; ++a)
                job().r.phase_pattern[static_cast<std::size_t>(p)][static_cast<std::size_t>(a)].Contribution =
                    p < npatt && a < nph ? 1 : 0;
    }
    engine::Phase_Pattern& pp(int pattern, int phase) {
        return job().r.phase_pattern[static_cast<std::size_t>(pattern - 1)][static_cast<std::size_t>(phase - 1)];
    }
    engine::Pattern_Control& pattern(int p) { return job().r.pattern[static_cast<std::size_t>(p - 1)]; }

    static bool enabled(int page, int field) {
        gui::WDialogSelect(page);
        const bool on = gui::Dialog_Field_State(field) == Field_State::Enabled;
        gui::WDialogSelect(Refinement_Dialog);
        return on;
    }
    static std::vector<std::string> boxes() { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
    static std::string not_built(const std::string& name) {
        return "Sorry! The dialog \\\"" + name + "\\\" does not exist yet in this version of Ctlcraft.";
    }
};

// Pattern page 1 by the pattern's Nba, the job's Cry and the pattern's Job
// and Ilo: Nba -2 disables Background; Cry not 0 disables Background,
// Instrumental and Micro-Absorption; Micro-Absorption needs Job 0 or 2 with
// Ilo 0.
TEST_F(Refinement, PatternPageButtonsByNbaCryJobAndIlo) {
    struct Row {
        int Nba, Cry, Job, Ilo;
        bool background, instrumental, micro;
    } rows[] = {
        {0, 0, 0, 0, true, true, true},    {-2, 0, 0, 0, false, true, true}, {1, 1, 0, 0, false, false, false},
        {-2, 2, 2, 0, false, false, false}, {0, 0, 1, 0, true, true, false}, {0, 0, 3, 0, true, true, false},
        {0, 0, 2, 0, true, true, true},    {0, 0, 0, 1, true, true, false}, {5, 0, -1, 0, true, true, false},
        {-6, 0, 2, 2, true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "Nba " << r.Nba << " Cry " << r.Cry << " Job " << r.Job << " Ilo " << r.Ilo);
        counts(1, 1);
        pattern(1).Nba = r.Nba;
        pattern(1).Job = r.Job;
        pattern(1).Ilo = r.Ilo;
        job().r.run.Cry = r.Cry;
        gui::Gui_Start_Headless("");
        Open_Refinement_Dialog();
        EXPECT_EQ(enabled(124, Background_Button), r.background);
        EXPECT_EQ(enabled(124, Instrumental_Button), r.instrumental);
        EXPECT_EQ(enabled(124, Micro_Absorption_Button), r.micro);
        EXPECT_TRUE(enabled(124, Ste_Field));
        Close_Refinement_Dialog();
        gui::Gui_End();
    }
}

// Iwg 0, 1, 2 check buttons 1, 2, 3 of the weighting group; 3 leaves the
// first as loaded. Ste is shown within the spin field's 0 to 1000.
TEST_F(Refinement, PatternPageWeightsAndReductionFactor) {
    const std::array<int, 4> iwg{0, 1, 2, 3}, button{1, 2, 3, 1};
    const std::array<int, 4> ste{0, 7, 1000, 2500}, shown{0, 7, 1000, 1000};
    counts(4, 1);
    for (int p = 1; p <= 4; ++p) {
        pattern(p).Iwg = iwg[static_cast<std::size_t>(p - 1)];
        pattern(p).Ste = ste[static_cast<std::size_t>(p - 1)];
    }
    gui::Gui_Start_Headless("");
    Open_Refinement_Dialog();
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE(p);
        gui::WDialogSelect(Pattern_Pages[static_cast<std::size_t>(p - 1)]);
        EXPECT_EQ(gui::WDialogGetRadioButton(Least_Squares_Radio), button[static_cast<std::size_t>(p - 1)]);
        EXPECT_EQ(gui::WDialogGetInteger(Ste_Field), shown[static_cast<std::size_t>(p - 1)]);
    }
    Close_Refinement_Dialog();
}

// Phase page 1 by Jbt, the contributions and Irf of the first contributing
// pattern: |Jbt| 2 or 3 disables Atoms; a pattern the phase does not
// contribute to, or that the job lacks, has its button disabled; the first
// contributing pattern is checked, and its Irf of absolute value 4 makes
// Profile read "Intensities" and disables Micro-Structure; no contribution
// disables Profile, Micro-Structure, HKL Shifts and Further Parameters.
TEST_F(Refinement, PhasePageButtonsByJbtContributionsAndIrf) {
    struct Row {
        const char* label;
        int Jbt, npatt;
        std::array<int, 7> contribution;
        std::array<int, 7> irf;
        bool atoms;
        std::array<bool, 7> radios;
        int checked;  // 1-based position in the group
        bool per_pattern, microstructure;
        const char* caption;
    } rows[] = {
        {"single pattern", 0, 1, {1}, {0}, true, {true}, 1, true, true, "Profile"},
        {"Jbt -2", -2, 1, {1}, {0}, false, {true}, 1, true, true, "Profile"},
        {"Jbt 3", 3, 1, {1}, {0}, false, {true}, 1, true, true, "Profile"},
        {"Jbt 7 keeps Atoms", 7, 1, {1}, {0}, true, {true}, 1, true, true, "Profile"},
        {"Jbt 15", -15, 2, {1, 1}, {0, 0}, true, {true, true}, 1, true, true, "Profile"},
        {"first contribution Irf -4", 0, 3, {0, 1, 1}, {0, -4, 0}, true, {false, true, true}, 2, true, false,
         "Intensities"},
        {"later Irf 4 only", 0, 3, {1, 0, 1}, {0, 0, 4}, true, {true, false, true}, 1, true, true, "Profile"},
        {"no contribution", 0, 2, {0, 0}, {0, 0}, true, {false, false}, 1, false, true, "Profile"},
        {"no contribution Jbt 2", 2, 2, {0, 0}, {0, 0}, false, {false, false}, 1, false, false, "Profile"},
        {"seven patterns", 0, 7, {0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0}, true,
         {false, false, false, false, false, false, true}, 7, true, true, "Profile"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        counts(r.npatt, 1);
        job().r.phase[0].Jbt = r.Jbt;
        for (int p = 1; p <= r.npatt; ++p) {
            pp(p, 1).Contribution = r.contribution[static_cast<std::size_t>(p - 1)];
            pp(p, 1).Irf = r.irf[static_cast<std::size_t>(p - 1)];
        }
        gui::Gui_Start_Headless("");
        Open_Refinement_Dialog();
        EXPECT_EQ(enabled(263, Atoms_Button), r.atoms);
        EXPECT_TRUE(enabled(263, Vectors_Button));
        for (int i = 1; i <= 7; ++i)
            EXPECT_EQ(enabled(263, First_Pattern_Radio + i - 1), r.radios[static_cast<std::size_t>(i - 1)]) << i;
        EXPECT_EQ(enabled(263, Profile_Button), r.per_pattern);
        EXPECT_EQ(enabled(263, Microstructure_Button), r.per_pattern && r.microstructure);
        EXPECT_EQ(enabled(263, Shifts_Button), r.per_pattern);
        EXPECT_EQ(enabled(263, Further_Button), r.per_pattern);
        gui::WDialogSelect(263);
        EXPECT_EQ(gui::WDialogGetRadioButton(First_Pattern_Radio), r.checked);
        EXPECT_EQ(gui::WDialogGetString(Profile_Button), r.caption);
        Close_Refinement_Dialog();
        gui::Gui_End();
    }
}

// The dialog each button opens, by the rules of the refinement dialog.
TEST(RefinementButtons, DialogsByJbtNbaAndIrf) {
    using A = Atoms_Dialog_Kind;
    const std::pair<int, A> atoms[] = {{0, A::Standard},   {2, A::Standard},  {-2, A::Standard},
                                       {1, A::Magnetic},   {-1, A::Magnetic}, {4, A::Free_And_Rigid},
                                       {-5, A::Helical},   {6, A::Symmetry_Modes}, {10, A::Magnetic_Anisotropic},
                                       {-15, A::Magnetic_Phases}, {3, A::None}, {7, A::None}, {12, A::None},
                                       {16, A::None}};
    for (const auto& [jbt, kind] : atoms) EXPECT_EQ(Atoms_Dialog_For_Jbt(jbt), kind) << jbt;
    using B = Background_Dialog_Kind;
    const std::pair<int, B> backgrounds[] = {{-2, B::None},       {1, B::Parameters}, {0, B::Parameters},
                                             {-1, B::Parameters}, {-3, B::Parameters}, {-4, B::Parameters},
                                             {2, B::Points},      {5, B::Points},      {-5, B::Points},
                                             {-6, B::Points}};
    for (const auto& [nba, kind] : backgrounds) EXPECT_EQ(Background_Dialog_For_Nba(nba), kind) << nba;
    for (int irf : {4, -4}) EXPECT_TRUE(Intensities_For_Irf(irf)) << irf;
    for (int irf : {0, 1, -3, 5, 2}) EXPECT_FALSE(Intensities_For_Irf(irf)) << irf;
}

// Seven patterns and eight phases: every page enabled and filled from its
// own pattern or phase (Ste 10 p, Iwg p mod 3; phase a contributes only to
// pattern (a - 1) mod 7 + 1, which its page checks). Three patterns and
// five phases: the pages past them disabled. None: every page disabled,
// pages 124 and 263 with every control disabled.
TEST_F(Refinement, PagesOfPatternsOneToSevenAndPhasesOneToEight) {
    counts(7, 8);
    for (int p = 1; p <= 7; ++p) {
        pattern(p).Ste = 10 * p;
        pattern(p).Iwg = p % 3;
        for (int a = 1; a <= 8; ++a) pp(p, a).Contribution = (a - 1) % 7 + 1 == p ? 1 : 0;
    }
    gui::Gui_Start_Headless("");
    Open_Refinement_Dialog();
    EXPECT_EQ(gui::WDialogGetTab(Pattern_Tab), 124);
    EXPECT_EQ(gui::WDialogGetTab(Phase_Tab), 263);
    for (int p = 1; p <= 7; ++p) {
        SCOPED_TRACE(p);
        const int page = Pattern_Pages[static_cast<std::size_t>(p - 1)];
        EXPECT_EQ(gui::Dialog_Tab_State(Pattern_Tab, page), Field_State::Enabled);
        gui::WDialogSelect(page);
        EXPECT_EQ(gui::WDialogGetInteger(Ste_Field), 10 * p);
        EXPECT_EQ(gui::WDialogGetRadioButton(Least_Squares_Radio), p % 3 + 1);
        gui::WDialogSelect(Refinement_Dialog);
    }
    for (int a = 1; a <= 8; ++a) {
        SCOPED_TRACE(a);
        const int page = Phase_Pages[static_cast<std::size_t>(a - 1)];
        EXPECT_EQ(gui::Dialog_Tab_State(Phase_Tab, page), Field_State::Enabled);
        const int k = (a - 1) % 7 + 1;
        for (int i = 1; i <= 7; ++i) EXPECT_EQ(enabled(page, First_Pattern_Radio + i - 1), i == k) << i;
        gui::WDialogSelect(page);
        EXPECT_EQ(gui::WDialogGetRadioButton(First_Pattern_Radio), k);
        gui::WDialogSelect(Refinement_Dialog);
    }
    Close_Refinement_Dialog();
    gui::Gui_End();

    counts(3, 5);
    gui::Gui_Start_Headless("");
    Open_Refinement_Dialog();
    for (int p = 1; p <= 7; ++p)
        EXPECT_EQ(gui::Dialog_Tab_State(Pattern_Tab, Pattern_Pages[static_cast<std::size_t>(p - 1)]),
                  p <= 3 ? Field_State::Enabled : Field_State::Disabled) << p;
    for (int a = 1; a <= 8; ++a)
        EXPECT_EQ(gui::Dialog_Tab_State(Phase_Tab, Phase_Pages[static_cast<std::size_t>(a - 1)]),
                  a <= 5 ? Field_State::Enabled : Field_State::Disabled) << a;
    Close_Refinement_Dialog();
    gui::Gui_End();

    counts(0, 0);
    gui::Gui_Start_Headless("");
    Open_Refinement_Dialog();
    for (int page : Pattern_Pages) EXPECT_EQ(gui::Dialog_Tab_State(Pattern_Tab, page), Field_State::Disabled);
    for (int page : Phase_Pages) EXPECT_EQ(gui::Dialog_Tab_State(Phase_Tab, page), Field_State::Disabled);
    for (int f : {Background_Button, Instrumental_Button, Micro_Absorption_Button, Ste_Field, Least_Squares_Radio,
                  Maximum_Likelihood_Radio, Unit_Weights_Radio})
        EXPECT_FALSE(enabled(124, f)) << f;
    for (int f : {Atoms_Button, Vectors_Button, Profile_Button, Microstructure_Button, Shifts_Button, Further_Button,
                  1190, 1191, 1192, 1193, 1194, 1195, 1196})
        EXPECT_FALSE(enabled(263, f)) << f;
    Close_Refinement_Dialog();
}

// OK stores the dialog's fields and every pattern page's Ste and Iwg:
// those the user changed as typed, the others as the job gave them
// (pattern 3's page was never shown and keeps Ste 9, Iwg 1).
TEST_F(Refinement, OkStoresTheFieldsAndEveryPatternPage) {
    counts(3, 2);
    for (int p = 1; p <= 3; ++p) {
        pattern(p).Ste = 3 * p;
        pattern(p).Iwg = p == 3 ? 1 : 0;
    }
    job().r.run.Dum = 0;
    job().r.run.Ias = 0;
    gui::Gui_Start_Headless(
        "set 1045 25\nset 1049 0.05\nset 1052 0.5\nset 1054 0.25\nset 1053 0.75\nset 1055 0.3\nchoose 1041 3\n"
        "radio 1213\ntab 1051 125\nset 1094 4\nradio 1211\ntab 1093 262\nradio 1191\nbutton 1\n");
    Dialog_Refinement();
    const engine::Run_Control& run = job().r.run;
    EXPECT_EQ(run.NCY, 25);
    EXPECT_FLOAT_EQ(run.Eps, 0.05f);
    EXPECT_FLOAT_EQ(run.R_at, 0.5f);
    EXPECT_FLOAT_EQ(run.R_an, 0.25f);
    EXPECT_FLOAT_EQ(run.R_pr, 0.75f);
    EXPECT_FLOAT_EQ(run.R_gl, 0.3f);
    EXPECT_EQ(run.Dum, 2);
    EXPECT_EQ(run.Ias, 1);
    const std::array<int, 3> ste{3, 4, 9}, iwg{0, 2, 1};
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(pattern(p).Ste, ste[static_cast<std::size_t>(p - 1)]) << p;
        EXPECT_EQ(pattern(p).Iwg, iwg[static_cast<std::size_t>(p - 1)]) << p;
    }
    EXPECT_TRUE(editor().Job_Edited);
    EXPECT_FALSE(editor().Job_Saved);
    EXPECT_EQ(gui::Current_Dialog(), 0);
}

// No pattern and no phase: OK stores only the fields of dialog 104 (the
// pattern slots keep what they hold).
TEST_F(Refinement, OkWithoutPatternsStoresOnlyTheDialogsFields) {
    counts(0, 0);
    pattern(1).Ste = 5;
    pattern(1).Iwg = 2;
    engine::Engine_State expected = job();
    expected.r.run.NCY = 7;
    gui::Gui_Start_Headless("set 1045 7\nbutton 1\n");
    Dialog_Refinement();
    EXPECT_TRUE(job() == expected);
    EXPECT_TRUE(editor().Job_Edited);
}

// Dum 3: 1059 checked and the list disabled; unchecking 1059 enables the
// list with "None" chosen and OK stores Dum 0. Ias neither 0 nor 1 shows the
// first button, which OK stores.
TEST_F(Refinement, BraggCheckAndTheStopList) {
    counts(1, 1);
    job().r.run.Dum = 3;
    job().r.run.Ias = 4;
    gui::Gui_Start_Headless("check 1059 0\nfield 1059 104\nbutton 1\n");
    Open_Refinement_Dialog();
    EXPECT_TRUE(gui::WDialogGetCheckBox(1059));
    EXPECT_EQ(gui::Dialog_Field_State(1041), Field_State::Disabled);
    EXPECT_EQ(gui::WDialogGetOption(1041), 1);
    ASSERT_TRUE(Run_Refinement_Dialog());
    EXPECT_EQ(gui::Dialog_Field_State(1041), Field_State::Enabled);
    Store_Refinement_Dialog();
    Close_Refinement_Dialog();
    EXPECT_EQ(job().r.run.Dum, 0);
    EXPECT_EQ(job().r.run.Ias, 0);
}

// OK without a change leaves the job as it was and not edited; Cancel after
// changes stores nothing more than the earlier OK stored.
TEST_F(Refinement, CancelStoresNothingMoreThanEarlierOks) {
    counts(2, 2);
    job().r.run.NCY = 12;
    gui::Gui_Start_Headless("button 1\n");
    engine::Engine_State before = job();
    Dialog_Refinement();
    EXPECT_TRUE(job() == before);
    EXPECT_FALSE(editor().Job_Edited);
    gui::Gui_End();

    gui::Gui_Start_Headless("set 1045 30\nbutton 1\n");
    Dialog_Refinement();
    EXPECT_EQ(job().r.run.NCY, 30);
    const engine::Engine_State after_ok = job();
    gui::Gui_End();
    editor().Job_Edited = false;
    gui::Gui_Start_Headless(
        "set 1045 40\nset 1049 0.9\nradio 1213\nchoose 1041 2\ntab 1051 125\nset 1094 77\nradio 1210\n"
        "button 1125\nbutton 2\nbutton 1127\nbutton 2\nbutton 2\n");
    Dialog_Refinement();
    EXPECT_TRUE(job() == after_ok);
    EXPECT_FALSE(editor().Job_Edited);
    // The background coefficients and the instrumental dialogs opened (and were cancelled).
    for (const char* d : {"128", "131"})
        EXPECT_EQ(std::count(gui::Headless_Record().begin(), gui::Headless_Record().end(),
                             std::string("{\"call\":\"WDialogLoad\",\"dialog\":") + d + "}"),
                  1)
            << d;
    EXPECT_TRUE(boxes().empty());
}

// One pattern and one phase: opening makes the phase contribute to the
// pattern, and the flag stays after Cancel (nothing else changes).
TEST_F(Refinement, SinglePatternAndPhaseContributeEvenAfterCancel) {
    counts(1, 1);
    pp(1, 1).Contribution = 0;
    engine::Engine_State expected = job();
    expected.r.phase_pattern[0][0].Contribution = 1;
    gui::Gui_Start_Headless("button 2\n");
    Dialog_Refinement();
    EXPECT_TRUE(job() == expected);
    EXPECT_TRUE(editor().Job_Edited);
}

// The buttons open the dialogs of the page shown: phase 8 (Jbt 1, the
// magnetic atoms), the pattern chosen on it (pattern 2, Irf -4: the
// integrated intensities), the microstructure of that pair; the
// backgrounds of pattern 2 (Nba -6: points) and pattern 1 (Nba 1:
// parameters); Atoms of a phase with Jbt 12 opens nothing.
TEST_F(Refinement, ButtonsOpenTheDialogsOfThePageShown) {
    counts(2, 8);
    job().r.phase[7].Jbt = 1;
    job().r.phase[6].Jbt = 12;
    pp(2, 8).Irf = -4;
    pattern(1).Nba = 1;
    pattern(2).Nba = -6;
    gui::Gui_Start_Headless(
        "tab 1093 322\nbutton 1034\nbutton 2\nradio 1191\nbutton 1271\nbutton 2\nbutton 1346\nbutton 2\nbutton 1383\nbutton 2\n"
        "button 1396\nbutton 2\nbutton 1273\nbutton 2\ntab 1093 314\nbutton 1034\n"
        "tab 1051 125\nbutton 1125\nbutton 2\ntab 1051 124\nbutton 1125\nbutton 2\nbutton 1126\nbutton 2\nbutton 9\n"
        "button 2\n");
    Dialog_Refinement();
    std::vector<std::string> shown = boxes();
    // The help button's page, missing in the scratch suite, ends the list.
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("dialog_refinement.htm"), std::string::npos) << shown.back();
    shown.pop_back();
    EXPECT_TRUE(shown.empty()) << shown.front();
    // The integrated intensities of phase 8 in pattern 2, its further
    // parameters and vectors, the background points of pattern 2 and the
    // coefficients of pattern 1, and pattern 1's micro-absorption, in order.
    std::vector<std::string> loads;
    for (const auto& l : gui::Headless_Record())
        for (const char* d : {"178", "194", "172", "170", "127", "128", "132"})
            if (l == std::string("{\"call\":\"WDialogLoad\",\"dialog\":") + d + "}") loads.push_back(d);
    EXPECT_EQ(loads, (std::vector<std::string>{"178", "194", "172", "170", "127", "128", "132"}));
    bool intensities_title = false;
    for (const auto& l : gui::Headless_Record())
        intensities_title = intensities_title || l.find("Integrate Intensities: Phase  8    Pattern  2") != std::string::npos;
    EXPECT_TRUE(intensities_title);
    bool help = false;
    for (const auto& l : gui::Headless_Record())
        if (l.find("WHelpFile") != std::string::npos && l.find("dialog_refinement.htm") != std::string::npos)
            help = true;
    EXPECT_TRUE(help);
    // The microstructure and shift dialogs of phase 8 in pattern 2 opened (and were cancelled).
    int micro = 0, shifts = 0;
    for (const auto& l : gui::Headless_Record()) {
        if (l == R"({"call":"WDialogLoad","dialog":198})") ++micro;
        if (l == R"({"call":"WDialogLoad","dialog":199})") ++shifts;
        if (l.find("Size / Strain Information: Phase  8   Pattern  2") != std::string::npos) ++micro;
        if (l.find("HKL Shifts: Phase  8   Pattern  2") != std::string::npos) ++shifts;
    }
    EXPECT_EQ(micro, 2);
    EXPECT_EQ(shifts, 2);
}

// The real program: button 1030 opens the dialog on the fixture's job; OK
// with new cycles and ordering, then Save, writes them (read back by the
// engine's reader); Cancel writes nothing and asks nothing at the end.
TEST(RefinementProgram, OpenedFromTheMainWindow) {
    Scratch s("refinement");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    const std::size_t original = bytes_hash(work / "kcl.pcr");
    Program_Run r = run_editor(s, work, {"kcl.pcr"}, {"button 1030", "set 1045 25", "radio 1213", "button 2", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty());
    EXPECT_EQ(bytes_hash(work / "kcl.pcr"), original);

    r = run_editor(s, work, {"kcl.pcr"},
                   {"button 1030", "set 1045 25", "radio 1213", "set 1052 0.5", "button 1", "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty());
    engine::Engine_Job saved;
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "kcl.pcr").string()));
    EXPECT_EQ(saved.state.r.run.NCY, 25);
    EXPECT_EQ(saved.state.r.run.Ias, 1);
    EXPECT_FLOAT_EQ(saved.state.r.run.R_at, 0.5f);
    // The fixture's other values as written in it.
    EXPECT_FLOAT_EQ(saved.state.r.run.Eps, 0.1f);
    EXPECT_EQ(saved.state.r.pattern[0].Nba, -5);

    // OK with changes and no save: leaving asks about them (No to saving,
    // then OK to discarding).
    r = run_editor(s, work, {"kcl.pcr"}, {"button 1030", "set 1045 26", "button 1", "close 0", "box 2"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.boxes().size(), 1u);
    EXPECT_NE(r.boxes()[0].find("holds changes that are not saved"), std::string::npos);
}

}  // namespace
