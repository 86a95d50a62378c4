// SPDX-License-Identifier: GPL-3.0-or-later
// Instrumental broadening: the pseudo-Voigt, Gaussian and Lorentzian sweeps
// against numpy (tools/apps/stackfit_broadening_reference.py), unit area,
// half height, the second wavelength's place, the cut-off rules and the
// failures (message, ok false, the kind and both spectra kept). The raw
// spectrum is synthetic: these tests never compute one.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace kestrel::stackfit::testing {
namespace {

constexpr double Deg = 0.017453292519943295;
constexpr double Rad = 57.29577951308232;

class Broadening_Tests : public Engine_Test {
protected:
    // n points from th2_min (degrees) in 2-theta steps of step degrees.
    static void set_pattern(int n, double th2_min_degrees, double step_degrees) {
        Stack_Model& m = model();
        m.spectrum_points = n;
        m.d_theta = 0.5 * step_degrees * Deg;
        m.th2_min = th2_min_degrees * Deg;
        m.th2_max = m.th2_min + 2.0 * (n - 1) * m.d_theta;
    }
    // The reference script's raw spectrum: 1 + (p mod 7), plus 1000 at n/4,
    // 5000 at n/2 and 2000 at 3n/4 (1-based p).
    static void set_reference_spectrum(int n) {
        Stack_Model& m = model();
        for (int p = 1; p <= n; ++p) m.spectrum[p - 1] = 1.0 + (p % 7);
        m.spectrum[n / 4 - 1] += 1000.0;
        m.spectrum[n / 2 - 1] += 5000.0;
        m.spectrum[3 * n / 4 - 1] += 2000.0;
    }
    // A raw spectrum with one point of height 1 at p (1-based).
    static void set_single_point(int n, int p) {
        Stack_Model& m = model();
        std::fill(m.spectrum.begin(), m.spectrum.begin() + n, 0.0);
        m.spectrum[p - 1] = 1.0;
    }
    // Reuse of the raw spectrum: GOSPEC never computes one.
    static void reuse_raw_spectrum() {
        model().recompute_spectrum = 0;
        model().cost_calls = 3;
    }
    // The 2-theta step in degrees.
    static double step_degrees() { return 2.0 * model().d_theta * Rad; }
    static double sum(const std::vector<double>& v, int n) {
        double s = 0;
        for (int i = 0; i < n; ++i) s += v[i];
        return s;
    }
};

// ---- Against numpy ------------------------------------------------------------------------

struct Reference_Case {
    std::string name;
    std::map<std::string, double> field;
    std::vector<double> value;
    double eta_last = std::numeric_limits<double>::quiet_NaN();
};

struct Reference_Table {
    std::vector<std::array<double, 4>> tch;
    std::vector<Reference_Case> cases;
};

Reference_Table read_reference() {
    static const char* const fields[] = {"kind", "n", "th2_min", "step", "lambda", "lambda2", "ratio", "u",
                                         "v", "w", "x", "Dg", "Dl", "FWHM", "cut_steps"};
    Reference_Table t;
    std::ifstream in(STACKFIT_TEST_DATA "/broadening_reference.txt");
    EXPECT_TRUE(in.good()) << "broadening_reference.txt missing";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "tch") {
            std::array<double, 4> r{};
            s >> r[0] >> r[1] >> r[2] >> r[3];
            t.tch.push_back(r);
        } else if (word == "case") {
            Reference_Case c;
            s >> c.name;
            for (const char* f : fields) s >> c.field[f];
            t.cases.push_back(c);
        } else if (word == "point") {
            int p = 0;
            double v = 0;
            s >> p >> v;
            t.cases.back().value.push_back(v);
        } else if (word == "eta_last") {
            s >> t.cases.back().eta_last;
        }
    }
    return t;
}

// Thompson-Cox-Hastings width and mixing, numpy in float64 on the same
// single-precision inputs: the single-precision rule within 1e-6 relative.
TEST_F(Broadening_Tests, TchWidthAndMixingMatchNumpy) {
    const Reference_Table t = read_reference();
    ASSERT_GE(t.tch.size(), 8u);
    for (const auto& r : t.tch) {
        const Tch_Result got = TCH_Width_Eta(static_cast<float>(r[0]), static_cast<float>(r[1]));
        EXPECT_NEAR(got.Gamma, r[2], 1e-6 * r[2]) << r[0] << " " << r[1];
        EXPECT_NEAR(got.eta, r[3], 1e-6 * r[3]) << r[0] << " " << r[1];
    }
}

