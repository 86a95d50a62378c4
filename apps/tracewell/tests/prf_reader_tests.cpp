// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-file reader on simulated profile files (tools/apps/
// tracewell_prf_fixtures.py: numpy patterns written in the refinement
// program's layouts, the expected values numpy.loadtxt of the same files),
// the packed reflection code against the refinement program's own codec,
// and one table of every refusal with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "files/prf_reader.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

// The reference values of one fixture, loaded by read_expect and compared item by item with the
// reader's output. Numbers are kept as double, so that the comparison adds no rounding beyond what
// the float results already carry.
struct Expected {
    struct Point {
        double x, yo, yc, diff, bg;
    };
    // The indices are the separate integers that the reader packs into one code. phase and vector
    // count from 1, with vector 0 for a reflection that belongs to no propagation vector.
    struct Refl {
        double position;
        int phase, h, k, l, vector, wavelength;
    };
    std::vector<Point> points;
    std::vector<Refl> reflections;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    // k holds the three components of one propagation vector. phase and vector count from 1, so
    // they are lowered by one before indexing Prf_Data::Kvectors.
    struct Vec {
        int phase, vector;
        double k[3];
    };
    std::vector<Vec> kvectors;
    std::vector<std::string> labels;
};

// Parses blocks made of a keyword line with a count, followed by that many rows; "limits" alone
// carries its values on the keyword line. Blocks may come in any order, and an unknown keyword is
// skipped. A file that cannot be opened gives an empty Expected rather than an error, so the
// caller has to check that points were read.
Expected read_expect(const fs::path& file) {
    std::ifstream in(file);
    Expected e;
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream is(line);
        is >> word;
        // On a blank line the extraction fails and word keeps the previous keyword, but n stays 0
        // and later extractions from is fail as well, so no row is consumed and no value changes.
        int n = 0;
        if (word == "points") {
            is >> n;
            // The rows are taken from in, the same stream as the outer loop, so the outer loop
            // resumes at the next keyword. A block cut short ends early with fewer entries than
            // its count.
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream p(line);
                Expected::Point q{};
                p >> q.x >> q.yo >> q.yc >> q.diff >> q.bg;
                e.points.push_back(q);
            }
        } else if (word == "reflections") {
            is >> n;
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream p(line);
                Expected::Refl r{};
                p >> r.position >> r.phase >> r.h >> r.k >> r.l >> r.vector >> r.wavelength;
                e.reflections.push_back(r);
            }
        } else if (word == "limits") {
            is >> e.xmin >> e.xmax >> e.ymin >> e.ymax;
        } else if (word == "kvectors") {
            is >> n;
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream p(line);
                Expected::Vec v{};
                p >> v.phase >> v.vector >> v.k[0] >> v.k[1] >> v.k[2];
                e.kvectors.push_back(v);
            }
        } else if (word == "labels") {
            is >> n;
            // Each label is stored with one delimiter character at either end, and substr drops
            // both. This keeps leading and trailing blanks of the label visible in the file and
            // exact in the comparison. A label row must not be empty, because substr(1) throws on
            // an empty string.
            for (int i = 0; i < n && std::getline(in, line); ++i)
                e.labels.push_back(line.substr(1, line.size() - 2));
        }
    }
    return e;
}

// A float read from the file and corrected in single precision against
// numpy's double: a few ulps of the larger of the value and the shift.
void expect_close(double want, float got, double scale, const std::string& what) {
    // Float epsilon is about 1.19e-7. For want = 40 and scale = 1.05 the tolerance is 4 * 1.19e-7
    // * 40, about 1.9e-5. With want = 0 and scale = 0 just the 1e-12 remains, so such a value has
    // to be read as practically zero.
    const double tol =
        4.0 * std::numeric_limits<float>::epsilon() * std::max(std::abs(want), scale) + 1e-12;
    EXPECT_NEAR(got, want, tol) << what;
}

// One fixture: the base name shared by its .prf and .expect files, and the header facts that the
// .expect file does not supply.
struct Golden {
    const char* name;
    const char* scat_var;
    int phases;
    int excluded;
    // Used just to widen the tolerance of x and of reflection positions, where subtracting a shift
    // can leave a rounding error larger than a few ulps of the result.
    double zero;  // line 2 of the file
};

