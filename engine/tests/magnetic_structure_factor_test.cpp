// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic structure-factor kernels against an independent sum over the
// moments of a supercell (fixtures made by
// tools/engine/magnetic_structure_factor_reference.py), against hand values
// (bcc iron, a moment along the scattering vector), against each other (the
// basis-function kernel on the structure of the matrix kernel, the row
// variants), and their derivatives against central differences.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

struct Fixture_Op {
    int code = 1;
    std::array<float, 3> t{};
    int mag = 1;
    float ph = 0.0f;
};
struct Fixture_Refl {
    std::array<int, 3> H{};
    int kvec = 0;
    std::array<float, 3> Q{};
    float S2 = 0.0f, F2 = 0.0f;
};
struct Fixture {
    std::array<float, 6> cell{};
    std::array<float, 3> k{};
    std::vector<Fixture_Op> ops;
    std::vector<std::vector<float>> atoms;
    std::vector<Fixture_Refl> refls;
};

Fixture load(const std::string& name) {
    Fixture f;
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/magnetic_structure_factors/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "cell") {
            for (float& v : f.cell) s >> v;
        } else if (key == "kvec") {
            for (float& v : f.k) s >> v;
        } else if (key == "op") {
            Fixture_Op o;
            s >> o.code >> o.t[0] >> o.t[1] >> o.t[2] >> o.mag >> o.ph;
            f.ops.push_back(o);
        } else if (key == "atom") {
            std::vector<float> a;
            float v;
            while (s >> v) a.push_back(v);
            f.atoms.push_back(a);
        } else if (key == "refl") {
            Fixture_Refl r;
            s >> r.H[0] >> r.H[1] >> r.H[2] >> r.kvec >> r.Q[0] >> r.Q[1] >> r.Q[2] >> r.S2 >> r.F2;
            f.refls.push_back(r);
        }
    }
    return f;
}

// A job with one magnetic phase in one pattern, set as the control-file
// reader and the code conversion would leave it.
struct Magnetic_Job {
    std::unique_ptr<Engine_Job> job = std::make_unique<Engine_Job>();
    Engine_State& st() { return job->state; }
    Phase_Control& pc() { return st().r.phase[0]; }
    Phase_Symmetry& ps() { return st().r.symmetry[0]; }
    Atom_Entry& atom(int i) { return st().r.atoms[static_cast<std::size_t>(i)]; }

    void cell(const std::array<float, 6>& c) {
        kestrel::crystal::Build_Crystal_Cell({c[0], c[1], c[2]}, {c[3], c[4], c[5]},
                                             st().kept.structure[0].Cell);
        for (int i = 0; i < 6; ++i)
            st().r.phase_pattern[0][0].Cell_Parameters[static_cast<std::size_t>(i)] = c[i];
        st().kept.structure[0].Group.Lattice_Letter = "P";
    }
    void phase(int jbt, int nat, int nvk, int magmat) {
        pc().Jbt = jbt;
        pc().Nat = nat;
        pc().Nvk = nvk;
        pc().MagMat = magmat;
        pc().Centring_Multiplier_Sq = 1;
        st().kept.phase[0].Centring_Multiplier = 1;
        for (int& t : ps().Time_Reversal) t = 1;
    }
    void ops(const std::vector<Fixture_Op>& o) {
        pc().Nsym = static_cast<int>(o.size());
        for (std::size_t m = 0; m < o.size(); ++m) {
            ps().Operator_Code[m] = o[m].code;
            ps().Operator_Translation[m] = o[m].t;
            ps().Mag_Matrix_Code[m][0] = o[m].mag;
            ps().Mag_Matrix_Phase[m][0] = o[m].ph;
        }
    }
    void vectors(const std::array<float, 3>& k, bool with_minus) {
        Phase_Vectors& v = st().r.vectors[0];
        v.Value = {k};
        if (with_minus) v.Value.push_back({-k[0], -k[1], -k[2]});
        pc().Nvk_Sign_Marker = with_minus ? "Y" : "N";
    }
    // Atom i: type Fe3+, one matrix set, every propagation vector; values
    // from slot 1 on.
    void atom_values(int i, const std::vector<float>& slots) {
        Atom_Entry& a = atom(i);
        a.Atom = "A" + std::to_string(i + 1);
        a.Typ = "MFE3";
        a.N_t = 1;
        a.Mag = 1;
        a.Vek = 0;
        for (std::size_t s = 0; s < slots.size(); ++s) a.Atom_Value[s] = slots[s];
    }
    // Refines every listed slot of every atom (multipliers 1, one number each).
    int refine(const std::vector<int>& slots, float multiplier = 1.0f) {
        int n = 0;
        for (int i = 0; i < pc().Nat; ++i)
            for (int s : slots) {
                atom(i).Atom_Number[static_cast<std::size_t>(s - 1)] = ++n;
                atom(i).Atom_Code[static_cast<std::size_t>(s - 1)] = multiplier;
            }
        st().r.run.Refined_Parameter_Count = n;
        st().r.run.Cry = 0;
        return n;
    }
    const Magnetic_Phase_Prep& prep(int icent = 1, int nsym = 0) {
        Clear_Magnetic_Prep(*job, 1);
        Prepare_Magnetic_Phase(*job, 1, 1, icent, nsym);
        return st().r.magnetic_prep[0];
    }
};

Kernel_Call call_of(const Magnetic_Job& mj, const std::array<float, 3>& q, float s2, int icent,
                    int nsym) {
    Kernel_Call c;
    c.Pattern = 1;
    c.Reflection_Row = 1;
    c.Phase = 1;
    c.NSYM = nsym;
    c.Nat = mj.job->state.r.phase[0].Nat;
    c.ICENT = icent;
    c.Hvec = q;
    c.S2 = s2;
    return c;
}

// "<what> hkl 110 k1": the case a failed comparison names.
std::string refl_name(const std::string& what, const Fixture_Refl& r, bool with_k = true) {
    return what + "hkl " + std::to_string(r.H[0]) + std::to_string(r.H[1]) + std::to_string(r.H[2]) +
           (with_k ? " k" + std::to_string(r.kvec) : std::string());
}

void expect_rel(float got, float want, float rel, const std::string& what) {
    EXPECT_NEAR(got, want, rel * std::max(std::fabs(want), 1e-3f)) << what;
}

