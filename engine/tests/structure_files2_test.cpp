// SPDX-License-Identifier: GPL-3.0-or-later
// The structure files of a refined job: the structure CIF, the powder CIF,
// the SHELX instruction file and the atom coordinate file of the simulated
// PbSO4-like refinement (tests/data/refine/pbso4). The example outputs in
// tests/data/structure_files2 were read by gemmi and iotbx
// (tools/engine/structure_files2/check_structure_files.py, which also wrote
// what those programs parsed from them into peer_values.txt); the files the
// job writes must equal them byte for byte, so that verdict holds for them.
// The atom file is checked against cctbx's expand_to_p1 of the structure
// the CIF holds; the faults of the writers are checked on altered states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/structure_files2.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/structure_factors/species.hpp"

namespace kestrel::engine {
namespace {

using namespace test;
namespace fs = std::filesystem;

std::string example(const std::string& name) {
    std::ifstream in(fs::path(KESTREL_ENGINE_TEST_DATA) / "structure_files2" / name, std::ios::binary);
    EXPECT_TRUE(in) << "missing example " << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream s(line);
    std::vector<std::string> w;
    for (std::string t; s >> t;) w.push_back(t);
    return w;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

// Every loop of a CIF text has at least one row of values.
void expect_loops_have_rows(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (words(lines[i]).empty() || words(lines[i])[0] != "loop_") continue;
        std::size_t j = i + 1;
        // Its tags, then blank and comment lines, then the first row.
        while (j < lines.size() && !words(lines[j]).empty() && words(lines[j])[0][0] == '_') ++j;
        while (j < lines.size() && (words(lines[j]).empty() || words(lines[j])[0][0] == '#')) ++j;
        ASSERT_LT(j, lines.size());
        const auto w = words(lines[j]);
        EXPECT_FALSE(w[0] == "loop_" || w[0][0] == '_' || w[0].rfind("data_", 0) == 0)
            << "loop at line " << i + 1 << " has no values";
    }
}

// The control file of the fixture with the CIF and VESTA output (Rpa -1),
// and the SHELX file (Fou 2).
std::string control_file(const std::string& base) {
    std::string t = refine_fixture(base);
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t p = t.find(from);
        ASSERT_NE(p, std::string::npos) << from;
        t.replace(p, from.size(), to);
    };
    replace("   0   0   0   0   0   0   0   0   0   0  10   0   0   0   0   0   0",
            "   0   0   0   0   0   0   0   0   0   0  10  -1   0   0   2   0   0");
    return t;
}

struct Refined {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::unique_ptr<Engine_Job> job;
    explicit Refined(const std::string& base = "pbso4") {
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
        dir.write("job.pcr", control_file(base + ".pcr"));
        dir.write("data.dat", refine_fixture(base + ".dat"));
        dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
        job = std::make_unique<Engine_Job>();
        job->Calculation_Threads = 2;
        try {
            Run_Pcr_Job(*job, 0);
        } catch (...) {
            std::string said;
            for (const auto& l : cap.lines) said += l + "\n";
            ADD_FAILURE() << "the job stopped:\n" << said << dir.read("job.out").substr(0, 3000);
            throw;
        }
        // The complete atom file of the refined phase (Jdi 2).
        job->state.r.phase[0].Jdi = 2;
        Write_Atm_File(*job, 1, 0);
        // KESTREL_WRITE_EXAMPLES names a directory that receives the files
        // (how the committed examples were made).
        if (const char* to = std::getenv("KESTREL_WRITE_EXAMPLES")) {
            if (base == "pbso4")
                for (const char* f : {"job.cif", "data_prof.cif", "job.ins", "job1.atm"})
                    fs::copy_file(dir.path() / f, fs::path(to) / f, fs::copy_options::overwrite_existing);
            else
                fs::copy_file(dir.path() / "job.cif", fs::path(to) / (base + ".cif"),
                              fs::copy_options::overwrite_existing);
        }
    }
};

TEST(StructureFiles, RefinedJobWritesTheFilesThePeersRead) {
    Refined r;
    ASSERT_EQ(r.job->state.r.cycle.Abort, 0);
    for (const char* f : {"job.cif", "data_prof.cif", "job.ins", "job1.atm"}) {
        const std::string got = r.dir.read(f);
        ASSERT_FALSE(got.empty()) << f;
        EXPECT_EQ(got, example(f)) << f;
        if (std::string(f).find(".cif") != std::string::npos) expect_loops_have_rows(lines_of(got));
        // Every file is complete under its own name: no temporary is left.
        for (const auto& e : fs::directory_iterator(r.dir.path()))
            EXPECT_EQ(e.path().filename().string().find(std::string(f) + "."), std::string::npos) << e.path();
    }
}

// The two-phase job: one block per phase, "rock salt" named without its
// blank; gemmi read both blocks' cells and sites (peer_values.txt), and
// each species' atom-type row stands in the first block that holds it.
TEST(StructureFiles, TwoPhaseJobWritesOneReadableBlockPerPhase) {
    Refined r("mixture");
    ASSERT_EQ(r.job->state.r.cycle.Abort, 0);
    const std::string got = r.dir.read("job.cif");
    EXPECT_EQ(got, example("mixture.cif"));
    const auto lines = lines_of(got);
    expect_loops_have_rows(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "data_silicon_1"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "data_rock_salt_2"), 1);
    std::vector<std::string> mixture;
    for (const std::string& l : lines_of(example("peer_values.txt")))
        if (l.rfind("mixture ", 0) == 0) mixture.push_back(l);
    const auto& st = r.job->state;
    ASSERT_EQ(mixture.size(), 3u);
    const char* blocks[3] = {"silicon_1", "rock_salt_2", "rock_salt_2"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto w = words(mixture[i]);
        ASSERT_EQ(w.size(), 9u) << mixture[i];
        EXPECT_EQ(w[1], blocks[i]);
        const Atom_Entry& a = st.r.atoms[i];
        EXPECT_EQ(w[2], a.Atom.substr(0, a.Atom.find(' ')));
        const auto& cp = st.r.phase_pattern[0][i == 0 ? 0 : 1].Cell_Parameters;
        EXPECT_NEAR(std::stod(w[3]), cp[0], 5e-5);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(std::stod(w[4 + k]), a.Atom_Value[k], 6e-5);
        EXPECT_NEAR(std::stod(w[7]), a.Atom_Value[3] / 78.95683520871486, 6e-5);
        EXPECT_NEAR(std::stod(w[8]), 1.0, 1e-4);
    }
}

