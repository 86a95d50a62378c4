// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointer/pointer_wiring.hpp"

#include "kestrel/gui/sys.hpp"
#include "plot/plot_modes.hpp"
#include "pointer/cursor.hpp"
#include "pointer/drag.hpp"
#include "pointer/gestures.hpp"
#include "shell/region_dialogs.hpp"

namespace kestrel::tracewell {

void Wire_Pointer_Routines(Main_Window_Routines& r) {
    r.pointer.MouseMovement_Cursor = [](const gui::Message& m) { MouseMovement_Cursor(m); };
    r.pointer.MouseMovement_DragPlot = [](const gui::Message& m) { MouseMovement_DragPlot(m); };
    r.pointer.MouseMovement_SelExclReg = [](const gui::Message& m) { MouseMovement_SelExclReg(m); };
    r.pointer.MouseMovement_OffsetAlign = [](const gui::Message& m, std::vector<int>& f) {
        MouseMovement_OffsetAlign(m, f);
    };
    r.pointer.MouseMovement_ScaleY = [](const gui::Message& m, std::vector<int>& f) { MouseMovement_ScaleY(m, f); };
    r.pointer.MouseMovement_ScaleX = [](const gui::Message& m, std::vector<int>& f) { MouseMovement_ScaleX(m, f); };
    // A band drawn with several profiles loaded goes to the insertion dialog.
    Add_Excluded_Region_Hook() = [](float x1, float x2, int& status, std::string& message) {
        Add_Excluded_Region_Dialog(x1, x2, status, message);
    };

    // "Shift all profiles graphically" and its end.
    r.commands.Set(40105, [] {
        gui::WCursorShape(gui::Cursor_Shape::Size_All);
        Set_Command_Enabled(40113, true);
        Set_Command_Enabled(40105, false);
        Set_Move_Mode(1);
    });
    r.commands.Set(40113, [] {
        gui::WCursorShape(gui::Cursor_Shape::Arrow);
        Set_Command_Enabled(40113, false);
        Set_Command_Enabled(40105, true);
        Set_Move_Mode(0);
    });
    // "Select excluded regions": one band, after which the pointer
    // routine enables the command again.
    r.commands.Set(40110, [] {
        Set_Move_Mode(2);
        Set_Command_Enabled(40110, false);
    });
}

}  // namespace kestrel::tracewell
