// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_ops/profile_ops_commands.hpp"

#include <string>

#include "files/store.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "profile_ops/smoothing.hpp"
#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

void Wire_Profile_Ops_Commands(Command_Handlers& c) {
    const auto smoothing = [](void (*routine)()) {
        return [routine] {
            routine();
            if (Store().Profile_Count >= 2) Enter_Multi_Mode();
            Plot_Profiles();
        };
    };
    c.Set(40090, smoothing(Smooth_Polynomial));
    c.Set(40020, smoothing(Smooth_Revavuz));
}

}  // namespace kestrel::tracewell