// Every point of each synthetic case (pseudo-Voigt with one and two
// wavelengths, a shorter second wavelength with a cut-off, pure size
// broadening with u = v = w = 0, the Gaussian kind 4; constant Gaussian with
// a cut-off and one wider than the range; constant Lorentzian with a
// cut-off) against numpy's float64 sums. The pseudo-Voigt's profile
// arithmetic is single precision: 1e-6 relative; the constant-width kernels
// are double: 1e-12. Points below the first index are exactly 0.
TEST_F(Broadening_Tests, BroadenedSpectraMatchNumpy) {
    const Reference_Table t = read_reference();
    ASSERT_EQ(t.cases.size(), 8u);
    for (const Reference_Case& c : t.cases) {
        SCOPED_TRACE(c.name);
        Reset_Stack_Model();
        model().console_capture = &console;
        console.clear();
        Stack_Model& m = model();
        const int n = static_cast<int>(c.field.at("n"));
        ASSERT_EQ(static_cast<int>(c.value.size()), n);
        set_pattern(n, c.field.at("th2_min"), c.field.at("step"));
        set_reference_spectrum(n);
        m.broadening_kind = static_cast<int>(c.field.at("kind"));
        m.lambda = c.field.at("lambda");
        m.lambda2 = c.field.at("lambda2");
        m.ratio = c.field.at("ratio");
        m.broad_u = c.field.at("u");
        m.broad_v = c.field.at("v");
        m.broad_w = c.field.at("w");
        m.broad_x = static_cast<float>(c.field.at("x"));
        m.broad_Dg = static_cast<float>(c.field.at("Dg"));
        m.broad_Dl = static_cast<float>(c.field.at("Dl"));
        m.broad_gamma = 0.5f;
        m.FWHM = c.field.at("FWHM");
        double cut = c.field.at("cut_steps") * m.d_theta;
        const int kind = m.broadening_kind;
        const bool pv = kind >= 3;
        const bool done = kind == 1 ? GAUSSN(cut) : kind == 2 ? LORNZN(cut) : PV(cut);
        ASSERT_TRUE(done) << console_text();
        EXPECT_TRUE(console.empty()) << console_text();
        const double tolerance = pv ? 1e-6 : 1e-12;
        for (int p = 1; p <= n; ++p) {
            const double want = c.value[p - 1];
            const double got = m.broadened_spectrum[p - 1];
            if (want == 0)
                EXPECT_EQ(got, 0.0) << "point " << p;
            else
                EXPECT_NEAR(got, want, tolerance * std::abs(want)) << "point " << p;
        }
        if (pv) {
            EXPECT_NEAR(m.broad_gamma, c.eta_last, 1e-6 * c.eta_last);
        }
        EXPECT_EQ(m.broadening_kind, kind);
    }
}

