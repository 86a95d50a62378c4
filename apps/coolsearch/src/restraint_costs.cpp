// SPDX-License-Identifier: GPL-3.0-or-later
// The distance, angle and torsion restraint costs of a trial structure: the
// calculated value of each restraint, stored in its record, and the sum of
// the squared normalised deviations. The one-atom forms recompute only the
// restraints that name the moved atom and keep the stored values of the
// others.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_codes.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

using core::Vec3;

// A cost that overflowed or divided by zero counts as very bad, never as
// NaN (which no comparison of the annealing would reject).
constexpr float Large_Cost = 1.0e30f;
float finite_or_large(double c) {
    return std::isfinite(c) && std::fabs(c) < Large_Cost ? static_cast<float>(c) : Large_Cost;
}

const crystal::Atom_List& atoms() { return driver_state().atoms; }

bool atom_held(int number) {
    const crystal::Atom_List& a = atoms();
    return number >= 1 && number <= a.Num_Atoms && number <= static_cast<int>(a.Atoms.size());
}

const Vec3<float>& position(int number) { return atoms().Atoms[static_cast<std::size_t>(number - 1)].Coords; }

// A symmetry code as read: its operator number and lattice translation,
// kept with the text they were read from, so that the costs, which run at
// every trial, read a restraint's code again only when its text changed.
struct Read_Code {
    std::string text;
    bool read = false;
    int op = 1;
    Vec3<float> t{};
};
const Read_Code& read_code(Read_Code& c, const std::string& code) {
    if (!c.read || c.text != code) {
        c.text = code;
        c.op = 1;
        c.t = {};
        symmetry::Sym_Code_From_Label(code, c.op, c.t);
        c.read = true;
    }
    return c;
}

// The image of atom number under a symmetry code: operator n applied to
// the atom's position, plus the lattice translation. An operator number
// outside the group's list (which the restraint readers should refuse) is
// never read: the identity stands for it.
Vec3<float> image(int number, const Read_Code& code) {
    const symmetry::Space_Group_Data& g = driver_state().space_group;
    const int n = code.op;
    const int ops = std::min<int>(g.General_Multiplicity, static_cast<int>(g.Operators.size()));
    const Vec3<float>& x = position(number);
    Vec3<float> y = x;
    if (n >= 1 && n <= ops) y = symmetry::Apply_Sym_Op(g.Operators[static_cast<std::size_t>(n - 1)], x);
    return {y[0] + code.t[0], y[1] + code.t[1], y[2] + code.t[2]};
}

template <std::size_t N>
bool atoms_held(const std::array<int, N>& numbers) {
    return std::all_of(numbers.begin(), numbers.end(), atom_held);
}

template <std::size_t N>
bool names(const std::array<int, N>& numbers, int a) {
    return std::find(numbers.begin(), numbers.end(), a) != numbers.end();
}

// The codes of one restraint as read (one per atom after the first).
template <std::size_t K>
using Restraint_Codes = std::array<Read_Code, K>;

void calculate(Distance_Restraint& r, Restraint_Codes<1>& c) {
    if (!atoms_held(r.Atoms)) return;
    const crystal::Crystal_Cell& cell = driver_state().cell;
    r.Dcalc = crystal::Distance_Metric(position(r.Atoms[0]), image(r.Atoms[1], read_code(c[0], r.Symm_Codes[0])),
                                       cell);
}

void calculate(Angle_Restraint& r, Restraint_Codes<2>& c) {
    if (!atoms_held(r.Atoms)) return;
    const crystal::Crystal_Cell& cell = driver_state().cell;
    const Vec3<float>& xp = position(r.Atoms[0]);
    const Vec3<float> xq = image(r.Atoms[1], read_code(c[0], r.Symm_Codes[0]));
    const Vec3<float> xr = image(r.Atoms[2], read_code(c[1], r.Symm_Codes[1]));
    const std::array<float, 3> u{xp[0] - xq[0], xp[1] - xq[1], xp[2] - xq[2]};
    const std::array<float, 3> w{xr[0] - xq[0], xr[1] - xq[1], xr[2] - xq[2]};
    r.Ang_calc = crystal::Vector_Angle_Metric(u, w, cell.GD.view());
}

