// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine.hpp"

namespace kestrel::stackfit {}  // namespace kestrel::stackfit
