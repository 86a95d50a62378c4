// SPDX-License-Identifier: GPL-3.0-or-later
// The shared annealing steps: the Metropolis test (no draw downhill, one
// draw uphill also beyond the exponent cut-off), the variable-step update
// (ratios 0.6 and 0.4, capped at the range) and the periodic wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "kestrel/optim/anneal_steps.hpp"

namespace kestrel::optim {
namespace {

// A scripted source of deviates that counts its draws.
struct Draws {
    std::vector<float> values;
    std::size_t taken = 0;
    std::function<float()> fn() {
        return [this] {
            EXPECT_LT(taken, values.size()) << "more deviates drawn than scripted";
            return taken < values.size() ? values[taken++] : 0.5f;
        };
    }
};

TEST(Anneal_Steps, MetropolisTable) {
    struct Case {
        float dR, T, u;
        bool accepted;
        std::size_t draws;
    };
    const Case cases[] = {
        {-3.0f, 1.0f, 0.99f, true, 0},   // downhill: accepted, nothing drawn
        {0.0f, 1.0f, 0.99f, true, 0},    // no change counts as downhill
        {0.0f, 0.0f, 0.99f, true, 0},    // even at T = 0 (no division made)
        // p = exp(-1) = 0.36787944: accepted strictly below it.
        {1.0f, 1.0f, 0.36787f, true, 1},
        {1.0f, 1.0f, 0.36789f, false, 1},
        // p = exp(-2/4) = exp(-0.5) = 0.60653066.
        {2.0f, 4.0f, 0.6065f, true, 1},
        {2.0f, 4.0f, 0.6066f, false, 1},
        // a = 88 < 88.7228: p = exp(-88) = 6.05e-39 (a subnormal single), so
        // a draw of exactly 0 is still accepted; at the cut-off itself p is
        // exp(-88.7228) = 2.94e-39, also above 0.
        {88.0f, 1.0f, 0.0f, true, 1},
        {88.7228f, 1.0f, 0.0f, true, 1},
        // Beyond the cut-off p = 0: even a draw of 0 is refused, and the draw
        // is made all the same.
        {88.723f, 1.0f, 0.0f, false, 1},
        {1.0e6f, 1.0f, 0.0f, false, 1},
        {1.0f, 0.0f, 0.0f, false, 1},    // uphill at T = 0: a = +inf, p = 0
    };
    for (const Case& c : cases) {
        Draws d{{c.u}};
        EXPECT_EQ(Metropolis_Accept(c.dR, c.T, d.fn()), c.accepted) << c.dR << " / " << c.T << " u " << c.u;
        EXPECT_EQ(d.taken, c.draws) << c.dR << " / " << c.T;
    }
    EXPECT_FLOAT_EQ(Anneal_Max_Exponent, 88.7228f);
    // ln of the largest single, 88.72284 (numpy: np.log(np.finfo(np.float32).max)).
    EXPECT_NEAR(Anneal_Max_Exponent, std::log(3.4028235e38), 1e-4);
}

TEST(Anneal_Steps, StepUpdateTable) {
    struct Case {
        float s, c, r, range, want;
    };
    const Case cases[] = {
        {1.0f, 2.0f, 0.8f, 10.0f, 2.0f},          // 1 (1 + 2 (0.8 - 0.6)/0.4) = 2
        {2.0f, 1.0f, 0.7f, 10.0f, 2.5f},          // 2 (1 + 1 (0.1)/0.4) = 2.5
        {1.0f, 2.0f, 0.2f, 10.0f, 0.5f},          // 1 / (1 + 2 (0.4 - 0.2)/0.4) = 0.5
        {1.0f, 2.0f, 0.0f, 10.0f, 1.0f / 3.0f},   // 1 / (1 + 2) : nothing accepted
        {1.0f, 2.0f, 0.6f, 10.0f, 1.0f},          // 0.6 and 0.4 themselves keep the step
        {1.0f, 2.0f, 0.4f, 10.0f, 1.0f},
        {1.0f, 2.0f, 0.5f, 10.0f, 1.0f},
        {1.0f, 2.0f, 1.0f, 2.0f, 2.0f},           // 1 (1 + 2) = 3, capped at the range 2
        {5.0f, 2.0f, 0.5f, 2.0f, 2.0f},           // an unchanged step is capped too
        {5.0f, 2.0f, 0.2f, 2.0f, 2.0f},           // 5 / 2 = 2.5, capped
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Adapt_Step(c.s, c.c, c.r, c.range), c.want) << c.s << " " << c.c << " " << c.r;
}

TEST(Anneal_Steps, PeriodicWrapAtTheBounds) {
    struct Case {
        float y, lo, hi, want;
    };
    const Case cases[] = {
        {3.5f, -1.0f, 3.0f, -0.5f},     // above: one range (4) off
        {-1.5f, -1.0f, 3.0f, 2.5f},     // below: one range on
        {-1.0f, -1.0f, 3.0f, -1.0f},    // on a bound: not shifted
        {3.0f, -1.0f, 3.0f, 3.0f},
        {1.0f, -1.0f, 3.0f, 1.0f},      // inside: unchanged
        {7.5f, -1.0f, 3.0f, 3.5f},      // more than a range out: one wrap only
        {-5.5f, -1.0f, 3.0f, -1.5f},
        {370.0f, 0.0f, 360.0f, 10.0f},  // an angle
        {-10.0f, 0.0f, 360.0f, 350.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Wrap_Periodic(c.y, c.lo, c.hi), c.want) << c.y;
}

}  // namespace
}  // namespace kestrel::optim
