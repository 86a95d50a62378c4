// SPDX-License-Identifier: GPL-3.0-or-later
// Structure imports: the hand-made CIF and SHELX fixtures against what cctbx
// reads from them (tests/data/import_cctbx.txt, written by
// tools/apps/ctlcraft_import_reference.py and compared under CTest), the
// groups of SHELX's LATT codes, the U to beta conversion, the gni rules,
// riding atoms, the failures (box naming the file and line, the job and
// code kept), the imported job saved and read back by the engine's reader,
// and the question before the first save replaces a file of the stem.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/shelx_read.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "parameters/atom_table.hpp"
#include "shell/editor.hpp"
#include "shell/structure_import.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace fs = std::filesystem;

const std::string Data = CTLCRAFT_DATA;

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string w;
    while (std::getline(ss, w, '\t')) out.push_back(w);
    return out;
}

// The reference rows by their first word.
std::multimap<std::string, std::vector<std::string>> reference() {
    std::multimap<std::string, std::vector<std::string>> rows;
    std::ifstream in(Data + "/import_cctbx.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto w = split_tabs(line);
        rows.emplace(w[0], w);
    }
    return rows;
}

// Every operator of a group as cctbx's key: rotation, then the translation
// in 24ths reduced to 0..23, sorted and joined by ";".
std::string operator_keys(const symmetry::Space_Group_Data& g) {
    std::set<std::string> keys;
    for (int i = 0; i < g.General_Multiplicity && i < static_cast<int>(g.Operators.size()); ++i) {
        const symmetry::Sym_Op& op = g.Operators[static_cast<std::size_t>(i)];
        std::string k;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) k += (k.empty() ? "" : ",") + std::to_string(op.Rotation_Part(r, c));
        k += "/";
        for (int c = 0; c < 3; ++c) {
            int t = static_cast<int>(std::lround(op.Translation_Part[c] * 24.0f)) % 24;
            if (t < 0) t += 24;
            k += (c ? "," : "") + std::to_string(t);
        }
        keys.insert(k);
    }
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "" : ";") + k;
    return out;
}

std::string trimmed(const std::string& s) { return std::string(core::trim(s)); }

// The imports on the headless backend in a scratch directory of their own.
class StructureImport : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override {
        end();
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    void end() {
        if (started_) gui::Gui_End();
        started_ = false;
    }
    void start(const std::string& script = "") {
        end();
        gui::Gui_Start_Headless(script);
        started_ = true;
        editor().job_open = false;
        editor().Job_Edited = false;
    }
    static std::vector<std::string> boxes() { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }
    // kcl.pcr as the editor's job, code "kcl" in the scratch directory.
    void load_kcl() {
        dir_.copy("kcl.pcr", "kcl.pcr");
        editor().job = std::make_unique<engine::Engine_Job>();
        editor().job_open = false;
        Set_Job_Code("kcl");
        ASSERT_TRUE(Load_Pcr_Job());
    }
    test::Scratch dir_{"imports"};
    fs::path old_;
    bool started_ = false;
};

