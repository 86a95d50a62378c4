// SPDX-License-Identifier: GPL-3.0-or-later
// The derivatives of the rigid-body refinement kernel against central
// differences of its own F^2 (the double-precision kernel, the groups
// rebuilt for every shifted value): every refined slot of free atoms
// (positions, B, occupancy, betas), of standard groups (origin, angles,
// internal coordinates in spherical and Cartesian systems), of satellite
// groups (their chi and internal coordinates, the reference group through
// atom A), and of a TLS group about its centre of mass (the 21 values, the
// orientation and internal coordinates through the TLS tensor), in
// triclinic, orthorhombic and monoclinic cells. Half the slots carry a
// negative multiplier: they receive minus the derivative.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "rigid_fixture.hpp"

namespace kestrel::engine {
namespace {

using rigid_fixture::job_of;
using rigid_fixture::structure;

struct Slot {
    int atom = -1;   // 0-based atom, or -1 for a phase parameter
    int index = 0;   // 0-based column or phase slot
    double eps = 0;
    std::string name;
};

double f2_double(Engine_Job& job, const rigid_fixture::Structure& s, std::size_t k, std::vector<double>* d) {
    const auto& r = s.refl[k];
    const std::array<double, 3> h{double(r.h[0]), double(r.h[1]), double(r.h[2])};
    Strf_Context ctx;
    double f2 = 0;
    const auto& pc = job.state.r.phase[0];
    Sfac_Rigid_Body_Phase_Double(job, ctx, 1, int(k) + 1, 1, pc.Nsym, pc.Nat, 0, s.icent, h, r.s2, f2,
                                 d ? std::span<double>(*d) : std::span<double>());
    return f2;
}

// The refined slots of every atom of the structure by its role.
// Z-matrix groups refine no internal coordinates (the set-up refuses them).
std::vector<Slot> slots_of(const Engine_Job& job, const rigid_fixture::Structure& s, bool internal = true) {
    std::vector<Slot> out;
    const auto& t = job.state.r.rigid;
    for (std::size_t j = 0; j < s.rows.size(); ++j) {
        const int a = static_cast<int>(j);
        const std::string& l = s.rows[j].label;
        auto add = [&](int idx, double eps, const char* what) { out.push_back({a, idx, eps, l + " " + what}); };
        add(3, 1e-3, "B");
        add(4, 1e-4, "occ");
        const int num = t.Label_Number[j];
        if (num == 0) {
            for (int c = 0; c < 3; ++c) add(c, 1e-5, "xyz");
            for (int c = 12; c < 18; ++c) add(c, 2e-6, "beta");
            continue;
        }
        if (internal)
            for (int c = 8; c < 11; ++c) add(c, 1e-3, "internal");
        if (num != 1) continue;
        const double p6 = s.rows[j].cols[5];
        if (std::lround(p6) == 2) {
            add(14, 1e-3, "chi");
            continue;
        }
        add(6, 1e-3, "theta");
        add(7, 1e-3, "phi");
        add(14, 1e-3, "chi");
        for (int c = 11; c < 14; ++c) add(c, 1e-5, "origin");
    }
    if (!s.tls.empty())
        for (int k = 0; k < 21; ++k) out.push_back({-1, 97 + k, k < 6 ? 1e-4 : 1e-5, "tls " + std::to_string(k + 1)});
    return out;
}

float& value_of(Engine_State& st, const Slot& sl) {
    if (sl.atom >= 0) return st.r.atoms[static_cast<std::size_t>(sl.atom)].Atom_Value[static_cast<std::size_t>(sl.index)];
    return st.r.phase_params[0].ref().Par_Value[0][static_cast<std::size_t>(sl.index)];
}

void check_structure(rigid_fixture::Structure s, bool internal = true) {
    SCOPED_TRACE(s.name);
    test::Stop_Capture capture;
    auto job = job_of(s);
    Engine_State& st = job->state;
    for (std::size_t j = 0; j < s.rows.size(); ++j) st.r.atoms[j].N_t = 2;
    // A first set-up (the Uij conversion), then the slots.
    f2_double(*job, s, 0, nullptr);
    const std::vector<Slot> slots = slots_of(*job, s, internal);
    const int n = static_cast<int>(slots.size());
    auto& block = st.r.phase_params[0].ref();
    for (int p = 0; p < n; ++p) {
        const float code = p % 2 == 0 ? 1.0f : -1.0f;
        const Slot& sl = slots[static_cast<std::size_t>(p)];
        if (sl.atom >= 0) {
            auto& a = st.r.atoms[static_cast<std::size_t>(sl.atom)];
            a.Atom_Number[static_cast<std::size_t>(sl.index)] = p + 1;
            a.Atom_Code[static_cast<std::size_t>(sl.index)] = code;
        } else {
            block.Par_Number[0][static_cast<std::size_t>(sl.index)] = p + 1;
            block.Par_Code[0][static_cast<std::size_t>(sl.index)] = code;
        }
    }
    st.r.run.Refined_Parameter_Count = n;
    const auto atoms0 = st.r.atoms;
    const auto params0 = block.Par_Value;
    int cycle = 10;
    auto restore = [&] {
        st.r.atoms = atoms0;
        block.Par_Value = params0;
        st.r.cycle.Current_Cycle = ++cycle;
    };
    for (std::size_t k = 0; k < std::min<std::size_t>(s.refl.size(), 6); ++k) {
        SCOPED_TRACE(k);
        restore();
        std::vector<double> d(static_cast<std::size_t>(n), 0.0);
        const double f0 = f2_double(*job, s, k, &d);
        for (int p = 0; p < n; ++p) {
            const Slot& sl = slots[static_cast<std::size_t>(p)];
            double f[2];
            for (int side = 0; side < 2; ++side) {
                restore();
                float& v = value_of(st, sl);
                v = float(double(v) + (side == 0 ? sl.eps : -sl.eps));
                f[side] = f2_double(*job, s, k, nullptr);
            }
            // The step actually taken (the table holds single precision).
            restore();
            const float base = value_of(st, sl);
            const double step = double(float(double(base) + sl.eps)) - double(float(double(base) - sl.eps));
            const double fd = (f[0] - f[1]) / step;
            const double sign = p % 2 == 0 ? 1.0 : -1.0;
            const double tol = 3e-3 * std::abs(fd) + 3e-6 * std::max(f0, 1.0) / sl.eps;
            EXPECT_NEAR(d[static_cast<std::size_t>(p)], sign * fd, tol) << sl.name << " (parameter " << p + 1 << ")";
        }
    }
}

// The group of P1_group given as a Z-matrix (type 4): C2 bonded to C1, C3
// to C1 with C2 for its angle, C4 with a torsion about C1-C2 (distances in
// angstroms, angles in radians); its origin and orientation refined with the
// free atoms, in the triclinic and a monoclinic cell.
rigid_fixture::Structure zmatrix_group(const std::array<double, 6>& cell) {
    rigid_fixture::Structure s = structure("P1_group");
    s.cell = cell;
    s.rows[0].cols[5] = 4.0;
    const std::array<std::array<double, 6>, 3> z{{{1, 0, 0, 1.25, 0, 0}, {1, 2, 0, 1.40, 1.9, 0}, {1, 2, 3, 2.10, 2.0, 1.1}}};
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t c = 0; c < 6; ++c) s.rows[j + 1].cols[5 + c] = z[j][c];
    return s;
}

TEST(Rigid_Derivatives, StandardGroupAndFreeAtomsTriclinic) { check_structure(structure("P1_group")); }

TEST(Rigid_Derivatives, StandardGroupAndFreeAtomsOrthorhombic) {
    rigid_fixture::Structure s = structure("P1_group");
    s.cell = {5.3, 6.2, 7.4, 90, 90, 90};
    check_structure(s);
}

TEST(Rigid_Derivatives, TlsGroupMonoclinic) { check_structure(structure("P-1_tls")); }

TEST(Rigid_Derivatives, TlsGroupOrthorhombicWithoutCentreOfMass) {
    rigid_fixture::Structure s = structure("P-1_tls");
    s.cell = {5.3, 6.2, 7.4, 90, 90, 90};
    s.rows[0].cols[5] = 5.0;  // no centre of mass: the TLS origin is the group's
    check_structure(s);
}

TEST(Rigid_Derivatives, SatelliteGroupMonoclinic) { check_structure(structure("C2c_satellite")); }

// A satellite oriented along A - B (P16 with decimals), B in the reference group.
TEST(Rigid_Derivatives, SatelliteAlongTwoReferenceAtoms) {
    rigid_fixture::Structure s = structure("C2c_satellite");
    s.rows[3].cols[15] = 2.03;
    check_structure(s);
}

// B a free atom: the satellite's direction moves with the reference origin.
TEST(Rigid_Derivatives, SatelliteAlongAFreeAtom) {
    rigid_fixture::Structure s = structure("C2c_satellite");
    rigid_fixture::Row free = s.rows[0];
    free.label = "O";
    free.type = "O";
    free.cols = {0.41, 0.13, 0.27, 1.0, 1.0};
    s.rows.push_back(free);
    s.rows[3].cols[15] = 2.06;
    check_structure(s);
}

TEST(Rigid_Derivatives, ZmatrixGroupTriclinic) { check_structure(zmatrix_group(structure("P1_group").cell), false); }

TEST(Rigid_Derivatives, ZmatrixGroupMonoclinic) { check_structure(zmatrix_group({7.12, 8.31, 9.74, 90, 107.3, 90}), false); }

}  // namespace
}  // namespace kestrel::engine