// What gemmi and cctbx parsed from the examples (peer_values.txt): the CIF
// cell and sites equal the refined state to the digits written, the SHELX
// atoms the same sites, the atom file cctbx's expansion.
TEST(StructureFiles, PeerValuesAgreeWithTheRefinedState) {
    Refined r;
    const Engine_State& st = r.job->state;
    std::map<std::string, std::vector<std::vector<std::string>>> peer;
    for (const std::string& l : lines_of(example("peer_values.txt"))) {
        if (l.empty() || l[0] == '#') continue;
        auto w = words(l);
        const std::string key = w[0];
        w.erase(w.begin());
        peer[key].push_back(w);
    }
    // Cell: gemmi's value equals the refined cell to the written digits.
    ASSERT_EQ(peer["cell"].size(), 1u);
    const auto& cp = st.r.phase_pattern[0][0].Cell_Parameters;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(std::stod(peer["cell"][0][static_cast<std::size_t>(k)]), cp[static_cast<std::size_t>(k)], 5e-5);
    EXPECT_EQ(peer["hm"][0], (std::vector<std::string>{"P", "n", "m", "a"}));
    EXPECT_EQ(peer["ops"][0][0], "8");
    // Sites of the CIF (gemmi) and of the SHELX file (cctbx): the refined
    // coordinates and U = B / 8 pi^2.
    for (const char* kind : {"site", "shelx_site"}) {
        const auto& sites = peer[kind];
        ASSERT_EQ(sites.size(), 5u) << kind;
        for (std::size_t i = 0; i < sites.size(); ++i) {
            const Atom_Entry& a = st.r.atoms[i];
            std::string label = a.Atom.substr(0, a.Atom.find(' '));
            // SHELX names are read in upper case.
            if (std::string(kind) == "shelx_site")
                for (char& ch : label) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(sites[i][0], label) << kind;
            for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(std::stod(sites[i][1 + k]), a.Atom_Value[k], 6e-5) << kind;
            EXPECT_NEAR(std::stod(sites[i][4]), a.Atom_Value[3] / 78.95683520871486, 6e-5) << kind;
            // Atom 1 sets the scale of the occupancies: every site is full.
            EXPECT_NEAR(std::stod(sites[i][5]), 1.0, 1e-4) << kind;
        }
    }
    EXPECT_EQ(peer["points"][0][0], peer["points"][0][1]);  // loop rows = _pd_proc_number_of_points
    // The atom file: cctbx expand_to_p1(sites_mod_positive) of the CIF's
    // structure, the same positions in any order (modulo 1, 2e-4).
    std::vector<std::array<double, 3>> atm;
    for (const std::string& l : lines_of(r.dir.read("job1.atm"))) {
        const auto w = words(l);
        if (w.size() == 4 && w[0].find('_') != std::string::npos)
            atm.push_back({std::stod(w[1]), std::stod(w[2]), std::stod(w[3])});
    }
    const auto& p1 = peer["p1"];
    ASSERT_EQ(atm.size(), p1.size());
    for (const auto& q : p1) {
        const std::array<double, 3> v{std::stod(q[1]), std::stod(q[2]), std::stod(q[3])};
        const bool found = std::any_of(atm.begin(), atm.end(), [&](const auto& x) {
            for (std::size_t k = 0; k < 3; ++k) {
                const double d = x[k] - v[k];
                if (std::fabs(d - std::round(d)) > 2e-4) return false;
            }
            return true;
        });
        EXPECT_TRUE(found) << q[0] << " " << q[1] << " " << q[2] << " " << q[3];
    }
}

