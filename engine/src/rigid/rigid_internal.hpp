// SPDX-License-Identifier: GPL-3.0-or-later
// What the rigid-body sources share: small vector helpers, the stops, and
// the reports of the refinement set-up.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/rigid/rigid_body.hpp"

namespace kestrel::engine::rigid_detail {

inline Rigid_Vec3 mul(const Rigid_Mat3& m, const Rigid_Vec3& v) {
    Rigid_Vec3 o{};
    for (int i = 0; i < 3; ++i) o[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return o;
}
inline Rigid_Mat3 mul(const Rigid_Mat3& a, const Rigid_Mat3& b) {
    Rigid_Mat3 o{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) o[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return o;
}
inline Rigid_Mat3 transpose(const Rigid_Mat3& a) {
    Rigid_Mat3 o{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) o[i][j] = a[j][i];
    return o;
}
inline Rigid_Vec3 add(const Rigid_Vec3& a, const Rigid_Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Rigid_Vec3 sub(const Rigid_Vec3& a, const Rigid_Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Halves away from zero.
inline int nint(float x) { return static_cast<int>(std::lround(x)); }

inline std::size_t ix(int one_based) { return static_cast<std::size_t>(one_based - 1); }

// Writes the screen lines, then stops the run with the text.
void stop_with(std::string_view text);

// The reports of Rigid_Body_TLS after its first pass (phase header, mass
// reports) and its second pass (free atoms with their Uij conversion, group
// lines); converts the free atoms' Uij.
void report_after_first_pass(Engine_Job& job, int phase, int groups_before);
void second_pass(Engine_Job& job, int phase, int nat, int off, int groups_before);

}  // namespace kestrel::engine::rigid_detail
