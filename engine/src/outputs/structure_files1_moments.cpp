// SPDX-License-Identifier: GPL-3.0-or-later
// The moments of the scene files and the magnetic CIF in each moment form of
// the control file, as components along the crystal axes; the moment text of
// an operator; the symbols and viewer attributes of magnetic atoms.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/engine/outputs/scene_colours.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "structure_files1.hpp"

namespace kestrel::engine::structure_files {

namespace {

using core::Cosd_sp;
using core::Sind_sp;

// Q(v) = Orth_Cr_cel v.
V3 to_crystal(const crystal::Crystal_Cell& cell, const V3& v) {
    V3 q{};
    for (int i = 0; i < 3; ++i) {
        float s = 0.0f;
        for (int j = 0; j < 3; ++j) s += cell.Orth_Cr_cel(i, j) * v[static_cast<std::size_t>(j)];
        q[static_cast<std::size_t>(i)] = s;
    }
    return q;
}

// s(w) = (a w1, b w2, c w3).
V3 by_lengths(const crystal::Crystal_Cell& cell, const V3& w) {
    return {cell.Lengths[0] * w[0], cell.Lengths[1] * w[1], cell.Lengths[2] * w[2]};
}

V3 times(float f, const V3& v) { return {f * v[0], f * v[1], f * v[2]}; }

}  // namespace

std::string Trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// The result has exactly n characters, cut or filled with blanks, so callers may index any column
// below n without checking the length of the input.
std::string Padded(std::string_view s, std::size_t n) {
    std::string t(s.substr(0, std::min(s.size(), n)));
    t.resize(n, ' ');
    return t;
}

// k counts phases from 1 and is not checked here. The result refers into st, so it must not
// outlive it.
const crystal::Crystal_Cell& Phase_Cell(const Engine_State& st, int k) {
    return st.kept.structure[static_cast<std::size_t>(k - 1)].Cell;
}

// The angles are in degrees, phi around the Cartesian z axis and theta down from it: theta = 0
// gives (0, 0, m) for any phi, before the cell matrix and then the lengths are applied.
V3 Spherical_Moment_Components(float m, float phi, float theta, const crystal::Crystal_Cell& cell) {
    const V3 cart{m * Sind_sp(theta) * Cosd_sp(phi), m * Sind_sp(theta) * Sind_sp(phi), m * Cosd_sp(theta)};
    return by_lengths(cell, to_crystal(cell, cart));
}

void Helix_Moment(const Atom_Entry& a, const crystal::Crystal_Cell& cell, V3& R, V3& I) {
    const auto& p = a.Atom_Value;
    const float mr = p[5], mi = p[6], chi = p[7], phi = p[8], theta = p[9];
    const float cp = Cosd_sp(phi), sp = Sind_sp(phi), ct = Cosd_sp(theta), st = Sind_sp(theta);
    const float cc = Cosd_sp(chi), sc = Sind_sp(chi);
    // u and v are perpendicular unit vectors in the plane normal to the direction (phi, theta),
    // and chi turns both within that plane. At chi = 0 they are (cp ct, sp ct, -st) and (-sp, cp,
    // 0); at chi = 90 u has become the old v, and v the old u reversed.
    const V3 u{cp * ct * cc - sp * sc, sp * ct * cc + cp * sc, -st * cc};
    const V3 v{-cp * ct * sc - sp * cc, cp * cc - sp * ct * sc, st * sc};
    R = by_lengths(cell, to_crystal(cell, times(mr, u)));
    I = by_lengths(cell, to_crystal(cell, times(mi, v)));
}

// The axes depend on the angles of the one atom passed in, so all moments formed with the same
// result share one cone direction. The cell lengths are already multiplied in here, which is why
// Cone_Moment applies the matrix alone.
Cone_Axes Cone_Axes_Of(const Atom_Entry& first, const crystal::Crystal_Cell& cell) {
    const float phi = first.Atom_Value[8], theta = first.Atom_Value[9];
    const float cp = Cosd_sp(phi), sp = Sind_sp(phi), ct = Cosd_sp(theta), st = Sind_sp(theta);
    Cone_Axes c;
    c.E1 = by_lengths(cell, {cp * ct, sp * ct, -st});
    c.E2 = by_lengths(cell, {-sp, cp, 0.0f});
    c.E3 = by_lengths(cell, {cp * st, sp * st, ct});
    return c;
}

Scene_Moment Cone_Moment(const Atom_Entry& a, const Cone_Axes& cone, const crystal::Crystal_Cell& cell,
                         const V3& k) {
    const auto& p = a.Atom_Value;
    const float mom = p[5], phic = p[6];
    Scene_Moment m;
    m.R = to_crystal(cell, times(mom * Sind_sp(phic), cone.E1));
    m.I = to_crystal(cell, times(mom * Sind_sp(phic), cone.E2));
    m.F = to_crystal(cell, times(mom * Cosd_sp(phic), cone.E3));
    // The wave phase k.r at the atom's own position, without a factor 2 pi, plus two phase values
    // of the atom. For k = (0, 0, 0.5) and z = 0.5 the first part is 0.25.
    m.Phase = k[0] * p[0] + k[1] * p[1] + k[2] * p[2] + p[7] + p[11];
    return m;
}

void Basis_Moment(const Engine_State& st, int k, const Atom_Entry& a, int j, V3& R, V3& I) {
    R = {};
    I = {};
    const Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k - 1)];
    const Phase_Symmetry& ps = st.r.symmetry[static_cast<std::size_t>(k - 1)];
    int d = 0;
    // Representations of all phases share one numbering, so those of the earlier phases are
    // skipped. With MagMat 2 and -3 before this phase, d = 5 and a.Mag = 1 gives rep = 5.
    for (int q = 0; q < k - 1; ++q) d += std::abs(st.r.phase[static_cast<std::size_t>(q)].MagMat);
    const int rep = d + a.Mag - 1;  // 0-based representation
    if (a.Mag < 1 || rep >= NIREPS || j < 0 || j >= N_EQ) return;
    // Coefficients C1..C6 in values 6..11, C7..C9 in 13..15; basis
    // functions beyond the ninth have no coefficient and add nothing.
    const int nbas = std::min(pc.N_Bas, 9);
    for (int n = 0; n < nbas; ++n) {
        // Index 11 is passed over because that value is a phase, which Cone_Moment adds to its
        // own: n = 5 reads index 10, n = 6 reads index 12.
        const float c = a.Atom_Value[static_cast<std::size_t>(n < 6 ? 5 + n : 6 + n)];
        const float f = ps.Basis_Imag_Flags[static_cast<std::size_t>(n)] != 0 ? 1.0f : 0.0f;
        const float re = c * (1.0f - f), im = c * f;
        for (int q = 0; q < 3; ++q) {
            const std::size_t b = Phase_Symmetry::basis_index(q, n, rep, j);
            // Table entries beyond the stored size count as zero.
            const float br = b < ps.Basis_Real.size() ? ps.Basis_Real[b] : 0.0f;
            const float bi = b < ps.Basis_Imag.size() ? ps.Basis_Imag[b] : 0.0f;
            R[static_cast<std::size_t>(q)] += re * br - im * bi;
            I[static_cast<std::size_t>(q)] += re * bi + im * br;
        }
    }
}

