// SPDX-License-Identifier: GPL-3.0-or-later
// The phases dialog, its contribution pages and the phase symmetry dialog
// on the headless backend, called directly on jobs read in-process: the
// generated four-pattern, three-phase job (three_phases_sash.pcr) and
// kcl.pcr. Each case drives a dialog by a script (open, fill, OK or
// Cancel) and compares the job's fields after it with an expected table;
// the engine's writer and reader are the peer of the added and deleted
// phases, cctbx the peer of the groups the symmetry dialog shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "dialogs/phase_symmetry.hpp"
#include "dialogs/phases_dialog.hpp"
#include "kestrel/engine/job/stores.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace fs = std::filesystem;
using engine::Engine_State;

// A scratch directory made current, holding the fixture as job.pcr (and
// the data files the reader looks for).
class PhasesDialog : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override {
        if (started_) gui::Gui_End();
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    void start(const std::string& fixture, const std::string& script) {
        dir_.copy(fixture, "job.pcr");
        for (int k = 1; k <= 4; ++k) std::ofstream("gen28_" + std::to_string(k) + ".dat") << "x\n";
        gui::Gui_Start_Headless(script);
        started_ = true;
        Set_Job_Code("job");
        ASSERT_TRUE(Load_Pcr_Job());
        editor().Job_Edited = false;
    }
    void three(const std::string& script) { start("three_phases_sash.pcr", script); }
    void kcl(const std::string& script) { start("kcl.pcr", script); }
    // Writes the job through the editor's save and reads it back.
    void write_and_read() {
        ASSERT_TRUE(Write_Job_File("job"));
        Set_Job_Code("job");
        ASSERT_TRUE(Load_Pcr_Job());
    }
    static Engine_State& s() { return editor().job->state; }
    static std::vector<std::string> boxes() { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
    test::Scratch dir_{"phases"};
    fs::path old_;
    bool started_ = false;
};

// What a phase holds that the dialogs must leave to it: its control words
// and name, its atoms (labels, values, codes), and per pattern its
// contribution words and its parameter values and codes.
struct Phase_Snapshot {
    engine::Phase_Control control;
    std::vector<engine::Atom_Entry> atoms;
    std::vector<engine::Phase_Pattern> patterns;
    std::vector<std::array<float, engine::MPAR>> values, codes;
};

Phase_Snapshot snapshot(const Engine_State& st, int phase) {
    Phase_Snapshot p;
    const std::size_t k = static_cast<std::size_t>(phase - 1);
    p.control = st.r.phase[k];
    int first = 0;
    for (int a = 0; a < phase - 1; ++a) first += st.r.phase[static_cast<std::size_t>(a)].Nat;
    for (int i = 0; i < st.r.phase[k].Nat; ++i) p.atoms.push_back(st.r.atoms[static_cast<std::size_t>(first + i)]);
    for (int n = 0; n < st.kept.header.NPATT; ++n) {
        p.patterns.push_back(st.r.phase_pattern[static_cast<std::size_t>(n)][k]);
        p.values.push_back(st.r.phase_params[static_cast<std::size_t>(n)].get().Par_Value[k]);
        p.codes.push_back(st.r.phase_params[static_cast<std::size_t>(n)].get().Par_Code[k]);
    }
    return p;
}

// Codes as the save leaves them: the save numbers the refined parameters
// afresh (a deleted phase's numbers are gone), so a code read back keeps
// its sign, its multiplier and which codes share a number, not the number.
void expect_same_codes(const float* a, const float* b, int n, std::map<long, long>& numbers, const std::string& what) {
    for (int i = 0; i < n; ++i) {
        const double x = a[i], y = b[i];
        const long nx = static_cast<long>(std::fabs(x) / 10.0), ny = static_cast<long>(std::fabs(y) / 10.0);
        const bool same = (x == 0.0) == (y == 0.0) && (x < 0.0) == (y < 0.0) &&
                          std::fabs(std::fmod(std::fabs(x), 10.0) - std::fmod(std::fabs(y), 10.0)) < 1e-3 &&
                          (nx == 0 || !numbers.count(nx) || numbers[nx] == ny);
        if (nx != 0) numbers.emplace(nx, ny);
        EXPECT_TRUE(same) << what << " slot " << i + 1 << ": " << x << " against " << y;
    }
}

// Values read back from a second save of values that came from a file.
void expect_near_values(const float* a, const float* b, int n, const std::string& what) {
    for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(a[i], b[i]) << what << " slot " << i + 1;
}

// exact: the job in memory (everything equal); otherwise the job read back
// from the editor's save (codes renumbered).
void expect_same_phase(const Phase_Snapshot& a, const Phase_Snapshot& b, const std::string& what, bool exact = true) {
    SCOPED_TRACE(what);
    EXPECT_EQ(a.control.Phase_Name, b.control.Phase_Name);
    EXPECT_EQ(a.control.Jbt, b.control.Jbt);
    EXPECT_EQ(a.control.Nat, b.control.Nat);
    EXPECT_EQ(a.control.Space_Group_Symbol, b.control.Space_Group_Symbol);
    EXPECT_NEAR(a.control.ATZ, b.control.ATZ, 0.01);
    std::map<long, long> numbers;
    ASSERT_EQ(a.atoms.size(), b.atoms.size());
    for (std::size_t i = 0; i < a.atoms.size(); ++i) {
        EXPECT_EQ(a.atoms[i].Atom, b.atoms[i].Atom);
        EXPECT_EQ(a.atoms[i].Typ, b.atoms[i].Typ);
        if (exact) {
            EXPECT_EQ(a.atoms[i].Atom_Value, b.atoms[i].Atom_Value) << "atom " << a.atoms[i].Atom;
            EXPECT_EQ(a.atoms[i].Atom_Code, b.atoms[i].Atom_Code) << "atom " << a.atoms[i].Atom;
        } else {
            expect_near_values(a.atoms[i].Atom_Value.data(), b.atoms[i].Atom_Value.data(), 32, "atom " + a.atoms[i].Atom);
            expect_same_codes(a.atoms[i].Atom_Code.data(), b.atoms[i].Atom_Code.data(), 32, numbers,
                              "atom " + a.atoms[i].Atom);
        }
    }
    ASSERT_EQ(a.patterns.size(), b.patterns.size());
    for (std::size_t n = 0; n < a.patterns.size(); ++n) {
        SCOPED_TRACE("pattern " + std::to_string(n + 1));
        EXPECT_EQ(a.patterns[n].Contribution, b.patterns[n].Contribution);
        EXPECT_EQ(a.patterns[n].Npr, b.patterns[n].Npr);
        EXPECT_EQ(a.patterns[n].Irf, b.patterns[n].Irf);
        EXPECT_FLOAT_EQ(a.patterns[n].Brind, b.patterns[n].Brind);
        if (exact) {
            EXPECT_EQ(a.values[n], b.values[n]);
            EXPECT_EQ(a.codes[n], b.codes[n]);
        } else if (a.patterns[n].Contribution != 0) {
            // The profile block of the first 60 slots (scale to the thermal
            // asymmetry): what the file gives a contributing phase.
            expect_near_values(a.values[n].data(), b.values[n].data(), 60, "phase slot");
            expect_same_codes(a.codes[n].data(), b.codes[n].data(), 60, numbers, "phase slot");
        }
    }
}

// ---- Phases dialog -----------------------------------------------------------------------

// Phase 2 of three deleted, then a phase added after the others: phases 1
// and 3 keep their atoms, codes and contributions in the job, and again
// after the editor's save is read back by the engine's reader.
TEST_F(PhasesDialog, APhaseDeletedAndAddedBetweenOthersLeavesTheirs) {
    three("button 1140\nbutton 1139\nbutton 1\n"
          "button 1138\nset 1239 Added phase\nchoose 1270 1\nbutton 1\n");
    // One save and read first: the values then hold the digits the file
    // keeps, and a second save gives them back unchanged.
    write_and_read();
    const Phase_Snapshot one = snapshot(s(), 1), three_before = snapshot(s(), 3);
    ASSERT_EQ(three_before.atoms.size(), 3u);
    Dialog_Phases();
    EXPECT_EQ(s().r.run.Nph, 2);
    EXPECT_TRUE(editor().Job_Edited);
    expect_same_phase(snapshot(s(), 1), one, "phase 1 after the delete");
    expect_same_phase(snapshot(s(), 2), three_before, "old phase 3 as phase 2");
    Dialog_Phases();
    ASSERT_EQ(s().r.run.Nph, 3);
    const engine::Phase_Control& added = s().r.phase[2];
    EXPECT_EQ(added.Phase_Name, "Added phase");
    EXPECT_EQ(added.Jbt, 0);
    EXPECT_EQ(added.Nat, 0);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(s().r.phase_pattern[static_cast<std::size_t>(n)][2].Contribution, 0);
    expect_same_phase(snapshot(s(), 1), one, "phase 1 after the add");
    expect_same_phase(snapshot(s(), 2), three_before, "phase 2 after the add");
    // The peer: the engine's writer and reader.
    s().r.phase[2].Space_Group_Symbol = "P 1";
    write_and_read();
    ASSERT_EQ(s().r.run.Nph, 3);
    expect_same_phase(snapshot(s(), 1), one, "phase 1 read back", false);
    expect_same_phase(snapshot(s(), 2), three_before, "phase 2 read back", false);
    EXPECT_EQ(s().r.phase[2].Phase_Name, "Added phase");
    EXPECT_EQ(s().r.phase[2].Nat, 0);
}

// Deleting phase 1 of 3 moves the later phases down and shows the new
// phase 1; deleting the last phase lowers Nph.
TEST_F(PhasesDialog, DeletingTheFirstAndTheLastPhase) {
    three("button 1139\nbutton 1141\nbutton 1139\nbutton 1\n");
    const Phase_Snapshot two = snapshot(s(), 2);
    Dialog_Phases();
    ASSERT_EQ(s().r.run.Nph, 1);
    expect_same_phase(snapshot(s(), 1), two, "old phase 2 as phase 1");
    bool titled = false;
    for (const std::string& l : gui::Headless_Record())
        if (l.find("WDialogTitle") != std::string::npos && l.find("Phase Information: Phase 1") != std::string::npos)
            titled = true;
    EXPECT_TRUE(titled);
}

// Deleting phase 1, whose O2 has the first spherical-harmonic record:
// phase 3's Ca3 keeps its own record ("Klj  8") through the save and the
// read; Cancel keeps the deletion (the dialog stores into the job).
TEST_F(PhasesDialog, DeletingAPhaseKeepsTheRecordsOfTheOthersAtoms) {
    three("button 1139\nbutton 2\n");
    write_and_read();
    const Phase_Snapshot three_before = snapshot(s(), 3);
    ASSERT_EQ(s().r.atom_tables.Sash.Count, 2);
    const engine::Sash_Record ca3 = s().r.atom_tables.Sash.Records[1];
    Dialog_Phases();
    ASSERT_EQ(s().r.run.Nph, 2);
    write_and_read();
    expect_same_phase(snapshot(s(), 2), three_before, "old phase 3 read back", false);
    ASSERT_EQ(s().r.atom_tables.Sash.Count, 1);
    EXPECT_EQ(s().r.atom_tables.Sash.Records[0].Coefficients, ca3.Coefficients);
    EXPECT_EQ(s().r.atom_tables.Sash.Records[0].Terms, ca3.Terms);
}

// Each item of the calculation list stores its Jbt on OK.
TEST_F(PhasesDialog, EachCalculationItemStoresItsJbt) {
    // The list's items in order: Rietveld 0, magnetic 1 and -1, profile
    // matching 2, -2, 3, -3, rigid body 4, conical 5, nuclear and
    // magnetic 10, -10, modulated 15, -15.
    const int jbt[] = {0, 1, -1, 2, -2, 3, -3, 4, 5, 10, -10, 15, -15};
    for (int item = 1; item <= 13; ++item) {
        SCOPED_TRACE("item " + std::to_string(item));
        kcl("choose 1270 " + std::to_string(item) + "\nbutton 1\n");
        s().r.phase[0].Jbt = item == 2 ? 0 : 1;  // the item shown differs from the one chosen
        Dialog_Phases();
        EXPECT_EQ(s().r.phase[0].Jbt, jbt[item - 1]);
        gui::Gui_End();
        started_ = false;
    }
}

// The navigation buttons' states at the opening and after each button,
// read from the record (the states the dialog last set before the next
// message): (First, Previous, Delete, Next, Last), 1 enabled.
TEST_F(PhasesDialog, NavigationButtonStates) {
    const std::vector<std::pair<std::string, std::array<int, 5>>> steps = {
        {"opening", {0, 0, 1, 1, 1}},
        {"button 1140", {1, 1, 1, 1, 1}},  // phase 2 of 3
        {"button 1140", {1, 1, 1, 0, 0}},  // phase 3
        {"button 1137", {1, 1, 1, 1, 1}},  // phase 2
        {"button 1136", {0, 0, 1, 1, 1}},  // phase 1
        {"button 1141", {1, 1, 1, 0, 0}},  // phase 3
        {"button 1139", {1, 1, 1, 0, 0}},  // the last deleted: phase 2 of 2
        {"button 1139", {0, 0, 1, 0, 0}},  // phase 1 of 1
        {"button 1139", {0, 0, 0, 0, 0}},  // no phase
        {"button 1138", {0, 0, 1, 0, 0}},  // phase 1 of 1 again
    };
    std::string script;
    for (std::size_t k = 1; k < steps.size(); ++k) script += steps[k].first + "\n";
    three(script + "button 2\n");
    Dialog_Phases();
    const int buttons[] = {Phases_First, Phases_Previous, Phases_Delete, Phases_Next, Phases_Last};
    std::map<int, int> state;
    std::vector<std::array<int, 5>> seen;
    auto take = [&] {
        std::array<int, 5> a{};
        for (int b = 0; b < 5; ++b) a[static_cast<std::size_t>(b)] = state[buttons[b]];
        seen.push_back(a);
    };
    for (const std::string& l : gui::Headless_Record()) {
        if (l.find("\"call\":\"Get_Message\"") != std::string::npos) {
            take();
            continue;
        }
        if (l.find("\"call\":\"WDialogFieldState\"") == std::string::npos || l.find("\"dialog\":101") == std::string::npos)
            continue;
        const int field = std::stoi(test::field(l, "field").value_or("0"));
        state[field] = test::field(l, "state") == "enabled" ? 1 : 0;
    }
    ASSERT_GE(seen.size(), steps.size());
    for (std::size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(seen[k], steps[k].second) << k << ": " << steps[k].first;
    EXPECT_EQ(s().r.run.Nph, 1);
}

// What is typed for a phase is kept when the dialog moves to another
// phase (First, Previous, Next, Last, Add), as OK keeps it; Cancel after a
// move keeps what the move stored. "Calculated automatically" stores ATZ 0
// for the phase it was chosen for; each phase is shown with its own choice
// (the fixture's phases all have an ATZ given: 255.04, 428.48, 433.81), so
// moving through them stores no 0 unasked. A Jbt the calculation list does
// not hold (6, phase 1) stays.
TEST_F(PhasesDialog, WhatIsTypedIsKeptWhenTheDialogMovesOn) {
    struct Case {
        std::string script;
        std::string name2;
        float atz1, atz2;
        int jbt2, nph;
        std::vector<std::string> boxes;
    };
    const std::string held = "Generated phase 2";
    const std::vector<Case> cases = {
        {"button 1140\nset 1239 Renamed\nbutton 1140\nbutton 1\n", "Renamed", 255.04f, 428.48f, 2, 3, {}},
        {"button 1140\nset 1239 Renamed\nbutton 1\n", "Renamed", 255.04f, 428.48f, 2, 3, {}},
        {"button 1141\nbutton 1137\nset 1239 Renamed\nbutton 1136\nbutton 2\n", "Renamed", 255.04f, 428.48f, 2, 3, {}},
        {"button 1140\nset 1239 Renamed\nbutton 1141\nbutton 2\n", "Renamed", 255.04f, 428.48f, 2, 3, {}},
        {"button 1140\nset 1239 Renamed\nbutton 1137\nbutton 2\n", "Renamed", 255.04f, 428.48f, 2, 3, {}},
        {"button 1140\nset 1239 Renamed\nbutton 1138\nbutton 2\n", "Renamed", 255.04f, 428.48f, 2, 4, {}},
        {"button 1140\nchoose 1270 1\nbutton 1140\nbutton 2\n", held, 255.04f, 428.48f, 0, 3, {}},
        {"button 1140\nset 1268 12.5\nbutton 1140\nbutton 2\n", held, 255.04f, 12.5f, 2, 3, {}},
        {"button 1140\nradio 1205\nbutton 1\n", held, 255.04f, 0.0f, 2, 3, {}},
        {"radio 1205\nbutton 1140\nbutton 1140\nbutton 1\n", held, 0.0f, 428.48f, 2, 3, {}},
        {"button 1\n", held, 255.04f, 428.48f, 2, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        three(c.script);
        Dialog_Phases();
        EXPECT_EQ(s().r.phase[1].Phase_Name, c.name2);
        EXPECT_FLOAT_EQ(s().r.phase[0].ATZ, c.atz1);
        EXPECT_FLOAT_EQ(s().r.phase[1].ATZ, c.atz2);
        EXPECT_FLOAT_EQ(s().r.phase[2].ATZ, 433.81f);
        EXPECT_EQ(s().r.phase[0].Jbt, 6);
        EXPECT_EQ(s().r.phase[1].Jbt, c.jbt2);
        EXPECT_EQ(s().r.run.Nph, c.nph);
        EXPECT_EQ(boxes(), c.boxes);
        gui::Gui_End();
        started_ = false;
    }
}

// A job of 16 phases: Add keeps 16, says so, and shows phase 16 as it is.
TEST_F(PhasesDialog, AddStopsAtSixteenPhases) {
    kcl("button 1138\nbutton 1\n");
    s().r.run.Nph = 16;
    s().r.phase[15].Jbt = 3;
    Dialog_Phases();
    EXPECT_EQ(s().r.run.Nph, 16);
    EXPECT_EQ(s().r.phase[15].Jbt, 3);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"A job holds at most 16 phases"}));
}

