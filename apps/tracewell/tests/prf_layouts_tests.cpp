// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-file reader's other layouts on simulated files (tools/apps/
// tracewell_layout_fixtures.py: the refinement program's fixed columns, its
// list of integrated intensities, a pair-distribution profile with its pairs
// files, Kurvant's profile; the expected values numpy's reading of the same
// files and the simulator's own indices), one table of every refusal of
// these layouts with its message, their edge cases, and the files opened
// into the store.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "files/open_prf.hpp"
#include "files/prf_reader.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

fs::path layouts() {
    return fs::path(TRACEWELL_DATA) / "prf_layouts";
}

struct Expected {
    std::string scat_var, kind;
    int phases = 0;
    double wavelengths[2] = {0, 0};
    struct Point {
        double x, y, yc, third;
    };
    struct Refl {
        double position;
        int phase, code, vector;
    };
    std::vector<Point> points;
    std::vector<Refl> reflections;
    std::vector<std::string> labels;
    std::vector<std::pair<double, double>> excluded;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

Expected read_expect(const fs::path& file) {
    std::ifstream in(file);
    Expected e;
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream is(line);
        is >> word;
        int n = 0;
        if (word == "scat_var") {
            is >> e.scat_var;
        } else if (word == "kind") {
            is >> e.kind;
        } else if (word == "phases") {
            is >> e.phases;
        } else if (word == "wavelengths") {
            is >> e.wavelengths[0] >> e.wavelengths[1];
        } else if (word == "points") {
            is >> n;
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream p(line);
                Expected::Point q{};
                p >> q.x >> q.y >> q.yc >> q.third;
                e.points.push_back(q);
            }
        } else if (word == "reflections") {
            is >> n;
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream p(line);
                Expected::Refl r{};
                p >> r.position >> r.phase >> r.code >> r.vector;
                e.reflections.push_back(r);
            }
        } else if (word == "labels") {
            is >> n;
            for (int i = 0; i < n && std::getline(in, line); ++i)
                e.labels.push_back(line.substr(1, line.size() - 2));
        } else if (word == "excluded") {
            is >> n;
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream p(line);
                double lo = 0, hi = 0;
                p >> lo >> hi;
                e.excluded.emplace_back(lo, hi);
            }
        } else if (word == "limits") {
            is >> e.xmin >> e.xmax >> e.ymin >> e.ymax;
        }
    }
    return e;
}

// A float read or corrected in single precision against numpy's double: a
// few ulps of the larger of the value and scale.
void expect_close(double want, float got, double scale, const std::string& what) {
    const double tol =
        8.0 * std::numeric_limits<float>::epsilon() * std::max(std::abs(want), scale) + 1e-12;
    EXPECT_NEAR(got, want, tol) << what;
}

struct Layout_Case {
    const char* file;
    const char* expect;
    bool sigma;  // the third column is sigma (else background)
};

class LayoutFixture : public ::testing::TestWithParam<Layout_Case> {};

