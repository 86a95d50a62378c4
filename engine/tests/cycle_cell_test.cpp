// SPDX-License-Identifier: GPL-3.0-or-later
// The direct cell and its standard deviations from the reciprocal form
// against cctbx and numpy; the cell of a phase rebuilt after a cycle; the
// propagation vectors moved once per cycle; their listing and summary lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/cycle/cell_sigma.hpp"
#include "kestrel/engine/services/job_files.hpp"

namespace kestrel::engine::test {
namespace {

// One reference row of tools/engine/cell_sigma_reference.py.
struct Cell_Case {
    std::string name;
    Cell_Six coef{}, cell{}, sigma{};
    Cell_Matrix cov{};
    double volume = 0.0;
};

std::vector<double> numbers(const std::string& s) {
    std::istringstream in(s);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

std::vector<Cell_Case> reference_cells() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/cell_sigma_reference.txt");
    std::vector<Cell_Case> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '|');) f.push_back(x);
        if (f.size() != 6) continue;
        Cell_Case c;
        c.name = numbers(f[0]).empty() ? f[0].substr(0, f[0].find(' ')) : f[0];
        const auto x = numbers(f[1]), tri = numbers(f[2]), cell = numbers(f[3]), sig = numbers(f[4]);
        if (x.size() != 6 || tri.size() != 21 || cell.size() != 6 || sig.size() != 6) continue;
        std::size_t k = 0;
        for (int i = 0; i < 6; ++i)
            for (int j = i; j < 6; ++j) c.cov[i][j] = c.cov[j][i] = tri[k++];
        for (int i = 0; i < 6; ++i) {
            c.coef[i] = x[i];
            c.cell[i] = cell[i];
            c.sigma[i] = sig[i];
        }
        c.volume = numbers(f[5]).at(0);
        out.push_back(c);
    }
    return out;
}

TEST(CellSigma, CellAndSigmasAgainstNumpyPropagation) {
    const auto cases = reference_cells();
    // Every sigma, the right angles' too, is numpy's first-order propagation:
    // a right angle that a refined D or F moves (monoclinic_all_free,
    // monoclinic_F_free, triclinic_right_alpha) has a sigma of its own, and
    // fixed D, E, F still leave the angles moved by A, B, C
    // (triclinic_fixed_DEF).
    ASSERT_EQ(cases.size(), 11u);
    for (const Cell_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cell_Matrix V = c.cov;
        Cell_Six x = c.coef;
        ASSERT_TRUE(Cell_Sigmas_From_Covariance(V, x, 1.0));
        for (int i = 0; i < 6; ++i) {
            // The angles use pi as 3.1415927 (2.8e-8 relative off).
            EXPECT_NEAR(x[i], c.cell[i], 1e-6 * c.cell[i]) << i;
            EXPECT_NEAR(V[i][i], c.sigma[i], 1e-4 * c.sigma[i] + 1e-12) << i;
        }
        // The scale multiplies every variance: the sigmas grow by sqrt(scale).
        Cell_Matrix W = c.cov;
        Cell_Six y = c.coef;
        ASSERT_TRUE(Cell_Sigmas_From_Covariance(W, y, 4.0));
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(W[i][i], 2.0 * V[i][i], 1e-12 + 1e-9 * V[i][i]) << i;
    }
}

TEST(CellSigma, PropagatedSigmaReadsTheUpperTriangleAndFloorsAtZero) {
    Cell_Matrix V{};
    V[0][0] = 1.0;
    V[1][1] = 4.0;
    V[0][1] = 1.0;
    V[1][0] = 100.0;  // the lower triangle is not read
    // s = 1 * 1 + 4 * 1 + 2 * 1 * 1 * 1 = 7.
    EXPECT_NEAR(Propagated_Sigma(V, {1, 1, 0, 0, 0, 0}, 1.0), std::sqrt(7.0), 1e-12);
    EXPECT_NEAR(Propagated_Sigma(V, {1, 1, 0, 0, 0, 0}, 3.0), std::sqrt(21.0), 1e-12);
    V[0][1] = -5.0;  // s = 1 + 4 - 10 < 0
    EXPECT_EQ(Propagated_Sigma(V, {1, 1, 0, 0, 0, 0}, 1.0), 0.0);
}

