// SPDX-License-Identifier: GPL-3.0-or-later
// Test support of the stacking-fault engine: a fresh model per test with
// its console captured; the builders of small models are those of
// layer_models.hpp.
#pragma once

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "engine.hpp"
#include "layer_models.hpp"
#include "stack_model.hpp"

namespace kestrel::stackfit::testing {


class Engine_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Stack_Model();
        stack_model().console_capture = &console;
    }
    void TearDown() override { stack_model().console_capture = nullptr; }

    static Stack_Model& model() { return stack_model(); }

    // The console lines printed since the start of the test (or since the
    // last clear), joined by new lines.
    std::string console_text() const {
        std::string t;
        for (const auto& l : console) t += l + "\n";
        return t;
    }

    std::vector<std::string> console;
};

}  // namespace kestrel::stackfit::testing
