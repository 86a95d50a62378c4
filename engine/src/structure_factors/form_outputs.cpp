// SPDX-License-Identifier: GPL-3.0-or-later
// What the form factors give the outputs of a run: the stored magnetic
// structure-factor vectors (per reflection row and pattern), the spin
// density grid of flipping-ratio phases and the listing of the moment
// coefficients of spherical magnetic phases.
#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <string>
#include <vector>

#include "kestrel/core/fft.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"
#include "kestrel/formats/grid_export.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {

// Keeps one complex vector of three components in the job's Mhv array. Row and Pattern count from
// 1; when the array is not allocated, is not of rank 3 or does not reach that row or pattern, the
// call leaves it unchanged.
void Store_Mhv(Engine_Job& job, int Pattern, int Row, const std::array<std::array<float, 2>, 3>& m) {
    auto& a = job.arrays.Mhv;
    if (!a.allocated || a.rank != 3 || Row < 1 || Row > a.extent[1] || Pattern < 1 || Pattern > a.extent[2]) return;
    // The component runs fastest, then the row, then the pattern. With extent[1] = 100, row 2 of
    // pattern 2 starts at 3 * (1 + 100) = 303 and fills elements 303 to 305.
    const std::size_t base = static_cast<std::size_t>(3 * ((Row - 1) + a.extent[1] * (Pattern - 1)));
    for (std::size_t c = 0; c < 3; ++c) a.data[base + c] = {m[c][0], m[c][1]};
}

// Lists two vectors per atom, each stored as a modulus with two angles. Each is turned to
// Cartesian components and then to components along the cell axes. Atom_Offset is the 0-based
// position of the phase's first atom in the common atom table.
void Write_Moment_Revavuz_Coeffs(Engine_Job& job, int Pattern, int Phase, int Atom_Offset) {
    using namespace setup_out;
    if (Pattern < 1 || Pattern > NPATT || Phase < 1 || Phase > NPHT) return;
    const Engine_State& st = job.state;
    listing("");
    listing(" => Crystallographic components of Revavuz Coefficients of Magnetic Moments");
    listing("");
    listing("    Atom        Rx        Ry        Rz        Ix        Iy        Iz    Phase(mod 2pi)");
    listing("");
    const auto& cp = st.r.phase_pattern[static_cast<std::size_t>(Pattern - 1)][static_cast<std::size_t>(Phase - 1)].Cell_Parameters;
    const auto& O = st.kept.structure[static_cast<std::size_t>(Phase - 1)].Cell.Orth_Cr_cel;
    // The phase's atom count is cut to what the table holds from Atom_Offset on, so the loop
    // cannot read past its end.
    const int nat = std::clamp(st.r.phase[static_cast<std::size_t>(Phase - 1)].Nat, 0,
                               static_cast<int>(st.r.atoms.size()) - Atom_Offset);
    for (int j = 0; j < nat; ++j) {
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(Atom_Offset + j)];
        const auto& x = a.Atom_Value;
        // The polar angle theta is measured from z and phi lies in the xy plane: theta = 0 gives
        // (0, 0, m) whatever phi is.
        auto cart = [](float m, float phi, float theta) {
            return std::array<float, 3>{m * core::Sind_sp(theta) * core::Cosd_sp(phi),
                                        m * core::Sind_sp(theta) * core::Sind_sp(phi), m * core::Cosd_sp(theta)};
        };
        const auto R = cart(x[5], x[6], x[7]), I = cart(x[8], x[9], x[10]);
        float v[6];
        for (int k = 0; k < 3; ++k) {
            // Row k of the matrix gives the component in units of the cell edge; the factor cp[k]
            // turns it into a length along that axis, so the listed values are in the unit of the
            // moment.
            v[k] = cp[static_cast<std::size_t>(k)] * (O(k, 0) * R[0] + O(k, 1) * R[1] + O(k, 2) * R[2]);
            v[3 + k] = cp[static_cast<std::size_t>(k)] * (O(k, 0) * I[0] + O(k, 1) * I[1] + O(k, 2) * I[2]);
        }
        listing_f("(T6,A,7F10.4)", padded(a.Atom, 6), v[0], v[1], v[2], v[3],
                  v[4], v[5], x[11]);
    }
}