// Phase 16 deleted and a phase added again: the new phase 16 starts
// empty, not as the deleted one.
TEST_F(PhasesDialog, APhaseAddedAfterDeletingTheSixteenthStartsEmpty) {
    kcl("button 1141\nbutton 1139\nbutton 1138\nbutton 1\n");
    s().r.run.Nph = 16;
    s().r.phase[15].Phase_Name = "Sixteen";
    s().r.phase[15].Jbt = 3;
    s().r.phase[15].Furth = 2;
    s().r.phase_pattern[0][15].Contribution = 1;
    Dialog_Phases();
    ASSERT_EQ(s().r.run.Nph, 16);
    EXPECT_EQ(s().r.phase[15].Phase_Name, "");
    EXPECT_EQ(s().r.phase[15].Jbt, 0);
    EXPECT_EQ(s().r.phase[15].Furth, 0);
    EXPECT_EQ(s().r.phase_pattern[0][15].Contribution, 0);
    EXPECT_EQ(s().r.phase[0].Nat, 2);
}

// An added phase starts from a fresh job's values in every store the
// engine moves with a phase, whatever the slot held before.
TEST_F(PhasesDialog, AnAddedPhaseStartsFromTheStartValues) {
    kcl("");
    engine::Store_Context c{s(), engine::engine_session().files};
    for (const engine::Store_Entry& e : engine::Phase_Stores())
        if (e.mark) e.mark(c, 4, 7);
    Clear_Phase_Slot(s(), 5);
    auto fresh = std::make_unique<Engine_State>();
    engine::Job_Files fresh_files;
    const engine::Store_View mine{s(), engine::engine_session().files}, start{*fresh, fresh_files};
    std::vector<std::string> differ;
    for (const engine::Store_Entry& e : engine::Phase_Stores())
        if (e.same && !e.same(mine, 4, start, 4)) differ.push_back(e.name);
    // The stores the control file and the dialogs hold; the others are
    // what a run leaves (cycle, reflection and final records) and are made
    // afresh by the next run.
    const std::vector<std::string> editable = {"Nat", "Jbt", "Isy", "Nsym", "More", "Furth", "ATZ", "Phase_Name",
                                               "Space_Group_Symbol", "Sym_Lines", "Further_Label", "Contribution",
                                               "Irf", "Npr_Phase", "Jtyp", "Brind", "Par_Value", "Par_Code",
                                               "Par_Number", "Propagation_Vectors", "Cell_Parameters",
                                               "Profile_Values", "Space_Group", "Unit_Cell", "Pref_Directions"};
    for (const std::string& n : editable)
        EXPECT_EQ(std::count(differ.begin(), differ.end(), n), 0) << n << " keeps the slot's old value";
}

