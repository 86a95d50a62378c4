// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_ops/profile_ops_commands.hpp"

#include <string>

#include "files/store.hpp"
#include "kestrel/formats/messages.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "profile_ops/combine.hpp"
#include "profile_ops/corrections.hpp"
#include "profile_ops/smoothing.hpp"
#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

namespace {
// The result convention: the reason in an error box unless cancelled.
void report(int status, const std::string& message) {
    // A routine that fails with an empty message stays silent, as a cancelled one does.
    if (status != 0 && message != "Cancelled" && !message.empty()) formats::Error_Message(message);
}
}  // namespace

void Wire_Profile_Ops_Commands(Command_Handlers& c) {
    const auto smoothing = [](void (*routine)()) {
        // The routine is captured by value, because the handler runs long after this call has
        // returned.
        return [routine] {
            routine();
            // The count is read after the routine has run, since a smoothing may have appended a
            // profile: one loaded profile can have become two, which brings in multi mode.
            if (Store().Profile_Count >= 2) Enter_Multi_Mode();
            Plot_Profiles();
        };
    };
    c.Set(40090, smoothing(Smooth_Polynomial));
    c.Set(40020, smoothing(Smooth_Revavuz));
    // Summation redraws the whole window after success; Average repaints
    // in every case.
    c.Set(40100, [] {
        // Starts as a failure, so a routine that returned without setting it would cause neither a
        // redraw nor, with the message still empty, an error box.
        int status = -1;
        std::string message;
        Sum_Profiles(Sum_Mode, status, message);
        report(status, message);
        if (status == 0) Plot_ReMake();
    });
    c.Set(40101, [] {
        int status = -1;
        std::string message;
        Difference_Profiles(status, message);
        report(status, message);
        if (status == 0) Plot_ReMake();
    });
    c.Set(40123, [] {
        // The average is the summation routine run in another mode, so a change to Sum_Profiles
        // reaches both commands.
        int status = -1;
        std::string message;
        Sum_Profiles(Average_Mode, status, message);
        report(status, message);
        Plot_Profiles();
    });
    // The corrections repaint after success.
    const auto correction = [](void (*routine)(int&, std::string&)) {
        return [routine] {
            int status = -1;
            std::string message;
            // Status and message are fresh for each run of the command; nothing carries over from
            // an earlier one.
            routine(status, message);
            report(status, message);
            if (status == 0) Plot_Profiles();
        };
    };
    c.Set(40162, correction(Multiply_Shift_Profiles));
    c.Set(40163, correction(Apply_Efficiency_Correction));
}

}  // namespace kestrel::tracewell
