// SPDX-License-Identifier: GPL-3.0-or-later
// The Revavuz-filtered background (placeholder: the background is unchanged).
#include "kestrel/engine/cycle/cycle_families.hpp"

namespace kestrel::engine {

void Background_Revavuz_Filter(Engine_Job&, int, int) {}

}  // namespace kestrel::engine
