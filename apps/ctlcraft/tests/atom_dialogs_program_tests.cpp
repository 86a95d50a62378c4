// SPDX-License-Identifier: GPL-3.0-or-later
// The free-atoms and rigid-blocks dialog and the symmetry-mode atoms dialog
// in the real program: the main window's Refinement button (1030), the
// phase page's Atoms (1034), edits, OK, Save, and the file read back by the
// engine's reader.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "kestrel/engine/control_writer/editor_job.hpp"
#include "parameters/atom_table.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

TEST(RigidBlocksProgram, OpenedThroughTheRefinementDialogAndSaved) {
    Scratch s("rigid_program");
    const fs::path work = s / "work";
    s.copy("rigid_blocks.pcr", "work/rigid.pcr");
    // Block O's Chi typed, block C renamed BZ; OK, OK, Save.
    Program_Run r = run_editor(s, work, {"rigid.pcr"},
                               {"button 1030", "button 1034", "cell 1407 2 13 20.5", "cell 1407 1 1 BZ",
                                "button 1", "button 1", "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    engine::Engine_Job saved;
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "rigid.pcr").string()));
    const engine::Engine_State& st = saved.state;
    ASSERT_EQ(st.r.phase[0].Nat, 7);
    const char* labels[] = {"K", "Cl", "BZ1", "BZ2", "BZ3", "O1", "O2"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(st.r.atoms[static_cast<std::size_t>(i)].Atom, labels[i]) << i;
    const engine::Atom_Entry& o1 = st.r.atoms[5];
    EXPECT_NEAR(o1.Atom_Value[14], 20.5f, 1e-4);
    // The DEG 1 block's angles as the fixture gave them.
    EXPECT_NEAR(o1.Atom_Value[6], 45.123f, 1e-4);
    EXPECT_NEAR(o1.Atom_Value[7], 60.5f, 1e-4);
    EXPECT_EQ(o1.Vek, 1);
    EXPECT_EQ(st.r.atoms[1].N_t, 2);
}

}  // namespace

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

// The symmetry-mode atoms dialog the same way: a fourth polarisation vector
// and an amplitude typed, OK, OK, Save, read back.
TEST(SymmetryModesProgram, OpenedThroughTheRefinementDialogAndSaved) {
    Scratch s("modes_program");
    const fs::path work = s / "work";
    s.copy("symmetry_modes.pcr", "work/modes.pcr");
    Program_Run r = run_editor(s, work, {"modes.pcr"},
                               {"button 1030", "button 1034", "set 1062 4", "field 1062 115", "cell 1065 4 1 2",
                                "cell 1065 4 2 K", "cell 1065 4 3 X3+", "cell 1065 4 4 0.5", "cell 1065 4 5 0.25",
                                "cell 1065 4 6 0", "cell 1065 4 7 2", "cell 1066 1 2 0.375", "button 1", "button 1",
                                "menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    engine::Engine_Job saved;
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "modes.pcr").string()));
    const engine::Phase_Modes& pm = saved.state.r.atom_tables.Modes[0];
    ASSERT_EQ(pm.Vector_Mode_Count, 4);
    EXPECT_EQ(pm.Vector_Modes[3].Atom, "K");
    EXPECT_NEAR(pm.Vector_Modes[3].Vector[1], 0.25f, 1e-6);
    EXPECT_NEAR(pm.Vector_Modes[1].Vector[0], -0.1f, 1e-6);
    EXPECT_EQ(pm.Amplitude_Count, 2);
    EXPECT_NEAR(saved.state.r.phase_params[0].get().Par_Value[0][97], 0.375f, 1e-6);
}

}  // namespace

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

// One refinable value of an atoms dialog edited as a user edits it: the
// value cell typed, and (in the second run) its refine box ticked.
struct One_Value_Case {
    const char* fixture;
    int grid, row, column;  // the value cell; its box is the next column
    const char* text;       // typed
    // Where the value belongs: table atom (0-based) and slot (1-based), or
    // atom -1 and a slot of the phase's parameters in pattern 1.
    int atom, slot;
};

float& slot_value(engine::Engine_State& s, const One_Value_Case& c, bool code) {
    const auto k = static_cast<std::size_t>(c.slot - 1);
    if (c.atom < 0) {
        engine::Phase_Params_Block& b = s.r.phase_params[0].ref();
        return (code ? b.Par_Code : b.Par_Value)[0][k];
    }
    engine::Atom_Entry& a = s.r.atoms[static_cast<std::size_t>(c.atom)];
    return (code ? a.Atom_Code : a.Atom_Value)[k];
}