// ---- Contribution dialog --------------------------------------------------------------------

struct Contribution_Row {
    int contribution, jtyp, npr, irf;
    float brind, rmub;
};

std::vector<Contribution_Row> contributions(int phase) {
    std::vector<Contribution_Row> out;
    auto& st = editor().job->state;
    for (int n = 0; n < st.kept.header.NPATT; ++n) {
        const auto& q = st.r.phase_pattern[static_cast<std::size_t>(n)][static_cast<std::size_t>(phase - 1)];
        out.push_back({q.Contribution, q.Jtyp, q.Npr, q.Irf, q.Brind, q.Rmub});
    }
    return out;
}

void expect_rows(const std::vector<Contribution_Row>& got, const std::vector<Contribution_Row>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
        SCOPED_TRACE("pattern " + std::to_string(n + 1));
        EXPECT_EQ(got[n].contribution, want[n].contribution);
        EXPECT_EQ(got[n].jtyp, want[n].jtyp);
        EXPECT_EQ(got[n].npr, want[n].npr);
        EXPECT_EQ(got[n].irf, want[n].irf);
        EXPECT_FLOAT_EQ(got[n].brind, want[n].brind);
        EXPECT_FLOAT_EQ(got[n].rmub, want[n].rmub);
    }
}

// Phase 1 contributes to patterns 1, 3 and 4 of the four (the fixture's
// contribution line "1 0 1 1"). The table: what OK stores with the pages
// shown or not, edited or not; Cancel stores nothing.
TEST_F(PhasesDialog, ContributionsToThreePatternsPagesShownOrNot) {
    // As read: (contribution, Jtyp, Npr, Irf, Brind, Rmub) per pattern.
    const std::vector<Contribution_Row> read = {
        {1, 2, 5, 0, 0.5f, 0.0f}, {0, 1, 7, 0, 1.0f, 0.0f}, {1, 2, 9, 0, 1.0f, 0.0f}, {1, 1, 9, 0, 1.0f, 0.0f}};
    struct Case {
        std::string name, script;
        std::vector<Contribution_Row> after;
        int more;
    };
    const std::vector<Case> cases = {
        // No page but the first shown (pattern 4): every pattern as it was.
        {"OK untouched", "button 1\n", read, 0},
        {"Cancel after edits", "tab 1170 216\ncheck 1300 0\nbutton 2\n", read, 0},
        // Pattern 2 gains the phase: the T.O.F. neutron type and the
        // Ikeda-Carpenter shape (item 14, Npr 13); pattern 3 loses it and
        // keeps its words; patterns 1 and 4 are not shown.
        {"pages 2 and 3 edited",
         "tab 1170 217\ncheck 1300 1\nfield 1300\nradio 1303\nchoose 1307 14\ntab 1170 218\ncheck 1300 0\n"
         "button 1\n",
         {read[0], {1, -1, 13, 0, 1.0f, 0.0f}, {0, 2, 9, 0, 1.0f, 0.0f}, read[3]},
         0},
        // The special controls are the phase's (More): ticked on page 1 they
        // are on for every page; the exclusion factor typed on page 1 only.
        {"special controls",
         "tab 1170 216\ncheck 1568 1\nfield 1568\nset 1314 2.5\nset 1309 0.25\nchoose 1308 6\nbutton 1\n",
         {{1, 2, 5, 4, 0.25f, 2.5f}, read[1], read[2], read[3]},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        three(c.script);
        Dialog_Pattern_Contribution(1);
        expect_rows(contributions(1), c.after);
        EXPECT_EQ(s().r.phase[0].More, c.more);
        EXPECT_EQ(editor().Job_Edited, c.name != "OK untouched" && c.name != "Cancel after edits");
        gui::Gui_End();
        started_ = false;
    }
}

// The special controls' fields follow the reflection list: the weight of
// the integrated intensities only for item 6 (Irf 4), the cluster labels
// for a profile-matching phase with Jvi 11 otherwise; clearing the box
// tells its consequence and clears More.
TEST_F(PhasesDialog, SpecialControlsFollowTheReflectionList) {
    auto special_phase = [] {
        engine::Phase_Control& pc = editor().job->state.r.phase[1];
        pc.More = 1;
        pc.Jvi = 11;
    };
    three("");
    special_phase();
    Open_Pattern_Contribution(2);
    gui::WDialogSelect(217);
    EXPECT_EQ(gui::Dialog_Field_State(Page_Weight), gui::Field_State::Disabled);
    EXPECT_EQ(gui::WDialogGetString(Page_Exclusion_Label), " Reflections on same cluster: Condition I");
    EXPECT_EQ(gui::WDialogGetString(Page_Divisor_Label), " Reflections on same cluster: Condition II");
    EXPECT_EQ(gui::Dialog_Field_State(Page_Exclusion), gui::Field_State::Enabled);
    gui::WDialogSelect(Contribution_Dialog);
    gui::WDialogUnload();
    gui::Gui_End();
    started_ = false;

    // Item 6 enables the weight (typed after the choice) and gives the
    // exclusion labels back.
    three("tab 1170 217\nchoose 1308 6\nset 1313 0.75\nbutton 1\n");
    special_phase();
    Dialog_Pattern_Contribution(2);
    EXPECT_EQ(s().r.phase_pattern[1][1].Irf, 4);
    EXPECT_FLOAT_EQ(s().r.phase_pattern[1][1].Rmua, 0.75f);
    EXPECT_EQ(s().r.phase[1].More, 1);
    EXPECT_TRUE(boxes().empty());
    gui::Gui_End();
    started_ = false;

    three("tab 1170 217\ncheck 1568 0\nfield 1568\nbutton 1\n");
    special_phase();
    Dialog_Pattern_Contribution(2);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Disabling this option could be affect other options. See the manual"}));
    EXPECT_EQ(s().r.phase[1].More, 0);
}

// The opening: the page of the last pattern the phase contributes to, the
// pages of patterns the job lacks disabled, a page of a pattern without
// the phase disabled but for its box; a phase of no pattern opens on
// pattern 1.
TEST_F(PhasesDialog, ContributionOpening) {
    three("");
    Open_Pattern_Contribution(1);
    gui::WDialogSelect(Contribution_Dialog);
    EXPECT_EQ(gui::WDialogGetTab(Contribution_Tabs), 219);
    for (int p = 5; p <= 7; ++p) EXPECT_EQ(gui::Dialog_Tab_State(Contribution_Tabs, 215 + p), gui::Field_State::Disabled);
    gui::WDialogSelect(217);
    EXPECT_EQ(gui::Dialog_Field_State(Page_Contributes), gui::Field_State::Enabled);
    for (int f : {1301, 1306, Page_Peak_Shape, Page_Reflections, Page_Special})
        EXPECT_EQ(gui::Dialog_Field_State(f), gui::Field_State::Disabled) << f;
    gui::WDialogSelect(Contribution_Dialog);
    gui::WDialogUnload();
    for (int n = 0; n < 4; ++n) s().r.phase_pattern[static_cast<std::size_t>(n)][1].Contribution = 0;
    Open_Pattern_Contribution(2);
    gui::WDialogSelect(Contribution_Dialog);
    EXPECT_EQ(gui::WDialogGetTab(Contribution_Tabs), 216);
    gui::WDialogSelect(216);
    EXPECT_FALSE(gui::WDialogGetCheckBox(Page_Contributes));
    EXPECT_EQ(gui::Dialog_Field_State(Page_Reflections), gui::Field_State::Disabled);
    gui::WDialogSelect(Contribution_Dialog);
    gui::WDialogUnload();
}

// ---- Symmetry dialog -------------------------------------------------------------------------

// The Laue list's items as cctbx names the Laue group (laue_group_type()
// does not tell the two settings of -3 and -3m, nor -3m1 from -31m).
const std::map<std::string, std::string> Laue_Of_Item = {
    {"-1", "-1"},   {"2/m", "2/m"},   {"mmm", "mmm"},   {"4/m", "4/m"},   {"4/mmm", "4/mmm"},
    {"-3 R", "-3"}, {"-3m R", "-3m"}, {"-3", "-3"},     {"-3m1", "-3m"},  {"-31m", "-3m"},
    {"6/m", "6/m"}, {"6/mmm", "6/mmm"}, {"m3", "m-3"},  {"m3m", "m-3m"}};

// Every symbol of cctbx's symbol iterator (tests/data/symmetry_cctbx.txt,
// written by tools/apps/ctlcraft_symmetry_reference.py): with Isy 0 the
// dialog shows cctbx's Laue class, centrosymmetry and operator count.
TEST_F(PhasesDialog, SymbolGroupsAgreeWithCctbx) {
    kcl("");
    std::ifstream in(fs::path(CTLCRAFT_DATA) / "symmetry_cctbx.txt");
    ASSERT_TRUE(in) << "symmetry_cctbx.txt";
    // The symbols lib/symmetry does not build: none ("B b m b", No. 66 in
    // the setting b,c,a, is read as its table row "B A M B").
    const std::set<std::string> library_lacks = {};
    Open_Phase_Symmetry(1, 0);
    std::string line;
    int rows = 0, wrong = 0, lacking = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string symbol, laue, centric, order;
        std::getline(ls, symbol, '\t');
        std::getline(ls, laue, '\t');
        std::getline(ls, centric, '\t');
        std::getline(ls, order, '\t');
        ++rows;
        const std::size_t boxes_before = boxes().size();
        Fill_Symmetry_Pages(1, 0, 0, symbol, 0, 0, 0);
        if (library_lacks.count(symbol)) {
            ++lacking;
            EXPECT_EQ(boxes().size(), boxes_before + 1) << symbol << " is built now: take it off the list";
            continue;
        }
        gui::WDialogSelect(Symmetry_Page_Operators);
        const std::string item = gui::WDialogGetMenu(Symmetry_Laue);
        const auto mapped = Laue_Of_Item.find(item);
        const std::string shown_laue = mapped == Laue_Of_Item.end() ? "(" + item + ")" : mapped->second;
        const bool shown_centric = gui::WDialogGetCheckBox(Symmetry_Centric);
        const long shown_order = gui::WDialogGetInteger(Symmetry_Count);
        const bool ok = shown_laue == laue && shown_centric == (centric == "1") && shown_order == std::stol(order) &&
                        gui::Grid_Row_Count(Symmetry_Grid) == (shown_order + 1) / 2;
        if (!ok) {
            ++wrong;
            ADD_FAILURE() << symbol << ": shown " << shown_laue << " " << shown_centric << " " << shown_order
                          << ", cctbx " << laue << " " << centric << " " << order << " "
                          << (boxes().empty() ? std::string() : boxes().back());
        }
    }
    EXPECT_EQ(rows, 530);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(lacking, static_cast<int>(library_lacks.size()));
    EXPECT_EQ(boxes().size(), library_lacks.size());
    gui::WDialogSelect(Symmetry_Dialog);
    gui::WDialogUnload();
}

