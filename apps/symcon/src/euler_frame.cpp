// SPDX-License-Identifier: GPL-3.0-or-later
// A new orthonormal frame u, v, w from the Euler angles Chi, Phi, Theta,
// given in the Cartesian frame of the current cell, and the angles that a
// direct and a reciprocal direction make with it.
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "geometry_options.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/cell.hpp"

namespace kestrel::symcon {

core::Mat3<float> Euler_Frame(float chi, float phi, float theta) noexcept {
    const float cc = core::Cosd_sp(chi), sc = core::Sind_sp(chi);
    const float cp = core::Cosd_sp(phi), sp = core::Sind_sp(phi);
    const float ct = core::Cosd_sp(theta), st = core::Sind_sp(theta);
    // Rz(phi) Ry(theta) Rz(chi) written out, column by column: w has the
    // polar angle theta from z and the azimuth phi from x; chi turns u and v
    // about w.
    core::Mat3<float> m = core::Mat3<float>::from_rows({{cp * ct * cc - sp * sc, -cp * ct * sc - sp * cc, cp * st},
                                                        {sp * ct * cc + cp * sc, cp * cc - sp * ct * sc, sp * st},
                                                        {-st * cc, st * sc, ct}});
    // A product with a zero sine and a minus sign is a negative zero; adding
    // 0 makes it +0, so that the frame of zero angles prints no "-0.00000".
    for (float& x : m.e) x += 0.0f;
    return m;
}

namespace {

using core::Vec3;

// A direction whose Cartesian length is below this has no angles.
constexpr float Null_Length = 0.00001f;

std::string vector_text(std::string_view label, const Vec3<float>& v, std::string_view closing) {
    std::string line(label);
    for (const float x : v) core::put_fixed(line, x, 10, 5);
    line += closing;
    return line;
}

// Asks for one direction until three components are read. False at an
// empty answer.
bool ask_direction(Symcon_Screen& screen, std::string_view prompt, Vec3<float>& v) {
    for (;;) {
        const std::string line = screen.Ask(prompt, 80);
        if (Is_Empty(line)) return false;
        if (Read_Line_Reals(line, v)) return true;
        screen.Line(" -> Error in the components ... retry!");
        screen.Wait();
    }
}

// The angles of the direction (Cartesian through mode) with u, v and w.
void show_angles(Symcon_Screen& screen, const core::Mat3<float>& frame, const crystal::Crystal_Cell& cell,
                 std::string_view mode, const Vec3<float>& typed, std::string_view closing) {
    const Vec3<float> c = crystal::Vector_To_Cartesian(mode, typed, cell);
    const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    // The null direction has no angles, and one whose Cartesian vector
    // overflows gives none: said so instead of NaNs, and the option goes on.
    const std::string_view star = mode == "R" ? "]*" : "]";
    if (!std::isfinite(length)) {
        screen.Line(vector_text(" => The direction [", typed, std::string(star) + " is too long: no angles with u,v & w"));
        return;
    }
    if (length < Null_Length) {
        screen.Line(vector_text(" => The direction [", typed, std::string(star) + " is null: it makes no angles with u,v & w"));
        return;
    }
    const Vec3<float> e = {c[0] / length, c[1] / length, c[2] / length};
    screen.Line(vector_text(" => The angles of the direction [", typed, closing));
    static constexpr std::string_view labels[3] = {"    Angle(u,h) =", "    Angle(v,h) =", "    Angle(w,h) ="};
    for (int k = 0; k < 3; ++k) {
        const float angle = Cartesian_Angle({frame(0, k), frame(1, k), frame(2, k)}, e);
        std::string line(labels[k]);
        core::put_fixed(line, angle, 10, 5);
        line += " Complementary:";
        core::put_fixed(line, 180.0f - angle, 10, 5);
        screen.Line(line);
    }
}

}  // namespace

void Symcon_Euler_Cartesian(Symcon_Screen& screen, Symcon_State& state) {
    for (;;) {
        Geometry_Screen(screen, "                  GENERAL CRYSTALLOGRAPHY CALCULATOR ",
                        {"           Enter Euler angles to get new Cartesian system u,v,w",
                         "    Calculate the angles of u,v,w with a direct and a reciprocal directions",
                         "    =======================================================================" });
        const std::string line = screen.Ask(" => Enter the Angles Chi, Phi, Theta (<cr> for exit): ", 80);
        if (Is_Empty(line)) return;
        std::array<float, 3> a{};
        if (!Read_Line_Reals(line, a)) {
            screen.Line(" -> Error in the angles ... retry!");
            screen.Wait();
            continue;
        }
        const core::Mat3<float> frame = Euler_Frame(a[0], a[1], a[2]);
        screen.Lines({" => The unit vectors of the reference system <u,v,w>,",
                      "    given in the Standard Cartesian system, are:"});
        static constexpr std::string_view labels[3] = {" => u =(", " => v =(", " => w =("};
        for (int k = 0; k < 3; ++k)
            screen.Line(vector_text(labels[k], {frame(0, k), frame(1, k), frame(2, k)}, ")"));

        // The frame needs no cell; the directions do. Without one the pass
        // ends here and the frame may be asked for again.
        if (state.current_cell.given) {
            const crystal::Crystal_Cell& cell = state.current_cell.cell;
            Vec3<float> v{};
            if (!ask_direction(screen, " => Enter the components of a direct space vector (<cr> for exit): ", v))
                return;
            show_angles(screen, frame, cell, "D", v, "] with vectors u,v & w are:");
            if (!ask_direction(screen, " => Enter the components of a reciprocal space vector (<cr> for exit): ",
                               v))
                return;
            show_angles(screen, frame, cell, "R", v, "]* with vectors u,v & w are:");
        } else {
            screen.Line(No_Cell_Text);
        }
        screen.Line("");
        screen.Wait();
    }
}

}  // namespace kestrel::symcon
