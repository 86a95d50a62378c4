// SPDX-License-Identifier: GPL-3.0-or-later
// The K8H vertical-cell integration: the image and pattern of two full-bank
// numors against their numpy re-derivation (tools/apps/rawpull_k8h.py), the
// grid placement, pair rule, exclusions, heights and monitor derived by hand,
// the failures, and the program run on the same numors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

#include "kestrel/core/binary_io.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/powder_numor.hpp"
#include "pattern_stages.hpp"
#include "run_fixture.hpp"
#include "vertical_cells.hpp"

namespace kestrel::rawpull::test {
namespace {

namespace in = kestrel::instrument;

const std::string k8h_data = std::string(RAWPULL_TEST_DATA) + "/k8h/";

std::vector<int> read_image(const fs::path& p, int& heights, int& points) {
    const std::string bytes = testing::Read_File(p);
    heights = points = -1;
    if (bytes.size() < 8) return {};
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
    heights = core::get_le_i32(u);
    points = core::get_le_i32(u + 4);
    std::vector<int> v((bytes.size() - 8) / 4);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = core::get_le_i32(u + 8 + 4 * i);
    return v;
}

// The expected pattern written by the numpy script: key lines, then one line
// of x, y, variance and count per point.
struct Expected_Pattern {
    std::map<std::string, double> keys;
    int first_height = 0, last_height = 0;
    std::vector<double> x, y, var;
    std::vector<int> count;
};

Expected_Pattern read_expected(const std::string& name) {
    Expected_Pattern e;
    std::istringstream in(testing::Read_File(k8h_data + name));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream l(line);
        if (std::isalpha(static_cast<unsigned char>(line[0]))) {
            std::string key;
            l >> key;
            if (key == "heights") {
                l >> e.first_height >> e.last_height;
            } else {
                double v = 0;
                l >> v;
                e.keys[key] = v;
            }
            continue;
        }
        double x, y, v;
        int c;
        l >> x >> y >> v >> c;
        e.x.push_back(x);
        e.y.push_back(y);
        e.var.push_back(v);
        e.count.push_back(c);
    }
    return e;
}

// Two image files hold the same values; the first differences are shown.
void expect_same_image(const fs::path& got, const fs::path& want) {
    int h1 = 0, n1 = 0, h2 = 0, n2 = 0;
    const std::vector<int> a = read_image(got, h1, n1), b = read_image(want, h2, n2);
    ASSERT_EQ(h1, h2);
    ASSERT_EQ(n1, n2);
    ASSERT_EQ(a.size(), b.size());
    int shown = 0, differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            ++differ;
            if (shown++ < 5)
                ADD_FAILURE() << "point " << i / 128 + 1 << " height " << i % 128 + 1 << ": " << a[i] << " against "
                              << b[i];
        }
    EXPECT_EQ(differ, 0);
}

// Values computed in double and stored in single precision on both sides.
void expect_near_rel(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 2e-6 * std::fabs(want) + 1e-6) << what;
}

void expect_pattern(const in::Diffraction_Pattern& p, const Expected_Pattern& e) {
    ASSERT_EQ(p.npts, static_cast<int>(e.keys.at("points")));
    ASSERT_EQ(p.x.size(), e.x.size() + 1);  // N grid values, N - 1 points
    EXPECT_FLOAT_EQ(p.step, static_cast<float>(e.keys.at("step")));
    EXPECT_FLOAT_EQ(p.xmax, static_cast<float>(e.keys.at("xmax")));
    EXPECT_FLOAT_EQ(p.xmin, 0.05f);
    for (std::size_t k = 0; k < e.x.size(); ++k) {
        const std::string at = "point " + std::to_string(k + 1);
        EXPECT_FLOAT_EQ(p.x[k], static_cast<float>(e.x[k])) << at;
        expect_near_rel(p.y[k], e.y[k], at);
        expect_near_rel(p.sigma[k], e.var[k], at);
        EXPECT_EQ(p.merge_count[k], e.count[k]) << at;
    }
}

class Vertical_Cells : public Run_Scratch {
protected:
    void SetUp() override {
        Run_Scratch::SetUp();
        Reset_Vertical_Cell_Tables();
    }
    void TearDown() override {
        Reset_Vertical_Cell_Tables();
        Run_Scratch::TearDown();
    }