// The fixtures against cctbx: cell, group (every operator of the group the
// stored symbol names), coordinates, occupancy on the control file's scale,
// B of isotropic atoms and betas of anisotropic ones.
TEST_F(StructureImport, FixturesAgreeWithCctbx) {
    const auto ref = reference();
    int atoms_checked = 0;
    for (const std::string name : {"fe_oxide.cif", "fe_oxide.ins"}) {
        SCOPED_TRACE(name);
        const bool cif = name.ends_with(".cif");
        Structure_Import r = cif ? Read_Cif_Job(Data + "/" + name) : Read_Shelx_Job(Data + "/" + name);
        ASSERT_TRUE(r) << r.error;
        engine::Engine_State& s = r.job->state;
        EXPECT_EQ(s.kept.header.NPATT, 1);
        EXPECT_EQ(s.r.run.Nph, 1);
        EXPECT_EQ(s.r.phase_pattern[0][0].Contribution, 1);
        EXPECT_TRUE(s.kept.header.Single_Pattern_Layout);
        for (auto [it, e] = ref.equal_range("cell"); it != e; ++it) {
            if (it->second[1] != name) continue;
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(s.r.phase_pattern[0][0].Cell_Parameters[static_cast<std::size_t>(k)],
                            std::stod(it->second[static_cast<std::size_t>(2 + k)]), 1e-4);
        }
        for (auto [it, e] = ref.equal_range("group"); it != e; ++it) {
            if (it->second[1] != name) continue;
            EXPECT_EQ(s.r.phase[0].Space_Group_Symbol, it->second[2]);
            symmetry::Space_Group_Data g;
            symmetry::Set_SpaceGroup(s.r.phase[0].Space_Group_Symbol, g);
            EXPECT_EQ(g.General_Multiplicity, std::stoi(it->second[3]));
            EXPECT_EQ(operator_keys(g), it->second[4]);
        }
        int i = 0;
        for (auto [it, e] = ref.equal_range("atom"); it != e; ++it) {
            const auto& w = it->second;
            if (w[1] != name) continue;
            ++i;
            ASSERT_LE(i, s.r.phase[0].Nat);
            const engine::Atom_Entry& a = Phase_Atom(s, 1, i);
            SCOPED_TRACE(w[2]);
            EXPECT_EQ(a.Atom, w[2]);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.Atom_Value[static_cast<std::size_t>(k)], std::stod(w[3 + k]), 1e-6);
            EXPECT_EQ(a.N_t, w[6] == "aniso" ? 2 : 0);
            EXPECT_NEAR(a.Atom_Value[4], std::stod(w[7]), 1e-6);
            EXPECT_NEAR(a.Atom_Value[3], std::stod(w[8]), 1e-4);
            for (int k = 0; k < 6; ++k) {
                const double want = std::stod(w[static_cast<std::size_t>(9 + k)]);
                EXPECT_NEAR(a.Atom_Value[static_cast<std::size_t>(12 + k)], want, 1e-5 * std::fabs(want) + 1e-9);
            }
            ++atoms_checked;
        }
        EXPECT_EQ(i, s.r.phase[0].Nat);
    }
    EXPECT_EQ(atoms_checked, 6);
}

// The CIF's species lose charges and digits; the SHELX wavelength is both
// wavelengths with ratio 1; titles after "COMM ".
TEST_F(StructureImport, TypesTitlesAndWavelength) {
    Structure_Import c = Read_Cif_Job(Data + "/fe_oxide.cif");
    ASSERT_TRUE(c) << c.error;
    engine::Engine_State& s = c.job->state;
    EXPECT_EQ(Phase_Atom(s, 1, 1).Typ, "Fe");  // Fe3+
    EXPECT_EQ(Phase_Atom(s, 1, 2).Typ, "O");   // O2-
    EXPECT_EQ(s.kept.header.Title, "COMM Hand-made iron oxide");
    EXPECT_EQ(s.r.phase[0].Phase_Name, "Hand-made iron oxide");
    Structure_Import x = Read_Shelx_Job(Data + "/fe_oxide.ins");
    ASSERT_TRUE(x) << x.error;
    const engine::Pattern_Control& p = x.job->state.r.pattern[0];
    EXPECT_FLOAT_EQ(p.Lambda1, 1.54056f);
    EXPECT_FLOAT_EQ(p.Lambda2, 1.54056f);
    EXPECT_FLOAT_EQ(p.Lambda_Weight[1], 1.0f);
    EXPECT_EQ(x.job->state.kept.header.Title, "COMM Hand-made iron oxide in P 1 21/c 1");
}

// An occupancy left unknown ("?" or ".") is a full site: the job's
// occupancy is then the site multiplicity over the general one of
// P 1 21/c 1 (4), 2/4 for Fe1 on the inversion centre and 4/4 for the
// oxygens in general positions (O2 is read as half occupied otherwise).
TEST_F(StructureImport, UnknownOccupancyIsAFullSite) {
    const std::string text = ::kestrel::ctlcraft::test::read_all(Data + "/fe_oxide.cif");
    const struct {
        const char* word;
        int atom;
        const char* line;
        double occupancy;
    } cases[] = {
        {"?", 1, "Fe1 Fe3+ 0.00000 0.00000 0.00000 1.0 0.0200", 0.5},
        {".", 1, "Fe1 Fe3+ 0.00000 0.00000 0.00000 1.0 0.0200", 0.5},
        {"?", 3, "O2  O    0.50000 0.25000 0.10000 0.5 0.0250(9)", 1.0},
        {".", 3, "O2  O    0.50000 0.25000 0.10000 0.5 0.0250(9)", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " with occupancy " + c.word);
        std::string edited = text;
        std::string line = c.line;
        const std::size_t occ = line.rfind(' ', line.rfind(' ') - 1) + 1;
        line.replace(occ, line.find(' ', occ) - occ, c.word);
        const std::size_t at = edited.find(c.line);
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, std::string(c.line).size(), line);
        std::ofstream("unknown.cif") << edited;
        Structure_Import r = Read_Cif_Job("unknown.cif");
        ASSERT_TRUE(r) << r.error;
        EXPECT_NEAR(Phase_Atom(r.job->state, 1, c.atom).Atom_Value[4], c.occupancy, 1e-6);
    }
}

