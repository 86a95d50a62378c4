// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern stages: output groups and their file names, the K8H calibration
// matrix file, the list-of-files file, the writers chosen by format, and the
// plain failures of the stages still to come.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>

#include "kestrel/core/format.hpp"
#include "pattern_stages.hpp"
#include "run_fixture.hpp"
#include "stages.hpp"

namespace kestrel::rawpull::test {
namespace {

namespace in = kestrel::instrument;

Numor_List powder_list(const std::vector<std::pair<int, float>>& numors) {
    Numor_List l;
    l.powder = true;
    for (const auto& [n, t] : numors) {
        in::Numor_Powder_Record r;
        r.Numor = n;
        r.Conditions[2] = t;
        l.powder_items.push_back(r);
    }
    l.N = static_cast<int>(numors.size());
    return l;
}

class Pattern_Stages : public Run_Scratch {
protected:
    Run_IO io() { return Run_IO{console, &log, nullptr}; }
    std::ostringstream log;

    // A list of n copies of a readable K5M numor, numbered 1, 2, ...
    Numor_List read_copies(int n) {
        copy_numors({"102577"});
        Rawpull_Options o;
        o.instrument_name = "K5M";
        o.block_count = 1;
        o.first_numor[0] = o.last_numor[0] = 102577;
        o.data_directory = data + "/";
        Numor_List once;
        Collect_Numors(o, io(), once);
        EXPECT_EQ(once.N, 1) << (screen.empty() ? std::string() : screen.back());
        Numor_List l;
        for (int i = 0; i < n; ++i) {
            l.powder_items.push_back(once.powder_items.at(0));
            l.powder_items.back().Numor = i + 1;
        }
        l.N = n;
        return l;
    }