// The same pseudo-Voigt case through the powder entry reusing the raw
// spectrum gives the same pattern and ok true.
TEST_F(Broadening_Tests, PowderEntryBroadensTheHeldSpectrum) {
    const Reference_Table t = read_reference();
    const Reference_Case& c = t.cases.at(0);
    ASSERT_EQ(c.name, "pv_single");
    Stack_Model& m = model();
    const int n = static_cast<int>(c.field.at("n"));
    set_pattern(n, c.field.at("th2_min"), c.field.at("step"));
    set_reference_spectrum(n);
    m.broadening_kind = 3;
    m.lambda = c.field.at("lambda");
    m.broad_u = c.field.at("u");
    m.broad_v = c.field.at("v");
    m.broad_w = c.field.at("w");
    m.broad_x = static_cast<float>(c.field.at("x"));
    m.broad_Dg = static_cast<float>(c.field.at("Dg"));
    m.broad_Dl = static_cast<float>(c.field.at("Dl"));
    m.trim_near_origin = true;  // th2_min is not 0: no trim
    reuse_raw_spectrum();
    bool ok = true;
    GOSPEC("model", "model", ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(console.empty()) << console_text();
    for (int p = 1; p <= n; ++p)
        EXPECT_NEAR(m.broadened_spectrum[p - 1], c.value[p - 1], 1e-6 * c.value[p - 1]) << p;
}

// ---- Area, width, second line ------------------------------------------------------------------

// A line far from the edges keeps its area. Gaussian: the sampled unit
// Gaussian with sigma >= 2 steps sums to 1 within exp(-2 pi^2 sigma^2/Delta^2)
// (Poisson summation). Lorentzian: the part within the range is
// (1/pi)(atan(2 a / F) + atan(2 b / F)) with a, b the distances to the ends
// (half a step beyond the last points, the midpoint rule); the pseudo-Voigt
// mixes the two by eta.
TEST_F(Broadening_Tests, LinesFarFromTheEdgesKeepTheirArea) {
    Stack_Model& m = model();
    const int n = 2001, p = 1001;
    set_pattern(n, 20.0, 0.01);
    set_single_point(n, p);
    m.spectrum[p - 1] = 250.0;
    m.spectrum[p + 9] = 125.0;  // a second line ten steps higher
    const double raw = 375.0;
    const double Delta = step_degrees();
    const double a = (p - 1 + 0.5) * Delta, b = (n - p + 0.5) * Delta;

    m.FWHM = 0.1;  // sigma = 4.2 steps
    double cut = 0;
    ASSERT_TRUE(GAUSSN(cut));
    EXPECT_NEAR(sum(m.broadened_spectrum, n), raw, 1e-12 * raw);

    m.FWHM = 0.05;
    ASSERT_TRUE(LORNZN(cut));
    const double lorentz_part = (std::atan(2 * a / m.FWHM) + std::atan(2 * b / m.FWHM)) / std::numbers::pi;
    EXPECT_NEAR(sum(m.broadened_spectrum, n), raw * lorentz_part, 1e-5 * raw);

    // Pseudo-Voigt: w only, the size terms made negligible, x for a
    // Lorentzian member.
    m.lambda = 1.5406;
    m.broad_u = 0;
    m.broad_v = 0;
    m.broad_w = 0.0016;
    m.broad_x = 0.02f;
    m.broad_Dg = 1e7f;
    m.broad_Dl = 1e7f;
    ASSERT_TRUE(PV(cut));
    // Both lines' widths barely differ (ten steps apart): take those of p.
    const double theta = p * m.d_theta + 0.5 * m.th2_min;
    const Tch_Result tch = TCH_Width_Eta(static_cast<float>(std::sqrt(0.0016)),
                                         static_cast<float>(std::tan(theta) * 0.02));
    const double part = (1 - tch.eta) + tch.eta * (std::atan(2 * a / tch.Gamma) + std::atan(2 * b / tch.Gamma)) /
                                            std::numbers::pi;
    EXPECT_NEAR(sum(m.broadened_spectrum, n), raw * part, 1e-4 * raw);
}

// The broadening of one raw point is the kernel: at offsets of half the full
// width it falls to half its centre value. GAUSSN: exp(-(F/2)^2/(2 sigma^2))
// = exp(-ln 2) = 1/2 with F = 2 sqrt(2 ln 2) sigma; LORNZN: 1/(1 + 1) = 1/2.
// The pseudo-Voigt: a Gaussian of full width sqrt(w) (u = v = 0, sizes
// 1e7 A, x = 0: eta ~ 1e-4) and a Lorentzian of full width t x (eta ~ 1,
// Gaussian width 1e-5 steps) placed at 10 steps.
TEST_F(Broadening_Tests, HalfHeightAtHalfTheFullWidth) {
    Stack_Model& m = model();
    const int n = 801, p = 401;
    set_pattern(n, 40.0, 0.01);
    set_single_point(n, p);
    const double Delta = step_degrees();
    m.FWHM = 10 * Delta;
    double cut = 0;
    ASSERT_TRUE(GAUSSN(cut));
    EXPECT_NEAR(m.broadened_spectrum[p + 4] / m.broadened_spectrum[p - 1], 0.5, 1e-12);
    EXPECT_NEAR(m.broadened_spectrum[p - 6] / m.broadened_spectrum[p - 1], 0.5, 1e-12);
    ASSERT_TRUE(LORNZN(cut));
    EXPECT_NEAR(m.broadened_spectrum[p + 4] / m.broadened_spectrum[p - 1], 0.5, 1e-12);
    EXPECT_NEAR(m.broadened_spectrum[p - 6] / m.broadened_spectrum[p - 1], 0.5, 1e-12);

    m.lambda = 1.5406;
    m.broad_Dg = 1e7f;
    m.broad_Dl = 1e7f;
    m.broad_w = (10 * Delta) * (10 * Delta);
    ASSERT_TRUE(PV(cut));
    EXPECT_LT(m.broad_gamma, 1e-3f);
    EXPECT_NEAR(m.broadened_spectrum[p + 4] / m.broadened_spectrum[p - 1], 0.5, 2e-4);
    EXPECT_NEAR(m.broadened_spectrum[p - 6] / m.broadened_spectrum[p - 1], 0.5, 2e-4);

    m.broad_w = 0;
    const double t = std::tan(p * m.d_theta + 0.5 * m.th2_min);
    m.broad_x = static_cast<float>(10 * Delta / t);
    m.broad_gamma = 0.5f;
    ASSERT_TRUE(PV(cut));
    EXPECT_GT(m.broad_gamma, 0.9999f);
    EXPECT_NEAR(m.broadened_spectrum[p + 4] / m.broadened_spectrum[p - 1], 0.5, 2e-4);
    EXPECT_NEAR(m.broadened_spectrum[p - 6] / m.broadened_spectrum[p - 1], 0.5, 2e-4);
}

// The second wavelength's line lies delta = 2 rad_to_deg |lambda2 - lambda|
// tan(theta) / lambda degrees higher, for lambda2 above or below lambda, and
// carries ratio times the area. Gaussian lines of full width 3 steps: the
// logarithm of the samples is a parabola, whose vertex through the three
// highest samples is the line's centre.
TEST_F(Broadening_Tests, SecondWavelengthLiesHigherByDelta) {
    Stack_Model& m = model();
    const int n = 1201, p = 401;
    set_pattern(n, 50.0, 0.01);
    const double Delta = step_degrees();
    m.lambda = 1.5406;
    m.broad_Dg = 1e7f;
    m.broad_Dl = 1e7f;
    m.broad_w = (3 * Delta) * (3 * Delta);
    m.ratio = 0.5;
    const double theta = p * m.d_theta + 0.5 * m.th2_min;  // the width's angle of source p
    for (double lambda2 : {1.5444, 1.5368}) {
        SCOPED_TRACE(lambda2);
        m.lambda2 = lambda2;
        set_single_point(n, p);
        double cut = 0;
        ASSERT_TRUE(PV(cut));
        const double delta = 2 * Rad * std::abs(lambda2 - m.lambda) * std::tan(theta) / m.lambda;
        ASSERT_GT(delta / Delta, 14.0);
        // The highest sample beyond the first line.
        int top = p + 8;
        for (int q = p + 8; q <= n; ++q)
            if (m.broadened_spectrum[q - 1] > m.broadened_spectrum[top - 1]) top = q;
        const double y0 = std::log(m.broadened_spectrum[top - 2]), y1 = std::log(m.broadened_spectrum[top - 1]),
                     y2 = std::log(m.broadened_spectrum[top]);
        const double vertex = top + 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
        EXPECT_NEAR(vertex - p, delta / Delta, 0.01);
        // Areas: the first line within +-7 steps (5.5 sigma), the second the rest.
        double first = 0, second = 0;
        for (int q = 1; q <= n; ++q) (std::abs(q - p) <= 7 ? first : second) += m.broadened_spectrum[q - 1];
        EXPECT_NEAR(second / first, 0.5, 1e-4);
    }
}

// ---- Cut-off near the origin ----------------------------------------------------------------

// A raw spectrum falling from the origin and rising first between points 7
// and 8: the cut-off angle is 7 theta steps (not 2 (7 - 1)), and the first
// index int(7 / 2) + 1 = 4. GAUSSN fills points 5 and above, PV 4 and
// above; the points below stay 0.
TEST_F(Broadening_Tests, OriginTrimStartsAtTheFirstRise) {
    Stack_Model& m = model();
    const int n = 60;
    set_pattern(n, 0.0, 0.05);
    for (int p = 1; p <= n; ++p) m.spectrum[p - 1] = p <= 7 ? 100.0 - p : 200.0;
    double cut = -1;
    EXPECT_TRUE(Trim_Origin_Angle(cut));
    EXPECT_DOUBLE_EQ(cut, 7 * m.d_theta);
    EXPECT_TRUE(console.empty());

    m.trim_near_origin = true;
    reuse_raw_spectrum();
    m.broadening_kind = 1;
    m.FWHM = 0.2;
    bool ok = true;
    GOSPEC("in", "out", ok);
    EXPECT_TRUE(ok);
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(m.broadened_spectrum[p - 1], 0.0) << p;
    EXPECT_GT(m.broadened_spectrum[4], 0.0);

    m.broadening_kind = 4;
    m.lambda = 1.5406;
    m.broad_w = 0.01;
    m.broad_Dg = 1000.0f;
    m.broad_Dl = 100000.0f;
    GOSPEC("in", "out", ok);
    EXPECT_TRUE(ok);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(m.broadened_spectrum[p - 1], 0.0) << p;
    EXPECT_GT(m.broadened_spectrum[3], 0.0);
    EXPECT_TRUE(console.empty()) << console_text();
}

// A raw spectrum that never rises: the message and the whole range.
TEST_F(Broadening_Tests, NoRiseMeansNoTrim) {
    Stack_Model& m = model();
    const int n = 40;
    set_pattern(n, 0.0, 0.05);
    for (int p = 1; p <= n; ++p) m.spectrum[p - 1] = 100.0 - p;
    double cut = 5;
    EXPECT_TRUE(Trim_Origin_Angle(cut));
    EXPECT_EQ(cut, 0.0);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], " No peaks were found in spectrum.");
}