// A monoclinic centrosymmetric symbol: Laue 2/m, the box ticked, the four
// operators read-only; a source switch enables "Symm.Op. Automatic" only
// for the symbol.
TEST_F(PhasesDialog, SymmetryFromTheSymbolAndSourceSwitches) {
    kcl("");
    s().r.phase[0].Space_Group_Symbol = "P 1 21/c 1";
    Open_Phase_Symmetry(1, 0);
    gui::WDialogSelect(Symmetry_Page_Operators);
    EXPECT_EQ(gui::WDialogGetMenu(Symmetry_Laue), "2/m");
    EXPECT_TRUE(gui::WDialogGetCheckBox(Symmetry_Centric));
    EXPECT_EQ(gui::WDialogGetInteger(Symmetry_Count), 4);
    ASSERT_EQ(gui::Grid_Row_Count(Symmetry_Grid), 2);
    EXPECT_EQ(gui::WGridGetCellString(Symmetry_Grid, 2, 1), "x,y,z");
    EXPECT_EQ(gui::Grid_Cell_State(Symmetry_Grid, 2, 1), gui::Cell_State::Read_Only);
    for (int f : {Symmetry_Laue, Symmetry_Centric, Symmetry_Count})
        EXPECT_EQ(gui::Dialog_Field_State(f), gui::Field_State::Disabled);
    gui::WDialogSelect(Symmetry_Dialog);
    EXPECT_EQ(gui::Dialog_Field_State(Symmetry_Automatic), gui::Field_State::Enabled);
    Fill_Symmetry_Pages(1, 0, -1, "P 1 21/c 1", 0, 0, 0);
    gui::WDialogSelect(Symmetry_Dialog);
    EXPECT_EQ(gui::Dialog_Field_State(Symmetry_Automatic), gui::Field_State::Disabled);
    EXPECT_EQ(gui::Dialog_Tab_State(Symmetry_Tabs, Symmetry_Page_Matrices), gui::Field_State::Enabled);
    Fill_Symmetry_Pages(1, 0, 0, "P 1 21/c 1", 0, 0, 0);
    gui::WDialogSelect(Symmetry_Dialog);
    EXPECT_EQ(gui::Dialog_Field_State(Symmetry_Automatic), gui::Field_State::Enabled);
    EXPECT_EQ(gui::Dialog_Tab_State(Symmetry_Tabs, Symmetry_Page_Matrices), gui::Field_State::Disabled);
    gui::WDialogUnload();
}

