// SPDX-License-Identifier: GPL-3.0-or-later
// The background at the points of a pattern and its derivatives, for every
// background kind, against numpy (values by numpy.interp, chebval and the
// closed forms; derivatives by central differences):
// tools/engine/point_background_reference.py. Then the cases the fixture
// does not show: the flags by kind, a pattern without refined coefficients,
// the cursor's independence of where a chunk of points starts, and the
// file background's derivatives against a plain finite difference of
// Point_Background itself at the last point.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/profile/point_background.hpp"

using namespace kestrel::engine;

namespace {

struct Fixture_Case {
    std::string name;
    Pattern_Control pat;
    Pattern_Params par;
    std::vector<float> txv, bk;
    bool equal = true;
    struct Point {
        int i;
        float x;
        double value;
        std::vector<double> d;
    };
    std::vector<Point> points;
};

std::vector<float> read_floats(const std::string& rest) {
    std::istringstream s(rest);
    std::vector<float> v;
    float f;
    while (s >> f) v.push_back(f);
    return v;
}

std::vector<Fixture_Case> read_fixture() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/point_background_reference.txt");
    std::vector<Fixture_Case> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp), rest = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "case") {
            Fixture_Case c;
            std::istringstream s(rest);
            int nba = 0, equal = 0, npts = 0, npos = 0;
            Pattern_Control& p = c.pat;
            s >> c.name >> nba >> p.Uni >> p.Thmin >> p.Step >> p.Thmax >> p.Bkpos >> p.Lambda1 >> p.Dtt1_Total >>
                equal >> npts >> npos;
            p.Nba = std::abs(nba);
            p.Nba_Sign = nba < 0 ? -1 : 1;
            p.NPTS = npts;
            p.Bkg_Refined = nba >= 2 ? 1 : 0;
            c.equal = equal != 0;
            // Slot 14 + j is parameter j + 1: deriv[j] is the derivative by slot 14 + j.
            for (int j = 0; j < 24; ++j) c.par.Glb_Number[13 + j] = j + 1;
            cases.push_back(std::move(c));
        } else if (key == "slots") {
            const std::vector<float> v = read_floats(rest);
            for (std::size_t j = 0; j < v.size(); ++j) cases.back().par.Glb_Value[13 + j] = v[j];
        } else if (key == "pos") {
            const std::vector<float> v = read_floats(rest);
            for (std::size_t j = 0; j < v.size(); ++j) cases.back().pat.Bkg_Position[j] = v[j];
        } else if (key == "txv") {
            cases.back().txv = read_floats(rest);
        } else if (key == "bk") {
            cases.back().bk = read_floats(rest);
        } else if (key == "pt") {
            std::istringstream s(rest);
            Fixture_Case::Point pt;
            s >> pt.i >> pt.x >> pt.value;
            pt.d.resize(24);
            for (double& d : pt.d) s >> d;
            cases.back().points.push_back(pt);
        }
    }
    return cases;
}

Background_Points view(const Fixture_Case& c) {
    return Background_Points{c.pat, c.par, c.txv, c.bk, static_cast<int>(c.txv.size()), c.equal};
}

}  // namespace

TEST(Point_Background, EveryKindAgreesWithNumpy) {
    const std::vector<Fixture_Case> cases = read_fixture();
    ASSERT_EQ(cases.size(), 13u);
    for (const Fixture_Case& c : cases) {
        const Background_Points pts = view(c);
        const Background_Flags flags = Background_Kind_Flags(c.pat);
        EXPECT_TRUE(flags.Refined || flags.File) << c.name;
        Background_Cursor cursor;
        for (const auto& pt : c.points) {
            const float v = flags.File ? Point_Background(pts, pt.i) : Background_Value(c.pat, c.par, pt.x);
            EXPECT_NEAR(v, pt.value, 2e-5 * std::max(1.0, std::fabs(pt.value))) << c.name << " point " << pt.i;
            std::vector<float> d(30, 0.0f);
            Background_Derivatives(pts, flags, cursor, pt.i, d);
            for (int j = 0; j < 24; ++j)
                EXPECT_NEAR(d[j], pt.d[j], 2e-4 * std::max(1.0, std::fabs(pt.d[j])))
                    << c.name << " point " << pt.i << " slot " << 14 + j;
            for (int j = 24; j < 30; ++j) EXPECT_EQ(d[j], 0.0f) << c.name;
        }
    }
}

