// SPDX-License-Identifier: GPL-3.0-or-later
// Bodyform: the molecules of a gni file, each placed on a frame of three
// reference points, written as spherical, Cartesian and Z-matrix rigid-body
// blocks for the refinement program's control file (the ".tpcr" file). The
// program-level data, the work molecules of one conversion and the routines
// of the main program, the conversion and the block writer. Molecules, their
// conversions and the cell are lib/crystal's.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/molecule.hpp"

namespace kestrel::bodyform {

using core::Vec3;
using crystal::Molecule;

inline constexpr int Max_Molecules = 10;

// Everything the program reads, alive from start to end. The records of the
// output file are collected in Output and written in one replacement at the
// end, so that a failed run leaves an earlier file of that name as it was.
struct Bodyform_State {
    std::string Input_File;
    std::string Output_File;
    bool Name_Error = false;
    std::vector<Molecule> Molecules;  // molecule m (1-based) at [m - 1]
    int N_Molecules = 0;
    // P1, P2, P3 (fractional) of molecule m at [m - 1].
    std::array<std::array<Vec3<float>, 3>, Max_Molecules> Frame_Points{};
    std::array<bool, Max_Molecules> Frame_Given{};
    crystal::Crystal_Cell Cell{};
    bool Cell_Given = false;
    // Molecules whose lines hold a word that is no finite number: named on
    // the screen, left out of the table and of the output; the run fails.
    int Refused_Molecules = 0;
    // Molecules whose frame gives no orientation (no cell, collinear
    // points): skipped with a message, no block; the run fails, and with
    // no molecule left nothing is written.
    int Skipped_Molecules = 0;
    std::vector<std::string> Output;
};

// The coordinate forms of one molecule, numbered as the output file and the
// messages number them.
enum class Form { Fractional = 1, Spherical = 2, Cartesian = 3, Zmatrix = 4 };

// The forms that could not be made for the molecule being converted, each
// with the library's message of its failure, in the order they failed.
struct Failed_Form {
    std::array<bool, 5> failed{};
    std::vector<std::string> messages;
    bool has(Form f) const noexcept { return failed[static_cast<std::size_t>(f)]; }
    bool any() const noexcept { return !messages.empty(); }
    void add(Form f, std::string_view message);
};

// The four work molecules of the molecule being converted. They are put back
// into their initial state before every molecule, so nothing of one molecule
// can be printed or written with the next.
struct Work_Molecules {
    Molecule Mol_Fractional;
    Molecule Mol_Spherical;
    Molecule Mol_Cartesian;
    Molecule Mol_Zmatrix;
};

// How a run ends: the exit status of the program.
enum class Run_End { Finished = 0, Failed = 1 };

// The whole program: command-line arguments (the program's name not
// included), the console's input and output.
Run_End Bodyform_Main(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      Bodyform_State& state);

// The two file names from the arguments or, without arguments, typed at two
// prompts. False when the console's input ended at a prompt (a message is
// written); a missing input name sets Name_Error.
bool Bodyform_File_Names(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                         Bodyform_State& state);

// The input name completed and the output name derived from it: ".gni"
// appended to an input whose base name (after the last '/') holds no dot;
// the output name (the input's when blank) cut after the first dot of its
// base name, followed by "tpcr", or given ".tpcr" when its base has no dot.
std::string Completed_Input_Name(std::string_view input);
std::string Derived_Output_Name(std::string_view output, std::string_view completed_input);

// Molecules with their "xyz_frame" lines, then the cell, from the input file.
// False when the file cannot be opened (a message naming it is written).
bool Bodyform_Read_Input(std::ostream& out, Bodyform_State& state);

// Converts every molecule and appends its printouts and blocks to Output.
void Convert_Molecule_To_Rigid_Body(std::ostream& out, Bodyform_State& state);

// The rigid-body blocks of one molecule, appended to records: spherical,
// Cartesian and Z-matrix, each unless its form failed; none at all when the
// fractional form failed (the blocks' positions are fractional).
void Write_Rigid_Body_Block(const Work_Molecules& work, const Failed_Form& failed,
                            std::vector<std::string>& records);

}  // namespace kestrel::bodyform
