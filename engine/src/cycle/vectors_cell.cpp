// SPDX-License-Identifier: GPL-3.0-or-later
// The propagation vectors of a phase and the cell of the phase in a pattern
// after a cycle: their shifts, the rebuilt cell with its standard
// deviations, volume and cell record, and their lines in the listing, the
// summary and the parameter file.
#include <algorithm>
#include <cmath>
#include <string>

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/cycle/cell_sigma.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {

using namespace setup_out;

namespace {

std::size_t ix(int one_based) { return static_cast<std::size_t>(one_based - 1); }

// The number of vectors of the phase that have values, codes and numbers.
int vector_count(const Engine_State& st, int phase) {
    const Phase_Vectors& v = st.r.vectors[ix(phase)];
    const std::size_t n = std::min({v.Value.size(), v.Code.size(), v.Number.size()});
    return std::clamp(st.r.phase[ix(phase)].Nvk, 0, static_cast<int>(n));
}

bool minus_k_equivalent(const Phase_Vectors& v, int k) {
    return ix(k) < v.Minus_K_Equivalent.size() && v.Minus_K_Equivalent[ix(k)] != 0;
}

// Laue classes 8 to 12 are on hexagonal axes: b and the angles follow a.
bool hexagonal_axes(int laue) { return laue >= 8 && laue <= 12; }

}  // namespace

int First_Pattern_Of_Phase(const Engine_Job& job, int phase) {
    const Engine_State& st = job.state;
    const int npatt = std::clamp(job.Pattern_Count(), 0, NPATT);
    for (int k = 1; k <= npatt; ++k)
        if (st.kept.header.Pattern_Flag[ix(k)] == 1 && st.r.phase_pattern[ix(k)][ix(phase)].Contribution != 0)
            return k;
    return 0;
}

// The components are stored once per phase, while the step runs for every
// pattern that holds the phase: they move, and their parameters are
// recorded, only in the first used pattern of the phase, so that they move
// once per cycle however many patterns share them. Every call still fills
// the shifts and standard deviations its listings print.
void Propagation_Vector_Shifts(Engine_Job& job, Cycle_Call& call, Profile_Call& pc, const Cycle_Solution& solution) {
    Engine_State& st = job.state;
    const int nvk = vector_count(st, pc.Phase);
    pc.Kvec_Shift.assign(static_cast<std::size_t>(nvk), {});
    pc.Kvec_Sigma.assign(static_cast<std::size_t>(nvk), {});
    if (nvk < 1) return;
    // With no pattern flagged as used and holding the phase, the caller's
    // choice of patterns is all there is to go by.
    const int first = First_Pattern_Of_Phase(job, pc.Phase);
    const bool moves = first == pc.Pattern || first == 0;
    const float R = Relaxation_Factor(job, Relaxation_Family::Profile);
    const int nre = st.r.run.Nre, n_refined = st.r.run.Refined_Parameter_Count;
    Phase_Vectors& v = st.r.vectors[ix(pc.Phase)];
    for (int k = 0; k < nvk; ++k)
        for (int c = 0; c < 3; ++c) {
            const auto kk = static_cast<std::size_t>(k), cc = static_cast<std::size_t>(c);
            const int n = v.Number[kk][cc];
            if (n <= 0) continue;
            const float m = v.Code[kk][cc];
            // The standard deviation of a component carries no multiplier.
            const float sigma = std::sqrt(std::fabs(solution.Covariance(n, n)));
            const float shift = R * m * solution.Shift(n);
            pc.Kvec_Sigma[kk][cc] = sigma;
            pc.Kvec_Shift[kk][cc] = shift;
            if (!moves) continue;
            float& value = v.Value[kk][cc];
            if (nre != 0 && n <= n_refined)
                Apply_Shift(job, value, shift, m, n, call.out_of_limits);
            else
                value += shift;
            Record_Parameter(job, call, n, m, value, sigma, shift);
        }
}

void Propagation_Vector_Shifts(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    Propagation_Vector_Shifts(job, call, pc, Job_Solution(job));
}

void Rebuild_Phase_Cell(Engine_Job& job, Cycle_Call&, Profile_Call& pc, const Cycle_Solution& solution) {
    Engine_State& st = job.state;
    const int ph = pc.Phase, pat = pc.Pattern;
    Phase_Pattern& pp = st.r.phase_pattern[ix(pat)][ix(ph)];
    Cell_Matrix V{};
    Cell_Six cell{};
    std::array<float, 6> work{}, sig{};
    if (Cell_Sigmas_From_Metric(job, pat, V, cell, ph, solution)) {
        for (std::size_t j = 0; j < 6; ++j) {
            work[j] = static_cast<float>(cell[j]);
            sig[j] = static_cast<float>(V[j][j]);
        }
    } else {
        // A form without a cell (zero determinant): the cell stays as it was
        // and its standard deviations are 0, rather than 0/0 spreading into
        // the cell record and the listings.
        work = pp.Cell_Parameters;
        const std::string text = " WARNING, the cell metric of phase" + std::to_string(ph) + " in pattern" +
                                 std::to_string(pat) + " gives no cell: cell kept, standard deviations set to 0";
        Write_Message(text);
        put(Listing_Unit, text);
    }
    for (std::size_t j = 3; j < 6; ++j) {
        float& angle = work[j];
        if (std::fabs(angle - 90.0f) < 0.00002f) angle = 90.0f;
        if (std::fabs(angle - 120.0f) < 0.00002f) angle = 120.0f;
    }
    for (std::size_t j = 0; j < 6; ++j) {
        pc.Prof_Shift[5 + j] = work[j] - pp.Cell_Parameters[j];
        pp.Cell_Parameters[j] = work[j];
    }
    pc.Cell_Work = work;
    pc.Cell_Sigma = sig;
    // The cell values for the cycle report replace what the shift loop
    // recorded, whatever its multiplier (the shift stays).
    const bool hex = hexagonal_axes(st.r.phase[ix(ph)].Laue);
    const Phase_Params_Block& b = st.r.phase_params[ix(pat)].get();
    for (std::size_t j = 0; j < 6; ++j) {
        if (hex && j != 0 && j != 2) continue;
        const int n = b.Par_Number[ix(ph)][5 + j];
        if (n <= 0) continue;
        const auto nn = static_cast<std::size_t>(n);
        if (nn >= job.arrays.VALX.data.size() || nn >= job.arrays.SVALX.data.size()) continue;
        job.arrays.VALX.data[nn] = work[j];
        job.arrays.SVALX.data[nn] = sig[j];
    }
    const float ca = core::Cosd_sp(work[3]), cb = core::Cosd_sp(work[4]), cg = core::Cosd_sp(work[5]);
    const float vol = work[0] * work[1] * work[2] *
                      std::sqrt(std::fmax(0.0f, 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg));
    pp.Cell_Volume = vol;
    float rel = 0.0f;
    for (std::size_t j = 0; j < 3; ++j)
        if (work[j] != 0.0f) {
            const float r = sig[j] / work[j];
            rel += r * r;
        }
    pp.Cell_Volume_Var = vol * vol * rel;
    pp.Scale_Var = pc.Prof_Sigma[0] * pc.Prof_Sigma[0];

    crystal::Crystal_Cell& record = st.kept.structure[ix(ph)].Cell;
    crystal::Build_Crystal_Cell({work[0], work[1], work[2]}, {work[3], work[4], work[5]}, record, "A");
    for (int j = 0; j < 3; ++j) {
        record.Lengths_Sigma[j] = sig[static_cast<std::size_t>(j)];
        record.Angles_Sigma[j] = hex ? 0.0f : sig[static_cast<std::size_t>(3 + j)];
    }
    Phase_Cell_Matrices& m = st.r.cell_matrices[ix(ph)];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const auto ii = static_cast<std::size_t>(i), jj = static_cast<std::size_t>(j);
            m.Cr_Orth[ii][jj] = record.Cr_Orth_cel(i, j);
            m.Orth_Cr[ii][jj] = record.Orth_Cr_cel(i, j);
            m.Orth_Cr_T[ii][jj] = record.Orth_Cr_cel(j, i);
        }
}

