// SPDX-License-Identifier: GPL-3.0-or-later
// The conversions of one profile between 2theta, time of flight, d, Q and s
// against numpy's values of the textbook formulas (tests/data/xspace/
// reference.txt, written by tools/apps/tracewell_xspace_reference.py): the
// points in ascending order with the arrays that go with them, the ranges,
// the reflection marks and the excluded regions; the points and regions the
// conversions cannot take.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files/store.hpp"
#include "kestrel/gui/headless.hpp"
#include "shell/conversions.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;
using instrument::Diffraction_Pattern;

struct Reference_Row {
    double x, d, q, s;
};
// Rows by kind and constants, in file order (ascending x).
using Reference = std::map<std::tuple<std::string, double, double>, std::vector<Reference_Row>>;

const Reference& reference() {
    static const Reference r = [] {
        Reference out;
        std::ifstream in(fs::path(TRACEWELL_DATA) / "xspace" / "reference.txt");
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream is(line);
            std::string kind;
            double c1, c2;
            Reference_Row row;
            is >> kind >> c1 >> c2 >> row.x >> row.d >> row.q >> row.s;
            out[{kind, c1, c2}].push_back(row);
        }
        return out;
    }();
    return r;
}

// A profile at the given abscissae with its companion arrays numbered by
// point (so that a reversal shows), one reflection at every abscissa and the
// excluded regions between abscissae 1-2 and 3-4. The arrays are sized
// exactly, so that a read past the last point is caught by the sanitizer.
void make_profile(Diffraction_Pattern& p, Prf_Data& prf, const std::vector<float>& x, float c1,
                  float c2) {
    const int n = static_cast<int>(x.size());
    p = Diffraction_Pattern{};
    p.npts = n;
    p.wavelengths[0] = c1;
    p.wavelengths[1] = c2;
    p.x = x;
    p.y.resize(x.size());
    p.y_calc.resize(x.size());
    p.sigma.resize(x.size());
    p.background.resize(x.size());
    for (int i = 0; i < n; ++i) {
        p.y[i] = 100.0f + i;
        p.y_calc[i] = 200.0f + i;
        p.sigma[i] = 300.0f + i;
        p.background[i] = 400.0f + i;
    }
    p.calc_allocated = p.calc_ready = true;
    Clear_Prf_Data(prf);
    prf.File_Name = "ref.prf";
    prf.N_Reflections = n;
    prf.Position = x;
    prf.N_Excluded = 0;
    if (n >= 4) {
        prf.N_Excluded = 2;
        prf.Excluded_Low[0] = x[0];
        prf.Excluded_High[0] = x[1];
        prf.Excluded_Low[1] = x[2];
        prf.Excluded_High[1] = x[3];
    }
}

bool close_to(double got, double want, double rel = 3e-6) {
    return std::abs(got - want) <= rel * std::max(1e-3, std::abs(want));
}

// The profile after a conversion holds the expected values want[i] of its
// starting points i: reversed or in order, with the intensities, sigmas and
// background moved with their points, the ranges, reflections and regions.
void expect_converted(const Diffraction_Pattern& p, const Prf_Data& prf,
                      const std::vector<double>& want, bool reversed) {
    const int n = static_cast<int>(want.size());
    ASSERT_EQ(p.npts, n);
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < n; ++i) {
        const int from = reversed ? n - 1 - i : i;  // the starting point now at i
        EXPECT_TRUE(close_to(p.x[i], want[from]))
            << "point " << i << ": " << p.x[i] << " vs " << want[from];
        EXPECT_EQ(p.y[i], 100.0f + from);
        EXPECT_EQ(p.y_calc[i], 200.0f + from);
        EXPECT_EQ(p.sigma[i], 300.0f + from);
        EXPECT_EQ(p.background[i], 400.0f + from);
        if (i > 0) {
            EXPECT_LT(p.x[i - 1], p.x[i]) << "ascending at " << i;
        }
        EXPECT_TRUE(close_to(prf.Position[i], want[i])) << "reflection " << i;
        lo = std::min(lo, want[i]);
        hi = std::max(hi, want[i]);
    }
    EXPECT_TRUE(close_to(p.xmin, lo));
    EXPECT_TRUE(close_to(p.xmax, hi));
    EXPECT_EQ(p.ymin, 100.0f);
    EXPECT_EQ(p.ymax, 100.0f + n - 1);
    if (n >= 4) {
        ASSERT_EQ(prf.N_Excluded, 2);
        for (int k = 0; k < 2; ++k) {
            const double a = want[2 * k], b = want[2 * k + 1];
            EXPECT_TRUE(close_to(prf.Excluded_Low[k], std::min(a, b))) << "region " << k;
            EXPECT_TRUE(close_to(prf.Excluded_High[k], std::max(a, b))) << "region " << k;
        }
    }
}

