// SPDX-License-Identifier: GPL-3.0-or-later
// Site constraints of one atom: the codes of positions and anisotropic
// betas on every Wyckoff position of every setting against cctbx (the
// number of free parameters the codes leave, and shifts made through the
// codes keeping the atom on its position and its betas invariant under every
// rotation of the site), the hand cases of the string rules, and the betas
// of an isotropic B against the reciprocal metric.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/constraints/symmetry_constraints.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

using namespace kestrel;
using namespace kestrel::engine;

namespace {

using R3 = std::array<std::array<int, 3>, 3>;

R3 decode_rotation(int code) {
    R3 r{};
    for (int i = 8; i >= 0; --i) {
        r[static_cast<std::size_t>(i / 3)][static_cast<std::size_t>(i % 3)] = code % 3 - 1;
        code /= 3;
    }
    return r;
}

symmetry::Space_Group_Data group_of(const std::string& symbol) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g, std::nullopt, std::nullopt, "HAL");
    return g;
}

// The shift of each slot through its code: multiplier times the shift of
// its parameter number (distinct, irregular shifts per number).
template <std::size_t N>
std::array<double, N> shifts(const std::array<float, N>& codes) {
    std::array<double, N> d{};
    for (std::size_t i = 0; i < N; ++i) {
        const int n = Code_Number(codes[i]);
        if (n != 0) d[i] = Code_Multiplier(codes[i]) * (0.0123 + 0.0071 * std::sin(1.7 * n));
    }
    return d;
}

template <std::size_t N>
int distinct_numbers(const std::array<float, N>& codes) {
    std::set<int> s;
    for (float c : codes)
        if (Code_Number(c) != 0 && Code_Multiplier(c) != 0.0f) s.insert(Code_Number(c));
    return static_cast<int>(s.size());
}

// Largest |R d - d| over the rotations.
double position_defect(const std::vector<R3>& rots, const std::array<double, 3>& d) {
    double worst = 0.0;
    for (const R3& r : rots)
        for (int i = 0; i < 3; ++i) {
            double s = -d[static_cast<std::size_t>(i)];
            for (int j = 0; j < 3; ++j) s += r[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * d[static_cast<std::size_t>(j)];
            worst = std::max(worst, std::fabs(s));
        }
    return worst;
}

// Largest |R b R^T - b| over the rotations, b in the order 11 22 33 12 13 23.
template <class T>
double tensor_defect(const std::vector<R3>& rots, const std::array<T, 6>& b) {
    const double m[3][3] = {{double(b[0]), double(b[3]), double(b[4])},
                            {double(b[3]), double(b[1]), double(b[5])},
                            {double(b[4]), double(b[5]), double(b[2])}};
    double worst = 0.0;
    for (const R3& r : rots)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double s = -m[i][j];
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q) s += r[static_cast<std::size_t>(i)][static_cast<std::size_t>(p)] * m[p][q] * r[static_cast<std::size_t>(j)][static_cast<std::size_t>(q)];
                worst = std::max(worst, std::fabs(s));
            }
    return worst;
}

}  // namespace

