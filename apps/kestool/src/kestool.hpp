// SPDX-License-Identifier: GPL-3.0-or-later
// kestool, the suite's tool bar and launcher: its records (current file,
// settings, environment), the settings file, the launch rules as argument
// vectors, the file types, the dimension file and the commands. Depends on
// lib/core, the GUI layer and the windowed message routines of lib/formats.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::kestool {

// ---- Records -----------------------------------------------------------------

struct Current_Code_File {
    std::string working_directory;  // ends with the separator once set
    std::string file_name;          // without directory, with extension
    std::string code;               // the file name without its extension
    std::string type;               // up to 5 characters
    std::string data_file;          // chosen for a refinement run, else blank
};

struct Toolbar_Environment {
    std::string system_word;  // "WIND", "LINU" or "MACO"
    char separator = '/';
    std::string suite_directory;  // KESTREL with a closing separator; blank when unset
    std::string help_directory;
    std::string documents_directory;
    std::string dimension_file;
    std::string settings_file;
    std::string terminal_command;
    std::string file_manager_command;
    // The directory of the kestool executable, with its separator (blank when
    // unknown): the suite's programs built with it stand there.
    std::string own_directory;
};

struct External_Tool {
    static constexpr std::size_t label_length = 20;
    static constexpr std::size_t command_length = 80;
    std::string label;
    std::string command;
};

struct Toolbar_Settings {
    std::string refinement_program = "wkesref";
    bool run_mapsynth = false;
    bool run_tracewell2006 = false;
    bool run_tracewell = false;
    bool run_latticeview = false;
    bool run_vesta = false;
    bool console_refinement = false;
    std::string editor;
    std::string vesta_program;
    std::string browser;
    std::string pdf_viewer;
    std::string ps_viewer;
    std::string behaviour = "Expose";
    std::string prefix;
    int tool_count = 0;
    std::array<External_Tool, 3> tools;
    std::string last_directory;
};

// The program's state, one for the run.
struct Kestool_State {
    Current_Code_File file;
    Toolbar_Environment env;
    Toolbar_Settings settings;
    int editor_window = -1;  // the built-in editor's child window, -1 when closed
    bool exit_flag = false;
    std::string date_text;  // status part 8
};

Kestool_State& kestool_state();

// ---- Settings file and environment -----------------------------------------

// The console prefix and terminal outside Windows: the Debian alternative that
// names the user's terminal emulator (xterm is not always installed).
inline constexpr std::string_view Linux_Console_Prefix = "x-terminal-emulator -e";
inline constexpr std::string_view Linux_Terminal = "x-terminal-emulator";
// The desktop's opener (gnome-open no longer exists), also the default browser.
inline constexpr std::string_view Linux_File_Manager = "xdg-open";

// The filters of the program selectors (settings' Browse, Run a Script):
// outside Windows programs have no extension.
std::string_view Program_Filter(std::string_view system_word);
std::string_view Script_Filter(std::string_view system_word);

// The built-in editor's window, in pixels: about 100 columns and 40 lines
// of a fixed-pitch font, within the display.
inline constexpr int Editor_Width = 900;
inline constexpr int Editor_Height = 700;


// The environment and the default settings for a system word, from the
// values of KESTREL and HOME.
Toolbar_Environment Derive_Environment(std::string_view system_word, std::string_view kestrel_dir,
                                       std::string_view home);
Toolbar_Settings Default_Settings(std::string_view system_word);

// Applies the lines of a settings file to settings, in order (the last
// directory with its closing separator appended).
void Apply_Settings_Lines(const std::vector<std::string>& lines, char separator, Toolbar_Settings& settings);

// The lines of the settings file for the record (last directory included).
std::vector<std::string> Settings_File_Lines(const Toolbar_Settings& settings);

// Defaults, environment, the settings file when it exists, the change to
// the last directory, and a PDF viewer of the settings handed to the GUI
// layer's viewer setting.
void Read_Toolbar_Settings();
// Off Windows: the settings' PDF viewer becomes the GUI layer's viewer of
// PDF files (blank: the desktop's opener again). Nothing on Windows.
void Hand_Pdf_Viewer_To_Layer();
// Writes the settings file beside its target and renames it over the old one;
// an old file stays intact when the new one cannot be written (then reported).
void Write_Toolbar_Settings(std::string_view caller_tag);

// ---- Current file ------------------------------------------------------------

// Code and type of a file name split at its first (or last) dot.
void Split_Code_Type(std::string_view file_name, bool at_last_dot, std::string& code, std::string& type);

// Fills the current file from the command-line arguments (program name not
// counted) and the current directory.
void Take_Command_Line_File(const std::vector<std::string>& args);

// The working directory as status part 2 shows it.
std::string Shortened_Directory(std::string_view directory);

// ---- Launching ---------------------------------------------------------------

inline constexpr int Launch_No_Wait = 0;
inline constexpr int Launch_Wait = 2;
inline constexpr int Launch_Hidden_Wait = 3;

// The argument vector of a program launch: console programs as the console
// prefix's words, the suite directory + program, then the arguments; windowed
// programs as the program (one word, blanks kept) or, when it holds double
// quotes, its words, then the arguments. Blank arguments are left out; an
// empty vector for a blank program.
std::vector<std::string> Launch_Argv(std::string_view program, const std::vector<std::string>& args,
                                     bool console);