TEST(Conversions, TwoThetaAndTimeOfFlightToDQAndSAsNumpyGivesThem) {
    gui::Gui_Start_Headless("");
    ASSERT_FALSE(reference().empty());
    int groups = 0;
    for (const auto& [key, rows] : reference()) {
        const auto& [kind, c1, c2] = key;
        SCOPED_TRACE(kind + " " + std::to_string(c1) + " " + std::to_string(c2));
        ++groups;
        std::vector<float> x;
        std::vector<double> d, q, s;
        for (const auto& r : rows) {
            x.push_back(static_cast<float>(r.x));
            d.push_back(r.d);
            q.push_back(r.q);
            s.push_back(r.s);
        }
        const bool tof = kind == "tof";
        const auto to_d = tof ? Convert_Tof_To_D : Convert_2Theta_To_D;
        // d falls as 2theta rises, and rises with t.
        const bool reversed_d = !tof;
        Diffraction_Pattern p;
        Prf_Data prf;
        make_profile(p, prf, x, static_cast<float>(c1), static_cast<float>(c2));
        to_d(p, prf);
        expect_converted(p, prf, d, reversed_d);

        make_profile(p, prf, x, static_cast<float>(c1), static_cast<float>(c2));
        to_d(p, prf);
        Convert_D_To_Q(p, prf);
        expect_converted(p, prf, q, !reversed_d);

        make_profile(p, prf, x, static_cast<float>(c1), static_cast<float>(c2));
        to_d(p, prf);
        Convert_D_To_S(p, prf);
        expect_converted(p, prf, s, !reversed_d);

        // And back: d to 2theta or t gives the starting values.
        make_profile(p, prf, x, static_cast<float>(c1), static_cast<float>(c2));
        to_d(p, prf);
        (tof ? Convert_D_To_Tof : Convert_D_To_2Theta)(p, prf);
        std::vector<double> start(x.begin(), x.end());
        expect_converted(p, prf, start, false);
    }
    EXPECT_EQ(groups, 6);
    // Nothing was deleted, so no box.
    for (const auto& l : gui::Headless_Record())
        EXPECT_EQ(l.find("WMessageBox"), std::string::npos) << l;
}

// s, Q and d among themselves: Q = 2 pi s keeps the order, the inverses
// reverse it, and each pair gives back the starting values.
TEST(Conversions, DQAndSAmongThemselves) {
    const std::vector<float> s = {0.05f, 0.2f, 0.5f, 1.25f};
    Diffraction_Pattern p;
    Prf_Data prf;
    // 2 pi = 6.283185307179586.
    std::vector<double> q;
    for (float v : s) q.push_back(6.283185307179586 * v);
    make_profile(p, prf, s, 0, 0);
    Convert_S_To_Q(p, prf);
    expect_converted(p, prf, q, false);
    Convert_Q_To_S(p, prf);
    expect_converted(p, prf, std::vector<double>(s.begin(), s.end()), false);

    std::vector<double> d;  // 1/s
    for (float v : s) d.push_back(1.0 / v);
    make_profile(p, prf, s, 0, 0);
    Convert_S_To_D(p, prf);
    expect_converted(p, prf, d, true);
    Convert_D_To_S(p, prf);
    expect_converted(p, prf, std::vector<double>(s.begin(), s.end()), false);

    const std::vector<float> d_ascending = {0.8f, 2.0f, 5.0f, 20.0f};
    std::vector<double> q_of_d;
    for (float v : d_ascending) q_of_d.push_back(6.283185307179586 / v);
    make_profile(p, prf, d_ascending, 0, 0);
    Convert_D_To_Q(p, prf);
    expect_converted(p, prf, q_of_d, true);
    Convert_Q_To_D(p, prf);
    expect_converted(p, prf, std::vector<double>(d_ascending.begin(), d_ascending.end()), false);
}