std::string user_operators(bool blank_cell) {
    std::string s = "choose 1236 2\nset 1234 4\nfield 1234\n"
                    "cell 1237 1 2 x,y,z\ncell 1237 1 5 -x,-y,z\ncell 1237 2 2 -x,y,-z\ncell 1237 2 5 x,-y,-z\n"
                    "tab 1216 149\nset 1240 1\nfield 1240\n";
    const char* m[] = {"u,v,w", "-u,-v,w", "-u,v,-w", "u,-v,-w"};
    for (int r = 1; r <= 4; ++r) {
        if (!(blank_cell && r == 3)) s += "cell 1241 " + std::to_string(r) + " 2 " + m[r - 1] + "\n";
        s += "cell 1241 " + std::to_string(r) + " 3 0.5\n";
    }
    return s + "button 1\n";
}

// User-defined operators: four operators with one magnetic matrix each are
// eight lines, SYMM and MSYM in turn; a blank matrix cell keeps the
// dialog open with its box and stores nothing.
TEST_F(PhasesDialog, UserDefinedOperatorsAreWrittenAsLines) {
    kcl(user_operators(false));
    s().r.phase[0].Jbt = 1;
    Dialog_Phase_Symmetry(1, 1);
    const engine::Phase_Control& pc = s().r.phase[0];
    EXPECT_EQ(pc.Isy, -1);
    EXPECT_EQ(pc.Nsym, 4);
    EXPECT_EQ(pc.MagMat, 1);
    // " 0.500" in F8.3 is "   0.500".
    const std::vector<std::string> lines = {"SYMM x,y,z",  "MSYM u,v,w,   0.500",   "SYMM -x,-y,z", "MSYM -u,-v,w,   0.500",
                                            "SYMM -x,y,-z", "MSYM -u,v,-w,   0.500", "SYMM x,-y,-z", "MSYM u,-v,-w,   0.500"};
    EXPECT_EQ(pc.Sym_Lines, lines);
    EXPECT_EQ(pc.Sym_Line_Count, 8);
    EXPECT_TRUE(editor().Job_Edited);
    gui::Gui_End();
    started_ = false;

    kcl(user_operators(true) + "button 2\n");
    Dialog_Phase_Symmetry(1, 1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Symmetry Operators undefined"}));
    EXPECT_EQ(s().r.phase[0].Isy, 0);
    EXPECT_TRUE(s().r.phase[0].Sym_Lines.empty());
    EXPECT_FALSE(editor().Job_Edited);
}

// The lines read back: a user-defined phase written by the editor and read
// by the engine shows its operators and matrices again.
TEST_F(PhasesDialog, UserDefinedOperatorsReadBack) {
    kcl(user_operators(false));
    s().r.phase[0].Jbt = 1;
    s().r.phase[0].Nat = 0;
    Dialog_Phase_Symmetry(1, 1);
    write_and_read();
    const engine::Phase_Control& pc = s().r.phase[0];
    EXPECT_EQ(pc.Isy, -1);
    EXPECT_EQ(pc.Nsym, 4);
    EXPECT_EQ(pc.MagMat, 1);
    ASSERT_GE(pc.Sym_Lines.size(), 8u);
    Open_Phase_Symmetry(1, 1);
    gui::WDialogSelect(Symmetry_Page_Operators);
    EXPECT_EQ(gui::WGridGetCellString(Symmetry_Grid, 5, 2), "x,-y,-z");
    gui::WDialogSelect(Symmetry_Page_Matrices);
    EXPECT_EQ(gui::WGridGetCellString(Symmetry_Mag_Grid, 2, 4), "u,-v,-w");
    EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Symmetry_Mag_Grid, 3, 4), 0.5);
    gui::WDialogSelect(Symmetry_Dialog);
    gui::WDialogUnload();
}

