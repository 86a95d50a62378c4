// SPDX-License-Identifier: GPL-3.0-or-later
// The gni file of a phase with its distances and bond-valence sums: MgO
// with a six-character label and bond-valence ion names; anglesite, whose
// sums are cctbx's on the same bonds. The gni file reads
// back through lib/formats with the phase's cell, group and atoms (the label
// whole, apart from the species); the ".dis" listing holds the distance
// tables and the bond-valence sums that lib/crystal and lib/tables give on
// that structure; the restraints file and, with Rpa -1, the geometry CIF.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/restraints.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/tables/bv_config.hpp"
#include "kestrel/tables/bv_pairs.hpp"
#include "kestrel/tables/bv_sums.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

std::string read(const std::string& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void rock_salt(Engine_Job& job) {
    auto& st = job.state;
    Phase_Control& pc = st.r.phase[0];
    pc.Phase_Name = "MgO rock salt";
    pc.Space_Group_Symbol = "F m -3 m";
    pc.Nat = 2;
    pc.Jdi = 3;
    pc.Max_dst = 3.5f;
    pc.Max_Dst_Angles = 3.0f;
    pc.Tolerance = 20.0f;
    pc.BVS_Keyword = "BVS";
    pc.N_cations = 1;
    pc.N_anions = 1;
    pc.Cation_Names[0] = "MG+2";
    pc.Anion_Names[0] = "O-2";
    symmetry::Set_SpaceGroup("F m -3 m", st.kept.structure[0].Group);
    crystal::Crystal_Cell& cell = st.kept.structure[0].Cell;
    crystal::Build_Crystal_Cell({4.212f, 4.212f, 4.212f}, {90.0f, 90.0f, 90.0f}, cell, "A");
    cell.Lengths_Sigma = {0.002f, 0.002f, 0.002f};
    auto atom = [&](int i, const char* label, const char* typ, float x, int spc) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(i)];
        a.Atom = label;
        a.Typ = typ;
        a.Spc = spc;
        a.Atom_Value[0] = a.Atom_Value[1] = a.Atom_Value[2] = x;
        a.Atom_Value[3] = 1.0f;
        a.Atom_Value[4] = 1.0f / 48.0f;
    };
    atom(0, "Mg1abc", "MG", 0.0f, 1);
    atom(1, "O1", "O", 0.5f, 2);
}

