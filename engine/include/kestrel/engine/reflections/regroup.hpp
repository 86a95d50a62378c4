// SPDX-License-Identifier: GPL-3.0-or-later
// Regrouping of the overlapped reflections of a profile-matching phase into
// clusters after the last cycle, and the files that carry them: an
// integrated-intensity file "_cltr.int" (|Jvi| 11), or a cluster file ".pow"
// with a crystal-data template ".cdr" (|Jvi| 12). Depends on the engine's job.
#pragma once

#include <vector>

namespace kestrel::engine {

struct Engine_Job;

// One listed reflection of the phase (first wavelength, increasing
// position): its place in the pattern's list (0-based slot), its observed
// value and standard deviation as the caller extracts them; the grouping
// rewrites Value and Sigma (a member of a group gets -1 and keeps its sigma,
// the closing entry the summed value and the root of the summed variances).
struct Cluster_Entry {
    int Slot = 0;
    float Value = 0.0f, Sigma = 0.0f;
};

// What the regrouping keeps between its calls of one job: the phase and
// pattern (1-based; 0 none yet) whose ".pow" and ".cdr" files were written,
// so that a later call that replaces them warns.
struct Regroup_Records {
    int Cluster_Files_Phase = 0, Cluster_Files_Pattern = 0;
    bool operator==(const Regroup_Records&) const = default;
};

// Groups the entries of phase p in pattern n (both 1-based) and writes the
// files of the phase's Jvi and the conditions report to the listing. A file
// that cannot be opened is reported on the screen and not written.
void Group_Overlapped_Reflections(Engine_Job& job, std::vector<Cluster_Entry>& entries, int p, int n);

// The final-output form: the entries are the first-wavelength reflections
// of phase k from the last reflection pass (j LP F^2, that is Iobs over the
// scale, or |F| for Jvi -11; times the multiplicity for Jvi 12; values kept
// at least 1e-4, sigmas at least 2e-4).
void Group_Overlapped_Reflections(Engine_Job& job, int n, int k);

}  // namespace kestrel::engine