    std::vector<in::Numor_Powder_Record> read_fixture_numors() {
        std::vector<in::Numor_Powder_Record> l(2);
        in::Read_Numor_K8H(k8h_data + "300001", l[0]);
        EXPECT_FALSE(in::Numor_Error()) << in::Numor_Error_Message();
        in::Read_Numor_K8H(k8h_data + "300002", l[1]);
        EXPECT_FALSE(in::Numor_Error()) << in::Numor_Error_Message();
        return l;
    }
};

TEST_F(Vertical_Cells, CalibratedImageAndPatternMatchNumpy) {
    auto numors = read_fixture_numors();
    in::Calibration_Record cal;
    in::Read_Calibration_File(k8h_data + "cal_k8h.txt", "K8H", cal);
    ASSERT_FALSE(in::Numor_Error()) << in::Numor_Error_Message();
    const bool active[2] = {true, true};
    in::Diffraction_Pattern p;
    Vertical_Cell_Summary s;
    Integrate_Vertical_Cells(numors, 2, active, {}, p, std::nullopt, std::nullopt, &cal, &s, "k8h.bin");
    ASSERT_FALSE(in::Numor_Error()) << in::Numor_Error_Message();
    expect_same_image(work / "k8h.bin", k8h_data + "expected_cal_k8h.bin");
    const Expected_Pattern e = read_expected("expected_cal_pattern.txt");
    expect_pattern(p, e);
    EXPECT_TRUE(s.done);
    EXPECT_EQ(s.first_height, e.first_height);
    EXPECT_EQ(s.last_height, e.last_height);
    EXPECT_EQ(core::trim_right(p.title), "K8H vertical cells");
    EXPECT_EQ(core::trim_right(p.radiation_kind), "neutron");
    EXPECT_EQ(core::trim_right(p.scat_var), "2theta");
    EXPECT_EQ(core::trim_right(p.format_label), "K8H");
    EXPECT_FLOAT_EQ(p.monitor, 5000.0f);
    EXPECT_FLOAT_EQ(p.wavelengths[0], 1.594f);
    EXPECT_FLOAT_EQ(p.setpoint_temperature, 10.0f);
    EXPECT_FLOAT_EQ(p.sample_temperature, 12.5f);

    // The calibration's zones stay in force for a later call without one.
    const auto& tables = Vertical_Cell_Module_Tables();
    EXPECT_EQ(tables.zone[2 * 128 + 0], 0);  // tube 3 has no active cell
    EXPECT_FLOAT_EQ(tables.efficiency[0], (*cal.Efficiencies)(0, 0));
    Integrate_Vertical_Cells(numors, 2, active, {}, p);
    EXPECT_FALSE(in::Numor_Error());
    EXPECT_EQ(tables.zone[2 * 128 + 0], 0);
}

TEST_F(Vertical_Cells, UncalibratedNormalisedPartialPatternMatchesNumpy) {
    auto numors = read_fixture_numors();
    const bool active[2] = {true, true};
    std::array<bool, 128> excluded{};
    excluded[4] = excluded[5] = excluded[99] = true;  // tubes 5, 6 and 100
    in::Diffraction_Pattern p;
    Vertical_Cell_Summary s;
    Integrate_Vertical_Cells(numors, 2, active, excluded, p, 10000.0f, 50.0f, nullptr, &s, "k8h.bin");
    ASSERT_FALSE(in::Numor_Error()) << in::Numor_Error_Message();
    const Expected_Pattern e = read_expected("expected_nocal_pattern.txt");
    expect_pattern(p, e);
    EXPECT_EQ(s.first_height, 33);
    EXPECT_EQ(s.last_height, 96);
    // The monitor is the first frame's, not the normalisation.
    EXPECT_FLOAT_EQ(p.monitor, 5000.0f);
    int heights = 0, points = 0;
    const std::vector<int> image = read_image(work / "k8h.bin", heights, points);
    EXPECT_EQ(heights, 128);
    ASSERT_EQ(points, static_cast<int>(e.keys.at("image_points")));
    ASSERT_EQ(image.size(), static_cast<std::size_t>(128 * points));
    long long sum = 0, weighted = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        sum += image[i];
        weighted += static_cast<long long>(image[i]) * static_cast<long long>(i % 1009 + 1);
    }
    EXPECT_EQ(sum, static_cast<long long>(e.keys.at("image_sum")));
    EXPECT_EQ(weighted, static_cast<long long>(e.keys.at("image_weighted")));
}

