// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument module put back to its start between tests.
#pragma once

#include "kestrel/instrument/instrument_state.hpp"

namespace kestrel::instrument::testing {

// No current instrument or orientation, and no numor error.
inline void reset_instrument_module() {
    instrument_state().Current_Instrm = Diffractometer{};
    instrument_state().Current_Orientation = Sxtal_Orientation{};
    instrument_state().Current_Instrm_Set = false;
    Clear_Numor_Error();
}

}  // namespace kestrel::instrument::testing
