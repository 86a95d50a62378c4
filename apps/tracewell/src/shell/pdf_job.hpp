// SPDX-License-Identifier: GPL-3.0-or-later
// The pair-distribution job: the gni job file written from a structure and
// the job's parameters (the structure part by the library's Write_GNI), the
// atoms panel's texts and their reading back (every line kept, no limit),
// and the run of the pair-distribution program, whose profile file (G(r))
// is loaded only when this run wrote it. Depends on lib/formats (gni),
// lib/crystal, lib/symmetry, shell/refinement_runs, shell/launch_commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::tracewell {

class Command_Handlers;

struct Pdf_Job {
    float Rmin = 0.5f, Rmax = 20.0f, Rstep = 0.01f, Qmax = 30.0f, Qbroad = 0.02f, Qdamp = 0.012f;
    float Sharp_Linear = 0.1f, Sharp_Quadratic = 0.2f;
    int Radiation = 1;           // 1 neutrons, 2 X-rays
    std::string Import_File;     // the last import; blank: none this time
    bool Imported = false;
    crystal::Crystal_Cell Cell;
    symmetry::Space_Group_Data Group;
    crystal::Atom_List Atoms;
};

// The lines of a text: cut at each line feed outside double quotes, the
// carriage return before it dropped, blank lines dropped, text after the
// last line feed not a line. Every line is kept.
std::vector<std::string> Split_Text_Lines(std::string_view text);

// The three panel texts of a structure: cell (3F12.5, 3F10.4), the
// Hermann-Mauguin symbol, and one "Atom" line per atom (plus its
// anisotropic line), each ended by CR LF.
struct Atoms_Panel {
    std::string cell, group, atoms;
};
Atoms_Panel Fill_Atoms_Panel(const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                             const crystal::Atom_List& atoms);

// Builds the job's structure from the texts; false when the cell text has
// not six numbers, the group is unknown or an atom line cannot be read.
bool Read_Atoms_Panel(const Atoms_Panel& panel, Pdf_Job& job);

// Writes the job file as a replacement of name; false and message when it
// cannot be written.
bool Write_Pdf_Job_File(const std::string& name, const Pdf_Job& job, std::string& message);

// The argument vector of the run: the console prefix's words, the
// pair-distribution program (found as kestool finds it) and the bare gni
// name as one argument, blanks included.
std::vector<std::string> Pdf_Run_Argv(std::string_view gni_name);

// Runs the pair-distribution program on a gni file (its directory made
// current) and loads the profile file it wrote: 0, else -1 with the reason
// shown and the window as it was.
int Run_Pair_Distribution_Program(const std::string& gni_file);

// The dialog "Preparation of a GNI file appropriate for Radialsum".
inline constexpr int Pdf_Job_Dialog_Id = 184;

// Runs the dialog until it is closed: name receives the output gni file's
// name after "Save GNI" or "Run Radialsum" (blank after Cancel), run_flag -1
// when the file was written by "Run Radialsum", else 0. The structure texts,
// parameters, radiation and output name are kept for the next opening.
void Write_Gni_From_Atoms(std::string& name, int& run_flag);

// Forgets the kept job: the dialog opens with its resource's texts again.
void Reset_Pdf_Dialog();

// Commands 40207 (run Radialsum on a chosen gni file) and 40213 (the
// preparation dialog, then the run when asked).
void Wire_Pdf_Job_Commands(Command_Handlers& c);

}  // namespace kestrel::tracewell
