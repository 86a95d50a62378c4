// SPDX-License-Identifier: GPL-3.0-or-later
// Symmetry-element symbols of operators and the generator validity test.
#include "kestrel/symmetry/symmetry_elements.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/point_groups.hpp"

#include <cmath>
#include <string>

namespace kestrel::symmetry {

namespace {

using core::Mat3;
using core::Vec3;

// Turns a rotation matrix and a translation into a text that names the operation and says where it
// lies, such as "2 (0,0,1/2) 0,0,z", and tests generator texts. The symbol functions all end in
// element_symbol, which picks a case by rotation order, splits off the translation along the
// element, solves for the fixed points and prints them through Translation_Fraction_Text. The
// generator test takes its own path: it drops the constant terms and judges the bare matrix by
// integrality, determinant and trace. Both paths compare floats within the tolerance below.
constexpr float tolerance = 0.0002f;

// Real_To_Fraction_Text without its padding ("+1/2", "0", "-2", "+0.1234").
std::string fraction_text(float v) {
    std::string text(60, ' ');
    core::Real_To_Fraction_Text(v, text);
    return std::string(core::trim(text));
}

std::string drop_plus(std::string s) {
    if (!s.empty() && s.front() == '+') s.erase(0, 1);
    return s;
}

// Text of a single vector (no free parameter).
std::string vector_text(const Vec3<float>& v) {
    return std::string(core::trim_right(Translation_Fraction_Text(v, {}, {-1, -1, -1})));
}

// Coordinate i of the set is base[i] + slope[i] * p, where p is the coordinate numbered index[i];
// a negative index marks a constant. With all indices negative the set is a point, with one shared
// index a line, with two different ones a plane.
struct SolutionSet {
    Vec3<float> base{};
    Vec3<float> slope{};
    Vec3<int> index{-1, -1, -1};
};

// A line is written through its lowest-numbered coordinate that varies
// ("x,x,x", not "y,y,y"), whichever one the solver took as the parameter.
void lowest_parameter(SolutionSet& s) {
    int parameter = -1;
    for (int i = 0; i < 3; ++i) {
        if (s.index[i] < 0) continue;
        if (parameter >= 0 && s.index[i] != parameter) return;  // a plane: as solved
        parameter = s.index[i];
    }
    if (parameter < 0) return;
    int first = -1;
    for (int i = 0; i < 3 && first < 0; ++i)
        if (s.index[i] >= 0 && std::fabs(s.slope[i]) > tolerance) first = i;
    // Past this test the slope at first exceeds the tolerance in size, so the divisions by m below
    // are defined.
    if (first < 0 || first == parameter) return;
    // p = (x_first - base_first) / slope_first
    const float b = s.base[first], m = s.slope[first];
    // Example: 1/2-y, y, 0 has b = 1/2 and m = -1 and becomes x, -x+1/2, 0. b and m are copies
    // because the loop also rewrites the component they come from.
    for (int i = 0; i < 3; ++i) {
        if (s.index[i] < 0) continue;
        s.base[i] -= s.slope[i] * b / m;
        s.slope[i] /= m;
        s.index[i] = first;
    }
    // Set exactly, to clear round-off: Translation_Fraction_Text prints the base of a varying
    // coordinate whenever it is not exactly 0.
    s.base[first] = 0.0f;
    s.slope[first] = 1.0f;
}

SolutionSet solve(const Mat3<int>& a, const Vec3<float>& rhs) {
    SolutionSet s;
    // A genuine operator always has fixed points; the solver's error is not consulted.
    core::Solve_System_3x3(a, rhs, s.base, s.slope, s.index);
    // Has to run before the set is used: positive_sense measures the turn along the growing
    // parameter, so the sign and the printed axis must share the same parameter.
    lowest_parameter(s);
    return s;
}

std::string set_text(const SolutionSet& s) {
    return std::string(core::trim_right(Translation_Fraction_Text(s.base, s.slope, s.index)));
}

// Wraps rather than overflows: a shear of huge entries may pass the order test.
Mat3<int> minus_identity(Mat3<int> m) {
    for (int i = 0; i < 3; ++i) m(i, i) = static_cast<int>(static_cast<unsigned>(m(i, i)) - 1u);
    return m;
}

Vec3<float> apply(const Mat3<int>& r, const Vec3<float>& x) {
    Vec3<float> y{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) y[i] += static_cast<float>(r(i, j)) * x[j];
    return y;
}

Vec3<float> negated(const Vec3<float>& v) { return {-v[0], -v[1], -v[2]}; }

Vec3<float> difference(const Vec3<float>& a, const Vec3<float>& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

bool all_small(const Vec3<float>& w) {
    return std::fabs(w[0]) <= tolerance && std::fabs(w[1]) <= tolerance &&
           std::fabs(w[2]) <= tolerance;
}

// Sense of rotation about the direction in which the free parameter of the
// axis grows: the sign of the triple product of the axis, a point off it
// and that point's image, all taken from a point of the axis.
bool positive_sense(const Mat3<int>& r, const Vec3<float>& t, const SolutionSet& axis) {
    // p1 and p2 become the axis points at parameter 0 and 1. Updating them in place relies on the
    // free coordinate having base 0 and slope 1, so that p1[f] and p2[f] still hold 0 and 1 for
    // later components.
    Vec3<float> p1{0.0f, 0.0f, 0.0f}, p2{1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        const int f = axis.index[i];
        if (f < 0 || f > 2) {
            p1[i] = p2[i] = axis.base[i];
        } else {
            p1[i] = axis.base[i] + axis.slope[i] * p1[f];
            p2[i] = axis.base[i] + axis.slope[i] * p2[f];
        }
    }
    // q starts perpendicular to p2, seen from the origin. Components that coincide with those of
    // p1 are then moved, since q must lie off the axis: for 0,0,z it ends as (0.5, 1, 1.5).
    Vec3<float> q{};
    if (p2[0] > 0.0f)
        q = {-(0.7f * p2[1] * p2[1] + 0.5f * p2[2] * p2[2]) / p2[0], 0.7f * p2[1], 0.5f * p2[2]};
    else if (p2[1] > 0.0f)
        q = {0.5f * p2[0], -(0.5f * p2[0] * p2[0] + 0.7f * p2[2] * p2[2]) / p2[1], 0.7f * p2[2]};
    else if (p2[2] > 0.0f)
        q = {0.5f * p2[0], 0.7f * p2[1], -(0.5f * p2[0] * p2[0] + 0.7f * p2[1] * p2[1]) / p2[2]};
    if (std::fabs(q[0] - p1[0]) <= tolerance) q[0] = q[0] * q[0] + 0.5f;
    if (std::fabs(q[1] - p1[1]) <= tolerance) q[1] = q[1] * q[1] + 1.0f;
    if (std::fabs(q[2] - p1[2]) <= tolerance) q[2] = q[2] * q[2] + 1.5f;
    Vec3<float> image = apply(r, q);
    for (int i = 0; i < 3; ++i) image[i] += t[i];
    const Vec3<float> a = difference(p2, p1), b = difference(q, p1), c = difference(image, p1);
    Mat3<float> m = Mat3<float>::from_rows({{a[0], a[1], a[2]}, {b[0], b[1], b[2]},
                                            {c[0], c[1], c[2]}});
    // For -y,x,z about 0,0,z the image of q is (-1, 0.5, 1.5) and the determinant is 1.25, hence
    // "4+". A screw shift is parallel to a and does not change the value. A half turn gives zero,
    // which is why order 2 is printed without a sign.
    return core::Determinant_Real_3x3(m) > 0.0f;
}

bool is(float component, float value) { return std::fabs(component - value) <= tolerance; }

bool matches(const Vec3<float>& v, float a, float b, float c) {
    return is(v[0], a) && is(v[1], b) && is(v[2], c);
}

// Letter of a glide of vector g (half the intrinsic translation).
char glide_letter(const Vec3<float>& g) {
    constexpr float h = 0.5f;
    // Later tests override earlier ones: (1/2,0,1/2) is still 'g' after the first test and ends as
    // 'n'. A vector that matches nothing keeps 'g'.
    char letter = 'g';
    if (is(g[0], h) && is(g[1], 0.0f)) letter = is(g[2], 0.0f) ? 'a' : 'g';
    if (is(g[1], h) && is(g[0], 0.0f) && is(g[2], 0.0f)) letter = 'b';
    if (is(g[2], h) && is(g[1], 0.0f) && is(g[0], 0.0f)) letter = 'c';
    if (matches(g, h, h, 0) || matches(g, 0, h, h) || matches(g, h, 0, h) ||
        matches(g, h, h, h) || matches(g, -h, h, h) || matches(g, h, -h, h) ||
        matches(g, h, h, -h))
        letter = 'n';
    Vec3<float> r{};
    for (int i = 0; i < 3; ++i) {
        // Whole translations are removed and the rest is brought to -1/2..1/2, so 3/4 is compared
        // as -1/4. The tests for halves above take g as it stands.
        r[i] = g[i] + 10.0f - std::floor(g[i] + 10.0f);
        if (r[i] > h) r[i] -= 1.0f;
    }
    constexpr float q = 0.25f;
    // Every sign combination of three quarters but (-,-,-); of two quarters
    // beside a zero, those whose component after the zero (cyclically) is +1/4.
    const bool d =
        matches(r, q, q, 0) || matches(r, q, -q, 0) || matches(r, 0, q, q) ||
        matches(r, 0, q, -q) || matches(r, q, 0, q) || matches(r, -q, 0, q) ||
        matches(r, q, q, q) || matches(r, q, q, -q) || matches(r, -q, q, q) ||
        matches(r, q, -q, q) || matches(r, -q, q, -q) || matches(r, -q, -q, q) ||
        matches(r, q, -q, -q);
    if (d) letter = 'd';
    return letter;
}

std::string order_text(int c, bool positive, bool with_sense) {
    std::string text = std::to_string(c);
    if (with_sense) text += positive ? '+' : '-';
    return text;
}

std::string element_symbol(const Mat3<int>& r, const Vec3<float>& t) {
    const int c = Rotation_Order(r);
    const Mat3<int> rmi = minus_identity(r);
    switch (c) {
        case 1:
            if (std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]) <= 0.0006f) return "1";
            return "t (" + vector_text(t) + ")";
        case -1:
            // The centre solves x = -x + t, so it lies at t/2: t = (1/2,0,0) prints "-1 1/4,0,0".
            return "-1 " + vector_text({0.5f * t[0], 0.5f * t[1], 0.5f * t[2]});
        case -2: {
            // Applying the operation twice leaves the pure translation w = Rt + t. If it vanishes
            // this is a mirror, otherwise half of it is the glide vector.
            Vec3<float> w = apply(r, t);
            for (int i = 0; i < 3; ++i) w[i] += t[i];
            if (all_small(w)) return "m " + set_text(solve(rmi, negated(t)));
            const Vec3<float> g{0.5f * w[0], 0.5f * w[1], 0.5f * w[2]};
            const char letter = glide_letter(g);
            // A glide has no fixed points until its glide part is taken out of t. For
            // x+1/2,y,-z+1/2 g is (1/2,0,0), and the remaining 1/2 along z puts the plane at z =
            // 1/4: "a x,y,1/4".
            const std::string plane = set_text(solve(rmi, negated(difference(t, g))));
            if (letter == 'a' || letter == 'b' || letter == 'c')
                return std::string(1, letter) + " " + plane;
            return std::string(1, letter) + " (" + vector_text(g) + ") " + plane;
        }
        case 2:
        case 3:
        case 4:
        case 6: {
            // w sums t + Rt + ... up to the power c-1, the translation left after c applications,
            // when the rotation is back at the identity. A fourfold axis along z with t =
            // (0,0,1/4) gives w = (0,0,1) and a screw part s of (0,0,1/4).
            Vec3<float> w = t;
            Mat3<int> m = Mat3<int>::identity();
            for (int k = 1; k < c; ++k) {
                m = core::matrix_product(m, r);
                const Vec3<float> mt = apply(m, t);
                for (int i = 0; i < 3; ++i) w[i] += mt[i];
            }
            if (all_small(w)) {
                const SolutionSet axis = solve(rmi, negated(t));
                return order_text(c, positive_sense(r, t, axis), c != 2) + " " + set_text(axis);
            }
            const float fc = static_cast<float>(c);
            const Vec3<float> s{w[0] / fc, w[1] / fc, w[2] / fc};
            // Only the part of t left after removing the screw part shifts the axis; with s still
            // in it the system would have no solution.
            const SolutionSet axis = solve(rmi, negated(difference(t, s)));
            return order_text(c, positive_sense(r, t, axis), c != 2) + " (" + vector_text(s) +
                   ") " + set_text(axis);
        }
        case -3:
        case -4:
        case -6: {
            Vec3<float> rhs = apply(r, t);
            for (int i = 0; i < 3; ++i) rhs[i] = -(rhs[i] + t[i]);
            // A rotoinversion fixes a single point, so its axis is found as the fixed line of its
            // square, whose translation is Rt + t. For y,-x,-z+1/2 the axis is 0,0,z and the point
            // 0,0,1/4.
            const SolutionSet axis = solve(minus_identity(core::matrix_product(r, r)), rhs);
            const SolutionSet point = solve(rmi, negated(t));
            // The inversion throws the image to the opposite side of the axis, so the measured
            // sense is negated.
            return order_text(c, !positive_sense(r, t, axis), true) + " " + set_text(axis) +
                   "; " + set_text(point);
        }
        default:
            // Any other order yields an empty symbol.
            return {};
    }
}

// Removes the constant term of one component of an operator text, which is
// already blank-free and lower case: "x+1/2" and "1/2+x" become "x", "-x-1/2"
// "-x", "1/2-x" "-x".
std::string without_constant(std::string s) {
    const auto has_letter = [](std::string_view part) {
        return part.find_first_of("xyz") != std::string_view::npos;
    };
    const std::size_t length = s.size();
    for (const char sign : {'+', '-'}) {
        // One removal is enough: a changed length ends the loop before the other sign is tried.
        if (s.size() != length) break;
        const std::size_t last = s.rfind(sign);
        if (last == std::string::npos) continue;
        if (!has_letter(std::string_view(s).substr(last + 1))) {
            s.erase(last);
            continue;
        }
        // For a leading constant, "+" goes with it, but "-" stays because it belongs to the term
        // that follows.
        const std::size_t first = s.find(sign);
        if (first > 0 && !has_letter(std::string_view(s).substr(0, first)))
            s.erase(0, sign == '+' ? first + 1 : first);
    }
    return s;
}

}  // namespace

