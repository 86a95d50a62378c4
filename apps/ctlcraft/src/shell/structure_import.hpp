// SPDX-License-Identifier: GPL-3.0-or-later
// New one-pattern, one-phase jobs from structure files: a CIF, a SHELX
// instruction or result file, a gni general input file. Each import reads
// the file through lib/formats, builds the cell with lib/crystal and the
// group with lib/symmetry, fills phase 1 of a fresh job, and only when the
// whole file was taken replaces the editor's job with it; a missing or
// malformed file gets a box naming the file (and the line where the reader
// says) and the editor keeps the job and the code it had. Depends on the
// editor's shell, the engine's job records, lib/formats, lib/crystal,
// lib/symmetry and gui.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "kestrel/engine/job/job.hpp"

namespace kestrel::ctlcraft {

// The outcome of reading a structure file into a job: the job (null on a
// failure) and the text of the error box.
struct Structure_Import {
    std::unique_ptr<engine::Engine_Job> job;
    std::string error;
    std::vector<std::string> notes;  // values the reader took where the file gives none
    explicit operator bool() const noexcept { return job != nullptr; }
};

// The readers without the editor: a fresh job built from the file named
// (directory and extension included), or the reason it could not be.
Structure_Import Read_Cif_Job(const std::string& file);
Structure_Import Read_Shelx_Job(const std::string& file);
Structure_Import Read_Gni_Job(const std::string& file);

// The imports of the editor. Import_Cif_File takes code.cif,
// Import_Shelx_File code.ins or else code.res (code: the control-file code),
// Import_Gni_File the file named. True when the job was replaced; on a
// failure an error box tells why and the job and code stay as they were.
bool Import_Cif_File();
bool Import_Shelx_File();
bool Import_Gni_File(const std::string& file);

// The file selectors of the imports and what follows a confirmed name: the
// last directory, the code (the name up to its last "."), the import. The
// Select_ routines show the job summary after the import; all give false
// when nothing was imported.
bool Select_Gni_Input();

// A fresh job from its start values with one pattern and one phase that
// contributes to it, the single-pattern layout, automatic numbering and
// the title "COMM ".
std::unique_ptr<engine::Engine_Job> New_One_Phase_Job();

// The Biso of a SHELX atom from its isotropic U: 8 pi^2 U, or 1.0 when that
// is negative (a riding atom the reader could not place).
float Shelx_Biso(float u_iso);

}  // namespace kestrel::ctlcraft