// Cut-off angle 0: GAUSSN and LORNZN never use point 1 and leave it at 0 (a
// huge raw value there changes nothing); PV covers points 1 .. n.
TEST_F(Broadening_Tests, ConstantKernelsSkipTheFirstPoint) {
    Stack_Model& m = model();
    const int n = 50;
    set_pattern(n, 10.0, 0.05);
    for (int p = 1; p <= n; ++p) m.spectrum[p - 1] = 10.0 + p;
    m.FWHM = 0.3;
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        m.spectrum[0] = 11.0;
        double cut = 0;
        ASSERT_TRUE(kind == 1 ? GAUSSN(cut) : LORNZN(cut));
        const std::vector<double> plain(m.broadened_spectrum.begin(), m.broadened_spectrum.begin() + n);
        m.spectrum[0] = 1e30;
        ASSERT_TRUE(kind == 1 ? GAUSSN(cut) : LORNZN(cut));
        EXPECT_EQ(m.broadened_spectrum[0], 0.0);
        for (int p = 1; p <= n; ++p) EXPECT_EQ(m.broadened_spectrum[p - 1], plain[p - 1]) << p;
    }
    m.spectrum[0] = 11.0;
    m.lambda = 1.5406;
    m.broad_w = 0.01;
    m.broad_Dg = 1000.0f;
    m.broad_Dl = 1000.0f;
    double cut = 0;
    ASSERT_TRUE(PV(cut));
    EXPECT_GT(m.broadened_spectrum[0], 0.0);
}

