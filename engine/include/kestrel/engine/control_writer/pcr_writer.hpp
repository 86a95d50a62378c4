// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer: the updated control file written at the end of a
// job (or saved by the control-file editor) in the layout the control-file
// reader reads back. The lines are built in memory by the blocks below, in
// file order, and then replace the target file through lib/core's
// replacement write (a temporary beside the file, renamed over it when
// complete), so a failure leaves the old file as it was. Depends on the
// engine's job, state and session, and lib/core's format layer.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {

// The lines of one writing of the control file, with the writer's working
// values that live for one call.
struct Pcr_Writer_Context {
    std::vector<std::string> lines;
    // A value did not fit its field (asterisks) or was not finite: such a
    // file cannot be read back.
    bool overflow = false;
    // The layout in force (one pattern with its single flag line, or several).
    bool single_layout = false;
    // The Opt and Aut words written on the global flag line.
    int opt = 0, aut = 0;
    // Running counters of the atom lines, reset before the first phase.
    int atom_counter = 0, group_counter = 0;
    // The coordinate multipliers of the atom lines of the current phase.
    std::array<float, 5> coordinate_multiplier{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // The editor's save: a real in a fixed field (Fw.d) that the field's
    // digits do not give back (an occupancy 0.04166667 read from the file,
    // written 0.04167 in F10.5) is written with as many more decimals as
    // give it back, the field widened by as many columns, so that the save
    // changes no value the user gave. Values their fields hold are written
    // as laid out. Off in the refinement programs' rewrite, whose fields
    // stay as they are.
    bool keep_digits = false;

    // One line of text (format (A)).
    void text(std::string_view s) { lines.emplace_back(s); }
    // The records of one formatted write. The reader takes a line's values
    // by words: a numeric field that fills its width right after a number
    // (176.237 in F9.5 after another F9.5) is moved one column to the right
    // with the rest of its record; comment lines ("!") stay as laid out.
    void write(const core::Format& f, std::span<const core::Fmt_Value> values);
    void write(std::string_view format, std::initializer_list<core::Fmt_Value> values);
    void write(std::string_view format, const std::vector<core::Fmt_Value>& values);
};

// Values for the formatted writes.
inline core::Fmt_Value Int_Value(long long v) { return core::Fmt_Value(v); }
inline core::Fmt_Value Real_Value(double v) { return core::Fmt_Value(v); }
inline core::Fmt_Value Text_Value(std::string_view v) { return core::Fmt_Value(v); }

// What a writing takes from the run and what it keeps as the job holds it.
// Run: the run's rewrite at the end of a job: Aut is written 0 and the
// number of refined parameters set to 0 when a profile-matching phase (Jbt
// 2) has Irf 0 in some pattern, and every Jbt +-2 phase gets Irf 2 in each
// pattern it contributes to in the multi-pattern layout (the run has made
// the reflection file that Irf 2 reads by then). Held_Job: the editor's save
// of the job it holds (a job the editor saves has made no reflection file):
// Aut, every Irf and the number of refined parameters are written as the
// job holds them; Prepare_Job_For_Write has taken the count from the codes.
enum class Pcr_Write_Mode { Run, Held_Job };

// Writes the whole control file: over the control file itself when Pcr is 1
// (the file open on unit 1, else the control code with ".pcr"), otherwise
// into the control code with ".new". A failure to create or complete the
// file leaves the line reader's status 100 with one message line ("Error
// opening file: " or "Error writing file: " and the name) and the old file
// untouched. A file holding values too large for their fields (asterisks) is
// never written over the control file: it goes to the ".new" file with a
// warning. Signs and derived values are restored in the state as the file
// carries them; a second call on the same state writes the same bytes.
void Write_Pcr_File(Engine_Job& job);

// The same writing over a named control file (the control-file editor's
// Save, Save As and scratch copy), whatever Pcr holds: a file with values
// too large for their fields goes to the name without its ".pcr" followed
// by ".new" instead, with the warning. Returns the name of the file written
// (target, or the ".new" file), empty on a failure (the line reader's status
// 100 and its message line; the old file untouched).
std::string Write_Pcr_File_To(Engine_Job& job, const std::string& target, Pcr_Write_Mode mode = Pcr_Write_Mode::Run);

// The whole text of the writer's last failure to open or complete a file
// (its message line is cut to the line reader's width; a long path is
// not): the file, the system's reason, whether an old file was kept.
// Empty after a write that succeeded.
const std::string& Pcr_Write_Failure();

// The whole content Write_Pcr_File would write, without writing it (the same
// changes to the state), or the editor's save of it (Held_Job).
Pcr_Writer_Context Pcr_File_Lines(Engine_Job& job, Pcr_Write_Mode mode = Pcr_Write_Mode::Run);

// The final-output controller's call of the writer after the last cycle:
// nothing when Pcr is 0; the ".new" file (Pcr set to 2) when the fit got
// worse (current chi-square not below 1.2 times initial_chi2, a non-finite
// value included) for a powder job outside a sequential run, with the
// warning lines; a failed write is reported by its message lines, not as a
// saved file.
void Save_Pcr_File(Engine_Job& job, float initial_chi2);

// ---- The blocks, in file order -------------------------------------------------
// Each writes its lines into the context. Patterns and phases are 1-based.

// Title, chi-square comment, file-name comment of the one-pattern layout, the
// global and per-pattern flag lines, WGHT lines, data-file and resolution-file
// names.
void Write_Pcr_Header(Engine_Job& job, Pcr_Writer_Context& out);
void Write_Pcr_Flag_Lines(Engine_Job& job, Pcr_Writer_Context& out);
// The output-flag lines with the *.spr file names.
void Write_Pcr_Output_Flags(Engine_Job& job, Pcr_Writer_Context& out);
// The instrument lines of every pattern (the Laue block for Uni 10).
void Write_Pcr_Instrument_Lines(Engine_Job& job, Pcr_Writer_Context& out);
void Write_Pcr_Laue_Block(Engine_Job& job, Pcr_Writer_Context& out, int pattern);
// The cycle line and ranges, background points, excluded regions and the
// additional scattering factors.
void Write_Pcr_Cycle_And_Lists(Engine_Job& job, Pcr_Writer_Context& out);
// The number of refined parameters and the global parameters of every pattern.
void Write_Pcr_Pattern_Parameters(Engine_Job& job, Pcr_Writer_Context& out);

// The phase blocks (filled by the phase writers; each writes its lines for
// one phase).
void Write_Pcr_Phase_Opening(Engine_Job& job, Pcr_Writer_Context& out, int phase);
void Write_Pcr_Phase_Control_Lines(Engine_Job& job, Pcr_Writer_Context& out, int phase);
void Write_Pcr_Phase_Symmetry_Lines(Engine_Job& job, Pcr_Writer_Context& out, int phase);
// The atom lines by the phase's Jbt, then the multiple-cell transformation.
void Write_Pcr_Crystal_Atoms(Engine_Job& job, Pcr_Writer_Context& out, int phase);
void Write_Pcr_Rigid_Body_Atoms(Engine_Job& job, Pcr_Writer_Context& out, int phase);
void Write_Pcr_Magnetic_Atoms_Form_Factors(Engine_Job& job, Pcr_Writer_Context& out, int phase);
void Write_Pcr_Other_Magnetic_Atoms(Engine_Job& job, Pcr_Writer_Context& out, int phase);
void Write_Pcr_Cell_Transformation(Engine_Job& job, Pcr_Writer_Context& out, int phase);
// The section of a phase in one pattern it contributes to: scale, domain
// fractions and extinction, or profile, cell, asymmetry and orientation; peak
// shifts and size; strain; further parameters and special reflections.
void Write_Pcr_Phase_Pattern_Block(Engine_Job& job, Pcr_Writer_Context& out, int phase, int pattern);
// Propagation vectors, chiral fractions and soft constraints of a phase.
void Write_Pcr_Phase_Vectors_And_Constraints(Engine_Job& job, Pcr_Writer_Context& out, int phase);
// After the last phase: limits, search settings, single-crystal settings,
// linear restraints and the plot range.
void Write_Pcr_Closing_Blocks(Engine_Job& job, Pcr_Writer_Context& out);

}  // namespace kestrel::engine