// The data block names of the phases: blanks become "_", the phase number
// follows, a blank name still names its block, equal names stay apart.
TEST(StructureFiles, PhaseBlockNamesAreValidAndUnique) {
    Refined r;
    Engine_State& st = r.job->state;
    const std::string saved = st.r.phase[0].Phase_Name;
    struct Case {
        std::string name, block;
    };
    for (const Case& c : {Case{"Fe2O3 hematite", "data_Fe2O3_hematite_1"}, Case{"", "data_phase_1"},
                          Case{"   ", "data_phase_1"},
                          Case{"a name longer than thirty characters", "data_a_name_longer_than_thirty_char_1"}}) {
        st.r.phase[0].Phase_Name = c.name;
        const auto lines = Structure_Cif_Lines(*r.job, 1);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.block), lines.end()) << c.name;
    }
    // Two phases of one name, the second of the same atoms: its species
    // were listed by the first block, so it has no atom-type loop, and no
    // loop of the file is left without values; then a second phase with
    // no atoms has no atom-site loop.
    st.r.phase[0].Phase_Name = "same";
    st.r.phase[1] = st.r.phase[0];
    st.kept.structure[1] = st.kept.structure[0];
    st.r.phase_pattern[0][1] = st.r.phase_pattern[0][0];
    for (int i = 0; i < 5; ++i) st.r.atoms[static_cast<std::size_t>(5 + i)] = st.r.atoms[static_cast<std::size_t>(i)];
    st.r.run.Nph = 2;
    for (int nat : {5, 0}) {
        st.r.phase[1].Nat = nat;
        const auto lines = Structure_Cif_Lines(*r.job, 1);
        std::vector<std::string> blocks;
        for (const auto& l : lines)
            if (l.rfind("data_", 0) == 0) blocks.push_back(l);
        EXPECT_EQ(blocks, (std::vector<std::string>{"data_same_1", "data_same_2"}));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "    _atom_type_symbol               "), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "    _atom_site_label"), nat == 5 ? 2 : 1);
        expect_loops_have_rows(lines);
    }
    st.r.run.Nph = 1;
    st.r.phase[1] = Phase_Control{};
    st.r.phase[0].Phase_Name = saved;
}