void Rebuild_Phase_Cell(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    Rebuild_Phase_Cell(job, call, pc, Job_Solution(job));
}

void Propagation_Vector_Listing(const Engine_Job& job, const Cycle_Call& call, const Profile_Call& pc) {
    const Engine_State& st = job.state;
    const int nvk = vector_count(st, pc.Phase);
    if (nvk < 1 || !call.list_out) return;
    const Phase_Vectors& v = st.r.vectors[ix(pc.Phase)];
    const bool no_note = std::abs(st.r.phase[ix(pc.Phase)].Jbt) == 5;
    auto work = [](const std::vector<std::array<float, 3>>& w, std::size_t k, std::size_t c) {
        return k < w.size() ? w[k][c] : 0.0f;
    };
    bool header = false;
    for (int k = 1; k <= nvk; ++k) {
        const bool equivalent = minus_k_equivalent(v, k);
        if (k > nvk / 2 && equivalent) continue;
        if (!header) {
            put(Listing_Unit,
                records("(/,35X,A)", "Kx     dKx     sKx       Ky     dKy     sKy       Kz     dKz     sKz"));
            header = true;
        }
        const std::string note = no_note      ? ""
                                 : equivalent ? " -> K equivalent to -K "
                                              : " -> K non-equivalent to -K (1/2 * Revavuz_C)";
        const auto kk = ix(k);
        const auto& x = v.Value[kk];
        put(Listing_Unit,
            records("(A,I3,A,3(3F8.4,1X),A)", " => Propagation Vector", k, " [K]=", x[0], work(pc.Kvec_Shift, kk, 0),
                    work(pc.Kvec_Sigma, kk, 0), x[1], work(pc.Kvec_Shift, kk, 1), work(pc.Kvec_Sigma, kk, 1), x[2],
                    work(pc.Kvec_Shift, kk, 2), work(pc.Kvec_Sigma, kk, 2), padded(note, 50)));
    }
}

