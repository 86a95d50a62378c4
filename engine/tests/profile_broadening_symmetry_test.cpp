// SPDX-License-Identifier: GPL-3.0-or-later
// Every broadening and shift model of a Laue class gives the same value to
// all symmetry-equivalent reflections (equivalents from cctbx, written by
// tools/engine/laue_equivalents_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/profile/broadening.hpp"

namespace kestrel::engine {
namespace {

using core::Vec3;

// Sums h[i] GR(i,j) h[j] over all nine elements, the squared reciprocal length. For a cubic cell
// of edge 4, (1 0 0) gives 1/16 = 0.0625.
float q_of(const crystal::Crystal_Cell& c, const Vec3<float>& h) {
    float s = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s += h[i] * c.GR(i, j) * h[j];
    return s;
}

TEST(BroadeningSymmetry, EquivalentReflectionsBroadenAlike) {
    std::ifstream file(std::string(KESTREL_ENGINE_TEST_DATA) + "/laue_equivalents.txt");
    ASSERT_TRUE(file) << "missing reference file";
    // The harmonic size model of each function list.
    const std::map<int, int> size_model_of{{2, 15}, {7, 16}, {13, 17}, {3, 18}, {11, 19}, {6, 20}, {4, 21}, {1, 22}};
    std::string line;
    int rows = 0;
    std::map<int, int> classes;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        int laue, n;
        Vec3<float> len, ang, h;
        is >> laue >> len[0] >> len[1] >> len[2] >> ang[0] >> ang[1] >> ang[2] >> h[0] >> h[1] >> h[2] >> n;
        std::vector<Vec3<float>> mates(n);
        for (auto& m : mates) is >> m[0] >> m[1] >> m[2];
        // Reading the last number up to the end of the line does not set the fail state; a missing
        // or unreadable number does.
        ASSERT_FALSE(is.fail()) << line;
        crystal::Crystal_Cell cell;
        crystal::Build_Crystal_Cell(len, ang, cell);
        // Item s is stored at index s - 1. The strain items 18 to 32, size items 51 to 59 and
        // shift items 64 to 84 get nonzero values that differ within each group, so terms wrongly
        // exchanged between equivalents cannot cancel out through equal coefficients.
        std::vector<float> par(1800, 0.0f);
        for (int s = 18; s <= 32; ++s) par[s - 1] = 0.3f + 0.11f * static_cast<float>(s - 18);
        for (int s = 51; s <= 59; ++s) par[s - 1] = 0.5f - 0.07f * static_cast<float>(s - 51);
        for (int s = 64; s <= 84; ++s) par[s - 1] = 0.2f + 0.05f * static_cast<float>(s - 64);
        Phase_Profile settings;
        Microstructure_Input base;
        // The inputs keep pointers to objects of this loop pass, so the models built from them
        // must not outlive it.
        base.Cell = &cell;
        base.Par = par.data();
        base.Settings = &settings;
        base.MaxREFLX = 100;
        base.Lambda = 1.5406f;
        base.Laue = laue;
        struct Model {
            const char* name;
            Microstructure_Input in;
            int kind;  // 0 strain, 1 size, 2 shift
        };
        std::vector<Model> models;
        Microstructure_Input m = base;
        m.Str = 1, m.Strain_Model = laue;
        models.push_back({"quartic strain", m, 0});
        // Strain_Model keeps the Laue index; only Str changes.
        m.Str = 4;
        models.push_back({"harmonic strain", m, 0});
        // Starts again from base so that the strain settings do not carry over.
        m = base;
        // Index 13 becomes shift model 113. Index -2 would give 98, so it is mapped to -102 by
        // hand.
        m.ModS = laue == -2 ? -102 : 100 + laue;
        models.push_back({"shift polynomial", m, 2});
        if (size_model_of.count(laue)) {
            m = base;
            m.Size_Model = size_model_of.at(laue);
            models.push_back({"harmonic size", m, 1});
        }
        const Micro_Reflection r;
        for (const Model& model : models) {
            // Q is recomputed from each equivalent's own indices.
            auto eval = [&](const Vec3<float>& v) {
                const float Q = q_of(cell, v);
                if (model.kind == 0) return STRAIN(model.in, r, v, Q, cell.GR);
                if (model.kind == 1) return Size_Broadening(model.in, r, v, Q, cell.GR);
                return Reflection_Peak_Shift(model.in, r, v, 1.0f, 1.0f, cell.GR);
            };
            // The listed reflection's own value is the yardstick, so this shows that equivalents
            // agree, not that the value is right.
            const float ref = eval(h);
            // The tolerance is relative, with a small absolute part for values of zero: a value of
            // 0.5 allows about 1e-5.
            for (const auto& mate : mates)
                EXPECT_NEAR(eval(mate), ref, 2e-5f * std::fabs(ref) + 1e-9f)
                    << model.name << " of Laue index " << laue << ": " << h[0] << " " << h[1] << " " << h[2]
                    << " and " << mate[0] << " " << mate[1] << " " << mate[2];
        }
        ++rows;
        ++classes[laue];
    }
    // Without these counts, an empty or shortened file would pass unnoticed.
    EXPECT_EQ(classes.size(), 15u);
    EXPECT_EQ(rows, 15 * 24);
}

}  // namespace
}  // namespace kestrel::engine
