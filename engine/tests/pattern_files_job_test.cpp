// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern files of a whole job: the simulated anglesite pattern refined
// with its cell and zero fixed (so that the reflections stand where cctbx
// puts them for the cell of the control file), with the reflection list,
// the Revavuz file, the background file, the IGOR profile file and
// the pattern listing asked for in its output flags; then every other layout
// written from the job as the final outputs left it. Each file is read back
// into numbers and compared with the job's arrays; the ".hkl" rows' d and
// 2theta with cctbx's unit_cell.d and two_theta (the fixture of
// tools/engine/reflection_files_reference.py). With
// KESTREL_PATTERN_FILES_KEEP=<dir> the files and the arrays are also left in
// <dir> for tools/engine/pattern_files_read.py, which reads them with numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_controller.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"
#include "refine_fixture.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

Lines lines_of(const std::string& text) {
    Lines l;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

std::vector<double> numbers_of(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

float at(const Engine_Array<float>& a, int i) {
    return a.data[static_cast<std::size_t>(i)];
}

// The fields of a fixed-width line, w columns each from column `from` (the
// last one may end early: a blank after it is not written).
std::vector<double> fields(const std::string& line, std::size_t from, std::size_t w) {
    std::vector<double> v;
    for (std::size_t c = from; c < line.size(); c += w) v.push_back(std::stod(line.substr(c, w)));
    return v;
}

struct Job_Run {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    // before: made in the scratch directory before the job runs.
    explicit Job_Run(const std::function<void()>& before = {}) {
        if (before) before();
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
        std::string pcr = refine_fixture("pbso4.pcr");
        // Ipr 1, Ppl 2, Ioc 1, Prf 2, Hkl 1, Fou 1; the cell and the zero
        // are not refined.
        pcr = replaced(pcr, "   0   0   0   0   0   0   0   0   0   0  10   0   0   0   0   0   0",
                       "   1   2   1   0   0   0   0   0   0   2  10   0   0   1   1   0   0");
        pcr = replaced(pcr, "     101.00   111.00   121.00", "       0.00     0.00     0.00");
        pcr = replaced(pcr, "   0.000000  11.00  0.00000", "   0.000000   0.00  0.00000");
        // The parameters left numbered 1 to 16 in their order: 2..9 and
        // 13..20 one and four lower.
        for (int c = 2; c <= 20; ++c) {
            if (c >= 10 && c <= 12) continue;
            const int to = c <= 9 ? c - 1 : c - 4;
            pcr =
                replaced(pcr, " " + std::to_string(c) + "1.00", " " + std::to_string(to) + "1.00");
        }
        pcr = replaced(pcr, "  20    !Number of refined parameters",
                       "  16    !Number of refined parameters");
        dir.write("job.pcr", pcr);
        dir.write("data.dat", refine_fixture("pbso4.dat"));
        dir.write("kestrel.dim",
                  "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
        job.Calculation_Threads = 2;
        try {
            Run_Pcr_Job(job, 0);
        } catch (const Stopped&) {
            std::string said;
            for (const std::string& l : cap.lines) said += l + "\n";
            ADD_FAILURE() << "the job stopped:\n" << said;
            job.state.r.cycle.Abort = 1;
        }
    }
};

TEST(PatternFilesOfJob, EveryLayoutReadsBackIntoTheArrays) {
    Job_Run run;
    Engine_Job& job = run.job;
    ASSERT_EQ(job.state.r.cycle.Abort, 0);
    const auto& a = job.arrays;
    const auto& pc = job.state.r.pattern[0];
    const int npts = pc.NPTS;
    ASSERT_GT(npts, 1000);
    const int nref = job.state.r.reflections.Phase_Reflection_Count[0][0];
    ASSERT_GT(nref, 50);
    const float ymax = job.state.r.final_outputs.Ymax[0], bmin = job.state.r.final_outputs.Bmin[0];
    // The arrays as the final outputs leave them: YC with the background.
    const Background_Points bp = Background_Points_Of(job, 1, pc.Constant_Step != 0);
    std::vector<float> back(static_cast<std::size_t>(npts));
    for (int i = 0; i < npts; ++i) back[static_cast<std::size_t>(i)] = Point_Background(bp, i + 1);

    // ---- ".hkl" (Hkl 1, a profile pattern): d and 2theta of every row
    // against cctbx for the cell of the control file; Iobs - Icalc.
    {
        std::map<std::tuple<int, int, int>, std::pair<double, double>> ref;
        std::istringstream in(refine_fixture("../outputs/pbso4_hkl_reference.txt"));
        for (std::string l; std::getline(in, l);) {
            if (l.empty() || l[0] == '#') continue;
            const auto v = numbers_of(l);
            ref[{int(v[0]), int(v[1]), int(v[2])}] = {v[3], v[4]};
        }
        ASSERT_GT(ref.size(), 200u);
        const Lines l = lines_of(run.dir.read("job.hkl"));
        ASSERT_GE(l.size(), 4u);
        EXPECT_EQ(l[0].rfind(">Phase no.:   1 pbso4", 0), 0u) << l[0];
        EXPECT_EQ(l[1],
                  "!  SPGR: P n m a;  CELL:      8.48500     5.39700     6.96400    90.00000    "
                  "90.00000    90.00000");
        EXPECT_EQ(l[2],
                  " Code h   k   l  Mult     D(A)      2T         HW       Iobs    Icalc   io-ic");
        EXPECT_EQ(l.back(), std::string(8, ' '));
        int rows = 0;
        for (std::size_t i = 3; i + 1 < l.size(); ++i) {
            // (I3,3I4,I6,F10.6,F10.3,F10.6,3F9.1)
            const std::string& s = l[i];
            ASSERT_EQ(s.size(), 3u + 12 + 6 + 30 + 27) << s;
            const int h = std::stoi(s.substr(3, 4)), k = std::stoi(s.substr(7, 4)),
                      ll = std::stoi(s.substr(11, 4));
            const auto it = ref.find({h, k, ll});
            ASSERT_NE(it, ref.end()) << "not a reflection of P n m a in range: " << s;
            EXPECT_NEAR(std::stod(s.substr(21, 10)), it->second.first, 6e-6) << s;
            EXPECT_NEAR(std::stod(s.substr(31, 10)), it->second.second, 6e-4) << s;
            const double io = std::stod(s.substr(51, 9)), ic = std::stod(s.substr(60, 9)),
                         d = std::stod(s.substr(69, 9));
            EXPECT_NEAR(io - ic, d, 0.11) << s;
            ++rows;
        }
        // Every reflection of the range has its row (none is left out
        // here: no excluded regions); reflections just below the range may
        // have theirs too.
        int in_range = 0;
        for (const auto& [hkl, v] : ref) in_range += v.second >= pc.Thmin;
        EXPECT_GE(rows, in_range);
        EXPECT_LE(rows, static_cast<int>(ref.size()));
    }

    // ---- ".fou" (Fou 1): h k l and the moduli the pass kept.
    {
        const Lines l = lines_of(run.dir.read("job.fou"));
        ASSERT_GE(l.size(), 2u);
        EXPECT_EQ(l[0].rfind(" Phase no.:   1 pbso4", 0), 0u);
        EXPECT_EQ(l.size() - 1, job.state.r.final_records.Reflections.size());
        std::size_t r = 0;
        for (std::size_t i = 1; i < l.size(); ++i, ++r) {
            const auto v = numbers_of(l[i]);
            ASSERT_EQ(v.size(), 7u) << l[i];
            const Final_Reflection& f = job.state.r.final_records.Reflections[r];
            EXPECT_EQ(int(v[0]), f.H);
            EXPECT_EQ(int(v[1]), f.K);
            EXPECT_EQ(int(v[2]), f.L);
            EXPECT_NEAR(v[3], f.Fcalc, 5.1e-5 + 1e-6 * f.Fcalc);
            EXPECT_NEAR(v[5], f.Fobs, 5.1e-5 + 1e-6 * f.Fobs);
        }
    }

    // ---- ".bac" (Ppl 2; the data file gives every abscissa, so the
    // pattern is not on a constant step): the zero-corrected abscissa and the
    // background of every point.
    {
        ASSERT_EQ(pc.Constant_Step, 0);
        const Lines l = lines_of(run.dir.read("job.bac"));
        ASSERT_EQ(l.size(), static_cast<std::size_t>(npts) + 1);
        EXPECT_EQ(l[0].substr(0, 22), "!  Background of: data");
        EXPECT_EQ(l[0].size(), 18u + 512);
        for (int i = 0; i < npts; ++i) {
            const auto v = fields(l[static_cast<std::size_t>(i) + 1], 0, 14);
            ASSERT_EQ(v.size(), 2u);
            EXPECT_NEAR(v[0], at(a.TXV, i), 5.1e-5);  // Zero 0
            EXPECT_NEAR(v[1], back[static_cast<std::size_t>(i)],
                        5.1e-5 + 1e-7 * back[static_cast<std::size_t>(i)]);
        }
    }

    // ---- Fixed-layout ".prf" (Prf 1): Y and YC blocks, the codes, the
    // positions.
    auto check_fixed = [&](const Lines& l) {
        ASSERT_GT(l.size(), 8u);
        EXPECT_EQ(l[1].substr(0, 13), "3111   1.0000");
        const int dec = ymax < 1e2 ? 4 : ymax < 1e3 ? 3 : ymax < 1e4 ? 2 : ymax < 1e5 ? 1 : 0;
        const double half = 0.5 * std::pow(10.0, -dec) + 1e-7 * ymax;
        std::size_t line = 5;
        auto block = [&](std::size_t count, std::size_t w, std::size_t per_line) {
            std::vector<double> v;
            while (v.size() < count && line < l.size()) {
                const auto f = fields(l[line++], 0, w);
                EXPECT_EQ(f.size(), std::min(per_line, count - v.size()));
                v.insert(v.end(), f.begin(), f.end());
            }
            return v;
        };
        const auto y = block(static_cast<std::size_t>(npts), 8, 8),
                   yc = block(static_cast<std::size_t>(npts), 8, 8);
        ASSERT_EQ(yc.size(), static_cast<std::size_t>(npts));
        for (int i = 0; i < npts; ++i) {
            EXPECT_NEAR(y[static_cast<std::size_t>(i)], at(a.Y, i), half) << i;
            EXPECT_NEAR(yc[static_cast<std::size_t>(i)], at(a.YC, i), half) << i;
        }
        const auto codes = block(static_cast<std::size_t>(nref), 10, 8);
        const auto pos = block(static_cast<std::size_t>(nref), 8, 10);
        ASSERT_EQ(pos.size(), static_cast<std::size_t>(nref));
        for (int r = 0; r < nref; ++r) {
            EXPECT_EQ(codes[static_cast<std::size_t>(r)],
                      a.IREFS.data[static_cast<std::size_t>(r)]);
            EXPECT_NEAR(pos[static_cast<std::size_t>(r)], REFS_at(a.REFS, r, Refs_Position, 0),
                        5.1e-4);
        }
        ASSERT_EQ(line + 1, l.size());
        EXPECT_EQ(l[line], "       0");  // Nex, and no vectors
    };

    // ---- The pattern listing (Ipr 1) on the job listing: every point once,
    // read down the columns of each page.
    {
        const Lines l = lines_of(run.dir.read("job.out"));
        std::vector<std::array<double, 4>> pts;
        std::size_t h = 0;
        while (h < l.size() && l[h].rfind("1 2THETA   YOBS    YCALC VARIANCE ", 0) != 0) ++h;
        ASSERT_LT(h, l.size());
        // Pages of 240 points: groups of 32 columns.
        std::map<int, std::array<double, 4>> by_point;
        int page = 0;
        for (std::size_t i = h; i < l.size() && static_cast<int>(by_point.size()) < npts;) {
            if (l[i].rfind("1 2THETA", 0) != 0) {
                ++i;
                continue;
            }
            for (int r = 1; r <= 60 && i + static_cast<std::size_t>(r) < l.size(); ++r) {
                const std::string& s = l[i + static_cast<std::size_t>(r)];
                for (std::size_t g = 0; g * 32 + 32 <= s.size(); ++g) {
                    const auto v = numbers_of(s.substr(g * 32, 32));
                    by_point[240 * page + 60 * static_cast<int>(g) + r] = {v[0], v[1], v[2], v[3]};
                }
            }
            i += 61;
            ++page;
        }
        ASSERT_EQ(static_cast<int>(by_point.size()), npts);
        for (const auto& [p, v] : by_point) {
            const int i = p - 1;
            EXPECT_NEAR(v[0], at(a.TXV, i), 5.1e-4);
            EXPECT_NEAR(v[1], at(a.Y, i), 0.51);
            EXPECT_NEAR(v[2], at(a.YC, i), 0.51);
            EXPECT_NEAR(v[3], at(a.VAR, i), 0.51);
        }
    }

    // ---- The layouts the flags did not ask for, written from the job.
    ASSERT_EQ(core::unit_open_staged(Profile_Unit, "fixed.prf"), 0);
    Write_Prf_Fixed_Format(job, 1, 0, nref, 0.0f, ymax);
    core::unit_close(Profile_Unit);
    check_fixed(lines_of(run.dir.read("fixed.prf")));
    // The IGOR file (Prf 2) of the job.
    {
        const Lines l = lines_of(run.dir.read("job.prf"));
        ASSERT_EQ(l.at(0), "IGOR");
        ASSERT_GT(l.size(), static_cast<std::size_t>(npts) + 4);
        EXPECT_EQ(l[1], "WAVES     TwoTheta,       Iobs,   Icalc,  Diff");
        for (int i = 0; i < npts; ++i) {
            const auto v = fields(l[static_cast<std::size_t>(i) + 3], 0, 12);
            ASSERT_EQ(v.size(), 4u);
            EXPECT_NEAR(v[0], at(a.TXV, i), 5.1e-4);
            EXPECT_NEAR(v[1], at(a.Y, i), 5.1e-3);
            EXPECT_NEAR(v[2], at(a.YC, i), 5.1e-3);
            EXPECT_NEAR(v[3], at(a.Y, i) - at(a.YC, i), 5.1e-3);
        }
    }
    for (int layout = 4; layout <= 6; ++layout) {
        Write_Pl_File(job, 1, layout, nref, bmin, ymax);
        const Lines p1 = lines_of(run.dir.read("job.pl1")), p2 = lines_of(run.dir.read("job.pl2"));
        ASSERT_EQ(p1.size(), static_cast<std::size_t>(npts)) << layout;
        ASSERT_EQ(p2.size(), static_cast<std::size_t>(nref)) << layout;
        for (int i = 0; i < npts; ++i) {
            const auto v = numbers_of(p1[static_cast<std::size_t>(i)]);
            ASSERT_EQ(v.size(), layout == 4 ? 4u : 5u);
            const double y = at(a.Y, i), yc = at(a.YC, i);
            const double tol = layout == 5   ? 1.0
                               : layout == 4 ? 1e-6 * std::max(1.0, y) + 1e-6
                                             : 5.1e-5;
            EXPECT_NEAR(v[0], at(a.TXV, i), 5.1e-5) << layout;
            EXPECT_NEAR(v[1], y, tol) << layout;
            EXPECT_NEAR(v[2], yc, tol) << layout;
            const double shift = layout == 4   ? 0.0
                                 : layout == 5 ? double(int(0.25f * ymax))
                                               : 0.25 * ymax;
            // The shifted difference is formed in single precision.
            const double single = 1.2e-7 * (std::fabs(y) + std::fabs(yc) + ymax);
            EXPECT_NEAR(v[3], y - yc - shift, layout == 5 ? 1.0 : tol + single) << layout;
        }
        for (int r = 0; r < nref; ++r) {
            const auto v = numbers_of(p2[static_cast<std::size_t>(r)]);
            // No zero or shifts here: the nominal position.
            EXPECT_NEAR(v[0], REFS_at(a.REFS, r, Refs_Position, 0), 1e-4);
            EXPECT_EQ(v[1], layout == 4 ? 9.0 : 0.0);  // phase 1
        }
    }
    Write_Grace_File(job, 1, nref, ymax);
    {
        const Lines l = lines_of(run.dir.read("job.agr"));
        std::size_t s0 = 0;
        while (s0 < l.size() && l[s0] != "@target G0.S0") ++s0;
        ASSERT_LT(s0 + 2 + static_cast<std::size_t>(npts), l.size());
        EXPECT_EQ(l[s0 + 1], "@type xy");
        for (int i = 0; i < npts; ++i) {
            const auto v = numbers_of(l[s0 + 2 + static_cast<std::size_t>(i)]);
            EXPECT_NEAR(v[0], at(a.TXV, i), 5.1e-6);
            EXPECT_NEAR(v[1], at(a.Y, i),
                        0.51 * std::pow(10.0, ymax < 1e3   ? -4
                                              : ymax < 1e4 ? -3
                                              : ymax < 1e5 ? -2
                                                           : -1));
        }
    }

    if (const char* keep = std::getenv("KESTREL_PATTERN_FILES_KEEP")) {
        const std::filesystem::path out(keep);
        for (const char* f : {"job.hkl", "job.fou", "job.bac", "job.prf", "fixed.prf", "job.pl1",
                              "job.pl2", "job.agr"})
            std::filesystem::copy_file(f, out / f,
                                       std::filesystem::copy_options::overwrite_existing);
        std::ofstream arr(out / "arrays.txt");
        arr.precision(9);
        arr << "# x yobs ycal_with_background background variance; ymax " << ymax << "\n";
        for (int i = 0; i < npts; ++i)
            arr << at(a.TXV, i) << ' ' << at(a.Y, i) << ' ' << at(a.YC, i) << ' '
                << back[static_cast<std::size_t>(i)] << ' ' << at(a.VAR, i) << '\n';
    }

    // The background file's abscissae are corrected by the zero of the
    // pattern and that of its resolution file: the outputs once more with
    // a resolution zero of 0.1.
    job.state.r.irf.pattern[0].Zero_i = 0.1f;
    Final_Outputs(job, 16);
    const Lines l = lines_of(run.dir.read("job.bac"));
    ASSERT_EQ(l.size(), static_cast<std::size_t>(npts) + 1);
    for (int i = 0; i < npts; i += 100)
        EXPECT_NEAR(fields(l[static_cast<std::size_t>(i) + 1], 0, 14)[0], at(a.TXV, i) - 0.1, 5.1e-5);
}

// A result file that cannot be opened is told of and left out; the job's
// other files are still written, and the job ends normally.
TEST(PatternFilesOfJob, FileThatCannotBeOpenedIsToldAndTheOthersWritten) {
    Job_Run run([] { std::filesystem::create_directory("job.hkl"); });
    ASSERT_EQ(run.job.state.r.cycle.Abort, 0);
    bool told = false;
    for (const std::string& s : run.cap.lines)
        told = told || s.find("job.hkl") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_TRUE(std::filesystem::is_directory("job.hkl"));
    EXPECT_GT(lines_of(run.dir.read("job.fou")).size(), 50u);
    EXPECT_EQ(lines_of(run.dir.read("job.prf")).at(0), "IGOR");
    EXPECT_GT(lines_of(run.dir.read("job.bac")).size(), 100u);
}

}  // namespace
}  // namespace kestrel::engine
