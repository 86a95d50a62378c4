// SPDX-License-Identifier: GPL-3.0-or-later
// The calculated pattern of a control file against an independent simulator
// (tools/engine/refine_sim/refine_sim.py: cctbx direct F^2 with the neutron
// scattering lengths, the pseudo-Voigt profile, Lorentz factor, Caglioti
// widths, peak window and Chebyshev background in numpy, double precision).
// Each fixture of tests/data/refine (a silicon pattern and an orthorhombic
// Pnma pattern, neutrons, lambda 1.5) has a control file started off the
// truth with its noisy pattern, and the same control file at the truth with
// the noise-free pattern. The truth's job is read and set up, every point
// gets the run of the reflections whose windows reach it, and the pattern's
// evaluation (Bragg part YC plus the background BK) must give the noise-free counts;
// its reflections must be the simulator's, with the simulator's F^2 and
// Lorentz factor times multiplicity.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/setup/run_setup.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

std::string fixture(const std::string& name) { return refine_fixture(name); }

// The simulator's truth file: the refined parameters and the reflections
// whose positions lie inside the pattern.
struct Truth {
    struct Reflection {
        int h, k, l, mult;
        double tth, d, f2;
    };
    int parameters = 0;
    std::vector<Reflection> reflections;
};

Truth read_truth(const std::string& name) {
    std::istringstream in(fixture(name + "_truth.txt"));
    Truth t;
    std::string line, word;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        is >> word;
        if (word == "parameters") {
            is >> t.parameters;
            for (int i = 0; i < t.parameters; ++i) std::getline(in, line);
        } else if (word == "reflections") {
            int n = 0;
            is >> n;
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream r(line);
                Truth::Reflection x{};
                r >> x.h >> x.k >> x.l >> x.mult >> x.tth >> x.d >> x.f2;
                EXPECT_FALSE(r.fail()) << line;
                t.reflections.push_back(x);
            }
        }
    }
    return t;
}

int reference_count(const std::string& name) {
    std::istringstream in(fixture(name + "_reference.txt"));
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream is(line);
        if (is >> word && word == "parameters") {
            int n = 0;
            is >> n;
            return n;
        }
    }
    return -1;
}

// A job read from a control file with its pattern and set up, in the
// scratch directory; nullptr when the reader refused the file.
std::unique_ptr<Engine_Job> set_up_job(const Scratch_Dir& dir, const std::string& pcr, const std::string& data) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.dat", data);
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    if (core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read) != 0) return nullptr;
    core::Init_Line_Reader();
    auto job = std::make_unique<Engine_Job>();
    Read_Pcr_File(*job);
    core::unit_close(Pcr_Unit);
    if (core::line_reader_state().Status != 0) {
        const auto& st = core::line_reader_state();
        std::string m;
        for (int k = 0; k < st.Message_Count && k < core::Line_Reader_State::max_messages; ++k)
            m += st.Message_Lines[static_cast<std::size_t>(k)] + "\n";
        ADD_FAILURE() << "reader, line " << st.Line_Counter << ":\n" << m;
        return nullptr;
    }
    core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write);
    core::unit_open(Summary_Unit, "job.sum", core::Open_Status::Replace, core::Open_Action::Write);
    Setup_Run_Conditions(*job);
    core::unit_close(Listing_Unit);
    core::unit_close(Summary_Unit);
    return job;
}

// The reflections of the pattern, all phases.
int reflection_count(const Engine_Job& job) {
    int n = 0;
    for (int p = 0; p < job.state.r.run.Nph; ++p) n += job.state.r.reflections.Phase_Reflection_Count[0][static_cast<std::size_t>(p)];
    return n;
}

