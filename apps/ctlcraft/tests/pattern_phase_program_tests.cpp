// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern and phase parameter dialogs as a user reaches them in the
// real program: the main window's Refinement button (1030), a page's
// button, the dialog's OK or Cancel, the refinement dialog's OK and Save;
// the file read back by the engine's reader.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/engine/control_writer/editor_job.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

// Instrumental on pattern page 1: SyCos typed and the wavelength's box
// ticked, then OK, OK and Save: the file holds them. Propagation vectors on
// phase page 1: two vectors with -k, written as Nvk -2 and read back as 4.
// Cancel in the dialog writes nothing.
TEST(PatternPhaseProgram, DialogsOpenedThroughTheRefinementDialog) {
    Scratch s("patpar_program");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    const std::size_t original = bytes_hash(work / "kcl.pcr");
    Program_Run r = run_editor(s, work, {"kcl.pcr"},
                               {"button 1030", "button 1127", "cell 1415 1 3 0.0125", "button 2", "button 1", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty());
    EXPECT_EQ(bytes_hash(work / "kcl.pcr"), original);
    EXPECT_TRUE(r.has("\"Instrumental Parameters Refinement: Pattern  1\""));

    r = run_editor(s, work, {"kcl.pcr"},
                   {"button 1030", "button 1127", "cell 1415 1 3 0.0125", "cell 1415 1 8 1", "button 1",
                    "button 1273", "set 1347 2", "field 1347", "check 1348 1", "cell 1349 1 1 0.5", "cell 1349 1 3 0",
                    "cell 1349 1 5 0", "cell 1349 2 1 0", "cell 1349 2 3 0.5", "cell 1349 2 5 0.25", "button 1",
                    "button 1", "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty());
    engine::Engine_Job saved;
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "kcl.pcr").string()));
    const auto& g = saved.state.r.pattern_params[0];
    EXPECT_FLOAT_EQ(g.Glb_Value[1], 0.0125f);
    EXPECT_FLOAT_EQ(g.Glb_Code[1], 0.0f);
    EXPECT_GT(g.Glb_Code[8], 0.5f);  // Lambda refined, numbered by the save
    EXPECT_FLOAT_EQ(g.Glb_Value[0], -0.02f);
    EXPECT_EQ(saved.state.r.phase[0].Nvk, 4);
    EXPECT_EQ(saved.state.r.phase[0].Nvk_Sign_Marker, "Y");
    ASSERT_GE(saved.state.r.vectors[0].Value.size(), 2u);
    EXPECT_FLOAT_EQ(saved.state.r.vectors[0].Value[1][2], 0.25f);
}

// An edit made after a Save is a change not saved: Close (40041) writes the
// job, as it does before the first Save. The profile dialog's Bov.
TEST(PatternPhaseProgram, AProfileEditAfterASaveIsWrittenByClose) {
    Scratch s("patpar_close");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    Program_Run r = run_editor(s, work, {"kcl.pcr"},
                               {"menu 40008", "button 1030", "button 1271", "cell 1266 1 3 0.5", "button 1",
                                "button 1", "menu 40041", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty());
    engine::Engine_Job saved;
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "kcl.pcr").string()));
    EXPECT_FLOAT_EQ(saved.state.r.phase_params[0].get().Par_Value[0][1], 0.5f);
}