// The code's parts: refined (parameter number not 0) and its multiplier.
bool refined(float code) { return std::lround(std::fabs(code)) / 10 != 0; }
double multiplier(float code) { return std::fabs(code) - 10.0 * std::floor(std::fabs(code) / 10.0 + 1e-4); }

// Every atom field, atom slot, phase parameter of pattern 1 and global
// parameter the same in both jobs but the one slot of the case: values to
// the file's digits, codes by whether they are refined and by multiplier
// (automatic numbering may give a new parameter another number).
void expect_same_but(const engine::Engine_State& a, const engine::Engine_State& b, const One_Value_Case& c) {
    auto same_value = [](float x, float y) { return std::fabs(x - y) <= 1e-5f * std::max(1.0f, std::fabs(x)); };
    auto same_code = [](float x, float y) {
        return refined(x) == refined(y) && (!refined(x) || std::fabs(multiplier(x) - multiplier(y)) < 1e-3);
    };
    ASSERT_EQ(a.r.phase[0].Nat, b.r.phase[0].Nat);
    EXPECT_EQ(a.r.phase[0].Furth, b.r.phase[0].Furth);
    const int nat = a.r.phase[0].Nat;
    for (int i = 0; i < nat; ++i) {
        const engine::Atom_Entry& x = a.r.atoms[static_cast<std::size_t>(i)];
        const engine::Atom_Entry& y = b.r.atoms[static_cast<std::size_t>(i)];
        EXPECT_EQ(x.Atom, y.Atom) << i;
        EXPECT_EQ(x.Typ, y.Typ) << i;
        EXPECT_EQ(x.N_t, y.N_t) << i;
        EXPECT_EQ(x.Spc, y.Spc) << i;
        EXPECT_EQ(x.Mag, y.Mag) << i;
        EXPECT_EQ(x.Vek, y.Vek) << i;
        EXPECT_EQ(x.Nki, y.Nki) << i;
        for (int k = 0; k < engine::NAT_P; ++k) {
            if (i == c.atom && k == c.slot - 1) continue;
            const auto j = static_cast<std::size_t>(k);
            EXPECT_TRUE(same_value(x.Atom_Value[j], y.Atom_Value[j])) << "atom " << i << " slot " << k + 1;
            EXPECT_TRUE(same_code(x.Atom_Code[j], y.Atom_Code[j])) << "atom " << i << " slot " << k + 1;
        }
    }
    const engine::Phase_Params_Block& p = a.r.phase_params[0].get();
    const engine::Phase_Params_Block& q = b.r.phase_params[0].get();
    for (int k = 0; k < engine::MPAR; ++k) {
        if (c.atom < 0 && k == c.slot - 1) continue;
        const auto j = static_cast<std::size_t>(k);
        EXPECT_TRUE(same_value(p.Par_Value[0][j], q.Par_Value[0][j])) << "phase slot " << k + 1;
        EXPECT_TRUE(same_code(p.Par_Code[0][j], q.Par_Code[0][j])) << "phase slot " << k + 1;
    }
    for (int k = 0; k < engine::NGL; ++k) {
        const auto j = static_cast<std::size_t>(k);
        EXPECT_TRUE(same_value(a.r.pattern_params[0].Glb_Value[j], b.r.pattern_params[0].Glb_Value[j])) << k + 1;
        EXPECT_TRUE(same_code(a.r.pattern_params[0].Glb_Code[j], b.r.pattern_params[0].Glb_Code[j])) << k + 1;
    }
}