// Every point gets the run of all reflections, then, from the widths and
// positions that run computed, the run of the reflections whose windows
// (|x - P| <= Wdt H) reach it; the pattern is evaluated with the second.
CW_Evaluation evaluate_by_windows(Engine_Job& job) {
    auto& a = job.arrays;
    const Pattern_Control& pc = job.state.r.pattern[0];
    const int nref = reflection_count(job), npts = pc.NPTS, maxr = job.dims.MaxREFLX;
    const Structure_Factor_Kernels kernels = Standard_Structure_Factor_Kernels();
    for (int i = 0; i < npts; ++i) Reflection_At(a.KR, i, 0) = *Pack_Point_Run(1, nref, maxr);
    CW_Evaluation all;
    Evaluate_CW_Pattern(job, Prepare_CW_Pattern(job, 1, kernels), {}, all);

    const float zero = job.state.r.pattern_params[0].Glb_Value[pattern_slot::Zero - 1];
    for (int i = 0; i < npts; ++i) {
        const float x = Reflection_At(a.TXV, i, 0);
        int first = 0, last = 0;
        for (int k = 0; k < nref; ++k) {
            const float H = REFS_at(a.REFS, k, Refs_Fwhm, 0);
            const float P = REFS_at(a.REFS, k, Refs_Position, 0) + zero;
            if (std::fabs(x - P) <= 1.001f * pc.Wdt * H) {
                if (first == 0) first = k + 1;
                last = k + 1;
            }
        }
        Reflection_At(a.KR, i, 0) = first == 0 ? 0 : *Pack_Point_Run(first, last, maxr);
    }
    CW_Evaluation windowed;
    Evaluate_CW_Pattern(job, Prepare_CW_Pattern(job, 1, kernels), {}, windowed);
    // The window cuts inside the profile routine as well: the whole run and
    // the windowed runs give one pattern.
    for (int i = 0; i < npts; ++i)
        EXPECT_FLOAT_EQ(windowed.YC[static_cast<std::size_t>(i)], all.YC[static_cast<std::size_t>(i)]) << "point " << i + 1;
    return windowed;
}

struct Sim_Case {
    const char* name;
    bool cubic;  // equivalents by the sorted |h k l|, otherwise by |h|, |k|, |l|
};
const Sim_Case cases[] = {{"silicon", true}, {"pbso4", false}};

std::array<int, 3> equivalence_key(int h, int k, int l, bool cubic) {
    std::array<int, 3> key{std::abs(h), std::abs(k), std::abs(l)};
    if (cubic) std::sort(key.begin(), key.end());
    return key;
}

// The starting control files read and set up with their noisy patterns, with
// the refined parameters of the scipy reference.
TEST(RefineSimProfile, StartingControlFilesSetUp) {
    for (const Sim_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        Message_Capture capture;
        std::unique_ptr<Engine_Job> job;
        ASSERT_NO_THROW(job = set_up_job(dir, fixture(std::string(c.name) + ".pcr"), fixture(std::string(c.name) + ".dat")));
        ASSERT_TRUE(job);
        EXPECT_EQ(job->state.r.run.Refined_Parameter_Count, reference_count(c.name));
        EXPECT_GT(reflection_count(*job), 10);
    }
}

// The reflections of the truth's job are the simulator's: the same classes
// of equivalents inside the pattern, with their multiplicity, position,
// F^2 (the crystal kernel with the reader's scattering lengths against
// cctbx) and intensity factor M / (2 sin^2(theta) cos(theta)) (neutrons,
// no absorption, Ilo 0).
TEST(RefineSimProfile, ReflectionsAtTheTruthAreTheSimulators) {
    for (const Sim_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        Message_Capture capture;
        auto job = set_up_job(dir, fixture(std::string(c.name) + "_truth.pcr"), fixture(std::string(c.name) + "_clean.dat"));
        ASSERT_TRUE(job);
        const Truth truth = read_truth(c.name);
        evaluate_by_windows(*job);
        auto& a = job->arrays;
        const float zero = job->state.r.pattern_params[0].Glb_Value[pattern_slot::Zero - 1];
        const float last_x = Reflection_At(a.TXV, job->state.r.pattern[0].NPTS - 1, 0);
        std::map<std::array<int, 3>, int> engine;
        for (int k = 0; k < reflection_count(*job); ++k) {
            if (REFS_at(a.REFS, k, Refs_Position, 0) + zero >= last_x) continue;
            const Reflection_Code code = Decode_Reflection_Code(Reflection_At(a.IREFS, k, 0));
            engine[equivalence_key(code.h, code.k, code.l, c.cubic)] = k;
        }
        EXPECT_EQ(engine.size(), truth.reflections.size());
        // F is summed in single precision over the cell's atoms: its error is
        // a few roundings of the largest |F|, so F^2 carries 2 |F| of that.
        double fmax = 0.0;
        for (const Truth::Reflection& r : truth.reflections) fmax = std::max(fmax, std::sqrt(r.f2));
        double worst_f2 = 0.0;
        for (const Truth::Reflection& r : truth.reflections) {
            const auto it = engine.find(equivalence_key(r.h, r.k, r.l, c.cubic));
            if (it == engine.end()) {
                ADD_FAILURE() << "missing " << r.h << " " << r.k << " " << r.l;
                continue;
            }
            const int k = it->second;
            SCOPED_TRACE(testing::Message() << r.h << " " << r.k << " " << r.l);
            EXPECT_EQ(Reflection_At(a.MLT, k, 0), r.mult);
            EXPECT_NEAR(REFS_at(a.REFS, k, Refs_Position, 0), r.tth, 2e-4);
            EXPECT_NEAR(REFS_at(a.REFS, k, Refs_D, 0), r.d, 2e-6 * r.d);
            const double f2 = Reflection_At(a.FF, k, 0);
            EXPECT_NEAR(f2, r.f2, 1e-5 * r.f2 + 1e-6 * std::sqrt(r.f2) * fmax + 1e-12);
            if (r.f2 > 1e-3) worst_f2 = std::max(worst_f2, std::fabs(f2 / r.f2 - 1.0));
            const double th = r.tth * 3.14159265358979 / 360.0;
            const double lp = r.mult / (2.0 * std::sin(th) * std::sin(th) * std::cos(th));
            EXPECT_NEAR(REFS_at(a.REFS, k, Refs_Intensity, 0), lp, 1e-5 * lp);
        }
        RecordProperty(std::string(c.name) + "_worst_relative_F2", std::to_string(worst_f2));
    }
}