// A cut-off outside [0, th2_max): the routine's line (g12.5 of the angle:
// -1 -> " -1.0000    ", 2.5 -> "  2.5000    ", 3 -> "  3.0000    ") and the
// caller's angle reset to 0.
TEST_F(Broadening_Tests, CutOffOutOfRangeIsResetWithItsLine) {
    Stack_Model& m = model();
    set_pattern(30, 10.0, 0.05);
    for (int p = 1; p <= 30; ++p) m.spectrum[p - 1] = 1.0;
    m.th2_max = 2.5;
    m.FWHM = 0.2;
    m.lambda = 1.5406;
    m.broad_w = 0.01;
    m.broad_Dg = 1000.0f;
    m.broad_Dl = 1000.0f;
    struct Case { int routine; double angle; const char* line; };
    const Case cases[] = {
        {1, -1.0, " GAUSSN: Cut-off angle  -1.0000     is out of bounds. Angle reset to zero."},
        {2, 3.0, " LORNZN: Cut-off angle   3.0000     is out of bounds. Angle reset to zero."},
        {3, 2.5, "  PV: Cut-off angle   2.5000     is out of bounds. Angle reset to zero."},
    };
    for (const Case& c : cases) {
        console.clear();
        double cut = c.angle;
        const bool done = c.routine == 1 ? GAUSSN(cut) : c.routine == 2 ? LORNZN(cut) : PV(cut);
        EXPECT_TRUE(done);
        EXPECT_EQ(cut, 0.0);
        ASSERT_EQ(console.size(), 1u);
        EXPECT_EQ(console[0], c.line);
    }
}

