// SPDX-License-Identifier: GPL-3.0-or-later
// The Z-matrix (type 4) rigid-body groups driver: the molecule record read
// from the atom table, the placed atoms (against cctbx fractionalize), the
// per-atom Cartesian and spherical values, the first-cycle listing, the
// record sizes across groups and jobs, and a reference outside its group.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/rigid/rigid_groups.hpp"

namespace kestrel::engine {
namespace {

using core::Vec3;
using test::Lines;

constexpr double deg = 0.017453292519943295;

// One atom of a group: label, type, (dist, angle, torsion) in angstroms
// and degrees, the references as written in columns 6-8.
struct Group_Atom {
    std::string label, type;
    double d, angle, torsion;
    std::array<float, 3> refs;
};

struct Group_Fixture {
    test::Stop_Capture capture;
    std::unique_ptr<Engine_Job> job = test::small_job(1);

    Group_Fixture() {
        crystal::Crystal_Cell c;
        crystal::Build_Crystal_Cell({7.12f, 8.31f, 9.74f}, {90.0f, 107.3f, 90.0f}, c, "A");
        job->state.kept.structure[0].Cell = c;
        job->state.r.run.Cry = 0;
    }
    Rigid_Group_Table& table() { return job->state.r.rigid; }
    Atom_Entry& atom(int global) { return job->state.r.atoms[static_cast<std::size_t>(global - 1)]; }