// The calculated pattern at the truth, Bragg part plus background, against
// the simulator's noise-free counts.
TEST(RefineSimProfile, PatternAtTheTruthIsTheSimulators) {
    for (const Sim_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        Message_Capture capture;
        auto job = set_up_job(dir, fixture(std::string(c.name) + "_truth.pcr"), fixture(std::string(c.name) + "_clean.dat"));
        ASSERT_TRUE(job);
        const CW_Evaluation e = evaluate_by_windows(*job);
        const Pattern_Control& pc = job->state.r.pattern[0];
        auto& a = job->arrays;
        // The background the set-up left in BK from the control file's
        // Chebyshev coefficients.
        const Background_Points background = Background_Points_Of(*job, 1, true);
        // Single precision moves a peak position by up to about two units in
        // the last place of 2theta (the arctangent of the peak routine): the
        // allowance is the pattern's slope times that, from the simulator's
        // neighbouring points. The F^2 of weak reflections carries up to
        // 1e-4 of single-precision rounding (the previous test's bound): the
        // relative allowance is 3e-5.
        double worst = 0.0, worst_flat = 0.0;
        int at = 0;
        for (int i = 1; i + 1 < pc.NPTS; ++i) {
            const double x = Reflection_At(a.TXV, i, 0);
            const double calc = e.YC[static_cast<std::size_t>(i)] + Point_Background(background, i + 1);
            const double sim = Reflection_At(a.Y, i, 0);
            const double step = 0.5 * (Reflection_At(a.TXV, i + 1, 0) - Reflection_At(a.TXV, i - 1, 0));
            const double slope = (Reflection_At(a.Y, i + 1, 0) - Reflection_At(a.Y, i - 1, 0)) / (2.0 * step);
            const double allowance = 3e-5 * sim + 2.0 * std::ldexp(x, -23) * std::fabs(slope);
            const double r = std::fabs(calc - sim) / allowance;
            if (r > worst) {
                worst = r;
                at = i;
            }
            // Where the pattern changes by less than 1e-4 from point to point
            // (background, peak tops) the rounding of positions cannot show:
            // the plain relative bound holds there.
            if (std::fabs(slope) * step < 1e-4 * sim) worst_flat = std::max(worst_flat, std::fabs(calc - sim) / sim);
        }
        EXPECT_LE(worst, 1.0) << "point " << at + 1 << " at " << Reflection_At(a.TXV, at, 0);
        EXPECT_LT(worst_flat, 1e-5);
        RecordProperty(std::string(c.name) + "_worst_flat_relative", std::to_string(worst_flat));
    }
}

}  // namespace
}  // namespace kestrel::engine