// Forms that give no cell: a zero determinant (A = B = C = 1, D = E = F = -1
// is singular with cofactors 3) and a zero cofactor (C = 0). The sigmas are
// 0, never NaN, and the routine says the form failed.
TEST(CellSigma, FormWithoutCellGivesZerosNotNaN) {
    const Cell_Six forms[] = {{1, 1, 1, -1, -1, -1}, {1, 1, 0, 0, 0, 0}};
    for (const Cell_Six& f : forms) {
        Cell_Matrix V{};
        for (int i = 0; i < 6; ++i) V[i][i] = 1e-6;
        Cell_Six x = f;
        EXPECT_FALSE(Cell_Sigmas_From_Covariance(V, x, 1.0));
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(x[i], 0.0) << i;
            EXPECT_EQ(V[i][i], 0.0) << i;
        }
    }
}

// ---- The cell of a phase in a pattern ---------------------------------------------

struct Cycle_Job {
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job;
    Cycle_Call call;
    Profile_Call pc;
    explicit Cycle_Job(int patterns = 1) {
        job = small_job(patterns, 20, 5, 8);
        Allocate_Dynamic_Arrays(*job);
        engine_session().files.Control_Code = "abc";
        core::unit_open(Listing_Unit, "abc.out", core::Open_Status::Replace, core::Open_Action::Write);
        core::unit_open(Summary_Unit, "abc.sum", core::Open_Status::Replace, core::Open_Action::Write);
        core::unit_open(Parameter_Unit, "abc.rpa", core::Open_Status::Replace, core::Open_Action::Write);
        Engine_State& st = job->state;
        st.r.run.Nph = 1;
        st.r.run.Refined_Parameter_Count = 8;
        for (int k = 0; k < patterns; ++k) {
            st.kept.header.Pattern_Flag[static_cast<std::size_t>(k)] = 1;
            st.r.phase_pattern[static_cast<std::size_t>(k)][0].Contribution = 1;
        }
        call.Param_Done.assign(8, 0);
        pc.Pattern = 1;
        pc.Phase = 1;
    }
    Phase_Params_Block& block(int k = 1) { return job->state.r.phase_params[static_cast<std::size_t>(k - 1)].ref(); }
    Lines file(int unit, const char* name) {
        core::unit_close(unit);
        std::ifstream in(dir.path() / name);
        Lines out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};

// A solution of the test's own: covariances from a table, shifts from another.
Cycle_Solution solution_of(std::map<std::pair<int, int>, float> cov, std::map<int, float> shift) {
    return {[cov](int p, int q) {
                auto it = cov.find({std::min(p, q), std::max(p, q)});
                return it == cov.end() ? 0.0f : it->second;
            },
            [shift](int p) {
                auto it = shift.find(p);
                return it == shift.end() ? 0.0f : it->second;
            }};
}

// Every reference cell put into the phase's slots 6 to 11 as single-precision
// coefficients, each refined coefficient its own parameter (multiplier 1, or
// -2 on A with a quarter of its covariance, which must not change a thing):
// the rebuilt cell round-trips to the cctbx cell, the record and the volume
// follow it, and the cell's changes and report values are set.
TEST(PhaseCell, RebuildsTheCellOfTheReferenceForms) {
    for (const Cell_Case& c : reference_cells())
        for (const float mA : {1.0f, -2.0f}) {
            SCOPED_TRACE(c.name + (mA < 0 ? " (multiplier -2)" : ""));
            Cycle_Job t;
            Engine_State& st = t.job->state;
            const bool hex = c.name == "hexagonal";
            st.r.phase[0].Laue = hex ? 10 : 1;
            auto& b = t.block();
            std::map<std::pair<int, int>, float> cov;
            for (int i = 0; i < 6; ++i) {
                b.Par_Value[0][static_cast<std::size_t>(5 + i)] = static_cast<float>(c.coef[i]);
                if (c.cov[i][i] <= 0.0) continue;
                b.Par_Number[0][static_cast<std::size_t>(5 + i)] = i + 1;
                b.Par_Code[0][static_cast<std::size_t>(5 + i)] = i == 0 ? mA : 1.0f;
            }
            for (int i = 0; i < 6; ++i)
                for (int j = i; j < 6; ++j) {
                    const double m = (i == 0 ? mA : 1.0) * (j == 0 ? mA : 1.0);
                    if (c.cov[i][j] != 0.0) cov[{i + 1, j + 1}] = static_cast<float>(c.cov[i][j] / m);
                }
            for (int i = 0; i < 8; ++i) t.job->arrays.VALX.data[static_cast<std::size_t>(i)] = -7.0f;
            auto& cell = st.r.phase_pattern[0][0].Cell_Parameters;
            cell = {5, 5, 5, 90, 90, 90};
            const std::array<float, 6> before = cell;
            t.pc.Prof_Sigma[0] = 0.5f;
            Rebuild_Phase_Cell(*t.job, t.call, t.pc, solution_of(cov, {}));

            const crystal::Crystal_Cell& rec = st.kept.structure[0].Cell;
            for (int j = 0; j < 6; ++j) {
                // Single-precision coefficients: the cell to a few parts in 1e7.
                EXPECT_NEAR(cell[j], c.cell[j], 2e-6 * c.cell[j]) << j;
                EXPECT_FLOAT_EQ(t.pc.Prof_Shift[static_cast<std::size_t>(5 + j)], cell[j] - before[j]) << j;
                EXPECT_NEAR(t.pc.Cell_Sigma[j], c.sigma[j], 2e-3 * c.sigma[j] + 1e-9) << j;
                const float* f = j < 3 ? &rec.Lengths[j] : &rec.Angles[j - 3];
                EXPECT_EQ(*f, cell[j]) << j;
                const float s = j < 3 ? rec.Lengths_Sigma[j] : rec.Angles_Sigma[j - 3];
                EXPECT_EQ(s, hex && j >= 3 ? 0.0f : t.pc.Cell_Sigma[j]) << j;
            }
            // The angle near 120 is exactly 120; the right angles exactly 90.
            for (int j = 3; j < 6; ++j)
                if (std::fabs(c.cell[j] - 90) < 1e-6 || std::fabs(c.cell[j] - 120) < 1e-6)
                    EXPECT_EQ(cell[j], static_cast<float>(std::round(c.cell[j]))) << j;
            // Report values: a and c only on hexagonal axes, all refined ones otherwise.
            for (int j = 0; j < 6; ++j) {
                const float want = c.cov[j][j] <= 0.0 || (hex && j != 0 && j != 2) ? -7.0f : cell[j];
                EXPECT_EQ(t.job->arrays.VALX.data[static_cast<std::size_t>(j + 1)], want) << j;
            }
            const auto& pp = st.r.phase_pattern[0][0];
            EXPECT_NEAR(pp.Cell_Volume, c.volume, 5e-6 * c.volume);
            double rel = 0;
            for (int j = 0; j < 3; ++j) rel += std::pow(c.sigma[j] / c.cell[j], 2);
            EXPECT_NEAR(pp.Cell_Volume_Var, c.volume * c.volume * rel, 5e-3 * c.volume * c.volume * rel + 1e-12);
            EXPECT_FLOAT_EQ(pp.Scale_Var, 0.25f);
            const auto& m = st.r.cell_matrices[0];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    EXPECT_EQ(m.Cr_Orth[i][j], rec.Cr_Orth_cel(i, j));
                    EXPECT_EQ(m.Orth_Cr_T[j][i], rec.Orth_Cr_cel(i, j));
                }
            // Frame "A": the a axis along x.
            EXPECT_NEAR(rec.Cr_Orth_cel(0, 0), cell[0], 1e-5f * cell[0]);
            EXPECT_NEAR(rec.Cr_Orth_cel(1, 0), 0.0f, 1e-6f);
        }
}