    // Writes a group at global atoms first.. with its orientation (degrees)
    // and origin, and enters it in the type 4 list of its phase.
    void add_group(int phase, int first, const std::vector<Group_Atom>& atoms, Vec3<float> angles, Vec3<float> origin) {
        for (std::size_t j = 0; j < atoms.size(); ++j) {
            Atom_Entry& a = atom(first + static_cast<int>(j));
            const Group_Atom& g = atoms[j];
            a.Atom = g.label;
            a.Typ = g.type;
            a.Atom_Value = {};
            a.Atom_Value[3] = 1.5f + static_cast<float>(j);  // B
            a.Atom_Value[4] = 0.5f;                          // Occ
            a.Atom_Value[8] = static_cast<float>(g.d);
            a.Atom_Value[9] = static_cast<float>(g.angle * deg);
            a.Atom_Value[10] = static_cast<float>(g.torsion * deg);
            if (j == 0) {
                a.Atom_Value[5] = 4.0f;  // P6: the group type
                a.Atom_Value[6] = static_cast<float>(angles[1] * deg);   // THETA
                a.Atom_Value[7] = static_cast<float>(angles[0] * deg);   // PHI
                a.Atom_Value[14] = static_cast<float>(angles[2] * deg);  // CHI
                for (int i = 0; i < 3; ++i) a.Atom_Value[static_cast<std::size_t>(11 + i)] = origin[static_cast<std::size_t>(i)];
            } else {
                for (int i = 0; i < 3; ++i) a.Atom_Value[static_cast<std::size_t>(5 + i)] = g.refs[static_cast<std::size_t>(i)];
            }
        }
        table().Type4.push_back({first, static_cast<int>(atoms.size())});
        ++table().Phase[static_cast<std::size_t>(phase - 1)].Type4_Count;
    }
    Vec3<float> xyz(int global) {
        const auto& v = atom(global).Atom_Value;
        return {v[0], v[1], v[2]};
    }
};

// The branched molecule of tools/engine/molecule_reference.py.
const std::vector<Group_Atom> branched{
    {"C1", "C", 0.0, 0.0, 0.0, {0, 0, 0}},          {"C2", "C", 1.40, 0.0, 0.0, {1, 0, 0}},
    {"H3", "H", 1.10, 109.47, 0.0, {1, 2, 0}},      {"H4", "H", 1.10, 109.47, 120.0, {1, 2, 3}},
    {"H5", "H", 1.10, 109.47, -120.0, {1, 2, 3}},   {"O6", "O", 1.20, 118.3, 61.5, {2, 1, 3}},
    {"O7", "O", 1.35, 121.7, -178.2, {2, 1, 6}},    {"H8", "H", 0.97, 104.5, 35.25, {7, 2, 1}},
};

TEST(ZmatrixGroups, PlacedAtomsMatchCctbxFractionalize) {
    // fractional.txt: centre + cctbx fractionalize(R x) in the monoclinic
    // cell, R = scipy Rotation.from_euler('ZYZ', [37.5, 63.2, -121.4]),
    // x the NeRF positions of the branched molecule.
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/molecule/fractional.txt");
    ASSERT_TRUE(in);
    std::vector<Vec3<double>> cart, frac;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("atoms", 0) != 0) continue;
        for (int k = 0; k < 8 && std::getline(in, line); ++k) {
            std::istringstream r(line);
            Vec3<double> x{}, f{};
            r >> x[0] >> x[1] >> x[2] >> f[0] >> f[1] >> f[2];
            cart.push_back(x);
            frac.push_back(f);
        }
    }
    ASSERT_EQ(frac.size(), 8u);
    Group_Fixture f;
    f.add_group(1, 3, branched, {37.5f, 63.2f, -121.4f}, {0.2134f, 0.4321f, 0.1111f});
    f.table().Stamp = 2;
    Rigid_Body_Groups(*f.job, 1);
    const auto r = crystal::Euler_Angles_Matrix(37.5f, 63.2f, -121.4f, "D");
    for (int j = 0; j < 8; ++j) {
        const Vec3<float> p = f.xyz(3 + j);
        const auto& sph = f.table().Atom_Spherical[static_cast<std::size_t>(2 + j)];
        const auto& rc = f.table().Atom_Cartesian[static_cast<std::size_t>(2 + j)];
        const std::size_t jj = static_cast<std::size_t>(j);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(p[i], frac[jj][i], 5e-6) << "atom " << j + 1;
        // Atom_Cartesian = R x; the spherical values are those of x itself.
        const Vec3<float> x{static_cast<float>(cart[jj][0]), static_cast<float>(cart[jj][1]), static_cast<float>(cart[jj][2])};
        const Vec3<float> rx = core::matrix_vector(r, x);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(rc[i], rx[i], 2e-5) << "atom " << j + 1;
        Vec3<float> back;
        core::Cartesian_From_Spherical_Vector(sph[0], sph[1], sph[2], back);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], x[i], 2e-5) << "atom " << j + 1;
    }
    // Atom 1 is the origin: its Cartesian and spherical values are zero.
    EXPECT_EQ(f.table().Atom_Cartesian[2], (Vec3<float>{0, 0, 0}));
    EXPECT_EQ(f.table().Atom_Spherical[2], (Vec3<float>{0, 0, 0}));
    // The record stays in Z-matrix form, named after the first atom's prefix.
    ASSERT_EQ(f.table().Group_Molecules.size(), 1u);
    const Molecule_Record& m = f.table().Group_Molecules[0];
    EXPECT_EQ(m.Coordinates_Type, 'Z');
    EXPECT_EQ(m.Molecule_Name, "RGB_C " + std::string(74, ' '));
    EXPECT_NEAR(m.Coordinates[5][1], 118.3f, 1e-4);
    EXPECT_EQ(f.table().Label_Prefix[2], "C ");
    EXPECT_EQ(f.table().Label_Number[2], 1);
    EXPECT_TRUE(f.capture.lines.empty());
}

