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
    // On in the editor: every file named by the control file is looked for
    // beside the control file as well as in the current directory (as in
    // the refinement programs), and a data file found in neither is listed
    // in Missing_Data_Files (pattern number, name) instead of stopping the
    // read. The job keeps the names as the file gives them (a data-file
    // name without extension without one; the name of a one-pattern file is
    // the control file's own, without its folder), the files the reader
    // opens are opened by the path found, and the writer writes the names
    // as they are. Off in the refinement programs, whose names are paths
    // from the current directory, written from the control file's folder.
    bool Editor_Read = false;
    std::vector<std::pair<int, std::string>> Missing_Data_Files;
    // The editor's build reads a file whose linear-restraint line does not
    // decode without its restraints: that line's number (0: none) and text.
    int Unread_Restraint_Line = 0;
    std::string Unread_Restraint_Text;
    // A plot-range line (after "Pattern to plot") that does not read keeps
    // the range of the first pattern's scan, as in the refinement programs;
    // the reader keeps its line number (0: none) and text for the editor,
    // whose Save would write that range in place of the user's.
    int Unread_Plot_Line = 0;
    std::string Unread_Plot_Text;
};

// The one state of the program run (off in the refinement programs).
Editor_Read_State& editor_read_state();

}  // namespace kestrel::engine
