// SPDX-License-Identifier: GPL-3.0-or-later
// The rigid-body blocks of one molecule in the control file's 86-column
// layout: a title, two comment lines and four lines per atom, every
// refinement code 0.
#include <string>

#include "bodyform.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::bodyform {

namespace {

using core::put_fixed;

struct Block_Kind {
    std::string_view title;
    std::string_view second_comment;
    double p6;
    int kind;
    bool zmatrix;
};

constexpr std::string_view first_comment =
    "!Atom Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc";
constexpr std::string_view internal_comment =
    "!  r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND";
constexpr std::string_view zmatrix_comment =
    "!   dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND";

constexpr Block_Kind spherical{" => Spherical internal coordinates r,the,phi", internal_comment, 1.0, 0, false};
constexpr Block_Kind cartesian{" => Cartesian internal coordinates xc,yc,zc", internal_comment, 1.0, 1, false};
constexpr Block_Kind zmatrix{" => Z-matrix type: distance - bond angle - torsion angle", zmatrix_comment, 4.0, 3,
                             true};

void codes(std::string& line, int count) {
    for (int k = 0; k < count; ++k) put_fixed(line, 0.0, 9, 2);
}

// Atom a4, 1X, Typ a4, 2X, x, y, z, B, Occ f9.5: columns 1 to 56.

std::string atom_start(const Molecule& mol, const Molecule& frac, std::size_t i, float b, float occ) {
    std::string line = core::fixed(mol.Labels[i], 4) + ' ' + core::fixed(mol.Species[i], 4) + "  ";
    for (int k = 0; k < 3; ++k) put_fixed(line, frac.Coords[i][static_cast<std::size_t>(k)], 9, 5);
    put_fixed(line, b, 9, 5);
    put_fixed(line, occ, 9, 5);
    return line;
}

void block(const Block_Kind& k, const Molecule& mol, const Molecule& frac, std::vector<std::string>& out) {
    out.emplace_back();
    out.emplace_back(k.title);
    out.emplace_back();
    out.emplace_back(first_comment);
    out.emplace_back(k.second_comment);
    const std::size_t n = static_cast<std::size_t>(mol.N_Atoms);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& c = mol.Coords[i];
        if (i == 0) {
            // The group's opening atom carries the position and orientation.
            std::string l1 = atom_start(mol, frac, 0, frac.Biso[0], frac.Occ[0]);
            put_fixed(l1, k.p6, 9, 5);
            put_fixed(l1, mol.Angles[1], 9, 3);  // THETA
            put_fixed(l1, mol.Angles[0], 9, 3);  // PHI
            core::put_int(l1, 0, 3);
            std::string l2(11, ' ');
            codes(l2, 8);
            std::string l3(2, ' ');
            put_fixed(l3, c[0], 9, 5);
            put_fixed(l3, c[1], 9, 3);
            put_fixed(l3, c[2], 9, 3);
            for (int j = 0; j < 3; ++j) put_fixed(l3, mol.Centre[static_cast<std::size_t>(j)], 9, 5);
            put_fixed(l3, mol.Angles[2], 9, 3);  // CHI
            put_fixed(l3, 0.0, 9, 3);            // P16:SAT
            core::put_int(l3, 1, 6);             // DEG
            core::put_int(l3, k.kind, 6);
            std::string l4(2, ' ');
            codes(l4, 7);
            out.insert(out.end(), {l1, l2, l3, l4});
            continue;
        }
        std::string l1 = atom_start(mol, frac, i, mol.Biso[i], mol.Occ[i]);
        if (k.zmatrix) {
            l1 += std::string(8, ' ');
            for (int j = 0; j < 3; ++j) core::put_int(l1, mol.Conn[i][static_cast<std::size_t>(j)], 4);
            l1 += std::string(7, ' ');
        } else {
            l1 += std::string(20, ' ') + " 0 0 0 ";
        }
        core::put_int(l1, 0, 3);
        std::string l2(11, ' ');
        codes(l2, 5);
        std::string l3(2, ' ');
        put_fixed(l3, c[0], 9, 5);
        put_fixed(l3, c[1], 9, 3);
        put_fixed(l3, c[2], 9, 3);
        std::string l4(2, ' ');
        codes(l4, 3);
        out.insert(out.end(), {l1, l2, l3, l4});
    }
}

// A block needs its own form and the fractional one, atom for atom.
bool usable(const Molecule& mol, const Molecule& frac) {
    return mol.N_Atoms >= 1 && mol.N_Atoms == frac.N_Atoms && crystal::Molecule_Arrays_Consistent(mol) &&
           crystal::Molecule_Arrays_Consistent(frac);
}

}  // namespace

void Write_Rigid_Body_Block(const Work_Molecules& work, const Failed_Form& failed,
                            std::vector<std::string>& records) {
    if (failed.has(Form::Fractional)) return;
    const Molecule& frac = work.Mol_Fractional;
    // Each block takes the orientation (THETA, PHI and CHI) of its own form,
    // which every conversion carries over, so a missing spherical form leaves
    // the Cartesian block its angles.
    if (!failed.has(Form::Spherical) && usable(work.Mol_Spherical, frac)) block(spherical, work.Mol_Spherical, frac, records);
    if (!failed.has(Form::Cartesian) && usable(work.Mol_Cartesian, frac)) block(cartesian, work.Mol_Cartesian, frac, records);
    if (!failed.has(Form::Zmatrix) && usable(work.Mol_Zmatrix, frac)) block(zmatrix, work.Mol_Zmatrix, frac, records);
}

}  // namespace kestrel::bodyform