TEST(GniDistances, ReadsBackAndListsTheLibrarysDistancesAndSums) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    Engine_Job job;
    rock_salt(job);
    job.state.r.run.Rpa = -1;
    Write_Gni_Distances(job, 1);
    const std::string gni = read("abc_1.gni");
    // The six-character label keeps its sixth character, the species stands apart.
    EXPECT_NE(gni.find("\nAtom Mg1abc MG+2   0.00000"), std::string::npos) << gni;
    EXPECT_NE(gni.find("\nCell   4.212(2) 4.212(2) 4.212(2) 90.00000 90.00000 90.00000\n"), std::string::npos) << gni;
    EXPECT_NE(gni.find("\nDISTANCE \nRESTRAINTS \nDMAX   3.5000  3.0000\nTOL   20.0000\n"), std::string::npos) << gni;

    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    core::File_Line_List lines;
    formats::Clear_Format_Error();
    formats::Read_Structure_File("abc_1.gni", cell, group, atoms, "GNI", std::nullopt, nullptr, &lines);
    ASSERT_FALSE(formats::Format_Error_Flag()) << formats::Format_Error_Message();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cell.Lengths[i], 4.212f, 1e-5f);
    EXPECT_EQ(group.Group_Number, 225);
    ASSERT_EQ(atoms.Num_Atoms, 2);
    // The species stands apart from a six-character label and reads back
    // (lib/formats keeps the first five characters of a label).
    EXPECT_EQ(atoms.Atoms[0].Scatt_Symbol, "MG+2");
    EXPECT_EQ(atoms.Atoms[1].Scatt_Symbol, "O-2 ");
    EXPECT_EQ(std::string(core::trim_right(atoms.Atoms[0].Label)), "Mg1ab");
    EXPECT_EQ(std::string(core::trim_right(atoms.Atoms[1].Label)), "O1");
    EXPECT_NEAR(atoms.Atoms[1].Coords[0], 0.5f, 1e-6f);

    // The library's answers on the structure read back, into files of the
    // test's own; the listing holds them line for line.
    ASSERT_EQ(core::unit_open(60, "mine.dis", core::Open_Status::Replace, core::Open_Action::Write), 0);
    crystal::Dist_Angle_Restraint_Lists(3.5f, 3.0f, cell, group, atoms, 60);
    tables::Atom_Config_List config;
    tables::Allocate_Atom_Config_List(atoms, config);
    for (int i = 0; i < 2; ++i) config.Atoms[static_cast<std::size_t>(i)] = atoms.Atoms[static_cast<std::size_t>(i)];
    tables::Clear_BVS_Error();
    tables::Species_From_Atom_List(config, group.General_Multiplicity, 20.0f);
    tables::Fill_BVS_Pair_Table(config);
    ASSERT_FALSE(tables::BVS_Error()) << tables::BVS_Error_Message();
    tables::Calc_BVS(config, 60, std::nullopt, std::nullopt, "mine");
    core::unit_close(60);
    const std::string mine = read("mine.dis"), dis = read("abc_1.dis");
    ASSERT_GT(mine.size(), 200u);
    EXPECT_NE(dis.find(mine), std::string::npos) << dis;
    // Mg-O at a/2 = 2.106 A.
    EXPECT_NE(dis.find("2.1060"), std::string::npos);
    EXPECT_NE(dis.find(" => PARVAL (Numfile/Temperature):         1     0.000"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("LTC_Restraints_1.tpcr"));
    EXPECT_TRUE(std::filesystem::exists("abc_1_dis.cif"));
    EXPECT_NE(read("abc_1_dis.cif").find("_geom_bond"), std::string::npos);
}

// The starting structure of examples/kesref/pbso4.pcr as a bond-valence phase
// (distances to 3.2 A, angles to 2.0 A, Tolerance 20 %; PB+2, S+6, O-2).
void anglesite(Engine_Job& job) {
    auto& st = job.state;
    Phase_Control& pc = st.r.phase[0];
    pc.Phase_Name = "pbso4";
    pc.Space_Group_Symbol = "P n m a";
    pc.Nat = 5;
    pc.Jdi = 3;
    pc.Max_dst = 3.2f;
    pc.Max_Dst_Angles = 2.0f;
    pc.Tolerance = 20.0f;
    pc.BVS_Keyword = "BVS";
    pc.N_cations = 2;
    pc.N_anions = 1;
    pc.Cation_Names[0] = "PB+2";
    pc.Cation_Names[1] = "S+6";
    pc.Anion_Names[0] = "O-2";
    symmetry::Set_SpaceGroup("P n m a", st.kept.structure[0].Group);
    crystal::Build_Crystal_Cell({8.485f, 5.397f, 6.964f}, {90.0f, 90.0f, 90.0f}, st.kept.structure[0].Cell, "A");
    const struct {
        const char *label, *typ;
        float x, y, z, b, occ;
        int spc;
    } atoms[] = {{"Pb", "PB", 0.186f, 0.25f, 0.17f, 1.5f, 0.5f, 1},
                 {"S", "S", 0.068f, 0.25f, 0.68f, 0.6f, 0.5f, 2},
                 {"O1", "O", 0.908f, 0.25f, 0.595f, 1.5f, 0.5f, 3},
                 {"O2", "O", 0.194f, 0.25f, 0.543f, 1.4f, 0.5f, 3},
                 {"O3", "O", 0.084f, 0.03f, 0.806f, 1.3f, 1.0f, 3}};
    for (int i = 0; i < 5; ++i) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(i)];
        a.Atom = atoms[i].label;
        a.Typ = atoms[i].typ;
        a.Spc = atoms[i].spc;
        a.Atom_Value[0] = atoms[i].x;
        a.Atom_Value[1] = atoms[i].y;
        a.Atom_Value[2] = atoms[i].z;
        a.Atom_Value[3] = atoms[i].b;
        a.Atom_Value[4] = atoms[i].occ;
    }
}