namespace kestrel::engine {
namespace {

// Every place a refined parameter acts: pattern globals, phase slots of each
// phase, atom values; each with its multiplier.
struct Place {
    float* value;
    float multiplier;
    bool metric = false;      // a metric coefficient A..F of a phase
    bool background = false;  // a background coefficient (not in YC)
    bool width = false;       // U, V or W of a phase
};

std::vector<Place> places_of(Engine_Job& job, int q) {
    std::vector<Place> out;
    auto& r = job.state.r;
    auto& g = r.pattern_params[0];
    for (std::size_t s = 0; s < g.Glb_Number.size(); ++s)
        if (g.Glb_Number[s] == q)
            out.push_back({&g.Glb_Value[s], g.Glb_Code[s], false, static_cast<int>(s) + 1 >= pattern_slot::Background_First});
    auto& b = r.phase_params[0].ref();
    for (int n = 0; n < r.run.Nph; ++n)
        for (std::size_t s = 0; s < MPAR; ++s)
            if (b.Par_Number[static_cast<std::size_t>(n)][s] == q)
                out.push_back({&b.Par_Value[static_cast<std::size_t>(n)][s], b.Par_Code[static_cast<std::size_t>(n)][s],
                               s + 1 >= phase_slot::Metric_A && s + 1 < phase_slot::Metric_A + 6, false,
                               s + 1 >= phase_slot::U && s + 1 <= phase_slot::W});
    int atoms = 0;
    for (int n = 0; n < r.run.Nph; ++n) atoms += r.phase[static_cast<std::size_t>(n)].Nat;
    for (int a = 0; a < atoms; ++a) {
        auto& at = r.atoms[static_cast<std::size_t>(a)];
        for (std::size_t s = 0; s < at.Atom_Number.size(); ++s)
            if (at.Atom_Number[s] == q) out.push_back({&at.Atom_Value[s], at.Atom_Code[s]});
    }
    return out;
}

// The normal matrix of the whole job's pattern against central differences
// of the recomputed pattern: each diagonal term sum w (dy/dp)^2 within 1 %,
// for the refined parameters of the three simulated jobs (one phase, Pnma,
// two phases) that move no window edge by themselves: zero, scale, cell,
// atoms.
TEST(RefineSimProfile, NormalMatrixDiagonalIsTheRecomputedPatternsSlope) {
    for (const char* name : {"silicon", "pbso4", "mixture"}) {
        SCOPED_TRACE(name);
        Scratch_Dir dir;
        Message_Capture capture;
        auto job = set_up_job(dir, fixture(std::string(name) + "_truth.pcr"), fixture(std::string(name) + "_clean.dat"));
        ASSERT_TRUE(job);
        const CW_Evaluation base = evaluate_by_windows(*job);
        const int npar = base.Normal.Npar;
        ASSERT_GT(npar, 0);
        const Structure_Factor_Kernels kernels = Standard_Structure_Factor_Kernels();
        for (int q = 1; q <= npar; ++q) {
            const std::vector<Place> where = places_of(*job, q);
            ASSERT_FALSE(where.empty()) << "parameter " << q;
            if (where.front().background) continue;
            // A width moves every window's edge (|x - P| <= Wdt H) with it:
            // an edge that crosses a point between the two sides of a
            // difference adds a jump of the profile's tail (the pseudo-Voigt
            // keeps 0.4 % of its top at 8 widths), and steps small enough to
            // cross none drown in single precision. The widths' derivatives
            // are checked on the profile kernel's own wide windows instead.
            if (where.front().width) continue;
            // Steps: 1e-4 of a metric coefficient (its peaks move by about
            // 1e-2 of a width at the last point), 1e-3 degrees of a zero (well
            // above the single-precision spacing of 2theta), 1e-4 of other
            // values.
            const float v0 = *where.front().value / where.front().multiplier;
            float h = std::fabs(v0) * 1e-4f;
            if (!where.front().metric && std::fabs(v0) < 10.0f) h = std::max(h, 1e-3f);
            std::array<std::vector<float>, 2> y;
            for (int side = 0; side < 2; ++side) {
                std::vector<float> saved;
                for (const Place& p : where) saved.push_back(*p.value), *p.value += (side ? -h : h) * p.multiplier;
                CW_Evaluation e;
                Evaluate_CW_Pattern(*job, Prepare_CW_Pattern(*job, 1, kernels), {}, e);
                y[static_cast<std::size_t>(side)] = e.YC;
                for (std::size_t k = 0; k < where.size(); ++k) *where[k].value = saved[k];
            }
            double fd = 0.0;
            for (std::size_t i = 0; i < base.YC.size(); ++i) {
                const double d = (static_cast<double>(y[0][i]) - y[1][i]) / (2.0 * h);
                fd += base.Weight[i] * d * d;
            }
            const double an = base.Normal.RJAC[static_cast<std::size_t>(q - 1) * npar + static_cast<std::size_t>(q - 1)];
            EXPECT_NEAR(an, fd, 0.01 * fd) << "parameter " << q;
        }
    }
}

}  // namespace
}  // namespace kestrel::engine
