// SPDX-License-Identifier: GPL-3.0-or-later
// gsymmodes: the windowed front end of the console irreducible-
// representations program symmodes. One root window whose client area is
// dialog 101 (the job: code, working directory, title, space group, k-vector,
// vector property, options and up to ten atoms), menu 30001, tool bar 30101
// and a three-part status bar; the input file <code>.smb written from the
// dialog and read back into it; symmodes run on it and <code>.igr shown.
// Depends on the PIR-table library, the GUI layer and the windowed messages.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::gsymmodes {

// Dialog, menu and tool bar.
inline constexpr int Main_Dialog = 101;
inline constexpr int Main_Menu = 30001;
inline constexpr int Main_Tool_Bar = 30101;

// Controls of dialog 101.
inline constexpr int Field_Banner = 1024;
inline constexpr int Field_Code = 1002;
inline constexpr int Field_Working_Directory = 1022;
inline constexpr int Button_Browse = 1023;
inline constexpr int Field_Title = 1004;
inline constexpr int Field_Space_Group = 1006;
inline constexpr int Grid_K_Vector = 1007;
inline constexpr int Field_Zone_Label = 1012;
inline constexpr int Radio_Polar = 1015;
inline constexpr int Radio_Axial = 1016;
inline constexpr int Check_Full_Pir = 1025;
inline constexpr int Field_Atom_Count = 1020;
inline constexpr int Check_Sublattices = 1026;
inline constexpr int Check_Unit_Cell = 1017;
inline constexpr int Grid_Atoms = 1013;
inline constexpr int Button_Help = 9;

// Menu and tool-bar commands.
inline constexpr int Command_Run = 40002;
inline constexpr int Command_Help = 40003;
inline constexpr int Command_Quit = 40004;
inline constexpr int Command_New = 40005;
inline constexpr int Command_Open = 40006;
inline constexpr int Command_View_Igr = 40007;
inline constexpr int Command_Save = 40008;
inline constexpr int Command_Save_As = 40009;
inline constexpr int Command_View_Kr = 40010;
inline constexpr int Command_Exit = 40011;
inline constexpr int Command_Results = 40012;
inline constexpr int Command_Edit_Input = 40102;

inline constexpr int Max_Atoms = 10;
// Rows the atom grid shows while no atom is in use.
inline constexpr int Atom_Grid_Rest_Rows = 3;

// The texts of the program's messages, as the dialog's check shows them.
inline constexpr std::string_view No_Code = "Codefil isn't defined, please enter a code for files!";
inline constexpr std::string_view No_Space_Group = "Space Group isn't defined";
inline constexpr std::string_view No_K_Vector = "K-Vector isn't defined";
inline constexpr std::string_view No_Zone_Label = "Brillouin zone isn't defined";
inline constexpr std::string_view No_Atoms = "Maybe some cells on Atoms informations aren't defined";
inline constexpr std::string_view Pir_Warning =
    "! Warning! The writing of the Irreps from the database PIR_data failed! ";

// The program's context: one set per run.
struct Symmodes_Context {
    std::string input_path;         // the input file without extension (directory kept)
    std::string code;               // the files' code: <code>.smb, .igr, .kr
    std::string working_directory;  // field 1022; made current by the check
    std::string suite_directory;    // KESTREL (blank: unset or longer than 150)
    std::string os_word;            // "WIND", "LINU" or "MACO"
    char separator = '/';
    int check_flag = 0;             // 0: last check without complaint, -1 otherwise
    bool database_loaded = false;   // the PIR table is in memory
};

struct Symmodes_Atom {
    std::string label;  // 4 characters
    std::array<float, 3> xyz{};
};

// The job's values (dialog 101).
struct Symmodes_Input {
    std::string title;         // 80 characters
    std::string space_group;   // 80 characters: a symbol or generators
    std::array<float, 3> k_vector{};
    std::string zone_label;    // Brillouin-zone label, 2 characters
    int polar_flag = 0;        // 1 polar vector, 0 axial
    int cell_flag = 0;         // "Atoms in unit cell"
    int sublattice_flag = 0;   // "Explicit Sublattices"
    int full_pir_flag = 0;     // "Use Full Physically Irreps (PIR_data.txt)"
    int atom_count = 0;        // 0 to 10
    std::array<Symmodes_Atom, Max_Atoms> atoms{};
};