// One frame at a bank angle of 12.75 degrees, no calibration: N = 128,
// istep = nint(12750 / 127) = 100, so grid(k) = 0.05 + 0.1 (k - 1) and
// grid(128) = 12.75. Tube t sits at 12.75 - 1.25 (128 - t): tube 128 exactly
// on grid(N), tube 118 at 0.25 = grid(3) exactly (0.001 * 250 is 0.25 in
// binary), tubes 1..117 at or below -0.5, that is below grid(1).
in::Numor_Powder_Record one_frame(int numor, float monitor, float angle = 12.75f) {
    in::Numor_Powder_Record r;
    in::Init_Powder_Numor(r, 4, 16384, 1);
    r.Numor = numor;
    core::assign_fixed(r.Title, "one frame");
    (*r.Per_Frame_Values)(1, 0) = monitor;
    (*r.Per_Frame_Values)(3, 0) = angle;
    return r;
}
float& count(in::Numor_Powder_Record& r, int tube, int q, int f = 1) {
    return (*r.Counts)(128 * (tube - 1) + q - 1, f - 1);
}

TEST_F(Vertical_Cells, GridPlacementPairRuleExclusionAndZones) {
    // Tube 1 (odd): stored value q is height q; tube 118 (even): height
    // 129 - q; tube 128 at the end of the grid.
    in::Numor_Powder_Record r = one_frame(1, 1000.0f);
    for (int q = 1; q <= 128; ++q) {
        count(r, 1, q) = 117.0f * static_cast<float>(q);
        count(r, 118, q) = static_cast<float>(q);
        count(r, 128, q) = 2.0f;
    }
    const std::vector<in::Numor_Powder_Record> list{r};
    const bool active[1] = {true};
    struct Case {
        const char* what;
        int excluded_tube;  // 0: none
        bool calibration;
    };
    for (const Case c : {Case{"all tubes", 0, false}, Case{"tube 2 excluded", 2, false},
                         Case{"calibration with a dead cell", 0, true}}) {
        SCOPED_TRACE(c.what);
        Reset_Vertical_Cell_Tables();
        std::array<bool, 128> excluded{};
        if (c.excluded_tube) excluded[static_cast<std::size_t>(c.excluded_tube - 1)] = true;
        // The calibration keeps the nominal angles; tube 118 has an
        // efficiency of 2 at height 10 (stored value 119), its height 20 is
        // not active, and its height 30 has an efficiency of 0, which cannot
        // correct a count: that cell is left out like an inactive one.
        in::Calibration_Record cal;
        cal.N_Detectors = cal.N_Cells = 128;
        cal.Positions = std::vector<float>(128);
        for (int t = 1; t <= 128; ++t) (*cal.Positions)[static_cast<std::size_t>(t - 1)] = -1.25f * (128 - t);
        cal.Efficiencies = core::Matrix<float>(128, 128, 1.0f);
        cal.Active = core::Matrix<unsigned char>(128, 128, 1);
        (*cal.Efficiencies)(9, 117) = 2.0f;
        (*cal.Active)(19, 117) = 0;
        (*cal.Efficiencies)(29, 117) = 0.0f;
        in::Diffraction_Pattern p;
        Integrate_Vertical_Cells(list, 1, active, excluded, p, std::nullopt, std::nullopt,
                                 c.calibration ? &cal : nullptr, nullptr, "k8h.bin");
        ASSERT_FALSE(in::Numor_Error()) << in::Numor_Error_Message();
        EXPECT_EQ(p.step, 0.1f);
        int heights = 0, points = 0;
        const std::vector<int> img = read_image(work / "k8h.bin", heights, points);
        ASSERT_EQ(points, 128);
        ASSERT_EQ(img.size(), 128u * 128u);
        const auto at = [&](int k, int h) { return img[static_cast<std::size_t>((k - 1) * 128 + h - 1)]; };
        // Scale npix / hits: point 1 gets 117 tubes of 128 cells (116 with
        // tube 2 excluded), points 2 and 128 one tube each (126 cells of tube
        // 118 with the calibration).
        const double npix = c.calibration ? 16382.0 : 16384.0;
        const double tubes1 = c.excluded_tube == 2 ? 116.0 : 117.0;
        for (int h = 1; h <= 128; ++h) {
            EXPECT_EQ(at(1, h), std::lround(117.0 * h * npix / (tubes1 * 128.0))) << "height " << h;
            double v2 = (129 - h) * npix / 128.0;
            if (c.calibration && h == 10) v2 = (129 - h) / 2.0 * npix / 126.0;
            else if (c.calibration && (h == 20 || h == 30)) v2 = 0.0;
            else if (c.calibration) v2 = (129 - h) * npix / 126.0;
            EXPECT_EQ(at(2, h), std::lround(v2)) << "height " << h;
            EXPECT_EQ(at(128, h), std::lround(2.0 * npix / 128.0)) << "height " << h;
            for (int k = 3; k < 128; ++k) ASSERT_EQ(at(k, h), 0) << "point " << k << " height " << h;
        }
    }
}