// A symbol typed with Isy 0: the counts stored are those the engine's
// reader derives when it reads the saved job.
TEST_F(PhasesDialog, SymbolCountsAgreeWithTheReader) {
    for (const char* symbol : {"P -1", "P 1 21/c 1", "P m -3 m", "I 4/m m m", "P n n n :1", "F d -3 m :2", "R -3 :H",
                               "P 63/m m c", "P 21 21 21"}) {
        SCOPED_TRACE(symbol);
        kcl(std::string("set 1233 ") + symbol + "\nbutton 1\n");
        Dialog_Phase_Symmetry(1, 0);
        const int nsym = s().r.phase[0].Nsym, cen = s().r.phase[0].Cen;
        write_and_read();
        EXPECT_EQ(s().r.phase[0].Space_Group_Symbol, symbol);
        EXPECT_EQ(nsym, s().r.phase[0].Nsym);
        EXPECT_EQ(cen, s().r.phase[0].Cen);
        gui::Gui_End();
        started_ = false;
    }
}

// A nuclear and magnetic phase with time reversal: the boxes of the
// operators the file gives signs for (P 1 21/c 1: two, then the
// inversion's); OK stores -1 for a ticked box, +1 otherwise.
TEST_F(PhasesDialog, TimeReversalSigns) {
    kcl("cell 1237 1 3 1\ncheck 1248 1\nbutton 1\n");
    engine::Phase_Control& pc = s().r.phase[0];
    pc.Jbt = 10;
    pc.Time_Reversal_Given = 1;
    pc.Space_Group_Symbol = "P 1 21/c 1";
    Open_Phase_Symmetry(1, 10);
    gui::WDialogSelect(Symmetry_Page_Operators);
    EXPECT_EQ(gui::Grid_Cell_State(Symmetry_Grid, 3, 1), gui::Cell_State::Enabled);
    EXPECT_EQ(gui::Grid_Cell_State(Symmetry_Grid, 6, 1), gui::Cell_State::Enabled);
    EXPECT_EQ(gui::Grid_Cell_State(Symmetry_Grid, 3, 2), gui::Cell_State::Read_Only);
    EXPECT_EQ(gui::Dialog_Field_State(Symmetry_Inversion_Reversal), gui::Field_State::Enabled);
    Run_Phase_Symmetry();
    const auto& t = s().r.symmetry[0].Time_Reversal;
    EXPECT_EQ(pc.Nsym, 2);
    EXPECT_EQ(t[0], -1);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[2], -1);
}

