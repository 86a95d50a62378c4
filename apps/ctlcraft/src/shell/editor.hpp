// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's shell: the job being edited (the engine's control-file
// records), its bookkeeping (saved, new, the control file's stamp), the
// settings kept between runs, and the operations on jobs, settings and
// launched programs. Everything here runs without a window of its own:
// boxes and selectors go through the GUI layer (headless in tests), and the
// main window (ctlcraft_main.cpp) only dispatches to these routines.
// Depends on the engine's reader and writer, gui (sys, os, menu, win,
// hardcopy) and lib/core.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/engine/job/job.hpp"

namespace kestrel::ctlcraft {

// The control file's size and modification time: size, year, month, day,
// hour, minute, second; all zero when nothing is recorded.
using File_Stamp = std::array<long long, 7>;

// One command of the "User Defined" menu.
struct User_Tool {
    int command = 0;
    std::string text;          // the menu text (20 characters)
    std::string command_line;  // split into words at launch, quotes kept together
};

inline constexpr int Max_User_Tools = 10;

struct Editor_Settings {
    std::string suite_directory;  // KESTREL
    std::string os_kind = "UNIX"; // "WIND" or "UNIX"
    char separator = '/';
    std::string editor;           // blank: the built-in editor window
    std::string refinement_program;
    std::string browser;
    std::string last_directory;
    std::string help_directory;
    std::string settings_file;
    std::vector<User_Tool> tools;
};

// The whole shell state.
struct Editor {
    // The job; never null. Replaced whole by a successful read, New or
    // Close; a failed read leaves it as it was.
    std::unique_ptr<engine::Engine_Job> job;
    // A job is open (after New, a successful load, a template): its menus
    // and buttons are enabled.
    bool job_open = false;
    bool Job_Saved = false;
    bool New_Job_Flag = false;
    // The job was changed by a dialog since it was read, created or saved.
    bool Job_Edited = false;
    // The last read of the job's own control file failed (a Reload, or a
    // reload after an outside change): the file holds what the job does
    // not, so Close and a run do not write the job over it (Save does).
    bool Pcr_Read_Failed = false;
    // The job was read from its control file without some of the file's
    // lines (a linear restraint or a plot range that does not read; each
    // entry names the line and what it held, as the opening warning did):
    // a write would drop them, so only an explicit Save or Save As writes
    // the job; Close and a refinement run ask first. Emptied by a save and
    // by the next read, New, Close or import.
    std::vector<std::string> Lines_Not_Read;
    // A job imported from a structure file carries the file's stem as its
    // code: the first write to that code's control file asks before it
    // replaces one that exists (empty: nothing to ask).
    std::string Confirm_Overwrite_Code;
    // The code the job was last read from or written to.
    std::string loaded_code;
    File_Stamp Pcr_File_Stamp{};
    // The stamp of the control file when the job was last read from it or
    // written to it: a write over a file changed since (another program's
    // edit, a reload that failed or was declined) asks first.
    File_Stamp Job_File_Stamp{};
    // The names of the files the job names as the last write of the job
    // wrote them (from the folder of the file written, in the order of
    // Named_Files_Of); the job takes them when it moves there.
    std::vector<std::string> Written_Names;
    Editor_Settings settings;
};

// The one editor of the program run.
Editor& editor();

// The control-file code (the name without ".pcr", directory included;
// empty when there is none).
std::string Job_Code();
void Set_Job_Code(std::string_view code);

// The code a command-line argument names: the argument with a final ".pcr"
// (any case) removed, its directory kept ("x/my.job.pcr" gives "x/my.job").
std::string Code_From_Argument(std::string_view argument);

// The size and local time of a file (all zero when it does not exist).
File_Stamp Stamp_Of(const std::string& file);

// Whether a file whose stamp was recorded has been changed since, as the
// watch on the control file judges it: both sizes above 0, and the first
// of year, month, day, hour, minute, second that differs is later now (a
// time that moved backwards is no change), or all six equal and the sizes
// differ.
bool Stamp_Changed(const File_Stamp& recorded, const File_Stamp& now);

// ---- Jobs ----------------------------------------------------------------
// Starts an empty job (no pattern, no phase) in place of the current one.
void New_Job();
// Asks for a control file and loads it.
void Open_Pcr_Dialog();
// Loads the control file of the current code into a fresh job. On success
// the job replaces the current one; on failure an error box names the file
// and the reason, and the editor keeps the job it had (the code and the
// stamp of that job included). True on success.
bool Load_Pcr_Job();
// Reads the current control file again (its failure is told as Load's).
bool Reload_Pcr_File();
// Writes the job when it was not saved, then empties the editor.
void Close_Job();
// Writes the job over its control file (asking for a name when it has
// none); true when it was written.
bool Save_Pcr();
// Asks for a name and writes the job there; a cancelled selector writes nothing.
bool Save_Pcr_As();
// Writes the job into "Unsaved.pcr", shows it, and deletes it afterwards.
void Edit_Unsaved_Pcr();

// The one place the editor writes the job: into code followed by ".pcr",
// through the engine's writer and its replacement write, after the sign
// and vector-count steps and the code bookkeeping. False with an error box
// naming the file and the reason when nothing was written over it (a
// failed write, or values too large for their fields diverted to
// code.new); the file is then as it was.
bool Write_Job_File(const std::string& code);

// Before an action that drops the job (Exit, closing the window, loading
// another file): when the job holds edits not saved, asks once whether to
// save them (Yes), discard them (No) or go back (Cancel). True when the
// action may go on (saved, discarded, or nothing to ask).
bool Confirm_Discard_Edits(std::string_view action);

// Close and a refinement run write the job first when it was not saved
// since it was opened or created, or when a dialog changed it since the last
// save (an edit after a Save would otherwise be dropped by Close and not be
// seen by the run); never over a control file whose last read failed.
bool Job_Needs_Write();

// Before Close or a refinement run writes a job read without some of its
// lines: asks whether to save it as it stands (the lines are then dropped
// as the opening warning said). Yes saves; No leaves the file with its
// bytes; Cancel goes back. Not_Asked when the job holds all its lines.
enum class Incomplete_Job_Answer { Not_Asked, Saved, Not_Saved, Cancelled };
Incomplete_Job_Answer Ask_Before_Writing_Incomplete_Job(std::string_view action);

// Compares the control file's stamp with the one recorded; when the file
// was changed by another program, asks once whether to reload it.
void Check_Pcr_Modified();

// ---- Settings, tools, viewers, printing, launches ----------------------------
void Read_Ctlcraft_Settings();
// Writes the settings file as a replacement; false (after an error box
// naming the file) when it cannot be written.
bool Write_Ctlcraft_Settings();
// The lines of the settings file as written at exit.
std::vector<std::string> Settings_File_Lines(const Editor_Settings& s);
// Reads settings lines into s (the tools and the four values).
void Parse_Settings_Lines(const std::vector<std::string>& lines, Editor_Settings& s);

void Build_User_Tools_Menu();
// Starts every user tool whose command number is command.
void Run_User_Tools(int command);
// Starts a program without waiting; a program that cannot be started gets
// an error box naming it. True when it was started.
bool Start_Program(const std::vector<std::string>& argv, bool wait, const std::string& directory = {});

void View_File_In_Editor(std::string_view extension);
void Print_Files();
void Run_Refinement_From_Editor();

// The argument vector and working directory of a refinement run: the
// program's words, the control file's name without its directory, the data
// name when there is one; the directory is the control file's.
struct Run_Command {
    std::vector<std::string> argv;
    std::string directory;
};
Run_Command Refinement_Command(const std::string& program, const std::string& code, const std::string& data);

// ---- Window parts the jobs refresh (no-ops without a window) -------------------
void Show_Job_Summary();
void Set_File_Menu_States(bool enable);
void Set_Main_Buttons_State(bool enable);
void Set_Editor_Menu_States();
void Draw_Main_Picture();
// The main dialog's picture field back to the picture it shows with no job
// (New and Close: the previous job's picture is not shown for the next).
void Show_Default_Picture();

}  // namespace kestrel::ctlcraft