// The cycle's own form reads the job's solution: with nothing refined the
// cell of a cubic form a* = 1/4 is a = 4 with zero standard deviations.
TEST(PhaseCell, JobSolutionFormWithFixedCoefficients) {
    Cycle_Job t;
    auto& b = t.block();
    const float form[6] = {0.0625f, 0.0625f, 0.0625f, 0, 0, 0};
    for (int i = 0; i < 6; ++i) b.Par_Value[0][static_cast<std::size_t>(5 + i)] = form[i];
    Rebuild_Phase_Cell(*t.job, t.call, t.pc);
    const std::array<float, 6> want{4, 4, 4, 90, 90, 90};
    EXPECT_EQ(t.job->state.r.phase_pattern[0][0].Cell_Parameters, want);
    EXPECT_EQ(t.pc.Cell_Sigma, (std::array<float, 6>{}));
    EXPECT_FLOAT_EQ(t.job->state.r.phase_pattern[0][0].Cell_Volume, 64.0f);
}

// A singular form leaves the phase's cell as it was, with zero standard
// deviations and a warning in the listing, never 0/0 cells.
TEST(PhaseCell, SingularFormKeepsTheCellWithAWarning) {
    Cycle_Job t;
    Engine_State& st = t.job->state;
    auto& b = t.block();
    const float form[6] = {1, 1, 1, -1, -1, -1};
    for (int i = 0; i < 6; ++i) {
        b.Par_Value[0][static_cast<std::size_t>(5 + i)] = form[i];
        b.Par_Number[0][static_cast<std::size_t>(5 + i)] = i + 1;
        b.Par_Code[0][static_cast<std::size_t>(5 + i)] = 1.0f;
    }
    st.r.phase_pattern[0][0].Cell_Parameters = {4, 5, 6, 90, 95, 90};
    Rebuild_Phase_Cell(*t.job, t.call, t.pc, solution_of({{{1, 1}, 1e-6f}, {{4, 4}, 1e-6f}}, {}));
    const auto& cell = st.r.phase_pattern[0][0].Cell_Parameters;
    const std::array<float, 6> kept{4, 5, 6, 90, 95, 90};
    EXPECT_EQ(cell, kept);
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(t.pc.Cell_Sigma[j], 0.0f) << j;
        EXPECT_EQ(t.pc.Prof_Shift[static_cast<std::size_t>(5 + j)], 0.0f) << j;
    }
    EXPECT_TRUE(std::isfinite(st.r.phase_pattern[0][0].Cell_Volume));
    EXPECT_TRUE(std::isfinite(st.r.phase_pattern[0][0].Cell_Volume_Var));
    const std::string warning =
        " WARNING, the cell metric of phase1 in pattern1 gives no cell: cell kept, standard deviations set to 0";
    expect_lines(t.file(Listing_Unit, "abc.out"), {warning});
}

