// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's random source: a non-zero seed reproduces its stream, other
// seeds and the clock give other streams; draws lie in [0, 1); scripted
// draws replace the source.
#include "anneal_fixture.hpp"

#include <array>
#include <vector>

namespace kestrel::coolsearch {
namespace {

using Module = testing::Anneal_Test;

std::vector<float> seeded_draws(int seed, int n) {
    const int seeds[1] = {seed};
    Seed_SimAnn_Random(seeds);
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(SimAnn_Uniform());
    return v;
}

TEST_F(Module, SeedsReproduceTheirStreams) {
    const auto a = seeded_draws(1234, 50);
    EXPECT_EQ(seeded_draws(1234, 50), a);
    EXPECT_NE(seeded_draws(1235, 50), a);
    // Neighbouring seeds are not the same stream shifted by a draw.
    const auto b = seeded_draws(1235, 51);
    EXPECT_NE(std::vector<float>(b.begin() + 1, b.end()), a);
    EXPECT_NE(std::vector<float>(a.begin() + 1, a.end()), std::vector<float>(b.begin(), b.end() - 2));
    EXPECT_NE(seeded_draws(0, 50), seeded_draws(0, 50));
    for (float u : a) {
        EXPECT_GE(u, 0.0f);
        EXPECT_LT(u, 1.0f);
    }
    script_draws({0.25f, 0.75f});
    EXPECT_EQ(SimAnn_Uniform(), 0.25f);
    EXPECT_EQ(SimAnn_Uniform(), 0.75f);
}

TEST_F(Module, ScreenLinesLoseTrailingBlanks) {
    Anneal_Screen_Line(" => a line   ");
    Anneal_Screen_Line("    ");
    EXPECT_EQ(screen, (std::vector<std::string>{" => a line", ""}));
}

}  // namespace
}  // namespace kestrel::coolsearch
