// SPDX-License-Identifier: GPL-3.0-or-later
// Test jobs of one pattern and one phase built directly in pdf_job(): the
// cell (a super-cell's when asked), the group, the asymmetric unit with its
// occupancies scaled as the job reader scales them, and the super-cell atoms
// expanded here by the library's orbit routine, each naming its parent by
// number in Indices[0].
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "pair_kinds.hpp"
#include "pdf_records.hpp"

namespace kestrel::radialsum::testing {

// Builds a one-pattern, one-phase job in the global pdf_job() from a short description of cell,
// group and sites. Set_Test_Job clears that job, expands each site into its orbit, rotating the
// displacement tensor with each image, and repeats the resulting cell content along the three
// axes. It then derives density, mean scattering weight and the r grid, and ends with
// Set_Pdf_Radiation. Because the job is shared state, each call replaces the one before. The last
// two functions supply ready phases to pass in or alter first.
struct Test_Site {
    std::string label, symbol;
    float x = 0, y = 0, z = 0;
    float occ = 1.0f;  // the site's true occupancy
    float biso = 0.5f;
    bool aniso = false;
    crystal::Tensor6 u{};  // U_ij of an anisotropic site (11 22 33 12 13 23)
};

struct Test_Phase {
    core::Vec3<float> lengths{}, angles{90, 90, 90};
    std::string group = "P 1";
    std::vector<Test_Site> sites;
    // Repeats along a, b and c; each must be at least 1, since the lengths are multiplied by them
    // and the fractional coordinates divided by them.
    std::array<int, 3> supcel{1, 1, 1};
    int radiation = 0;
    float rmin = 0.1f, step = 0.01f, rmax = 10.0f;
    float qdamp = 0.0f, qbroad = 0.0f, qmax = 0.0f;
    bool use_qmax = false;
};

// U' = R U R^T for the integer rotation R.
inline crystal::Tensor6 rotate_u(const core::Mat3<int>& R, const crystal::Tensor6& u) {
    // Unpacks the order 11 22 33 12 13 23 into a full symmetric matrix, so u[3] is U12 and u[5] is
    // U23. A rotation that swaps x and y therefore swaps U11 with U22 and U13 with U23.
    const float U[3][3] = {{u[0], u[3], u[4]}, {u[3], u[1], u[5]}, {u[4], u[5], u[2]}};
    float V[3][3] = {};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 3; ++c)
                for (int d = 0; d < 3; ++d)
                    V[a][b] += static_cast<float>(R(a, c)) * U[c][d] * static_cast<float>(R(b, d));
    return {V[0][0], V[1][1], V[2][2], V[0][1], V[0][2], V[1][2]};
}