// cctbx's bond-valence sums of the same structure, label and sum per site:
// engine/tests/data/pbso4_bvs_cctbx.txt, written by
// /usr/bin/python3 tools/tables/bv_sums_cctbx.py.
std::vector<std::pair<std::string, double>> cctbx_sums() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/pbso4_bvs_cctbx.txt");
    std::vector<std::pair<std::string, double>> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ss(line);
        std::string key, label, element;
        int charge = 0, mult = 0, bonds = 0;
        double x = 0, y = 0, z = 0, bvs = 0;
        if (ss >> key && key == "site" && ss >> label >> element >> charge >> x >> y >> z >> mult >> bonds >> bvs)
            out.emplace_back(label, bvs);
    }
    return out;
}

// The sums of a ".dis" listing (atom by atom, "Sums:" lines) and of its
// "_sum.bvs" summary (the number before the last parenthesis of an atom's line).
std::vector<double> listed_sums(const std::string& dis) {
    std::vector<double> out;
    std::istringstream in(dis);
    const std::string head = "                                         Sums: ";
    for (std::string l; std::getline(in, l);)
        if (l.rfind(head, 0) == 0) out.push_back(std::stod(l.substr(head.size(), 8)));
    return out;
}
double summary_sum(const std::string& bvs, const std::string& label) {
    std::istringstream in(bvs);
    for (std::string l; std::getline(in, l);) {
        std::istringstream w(l);
        std::string first;
        const std::size_t paren = l.rfind('(');
        if (w >> first && first == label && paren != std::string::npos && paren >= 12)
            return std::stod(l.substr(paren - 12, 12));
    }
    ADD_FAILURE() << "no summary line for " << label << "\n" << bvs;
    return 0.0;
}

// The listing's sums are those of cctbx on the same bonds (the pair table of
// d0 and B0, not the Morse parameters, feeds them), with the pair lines'
// d0 and B0 of the table and the old GII from the same sums by hand.
TEST(GniDistances, BondValenceSumsOfAnglesiteAreCctbxs) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "pbso4";
    Engine_Job job;
    anglesite(job);
    Write_Gni_Distances(job, 1);
    const std::string dis = read("pbso4_1.dis"), bvs = read("pbso4_1_sum.bvs");
    const auto expected = cctbx_sums();
    ASSERT_EQ(expected.size(), 5u);
    const std::vector<double> sums = listed_sums(dis);
    ASSERT_EQ(sums.size(), 5u) << dis;
    double squares = 0.0;
    const int valence[5] = {2, 6, 2, 2, 2};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(sums[i], expected[i].second, 6e-4) << expected[i].first;
        EXPECT_NEAR(summary_sum(bvs, expected[i].first), expected[i].second, 6e-4) << expected[i].first;
        squares += (expected[i].second - valence[i]) * (expected[i].second - valence[i]);
    }
    // PB+2 with O-2: d0 1.963, B0 0.49 (entry 17); S+6 with O-2: 1.624, 0.37 (entry 1).
    EXPECT_NE(dis.find("PB+2 with type  3: O-2  d0= 1.963    B0= 0.490"), std::string::npos) << dis;
    EXPECT_NE(dis.find("S+6  with type  3: O-2  d0= 1.624    B0= 0.370"), std::string::npos) << dis;
    // GII = 100 sqrt(sum (V - |q|)^2 / 5), from cctbx's sums.
    const double gii = 100.0 * std::sqrt(squares / 5.0);
    const std::string head = " =>  Old Global Instability Index (  GII=SQRT{SUM{|BVS-abs(q)|^2}/Num_Atoms} ) =";
    const std::size_t at = dis.find(head);
    ASSERT_NE(at, std::string::npos) << dis;
    EXPECT_NEAR(std::stod(dis.substr(at + head.size(), 7)), gii, 0.011);
}

