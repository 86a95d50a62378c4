// SPDX-License-Identifier: GPL-3.0-or-later
// The scattering factors a control file supplies for a pattern (its Nsc
// lines) through a whole job, as a user runs it: NiO in F m -3 m on
// single-crystal integrated intensities (Cry 1), one cycle. A neutron line
// gives the atom typed NI62 the length of the isotope; an X-ray line of kind
// 0 gives Ni a coefficient set of its own with f' and f''; an X-ray line of
// kind 2 takes the coefficients of Ni from the built-in table and keeps the
// user's f' and f''. The calculated F^2 of the first cycle are those of
// cctbx for the same model, and a rerun on the control file the job
// rewrote keeps the lines and gives the same values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

// Ni at 4a, O at 4b: occupancies 4/192 of the general position, to the five
// decimals the control-file writer keeps (0.02083 = 0.99984 x 1/48), so that
// the rewritten file describes the same crystal.
std::string nio_pcr(int job_kind, const std::string& scattering_lines, bool oxygen) {
    std::string s =
        "NiO, user scattering factors\n"
        "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
        "   " + std::to_string(job_kind) +
        "   0   1   0   0   1   0   0   0   0   0   0   0   0   1   0   0   0   0\n"
        "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
        "   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0\n"
        "!NCY  Eps  R_at  R_an  R_pr  R_gl\n"
        "  1  0.01  1.00  1.00  1.00  1.00\n"
        "! Additional scattering factors for Pattern#  1\n" +
        scattering_lines +
        "!\n"
        "   1    !Number of refined parameters\n"
        "!-------------------------------------------------------------------------------\n"
        "NiO\n"
        "!\n"
        "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
        "   " + std::string(oxygen ? "2" : "1") +
        "   0   0 0.0 0.0 1.0   0   4   0   0   0        0.00   0   0   0\n"
        "!\n"
        "F m -3 m                 <--Space group symbol\n"
        "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
        "Ni     " + std::string(job_kind == 1 ? "NI62" : "NI  ") +
        "   0.000000   0.000000   0.000000   0.30000  0.02083000   0   0   0    0\n"
        "                0.00     0.00     0.00     0.00     0.00\n";
    if (oxygen)
        s += "O      O      0.500000   0.500000   0.500000   0.50000  0.02083000   0   0   0    0\n"
             "                0.00     0.00     0.00     0.00     0.00\n";
    s += "!-------> Parameters of the integrated intensities of Pattern #  1\n"
         "!  Scale1     Scale2     Scale3     Scale4     Scale5     Scale6   Nscale\n"
         "     1.000000  0.000000  0.000000  0.000000  0.000000  0.000000    1\n"
         "      11.00     0.00     0.00     0.00     0.00     0.00\n"
         "!  Ext1       Ext2       Ext3       Ext4       Ext5       Ext6       Ext7  Ext-Model\n"
         "     0.000000  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000    0\n"
         "       0.00     0.00     0.00     0.00     0.00     0.00     0.00\n"
         "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
         "   4.177000   4.177000   4.177000  90.000000  90.000000  90.000000\n"
         "     0.00     0.00     0.00     0.00     0.00     0.00\n"
         "! x-Lambda/2   Scale      Scale      Scale    Chiral\n"
         "  0.00000  0.00000  0.00000  0.00000  0.00000\n"
         "     0.00     0.00     0.00     0.00     0.00\n";
    return s;
}

constexpr std::array<std::array<int, 3>, 5> Reflections{{{1, 1, 1}, {2, 0, 0}, {2, 2, 0}, {3, 1, 1}, {2, 2, 2}}};

std::string nio_int(double lambda) {
    char head[400];
    std::snprintf(head, sizeof head,
                  "NiO, five reflections\n(3i4,2f14.4,i4,3f8.4)\n"
                  "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat  Ext  read_strf\n"
                  "%8.4f       0       0    0.0000    0.0000       0    0    0\n",
                  lambda);
    std::string s = head;
    for (const auto& h : Reflections) {
        char line[96];
        std::snprintf(line, sizeof line, "%4d%4d%4d%14.4f%14.4f%4d%8.4f%8.4f%8.4f\n", h[0], h[1], h[2], 10.0, 1.0, 1,
                      0.0, 0.0, 0.0);
        s += line;
    }
    return s;
}

std::unique_ptr<Engine_Job> run_job(const Scratch_Dir& dir) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("kestrel.dim", "MaxPOINT = 2000 !\nMaxREFLX = 200 !\nMaxPARAM = 10 !\nMaxOVERL = 100 !\n");
    auto job = std::make_unique<Engine_Job>();
    Run_Pcr_Job(*job, 0);
    return job;
}