TEST(ZmatrixGroups, ReferencesLabelsAndIdentityOrientation) {
    // Four atoms with references (1,0,0), (2,1,0), (3,2,1): with PHI = THETA
    // = CHI = 0 the Euler matrix is the identity and Atom_Cartesian is the
    // position in the group's frame; atom 2 lies at origin + Orth_Cr_cel .
    // (d2, 0, 0). Atom 4's columns 6-8 hold 2.5, 2.4 and 0.5: atoms 3, 2
    // and 1 (halves away from zero). The first atom's references are none
    // though its column 6 holds the group code.
    Group_Fixture f;
    f.add_group(1, 1,
                {{"Ow", "O", 0, 0, 0, {0, 0, 0}},
                 {"Ow2", "C", 1.5, 0, 0, {1, 0, 0}},
                 {"Ow3", "C", 1.5, 110, 0, {2, 1, 0}},
                 {"Ow4", "N", 1.4, 115, 60, {2.5f, 2.4f, 0.5f}}},
                {0, 0, 0}, {0.1f, 0.2f, 0.3f});
    f.table().Stamp = 2;
    Rigid_Body_Groups(*f.job, 1);
    const Molecule_Record& m = f.table().Group_Molecules[0];
    EXPECT_EQ(m.Molecule_Name.substr(0, 7), "RGB_Ow ");
    EXPECT_EQ(m.Neighbour_Index[0], (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(m.Neighbour_Index[3], (std::array<int, 3>{3, 2, 1}));
    EXPECT_EQ(m.Euler_Matrix, core::Mat3<float>::identity());
    EXPECT_EQ(f.table().Label_Prefix[0], "Ow");
    EXPECT_EQ(f.table().Label_Number[0], 0);
    const auto& cell = f.job->state.kept.structure[0].Cell;
    const Vec3<float> a2 = core::matrix_vector(cell.Orth_Cr_cel, Vec3<float>{1.5f, 0, 0});
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(f.xyz(1)[i], (Vec3<float>{0.1f, 0.2f, 0.3f})[i], 1e-7);
        EXPECT_NEAR(f.xyz(2)[i], (Vec3<float>{0.1f, 0.2f, 0.3f})[i] + a2[i], 1e-6);
    }
    EXPECT_EQ(f.table().Atom_Cartesian[1], (Vec3<float>{1.5f, 0, 0}));
    // Atom 3 in the xy plane: (1.5 + 1.5 cos 70, 1.5 sin 70, 0).
    EXPECT_NEAR(f.table().Atom_Cartesian[2][0], 1.5 + 1.5 * std::cos(70 * deg), 1e-6);
    EXPECT_NEAR(f.table().Atom_Cartesian[2][1], 1.5 * std::sin(70 * deg), 1e-6);
    // Spherical of atom 2: r = 1.5 on the x axis (theta = pi/2, phi = 0).
    EXPECT_NEAR(f.table().Atom_Spherical[1][0], 1.5f, 1e-6);
    EXPECT_NEAR(f.table().Atom_Spherical[1][1], 1.5707963f, 1e-6);
    EXPECT_NEAR(f.table().Atom_Spherical[1][2], 0.0f, 1e-6);
}

TEST(ZmatrixGroups, RunningIndexAndRecordSizes) {
    // Phase 2's groups follow phase 1's in the list. Each call sets the
    // count of earlier groups and advances the running index past its own.
    // A later group of another size in the same entry gets a record of its
    // size (a record kept at its first size overran).
    Group_Fixture f;
    f.add_group(1, 1, {{"A1", "C", 0, 0, 0, {}}, {"A2", "C", 1.5, 0, 0, {1, 0, 0}}}, {0, 0, 0}, {0, 0, 0});
    f.add_group(2, 3, {{"B1", "C", 0, 0, 0, {}}, {"B2", "C", 1.5, 0, 0, {1, 0, 0}}, {"B3", "C", 1.4, 100, 0, {1, 2, 0}}},
                {10, 20, 30}, {0.5f, 0.5f, 0.5f});
    f.job->state.kept.structure[1].Cell = f.job->state.kept.structure[0].Cell;
    f.table().Stamp = 3;
    Rigid_Body_Groups(*f.job, 2);
    EXPECT_EQ(f.table().Type4_Before, 1);
    EXPECT_EQ(f.table().Type4_Index, 2);
    ASSERT_EQ(f.table().Group_Molecules.size(), 2u);
    EXPECT_EQ(f.table().Group_Molecules[1].Atom_Count(), 3);
    Rigid_Body_Groups(*f.job, 1);
    EXPECT_EQ(f.table().Type4_Before, 0);
    EXPECT_EQ(f.table().Type4_Index, 1);
    EXPECT_EQ(f.table().Group_Molecules[0].Atom_Count(), 2);

    // The next job's list: entry 1 now has five atoms.
    f.table().Type4 = {};
    f.table().Phase = {};
    f.add_group(1, 1,
                {{"A1", "C", 0, 0, 0, {}}, {"A2", "C", 1.5, 0, 0, {1, 0, 0}}, {"A3", "C", 1.5, 110, 0, {2, 1, 0}},
                 {"A4", "C", 1.5, 110, 60, {3, 2, 1}}, {"A5", "C", 1.5, 110, -60, {4, 3, 2}}},
                {0, 0, 0}, {0, 0, 0});
    Rigid_Body_Groups(*f.job, 1);
    ASSERT_EQ(f.table().Group_Molecules[0].Atom_Count(), 5);
    // Atom 5 was placed: 1.5 from atom 4.
    const auto& c = f.table().Atom_Cartesian;
    const double d = std::hypot(c[4][0] - c[3][0], c[4][1] - c[3][1], c[4][2] - c[3][2]);
    EXPECT_NEAR(d, 1.5, 1e-5);

    // A phase without type 4 groups only sets the counters.
    f.table().Phase[1].Type4_Count = 0;
    Rigid_Body_Groups(*f.job, 2);
    EXPECT_EQ(f.table().Type4_Before, 1);
    EXPECT_EQ(f.table().Type4_Index, 1);
}

TEST(ZmatrixGroups, FirstCycleListsEachGroupThrice) {
    test::Scratch_Dir dir;
    Group_Fixture f;
    f.add_group(1, 1, {{"C1", "C", 0, 0, 0, {}}, {"C2", "O", 1.25, 0, 0, {1, 0, 0}}}, {0, 0, 0}, {0.5f, 0, 0});
    ASSERT_EQ(core::unit_open(Listing_Unit, "listing.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
    for (int stamp : {1, 2}) {
        f.table().Stamp = stamp;
        Rigid_Body_Groups(*f.job, 1);
    }
    core::unit_close(Listing_Unit);
    std::istringstream in(dir.read("listing.out"));
    Lines got;
    for (std::string l; std::getline(in, l);) got.push_back(l);
    // Z-matrix, then Cartesian, then fractional, each header line once; the
    // second call (stamp 2) adds nothing.
    int z = 0, c = 0, fr = 0;
    for (const auto& l : got) {
        z += l == "            Type of Molecular description: Z-MATRIX";
        c += l == "            Type of Molecular description: CARTESIAN COORDINATES";
        fr += l == "            Type of Molecular description: FRACTIONAL COORDINATES";
    }
    EXPECT_EQ(z, 1);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(fr, 1);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[2], " =>  MOLECULE of name :  RGB_C");
    // The fractional listing's atom 2: 0.5 + 1.25 / 7.12 on a (the cell's x along a).
    const std::string want2 = std::string(28, ' ') + "C2      O        0.67556     0.00000     0.00000   1   0   0     2.50000     0.50000";
    EXPECT_NE(std::find(got.begin(), got.end(), want2), got.end());
}

TEST(ZmatrixGroups, ReferenceOutsideTheGroupStops) {
    // A reference outside the group stops with the atom named.
    Group_Fixture f;
    f.add_group(1, 1,
                {{"C1", "C", 0, 0, 0, {}}, {"C2", "C", 1.5, 0, 0, {1, 0, 0}}, {"C3", "C", 1.5, 110, 0, {2, 1, 0}},
                 {"C4", "C", 1.5, 110, 60, {3, 2, 7}}},
                {0, 0, 0}, {0, 0, 0});
    f.table().Stamp = 2;
    EXPECT_THROW(Rigid_Body_Groups(*f.job, 1), test::Stopped);
    bool named = false;
    for (const auto& l : f.capture.lines) named = named || l.find("for atom: C4") != std::string::npos;
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace kestrel::engine
