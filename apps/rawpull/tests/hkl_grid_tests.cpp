// SPDX-License-Identifier: GPL-3.0-or-later
// The reciprocal-space grid of the single-crystal stage: the grid file of two
// synthetic S5 numors against the numpy re-derivation of
// tools/apps/rawpull_hkl_grid.py (expected_*.bin, expected.txt: the cell line
// from cctbx, the covered range), the dialogue's refusals and its end of
// input, the stage's UB and geometry choices and failures, and the real
// program on the same numors.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "hkl_grid.hpp"
#include "kestrel/core/binary_io.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/instrument/area_detector.hpp"
#include "kestrel/instrument/diffr_geometry.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/sxtal_numor.hpp"
#include "pattern_stages.hpp"
#include "run_fixture.hpp"

namespace kestrel::rawpull::test {
namespace {

namespace in = kestrel::instrument;

std::string Hkl_Data(const std::string& name) { return std::string(RAWPULL_TEST_DATA) + "/hkl/" + name; }

const std::string Grid_Name = "Z_hkl_004001_004002.bin";

// "key rest of line" records of expected.txt.
std::map<std::string, std::string> expected_values() {
    std::map<std::string, std::string> values;
    for (const std::string& l : testing::Lines_Of(testing::Read_File(Hkl_Data("expected.txt")))) {
        if (l.empty() || l[0] == '#') continue;
        const auto blank = l.find(' ');
        values[l.substr(0, blank)] = l.substr(blank + 1);
    }
    return values;
}

// A grid file against an expected one: title and divisions byte for byte,
// the reals to a relative 1e-5 (of the largest value for the data).
::testing::AssertionResult same_grid_file(const std::string& made, const std::string& expected) {
    if (made.size() != expected.size() || made.size() < 112)
        return ::testing::AssertionFailure() << "sizes " << made.size() << " and " << expected.size();
    if (made.compare(0, 80, expected, 0, 80) != 0 || made.compare(100, 12, expected, 100, 12) != 0)
        return ::testing::AssertionFailure() << "title or divisions differ";
    auto real = [](const std::string& s, std::size_t at) {
        return static_cast<double>(core::get_le_f32(reinterpret_cast<const unsigned char*>(s.data() + at)));
    };
    for (std::size_t at = 80; at < 100; at += 4)
        if (std::fabs(real(made, at) - real(expected, at)) > 1e-5 * std::fabs(real(expected, at)))
            return ::testing::AssertionFailure() << "header real at byte " << at << ": " << real(made, at) << " vs "
                                                 << real(expected, at);
    double top = 1.0;
    for (std::size_t at = 112; at < expected.size(); at += 4) top = std::max(top, std::fabs(real(expected, at)));
    for (std::size_t at = 112; at < expected.size(); at += 4)
        if (std::fabs(real(made, at) - real(expected, at)) > 1e-5 * top)
            return ::testing::AssertionFailure() << "value " << (at - 112) / 4 << ": " << real(made, at) << " vs "
                                                 << real(expected, at);
    return ::testing::AssertionSuccess();
}

class Hkl_Grid : public Run_Scratch {
protected:
    Rawpull_Options options;
    Numor_List list;

    void SetUp() override {
        Run_Scratch::SetUp();
        options.instrument_name = "S5";
        options.powder_instrument = false;
        list.powder = false;
        list.sxtal_items.resize(2);
        for (int k = 0; k < 2; ++k) {
            in::Read_SXTAL_Numor(Hkl_Data(k == 0 ? "004001" : "004002"), "S5", list.sxtal_items[k]);
            ASSERT_FALSE(in::Numor_Error()) << in::Numor_Error_Message();
        }
        list.N = 2;
        // The fixture files read by the tests are copies in the test's own
        // scratch tree, so nothing another test does to the source tree's
        // files can reach them.
        fs::create_directories(root / "hkl");
        for (const char* name : {"004001", "004002", "answers.txt", "expected.txt"})
            fs::copy_file(Hkl_Data(name), root / "hkl" / name);
        for (const std::string prefix : {"expected_", "expected_few_"})
            fs::copy_file(Hkl_Data(prefix + Grid_Name), root / "hkl" / (prefix + Grid_Name));
    }
    std::string local(const std::string& name) const { return (root / "hkl" / name).string(); }