std::string Translation_Fraction_Text(const Vec3<float>& base, const Vec3<float>& slope,
                                      const Vec3<int>& index) {
    Vec3<float> e = slope;
    for (int i = 0; i < 3; ++i) {
        // A parameter half as large describes the same line and leaves base unchanged: slopes 1,
        // 1/2, 0 become 2, 1, 0 and print as "2x,x,0".
        if (fraction_text(slope[i]).find("1/2") != std::string::npos) {
            // Rescale the parameter so that x, x/2 reads 2x, x.
            for (int j = 0; j < 3; ++j) e[j] = 2.0f * slope[j];
            break;
        }
    }
    std::string text;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(e[i]) <= tolerance) {
            text += drop_plus(fraction_text(base[i]));
        } else {
            if (std::fabs(std::fabs(e[i]) - 1.0f) <= tolerance)
                text += e[i] < 0.0f ? "-" : "";
            else
                text += drop_plus(fraction_text(e[i]));
            if (index[i] >= 0 && index[i] <= 2) text += "xyz"[index[i]];
            // The plus sign is kept here because it joins the constant to the term before it, as
            // in "x+1/2".
            if (base[i] != 0.0f) text += fraction_text(base[i]);
        }
        if (i < 2) text += ", ";
    }
    return core::fixed(core::without_blanks(text), 80);
}

