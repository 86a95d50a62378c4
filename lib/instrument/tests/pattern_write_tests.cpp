// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/pattern_write.hpp"

#include "kestrel/instrument/pattern_import.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrel::instrument;
namespace fs = std::filesystem;

namespace {

// Writes small synthetic patterns in three text layouts (Instr0, Dat and Xydata) and compares the
// resulting lines column by column. Instr0 and Xydata files are also read back through
// Import_Pattern_File and compared with the pattern that was written. Each test works in its own
// Temp_Dir, removed when the test ends. Success or failure of a writer is seen through the shared
// Pattern_Error state, which is therefore read before the next call that could change it.
Diffraction_Pattern make_pattern(float x0, float h, const std::vector<float>& y) {
    Diffraction_Pattern p;
    Allocate_Pattern(p, static_cast<int>(y.size()));
    for (std::size_t i = 0; i < y.size(); ++i) {
        p.x[i] = x0 + static_cast<float>(i) * h;
        p.y[i] = y[i];
        // Sigma holds a variance, so the absolute value keeps it from going negative when a test
        // sets a negative intensity.
        p.sigma[i] = std::fabs(y[i]);
    }
    // y must hold at least one value: front() and the dereferenced min_element below have no
    // meaning on an empty array.
    p.xmin = p.x.front();
    p.xmax = p.x.back();
    p.step = h;
    p.constant_step = true;
    p.ymin = *std::min_element(y.begin(), y.end());
    p.ymax = *std::max_element(y.begin(), y.end());
    p.title = "Test pattern";
    return p;
}

// Whole numbers 100, 107, 114, ..., which survive the integer layout unchanged; counts(10) ends at
// 163.
std::vector<float> counts(int n) {
    std::vector<float> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) y[i] = static_cast<float>(100 + 7 * i);
    return y;
}

