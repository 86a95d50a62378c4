// SPDX-License-Identifier: GPL-3.0-or-later
// The listing's reports on the refined parameters and the dimensions report:
// the correlated pairs against numpy's correlation matrix of a given
// covariance (tools/engine/correlation_reference.py), the matrix rows and
// the parameter table against hand-formatted values, a row of more than 999
// parameters kept on one line, and the dimension lines.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_controller.hpp"

namespace kestrel::engine {
namespace {

using namespace test;
using Lines = std::vector<std::string>;

constexpr int Report_Unit = 57;

// The lines a report writes on a unit of its own.
template <class F>
Lines written(const Scratch_Dir& dir, F&& write) {
    EXPECT_EQ(core::unit_open(Report_Unit, "report.txt", core::Open_Status::Replace, core::Open_Action::Write), 0);
    write();
    core::unit_close(Report_Unit);
    std::istringstream in(dir.read("report.txt"));
    Lines out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A job whose solution left an n x n covariance in RJAC with leading
// dimension ld (first index fastest), names and values.
std::unique_ptr<Engine_Job> solved_job(int n, int ld) {
    auto job = std::make_unique<Engine_Job>();
    job->state.r.run.Refined_Parameter_Count = n;
    auto& a = job->arrays;
    a.RJAC.data.assign(static_cast<std::size_t>(ld) * ld, 0.0f);
    a.RJAC.extent = {ld, ld, 1};
    a.RJAC.rank = 2;
    a.RJAC.allocated = true;
    a.VX.data.assign(static_cast<std::size_t>(ld), 0.0f);
    a.NAMPAR.data.assign(static_cast<std::size_t>(ld), std::string(20, ' '));
    a.VALX.data.assign(static_cast<std::size_t>(ld) + 1, 0.0f);
    a.SVALX.data.assign(static_cast<std::size_t>(ld) + 1, 0.0f);
    return job;
}

void set_rjac(Engine_Job& job, int i, int j, float v) {
    auto& R = job.arrays.RJAC;
    R.data[static_cast<std::size_t>((i - 1) + (j - 1) * R.extent[0])] = v;
}

TEST(CorrelationReport, AgreesWithNumpysCorrelationMatrix) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "correlation_reference.txt");
    ASSERT_TRUE(in);
    int n = 0;
    Lines names, want;
    std::vector<std::vector<float>> rows;
    for (std::string l; std::getline(in, l);) {
        std::istringstream is(l);
        std::string word;
        is >> word;
        if (word == "n") is >> n;
        if (word == "name") {
            int i = 0;
            std::string nm;
            is >> i >> nm;
            names.push_back(nm);
        }
        if (word == "row") {
            int i = 0;
            is >> i;
            std::vector<float> r(static_cast<std::size_t>(n));
            for (float& x : r) is >> x;
            rows.push_back(r);
        }
        if (l.rfind("line|", 0) == 0) want.push_back(l.substr(5, l.size() - 6));
    }
    ASSERT_EQ(n, 8);
    ASSERT_EQ(rows.size(), 8u);
    ASSERT_FALSE(want.empty());
    // A leading dimension larger than the parameter count, as MaxPARAM gives.
    auto job = solved_job(n, n + 3);
    for (int i = 1; i <= n; ++i) {
        std::string nm = names[static_cast<std::size_t>(i - 1)];
        nm.resize(20, ' ');  // names are stored at their 20 characters
        job->arrays.NAMPAR.data[static_cast<std::size_t>(i - 1)] = nm;
        for (int j = 1; j <= n; ++j) set_rjac(*job, i, j, rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]);
    }
    Scratch_Dir dir;
    Lines expected = {"", "", " => Parameters with Correlation greater that 50% ==>"};
    expected.insert(expected.end(), want.begin(), want.end());
    // The parameter without variance (8) correlates with nothing: no line
    // for it, where a division by its zero variance would list it.
    expect_lines(written(dir, [&] { Write_Correlation_Report(*job, Report_Unit); }), expected);
}

TEST(InverseMatrix, RowsCarryTheElementsAndTheShift) {
    Scratch_Dir dir;
    auto job = solved_job(2, 2);
    set_rjac(*job, 1, 1, 1.5f);
    set_rjac(*job, 1, 2, -0.25f);
    set_rjac(*job, 2, 1, -0.25f);
    set_rjac(*job, 2, 2, 2000.0f);
    job->arrays.VX.data = {0.001f, -3.0e-5f};
    // G11.3: 1.5 -> F7.3-like "   1.50" and four blanks; -0.25 -> " -0.250"
    // and four blanks; 2000 (at least 10^3) -> E form "  0.200E+04";
    // G14.3 of 0.001 (below 0.1) -> "     0.100E-02", of -3e-5 "    -0.300E-04".
    const Lines want = {"",
                        " ==> Inverse of the LSQ matrix and final list of shifts:",
                        "",
                        "              1          2",
                        "   1   1.50     -0.250         0.100E-02",
                        "   2 -0.250      0.200E+04    -0.300E-04"};
    expect_lines(written(dir, [&] { Write_Inverse_Matrix(*job, Report_Unit); }), want);
}