    int stage(const std::string& input) {
        std::istringstream keyboard(input);
        const Run_IO io{console, nullptr, &keyboard};
        return Hkl_Grid_Stage(options, list, list.N, io);
    }
    std::string answers() const { return testing::Read_File(local("answers.txt")); }
    std::vector<std::string> answer_lines() const { return testing::Lines_Of(answers()); }
    int count(const std::string& line) const { return static_cast<int>(std::count(screen.begin(), screen.end(), line)); }
    bool screen_contains(const std::string& part) const {
        for (const auto& l : screen)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// The whole grid file against numpy (both the filled 10 x 9 x 7 grid and the
// 2 x 9 x 7 one without interior cells), the cell line against cctbx and the
// covered range, which includes the header range of the first numor where
// no frame corner reaches it (h and k minima, k maximum, l minimum). Counts
// raised by 0.9 give the same grid: they are truncated to whole numbers.
TEST_F(Hkl_Grid, FileAgreesWithNumpy) {
    const auto expected = expected_values();
    const auto lines = answer_lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const float raise : {0.0f, 0.9f}) {
        for (auto& num : list.sxtal_items)
            for (std::ptrdiff_t f = 0; f < num.Counts->cols(); ++f)
                for (std::ptrdiff_t p = 0; p < num.Counts->rows(); ++p) (*num.Counts)(p, f) += raise;
        for (const auto& [divisions, file] : {std::pair<std::string, std::string>{lines[2], "expected_"},
                                              std::pair<std::string, std::string>{"2 9 7", "expected_few_"}}) {
            SCOPED_TRACE(divisions + ", counts raised by " + std::to_string(raise));
            screen.clear();
            ASSERT_EQ(stage(lines[0] + "\n" + lines[1] + "\n" + divisions + "\n"), 0);
            EXPECT_TRUE(same_grid_file(testing::Read_File(work / Grid_Name), testing::Read_File(Hkl_Data(file + Grid_Name))));
            EXPECT_EQ(count(expected.at("cell_line")), 1);
            float lo[3], hi[3];
            std::sscanf(expected.at("covered_min").c_str(), "%f %f %f", &lo[0], &lo[1], &lo[2]);
            std::sscanf(expected.at("covered_max").c_str(), "%f %f %f", &hi[0], &hi[1], &hi[2]);
            std::string range = " => HKL range, hmin=(";
            for (float x : lo) core::put_fixed(range, x, 8, 3);
            range += ")   hmax=(";
            for (float x : hi) core::put_fixed(range, x, 8, 3);
            EXPECT_EQ(count(range + ")"), 1);
        }
        for (auto& num : list.sxtal_items)
            for (std::ptrdiff_t f = 0; f < num.Counts->cols(); ++f)
                for (std::ptrdiff_t p = 0; p < num.Counts->rows(); ++p) (*num.Counts)(p, f) -= raise;
    }
}

// A window that holds none of the numors' counts (-1 -1 0 to 1 1 2) gives
// its grid all the same, every value 0, and says so; the answers' window,
// whose grid holds 371 cells with counts (expected.txt), says nothing.
TEST_F(Hkl_Grid, GridOfZerosIsWrittenWithAWarning) {
    const std::string warning =
        " => Warning! Every cell of the grid is 0: the hkl window holds no counts of these numors";
    ASSERT_EQ(stage("-1 -1 0\n1 1 2\n40 40 40\n"), 0);
    const std::string made = testing::Read_File(work / Grid_Name);
    ASSERT_EQ(made.size(), 112u + 4u * 40 * 40 * 40);
    int nonzero = 0;
    for (std::size_t at = 112; at < made.size(); at += 4)
        nonzero += core::get_le_f32(reinterpret_cast<const unsigned char*>(made.data() + at)) != 0.0f;
    EXPECT_EQ(nonzero, 0);
    EXPECT_EQ(count(warning), 1);
    screen.clear();
    const auto lines = answer_lines();
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(stage(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n"), 0);
    EXPECT_EQ(count(warning), 0);
}

// The binning turns a table of detector-arm vectors per frame; every pixel
// must land in the cell its own scattering vector (Z1_From_Pixel, then
// UB^-1) gives, to the last bit. Along one axis at a time the window is cut
// into 200003 cells of about 2e-5 lattice units, so that some pixels lie
// within a rounding of a cell border, where any other order of the float
// arithmetic moves them; with a single division across the other two axes
// no cell is interior and none is filled, so every cell compares.
TEST_F(Hkl_Grid, BinningPlacesEveryPixelAsItsOwnVector) {
    ASSERT_NE(stage(""), 0);  // sets the UB and the detector
    Hkl_Range window;
    std::string message;
    ASSERT_TRUE(Hkl_Covered_Range(list.sxtal_items, window, message)) << message;
    const int nh = 32, nv = 32;
    const auto& ub_inv = in::Current_Orientation().UB_Inv;
    for (const std::array<int, 3> d : {std::array<int, 3>{200003, 1, 1}, std::array<int, 3>{1, 200003, 1},
                                       std::array<int, 3>{1, 1, 200003}}) {
        SCOPED_TRACE(std::to_string(d[0]) + " " + std::to_string(d[1]) + " " + std::to_string(d[2]));
        std::vector<float> grid;
        ASSERT_TRUE(Bin_Hkl_Grid(list.sxtal_items, window, d, grid, message)) << message;
        const auto step = Hkl_Grid_Steps(window, d);
        const std::size_t cells = static_cast<std::size_t>(d[0]) * d[1] * d[2];
        std::vector<double> sum(cells, 0.0);
        std::vector<int> hits(cells, 0);
        for (const auto& num : list.sxtal_items)
            for (int f = 1; f <= num.N_Frames; ++f)
                for (int c = 1; c <= nh; ++c)
                    for (int v = 1; v <= nv; ++v) {
                        core::Vec3<float> z{};
                        int code = 0;
                        in::Z1_From_Pixel(v - 1, c - 1, f, num, z, code);
                        ASSERT_EQ(code, 0);
                        const core::Vec3<float> h = core::matrix_vector(ub_inv, z);
                        std::array<float, 3> index{};
                        bool inside = true;
                        for (std::size_t i = 0; i < 3; ++i) {
                            index[i] = std::round((h[i] - window.min[i]) / step[i]);
                            inside = inside && index[i] >= 1.0f && index[i] <= static_cast<float>(d[i]);
                        }
                        if (!inside) continue;
                        const std::size_t cell = static_cast<std::size_t>(index[0]) - 1 +
                                                 d[0] * (static_cast<std::size_t>(index[1]) - 1 +
                                                         d[1] * (static_cast<std::size_t>(index[2]) - 1));
                        ++hits[cell];
                        sum[cell] += std::trunc((*num.Counts)((c - 1) * nv + (v - 1), f - 1));
                    }
        int reached = 0, differing = 0;
        for (std::size_t k = 0; k < cells; ++k) {
            reached += hits[k] > 0;
            const float expected = hits[k] > 0 ? static_cast<float>(sum[k] / hits[k]) : 0.0f;
            differing += expected != grid[k];
        }
        EXPECT_GT(reached, 1000);
        EXPECT_EQ(differing, 0);
    }
}

// The dialogue: what each run of answers gives (the divisions written, or no
// file), with the warnings it shows.
TEST_F(Hkl_Grid, DialogueRefusesAndAccepts) {
    const auto a = answer_lines();
    const std::string window = a[0] + "\n" + a[1] + "\n";
    // The exact covered range, from the core after the stage set the UB and
    // detector (an empty input ends the stage at the first question).
    ASSERT_NE(stage(""), 0);
    Hkl_Range covered;
    std::string message;
    ASSERT_TRUE(Hkl_Covered_Range(list.sxtal_items, covered, message)) << message;
    auto three = [](const std::array<float, 3>& v) {
        char b[128];
        std::snprintf(b, sizeof b, "%.9g, %.9g, %.9g\n", v[0], v[1], v[2]);
        return std::string(b);
    };
    std::array<float, 3> flat_k = covered.max;
    flat_k[1] = covered.min[1];
    const std::string out_of_range = " => Warning! given hmin,hmax out of range!";
    const std::string order = " => Warning! All hmin components have to be lower than hmax components!";
    const std::string too_large = " => Warning! More than 0.5 GigaBytes!, reduce the number of divisions ...";
    const std::string not_numbers = " => The answer cannot be read as 3 numbers, please give them again";
    struct Case {
        const char* what;
        std::string input;
        int status;
        std::array<int, 3> divisions;  // written when status is 0
        std::map<std::string, int> warnings;
    };
    const Case cases[] = {
        {"zero divisions: header only", window + "0 9 7\n", 0, {0, 9, 7}, {}},
        {"negative divisions: header only", window + "-3 9 7\n", 0, {-3, 9, 7}, {}},
        {"window equal to the covered range", three(covered.min) + three(covered.max) + "4 4 4\n", 0, {4, 4, 4}, {}},
        {"hmin equal to hmax in k, then accepted", three(covered.min) + three(flat_k) + window + "3 3 3\n", 0,
         {3, 3, 3}, {{order, 1}}},
        {"out of range, then accepted", three(covered.min) + "9 9 9\n" + window + "5 5 5\n", 0, {5, 5, 5},
         {{out_of_range, 1}}},
        {"more than 0.5 GB, then accepted", window + "1000 1000 126\n1 1 1\n", 0, {1, 1, 1}, {{too_large, 1}}},
        {"no numbers, then numbers over two lines", "x y z\n" + a[0] + "\n" + a[1] + "\n10\n9, 7\n", 0, {10, 9, 7},
         {{not_numbers, 1}}},
        {"input ends at the first question", "", 1, {}, {}},
        {"input ends inside the window", a[0] + "\n", 1, {}, {}},
        {"input ends at the divisions", window + "5 5\n", 1, {}, {}},
        {"input ends after refusals", window + "1000 1000 1000\nq\n", 1, {}, {{too_large, 1}, {not_numbers, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(work / Grid_Name);
        screen.clear();
        EXPECT_EQ(stage(c.input), c.status);
        for (const std::string& w : {out_of_range, order, too_large, not_numbers})
            EXPECT_EQ(count(w), c.warnings.count(w) ? c.warnings.at(w) : 0) << w;
        const std::string file = testing::Read_File(work / Grid_Name);
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(work / Grid_Name));
            EXPECT_TRUE(screen_contains("end of input"));
            continue;
        }
        const std::size_t m = static_cast<std::size_t>(std::max(c.divisions[0], 0)) *
                              static_cast<std::size_t>(std::max(c.divisions[1], 0)) *
                              static_cast<std::size_t>(std::max(c.divisions[2], 0));
        ASSERT_EQ(file.size(), 112 + 4 * m);
        EXPECT_EQ(file.substr(0, 80), std::string("Z_HKL Binary File").append(63, ' '));
        const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(core::get_le_i32(bytes + 100 + 4 * i), c.divisions[i]);
    }
}

TEST(Hkl_Grid_Core, SizeCheckAndName) {
    // 4 nh nk nl against 500,000,000 bytes; 4 x 50000^3 = 5e14 overflows 32
    // (and 4 x 2000^3 = 3.2e10 even 32-bit unsigned) arithmetic.
    const std::pair<std::array<int, 3>, bool> sizes[] = {
        {{1000, 1000, 125}, false}, {{1000, 1000, 126}, true}, {{50000, 50000, 50000}, true},
        {{2000, 2000, 2000}, true}, {{-5, 100000, 100000}, false}, {{0, 100000, 100000}, false}};
    for (const auto& [d, large] : sizes) EXPECT_EQ(Hkl_Grid_Too_Large(d), large) << d[0] << " " << d[1] << " " << d[2];
    EXPECT_EQ(Hkl_Grid_File_Name(1234, 1234), "Z_hkl_001234_001234.bin");
    std::string message;
    EXPECT_FALSE(Write_Hkl_Grid_File("/nonexistent-dir/Z_hkl_000001_000001.bin", {}, {1, 1, 1}, {}, message));
    EXPECT_NE(message.find("/nonexistent-dir/Z_hkl_000001_000001.bin"), std::string::npos) << message;
}

// One numor: its number twice in the name.
TEST_F(Hkl_Grid, OneNumorNamesItTwice) {
    list.N = 1;
    ASSERT_EQ(stage(answers()), 0);
    EXPECT_EQ(testing::Read_File(work / "Z_hkl_004001_004001.bin").size(), 112u + 4u * 10 * 9 * 7);
}

// The UB file's matrix with its own wavelength or, without one, the first
// numor's; the detector table by instrument; and the failures that must end
// the stage without a file: a singular UB, no wavelength, counts that do not
// fit the detector.
TEST_F(Hkl_Grid, UbWavelengthGeometryAndFailures) {
    const auto& first = list.sxtal_items.front();
    core::Mat3<float> ub{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ub(i, j) = 2.0f * first.UB[i][j];

    options.ub_read = true;
    options.ub = ub;
    options.wavelength_read = true;
    options.ub_wavelength = 0.75f;
    EXPECT_NE(stage(""), 0);
    EXPECT_EQ(in::Current_Orientation().Wave, 0.75f);
    EXPECT_EQ(in::Current_Orientation().UB(2, 1), ub(2, 1));
    const auto& d = in::diffr_geometry_state().Detector_Parameters;
    EXPECT_EQ(d.Distance, 488.0f);
    EXPECT_EQ(d.N_Horiz * 1000 + d.N_Vert, 32032);
    EXPECT_EQ(d.Detector_Type, 2);

    // S8N with a UB file of three lines: the numor's wavelength, the S8N
    // geometry; S5 counts (1024 pixels) do not fit its 640 x 256 pixels.
    options.instrument_name = "s8n";
    options.wavelength_read = false;
    screen.clear();
    EXPECT_EQ(stage(answers()), 1);
    EXPECT_EQ(in::Current_Orientation().Wave, first.Wavelength);
    EXPECT_EQ(d.Distance, 760.0f);
    EXPECT_EQ(d.Pixel_Width, 2.5f);
    EXPECT_EQ(d.Pixel_Height, 1.56f);
    EXPECT_EQ(d.N_Horiz * 1000 + d.N_Vert, 640256);
    EXPECT_EQ(d.Detector_Type, 3);
    EXPECT_TRUE(screen_contains("Numor 004001: its counts do not hold 163840 pixels")) << screen.back();

    options.instrument_name = "S5";
    options.ub = core::Mat3<float>{};
    screen.clear();
    EXPECT_EQ(stage(answers()), 1);
    EXPECT_TRUE(screen_contains(" => Message Error: Singular UB or Setting Matrix"));

    options.ub_read = false;
    list.sxtal_items[0].Wavelength = 0.0f;
    screen.clear();
    EXPECT_EQ(stage(answers()), 1);
    EXPECT_EQ(count(" => Message Error: Numor 004001: the scattering vector of its pixels cannot be computed "
                    "(no wavelength is set); no grid file is written"),
              1);
    EXPECT_FALSE(fs::exists(work / Grid_Name));
}

}  // namespace
}  // namespace kestrel::rawpull::test

#ifdef RAWPULL_EXE

namespace kestrel::rawpull::test {
namespace {

// The real program on the two numors: the answers on its standard input give
// numpy's grid file; an empty input ends it with status 1, the message and
// the finishing prompt, and no grid file.
TEST_F(Hkl_Grid, ProgramWritesTheGrid) {
    fs::copy_file(local("004001"), root / "data" / "004001");
    fs::copy_file(local("004002"), root / "data" / "004002");
    // The program's home and temporary folders are the test's own, and a
    // run that waits is stopped.
    auto program = [&](const std::string& input) {
        std::string cmd = "cd '" + work.string() + "' && HOME='" + root.string() + "' TMPDIR='" + root.string() +
                          "' timeout 120 '" RAWPULL_EXE "' -ins S5 -num 4001 4002 -dir '" + data + "' <'" + input +
                          "' >'" + (root / "screen.txt").string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string screen_file = (root / "screen.txt").string();
    EXPECT_EQ(program(local("answers.txt")), 0) << testing::Read_File(screen_file);
    EXPECT_TRUE(same_grid_file(testing::Read_File(work / Grid_Name), testing::Read_File(local("expected_" + Grid_Name))));
    // The prompts stay on their lines: the next text follows on the same one.
    EXPECT_NE(testing::Read_File(screen_file).find(" => Enter (h,k,l)min:  => Enter (h,k,l)max: "), std::string::npos);

    fs::remove(work / Grid_Name);
    EXPECT_EQ(program("/dev/null"), 1);
    const std::string out = testing::Read_File(screen_file);
    EXPECT_NE(out.find("end of input"), std::string::npos) << out;
    const std::string prompt = "\n => Press <enter> to finish \n";
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), prompt.size())), prompt);
    EXPECT_FALSE(fs::exists(work / Grid_Name));

    // A numor of the grid that cannot be read (empty, or a count that is
    // not a number) is named, and no grid is made of the other one: status
    // 1, and no "finished normally" above the failure.
    const std::string numor = testing::Read_File(local("004001"));
    std::string with_nan = numor;
    const std::size_t count_line = with_nan.find("\n      50       7      14") + 1;
    ASSERT_NE(count_line, 0u);
    with_nan.replace(count_line, 8, "     nan");
    for (const std::string& text : {std::string(), with_nan}) {
        SCOPED_TRACE(text.empty() ? "empty numor" : "count nan");
        testing::Write_File(root / "data" / "004001", text);
        EXPECT_EQ(program(local("answers.txt")), 1);
        const std::string said = testing::Read_File(screen_file);
        EXPECT_NE(said.find("1 numor(s) of the grid could not be read (the first: 4001): no grid file is written"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("finished normally"), std::string::npos) << said;
        EXPECT_NE(said.find(" => Some command groups failed"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(work / Grid_Name));
    }
}

}  // namespace
}  // namespace kestrel::rawpull::test

#endif