// Trailing blanks are kept, so line widths can be tested. A file that cannot be opened gives no
// lines at all, which a check of the size catches before a line is indexed.
std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The process id in the name keeps test runs going on at the same time apart. The working
// directory is left alone, so tests must name files through path().
struct Temp_Dir {
    fs::path dir;
    explicit Temp_Dir(const std::string& tag)
        : dir(fs::temp_directory_path() / ("kestrel_pwrite_" + tag + "_" + std::to_string(::getpid()))) {
        fs::create_directories(dir);
    }
    ~Temp_Dir() {
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

}  // namespace

TEST(PatternWriteInstr0, LayoutRoundingAndReadBack) {
    Temp_Dir tmp("instr0");
    std::vector<float> y = counts(25);
    // Exact halves in a float, the only fractions on which rounding rules differ: rounding to even
    // would give 2 and -2.
    y[3] = 2.5f;
    y[4] = -2.5f;
    Diffraction_Pattern p = make_pattern(10.0f, 0.5f, y);
    const std::string file = tmp.path("p.dat");
    Write_Pattern_Instr0(file, p);
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    const auto lines = lines_of(file);
    // One header line and 25 values at ten to a line: 10 + 10 + 5. A full line is 10 * 8 = 80
    // characters wide, the last 5 * 8 = 40.
    ASSERT_EQ(lines.size(), 4u);
    // (3(1x,f14.6),2x,a)
    EXPECT_EQ(lines[0], "      10.000000       0.500000      22.000000  Test pattern");
    // (10i8): 2.5 -> 3 and -2.5 -> -3, half away from zero
    EXPECT_EQ(lines[1].substr(0, 40), "     100     107     114       3      -3");
    EXPECT_EQ(lines[1].size(), 80u);
    EXPECT_EQ(lines[3].size(), 40u);

    Diffraction_Pattern back;
    Import_Pattern_File(file, back);
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    ASSERT_EQ(back.npts, 25);
    for (int i = 0; i < 25; ++i) {
        // std::round also takes halves away from zero, so it gives the integers that the file
        // holds.
        EXPECT_NEAR(back.x[i], p.x[i], 1e-5f);
        EXPECT_FLOAT_EQ(back.y[i], std::round(p.y[i]));
    }
}

TEST(PatternWriteInstr0, RangeAndExclusions) {
    Temp_Dir tmp("range");
    const std::string file = tmp.path("r.dat");
    // Expected text of the first and last abscissa in the header. A limit between points moves
    // inwards: from 20.2 starts at 20.5, and to 12.9 ends at 12.5. A limit beyond the data, such
    // as 99, stops at the last point, 22.
    struct Case {
        std::optional<float> from, to;
        const char* first;
        const char* last;
    };
    // Abscissae 10, 10.5, ..., 22.
    const Case cases[] = {{20.0f, {}, "20.000000", "22.000000"},
                          {20.2f, {}, "20.500000", "22.000000"},
                          {{}, 99.0f, "10.000000", "22.000000"},
                          {11.0f, 12.9f, "11.000000", "12.500000"}};
    for (const Case& c : cases) {
        // A new pattern for each case, because the writer may change the intensities of the one it
        // is given, as the masked calls below show.
        Diffraction_Pattern p = make_pattern(10.0f, 0.5f, counts(25));
        Write_Pattern_Instr0(file, p, std::nullopt, c.from, c.to);
        const auto lines = lines_of(file);
        // Each header number takes 15 columns, a blank and then 14 digits wide, so the nine
        // characters of the first end at column 14 and those of the third at column 44, counted
        // from 0.
        EXPECT_EQ(lines[0].substr(6, 9), c.first);
        EXPECT_EQ(lines[0].substr(36, 9), c.last);
    }
    // Points 5 and 6 flagged in 1..10: both take (y4 + y7) / 2, kept in y.
    Diffraction_Pattern p = make_pattern(1.0f, 1.0f, counts(10));
    bool mask[10] = {};
    mask[4] = mask[5] = true;
    Write_Pattern_Instr0(file, p, std::span<const bool>(mask));
    // Both points get the plain mean (121 + 142) / 2 = 131.5, not values on a line between the
    // neighbours, which would be 128 and 135.
    EXPECT_FLOAT_EQ(p.y[4], (p.y[3] + p.y[6]) / 2);
    EXPECT_FLOAT_EQ(p.y[5], (p.y[3] + p.y[6]) / 2);
    // The ends of the range are never replaced; an excluded point with kept
    // points on one side only takes that neighbour.
    Diffraction_Pattern q = make_pattern(1.0f, 1.0f, counts(10));
    bool tail[10] = {true, true, false, false, false, false, false, false, true, true};
    Write_Pattern_Instr0(tmp.path("t.dat"), q, std::span<const bool>(tail));
    // Point 1 keeps its 100 although it is flagged. Point 2 does not take that value but copies
    // point 3, 114; at the other end point 9 copies point 8, 149.
    EXPECT_FLOAT_EQ(q.y[0], 100.0f);
    EXPECT_FLOAT_EQ(q.y[1], q.y[2]);  // left of it only point 1, excluded
    EXPECT_FLOAT_EQ(q.y[8], q.y[7]);  // right of it only the excluded end
    EXPECT_FLOAT_EQ(q.y[9], 100.0f + 7 * 9);
}

TEST(PatternWriteDat, LayoutSigmaAndHighCounts) {
    Temp_Dir tmp("dat");
    Diffraction_Pattern p = make_pattern(5.0f, 0.1f, counts(10));
    p.radiation_kind = "neutrons_cw";
    p.scat_var = "2theta";
    p.wavelengths[0] = 1.5406f;
    p.sample_temperature = 300.0f;
    p.monitor = 12345.0f;
    p.sigma[0] = 16.0f;
    const std::string file = tmp.path("d.dat");
    Write_Pattern_Dat(file, p, std::nullopt, std::nullopt, std::nullopt, true);
    ASSERT_FALSE(Pattern_Error());
    auto lines = lines_of(file);
    // Five header lines, then ten intensities at eight to a line (two lines), then the sigmas in
    // the same way (two lines).
    ASSERT_EQ(lines.size(), 5u + 2 + 2);
    EXPECT_EQ(lines[0], "Test pattern");
    EXPECT_EQ(lines[1], "neutrons_cw 2theta, Wavelength (angstroms):    1.54060");
    EXPECT_EQ(lines[2], "! Npoints TSample  TSetting Variance    Norm-Monitor           Monitor");
    // (i6,1x,2f10.3,i5,2f18.1)
    EXPECT_EQ(lines[3], "    10    300.000     0.000    1               0.0           12345.0");
    // First abscissa, step and last abscissa: 5 + 9 * 0.1 = 5.9.
    EXPECT_EQ(lines[4], "     5.00000     0.10000     5.90000");
    EXPECT_EQ(lines[5].substr(0, 28), "        100.00        107.00");
    EXPECT_EQ(lines[5].size(), 112u);
    EXPECT_EQ(lines[7].substr(0, 14), "          4.00");  // sqrt(16)

    Write_Pattern_Dat(file, p);
    lines = lines_of(file);
    // Without the last argument the sigma block is left out, 5 + 2 lines, and the variance column
    // checked next reads 0 instead of 1.
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3].substr(27, 5), "    0");

    // Only ymax is raised while the intensities stay small, so the check under test goes by the
    // stored maximum. The error does not stop the output: the file is still written, with one
    // warning line more than the seven above.
    p.ymax = 2.0e9f;
    Write_Pattern_Dat(file, p);
    EXPECT_TRUE(Pattern_Error());
    EXPECT_EQ(Pattern_Error_Message(), " Too high counts ... format error in the file: " + file + " at writing!");
    lines = lines_of(file);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3], "!  Warning! Maximum number of counts above the allowed format     2000000000.0");
}