// The matrix structure of the supercell fixture: operators with set 1,
// moments in slots 6..11, MagPh in slot 12.
void set_matrix_structure(Magnetic_Job& mj, const Fixture& f, int jbt = 1) {
    mj.cell(f.cell);
    mj.phase(jbt, static_cast<int>(f.atoms.size()), 2, 1);
    mj.ops(f.ops);
    mj.vectors(f.k, true);
    for (std::size_t i = 0; i < f.atoms.size(); ++i)
        mj.atom_values(static_cast<int>(i), f.atoms[i]);
}

TEST(MagneticStructureFactor, StandardRotationsOfTheFixtures) {
    // The reference script names rotations 1..4 by their International
    // Tables order: x,y,z; -x,-y,z; -x,y,-z; x,-y,-z.
    const int diag[4][3] = {{1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}};
    for (int n = 0; n < 4; ++n)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(kestrel::symmetry::Standard_Rotations[static_cast<std::size_t>(n)](i, j),
                          i == j ? diag[n][i] : 0);
}

TEST(MagneticStructureFactor, MatrixKernelEqualsTheSupercellSum) {
    const Fixture f = load("symop_supercell.txt");
    ASSERT_EQ(f.refls.size(), 16u);
    Magnetic_Job mj;
    set_matrix_structure(mj, f);
    const Magnetic_Phase_Prep& prep = mj.prep();
    Magnetic_Context ctx;
    for (const Fixture_Refl& r : f.refls) {
        Magnetic_Options o;
        o.Kvec_Number = r.kvec;
        const Magnetic_Result res =
            Calc_Strf_Mag_Symop(*mj.job, prep, call_of(mj, r.Q, r.S2, 1, 4), o, ctx, {});
        expect_rel(res.F2, r.F2, 2e-4f,
                   refl_name("", r));
    }
}

TEST(MagneticStructureFactor, CentricMatrixKernelEqualsTheSumWithInversionImages) {
    const Fixture f = load("symop_centric.txt");
    Magnetic_Job mj;
    mj.cell(f.cell);
    mj.phase(1, static_cast<int>(f.atoms.size()), 0, 1);
    mj.ops(f.ops);
    for (std::size_t i = 0; i < f.atoms.size(); ++i)
        mj.atom_values(static_cast<int>(i), f.atoms[i]);
    const Magnetic_Phase_Prep& prep = mj.prep();
    Magnetic_Context ctx;
    for (const Fixture_Refl& r : f.refls) {
        const Magnetic_Result res =
            Calc_Strf_Mag_Symop(*mj.job, prep, call_of(mj, r.Q, r.S2, 2, 2), {}, ctx, {});
        expect_rel(res.F2, r.F2, 2e-4f,
                   refl_name("centric ", r, false));
        for (int j = 0; j < 3; ++j) EXPECT_EQ(res.Mhv[static_cast<std::size_t>(j)].imag(), 0.0f);
    }
}

TEST(MagneticStructureFactor, HelixKernelEqualsTheSupercellSum) {
    const Fixture f = load("helix_supercell.txt");
    Magnetic_Job mj;
    mj.cell(f.cell);
    // The Cartesian frame of an orthorhombic cell is along a, b, c.
    const auto& O = mj.st().kept.structure[0].Cell.Cr_Orth_cel;
    ASSERT_NEAR(O(0, 1), 0.0f, 1e-6f);
    ASSERT_NEAR(O(1, 0), 0.0f, 1e-6f);
    mj.phase(1, static_cast<int>(f.atoms.size()), 2, 1);
    mj.pc().Hel = 2;
    mj.ops(f.ops);
    mj.vectors(f.k, true);
    for (std::size_t i = 0; i < f.atoms.size(); ++i) {
        const auto& a = f.atoms[i];  // x y z B occ Mr Mi Chi Phi Theta MagPh
        mj.atom_values(static_cast<int>(i),
                       {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], 0.0f, a[10]});
    }
    ASSERT_EQ(Magnetic_Kernel_For(mj.st(), 1), Magnetic_Kernel_Kind::Helix);
    const Magnetic_Phase_Prep& prep = mj.prep();
    Magnetic_Context ctx;
    for (const Fixture_Refl& r : f.refls) {
        Magnetic_Options o;
        o.Kvec_Number = r.kvec;
        const Magnetic_Result res =
            Calc_Strf_Mag_Helix(*mj.job, prep, call_of(mj, r.Q, r.S2, 1, 2), o, ctx, {});
        expect_rel(res.F2, r.F2, 2e-4f,
                   refl_name("helix ", r));
    }
}

TEST(MagneticStructureFactor, ConeKernelEqualsTheSupercellSum) {
    const Fixture f = load("cone_supercell.txt");
    Magnetic_Job mj;
    mj.cell(f.cell);
    mj.phase(5, static_cast<int>(f.atoms.size()), 1, 0);
    mj.vectors(f.k, false);
    for (std::size_t i = 0; i < f.atoms.size(); ++i) {
        const auto& a = f.atoms[i];  // x y z B occ Mom Phic tau Phi Theta
        mj.atom_values(static_cast<int>(i), a);
    }
    const Magnetic_Phase_Prep& prep = mj.prep();
    for (const Fixture_Refl& r : f.refls) {
        const Magnetic_Result res = Calc_Strf_Jbt5(*mj.job, prep, call_of(mj, r.Q, r.S2, 1, 0),
                                                   {r.H[0], r.H[1], r.H[2]}, r.kvec, {});
        expect_rel(res.F2, r.F2, 2e-4f,
                   refl_name("cone ", r));
    }
}

