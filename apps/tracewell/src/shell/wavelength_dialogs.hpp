// SPDX-License-Identifier: GPL-3.0-or-later
// The wavelength and dtt1/dtt2 grids of the loaded profiles: one row per
// profile (file name, the two conversion constants), "Set all", OK copying
// the rows into the profiles and Cancel copying nothing; the checks run
// before a conversion out of 2theta or time of flight and the two "X space"
// change commands. The dialog that shows a grid to the user is a function
// (Grid_Dialog) so that the logic runs without it; Wavelength_Grid_Dialog
// and Dtt_Grid_Dialog are the dialogs 129 and 135 of the main window.
// Depends on files/store and the gui layer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::tracewell {

enum class Grid_Kind { Wavelength, Dtt };  // dialog 129: lambda1, lambda2; 135: dtt1, dtt2

struct Grid_Row {
    std::string File_Name;  // trimmed
    float Value_1 = 0.0f;   // lambda1 or dtt1
    float Value_2 = 0.0f;   // lambda2 or dtt2
};

struct Constant_Grid {
    Grid_Kind Kind = Grid_Kind::Wavelength;
    std::vector<Grid_Row> Rows;  // row i is profile i + 1
    // The "Set all" fields: 1327 (lambda) or 1306 and 1307 (dtt1, dtt2).
    float Set_All_1 = 0.0f;
    float Set_All_2 = 0.0f;
};

// The rows of profiles 1..Profile_Count of the store.
Constant_Grid Load_Constant_Grid(Grid_Kind kind);
// "Set all": the wavelength grid's first column from Set_All_1; the dtt
// grid's both columns from Set_All_1 and Set_All_2.
void Grid_Set_All(Constant_Grid& grid);
// "OK": both value columns into the constants of profiles 1..n.
void Take_Over_Constant_Grid(const Constant_Grid& grid);

// How a grid dialog ended. Not_Shown: the dialog could not be shown; the
// grid is as loaded.
enum class Grid_Answer { Ok, Cancel, Not_Shown };
// Shows the grid to the user, who edits its rows and "Set all" fields and
// presses its buttons ("Set all" through Grid_Set_All); answers the button
// that closed it.
using Grid_Dialog = std::function<Grid_Answer(Constant_Grid&)>;

inline constexpr int Wavelength_Grid_Dialog_Id = 129;
inline constexpr int Dtt_Grid_Dialog_Id = 135;

// The resources of dialogs 129 "Convert Xspace" (grid 1305: "Filename",
// "Lambda 1", "Lambda 2"; "Set wavelength" 1327; "Set all" 1328) and 135
// "Convert Xspace from TOF" (grid 1318: "Filename", "dtt1", "dtt2"; 1306
// and 1307; "Set all" 1328), both with OK (1) and Cancel (2). The dialogs
// register them each time they open.
gui::Dialog_Resource Grid_Dialog_Resource(Grid_Kind kind);

// Dialogs 129 and 135 on the GUI layer: the grid's rows and "Set all"
// fields shown, served semi-modeless until OK (the rows read back into the
// grid) or Cancel or the user's close (the grid as it was).
Grid_Answer Wavelength_Grid_Dialog(Constant_Grid& grid);
Grid_Answer Dtt_Grid_Dialog(Constant_Grid& grid);

// True when the GUI layer can show the two grid dialogs (the change
// commands are wired only then).
bool Grid_Dialogs_Available() noexcept;

// Before a conversion out of 2theta: with every lambda1 > 0 (or no profile)
// err false and no dialog; otherwise the grid. Cancel: err true, "Conversion
// of xspace cancelled". OK: the message lists the profiles whose lambda1 is
// still <= 0, err true when there is one. A dialog that cannot be shown
// counts as OK with nothing changed, so the list names every such profile.
void Check_Wavelengths_Dialog(bool& err, std::string& message,
                              const Grid_Dialog& dialog = Wavelength_Grid_Dialog);
// The same for dtt1 (dtt2 is not tested) before a conversion out of time of
// flight.
void Check_Dtt_Dialog(bool& err, std::string& message, const Grid_Dialog& dialog = Dtt_Grid_Dialog);

// The commands "Change wavelength" and "Change ddt1/dtt2": the grid straight
// away; OK takes the values over (err false), Cancel or a dialog not shown
// leaves the profiles as they were (err true). No value is tested.
void Change_Wavelength_Dialog(bool& err, const Grid_Dialog& dialog = Wavelength_Grid_Dialog);
void Change_Dtt_Dialog(bool& err, const Grid_Dialog& dialog = Dtt_Grid_Dialog);

}  // namespace kestrel::tracewell
