// SPDX-License-Identifier: GPL-3.0-or-later
// The job-level dialogs as a user drives them in the real program: one
// value (or one small group) changed through the Patterns, Phases,
// Refinement, Output and Restraints buttons of the main window, OK, Save;
// the saved file read back by the engine's reader is the job that an
// untouched Save gives with exactly that value changed, and nothing else.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kestrel/engine/control_writer/editor_job.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

struct Case {
    std::string name;
    std::vector<std::string> script;           // after the job is open, before Save
    std::function<void(engine::Engine_State&)> change;  // what the dialogs should have changed
};

// Opens kcl.pcr in dir, runs the script, saves and closes; the saved file
// read back.
bool saved_job(const Scratch& s, const fs::path& dir, const std::vector<std::string>& script,
               engine::Engine_Job& out, std::string& why) {
    fs::create_directories(dir);
    fs::copy_file(fs::path(CTLCRAFT_DATA) / "kcl.pcr", dir / "kcl.pcr", fs::copy_options::overwrite_existing);
    std::vector<std::string> lines = script;
    lines.push_back("menu 40008");
    lines.push_back("close 0");
    const Program_Run r = run_editor(s, dir, {"kcl.pcr"}, lines);
    if (r.status != 0) {
        why = "status " + std::to_string(r.status) + ": " + r.errors;
        return false;
    }
    if (!r.boxes().empty()) {
        why = "box: " + r.boxes().front();
        return false;
    }
    if (!engine::Read_Editor_Job(out, (dir / "kcl.pcr").string())) {
        why = "the saved file is not read";
        return false;
    }
    return true;
}

