// SPDX-License-Identifier: GPL-3.0-or-later
// Test support of the crystal tests: the shared scratch directory of one test's own.
#pragma once

#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::crystal::test {

using kestrel::testing::Scratch_Dir;

}  // namespace kestrel::crystal::test
