// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic and helical atoms dialogs in the real program: the main
// window's Refinement button (1030), the phase page's Atoms (1034), cells
// typed, OK, OK, Save, and the file read back by the engine's reader;
// Cancel writes nothing.
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

struct Program_Case {
    const char* fixture;
    std::vector<std::string> cells;  // typed into the atoms dialog
    int slot;                        // 1-based slot of atom 1 the cells set
    float value;
    const char* label;               // atom 1's label after the edit
};

TEST(MagneticAtomsProgram, OpenedThroughTheRefinementDialog) {
    const Program_Case cases[] = {
        // Fe1's Iz (grid 1358 column 11, slot 11) and its label.
        {"magnetic_moments.pcr", {"cell 1358 1 11 0.625", "cell 1357 1 1 Fe9"}, 11, 0.625f, "Fe9"},
        // Fe1's C9 (grid 1272 column 17, slot 15).
        {"magnetic_basis.pcr", {"cell 1272 1 17 -0.375", "cell 1357 1 1 Fe8"}, 15, -0.375f, "Fe8"},
        // Fe1's cone Phi (grid 1440 column 7, slot 9).
        {"helical.pcr", {"cell 1440 1 7 12.5", "cell 1360 1 1 Fe7"}, 9, 12.5f, "Fe7"},
    };
    for (const Program_Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Scratch s("magnetic_program");
        const fs::path work = s / "work";
        s.copy(c.fixture, "work/job.pcr");
        const std::size_t original = bytes_hash(work / "job.pcr");

        std::vector<std::string> script{"button 1030", "button 1034"};
        script.insert(script.end(), c.cells.begin(), c.cells.end());
        std::vector<std::string> cancel = script;
        cancel.insert(cancel.end(), {"button 2", "button 2", "close 0"});
        Program_Run r = run_editor(s, work, {"job.pcr"}, cancel);
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(r.boxes().empty());
        EXPECT_EQ(bytes_hash(work / "job.pcr"), original);

        script.insert(script.end(), {"button 1", "button 1", "menu 40008", "close 0"});
        r = run_editor(s, work, {"job.pcr"}, script);
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
        engine::Engine_Job saved;
        ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "job.pcr").string()));
        const engine::Atom_Entry& a = saved.state.r.atoms[0];
        EXPECT_EQ(a.Atom, c.label);
        EXPECT_FLOAT_EQ(a.Atom_Value[static_cast<std::size_t>(c.slot - 1)], c.value);
        EXPECT_EQ(saved.state.r.phase[0].Nat, 2);
    }
}

}  // namespace