class GoldenPrf : public ::testing::TestWithParam<Golden> {};

// Reads each fixture and checks the header, then the points, then the reflections. The sizes are
// asserted before each loop, since indexing with a wrong count would run past the end of the
// vectors.
TEST_P(GoldenPrf, ColumnsTicksAndLimitsEqualNumpysReadingOfTheFile) {
    const Golden g = GetParam();
    const fs::path data(TRACEWELL_DATA);
    const Expected e = read_expect(data / "prf" / (std::string(g.name) + ".expect"));
    // Stops here when the .expect file is absent or holds no points; otherwise the point loop
    // would compare nothing and still pass.
    ASSERT_FALSE(e.points.empty());
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    // error starts true and message starts with a marker, so the checks below prove that a
    // successful read clears the flag and leaves the message alone.
    bool error = true;
    std::string message = "untouched";
    std::vector<float> difference;
    Read_Prf_File((data / "prf" / (std::string(g.name) + ".prf")).string(), pattern, prf, error,
                  message, &difference);
    ASSERT_FALSE(error) << message;
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(prf.Kind, "PRF");
    EXPECT_EQ(prf.File_Name, std::string(g.name) + ".prf");
    EXPECT_EQ(prf.Directory, (data / "prf").string());
    // scat_var may carry trailing blanks, which are not part of the name and are cut before
    // comparing.
    EXPECT_EQ(std::string(core::trim_right(pattern.scat_var)), g.scat_var);
    EXPECT_EQ(prf.N_Phases, g.phases);
    EXPECT_EQ(prf.N_Excluded, g.excluded);

    ASSERT_EQ(pattern.npts, static_cast<int>(e.points.size()));
    ASSERT_EQ(difference.size(), e.points.size());
    for (std::size_t i = 0; i < e.points.size(); ++i) {
        const auto& p = e.points[i];
        const std::string at = std::string(g.name) + " point " + std::to_string(i + 1);
        // The scale is the size of the zero shift plus 1. For the shift of -3.5 it is 4.5, which
        // gives a tolerance of at least 4 * 1.19e-7 * 4.5, about 2.1e-6, even where x itself is
        // close to 0. The intensity columns below pass scale 0 and are judged by their own size.
        expect_close(p.x, pattern.x[i], std::abs(g.zero) + 1.0, at + " x");
        expect_close(p.yo, pattern.y[i], 0, at + " Yobs");
        expect_close(p.yc, pattern.y_calc[i], 0, at + " Ycal");
        expect_close(p.diff, difference[i], 0, at + " Yobs-Ycal");
        expect_close(p.bg, pattern.background[i], 0, at + " Backg");
    }
    expect_close(e.xmin, pattern.xmin, 1.0, "xmin");
    expect_close(e.xmax, pattern.xmax, 1.0, "xmax");
    expect_close(e.ymin, pattern.ymin, 0, "ymin");
    expect_close(e.ymax, pattern.ymax, 0, "ymax");

    ASSERT_EQ(prf.N_Reflections, static_cast<int>(e.reflections.size()));
    ASSERT_EQ(prf.Phase_Index.size(), e.reflections.size());
    for (std::size_t r = 0; r < e.reflections.size(); ++r) {
        const auto& want = e.reflections[r];
        const std::string at = std::string(g.name) + " reflection " + std::to_string(r + 1);
        expect_close(want.position, prf.Position[r], std::abs(g.zero) + 1.0, at + " position");
        EXPECT_EQ(prf.Phase_Index[r], want.phase) << at;
        EXPECT_EQ(prf.Kvector_Index[r], want.vector) << at;
        // The code decodes, by the refinement program's own decoder, to the
        // reflection's phase and indices (wavelength 1 whatever the line).
        const engine::Reflection_Code c = engine::Decode_Reflection_Code(prf.Reflection_Code[r]);
        EXPECT_EQ(c.phase, want.phase) << at;
        EXPECT_EQ(c.h, want.h) << at;
        EXPECT_EQ(c.k, want.k) << at;
        EXPECT_EQ(c.l, want.l) << at;
        EXPECT_EQ(c.wavelength, 1) << at;
        // at() throws when the fixture has fewer labels than reflections, so a short label block
        // fails the test instead of reading past the end.
        EXPECT_EQ(prf.Label[r], e.labels.at(r)) << at;
    }
    // Goes over the listed vectors and looks each one up by phase and number. For example, phase
    // 2, vector 1 is Kvectors[1][0]; at() turns a table that is too small into a failure.
    for (const auto& v : e.kvectors)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(prf.Kvectors.at(v.phase - 1).at(v.vector - 1)[c], v.k[c], 1e-6)
                << v.phase << " " << v.vector;
}

