// SPDX-License-Identifier: GPL-3.0-or-later
// The moment, operator and text routines of the structure writers.
#include "kestrel/engine/outputs/moment_routines.hpp"

#include <algorithm>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/symmetry/sym_op.hpp"

namespace kestrel::engine {

// Turns a moment given by its size and two angles in degrees into components, moves vectors by a
// matrix and a shift, and rewrites operator text. The routines share no state and can be called in
// any order. Vector results are built from copies or locals, so an input vector may also be the
// output.
void Spherical_Moment_Components(float m, float phi, float theta, const core::Mat3<float>& A,
                                 const core::Vec3<float>& s, core::Vec3<float>& out) {
    const float st = core::Sind_sp(theta);
    const core::Vec3<float> M{m * st * core::Cosd_sp(phi), m * st * core::Sind_sp(phi), m * core::Cosd_sp(theta)};
    core::Vec3<float> r{};
    for (int i = 0; i < 3; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j) sum += A(i, j) * M[static_cast<std::size_t>(j)];
        r[static_cast<std::size_t>(i)] = s[static_cast<std::size_t>(i)] * sum;
    }
    out = r;
}

void Spherical_Moment_Oblique(float m, float phi, float theta, float gamma, core::Vec3<float>& out) {
    const float st = core::Sind_sp(theta), cp = core::Cosd_sp(phi), sp = core::Sind_sp(phi);
    const float cg = core::Cosd_sp(gamma), sg = core::Sind_sp(gamma);
    // The second axis lies at gamma to the first, so y / sin(gamma) goes along it and its x part
    // is taken off the first. With m 1, theta 90 and phi = gamma = 120 the result is (0, 1, 0).
    // gamma must not be a multiple of 180.
    out = {m * st * cp - (cg / sg) * m * st * sp, m * st * sp / sg, m * core::Cosd_sp(theta)};
}

void Apply_Sym_Op_Factor(const core::Mat3<float>& R, const core::Vec3<float>& v, core::Vec3<float>& out,
                         const core::Vec3<float>& t, int n) {
    const core::Vec3<float> w = v;
    for (int i = 0; i < 3; ++i) {
        float sum = static_cast<float>(n) * t[static_cast<std::size_t>(i)];
        for (int j = 0; j < 3; ++j) sum += R(i, j) * w[static_cast<std::size_t>(j)];
        out[static_cast<std::size_t>(i)] = sum;
    }
}

void Transform_Origin_Shift(const core::Mat3<float>& M, const core::Vec3<float>& o, core::Vec3<float>& v) {
    const core::Vec3<float> d{v[0] - o[0], v[1] - o[1], v[2] - o[2]};
    for (int j = 0; j < 3; ++j) {
        float sum = 0.0f;
        // The sum runs over the rows of M, so the shifted vector is multiplied by the transpose of
        // M.
        for (int i = 0; i < 3; ++i) sum += d[static_cast<std::size_t>(i)] * M(i, j);
        v[static_cast<std::size_t>(j)] = sum;
    }
}

void Msym_Uvw_Text(const core::Mat3<int>& R, int p, std::string& text) {
    // A moment is an axial vector: an improper operation adds a sign. Inversion with p = 1 gives s
    // = -1 and S the identity, leaving the moment unchanged.
    const int s = core::Determinant_Int_3x3(R) < 0 ? -p : p;
    core::Mat3<int> S{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) S(i, j) = s * R(i, j);
    symmetry::Int_Sym_Op_To_Text(S, core::Vec3<float>{}, text);
    const std::size_t end = core::trim_right(text).size();
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == 'x') text[i] = 'u';
        else if (text[i] == 'y') text[i] = 'v';
        else if (text[i] == 'z') text[i] = 'w';
    }
}

void Replace_All_Substrings(std::string& text, std::string_view find, std::string_view repl) {
    const std::size_t L = core::trim_right(find).size();
    if (L == 0 || find.empty()) return;
    const std::size_t n = text.size();
    for (;;) {
        const std::size_t q = text.find(find);
        if (q == std::string::npos || q >= core::trim_right(text).size()) return;
        // The match includes trailing blanks of find, but just L characters are removed, so those
        // blanks stay. The text keeps its width n: "a   " with a to aa grows to "aaaa", where the
        // equality test stops it.
        std::string t = text.substr(0, q) + std::string(repl) + (q + L < n ? text.substr(q + L) : std::string());
        t.resize(n, ' ');
        if (t == text) return;  // nothing changes: a find inside repl would not end
        text = t;
    }
}

}  // namespace kestrel::engine