// Every Wyckoff position of every setting (fixture written by
// tools/engine/wyckoff_site_constraints.py from cctbx). The codes ask for
// every parameter (code 1.0); what they leave is compared with cctbx's site
// symmetry by relations: the number of distinct free numbers, and shifts
// through the codes that stay on the position and keep the betas invariant.
TEST(Site_Constraints, EveryWyckoffPositionAgreesWithCctbx) {
    std::ifstream f(std::string(KESTREL_ENGINE_TEST_DATA) + "/wyckoff_site_constraints.txt");
    ASSERT_TRUE(f) << "fixture missing";
    std::map<std::string, symmetry::Space_Group_Data> groups;
    std::vector<std::string> failures, from_rotations;
    int rows = 0, declared = -1;
    for (std::string row; std::getline(f, row);) {
        if (row.rfind("# settings:", 0) == 0) declared = std::stoi(row.substr(row.find("positions:") + 10));
        if (row.empty() || row[0] == '#') continue;
        std::vector<std::string> part;
        std::stringstream ss(row);
        for (std::string p; std::getline(ss, p, '|');) part.push_back(p);
        ASSERT_GE(part.size(), 6u) << row;
        ++rows;
        const std::string& hall = part[0];
        auto it = groups.find(hall);
        if (it == groups.end()) it = groups.emplace(hall, group_of(hall)).first;
        const symmetry::Space_Group_Data& g = it->second;
        const std::string what = hall + " " + part[1];
        if (g.General_Multiplicity == 0) {
            failures.push_back(what + ": group not built");
            continue;
        }
        core::Vec3<float> x{};
        std::stringstream(part[2]) >> x[0] >> x[1] >> x[2];
        const int free_xyz = std::stoi(part[3]), free_beta = std::stoi(part[4]);
        std::vector<R3> rots;
        std::array<double, 12> special{};
        {
            std::stringstream in(part[5]);
            for (double& v : special) in >> v;
            if (part.size() > 6) {
                std::stringstream r(part[6]);
                for (int code; r >> code;) rots.push_back(decode_rotation(code));
            }
        }
        const Site_Operators site = Find_Site_Operators(x, g);
        int counter = 0;
        std::array<float, 3> codes{1.0f, 1.0f, 1.0f};
        if (!Get_atompos_ctr(x, g, counter, codes, &site)) from_rotations.push_back(what + " at " + part[2]);
        const int got_xyz = distinct_numbers(codes);
        const std::array<double, 3> d = shifts(codes);
        double off = position_defect(rots, d);
        // The projection onto the position leaves a shift along it unchanged.
        for (int i = 0; i < 3; ++i) {
            double s = -d[static_cast<std::size_t>(i)];
            for (int j = 0; j < 3; ++j) s += special[static_cast<std::size_t>(3 * i + j)] * d[static_cast<std::size_t>(j)];
            off = std::max(off, std::fabs(s));
        }
        std::array<float, 6> betas{0.011f, 0.013f, 0.017f, 0.003f, 0.002f, 0.005f};
        std::array<float, 6> bcodes{1, 1, 1, 1, 1, 1};
        get_atombet_ctr(x, betas, g, counter, bcodes, &site);
        const int got_beta = distinct_numbers(bcodes);
        const double boff = std::max(tensor_defect(rots, shifts(bcodes)), tensor_defect(rots, betas));
        std::ostringstream msg;
        if (got_xyz != free_xyz) msg << " free coordinates " << got_xyz << " (cctbx " << free_xyz << ")";
        if (off > 1e-6) msg << " shift leaves the position";
        if (got_beta != free_beta) msg << " free betas " << got_beta << " (cctbx " << free_beta << ")";
        if (boff > 1e-6) msg << " betas not invariant";
        if (!msg.str().empty()) {
            std::ostringstream c;
            c << " codes " << codes[0] << " " << codes[1] << " " << codes[2] << " betas";
            for (float b : bcodes) c << " " << b;
            failures.push_back(what + " at " + part[2] + ":" + msg.str() + c.str());
        }
    }
    EXPECT_EQ(rows, declared);
    EXPECT_GT(rows, 3000);
    std::string all;
    for (const auto& s : failures) all += s + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " positions:\n" << all;
    if (const char* list = std::getenv("KESTREL_LIST_SITE_TIES")) {
        std::ofstream out(list);
        for (const auto& s : from_rotations) out << s << "\n";
    }
    // The string rules alone fail on these; the sweep shows where.
    EXPECT_FALSE(from_rotations.empty());
}