// The three cases cover angles with an excluded region and a shift, time of flight in the combined
// layout with a negative shift, and sixteen phases, the largest number the reader accepts. The
// lambda makes the fixture name the test name, so a name may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenPrf,
                         ::testing::Values(Golden{"cw3_separate", "2theta", 3, 1, 0.05},
                                           Golden{"tof2_combined", "TOF", 2, 0, -3.5},
                                           Golden{"p16_separate", "2theta", 16, 0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers header values that the golden comparison leaves out. Both reads use the same pattern and
// prf, so the second one also shows that values from the first do not linger.
TEST(PrfReader, TitleTemperatureWavelengthsAndExcludedRegions) {
    const fs::path data(TRACEWELL_DATA);
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    bool error = true;
    std::string message;
    Read_Prf_File((data / "prf" / "cw3_separate.prf").string(), pattern, prf, error, message);
    ASSERT_FALSE(error) << message;
    // "Title:" removed, the blank after it kept; cut to 180 characters.
    EXPECT_EQ(pattern.title.size(), instrument::Pattern_Title_Length);
    EXPECT_EQ(pattern.title.substr(0, 36), " three phases, 2theta, Prf=+3; made ");
    // The number after "TEMP:" of line 1.
    EXPECT_FLOAT_EQ(pattern.sample_temperature, 295.5f);
    EXPECT_FLOAT_EQ(pattern.wavelengths[0], 1.54056f);
    EXPECT_FLOAT_EQ(pattern.wavelengths[1], 1.54439f);
    // Region 40.0 .. 44.5 less 0.02 cos(x/2) + 0.05 - 0.01 sin(x/2):
    // 40 - (0.02 * 0.9396926 + 0.05 - 0.01 * 0.3420201) = 39.9346263,
    // 44.5 - (0.02 * 0.9255454 + 0.05 - 0.01 * 0.3786486) = 44.4352755.
    EXPECT_NEAR(prf.Excluded_Low[0], 39.9346263, 1e-5);
    // Neighbouring floats near 40 lie 2^-18, about 3.8e-6, apart, so a tolerance of 1e-5 allows
    // fewer than three steps.
    EXPECT_NEAR(prf.Excluded_High[0], 44.4352755, 1e-5);

    Read_Prf_File((data / "prf" / "tof2_combined.prf").string(), pattern, prf, error, message);
    ASSERT_FALSE(error) << message;
    // Time of flight: Dtt1 and Dtt2 in place of the wavelengths.
    EXPECT_FLOAT_EQ(pattern.wavelengths[0], 6000.5f);
    EXPECT_FLOAT_EQ(pattern.wavelengths[1], -1.25f);
    // The first file left 295.5 in this field, so 0 proves that a read without a temperature
    // resets it.
    EXPECT_EQ(pattern.sample_temperature, 0.0f);
}

// The code of every phase 1..16 is the refinement program's: its encoder
// gives the same integer and its decoder the same phase and indices. (The
// phase code 8 - p of phases 9..16 added to the positive index sum decoded
// to phase 0 for phase 9 and to p - 1 for the others.)
TEST(PrfReflectionCode, RoundTripsThroughTheRefinementProgramsCodecForSixteenPhases) {
    // Runs 16 * 5 * 3 = 240 combinations. h takes both ends of its range, -128 and 127, and l
    // crosses zero, so that carries and borrows between the packed parts would show up in a
    // neighbouring part.
    for (int phase = 1; phase <= 16; ++phase)
        for (int h : {-128, -3, 0, 7, 127})
            for (int l : {-1, 0, 5}) {
                // The arguments are h, k, l, wavelength and phase, in that order. k stays at 2 and
                // the wavelength at 1 throughout.
                const auto ours = Prf_Reflection_Code(h, 2, l, 1, phase);
                const auto theirs = engine::Encode_Reflection_Code(h, 2, l, 1, phase);
                // Both encoders return an optional that is empty when a value does not fit, so
                // both must be checked before they are dereferenced.
                ASSERT_TRUE(ours && theirs);
                EXPECT_EQ(*ours, *theirs) << phase << " " << h << " " << l;
                const engine::Reflection_Code c = engine::Decode_Reflection_Code(*ours);
                EXPECT_EQ(c.phase, phase);
                EXPECT_EQ(c.h, h);
                EXPECT_EQ(c.l, l);
                // Decodes the other encoder's integer with this reader's decoder. Together with
                // the decode above, each decoder is tried on a code it does not share an author
                // function with.
                const Prf_Reflection d = Decode_Prf_Reflection_Code(*theirs);
                EXPECT_EQ(d.phase, phase);
                EXPECT_EQ(d.h, h);
                EXPECT_EQ(d.k, 2);
                EXPECT_EQ(d.l, l);
                EXPECT_EQ(d.wavelength, 1);
            }
    // One step past each limit: 128 exceeds the index range -128..127, and 17 exceeds the sixteen
    // phases. The result is empty, not a wrapped code.
    EXPECT_FALSE(Prf_Reflection_Code(128, 0, 0, 1, 1));
    EXPECT_FALSE(Prf_Reflection_Code(0, 0, 0, 1, 17));
}

TEST(PrfReader, LineTwoAndTheNameChooseTheKindOfFile) {
    EXPECT_EQ(Prf_Branch_Of("a/b.kvt", "  1  10"), Prf_Branch::Kurvant);
    EXPECT_EQ(Prf_Branch_Of("a/b.KVT", "  1  10"), Prf_Branch::Tab_Separated);
    EXPECT_EQ(Prf_Branch_Of("b.prf", "kvtt"), Prf_Branch::Kurvant);
    EXPECT_EQ(Prf_Branch_Of("b.prf", "3111   1.0000   0.0000"), Prf_Branch::Fixed_Column);
    EXPECT_EQ(Prf_Branch_Of("b.prf", " Sin(theta)/lambda"), Prf_Branch::Integrated_List);
    EXPECT_EQ(Prf_Branch_Of("b.prf", "# R  G(R)"), Prf_Branch::Pair_Distribution);
    EXPECT_EQ(Prf_Branch_Of("b.prf", "  1   100"), Prf_Branch::Tab_Separated);
}

// ---- Refusals -----------------------------------------------------------

const std::string heading3 = " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tPosr\t(hkl)\tK";
// Has a Bragg column that heading3 lacks. The heading line tells the two layouts apart: heading3
// leads to the separate layout (Prf=+3), with reflections after the points, and this one to the
// combined layout (Prf=-3), with reflections on the point lines.
const std::string heading_m3 = " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tBragg\tPosr\t(hkl)\tK";
// Begins with 1 phase, 3 points and two wavelengths. Cases that use this line must supply three
// point rows unless the shortage is what they test.
const std::string good_line2 =
    "  1      3     1.54056     1.54056     0.00000     0.00000     0.00000    0";
// Columns are x, Yobs, Ycal, Yobs-Ycal and Backg: a 12-character field, then 8-character fields,
// separated by tabs. The widths matter because the fields are read by a fixed format.
const std::string point1 = "     10.0000\t  100.00\t   90.00\t  -15.00\t   20.00";
const std::string point2 = "     10.1000\t  110.00\t   95.00\t  -12.00\t   20.00";
const std::string point3 = "     10.2000\t  105.00\t  100.00\t  -20.00\t   20.00";
// A reflection row leaves the four intensity columns blank. After the indices come the vector
// number, here 0 for none, and the phase, here 1.
const std::string refl1 =
    "     10.1000\t        \t        \t        \t        \t       0\t(  1  0  0)\t  0  1";

// Ends every line with a newline, the last one included, so line n of the list is line n of the
// file.
std::string join(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// One malformed file and the refusal it must give. The full expected text is message, then "\rin
// NAME.prf", then ", line N" when line is not 0.
struct Refusal {
    const char* name;
    std::string content;
    std::string message;  // without the file name, which the test adds
    int line;             // 0: the file as a whole
};

std::vector<Refusal> refusals() {
    const std::string counts1 = "     1     0     0";
    return {
        {"empty", "", "ERROR: Reading line 1", 1},
        {"igor", join({"IGOR", "WAVES     TwoTheta,       Iobs,   Icalc,  Diff"}),
         "ERROR: file type IGOR", 1},
        {"one_line", join({"title"}), "ERROR: Reading line 2", 2},
        {"seven_numbers",
         join({"t", "  1      3     1.54056     1.54056     0.00000     0.00000     0.00000"}),
         "Error in number of columns", 2},
        {"col7_asterisks",
         join({"t", "  1      3     1.54056 ***********     0.00000     0.00000     0.00000    0"}),
         "Error reading (col=7): nphases,npts,lambda1,lambda2, glb1, ...", 2},
        {"col8_asterisks",
         join({"t",
               "  1      3     1.54056 ***********     0.00000     0.00000     0.00000    0    1"}),
         "Error reading (col=8): nphases,npts,lambda1,lambda2, glb1, ...", 2},
        {"npts_zero",
         join({"t", "  1      0     1.54056     1.54056     0.00000     0.00000     0.00000    0"}),
         "ERROR Format Special: npts <= 0", 2},
        {"counts_word",
         join({"t", good_line2, "     x     0     0", heading3, point1, point2, point3}),
         "Error reading: ic, nvk", 3},
        {"vectors",
         join({"t", good_line2, "     0     1     0", "   0.50000   abc", heading3, point1, point2,
               point3}),
         "Error reading propagation vectors", 4},
        {"excluded",
         join({"t", good_line2, "     0     0     1", "      40.000**", heading3, point1, point2,
               point3}),
         "Error reading excluded regions", 4},
        {"no_headings",
         join({"t", "  1      1     1.54056     1.54056     0.00000     0.00000     0.00000    0",
               "     0     0     0"}),
         "Error reading headings of columns", 4},
        {"heading_length",
         join({"t", good_line2, "     0     0     0", " 2Theta\tYobs", point1, point2, point3}),
         "Error! Prf is not => Prf=+3 or Prf=-3!\rLine read:  2Theta\tYobs", 4},
        {"profile_p3",
         join({"t", good_line2, "     0     0     0", heading3, point1, "     10.1000\t********",
               point3}),
         "Error reading profile for Prf=+3", 6},
        {"reflections_p3",
         join({"t", good_line2, counts1, heading3, point1, point2, point3, "    10.1x000\t  0"}),
         "Error reading reflections for Prf=+3", 8},
        {"profile_m3",
         join({"t", good_line2, "    1    0    0", heading_m3,
               point1 + "\t     10.1000\t     abc\t(  1  0  0)\t  0  1", point2, point3}),
         "Error reading profile for Prf=-3", 5},
        // A truncated file: the first missing line fails with its layout's
        // message.
        {"truncated_points",
         join({"t", good_line2, "     0     0     0", heading3, point1, point2}),
         "Error reading profile for Prf=+3", 7},
        {"truncated_reflections",
         join({"t", good_line2, "     2     0     0", heading3, point1, point2, point3, refl1}),
         "Error reading reflections for Prf=+3", 9},
        // Counts the tables or the file cannot hold.
        {"seventeen_phases",
         join({"t", " 17      3     1.54056     1.54056     0.00000     0.00000     0.00000    0"}),
         "Error: the number of phases (17) is outside 0..16", 2},
        {"many_excluded",
         join({"t", good_line2, "     0     0   101", heading3, point1, point2, point3}),
         "Error: the number of excluded regions (101) is outside 0..100", 3},
        {"npts_past_end",
         join({"t", "  1 999999     1.54056     1.54056     0.00000     0.00000     0.00000    0",
               "     0     0     0", heading3, point1}),
         "Error: npts = 999999 but the file has only 5 lines", 2},
        {"reflections_past_end",
         join({"t", good_line2, "2000000000     0     0", heading3, point1, point2, point3}),
         "Error: the counts of line 3 run past the end of the file (7 lines)", 3},
        {"excluded_past_end",
         join({"t", good_line2, "     0     0    90", heading3, point1, point2, point3}),
         "Error: the counts of line 3 run past the end of the file (7 lines)", 3},
        {"negative_count",
         join({"t", good_line2, "    -5     0     0", heading3, point1, point2, point3}),
         "Error reading: ic, nvk", 3},
        {"combined_more_reflections",
         join({"t", "  1      1     1.54056     1.54056     0.00000     0.00000     0.00000    0",
               "    2    0    0", heading_m3,
               point1 + "\t     10.1000\t       0\t(  1  0  0)\t  0  1", refl1}),
         "Error: 2 reflections for 1 points in a combined (Prf=-3) file", 4},
        {"vector_beyond_phase",
         join({"t", good_line2, counts1, heading3, point1, point2, point3,
               "     10.1000\t        \t        \t        \t        \t       0\t(  1  0  0)\t  2  "
               "1"}),
         "Error: propagation vector 2 of a reflection of phase 1, which has 0", 8},
        {"index_beyond_code",
         join({"t", good_line2, counts1, heading3, point1, point2, point3,
               "     10.1000\t        \t        \t        \t        \t       0\t(200  0  0)\t  0  "
               "1"}),
         "Error: reflection indices 200 0 0 outside -128..127", 8},
        // Line 2 "3111": the fixed-column layout, whose line 3 is missing.
        {"fixed_column", join({"t", "3111   1.0000   0.0000"}), "ERROR: thmax,thmin,ste,ivers", 3},
        {"not_a_number_intensity",
         join({"t", good_line2, "     0     0     0", heading3, point1,
               "     10.1000\t     NaN\t   95.00\t  -12.00\t   20.00", point3}),
         "Error reading profile for Prf=+3", 6},
    };
}

TEST(PrfReader, EveryRefusalNamesItsFileAndLineAndLeavesErrorSet) {
    kestrel::testing::Scratch_Dir dir("prf_refusals");
    for (const Refusal& c : refusals()) {
        const std::string name = std::string(c.name) + ".prf";
        {
            // The block closes the stream, and so flushes it, before the reader opens the file.
            // Binary mode keeps the bytes exactly as written on every platform.
            std::ofstream out(dir.file(name), std::ios::binary);
            out << c.content;
        }
        instrument::Diffraction_Pattern pattern;
        Prf_Data prf;
        // error starts false here, the opposite of the success tests, so a true value must come
        // from the reader.
        bool error = false;
        std::string message;
        Read_Prf_File(dir.file(name), pattern, prf, error, message);
        EXPECT_TRUE(error) << c.name;
        EXPECT_EQ(message,
                  c.message + "\rin " + name + (c.line ? ", line " + std::to_string(c.line) : ""))
            << c.name;
    }
    // The file as a whole: missing, or not a file.
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    bool error = false;
    std::string message;
    Read_Prf_File(dir.file("missing.prf"), pattern, prf, error, message);
    EXPECT_TRUE(error);
    EXPECT_EQ(message, "ERROR 00: File not found\rin missing.prf");
    // The path exists but is a directory, which has to give a different message from a path that
    // does not exist.
    fs::create_directory(dir.path() / "folder.prf");
    Read_Prf_File(dir.file("folder.prf"), pattern, prf, error, message);
    EXPECT_TRUE(error);
    EXPECT_EQ(message, "Error open file\rin folder.prf");
}

// Fields as the fixed format reads them: without a decimal point F12.4
// implies four decimals and F8.0 none, blanks inside a field are ignored,
// a short line reads blanks (0) past its end.
TEST(PrfReader, PointFieldsReadAsTheirFormatReadsThem) {
    kestrel::testing::Scratch_Dir dir("prf_fields");
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before it is read. The second point row stops after Yobs on purpose.
    std::ofstream(dir.file("fields.prf")) << join(
        {"t", good_line2, "     0     0     0", heading3,
         "      150000\t     100\t     9 0\t      -5\t      20", "     10.1000\t  110.00", point3});
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    bool error = true;
    std::string message;
    std::vector<float> diff;
    Read_Prf_File(dir.file("fields.prf"), pattern, prf, error, message, &diff);
    ASSERT_FALSE(error) << message;
    // "150000" in F12.4 is 15.0000; "9 0" in F8.0 is 90.
    EXPECT_FLOAT_EQ(pattern.x[0], 15.0f);
    EXPECT_FLOAT_EQ(pattern.y[0], 100.0f);
    EXPECT_FLOAT_EQ(pattern.y_calc[0], 90.0f);
    // Yobs - Ycal would be 100 - 90 = 10, so -5 shows that the difference is taken from its column
    // and not recomputed.
    EXPECT_FLOAT_EQ(diff[0], -5.0f);
    EXPECT_FLOAT_EQ(pattern.background[0], 20.0f);
    EXPECT_FLOAT_EQ(pattern.x[1], 10.1f);
    EXPECT_FLOAT_EQ(pattern.y[1], 110.0f);
    EXPECT_EQ(pattern.y_calc[1], 0.0f);
    EXPECT_EQ(pattern.background[1], 0.0f);
}

// The fixture cut after every line, and in the middle of every tenth line:
// each shorter file is refused with its file and a line named, none read
// as a profile of fewer points.
TEST(PrfReader, EveryTruncationOfAFileIsRefused) {
    kestrel::testing::Scratch_Dir dir("prf_truncated");
    std::ifstream in(fs::path(TRACEWELL_DATA) / "prf" / "cw3_separate.prf", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::size_t> cuts;
    int line = 0;
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (whole[i] == '\n') {
            // Keeps everything up to and including the newline. The last newline is left out,
            // since cutting there would give the whole, valid file.
            if (i + 1 < whole.size()) cuts.push_back(i + 1);
            // Drops the newline and the three characters before it, so the file ends inside a
            // line. By the tenth line i is at least 9, so the unsigned subtraction cannot wrap.
            if (++line % 10 == 0) cuts.push_back(i - 3);
        }
    // Guards against a fixture that is absent or has become too small: with no cuts the loop below
    // would pass without testing anything.
    ASSERT_GT(cuts.size(), 250u);
    for (std::size_t cut : cuts) {
        // Opening for output truncates, so each cut replaces the previous file and no bytes of a
        // longer one remain.
        std::ofstream(dir.file("cut.prf"), std::ios::binary) << whole.substr(0, cut);
        instrument::Diffraction_Pattern pattern;
        Prf_Data prf;
        bool error = false;
        std::string message;
        Read_Prf_File(dir.file("cut.prf"), pattern, prf, error, message);
        EXPECT_TRUE(error) << "cut at byte " << cut;
        EXPECT_NE(message.find("\rin cut.prf, line "), std::string::npos)
            << "cut at byte " << cut << ": " << message;
    }
}

// A binary file (every byte value, NULs included) and a file of random
// bytes are refused with a message, never read as a profile.
TEST(PrfReader, BinaryFilesAreRefused) {
    kestrel::testing::Scratch_Dir dir("prf_binary");
    std::string bytes;
    // 37 is odd, so b * 37 modulo 256 takes each byte value once per round, and rep * 11 only
    // shifts the order. The 40 rounds give 10240 bytes, with one newline and one NUL per round,
    // identical on every run.
    for (int rep = 0; rep < 40; ++rep)
        for (int b = 0; b < 256; ++b)
            bytes.push_back(static_cast<char>((b * 37 + rep * 11) & 0xff));
    std::ofstream(dir.file("binary.prf"), std::ios::binary) << bytes;
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    bool error = false;
    std::string message;
    Read_Prf_File(dir.file("binary.prf"), pattern, prf, error, message);
    EXPECT_TRUE(error);
    // Only the file name and the presence of a line number are required, so a change in which
    // check refuses the bytes first does not break the test.
    EXPECT_NE(message.find("\rin binary.prf, line "), std::string::npos) << message;
}

}  // namespace
}  // namespace kestrel::tracewell