// A time-of-flight bank with dtt1 = 7000 and dtt2 = 3: the quadratic term
// moves d by a t = 3 t / 7000^2 (8e-4 at t = 13000), far above the linear
// cut-off. numpy.roots([3, 7000, -t]) gives 1.8556670713087682 (t = 13000)
// and 4.27787135001972 (t = 30000); t / dtt1 alone would be 1.85714 and
// 4.28571.
TEST(Conversions, ASmallDtt2BesideALargeDtt1StillCounts) {
    Diffraction_Pattern p;
    Prf_Data prf;
    make_profile(p, prf, {13000.0f, 30000.0f}, 7000.0f, 3.0f);
    Convert_Tof_To_D(p, prf);
    ASSERT_EQ(p.npts, 2);
    EXPECT_TRUE(close_to(p.x[0], 1.8556670713087682)) << p.x[0];
    EXPECT_TRUE(close_to(p.x[1], 4.27787135001972)) << p.x[1];
}

TEST(Conversions, EmptyProfileKeepsItsArraysAndGetsTheEmptyRanges) {
    Diffraction_Pattern p;
    Prf_Data prf;
    make_profile(p, prf, {}, 1.5406f, 0);
    for (auto c : {Convert_2Theta_To_D, Convert_D_To_S, Convert_Tof_To_D, Convert_D_To_2Theta}) {
        c(p, prf);
        EXPECT_EQ(p.npts, 0);
        EXPECT_EQ(p.xmin, 3.4028235E+38f);
        EXPECT_EQ(p.xmax, -3.4028235E+38f);
        EXPECT_EQ(p.ymin, 3.4028235E+38f);
        EXPECT_EQ(p.ymax, -3.4028235E+38f);
    }
}

// A point at 2theta <= 0 takes the d of the point after it; the last point,
// which has none, that of the nearest point before it (never a value past
// the end of the array); a profile with no positive 2theta gets
// d = 0 everywhere, never a value from outside it.
TEST(Conversions, TwoThetaAtOrBelowZeroTakesItsNeighboursD) {
    gui::Gui_Start_Headless("");
    const float lambda = 1.5406f;
    // d = lambda / (2 sin(theta)): 10 deg 8.8333..., 20 deg 4.43598...
    const double d10 = lambda / (2 * std::sin(5.0 * M_PI / 180)),
                 d20 = lambda / (2 * std::sin(10.0 * M_PI / 180));
    Diffraction_Pattern p;
    Prf_Data prf;
    make_profile(p, prf, {0.0f, 0.0f, 10.0f, 20.0f}, lambda, 0);
    prf.N_Excluded = 0;
    Convert_2Theta_To_D(p, prf);
    // Reversed: d20, d10, d10, d10 (the last three equal).
    EXPECT_TRUE(close_to(p.x[0], d20));
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(close_to(p.x[i], d10)) << i;

    make_profile(p, prf, {10.0f, 20.0f, 0.0f}, lambda, 0);
    Convert_2Theta_To_D(p, prf);
    EXPECT_TRUE(close_to(p.x[0], d20)) << p.x[0];
    EXPECT_TRUE(close_to(p.x[1], d20)) << p.x[1];
    EXPECT_TRUE(close_to(p.x[2], d10));
    EXPECT_TRUE(close_to(p.xmin, d20));

    make_profile(p, prf, {-2.0f, 0.0f}, lambda, 0);
    Convert_2Theta_To_D(p, prf);
    EXPECT_EQ(p.x[0], 0.0f);
    EXPECT_EQ(p.x[1], 0.0f);
}

