// SPDX-License-Identifier: GPL-3.0-or-later
// Every file a job's control file names (its data files, resolution files,
// profile-intensity file, Laue intensity and spectrum files, reflection
// files and background-profile files), where the editor holds each name,
// and the names a control file written into another folder gives them.
// Depends on the engine's job and its file-name routines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::ctlcraft {

// The names as the job holds them, in the order of Named_Files_Of.
using Held_Names = std::vector<std::string>;

// One name: where it is held, what it is looked up with, and the field the
// control file holds it in.
struct Named_File {
    std::string* name = nullptr;  // as the job holds it (a data file's code, a background profile's code)
    std::string suffix;           // appended for the look-up: the data file's extension, ".spr", ".bac"
    bool data = false;            // a data file: a code without extension is looked for with ".dat" and ".int"
    std::size_t width = 512;      // the most characters its field takes
    bool word = false;            // read as one word: it cannot hold a blank
    std::string what;             // the file, for messages ("resolution file of pattern 1")
};

// The names of the job and of the session's file names (pattern and phase
// order). The pointers stay valid while neither is replaced.
std::vector<Named_File> Named_Files_Of(engine::Engine_Job& job, engine::Job_Files& files);

Held_Names Take_Names(const std::vector<Named_File>& named);
void Put_Names(const std::vector<Named_File>& named, const Held_Names& names);

// The names a control file of to_code gives the files that the one of
// from_code names: a file found beside from_code's control file or in the
// current directory, else the one beside it, named from to_code's folder (the
// absolute path where no relative one exists). In the same folder every
// name stays as it is. A name that would not fit its field gives the reason
// naming the file in refusal, and the names are then the held ones.
Held_Names Names_For_Folder(const std::vector<Named_File>& named, const std::string& from_code,
                            const std::string& to_code, std::string& refusal);

// The lists of reflections or integrated intensities that phases read from
// a file named after the control file (no FILE_HKL command names it, and
// the pattern's data file is not the list), for the job under code as the
// refinement run started by the editor looks for them (its control file's
// name alone, in that file's folder): one line per phase and pattern, "Phase
// 1, pattern 1: job1.hkl, else hkl1.hkl" (the pattern named in a job of
// several patterns). Empty when no phase reads such a list.
std::vector<std::string> Lists_Named_After_The_Job(const engine::Engine_Job& job, const engine::Job_Files& files,
                                                   const std::string& code);

// Whether two control codes lie in one folder (an empty code in none).
bool Same_Folder(const std::string& a, const std::string& b);

// The data file of a job whose layout names none (the one-pattern layout:
// kesref reads <code> with one of its data extensions beside the control
// file): the extension found beside the control file of code, or nothing.
std::optional<std::string> One_Pattern_Data_Extension(const std::string& code);

}  // namespace kestrel::ctlcraft