std::string Msym_Uvw_Text(const core::Mat3<int>& rotation, int sign) {
    core::Mat3<int> m;
    int det = rotation(0, 0) * (rotation(1, 1) * rotation(2, 2) - rotation(1, 2) * rotation(2, 1)) -
              rotation(0, 1) * (rotation(1, 0) * rotation(2, 2) - rotation(1, 2) * rotation(2, 0)) +
              rotation(0, 2) * (rotation(1, 0) * rotation(2, 1) - rotation(1, 1) * rotation(2, 0));
    // A moment is an axial vector, so it turns with det(R) R, and sign adds the reversal by time
    // inversion. For the pure inversion det = -1, so with sign = 1 the matrix m becomes the
    // identity.
    const int f = sign * (det < 0 ? -1 : 1);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) m(i, c) = f * rotation(i, c);
    std::string text(20, ' ');
    symmetry::Int_Sym_Op_To_Text(m, core::Vec3<float>{}, text);
    for (char& ch : text) ch = ch == 'x' ? 'u' : ch == 'y' ? 'v' : ch == 'z' ? 'w' : ch;
    return text;
}

std::string Magnetic_Symbol(std::string_view typ) {
    // The first character of typ is dropped and the next two are kept: "MFE3" gives "Fe", "MV3"
    // gives "V". The size test matters because substr(1) on an empty view throws.
    std::string t = Padded(typ.size() > 1 ? typ.substr(1) : std::string_view(), 2);
    if (std::isdigit(static_cast<unsigned char>(t[1]))) t[1] = ' ';
    t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    t[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[1])));
    return Padded(t, 4);
}

// The search ignores case and covers the first 80 columns. The result keeps the original case and
// runs to column 80, blanks included; on false, envelope is left as it was.
bool Envelope_Of(const std::string& text, std::string& envelope) {
    const std::string t = Padded(text, 80);
    const std::size_t e = core::Upper_Case(t).find("ENVELOP");
    if (e == std::string::npos) return false;
    envelope = t.substr(e);
    return true;
}

std::string Viewer_Attributes(const std::string& text, std::initializer_list<const char*> end_keywords) {
    const std::string t = Padded(text, 80);
    const std::string u = core::Upper_Case(t);
    const std::size_t hash = u.find('#');
    const std::size_t start = hash == std::string::npos ? 0 : hash + 1;
    std::size_t end = t.size();
    for (const char* kw : end_keywords)
        if (const std::size_t p = u.find(kw); p != std::string::npos) {
            // The order of the list decides, not the order in the text: the first keyword of the
            // list that occurs ends the attributes, even if another one stands earlier. Keywords
            // must be in upper case to match u.
            end = p;
            break;
        }
    // A keyword standing before the "#" would give a negative length, so that case yields blanks.
    std::string attr = Padded(end > start ? t.substr(start, end - start) : std::string(), 132);
    const std::string ua = core::Upper_Case(attr);
    // From the position of the hit on, the text is replaced by the colour values, so whatever
    // followed there, padding included, is dropped.
    if (ua.find("COLOR") != std::string::npos)
        if (const auto hit = Find_Scene_Colour(ua)) attr = attr.substr(0, hit->Position) + Scene_Colour_Values(hit->Colour);
    return attr;
}

// Atoms are stored phase after phase, so this sum is the 0-based index of the first atom of phase
// k: with Nat 3 and 5, phase 3 starts at 8.
int Atoms_Before(const Engine_State& st, int k) {
    int n = 0;
    for (int q = 0; q < k - 1 && q < NPHT; ++q) n += st.r.phase[static_cast<std::size_t>(q)].Nat;
    return n;
}

Atom_Range Phase_Atoms(const Engine_State& st, int k, int first_atom) {
    const int total = static_cast<int>(st.r.atoms.size());
    Atom_Range r;
    r.first = std::clamp(first_atom, 0, total);
    // The range is half open, and r.first as lower bound turns a negative Nat into an empty range.
    // With 10 atoms, first_atom 8 and Nat 5 the range is 8 to 10, two atoms.
    r.last = std::clamp(first_atom + st.r.phase[static_cast<std::size_t>(k - 1)].Nat, r.first, total);
    return r;
}

}  // namespace kestrel::engine::structure_files
