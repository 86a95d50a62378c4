// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file reader: the title, the header comments, the choice of
// layout (one pattern, or several patterns with the NPATT and W_PAT lines),
// the start-up of the job's storage, the global lines and every pattern's
// flag, weighting, file-name, output-flag, instrument and range lines, the
// background points, excluded regions, scattering factors and VARY/FIX
// lines, and the closing plot request. The control file is read from unit 1
// (opened by the job controller). Errors are the line reader's status and
// message lines (lib/core), with the true line number; the reader's own
// checks set status 100. Depends on the engine's job, services and
// parameter tables.
#pragma once

#include <optional>
#include <string_view>

#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {

inline constexpr int Pcr_Unit = 1;
inline constexpr int Pcr_Echo_Unit = 111;  // "debug_PCR.lst"
inline constexpr int Pcr_Line_Length = 512;

// Steps up to the per-pattern lists: the title to the additional scattering
// factors. Returns with the line reader's status 0 on success.
void Read_Pcr_Global_Part(Engine_Job& job, std::optional<int> live_plot_request = std::nullopt);

// The first half of the parameter part: the count of refined parameters
// and every powder pattern's global parameters, microabsorption, additional
// background profiles and background coefficients.
void Read_Pcr_Pattern_Parameters(Engine_Job& job);

// What follows the phases in the parameter part: the limits of selected
// parameters, the Monte Carlo, annealing or single-crystal settings and the
// linear restraints. (The phase blocks between the two halves are read by
// the phase readers.)
void Read_Pcr_Limits_And_Settings(Engine_Job& job);

// The Laue and single-crystal data block of an integrated-intensity pattern
// whose Uni is 10 (pattern 1-based).
void Read_Pcr_Pattern_Files(Engine_Job& job, int pattern);

// The optional VARY and FIX lines after a pattern's instrument line (pattern 1-based).
void Read_Vary_Line(Engine_Job& job, int pattern);

// The head of phase k's block (1-based): its name line, the COMMANDS block,
// the phase lines with the contributions to the patterns, the bond-valence
// lines and the space-group line; then the rest of its symmetry. nat
// receives the phase's number of atoms.
void Read_Pcr_Phase_Commands(Engine_Job& job, int phase, int& nat);

// The symmetry of phase k (1-based) after its space-group line: from the
// phase's group (symbol mode) or from the operator lines that follow, with
// their magnetic and displacement matrices or basis functions; limit is the
// number of matrices an operator may carry (NMAGM).
void Read_Pcr_Magnetic_Symmetry(Engine_Job& job, int phase, std::string_view symbol, int limit);
// The profile-intensity file of a pattern (1-based): its groups of
// overlapping reflections into the job's Spr_Group_Table, Num_Ref from its
// count line when the control file gave none. On failure the line reader's
// status is 100 with a message naming the file (and line), and the table is
// left empty.
void Read_Spr_File(Engine_Job& job, int pattern);

// The atom block of a phase (1-based), nat atoms in the layout the phase's
// Jbt selects, then the lines that close every atom block (the multiple-cell
// transformation, the species after "CONN" in the remarks). Stops at the
// first line that does not fit, with the line reader's status set.
void Read_Pcr_Atoms(Engine_Job& job, int phase, int nat);

// The profile block of a phase (1-based) after its atoms: for every pattern
// the phase contributes to, its scale, width, cell, asymmetry,
// preferred-orientation, shift, size and strain lines with their codes, the
// extra named parameters and the special reflections, the cell tied to the
// Laue class and turned into reciprocal-metric terms; then the propagation
// vectors and the chiral fractions. Stops at the first line that does not
// fit, with the line reader's status set (100 or -2 for its own refusals).
void Read_Pcr_Phase_Profile(Engine_Job& job, int phase);

// The soft distance, angle and moment constraints at the end of a phase's
// block (phase 1-based); the atom labels of distances and angles are
// resolved to atom numbers of the phase.
void Read_Pcr_Soft_Constraints(Engine_Job& job, int phase);

// True when no character of the text up to its last non-blank one is a
// digit 1 to 9.
bool No_Nonzero_Digit(std::string_view text);
// True when the number after a prefix of one or two characters reads as 1
// (C1, Zn1, X01).
bool Prefix_Number_Is_One(std::string_view text);

// The phase blocks of the parameter part, phase by phase: the phase lines
// and symmetry, the atoms (none for a phase whose intensities come from a
// file, nor for a profile-matching phase without atoms), the profile block
// and the soft constraints; stops at the first block that fails.
void Read_Pcr_Phases(Engine_Job& job);

// The whole parameter part: the pattern parameters, the phases, then the
// limits, search settings and linear restraints.
void Read_Pcr_Parameters(Engine_Job& job);

// The whole control file on unit 1: the global part, the parameter part,
// the symmetry constraints on the codes (only when every block was read) and
// the plot request. The outcome is the line reader's status (0 on success)
// with its message lines, or the engine's error for a file the global part
// refuses.
void Read_Pcr_File(Engine_Job& job, std::optional<int> live_plot_request = std::nullopt);

// The closing scan for the plot request ("Pattern to plot") and the final
// settings of the plot range; closes the debug listing.
void Read_Pcr_Plot_Request(Engine_Job& job);

}  // namespace kestrel::engine
