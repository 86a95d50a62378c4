// SPDX-License-Identifier: GPL-3.0-or-later
// The simple-calculation template on the headless backend: OK on an editor
// without a job, the radiation and resolution choices (a time-of-flight
// file of IRESO 5 read by the engine's resolution reader), the refusals
// (no file named, a file that does not exist: box, dialog open, job
// unchanged), the structure shown and never read back, the imports inside
// the dialog, Cancel; and the real program from "CIF -> PCR" with the file
// selector answered, the job saved and read back by the engine's reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "parameters/atom_table.hpp"
#include "shell/editor.hpp"
#include "shell/simple_template.hpp"
#include "shell/structure_import.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

class SimpleTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        for (const char* f : {"fe_oxide.cif", "tof_ireso5.irf", "no_ireso.irf", "cw_ireso_minus1.irf"}) dir_.copy(f, f);
    }
    void TearDown() override {
        if (started_) gui::Gui_End();
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    // An editor without a job, the script's answers.
    void start(const std::vector<std::string>& script) {
        gui::Gui_Start_Headless(joined(script));
        started_ = true;
        Editor& ed = editor();
        ed.job = std::make_unique<engine::Engine_Job>();
        ed.job->state.kept.header.NPATT = 0;
        ed.job->state.r.run.Nph = 0;
        ed.job_open = ed.Job_Edited = ed.New_Job_Flag = false;
        Set_Job_Code("");
        engine::engine_session().files.Resolution_Files[0].clear();
    }
    static std::vector<std::string> boxes() { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
    static engine::Engine_State& s() { return editor().job->state; }
    test::Scratch dir_{"template"};
    fs::path old_;
    bool started_ = false;
};

TEST_F(SimpleTemplate, OkWithoutAJobBuildsAnXrayJob) {
    start({"button 1"});
    Dialog_Simple_Template("");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(s().kept.header.NPATT, 1);
    EXPECT_EQ(s().r.run.Nph, 1);
    EXPECT_EQ(s().r.phase[0].Nat, 0);
    EXPECT_EQ(s().r.phase_pattern[0][0].Contribution, 1);
    EXPECT_EQ(s().kept.header.Title, "COMM ");
    const engine::Pattern_Control& p = s().r.pattern[0];
    EXPECT_EQ(p.Job, 2);
    EXPECT_EQ(p.Prf, 3);
    EXPECT_EQ(p.Ls2, 4);
    EXPECT_EQ(p.Res, 0);
    EXPECT_TRUE(editor().New_Job_Flag);
    EXPECT_TRUE(editor().job_open);
    EXPECT_EQ(Job_Code(), "");
}

// Radiation and resolution file: T.O.F. with a file of IRESO 5 read for
// pattern 1; the 22 values it supplies are zeroed (U, V, W start at
// 0.004133, -0.007618, 0.006255), the phase's profile becomes 9.
TEST_F(SimpleTemplate, TimeOfFlightWithResolutionFile) {
    start({"radio 1384", "radio 1450", "field 1450 213", "set 1370 tof_ireso5.irf", "button 1"});
    Dialog_Simple_Template("");
    ASSERT_TRUE(boxes().empty()) << boxes()[0];
    const engine::Pattern_Control& p = s().r.pattern[0];
    EXPECT_EQ(p.Job, -3);
    EXPECT_EQ(p.Uni, 1);
    EXPECT_EQ(p.Res, 5);
    EXPECT_EQ(p.Prf, 3);
    EXPECT_EQ(s().r.phase_pattern[0][0].Npr, 9);
    EXPECT_EQ(engine::engine_session().files.Resolution_Files[0], "tof_ireso5.irf");
    const auto& v = s().r.phase_params[0].ref().Par_Value[0];
    for (int slot : {3, 4, 5, 14, 15, 16, 33, 34, 35, 36, 37, 43, 44, 45, 46, 47, 48, 49, 60, 61, 62, 63})
        EXPECT_EQ(v[static_cast<std::size_t>(slot - 1)], 0.0f) << "slot " << slot;
    EXPECT_NE(v[0], 0.0f);  // the scale is not the file's
}

TEST_F(SimpleTemplate, FirstLineWithoutIresoSkipsTheFile) {
    start({"radio 1379", "radio 1450", "field 1450 213", "set 1370 no_ireso.irf", "button 1"});
    Dialog_Simple_Template("");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(s().r.pattern[0].Job, 3);
    EXPECT_EQ(s().r.pattern[0].Res, 0);
    EXPECT_EQ(s().r.pattern[0].Prf, 3);
    EXPECT_EQ(engine::engine_session().files.Resolution_Files[0], "no_ireso.irf");
    EXPECT_EQ(Irf_Ireso_Value("tof_ireso5.irf").value_or(99), 5);
    EXPECT_EQ(Irf_Ireso_Value("no_ireso.irf").value_or(99), 0);
    EXPECT_EQ(Irf_Ireso_Value("missing.irf").value_or(99), 0);
}

// IRESO -1 (constant wavelength with Eta-inst) is a kind of resolution
// file, not a value that does not read: the file is taken and read for
// pattern 1, its U, V, W zeroed in the phase.
TEST_F(SimpleTemplate, ConstantWavelengthIresoMinusOneIsRead) {
    EXPECT_EQ(Irf_Ireso_Value("cw_ireso_minus1.irf").value_or(99), -1);
    start({"radio 1450", "field 1450 213", "set 1370 cw_ireso_minus1.irf", "button 1", "button 2"});
    Dialog_Simple_Template("");
    ASSERT_TRUE(boxes().empty()) << boxes()[0];
    const engine::Pattern_Control& p = s().r.pattern[0];
    EXPECT_EQ(p.Job, 2);
    EXPECT_EQ(p.Res, -1);
    EXPECT_EQ(p.Prf, 3);
    EXPECT_EQ(engine::engine_session().files.Resolution_Files[0], "cw_ireso_minus1.irf");
    const auto& v = s().r.phase_params[0].ref().Par_Value[0];
    for (int slot : {3, 4, 5}) EXPECT_EQ(v[static_cast<std::size_t>(slot - 1)], 0.0f) << "slot " << slot;
    EXPECT_TRUE(editor().job_open);
}

// An OK refused keeps the dialog open and stores nothing; Cancel closes it.
TEST_F(SimpleTemplate, RefusedOkStoresNothing) {
    struct Case { const char* what; std::vector<std::string> script; std::string box; };
    const Case cases[] = {
        {"no file named", {"radio 1450", "button 1", "button 2"}, "Instrumental Resolution File is neccesary..."},
        {"file missing", {"radio 1450", "field 1450 213", "set 1370 gone.irf", "button 1", "button 2"},
         "The instrumental resolution file gone.irf does not exist."},
        {"cancel", {"radio 1384", "button 2"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (started_) gui::Gui_End();
        start(c.script);
        const engine::Engine_State before = s();
        Dialog_Simple_Template("");
        EXPECT_EQ(boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
        EXPECT_TRUE(s() == before);
        EXPECT_FALSE(editor().job_open);
    }
}

// After an import the template shows phase 1; a cell edited on its page
// is not read back, and OK keeps the structure.
TEST_F(SimpleTemplate, ImportedStructureShownNotReadBack) {
    start({"cell 213 1372 1 1 9.9", "button 1"});
    Set_Job_Code("fe_oxide");
    ASSERT_TRUE(Import_Cif_File());
    Dialog_Simple_Template("cif");
    EXPECT_TRUE(boxes().empty());
    EXPECT_FLOAT_EQ(s().r.phase_pattern[0][0].Cell_Parameters[0], 5.0f);
    EXPECT_EQ(s().r.phase[0].Nat, 3);
    EXPECT_EQ(Job_Code(), "fe_oxide");
    bool shown = false;
    for (const auto& l : gui::Headless_Record())
        if (l.find("WGridPutCellString") != std::string::npos && l.find("\"Fe1\"") != std::string::npos) shown = true;
    EXPECT_TRUE(shown);
}

// The dialog's own Cif button imports at once: Cancel keeps the import,
// OK sets the radiation on it.
TEST_F(SimpleTemplate, ImportButtonInsideTheDialog) {
    const std::string file = (dir_.path() / "fe_oxide.cif").string();
    start({"button 1452", "file " + file, "button 2"});
    Dialog_Simple_Template("");
    EXPECT_EQ(s().r.phase[0].Nat, 3);
    EXPECT_EQ(Job_Code(), (dir_.path() / "fe_oxide").string());
    gui::Gui_End();
    start({"button 1452", "file " + file, "radio 1379", "button 1"});
    Dialog_Simple_Template("");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(s().r.phase[0].Nat, 3);
    EXPECT_EQ(s().r.pattern[0].Job, 3);
    EXPECT_EQ(Phase_Atom(s(), 1, 1).N_t, 2);
}

// The real program: "CIF -> PCR", the selector answered, neutrons, OK,
// Save; the file read back by the engine's reader.
TEST(SimpleTemplateProgram, CifToPcrFromTheMenu) {
    test::Scratch s("template_program");
    const fs::path work = s / "work";
    s.copy("fe_oxide.cif", "work/fe_oxide.cif");
    const test::Program_Run r = test::run_editor(
        s, work, {}, {"menu 40015", "file " + (work / "fe_oxide.cif").string(), "radio 1379", "button 1", "menu 40008",
                      "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes()[0];
    EXPECT_EQ(r.menu_state(40008), "enabled");
    EXPECT_EQ(r.part(3), "Phases:  1");
    engine::Engine_Job back;
    ASSERT_TRUE(engine::Read_Editor_Job(back, (work / "fe_oxide.pcr").string()));
    EXPECT_EQ(back.state.r.pattern[0].Job, 3);
    EXPECT_EQ(back.state.r.phase[0].Nat, 3);
    EXPECT_EQ(back.state.r.pattern[0].Prf, 3);
    EXPECT_EQ(std::string(core::trim(back.state.r.phase[0].Space_Group_Symbol)), "P 1 21/c 1");
}

// The real program: an import whose stem's control file exists asks at
// Save; No leaves the file, and leaving then asks about the edits.
TEST(SimpleTemplateProgram, SaveAsksBeforeReplacingTheStemFile) {
    test::Scratch s("template_overwrite");
    const fs::path work = s / "work";
    s.copy("fe_oxide.cif", "work/fe_oxide.cif");
    s.copy("kcl.pcr", "work/fe_oxide.pcr");
    const std::size_t before = test::bytes_hash(work / "fe_oxide.pcr");
    const test::Program_Run r = test::run_editor(
        s, work, {}, {"menu 40015", "file " + (work / "fe_oxide.cif").string(), "button 1", "menu 40008", "box 2",
                      "close 0", "box 2"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto b = r.boxes();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0], "The file " + (work / "fe_oxide.pcr").string() + " exists already.\\nReplace it with the imported job?");
    EXPECT_NE(b[1].find("holds changes that are not saved"), std::string::npos) << b[1];
    EXPECT_EQ(test::bytes_hash(work / "fe_oxide.pcr"), before);
}

}  // namespace
