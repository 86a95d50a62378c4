// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern stages of a command group: the numors sorted into output groups
// (one per file, blocks of n, temperature windows, all together), the file
// name of each group, the instrument's summing stage with calibration,
// normalisation and detector choices, and the pattern writers of the library.
// The single-crystal grid and the K8H integration have stages of their own.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kestrel/instrument/calibration.hpp"
#include "kestrel/instrument/pattern_record.hpp"
#include "rawpull_options.hpp"
#include "run_sequence.hpp"

namespace kestrel::rawpull {

// The output groups of one command group. group[i] is the group (1..F) of
// list position i + 1, 0 when in none; temperature[i] the stored temperature
// (temperature windows only).
struct Output_Groups {
    std::vector<int> group;
    std::vector<float> temperature;
    int F = 0;
    // Temperature windows that left a numor in no group: the run must end.
    bool unassigned = false;
    // Per group 1..F (index k - 1): a numor that could not be read belongs
    // to it (its place in a block of -add N, or its number between the
    // group's first and last), so the group is not written; the numor named.
    std::vector<int> unread_in_group;
};

// Numor number and sample temperature at 0-based list position i.
int List_Numor(const Numor_List& list, int i);
float List_Temperature(const Numor_List& list, int i);

// Sorts the N numors into output groups, writing the grouping's log lines
// (and, for unassigned numors, the warning on the screen and in the log).
Output_Groups Make_Output_Groups(const Rawpull_Options& options, const Numor_List& list, int N, const Run_IO& io);

// The output file name of group k (1-based). previous_base holds the name
// before detector suffix and extension of the preceding group and is updated
// (a labelled name equal to it gets a "p" appended). With used, the names of
// the group's earlier files, a labelled name gets further "p"s until it is
// new, so that no file of the group overwrites another.
std::string Output_File_Name(const Rawpull_Options& options, const Numor_List& list, const Output_Groups& groups,
                             int k, std::string& previous_base, std::set<std::string>* used = nullptr);

// Empty when every cell position of a calibration read is a number;
// otherwise the message naming the first cell that is not, with its file
// (and, for K4T, its line).
std::string Non_Finite_Cell_Position(const std::string& path, const instrument::Calibration_Record& calibration);

// "calib_k8h.bin": 128, 128, then for each tube i the 128 heights j, value
// 1000 * efficiency (rounded, halves away from zero) where the cell is active,
// 0 otherwise; int32 little-endian, written through a staged unit. False with
// message set on failure (no file is left half-written).
bool Write_Calibration_Matrix(const std::string& path, const instrument::Calibration_Record& calibration,
                              std::string& message);

// The reciprocal-space grid of the single-crystal instruments (S5, S7W, S8N),
// run once for the whole list after the UB matrix and detector geometry are
// set. Non-zero on failure.
int Hkl_Grid_Stage(const Rawpull_Options& options, Numor_List& list, int N, const Run_IO& io);

// The vertical-cell integration of K8H for the active numors into pattern,
// with the excluded detectors, the normalisation (std::nullopt: none), the
// vertical percentage and the calibration (nullptr when not read). Non-zero
// on failure.
int K8H_Integration_Stage(const Rawpull_Options& options, Numor_List& list, int N, std::span<const bool> active,
                          instrument::Diffraction_Pattern& pattern, std::optional<float> norm_value,
                          const instrument::Calibration_Record* calibration, const Run_IO& io);

}  // namespace kestrel::rawpull