TEST_F(Vertical_Cells, ContributingHeightsByPercentage) {
    const std::vector<in::Numor_Powder_Record> list{one_frame(1, 1000.0f)};
    const bool active[1] = {true};
    // nv = nint(0.64 percent) limited to 1..64; heights 65 - nv .. 64 + nv.
    const std::vector<std::tuple<std::optional<float>, int, int>> cases = {
        {0.0f, 64, 65},     {-20.0f, 64, 65},  {2.34f, 64, 65},  // 1.4976 -> 1
        {2.34375f, 63, 66},                                        // 1.5 -> 2
        {50.0f, 33, 96},    {100.0f, 1, 128},  {150.0f, 1, 128}, {std::nullopt, 1, 128}};
    for (const auto& [percent, lo, hi] : cases) {
        in::Diffraction_Pattern p;
        Vertical_Cell_Summary s;
        Integrate_Vertical_Cells(list, 1, active, {}, p, std::nullopt, percent, nullptr, &s, "k8h.bin");
        ASSERT_FALSE(in::Numor_Error());
        EXPECT_EQ(s.first_height, lo) << (percent ? *percent : -1.0f);
        EXPECT_EQ(s.last_height, hi) << (percent ? *percent : -1.0f);
        // Each point k < N folds at most once per contributing height.
        int total = 0;
        for (int k = 0; k < p.npts; ++k) total += p.merge_count[static_cast<std::size_t>(k)];
        EXPECT_LE(total, (hi - lo + 1) * p.npts);
        EXPECT_GT(total, 0);
    }
}

TEST_F(Vertical_Cells, MonitorOfFirstNumorAndNormalisation) {
    // The first numor (inactive) has a first-frame monitor of 777; the
    // active one is normalised to 5000 from its monitor of 1000.
    in::Numor_Powder_Record first = one_frame(7, 777.0f);
    core::assign_fixed(first.Title, "first of the list   ");
    first.Conditions = {3.0f, 0.0f, 4.0f, 0.0f, 0.0f};
    first.Wavelength = 2.5f;
    in::Numor_Powder_Record second = one_frame(8, 1000.0f);
    for (int q = 1; q <= 128; ++q) count(second, 128, q) = 2.0f;
    const std::vector<in::Numor_Powder_Record> list{first, second};
    const bool active[2] = {false, true};
    in::Diffraction_Pattern p;
    Integrate_Vertical_Cells(list, 2, active, {}, p, 5000.0f, std::nullopt, nullptr, nullptr, "k8h.bin");
    ASSERT_FALSE(in::Numor_Error()) << in::Numor_Error_Message();
    EXPECT_FLOAT_EQ(p.monitor, 777.0f);
    EXPECT_EQ(p.title, core::fixed("first of the list", in::Pattern_Title_Length));
    EXPECT_FLOAT_EQ(p.sample_temperature, 4.0f);
    EXPECT_FLOAT_EQ(p.setpoint_temperature, 3.0f);
    EXPECT_FLOAT_EQ(p.wavelengths[0], 2.5f);
    int heights = 0, points = 0;
    const std::vector<int> img = read_image(work / "k8h.bin", heights, points);
    ASSERT_EQ(img.size(), 128u * 128u);
    // 2 counts x 5000 / 1000, times 16384 / 128 hits.
    EXPECT_EQ(img[127 * 128 + 5], 1280);
}