    // The three K5M numors 200001-200003 of the numpy re-summation, copied
    // into the data directory, and the options that sum them into one file.
    const std::string patterns = std::string(RAWPULL_TEST_DATA) + "/patterns/";
    void copy_sum_numors() {
        for (const char* n : {"200001", "200002", "200003"}) fs::copy_file(patterns + n, root / "data" / n);
    }
    Rawpull_Options sum_options(const char* code) const {
        Rawpull_Options o;
        o.instrument_name = "K5M";
        o.code = code;
        o.block_count = 1;
        o.first_numor[0] = 200001;
        o.last_numor[0] = 200003;
        o.data_directory = data + "/";
        o.add_mode = true;
        return o;
    }
};

TEST(Pattern_Groups, GroupingByModeCountAndTemperature) {
    struct Case {
        const char* what;
        bool add;
        int count;
        float dT;
        std::vector<float> temperatures;
        std::vector<int> groups;
        int F;
        bool unassigned;
    };
    const std::vector<Case> cases = {
        {"one file per numor", false, 0, 0.0f, {1, 2, 3, 4}, {1, 2, 3, 4}, 4, false},
        // 10 numors by 3: three files, the tenth numor in a block that gets none.
        {"blocks of 3", true, 3, 0.0f, std::vector<float>(10, 1.0f), {1, 1, 1, 2, 2, 2, 3, 3, 3, 4}, 3, false},
        {"all together", true, 0, 0.0f, {5, 6, 7}, {1, 1, 1}, 1, false},
        // Centres 10 and 20 (|T - c| < 5); 30 is not made since 30 + 5 is not below 24 + 10.
        {"windows of 5 K", true, 0, 5.0f, {10, 12, 19, 24}, {1, 1, 2, 2}, 2, false},
        // 25 K lies exactly 5 K from the centre 20: in no window.
        {"window border", true, 0, 5.0f, {10, 12, 19, 25}, {1, 1, 2, 0}, 2, true},
        // Windows that get no numor take no group number: 1000 K lies at the
        // centre of window 512000 (2 * 512000 / 1024 = 1000).
        {"tiny windows, wide range", true, 0, 1.0f / 1024, {1000, 0, 1000}, {2, 1, 2}, 2, false},
        {"one temperature", true, 0, 2.0f, {7, 7}, {1, 1}, 1, false},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, float>> numors;
        for (std::size_t i = 0; i < c.temperatures.size(); ++i)
            numors.emplace_back(static_cast<int>(100 + i), c.temperatures[i]);
        const Numor_List l = powder_list(numors);
        Rawpull_Options o;
        o.add_mode = c.add;
        o.add_count = c.count;
        o.temperature_window = c.dT;
        std::vector<std::string> screen;
        std::ostringstream log;
        const Run_IO io{Rawpull_Console{[&](std::string_view s) { screen.emplace_back(s); }}, &log, nullptr};
        const Output_Groups g = Make_Output_Groups(o, l, l.N, io);
        EXPECT_EQ(g.group, c.groups) << c.what;
        EXPECT_EQ(g.F, c.F) << c.what;
        EXPECT_EQ(g.unassigned, c.unassigned) << c.what;
        if (c.unassigned) {
            EXPECT_NE(log.str().find(" => WARNING! Some Numors weren't selected to be added in a particular range"),
                      std::string::npos);
        }
    }
}

TEST(Pattern_Groups, FileNamesOfTheGroups) {
    struct Case {
        const char* what;
        bool add, label, format_given;
        int format, detector, k;
        std::string previous;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"numor", false, false, false, 1, 0, 2, "", "abc_012346.xys"},
        {"add mode", true, false, true, 1, 0, 2, "", "abc_0002.xys"},
        {"labelled", false, true, false, 1, 0, 1, "", "abc_012345_300p0K.xys"},
        {"labelled twice", false, true, false, 1, 0, 1, "abc_012345_300p0K", "abc_012345_300p0Kp.xys"},
        {"format 0", false, false, true, 0, 0, 1, "", "abc_012345.dat"},
        {"format 2", false, false, true, 2, 0, 1, "", "abc_012345.dat"},
        {"format 3: no extension", false, false, true, 3, 0, 1, "", "abc_012345"},
        {"detector", true, false, false, 1, 7, 1, "", "abc_0001_Det_007.xys"},
    };
    const Numor_List l = powder_list({{12345, 300.0f}, {12346, 4.25f}});
    for (const auto& c : cases) {
        Rawpull_Options o;
        o.code = "abc";
        o.add_mode = c.add;
        o.label = c.label;
        o.format_given = c.format_given;
        o.output_format = c.format;
        o.detector_number = c.detector;
        Output_Groups g;
        g.group = c.add ? std::vector<int>{1, 2} : std::vector<int>{1, 2};
        g.F = 2;
        std::string previous = c.previous;
        EXPECT_EQ(Output_File_Name(o, l, g, c.k, previous), c.name) << c.what;
    }
    // A negative temperature keeps its sign; the blanks of F6.1 go.
    Rawpull_Options o;
    o.code = "abc";
    o.label = true;
    const Numor_List cold = powder_list({{7, -1.25f}});
    Output_Groups g;
    g.group = {1};
    g.F = 1;
    std::string previous;
    EXPECT_EQ(Output_File_Name(o, cold, g, 1, previous), "abc_000007_-1p2K.xys");