TEST(MagneticStructureFactor, ConeWarnsOncePerPreparation) {
    Scratch_Dir dir;
    ASSERT_EQ(core::unit_open(Listing_Unit, "t.out", core::Open_Status::Replace,
                              core::Open_Action::Write),
              0);
    Magnetic_Job mj;
    mj.cell({5, 5, 5, 90, 90, 90});
    mj.phase(5, 1, 1, 0);
    mj.vectors({0.25f, 0, 0}, false);
    mj.atom_values(0, {0, 0, 0, 0, 1, 2, 30, 0, 0, 0});
    Prepare_Magnetic_Phase(*mj.job, 1, 1, 2, 2);
    Prepare_Magnetic_Phase(*mj.job, 1, 1, 2, 2);  // prepared: no second warning
    const Fixture_Refl r{{1, 0, 0}, 1, {1.25f, 0, 0}, 1.5625f / 100.0f, 0};
    const float f2 = Calc_Strf_Jbt5(*mj.job, mj.st().r.magnetic_prep[0],
                                    call_of(mj, r.Q, r.S2, 2, 2), r.H, 1, {})
                         .F2;
    Clear_Magnetic_Prep(*mj.job);
    Prepare_Magnetic_Phase(*mj.job, 1, 1, 1, 0);  // no warning
    // The symmetry arguments are ignored.
    EXPECT_EQ(Calc_Strf_Jbt5(*mj.job, mj.st().r.magnetic_prep[0], call_of(mj, r.Q, r.S2, 1, 0), r.H,
                             1, {})
                  .F2,
              f2);
    EXPECT_GT(f2, 0.0f);
    core::unit_close(Listing_Unit);
    EXPECT_EQ(dir.read("t.out"), std::string(Cone_Icent_Warning) + "\n" + Cone_Nsym_Warning + "\n");
}

// bcc iron, k = 0: one atom at the origin, the identity alone, the two
// centring translations in the factors (Strf_Int_Factor 4). With the moment
// mu at angle alpha to Q: F2 = 4 (p f mu)^2 sin^2(alpha), p = 0.26954200863838196,
// f the <j0> of Fe3+ (Brown: A 0.3972 a 13.2442 B 0.6295 b 4.9034 C -0.0314
// c 0.3496 D 0.0044).
TEST(MagneticStructureFactor, BccIronAndAMomentAlongQ) {
    Magnetic_Job mj;
    const float a = 2.8665f;
    mj.cell({a, a, a, 90, 90, 90});
    mj.phase(1, 1, 0, 1);
    mj.pc().Centring_Multiplier_Sq = 4;
    mj.st().kept.phase[0].Centring_Multiplier = 2;
    mj.ops({Fixture_Op{}});
    const std::array<float, 3> h{1, 1, 0};
    const float s2 = 2.0f / (4.0f * a * a);
    const double fj0 = 0.3972 * std::exp(-13.2442 * s2) + 0.6295 * std::exp(-4.9034 * s2) -
                       0.0314 * std::exp(-0.3496 * s2) + 0.0044;
    const double pfm = 0.26954200863838196 * fj0 * 2.2;
    struct Case {
        std::array<float, 3> m;
        double sin2;
    } cases[] = {
        {{0, 0, 2.2f}, 1.0},                                         // perpendicular to (1 1 0)
        {{2.2f / std::sqrt(2.0f), 2.2f / std::sqrt(2.0f), 0}, 0.0},  // along Q
        {{2.2f, 0, 0}, 0.5},                                         // 45 degrees
    };
    Magnetic_Context ctx;
    for (const Case& c : cases) {
        mj.atom_values(0, {0, 0, 0, 0, 1, c.m[0], c.m[1], c.m[2], 0, 0, 0, 0});
        const Magnetic_Result r =
            Calc_Strf_Mag_Symop(*mj.job, mj.prep(), call_of(mj, h, s2, 1, 1), {}, ctx, {});
        EXPECT_NEAR(r.F2, 4.0 * pfm * pfm * c.sin2, 1e-5 * 4.0 * pfm * pfm) << c.sin2;
        EXPECT_NEAR(std::abs(r.Mhv[0]), 2.0 * 0.26954200863838196 * fj0 * c.m[0], 1e-5);
    }
}

// The same iron through the kernel table of the integrated-intensity,
// simulation and annealing routines: the structure-factor vector of the
// reflection is kept in its row of the pattern (Mhv, which the intensity
// listing reads), 2 K f(j0) m along the moment, the centring factor 2
// included, besides F2.
TEST(MagneticStructureFactor, IntensityKernelsKeepTheStructureFactorVector) {
    Magnetic_Job mj;
    mj.job->dims = {10, 5, 3, 4};
    mj.st().kept.header.NPATT = 1;
    Allocate_Dynamic_Arrays(*mj.job);
    const float a = 2.8665f;
    mj.cell({a, a, a, 90, 90, 90});
    mj.phase(1, 1, 0, 1);
    mj.pc().Centring_Multiplier_Sq = 4;
    mj.st().kept.phase[0].Centring_Multiplier = 2;
    mj.ops({Fixture_Op{}});
    const float s2 = 2.0f / (4.0f * a * a);
    const double fj0 = 0.3972 * std::exp(-13.2442 * s2) + 0.6295 * std::exp(-4.9034 * s2) -
                       0.0314 * std::exp(-0.3496 * s2) + 0.0044;
    const double amp = 2.0 * 0.26954200863838196 * fj0;
    mj.atom_values(0, {0, 0, 0, 0, 1, 0, 0, 2.2f, 0, 0, 0, 0});
    mj.prep();
    const Intensity_Kernels k = Standard_Intensity_Kernels();
    ASSERT_TRUE(k.Mag_Symop);
    Strf_Call c;
    c.Pattern = 1;
    c.Reflection = 2;
    c.Phase = 1;
    c.Nsym = 1;
    c.Nat = 1;
    c.Icent = 1;
    c.Hkl = {1, 1, 0};
    c.S2 = s2;
    Strf_Scratch scratch;
    const float f2 = k.Mag_Symop(*mj.job, c, {}, scratch, {});
    EXPECT_NEAR(f2, amp * amp * 2.2 * 2.2, 1e-5 * amp * amp * 4.84);
    const auto& m = mj.job->arrays.Mhv;
    ASSERT_TRUE(m.allocated);
    const std::size_t row = static_cast<std::size_t>(3 * (c.Reflection - 1));
    EXPECT_NEAR(std::abs(m.data[row + 2]), amp * 2.2, 1e-5);
    EXPECT_EQ(std::abs(m.data[row + 0]) + std::abs(m.data[row + 1]), 0.0f);
    EXPECT_EQ(std::abs(m.data[0]) + std::abs(m.data[1]) + std::abs(m.data[2]), 0.0f) << "row 1 untouched";
}