TEST(PatternWriteXydata, LayoutAndReadBack) {
    Temp_Dir tmp("xys");
    Diffraction_Pattern p = make_pattern(10.0f, 0.05f, counts(10));
    p.scat_var = "2theta";
    p.radiation_kind = "xrays_cw";
    p.format_label = "free";
    // The two zero entries do not appear in the file: the FILE line below lists three wavelengths.
    p.wavelengths = {1.5406f, 1.5444f, 0.5f, 0.0f, 0.0f};
    p.sample_temperature = 295.5f;
    p.monitor = 1000.0f;
    p.sigma[1] = 16.0f;
    bool mask[10] = {};
    mask[2] = mask[6] = true;
    const std::string file = tmp.path("p.xys");
    Write_Pattern_Xydata(file, p, std::span<const bool>(mask));
    ASSERT_FALSE(Pattern_Error());
    const auto lines = lines_of(file);
    // Ten header lines and the eight points that are not masked.
    ASSERT_EQ(lines.size(), 10u + 8);
    EXPECT_EQ(lines[0], "XYDATA");
    EXPECT_EQ(lines[1], "TITLE Test pattern");
    EXPECT_EQ(lines[2], "COND: xrays_cw-2theta-free");
    EXPECT_EQ(lines[3], "FILE: " + file + "   Wavelengths:   1.54060  1.54440  0.50000");
    EXPECT_EQ(lines[4], "TEMP   295.500     0.000");
    EXPECT_EQ(lines[5], "INTER   1.0000  1.0000  2 0.05000 <- internal multipliers for X, Y-Sigma, Interpol, StepIn");
    EXPECT_EQ(lines[6], "! MONITOR & N POINTS      1000.00       8");
    // The list counts points from 1, so mask indices 2 and 6 appear as 3 and 7.
    EXPECT_EQ(lines[8], "! Excluded points (absent in the file):     3     7");
    EXPECT_EQ(lines[9], "!     2theta            Y          Sigma ");
    // The second data line: the stored variance of 16 is written as its square root, 4.
    EXPECT_EQ(lines[11], "      10.05000     107.00000       4.00000");

    Diffraction_Pattern back;
    Import_Pattern_File(file, back, "XYSIGMA");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    ASSERT_EQ(back.npts, 8);
    // k counts the points read back and moves only past unmasked points, since the file has no gap
    // where a point was left out.
    int k = 0;
    for (int i = 0; i < 10; ++i) {
        if (mask[i]) continue;
        EXPECT_NEAR(back.x[k], p.x[i], 1e-5f);
        EXPECT_NEAR(back.y[k], p.y[i], 1e-5f);
        ++k;
    }
    EXPECT_NEAR(back.sample_temperature, 295.5f, 1e-4f);

    // xylib reads the plain columns after its comment lines.
    if (fs::exists("/usr/bin/xyconv")) {
        const std::string out = tmp.path("xy.txt");
        const std::string cmd = "/usr/bin/xyconv -t text '" + file + "' '" + out + "' >/dev/null 2>&1";
        // This check is an extra: it is passed over when the tool is absent or ends with an error,
        // and the test can still succeed.
        if (std::system(cmd.c_str()) == 0) {
            std::vector<float> xs, ys;
            for (const auto& l : lines_of(out)) {
                if (l.empty() || l[0] == '#') continue;
                std::istringstream s(l);
                float a, b;
                if (s >> a >> b) {
                    xs.push_back(a);
                    ys.push_back(b);
                }
            }
            ASSERT_EQ(xs.size(), 8u);
            // Masked index 2 is missing from the file, so the third row read is the pattern's
            // index 3, x = 10.15.
            EXPECT_NEAR(xs[2], p.x[3], 1e-5f);
            EXPECT_NEAR(ys[2], p.y[3], 1e-5f);
        }
    }
}

