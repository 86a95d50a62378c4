// SPDX-License-Identifier: GPL-3.0-or-later
// The structures of a phase refined through symmetry modes, from a cubic
// P 1 phase (a = 4 A) with two atoms and three polarisation vectors, every
// value worked by hand: the complete structure x0 + sum A V Coeff with
// sigma |V Coeff sigma(A)|, the displacement lengths sqrt(d'Gd), the mode
// scene file with its arrows, the representations with their global
// amplitudes (a fixed amplitude counts with its value and no uncertainty),
// more than 48 labels and amplitude numbers above 1000, and the gni file
// read back through lib/formats.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

std::string read(const std::string& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Lines lines_of(const std::string& name) {
    Lines l;
    std::ifstream in(name);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

std::string pad(std::string s, std::size_t n) {
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

// Ti1 (1/2, 1/2, 1/2) and O1 (1/2, 1/2, 0); mode 1 (GM4-, amplitude 0.2
// refined as parameter 5 with sigma 0.01) moves Ti1 by 0.1 (0, 0, 1) and O1
// by 0.05 (0, 0, -1); mode 2 (X3+, amplitude 0.5 fixed) moves O1 by
// 0.2 (1, 0, 0).
void mode_phase(Engine_Job& job, std::array<int, 2> flags) {
    auto& st = job.state;
    Phase_Control& pc = st.r.phase[0];
    pc.Phase_Name = "TiO modes";
    pc.Jbt = 6;
    pc.Nat = 2;
    pc.Jdi = 3;
    pc.Max_dst = 3.0f;
    pc.Max_Dst_Angles = 2.5f;
    pc.Tolerance = 20.0f;
    symmetry::Set_SpaceGroup("P 1", st.kept.structure[0].Group);
    crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, st.kept.structure[0].Cell, "A");
    auto atom = [&](int i, const char* label, const char* typ, std::array<float, 3> x) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(i)];
        a.Atom = label;
        a.Typ = typ;
        for (std::size_t q = 0; q < 3; ++q) a.Atom_Value[q] = x[q];
        a.Atom_Value[3] = 0.5f;
        a.Atom_Value[4] = 1.0f;
    };
    atom(0, "Ti1", "TI", {0.5f, 0.5f, 0.5f});
    atom(1, "O1", "O", {0.5f, 0.5f, 0.0f});
    Phase_Modes& pm = st.r.atom_tables.Modes[0];
    pm.Vector_Modes = {{1, "Ti1", "GM4-", 0.1f, {0, 0, 1}}, {1, "O1", "GM4-", 0.05f, {0, 0, -1}},
                       {2, "O1", "X3+", 0.2f, {1, 0, 0}}};
    pm.Vector_Mode_Count = 3;
    pm.Amplitude_Count = 2;
    pm.Amplitude_Selection[0] = flags[0];
    pm.Amplitude_Selection[1] = flags[1];
    st.r.Further_Label[0] = {"GM4-_1", "X3+_1"};
    auto& b = st.r.phase_params[0].ref();
    b.Par_Value[0][97] = 0.2f;
    b.Par_Number[0][97] = 5;
    b.Par_Value[0][98] = 0.5f;
    job.arrays.VALX.data.assign(8, 0.0f);
    job.arrays.SVALX.data.assign(8, 0.0f);
    job.arrays.VALX.data[5] = 0.2f;
    job.arrays.SVALX.data[5] = 0.01f;
    // Slot 0 belongs to no parameter: a value there must not reach a result.
    job.arrays.VALX.data[0] = 99.0f;
    job.arrays.SVALX.data[0] = 7.0f;
}

