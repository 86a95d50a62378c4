// SPDX-License-Identifier: GPL-3.0-or-later
// Support of the geometry tests: the reader of the oracle fixtures under
// tests/data/geometry (lines "key v1 v2 ...", grouped into records that start
// at a given key; a key seen again inside a record appends a row; '#' lines
// are comments) and small vector and matrix comparisons.
#pragma once

#include "kestrel/instrument/diffr_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::instrument::testing {

struct Fixture_Record {
    std::map<std::string, std::vector<std::vector<double>>> rows;
    const std::vector<double>& operator[](const std::string& key) const { return rows.at(key).front(); }
    const std::vector<std::vector<double>>& all(const std::string& key) const { return rows.at(key); }
};

inline std::vector<Fixture_Record> read_geometry_fixture(const std::string& name,
                                                         const std::string& first_key) {
    std::vector<Fixture_Record> records;
    const std::string path = std::string(KESTREL_INSTRUMENT_TEST_DATA) + "/geometry/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string key;
        ss >> key;
        if (key == first_key || records.empty()) records.emplace_back();
        std::vector<double> v;
        for (double x; ss >> x;) v.push_back(x);
        records.back().rows[key].push_back(std::move(v));
    }
    EXPECT_FALSE(records.empty()) << path;
    return records;
}

inline Vec3<float> vec_at(const std::vector<double>& v, std::size_t first) {
    return {static_cast<float>(v.at(first)), static_cast<float>(v.at(first + 1)),
            static_cast<float>(v.at(first + 2))};
}

// Nine values row by row.
inline Mat3<float> mat_at(const std::vector<double>& v, std::size_t first) {
    Mat3<float> m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = static_cast<float>(v.at(first + 3 * i + j));
    return m;
}

inline float max_diff(const Vec3<float>& a, const Vec3<float>& b) {
    float d = 0.0f;
    for (std::size_t i = 0; i < 3; ++i) d = std::fmax(d, std::fabs(a[i] - b[i]));
    return d;
}

inline float max_diff(const Mat3<float>& a, const Mat3<float>& b) {
    float d = 0.0f;
    for (std::size_t i = 0; i < 9; ++i) d = std::fmax(d, std::fabs(a.e[i] - b.e[i]));
    return d;
}

inline float norm(const Vec3<float>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Difference of two angles modulo 360, in [0, 180].
inline float angle_distance(float a, float b) {
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}

// The orientations of tools/instrument/geometry_oracle.py: lambda, UB = U B
// (cctbx B, scipy U) and z1 = UB h in double (numpy).
struct Reflection {
    float lambda;
    Mat3<float> ub;
    Vec3<float> h, z1;
};

inline std::vector<Reflection> reflection_table() {
    std::vector<Reflection> out;
    for (const auto& rec : read_geometry_fixture("orientations.txt", "ub")) {
        const auto& u = rec["ub"];
        for (const auto& r : rec.all("ref"))
            out.push_back({float(u[0]), mat_at(u, 1), vec_at(r, 0), vec_at(r, 3)});
    }
    EXPECT_GE(out.size(), 50u);
    return out;
}

// The vector that diffracts at the setting, through the chain
// z1 = (Omega Chi Phi)^T z4(gamma, nu) checked against xrayutilities.
inline Vec3<float> diffracted(float lambda, float chi, float phi, float gamma, float omega, float nu) {
    Vec3<float> z1;
    Z1_From_Gamma_Omega_Nu_Chi_Phi(lambda, chi, phi, gamma, omega, nu, z1);
    return z1;
}

}  // namespace kestrel::instrument::testing