// The first phase's atoms dialog opened from the refinement dialog's phase
// page (1030, 1034), the edits made, OK, OK, Save (40008), and the saved job
// read back by the engine's reader.
void save_after_atoms_dialog(const Scratch& s, const fs::path& work, const std::vector<std::string>& edits,
                             engine::Engine_Job& saved) {
    std::vector<std::string> script{"button 1030", "button 1034"};
    script.insert(script.end(), edits.begin(), edits.end());
    script.insert(script.end(), {"button 1", "button 1", "menu 40008", "close 0"});
    const Program_Run r = run_editor(s, work, {"job.pcr"}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    ASSERT_TRUE(engine::Read_Editor_Job(saved, (work / "job.pcr").string()));
}

std::vector<std::string> file_lines(const fs::path& p) {
    std::vector<std::string> v;
    std::istringstream in(read_all(p));
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Each atoms dialog opened from the phase page: OK without an edit and
// Save give the baseline; one value typed changes one line of the saved
// file, which holds the new number, and nothing else; the value typed with
// its box ticked reads back in its slot with a numbered code of multiplier
// 1, one refined parameter more, and every other value and code as before.
// (kcl_aniso.pcr is kcl.pcr with Cl anisotropic at a general position,
// whose betas the symmetry leaves free, and an O with a special form
// factor.)
TEST(AtomDialogsProgram, OneValueAndItsCodeWhereTheFileKeepsThem) {
    const One_Value_Case cases[] = {
        // Standard atoms: K's y (slot 2).
        {"kcl.pcr", 1353, 1, 5, "0.375", 0, 2},
        // Its anisotropic / form-factor grid: Cl's beta22 (slot 14), O's
        // form-factor parameter 3 (slot 21).
        {"kcl_aniso.pcr", 1354, 1, 3, "0.375", 1, 14},
        {"kcl_aniso.pcr", 1354, 2, 5, "0.375", 2, 21},
        // Magnetic moments: Fe1's Ry (slot 7); basis functions: Fe1's C7 (slot 13).
        {"magnetic_moments.pcr", 1358, 1, 3, "0.375", 0, 7},
        {"magnetic_basis.pcr", 1272, 1, 13, "0.375", 0, 13},
        // Free atoms and rigid blocks: the free atom K's y (slot 2).
        {"rigid_blocks.pcr", 1361, 1, 5, "0.375", 0, 2},
        // Block C's Phi (slot 8 of its first atom, C1, third after OK puts
        // the free atoms first); C2's internal R (slot 9).
        {"rigid_blocks.pcr", 1407, 1, 11, "0.375", 2, 8},
        {"rigid_blocks.pcr", 1408, 2, 2, "0.375", 3, 9},
        // Helical moments: Fe1's Phic (slot 7).
        {"helical.pcr", 1440, 1, 3, "0.375", 0, 7},
        // Jbt 10: Fe1's moment y (slot 7); Cl's form-factor parameter 9 (slot 27, third-grid row 3).
        {"moments_jbt10.pcr", 1363, 1, 3, "0.375", 1, 7},
        {"moments_jbt10.pcr", 1364, 3, 17, "0.375", 4, 27},
        // Jbt 15: Mn1's second further moment line, Dz (slot 28).
        {"moments_jbt15.pcr", 1368, 2, 5, "0.375", 0, 28},
        // Symmetry modes: the first mode's amplitude (further parameter 1, slot 98).
        {"symmetry_modes.pcr", 1066, 1, 2, "0.375", -1, 98},
    };
    for (const One_Value_Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " grid " + std::to_string(c.grid) + " column " + std::to_string(c.column));
        Scratch s("one_value");
        const fs::path work = s / "work";
        auto run = [&](const std::vector<std::string>& edits) {
            s.copy(c.fixture, "work/job.pcr");
            engine::Engine_Job saved;
            save_after_atoms_dialog(s, work, edits, saved);
            return std::pair{std::move(saved), file_lines(work / "job.pcr")};
        };
        const std::string cell = "cell " + std::to_string(c.grid) + " " + std::to_string(c.row) + " ";
        auto [base, base_lines] = run({});
        auto [typed, typed_lines] = run({cell + std::to_string(c.column) + " " + c.text});
        auto [ticked, ticked_lines] = run({cell + std::to_string(c.column) + " " + c.text,
                                           cell + std::to_string(c.column + 1) + " 1"});
        // The baseline holds the slot fixed and at another value.
        ASSERT_FALSE(refined(slot_value(base.state, c, true)));
        ASSERT_NE(slot_value(base.state, c, false), 0.375f);

        ASSERT_EQ(typed_lines.size(), base_lines.size());
        int changed = 0;
        for (std::size_t i = 0; i < base_lines.size(); ++i)
            if (typed_lines[i] != base_lines[i]) {
                ++changed;
                EXPECT_NE(typed_lines[i].find("0.375"), std::string::npos) << typed_lines[i];
            }
        EXPECT_EQ(changed, 1);
        EXPECT_FLOAT_EQ(slot_value(typed.state, c, false), 0.375f);
        EXPECT_FLOAT_EQ(slot_value(typed.state, c, true), 0.0f);
        expect_same_but(base.state, typed.state, c);

        EXPECT_FLOAT_EQ(slot_value(ticked.state, c, false), 0.375f);
        const float code = slot_value(ticked.state, c, true);
        EXPECT_TRUE(refined(code)) << code;
        EXPECT_NEAR(multiplier(code), 1.0, 1e-3) << code;
        EXPECT_EQ(ticked.state.r.run.Refined_Parameter_Count, base.state.r.run.Refined_Parameter_Count + 1);
        expect_same_but(base.state, ticked.state, c);
    }
}

}  // namespace

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