// F^2 of the reflections in file order (the first in the top slot).
void expect_f2(const Engine_Job& job, const std::array<double, 5>& want, const char* what) {
    ASSERT_EQ(job.state.r.reflections.Phase_Reflection_Count[0][0], 5) << what;
    for (std::size_t i = 0; i < Reflections.size(); ++i) {
        const int slot0 = job.dims.MaxREFLX - 1 - static_cast<int>(i);
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(job.arrays.IREFS, slot0, 0));
        ASSERT_EQ(c.h, Reflections[i][0]) << what << " " << i;
        ASSERT_EQ(c.k, Reflections[i][1]) << what << " " << i;
        ASSERT_EQ(c.l, Reflections[i][2]) << what << " " << i;
        EXPECT_NEAR(Reflection_At(job.arrays.FF, slot0, 0), want[i], 2e-5 * std::max(1.0, want[i]))
            << what << ": " << c.h << c.k << c.l;
    }
}

// The expected F^2 come from cctbx (2022.9, direct summation):
//   /usr/bin/python3 tools/engine/user_scattering_reference.py
// which builds the same NiO (a 4.177 A, Ni B 0.3 at 0,0,0, O B 0.5 at
// 1/2,1/2,1/2, occupancy 0.99984) with the scattering given here. By hand
// for (111), s^2 = 3 / (4 a^2) = 0.042987: F = 4 x 0.99984 (b_Ni exp(-0.3
// s^2) - b_O exp(-0.5 s^2)) = 3.99936 (-0.87 x 0.98719 - 0.5803 x 0.97873) =
// -5.7063, F^2 = 32.562; natural Ni (b 1.03) would give 3.2223, so the
// isotope's length is the one used.
TEST(UserScatteringJob, UserFactorsReachTheCalculatedIntensitiesAndSurviveTheRewrite) {
    struct Case {
        const char* what;
        int job_kind;
        double lambda;
        bool oxygen;
        std::string lines;
        std::array<double, 5> f2;  // (1 1 1) (2 0 0) (2 2 0) (3 1 1) (2 2 2)
    };
    const Case cases[] = {
        // 62Ni, b = -8.7 fm (Sears, Neutron News 3 (1992) 26); O 5.803 fm
        // from the built-in table; in (1e-12 cm)^2.
        {"neutron isotope length", 1, 1.0, true, "NI62  -0.87000   0.00000   0\n",
         {32.562307, 1.356908, 1.369537, 29.851964, 1.380330}},
        // f(s) = 10 exp(-4 s^2) + 8 exp(-0.5 s^2) + 3 exp(-20 s^2) +
        // exp(-60 s^2) + 2, f' -2.5, f'' 0.6, in electrons^2.
        {"X-ray coefficient set", 0, 1.5406, false,
         "ni    -2.50000   0.60000   0\n"
         "    10.00000      4.00000      8.00000      0.50000      3.00000     20.00000      1.00000     60.00000      2.00000\n",
         {4561.346693, 4066.729032, 2799.974824, 2223.057914, 2070.292902}},
        // Ni of the International Tables (cctbx it1992, the built-in
        // table's coefficients), f' -2.5, f'' 0.6 as given.
        {"X-ray table coefficients", 0, 1.5406, false, "ni    -2.50000   0.60000   2\n",
         {5861.682595, 5160.081466, 3341.071652, 2523.593498, 2313.358939}},
    };
    for (const Case& c : cases) {
        Scratch_Dir dir;
        Stop_Capture cap;
        dir.write("job.pcr", nio_pcr(c.job_kind, c.lines, c.oxygen));
        dir.write("data.int", nio_int(c.lambda));
        auto job = run_job(dir);
        ASSERT_EQ(job->state.r.cycle.Abort, 0) << c.what;
        expect_f2(*job, c.f2, c.what);
        // The rewritten control file keeps the scattering lines; its rerun
        // calculates the same values.
        const std::string rewritten = dir.read("job.pcr");
        const std::string head = std::string(c.lines).substr(0, 4);
        EXPECT_NE(rewritten.find("! Additional scattering factors for Pattern#  1\n" + head), std::string::npos)
            << c.what << "\n" << rewritten;
        auto again = run_job(dir);
        ASSERT_EQ(again->state.r.cycle.Abort, 0) << c.what;
        expect_f2(*again, c.f2, (std::string(c.what) + ", rerun").c_str());
    }
}

}  // namespace
}  // namespace kestrel::engine