// Kind 0: nothing is broadened, the old pattern stays, ok stays true.
TEST_F(Broadening_Tests, KindZeroLeavesThePatternAlone) {
    Stack_Model& m = model();
    set_pattern(20, 10.0, 0.05);
    for (int p = 1; p <= 20; ++p) {
        m.spectrum[p - 1] = p;
        m.broadened_spectrum[p - 1] = -7.0;
    }
    m.broadening_kind = 0;
    reuse_raw_spectrum();
    bool ok = true;
    GOSPEC("in", "out", ok);
    EXPECT_TRUE(ok);
    for (int p = 1; p <= 20; ++p) EXPECT_EQ(m.broadened_spectrum[p - 1], -7.0);
    EXPECT_TRUE(console.empty());
}

// A cut-off whose first index lies past the last point: PV clears the
// pattern and keeps broad_gamma. With d_theta = 0.01 and a cut-off of 0.5,
// i0 = int(0.5 * 0.5 / 0.01) + 1 = 26 > 10 points.
TEST_F(Broadening_Tests, FirstIndexPastTheEnd) {
    Stack_Model& m = model();
    m.spectrum_points = 10;
    m.d_theta = 0.01;
    m.th2_max = 1.0;
    m.lambda = 1.5406;
    m.broad_w = 0.01;
    m.broad_Dg = 1000.0f;
    m.broad_Dl = 1000.0f;
    m.broad_gamma = 0.25f;
    for (int p = 1; p <= 10; ++p) {
        m.spectrum[p - 1] = 1.0;
        m.broadened_spectrum[p - 1] = -3.0;
    }
    double cut = 0.5;
    EXPECT_TRUE(PV(cut));
    for (int p = 1; p <= 10; ++p) EXPECT_EQ(m.broadened_spectrum[p - 1], 0.0) << p;
    EXPECT_EQ(m.broad_gamma, 0.25f);
    EXPECT_TRUE(console.empty());
}

// A raw spectrum that is not available (the caller's ok false while it is
// reused): nothing is touched.
TEST_F(Broadening_Tests, NoRawSpectrumNoBroadening) {
    Stack_Model& m = model();
    set_pattern(20, 10.0, 0.05);
    m.broadened_spectrum[3] = -7.0;
    m.broadening_kind = 1;
    m.FWHM = 0.2;
    reuse_raw_spectrum();
    bool ok = false;
    GOSPEC("in", "out", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m.broadened_spectrum[3], -7.0);
    EXPECT_TRUE(console.empty());
}

// ---- Failures --------------------------------------------------------------------------------

