// SPDX-License-Identifier: GPL-3.0-or-later
// The diffraction-symmetry tests: an n-fold axis along c* (TST_ROT) and the
// three vertical mirrors (TST_MIR) compare intensities at random reciprocal
// points with those at the points the element makes equivalent; GET_SYM
// finds the point group from them and CHK_SYM checks a named one. The
// integration sector then follows from the group (Apply_Symmetry_Sector).
//
// The tests need the sampling limits and the intensity threshold of the
// set-up (OPTIMZ); before it has run they refuse with a message rather than
// report a group they never tested. A named group whose elements the
// intensities do not show is reported and replaced by the group found, so
// a wrong group never scales one sector into the whole pattern.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "engine.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {

namespace {

// Draws of Layer_Random one trial may use before the sampling region is
// taken as empty (a region without any acceptable point would otherwise
// be drawn from for ever; a sound region needs a handful).
constexpr int Max_Draws_Per_Trial = 100000;
// Halvings of the wavelength the limit rule may make (as in OPTIMZ).
constexpr int Max_Lambda_Halvings = 64;

// Cell conditions of the point groups (relative tolerances).
bool gamma_is_90(const Stack_Model& m) { return std::fabs(m.cell_gamma - m.pi / 2) < (m.pi / 2) * 1e-6; }
bool gamma_is_120(const Stack_Model& m) {
    return std::fabs(m.cell_gamma - 2 * m.pi / 3) < (2 * m.pi / 3) * 1e-6;
}
bool a_equals_b(const Stack_Model& m) { return std::fabs(m.cell_a - m.cell_b) <= (m.cell_a + m.cell_b) * 5e-7; }

// The symbol up to its first blank.
std::string symbol_word(const std::string& name) { return name.substr(0, name.find(' ')); }

// The state the tests evaluate intensities in, for the length of one
// scope: coordinates in phase units (a converted copy when the model holds
// fractions, the fractions put back exactly afterwards) and the wavelength
// the limits were found with (the model's, halved as the limit rule of the
// set-up halves it when two steps along a* and b* do not fit inside the
// test angle; the threshold was taken at that wavelength too). Nested
// scopes find both already in place and change nothing.
class Test_Scope {
public:
    Test_Scope() : m_(stack_model()), saved_lambda_(m_.lambda) {
        if (!m_.coordinates_in_phases) {
            saved_xyz_ = std::make_unique<Atom_Table<Vector3>>(m_.atom_xyz);
            Coordinates_To_Phases();
        }
        const double q = 2 * std::sin(m_.two_theta_symmetry / 2);
        auto steps_fit = [&] {
            return std::trunc(q / (m_.lambda * std::sqrt(m_.a0))) >= 2 &&
                   std::trunc(q / (m_.lambda * std::sqrt(m_.b0))) >= 2;
        };
        for (int i = 0; i < Max_Lambda_Halvings && !steps_fit(); ++i) m_.lambda /= 2;
    }
    Test_Scope(const Test_Scope&) = delete;
    Test_Scope& operator=(const Test_Scope&) = delete;
    ~Test_Scope() {
        m_.lambda = saved_lambda_;
        if (saved_xyz_) {
            m_.atom_xyz = *saved_xyz_;
            m_.coordinates_in_phases = false;
        }
    }

private:
    Stack_Model& m_;
    double saved_lambda_;
    std::unique_ptr<Atom_Table<Vector3>> saved_xyz_;
};

// True when OPTIMZ has left the limits and the threshold of the tests.
bool tests_ready(std::string_view routine) {
    const Stack_Model& m = stack_model();
    const bool ready = m.symmetry_trials > 0 && m.two_theta_symmetry > 0 && m.h_limit >= 1 && m.k_limit >= 1 &&
                       m.l_limit >= 0 && std::isfinite(m.threshold_intensity) && m.threshold_intensity >= 0 &&
                       std::isfinite(m.a0) && std::isfinite(m.b0) && std::isfinite(m.c0) && m.a0 > 0 &&
                       m.b0 > 0 && m.c0 > 0 && std::isfinite(m.lambda) && m.lambda > 0;
    if (!ready) {
        console_line(" => ERROR in " + std::string(routine) +
                     ": the symmetry tests need the limits and the intensity threshold of OPTIMZ");
        console_line("    (run OPTIMZ with the model first; no point group was tested)");
    }
    return ready;
}

// One trial's judgement: every intensity within the bound of the mean.
// Above the threshold the bound is relative and the mean deviation raises
// symmetry_deviation.
bool judge(const double* intensity, int count) {
    Stack_Model& m = stack_model();
    double u = 0;
    for (int i = 0; i < count; ++i) u += intensity[i];
    u /= count;
    double t = 0;
    for (int i = 0; i < count; ++i) t += std::fabs(u - intensity[i]);
    t /= count;
    double bound;
    if (u < m.threshold_intensity) {
        bound = m.threshold_intensity;
    } else {
        bound = m.tolerance * u;
        if (u > 0) m.symmetry_deviation = std::max(m.symmetry_deviation, t / u);
    }
    bool pass = true;
    for (int i = 0; i < count; ++i) pass = pass && std::fabs(u - intensity[i]) < bound;
    return pass;
}

// Draws of one trial, counted against Max_Draws_Per_Trial.
class Point_Draw {
public:
    explicit Point_Draw(int& seed) : seed_(seed) {}
    bool exhausted() const { return draws_ > Max_Draws_Per_Trial; }
    double next() {
        ++draws_;
        return Layer_Random(seed_);
    }
    int h() { return static_cast<int>((stack_model().h_limit + 1) * next()); }
    int k() { return static_cast<int>((stack_model().k_limit + 1) * next()); }
    double l() { return stack_model().l_limit * next(); }

private:
    int& seed_;
    int draws_ = 0;
};

// Inside the sphere of the test angle (a point beyond the limiting sphere
// has no angle and is rejected too).
bool within_test_angle(int h, int k, double l) {
    const Stack_Model& m = stack_model();
    const double q2 = h * h * m.a0 + k * k * m.b0 + l * l * m.c0 + h * k * m.d0;
    return 2 * std::asin(0.5 * m.lambda * std::sqrt(q2)) <= m.two_theta_symmetry;
}

struct Point { int h, k; double l; };

std::string point_text(const Point& p) {
    return "    at h,k,l = " + core::fmt_int(p.h, 3) + "," + core::fmt_int(p.k, 3) + "," + core::fmt_fixed(p.l, 7, 2);
}

// Intensities of the equivalent points, then the judgement. false in ok
// after a failed intensity (the message of the test printed).
bool run_trial(char kind, int n, const Point* points, int count, std::string_view failure_line, bool& ok) {
    Stack_Model& m = stack_model();
    std::array<double, 4> intensity{};
    for (int i = 0; i < count; ++i) {
        intensity[static_cast<std::size_t>(i)] = PNTINT(points[i].h, points[i].k, points[i].l, ok);
        if (!ok) {
            console_line(failure_line);
            console_line(point_text(points[i]));
            return false;
        }
    }
    if (m.symmetry_trial_log)
        m.symmetry_trial_log->push_back(
            {kind, n, points[0].h, points[0].k, points[0].l, std::vector<double>(intensity.begin(), intensity.begin() + count)});
    return judge(intensity.data(), count);
}

void no_point_warning(std::string_view routine, std::string_view element) {
    console_line(" => WARNING: " + std::string(routine) + " found no test point inside 2-theta of " +
                 core::fmt_fixed(stack_model().two_theta_symmetry * stack_model().rad_to_deg, 5, 1) +
                 " degrees; the " + std::string(element) + " is taken as absent");
}

// The tolerance line of the fit report: t as a fraction, the texts of the
// report after the tests (three leading blanks) or after a re-evaluation
// (two).
void tolerance_line(double t, bool after_reevaluation) {
    const std::string lead = after_reevaluation ? "  " : "   ";
    if (t > 1e-6 && t <= 0.1)
        console_line(" " + lead + "with a tolerance of one part in " + core::fmt_int(std::lround(1 / t), 6));
    else if (t > 0.1)
        console_line(" " + lead + "with a tolerance of one part in " + core::fmt_fixed(1 / t, 4, 1));
    else
        console_line(" " + lead + "with a tolerance better than one part in a million.");
}

}  // namespace

