// SPDX-License-Identifier: GPL-3.0-or-later
// Maths module: LU factorisation, determinants, inversion and Gauss-Jordan. Included by maths.hpp;
// depends on views and error_state.
#pragma once

#include "kestrel/core/views.hpp"

namespace kestrel::core {}  // namespace kestrel::core