TEST(ModeStructures, CompleteStructureModeSceneAndGni) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    Engine_Job job;
    mode_phase(job, {1, -1});
    ASSERT_EQ(core::unit_open(7, "abc.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
    ASSERT_EQ(core::unit_open(8, "abc.sum", core::Open_Status::Replace, core::Open_Action::Write), 0);
    Write_Mode_Structures(job, 1);
    core::unit_close(7);
    core::unit_close(8);
    // The atoms now hold the complete structure: Ti1 z = 0.5 + 0.2 * 0.1,
    // O1 x = 0.5 + 0.5 * 0.2, z = -0.2 * 0.05.
    const auto& at = job.state.r.atoms;
    EXPECT_NEAR(at[0].Atom_Value[2], 0.52f, 1e-6f);
    EXPECT_NEAR(at[1].Atom_Value[0], 0.6f, 1e-6f);
    EXPECT_NEAR(at[1].Atom_Value[2], -0.01f, 1e-6f);
    // Mode 1 (flag 1) has its scene with parent positions and arrows: Ti1
    // moves 10 * 4 * 0.02 = 0.8 along c, O1 -0.4; scale 1.2 / 0.8. Mode 2
    // (flag -1) is listed only.
    const std::string sym80 = pad("SYMM x,y,z", 80);
    expect_lines(lines_of("abc_1_mode_1.qsc"),
                 {"!Title: Structure corresponding to the single mode #  1 with amplitude GM4-_1 :   0.20000",
                  pad("SPACEG P 1", 80),
                  pad("CELL     4.00000    4.00000    4.00000    90.0000    90.0000    90.0000", 80),
                  "box -0.29 1.29  -0.31 1.31 -0.25 1.25",
                  "Atom Ti1    TI   0.50000     0.50000     0.50000  ",
                  "Atom O1     O    0.50000     0.50000     0.00000  ",
                  "arrow_disp",
                  "{",
                  "LATTICE P",
                  "K   0.0   0.0   0.0",
                  sym80,
                  pad("MSYM u,v,w, 0.0", 80),
                  "MATOM Ti1    TI     0.50000   0.50000   0.50000   Scale   1.5000",
                  "SKP    1   1     0.00000   0.00000   0.80000  0.00000  0.00000  0.00000    0.00000",
                  "MATOM O1     O      0.50000   0.50000   0.00000   Scale   1.5000",
                  "SKP    1   1     0.00000   0.00000  -0.40000  0.00000  0.00000  0.00000    0.00000",
                  "}"});
    EXPECT_FALSE(std::filesystem::exists("abc_1_mode_2.qsc"));
    const std::string out = read("abc.out");
    // Mode 2's block: O1 at (0.6, 0.5, 0) displaced by (0.1, 0, 0), 0.4 A.
    EXPECT_NE(out.find("     Atom O1     O    0.60000     0.50000     0.00000      0.10000   0.00000   0.00000"
                       "     0.40000\n"),
              std::string::npos)
        << out;
    // The complete structure: O1 moved by (0.1, 0, -0.01), 4 sqrt(0.0101) A.
    EXPECT_NE(out.find("0.10000   0.00000  -0.01000     0.40200\n"), std::string::npos) << out;

    // The gni file: z of Ti1 with sigma 0.1 * 0.01, read back by lib/formats.
    std::string z(80, ' ');
    core::Value_Sigma_Text(0.52f, 0.001f, z);
    const std::string gni = read("abc_1.gni");
    EXPECT_NE(gni.find(std::string(core::trim_right(z)) + " "), std::string::npos) << gni;
    EXPECT_NE(gni.find("\nDISTANCE \nRESTRAINTS \nDMAX   3.0000  2.5000\nTOL   20.0000\n"), std::string::npos);
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Clear_Format_Error();
    formats::Read_Structure_File("abc_1.gni", cell, group, atoms, "GNI");
    ASSERT_FALSE(formats::Format_Error_Flag()) << formats::Format_Error_Message();
    ASSERT_EQ(atoms.Num_Atoms, 2);
    EXPECT_NEAR(atoms.Atoms[0].Coords[2], 0.52f, 1e-5f);
    EXPECT_NEAR(atoms.Atoms[0].Coords_Sigma[2], 0.001f, 1e-5f);
    EXPECT_NEAR(atoms.Atoms[1].Coords[0], 0.6f, 1e-5f);
    EXPECT_NEAR(cell.Lengths[0], 4.0f, 1e-5f);
}

TEST(ModeStructures, RepresentationsAndTheirGlobalAmplitudes) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    Engine_Job job;
    mode_phase(job, {-2, -1});
    ASSERT_EQ(core::unit_open(7, "abc.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
    ASSERT_EQ(core::unit_open(8, "abc.sum", core::Open_Status::Replace, core::Open_Action::Write), 0);
    Write_Mode_Structures(job, 1);
    core::unit_close(7);
    core::unit_close(8);
    // GM4-: the refined amplitude, sqrt(0.2^2) with sigma 0.2 * 0.01 / 0.2;
    // X3+: the fixed amplitude 0.5 with no uncertainty (not slot 0's 99).
    std::string g1(80, ' '), g2(80, ' ');
    core::Value_Sigma_Text(0.2f, 0.01f, g1);
    core::Value_Sigma_Text(0.5f, 0.0f, g2);
    const std::string sum = read("abc.sum");
    EXPECT_NE(sum.find("   => Global Amplitude of Representation GM4-         : " + std::string(core::trim_right(g1)) + "\n"),
              std::string::npos)
        << sum;
    EXPECT_NE(sum.find("   => Global Amplitude of Representation X3+          : " + std::string(core::trim_right(g2)) + "\n"),
              std::string::npos)
        << sum;
    // Distorted positions, no arrows (F(1) = -2).
    const Lines x3 = lines_of("abc_1_Irrep_X3+.qsc");
    ASSERT_EQ(x3.size(), 6u);
    EXPECT_EQ(x3[0], "!Title: Structure corresponding to the single Irreducible representation:X3+");
    EXPECT_EQ(x3[5], "Atom O1     O    0.60000     0.50000     0.00000  ");
    EXPECT_TRUE(std::filesystem::exists("abc_1_Irrep_GM4-.qsc"));
}

TEST(ModeStructures, ManyLabelsAndLargeAmplitudeNumbers) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    Engine_Job job;
    mode_phase(job, {-2, -1});
    // 50 representations, one mode each, the last numbered 1001.
    Phase_Modes& pm = job.state.r.atom_tables.Modes[0];
    pm.Vector_Modes.clear();
    for (int i = 1; i <= 50; ++i)
        pm.Vector_Modes.push_back({i == 50 ? 1001 : i, "Ti1", "I" + std::to_string(i), 1.0f, {0, 0, 0.001f}});
    pm.Vector_Mode_Count = 50;
    pm.Amplitude_Count = 1001;
    auto& b = job.state.r.phase_params[0].ref();
    for (int m = 1; m <= 1001; ++m) b.Par_Value[0][static_cast<std::size_t>(96 + m)] = 1.0f;
    b.Par_Number[0][97] = 0;
    ASSERT_EQ(core::unit_open(7, "abc.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
    ASSERT_EQ(core::unit_open(8, "abc.sum", core::Open_Status::Replace, core::Open_Action::Write), 0);
    Write_Mode_Structures(job, 1);
    core::unit_close(7);
    core::unit_close(8);
    const std::string sum = read("abc.sum");
    int count = 0;
    for (std::size_t p = 0; (p = sum.find("Global Amplitude", p)) != std::string::npos; ++p) ++count;
    EXPECT_EQ(count, 50);
    EXPECT_TRUE(std::filesystem::exists("abc_1_Irrep_I49.qsc"));
    EXPECT_TRUE(std::filesystem::exists("abc_1_Irrep_I50.qsc"));
    // Every mode moves Ti1 by 0.001 along c: 50 of them.
    EXPECT_NEAR(job.state.r.atoms[0].Atom_Value[2], 0.55f, 1e-5f);
}

}  // namespace
}  // namespace kestrel::engine
