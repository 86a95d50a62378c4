// SPDX-License-Identifier: GPL-3.0-or-later
// The microstructure and shift dialogs in the real program: the main
// window's Refinement button (1030), the phase page's Micro-Structure (1346)
// and HKL Shifts (1383) buttons, a model entered, OK, Save, and the file
// read back by the engine's reader; Cancel writes nothing.
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

TEST(MicrostructureProgram, OpenedThroughTheRefinementDialog) {
    Scratch s("microstructure");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    const std::size_t original = bytes_hash(work / "kcl.pcr");

    // Cancel in the dialog, Cancel in the refinement dialog: nothing written, nothing asked.
    Program_Run r = run_editor(s, work, {"kcl.pcr"},
                               {"button 1030", "button 1346", "choose 1413 2", "button 2", "button 2", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty());
    EXPECT_EQ(bytes_hash(work / "kcl.pcr"), original);

    // Str 1 with the quartic strain of mmm and the harmonic size of 6/mmm
    // (stored as 6/m's code 19), the shifts of 4/mmm; OK in each, Save.
    r = run_editor(s, work, {"kcl.pcr"},
                   {"button 1030", "button 1346", "choose 1413 2", "choose 1310 4", "choose 1392 4",
                    "cell 269 1402 1 1 0.11", "cell 269 1402 1 3 0.12", "cell 269 1402 1 5 0.13",
                    "cell 269 1402 1 7 0.14", "cell 269 1402 1 9 0.15", "cell 269 1402 1 11 0.16",
                    "cell 269 1402 1 12 1", "tab 1208 134", "choose 1255 4", "choose 1393 8",
                    "cell 280 1391 1 1 1", "cell 280 1391 1 3 2", "cell 280 1391 1 5 3", "cell 280 1391 1 7 4",
                    "cell 280 1391 1 9 5", "cell 280 1391 1 11 6", "button 1",
                    "button 1383", "check 1386 1", "field 1386 199", "cell 1259 1 1 0.01", "cell 1259 1 3 0.02",
                    "cell 1259 1 5 0.03", "tab 1204 261", "choose 1284 6", "cell 261 1412 1 1 0.5",
                    "cell 261 1412 1 3 0.6", "cell 261 1412 1 5 0.7", "cell 261 1412 1 7 0.8",
                    "cell 261 1412 1 9 0.9", "cell 261 1412 1 11 1.1", "button 1",
                    "button 1", "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty());
    engine::Engine_Job saved;
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "kcl.pcr").string()));
    const engine::Phase_Control& pc = saved.state.r.phase[0];
    EXPECT_EQ(pc.Str, 1);
    EXPECT_EQ(pc.Strain_Model, 3);
    EXPECT_EQ(pc.Size_Model, 19);
    EXPECT_EQ(pc.Sol, 1);
    EXPECT_EQ(pc.ModS, 105);
    const float* v = saved.state.r.phase_params[0].get().Par_Value[0].data();
    const float strain[] = {0.11f, 0.12f, 0.13f, 0.14f, 0.15f, 0.16f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(v[17 + k], strain[k]) << k;
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(v[50 + k], static_cast<float>(k + 1)) << k;
    EXPECT_FLOAT_EQ(v[37], 0.01f);
    EXPECT_FLOAT_EQ(v[39], 0.03f);
    // 4/mmm: D2_200, D2_002 at positions 1, 2; D4_400 ... D4_202 at 7 to 10.
    const int positions[] = {1, 2, 7, 8, 9, 10};
    const float shifts[] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.1f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(v[62 + positions[k]], shifts[k]) << positions[k];
    EXPECT_GT(std::fabs(saved.state.r.phase_params[0].get().Par_Code[0][22]), 0.5f);  // S_022 refined
}

// An edit made after a Save is a change not saved: Close (40041) writes the
// job, as it does before the first Save.
TEST(MicrostructureProgram, AnEditAfterASaveIsWrittenByClose) {
    Scratch s("microstructure_close");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    Program_Run r = run_editor(s, work, {"kcl.pcr"},
                               {"menu 40008", "button 1030", "button 1346", "cell 210 1385 1 1 0.5",
                                "cell 210 1385 1 2 1", "button 1", "button 1", "menu 40041", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty());
    engine::Engine_Job saved;
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "kcl.pcr").string()));
    const auto& p = saved.state.r.phase_params[0].get();
    EXPECT_FLOAT_EQ(p.Par_Value[0][17], 0.5f);
    EXPECT_GT(std::fabs(p.Par_Code[0][17]), 0.5f);  // Str1 refined, numbered by the write
}

}  // namespace
