// SPDX-License-Identifier: GPL-3.0-or-later
// The local Cartesian axes of the atoms whose magnetic form factor is an
// orbital or multipole model: built from the atoms named on the atom's frame
// line, or as a rotation by the record's angle about its axis, kept in the
// atom's form-factor record and listed after the phase's cell metric.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "phase_listing_write.hpp"

namespace kestrel::engine {

namespace {

using namespace phase_listing;
using V3 = core::Vec3<float>;

constexpr int L = Listing_Unit;
constexpr float Tiny_Length = 1.0e-7f;

float length(const V3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

std::string trimmed_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

core::Mat3<float> unit_matrix() {
    core::Mat3<float> m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = i == j ? 1.0f : 0.0f;
    return m;
}

// The axis number of a word read as a list-directed integer (0 when the
// word holds none).
int axis_number(const std::string& word) {
    int v = 0;
    const core::Fmt_Target t[] = {&v};
    return core::list_read(word, t) == 0 ? v : 0;
}

bool orbital_type(std::string_view typ) {
    const std::string t = field(typ, 4);
    return t == "MULT" || t == "DIPO" || t == "QUAD" || t == "HXAP" || t == "DISP";
}

}  // namespace

void Orthonormal_Frame_From_Vectors(V3& u1, V3& u2, V3& u3, int& failure) {
    failure = 1;
    const float l1 = length(u1);
    if (l1 < Tiny_Length) return;
    for (float& x : u1) x /= l1;
    u3 = core::Cross_Product_Real(u1, u2);
    const float l3 = length(u3);
    if (l3 < Tiny_Length) return;
    for (float& x : u3) x /= l3;
    u2 = core::Cross_Product_Real(u3, u1);
    failure = 0;
}

void Rotation_Matrix_From_Atoms(const Engine_Job& job, int atoms_before, int p,
                                std::string_view text, core::Mat3<float>& m) {
    m = unit_matrix();
    const Engine_State& st = job.state;
    auto unusable = [&] {
        put(L, "(/,A)",
            {T("  => WARNING! The given atom information cannot be used for calculating the "
               "rotation matrix")});
        put(L, "(A,/)",
            {T("     The input line is:" + trimmed_right(text) +
               " -> The rotation matrix is fixed to be the unit matrix")});
    };
    if (p < 1 || p > NPHT) {
        unusable();
        return;
    }
    // The words of the line; the first six are used, six characters each.
    std::array<std::string, 32> words;
    for (std::string& w : words) w.assign(80, ' ');
    int count = 0;
    core::Split_Words_Quoted(text, words, count);
    for (std::string& w : words) w = field(w, 6);
    const int i1 = axis_number(words[0]), i2 = axis_number(words[1]);
    if (i1 < 1 || i1 > 3 || i2 < 1 || i2 > 3 || i1 == i2) {
        unusable();
        return;
    }
    const int i3 = i1 + i2 == 4 ? 2 : i1 + i2 == 5 ? 1 : 3;

    // The positions of the four atoms. A label that names no atom of the
    // phase makes the line unusable: there is no position to take.
    const int first = std::clamp(atoms_before, 0, NATS);
    const int nat = std::clamp(st.r.phase[static_cast<std::size_t>(p - 1)].Nat, 0, NATS - first);
    std::array<V3, 4> pos{};
    for (int k = 0; k < 4; ++k) {
        std::string label = words[static_cast<std::size_t>(k + 2)];
        const std::size_t lead = label.find_first_not_of(' ');
        label = field(lead == std::string::npos ? std::string() : label.substr(lead), 6);
        bool found = false;
        for (int i = 0; i < nat && !found; ++i) {
            const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(first + i)];
            if (field(a.Atom, 6) != label) continue;
            pos[static_cast<std::size_t>(k)] = {a.Atom_Value[0], a.Atom_Value[1], a.Atom_Value[2]};
            found = true;
        }
        if (!found) {
            unusable();
            return;
        }
    }
    const core::Mat3<float>& c =
        st.kept.structure[static_cast<std::size_t>(p - 1)].Cell.Cr_Orth_cel;
    auto cartesian = [&](const V3& from, const V3& to) {
        return core::matrix_vector(c, V3{to[0] - from[0], to[1] - from[1], to[2] - from[2]});
    };
    V3 u1 = cartesian(pos[0], pos[1]), u2 = cartesian(pos[2], pos[3]), u3{};
    int failure = 0;
    Orthonormal_Frame_From_Vectors(u1, u2, u3, failure);
    if (failure != 0) {
        unusable();
        return;
    }
    for (int r = 0; r < 3; ++r) {
        m(r, i1 - 1) = u1[static_cast<std::size_t>(r)];
        m(r, i2 - 1) = u2[static_cast<std::size_t>(r)];
        m(r, i3 - 1) = u3[static_cast<std::size_t>(r)];
    }
}

void Write_Local_Axes(Engine_Job& job, int p) {
    if (p < 1 || p > NPHT) return;
    Engine_State& st = job.state;
    int first = 0;
    for (int q = 0; q < p - 1; ++q)
        first += std::max(0, st.r.phase[static_cast<std::size_t>(q)].Nat);
    first = std::min(first, NATS);
    const int nat = std::clamp(st.r.phase[static_cast<std::size_t>(p - 1)].Nat, 0, NATS - first);
    Magnetic_FF_Table& table = st.r.atom_tables.Magnetic_FF;
    const crystal::Crystal_Cell& cell = st.kept.structure[static_cast<std::size_t>(p - 1)].Cell;
    for (int i = 0; i < nat; ++i) {
        const Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(first + i)];
        if (!orbital_type(a.Typ)) continue;
        // The atom's form-factor record (the reader numbers them in Spc).
        if (a.Spc < 1 || a.Spc > std::min(table.Count, N_MAGNETIC_FF)) continue;
        Magnetic_FF_Record& rec = table.Records[static_cast<std::size_t>(a.Spc - 1)];
        core::Mat3<float> m;
        if (rec.Frame_By_Atoms != 0)
            Rotation_Matrix_From_Atoms(job, first, p, rec.Frame_Text, m);
        else
            m = crystal::Rotation_Matrix_Axis({rec.Axis[0], rec.Axis[1], rec.Axis[2]}, rec.Angle,
                                              &cell);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                rec.Rotation[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = m(r, k);
        put(L, "(/,4A)",
            {T(" => Rotation matrix to local cartesian axis for atom: "), T(field(a.Atom, 6)),
             T("  "), T(field(a.Typ, 4))});
        put(L, "(3(3F12.4,/))",
            {R(m(0, 0)), R(m(0, 1)), R(m(0, 2)), R(m(1, 0)), R(m(1, 1)), R(m(1, 2)), R(m(2, 0)),
             R(m(2, 1)), R(m(2, 2))});
    }
}

}  // namespace kestrel::engine