// The basis-function description of the supercell structure: functions 1..3
// the columns of each operator's magnetic matrix times exp(-2 pi i Ph),
// real coefficients C1..C3 = Re; functions 4..6 the same with imaginary
// coefficients C4..C6 = Im. Both kernels then describe one structure.
void set_basis_structure(Magnetic_Job& mj, const Fixture& f) {
    set_matrix_structure(mj, f);
    mj.pc().Isy = -2;
    mj.pc().MagMat = -1;  // one representation, complex functions
    mj.pc().N_Bas = 6;
    mj.ps().Basis_Imag_Flags = {0, 0, 0, 1, 1, 1};
    mj.ps().Basis_Real.assign(Phase_Symmetry::basis_size, 0.0f);
    mj.ps().Basis_Imag.assign(Phase_Symmetry::basis_size, 0.0f);
    for (std::size_t m = 0; m < f.ops.size(); ++m) {
        const auto& R = kestrel::symmetry::Standard_Rotations[static_cast<std::size_t>(
            std::abs(f.ops[m].mag) - 1)];
        const float sgn = f.ops[m].mag > 0 ? 1.0f : -1.0f;
        const float ang = -6.283185307f * f.ops[m].ph;
        for (int n = 0; n < 6; ++n)
            for (int c = 0; c < 3; ++c) {
                const float e = sgn * static_cast<float>(R(c, n % 3));
                const std::size_t b = Phase_Symmetry::basis_index(c, n, 0, static_cast<int>(m));
                mj.ps().Basis_Real[b] = e * std::cos(ang);
                mj.ps().Basis_Imag[b] = e * std::sin(ang);
            }
    }
}

