// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a profile file into the main window's profile store as a new
// profile, with the rule that the window holds one profile-file profile at a
// time (the user may overwrite it); a profile of another scattering variable
// is converted into the window's or refused. Depends on files/prf_reader,
// files/store, shell/xspace, plot/plot_state, lib/formats (messages) and gui
// (the question box).
#pragma once

#include <string_view>

namespace kestrel::tracewell {

// Loads file_name (any length; the file selector's list of several files is
// refused) into slot Profile_Count + 1. Every outcome is shown to the user or
// visible in the store; a refused file leaves the store as it was.
void Open_Prf_File(std::string_view file_name);

}  // namespace kestrel::tracewell