// Basis functions of the irreducible representations (Isy -2) of a
// magnetic phase: two operators, one complex representation, two atomic
// basis functions; written as SYMM, BASR, BASI per operator and read back
// by the engine.
TEST_F(PhasesDialog, BasisFunctionsAreWrittenAsLines) {
    kcl("choose 1236 3\nset 1234 2\nfield 1234\ncell 1237 1 2 x,y,z\ncell 1237 1 5 -x,-y,z\n"
        "tab 1216 150\nset 1250 1\nfield 1250\ncheck 1252 1\n"
        "cell 1243 1 2 1 0 0  0 1 0\ncell 1243 2 2 0 0 0  0 0 1\ncell 1243 3 2 -1 0 0  0 -1 0\ncell 1243 4 2 0 0 0  0 0 -1\n"
        "set 1251 2\nfield 1251\ncell 1244 1 2 1\ncell 1244 2 2 2\nbutton 1\n");
    s().r.phase[0].Jbt = 1;
    s().r.phase[0].Nat = 0;
    Dialog_Phase_Symmetry(1, 1);
    const engine::Phase_Control& pc = s().r.phase[0];
    const std::vector<std::string> lines = {"SYMM x,y,z",   "BASR 1 0 0  0 1 0",   "BASI 0 0 0  0 0 1",
                                            "SYMM -x,-y,z", "BASR -1 0 0  0 -1 0", "BASI 0 0 0  0 0 -1"};
    EXPECT_EQ(pc.Isy, -2);
    EXPECT_EQ(pc.Nsym, 2);
    EXPECT_EQ(pc.MagMat, -1);
    EXPECT_EQ(pc.N_Bas, 2);
    EXPECT_EQ(pc.Sym_Lines, lines);
    EXPECT_EQ(s().r.symmetry[0].Basis_Imag_Flags[0], 0);
    EXPECT_EQ(s().r.symmetry[0].Basis_Imag_Flags[1], 1);
    write_and_read();
    EXPECT_EQ(s().r.phase[0].Isy, -2);
    EXPECT_EQ(s().r.phase[0].Nsym, 2);
    EXPECT_EQ(s().r.phase[0].MagMat, -1);
    EXPECT_EQ(s().r.phase[0].N_Bas, 2);
    EXPECT_EQ(s().r.symmetry[0].Basis_Imag_Flags[1], 1);
}