void calculate(Torsion_Restraint& r, Restraint_Codes<3>& c) {
    if (!atoms_held(r.Atoms)) return;
    const crystal::Crystal_Cell& cell = driver_state().cell;
    const Vec3<float> x1 = core::matrix_vector(cell.Cr_Orth_cel, position(r.Atoms[0]));
    const Vec3<float> x2 = core::matrix_vector(cell.Cr_Orth_cel, image(r.Atoms[1], read_code(c[0], r.Symm_Codes[0])));
    const Vec3<float> x3 = core::matrix_vector(cell.Cr_Orth_cel, image(r.Atoms[2], read_code(c[1], r.Symm_Codes[1])));
    const Vec3<float> x4 = core::matrix_vector(cell.Cr_Orth_cel, image(r.Atoms[3], read_code(c[2], r.Symm_Codes[2])));
    r.Ang_calc = crystal::Dihedral_Angle_Metric(x1, x2, x3, x4);
}

float observed(const Distance_Restraint& r) { return r.Dobs; }
float calculated(const Distance_Restraint& r) { return r.Dcalc; }
float observed(const Angle_Restraint& r) { return r.Ang_obs; }
float calculated(const Angle_Restraint& r) { return r.Ang_calc; }
float observed(const Torsion_Restraint& r) { return r.Ang_obs; }
float calculated(const Torsion_Restraint& r) { return r.Ang_calc; }

// The restraints in use of a list (its count, within what it holds).
template <class R>
std::span<R> in_use(std::vector<R>& list, int count) {
    return std::span<R>(list).first(static_cast<std::size_t>(std::clamp<int>(count, 0, static_cast<int>(list.size()))));
}

// Recomputes the restraints that name atom a (every one for All_Atoms) and
// sums (observed - calculated)^2 / sigma^2 over all of them.
constexpr int All_Atoms = -1;
// codes holds the codes as read, one entry per restraint of the list.
template <class R, std::size_t K>
float restraint_cost(std::span<R> list, int a, std::vector<Restraint_Codes<K>>& codes) {
    if (codes.size() < list.size()) codes.resize(list.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < list.size(); ++k) {
        R& r = list[k];
        if (a == All_Atoms || names(r.Atoms, a)) calculate(r, codes[k]);
        const double d = static_cast<double>(observed(r)) - calculated(r);
        const double s = r.Sigma;
        sum += d * d / (s * s);
    }
    return finite_or_large(sum);
}

std::span<Distance_Restraint> distances() {
    Refcode_Module& m = refcode_module();
    return in_use(m.Distance_Restraints, m.Distance_Restraint_Count);
}
std::span<Angle_Restraint> angles() {
    Refcode_Module& m = refcode_module();
    return in_use(m.Angle_Restraints, m.Angle_Restraint_Count);
}
std::span<Torsion_Restraint> torsions() {
    Refcode_Module& m = refcode_module();
    return in_use(m.Torsion_Restraints, m.Torsion_Restraint_Count);
}

}  // namespace

namespace {
std::vector<Restraint_Codes<1>> distance_codes;
std::vector<Restraint_Codes<2>> angle_codes;
std::vector<Restraint_Codes<3>> torsion_codes;
}  // namespace

// A number that is no atom (below 1) names no restraint in the one-atom forms.
void Cost_Distance_Restraints(float& cost) { cost = restraint_cost(distances(), All_Atoms, distance_codes); }
void Cost_Distance_Restraints_Atom(int a, float& cost) {
    cost = restraint_cost(distances(), std::max(a, 0), distance_codes);
}
void Cost_Angle_Restraints(float& cost) { cost = restraint_cost(angles(), All_Atoms, angle_codes); }
void Cost_Angle_Restraints_Atom(int a, float& cost) { cost = restraint_cost(angles(), std::max(a, 0), angle_codes); }
void Cost_Torsion_Restraints(float& cost) { cost = restraint_cost(torsions(), All_Atoms, torsion_codes); }
void Cost_Torsion_Restraints_Atom(int a, float& cost) {
    cost = restraint_cost(torsions(), std::max(a, 0), torsion_codes);
}

}  // namespace kestrel::coolsearch