// A pattern weighted by its WGHT line (Iwg 3) has no button of its own on
// its page, which stays on Least Squares: an OK of the refinement dialog
// keeps Iwg 3 and the line; another button chosen replaces it. (The job's
// data files are absent: the file's flag line of pattern 3 is read, its
// seventh word Iwg.)
TEST(PatternPhaseProgram, AWeightingWithoutAButtonSurvivesTheRefinementDialog) {
    Scratch s("patpar_iwg");
    const fs::path work = s / "work";
    s.copy("three_phases_sash.pcr", "work/sash.pcr");
    auto iwg_of_pattern_3 = [&] {
        std::istringstream in(read_all(work / "sash.pcr"));
        for (std::string line; std::getline(in, line);)
            if (line.find("!-> Patt#: 3") != std::string::npos) {
                std::istringstream words(line);
                std::string w;
                for (int k = 0; k < 7; ++k) words >> w;
                return w;
            }
        return std::string("none");
    };
    Program_Run r = run_editor(s, work, {"sash.pcr"}, {"button 1030", "button 1", "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(iwg_of_pattern_3(), "3");
    EXPECT_NE(read_all(work / "sash.pcr").find("\nWGHT "), std::string::npos);

    r = run_editor(s, work, {"sash.pcr"},
                   {"button 1030", "tab 1051 151", "radio 1211", "button 1", "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(iwg_of_pattern_3(), "2");
}

// One value changed in a dialog as a user changes it, then Save: against a
// Save of the untouched job, the file differs only in the value line under
// the value's header and the codes line after it (and in the count of
// refined parameters when a box was ticked); the engine reads the value
// back. The profile dialog's Bov, the instrumental dialog's SySin, and the
// integrated-intensities dialog's Ext7 (a job refined on intensities).
TEST(PatternPhaseProgram, OneValueChangesOnlyItsLines) {
    struct Case {
        const char* fixture;
        std::vector<std::string> script;  // from the refinement dialog on
        const char* header;               // the start of the line above the value
        std::function<float(const engine::Engine_State&)> value;
        float expected;
    };
    const Case cases[] = {
        {"kcl.pcr", {"button 1271", "cell 1266 1 3 0.375", "cell 1266 1 4 1", "button 1"},
         "!  Scale        Shape1      Bov",
         [](const engine::Engine_State& j) { return j.r.phase_params[0].get().Par_Value[0][1]; }, 0.375f},
        {"kcl.pcr", {"button 1127", "cell 1415 1 5 0.0125", "button 1"}, "!  Zero    Code    SyCos",
         [](const engine::Engine_State& j) { return j.r.pattern_params[0].Glb_Value[2]; }, 0.0125f},
        {"kcl_intensities.pcr", {"button 1271", "cell 1369 1 13 0.002", "cell 1369 1 14 1", "button 1"}, "! Ext1",
         [](const engine::Engine_State& j) { return j.r.phase_params[0].get().Par_Value[0][18]; }, 0.002f},
    };
    auto lines_of = [](const fs::path& p) {
        std::vector<std::string> out;
        std::istringstream in(read_all(p));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + ": " + c.header);
        Scratch s("patpar_one_value");
        const fs::path work = s / "work";
        s.copy(c.fixture, "work/job.pcr");
        Program_Run r = run_editor(s, work, {"job.pcr"}, {"menu 40008", "close 0"});
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::vector<std::string> before = lines_of(work / "job.pcr");
        std::vector<std::string> script{"button 1030"};
        script.insert(script.end(), c.script.begin(), c.script.end());
        script.insert(script.end(), {"button 1", "menu 40008", "close 0"});
        r = run_editor(s, work, {"job.pcr"}, script);
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(r.boxes().empty());
        const std::vector<std::string> after = lines_of(work / "job.pcr");
        ASSERT_EQ(after.size(), before.size());
        std::size_t header = before.size();
        for (std::size_t i = 0; i < before.size(); ++i)
            if (before[i].rfind(c.header, 0) == 0) header = i;
        ASSERT_LT(header + 2, before.size());
        EXPECT_NE(after[header + 1], before[header + 1]);
        for (std::size_t i = 0; i < before.size(); ++i) {
            const bool allowed = i == header + 1 || i == header + 2 ||
                                 before[i].find("!Number of refined parameters") != std::string::npos;
            if (!allowed) EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
        }
        engine::Engine_Job saved;
        ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "job.pcr").string()));
        EXPECT_FLOAT_EQ(c.value(saved.state), c.expected);
    }
}

}  // namespace