    // Three groups that all begin with the same numor at the same
    // temperature: with the group's names kept, each file gets a name of its
    // own (the previous name alone would give X, Xp, X, and the third file
    // would replace the first).
    const Numor_List same = powder_list({{7, 300.0f}, {7, 300.0f}, {7, 300.0f}});
    Output_Groups three;
    three.group = {1, 2, 3};
    three.F = 3;
    previous.clear();
    std::set<std::string> used;
    std::vector<std::string> names;
    for (int k = 1; k <= 3; ++k) names.push_back(Output_File_Name(o, same, three, k, previous, &used));
    EXPECT_EQ(names, (std::vector<std::string>{"abc_000007_300p0K.xys", "abc_000007_300p0Kp.xys",
                                               "abc_000007_300p0Kpp.xys"}));
}

TEST_F(Pattern_Stages, CalibrationMatrixFileReadsBack) {
    in::Calibration_Record cal;
    cal.N_Cells = 128;
    cal.N_Detectors = 128;
    cal.Efficiencies = core::Matrix<float>(128, 128);
    cal.Active = core::Matrix<unsigned char>(128, 128);
    for (int i = 0; i < 128; ++i)
        for (int j = 0; j < 128; ++j) {
            (*cal.Efficiencies)(j, i) = 0.75f;
            (*cal.Active)(j, i) = 1;
        }
    (*cal.Efficiencies)(4, 2) = 1.2346f;  // 1234.6 -> 1235
    (*cal.Efficiencies)(5, 2) = 0.9f;
    (*cal.Active)(5, 2) = 2;              // even zone: 0
    (*cal.Active)(6, 3) = 3;              // odd zone: active, 750
    std::string message;
    ASSERT_TRUE(Write_Calibration_Matrix("calib_k8h.bin", cal, message)) << message;
    std::ifstream f("calib_k8h.bin", std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(b.size(), 4u * (2 + 128 * 128));
    auto value = [&](std::size_t k) {
        return static_cast<std::int32_t>(b[4 * k] | (b[4 * k + 1] << 8) | (b[4 * k + 2] << 16) |
                                         (static_cast<std::uint32_t>(b[4 * k + 3]) << 24));
    };
    EXPECT_EQ(value(0), 128);
    EXPECT_EQ(value(1), 128);
    // Tube i (0-based) holds heights j at 2 + 128 i + j.
    EXPECT_EQ(value(2 + 128 * 2 + 4), 1235);
    EXPECT_EQ(value(2 + 128 * 2 + 5), 0);
    EXPECT_EQ(value(2 + 128 * 3 + 6), 750);
    EXPECT_EQ(value(2 + 128 * 100 + 100), 750);

    // An impossible target: a message naming it, nothing written.
    EXPECT_FALSE(Write_Calibration_Matrix("no_such_dir/calib_k8h.bin", cal, message));
    EXPECT_NE(message.find("no_such_dir/calib_k8h.bin"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists("no_such_dir"));
}

// Reads the numeric lines (x, y, sigma) of an .xys file.
std::vector<std::array<double, 3>> xys_points(const fs::path& file) {
    std::vector<std::array<double, 3>> got;
    for (const auto& line : testing::Lines_Of(testing::Read_File(file))) {
        if (line.empty() || line.find_first_not_of(" 0123456789.-") != std::string::npos) continue;
        std::istringstream in(line);
        std::array<double, 3> v{};
        if (in >> v[0] >> v[1] >> v[2]) got.push_back(v);
    }
    return got;
}

// The summed patterns of the K5M, K7R, L6 and K4T numors of tests/data/
// patterns equal their numpy/scipy re-summation by
// tools/apps/rawpull_patterns.py (expected_sum.txt), each with the options the
// label names: -tor 60 is a counting time for K5M and K4T, a monitor for K7R
// (whose counts stay raw without a calibration), -det 3 keeps one L6
// detector, -ang and -prm lay the K4T cells out by their calibrated
// positions.
TEST_F(Pattern_Stages, SummedPatternsEqualTheNumpyResummation) {
    std::map<std::string, std::vector<std::array<double, 3>>> expected;
    {
        std::ifstream f(patterns + "expected_sum.txt");
        std::string line, label;
        while (std::getline(f, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (std::isalpha(static_cast<unsigned char>(line[0]))) {
                label = line.substr(0, line.rfind(' '));
                continue;
            }
            std::istringstream in(line);
            std::array<double, 3> v{};
            in >> v[0] >> v[1] >> v[2];
            expected[label].push_back(v);
        }
    }
    struct Case {
        const char* label;
        const char* instrument;
        int first, last;
        const char* calibration;  // file of tests/data/patterns, or ""
        float value, signed_value;
        int detector;
        bool angles, permutation;
        const char* file;
        double monitor;
    };
    const std::vector<Case> cases = {
        {"nor 1000", "K5M", 200001, 200003, "", 1000.0f, 1000.0f, 0, false, false, "sum_0001.xys", 12000.0},
        {"tor 60", "K5M", 200001, 200003, "", 60.0f, -60.0f, 0, false, false, "sum_0001.xys", 12000.0},
        {"k7r tor 60", "K7R", 300001, 300002, "", 60.0f, -60.0f, 0, false, false, "sum_0001.xys", 60.0},
        {"k7r cal tor 60", "K7R", 300001, 300002, "cal_k7r.txt", 60.0f, -60.0f, 0, false, false, "sum_0001.xys", 60.0},
        {"l6 cal det 3 nor 5000", "L6", 400001, 400002, "cal_l6.txt", 5000.0f, 5000.0f, 3, false, false,
         "sum_0001_Det_003.xys", 5000.0},
        {"k4t cal tor 60", "K4T", 500001, 500002, "cal_k4t.txt", 60.0f, -60.0f, 0, false, false, "sum_0001.xys",
         1800000.0},
        // -ang wins over -prm.
        {"k4t cal ang", "K4T", 500001, 500002, "cal_k4t.txt", -1.0f, 0.0f, 0, true, true, "sum_0001.xys", 1800000.0},
        {"k4t cal prm", "K4T", 500001, 500002, "cal_k4t.txt", -1.0f, 0.0f, 0, false, true, "sum_0001.xys", 1800000.0},
    };
    ASSERT_EQ(expected.size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root / "data");
        fs::create_directories(root / "data");
        for (int n = c.first; n <= c.last; ++n) {
            const std::string name = core::fmt_int(n, 6, 6);
            fs::copy_file(patterns + name, root / "data" / name);
        }
        Rawpull_Options o = sum_options("sum");
        o.instrument_name = c.instrument;
        o.first_numor[0] = c.first;
        o.last_numor[0] = c.last;
        o.normalisation_value = c.value;
        o.signed_normalisation = c.signed_value;
        o.detector_number = c.detector;
        o.calibration_angles = c.angles;
        o.permutation = c.permutation;
        if (*c.calibration) o.calibration_file = patterns + c.calibration;
        Numor_List l;
        screen.clear();
        Collect_Numors(o, io(), l);
        ASSERT_EQ(l.N, c.last - c.first + 1) << (screen.empty() ? std::string() : screen.back());
        ASSERT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
        if (*c.calibration) {
            EXPECT_TRUE(screen_has(" => Calibration file: " + o.calibration_file));
        }
        // The monitor of the head: the numors' sum for K5M and K4T, the
        // normalisation value for K7R and L6.
        EXPECT_NE(testing::Read_File(work / c.file).find("! MONITOR & N POINTS " + core::fmt_fixed(c.monitor, 12, 2)),
                  std::string::npos);
        const auto got = xys_points(work / c.file);
        fs::remove(work / c.file);
        const auto& want = expected[c.label];
        ASSERT_EQ(got.size(), want.size());
        // Five decimals in both files; the library sums in single precision.
        for (std::size_t i = 0; i < want.size(); ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(got[i][j], want[i][j], 1.5e-5 + 5e-6 * std::fabs(want[i][j])) << " point " << i;
    }
}

// The INSTR=0, .xys and .dat layouts of the sum normalised to a monitor of
// 1000. The INSTR=0 file is the numpy script's own rendering of the layout
// (head line of first abscissa, step, last abscissa and title; the counts
// rounded, ten per line). For the other two the
// points are those of the numpy re-summation above (the .dat counts with two
// decimals); the heads hold what the generator put into the numors: title
// "K5M layout B", wavelength 1.25, sample temperature 12.0 and set-point 11.5,
// monitors 4000 + 5000 + 3000 = 12000, start 2.75, step 0.1 and last
// 2.75 + 19 * 0.1 = 4.65 for 20 cells; the norm-monitor is the -nor value.
TEST_F(Pattern_Stages, XysAndDatLayouts) {
    const std::string& dir = patterns;
    copy_sum_numors();
    for (const int format : {0, 1, 2}) {
        Rawpull_Options o = sum_options("sum");
        o.normalisation_value = 1000.0f;
        o.signed_normalisation = 1000.0f;
        o.format_given = true;
        o.output_format = format;
        Numor_List l;
        Collect_Numors(o, io(), l);
        ASSERT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
        const std::string name = format == 1 ? "sum_0001.xys" : "sum_0001.dat";
        const std::string golden = format == 0 ? "golden_sum_0001_instr0.dat" : "golden_" + name;
        EXPECT_EQ(testing::Read_File(work / name), testing::Read_File(dir + golden)) << golden;
    }
}

// A zero shift of 0.1 without limits moves every abscissa; the last point,
// now beyond the unshifted maximum 4.65, is not written.
TEST_F(Pattern_Stages, ZeroShiftLimitsAndExcludedCells) {
    copy_sum_numors();
    Rawpull_Options o = sum_options("z");
    o.zero_shift = 0.1f;
    Numor_List l;
    Collect_Numors(o, io(), l);
    ASSERT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    std::vector<double> x;
    for (const auto& line : testing::Lines_Of(testing::Read_File(work / "z_0001.xys")))
        if (!line.empty() && line.find_first_not_of(" 0123456789.-") == std::string::npos)
            x.push_back(std::stod(line));
    ASSERT_EQ(x.size(), 19u);
    EXPECT_NEAR(x.front(), 2.85, 1e-5);
    EXPECT_NEAR(x.back(), 4.65, 1e-5);

    // Limits 3.0 and 4.0 without shift: 3.05 .. 3.95, ten points; cell 5
    // (x = 3.15) excluded leaves nine.
    o.zero_shift = 0.0f;
    o.minimum_given = o.maximum_given = true;
    o.minimum_abscissa = 3.0f;
    o.maximum_abscissa = 4.0f;
    o.excluded_cells[4] = true;
    ASSERT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    x.clear();
    for (const auto& line : testing::Lines_Of(testing::Read_File(work / "z_0001.xys")))
        if (!line.empty() && line.find_first_not_of(" 0123456789.-") == std::string::npos)
            x.push_back(std::stod(line));
    ASSERT_EQ(x.size(), 9u);
    EXPECT_NEAR(x[0], 3.05, 1e-5);
    EXPECT_NEAR(x[1], 3.25, 1e-5);
    EXPECT_NEAR(x.back(), 3.95, 1e-5);
}

// The files of the output groups, and the numors behind each (the range at
// the end of the title).
TEST_F(Pattern_Stages, OutputGroupsWriteTheirFiles) {
    struct Case {
        const char* what;
        int numors;
        int add_count;
        float window;
        bool label;
        std::vector<float> temperatures;  // sample temperatures of the copies, or empty
        std::map<std::string, std::string> files;  // file -> numor range of its title
        int status = 0;
    };
    const std::vector<Case> cases = {
        // Ten numors by three: three files; the tenth numor is in none.
        {"blocks of 3", 10, 3, 0.0f, false, {},
         {{"g_0001.xys", "1 to       3"}, {"g_0002.xys", "4 to       6"}, {"g_0003.xys", "7 to       9"}}},
        // Three numors, blocks of five: no block is complete, no file.
        {"blocks of 5, three numors", 3, 5, 0.0f, false, {}, {}},
        // Windows of +/- 5 K centred at 10 (10, 12) and 20 (19, 24).
        {"windows of 5 K", 4, 0, 5.0f, false, {10, 12, 19, 24},
         {{"g_0001.xys", "1 to       2"}, {"g_0002.xys", "3 to       4"}}},
        // 25 K lies on the border of the window at 20, and no window is
        // centred at 30 (30 + 5 is not below 25 + 10): the run ends, no file.
        {"window border", 4, 0, 5.0f, false, {10, 12, 19, 25}, {}, Stage_Ends_Run},
        // One file per numor, named by numor and temperature: 300.0 K -> 300p0K.
        {"labelled", 2, 0, 0.0f, true, {300.0f, 77.0f},
         {{"g_000001_300p0K.xys", "1 to       1"}, {"g_000002_77p0K.xys", "2 to       2"}}},
    };
    const Numor_List ten = read_copies(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& f : listing(work)) fs::remove(work / f);
        Numor_List l = ten;
        l.powder_items.resize(static_cast<std::size_t>(c.numors));
        l.N = c.numors;
        for (std::size_t i = 0; i < c.temperatures.size(); ++i) l.powder_items[i].Conditions[2] = c.temperatures[i];
        Rawpull_Options o;
        o.instrument_name = "K5M";
        o.code = "g";
        o.add_mode = c.add_count > 0 || c.window > 0.0f;
        o.add_count = c.add_count;
        o.temperature_window = c.window;
        o.label = c.label;
        screen.clear();
        EXPECT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), c.status);
        std::set<std::string> names;
        for (const auto& [file, range] : c.files) {
            names.insert(file);
            const std::string text = testing::Read_File(work / file);
            EXPECT_NE(text.find("Numors added from       " + range + "\n"), std::string::npos) << file;
            EXPECT_TRUE(screen_has(" => Writing file: " + file));
        }
        EXPECT_EQ(listing(work), names);
        if (c.files.empty()) {
            for (const auto& line : screen) EXPECT_EQ(line.find("Writing file"), std::string::npos) << line;
        }
        if (c.status != 0) {
            EXPECT_TRUE(screen_has(" => Message Error: Some Numors weren't selected to be added in a particular range"));
            EXPECT_TRUE(screen_has("    Numor: 000004  Interval:     0"));
        }
    }
}

TEST_F(Pattern_Stages, SixFilesAreListedInTheBufferFile) {
    Numor_List l = read_copies(6);
    Rawpull_Options o;
    o.instrument_name = "K5M";
    o.code = "run";
    ASSERT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    const std::vector<std::string> names = {"run_000001.xys", "run_000002.xys", "run_000003.xys",
                                            "run_000004.xys", "run_000005.xys", "run_000006.xys"};
    // One name per line, in writing order.
    EXPECT_EQ(testing::Read_File(work / "run.buf"),
              "run_000001.xys\nrun_000002.xys\nrun_000003.xys\nrun_000004.xys\nrun_000005.xys\nrun_000006.xys\n");
    for (const auto& n : names) EXPECT_TRUE(fs::exists(work / n)) << n;
    EXPECT_NE(log.str().find(" => The buffer file: run.buf  has been created"), std::string::npos);

    // A code in a folder: the list lies beside its files and names them by
    // their bare names, so that it reads from its own folder as from here.
    fs::create_directories(work / "out");
    o.code = "out/run";
    ASSERT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    EXPECT_EQ(testing::Read_File(work / "out" / "run.buf"),
              "run_000001.xys\nrun_000002.xys\nrun_000003.xys\nrun_000004.xys\nrun_000005.xys\nrun_000006.xys\n");
    for (const auto& n : names) EXPECT_TRUE(fs::exists(work / "out" / n)) << n;
    o.code = "run";

    // Five files: no list-of-files file.
    fs::remove(work / "run.buf");
    l.N = 5;
    ASSERT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    EXPECT_FALSE(fs::exists(work / "run.buf"));
}

TEST_F(Pattern_Stages, FormatChoosesTheWriter) {
    Numor_List l = read_copies(1);
    Rawpull_Options o;
    o.instrument_name = "K5M";
    o.code = "f";
    o.format_given = true;
    o.output_format = 0;
    ASSERT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    EXPECT_TRUE(fs::exists(work / "f_000001.dat"));
    // Format 3: no file at all.
    fs::remove(work / "f_000001.dat");
    o.output_format = 3;
    ASSERT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    EXPECT_EQ(listing(work), std::set<std::string>{});
}

TEST_F(Pattern_Stages, FailuresAreReportedWithTheirFile) {
    Numor_List l = read_copies(1);
    Rawpull_Options o;
    o.instrument_name = "K5M";
    o.code = "no_such_dir/x";
    EXPECT_NE(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    bool named = false;
    for (const auto& s : screen) named = named || s.find("no_such_dir/x_000001.xys") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_FALSE(fs::exists(work / "no_such_dir"));

    // A K5M calibration (the library knows no K5M layout): its message, then
    // the sum without it.
    screen.clear();
    o.code = "c";
    o.calibration_file = (work / "missing.cal").string();
    EXPECT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    EXPECT_TRUE(fs::exists(work / "c_000001.xys"));
    EXPECT_FALSE(screen_has(" => Calibration file: " + o.calibration_file));
    // The library knows no K5M calibration layout.
    EXPECT_TRUE(screen_has(" => Message Error:  Problems reading Calibration File for K5M Instrument"))
        << (screen.size() > 1 ? screen[1] : std::string());

    // Temperature windows leaving a numor out end the group with a failure.
    o.add_mode = true;
    o.temperature_window = 5.0f;
    // 15 lies on the border of the window at 10; no window at 20 (20 + 5 is not below 15 + 10).
    l = powder_list({{1, 10.0f}, {2, 15.0f}});
    screen.clear();
    EXPECT_NE(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    EXPECT_TRUE(screen_has("    Numor: 000002  Interval:     0"));
}

// An L6 detector beyond the nine would give a file of empty points: the
// group fails instead, naming the detector.
TEST_F(Pattern_Stages, NoSuchL6DetectorWritesNothing) {
    for (const char* n : {"400001", "400002"}) fs::copy_file(patterns + n, root / "data" / n);
    Rawpull_Options o = sum_options("l6");
    o.instrument_name = "L6";
    o.first_numor[0] = 400001;
    o.last_numor[0] = 400002;
    Numor_List l;
    Collect_Numors(o, io(), l);
    ASSERT_EQ(l.N, 2);
    for (const int det : {9, 10}) {
        SCOPED_TRACE(det);
        o.detector_number = det;
        screen.clear();
        EXPECT_EQ(Run_Pattern_Stages(o, l, l.N, 0.0, io()), det <= 9 ? 0 : 1);
        EXPECT_EQ(fs::exists(work / ("l6_0001_Det_" + core::fmt_int(det, 3, 3) + ".xys")), det <= 9);
    }
    EXPECT_TRUE(
        screen_has(" => Message Error: Detector 10 does not exist: L6 has 9 detectors; no file has been written"));
}

TEST_F(Pattern_Stages, StagesWithoutResultFail) {
    Numor_List sx;
    sx.powder = false;
    sx.sxtal_items.resize(1);
    sx.sxtal_items[0].Numor = 5;
    sx.N = 1;
    Rawpull_Options o;
    o.instrument_name = "S8N";
    o.powder_instrument = false;
    EXPECT_NE(Run_Pattern_Stages(o, sx, sx.N, 0.0, io()), 0);
    EXPECT_TRUE(screen_has(" => Now we have to construct I(qh,qk,ql)"));
    // The empty record's UB is zero: refused, and no grid file is written.
    EXPECT_TRUE(screen_has(" => Message Error: Singular UB or Setting Matrix (UB-matrix of the numor 5): no grid "
                           "file is written"));

    Numor_List l = powder_list({{1, 10.0f}});
    o.instrument_name = "K8H";
    o.powder_instrument = true;
    screen.clear();
    EXPECT_NE(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    // A numor without frames gives the integration nothing to do: its
    // message, and no file.
    EXPECT_TRUE(screen_has(" => Message Error:  Numor 000001 has no frames!"));
    // An instrument without a stage writes nothing and says so: no success.
    o.instrument_name = "D99";
    screen.clear();
    EXPECT_NE(Run_Pattern_Stages(o, l, l.N, 0.0, io()), 0);
    EXPECT_TRUE(screen_has(" => Not yet implemented"));
    EXPECT_EQ(listing(work), std::set<std::string>{});
}

}  // namespace
}  // namespace kestrel::rawpull::test
