// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry menu's own options: the current cell, the zone axis of two
// planes and the cell in a new basis; and the helpers every geometry option
// shares.
#include "geometry_options.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/cell_transform.hpp"
#include "kestrel/crystal/crystal_state.hpp"

namespace kestrel::symcon {

namespace {

// The banner of the geometry options' screens (8 leading blanks).
constexpr std::string_view Banner = "        GENERAL CRYSTALLOGRAPHY CALCULATOR ";

void show_cell(Symcon_Screen& screen, const crystal::Crystal_Cell& cell) {
    std::vector<std::string> records;
    crystal::Crystal_Cell_Records(cell, records);
    screen.Lines(records);
}

// The library's message of a failure, without its trailing blanks, as a
// line of its own.
void show_message(Symcon_Screen& screen, std::string_view message) { screen.Line(Trim_Right(message)); }

}  // namespace

void Geometry_Screen(Symcon_Screen& screen, std::string_view banner,
                     std::initializer_list<std::string_view> title) {
    screen.Clear();
    screen.Lines({" ", banner, " "});
    screen.Lines(title);
    screen.Lines({" ", " "});
}

void Adopt_Structure_Cell(Symcon_State& state) {
    if (state.structure.loaded && !state.current_cell.given) {
        state.current_cell.cell = state.structure.cell;
        state.current_cell.given = true;
    }
}

bool Read_Line_Reals(std::string_view line, std::span<float> values) {
    // Every value starts as a NaN: an empty item ("1,,2"), a repeat of empty
    // items ("2*") or a "/" that ends the line early leaves one, and so does a
    // typed "NaN"; all of them are refused with the non-finite values.
    std::vector<core::Fmt_Target> targets;
    for (float& v : values) {
        v = std::numeric_limits<float>::quiet_NaN();
        targets.emplace_back(&v);
    }
    if (core::list_read(line, targets) != 0) return false;
    for (const float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

bool Read_Line_Integers(std::string_view line, std::span<int> values) {
    constexpr long long unset = LLONG_MIN;
    constexpr long long bound = 30000;
    std::vector<long long> read(values.size(), unset);
    std::vector<core::Fmt_Target> targets;
    for (long long& v : read) targets.emplace_back(&v);
    if (core::list_read(line, targets) != 0) return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (read[i] == unset || read[i] < -bound || read[i] > bound) return false;
        values[i] = static_cast<int>(read[i]);
    }
    return true;
}

bool Singular_Transformation(const core::Mat3<float>& m) noexcept {
    double scale = 1.0;
    for (int i = 0; i < 3; ++i) {
        double row = 0.0;
        for (int j = 0; j < 3; ++j) {
            if (!std::isfinite(m(i, j))) return true;
            row += double(m(i, j)) * double(m(i, j));
        }
        scale *= std::sqrt(row);
    }
    // The determinant in double: a matrix typed as fractions (a/3) rounds
    // its entries, not the test.
    core::Vec3<double> r[3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][static_cast<std::size_t>(j)] = m(i, j);
    const core::Vec3<double> c = core::Cross_Product_Real_dp(r[1], r[2]);
    const double det = r[0][0] * c[0] + r[0][1] * c[1] + r[0][2] * c[2];
    return !(std::fabs(det) > 1.0e-5 * scale);
}

float Cartesian_Angle(const core::Vec3<float>& a, const core::Vec3<float>& b) noexcept {
    const core::Vec3<double> u = {a[0], a[1], a[2]}, v = {b[0], b[1], b[2]};
    const core::Vec3<double> c = core::Cross_Product_Real_dp(u, v);
    const double sine = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    const double cosine = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    return static_cast<float>(std::atan2(sine, cosine) * 57.29577951308232);
}

// ---------------------------------------------------------------------------
// Entry 1: the current cell.

void Symcon_Cell_Entry(Symcon_Screen& screen, Symcon_State& state) {
    Current_Cell& current = state.current_cell;
    for (;;) {
        screen.Clear();
        screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ", " [0] Back...", " ",
                      " [1] Enter unit cell parameters ", " [2] Show current Cell type", " "});
        const std::string answer = screen.Ask(" OPTION: ", 1);
        if (Is_Empty(answer) || answer == "0") return;
        if (answer == "1") {
            const std::string frame =
                screen.Ask(" => Cartesian System choice (A-> x//a, C-> z//c), enter A or C: ", 1);
            // x // a only for A or a; every other answer, an empty one too, z // c.
            const std::string_view letter = (frame == "A" || frame == "a") ? "A" : "C";
            const std::string line = screen.Ask(" => Enter a,b,c,alpha,beta,gamma: ", 80);
            if (Is_Empty(line)) return;
            std::array<float, 6> p{};
            if (!Read_Line_Reals(line, p)) {
                screen.Line(" -> Error in the unit cell parameters ... retry!");
                screen.Wait();
                continue;
            }
            // Built aside: numbers the library refuses (no volume, a length
            // that is not positive) leave the current cell as it was.
            crystal::Crystal_Cell cell;
            crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell, letter);
            if (crystal::Cell_Error()) {
                show_message(screen, crystal::Cell_Error_Message());
                screen.Wait();
                continue;
            }
            current.cell = cell;
            current.given = true;
            // The builder takes an angle of 0 as 90: said, so that a slip
            // of the keyboard does not pass as a right angle unseen.
            Note_Zero_Angles(screen, {p[3], p[4], p[5]});
            show_cell(screen, current.cell);
        } else if (answer == "2") {
            if (current.given)
                show_cell(screen, current.cell);
            else
                screen.Line(" -> You have to provide first the cell parameters!");
        }
        screen.Free_Line(" ");
        screen.Wait();
    }
}