// Every failure of the broadening: the whole message, ok false, the kind
// kept, the raw and the broadened spectra and broad_gamma as they were (the
// pseudo-Voigt checks all widths before it writes). g12.5 by hand: 0 ->
// "  0.0000    ", -0.5 -> "-0.50000    ", 0.79 -> " 0.79000    ", 0.01 ->
// " 0.10000E-01". The mid-sweep case: theta_i = i 0.01 rad, v = -0.01,
// w = 0.01 (sizes 1e7 A): Gamma_g^2 = 0.01 (1 - tan theta) < 0 first at
// i = 79 (tan 0.78 = 0.989, tan 0.79 = 1.009).
TEST_F(Broadening_Tests, FailuresKeepKindAndSpectra) {
    struct Case {
        const char* name;
        int kind;
        void (*setup)(Stack_Model&);
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"GAUSSN FWHM 0", 1, [](Stack_Model& m) { m.FWHM = 0; },
         {" Illegal FWHM   0.0000     in GAUSSN.", " => Gaussian instrumental broadening not added"}},
        {"GAUSSN FWHM -0.5", 1, [](Stack_Model& m) { m.FWHM = -0.5; },
         {" Illegal FWHM -0.50000     in GAUSSN.", " => Gaussian instrumental broadening not added"}},
        {"LORNZN FWHM 0", 2, [](Stack_Model& m) { m.FWHM = 0; },
         {" Illegal FWHM   0.0000     in LORNZN()", " Lorentzian instrumental broadening not added"}},
        {"PV gamma below 0", 3, [](Stack_Model& m) { m.broad_gamma = -0.25f; },
         {"  Illegal pseudo-Voigt gamma value in PV()", "  pseudo-Voigt instrumental broadening not added"}},
        {"PV gamma above 1", 5, [](Stack_Model& m) { m.broad_gamma = 1.5f; },
         {"  Illegal pseudo-Voigt gamma value in PV()", "  pseudo-Voigt instrumental broadening not added"}},
        {"PV complex mid-sweep", 3,
         [](Stack_Model& m) {
             m.broad_v = -0.01;
             m.broad_w = 0.01;
         },
         {" ERROR: pseudo-Voigt spread function is complex at theta =  0.79000    ",
          "   u, v, w parameters are illegal.", "   pseudo-Voigt instrumental broadening not added"}},
        {"PV W refined negative", 4,
         [](Stack_Model& m) {
             m.broad_u = 0.01;
             m.broad_w = -0.001;
         },
         {" ERROR: pseudo-Voigt spread function is complex at theta =  0.10000E-01",
          "   u, v, w parameters are illegal.", "   pseudo-Voigt instrumental broadening not added"}},
        {"PV u = v = w = 0 and no size width", 3,
         [](Stack_Model& m) {
             m.broad_Dg = std::numeric_limits<float>::infinity();
             m.broad_Dl = std::numeric_limits<float>::infinity();
         },
         {"  pseudo-Voigt parameters are zero in PV()", "  pseudo-Voigt instrumental broadening not added"}},
        {"PV size Dg 0", 3,
         [](Stack_Model& m) {
             m.broad_w = 0.01;
             m.broad_Dg = 0;
         },
         {" ERROR: pseudo-Voigt width is not finite at theta =  0.10000E-01", "   x, Dg, Dl parameters are illegal.",
          "   pseudo-Voigt instrumental broadening not added"}},
        {"undefined kind", 7, [](Stack_Model&) {}, {" Instrumental broadening type is undefined in GOSPEC."}},
        {"PV zero step", 3, [](Stack_Model& m) { m.d_theta = 0; },
         {" => ERROR: PV: the angle step is not positive; instrumental broadening not added"}},
        {"GAUSSN beyond the capacity", 1,
         [](Stack_Model& m) {
             m.FWHM = 0.2;
             m.spectrum_points = Max_Spectrum_Points + 1;
         },
         {" => ERROR: GAUSSN: 200002 points exceed the capacity of 200001; instrumental broadening not added"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset_Stack_Model();
        model().console_capture = &console;
        console.clear();
        Stack_Model& m = model();
        const int n = 100;
        m.spectrum_points = n;
        m.th2_min = 0;
        m.d_theta = 0.01;
        m.th2_max = 2 * (n - 1) * m.d_theta;
        m.lambda = 1.5406;
        m.broad_Dg = 1e7f;
        m.broad_Dl = 1e7f;
        m.broad_gamma = 0.5f;
        for (int p = 1; p <= n; ++p) {
            m.spectrum[p - 1] = 3.0 + p;
            m.broadened_spectrum[p - 1] = -1.0 - p;
        }
        m.broadening_kind = c.kind;
        c.setup(m);
        const float gamma_before = m.broad_gamma;
        reuse_raw_spectrum();
        bool ok = true;
        GOSPEC("in", "out", ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(console, c.lines);
        EXPECT_EQ(m.broadening_kind, c.kind);
        EXPECT_EQ(m.broad_gamma, gamma_before);
        for (int p = 1; p <= n; ++p) {
            EXPECT_EQ(m.spectrum[p - 1], 3.0 + p) << p;
            EXPECT_EQ(m.broadened_spectrum[p - 1], -1.0 - p) << p;
        }
    }
}

// A refinement that strays into a negative W and back: the failed
// evaluation reports ok false, the next one with a sound W broadens again
// (the kind was kept).
TEST_F(Broadening_Tests, BroadeningResumesAfterAFailedEvaluation) {
    Stack_Model& m = model();
    const int n = 200;
    set_pattern(n, 20.0, 0.02);
    set_single_point(n, 100);
    m.broadening_kind = 3;
    m.lambda = 1.5406;
    m.broad_Dg = 1000.0f;
    m.broad_Dl = 1000.0f;
    m.broad_w = -0.5;
    reuse_raw_spectrum();
    bool ok = true;
    GOSPEC("in", "out", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m.broadening_kind, 3);
    m.broad_w = 0.01;
    ok = true;
    console.clear();
    GOSPEC("in", "out", ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(console.empty()) << console_text();
    EXPECT_GT(m.broadened_spectrum[99], 0.0);
    EXPECT_NEAR(sum(m.broadened_spectrum, n), 1.0, 0.05);
}

// ---- Through the raw spectrum ------------------------------------------------------------

// The ordered one-layer crystal (one type on itself with probability 1,
// stacking vector (0, 0, 1), one atom of neutron length 1 at the origin;
// a = 2.5, c = 2.04, gamma = 120), 20 to 60 degrees at lambda 1.5: the first
// evaluation computes the raw spectrum and broadens it. The lines (40.5 and
// 43.1 degrees) are about 0.14 degrees wide, seven steps, so their samples
// sum to their area (the Lorentzian's sum over all steps is
// coth(pi HWHM / step) = 1 + 2e-10); the pattern keeps the raw area less the
// Lorentzian tails beyond the ends, (eta / pi) (Gamma / 2) (1/a + 1/b) ~ 1e-3
// for ends a, b of 17 to 20 degrees away. A raw spectrum that cannot be
// computed leaves the old pattern.
TEST_F(Broadening_Tests, FirstEvaluationComputesAndBroadensTheRawSpectrum) {
    Stack_Model& m = model();
    set_one_layer_crystal();
    set_full_circle_sector();
    m.th2_min = 20 * m.deg_to_rad;
    m.th2_max = 60 * m.deg_to_rad;
    m.d_theta = 0.01 * m.deg_to_rad;  // steps of 0.02 degrees, a seventh of the widths
    m.broadening_kind = 3;
    m.broad_u = 0.01;
    m.broad_v = -0.005;
    m.broad_w = 0.004;
    m.broad_x = 0.02f;
    m.broad_Dg = 1000.0f;
    m.broad_Dl = 1000.0f;
    m.cost_calls = 0;
    bool ok = true;
    GOSPEC("in", "out", ok);
    ASSERT_TRUE(ok) << console_text();
    const int n = m.spectrum_points;
    ASSERT_GT(n, 1500);
    const double raw = sum(m.spectrum, n);
    ASSERT_GT(raw, 0.0);
    EXPECT_NEAR(sum(m.broadened_spectrum, n), raw, 3e-3 * raw);
    EXPECT_LT(sum(m.broadened_spectrum, n), raw);

    const std::vector<double> before(m.broadened_spectrum.begin(), m.broadened_spectrum.begin() + n);
    m.cost_calls = 1;
    m.recompute_spectrum = 1;
    m.a0 = m.b0 = 1, m.d0 = 3;  // 4 a0 b0 - d0^2 < 0: no raw spectrum
    console.clear();
    GOSPEC("in", "out", ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(console.empty());
    for (int p = 1; p <= n; ++p) EXPECT_EQ(m.broadened_spectrum[p - 1], before[p - 1]) << p;
}

// The message-only announcement: the name up to its first blank.
TEST_F(Broadening_Tests, WriteSpectrumAnnouncesTheName) {
    Write_Spectrum("pattern.dat    ");
    const std::vector<std::string> want = {" Writing spectrum data to file 'pattern.dat'. . .", " Spectrum written.", ""};
    EXPECT_EQ(console, want);
}

}  // namespace
}  // namespace kestrel::stackfit::testing