// A kind or a line count changed in the atom grid and the rows it adds to a
// side grid typed, OK, OK, Save: the saved file holds the atom's new kind
// (or line count) and the side-grid values in the atom's slots.
struct Kind_Case {
    const char* fixture;
    std::vector<std::string> edits;
    int atom;  // table atom, 0-based
    int n_t, nki;
    int first_slot;  // 1-based, the typed values' first slot
    std::vector<float> values;
};

TEST(AtomDialogsProgram, AChangedKindReachesTheFile) {
    const Kind_Case cases[] = {
        // Standard atoms: K made anisotropic (option 2), its betas typed as
        // its cubic site allows them (b11 = b22 = b33, no cross terms).
        {"kcl.pcr",
         {"cell 1353 1 13 2", "enter 1353 1 1", "cell 1354 1 1 0.005", "cell 1354 1 3 0.005", "cell 1354 1 5 0.005",
          "cell 1354 1 7 0", "cell 1354 1 9 0", "cell 1354 1 11 0"},
         0, 2, 0, 13, {0.005f, 0.005f, 0.005f, 0.0f, 0.0f, 0.0f}},
        // Jbt 10: K made magnetic (option 2): the moment grid's first row is its.
        {"moments_jbt10.pcr",
         {"cell 1362 1 15 2", "enter 1362 1 1", "cell 1363 1 1 0.5", "cell 1363 1 3 1", "cell 1363 1 5 1.5",
          "cell 1363 1 7 0", "cell 1363 1 9 0.25", "cell 1363 1 11 0", "cell 1363 1 13 0.125"},
         0, 1, 0, 6, {0.5f, 1.0f, 1.5f, 0.0f, 0.25f, 0.0f, 0.125f}},
        // Jbt 15: O1 given one further moment line (column 16): the vector
        // grid's third row (after Mn1's two) is its line 1, slots 19-25.
        {"moments_jbt15.pcr",
         {"cell 1365 2 16 1", "enter 1365 2 1", "cell 1368 3 1 0.5", "cell 1368 3 3 0.25", "cell 1368 3 5 0",
          "cell 1368 3 7 0", "cell 1368 3 9 0.125", "cell 1368 3 11 0", "cell 1368 3 13 0.375", "cell 1368 3 15 1",
          "cell 1368 3 16 1"},
         1, 0, 1, 19, {0.5f, 0.25f, 0.0f, 0.0f, 0.125f, 0.0f, 0.375f}},
    };
    for (const Kind_Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Scratch s("kind_change");
        const fs::path work = s / "work";
        s.copy(c.fixture, "work/job.pcr");
        engine::Engine_Job saved;
        ASSERT_NO_FATAL_FAILURE(save_after_atoms_dialog(s, work, c.edits, saved));
        const engine::Atom_Entry& a = saved.state.r.atoms[static_cast<std::size_t>(c.atom)];
        EXPECT_EQ(a.N_t, c.n_t);
        EXPECT_EQ(a.Nki, c.nki);
        for (std::size_t k = 0; k < c.values.size(); ++k)
            EXPECT_FLOAT_EQ(a.Atom_Value[static_cast<std::size_t>(c.first_slot - 1) + k], c.values[k]) << k;
        if (c.nki > 0) {
            EXPECT_EQ(a.Dep.get()[0], 1);
            EXPECT_EQ(a.Dvek.get()[0], 1);
        }
    }
}

}  // namespace

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