// U to beta through B against cctbx's
// adptbx.u_star_as_beta(adptbx.u_cif_as_u_star(uctbx.unit_cell((5,6,7,90,100,90)),
// (0.01,0.02,0.03,0.001,0.002,0.003))): the betas are 2 pi^2 U a*_i a*_j,
// about 79 times what Convert_B_Betas gives on U itself.
TEST_F(StructureImport, UToBetaThroughB) {
    const auto ref = reference();
    ASSERT_EQ(ref.count("ubeta"), 1u);
    const auto& w = ref.find("ubeta")->second;
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({5, 6, 7}, {90, 100, 90}, cell);
    const crystal::Tensor6 u{0.01f, 0.02f, 0.03f, 0.001f, 0.002f, 0.003f};
    const crystal::Tensor6 beta = crystal::Convert_B_Betas(crystal::Convert_U_B(u), cell);
    const crystal::Tensor6 wrong = crystal::Convert_B_Betas(u, cell);
    for (int k = 0; k < 6; ++k) {
        const double want = std::stod(w[static_cast<std::size_t>(2 + k)]);
        EXPECT_NEAR(beta[static_cast<std::size_t>(k)], want, 1e-5 * want) << k;
        // 8 pi^2 = 78.9568352 (adptbx.u_as_b(1)).
        EXPECT_NEAR(want / wrong[static_cast<std::size_t>(k)], 78.9568352, 1e-3) << k;
    }
}

// Each LATT code with SYMM -x,y+1/2,-z+1/2 gives the group cctbx's SHELX
// parser builds (every operator compared).
TEST_F(StructureImport, LattCodesGiveCctbxGroups) {
    const auto ref = reference();
    int rows = 0;
    for (auto [it, e] = ref.equal_range("latt"); it != e; ++it) {
        const auto& w = it->second;
        SCOPED_TRACE("LATT " + w[1]);
        const std::vector<std::string> lines = {"TITL t", "CELL 1.0 5 6 7 90 100 90", "LATT " + w[1],
                                                "SYMM -X,Y+1/2,-Z+1/2", "SFAC C", "C1 1 0.1 0.2 0.3 11.0 0.01"};
        crystal::Crystal_Cell cell;
        symmetry::Space_Group_Data g;
        crystal::Atom_List atoms;
        formats::Clear_Format_Error();
        formats::Read_Structure_Shx(lines, static_cast<int>(lines.size()), cell, g, atoms);
        ASSERT_FALSE(formats::Format_Error_Flag()) << formats::Format_Error_Message();
        EXPECT_EQ(g.General_Multiplicity, std::stoi(w[3]));
        EXPECT_EQ(operator_keys(g), w[4]);
        ++rows;
    }
    EXPECT_EQ(rows, 14);
}

// gni: the title, cell and symbol; x, y, z then Biso (1.0 absent) and Occ
// (1.0 absent); a line with two numbers passed over.
TEST_F(StructureImport, GniAtomRules) {
    Structure_Import r = Read_Gni_Job(Data + "/fe_oxide.gni");
    ASSERT_TRUE(r) << r.error;
    engine::Engine_State& s = r.job->state;
    EXPECT_EQ(s.kept.header.Title, "COMM Hand-made iron oxide (gni)");
    EXPECT_EQ(s.r.phase[0].Space_Group_Symbol, "P 1 21/c 1");
    EXPECT_FLOAT_EQ(s.r.phase_pattern[0][0].Cell_Parameters[4], 100.0f);
    ASSERT_EQ(s.r.phase[0].Nat, 3);
    struct Row { const char* label; const char* typ; float x, biso, occ; };
    const Row rows[] = {{"Fe1", "Fe", 0.0f, 0.79f, 0.5f}, {"O1", "O", 0.21f, 1.0f, 1.0f}, {"O3", "O", 0.5f, 1.97f, 1.0f}};
    for (int i = 1; i <= 3; ++i) {
        const Row& w = rows[i - 1];
        const engine::Atom_Entry& a = Phase_Atom(s, 1, i);
        EXPECT_EQ(a.Atom, w.label);
        EXPECT_EQ(a.Typ, w.typ);
        EXPECT_FLOAT_EQ(a.Atom_Value[0], w.x);
        EXPECT_FLOAT_EQ(a.Atom_Value[3], w.biso);
        EXPECT_FLOAT_EQ(a.Atom_Value[4], w.occ);
        EXPECT_EQ(a.N_t, 0);
    }
}