// The geometry CIF (Rpa -1) is a CIF: by the CIF 1.1 syntax every data item
// and loop stands in a data block, opened by a "data_" line, so the file's
// first line that is no blank or comment is that line. With Jdi 4 the block
// stands alone (no geometry is listed), never an empty file; a file that
// cannot be opened (a directory holds its name) is said in the listing.
TEST(GniDistances, TheGeometryCifIsADataBlock) {
    struct Case {
        int jdi;
        bool blocked;
        bool geometry;
    };
    for (const Case c : {Case{3, false, true}, Case{4, false, false}, Case{3, true, false}}) {
        Scratch_Dir dir;
        Stop_Capture cap;
        engine_session().files.Control_Code = "abc";
        if (c.blocked) std::filesystem::create_directory("abc_1_dis.cif");
        ASSERT_EQ(core::unit_open(Listing_Unit, "abc.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
        Engine_Job job;
        rock_salt(job);
        job.state.r.run.Rpa = -1;
        job.state.r.phase[0].Jdi = c.jdi;
        Write_Gni_Distances(job, 1);
        core::unit_close(Listing_Unit);
        const std::string out = read("abc.out");
        if (c.blocked) {
            EXPECT_NE(out.find(" => Error opening the file: abc_1_dis.cif, no geometry CIF is written"), std::string::npos)
                << out;
            continue;
        }
        EXPECT_EQ(out.find("abc_1_dis.cif"), std::string::npos) << out;
        std::istringstream cif(read("abc_1_dis.cif"));
        std::string line, first;
        while (first.empty() && std::getline(cif, line))
            if (const std::string t(core::trim(line)); !t.empty() && t[0] != '#') first = t;
        EXPECT_EQ(first, "data_abc_1") << "Jdi " << c.jdi;
        EXPECT_EQ(read("abc_1_dis.cif").find("_geom_bond") != std::string::npos, c.geometry) << "Jdi " << c.jdi;
    }
}

TEST(GniDistances, WithoutDistanceListingAndWithUnknownGroup) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    {
        Engine_Job job;
        rock_salt(job);
        job.state.r.phase[0].Jdi = 4;
        Write_Gni_Distances(job, 1);
        const std::string gni = read("abc_1.gni");
        EXPECT_EQ(gni.find("DISTANCE"), std::string::npos);
        EXPECT_EQ(gni.find("RESTRAINTS"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists("LTC_Restraints_1.tpcr"));
        EXPECT_FALSE(std::filesystem::exists("abc_1_dis.cif"));
        // The bond-valence sums still run.
        EXPECT_NE(read("abc_1.dis").find("MG+2"), std::string::npos);
    }
    {
        Engine_Job job;
        rock_salt(job);
        job.state.kept.structure[0].Group.HM_Symbol = "unknown";
        std::filesystem::remove("abc_1.dis");
        Write_Gni_Distances(job, 1);
        const std::string gni = read("abc_1.gni");
        EXPECT_NE(gni.find("!\n Space group unknown! Calculation impossible!\n"
                           " In a future release the user-given symmetry operators will be used\n"),
                  std::string::npos);
        EXPECT_EQ(gni.find("Atom"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists("abc_1.dis"));
    }
    EXPECT_NEAR(core::Math_Epsilon(), 1.0e-5f, 1e-12f);
}

}  // namespace
}  // namespace kestrel::engine