TEST_F(Vertical_Cells, FailuresLeaveBlankPatternAndNoImage) {
    testing::Write_File(work / "k8h.bin", "old image");
    const auto frames = [](std::initializer_list<float> angles, std::initializer_list<float> monitors = {}) {
        in::Numor_Powder_Record r;
        in::Init_Powder_Numor(r, 4, 16384, static_cast<int>(angles.size()));
        r.Numor = 4321;
        int f = 0;
        for (const float a : angles) (*r.Per_Frame_Values)(3, f++) = a;
        f = 0;
        for (int j = 0; j < static_cast<int>(angles.size()); ++j) (*r.Per_Frame_Values)(1, j) = 1000.0f;
        for (const float m : monitors) (*r.Per_Frame_Values)(1, f++) = m;
        return r;
    };
    in::Numor_Powder_Record no_frames;
    in::Init_Powder_Numor(no_frames);
    no_frames.Numor = 55;
    struct Case {
        const char* what;
        std::vector<in::Numor_Powder_Record> list;
        int n;
        std::vector<char> active;
        std::string image;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, 0, {}, "k8h.bin", " Number of Numors in the List is zero!"},
        {"nothing active", {frames({50.0f})}, 1, {0}, "k8h.bin", " Number of active Numors in the List was zero!"},
        // |0.7| + |-0.6| = 1.3 degrees of travel although the ends are 0.1 apart.
        {"span", {frames({50.0f, 50.7f, 50.1f})}, 1, {1}, "k8h.bin",
         " The number of frames and step for each frame are incompatible with this routine!"},
        // The first active numor gives the normalisation monitor: without
        // frames it has none.
        {"no frames", {no_frames, frames({50.0f})}, 2, {1, 1}, "k8h.bin", " Numor 000055 has no frames!"},
        {"zero monitor", {frames({50.0f, 50.05f}, {1000.0f, 0.0f})}, 1, {1}, "k8h.bin",
         " Numor 004321: the monitor of frame 2 is zero!"},
        {"image not writable", {frames({50.0f})}, 1, {1}, "no_such_dir/k8h.bin",
         " Cannot create the file: no_such_dir/k8h.bin"},
        // 1e9 degrees over 127 grid steps: a step of millions of degrees.
        {"absurd angle", {frames({1.0e9f})}, 1, {1}, "k8h.bin",
         " The largest two-theta of the tubes (******** degrees) gives no usable grid!"},
    };
    for (const auto& c : cases) {
        in::Diffraction_Pattern p;
        p.npts = 5;
        p.x.assign(5, 1.0f);
        std::unique_ptr<bool[]> act(new bool[std::max<std::size_t>(c.active.size(), 1)]());
        for (std::size_t i = 0; i < c.active.size(); ++i) act[i] = c.active[i] != 0;
        Vertical_Cell_Summary s;
        Integrate_Vertical_Cells(c.list, c.n, std::span<const bool>(act.get(), c.active.size()), {}, p,
                                 std::nullopt, std::nullopt, nullptr, &s, c.image);
        EXPECT_TRUE(in::Numor_Error()) << c.what;
        EXPECT_EQ(in::Numor_Error_Message(), c.message) << c.what;
        EXPECT_EQ(p.npts, 0) << c.what;
        EXPECT_TRUE(p.x.empty()) << c.what;
        EXPECT_FALSE(s.heights_set || s.done) << c.what;
        EXPECT_EQ(testing::Read_File(work / "k8h.bin"), "old image") << c.what;
    }
    in::Clear_Numor_Error();
}

// A later numor without frames adds nothing and is passed over: the result
// is that of the numor with frames alone. With a normalisation given and no
// active numor holding a frame, nothing can be integrated.
TEST_F(Vertical_Cells, NumorWithoutFramesIsPassedOver) {
    in::Numor_Powder_Record empty = one_frame(55, 1000.0f);
    empty.N_Frames = 0;
    const std::vector<in::Numor_Powder_Record> alone = {one_frame(1, 1000.0f)};
    const std::vector<in::Numor_Powder_Record> with_empty = {one_frame(1, 1000.0f), empty};
    const bool one[1] = {true};
    const bool two[2] = {true, true};
    in::Diffraction_Pattern a, b;
    Integrate_Vertical_Cells(alone, 1, one, {}, a);
    ASSERT_FALSE(in::Numor_Error()) << in::Numor_Error_Message();
    Integrate_Vertical_Cells(with_empty, 2, two, {}, b);
    ASSERT_FALSE(in::Numor_Error()) << in::Numor_Error_Message();
    EXPECT_EQ(a.npts, b.npts);
    EXPECT_EQ(a.y, b.y);

    const std::vector<in::Numor_Powder_Record> none = {empty};
    Integrate_Vertical_Cells(none, 1, one, {}, b, 1000.0f);
    EXPECT_TRUE(in::Numor_Error());
    EXPECT_EQ(in::Numor_Error_Message(), " No active numor of the list has frames!");
    in::Clear_Numor_Error();
}