// Builds the density by Fourier synthesis: Spin_Density_Strf gives F for the generated
// reflections, the group operators spread these over half of reciprocal space on the grid W, and
// the real part of its transform becomes rho. Invalid pattern or phase numbers return without a
// message.
void Spin_Density_Map(Engine_Job& job, int n, int k, int first_atom) {
    if (n < 1 || n > NPATT || k < 1 || k > NPHT) return;
    Engine_State& st = job.state;
    const Phase_Structure& ps = st.kept.structure[static_cast<std::size_t>(k - 1)];
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k - 1)];
    const std::string stem = engine_session().files.Control_Code + "_dens";
    const int cap = std::max(0, job.dims.MaxREFLX);
    std::vector<crystal::Reflection> refs;
    std::vector<std::complex<float>> F;
    std::vector<float> rho;
    std::vector<std::complex<float>> W;
    int nref = 0;
    refs.resize(static_cast<std::size_t>(cap));
    crystal::Generate_Reflections_Refl(ps.Cell, ps.Group, true, 0.0f, 1.0f, "s", nref, refs);
    // The count comes back from the generator, so it is held to the size given to refs before it
    // bounds the loops below.
    nref = std::clamp(nref, 0, cap);
    F.resize(static_cast<std::size_t>(nref));
    int hmax[3] = {0, 0, 0};
    for (int r = 0; r < nref; ++r) {
        const auto& h = refs[static_cast<std::size_t>(r)].H;
        const float s = refs[static_cast<std::size_t>(r)].S;
        const auto ab = Spin_Density_Strf(job, n, k, pc.Nsym, pc.Nat, first_atom, pc.Cen, {float(h[0]), float(h[1]), float(h[2])}, s * s);
        F[static_cast<std::size_t>(r)] = {ab[0], ab[1]};
        for (int i = 0; i < 3; ++i) hmax[i] = std::max(hmax[i], std::abs(h[i]));
    }
    const auto& nn = st.kept.phase[static_cast<std::size_t>(k - 1)].Density_Map_Grid;
    // A sum of zero means that no grid was asked for, and the step stays 0.2. Otherwise the finest
    // of the three steps serves all axes: edges 10, 10, 20 with 50, 50, 50 points give 0.2, 0.2,
    // 0.4, hence 0.2. A single zero count gives an infinite step, which the minimum passes over.
    const int gsum = nn[0] + nn[1] + nn[2];
    const auto& L = ps.Cell.Lengths;
    float d = 0.2f;
    if (gsum != 0) d = std::min({L[0] / float(nn[0]), L[1] / float(nn[1]), L[2] / float(nn[2])});
    int N[3];
    for (int i = 0; i < 3; ++i) {
        const double md = std::floor(double(L[i]) / double(d) + 0.5);
        // The limits are applied while the value is still a double, because converting one outside
        // the range of int is undefined.
        int m = md > 1e9 ? 1000000000 : md < 0.0 ? 0 : static_cast<int>(md);
        // An axis needs more than 2 hmax points, or indices h and -h would fall together or
        // overlap others after wrapping. With hmax = 40 and m = 50, m becomes 81 and the axis gets
        // 128 points.
        if (2 * hmax[i] >= m) m = 2 * hmax[i] + 1;
        int p = 8;
        while (p < m && p < (1 << 20)) p *= 2;
        // Normally the next power of two, at least 8; a request above 2^20 is kept as it is and
        // left to the allocation to accept or refuse.
        N[i] = m > (1 << 20) ? m : p;
    }
    // A grid beyond the memory (or the range of a size) is a failed allocation.
    const double points = double(N[0]) * double(N[1]) * double(N[2]);
    const std::size_t total = points < 1e15 ? static_cast<std::size_t>(points) : 0;
    // Returns false for an unusable size, for a fault raised by the job's allocation_fault hook
    // under this array name, or for an exception from assign, so the three cases share one message
    // path.
    auto make = [&](auto& v, std::string_view name, auto zero) {
        if (total == 0 || (job.allocation_fault && job.allocation_fault(name))) return false;
        try {
            v.assign(total, zero);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    };
    if (!make(rho, "RHO", 0.0f)) {
        Write_Message(" => Error Allocating memory for RHO array");
        return;
    }
    if (!make(W, "W", std::complex<float>(0.0f, 0.0f))) {
        // Without the work grid there is no density: no file is written.
        Write_Message(" => Error Allocating memory for Re[RHO]");
        return;
    }
    const float V = ps.Cell.Cell_Volume;
    for (int r = 0; r < nref; ++r) {
        const auto& h = refs[static_cast<std::size_t>(r)].H;
        const std::complex<float> f = F[static_cast<std::size_t>(r)] / V;
        // The equivalent of h under an operator is the row vector h times its rotation, and its F
        // differs by the phase factor exp(-2 pi i h.t). For h.t = 1/2 the factor is -1.
        for (const auto& op : ps.Group.Operators) {
            int hp[3];
            for (int i = 0; i < 3; ++i)
                hp[i] = h[0] * op.Rotation_Part(0, i) + h[1] * op.Rotation_Part(1, i) + h[2] * op.Rotation_Part(2, i);
            const double t = h[0] * op.Translation_Part[0] + h[1] * op.Translation_Part[1] + h[2] * op.Translation_Part[2];
            std::complex<float> fp = f * std::complex<float>(static_cast<float>(std::cos(6.283185307179586 * t)),
                                                             static_cast<float>(-std::sin(6.283185307179586 * t)));
            // Only one of each Friedel pair is stored: l > 0, then h > 0 when l = 0, then k > 0
            // when both are 0. Thus (1, 2, -3) goes in as (-1, -2, 3) with the conjugate value.
            if (hp[2] < 0 || (hp[2] == 0 && hp[0] < 0) || (hp[2] == 0 && hp[0] == 0 && hp[1] < 0)) {
                for (int& v : hp) v = -v;
                fp = std::conj(fp);
            }
            std::size_t idx = 0, stride = 1;
            for (int i = 0; i < 3; ++i) {
                // Negative indices wrap to the far end of the axis: -3 on 64 points lands at 61.
                // The first axis runs fastest, the order in which the grid sizes are also given to
                // the transform and the writer.
                idx += static_cast<std::size_t>(((hp[i] % N[i]) + N[i]) % N[i]) * stride;
                stride *= static_cast<std::size_t>(N[i]);
            }
            // Assigned, not added, so operators that lead to the same index do not count the
            // reflection several times.
            W[idx] = fp;
        }
    }
    // The forward transform scaled by 1/sqrt(N): the synthesis is sqrt(N) Re.
    const int dims[3] = {N[0], N[1], N[2]};
    core::Fft_ND(core::VecView<std::complex<float>>(W), core::VecView<const int>(dims, 3));
    // For a 64 x 64 x 64 grid the total is 262144 and the factor is 512.
    const float scale = std::sqrt(static_cast<float>(total));
    for (std::size_t i = 0; i < total; ++i) rho[i] = scale * W[i].real();
    // Clears what an earlier export may have left, so that the test after the write reports this
    // map alone.
    formats::Clear_Export_Error();
    // Written under its held name while the job holds its end-of-job files
    // (the writer adds ".pgrid" to the stem), so that a job that stops later
    // leaves the earlier map as it was.
    const std::string held = Held_Output_Name(stem + ".pgrid");
    // The extension is cut off again because the writer appends it; the held name must therefore
    // still end in ".pgrid".
    const std::string held_stem = held.substr(0, held.size() - std::string(".pgrid").size());
    formats::Write_Grid_Binary(rho, N[0], N[1], N[2], ps.Cell, "Spin Density Generated by Kestrel", held_stem, "P");
    if (formats::Export_Error_Flag()) Write_Message(formats::Export_Error_Message());
}

}  // namespace kestrel::engine