TEST_P(LayoutFixture, PointsReflectionsLabelsAndLimitsEqualTheSimulatorsFile) {
    const Layout_Case c = GetParam();
    const Expected e = read_expect(layouts() / c.expect);
    ASSERT_FALSE(e.points.empty()) << c.expect;
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    bool error = true;
    std::string message = "untouched";
    Read_Prf_File((layouts() / c.file).string(), pattern, prf, error, message);
    ASSERT_FALSE(error) << message;
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(prf.Kind, e.kind);
    EXPECT_EQ(prf.File_Name, c.file);
    EXPECT_EQ(prf.Directory, layouts().string());
    EXPECT_EQ(std::string(core::trim_right(pattern.scat_var)), e.scat_var);
    EXPECT_EQ(prf.N_Phases, e.phases);
    EXPECT_FLOAT_EQ(pattern.wavelengths[0], static_cast<float>(e.wavelengths[0]));
    EXPECT_FLOAT_EQ(pattern.wavelengths[1], static_cast<float>(e.wavelengths[1]));

    ASSERT_EQ(pattern.npts, static_cast<int>(e.points.size()));
    const std::vector<float>& third = c.sigma ? pattern.sigma : pattern.background;
    EXPECT_TRUE(c.sigma ? pattern.sigma_allocated : pattern.background_allocated);
    ASSERT_EQ(third.size(), e.points.size());
    for (std::size_t i = 0; i < e.points.size(); ++i) {
        const auto& p = e.points[i];
        const std::string at = std::string(c.file) + " point " + std::to_string(i + 1);
        expect_close(p.x, pattern.x[i], 1.0, at + " x");
        expect_close(p.y, pattern.y[i], 0, at + " y");
        expect_close(p.yc, pattern.y_calc[i], 0, at + " ycalc");
        expect_close(p.third, third[i], 0, at + (c.sigma ? " sigma" : " background"));
    }
    expect_close(e.xmin, pattern.xmin, 1.0, "xmin");
    expect_close(e.xmax, pattern.xmax, 1.0, "xmax");
    expect_close(e.ymin, pattern.ymin, 0, "ymin");
    expect_close(e.ymax, pattern.ymax, 0, "ymax");

    ASSERT_EQ(prf.N_Reflections, static_cast<int>(e.reflections.size()));
    ASSERT_EQ(prf.Position.size(), e.reflections.size());
    ASSERT_EQ(e.labels.size(), e.reflections.size());
    for (std::size_t r = 0; r < e.reflections.size(); ++r) {
        const auto& want = e.reflections[r];
        const std::string at = std::string(c.file) + " reflection " + std::to_string(r + 1);
        expect_close(want.position, prf.Position[r], 1.0, at + " position");
        EXPECT_EQ(prf.Phase_Index[r], want.phase) << at;
        EXPECT_EQ(prf.Reflection_Code[r], want.code) << at;
        EXPECT_EQ(prf.Kvector_Index[r], want.vector) << at;
        EXPECT_EQ(prf.Label[r], e.labels[r]) << at;
    }
    ASSERT_EQ(prf.N_Excluded, static_cast<int>(e.excluded.size()));
    for (std::size_t j = 0; j < e.excluded.size(); ++j) {
        expect_close(e.excluded[j].first, prf.Excluded_Low[j], 1.0, "excluded low");
        expect_close(e.excluded[j].second, prf.Excluded_High[j], 1.0, "excluded high");
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LayoutFixture,
                         ::testing::Values(Layout_Case{"fixed2.prf", "fixed2.expect", false},
                                           Layout_Case{"fixtof.prf", "fixtof.expect", false},
                                           Layout_Case{"ilist.prf", "ilist.expect", true},
                                           Layout_Case{"pdf.prf", "pdf.expect", true},
                                           Layout_Case{"fit.kvt", "fit.expect", false}),
                         [](const auto& info) {
                             std::string n = info.param.expect;
                             return n.substr(0, n.find('.'));
                         });

TEST(PrfLayouts, FixedColumnVectorsTemperatureAndKurvantLegend) {
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    bool error = true;
    std::string message;
    Read_Prf_File((layouts() / "fixed2.prf").string(), pattern, prf, error, message);
    ASSERT_FALSE(error) << message;
    EXPECT_FLOAT_EQ(pattern.sample_temperature, 300.0f);
    // Phase 2's one vector (0.5, 0, 0.25) of the simulator; phase 1 none.
    EXPECT_EQ(prf.Kvector_Counts, (std::vector<int>{0, 1}));
    ASSERT_EQ(prf.Kvectors.size(), 2u);
    EXPECT_FLOAT_EQ(prf.Kvectors[1][0][0], 0.5f);
    EXPECT_FLOAT_EQ(prf.Kvectors[1][0][2], 0.25f);

    Read_Prf_File((layouts() / "fit.kvt").string(), pattern, prf, error, message);
    ASSERT_FALSE(error) << message;
    EXPECT_EQ(std::string(core::trim_right(pattern.x_axis_label)), "Distance (Pixels)");
    EXPECT_FLOAT_EQ(pattern.sample_temperature, 10.5f);
}

// ---- Refusals and edge cases ------------------------------------------

std::string join(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

struct Refusal {
    const char* name;
    std::string content;
    std::string message;  // without the file name, which the test adds
    int line;
};

const std::string fixed_l2 = "3111   1.0000   0.0000";
const std::string fixed_l3 = "  10.300  10.000 0.10000       8       0";
//                 nph  npts lambda1   lambda2   zero      sycos     sysin
const std::string fixed_l4 = "  1      4   1.54056   1.54056   0.00000   0.00000   0.00000";
const std::string fixed_yobs = " 100.00  110.00  120.00  130.00 ";
const std::string fixed_ycal = "  90.00  100.00  110.00  120.00 ";
// The file of one phase, 4 points, 1 reflection: the lines after the
// counts, each of which the table breaks in turn.
std::string fixed_file(const std::string& l4, const std::string& counts, const std::string& yobs,
                       const std::string& ycal, const std::string& codes,
                       const std::string& positions, const std::string& nex,
                       const std::vector<std::string>& tail = {}) {
    std::string s = join({"t", fixed_l2, fixed_l3, l4, counts, yobs, ycal, codes, positions, nex});
    for (const auto& l : tail) s += l + "\n";
    return s;
}
// (h k l) = (1 0 0), wavelength 1, phase 1: 129 + 256 * 128 + 65536 * 129
// + 2^24 + 2^27 = 159481985.
const std::string code100 = " 159481985";

std::string slurp_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kvt_head = join({"t", "kvtt", "Scattering Variable: 2theta",
                                   "Number of points: 2", "Number of peaks: 1", "heading"});

const std::string pdf_head = join({"Title: Observed-Calculated PDF(r) for x", "# R  G(R)"});

std::vector<Refusal> refusals() {
    const std::string counts1 = "    1    0";
    return {
        // Fixed columns, in the order of the file.
        {"fixed_range", join({"t", fixed_l2, "  10.3x0"}), "ERROR: thmax,thmin,ste,ivers", 3},
        {"fixed_range_missing", join({"t", fixed_l2}), "ERROR: thmax,thmin,ste,ivers", 3},
        {"fixed_globals", join({"t", fixed_l2, fixed_l3, "  1    4   1.5***"}),
         "ERROR: nphases,npts,lambda1,lambda2,glb1,glb8,glb9", 4},
        {"fixed_npts",
         join({"t", fixed_l2, fixed_l3,
               "  1      0   1.54056   1.54056   0.00000   0.00000   0.00000"}),
         "ERROR: npts <= 0", 4},
        {"fixed_counts8",
         fixed_file(fixed_l4, "    x    0", fixed_yobs, fixed_ycal, code100, "", ""),
         "ERROR: reading nphases <= 8", 5},
        {"fixed_counts_part1",
         fixed_file(" 10      4   1.54056   1.54056   0.00000   0.00000   0.00000", "   1x",
                    fixed_yobs, fixed_ycal, code100, "", ""),
         "ERROR: reading nphases > 8 (Part 1)", 5},
        {"fixed_counts_part2",
         join({"t", fixed_l2, fixed_l3,
               " 10      4   1.54056   1.54056   0.00000   0.00000   0.00000",
               "    0    0    0    0    0    0    0    0  0  0  0  0  0  0  0  0", "    0  x",
               fixed_yobs, fixed_ycal, "", "", "       0"}),
         "ERROR: reading nphases > 8 (Part 2)", 6},
        {"fixed_yobs",
         fixed_file(fixed_l4, counts1, " 100.00  1x0.00", fixed_ycal, code100, "  10.100",
                    "       0"),
         "ERROR: reading Yobs values", 6},
        {"fixed_ycalc",
         fixed_file(fixed_l4, counts1, fixed_yobs, "  90.00 *******", code100, "  10.100",
                    "       0"),
         "ERROR: reading Ycalc values", 7},
        {"fixed_codes",
         fixed_file(fixed_l4, counts1, fixed_yobs, fixed_ycal, " 15948198x", "  10.100",
                    "       0"),
         "ERROR: loading reflection codes", 8},
        {"fixed_positions",
         fixed_file(fixed_l4, counts1, fixed_yobs, fixed_ycal, code100, "  10.1x0", "       0"),
         "ERROR: loading angular positions of reflections", 9},
        {"fixed_n_excluded",
         fixed_file(fixed_l4, counts1, fixed_yobs, fixed_ycal, code100, "  10.100", "      x1"),
         "ERROR: reading number of excluded regions", 10},
        {"fixed_excluded",
         fixed_file(fixed_l4, counts1, fixed_yobs, fixed_ycal, code100, "  10.100", "       1",
                    {"   10.00   1x.00"}),
         "ERROR: reading excluded regions", 11},
        {"fixed_vectors",
         fixed_file(fixed_l4, "    1    1", fixed_yobs, fixed_ycal, code100, "  10.100", "       0",
                    {"   0.50000   0.0x000   0.00000", "  1"}),
         "ERROR: reading propagation vectors", 11},
        {"fixed_vector_index",
         fixed_file(fixed_l4, "    1    1", fixed_yobs, fixed_ycal, code100, "  10.100", "       0",
                    {"   0.50000   0.00000   0.00000", "  x"}),
         "ERROR: reading indices of propagation vectors", 12},
        // Files outside what the reader accepts.
        {"fixed_phase_of_code",
         fixed_file(fixed_l4, counts1, fixed_yobs, fixed_ycal,
                    // phase 2: 159481985 + 2^27 = 293699713
                    " 293699713", "  10.100", "       0"),
         "Error: the code 293699713 of reflection 1 is of phase 2, outside 1..1", 8},
        {"fixed_vector_beyond_phase",
         fixed_file(fixed_l4, "    1    1", fixed_yobs, fixed_ycal, code100, "  10.100", "       0",
                    {"   0.50000   0.00000   0.00000", "  2"}),
         "Error: propagation vector 2 of reflection 1 of phase 1, which has 1", 12},
        {"fixed_npts_past_end",
         join({"t", fixed_l2, fixed_l3,
               "  1 999999   1.54056   1.54056   0.00000   0.00000   0.00000", "    0    0"}),
         "Error: npts = 999999 but the file has only 5 lines", 4},
        {"fixed_counts_past_end",
         fixed_file(fixed_l4, "99999    0", fixed_yobs, fixed_ycal, code100, "  10.100",
                    "       0"),
         "Error: the counts of line 5 run past the end of the file (10 lines)", 5},

        // Kurvant.
        {"kvt_line3", join({"t", "kvtt"}), "ERROR: Reading line 3 in KVT file", 3},
        {"kvt_line4", join({"t", "kvtt", "text"}),
         "ERROR: Reading line 4 in KVT file containing npts", 4},
        {"kvt_npts_colon", join({"t", "kvtt", "text", "Number of points 2"}),
         "ERROR: Reading npts in KVT file, ':' is missing!", 4},
        {"kvt_npts", join({"t", "kvtt", "text", "Number of points: two"}),
         "ERROR: Reading npts in KVT file", 4},
        {"kvt_npeaks_colon", join({"t", "kvtt", "text", "Number of points: 2"}),
         "ERROR: Reading npeaks in KVT file, ':' is missing!", 5},
        {"kvt_npeaks", join({"t", "kvtt", "text", "Number of points: 2", "Number of peaks: x"}),
         "ERROR: Reading npeaks in KVT file", 5},
        // The second point line holds text: its number right-aligned in six
        // columns.
        {"kvt_numeric_line",
         kvt_head + join({"  1.0 10 9 1 2  1.5 0 50 0.2 0.5", " 1.1 eleven 10 1 2"}),
         "ERROR: Reading numeric line #     2 in KVT file", 8},
        // A peak line of five numbers is refused with its line: the peak's
        // numbers are never taken from the next point's line.
        {"kvt_short_peak_line", kvt_head + join({"  1.0 10 9 1 2", " 1.1 11 10 1 2"}),
         "ERROR: Reading numeric line #     1 in KVT file", 7},
        // A point line short of its five numbers alike (the peak line
        // before it whole).
        {"kvt_short_point_line", kvt_head + join({"  1.0 10 9 1 2  1.5 0 50 0.2 0.5", " 1.1 11 10", " 1.2 12 11 1 2"}),
         "ERROR: Reading numeric line #     2 in KVT file", 8},
        {"kvt_no_points", join({"t", "kvtt", "text", "Number of points: 0", "Number of peaks: 0"}),
         "ERROR: npts <= 0 in KVT file", 4},

        // Pair distribution: the reasons the reader gave no text for.
        {"pdf_no_colon", pdf_head + join({"NPOINTS 3"}),
         "ERROR: Reading the number of points in the PDF file, ':' is missing!", 3},
        {"pdf_count", pdf_head + join({"NPOINTS: x"}),
         "ERROR: Reading the number of points in the PDF file", 3},
        {"pdf_no_point", pdf_head + join({"NPOINTS: 2", "legend", "legend", "r  text", "1 2 3 4"}),
         "ERROR: no readable point in the PDF file", 6},
        // The declared count: a line that cannot be read (nan) refuses the
        // file at that line, whatever was read before it.
        {"pdf_nan",
         join({"Title: PDF fit", "# R      G(R)obs     sigma      G(R)calc", "NPOINTS: 6",
               "  r (Angstrom)   G(r)obs    sigma    G(r)calc", "  ----------------------------------------------",
               "    0.5000     0.752559   0.010000     0.759077", "    0.5200     0.757672   0.010000     0.759419",
               "    0.5400          nan   0.010000     0.757028", "    0.5600     0.758517   0.010000     0.751925",
               "    0.5800     0.727725   0.010000     0.744139", "    0.6000     0.700000   0.010000     0.710000"}),
         "NPOINTS = 6 but only 2 points could be read", 8},
        // A point line without its calculated value is no point: it is not
        // completed from the next line (whose x would become its G(r)calc).
        {"pdf_short_point", pdf_head + join({"NPOINTS: 3", "legend", "legend", "0.5 0.75 0.01 0.76", "0.52 0.76 0.01",
                                             "0.54 0.77 0.01 0.75"}),
         "NPOINTS = 3 but only 1 points could be read", 7},
        {"pdf_npts_zero", pdf_head + join({"NPOINTS: 0", "legend", "legend", "1 2 3 4"}),
         "ERROR: no readable point in the PDF file", 3},
        {"pdf_seventeen_pairs",
         [] {
             std::string s = pdf_head;
             for (int i = 1; i <= 17; ++i)
                 s += "Pairs file for phase 'p" + std::to_string(i) + "': p.pairs\n";
             return s + join({"NPOINTS: 1", "legend", "legend", "1 2 3 4"});
         }(),
         "ERROR: more than 16 pairs files (phases) in the PDF file", 19},
    };
}

TEST(PrfLayouts, EveryRefusalNamesItsMessageFileAndLine) {
    kestrel::testing::Scratch_Dir dir("prf_layout_refusals");
    for (const Refusal& c : refusals()) {
        const std::string name = std::string(c.name) + ".prf";
        std::ofstream(dir.file(name), std::ios::binary) << c.content;
        instrument::Diffraction_Pattern pattern;
        Prf_Data prf;
        bool error = false;
        std::string message;
        Read_Prf_File(dir.file(name), pattern, prf, error, message);
        EXPECT_TRUE(error) << c.name;
        EXPECT_EQ(message, c.message + "\rin " + name + ", line " + std::to_string(c.line))
            << c.name;
    }
}

struct Read_Result {
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    bool error = true;
    std::string message;
};

Read_Result read_text(kestrel::testing::Scratch_Dir& dir, const std::string& name,
                      const std::string& content) {
    std::ofstream(dir.file(name), std::ios::binary) << content;
    Read_Result r;
    Read_Prf_File(dir.file(name), r.pattern, r.prf, r.error, r.message);
    return r;
}

TEST(PrfLayouts, FixedColumnEdgeCases) {
    kestrel::testing::Scratch_Dir dir("prf_fixed_edges");
    // Six phases: the counts of phases 1-6, then their vector counts, each
    // five columns wide, as the refinement program writes the line ((16i5),
    // engine/src/outputs/pattern_files_prf.cpp): fields 7-12 are 0 0 1 2 0 3.
    const std::string l4 = "  6      4   1.54056   1.54056   0.00000   0.00000   0.00000";
    std::string file =
        join({"t", fixed_l2, fixed_l3, l4, "    0    0    0    0    0    0    0    0    1    2    0    3",
              fixed_yobs, fixed_ycal, "", "", "       0"});
    for (int i = 0; i < 6; ++i) file += "   0.10000   0.20000   0.30000\n";
    file += "\n";
    Read_Result r = read_text(dir, "six.prf", file);
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_EQ(r.prf.Kvector_Counts, (std::vector<int>{0, 0, 1, 2, 0, 3}));
    EXPECT_EQ(r.prf.N_Reflections, 0);
    // Abscissae 10.0, 10.1, 10.2, 10.3 without shifts; the lower limit the
    // smallest observed value, the upper the largest of both.
    EXPECT_FLOAT_EQ(r.pattern.x[3], 10.3f);
    EXPECT_FLOAT_EQ(r.pattern.ymin, 100.0f);
    EXPECT_FLOAT_EQ(r.pattern.ymax, 130.0f);

    // x(1) = 180.0 is 2theta, 180.5 time of flight.
    for (const auto& [thmin, word] : {std::pair{"180.000", "2theta"}, {"180.500", "TOF"}}) {
        const std::string l3 = " 190.000 " + std::string(thmin) + " 0.10000       8       0";
        r = read_text(dir, "edge.prf",
                      join({"t", fixed_l2, l3, fixed_l4, "    0    0", fixed_yobs, fixed_ycal, "",
                            "", "       0"}));
        ASSERT_FALSE(r.error) << r.message;
        EXPECT_EQ(std::string(core::trim_right(r.pattern.scat_var)), word) << thmin;
    }
}

TEST(PrfLayouts, IntegratedListEdgeCases) {
    kestrel::testing::Scratch_Dir dir("prf_ilist_edges");
    const std::string head = join({"t", " Sinthet/lamb       Gobs        Gcal      Sigma"});
    // Only the two header lines: no point, no reflection, no error.
    Read_Result r = read_text(dir, "empty.prf", head);
    EXPECT_FALSE(r.error) << r.message;
    EXPECT_EQ(r.pattern.npts, 0);
    EXPECT_EQ(r.prf.N_Reflections, 0);
    EXPECT_EQ(r.prf.Kind, "MONO");
    // A whole list: the points, the labels and the limits.
    const std::string good = join({"  0.25  100.0  90.0  10.0  1.0  1 0 0 1", "  0.5 1 2 3 4 1 1 0"});
    r = read_text(dir, "good.prf", head + good);
    ASSERT_FALSE(r.error) << r.message;
    ASSERT_EQ(r.pattern.npts, 2);
    EXPECT_FLOAT_EQ(r.pattern.y_calc[0], 90.0f);
    EXPECT_FLOAT_EQ(r.pattern.sigma[0], 10.0f);
    EXPECT_EQ(r.prf.Label[0], " (  1  0  0) ph: 1");
    EXPECT_EQ(r.prf.Label[1], " (  1  1  0) ph: 1");
    EXPECT_FLOAT_EQ(r.pattern.xmin, 0.25f);
    EXPECT_FLOAT_EQ(r.pattern.xmax, 0.5f);
    EXPECT_FLOAT_EQ(r.pattern.ymin, 1.0f);
    EXPECT_FLOAT_EQ(r.pattern.ymax, 100.0f);
    // A line that does not give its numbers (cut short, a text, NaN, a
    // number beyond a 32-bit real) is refused at its line: no point at 0
    // or NaN enters the limits or the difference offset.
    const struct {
        const char* what;
        const char* line;
    } bad[] = {{"short line", "  0.75  100.0  90.0"},
               {"text", "  words"},
               {"NaN intensity", "  0.75  nan  90.0  10.0  1.0  1 1 1"},
               {"NaN position", "  nan  100.0  90.0  10.0  1.0  1 1 1"},
               {"overflow", "  0.75  1e39  90.0  10.0  1.0  1 1 1"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        r = read_text(dir, "bad.prf", head + good + join({c.line, "  0.9 1 2 3 4 2 0 0"}));
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.message, "A line of the list does not give sin(theta)/lambda, Gobs, Gcal, Sigma, DIF/Sigma and "
                             "h k l as numbers\rin bad.prf, line 5");
    }
}

TEST(PrfLayouts, PairDistributionEdgeCases) {
    kestrel::testing::Scratch_Dir dir("prf_pdf_edges");
    // The fifth point line holds text: the file promises six points and is
    // refused at that line; cut short, at its end.
    const std::string four = "1.0 0.1 0.01 0.2\n1.1 0.2 0.01 0.3\n1.2 0.3 0.01 0.4\n1.3 0.4 0.01 0.5\n";
    Read_Result r = read_text(dir, "six.prf", pdf_head + join({"NPOINTS: 6", "legend", "legend"}) + four +
                                                  join({"text", "1.5 0.6 0.01 0.7"}));
    ASSERT_TRUE(r.error);
    // Two head lines, the count, two legends, four points: the text is line 10.
    const int text_line = 10;
    EXPECT_EQ(r.message, "NPOINTS = 6 but only 4 points could be read\rin six.prf, line " + std::to_string(text_line));
    r = read_text(dir, "cut.prf", pdf_head + join({"NPOINTS: 6", "legend", "legend"}) + four);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.message, "NPOINTS = 6 but only 4 points could be read: the file ends at line " +
                             std::to_string(text_line - 1) + "\rin cut.prf");
    // Four points declared: four read.
    const std::string points = join({"NPOINTS: 4", "legend", "legend"}) + four;
    r = read_text(dir, "four.prf", pdf_head + points);
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_EQ(r.pattern.npts, 4);
    EXPECT_EQ(r.pattern.x.size(), 4u);
    // Values kept a thousand times larger: 0.4 observed, 0.5 calculated.
    EXPECT_FLOAT_EQ(r.pattern.y[3], 400.0f);
    EXPECT_FLOAT_EQ(r.pattern.y_calc[3], 500.0f);
    EXPECT_FLOAT_EQ(r.pattern.sigma[3], 10.0f);
    // Without "Pairs" lines: no reflection, one phase.
    EXPECT_EQ(r.prf.N_Reflections, 0);
    EXPECT_EQ(r.prf.N_Phases, 1);
    // A pairs file that is not there contributes nothing; the one that is
    // (from the profile's directory) gives its distances on tick row 2.
    fs::copy_file(layouts() / "pdf_a.pairs", dir.path() / "pdf_a.pairs");
    r = read_text(dir, "pairs.prf",
                  pdf_head +
                      join({"Pairs file for phase 'x': missing.pairs",
                            "Pairs file for phase 'y': pdf_a.pairs"}) +
                      points);
    ASSERT_FALSE(r.error) << r.message;
    // The missing one is said, with the line that names it (line 3).
    EXPECT_EQ(r.message, "The pairs file missing.pairs named in pairs.prf, line 3, is not found (neither from the "
                         "current folder nor beside the profile): its pair distances are not shown");
    EXPECT_EQ(r.prf.N_Phases, 2);
    ASSERT_EQ(r.prf.N_Reflections, 2);
    EXPECT_EQ(r.prf.Phase_Index, (std::vector<int>{2, 2}));
    EXPECT_EQ(r.prf.Label[0], " d=  1.6100 Si-O mult=   4");
    // Sixteen pairs files are the most a file may name.
    std::string sixteen = pdf_head;
    for (int i = 1; i <= 16; ++i) sixteen += "Pairs file for phase 'p': pdf_a.pairs\n";
    r = read_text(dir, "sixteen.prf", sixteen + points);
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_EQ(r.message, "");  // every pairs file read: nothing to say
    EXPECT_EQ(r.prf.N_Phases, 16);
    EXPECT_EQ(r.prf.N_Reflections, 32);
    // A distance line without its multiplicity is no distance: the file is
    // not read on into the next line (whose number would become it).
    std::string cut = slurp_text(layouts() / "pdf_a.pairs");
    const std::size_t at = cut.find("    0.500     4");
    ASSERT_NE(at, std::string::npos);
    cut.replace(at, std::string("    0.500     4").size(), "    0.500");
    std::ofstream(dir.path() / "cut.pairs", std::ios::binary) << cut;
    r = read_text(dir, "cut.prf", pdf_head + join({"Pairs file for phase 'x': cut.pairs"}) + points);
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_NE(r.message.find("cut.pairs named in cut.prf, line 3, cannot be read"), std::string::npos) << r.message;
    EXPECT_EQ(r.prf.N_Reflections, 0);
}

TEST(PrfLayouts, KurvantEdgeCases) {
    kestrel::testing::Scratch_Dir dir("prf_kvt_edges");
    const std::string body = join(
        {"Number of points: 2", "Number of peaks: 0", "heading", "1.0 10 9 1 2", "1.1 11 10 1 2"});
    // The ".kvt" name chooses Kurvant whatever line 2 says; ".KVT" does not.
    Read_Result r = read_text(dir, "a.kvt", join({"t", "anything", "x"}) + body);
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_EQ(std::string(core::trim_right(r.pattern.scat_var)), "2Theta");
    EXPECT_EQ(r.pattern.npts, 2);
    EXPECT_EQ(r.prf.N_Reflections, 0);
    EXPECT_FLOAT_EQ(r.pattern.background[1], 2.0f);
    r = read_text(dir, "a.KVT", join({"t", "anything", "x"}) + body);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.message, "Error in number of columns\rin a.KVT, line 2");
    // "distance" in lower case is that word, without the pixel legend.
    r = read_text(dir, "b.kvt", join({"t", "kvtt", "Scattering Variable: distance"}) + body);
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_EQ(std::string(core::trim_right(r.pattern.scat_var)), "distance");
    EXPECT_TRUE(core::is_blank(r.pattern.x_axis_label));
    // A count far beyond the file's lines fails at the first point without
    // a line, the record's count that of its arrays.
    r = read_text(dir, "d.kvt",
                  join({"t", "kvtt", "x", "Number of points: 1000000000", "Number of peaks: 0",
                        "h", "1.0 10 9 1 2", "1.1 11 10 1 2"}));
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.message, "ERROR: Reading numeric line #     3 in KVT file\rin d.kvt, line 9");
    EXPECT_EQ(r.pattern.npts, 2);
    EXPECT_EQ(r.pattern.x.size(), 2u);
    // More peaks than points: the peaks on point lines only.
    r = read_text(dir, "c.kvt",
                  join({"t", "kvtt", "x", "Number of points: 1", "Number of peaks: 2", "h",
                        "1.0 10 9 1 2 1.05 0 50 0.2 0.5"}));
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_EQ(r.prf.N_Reflections, 1);
    EXPECT_FLOAT_EQ(r.prf.Position[0], 1.05f);
    EXPECT_EQ(r.prf.Label[0], " Intensity:      50.0000  Fwhm:       0.2000  Eta:      0.5000");
}