TEST_F(Vertical_Cells, StageReportsHeightsAndLeavesFailureToCaller) {
    Numor_List l;
    l.powder_items = {one_frame(1, 1000.0f)};
    l.N = 1;
    Rawpull_Options o;
    o.vertical_percentage = 50.0f;
    std::ostringstream log;
    const Run_IO io{console, &log, nullptr};
    const bool active[1] = {true};
    in::Diffraction_Pattern p;
    EXPECT_EQ(K8H_Integration_Stage(o, l, 1, active, p, std::nullopt, nullptr, io), 0);
    EXPECT_FALSE(in::Numor_Error());
    EXPECT_TRUE(screen_has(" => Vertical Integration between cells:   33  96"));
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen.back().rfind(" => CPU-time for calculating and writing image and diff-pat: ", 0), 0u);

    screen.clear();
    const bool none[1] = {false};
    EXPECT_EQ(K8H_Integration_Stage(o, l, 1, none, p, std::nullopt, nullptr, io), 0);
    EXPECT_TRUE(in::Numor_Error());
    EXPECT_TRUE(screen.empty());
    in::Clear_Numor_Error();
}

#ifdef RAWPULL_EXE
// The program on the fixture numors: the image, the pattern file and, with a
// calibration, the calibration matrix file.
TEST_F(Vertical_Cells, ProgramWritesImagePatternAndCalibrationMatrix) {
    for (const char* n : {"300001", "300002"}) fs::copy_file(k8h_data + n, root / "data" / n);
    const auto program = [&](const std::string& args) {
        const std::string cmd = "cd '" + work.string() + "' && '" RAWPULL_EXE "' -ins K8H -dir '" + data +
                                "/' -num 300001 300002 -add -cod k8h " + args + " </dev/null >'" +
                                (root / "screen.txt").string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The data lines of the XYDATA file: x, y and standard deviation.
    const auto check_xys = [&](const Expected_Pattern& e) {
        std::istringstream in(testing::Read_File(work / "k8h_0001.xys"));
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            std::istringstream l(line);
            double x, y, sd;
            if (!(l >> x >> y >> sd)) continue;
            ASSERT_LT(static_cast<std::size_t>(lines), e.x.size());
            const auto k = static_cast<std::size_t>(lines++);
            EXPECT_NEAR(x, e.x[k], 6e-6) << line;
            EXPECT_NEAR(y, e.y[k], 2e-6 * std::fabs(e.y[k]) + 6e-6) << line;
            EXPECT_NEAR(sd, std::sqrt(std::fabs(e.var[k])), 2e-6 * std::sqrt(std::fabs(e.var[k])) + 6e-6) << line;
        }
        // Every point up to the largest tube angle is written.
        EXPECT_GT(lines, 0);
        EXPECT_EQ(lines, static_cast<int>(std::count_if(e.x.begin(), e.x.end(), [&](double x) {
                      return x <= e.keys.at("xmax");
                  })));
    };

    // A relative name: the option reader takes a "-" inside a path for the
    // next option.
    fs::copy_file(k8h_data + "cal_k8h.txt", work / "cal_k8h.txt");
    ASSERT_EQ(program("-cal cal_k8h.txt"), 0) << testing::Read_File(root / "screen.txt");
    expect_same_image(work / "k8h.bin", k8h_data + "expected_cal_k8h.bin");
    check_xys(read_expected("expected_cal_pattern.txt"));
    int rows = 0, cols = 0;
    const std::vector<int> matrix = read_image(work / "calib_k8h.bin", rows, cols);
    ASSERT_EQ(rows, 128);
    ASSERT_EQ(cols, 128);
    ASSERT_EQ(matrix.size(), 128u * 128u);
    // The fixture's efficiency of file cell j of detector d is element
    // (d + 3 j) mod 5 of 0.5, 1, 1.5, 2, 2.5: tube 1 height 1 is 2.5; tube 3
    // has no active cell; tube 4 is stored upside down, so its height 1 is
    // file cell 128, (4 + 384) mod 5 = 3: 2.0, and it is active (its zone
    // covers heights 1..57).
    EXPECT_EQ(matrix[0], 2500);
    EXPECT_EQ(matrix[2 * 128 + 0], 0);
    EXPECT_EQ(matrix[3 * 128 + 0], 2000);
    EXPECT_EQ(matrix[3 * 128 + 57], 0);

    fs::remove(work / "k8h_0001.xys");
    ASSERT_EQ(program("-nor 10000 -per 50 -dex 5 6 100"), 0) << testing::Read_File(root / "screen.txt");
    const std::string screen_text = testing::Read_File(root / "screen.txt");
    EXPECT_NE(screen_text.find(" => Vertical Integration between cells:   33  96\n"), std::string::npos)
        << screen_text;
    check_xys(read_expected("expected_nocal_pattern.txt"));
}

