// SPDX-License-Identifier: GPL-3.0-or-later
// The element table of the viewer (default colour and sphere radius of H to
// Rn), the small operations on real 3-vectors that orient bonds, axes and
// arrows, and the blanking of standard deviations in scene-file values.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "kestrel/core/fixed_text.hpp"
#include "scene.hpp"

namespace kestrel::latticeview {

namespace {

constexpr double degrees_per_radian = 180.0 / std::numbers::pi;

// Red, green, blue and radius (angstroms). The radii mix covalent and
// ionic values, as the viewer has always shown them.
constexpr std::array<Element_Row, 86> element_rows{{
    {"H", 0.8, 0.8, 0.8, 0.37},     {"He", 0.8, 0.8, 0.8, 0.32},    {"Li", 0.8, 0.2, 0.45, 0.9},
    {"Be", 0.1, 0.5, 0.65, 0.5},    {"B", 0.4, 0.9, 0.25, 0.32},    {"C", 0.6, 0.6, 0.6, 0.77},
    {"N", 0.2, 0.7, 0.2, 0.75},     {"O", 0.8, 0.1, 0.1, 1.26},     {"F", 0.23, 0.23, 0.89, 1.18},
    {"Ne", 0.5, 0.5, 0.5, 0.38},    {"Na", 0.7, 0.7, 0.15, 1.21},   {"Mg", 0.7, 0.0, 0.74, 0.86},
    {"Al", 0.0, 0.4, 0.94, 0.6},    {"Si", 0.5, 0.5, 0.24, 1.11},   {"P", 0.0, 0.56, 0.14, 1.06},
    {"S", 0.9, 0.9, 0.05, 1.84},    {"Cl", 0.05, 0.9, 0.1, 1.67},   {"Ar", 0.5, 0.5, 0.5, 0.71},
    {"K", 0.1, 0.7, 0.23, 1.52},    {"Ca", 0.75, 0.1, 0.74, 1.2},   {"Sc", 0.78, 0.98, 0.24, 0.95},
    {"Ti", 0.28, 0.38, 0.48, 0.74}, {"V", 0.68, 0.22, 0.11, 0.81},  {"Cr", 0.18, 0.45, 0.87, 0.75},
    {"Mn", 0.68, 0.07, 0.68, 0.81}, {"Fe", 0.62, 0.31, 0.01, 0.75}, {"Co", 0.78, 0.18, 0.28, 0.78},
    {"Ni", 0.28, 0.68, 0.81, 0.7},  {"Cu", 0.05, 0.05, 0.59, 0.7},  {"Zn", 0.85, 0.15, 0.59, 0.88},
    {"Ga", 0.05, 0.15, 0.49, 0.69}, {"Ge", 0.45, 0.45, 0.49, 1.22}, {"As", 0.75, 0.75, 0.79, 1.19},
    {"Se", 0.95, 0.15, 0.59, 1.98}, {"Br", 0.45, 0.75, 0.19, 1.95}, {"Kr", 0.95, 0.65, 0.89, 0.88},
    {"Rb", 0.55, 0.05, 0.59, 1.7},  {"Sr", 0.75, 0.65, 0.29, 1.35}, {"Y", 0.85, 0.65, 0.59, 1.09},
    {"Zr", 0.95, 0.15, 0.89, 0.86}, {"Nb", 0.15, 0.35, 0.59, 0.82}, {"Mo", 0.45, 0.55, 0.39, 0.78},
    {"Tc", 0.45, 0.15, 0.69, 0.72}, {"Ru", 0.35, 0.95, 0.19, 0.76}, {"Rh", 0.75, 0.15, 0.19, 0.74},
    {"Pd", 0.85, 0.15, 0.39, 0.9},  {"Ag", 0.95, 0.15, 0.79, 1.08}, {"Cd", 0.05, 0.15, 0.89, 1.09},
    {"In", 0.05, 0.65, 0.79, 0.94}, {"Sn", 0.05, 0.85, 0.49, 1.41}, {"Sb", 0.25, 0.85, 0.79, 1.38},
    {"Te", 0.15, 0.45, 0.39, 2.21}, {"I", 0.75, 0.85, 0.19, 2.06},  {"Xe", 0.05, 0.45, 0.59, 1.08},
    {"Cs", 0.15, 0.35, 0.59, 1.85}, {"Ba", 0.65, 0.65, 0.59, 1.52}, {"La", 0.85, 0.05, 0.89, 1.4},
    {"Ce", 0.95, 0.05, 0.29, 1.3},  {"Pr", 0.05, 0.95, 0.59, 1.2},  {"Nd", 0.15, 0.15, 0.89, 1.18},
    {"Pm", 0.45, 0.45, 0.59, 1.17}, {"Sm", 0.25, 0.85, 0.09, 1.15}, {"Eu", 0.85, 0.15, 0.59, 1.25},
    {"Gd", 0.15, 0.75, 0.19, 1.13}, {"Tb", 0.55, 0.55, 0.59, 1.12}, {"Dy", 0.85, 0.85, 0.06, 1.1},
    {"Ho", 0.35, 0.45, 0.59, 1.1},  {"Er", 0.45, 0.75, 0.59, 1.08}, {"Tm", 0.75, 0.15, 0.09, 1.07},
    {"Yb", 0.12, 0.65, 0.49, 1.15}, {"Lu", 0.85, 0.85, 0.59, 1.05}, {"Hf", 0.95, 0.35, 0.69, 0.85},
    {"Ta", 0.55, 0.15, 0.59, 0.83}, {"W", 0.75, 0.95, 0.79, 0.76},  {"Re", 0.55, 0.45, 0.59, 0.72},
    {"Os", 0.85, 0.95, 0.59, 0.7},  {"Ir", 0.05, 0.05, 0.59, 0.76}, {"Pt", 0.55, 0.05, 0.59, 0.82},
    {"Au", 0.55, 0.45, 0.59, 1.0},  {"Hg", 0.45, 0.45, 0.59, 1.16}, {"Tl", 0.15, 0.05, 0.59, 1.48},
    {"Pb", 0.05, 0.75, 0.59, 1.33}, {"Bi", 0.85, 0.65, 0.59, 1.46}, {"Po", 0.35, 0.35, 0.59, 1.08},
    {"At", 0.15, 0.65, 0.89, 0.76}, {"Rn", 0.35, 0.35, 0.59, 1.2},
}};

// The row of a symbol written "Fe" or "FE" ("H" or "H " for one letter,
// trailing blanks never counting); case matters otherwise, so "fe" finds
// nothing.
const Element_Row* find_element(std::string_view symbol) {
    const std::string_view s = core::trim_right(symbol);
    if (s.empty() || s.size() > 2) return nullptr;
    for (const Element_Row& row : element_rows) {
        const std::string_view name(row.symbol);
        if (name.size() != s.size() || name[0] != s[0]) continue;
        if (name.size() == 1) return &row;
        const char upper = static_cast<char>(name[1] - 'a' + 'A');
        if (s[1] == name[1] || s[1] == upper) return &row;
    }
    return nullptr;
}

}  // namespace

const std::array<Element_Row, 86>& Element_Table() {
    return element_rows;
}

Rgba Element_Default_Colour(std::string_view symbol) {
    if (const Element_Row* row = find_element(symbol))
        return {row->red, row->green, row->blue, 1.0};
    return {0.5, 0.5, 0.5, 1.0};
}

double Element_Default_Radius(std::string_view symbol) {
    if (const Element_Row* row = find_element(symbol)) return row->radius;
    return 1.0;
}

double Vector_Length(const Vec3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Vec3 Unit_Vector(const Vec3& v) {
    const double length = Vector_Length(v);
    if (length == 0.0) return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

double Dot_Product3(const Vec3& u, const Vec3& v) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

// (r, azimuth, elevation above the xy plane) in degrees. The cosine is kept
// within [-1, 1] so that rounding of a vector along z never gives NaN.
Vec3 Direction_Angles(const Vec3& v) {
    const double r = Vector_Length(v);
    const double phi =
        (v[0] == 0.0 && v[1] == 0.0) ? 0.0 : std::atan2(v[1], v[0]) * degrees_per_radian;
    if (r == 0.0) return {0.0, phi, 90.0};
    const double c = std::clamp(v[2] / r, -1.0, 1.0);
    return {r, phi, 90.0 - std::acos(c) * degrees_per_radian};
}

// Blanks "(" to the first ")" inclusive while both stand in that order, so
// that "0.1234(5)" reads as 0.1234.
std::string Blank_Parenthesised(std::string_view text) {
    std::string out(text);
    for (;;) {
        const std::size_t open = out.find('(');
        const std::size_t close = out.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        for (std::size_t i = open; i <= close; ++i) out[i] = ' ';
    }
    return out;
}

}  // namespace kestrel::latticeview