Symmodes_Context& symmodes_context();
Symmodes_Input& symmodes_input();

// Registers dialog 101, menu 30001 and tool bar 30101.
void Register_Resources();

// --- The input file -----------------------------------------------------

// The records of <code>.smb for the values. With the full-PIR flag the
// block of Read_Pir_Database (directory of PIR_data.txt, the table's loaded
// flag) stands after the space-group line, or the warning line when it was
// not written.
std::vector<std::string> Symmodes_Input_Records(const Symmodes_Input& in, const std::optional<std::string>& pir_directory,
                                                bool& table_loaded);

// The first value the records above cannot hold in its field (a k-vector
// component in F8.4, an atom coordinate in F9.5: it would be written as
// asterisks, which no reader takes back), described as "the y 1.000000E+20
// of the atom Ni does not fit its field F9.5"), or, with explicit
// sublattices, the first atom whose label gives no species (no "_", or "_"
// first: its SUBL line would name none); empty when every value fits.
std::string Unwritable_Symmodes_Value(const Symmodes_Input& in);

// Reads the records of an input file into the values (the atom count and the
// full-PIR flag start at 0; everything else keeps its value unless a line
// sets it). problems receives a message per damaged place, naming file and
// line (file: the name used in them): a value that does not read or does not
// fit its field (left blank), a line of no keyword (passed over).
void Read_Symmodes_Records(const std::vector<std::string>& records, Symmodes_Input& in, std::string_view file,
                           std::vector<std::string>& problems);

// Reads <input path>.smb into the values and fills the dialog.
void Dialog_Symmodes_Input();
// Writes <code>.smb from the values; false (after a message) when it could
// not be written.
bool Write_Symmodes_Input();
// Asks for the file name, then writes as Write_Symmodes_Input; false when
// cancelled or not written.
bool Write_Symmodes_Input_As();

// --- The dialog ---------------------------------------------------------

void Reset_Symmodes_Input();
void Fill_Symmodes_Dialog();
void Check_Symmodes_Input();
// A field-change event (the field left and the field entered): acts when
// either is the number-of-atoms field.
void Update_Atom_Grid(int left, int entered);
void Select_Working_Directory();
// The label of atom row i (1-based): "Atom #" and i in free format.
std::string Atom_Row_Label(int row);
// Puts the dialog in the state its resource gives it (grids, greyed rows).
void Initial_Dialog_State();

// --- Names --------------------------------------------------------------

// The directory part of a path (up to and with its last separator) and the
// rest.
void Split_Path(std::string_view path, std::string& directory, std::string& name);
// The input path of a file named on the command line: the directory and the
// base name up to its first dot; blank when the base name holds no dot.
std::string Input_Path_Of_Argument(std::string_view argument);
// A chosen file's name without its extension: up to the last dot of its base name.
std::string Without_Extension(std::string_view name);
// The code of an input path: its trimmed base name.
std::string Code_Of_Path(std::string_view input_path);

// --- Run and viewer -----------------------------------------------------

// Runs program with the code in the job's directory and waits; true when it
// ended with status 0 and renewed <code>.igr, else a message says why.
bool Run_Irreps_Program(std::string_view program);
// Shows <code>.<extension> in a "Symmodes Text Editor" child window left open
// beside the main window, whose commands go on acting (Quit closes both).
void Symmodes_Text_Editor(std::string_view extension);
void Open_Help();

// --- Main window --------------------------------------------------------

void Symmodes_Arguments(const std::vector<std::string>& args);
void Open_Symmodes_Window();
void Select_Symmodes_File();
// Carries out a menu or tool-bar command; false when the loop is to end.
bool Symmodes_Command(int command);
int Symmodes_Main(const std::vector<std::string>& args);

}  // namespace kestrel::gsymmodes