bool TST_ROT(int n, int& seed, bool& ok) {
    Stack_Model& m = stack_model();
    if (n != 2 && n != 3 && n != 4) return false;
    if (m.symmetry_trials <= 0) return false;
    Test_Scope scope;
    bool all_pass = true;
    for (int trial = 0; trial < m.symmetry_trials; ++trial) {
        Point_Draw draw(seed);
        Point p{};
        for (;;) {
            do {
                p.h = draw.h();
                p.k = draw.k();
            } while (p.h == 0 && p.k == 0 && !draw.exhausted());
            p.l = draw.l();
            if (n != 3)
                while (p.l <= 0.01 && !draw.exhausted()) p.l = draw.l();
            if (draw.exhausted()) {
                no_point_warning("TST_ROT", std::to_string(n) + "-fold axis");
                return false;
            }
            if (within_test_angle(p.h, p.k, p.l)) break;
        }
        std::array<Point, 4> points{};
        int count = 0;
        points[count++] = p;
        if (n == 3) {
            points[count++] = {-p.h - p.k, p.h, p.l};
            points[count++] = {p.k, -p.h - p.k, p.l};
        } else {
            points[count++] = {-p.h, -p.k, p.l};
            if (n == 4) {
                points[count++] = {-p.k, p.h, p.l};
                points[count++] = {p.k, -p.h, p.l};
            }
        }
        const bool pass = run_trial('R', n, points.data(), count, " => ERROR in intensity calculation in TST_ROT", ok);
        if (!ok) return false;
        all_pass = all_pass && pass;
    }
    return all_pass;
}

