// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file editor's read and write steps around the engine's reader
// and writer: the form in which the editor holds a job (each pattern's Nba
// with the sign of the file, the codes numbered), and the steps that bring
// it to the writer (sign records from the held values, the vectors given
// with their opposites, the symmetry constraints, the numbering of the
// codes) so that saving leaves the job as it was and two saves in a row
// write the same bytes. Depends on the engine's reader, writer, constraints
// and codes.
#pragma once

#include <string>

#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {

// Reads the control file into job (a job fresh from its reset) through
// Read_Pcr_File on unit 1, closes the unit, and on success finishes it with
// Finish_Job_After_Read. False when the file cannot be opened (the engine's
// error) or the reader stopped (the line reader's status and message
// lines); the job then holds what the reader stored and must not be saved.
bool Read_Editor_Job(Engine_Job& job, const std::string& pcr_file);

// The editor's form of a job just read: the Nba of each pattern read
// negative is negative again, the codes are numbered and packed back
// (Codes_To_Parameters, Parameters_To_Codes), and Aut is the one read (a
// job read without automatic numbering is saved without it).
void Finish_Job_After_Read(Engine_Job& job);

// The steps before the writer (Pcr is left as the job holds it: the
// editor's write names its target, and Pcr is the run's own choice of
// updating the control file or writing a ".new" one): each pattern's Nba sign record taken
// from the held Nba (negative gives the record -1, positive +1; a dialog
// that changed the kind is written as chosen); Nvk of a phase whose vectors
// come with their opposites halved, then the symmetry constraints, which
// append the opposites and double it again (with the phase commands, cell
// ties and site constraints only when the job's Aut is on); the codes turned
// into numbers, every code with a multiplier numbered whatever Aut holds
// (the numbers are compacted, and the limits and linear restraints follow
// their parameters). The job then holds what the editor's save keeps: the
// Aut it holds, and as the number of refined parameters the count its
// numbered codes give, except that a job without automatic numbering held
// with 0 refined parameters and no code ticked (it asks for no refinement)
// keeps 0. The held form is kept, so the steps may run more than once.
// False with the line reader's status 100 and its message lines when the
// constraints or the codes are refused.
bool Prepare_Job_For_Write(Engine_Job& job);

// What the steps changed in the numbering of a job without automatic
// numbering, for the editor to tell the user.
struct Numbering_Notes {
    // Its parameter numbers had gaps that the codes ticked did not fill:
    // the numbers were closed up, and some parameters are written with
    // other numbers than they were read.
    bool closed_up = false;
    // The number of refined parameters the job held when it was above the
    // highest number its codes carry (the refinement refuses such a job: a
    // hole in the matrix); the save writes the count the codes give. 0 when
    // the count was not above.
    int count_above_codes = 0;
};
// The same, saying what was changed in the numbering.
bool Prepare_Job_For_Write(Engine_Job& job, Numbering_Notes& notes);

// The outcome of a save.
struct Editor_Save_Result {
    // The target holds the job.
    bool saved = false;
    // Values too large for their fields sent the job to the ".new" file
    // instead: the target is untouched and the job is not saved.
    bool diverted = false;
    // The file written (target or the ".new" file), empty on a failure.
    std::string file;
    // The job has no automatic numbering and its parameter numbers had gaps
    // that the codes ticked did not fill: the numbers were closed up, and
    // some parameters are written with other numbers than they were read.
    bool numbers_closed_up = false;
    // The count of refined parameters held above the highest number the
    // codes carry, written as the count the codes give (0: not so).
    int count_above_codes = 0;
};

// The write step: Prepare_Job_For_Write, then Write_Pcr_File_To(target) as
// the editor writes a job (Pcr_Write_Mode::Held_Job: Aut, the number of
// refined parameters and each Irf as held) through its replacement write
// (the old file stays whole on any failure).
// On a failure the line reader's status is 100 with its message lines.
Editor_Save_Result Save_Editor_Job(Engine_Job& job, const std::string& target);

}  // namespace kestrel::engine
