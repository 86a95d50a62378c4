// SPDX-License-Identifier: GPL-3.0-or-later
// The result files of a run: the refined input ("_new.skf"), the profile file
// (".prf") with the average cell, and the stacked crystal as scene (".qsc"),
// CIF ("_skf.cif") and VESTA ("_skf.vesta") files. The writers write on a
// unit of lib/core's table that the caller has opened (staged: the file is
// renamed over its target when the caller closes it complete); the CIF and
// VESTA files are opened and closed by their writers. Names come from
// run_settings() (base_name, model_name, listing_stem, replace_files).
// Depends on stack_input.hpp, refinable.hpp and the engine.
#pragma once

#include <array>
#include <span>

#include "kestrel/instrument/pattern_record.hpp"
#include "stack_input.hpp"

namespace kestrel::stackfit {

// ---- The refined input -------------------------------------------------------------
// Turns the multipliers of the three refinement tables back into codes,
// sign(m) x (10 n + |m|), in place.
void Encode_Refinement_Codes();
// Writes the model as the engine and the record hold it after the fit
// (the codes encoded first). False when the file is incomplete: a
// broadening type the file cannot state (the console says so) or a record
// that could not be written; the caller then discards the staged file.
bool Write_New_Input(const Stack_Input& input, int unit);

// ---- The profile file and the average cell ---------------------------------------
// The average c vector of a closed layer sequence (n + 1 layer types, the last
// repeating the first) and the average cell into the reader's aver_cell.
void Average_Stack_Vector(int n, std::span<const int> sequence, bool& ok);
void Write_PRF(const instrument::Diffraction_Pattern& pattern, int unit);

// ---- The stacked crystal ---------------------------------------------------------
void Write_Stack_Scene(int unit);

}  // namespace kestrel::stackfit
