// SPDX-License-Identifier: GPL-3.0-or-later
// kesref's profile file read back by the suite's readers of it: the
// plotter's reader (Read_Prf_File) and a read of the point lines by column
// through the format layer, as the file's own layout gives them. The jobs
// are the bundled PbSO4 example with a start model whose peaks miss the
// observed ones (scale 1.85 in place of 0.92, a, b and c 3 % longer, no
// cycle), so that the calculated profile reaches far above the observed one
// and the difference column, shifted down by a quarter of the maximum,
// reaches about -1.1 times the maximum; once as it is (maximum 9944) and once
// with the counts a hundred times higher (maximum just below 10^6).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/prf_reader.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::console::test {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// The example's control file with the start model that misses the peaks;
// factor multiplies the scale and the background coefficients.
std::string missing_model(const std::string& pcr, int factor) {
    std::string s = replaced(pcr, " 20  0.01  1.00", "  0  0.01  1.00");
    // a, b, c of 8.485, 5.397, 6.964 made 3 % longer.
    s = replaced(s, "   8.485000   5.397000   6.964000", "   8.739550   5.558910   7.172920");
    if (factor == 1) return replaced(s, "     0.920000   0.25000", "     1.850000   0.25000");
    s = replaced(s, "     0.920000   0.25000", "   185.000000   0.25000");
    return replaced(s, "   280.000000   -30.000000    15.000000", " 28000.000000 -3000.000000  1500.000000");
}

// The example's pattern with its counts multiplied by 100 (and the
// standard deviations by 10): lines 7 on hold x, y and sigma.
std::string counts_times_100(const std::string& dat) {
    std::string out;
    int n = 0;
    for (const std::string& l : lines_of(dat)) {
        if (++n <= 6) {
            out += l + "\n";
            continue;
        }
        std::istringstream in(l);
        double x = 0, y = 0, sigma = 0;
        in >> x >> y >> sigma;
        char text[96];
        std::snprintf(text, sizeof text, "%.4f %.6f %.6f\n", x, 100.0 * y, 10.0 * sigma);
        out += text;
    }
    return out;
}

struct Point {
    double x, y;
};
std::vector<Point> data_points(const std::string& dat) {
    std::vector<Point> p;
    int n = 0;
    for (const std::string& l : lines_of(dat)) {
        if (++n <= 6) continue;
        std::istringstream in(l);
        Point q{};
        if (in >> q.x >> q.y) p.push_back(q);
    }
    return p;
}

