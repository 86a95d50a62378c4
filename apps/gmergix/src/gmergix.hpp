// SPDX-License-Identifier: GPL-3.0-or-later
// gmergix: the windowed editor of mergix's control file (code.red). One root
// window whose client area is dialog 102, with menu 30001, tool bar 30101 and
// a six-part status bar. The control file is read and written by mergix's
// control-file library (mergix_control.hpp); this program holds the dialog,
// its checks, the commands and the message loop. Depends on mergix_control,
// the GUI layer and the windowed message routines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "mergix_control.hpp"

namespace kestrel::gmergix {

// Dialogs, menu and tool bar.
inline constexpr int Main_Dialog = 102;
inline constexpr int About_Dialog = 104;
inline constexpr int Main_Menu = 30001;
inline constexpr int Main_Tool_Bar = 30101;

// Controls of dialog 102.
inline constexpr int Field_Code = 1004;
inline constexpr int Field_Title = 1002;
inline constexpr int Field_Cell = 1006;
inline constexpr int Field_Space_Group = 1008;
inline constexpr int Field_Wavelength = 1016;
inline constexpr int Field_Powder = 1024;
inline constexpr int Field_Reflection_File = 1011;
inline constexpr int Button_Browse = 1012;
inline constexpr int Field_Kind_List = 1014;
inline constexpr int Field_Transformation = 1019;
inline constexpr int Field_Friedel = 1017;
inline constexpr int Field_Scale = 1045;
inline constexpr int Field_Kvec = 1021;
inline constexpr int Field_Domain_Averaging = 1022;
inline constexpr int Field_Twin = 1025;
inline constexpr int Field_Twin_Name = 1027;
inline constexpr int Field_Diffractometer = 1034;
inline constexpr int Field_Twin_Type = 1030;
inline constexpr int Field_Twin_Space_Group = 1032;
inline constexpr int Field_Domains = 1037;
inline constexpr int Field_Domain_Grid = 1038;
inline constexpr int Field_Ub = 1042;
inline constexpr int Field_Ub_Transformation = 1043;
inline constexpr int Button_Help = 9;
inline constexpr int Field_About_Version = 1047;

// Menu and tool-bar commands.
inline constexpr int Command_New = 40002;
inline constexpr int Command_Open = 40003;
inline constexpr int Command_Save = 40005;
inline constexpr int Command_Print = 40006;
inline constexpr int Command_Exit = 40007;
inline constexpr int Command_Run = 40008;
inline constexpr int Command_View_Output_Button = 40009;
inline constexpr int Command_Manual = 40010;
inline constexpr int Command_About = 40011;
inline constexpr int Command_View_Output = 40012;
inline constexpr int Command_View_Input = 40013;
inline constexpr int Command_View_Rejected = 40014;
inline constexpr int Command_View_Intensity = 40015;

// The domain grid shows at least this many rows.
inline constexpr int Grid_Least_Rows = 3;

// The twin controls: enabled exactly when the twin law is on.
inline constexpr int Twin_Controls[] = {1026, 1033, 1029, 1031, 1035, 1040, 1041, 1027,
                                        1034, 1030, 1032, 1037, 1038, 1042, 1043};

// The program's state besides the control file.
struct Gmergix_State {
    mergix::Control_File_Settings settings;
    std::string os_word = "UNIX";   // "WIND" on Windows, else "UNIX"
    char separator = '/';
    std::string kestrel;            // KESTREL, 150 characters
    // 0 at rest; -1 ends gmergix after the current command; 1 a refused
    // check or a failed save (the command is not carried out, gmergix goes on).
    int stop = 0;
    gui::Message event;             // the current event
};

Gmergix_State& gmergix_state();

// Registers dialogs 102 and 104, menu 30001 and tool bar 30101.
void Register_Resources();

// The entries of the two drop lists, verbatim.
const std::vector<std::string>& Reflection_Kind_Entries();
const std::vector<std::string>& Twin_Type_Entries();

// The date as day/month/year (dd/mm/yyyy).
std::string Today_Text();

// Puts the control-file settings into dialog 102 (current).
void Fill_Mergix_Dialog();

// Reads every control of dialog 102 back into the settings, checking the
// number lists; on a refused value shows its message, sets the stop request
// to 1 and returns false.
bool Check_Mergix_Input();

// The count of blank-separated numbers of a text (GETNUM) and the first
// values; -1 when a word is no number or the text holds more than the room.
int Number_List(std::string_view text, std::vector<float>& values);

// A dialog field-change event: left is the field left, entered the field
// entered (the same for a check box, a list or the spin field).
void Field_Changed(int left, int entered);

// The twin controls enabled or disabled; with on, the domain rows set up
// for the number of domains.
void Set_Twin_Controls(bool on);

// Carries out a menu or tool-bar command (the current event's).
void Run_Mergix(int command);

// Push buttons of dialog 102.
void Dialog_Button(int button);

// Shows a text file read-only in a "Mergix Text Editor" child window left
// open beside the main window, whose commands go on acting (Exit closes
// both); a missing file gets an information box.
void Mergix_Text_Editor(const std::string& name);

// Opens the help file when KESTREL is set.
void Open_Help();

// Save, Print and Run enabled or disabled.
void Set_File_Commands(bool save, bool print, bool run);

// After a file is read: a warning box naming the lines of file that gmergix
// does not keep (left_out, as Read_Mergix_Input gives them), so that a Save
// that writes the file without them is no surprise; nothing when none.
void Say_Lines_Left_Out(std::string_view file, const std::vector<std::string>& left_out);

// The part of a path up to and including its last separator, and the rest.
void Split_Path(std::string_view path, std::string& directory, std::string& name);
// The code of a file name: up to its first ".".
std::string Code_Of(std::string_view file_name);

// The program: args[0], when given, is the control file's path. Returns the
// exit status.
int gmergix_Main(const std::vector<std::string>& args);

}  // namespace kestrel::gmergix