TEST(JobDialogsProgram, OneValueChangedReachesItsPlaceInTheSavedFileAndNothingElse) {
    Scratch s("job_dialogs_program");
    engine::Engine_Job baseline;
    std::string why;
    ASSERT_TRUE(saved_job(s, s / "baseline", {}, baseline, why)) << why;

    const std::vector<Case> cases = {
        // Patterns: data-file dialog, range page.
        {"data file Thmin",
         {"button 1004", "button 1022", "tab 1441 109", "set 1165 12.5", "button 1 300", "button 1 107"},
         [](engine::Engine_State& j) { j.r.pattern[0].Thmin = 12.5f; }},
        // The anode list puts Cu's two wavelengths and a ratio of 0.5.
        {"data file anode",
         {"button 1004", "button 1022", "tab 1441 303", "choose 1207 4", "button 1 300", "button 1 107"},
         [](engine::Engine_State& j) {
             j.r.pattern[0].Lambda1 = 1.54059f;
             j.r.pattern[0].Lambda2 = 1.54431f;
             j.r.pattern[0].Lambda_Weight[1] = 0.5f;
         }},
        {"data file peak shape",
         {"button 1004", "button 1022", "tab 1441 109", "choose 1107 2", "button 1 300", "button 1 107"},
         [](engine::Engine_State& j) { j.r.pattern[0].Npr = 0; }},
        // Geometry: transmission geometry, linear-interpolation correction,
        // muR and the illuminated area.
        {"geometry",
         {"button 1004", "button 1039", "choose 1114 4", "tab 1487 301", "radio 1292", "set 1183 5.5",
          "set 1036 0.3", "button 1 302", "button 1 107"},
         [](engine::Engine_State& j) {
             j.r.pattern[0].Ilo = 2;
             j.r.pattern[0].Cor = 1;
             j.r.pattern[0].Sent0 = 5.5f;
             j.r.pattern[0].muR = 0.3f;
             // The reader gives a 2theta pattern in transmission geometry
             // the absorption correction of a flat plate.
             j.r.pattern[0].Iabscor = 1;
         }},
        {"excluded region",
         {"button 1004", "button 1134", "set 1181 1", "field 1181", "cell 1182 1 1 5.0", "cell 1182 1 2 8.5",
          "button 1 119", "button 1 107"},
         [](engine::Engine_State& j) {
             j.r.pattern[0].Nex = 1;
             j.r.pattern[0].Excl_Low[0] = 5.0f;
             j.r.pattern[0].Excl_High[0] = 8.5f;
         }},
        {"background origin",
         {"button 1004", "button 1133", "set 1180 12.0", "button 1 118", "button 1 107"},
         [](engine::Engine_State& j) { j.r.pattern[0].Bkpos = 12.0f; }},
        // Phases: the name and a weight-percentage coefficient given by the user.
        {"phase name and ATZ",
         {"button 1005", "set 1239 Sylvite", "radio 1206", "field 1206", "set 1268 74.55", "button 1 101"},
         [](engine::Engine_State& j) {
             j.r.phase[0].Phase_Name = "Sylvite";
             j.r.phase[0].ATZ = 74.55f;
         }},
        // Contribution: the special controls of the phase in pattern 1.
        {"contribution special controls",
         {"button 1005", "button 1283", "check 1568 1", "field 1568", "set 1309 0.5", "set 1314 2.0", "set 1315 1.0",
          "button 1 168", "button 1 101"},
         [](engine::Engine_State& j) {
             j.r.phase[0].More = 1;
             j.r.phase_pattern[0][0].Brind = 0.5f;
             j.r.phase_pattern[0][0].Rmub = 2.0f;
             j.r.phase_pattern[0][0].Rmuc = 1.0f;
         }},
        // Restraints: one distance K-Cl with operator -5 ("( z, x, y)", C
        // checked) and a translation.
        {"distance restraint",
         {"button 1006", "tab 1508 297", "set 1256 1", "field 1256", "cell 1320 1 1 K", "cell 1320 1 2 Cl",
          "cell 1320 1 3 7", "cell 1320 1 4 1", "cell 1320 1 5 \"0.5 0 0\"", "cell 1320 1 6 3.1", "cell 1320 1 7 0.01",
          "button 1 139"},
         [](engine::Engine_State& j) {
             j.r.phase[0].Dis = 1;
             j.r.run.Restraints_Present = true;
             engine::Distance_Constraint d;
             d.Label1 = "K";
             d.Label2 = "Cl";
             d.Symmetry_Operator = -5;
             d.Translation = {0.5f, 0.0f, 0.0f};
             d.Distance = 3.1f;
             d.Sigma = 0.01f;
             d.Atom1 = 1;
             d.Atom2 = 2;
             j.r.atom_tables.Soft[0].Distances = {d};
         }},
        // Refinement: the dialog's own fields and pattern 1's page.
        {"refinement",
         {"button 1030", "set 1045 25", "set 1049 0.05", "set 1052 0.8", "set 1054 0.7", "set 1053 0.6",
          "set 1055 0.5", "choose 1041 3", "radio 1213", "tab 1051 124", "radio 1211", "set 1094 2", "button 1 104"},
         [](engine::Engine_State& j) {
             j.r.run.NCY = 25;
             j.r.run.Eps = 0.05f;
             j.r.run.R_at = 0.8f;
             j.r.run.R_an = 0.7f;
             j.r.run.R_pr = 0.6f;
             j.r.run.R_gl = 0.5f;
             j.r.run.Dum = 2;
             j.r.run.Ias = 1;
             j.r.pattern[0].Iwg = 2;
             j.r.pattern[0].Ste = 2;
         }},
        // Output: the dialog's own boxes, the OUT page's grid (row 6 needs
        // row 5: Ioc 2) and the pattern pages' one-of-n columns.
        {"output general",
         {"button 1008", "choose 1016 2", "check 1018 1", "check 1019 1", "field 1019", "tab 1550 108",
          "tab 1551 332", "check 1031 1", "choose 1032 2", "cell 1514 1 1 1", "enter 1514 1 1", "cell 1514 6 1 1",
          "enter 1514 6 1", "button 1 326"},
         [](engine::Engine_State& j) {
             j.r.run.Pcr = 2;
             j.r.run.Sym = 1;
             j.r.run.Rpa = 1;
             j.r.run.Sho = 1;
             j.r.run.Mat = 1;
             j.r.pattern[0].Ls1 = 1;
             j.r.pattern[0].Ioc = 2;
         }},
        {"output patterns",
         {"button 1008", "tab 1550 327", "tab 1552 156", "cell 1517 2 1 1", "enter 1517 2 1", "tab 1552 288",
          "cell 1518 4 1 1", "enter 1518 4 1", "tab 1552 157", "cell 1519 2 1 1", "enter 1519 2 1", "tab 1552 141",
          "cell 1520 5 1 1", "enter 1520 5 1", "tab 1552 155", "cell 1521 1 1 1", "enter 1521 1 1", "button 1 326"},
         [](engine::Engine_State& j) {
             j.r.pattern[0].Ppl = 3;
             j.r.pattern[0].Fou = 4;
             j.r.pattern[0].Hkl = 2;
             j.r.pattern[0].Prf = 5;
             j.r.pattern[0].Ipr = 2;
         }},
        // The plot range of pattern 1 (its box is on: Ls2 4).
        {"output plot range",
         {"button 1008", "tab 1550 327", "tab 1552 352", "cell 1526 1 2 30", "cell 1526 1 3 90", "button 1 326"},
         [](engine::Engine_State& j) {
             j.r.run.Plot_Low[0] = 30.0f;
             j.r.run.Plot_High[0] = 90.0f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine_Job changed;
        ASSERT_TRUE(saved_job(s, s / "changed", c.script, changed, why)) << why;
        engine::Engine_State expected = baseline.state;
        c.change(expected);
        // Where the reader found its values moves with a block the change adds.
        expected.r.control_lines = changed.state.r.control_lines;
        EXPECT_TRUE(changed.state == expected);
        // The changed values read back as set (a mismatch elsewhere shows above).
        engine::Engine_State only = changed.state;
        c.change(only);
        EXPECT_TRUE(only == changed.state);
        fs::remove_all(s / "changed");
    }
}

}  // namespace