// Time-of-flight points that have no d (t <= 0, or beyond the largest time
// the quadratic reaches when dtt2 < 0) are given their neighbour's d as a
// 2theta <= 0 is, never a NaN; a reflection there goes to the d of that
// largest time; a region with such a limit is reported and deleted.
TEST(Conversions, TimeOfFlightWithoutARootNeverGivesNan) {
    gui::Gui_Start_Headless("");
    // dtt1 = 1000, dtt2 = -5: t = 1000 d - 5 d^2 is largest, 50000, at
    // d = 100. d(1500) = 1.51142198204, d(5000) = 5.13167019495
    // (reference.txt); t = 60000 has no real root.
    const double d1500 = 1.51142198204, d5000 = 5.13167019495;
    Diffraction_Pattern p;
    Prf_Data prf;
    make_profile(p, prf, {0.0f, 1500.0f, 5000.0f, 60000.0f}, 1000.0f, -5.0f);
    prf.N_Excluded = 3;
    prf.Excluded_Low[0] = -10.0f;
    prf.Excluded_High[0] = 100.0f;
    prf.Excluded_Low[1] = 1500.0f;
    prf.Excluded_High[1] = 5000.0f;
    prf.Excluded_Low[2] = 5000.0f;
    prf.Excluded_High[2] = 60000.0f;
    Convert_Tof_To_D(p, prf);
    const double want[] = {d1500, d1500, d5000, d5000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(std::isnan(p.x[i])) << i;
        EXPECT_TRUE(close_to(p.x[i], want[i])) << i << ": " << p.x[i];
    }
    EXPECT_TRUE(close_to(p.xmax, d5000));
    EXPECT_TRUE(close_to(prf.Position[3], 100.0)) << prf.Position[3];
    ASSERT_EQ(prf.N_Excluded, 1);
    EXPECT_TRUE(close_to(prf.Excluded_Low[0], d1500));
    EXPECT_TRUE(close_to(prf.Excluded_High[0], d5000));
    int boxes = 0;
    for (const auto& l : gui::Headless_Record())
        boxes += l.find("\"call\":\"WMessageBox\"") != std::string::npos;
    EXPECT_EQ(boxes, 2);
}

// Regions [-1, 5], [10, 20], [0, 30] of a 2theta profile: region 3, then
// region 1 is reported and deleted; [10, 20] remains, converted and swapped.
TEST(Conversions, ExcludedRegionsWithALimitAtOrBelowZeroAreReportedAndDeleted) {
    gui::Gui_Start_Headless("");
    Diffraction_Pattern p;
    Prf_Data prf;
    make_profile(p, prf, {5.0f, 15.0f, 25.0f}, 1.5406f, 0);
    prf.File_Name = "pbso4.prf";
    prf.N_Excluded = 3;
    const float lows[] = {-1, 10, 0}, highs[] = {5, 20, 30};
    for (int k = 0; k < 3; ++k) {
        prf.Excluded_Low[k] = lows[k];
        prf.Excluded_High[k] = highs[k];
    }
    Convert_2Theta_To_D(p, prf);
    ASSERT_EQ(prf.N_Excluded, 1);
    // d(20) = 4.43598073676, d(10) = 1.5406 / (2 sin 5 deg) = 8.83826...
    EXPECT_TRUE(close_to(prf.Excluded_Low[0], 4.43598073676));
    EXPECT_TRUE(close_to(prf.Excluded_High[0], 1.5406 / (2 * std::sin(5.0 * M_PI / 180))));
    std::vector<std::string> boxes;
    for (const auto& l : gui::Headless_Record())
        if (l.find("\"call\":\"WMessageBox\"") != std::string::npos) boxes.push_back(l);
    ASSERT_EQ(boxes.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const std::string number = i == 0 ? "  3" : "  1";
        EXPECT_NE(boxes[i].find("\"text\":\"The excluded region No. " + number +
                                " of\\rpbso4.prf contains an invalid value.\\rThis excluded region "
                                "will be deleted\""),
                  std::string::npos)
            << boxes[i];
    }
}

TEST(Conversions, DBelowHalfTheWavelengthIsAtTheBackscatteringLimit) {
    Diffraction_Pattern p;
    Prf_Data prf;
    make_profile(p, prf, {0.5f, 1.0f}, 1.5406f, 0);
    Convert_D_To_2Theta(p, prf);
    // lambda / (2 d) = 1.54 > 1 for d = 0.5: asin answers 90, 2theta 180;
    // d = 1: 2 asin(0.7703) = 100.7534 degrees.
    EXPECT_FLOAT_EQ(p.x[1], 180.0f);
    EXPECT_TRUE(close_to(p.x[0], 2 * std::asin(0.7703) * 180 / M_PI));
}

TEST(Conversions, TimeOfFlightWithDtt2TakenAsZeroDividesByDtt1AndBack) {
    Diffraction_Pattern p;
    Prf_Data prf;
    const std::vector<float> t = {1234.5f, 8000.0f, 20001.0f, 77777.0f};
    for (float dtt2 : {0.0f, 1.0e-6f, -1.0e-6f}) {
        make_profile(p, prf, t, 7000.0f, dtt2);
        Convert_Tof_To_D(p, prf);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(close_to(p.x[i], t[i] / 7000.0)) << dtt2;
        p.wavelengths[1] = 0.0f;
        Convert_D_To_Tof(p, prf);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(close_to(p.x[i], t[i])) << dtt2;
    }
}

}  // namespace
}  // namespace kestrel::tracewell