// A synchrotron pattern leaves the radiation type "?" with no open quote;
// an atom kind without displacement parameters, and a phase whose first
// site has no occupancy, keep every row of the atom loop at its 8 values.
// The title of the CIF is the job's title; the "COMM" that begins the
// title line of a job of several patterns is dropped, and only that: a
// title without it is written whole in a job of one or several patterns.
TEST(StructureFiles, CifTitleDropsOnlyALeadingComm) {
    Refined r;
    Engine_State& st = r.job->state;
    const int npatt = st.kept.header.NPATT;
    const std::string saved = st.kept.header.Title;
    const struct {
        int patterns;
        const char* title;
    } cases[] = {{1, "Anglesite at 300 K"}, {2, "Anglesite at 300 K"}, {1, "COMM Anglesite at 300 K"},
                 {2, "COMM Anglesite at 300 K"}, {2, "COMMAnglesite at 300 K"}};
    for (const auto& c : cases) {
        st.kept.header.NPATT = c.patterns;
        st.kept.header.Title = c.title;
        const auto lines = Structure_Cif_Lines(*r.job, 1);
        const auto at = std::find(lines.begin(), lines.end(), "_publ_section_title");
        ASSERT_NE(at, lines.end());
        ASSERT_NE(at + 1, lines.end());
        EXPECT_EQ(*(at + 1), "; 'Anglesite at 300 K'") << c.patterns << " " << c.title;
    }
    st.kept.header.NPATT = npatt;
    st.kept.header.Title = saved;
}

TEST(StructureFiles, RowsAndItemsStayWholeOnUnusualValues) {
    Refined r;
    Engine_State& st = r.job->state;
    Pattern_Control& pc = st.r.pattern[0];
    Phase_Pattern& pp = st.r.phase_pattern[0][0];
    const Pattern_Control saved_pc = pc;
    const Phase_Pattern saved_pp = pp;
    pc.Job = 0;
    pc.Ilo = 3;
    pp.Jtyp = 0;
    const int nt = st.r.atoms[1].N_t;
    st.r.atoms[1].N_t = 7;
    const float norm = st.r.phase[0].Occupancy_Normaliser;
    for (float f : {norm, 0.0f}) {
        st.r.phase[0].Occupancy_Normaliser = f;
        const auto lines = Structure_Cif_Lines(*r.job, 1);
        auto it = std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("_diffrn_radiation_type", 0) == 0; });
        ASSERT_NE(it, lines.end());
        EXPECT_EQ(std::count(it->begin(), it->end(), '\''), 0) << *it;
        EXPECT_EQ(words(*it)[1], "?");
        auto site = std::find(lines.begin(), lines.end(), "    _atom_site_type_symbol");
        ASSERT_NE(site, lines.end());
        for (int i = 0; i < 5; ++i) {
            const auto w = words(*(site + 1 + i));
            ASSERT_EQ(w.size(), 8u) << *(site + 1 + i);
            if (i == 1) {
                EXPECT_EQ(w[4], "?");
                EXPECT_EQ(w[6], ".");
            }
            if (f == 0.0f) EXPECT_EQ(w[5], "?");
        }
    }
    st.r.phase[0].Occupancy_Normaliser = norm;
    st.r.atoms[1].N_t = nt;
    pc = saved_pc;
    pp = saved_pp;
}

