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
// Writes the model as the engine and the record hold it after the fit.
void Write_New_Input(const Stack_Input& input, int unit);

// ---- The profile file and the average cell ---------------------------------------
// The average c vector of a closed layer sequence (n + 1 layer types, the last
// repeating the first) and the average cell into the reader's aver_cell.
void Average_Stack_Vector(int n, std::span<const int> sequence, bool& ok);
void Write_PRF(const instrument::Diffraction_Pattern& pattern, int unit);

// ---- The stacked crystal ---------------------------------------------------------
// Stacks the layers of the QSC_CMD sequence (from the initial stacking
// vector, default (0, 0, 0.25)) into one P 1 cell and writes the scene on
// unit, then, when the stack holds atoms, the CIF ("_skf.cif") and VESTA
// ("_skf.vesta") files, named by the run's rule. A sequence that cannot be
// read, a layer type outside 1..n_types or a stack of no positive height
// leaves the scene with its four header lines and writes no CIF or VESTA
// file; each reason is on the console.
void Write_Stack_Scene(int unit);

}  // namespace kestrel::stackfit