int run_kesref(const fs::path& dir, const std::string& code) {
    const std::string cmd =
        "cd '" + dir.string() + "' && '" KESREF_EXE "' " + code + " < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Both jobs run to their end (status 0) and their profile file reads back:
// the plotter's reader takes every point, the observed column is the data
// file's counts times the file's scale, to its decimals, and the difference
// column is observed - calculated - v/4 (v the scaled maximum). The same
// columns read by position under the file's own F8.D fields give the same
// numbers. Expected scales and decimals, by hand: maximum 9944 (the
// calculated peak) gives the scale 1 and 2 decimals, but the difference
// column reaches -10918, which F8.2 cannot hold: 1 decimal. Maximum 994 390
// gives the scale 1 and no decimal, but -1 091 790 does not fit F8.0
// either: the scale 0.1 (v = 99 439, 1 decimal from v) with no decimal for
// -109 179.
TEST(Kesref_Profile_Readers, ProfileOfAModelThatMissesThePeaksReadsBack) {
    const fs::path examples = fs::path(KESTREL_EXAMPLES_DIR) / "kesref";
    const std::string pcr = read_all(examples / "pbso4.pcr"), dat = read_all(examples / "pbso4.dat");
    const struct {
        int factor;
        double scale;
        int decimals;
    } jobs[] = {{1, 1.0, 1}, {100, 0.1, 0}};
    for (const auto& job : jobs) {
        SCOPED_TRACE("counts times " + std::to_string(job.factor));
        kestrel::testing::Scratch_Dir dir("kesref_profile_readers");
        const std::string data = job.factor == 1 ? dat : counts_times_100(dat);
        std::ofstream(dir.file("pbso4.pcr"), std::ios::binary) << missing_model(pcr, job.factor);
        std::ofstream(dir.file("pbso4.dat"), std::ios::binary) << data;
        ASSERT_EQ(run_kesref(dir.path(), "pbso4"), 0) << read_all(dir.path() / "screen.txt");
        const std::vector<Point> truth = data_points(data);
        ASSERT_EQ(truth.size(), 2101u);

        instrument::Diffraction_Pattern pattern;
        tracewell::Prf_Data prf;
        bool error = true;
        std::string message;
        std::vector<float> difference;
        tracewell::Read_Prf_File(dir.file("pbso4.prf"), pattern, prf, error, message, &difference);
        ASSERT_FALSE(error) << message;
        ASSERT_EQ(pattern.npts, 2101);
        ASSERT_EQ(difference.size(), 2101u);
        const double half = 0.5 * std::pow(10.0, -job.decimals) + 1e-6;
        double vmax = 0.0;
        for (int i = 0; i < pattern.npts; ++i)
            vmax = std::max({vmax, static_cast<double>(pattern.y[i]), static_cast<double>(pattern.y_calc[i])});
        double lowest = 0.0;
        for (int i = 0; i < pattern.npts; ++i) {
            EXPECT_NEAR(pattern.y[i], truth[static_cast<std::size_t>(i)].y * job.scale, half) << i;
            EXPECT_NEAR(difference[static_cast<std::size_t>(i)], pattern.y[i] - pattern.y_calc[i] - vmax / 4.0,
                        3.0 * half + vmax * 1e-6)
                << i;
            lowest = std::min(lowest, static_cast<double>(difference[static_cast<std::size_t>(i)]));
        }
        // The difference column reaches below -v: the case the fields had to
        // be chosen for.
        EXPECT_LT(lowest, -vmax);

        // By position: f12.4 and four tab-led F8.D fields of the point lines
        // (line 5 on: no excluded region or vector in this job).
        const std::vector<std::string> lines = lines_of(read_all(dir.path() / "pbso4.prf"));
        ASSERT_GE(lines.size(), 4u + 2101u);
        const core::Format columns("(f12.4,4(1x,f8." + std::to_string(job.decimals) + "))");
        for (std::size_t i = 0; i < 2101; ++i) {
            const std::string& l = lines[4 + i];
            ASSERT_EQ(l.size(), 48u) << l;
            // Each intensity field shows its decimals (no other layout).
            EXPECT_EQ(l[20 - job.decimals], '.') << l;
            double x = 0, yo = 0, yc = 0, d = 0, b = 0;
            const core::Fmt_Target t[] = {&x, &yo, &yc, &d, &b};
            ASSERT_EQ(core::format_read(l, columns, t), 0) << l;
            EXPECT_NEAR(x, truth[i].x, 1e-4) << l;
            EXPECT_NEAR(yo, pattern.y[i], 1e-3) << l;
            EXPECT_NEAR(d, difference[i], 1e-3) << l;
        }
    }
}

// A calculated pattern (Job 2) whose observed counts reach about 3e7, more
// than F7.0 holds: its fixed-column profile file (Prf 1) is written with
// its intensities divided by a power of ten named on line 2, and the job
// ends with status 0. The plotter's reader takes the file; its calculated
// column times the divisor gives the calculated profile of the same job
// written as the IGOR file (Prf 2, F12.2, which holds these values), to
// half the divisor (the F7.0 rounding). The divisor is the smallest power:
// at a tenth of it some value would need more than F7.0's 7 characters
// (with its point, 999999. at most and -99999. at least; the slack of 5
// is the rounding of the value read back, times 10). The calculated profile does not depend on the
// simulated noise of the observed one, so the two runs share it.
TEST(Kesref_Profile_Readers, CalculatedPatternTooLargeForTheFixedColumnsIsWrittenDividedAndReadsBack) {
    const fs::path generated = fs::path(KESTREL_EXAMPLES_DIR) / "../engine/tests/data/pcr_generated";
    const std::string pcr = read_all(generated / "gen18.pcr");
    const std::string flags = "   0   0   1   0   4   0   1   0   0   0   0\n";
    kestrel::testing::Scratch_Dir fixed("kesref_prf_divided"), igor("kesref_prf_igor");
    std::ofstream(fixed.file("gen18.pcr"), std::ios::binary) << pcr;
    std::ofstream(igor.file("gen18.pcr"), std::ios::binary) << replaced(pcr, flags, "   0   0   1   0   4   0   2   0   0   0   0\n");
    ASSERT_EQ(run_kesref(fixed.path(), "gen18"), 0) << read_all(fixed.path() / "screen.txt");
    ASSERT_EQ(run_kesref(igor.path(), "gen18"), 0) << read_all(igor.path() / "screen.txt");

    const std::vector<std::string> lines = lines_of(read_all(fixed.path() / "gen18.prf"));
    ASSERT_GE(lines.size(), 2u);
    const std::string mark = "intensities / ";
    const std::size_t at = lines[1].find(mark);
    ASSERT_NE(at, std::string::npos) << lines[1];
    const double divisor = std::stod(lines[1].substr(at + mark.size()));
    ASSERT_GE(divisor, 10.0);
    EXPECT_NEAR(std::log10(divisor), std::round(std::log10(divisor)), 1e-9);

    instrument::Diffraction_Pattern pattern;
    tracewell::Prf_Data prf;
    bool error = true;
    std::string message;
    tracewell::Read_Prf_File(fixed.file("gen18.prf"), pattern, prf, error, message);
    ASSERT_FALSE(error) << message;

    std::vector<double> icalc;
    bool begun = false;
    for (const std::string& l : lines_of(read_all(igor.path() / "gen18.prf"))) {
        if (l == "END") break;
        if (begun) {
            std::istringstream in(l);
            double x = 0, y = 0;
            if (in >> x >> y) icalc.push_back(y);
        }
        begun = begun || l == "BEGIN";
    }
    ASSERT_EQ(static_cast<int>(icalc.size()), pattern.npts);
    double largest = 0.0, lowest = 0.0;
    for (int i = 0; i < pattern.npts; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        EXPECT_NEAR(pattern.y_calc[ii] * divisor, icalc[ii], 0.5 * divisor + 1e-6 * icalc[ii]) << i;
        for (const float v : {pattern.y[ii], pattern.y_calc[ii]}) {
            largest = std::max(largest, static_cast<double>(v));
            lowest = std::min(lowest, static_cast<double>(v));
        }
    }
    EXPECT_TRUE(10.0 * largest >= 999999.5 - 5.0 || 10.0 * lowest <= -99999.5 + 5.0) << largest << " " << lowest;
}

}  // namespace
}  // namespace kestrel::console::test