TEST(Point_Background, FlagsByKind) {
    struct Case {
        int nba, sign, refined_points;
        Background_Flags expected;
    };
    const Case cases[] = {
        {0, 1, 0, {true, false, false}},    // polynomial
        {1, -1, 0, {true, false, false}},   // polynomial with Debye-like terms
        {3, -1, 0, {true, false, false}},   // 12-term polynomial
        {4, -1, 0, {true, false, false}},   // cosine series
        {5, -1, 0, {true, false, false}},   // Chebyshev series
        {2, -1, 0, {false, false, false}},  // Revavuz filtering
        {1, 1, 0, {false, false, true}},    // background file
        {12, 1, 0, {false, false, false}},  // fixed background points
        {12, 1, 1, {true, true, false}},    // refined background points
        {7, -1, 1, {true, true, false}},
    };
    for (const Case& c : cases) {
        Pattern_Control p;
        p.Nba = c.nba, p.Nba_Sign = c.sign, p.Bkg_Refined = c.refined_points;
        EXPECT_EQ(Background_Kind_Flags(p), c.expected) << c.nba * c.sign << " " << c.refined_points;
    }
}

TEST(Background_Derivatives, NothingWithoutRefinedCoefficients) {
    std::vector<Fixture_Case> cases = read_fixture();
    for (Fixture_Case& c : cases) {
        for (int j = 0; j < 24; ++j) c.par.Glb_Number[13 + j] = 0;
        // A number beyond the derivative vector is not written either.
        c.par.Glb_Number[13] = 1000;
        const Background_Points pts = view(c);
        Background_Cursor cursor;
        std::vector<float> d(30, 0.0f);
        for (const auto& pt : c.points) Background_Derivatives(pts, Background_Kind_Flags(c.pat), cursor, pt.i, d);
        for (float v : d) EXPECT_EQ(v, 0.0f) << c.name;
    }
}

// The weights of the background points at a point do not depend on where
// the cursor was left: a chunk of points started with a fresh cursor, or
// with one left by a later chunk, gives the same derivatives as one pass.
TEST(Background_Derivatives, PointsCursorGivesTheSameWeightsFromAnyStart) {
    std::vector<Fixture_Case> cases = read_fixture();
    const Fixture_Case* c = nullptr;
    for (const Fixture_Case& k : cases)
        if (k.name == "points") c = &k;
    ASSERT_NE(c, nullptr);
    const Background_Points pts = view(*c);
    const Background_Flags flags = Background_Kind_Flags(c->pat);
    const int n = static_cast<int>(c->txv.size());
    std::vector<std::vector<float>> one_pass(n + 1, std::vector<float>(30, 0.0f));
    Background_Cursor cursor;
    for (int i = 1; i <= n; ++i) Background_Derivatives(pts, flags, cursor, i, one_pass[i]);
    for (int start : {1, 17, 29, 40}) {
        Background_Cursor late{9, n};  // left by a pass over the end of the pattern
        for (int i = start; i <= n; ++i) {
            std::vector<float> d(30, 0.0f);
            Background_Derivatives(pts, flags, late, i, d);
            EXPECT_EQ(d, one_pass[i]) << "chunk from " << start << " point " << i;
        }
    }
    // The weights of one point sum to 1 and lie in [0, 1].
    for (int i = 1; i <= n; ++i) {
        float sum = 0.0f;
        for (float w : one_pass[i]) {
            EXPECT_GE(w, 0.0f);
            EXPECT_LE(w, 1.0f);
            sum += w;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6f) << i;
    }
}

// The file background with a scale other than 1: the derivatives with
// respect to the abscissa scale and shift are those of Point_Background,
// at the last point as at any other (central differences of the routine
// itself in the shift, inside one interval of the file's curve).
TEST(Background_Derivatives, FileBackgroundAtTheLastPoint) {
    std::vector<Fixture_Case> cases = read_fixture();
    for (Fixture_Case& c : cases) {
        if (c.name.rfind("file_", 0) != 0) continue;
        const int n = static_cast<int>(c.txv.size());
        std::vector<float> d(30, 0.0f);
        Background_Cursor cursor;
        Background_Derivatives(view(c), Background_Kind_Flags(c.pat), cursor, n, d);
        for (float v : d) EXPECT_TRUE(std::isfinite(v)) << c.name;
        const float h = 1e-3f;
        Pattern_Params up = c.par, dn = c.par;
        up.Glb_Value[16] += h;
        dn.Glb_Value[16] -= h;
        const Background_Points pu{c.pat, up, c.txv, c.bk, n, c.equal}, pd{c.pat, dn, c.txv, c.bk, n, c.equal};
        const double fd = (double(Point_Background(pu, n)) - Point_Background(pd, n)) / (2.0 * h);
        EXPECT_NEAR(d[3], fd, 2e-3 * std::max(1.0, std::fabs(fd))) << c.name;
    }
}