bool TST_MIR(int n, int& seed, bool& ok) {
    Stack_Model& m = stack_model();
    if (n < 1 || n > 3) return false;
    if (m.symmetry_trials <= 0) return false;
    const bool square = std::fabs(m.cell_gamma - m.pi / 2) < (m.pi / 2) * 5e-4;
    const bool hexagonal = !square && std::fabs(m.cell_gamma - 2 * m.pi / 3) < (2 * m.pi / 3) * 5e-4;
    if (!square && !hexagonal) return false;
    Test_Scope scope;
    bool all_pass = true;
    for (int trial = 0; trial < m.symmetry_trials; ++trial) {
        Point_Draw draw(seed);
        Point p{};
        for (;;) {
            if (n == 1) {
                p.h = draw.h();
                do p.k = draw.k();
                while (p.k == 0 && !draw.exhausted());
            } else {
                p.k = draw.k();
                do p.h = draw.h();
                while ((n == 2 ? p.h == 0 : p.h == p.k) && !draw.exhausted());
            }
            do p.l = draw.l();
            while (p.l <= 0.01 && !draw.exhausted());
            if (draw.exhausted()) {
                no_point_warning("TST_MIR", "mirror");
                return false;
            }
            if (within_test_angle(p.h, p.k, p.l)) break;
        }
        std::array<Point, 2> points{p, p};
        if (n == 1)
            points[1] = square ? Point{p.h, -p.k, p.l} : Point{p.h + p.k, -p.k, p.l};
        else if (n == 2)
            points[1] = square ? Point{-p.h, p.k, p.l} : Point{-p.h, p.h + p.k, p.l};
        else
            points[1] = {p.k, p.h, p.l};
        const bool pass = run_trial('M', n, points.data(), 2, " ERROR in intensity calculation in TST_MIR", ok);
        if (!ok) return false;
        all_pass = all_pass && pass;
    }
    return all_pass;
}

