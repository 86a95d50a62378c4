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
#include <string_view>
#include <vector>

#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/instrument/pattern_record.hpp"
#include "stack_input.hpp"

namespace kestrel::stackfit {

// ---- The refined input -------------------------------------------------------------
// Turns the multipliers of the three refinement tables back into codes,
// sign(m) x (10 n + |m|), in place.
void Encode_Refinement_Codes();
// Writes the model as the engine and the record hold it after the fit
// (with the codes encoded; the tables keep their numbers and multipliers
// after the call, so that it can be repeated). False when the file would not serve as an
// input: a broadening type the file cannot state or a value that is not a
// finite number (the console says which), or a record that could not be
// written; the caller then discards the staged file.
bool Write_New_Input(const Stack_Input& input, int unit);

// ---- The profile file and the average cell ---------------------------------------
inline constexpr int Profile_Phases = 16;  // the average cell and 15 background patterns
inline constexpr int Max_Bragg_Positions = 1000000;

// What the profile writer keeps after its call: the Bragg list of the
// average cell and the phase tables (phase 1 the average cell, phases 2 ...
// the background patterns with hkl files).
struct Profile_File_State {
    int bragg_count = 0;
    std::vector<crystal::Hkl> bragg_hkl;
    std::vector<float> bragg_pos;  // 2theta + zero shift, degrees
    int phase_count = 0;
    std::array<int, Profile_Phases> phase_reflections{};
    std::array<int, Profile_Phases> phase_pattern{};  // 1-based background pattern; 0 for phase 1
    bool average_cell_ok = false;  // a cell to index: computed and built, or given
    double scale = 1;              // f, the factor of the written intensities
    int decimals = 4;              // of the F8 fields
    long long tick_offset = 0;     // t
};
Profile_File_State& profile_file_state() noexcept;

// The average c vector of a closed layer sequence (n + 1 layer types, the last
// repeating the first) printed, and the average cell's six parameters into
// input_reader().aver_cell_parameters (its Crystal_Cell is not rebuilt). ok is
// false, with a message, for a sequence that is not of the model's types.
void Average_Stack_Vector(int n, std::span<const int> sequence, bool& ok);
// Writes the profile file on the open unit. A pattern holding a value that is
// not finite (or fewer values than points), more than 15 background patterns
// or hkl reflections not read are refused with a console message and nothing
// written: false then, and the caller discards the unit and ends abnormally.
bool Write_PRF(const instrument::Diffraction_Pattern& pattern, int unit);

// ---- The stacked crystal ---------------------------------------------------------
// Stacks the layers of the QSC_CMD sequence (from the initial stacking
// vector, default (0, 0, 0.25)) into one P 1 cell and writes the scene on
// unit, then, when the stack holds atoms, the CIF ("_skf.cif") and VESTA
// ("_skf.vesta") files, named by the run's rule. A sequence that cannot be
// read, a layer type outside 1..n_types or a stack of no positive height
// gives false, with the reason (and the QSC_CMD line) on the console, and
// writes no CIF or VESTA file: the caller discards the unit, so that an
// earlier scene stays as it was.
bool Write_Stack_Scene(int unit);

// The SEQ command of a QSC_CMD line ("SEQ n t1 .. tn" within the line's
// first 16 characters, in free format): None when the line gives none,
// Unread when its count (negative included) or one of its n types does not
// read, Too_Long when n exceeds room, Read with the n types otherwise. The
// structure reader refuses a line Unread with its line; the scene writer
// stacks the types read.
enum class Scene_Sequence { None, Read, Unread, Too_Long };
Scene_Sequence Read_Scene_Sequence(std::string_view cmd, std::size_t room, std::vector<int>& types);
// The layers a scene holds at most.
std::size_t Scene_Sequence_Room();

}  // namespace kestrel::stackfit