// The standard atoms dialog's SASH grid: the form-factor atom O given the
// type "SASH" gets a triple of rows; its kind (Spherical), a rotated local
// frame, two coefficients (2 0 1) and (4 -2 0) typed, OK, OK, Save: the
// saved file holds the record, the atom's type and its form factors.
TEST(AtomDialogsProgram, ASashRecordTypedReachesTheFile) {
    Scratch s("sash_program");
    const fs::path work = s / "work";
    s.copy("kcl_aniso.pcr", "work/job.pcr");
    std::vector<std::string> edits{"cell 1353 3 2 SASH", "enter 1353 3 1", "cell 1355 1 1 1", "cell 1355 1 6 2",
                                   "enter 1355 1 6"};
    // Rows 1 to 3: the frame's rows (a rotation by 90 degrees about z) and
    // the first, second and third index of each coefficient.
    const char* frame[3][3] = {{"0", "-1", "0"}, {"1", "0", "0"}, {"0", "0", "1"}};
    const char* index[3][2] = {{"2", "4"}, {"0", "-2"}, {"1", "0"}};
    for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < 3; ++j)
            edits.push_back("cell 1355 " + std::to_string(r + 1) + " " + std::to_string(3 + j) + " " + frame[r][j]);
        for (int t = 0; t < 2; ++t)
            edits.push_back("cell 1355 " + std::to_string(r + 1) + " " + std::to_string(8 + t) + " " + index[r][t]);
    }
    engine::Engine_Job saved;
    ASSERT_NO_FATAL_FAILURE(save_after_atoms_dialog(s, work, edits, saved));
    const engine::Engine_State& st = saved.state;
    ASSERT_EQ(st.r.phase[0].Nat, 3);
    const engine::Atom_Entry& o = st.r.atoms[2];
    EXPECT_EQ(o.Typ, "SASH");
    EXPECT_EQ(std::abs(o.N_t), 4);
    EXPECT_FLOAT_EQ(o.Atom_Value[20], 2.5f);  // form-factor parameter 3, as the fixture gives it
    ASSERT_EQ(st.r.atom_tables.Sash.Count, 1);
    ASSERT_GE(o.Spc, 1);
    const engine::Sash_Record& rec = st.r.atom_tables.Sash.Records[static_cast<std::size_t>(o.Spc - 1)];
    EXPECT_EQ(rec.Kind.substr(0, 4), "ylmp");
    ASSERT_EQ(rec.Coefficients, 2);
    const std::array<int, 3> t1{2, 0, 1}, t2{4, -2, 0};
    EXPECT_EQ(rec.Terms[0], t1);
    EXPECT_EQ(rec.Terms[1], t2);
    const float m[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(rec.Local_Frame[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], m[i][j]) << i << j;
}

}  // namespace

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

// "Fix All" (and for the modes "Fix All" of the modes, 1063), OK, OK,
// Save: no atom parameter of the phase is refined in the saved file (and no
// amplitude), while the phase's profile parameters keep their codes.
TEST(AtomDialogsProgram, FixAllReachesTheFile) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"kcl_aniso.pcr", {"button 1343"}},          {"magnetic_moments.pcr", {"button 1343"}},
        {"magnetic_basis.pcr", {"button 1343"}},     {"helical.pcr", {"button 1343"}},
        {"rigid_blocks.pcr", {"button 1343"}},       {"moments_jbt10.pcr", {"button 1343"}},
        {"moments_jbt15.pcr", {"button 1343"}},      {"symmetry_modes.pcr", {"button 1343", "button 1063"}},
    };
    for (const auto& [fixture, buttons] : cases) {
        SCOPED_TRACE(fixture);
        Scratch s("fix_all");
        const fs::path work = s / "work";
        s.copy(fixture, "work/job.pcr");
        engine::Engine_Job before;
        ASSERT_TRUE(engine::Read_Editor_Job(before, (work / "job.pcr").string()));
        engine::Engine_Job saved;
        ASSERT_NO_FATAL_FAILURE(save_after_atoms_dialog(s, work, buttons, saved));
        const engine::Engine_State& st = saved.state;
        for (int i = 0; i < st.r.phase[0].Nat; ++i)
            for (int k = 0; k < engine::NAT_P; ++k)
                EXPECT_FLOAT_EQ(st.r.atoms[static_cast<std::size_t>(i)].Atom_Code[static_cast<std::size_t>(k)], 0.0f)
                    << "atom " << i + 1 << " slot " << k + 1;
        const auto& a = before.state.r.phase_params[0].get();
        const auto& b = st.r.phase_params[0].get();
        for (int k : {1, 3}) EXPECT_EQ(std::fabs(a.Par_Code[0][static_cast<std::size_t>(k - 1)]) > 0.5f,
                                       std::fabs(b.Par_Code[0][static_cast<std::size_t>(k - 1)]) > 0.5f) << k;
        for (int m = 1; m <= st.r.phase[0].Furth; ++m)
            EXPECT_FLOAT_EQ(b.Par_Code[0][static_cast<std::size_t>(96 + m)], 0.0f) << "amplitude " << m;
    }
}

}  // namespace

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