// A K8H calibration with a word that does not read (or reads beyond a
// 32-bit real) among the efficiencies, the angles or the zones is refused
// wherever the word stands: as the third value of an efficiency line it
// would leave two numbers, a detector's closing line, and shift every later
// efficiency by a line. The run names the file, the line and the word,
// writes nothing, and leaves the folder as it was.
TEST_F(Vertical_Cells, ASpoiledCalibrationIsRefusedWithItsLine) {
    for (const char* n : {"300001", "300002"}) fs::copy_file(k8h_data + n, root / "data" / n);
    const std::string good = testing::Read_File(k8h_data + "cal_k8h.txt");
    std::vector<std::string> lines = testing::Lines_Of(good);
    ASSERT_EQ(lines[90], "2.5000 1.5000 0.5000 2.0000 1.0000 2.5000");
    const struct {
        std::size_t line;  // 0-based
        std::string text, word;
    } cases[] = {
        {90, "2.5000 1.5000 1.000O 2.0000 1.0000 2.5000", "1.000O"},
        {90, "2.5000 1.5000 1.0000D0 2.0000 1.0000 2.5000", "1.0000D0"},
        {90, "2.5000 1.5000 abc 2.0000 1.0000 2.5000", "abc"},
        {90, "2.5000 1.5000 nan 2.0000 1.0000 2.5000", "nan"},
        {90, "2.5000 1.5000 1e39 2.0000 1.0000 2.5000", "1e39"},
        {91, "1.5000 0.5000 2.0000 1.0000 2.5000 1.500x", "1.500x"},
        {2, "0.5000 1.0000 1e39 2.0000 2.5000 3.0000", "1e39"},
        {25, "1 128 129 256x", "256x"},
    };
    fs::copy_file(k8h_data + "cal_k8h.txt", work / "cal_k8h.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> spoiled = lines;
        spoiled[c.line] = c.text;
        std::string text;
        for (const std::string& l : spoiled) text += l + "\n";
        testing::Write_File(work / "cal_bad.txt", text);
        std::map<std::string, std::string> before;
        for (const auto& e : fs::directory_iterator(work)) before[e.path().filename().string()] = testing::Read_File(e.path());
        const std::string cmd = "cd '" + work.string() + "' && '" RAWPULL_EXE "' -ins K8H -dir '" + data +
                                "/' -num 300001 300002 -add -cod k8h -cal cal_bad.txt </dev/null >'" +
                                (root / "screen.txt").string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
        const std::string screen_text = testing::Read_File(root / "screen.txt");
        EXPECT_NE(screen_text.find("The calibration file cal_bad.txt cannot be read (line " + std::to_string(c.line + 1) +
                                   ": \"" + c.word + "\"): no file has been written"),
                  std::string::npos)
            << screen_text;
        std::map<std::string, std::string> after;
        for (const auto& e : fs::directory_iterator(work)) after[e.path().filename().string()] = testing::Read_File(e.path());
        before.erase("rawpull.log");
        after.erase("rawpull.log");
        EXPECT_EQ(after, before);
    }
}
#endif

}  // namespace
}  // namespace kestrel::rawpull::test