void Cell_And_Vector_Summary(Engine_Job& job, const Cycle_Call& call, const Profile_Call& pc) {
    const Engine_State& st = job.state;
    const int ph = pc.Phase, pat = pc.Pattern;
    if (!call.list_sum || std::abs(st.r.phase_pattern[ix(pat)][ix(ph)].Irf) == 4) return;
    const bool rpa = st.r.run.Rpa >= 1;
    const auto& c = pc.Cell_Work;
    const auto& s = pc.Cell_Sigma;
    put(Summary_Unit, records("(/,A)", " => Cell parameters      :"));
    put(Summary_Unit, records("(1(27X,2F10.5))", c[0], s[0], c[1], s[1], c[2], s[2], c[3], s[3], c[4], s[4], c[5],
                              s[5]));
    put(Summary_Unit, records("(A)", " "));
    if (rpa) {
        put(Parameter_Unit, records("(A,6F10.5)", "CELL ", c[0], c[1], c[2], c[3], c[4], c[5]));
        put(Parameter_Unit, records("(A,6F10.5)", "SIGM ", s[0], s[1], s[2], s[3], s[4], s[5]));
        put(Parameter_Unit, records("(A,I5)", "NNVK ", st.r.phase[ix(ph)].Nvk));
    }
    const int nvk = vector_count(st, ph);
    if (nvk < 1) return;
    const Phase_Vectors& v = st.r.vectors[ix(ph)];
    const bool no_note = std::abs(st.r.phase[ix(ph)].Jbt) == 5;
    put(Summary_Unit, records("(/,A,/)", " => Propagation vectors [K]:"));
    for (int k = 1; k <= nvk; ++k) {
        const auto kk = ix(k);
        const std::string note = no_note                    ? " "
                                 : minus_k_equivalent(v, k) ? " K equivalent to -K "
                                                            : "K non-equivalent to -K (1/2 * Revavuz_C)";
        const auto& x = v.Value[kk];
        const std::array<float, 3> sk = kk < pc.Kvec_Sigma.size() ? pc.Kvec_Sigma[kk] : std::array<float, 3>{};
        put(Summary_Unit,
            records("(I5,3F10.5,' ->',A,/,5X,3F10.5)", k, x[0], x[1], x[2], note, sk[0], sk[1], sk[2]));
        if (rpa)
            put(Parameter_Unit,
                records("(A,I2,3F10.5,/,A,3F10.5)", "VECK", k, x[0], x[1], x[2], "SIGM ", sk[0], sk[1], sk[2]));
    }
    put(Summary_Unit, records("(A)", " "));
}

}  // namespace kestrel::engine