void Sym_Op_Symbol(const Mat3<int>& rotation, const Vec3<float>& translation,
                   std::string& symbol) {
    Clear_Symmetry_Error();
    core::assign_fixed(symbol, element_symbol(rotation, translation));
}

void Sym_Op_Record_Symbol(const Sym_Op& op, std::string& symbol) {
    Sym_Op_Symbol(op.Rotation_Part, op.Translation_Part, symbol);
}

void Sym_Op_Text_Symbol(std::string_view text, std::string& symbol) {
    Mat3<int> rotation{};
    Vec3<float> translation{};
    Read_Sym_Op_Text(text, 1, rotation, &translation);
    Sym_Op_Symbol(rotation, translation, symbol);
}

void Sym_Element_From_Text(std::string_view text, bool& valid, std::string* kind) {
    Clear_Symmetry_Error();
    valid = false;
    const std::size_t first = text.find(',');
    const std::size_t last = text.rfind(',');
    std::string_view parts[3];
    // Without a comma the whole text counts as the third component; with a single comma the middle
    // one stays empty.
    if (first == std::string_view::npos) {
        parts[2] = text;
    } else {
        parts[0] = text.substr(0, first);
        if (last > first) parts[1] = text.substr(first + 1, last - first - 1);
        parts[2] = text.substr(last + 1);
    }
    Mat3<float> m;
    for (int i = 0; i < 3; ++i) {
        // Blanks and capitals must go first, because without_constant looks for lower-case x, y, z
        // only. Dropping the constant leaves the rotation row alone: "-Y + 1/2" is read as "-y".
        const std::string component =
            without_constant(core::Lower_Case(core::without_blanks(parts[i])));
        std::array<float, 3> coefficients{};
        core::Read_Linear_Expression(component, coefficients, {'x', 'y', 'z'});
        for (int j = 0; j < 3; ++j) m(i, j) = coefficients[j];
    }
    double deviation = 0.0;
    // The nine deviations are summed, so a single coefficient of 1/2 already fails the test below.
    for (const float v : m.e) deviation += std::fabs(static_cast<double>(v) - std::nearbyint(v));
    const double det = core::Determinant_Real_3x3(m);
    // The kind is worked out from the rounded trace and determinant whether or not the tests below
    // pass. Translations are gone by now, so a rotation and its screws share one text.
    if (kind != nullptr) {
        const double tr = std::nearbyint(core::Matrix_Trace_R(m.view()));
        const double d = std::nearbyint(det);
        const char* found = nullptr;
        // A rotation by angle a has trace 1 + 2 cos a, that is 2, 1, 0, -1 for orders 6, 4, 3, 2.
        // With determinant -1 the signs are reversed, so a mirror, being -2, has trace 1.
        if (d == -1.0) {
            if (tr == -3.0) found = "-1";
            else if (tr == -2.0) found = "-6";
            else if (tr == -1.0) found = "-4";
            else if (tr == 0.0) found = "-3";
            else if (tr == 1.0) found = "m or g";
        } else if (d == 1.0) {
            if (tr == -1.0) found = "2 or 21";
            else if (tr == 0.0) found = "3 or 31/32";
            else if (tr == 1.0) found = "4 or 41,42...";
            else if (tr == 2.0) found = "6 or 61,62,...";
            else if (tr == 3.0) found = "1";
        }
        if (found != nullptr) core::assign_fixed(*kind, found);
        core::assign_fixed(*kind, std::string(core::trim_right(*kind)) + "  [undet. loc.]");
    }
    // Negated tests so that a NaN coefficient fails rather than passes.
    if (!(deviation <= tolerance)) {
        Set_Symmetry_Error("The matrix corresponding to a generator has non-integer values!");
    } else if (!(std::fabs(std::fabs(det) - 1.0) <= tolerance)) {
        Set_Symmetry_Error(
            "The matrix corresponding to a generator has a determinant with absolute value "
            "different of 1.0");
    } else {
        // Reached only when both the integrality and the determinant test pass; otherwise valid
        // keeps the false set at entry.
        valid = true;
    }
}

}  // namespace kestrel::symmetry
