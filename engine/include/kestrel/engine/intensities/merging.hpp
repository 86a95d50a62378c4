// SPDX-License-Identifier: GPL-3.0-or-later
// Merging of equivalent reflections: the reflections sorted by sin(theta)/
// lambda, each set of equivalents (within 1e-5 of the first member's sin
// theta/lambda) averaged with weights 1/sigma^2, the internal agreement
// factors; and Merge_Equivalents, which merges the Revavuz reflection lines
// of a pattern's unit 9 by the point symmetry of a phase, writes the
// data-reduction listing (the job's code + ".mrg") and replaces the content
// of the Revavuz file by the unique reflections.
// Depends on the engine's job and lib/crystal's reflection equivalence.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kestrel::engine {

struct Engine_Job;

struct Merge_Entry {
    int h = 0, k = 0, l = 0, ivk = 0;
    float I = 0.0f, Sigma = 0.0f, S = 0.0f;  // averaged value, its sigma, sin(theta)/lambda
    float Fcalc = 0.0f, Phase = 0.0f;         // carried values of the first member
    int Code = 0;
};

struct Merge_Group {
    int First = 0, Ini = 0, Fin = 0, NEqv = 0;  // positions (1-based) in the sorted order
    float Mean = 0.0f, Sigma = 0.0f;
    std::vector<int> Members;  // the positions that joined, in order (the first one first)
};

struct Merge_Result {
    std::vector<Merge_Entry> Sorted;  // by S ascending, equal S in input order
    std::vector<Merge_Group> Groups;  // in the order they were opened
    int Equivalent_Count = 0;         // members of the groups with two or more members
    float R_Internal = 0.0f, R_Weighted = 0.0f, Average_Sigma = 0.0f;  // percent, percent, sigma
};

// The grouping, averages and statistics of a list; equivalent(a, b) decides
// whether b joins the group of a.
Merge_Result Merge_Reflections(std::vector<Merge_Entry> list,
                               const std::function<bool(const Merge_Entry&, const Merge_Entry&)>& equivalent);

// Merges the Revavuz reflection lines (3I4,5F14.6: h, k, l, Fcalc, Phase,
// Fobs, SigmaFobs, sin(theta)/lambda) of the file open on unit by the point
// symmetry of phase (1-based) with Friedel pairs equivalent unless pattern
// 1's Job is 0; writes the ".mrg" listing and replaces the file's content by
// the unique reflections (3I4,2F14.8,F12.4: h, k, l, Fobs, Fcalc, Phase),
// through a temporary renamed over it when the unit is closed. The unit is
// left open for the caller. A line that does not read is reported with the
// file and line, and the file is left as it was. Returns false then.
bool Merge_Equivalents(Engine_Job& job, int unit, int phase);

// The observed reflections of phase p in pattern n merged where their sin
// theta / lambda and calculated values agree: the data-reduction listing
// B + ".mrg" and the integrated-intensity file B + "_merged.int" of the
// unique reflections, B the job's code, "_", the phase, "_", the pattern.
// Returns the RF factor (percent) after averaging.
float Merge_Equivalents_Out(Engine_Job& job, int pattern, int phase);

}  // namespace kestrel::engine