TEST(InverseMatrix, MoreThan999ParametersKeepEachRowOnOneLine) {
    Scratch_Dir dir;
    const int n = 1001;
    auto job = solved_job(n, n);
    for (int i = 1; i <= n; ++i) set_rjac(*job, i, i, 1.0f);
    const Lines got = written(dir, [&] { Write_Inverse_Matrix(*job, Report_Unit); });
    // Blank, title, blank; 21 heading lines of 50 numbers; one line per row.
    ASSERT_EQ(got.size(), 3u + 21u + n);
    EXPECT_EQ(got[3].size(), 4u + 50u * 11u);
    EXPECT_EQ(got[23], "    " + std::string(11 - 4, ' ') + "1001");
    for (const std::size_t r : {std::size_t{24}, got.size() - 1}) {
        EXPECT_EQ(got[r].size(), 4u + n * 11u + 14u);
        EXPECT_EQ(got[r].find('*'), std::string::npos);
    }
    EXPECT_EQ(got.back().substr(0, 4), "1001");
}

TEST(ParameterTable, NamesValuesAndSigmas) {
    Scratch_Dir dir;
    auto job = solved_job(2, 3);
    job->arrays.NAMPAR.data[0] = "Scale_ph1_pat1      ";
    job->arrays.NAMPAR.data[1] = "Cell_A_ph1_pat1_abcd";
    job->arrays.VALX.data[1] = 1.2345678f;
    job->arrays.SVALX.data[1] = 0.5e-3f;
    job->arrays.VALX.data[2] = -5.4310f;
    job->arrays.SVALX.data[2] = 2.0e-5f;
    const std::string dash65(65, '-'), dash87(87, '-');
    // E18.8: mantissa 0.dddddddd, exponent E+nn, right-aligned in 18; the
    // single-precision values are 1.23456776, 5.00000024e-4, -5.43100023,
    // 1.99999995e-5.
    const Lines want = {"",
                        "     " + dash65,
                        "      SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:",
                        "     " + dash65,
                        "",
                        "      ->  Parameter number    1 :       Scale_ph1_pat1    0.12345678E+01( +/-    0.50000002E-03 )",
                        "      ->  Parameter number    2 : Cell_A_ph1_pat1_abcd   -0.54310002E+01( +/-    0.19999999E-04 )"};
    expect_lines(written(dir, [&] { Write_Parameter_Table(*job, Report_Unit, false); }), want);
    job->state.r.run.Refined_Parameter_Count = 0;
    const Lines anneal = {"", "     " + dash87,
                          "      SYMBOLIC NAMES AND AVERAGE VALUES AND SIGMA OF PARAMETERS USED IN SIMULATED ANNEALING:",
                          "     " + dash87, ""};
    expect_lines(written(dir, [&] { Write_Parameter_Table(*job, Report_Unit, true); }), anneal);
}

TEST(DimensionsReport, LimitsMemoryAndFixedTables) {
    struct Case {
        long long memory;
        std::string memory_field;
    };
    auto i8 = [](int v) {
        const std::string s = std::to_string(v);
        return std::string(8 - s.size(), ' ') + s;
    };
    for (const Case& c : {Case{123456789, "123456789"}, Case{1000000000, "*********"}}) {
        Scratch_Dir dir;
        Engine_Job job;  // the standard limits of the dimension file
        job.Allocated_Memory = c.memory;
        const Lines got = written(dir, [&] { Write_Dimensions_Report(job, Report_Unit); });
        const std::string rule66 = " " + std::string(66, '-'), rule58 = " " + std::string(58, '-');
        const Lines head = {"",
                            rule66,
                            " => Number of bytes for floating point variables: 4",
                            " => Dimensions of dynamic allocated arrays in this run of Kestrel:",
                            rule66,
                            "",
                            " => Total approximate array memory (dynamic + static): " + c.memory_field + " bytes",
                            "",
                            "    MaxPOINT=    70000 Max.num. of points(+int. Inten.)/diffraction pattern       ",
                            "    MaxREFLT=    20000 Max.num. of reflections/diffraction pattern               ",
                            "    MaxPARAM=      500 Max.num. of refinable parameters                          ",
                            "    MaxOVERL=     2024 Max.num. of overlapping reflections                       ",
                            "",
                            rule58,
                            " => Number of bytes for floating point arrays: 4",
                            " => Dimensions of fixed arrays in this release of Kestrel:",
                            rule58,
                            ""};
        ASSERT_EQ(got.size(), head.size() + 20u);
        expect_lines(Lines(got.begin(), got.begin() + static_cast<long>(head.size())), head);
        EXPECT_EQ(got[head.size()], "    NPATT   = " + i8(NPATT) +
                                        " Max.num. of powder diffraction patterns                    ");
        EXPECT_EQ(got[head.size() + 9],
                  "    N_EQ    =      384 Max.num. of user-supplied symmetry operators/propagation vectors");
        EXPECT_EQ(got.back(), "    NSOL    =       10 Max.num. of solutions to be stored in Montecarlo searchs   ");
    }
}

}  // namespace
}  // namespace kestrel::engine