TEST(Point_Background, OtherKindsReadTheStoredBackground) {
    Pattern_Control p;
    Pattern_Params par;
    p.Nba = 0;
    const std::vector<float> txv{10, 11, 12}, bk{5, 6, 7};
    const Background_Points pts{p, par, txv, bk, 3, true};
    EXPECT_EQ(Point_Background(pts, 2), 6.0f);
    // A one-point file background: its one value, scaled and offset.
    p.Nba = 1, p.Nba_Sign = 1;
    par.Glb_Value[13] = 2.0f, par.Glb_Value[14] = 1.0f;
    const Background_Points one{p, par, std::span<const float>(txv).first(1), bk, 1, true};
    EXPECT_EQ(Point_Background(one, 1), 11.0f);
}

TEST(Point_Background, ViewOfAJobsPattern) {
    auto job = std::make_unique<Engine_Job>();
    job->dims = {6, 5, 3, 4};
    job->state.kept.header.NPATT = 2;
    Allocate_Dynamic_Arrays(*job);
    Pattern_Control& p = job->state.r.pattern[1];
    p.NPTS = 40;  // more than the columns hold: cut to them
    for (int i = 0; i < 6; ++i) {
        job->arrays.TXV.column(1)[i] = 10.0f + i;
        job->arrays.BK.column(1)[i] = 100.0f + i;
    }
    const Background_Points v = Background_Points_Of(*job, 2, true);
    EXPECT_EQ(v.NPTS, 6);
    EXPECT_EQ(&v.control, &p);
    EXPECT_EQ(Point_Background(v, 4), 103.0f);
    EXPECT_EQ(v.TXV[5], 15.0f);
}

// A refined background that adds user-given profiles (MORE 2 or 3): BK is
// the polynomial plus P(290 + k) times profile k, so the derivative with
// respect to coefficient k at point i is profile k's value there, read in
// the profiles of the pattern's own place (here pattern 2 of 2). MORE 0
// adds no profile; a file background (not refined) gives its own four
// terms only.
TEST(Background_Derivatives, UserProfilesGiveTheirCoefficientsTheProfileValue) {
    auto job = std::make_unique<Engine_Job>();
    job->dims = {6, 5, 3, 4};
    job->state.kept.header.NPATT = 2;
    Allocate_Dynamic_Arrays(*job);
    for (int n = 0; n < 2; ++n)
        for (int i = 0; i < 6; ++i) {
            job->arrays.TXV.column(n)[i] = 10.0f + i;
            job->arrays.BK.column(n)[i] = 100.0f + i;
        }
    auto& add = job->state.r.setup.additional;
    add.Points = 6, add.Profiles = 2, add.Patterns = 2;
    add.ADDBKG.assign(24, 0.0f);
    for (int i = 0; i < 6; ++i) {
        add.at(i, 0, 0) = -1.0f, add.at(i, 1, 0) = -2.0f;  // pattern 1's: never read for pattern 2
        add.at(i, 0, 1) = 3.0f * i + 1.0f, add.at(i, 1, 1) = 0.5f * i * i;
    }
    Pattern_Params& par = job->state.r.pattern_params[1];
    par.Glb_Number[13] = 1;   // slot 14, the constant
    par.Glb_Number[290] = 2;  // slot 291, profile 1
    par.Glb_Number[291] = 3;  // slot 292, profile 2
    par.Glb_Value[13] = 50.0f, par.Glb_Value[290] = 2.0f, par.Glb_Value[291] = -3.0f;
    struct Case {
        int nba, nba_sign, more;
        float d1, d2, d3;  // at point 4 (0-based 3)
    } cases[] = {
        {0, 1, 2, 1.0f, 10.0f, 4.5f},
        {0, 1, 3, 1.0f, 10.0f, 4.5f},
        {0, 1, 0, 1.0f, 0.0f, 0.0f},
        // File background: d/dB14 is its curve; each profile's coefficient
        // gets B14 times the profile at the point's fractional index (here
        // the point itself: 50 x 10 and 50 x 4.5).
        {1, 1, 2, 103.0f, 500.0f, 225.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Nba " << c.nba << " MORE " << c.more);
        Pattern_Control& p = job->state.r.pattern[1];
        p.NPTS = 6, p.Nba = c.nba, p.Nba_Sign = c.nba_sign, p.MORE = c.more, p.N_Back_Profiles = 2;
        p.Thmin = 10.0f, p.Step = 1.0f, p.Thmax = 15.0f, p.Bkpos = 12.0f;
        const Background_Points v = Background_Points_Of(*job, 2, true);
        std::vector<float> d(4, 0.0f);
        Background_Cursor cursor;
        Background_Derivatives(v, Background_Kind_Flags(p), cursor, 4, d);
        EXPECT_FLOAT_EQ(d[0], c.d1);
        EXPECT_FLOAT_EQ(d[1], c.d2);
        EXPECT_FLOAT_EQ(d[2], c.d3);
    }
}
