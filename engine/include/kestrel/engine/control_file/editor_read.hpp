// SPDX-License-Identifier: GPL-3.0-or-later
// How the control-file editor has the reader treat the data files a
// control file names: the editor sets them itself, so a missing one is
// listed rather than a reason to refuse the file. Depends on nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kestrel::engine {

struct Editor_Read_State {
    // On while the editor reads a job: a data file named by the control
    // file is looked for beside the control file as well as in the current
    // directory (the name stays as written), and one found in neither is
    // listed in Missing_Data_Files (pattern number, name) instead of
    // stopping the read.
    bool Editor_Read = false;
    std::vector<std::pair<int, std::string>> Missing_Data_Files;
};

// The one state of the program run (off in the refinement programs).
Editor_Read_State& editor_read_state();

}  // namespace kestrel::engine