// ---- Into the store ------------------------------------------------------

void start() {
    Store() = Profile_Store{};
    Plot().XSpace = "----";
    gui::Gui_Start_Headless("");
}

std::vector<std::string> boxes() {
    std::vector<std::string> b;
    for (const auto& l : gui::Headless_Record())
        if (l.find("\"call\":\"WMessageBox\"") != std::string::npos) b.push_back(l);
    return b;
}

TEST(PrfLayouts, OpenedIntoTheStore) {
    struct Case {
        const char* file;
        const char* kind;
        const char* space;
        int npts;
    };
    for (const Case& c :
         {Case{"ilist.prf", "MONO", "mono", 18}, Case{"pdf.prf", "PRF", "Distance", 150},
          Case{"fixed2.prf", "PRF", "2theta", 301}, Case{"fit.kvt", "PRF", "Distance", 100}}) {
        SCOPED_TRACE(c.file);
        start();
        Open_Prf_File((layouts() / c.file).string());
        const auto& s = Store();
        ASSERT_EQ(s.Profile_Count, 1);
        EXPECT_TRUE(s.Prf_Loaded);
        EXPECT_EQ(s.Prf_Records[0].Kind, c.kind);
        EXPECT_EQ(s.Patterns[0].npts, c.npts);
        EXPECT_EQ(Plot().XSpace, c.space);
        EXPECT_TRUE(boxes().empty());
    }
    // A refused pair-distribution file shows its own reason, not an empty
    // or an earlier text.
    kestrel::testing::Scratch_Dir dir("prf_layout_open");
    std::ofstream(dir.file("bad.prf")) << pdf_head << "NPOINTS 3\n";
    start();
    Open_Prf_File(dir.file("bad.prf"));
    EXPECT_EQ(Store().Profile_Count, 0);
    EXPECT_FALSE(Store().Prf_Loaded);
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("\"text\":\"ERROR: Reading the number of points in the PDF file, ':' is "
                        "missing!\\rin bad.prf, line 3\""),
              std::string::npos)
        << b[0];
}

}  // namespace
}  // namespace kestrel::tracewell

namespace kestrel::tracewell {
namespace {

// A free-format read that runs out of values on its line goes on with the
// next: the counts of a tab-separated file split over two lines read as one
// list (the read of the second line goes on at the next count, not at the
// first).
TEST(PrfLayouts, FreeFormatCountsGoOnInTheNextLine) {
    kestrel::testing::Scratch_Dir dir("prf_split_counts");
    Read_Result r = read_text(
        dir, "split.prf",
        join({"t", "  1      2     1.54056     1.54056     0.00000     0.00000     0.00000    0",
              "     1", "     0     0", " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tPosr\t(hkl)\tK",
              "     10.0000\t  100.00\t   90.00\t  -15.00\t   20.00",
              "     10.1000\t  110.00\t   95.00\t  -12.00\t   20.00",
              "     10.1000\t        \t        \t        \t        \t       0\t(  1  0  0)\t  0  "
              "1"}));
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_EQ(r.prf.N_Reflections, 1);
    EXPECT_EQ(r.prf.Kvector_Counts, (std::vector<int>{0}));
    EXPECT_EQ(r.prf.Label.at(0), " (  1  0  0) ph: 1  Lambda:  1");
}

}  // namespace
}  // namespace kestrel::tracewell