// ---- Propagation vectors ------------------------------------------------------------

// The vectors belong to the phase: with two patterns they move once per
// cycle, in the first pattern that is used and holds the phase, while both
// calls list the same shifts and standard deviations.
TEST(PropagationVectors, MoveOncePerCycleWithTwoPatterns) {
    struct Row {
        const char* name;
        std::array<int, 2> used, holds;
        int moves_in;
    };
    const Row rows[] = {
        {"both patterns", {1, 1}, {1, 1}, 1},
        {"pattern 1 not used", {0, 1}, {1, 1}, 2},
        {"phase not in pattern 1", {1, 1}, {0, 1}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Cycle_Job t(2);
        Engine_State& st = t.job->state;
        for (int k = 0; k < 2; ++k) {
            st.kept.header.Pattern_Flag[static_cast<std::size_t>(k)] = r.used[static_cast<std::size_t>(k)];
            st.r.phase_pattern[static_cast<std::size_t>(k)][0].Contribution = r.holds[static_cast<std::size_t>(k)];
        }
        st.r.phase[0].Nvk = 1;
        Phase_Vectors& v = st.r.vectors[0];
        v.Value = {{0.1f, 0.2f, 0.3f}};
        v.Number = {{1, 0, 2}};
        v.Code = {{1.0f, 0.0f, -1.0f}};
        // sigma of component x: sqrt(4e-6) = 0.002, of z sqrt(9e-6) = 0.003
        // (no multiplier); shifts m VX: +0.01 and -1 x 0.02.
        const auto sol = solution_of({{{1, 1}, 4e-6f}, {{2, 2}, 9e-6f}}, {{1, 0.01f}, {2, 0.02f}});
        for (int k = 1; k <= 2; ++k) {
            if (!r.used[static_cast<std::size_t>(k - 1)] || !r.holds[static_cast<std::size_t>(k - 1)]) continue;
            t.pc.Pattern = k;
            Propagation_Vector_Shifts(*t.job, t.call, t.pc, sol);
            ASSERT_EQ(t.pc.Kvec_Shift.size(), 1u);
            EXPECT_FLOAT_EQ(t.pc.Kvec_Shift[0][0], 0.01f);
            EXPECT_EQ(t.pc.Kvec_Shift[0][1], 0.0f);
            EXPECT_FLOAT_EQ(t.pc.Kvec_Shift[0][2], -0.02f);
            EXPECT_FLOAT_EQ(t.pc.Kvec_Sigma[0][0], 0.002f);
            EXPECT_EQ(t.pc.Kvec_Sigma[0][1], 0.0f);
            EXPECT_FLOAT_EQ(t.pc.Kvec_Sigma[0][2], 0.003f);
            const bool moved = k >= r.moves_in;
            EXPECT_FLOAT_EQ(v.Value[0][0], moved ? 0.11f : 0.1f) << k;
            EXPECT_FLOAT_EQ(v.Value[0][2], moved ? 0.28f : 0.3f) << k;
        }
        EXPECT_FLOAT_EQ(v.Value[0][0], 0.11f);
        EXPECT_EQ(v.Value[0][1], 0.2f);
        EXPECT_FLOAT_EQ(v.Value[0][2], 0.28f);
        EXPECT_EQ(First_Pattern_Of_Phase(*t.job, 1), r.moves_in);
    }
}

std::string f(const char* fmt, double x) {
    char b[64];
    std::snprintf(b, sizeof b, fmt, x);
    return b;
}
std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// The vector lines of the listing and the cell and vector blocks of the
// summary and the parameter file, each layout built here by hand.
TEST(PropagationVectors, ListingSummaryAndParameterFileLines) {
    struct Row {
        const char* name;
        int jbt, irf, rpa;
    };
    const Row rows[] = {{"notes", 1, 0, 1}, {"no notes (Jbt 5)", -5, 0, 1}, {"no parameter file", 1, 0, 0},
                        {"integrated intensities", 1, -4, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Cycle_Job t;
        Engine_State& st = t.job->state;
        st.r.run.Rpa = r.rpa;
        st.r.phase[0].Jbt = r.jbt;
        st.r.phase[0].Nvk = 2;
        st.r.phase_pattern[0][0].Irf = r.irf;
        Phase_Vectors& v = st.r.vectors[0];
        v.Value = {{0.5f, 0.0f, 0.25f}, {-0.5f, 0.0f, -0.25f}};
        v.Number = {{1, 0, 0}, {0, 0, 0}};
        v.Code = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        v.Minus_K_Equivalent = {0, 1};
        t.call.list_out = t.call.list_sum = true;
        Propagation_Vector_Shifts(*t.job, t.call, t.pc, solution_of({{{1, 1}, 1e-8f}}, {{1, 0.001f}}));
        t.pc.Cell_Work = {5.431f, 5.431f, 5.431f, 90.0f, 90.0f, 90.0f};
        t.pc.Cell_Sigma = {0.0002f, 0.0002f, 0.0002f, 0.0f, 0.0f, 0.0f};
        Propagation_Vector_Listing(*t.job, t.call, t.pc);
        Cell_And_Vector_Summary(*t.job, t.call, t.pc);

        const bool notes = r.jbt != -5;
        // (A,I3,A,3(3F8.4,1X),A): value, shift, sigma of each component.
        // Only vector 1: vector 2 is past Nvk/2 and equivalent to its opposite.
        Lines out{"", std::string(35, ' ') + "Kx     dKx     sKx       Ky     dKy     sKy       Kz     dKz     sKz",
                  " => Propagation Vector  1 [K]=" + f("%8.4f", 0.501) + f("%8.4f", 0.001) + f("%8.4f", 0.0001) +
                      " " + f("%8.4f", 0) + f("%8.4f", 0) + f("%8.4f", 0) + " " + f("%8.4f", 0.25) +
                      f("%8.4f", 0) + f("%8.4f", 0) + " " +
                      pad(notes ? " -> K non-equivalent to -K (1/2 * Revavuz_C)" : "", 50)};
        expect_lines(t.file(Listing_Unit, "abc.out"), out);

        Lines sum, rpa;
        if (r.irf != -4) {
            sum = {"", " => Cell parameters      :"};
            for (int j = 0; j < 6; ++j)
                sum.push_back(std::string(27, ' ') + f("%10.5f", t.pc.Cell_Work[j]) + f("%10.5f", t.pc.Cell_Sigma[j]));
            sum.insert(sum.end(), {" ", "", " => Propagation vectors [K]:", ""});
            const char* note[2] = {notes ? "K non-equivalent to -K (1/2 * Revavuz_C)" : " ",
                                   notes ? " K equivalent to -K " : " "};
            const double kv[2][3] = {{0.501, 0, 0.25}, {-0.5, 0, -0.25}};
            const double ks[2] = {0.0001, 0};
            for (int k = 0; k < 2; ++k) {
                sum.push_back(f("%5.0f", k + 1) + f("%10.5f", kv[k][0]) + f("%10.5f", kv[k][1]) +
                              f("%10.5f", kv[k][2]) + " ->" + note[k]);
                sum.push_back("     " + f("%10.5f", ks[k]) + f("%10.5f", 0) + f("%10.5f", 0));
            }
            sum.push_back(" ");
            if (r.rpa) {
                rpa = {"CELL " + f("%10.5f", 5.431) + f("%10.5f", 5.431) + f("%10.5f", 5.431) + f("%10.5f", 90) +
                           f("%10.5f", 90) + f("%10.5f", 90),
                       "SIGM " + f("%10.5f", 0.0002) + f("%10.5f", 0.0002) + f("%10.5f", 0.0002) + f("%10.5f", 0) +
                           f("%10.5f", 0) + f("%10.5f", 0),
                       "NNVK     2"};
                for (int k = 0; k < 2; ++k) {
                    rpa.push_back("VECK" + f("%2.0f", k + 1) + f("%10.5f", kv[k][0]) + f("%10.5f", kv[k][1]) +
                                  f("%10.5f", kv[k][2]));
                    rpa.push_back("SIGM " + f("%10.5f", ks[k]) + f("%10.5f", 0) + f("%10.5f", 0));
                }
            }
        }
        expect_lines(t.file(Summary_Unit, "abc.sum"), sum);
        expect_lines(t.file(Parameter_Unit, "abc.rpa"), rpa);
    }
}

}  // namespace
}  // namespace kestrel::engine::test