// "Refine B_iso" (and for the modes "Refine Mode Amplitudes", 1060), OK,
// OK, Save: the B of every atom the button serves is refined in the saved
// file (the standard frame's: the isotropic rows; the other dialogs':
// every row), the B of the others as it was, and every amplitude refined.
TEST(AtomDialogsProgram, RefineBisoReachesTheFile) {
    struct Case {
        const char* fixture;
        std::vector<std::string> buttons;
        bool isotropic_rows_only;
    };
    const Case cases[] = {
        {"kcl_aniso.pcr", {"button 1509"}, true},          {"magnetic_moments.pcr", {"button 1509"}, false},
        {"magnetic_basis.pcr", {"button 1509"}, false},    {"helical.pcr", {"button 1509"}, false},
        {"rigid_blocks.pcr", {"button 1509"}, false},      {"moments_jbt10.pcr", {"button 1509"}, false},
        {"moments_jbt15.pcr", {"button 1509"}, false},     {"symmetry_modes.pcr", {"button 1509", "button 1060"}, true},
    };
    auto refined = [](float code) { return std::lround(std::fabs(code)) / 10 != 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Scratch s("refine_biso");
        const fs::path work = s / "work";
        s.copy(c.fixture, "work/job.pcr");
        engine::Engine_Job before;
        ASSERT_TRUE(engine::Read_Editor_Job(before, (work / "job.pcr").string()));
        engine::Engine_Job saved;
        ASSERT_NO_FATAL_FAILURE(save_after_atoms_dialog(s, work, c.buttons, saved));
        const engine::Engine_State& st = saved.state;
        // The saved atoms in the order of the job read (the rigid-blocks
        // dialog puts the free atoms first): found by label.
        for (int i = 0; i < before.state.r.phase[0].Nat; ++i) {
            const engine::Atom_Entry& a = before.state.r.atoms[static_cast<std::size_t>(i)];
            const auto b = std::find_if(st.r.atoms.begin(), st.r.atoms.begin() + st.r.phase[0].Nat,
                                        [&](const engine::Atom_Entry& x) { return x.Atom == a.Atom; });
            ASSERT_NE(b, st.r.atoms.begin() + st.r.phase[0].Nat) << a.Atom;
            const bool served = !c.isotropic_rows_only || a.N_t == 0 || a.N_t == -2;
            EXPECT_EQ(refined(b->Atom_Code[3]), served || refined(a.Atom_Code[3])) << a.Atom;
        }
        for (int m = 1; m <= st.r.phase[0].Furth; ++m)
            EXPECT_TRUE(refined(st.r.phase_params[0].get().Par_Code[0][static_cast<std::size_t>(96 + m)])) << m;
    }
}

}  // namespace

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft::test;

// The integers of the atom lines typed into the atom grids (Mag, Vek, the
// species of a Jbt 10 atom, Dep and Dvek of a further moment line), OK,
// OK, Save: the saved file holds them in their atom's fields.
TEST(AtomDialogsProgram, AtomLineIntegersReachTheFile) {
    struct Case {
        const char* fixture;
        std::vector<std::string> edits;
        int atom, mag, vek, spc, dep, dvek;  // -1: not checked
    };
    const Case cases[] = {
        // Values the reader takes back for these phases (one magnetic
        // matrix set; Jbt 15: one propagation vector).
        {"magnetic_moments.pcr", {"cell 1357 1 3 0"}, 0, 0, 0, -1, -1, -1},
        {"moments_jbt10.pcr", {"cell 1362 2 3 0", "cell 1362 2 16 2"}, 1, 0, 0, 2, -1, -1},
        {"moments_jbt15.pcr", {"cell 1365 1 3 0", "cell 1368 2 15 1"}, 0, 0, 1, -1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Scratch s("atom_integers");
        const fs::path work = s / "work";
        s.copy(c.fixture, "work/job.pcr");
        engine::Engine_Job saved;
        ASSERT_NO_FATAL_FAILURE(save_after_atoms_dialog(s, work, c.edits, saved));
        const engine::Atom_Entry& a = saved.state.r.atoms[static_cast<std::size_t>(c.atom)];
        EXPECT_EQ(a.Mag, c.mag);
        EXPECT_EQ(a.Vek, c.vek);
        if (c.spc >= 0) EXPECT_EQ(a.Spc, c.spc);
        // Line 2 of the atom's further moment lines.
        if (c.dep >= 0) EXPECT_EQ(a.Dep.get()[1], c.dep);
        if (c.dvek >= 0) EXPECT_EQ(a.Dvek.get()[1], c.dvek);
    }
}

}  // namespace