// Operators given as matrices (Isy 1), which the source list does not
// hold: OK keeps them and the source.
TEST_F(PhasesDialog, OperatorsAsMatricesAreKept) {
    three("button 1\n");
    engine::Phase_Control& pc = s().r.phase[2];
    pc.Isy = 1;
    const engine::Phase_Control before = pc;
    Dialog_Phase_Symmetry(3, 0);
    EXPECT_TRUE(s().r.phase[2] == before);
    EXPECT_FALSE(editor().Job_Edited);
}

// A count beyond the job's table is refused with a box naming the limit
// and goes back; a new symbol of a profile-matching phase clears its
// per-pattern profile function.
TEST_F(PhasesDialog, CountsBeyondTheTablesAndProfileMatchingSymbols) {
    kcl("choose 1236 2\ntab 1216 149\nset 1240 9\nfield 1240\nbutton 2\n");
    Dialog_Phase_Symmetry(1, 1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"The job holds at most 8 magnetic rotation matrices per operator"}));
    EXPECT_EQ(s().r.phase[0].MagMat, 0);
    gui::Gui_End();
    started_ = false;

    three("set 1233 P m -3\nbutton 1\n");
    Dialog_Phase_Symmetry(2, 2);
    EXPECT_EQ(s().r.phase[1].Space_Group_Symbol, "P m -3");
    for (int n = 0; n < engine::NPATT; ++n) EXPECT_EQ(s().r.phase_pattern[static_cast<std::size_t>(n)][1].Npr, 0);
    // Phase 3 (structural) keeps its per-pattern words on a new symbol.
    gui::Gui_End();
    started_ = false;
    three("set 1233 I 4/m\nbutton 1\n");
    Dialog_Phase_Symmetry(3, 0);
    EXPECT_EQ(s().r.phase[2].Space_Group_Symbol, "I 4/m");
    EXPECT_EQ(s().r.phase_pattern[0][2].Npr, 7);
}

// A phase added with its space group and a contribution to the job's one
// pattern: the contribution takes the half-widths, shape and asymmetry of
// the pattern's first contribution (phase 1, as the fixture's lines give
// them) and, the phase having no cell, the cell the user is asked for; the
// file saved is read again by the engine's reader with nothing to say.
TEST_F(PhasesDialog, AddedPhaseWithContributionSavesAFileTheReaderReads) {
    kcl("button 1138\nset 1239 NaCl\nbutton 1232\nset 1233 F m -3 m\nbutton 1\n"
        "button 1283\ntab 1170 216\ncheck 1300 1\nfield 1300\nbutton 1\n"
        "set 1601 5.6402\nset 1602 5.6402\nset 1603 5.6402\nbutton 1\nbutton 1\n");
    // kcl.pcr's widths line "0.0500 -0.0300 0.0200 0.0000 0.0000 0.0000 0.0000" and its
    // shape and asymmetry lines, as phase 1 holds them after the read.
    const float* first = s().r.phase_params[0].ref().Par_Value[0].data();
    std::vector<float> expected_profile;
    for (int slot : {3, 4, 5, 15, 16, 34, 51, 17, 18, 19, 20, 14, 35, 36, 37}) expected_profile.push_back(first[slot - 1]);
    ASSERT_GT(std::fabs(first[2]) + std::fabs(first[3]) + std::fabs(first[4]), 0.0f);
    Dialog_Phases();
    ASSERT_EQ(s().r.run.Nph, 2);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    write_and_read();
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    ASSERT_EQ(s().r.run.Nph, 2);
    EXPECT_EQ(s().r.phase[1].Space_Group_Symbol, "F m -3 m");
    EXPECT_EQ(s().r.phase_pattern[0][1].Contribution, 1);
    const float* added = s().r.phase_params[0].ref().Par_Value[1].data();
    std::vector<float> profile;
    for (int slot : {3, 4, 5, 15, 16, 34, 51, 17, 18, 19, 20, 14, 35, 36, 37}) profile.push_back(added[slot - 1]);
    EXPECT_EQ(profile, expected_profile);
    const auto& cell = s().r.phase_pattern[0][1].Cell_Parameters;
    EXPECT_EQ(std::vector<float>(cell.begin(), cell.end()),
              (std::vector<float>{5.6402f, 5.6402f, 5.6402f, 90.0f, 90.0f, 90.0f}));
}

// A new phase's cell asked for and refused (Cancel): the contribution stays
// without a cell and OK is not taken; a save of that job names the reader's
// refusal (the block and the value) and writes only when the user says so.
TEST_F(PhasesDialog, SaveOfAJobTheReaderRefusesAsksFirst) {
    kcl("button 1138\nset 1239 NaCl\nbutton 1232\nset 1233 F m -3 m\nbutton 1\n"
        "button 1283\ncheck 1300 1\nfield 1300\nbutton 1\nbutton 2\nbutton 2\n"
        "button 1\nset 1601 -1\nbutton 1\nbutton 2\nbutton 2\n"
        "box 2\nbox 1\n");
    Dialog_Phases();
    EXPECT_EQ(s().r.phase_pattern[0][1].Contribution, 1);
    const std::vector<std::string> asked = boxes();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "The cell of phase 2 is not valid: the cell lengths must be above 0");
    const std::string before = test::read_all("job.pcr");
    EXPECT_FALSE(Write_Job_File("job"));
    EXPECT_EQ(test::read_all("job.pcr"), before);
    ASSERT_EQ(boxes().size(), 2u);
    const std::string refusal = boxes()[1];
    EXPECT_EQ(refusal.rfind("The control-file reader would refuse the job as it stands:\\n The cell of phase  2 in "
                            "pattern  1 spans no volume:", 0),
              0u)
        << refusal;
    EXPECT_NE(refusal.find("\\nSave it in job.pcr anyway?"), std::string::npos) << refusal;
    EXPECT_TRUE(Write_Job_File("job"));
    EXPECT_NE(test::read_all("job.pcr"), before);
}

}  // namespace