// The file names a command word of the suite resolves to: absolute or with a
// '/', itself; else in kestool's own directory, along PATH, then in the suite
// directory. Empty when none is an executable file.
std::string Find_Program(std::string_view name);

// The directory of the running executable with a closing '/' (blank when the
// system does not tell).
std::string Executable_Directory();

// Starts a command, after checking that its program (argv[0]) and, for a
// console program, the word program_word after the terminal's can be found;
// one found in kestool's own directory or only in the suite directory is
// started by its full path. A program that cannot be found is named in an
// error box ("does not exist yet" for one of the suite). Returns false when
// nothing was started.
bool Start_Command(const std::vector<std::string>& argv, int flags, std::size_t program_word = 0);

// Launch_Program of the tool bar: program, flags, at most one argument
// (blank: none) or several (the refinement run), console or windowed.
bool Launch_Program(std::string_view program, int flags, const std::vector<std::string>& args, bool console);

bool File_Exists(std::string_view name);
// The first of the candidate suffixes whose C + suffix exists; empty when none.
std::string First_Existing(std::string_view code, const std::vector<std::string_view>& suffixes);

// Whether the control file shows that no data file is needed (several
// patterns, or a job without data).
bool Control_File_Needs_No_Data(std::string_view pcr_file);

void Run_Vesta_On_Code(bool from_menu);
void Run_Tracewell_On_Code(bool from_menu);
void Run_Tracewell2006_On_Code(bool from_menu);
void Run_Latticeview_On_Code(bool from_menu);
void Run_Mapforge_On_Code(bool from_menu);
void Run_Mapsynth_On_Code();
void Open_In_Browser(std::string_view address);
// The refinement run of command 40104.
void Run_Refinement();
// The launch rows of the tool bar; false for an id that is not one.
bool Launch_Row(int command_id);

// ---- File types --------------------------------------------------------------

struct File_Type_Row {
    int command_id;
    const char* menu_text;
    const char* pattern;
    const char* filter;
};
extern const std::array<File_Type_Row, 34> file_type_rows;
extern const char* const Suite_Files_Filter;

const File_Type_Row* find_file_type(int command_id) noexcept;
// The command ids of the rows whose pattern matches a file in the directory.
std::vector<int> Present_File_Types(std::string_view directory);

void Fill_File_Type_List();
void Select_File_Of_Type(std::string_view filter);
void Select_Suite_Files();
void Clear_Current_File();
void Toolbar_Editor(std::string_view file);

// ---- Dimension file --------------------------------------------------------

struct Dimension_File {
    std::vector<std::string> lines;  // every line of the file, in order
    std::array<long long, 4> values{50000, 20000, 300, 2000};  // MaxPOINT, MaxREFLX, MaxPARAM, MaxOVERL
    double shorten = 0.7;
    // The first value written that does not read as one number (a word,
    // NaN, "1,5"), or a window share its F6.3 field cannot hold, with the
    // file and its line; empty when every value read. A value left out
    // takes its default.
    std::string problem;
};
inline constexpr int Dimension_Lines_Examined = 34;
extern const std::array<const char*, 5> dimension_template;

// The file's lines and values (the template and defaults when it is missing
// or shorter than four lines); a value that does not read keeps its default
// and is named in problem.
Dimension_File Read_Dimension_File(std::string_view path);
// The lines with the values written into them.
std::vector<std::string> Dimension_File_Lines(const Dimension_File& file);
// Writes the lines (trimmed of trailing blanks when trim) beside the file and
// renames them over it; false when it cannot be written (the old file is then
// intact).
bool Write_Text_File(std::string_view path, const std::vector<std::string>& lines, bool trim = true);

// ---- Commands, dialogs, window ---------------------------------------------

struct Help_File_Row {
    int command_id;
    enum Base { Help, Docs, Suite_Html, Help_Parent } base;
    const char* name;
    bool chm_or_html;  // name takes ".chm" on Windows and ".html" elsewhere
    bool editor;       // opened with the editor (else the viewer)
};
extern const std::vector<Help_File_Row> help_file_rows;
// The path of a help item; empty for an id that is not one.
std::string Help_File_Path(int command_id, bool* with_editor = nullptr);

struct Command_Row {
    int id;
    const char* menu_text;  // "" for tool buttons only
    const char* tool_tip;   // "" when none
};
extern const std::vector<Command_Row> command_rows;

// Web addresses of the makers' pages. No site exists, so none is set: the
// menu items that would open them are greyed while their address is empty.
inline constexpr std::string_view Download_Page = "";
inline constexpr std::string_view News_Page = "";
inline constexpr std::string_view Calculator_Page = "";

void Register_Resources();
void Set_External_Program_Menu();
void Toolbar_Command(int command_id);
void Dialog_Dimensions();
void Dialog_Toolbar_Settings();
void Dialog_Run_Script();
void Toolbar_About();
void Open_Toolbar_Window();
void Toolbar_Loop();
// The program: returns its exit status.
int kestool_Main(const std::vector<std::string>& args);

}  // namespace kestrel::kestool
