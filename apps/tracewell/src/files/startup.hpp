// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter's start-up configuration: its identity texts, the operating
// system and its separator, the outside programs and the suite's program
// names per system, and the directories found at start (suite, settings,
// start directory, last control file), with the directory file written at
// exit. Depends on lib/core, gui os and the windowed message routines.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::tracewell {

// Texts are held trimmed; the lengths are those of their fields in the
// settings file and the dialogs.
struct Startup_Configuration {
    std::string Program_Name = "Tracewell-2006";
    std::string Version_Text = "Version: 0.50";
    std::string Version_Date = "June 2013";
    std::string Description_1 = "a Powder Diffraction graphic tool";
    std::string Description_2 = "for Windows, Linux and MacOS";
    // The about box: a heading and three lines, the last the web address.
    std::array<std::string, 4> About_Texts;

    std::string Op_System;  // "WIND", "LINU" or "MACO"
    char Path_Separator = '/';
    std::string Line_End = "\r\n";  // joins the lines of a message, on every system
    std::string Initial_Directory;  // the current directory at configuration
    std::string Settings_File_Name;
    std::string Recent_List_File_Name;
    std::array<std::string, 5> Recent_Files;

    // Outside programs (200 characters; the console prefix 30).
    std::string Text_Editor, File_Explorer, Web_Browser, Pdf_Reader, Cif_Viewer, Ps_Viewer;
    std::string Compression_Program, Terminal_Program, Console_Prefix;

    // The suite's programs that the plotter starts (30 characters).
    std::string Exe_Refinement, Exe_Editor, Exe_Viewer, Exe_Bond_Program, Exe_Irreps, Exe_Revavuz;
    std::string Exe_Indexing, Exe_Kvector, Exe_Treor, Exe_Raw_Data, Exe_Ito, Exe_Pdf_Program;

    // Directories (512 characters).
    std::string Suite_Directory;     // from KESTREL
    std::string Settings_Directory;  // the suite directory on Windows, $HOME/.kss elsewhere
    std::string Start_Directory;     // kestool's last directory, else tracewell.dir
    std::string Last_Control_File;   // from kestrel.dir
    std::string Control_File_Buffer;
};

// The plotter's one start-up configuration.
Startup_Configuration& Configuration();

inline constexpr int Default_Window_Width = 800;
inline constexpr int Default_Window_Height = 500;

// The outside programs and program names of one system, as data.
struct System_Programs_Row {
    const char* Op_System;
    char Path_Separator;
    const char* Text_Editor;
    const char* File_Explorer;
    const char* Web_Browser;
    const char* Pdf_Reader;
    const char* Cif_Viewer;
    const char* Ps_Viewer;
    const char* Compression_Program;
    const char* Terminal_Program;
    const char* Console_Prefix;
    // Exe_Refinement .. Exe_Pdf_Program, in the order of the record.
    std::array<const char*, 12> Programs;
};
extern const std::array<System_Programs_Row, 3> System_Programs;


// Sets the separator, the outside programs and the program names of a system
// word; false, nothing changed, for any other word.
bool Configure_For_System(std::string_view op_system);

// The settings-file name of a version text: "pwick", the character before
// its last point, the two after it and ".set" ("Version: 0.50" gives
// "pwick050.set"); none without a point.
std::optional<std::string> Settings_File_Name_For(std::string_view version_text);

// Sets the texts, the main window's size and title-screen colours, the
// system's programs, the initial directory and the file names. An unknown
// system ends the program with a fault box.
void init_configure();

// Finds the suite and settings directories (creating $HOME/.kss outside
// Windows), the start directory (kestool's last directory, else the one of
// tracewell.dir; the current directory changes to it) and the last control
// file of kestrel.dir.
void Read_Directory_Files();

// The exit's directory file: the current directory becomes the start
// directory and is written to tracewell.dir in the settings directory, where
// the next start reads it, as a replacement of the old file. A failure is
// reported on standard error and returns false; the exit goes on.
bool Write_Directory_File();

}  // namespace kestrel::tracewell
