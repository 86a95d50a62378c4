// SPDX-License-Identifier: GPL-3.0-or-later
// Propseek's reader and search on satellites computed independently (cctbx
// and numpy, tools/apps/propseek_satellites.py), its index limits on an
// oblique cell, and the messages of malformed inputs.
#include <gtest/gtest.h>
#include <unistd.h>  // for getpid

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>
#include <algorithm>
#include <sstream>
#include <string>

#include "kestrel/core/units.hpp"
#include "propseek.hpp"

namespace fs = std::filesystem;
using namespace kestrel;
using propseek::Propseek_State;

namespace {

const std::string data_dir = PROPSEEK_TEST_DATA;

std::string read_text(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// One run of the reader (and the search) with the screen and the listing on
// files of a scratch directory.
struct Propseek_Run {
    fs::path dir;
    Propseek_State st;
    bool error = false;
    std::string screen, listing;

    explicit Propseek_Run(const std::string& input, bool search = true, const std::string& text = "") {
        dir = fs::temp_directory_path() / ("propseek_tests_" + std::to_string(::getpid()) +
                                           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        st.input_name = input;
        if (!text.empty()) {
            st.input_name = (dir / "input.sat").string();
            std::ofstream(st.input_name) << text;
        }
        st.screen_unit = 91;
        st.listing_unit = 92;
        core::unit_open(91, (dir / "screen.txt").string(), core::Open_Status::Replace, core::Open_Action::Write);
        core::unit_open(92, (dir / "listing.txt").string(), core::Open_Status::Replace, core::Open_Action::Write);
        error = propseek::Read_Satellite_Input(st);
        if (!error && search) propseek::Search_Kvectors(st);
        core::unit_close(91);
        core::unit_close(92);
        screen = read_text(dir / "screen.txt");
        listing = read_text(dir / "listing.txt");
        fs::remove_all(dir);
    }
};

// The distance of k to the nearest of t, -t and their shifts by integer
// vectors, component by component (the largest).
double equivalent_distance(const std::array<float, 3>& k, const std::array<double, 3>& t) {
    double best = 1e9;
    for (int sign : {1, -1}) {
        double worst = 0;
        for (int a = 0; a < 3; ++a) {
            const double d = k[a] - sign * t[a];
            worst = std::max(worst, std::fabs(d - std::round(d)));
        }
        best = std::min(best, worst);
    }
    return best;
}

}  // namespace

// Slot 1 holds the true k (or -k, or k + G) within one grid step.
TEST(PropseekSearch, RecoversKnownVectorsFromIndependentSatellites) {
    struct Case {
        const char* file;
        std::array<double, 3> k;  // the vector the fixture was built from
        double step;              // the grid step along x and z (K_RANGE / K_DIV)
    } cases[] = {
        {"k_half.sat", {0.5, 0.0, 0.5}, 0.05},
        {"k_incommensurate.sat", {0.1234, 0.0, 0.3}, 0.01},
        {"k_half_beta120.sat", {0.5, 0.0, 0.5}, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Propseek_Run r(data_dir + "/" + c.file);
        ASSERT_FALSE(r.error) << r.screen;
        ASSERT_FALSE(r.st.best.empty());
        EXPECT_LE(equivalent_distance(r.st.best[0].k, c.k), c.step) << r.st.best[0].k[0] << " " << r.st.best[0].k[2];
        EXPECT_LE(r.st.best[0].R, r.st.settings.R_exp);
        EXPECT_NE(r.listing.find(" => List of the best 10 solutions for"), std::string::npos);
    }
}

// The reciprocal metric of (10, 7, 6, 90, 120, 90): by hand, g11 = 1/(a sin
// beta)^2 = 1/75, g22 = 1/b^2 = 1/49, g33 = 1/(c sin beta)^2 = 1/27, g13 =
// -cos(beta)/(a c sin^2 beta) = 0.5/45, the same as cctbx
// uctbx.unit_cell((10,7,6,90,120,90)).reciprocal_metrical_matrix().
// The top satellite (5.5, 0, -1.5) + -(0.5, 0, 0.5) needs |h| >= 5
// (fixture header, found by brute force over every parent); the old limit
// trunc(S_max a sin(beta)) = trunc(0.550757 * 10 * 0.8660) = 4 misses it.
TEST(PropseekSearch, ObliqueCellIndexLimitsReachEveryParent) {
    Propseek_Run r(data_dir + "/k_half_beta120.sat");
    ASSERT_FALSE(r.error) << r.screen;
    const std::array<double, 6> g{1.0 / 75, 1.0 / 49, 1.0 / 27, 0.0, 0.5 / 45, 0.0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(r.st.g[i], g[i], 1e-6) << i;

    const std::string header = read_text(data_dir + "/k_half_beta120.sat");
    const std::string marker = "|h| within its error: ";
    const std::size_t at = header.find(marker);
    ASSERT_NE(at, std::string::npos);
    const int needed = std::stoi(header.substr(at + marker.size()));
    EXPECT_EQ(needed, 5);
    EXPECT_GE(r.st.H_max, needed);
    // ceil((S_max + E + |k|max) a): S_max = 0.550757, |k|max = |(0.5, 0.5, 0.5)|
    // = sqrt(0.25 (g11 + g22 + g33 + 2 g13)) = 0.1755, so ceil(7.26..) = 8.
    EXPECT_EQ(r.st.H_max, 8);

    // The top satellite is indexed, by a parent beyond the old limit.
    const int top = r.st.satellites.N - 1;
    const auto& snap = r.st.snapshot;
    ASSERT_GT(snap.matches.count[top], 0);
    int largest_h = 0;
    for (int q = 0; q < snap.matches.count[top]; ++q)
        largest_h = std::max(largest_h, std::abs(r.st.parents[snap.matches.list[top][q]][0]));
    EXPECT_GE(largest_h, 5);
    EXPECT_NE(r.listing.find(" => Calculated H,K,L(MAX) =  8"), std::string::npos) << r.listing;
}

// Conversions of a decreasing 2theta list, by hand: theta = 10 degrees,
// lambda = 1.5406: D* = 2 sin(10)/1.5406 = 2 * 0.1736482 / 1.5406 = 0.2254293;
// E = t (pi/180) cos(10) / lambda = 0.1 * 0.01745329 * 0.9848078 / 1.5406 =
// 1.115678e-3. The expected R = 100 sum E/D*.
TEST(PropseekInput, TwoThetaListIsReorderedAndConverted) {
    Propseek_Run r("", false,
          "cell 5 5 5 90 90 90\nCWTOL 1.5406 0.1\nSPGR i4/mmm\n2THETA_LIST 2\n 30.0\n 20.0\n");
    ASSERT_FALSE(r.error) << r.screen;
    const auto& sat = r.st.satellites;
    ASSERT_EQ(sat.N, 2);
    EXPECT_FLOAT_EQ(sat.P[0], 20.0f);
    EXPECT_NEAR(sat.Dstar[0], 0.2254293, 2e-7);
    EXPECT_NEAR(sat.E[0], 1.115678e-3, 2e-9);
    EXPECT_EQ(r.st.settings.lattice, 4);
    double rexp = 0;
    for (int i = 0; i < 2; ++i) rexp += 100.0 * sat.E[i] / sat.Dstar[i];
    EXPECT_NEAR(r.st.settings.R_exp, rexp, 1e-5);
    // Time of flight, by hand: dtt1 = 10000, tolerance 20 (TOFTOL without a
    // second value); the increasing TOF list is reversed so that D* grows:
    // D* = 10000/25000 = 0.4, E = 10000 * 20 / 25000^2 = 3.2e-4.
    Propseek_Run t("", false, "CELL 5 5 5 90 90 90\nTOFTOL 10000\nTOF_LIST 2\n 20000\n 25000\n");
    ASSERT_FALSE(t.error) << t.screen;
    EXPECT_FLOAT_EQ(t.st.settings.tolerance, 20.0f);
    EXPECT_FLOAT_EQ(t.st.satellites.P[0], 25000.0f);
    EXPECT_NEAR(t.st.satellites.Dstar[0], 0.4, 1e-7);
    EXPECT_NEAR(t.st.satellites.E[0], 3.2e-4, 1e-10);
    EXPECT_NE(t.listing.find(" => TOF tolerance (micro-seconds):     20.0000"), std::string::npos);
    // A CWTOL line with the wavelength only gives 0.3 degrees.
    Propseek_Run d("", false, "CELL 5 5 5 90 90 90\nCWTOL 1.5406\nD*_LIST 1\n0.3\n");
    EXPECT_FLOAT_EQ(d.st.settings.tolerance, 0.3f);
}

// Every malformed input: its message, the line it names, the error return.
TEST(PropseekInput, MalformedInputsNameTheirLine) {
    const std::string cell = "CELL 5 5 5 90 90 90\n";
    struct Case {
        std::string text;
        std::string message;
        int line;  // 0: no line named
    } cases[] = {
        {"CELL 5 5 five 90 90 90\nD*_LIST 1\n0.2\n", " => Error reading the cell parameters", 1},
        {cell + "HARMONIC two\nD*_LIST 1\n0.2\n", " => Error reading the HARMONIC value", 2},
        {cell + "Q_LIST many\n", " => Error reading the number of observation in Q_LIST", 2},
        {cell + "D*_LIST 81\n", " => The number of observations in D*_LIST must lie between 1 and 80", 2},
        {cell + "D*_LIST 0\n", " => The number of observations in D*_LIST must lie between 1 and 80", 2},
        {cell + "D*_LIST 3\n0.2\n0.3\n", " => D*_LIST announces 3 observations but only 2 lines follow", 2},
        {cell + "D_LIST 2\n 4.0\n x3.0\n", " => Error reading the position of observation 2 of D_LIST", 4},
        // A word after the value: the line is no line of one value 1.0.
        {cell + "D*_LIST 2\n0.2\n1   2   x   4.0   5.\n",
         " => Error reading the position of observation 2 of D*_LIST", 4},
        {cell + "D*_LIST 2\n0.2 nan\n0.3\n", " => Error reading the position of observation 1 of D*_LIST", 3},
        // A typo for 50: 5001^3 = 1.25e11 points, about ten hours of search.
        {cell + "K_RANGE 0 0.5 0 0.5 0 0.5\nK_DIV 5000 5000 5000\nD*_LIST 1\n0.2\n",
         " => K_DIV gives 1.25e+11 k-vectors to search (5001 x 5001 x 5001), more than the 1000000000 "
         "searched at most: give fewer divisions",
         3},
        // An axis of no width counts once: 1001 x 1 x 1000001 = 1.0e9 + ... is beyond too.
        {cell + "K_RANGE 0 0.5 0 0 0 0.5\nK_DIV 1000 7 1000000\nD*_LIST 1\n0.2\n",
         " => K_DIV gives 1e+09 k-vectors to search (1001 x 1 x 1000001), more than the 1000000000 "
         "searched at most: give fewer divisions",
         3},
        {cell + "K_RANGE 0 1 0 1 0\nD*_LIST 1\n0.2\n", " => Error reading the k-vectors range values", 2},
        {cell + "K_RANGE 0 1 0 inf 0 1\nD*_LIST 1\n0.2\n", " => Error reading the k-vectors range values", 2},
        {cell + "K_DIV 10 ten 10\nD*_LIST 1\n0.2\n", " => Error reading number of divisions of k-vector ranges", 2},
        {cell + "K_DIV 10 0 10\nD*_LIST 1\n0.2\n",
         " => The number of divisions of a k range of non-zero width must lie between 1 and 1000000", 2},
        {cell + "CWTOL lambda\nD*_LIST 1\n0.2\n", " => Error reading the wavelength in CWTOL", 2},
        {cell + "TOFTOL -5\nD*_LIST 1\n0.2\n", " => dtt1 must be positive", 2},
        {cell + "NSOL 7000\nD*_LIST 1\n0.2\n", " => The number of solutions (NSOL) must lie between 0 and 6000", 2},
        // D* = 2 is beyond 2/lambda for lambda = 1.5406: no 2theta.
        {cell + "CWTOL 1.5406 0.1\nD*_LIST 2\n0.2\n2.0\n",
         " => Observation 2 of D*_LIST gives no valid D* with the wavelength, dtt1 and tolerance in force", 5},
        // A TOF list before any TOFTOL line: dtt1 = 0 gives D* = 0.
        {cell + "TOF_LIST 1\n5000\n",
         " => Observation 1 of TOF_LIST gives no valid D* with the wavelength, dtt1 and tolerance in force", 3},
        // Cells of no volume: alpha + beta < gamma; three angles of 0.1 degree
        // (V = abc sqrt(1 - 3 cos^2 + 2 cos^3) = 2.6e-6 abc, zero in single
        // precision); angles summing to 360; an angle of 180; a negative or a
        // zero length; V/abc = sin(0.3 deg) = 0.0052, below the 0.01 the
        // single-precision metric needs.
        {"CELL 5 5 5 60 60 150\nD*_LIST 1\n0.2\n", " => The CELL parameters span no cell of positive volume", 1},
        {"TITLE flat\nCELL 1 1 1 0.1 0.1 0.1\nD*_LIST 1\n0.2\n",
         " => The CELL parameters span no cell of positive volume", 2},
        {"CELL 5 5 5 120 120 120\nD*_LIST 1\n0.2\n", " => The CELL parameters span no cell of positive volume", 1},
        {"CELL 5 5 5 90 180 90\nD*_LIST 1\n0.2\n", " => The CELL parameters span no cell of positive volume", 1},
        {"CELL -5 5 5 90 90 90\nD*_LIST 1\n0.2\n", " => The CELL parameters span no cell of positive volume", 1},
        {"CELL 5 0 5 90 90 90\nD*_LIST 1\n0.2\n", " => The CELL parameters span no cell of positive volume", 1},
        {"CELL 5 5 5 90 90 0.3\nD*_LIST 1\n0.2\n", " => The CELL parameters span no cell of positive volume", 1},
        {"D*_LIST 1\n0.2\n", " => No unit cell parameters have been provided!", 0},
        {cell + "TITLE no list\n", " => No list of satellite peak positions has been provided!", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Propseek_Run r("", false, c.text);
        EXPECT_TRUE(r.error);
        std::string expected = c.message + "\n";
        if (c.line > 0) expected += " => File: " + r.st.input_name + ", line: " + std::to_string(c.line) + "\n";
        EXPECT_EQ(r.screen, expected);
        EXPECT_EQ(r.listing, "");
    }
    Propseek_Run missing("/nonexistent/x.sat", false);
    EXPECT_TRUE(missing.error);
    EXPECT_EQ(missing.screen, " => Warning! ... File: /nonexistent/x.sat, not found! \n");
}

// A large cell fills the 50000 candidates: generation stops there with a
// warning on the screen and in the listing, and the search still ends.
TEST(PropseekSearch, ParentCapacityStopsWithAWarning) {
    Propseek_Run r("", true,
          "CELL 40 40 40 90 90 90\nK_COMMENSURATE\nD*_LIST 2\n0.5\n0.6\n");
    ASSERT_FALSE(r.error) << r.screen;
    EXPECT_TRUE(r.st.parents_truncated);
    EXPECT_EQ(r.st.parents.size(), 50000u);
    const std::string warning = " => Warning! The parent reflections stop at the limit of 50000";
    EXPECT_NE(r.screen.find(warning), std::string::npos);
    EXPECT_NE(r.listing.find(warning), std::string::npos);
}

namespace {

// A grid vector as tenths: true when k = t / 10 on every axis.
bool is_tenths(const std::array<float, 3>& k, const std::array<int, 3>& t) {
    for (int a = 0; a < 3; ++a)
        if (std::fabs(k[a] * 10.0f - static_cast<float>(t[a])) > 1e-4f) return false;
    return true;
}

}  // namespace

// Satellites |H - k| of k = (0.1, 0.3, 0.2) in a hexagonal cell (a 5, c 8),
// by hand: |H - k|^2 = 4/(3 a^2) (x^2 + x y + y^2) + z^2/c^2 with (x, y, z)
// = H - k, for H = 000, 100, 010, 001, 110, 101, 011, 111, -100, 0-11, each
// rounded to 6 decimals and moved by 0.6e-4 to 1.5e-4 (well inside the error
// 5.6e-4 of CWTOL 1.5406 0.05). The 24 images of k under 6/mmm (generated by
// (x, y) -> (-y, x + y), (x, y) -> (y, x) and z -> -z, reduced into 0..1)
// leave the set of |H - k| unchanged, so they share one R exactly; in single
// precision they differ by rounding (about 3e-5 here). The grid (tenths over
// 0..1) visits all 24, and the grid's tie rule (a candidate at least as good
// as the best becomes the best) leaves them in reverse visiting order.
TEST(PropseekSearch, EquivalentVectorsOfOneRFollowTheGridTieRule) {
    Propseek_Run r("", true,
                   "CELL 5 5 8 90 90 120\nCWTOL 1.5406 0.05\nNSOL 30\nK_RANGE 0 1 0 1 0 1\nK_DIV 10 10 10\n"
                   "D*_LIST 10\n0.087059\n0.130048\n0.153637\n0.181365\n0.185090\n0.208676\n0.296003\n"
                   "0.321735\n0.328084\n0.335956\n");
    ASSERT_FALSE(r.error) << r.screen;
    // The images in tenths, from the generators.
    std::set<std::array<int, 3>> images{{1, 3, 2}};
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& t : std::set<std::array<int, 3>>(images))
            for (const std::array<int, 3>& u : {std::array<int, 3>{-t[1], t[0] + t[1], t[2]},
                                                std::array<int, 3>{t[1], t[0], t[2]},
                                                std::array<int, 3>{t[0], t[1], -t[2]}}) {
                std::array<int, 3> w{};
                for (int a = 0; a < 3; ++a) w[a] = ((u[a] % 10) + 10) % 10;
                grown = images.insert(w).second || grown;
            }
    }
    ASSERT_EQ(images.size(), 24u);  // no component 0, so no image twice in 0..1
    // Visiting order is lexicographic (x outermost), so the list runs backwards.
    const std::vector<std::array<int, 3>> want(images.rbegin(), images.rend());
    ASSERT_GE(r.st.best.size(), 25u);
    for (std::size_t q = 0; q < want.size(); ++q) {
        EXPECT_TRUE(is_tenths(r.st.best[q].k, want[q]))
            << "slot " << q + 1 << ": " << r.st.best[q].k[0] << " " << r.st.best[q].k[1] << " " << r.st.best[q].k[2];
        EXPECT_NEAR(r.st.best[q].R, r.st.best[0].R, 1e-4f) << "slot " << q + 1;
    }
    EXPECT_EQ(r.st.best[24].R, 30.0f);  // nothing else explains the satellites
}

// Satellites of the M point k = (0.5, 0, 0) of the same hexagonal cell (H =
// 000, 100, 010, 110, 001, 101, 011, 1-10, 200, 002; 7 distinct |H - k|, moved
// as above). Its images (0, 0.5, 0) and (0.5, 0.5, 0) tie with it exactly.
// Special pass (table numbers 2, 3, 5, in that order; a new best must be
// strictly better): 2 stays the best, 3 and 5 follow; the probable special
// vector is the last of equal R, number 5. Grid (halves over 0..1 in x and y,
// z = 0) visits (0, .5), (.5, 0), (.5, .5), (.5, 1), (1, .5): each becomes the
// best; the first three are table vectors already listed, which move to the
// top instead of being listed twice. By hand the list ends as (1, .5, 0),
// (.5, 1, 0), (.5, .5, 0), (.5, 0, 0), (0, .5, 0).
TEST(PropseekSearch, AVectorFoundByBothPassesIsListedOnce) {
    Propseek_Run r("", true,
                   "CELL 5 5 8 90 90 120\nCWTOL 1.5406 0.05\nNSOL 10\nK_RANGE 0 1 0 1 0 0\nK_DIV 2 2 1\n"
                   "D*_LIST 7\n0.115590\n0.170091\n0.200150\n0.235740\n0.275469\n0.305375\n0.346510\n");
    ASSERT_FALSE(r.error) << r.screen;
    const std::array<int, 3> want[] = {{10, 5, 0}, {5, 10, 0}, {5, 5, 0}, {5, 0, 0}, {0, 5, 0}};
    for (std::size_t q = 0; q < 5; ++q)
        EXPECT_TRUE(is_tenths(r.st.best[q].k, want[q]))
            << "slot " << q + 1 << ": " << r.st.best[q].k[0] << " " << r.st.best[q].k[1] << " " << r.st.best[q].k[2];
    for (std::size_t q = 5; q < r.st.best.size(); ++q) EXPECT_EQ(r.st.best[q].R, 30.0f) << "slot " << q + 1;
    EXPECT_EQ(r.st.best_special, 5);
    // The listing's list of the best holds five rows.
    const std::size_t head = r.listing.find("       Kx          Ky          Kz         R-factor ");
    ASSERT_NE(head, std::string::npos);
    const std::size_t end = r.listing.find("\n\n", head);
    const std::string rows = r.listing.substr(head, end - head);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 5) << rows;
}