// Hand cases of the position codes. Codes: 1.0 asks for a new number,
// 31.5 is parameter 3 with multiplier 1.5, 0 is fixed.
TEST(Site_Constraints, PositionCodesByHand) {
    struct Case {
        const char* hall;
        core::Vec3<float> x;
        std::array<float, 3> codes, want;
        int counter_after;
        bool strings_hold;
    };
    const Case cases[] = {
        // General position: fractional codes numbered in the order x, y, z
        // from counter 5; the sign and multiplier kept.
        {"P 1", {0.1f, 0.2f, 0.3f}, {1.0f, 21.0f, -0.5f}, {61.0f, 21.0f, -70.5f}, 7, true},
        // The inversion point of -4 at the origin of P-4: all fixed.
        {"P -4", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 8, true},
        // A threefold axis along [111] (P 2 3, x,x,x): y and z follow x.
        {"P 2 2 3", {0.1f, 0.1f, 0.1f}, {31.5f, 1.0f, 1.0f}, {31.5f, 31.5f, 31.5f}, 7, true},
        // x fixed by its code while y and z are tied to it: all fixed.
        {"P 2 2 3", {0.1f, 0.1f, 0.1f}, {0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 7, true},
        // A mirror of P-6m2 whose location reads x,2x,z: y = 2x.
        {"P -6 2", {0.1f, 0.2f, 0.3f}, {1.0f, 1.0f, 1.0f}, {61.0f, 62.0f, 81.0f}, 8, true},
        // 2/m site of P2/m at 1/2,1/2,1/2: the mirror comes first and leaves
        // x and z free; the twofold axis fixes them (ties from the rotations).
        {"-P 2y", {0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 8, false},
        // x,y,y on the mirror x,z,y of Pm-3m: the strings leave z free of
        // y; the rotations tie it.
        {"-P 4 2 3", {0.05f, 0.17f, 0.17f}, {1.0f, 1.0f, 1.0f}, {61.0f, 71.0f, 71.0f}, 8, false},
    };
    for (const Case& c : cases) {
        const auto g = group_of(c.hall);
        ASSERT_GT(g.General_Multiplicity, 0) << c.hall;
        int counter = 5;
        std::array<float, 3> codes = c.codes;
        EXPECT_EQ(Get_atompos_ctr(c.x, g, counter, codes), c.strings_hold) << c.hall;
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(codes[static_cast<std::size_t>(i)], c.want[static_cast<std::size_t>(i)]) << c.hall << " " << i;
        EXPECT_EQ(counter, c.counter_after) << c.hall;
    }
}

// Hand cases of the beta codes (order 11 22 33 12 13 23).
TEST(Site_Constraints, BetaCodesByHand) {
    struct Case {
        const char* hall;
        core::Vec3<float> x;
        std::array<float, 6> codes, want;
        int counter_after;
    };
    const Case cases[] = {
        // Cubic site (Pm-3m, origin): aaa000; six numbers drawn, 22 and 33
        // take the number of 11, the off-diagonal ones are fixed.
        {"-P 4 2 3", {0, 0, 0}, {1, 1, 1, 1, 1, 1}, {11, 11, 11, 0, 0, 0}, 6},
        // The same with beta22 coded 0: it stays fixed although tied.
        {"-P 4 2 3", {0, 0, 0}, {1, 0, 1, 1, 1, 1}, {11, 0, 11, 0, 0, 0}, 5},
        // beta11 coded 0: beta22 and beta33, tied to it, are fixed too rather
        // than left with a bare multiplier that a later automatic numbering
        // would number on its own.
        {"-P 4 2 3", {0, 0, 0}, {0, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, 5},
        // Identity only: abcdef, every component its own number; the user's
        // multiplier (-2.5) only asks for refinement, the pattern's (1) is written.
        {"P 1", {0.1f, 0.2f, 0.3f}, {1, 1, 1, -2.5f, 1, 1}, {11, 21, 31, 41, 51, 61}, 6},
        // Hexagonal 6/mmm site (P6/mmm origin): aaca00, beta12 = beta11 / 2.
        {"-P 6 2", {0, 0, 0}, {1, 1, 1, 1, 1, 1}, {11, 11, 31, 10.5f, 0, 0}, 6},
        // All codes 0: nothing changes, no number drawn.
        {"-P 4 2 3", {0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const auto g = group_of(c.hall);
        ASSERT_GT(g.General_Multiplicity, 0) << c.hall;
        int counter = 0;
        std::array<float, 6> codes = c.codes;
        std::array<float, 6> betas{0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
        const auto before = betas;
        get_atombet_ctr(c.x, betas, g, counter, codes);
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(codes[static_cast<std::size_t>(i)], c.want[static_cast<std::size_t>(i)]) << c.hall << " " << i;
        EXPECT_EQ(counter, c.counter_after) << c.hall;
        if (c.counter_after == 0) EXPECT_EQ(betas, before);
    }
    // The tied values: in the hexagonal site beta22 = beta11, beta12 = beta11 / 2.
    std::array<float, 6> b{0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f}, codes{1, 1, 1, 1, 1, 1};
    int counter = 0;
    get_atombet_ctr({0, 0, 0}, b, group_of("-P 6 2"), counter, codes);
    EXPECT_FLOAT_EQ(b[1], 0.01f);
    EXPECT_FLOAT_EQ(b[3], 0.005f);
    EXPECT_FLOAT_EQ(b[4], 0.0f);
}

// B = 1.2 in a triclinic cell: beta = B / 4 times the reciprocal metric;
// expected from cctbx: adptbx.u_iso_as_beta(uctbx.unit_cell((5.1, 6.2,
// 7.3, 80, 95, 105)), 1.2 / (8 pi^2)), order 11 22 33 12 13 23.
TEST(Site_Constraints, BetasFromBisoAgreeWithCctbx) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({5.1f, 6.2f, 7.3f}, {80.0f, 95.0f, 105.0f}, cell, "A");
    std::array<float, 6> betas{}, codes{};
    Betas_From_Biso(cell, 1.2f, 41.0f, betas, codes);
    const std::array<double, 6> want{0.0123865225, 0.00857614084, 0.00581605718,
                                     0.00256007723, 0.00037664541, -0.00110894437};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(betas[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], 2e-8) << i;
    EXPECT_EQ(codes, (std::array<float, 6>{41, 1, 1, 1, 1, 1}));
    Betas_From_Biso(cell, 1.2f, 0.0f, betas, codes);
    EXPECT_EQ(codes, (std::array<float, 6>{}));
}