TEST(PatternWriteXydata, KindsAndMaskOutsideRange) {
    Temp_Dir tmp("kinds");
    const std::string file = tmp.path("k.xys");
    Diffraction_Pattern p = make_pattern(1000.0f, 10.0f, counts(10));
    p.scat_var = "TOF";
    // 7000.50000 needs ten characters in a field of nine, so the file shows asterisks in its
    // place; -1.25000 fits.
    p.wavelengths = {7000.5f, -1.25f, 0.0f, 0.0f, 0.0f};
    p.constant_step = false;
    bool mask[10] = {true, false, false, false, false, false, false, false, false, false};
    Write_Pattern_Xydata(file, p, std::span<const bool>(mask), 1005.0f);
    auto lines = lines_of(file);
    EXPECT_EQ(lines[3], "FILE: " + file + "   TOF Dtt1, Dtt2: ********* -1.25000");
    EXPECT_EQ(lines[5].substr(0, 33), "INTER   1.0000  1.0000  0 0.00000");
    // Points 2..10 written; the flag on point 1 still lowers the count.
    EXPECT_EQ(lines[6], "! MONITOR & N POINTS         0.00       8");
    EXPECT_EQ(lines.size(), 10u + 9);
    p.scat_var = "d-spacing";
    Write_Pattern_Xydata(file, p);
    lines = lines_of(file);
    // The wavelengths are still set, but for this kind of abscissa nothing follows the file name.
    EXPECT_EQ(lines[3], "FILE: " + file);
    // With no mask there is no line of excluded points, so the column titles move up to index 8
    // from index 9 in the masked file of the test before.
    EXPECT_EQ(lines[8], "!     d-spacing         Y          Sigma ");
}

TEST(PatternWrite, FailuresReportedAndOldFileKept) {
    Temp_Dir tmp("fail");
    Diffraction_Pattern p = make_pattern(1.0f, 1.0f, counts(5));
    const std::string dir_target = tmp.path("adir");
    fs::create_directory(dir_target);
    const std::string missing_dir = tmp.path("nodir/p.dat");
    // Two ways for a target to be unwritable: the name belongs to a directory, or its parent
    // directory does not exist.
    for (const std::string& target : {dir_target, missing_dir}) {
        Write_Pattern_Instr0(target, p);
        EXPECT_EQ(Pattern_Error_Message(), " Error opening the file: " + target + " for writing!");
        Write_Pattern_Dat(target, p);
        EXPECT_TRUE(Pattern_Error());
        Write_Pattern_Xydata(target, p);
        EXPECT_TRUE(Pattern_Error());
    }
    // An empty range is refused and an existing file is left as it was.
    const std::string old = tmp.path("old.dat");
    std::ofstream(old) << "keep\n";
    // On abscissae 1..5 the first point at or above 4.5 is 5 and the last at or below 3.5 is 3, so
    // no point is left to write.
    Write_Pattern_Instr0(old, p, std::nullopt, 4.5f, 3.5f);
    EXPECT_TRUE(Pattern_Error());
    EXPECT_EQ(lines_of(old), std::vector<std::string>{"keep"});
    Diffraction_Pattern none;
    Write_Pattern_Xydata(old, none);
    EXPECT_TRUE(Pattern_Error());
    EXPECT_EQ(lines_of(old), std::vector<std::string>{"keep"});
    // No temporary is left beside the target.
    int files = 0;
    // Only regular files count, which leaves out the directory made above; the one that remains is
    // old.dat.
    for (const auto& e : fs::directory_iterator(tmp.dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}