// ---------------------------------------------------------------------------
// Entry 2: the zone axis of two planes.

void Symcon_Zone_Axis_Two_Planes(Symcon_Screen& screen, Symcon_State&) {
    static constexpr std::string_view prompts[2] = {
        " => Enter the indices (hkl) of the  first plane (3 integers or <cr> for exit): ",
        " => Enter the indices (hkl) of the second plane (3 integers or <cr> for exit): "};
    for (;;) {
        Geometry_Screen(screen, Banner,
                        {"          Zone axis common to two planes",
                         "    ==========================================="});
        std::array<core::Vec3<int>, 2> planes{};
        bool read = true;
        for (int p = 0; p < 2 && read; ++p) {
            const std::string line = screen.Ask(prompts[p], 80);
            if (Is_Empty(line)) return;
            read = Read_Line_Integers(Left_Adjust(line), planes[static_cast<std::size_t>(p)]);
        }
        if (!read) {
            screen.Line(" -> Error in the indices ... retry!");
            screen.Wait();
            continue;
        }
        // Not reduced by a common factor: (2 0 0) and (0 2 0) give [0 0 4].
        const core::Vec3<int> zone = core::Cross_Product_Int(planes[0], planes[1]);
        screen.Lines({"    (Indices) Plane1  (Indices) Plane2    [Zone Axis]   ",
                      "     ==============    ==============     ============ "});
        std::string line;
        for (const core::Vec3<int>& v : {planes[0], planes[1], zone}) {
            line += "      ";
            for (const int x : v) core::put_int(line, x, 4);
        }
        screen.Line(line);
        screen.Free_Line(" ");
        screen.Wait();
    }
}

// ---------------------------------------------------------------------------
// Entry 8: the cell in a new basis.

void Symcon_Basis_Change(Symcon_Screen& screen, Symcon_State& state) {
    for (;;) {
        Geometry_Screen(screen, Banner,
                        {"     Basis change matrix => get new unit cell parameters",
                         " =========================================================="});
        if (!state.current_cell.given) {
            screen.Line(No_Cell_Text);
            screen.Wait();
            return;
        }
        const std::string answer =
            screen.Ask(" => Enter the transformation (<cr> for exit), e.g. 2a+b,c,-b: ", 80);
        if (Is_Empty(answer)) return;
        const std::string text = core::Lower_Case(Left_Adjust(answer));
        core::Mat3<float> m;
        core::Read_Linear_Triplet(text, m.view(), {'a', 'b', 'c'});
        // The reader drops a term without a, b or c as a constant, so "a+x"
        // would read as a: any other letter is refused as an illegal symbol.
        if (!core::Text_Error_Flag() &&
            std::any_of(text.begin(), text.end(), [](char ch) {
                return std::isalpha(static_cast<unsigned char>(ch)) && ch != 'a' && ch != 'b' && ch != 'c';
            }))
            core::Set_Text_Error(" The provided symbol is illegal: " + std::string(Trim_Right(text)));
        if (core::Text_Error_Flag()) {
            screen.Line(std::string(" => ") + std::string(Trim_Right(core::Text_Error_Message())));
            screen.Wait();
            continue;
        }
        screen.Line(std::string(" => Matrix corresponding to trasformation: ") + std::string(Trim_Right(text)));
        for (int i = 0; i < 3; ++i) {
            std::string row(9, ' ');
            for (int j = 0; j < 3; ++j) core::put_fixed(row, m(i, j), 9, 5);
            screen.Line(row);
        }
        // Rows that span no volume (a repeated or a missing axis) give no
        // cell; rounding
        // may still let the builder make one of almost no volume, so the
        // matrix is tested first.
        if (Singular_Transformation(m)) {
            screen.Line(" => The transformation matrix is singular: no new cell can be obtained");
            screen.Wait();
            continue;
        }
        crystal::Crystal_Cell transformed;
        crystal::Transform_Cell(state.current_cell.cell, m, transformed);
        if (crystal::Cell_Error()) {
            show_message(screen, crystal::Cell_Error_Message());
            screen.Wait();
            continue;
        }
        screen.Lines({"", " ============================", " => New metric information <=",
                      " ============================"});
        show_cell(screen, transformed);
        screen.Free_Line(" ");
        screen.Wait();
    }
}

}  // namespace kestrel::symcon