int GET_SYM(bool& ok) {
    Stack_Model& m = stack_model();
    if (!tests_ready("GET_SYM")) {
        ok = false;
        return 0;
    }
    Test_Scope scope;
    int seed = -1;

    auto rotation = [&](int n, bool& found) {
        const double before = m.symmetry_deviation;
        found = TST_ROT(n, seed, ok);
        if (!ok) {
            console_line(" ERROR in GET_SYM: error returned by TST_ROT");
            console_line("       while testing for " + core::fmt_int(n, 2) + "-fold axis.");
            return false;
        }
        if (!found) m.symmetry_deviation = before;
        return true;
    };
    auto mirror = [&](int n, bool& found) {
        const double before = m.symmetry_deviation;
        found = TST_MIR(n, seed, ok);
        if (!ok) {
            console_line(" ERROR in GET_SYM: error returned by TST_MIR");
            console_line(n == 1 ? "    while testing for mirror about the a - c plane"
                                : "    while testing for mirror about the b - c plane");
            return false;
        }
        if (!found) m.symmetry_deviation = before;
        return true;
    };

    // The diad.
    m.symmetry_deviation = 0;
    bool rot2 = false, rot3 = false, rot4 = false;
    if (!rotation(2, rot2)) return 0;

    int code;
    const bool g90 = gamma_is_90(m), g120 = gamma_is_120(m);
    if (!g90 && !g120) {
        // An oblique cell has no mirror to test.
        code = rot2 ? 2 : 1;
    } else {
        // The higher axes.
        bool hexad = false;
        if (a_equals_b(m)) {
            if (g120 && !rotation(3, rot3)) return 0;
            hexad = rot2 && rot3;
            if (rot2 && g90 && !rot3 && !rotation(4, rot4)) return 0;
        }
        // The mirrors.
        if (!mirror(1, m.mirror_on_h) || !mirror(2, m.mirror_on_k) || !mirror(3, m.mirror_on_diagonal)) return 0;
        const bool mirrored = m.mirror_on_h || m.mirror_on_diagonal;
        // The decision.
        if (m.mirror_on_h != m.mirror_on_k)
            code = rot2 ? 2 : 3;
        else if (hexad)
            code = mirrored ? 10 : 9;
        else if (rot4)
            code = mirrored ? 8 : 7;
        else if (rot3)
            code = mirrored ? 6 : 5;
        else if (rot2)
            code = mirrored && g90 ? 4 : 2;
        else
            code = 1;
    }
    // The symmetry found and its point-group name.
    m.symmetry_code = code;
    m.point_group_name = Point_Group_Symbol(code);
    return code;
}