TEST(MagneticStructureFactor, BasisKernelEqualsTheMatrixKernel) {
    const Fixture f = load("symop_supercell.txt");
    Magnetic_Job sym, bas;
    set_matrix_structure(sym, f);
    set_basis_structure(bas, f);
    const int n = sym.refine({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    bas.refine({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_EQ(Magnetic_Kernel_For(bas.st(), 1), Magnetic_Kernel_Kind::Basis);
    const Magnetic_Phase_Prep& ps = sym.prep();
    const Magnetic_Phase_Prep& pb = bas.prep();
    Magnetic_Context ctx;
    // (The chirality flag means different things to the two kernels: the
    // imaginary moments, the imaginary parts of the basis functions.)
    for (const Fixture_Refl& r : f.refls)
        for (bool chiral : {false}) {
            Magnetic_Options o;
            o.Kvec_Number = r.kvec;
            o.Chirality_Flag = chiral;
            std::vector<float> ds(static_cast<std::size_t>(n)), db(static_cast<std::size_t>(n));
            const Magnetic_Result a =
                Calc_Strf_Mag_Symop(*sym.job, ps, call_of(sym, r.Q, r.S2, 1, 4), o, ctx, ds);
            const Magnetic_Result b =
                Calc_Strf_Mag_Basis(*bas.job, pb, call_of(bas, r.Q, r.S2, 1, 4), o, ctx, db);
            const std::string what = "k" + std::to_string(r.kvec) + (chiral ? " chiral" : "");
            expect_rel(b.F2, a.F2, 1e-4f, what);
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(b.Mhv[static_cast<std::size_t>(j)].real(),
                            a.Mhv[static_cast<std::size_t>(j)].real(), 1e-5f)
                    << what;
                EXPECT_NEAR(b.Mhv[static_cast<std::size_t>(j)].imag(),
                            a.Mhv[static_cast<std::size_t>(j)].imag(), 1e-5f)
                    << what;
            }
            for (int p = 0; p < n; ++p)
                EXPECT_NEAR(db[static_cast<std::size_t>(p)], ds[static_cast<std::size_t>(p)],
                            2e-4f * std::max(1.0f, std::fabs(ds[static_cast<std::size_t>(p)])))
                    << what << " parameter " << p + 1;
        }
}

TEST(MagneticStructureFactor, RowVariantsEqualTheKernelsWithTheCallersFormFactors) {
    const Fixture f = load("symop_supercell.txt");
    Magnetic_Job sym, bas;
    set_matrix_structure(sym, f);
    set_basis_structure(bas, f);
    const Magnetic_Phase_Prep& ps = sym.prep();
    const Magnetic_Phase_Prep& pb = bas.prep();
    const int nat = sym.pc().Nat;
    // The caller's loop runs down from its first reflection (row 5); this
    // reflection is row 3, so its form factors are at rows (5 - 3) x Nat + i.
    const int first = 5, row = 3;
    Magnetic_Context ctx;
    for (const Fixture_Refl& r : f.refls) {
        std::vector<float> var(static_cast<std::size_t>((first - row + 1) * nat), -7.0f);
        for (int i = 0; i < nat; ++i)
            var[static_cast<std::size_t>((first - row) * nat + i)] =
                Magnetic_Atom_Form_Factor(sym.st(), 1, i + 1, r.S2);
        // The row variants read the propagation vector from IHKL.
        for (Magnetic_Job* mj : {&sym, &bas}) {
            auto& ihkl = mj->job->arrays.IHKL;
            ihkl.data.assign(8, 0);
            ihkl.extent = {8, 1, 1};
            ihkl.rank = 2;
            ihkl.allocated = true;
            ihkl.data[static_cast<std::size_t>(row - 1)] = r.kvec;
        }
        Kernel_Call cs = call_of(sym, r.Q, r.S2, 1, 4), cb = call_of(bas, r.Q, r.S2, 1, 4);
        cs.Reflection_Row = cb.Reflection_Row = row;
        Magnetic_Options o;
        o.Kvec_Number = r.kvec;
        const Magnetic_Result a = Calc_Strf_Mag_Symop(*sym.job, ps, cs, o, ctx, {});
        const Magnetic_Result ar = Calc_Strf_Mag_Symop_Row(*sym.job, ps, first, cs, {}, var, ctx);
        const Magnetic_Result b = Calc_Strf_Mag_Basis(*bas.job, pb, cb, o, ctx, {});
        const Magnetic_Result br = Calc_Strf_Mag_Basis_Row(*bas.job, pb, first, cb, {}, var, ctx);
        expect_rel(ar.F2, a.F2, 1e-5f, "symop row");
        expect_rel(br.F2, b.F2, 1e-5f, "basis row");
    }
    // A table too short for the reflection gives nothing rather than a read past it.
    std::vector<float> short_var(static_cast<std::size_t>(nat), 1.0f);
    const Magnetic_Result none = Calc_Strf_Mag_Symop_Row(
        *sym.job, ps, first, call_of(sym, f.refls[1].Q, f.refls[1].S2, 1, 4), {}, short_var, ctx);
    EXPECT_EQ(none.F2, 0.0f);
}

TEST(MagneticStructureFactor, PreparationReducesRefinedPhasesOnce) {
    Magnetic_Job mj;
    mj.cell({5, 6, 7, 90, 90, 90});
    mj.phase(1, 3, 0, 1);
    mj.ops({Fixture_Op{}});
    const float magph[3] = {2.7f, -1.3f, 2.7f};
    for (int i = 0; i < 3; ++i) mj.atom_values(i, {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, magph[i]});
    mj.atom(0).Atom_Number[11] = 1;
    mj.atom(1).Atom_Number[11] = 2;  // atom 3 unrefined
    Prepare_Magnetic_Phase(*mj.job, 1, 1);
    EXPECT_NEAR(mj.atom(0).Atom_Value[11], 0.7f, 1e-6f);
    EXPECT_NEAR(mj.atom(1).Atom_Value[11], -0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(mj.atom(2).Atom_Value[11], 2.7f);
    // Prepared: a changed moment does not reach the prepared vectors until
    // the flag is cleared.
    mj.atom(0).Atom_Value[5] = 3.0f;
    Prepare_Magnetic_Phase(*mj.job, 1, 1);
    EXPECT_FLOAT_EQ(mj.st().r.magnetic_prep[0].Moment_Re[0][0], 1.0f);
    Clear_Magnetic_Prep(*mj.job);
    Prepare_Magnetic_Phase(*mj.job, 1, 1);
    EXPECT_FLOAT_EQ(mj.st().r.magnetic_prep[0].Moment_Re[0][0], 3.0f);
    // The reset of the job clears every flag.
    Reset_Global_State(*mj.job);
    EXPECT_FALSE(mj.st().r.magnetic_prep[0].Mag_Prep_Done);
}

// ---- Derivatives against central differences ----------------------------------

// The F2 of one reflection by the kernel the phase uses.
float f2_of(Magnetic_Job& mj, const Fixture_Refl& r, int icent, int nsym, const Magnetic_Options& o,
            std::span<float> deriv) {
    const Magnetic_Phase_Prep& prep = mj.prep(icent, nsym);
    Magnetic_Context ctx;
    const Kernel_Call c = call_of(mj, r.Q, r.S2, icent, nsym);
    switch (Magnetic_Kernel_For(mj.st(), 1)) {
        case Magnetic_Kernel_Kind::Basis:
            return Calc_Strf_Mag_Basis(*mj.job, prep, c, o, ctx, deriv).F2;
        case Magnetic_Kernel_Kind::Helix:
            return Calc_Strf_Mag_Helix(*mj.job, prep, c, o, ctx, deriv).F2;
        case Magnetic_Kernel_Kind::Cone:
            return Calc_Strf_Jbt5(*mj.job, prep, c, {r.H[0], r.H[1], r.H[2]}, o.Kvec_Number, deriv)
                .F2;
        default:
            return Calc_Strf_Mag_Symop(*mj.job, prep, c, o, ctx, deriv).F2;
    }
}

// Compares every refined parameter's derivative with the central difference
// of F2 (the multiplier applied), with step h per slot.
void check_derivatives(Magnetic_Job& mj, const std::vector<Fixture_Refl>& refls, int icent,
                       int nsym, const std::map<int, float>& steps, const std::string& what,
                       bool chiral = false, const Magnetic_Options& base = {}) {
    const int n = mj.st().r.run.Refined_Parameter_Count;
    for (const Fixture_Refl& r : refls) {
        Magnetic_Options o = base;
        o.Kvec_Number = r.kvec;
        o.Chirality_Flag = chiral;
        std::vector<float> d(static_cast<std::size_t>(n));
        const float f0 = f2_of(mj, r, icent, nsym, o, d);
        for (int i = 0; i < mj.pc().Nat; ++i)
            for (int s = 1; s <= NAT_P; ++s) {
                const int num = mj.atom(i).Atom_Number[static_cast<std::size_t>(s - 1)];
                if (num == 0) continue;
                float& v = mj.atom(i).Atom_Value[static_cast<std::size_t>(s - 1)];
                const float h = steps.count(s) ? steps.at(s) : 1e-3f;
                const float keep = v;
                // Work in double around the kept value (the kernel is single precision).
                v = keep + h;
                const double fp = f2_of(mj, r, icent, nsym, o, {});
                v = keep - h;
                const double fm = f2_of(mj, r, icent, nsym, o, {});
                v = keep;
                const double fd =
                    mj.atom(i).Atom_Code[static_cast<std::size_t>(s - 1)] * (fp - fm) / (2.0 * h);
                const double got = d[static_cast<std::size_t>(num - 1)];
                EXPECT_NEAR(got, fd, 3e-3 * std::max({1.0, std::fabs(fd), static_cast<double>(f0)}))
                    << what << ": k" << r.kvec << " hkl " << r.H[0] << r.H[1] << r.H[2] << " atom "
                    << i + 1 << " slot " << s;
            }
    }
}

const std::map<int, float> matrix_steps{{1, 2e-3f}, {2, 2e-3f},  {3, 2e-3f},  {4, 2e-2f},
                                        {5, 1e-2f}, {6, 1e-2f},  {7, 1e-2f},  {8, 1e-2f},
                                        {9, 1e-2f}, {10, 1e-2f}, {11, 1e-2f}, {12, 1e-3f}};

std::vector<Fixture_Refl> few(const std::vector<Fixture_Refl>& r) {
    return {r[2], r[3], r[7], r[10], r[13]};
}

TEST(MagneticStructureFactor, MatrixKernelDerivatives) {
    const Fixture f = load("symop_supercell.txt");
    {
        Magnetic_Job mj;
        set_matrix_structure(mj, f);
        mj.refine({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0.5f);
        check_derivatives(mj, few(f.refls), 1, 4, matrix_steps, "crystal components");
        check_derivatives(mj, few(f.refls), 1, 4, matrix_steps,
                          "crystal components, other chirality", true);
        // A domain with a shift: the positions enter as T r + shift.
        Magnetic_Options dom;
        core::Mat3<int> T{};
        T(0, 2) = 1, T(1, 1) = -1, T(2, 0) = 1;
        dom.Domain_Matrix = T;
        dom.Domain_Shift = core::Vec3<float>{0.1f, 0.25f, -0.3f};
        check_derivatives(mj, few(f.refls), 1, 4, matrix_steps, "domain with a shift", false, dom);
    }
    // Moments as modulus and angles, for a magnetic and for a modulated
    // phase (Jbt -15 takes the spherical branch too).
    for (int jbt : {-1, -15}) {
        Magnetic_Job mj;
        set_matrix_structure(mj, f, jbt);
        for (int i = 0; i < mj.pc().Nat; ++i) {
            auto& v = mj.atom(i).Atom_Value;
            const float sph[6] = {2.5f, 30.0f + 40.0f * i,  60.0f + 10.0f * i,
                                  1.5f, 200.0f - 30.0f * i, 110.0f};
            for (int s = 0; s < 6; ++s) v[static_cast<std::size_t>(5 + s)] = sph[s];
        }
        mj.refine({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        std::map<int, float> st = matrix_steps;
        for (int s : {7, 8, 10, 11}) st[s] = 0.05f;  // degrees
        check_derivatives(mj, few(f.refls), 1, 4, st, "spherical Jbt " + std::to_string(jbt));
    }
}

TEST(MagneticStructureFactor, CentricDerivativesAreThoseOfF2) {
    // ICENT 2 with imaginary moments and a refined MagPh: F2 takes the real
    // parts alone, and so must every derivative.
    const Fixture f = load("symop_supercell.txt");
    for (auto kind :
         {Magnetic_Kernel_Kind::Symop, Magnetic_Kernel_Kind::Basis, Magnetic_Kernel_Kind::Helix}) {
        Magnetic_Job mj;
        if (kind == Magnetic_Kernel_Kind::Basis)
            set_basis_structure(mj, f);
        else
            set_matrix_structure(mj, f);
        if (kind == Magnetic_Kernel_Kind::Helix) {
            mj.pc().Hel = 2;
            for (int i = 0; i < mj.pc().Nat; ++i) {
                auto& v = mj.atom(i).Atom_Value;
                v[5] = 2.0f, v[6] = 1.5f, v[7] = 20.0f + 30.0f * i, v[8] = 40.0f,
                v[9] = 70.0f - 20.0f * i;
            }
        }
        ASSERT_EQ(Magnetic_Kernel_For(mj.st(), 1), kind);
        std::vector<int> slots = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        if (kind == Magnetic_Kernel_Kind::Helix) slots = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
        mj.refine(slots);
        std::map<int, float> st = matrix_steps;
        if (kind == Magnetic_Kernel_Kind::Helix)
            for (int s : {8, 9, 10}) st[s] = 0.05f;
        const std::string what = kind == Magnetic_Kernel_Kind::Symop   ? "symop"
                                 : kind == Magnetic_Kernel_Kind::Basis ? "basis"
                                                                       : "helix";
        check_derivatives(mj, few(f.refls), 2, 4, st, what + " centric");
        check_derivatives(mj, few(f.refls), 1, 4, st, what + " acentric");
    }
}

TEST(MagneticStructureFactor, ConeDerivatives) {
    const Fixture f = load("cone_supercell.txt");
    Magnetic_Job mj;
    mj.cell(f.cell);
    mj.phase(5, static_cast<int>(f.atoms.size()), 1, 0);
    mj.vectors(f.k, false);
    for (std::size_t i = 0; i < f.atoms.size(); ++i)
        mj.atom_values(static_cast<int>(i), f.atoms[i]);
    mj.refine({1, 2, 3, 4, 5, 6, 7, 8});
    // The cone axis: Phi and Theta of the first atom.
    int n = mj.st().r.run.Refined_Parameter_Count;
    for (int s : {9, 10}) {
        mj.atom(0).Atom_Number[static_cast<std::size_t>(s - 1)] = ++n;
        mj.atom(0).Atom_Code[static_cast<std::size_t>(s - 1)] = 1.0f;
    }
    mj.st().r.run.Refined_Parameter_Count = n;
    const std::map<int, float> st{{1, 2e-3f}, {2, 2e-3f}, {3, 2e-3f}, {4, 2e-2f}, {5, 1e-2f},
                                  {6, 1e-2f}, {7, 0.05f}, {8, 1e-3f}, {9, 0.05f}, {10, 0.05f}};
    check_derivatives(mj, {f.refls[0], f.refls[1], f.refls[4], f.refls[7], f.refls[10]}, 1, 0, st,
                      "cone");
}

}  // namespace

namespace {

// The atom's magnetic species slot decides the form factor: the slot's
// <j0> expansion, or its table when the pattern's species are tabulated.
TEST(MagneticStructureFactor, FormFactorFromTheAtomsMagneticSpecies) {
    Magnetic_Job mj;
    mj.cell({5, 5, 5, 90, 90, 90});
    mj.phase(1, 1, 0, 1);
    mj.atom_values(0, {0, 0, 0, 0, 1});
    const float s2 = 0.04f;  // 2000 sin(theta)/lambda = 400
    // Without a slot: the <j0> of the type word (Fe3+, Brown's coefficients).
    const double fe3 = 0.3972 * std::exp(-13.2442 * s2) + 0.6295 * std::exp(-4.9034 * s2) -
                       0.0314 * std::exp(-0.3496 * s2) + 0.0044;
    EXPECT_NEAR(Magnetic_Atom_Form_Factor(mj.st(), 1, 1, s2), fe3, 1e-6);
    // Slot 2 with other coefficients.
    Set_Species_Index(mj.atom(0), 1, 1, 2);
    Species_Slot& slot = mj.st().r.species[0].Slot[1];
    slot.Coeff = {};
    slot.Coeff[0] = 0.5f, slot.Coeff[1] = 10.0f, slot.Coeff[6] = 0.1f;
    EXPECT_NEAR(Magnetic_Atom_Form_Factor(mj.st(), 1, 1, s2), 0.5 * std::exp(-0.4) + 0.1, 1e-6);
    // Tabulated species 1..2 (Nsc -2): linear between (300, 0.8) and (500, 0.4).
    mj.st().r.pattern[0].Nsc = -2;
    slot.Tab_N = 3;
    slot.Tab_X[0] = 0.0f, slot.Tab_X[1] = 300.0f, slot.Tab_X[2] = 500.0f;
    slot.Coeff[0] = 1.0f, slot.Coeff[1] = 0.8f, slot.Coeff[2] = 0.4f;
    EXPECT_NEAR(Magnetic_Atom_Form_Factor(mj.st(), 1, 1, s2), 0.6, 1e-6);
}

}  // namespace

namespace {

// Which atoms a reflection sees, and the domain arguments, on a one-atom
// structure whose moment (1, 2, 0.5) is not along any scattering vector used.
TEST(MagneticStructureFactor, AtomSelectionAndDomains) {
    auto one_atom = [](Magnetic_Job& mj, int nvk, bool minus) {
        mj.cell({5.2f, 6.1f, 7.3f, 90, 90, 90});
        mj.phase(1, 1, nvk, 1);
        mj.ops({Fixture_Op{}});
        Phase_Vectors& v = mj.st().r.vectors[0];
        v.Value.clear();
        for (int c = 0; c < nvk; ++c)
            v.Value.push_back({0.1f + 0.05f * static_cast<float>(c % 2), 0.0f, 0.0f});
        mj.pc().Nvk_Sign_Marker = minus ? "Y" : "N";
        mj.atom_values(0, {0.1f, 0.2f, 0.3f, 0.2f, 1, 1, 2, 0.5f, 0, 0, 0, 0});
    };
    const std::array<float, 3> h{1.1f, 1.0f, 2.0f};
    const float s2 = 0.25f * (1.21f / (5.2f * 5.2f) + 1.0f / (6.1f * 6.1f) + 4.0f / (7.3f * 7.3f));
    Magnetic_Context ctx;
    auto f2 = [&](Magnetic_Job& mj, int c, const Magnetic_Options& base = {},
                  std::array<float, 3> q = {}) {
        Magnetic_Options o = base;
        o.Kvec_Number = c;
        if (q == std::array<float, 3>{}) q = h;
        return Calc_Strf_Mag_Symop(*mj.job, mj.prep(), call_of(mj, q, s2, 1, 1), o, ctx, {}).F2;
    };
    struct Case {
        int vek;
        bool minus;
        std::array<bool, 4> sees;  // vectors 1..4
    } cases[] = {
        {0, true, {true, true, true, true}},
        {-1, true, {true, false, true, false}},
        {-1, false, {true, true, false, false}},
        {2, true, {false, true, false, false}},
    };
    for (const Case& c : cases) {
        Magnetic_Job mj;
        one_atom(mj, 4, c.minus);
        mj.atom(0).Vek = c.vek;
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(f2(mj, k) > 0.0f, c.sees[static_cast<std::size_t>(k - 1)])
                << "Vek " << c.vek << " vector " << k;
    }
    // N_t 0 or 2 carries no moment; no atoms give zero.
    for (int nt : {0, 2}) {
        Magnetic_Job mj;
        one_atom(mj, 0, false);
        mj.atom(0).N_t = nt;
        mj.refine({1, 5, 6});
        std::vector<float> d(3, 0.0f);
        const Magnetic_Result r =
            Calc_Strf_Mag_Symop(*mj.job, mj.prep(), call_of(mj, h, s2, 1, 1), {}, ctx, d);
        EXPECT_EQ(r.F2, 0.0f);
        EXPECT_EQ(d, std::vector<float>(3, 0.0f));
    }
    {
        Magnetic_Job mj;
        one_atom(mj, 0, false);
        mj.pc().Nat = 0;
        const Magnetic_Result r =
            Calc_Strf_Mag_Symop(*mj.job, mj.prep(), call_of(mj, h, s2, 1, 1), {}, ctx, {});
        EXPECT_EQ(r.F2, 0.0f);
        EXPECT_EQ(std::abs(r.Mhv[0]) + std::abs(r.Mhv[1]) + std::abs(r.Mhv[2]), 0.0f);
    }
    // Domains: the identity changes nothing; "T" turns the scattering
    // vector (h D), any other letter the moments (D m).
    Magnetic_Job mj;
    one_atom(mj, 0, false);
    const float plain = f2(mj, 0);
    core::Mat3<int> I{}, D{};
    for (int i = 0; i < 3; ++i) I(i, i) = 1;
    D(0, 1) = 1, D(1, 0) = 1, D(2, 2) = -1;  // x <-> y, z -> -z
    for (char letter : {'T', 'N'}) {
        Magnetic_Options o;
        o.Domain_Matrix = I;
        o.Domain_Option = letter;
        EXPECT_FLOAT_EQ(f2(mj, 0, o), plain) << letter;
    }
    Magnetic_Options t;
    t.Domain_Matrix = D;
    t.Domain_Option = 'T';
    // h D = (h2, h1, -h3); the cell has a = 5.2 b = 6.1: S2 is that of h D.
    const std::array<float, 3> hd{h[1], h[0], -h[2]};
    const float s2d = 0.25f * (hd[0] * hd[0] / (5.2f * 5.2f) + hd[1] * hd[1] / (6.1f * 6.1f) +
                               4.0f / (7.3f * 7.3f));
    const float rotated_q =
        Calc_Strf_Mag_Symop(*mj.job, mj.prep(), call_of(mj, h, s2d, 1, 1), t, ctx, {}).F2;
    EXPECT_NEAR(rotated_q,
                Calc_Strf_Mag_Symop(*mj.job, mj.prep(), call_of(mj, hd, s2d, 1, 1), {}, ctx, {}).F2,
                1e-6f);
    Magnetic_Options n;
    n.Domain_Matrix = D;
    const float rotated_m = f2(mj, 0, n);
    mj.atom(0).Atom_Value[5] = 2, mj.atom(0).Atom_Value[6] = 1,
    mj.atom(0).Atom_Value[7] = -0.5f;  // D m
    EXPECT_NEAR(rotated_m, f2(mj, 0), 1e-6f);
    EXPECT_GT(std::fabs(rotated_m - plain), 1e-4f);
}

}  // namespace

namespace {

// A nuclear-and-magnetic phase whose centre of symmetry carries time
// reversal sums the inversion-related operators explicitly with weight 1/2:
// a quarter of F2 of the same structure given with all operators listed.
// The row variant keeps the reduced list and the weight.
TEST(MagneticStructureFactor, TimeReversedCentreDoublesTheOperators) {
    const Fixture f = load("symop_supercell.txt");
    const std::vector<Fixture_Op> reduced{f.ops[0], f.ops[1]};
    Magnetic_Job tr, full, half;
    for (Magnetic_Job* mj : {&tr, &full, &half}) {
        mj->cell(f.cell);
        mj->phase(mj == &tr ? 10 : 1, static_cast<int>(f.atoms.size()), 0, 1);
        for (std::size_t i = 0; i < f.atoms.size(); ++i)
            mj->atom_values(static_cast<int>(i), f.atoms[i]);
        for (std::size_t i = 0; i < f.atoms.size(); ++i)
            mj->atom(static_cast<int>(i)).Atom_Value[11] = 0.0f;
    }
    tr.ops(reduced);
    tr.ps().Time_Reversal[2] = -1;
    // What the reader stores for operators 3 and 4: the inversion times 1
    // and 2, with the matrices negated.
    for (int m = 0; m < 2; ++m)
        tr.ps().Mag_Matrix_Code[static_cast<std::size_t>(m + 2)][0] =
            -f.ops[static_cast<std::size_t>(m)].mag;
    std::vector<Fixture_Op> all = reduced;
    for (int m = 0; m < 2; ++m) {
        Fixture_Op o = f.ops[static_cast<std::size_t>(m)];
        o.code = -o.code, o.mag = -o.mag;
        for (float& t : o.t) t = -t;
        all.push_back(o);
    }
    for (Fixture_Op& o : all) o.ph = 0.0f;
    for (int m = 0; m < 2; ++m) tr.ps().Mag_Matrix_Phase[static_cast<std::size_t>(m)][0] = 0.0f;
    full.ops(all);
    half.ops(std::vector<Fixture_Op>(all.begin(), all.begin() + 2));
    Magnetic_Context ctx;
    const std::vector<float> var(f.atoms.size(), 0.0f);
    for (const Fixture_Refl& r : f.refls) {
        if (r.kvec != 0 && r.kvec != 1) continue;
        const float a =
            Calc_Strf_Mag_Symop(*tr.job, tr.prep(), call_of(tr, r.Q, r.S2, 2, 2), {}, ctx, {}).F2;
        const float b =
            Calc_Strf_Mag_Symop(*full.job, full.prep(), call_of(full, r.Q, r.S2, 1, 4), {}, ctx, {})
                .F2;
        expect_rel(a, 0.25f * b, 1e-5f, "doubled list");
        std::vector<float> ff(f.atoms.size());
        for (std::size_t i = 0; i < ff.size(); ++i)
            ff[i] = Magnetic_Atom_Form_Factor(tr.st(), 1, static_cast<int>(i) + 1, r.S2);
        const float row = Calc_Strf_Mag_Symop_Row(*tr.job, tr.prep(), 1,
                                                  call_of(tr, r.Q, r.S2, 2, 2), {}, ff, ctx)
                              .F2;
        const float c =
            Calc_Strf_Mag_Symop(*half.job, half.prep(), call_of(half, r.Q, r.S2, 1, 2), {}, ctx, {})
                .F2;
        expect_rel(row, c, 1e-5f, "row variant");
    }
}

// Reflections computed on four threads, each with its own context and
// derivative vector, equal the serial loop exactly.
TEST(MagneticStructureFactor, ThreadsGiveTheSerialResults) {
    const Fixture f = load("symop_supercell.txt");
    Magnetic_Job mj;
    set_matrix_structure(mj, f);
    const int n = mj.refine({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const Magnetic_Phase_Prep& prep = mj.prep();
    const std::size_t nr = f.refls.size();
    std::vector<float> serial(nr), parallel(nr);
    std::vector<std::vector<float>> ds(nr, std::vector<float>(static_cast<std::size_t>(n))),
        dp = ds;
    auto run = [&](std::size_t i, std::vector<float>& out, std::vector<std::vector<float>>& d,
                   Magnetic_Context& ctx) {
        Magnetic_Options o;
        o.Kvec_Number = f.refls[i].kvec;
        out[i] = Calc_Strf_Mag_Symop(*mj.job, prep, call_of(mj, f.refls[i].Q, f.refls[i].S2, 1, 4),
                                     o, ctx, d[i])
                     .F2;
    };
    Magnetic_Context c0;
    for (std::size_t i = 0; i < nr; ++i) run(i, serial, ds, c0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Magnetic_Context ctx;
            for (std::size_t i = t; i < nr; i += 4) run(i, parallel, dp, ctx);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(serial, parallel);
    EXPECT_EQ(ds, dp);
}

}  // namespace

namespace {

// The basis row variant's domain shift moves the positions by T x + shift
// with T the moment transformation: under option "T" a translation alone.
// A shift by a lattice vector changes nothing; under "T" a shift s equals
// the structure with every atom moved by s.
TEST(MagneticStructureFactor, BasisRowVariantDomainShift) {
    const Fixture f = load("symop_supercell.txt");
    Magnetic_Job bas, moved;
    set_basis_structure(bas, f);
    set_basis_structure(moved, f);
    const std::array<float, 3> s{0.1f, -0.2f, 0.35f};
    for (int i = 0; i < moved.pc().Nat; ++i)
        for (int c = 0; c < 3; ++c) moved.atom(i).Atom_Value[static_cast<std::size_t>(c)] += s[c];
    Magnetic_Context ctx;
    core::Mat3<int> D{};
    D(0, 1) = 1, D(1, 0) = 1, D(2, 2) = 1;
    for (const Fixture_Refl& r : f.refls) {
        // (No IHKL: the row variant takes vector 0 for both structures.)
        std::vector<float> ff(f.atoms.size());
        for (std::size_t i = 0; i < ff.size(); ++i)
            ff[i] = Magnetic_Atom_Form_Factor(bas.st(), 1, static_cast<int>(i) + 1, r.S2);
        Magnetic_Options t;
        t.Domain_Matrix = D;
        t.Domain_Option = 'T';
        t.Domain_Shift = core::Vec3<float>{s[0], s[1], s[2]};
        Magnetic_Options plain_t = t;
        plain_t.Domain_Shift.reset();
        const float a = Calc_Strf_Mag_Basis_Row(*bas.job, bas.prep(), 1,
                                                call_of(bas, r.Q, r.S2, 1, 4), t, ff, ctx)
                            .F2;
        const float b = Calc_Strf_Mag_Basis_Row(*moved.job, moved.prep(), 1,
                                                call_of(moved, r.Q, r.S2, 1, 4), plain_t, ff, ctx)
                            .F2;
        expect_rel(a, b, 1e-4f, "translation under T");
        EXPECT_GT(a, 0.0f);
    }
}

}  // namespace
