// SPDX-License-Identifier: GPL-3.0-or-later
// Directions of the current cell: the angle between two directions (both
// direct, both reciprocal, or one of each) and the unit vectors of one
// direction on the reciprocal basis, the Cartesian frame and the direct
// basis. The five options share one dialogue; they differ in the space of
// each direction, the texts and the result lines.
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "geometry_options.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/crystal/cell.hpp"

namespace kestrel::symcon {

namespace {

using core::Vec3;

constexpr std::string_view Banner = "        GENERAL CRYSTALLOGRAPHY CALCULATOR ";
// A direction whose Cartesian length is below this counts as [0 0 0].
constexpr float Null_Length = 0.00001f;

enum class Space { Direct, Reciprocal };

// A direction in its three forms: components on the reciprocal basis, in
// the cell's Cartesian frame and on the direct basis.
struct Forms {
    Vec3<float> recip{};
    Vec3<float> cart{};
    Vec3<float> direct{};
    float length = 0.0f;  // of cart
};

float length_of(const Vec3<float>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Forms forms_of(Space space, const Vec3<float>& v, const crystal::Crystal_Cell& cell) {
    Forms f;
    if (space == Space::Reciprocal) {
        f.recip = v;
        f.direct = core::matrix_vector(cell.GR, v);
        f.cart = crystal::Vector_To_Cartesian("R", v, cell);
    } else {
        f.direct = v;
        f.recip = core::matrix_vector(cell.GD, v);
        f.cart = crystal::Vector_To_Cartesian("D", v, cell);
    }
    f.length = length_of(f.cart);
    return f;
}

Vec3<float> divided(const Vec3<float>& v, float d) { return {v[0] / d, v[1] / d, v[2] / d}; }

void put_vector(std::string& line, const Vec3<float>& v, int w, int d) {
    for (const float x : v) core::put_fixed(line, x, w, d);
}

// The texts of one option. second_prompt is empty for the conversions.
struct Option_Texts {
    std::string_view title;
    int underline;  // equals signs after one blank
    std::string_view first_prompt;
    std::string_view second_prompt;
    std::string_view null_message;
};

constexpr std::string_view One_Null = " -> One of the directions is [0 0 0] ... retry!";
constexpr std::string_view Null = " -> The directions is [0 0 0] ... retry!";

// What a pass calculates from the typed directions: the result lines, or
// none when a direction is null or so long that its Cartesian vector
// overflows (numbers that cannot be used, as an unreadable line).
enum class Outcome { Shown, Null, Too_Long };
using Calculation = Outcome (*)(const crystal::Crystal_Cell&, const Vec3<float>&, const Vec3<float>&,
                                std::vector<std::string>&);

Outcome outcome_of(float length) {
    if (!std::isfinite(length)) return Outcome::Too_Long;
    return length < Null_Length ? Outcome::Null : Outcome::Shown;
}

// The dialogue: a pass per direction (or pair of directions) until an empty
// answer, or at once back when no cell has been given.
void run_option(Symcon_Screen& screen, const Symcon_State& state, const Option_Texts& t, Calculation calc) {
    for (;;) {
        Geometry_Screen(screen, Banner, {t.title, " " + std::string(static_cast<std::size_t>(t.underline), '=')});
        if (!state.current_cell.given) {
            screen.Line(No_Cell_Text);
            screen.Wait();
            return;
        }
        std::array<Vec3<float>, 2> v{};
        const int asked = t.second_prompt.empty() ? 1 : 2;
        bool read = true;
        for (int i = 0; i < asked && read; ++i) {
            const std::string line = screen.Ask(i == 0 ? t.first_prompt : t.second_prompt, 80);
            if (Is_Empty(line)) return;
            read = Read_Line_Reals(line, v[static_cast<std::size_t>(i)]);
        }
        if (!read) {
            screen.Line(" -> Error in the indices ... retry!");
            screen.Wait();
            continue;
        }
        std::vector<std::string> lines;
        const Outcome outcome = calc(state.current_cell.cell, v[0], v[1], lines);
        if (outcome != Outcome::Shown) {
            screen.Line(outcome == Outcome::Null ? t.null_message : " -> Error in the indices ... retry!");
            screen.Wait();
            continue;
        }
        screen.Lines(lines);
        screen.Line("");
        screen.Wait();
    }
}

// The angle options. The header, the labels, the vector fields and the
// angle text differ between them.
struct Angle_Layout {
    Space first, second;
    std::string_view header;
    std::string_view first_label, second_label;  // 11 characters
    bool blanks_after_third;
    int third_width, third_decimals;
    std::string_view angle_text;
};

constexpr std::string_view Reciprocal_Header =
    "             Reciprocal space[A*]      Cartesian components[e]     Direct Components[A]";

Outcome angle_lines(const Angle_Layout& a, const crystal::Crystal_Cell& cell, const Vec3<float>& v1,
                 const Vec3<float>& v2, std::vector<std::string>& out) {
    const Forms f1 = forms_of(a.first, v1, cell), f2 = forms_of(a.second, v2, cell);
    for (const Outcome o : {outcome_of(f1.length), outcome_of(f2.length)})
        if (o != Outcome::Shown) return o;
    // Mathematically the arc cosine of h.u / (|h| |u|) (or of c1.c2 over
    // the lengths), taken from the Cartesian vectors so that parallel
    // directions give 0 and antiparallel ones 180.
    const float angle = Cartesian_Angle(f1.cart, f2.cart);
    out.emplace_back(a.header);
    for (int k = 0; k < 2; ++k) {
        const Forms& f = k == 0 ? f1 : f2;
        std::string line(k == 0 ? a.first_label : a.second_label);
        // Direct space first on the direct-direct screen, reciprocal first
        // on the others.
        const bool direct_first = a.first == Space::Direct && a.second == Space::Direct;
        put_vector(line, direct_first ? f.direct : f.recip, 8, 4);
        line += "  ";
        put_vector(line, f.cart, 8, 4);
        line += "  ";
        put_vector(line, direct_first ? f.recip : f.direct, a.third_width, a.third_decimals);
        if (a.blanks_after_third) line += "  ";
        out.push_back(std::move(line));
    }
    std::string line("     Angle:");
    core::put_fixed(line, angle, 10, 5);
    line += a.angle_text;
    core::put_fixed(line, 180.0f - angle, 10, 5);
    out.push_back(std::move(line));
    return Outcome::Shown;
}

constexpr Angle_Layout Reciprocal_Direct_Layout = {
    Space::Reciprocal, Space::Direct, Reciprocal_Header, "  h- First:", "  u-Second:", true, 8, 4,
    " degrees  or 180-Angle:"};
constexpr Angle_Layout Two_Reciprocal_Layout = {
    Space::Reciprocal, Space::Reciprocal, Reciprocal_Header, "     First:", "    Second:", true, 8, 4,
    " degrees  or  180-Angle: "};
constexpr Angle_Layout Two_Direct_Layout = {
    Space::Direct, Space::Direct,
    "               Direct space[A]         Cartesian components[e]    Reciprocal Components[A*]",
    "     First:", "    Second:", false, 9, 3, " degrees  or  180-Angle:"};

// The conversion options: the typed direction, its unit vector on its own
// basis, the Cartesian unit vector and the unit vector on the other basis.
Outcome conversion_lines(Space space, const crystal::Crystal_Cell& cell, const Vec3<float>& v,
                      std::vector<std::string>& out) {
    const bool reciprocal = space == Space::Reciprocal;
    const Forms f = forms_of(space, v, cell);
    if (const Outcome o = outcome_of(f.length); o != Outcome::Shown) return o;
    // The other basis' components, turned Cartesian on their own for their
    // length (equal to f.length up to rounding).
    const Vec3<float>& other = reciprocal ? f.direct : f.recip;
    const float other_length = length_of(crystal::Vector_To_Cartesian(reciprocal ? "D" : "R", other, cell));
    std::string line(reciprocal ? "                        [hkl]*: [" : "                        [uvw] : [");
    put_vector(line, v, 9, 4);
    line += "]  -> Unit vector: [";
    put_vector(line, divided(v, f.length), 9, 4);
    line += "]";
    out.push_back(std::move(line));
    line = reciprocal ? "   Cartesian Unit vector[hkl]c: [" : "   Cartesian Unit vector[uvw]c: [";
    put_vector(line, divided(f.cart, f.length), 9, 4);
    line += "]";
    out.push_back(std::move(line));
    line = reciprocal ? "      Direct Unit vector[uvw] : [" : "  Reciprocal Unit vector[hkl]*: [";
    put_vector(line, divided(other, other_length), 9, 4);
    line += reciprocal ? "]" : "]*";
    out.push_back(std::move(line));
    return Outcome::Shown;
}

}  // namespace

void Symcon_Reciprocal_To_Direct(Symcon_Screen& screen, Symcon_State& state) {
    run_option(screen, state,
               {"     Direction in reciprocal space => unitary direction in direct space", 75,
                " => Enter the [hkl]* indices of direction (<cr> for exit): ", "", Null},
               [](const crystal::Crystal_Cell& c, const Vec3<float>& v, const Vec3<float>&,
                  std::vector<std::string>& out) { return conversion_lines(Space::Reciprocal, c, v, out); });
}

void Symcon_Direct_To_Reciprocal(Symcon_Screen& screen, Symcon_State& state) {
    run_option(screen, state,
               {"     Direction in direct space => unitary direction in reciprocal space", 75,
                " => Enter the [uvw] indices of direction (<cr> for exit): ", "", Null},
               [](const crystal::Crystal_Cell& c, const Vec3<float>& v, const Vec3<float>&,
                  std::vector<std::string>& out) { return conversion_lines(Space::Direct, c, v, out); });
}

void Symcon_Angle_Reciprocal_Direct(Symcon_Screen& screen, Symcon_State& state) {
    run_option(screen, state,
               {"     Angle between two directions one in reciprocal space and the other in direct space", 91,
                " => Enter the [hkl]* indices of the reciprocal direction (<cr> for exit): ",
                " => Enter the [uvw]  indices of the   direct   direction (<cr> for exit): ", One_Null},
               [](const crystal::Crystal_Cell& c, const Vec3<float>& a, const Vec3<float>& b,
                  std::vector<std::string>& out) { return angle_lines(Reciprocal_Direct_Layout, c, a, b, out); });
}

void Symcon_Angle_Two_Reciprocal(Symcon_Screen& screen, Symcon_State& state) {
    run_option(screen, state,
               {"     Angle between two directions in reciprocal space", 55,
                " => Enter the [hkl]* indices of the  first direction (<cr> for exit): ",
                " => Enter the [hkl]* indices of the second direction (<cr> for exit): ", One_Null},
               [](const crystal::Crystal_Cell& c, const Vec3<float>& a, const Vec3<float>& b,
                  std::vector<std::string>& out) { return angle_lines(Two_Reciprocal_Layout, c, a, b, out); });
}

void Symcon_Angle_Two_Direct(Symcon_Screen& screen, Symcon_State& state) {
    run_option(screen, state,
               {"     Angle between two directions in direct space", 52,
                " => Enter the [uvw] indices of the  first direction (<cr> for exit): ",
                " => Enter the [uvw] indices of the second direction (<cr> for exit): ", One_Null},
               [](const crystal::Crystal_Cell& c, const Vec3<float>& a, const Vec3<float>& b,
                  std::vector<std::string>& out) { return angle_lines(Two_Direct_Layout, c, a, b, out); });
}

}  // namespace kestrel::symcon
