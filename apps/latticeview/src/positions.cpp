// SPDX-License-Identifier: GPL-3.0-or-later
// An atom object's positions in the cell: its coordinates reduced into
// [0, 1) and expanded by the operators of the scene's group, every image
// compared with the kept ones modulo lattice translations, and only then
// moved off the cell's faces (components below 1e-4 raised to 1e-4), so
// that an atom on a face is drawn once per face copy inside the box.
// Comparing after that shift would see 0.0001 and 0.9999 as different and
// keep one origin atom twice per axis.
#include <cmath>

#include "kestrel/core/fixed_text.hpp"
#include "scene.hpp"

namespace kestrel::latticeview {

namespace {

double reduce(double x) {
    const double r = x - std::floor(x);
    return r < 1.0 ? r : 0.0;  // -1e-17 rounds to 1.0
}

Vec3 reduce(const Vec3& p) {
    return {reduce(p[0]), reduce(p[1]), reduce(p[2])};
}

// The summed distance of two fractional points, each component taken to
// the nearest lattice copy.
double periodic_distance(const Vec3& p, const Vec3& q) {
    double s = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        const double d = p[i] - q[i];
        s += std::abs(d - std::round(d));
    }
    return s;
}

Vec3 image(const symmetry::Sym_Op& op, const Vec3& x) {
    Vec3 y{};
    for (int r = 0; r < 3; ++r) {
        double s = op.Translation_Part[static_cast<std::size_t>(r)];
        for (int c = 0; c < 3; ++c) s += op.Rotation_Part(r, c) * x[static_cast<std::size_t>(c)];
        y[static_cast<std::size_t>(r)] = s;
    }
    return y;
}

std::vector<Vec3> positions_of(const Vec3& xyz, const symmetry::Space_Group_Data& group,
                               bool molecule) {
    if (molecule) return {xyz};
    const Vec3 p = reduce(xyz);
    std::vector<Vec3> kept{p};
    for (const symmetry::Sym_Op& op : group.Operators) {
        const Vec3 q = reduce(image(op, p));
        bool duplicate = false;
        for (const Vec3& k : kept)
            if (periodic_distance(k, q) < 2e-4) {
                duplicate = true;
                break;
            }
        if (!duplicate) kept.push_back(q);
    }
    for (Vec3& k : kept)
        for (double& v : k)
            if (v < 1e-4) v = 1e-4;
    return kept;
}

}  // namespace

void Fill_Atom_Object(std::string_view label, std::string_view symbol, const Vec3& xyz,
                      double reserved, double radius, const Rgba& colour,
                      const symmetry::Space_Group_Data& group, Atom_Object& atom) {
    atom.label = std::string(core::trim_right(core::fixed(label, 10)));
    atom.symbol = core::fixed(symbol, 2);
    atom.reserved = reserved;
    atom.radius = radius;
    atom.colour = colour;
    atom.xyz = The_Scene().molecule_mode ? xyz : reduce(xyz);
    Regenerate_Atom_Positions(atom, group);
}

void Regenerate_Atom_Positions(Atom_Object& atom, const symmetry::Space_Group_Data& group) {
    atom.positions = positions_of(atom.xyz, group, The_Scene().molecule_mode);
    atom.multiplicity = static_cast<int>(atom.positions.size());
}

}  // namespace kestrel::latticeview