// A riding hydrogen takes 1.5 times the Uiso of the atom before it; one
// with nothing to ride on keeps a negative U and gets Biso 1.0.
TEST_F(StructureImport, RidingAtoms) {
    Structure_Import r = Read_Shelx_Job(Data + "/riding.ins");
    ASSERT_TRUE(r) << r.error;
    engine::Engine_State& s = r.job->state;
    ASSERT_EQ(s.r.phase[0].Nat, 3);
    EXPECT_FLOAT_EQ(Phase_Atom(s, 1, 1).Atom_Value[3], 1.0f);
    // 8 pi^2 x 0.02 = 1.5791367.
    EXPECT_NEAR(Phase_Atom(s, 1, 2).Atom_Value[3], 1.5791367, 1e-5);
    // 8 pi^2 x 1.5 x 0.02 = 2.3687051.
    EXPECT_NEAR(Phase_Atom(s, 1, 3).Atom_Value[3], 2.3687051, 1e-5);
    EXPECT_FLOAT_EQ(Shelx_Biso(-0.01f), 1.0f);
}

// Missing and malformed files: a box naming the file (and the line), the
// editor's job and code as they were.
TEST_F(StructureImport, FailuresKeepTheJob) {
    std::ofstream("empty.cif").close();
    dir_.copy("broken_cell.cif", "broken.cif");
    dir_.copy("bad_sfac.ins", "bad.ins");
    dir_.copy("bad_cell.gni", "bad.gni");
    // fe_oxide.ins with one word of an atom that does not read: FE1 on
    // lines 9 and 10, O1 on line 11; a riding atom added on line 13.
    std::ifstream in(Data + "/fe_oxide.ins");
    const std::string fe_oxide((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto spoiled = [&](const std::string& code, const std::string& from, const std::string& to) {
        std::string text = fe_oxide;
        EXPECT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
        std::ofstream(fs::path(dir_.path()) / (code + ".ins")) << text;
    };
    spoiled("y", "0.00000 0.00000 0.00000 10.50000", "0.00000 1.0x 0.00000 10.50000");
    spoiled("word", "O1   2 0.21000", "O1   2 abc 0.21000");
    spoiled("quotes", "0.03000 0.00300", "0.03000 ''");
    spoiled("hex", "0.21000 0.13000", "0x10 0.13000");
    spoiled("riding", "HKLF 4", "O3   2 0.10000 0.20000 0.30000 abc -1.2\nHKLF 4");
    // Instructions and SFAC numbers that do not read: each refused with its
    // line, never taken as a default (P -1, free variables 1, a dropped atom).
    spoiled("sfacx", "FE1  1 0.00000", "FE1  1.0x 0.00000");
    spoiled("latte", "LATT 1", "LATT E");
    spoiled("latt9", "LATT 1", "LATT 9");
    spoiled("fvarl", "FVAR 1.00000", "FVAR 0.5l234 0.61000");
    spoiled("symmx", "SYMM -X, Y+1/2, -Z+1/2", "SYMM -X, Y+1/2x, -Z+1/2");
    spoiled("symm2", "SYMM -X, Y+1/2, -Z+1/2", "SYMM -X, Y+0.5.0, -Z+1/2");
    spoiled("cellx", "CELL 1.54056 5.0000", "CELL 1.54056 5.0000x");
    {
        std::ifstream g(Data + "/fe_oxide.gni");
        std::string gni((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
        gni.replace(gni.find("0.21 0.13 0.37"), 14, "0.21 0.1x 0.37");
        std::ofstream(fs::path(dir_.path()) / "word.gni") << gni;
    }
    {
        std::ifstream g(Data + "/fe_oxide.gni");
        std::string gni((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
        gni.replace(gni.find("cell 5.0 6.0 7.0 90.0 100.0 90.0"), 32, "cell 5.0 6.0 7.0 90.0 100.0 90.0x");
        std::ofstream(fs::path(dir_.path()) / "cellword.gni") << gni;
    }
    struct Case { const char* what; std::string code; int kind; std::vector<std::string> fragments; };
    const Case cases[] = {
        {"missing CIF", "nothing", 0, {"The required input file wasn't found: nothing.cif"}},
        {"empty CIF", "empty", 0, {"No lines could be read from empty.cif"}},
        {"unreadable cell", "broken", 0, {"broken.cif", "_cell_length_c", "7.2O57(3)", "(line 4)"}},
        {"missing SHELX", "nothing", 1, {"The required input file wasn't found: nothing.ins or nothing.res"}},
        {"SFAC out of range", "bad", 1, {"bad.ins", "Atom X1 on line 7: SFAC number 3 is not in 1 to 1"}},
        {"a coordinate 1.0x", "y", 1, {"y.ins", "Atom FE1 on line 9: the value ", "1.0x", " does not read"}},
        {"a word on the line", "word", 1, {"word.ins", "Atom O1 on line 11: the value ", "abc", " does not read"}},
        {"an empty U", "quotes", 1, {"quotes.ins", "Atom FE1 on line 9: the value ", "''", " does not read"}},
        {"a coordinate 0x10", "hex", 1, {"hex.ins", "Atom O1 on line 11: the value ", "0x10", " does not read"}},
        {"a riding atom's occupancy", "riding", 1, {"riding.ins", "Atom O3 on line 13: the value ", "abc", " does not read"}},
        // The box's text is a JSON string here: its quotes escaped, so the
        // fragments stop at them.
        {"an SFAC number 1.0x", "sfacx", 1, {"sfacx.ins", "Atom FE1 on line 9: the SFAC number ", "1.0x", " does not read as a whole number"}},
        {"LATT E", "latte", 1, {"latte.ins", "The LATT instruction on line 4: the value ", "E", " does not read"}},
        {"LATT 9", "latt9", 1, {"latt9.ins", "The LATT instruction on line 4: ", "9", " is no lattice code"}},
        {"FVAR 0.5l234", "fvarl", 1, {"fvarl.ins", "The FVAR instruction on line 8: the value ", "0.5l234", " does not read"}},
        {"SYMM Y+1/2x", "symmx", 1, {"symmx.ins", "The SYMM instruction on line 5: the operator ", "-X, Y+1/2x, -Z+1/2", " does not read"}},
        {"SYMM Y+0.5.0", "symm2", 1, {"symm2.ins", "The SYMM instruction on line 5: the operator ", "-X, Y+0.5.0, -Z+1/2", " does not read"}},
        {"CELL 5.0000x", "cellx", 1, {"cellx.ins", "The CELL instruction does not hold the wavelength and six cell parameters (CELL, line 2)"}},
        // A gni atom line whose word does not read: the atom would be dropped.
        {"a gni coordinate 0.1x", "word.gni", 2, {"word.gni", "the atom line 6 does not read"}},
        {"five cell numbers", "bad.gni", 2, {"Cannot read Cell parameters!", "bad.gni", "line 2", "six cell parameters"}},
        // Six cell words, the last one not a number: no cell of five.
        {"a gni cell word 90.0x", "cellword.gni", 2, {"Cannot read Cell parameters!", "cellword.gni", "line 3", "six cell parameters"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        load_kcl();
        const engine::Engine_State before = editor().job->state;
        bool done = true;
        if (c.kind == 2) {
            done = Import_Gni_File(c.code);
        } else {
            Set_Job_Code(c.code);
            done = c.kind == 0 ? Import_Cif_File() : Import_Shelx_File();
            Set_Job_Code("kcl");
        }
        EXPECT_FALSE(done);
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1u);
        for (const auto& f : c.fragments) EXPECT_NE(b[0].find(f), std::string::npos) << b[0] << " lacks " << f;
        EXPECT_TRUE(editor().job->state == before);
        EXPECT_EQ(Job_Code(), "kcl");
    }
}

// SHELX comments ("!" to the end of the line) and tabs are read as SHELX
// reads them; an atom line without its occupation factor and U takes
// SHELX's 11.0 (occupancy 1) and U 0.05, and the box after the import says
// so with the line.
TEST_F(StructureImport, ShelxCommentsTabsAndDefaults) {
    start();
    std::ofstream("notes.ins") << "TITL comments\nCELL 1.54056 5 6 7 90 100 90  ! cell\nLATT 1\t! centric\n"
                                  "SYMM -X, Y+1/2, -Z+1/2 ! 21\nSFAC FE O\nUNIT 4 12\nFVAR 1.00000\n"
                                  "FE1\t1\t0.00000\t0.00000\t0.00000\t11.00000\t0.01000 ! special\n"
                                  "O1   2 0.21000 0.13000 0.37000   ! general position\n"
                                  "O2   2 0.50000 0.25000 0.10000 10.50000\nHKLF 4\nEND\n";
    Set_Job_Code("notes");
    ASSERT_TRUE(Import_Shelx_File()) << (boxes().empty() ? "" : boxes()[0]);
    const engine::Engine_State& s = editor().job->state;
    ASSERT_EQ(s.r.phase[0].Nat, 3);
    EXPECT_EQ(s.r.phase[0].Space_Group_Symbol, "P 1 21/c 1");
    EXPECT_FLOAT_EQ(s.r.pattern[0].Lambda1, 1.54056f);
    // U 0.05 is B = 8 pi^2 x 0.05 = 3.9478418.
    EXPECT_NEAR(Phase_Atom(editor().job->state, 1, 2).Atom_Value[3], 3.9478418, 1e-5);
    EXPECT_NEAR(Phase_Atom(editor().job->state, 1, 3).Atom_Value[3], 3.9478418, 1e-5);
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    for (const char* said :
         {"Atom O1 on line 9: no occupation factor and no U given: SHELX's 11.0 (occupancy 1) and U 0.05 taken",
          "Atom O2 on line 10: no U given: SHELX's U 0.05 taken"})
        EXPECT_NE(b[0].find(said), std::string::npos) << b[0];
}

// A line that begins with a mistyped instruction is named with its file and
// line in the box after the import, which goes on; an instruction the import
// does not take stays silent. SYMM mistyped loses the 21 axis: P -1.
TEST_F(StructureImport, ShelxMistypedInstructionsAreNamed) {
    std::ifstream in(Data + "/fe_oxide.ins");
    const std::string fe_oxide((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        std::string from, to;
        int line;  // 0: no box
        std::string group;
    };
    const Case cases[] = {
        {"SYMM", "SQMM", 5, "P -1"},
        {"LATT", "LATX", 4, "P 1 21/c 1"},
        {"ZERR", "ZERX", 3, "P 1 21/c 1"},
        {"UNIT", "UNXT", 7, "P 1 21/c 1"},
        {"FVAR", "FVXR", 8, "P 1 21/c 1"},
        {"HKLF", "HKLX", 13, "P 1 21/c 1"},
        {"END", "EXD", 14, "P 1 21/c 1"},
        {"HKLF 4", "ACTA\nL.S. 4\nWGHT 0.1\nCONF\nBOND\nPLAN 5\nMORE -1\nFMAP 2\nSHEL 99 0.8\nOMIT 0 0 1\n"
                   "EQIV $1 -x,-y,-z\nDFIX 1.5 FE1 O1\nANIS\nAFIX 0\nHKLF 4", 0, "P 1 21/c 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        start();
        std::string text = fe_oxide;
        text.replace(text.find(c.from), c.from.size(), c.to);
        std::ofstream("typed.ins") << text;
        Set_Job_Code("typed");
        ASSERT_TRUE(Import_Shelx_File()) << (boxes().empty() ? "" : boxes()[0]);
        EXPECT_EQ(editor().job->state.r.phase[0].Space_Group_Symbol, c.group);
        EXPECT_EQ(editor().job->state.r.phase[0].Nat, 3);
        const auto b = boxes();
        if (c.line == 0) {
            EXPECT_TRUE(b.empty()) << b[0];
            continue;
        }
        ASSERT_EQ(b.size(), 1u);
        // The box's text is a JSON string here: the fragments stop at its quotes.
        for (const std::string& f : std::vector<std::string>{"typed.ins: Line " + std::to_string(c.line) + ": ", c.to, " is no SHELX instruction"})
            EXPECT_NE(b[0].find(f), std::string::npos) << b[0] << " lacks " << f;
    }
}

// The instruction file goes before the result file of the same name.
TEST_F(StructureImport, InstructionFileFirst) {
    start();
    dir_.copy("fe_oxide.ins", "pair.ins");
    std::ofstream("pair.res") << "TITL the result file\nCELL 1 4 4 4 90 90 90\nLATT -1\nSFAC C\nC1 1 0 0 0 11 0.01\n";
    Set_Job_Code("pair");
    ASSERT_TRUE(Import_Shelx_File());
    EXPECT_EQ(editor().job->state.kept.header.Title, "COMM Hand-made iron oxide in P 1 21/c 1");
    EXPECT_EQ(Job_Code(), "pair");
    EXPECT_TRUE(editor().job_open);
}

// The imported job saved by the editor and read back by the engine's
// reader: the same cell, group, atoms and kinds.
TEST_F(StructureImport, SavedJobReadsBack) {
    for (const std::string name : {"fe_oxide.cif", "fe_oxide.ins", "fe_oxide.gni"}) {
        SCOPED_TRACE(name);
        start();
        dir_.copy(name, "x_" + name);
        const std::string code = "x_" + name.substr(0, name.find('.')) + "_" + name.substr(name.find('.') + 1);
        fs::rename("x_" + name, code + name.substr(name.find('.')));
        bool done = false;
        if (name.ends_with(".gni")) {
            done = Import_Gni_File(code + ".gni");
        } else {
            Set_Job_Code(code);
            done = name.ends_with(".cif") ? Import_Cif_File() : Import_Shelx_File();
        }
        ASSERT_TRUE(done) << (boxes().empty() ? "" : boxes()[0]);
        ASSERT_TRUE(Save_Pcr());
        EXPECT_TRUE(boxes().empty());
        const engine::Engine_State& held = editor().job->state;
        engine::Engine_Job back;
        ASSERT_TRUE(engine::Read_Editor_Job(back, code + ".pcr"));
        const engine::Engine_State& s = back.state;
        EXPECT_EQ(s.kept.header.NPATT, 1);
        EXPECT_EQ(s.r.run.Nph, 1);
        EXPECT_EQ(trimmed(s.r.phase[0].Space_Group_Symbol), held.r.phase[0].Space_Group_Symbol);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(s.r.phase_pattern[0][0].Cell_Parameters[static_cast<std::size_t>(k)],
                        held.r.phase_pattern[0][0].Cell_Parameters[static_cast<std::size_t>(k)], 1e-4);
        ASSERT_EQ(s.r.phase[0].Nat, held.r.phase[0].Nat);
        engine::Engine_State& hs = editor().job->state;
        engine::Engine_State& bs = back.state;
        for (int i = 1; i <= s.r.phase[0].Nat; ++i) {
            const engine::Atom_Entry& a = Phase_Atom(hs, 1, i);
            const engine::Atom_Entry& b = Phase_Atom(bs, 1, i);
            SCOPED_TRACE(a.Atom);
            EXPECT_EQ(trimmed(b.Atom), a.Atom);
            EXPECT_EQ(trimmed(b.Typ), a.Typ);
            EXPECT_EQ(b.N_t, a.N_t);
            for (int k : {0, 1, 2, 3, 4, 12, 13, 14, 15, 16, 17})
                EXPECT_NEAR(b.Atom_Value[static_cast<std::size_t>(k)], a.Atom_Value[static_cast<std::size_t>(k)],
                            2e-5 + 1e-4 * std::fabs(a.Atom_Value[static_cast<std::size_t>(k)]))
                    << "slot " << k + 1;
        }
    }
}

// The stem's control file exists: the first save asks; No writes nothing,
// Yes replaces it and the next save asks no more.
TEST_F(StructureImport, FirstSaveAsksBeforeReplacingTheStemFile) {
    start("box 2\nbox 1\n");
    dir_.copy("fe_oxide.cif", "fe.cif");
    std::ofstream("fe.pcr") << "an older job\n";
    Set_Job_Code("fe");
    ASSERT_TRUE(Import_Cif_File());
    EXPECT_FALSE(Save_Pcr());
    EXPECT_EQ(test::read_all("fe.pcr"), "an older job\n");
    ASSERT_TRUE(Save_Pcr());
    EXPECT_NE(test::read_all("fe.pcr"), "an older job\n");
    ASSERT_TRUE(Save_Pcr());
    const auto b = boxes();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0], "The file fe.pcr exists already.\\nReplace it with the imported job?");
    EXPECT_EQ(b[1], b[0]);
}

}  // namespace