void CHK_SYM(bool& ok) {
    Stack_Model& m = stack_model();
    if (!tests_ready("CHK_SYM")) {
        ok = false;
        return;
    }
    Test_Scope scope;
    const int code = m.symmetry_code;
    if (code == Symmetry_Unknown) {
        // Nothing named: the group is found instead.
        m.symmetry_code = GET_SYM(ok);
        if (!ok) console_line(" ERROR in CHK_SYM");
        return;
    }
    if (code < 1 || code > 11) {
        console_line(" => ERROR in CHK_SYM: no diffraction point group has the code " + core::fmt_int(code, 4));
        ok = false;
        return;
    }
    std::string symbol = symbol_word(m.point_group_name);
    if (symbol.empty()) symbol = symbol_word(Point_Group_Symbol(code));

    // The cell the group needs: a = b first, then the angle.
    const bool needs_ab = code >= 5 && code <= 11;
    const bool needs_90 = code == 4 || code == 7 || code == 8;
    const bool needs_120 = code == 5 || code == 6 || code == 9 || code == 10;
    if (needs_ab && !a_equals_b(m)) {
        console_line(" The cell a and b dimensions, " + core::fmt_fixed(m.cell_a, 7, 3) + " Angstroms by " +
                     core::fmt_fixed(m.cell_b, 7, 3) + " Angstroms,");
        console_line("    are inconsistent with point group symmetry '" + symbol + "'");
        m.symmetry_deviation = 0;
    } else if ((needs_90 && !gamma_is_90(m)) || (needs_120 && !gamma_is_120(m))) {
        console_line(" The cell angle of" + core::fmt_fixed(m.cell_gamma * m.rad_to_deg, 7, 3) + " degrees,");
        console_line("  is inconsistent with point group symmetry '" + symbol + "'");
        m.symmetry_deviation = 0;
    } else if (code == Symmetry_Axial) {
        return;  // axial integration: nothing to test, nothing reported
    } else {
        // The elements of the group, in the order they are tested. A test
        // that does not find its element leaves symmetry_deviation as it
        // was, so the report measures the elements that hold.
        int seed = -1;
        bool failed_call = false;
        auto rotation = [&](int n) {
            const double before = m.symmetry_deviation;
            const bool found = TST_ROT(n, seed, ok);
            if (!ok) failed_call = true;
            else if (!found) m.symmetry_deviation = before;
            return found;
        };
        auto mirror = [&](int n, bool& flag) {
            if (failed_call) return false;
            const double before = m.symmetry_deviation;
            flag = TST_MIR(n, seed, ok);
            if (!ok) failed_call = true;
            else if (!flag) m.symmetry_deviation = before;
            return flag;
        };
        bool fits = true;
        std::string missing;
        switch (code) {
        case 1:
            m.symmetry_deviation = 0;  // Friedel's law: every model obeys it
            break;
        case 2:
            fits = rotation(2);
            missing = "2-fold axis along c*";
            break;
        case 3: {
            const bool mh = mirror(1, m.mirror_on_h);
            const bool mk = mirror(2, m.mirror_on_k);
            fits = mh || mk;
            missing = "vertical mirror";
            break;
        }
        case 4: {
            const bool r2 = rotation(2);
            const bool mh = mirror(1, m.mirror_on_h);
            const bool mk = mirror(2, m.mirror_on_k);
            fits = r2 && mh && mk;
            missing = !r2 ? "2-fold axis along c*" : "pair of vertical mirrors";
            break;
        }
        case 5:
        case 6: {
            const bool r3 = rotation(3);
            const bool mh = mirror(1, m.mirror_on_h);
            const bool md = mirror(3, m.mirror_on_diagonal);
            fits = r3 && (code == 5 || mh || md);
            missing = !r3 ? "3-fold axis along c*" : "vertical mirror";
            break;
        }
        case 7:
            fits = rotation(4);
            missing = "4-fold axis along c*";
            break;
        case 8:
        case 10: {
            bool axes;
            if (code == 8) {
                axes = rotation(4);
                missing = "4-fold axis along c*";
            } else {
                const bool r2 = rotation(2);
                const bool r3 = !failed_call && rotation(3);
                axes = r2 && r3;
                missing = !r2 ? "2-fold axis along c*" : "3-fold axis along c*";
            }
            bool md = false;
            const bool mh = mirror(1, m.mirror_on_h);
            if (!mh) md = mirror(3, m.mirror_on_diagonal);
            fits = axes && (mh || md);
            if (axes) missing = "vertical mirror";
            break;
        }
        case 9: {
            const bool r2 = rotation(2);
            const bool r3 = !failed_call && rotation(3);
            fits = r2 && r3;
            missing = !r2 ? "2-fold axis along c*" : "3-fold axis along c*";
            break;
        }
        default:
            break;
        }
        if (failed_call) {
            console_line(" ERROR in CHK_SYM");
            return;
        }
        if (fits) {
            console_line(" => The diffraction data fits the point group symmetry " + symbol + "'");
            tolerance_line(m.symmetry_deviation, false);
            return;
        }
        // The intensities lack an element of the named group: it is not used.
        console_line(" => The diffraction data do not fit the point group symmetry '" + symbol + "'");
        console_line("    no " + missing + " within a tolerance of one part in " +
                     core::fmt_int(m.tolerance > 0 ? std::lround(1 / m.tolerance) : 0, 6));
        m.symmetry_deviation = 0;
    }

    // The named group does not apply: find the group instead.
    console_line(" Re-evaluating diffraction symmetry");
    m.symmetry_code = GET_SYM(ok);
    if (!ok) {
        console_line(" ERROR in CHK_SYM");
        return;
    }
    console_line(" Diffraction point symmetry is found to be '" + symbol_word(m.point_group_name) + "'");
    tolerance_line(m.tolerance, true);
}

bool Apply_Symmetry_Sector() {
    Stack_Model& m = stack_model();
    const int code = m.symmetry_code;
    if (code < 1 || code > 11) {
        console_line(" => ERROR: No integration sector for the point group code " + core::fmt_int(code, 4) +
                     " (the symmetry was not found or checked)");
        return false;
    }
    Sector_Of_Symmetry_Code();
    return true;
}

void OPTIMZ_And_Symmetry(bool& ok) {
    Stack_Model& m = stack_model();
    const int named = m.symmetry_code;
    const std::string named_symbol = m.point_group_name;
    // The set-up with the group set aside: a sector is derived only from a
    // tested group, and a named 2/M(2) is not dropped for want of the
    // mirror results the tests have yet to give.
    m.symmetry_code = Symmetry_Unknown;
    OPTIMZ(ok);
    m.symmetry_code = named;
    m.point_group_name = named_symbol;
    if (!ok) return;
    if (named == Symmetry_Unknown)
        m.symmetry_code = GET_SYM(ok);
    else
        CHK_SYM(ok);
    if (!ok) return;
    if (m.symmetry_code == Symmetry_Axial) console_line(" => Axial integration only selected.");
    ok = Apply_Symmetry_Sector();
}

}  // namespace kestrel::stackfit