// The single-crystal style (Cry not 0) writes the crystal items and "?"
// statistics; a hexagonal Laue class repeats a's text for b and writes the
// angles without deviation even when a parameter number is given.
TEST(StructureFiles, SingleCrystalStyleAndHexagonalCell) {
    Refined r;
    Engine_State& st = r.job->state;
    st.r.run.Cry = 1;
    auto lines = Structure_Cif_Lines(*r.job, 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# 6. CRYSTAL DATA"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "_computing_data_reduction            'MERGIX (LTC-v.1)'"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "_refine_ls_R_I_factor                ?"), lines.end());
    expect_loops_have_rows(lines);
    st.r.run.Cry = 0;
    auto item = [](const std::vector<std::string>& ls, const std::string& name) {
        for (const auto& l : ls)
            if (l.rfind(name + " ", 0) == 0) return words(l).at(1);
        return std::string("missing");
    };
    lines = Structure_Cif_Lines(*r.job, 1);
    EXPECT_EQ(item(lines, "_cell_length_a"), "8.47994(10)");
    EXPECT_NE(item(lines, "_cell_length_b"), item(lines, "_cell_length_a"));
    st.r.phase[0].Laue = 10;
    st.r.phase_params[0].ref().Par_Number[0][5 + 5] = 1;  // gamma numbered: still no deviation
    lines = Structure_Cif_Lines(*r.job, 1);
    EXPECT_EQ(item(lines, "_cell_length_b"), item(lines, "_cell_length_a"));
    EXPECT_EQ(item(lines, "_cell_angle_gamma"), "90.00000");
}

// The SHELX file: HKLF just before END after every atom, the species
// number unsigned as on SFAC, labels cut to four characters with a
// warning, no division by a zero first occupancy, and UNIT counts rounded
// to the nearest whole number.
TEST(StructureFiles, ShelxFileReadsAtomsBeforeHklf) {
    Refined r;
    Engine_State& st = r.job->state;
    Atom_Entry& a0 = st.r.atoms[0];
    Atom_Entry& a2 = st.r.atoms[2];
    const Atom_Entry s0 = a0, s2 = a2;
    const int species = Species_Index(a2, 1, 0);
    Set_Species_Index(a2, 1, 0, -species);
    a2.Atom = "Oxygen";
    std::vector<std::string> warnings;
    auto lines = Shelx_Ins_Lines(*r.job, 1, &warnings);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "HKLF 3");
    EXPECT_EQ(lines.back(), "END  ");
    const auto fvar = std::find(lines.begin(), lines.end(), "FVAR  1.0");
    ASSERT_NE(fvar, lines.end());
    EXPECT_EQ(lines.end() - fvar, 1 + 5 + 2);  // FVAR, five atoms, HKLF, END
    const auto w = words(*(fvar + 3));
    EXPECT_EQ(w[0], "Oxyg");
    EXPECT_EQ(w[1], std::to_string(species));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Oxygen"), std::string::npos);
    // No occupancy of atom 1: the values as given, 10 + Occ.
    a0.Atom_Value[4] = 0.0f;
    warnings.clear();
    lines = Shelx_Ins_Lines(*r.job, 1, &warnings);
    const auto f2 = std::find(lines.begin(), lines.end(), "FVAR  1.0");
    ASSERT_NE(f2, lines.end());
    EXPECT_EQ(words(*(f2 + 1))[5], "10.00000");
    EXPECT_EQ(words(*(f2 + 5))[5], "11.00000");  // O3, Occ 1.0 in the control file
    EXPECT_EQ(warnings.size(), 2u);
    // A refined Pb occupancy of 0.4999 on the 4c site of Pnma: 2 (centric)
    // x 4 operators x 0.4999 = 3.9992 Pb in the cell, which is 4, not 3.
    a0 = s0;
    a0.Atom_Value[4] = 0.4999f;
    lines = Shelx_Ins_Lines(*r.job, 1, &warnings);
    const auto unit = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("UNIT"); });
    ASSERT_NE(unit, lines.end());
    EXPECT_EQ(words(*unit)[1], "4") << *unit;
    a0 = s0;
    a2 = s2;
}

