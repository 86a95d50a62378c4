// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {

Plot_State& Plot() {
    static Plot_State state;
    return state;
}

}  // namespace kestrel::tracewell