// Fills pdf_job() and runs Set_Pdf_Radiation; false when that refuses.
inline bool Set_Test_Job(const Test_Phase& t, std::string* message = nullptr) {
    Reset_PDF_Job();
    PDF_Job& job = pdf_job();
    job.Num_Patterns = 1;
    job.Num_Phases = 1;
    // The lists get their single element before references into them are taken below; resizing
    // them later would leave those references dangling.
    job.Patterns.assign(1, PDF_Pattern{});
    job.Phases.assign(1, PDF_Phase{});
    job.Phase_Cell.assign(1, crystal::Crystal_Cell{});
    job.Phase_SpG.assign(1, symmetry::Space_Group_Data{});
    job.Phase_Atoms.assign(1, crystal::Atom_List{});
    job.Supercell_Atoms.assign(1, crystal::Atom_List{});

    crystal::Crystal_Cell unit;
    crystal::Build_Crystal_Cell(t.lengths, t.angles, unit);
    const core::Vec3<float> big{t.lengths[0] * static_cast<float>(t.supcel[0]),
                                t.lengths[1] * static_cast<float>(t.supcel[1]),
                                t.lengths[2] * static_cast<float>(t.supcel[2])};
    crystal::Build_Crystal_Cell(big, t.angles, job.Phase_Cell[0]);
    auto& G = job.Phase_SpG[0];
    symmetry::Set_SpaceGroup(t.group, G);
    const int M = G.General_Multiplicity;

    auto& A = job.Phase_Atoms[0];
    auto& S = job.Supercell_Atoms[0];
    crystal::Allocate_Atom_List(static_cast<int>(t.sites.size()), A);
    std::vector<crystal::Atom_Record> cell_atoms;
    std::vector<float> weights;
    for (std::size_t s = 0; s < t.sites.size(); ++s) {
        const Test_Site& site = t.sites[s];
        // 192 is the largest general multiplicity of a space group in its conventional cell, so
        // any orbit fits; n tells how many entries are filled.
        std::vector<core::Vec3<float>> orbit(192);
        std::vector<int> ops(192);
        int n = 0;
        symmetry::Orbit_With_Ops({site.x, site.y, site.z}, G, n, orbit, ops, false, true);
        crystal::Atom_Record& a = A.Atoms[s];
        core::assign_fixed(a.Label, site.label);
        core::assign_fixed(a.Chem_Symbol, site.symbol);
        a.Coords = {site.x, site.y, site.z};
        a.Mult = n;
        // The asymmetric-unit occupancy carries the factor n / M, while the expanded atoms keep
        // the true one. Nickel at the origin of F m -3 m has n = 4 and M = 192, so a full site
        // gets 4 / 192 = 0.0208 here.
        a.Occ = site.occ * static_cast<float>(n) / static_cast<float>(M);
        a.Biso = site.biso;
        a.Thermal_Kind = site.aniso ? "aniso" : "isotr";
        a.Aniso_Kind = "u_ij";
        // Isotropic sites get a tensor too, so the rotation below treats both kinds alike. The
        // conversion goes through the betas and must use the same cell, here the unit cell, in
        // both steps.
        a.Aniso = site.aniso
                      ? site.u
                      : crystal::Convert_Betas_U(crystal::Betas_From_Biso(site.biso, unit), unit);
        float w = 0.0f;
        Atom_Scattering_Weight(t.radiation, site.symbol, w);
        for (int k = 0; k < n; ++k) {
            crystal::Atom_Record c = a;
            c.Coords = orbit[static_cast<std::size_t>(k)];
            // The operator numbers in ops start at 1, hence the - 1.
            c.Aniso =
                rotate_u(G.Operators[static_cast<std::size_t>(ops[static_cast<std::size_t>(k)] - 1)]
                             .Rotation_Part,
                         a.Aniso);
            c.Occ = site.occ;
            c.Mult = 1;
            // The parent site's number also counts from 1.
            c.Indices[0] = static_cast<int>(s) + 1;
            cell_atoms.push_back(c);
            weights.push_back(site.occ * w);
        }
    }
    crystal::Allocate_Atom_List(
        static_cast<int>(cell_atoms.size()) * t.supcel[0] * t.supcel[1] * t.supcel[2], S);
    std::size_t next = 0;
    for (int i = 0; i < t.supcel[0]; ++i)
        for (int j = 0; j < t.supcel[1]; ++j)
            for (int l = 0; l < t.supcel[2]; ++l)
                for (const auto& c : cell_atoms) {
                    crystal::Atom_Record s = c;
                    // Rescales to fractions of the super-cell: with two cells along a, x = 0.5 in
                    // the second one (i = 1) becomes (1 + 0.5) / 2 = 0.75.
                    s.Coords = {
                        (static_cast<float>(i) + c.Coords[0]) / static_cast<float>(t.supcel[0]),
                        (static_cast<float>(j) + c.Coords[1]) / static_cast<float>(t.supcel[1]),
                        (static_cast<float>(l) + c.Coords[2]) / static_cast<float>(t.supcel[2])};
                    // The running number, counted from 0, tells apart the copies of one site;
                    // trimming removes the label's trailing blanks before the suffix.
                    core::assign_fixed(s.Label, std::string(core::trim_right(c.Label)) + "_" +
                                                    std::to_string(next));
                    S.Atoms[next++] = s;
                }

    PDF_Phase& ph = job.Phases[0];
    ph.supcel = t.supcel;
    ph.conc = 1.0f;
    // Counts atoms, not occupancies, over the super-cell volume: nickel gives 4 / 43.76 = 0.0914
    // per cubic Angstrom, whatever supcel is.
    ph.rho0 = static_cast<float>(S.Num_Atoms) / job.Phase_Cell[0].Cell_Volume;
    float wsum = 0.0f, osum = 0.0f;
    for (std::size_t k = 0; k < cell_atoms.size(); ++k) {
        wsum += weights[k];
        osum += cell_atoms[k].Occ;
    }
    // Mean weight per occupied atom, sum(occ w) / sum(occ). One unit cell is enough, as the
    // super-cell only repeats it, but at least one site must have a non-zero occupancy.
    ph.b_mean = {wsum / osum};
    // Unordered pairs of sites, like with like included: two sites give 2 * 3 / 2 = 3 kinds.
    ph.n_pair_kinds = static_cast<int>(t.sites.size() * (t.sites.size() + 1) / 2);
    ph.write_pairs = true;

    PDF_Pattern& p = job.Patterns[0];
    p.radiation = t.radiation;
    p.rmin = t.rmin;
    p.step = t.step;
    p.rmax = t.rmax;
    p.qdamp = t.qdamp;
    p.qbroad = t.qbroad;
    p.qmax = t.qmax;
    p.use_qmax = t.use_qmax;
    // Both ends count: the defaults give 9.9 / 0.01 = 990 steps and 991 points. Rounding keeps the
    // last point when the float quotient falls just under a whole number.
    const int npts = static_cast<int>(std::lround((t.rmax - t.rmin) / t.step)) + 1;
    Allocate_PDF_Pattern(p, npts);
    // Filled after the allocation, which replaces the arrays; multiplying by q avoids the rounding
    // error that repeated adding would build up.
    for (int q = 0; q < npts; ++q)
        p.x[static_cast<std::size_t>(q)] = t.rmin + static_cast<float>(q) * t.step;
    std::string m;
    const bool ok = Set_Pdf_Radiation(m);
    // Copied on success as well as on refusal, so the caller's earlier text is overwritten either
    // way.
    if (message) *message = m;
    return ok;
}

// fcc nickel, a = 3.524 A, Biso 0.4; NaCl, a = 5.6402 A.
inline Test_Phase Nickel() {
    Test_Phase t;
    t.lengths = {3.524f, 3.524f, 3.524f};
    t.group = "F m -3 m";
    t.sites = {{"Ni1", "Ni", 0, 0, 0, 1.0f, 0.4f}};
    return t;
}
inline Test_Phase Rock_Salt() {
    Test_Phase t;
    t.lengths = {5.6402f, 5.6402f, 5.6402f};
    t.group = "F m -3 m";
    // Each site has an orbit of 4, so the unit cell holds 8 atoms and the phase has 3 pair kinds.
    t.sites = {{"Na1", "Na", 0, 0, 0, 1.0f, 0.8f}, {"Cl1", "Cl", 0.5f, 0.5f, 0.5f, 1.0f, 0.6f}};
    return t;
}

}  // namespace kestrel::radialsum::testing