// The atom file: a coordinate just below a whole number ends in [0, 1) and
// is not listed twice; an atom on the mirror of Pnma gives 4 positions, a
// general one 8 (Jdi 2 adds the inversion images).
TEST(StructureFiles, AtomFileReducesCoordinatesNearWholeNumbers) {
    Refined r;
    Engine_State& st = r.job->state;
    Atom_Entry& a = st.r.atoms[4];
    const Atom_Entry saved = a;
    struct Case {
        float x, y, z;
        std::size_t count;
    };
    for (const Case& c : {Case{0.999995f, 0.03f, 0.806f, 8}, Case{0.9999999f, 0.25f, 0.5f, 4},
                          Case{-0.000004f, 0.03f, 0.999991f, 8}, Case{0.5f, 0.0f, 0.0f, 4}}) {
        a.Atom_Value[0] = c.x;
        a.Atom_Value[1] = c.y;
        a.Atom_Value[2] = c.z;
        const auto lines = Atm_File_Lines(*r.job, 1, 0);
        std::vector<std::array<double, 3>> pos;
        for (const auto& l : lines)
            if (l.rfind("O3_", 0) == 0) {
                const auto w = words(l);
                ASSERT_EQ(w.size(), 4u) << l;
                pos.push_back({std::stod(w[1]), std::stod(w[2]), std::stod(w[3])});
            }
        EXPECT_EQ(pos.size(), c.count) << c.x << " " << c.y << " " << c.z;
        for (const auto& p : pos)
            for (double v : p) {
                EXPECT_GE(v, 0.0);
                EXPECT_LE(v, 1.0);  // 0.999995 is written 1.00000 in F8.5
            }
    }
    a = saved;
}

// The powder CIF: the device-type item has its value; a time-of-flight or
// energy-dispersive pattern writes no range item without a value, and the
// energy of a row stays apart from its intensity.
TEST(StructureFiles, PowderCifItemsHaveValues) {
    Refined r;
    Engine_State& st = r.job->state;
    Pattern_Control& pc = st.r.pattern[0];
    const Pattern_Control saved = pc;
    for (int uni : {0, 1, 2}) {
        pc.Uni = uni;
        const auto lines = Powder_Cif_Lines(*r.job, 1);
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) {
                                   return words(l) == std::vector<std::string>{"_diffrn_measurement_device_type", "?"};
                               }),
                  lines.end());
        const auto start = std::find(lines.begin(), lines.end(), "#---- raw/calc data loop -----   ");
        const auto loop = std::find(start, lines.end(), "loop_");
        ASSERT_NE(loop, lines.end());
        for (auto it = start + 1; it != loop; ++it) {
            const auto w = words(*it);
            EXPECT_TRUE(w.empty() || w.size() == 2) << *it;
        }
        const auto count = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("_pd_proc_number_of_points", 0) == 0;
        });
        ASSERT_NE(count, lines.end());
        // The first point row: id, abscissa, observed, calculated, background.
        const auto row = loop + 7;
        const auto w = words(*row);
        ASSERT_EQ(w.size(), 5u) << *row;
        EXPECT_EQ(w[0], "1");
        if (uni == 2) {
            // (x - zero) * 1000 to four decimals: 15.000 degrees read as keV.
            const float zero = st.r.pattern_params[0].Glb_Value[0];
            EXPECT_NEAR(std::stod(w[1]), (r.job->arrays.TXV.data[0] - zero) * 1000.0, 1e-3);
        }
    }
    pc = saved;
}

}  // namespace
}  // namespace kestrel::engine
