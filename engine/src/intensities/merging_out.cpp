// SPDX-License-Identifier: GPL-3.0-or-later
// Merging of the observed reflections of a magnetic phase taken from the
// engine's reflection arrays: equivalent where sin(theta)/lambda and the
// calculated value agree. Writes the data-reduction listing and a merged
// integrated-intensity file of the unique reflections. The file names carry
// the phase and pattern numbers in full.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "../setup/setup_output.hpp"
#include "intensity_common.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/intensities/merging.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {

using namespace intensity_detail;
using setup_out::put;
using setup_out::records;

namespace {
// Collects one phase's reflections in one pattern from the engine arrays, merges them through
// Merge_Reflections and compares the group means with the calculated values. Two outputs are
// written side by side, a full listing and a shorter merged file, and each is guarded by its own
// open flag so that the loss of one does not stop the other. The head of the merged file is
// written before the reflections are collected, its records during the final pass over the groups.
// That same pass gathers the sums for the returned factor.
constexpr int Merge_Listing_Unit = 201;
}

// Returns the observed-calculated disagreement in percent, even when neither output could be
// opened. n is the pattern and p the phase, both counted from 1.
float Merge_Equivalents_Out(Engine_Job& job, int n, int p) {
    auto& st = job.state;
    const auto& a = job.arrays;
    const auto& pc = st.r.phase[ix(p - 1)];
    const auto& d = data_of(job, n, p);
    const auto& rec = st.r.intensity;
    const int nvk = pc.Nvk;
    const auto& vectors = st.r.vectors[ix(p - 1)].Value;
    const std::string code(core::trim_right(engine_session().files.Control_Code));
    // Phase first, then pattern: "_1_2" is phase 1 of pattern 2.
    const std::string B = code + "_" + std::to_string(p) + "_" + std::to_string(n);

    // The merged file's head.
    const int u15 = Reflection_Unit;
    // The unit may still be attached to another file; its pending output is flushed and the unit
    // freed before it is opened again here.
    if (core::unit_is_open(u15)) {
        core::unit_flush(u15);
        core::unit_close(u15);
    }
    std::string message;
    const bool merged_open = core::unit_open_staged(u15, B + "_merged.int", &message) == 0;
    if (!merged_open) Write_Message(" => The merged intensity file cannot be written: " + message);
    const auto& ub = rec.Phase_UB[ix(p - 1)];
    // A matrix of nothing but zeros counts as not given, and the shorter head is written.
    const bool ub_given = std::any_of(ub.begin(), ub.end(), [](float x) { return x != 0.0f; });
    const int ipow = st.r.phase_pattern[ix(n - 1)][ix(p - 1)].Intensity_Data_Kind;
    if (merged_open) {
        put(u15, std::string(core::trim_right(st.kept.header.Title)));
        // The format text is itself the line written, telling a reader how the records are laid
        // out. A change of column widths in the records below must be made here too.
        put(u15, nvk != 0 ? "(4i4,2f13.4,i3,4f8.4)" : "(3i4,2f13.4,i3,4f8.4)");
        if (ub_given) {
            put(u15, "!  Lambda  Itypdata  iPow  polarp  polarm  UB_mat ");
            put(u15, records("(F8.4,2I8,2F10.5,I5)", d.Lambda, d.Itypdata, ipow, rec.Polarp, rec.Polarm, 1));
            // Stored by columns: row i holds elements i, i + 3, i + 6.
            for (int i = 0; i < 3; ++i) put(u15, records("(3F9.4)", ub[ix(i)], ub[ix(i + 3)], ub[ix(i + 6)]));
        } else {
            put(u15, "!  Lambda  Itypdata  iPow ");
            put(u15, records("(F8.4,2I8)", d.Lambda, d.Itypdata, ipow));
        }
        if (nvk != 0) {
            put(u15, records("(I5)", nvk));
            for (int i = 1; i <= nvk && ix(i - 1) < vectors.size(); ++i)
                put(u15, records("(I5,3F10.5)", i, vectors[ix(i - 1)][0], vectors[ix(i - 1)][1], vectors[ix(i - 1)][2]));
        }
    }

    // The phase's reflections in file order.
    std::vector<Merge_Entry> list;
    const Slot_Range range = slots_of(job, n, p);
    // Slots run against file order, hence the downward loop. The stable sort in Merge_Reflections
    // then keeps file order among equal S, which settles the head of a group. An empty range gives
    // an empty list, and the factors come out as 0.
    for (int r = range.top; r >= range.bottom; --r) {
        const Reflection_Code c = Decode_Reflection_Code(at(a.IREFS, r, n));
        Merge_Entry e;
        e.h = c.h, e.k = c.k, e.l = c.l;
        e.ivk = at(a.IHKL, r, n);
        e.I = at(a.FOBS, r, n);
        e.Sigma = at(a.SIGM, r, n);
        e.S = refs(a.REFS, 4, r, n);
        e.Code = at(a.ICOD, r, n);
        // Needs e.Code set on the line before. The sign of the code is dropped only to find the
        // scale factor; the entry keeps it for the output.
        e.Fcalc = par(job, n, p, Scale_Factor_Slot(std::abs(e.Code))) * at(a.CORR, r, n) * at(a.FF, r, n);
        list.push_back(e);
    }
    // Indices and ivk are not compared: any two reflections within 1.0e-5 in S and 1.0e-4 in Fcalc
    // fall together. Values of 12.50000 and 12.50005 merge, 12.50000 and 12.50030 do not.
    const Merge_Result m = Merge_Reflections(
        std::move(list), [](const Merge_Entry& x, const Merge_Entry& y) { return std::abs(y.Fcalc - x.Fcalc) < 1.0e-4f; });

    const int u = Merge_Listing_Unit;
    const bool listing_open = core::unit_open_staged(u, B + ".mrg", &message) == 0;
    if (!listing_open) Write_Message(" => The data-reduction file cannot be written: " + message);
    // Lets the loops below run in full without a listing, as they also fill the merged file and
    // the sums for RF.
    auto out = [&](const std::vector<std::string>& lines) {
        if (listing_open) put(u, lines);
    };
    out(records("(a,/)", " DATA REDUCTION FILE "));
    out(records("(/,a)", "    DETAILED TREATMENT OF REFLECTIONS"));
    out(records("(a,/)", "    ================================="));
    out({nvk != 0 ? "  No    h   k   l  ivk NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda"
                  : "  No    h   k   l   NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda"});
    const std::string gap(18, ' ');
    for (const Merge_Group& g : m.Groups) {
        for (int k : g.Members) {
            const Merge_Entry& r = m.Sorted[ix(k - 1)];
            // Each member line carries g.First, so all members of a group show the same number,
            // unlike the listing of Merge_Equivalents, which numbers them by position.
            if (nvk != 0)
                out(records("(I5,3I4,I3,A,2F12.3,TR12,F10.4)", g.First, r.h, r.k, r.l, r.ivk, gap, r.I, r.Sigma, r.S));
            else
                out(records("(I5,3I4,A,2F12.3,TR12,F10.4)", g.First, r.h, r.k, r.l, gap, r.I, r.Sigma, r.S));
        }
        const Merge_Entry& z = m.Sorted[ix(g.First - 1)];
        if (nvk != 0)
            out(records("(A,3I4,I3,3I6,2F12.3,/)", "   =>", z.h, z.k, z.l, z.ivk, g.NEqv, g.Ini, g.Fin, g.Mean, g.Sigma));
        else
            out(records("(A,3I4,3I6,2F12.3,/)", "   =>", z.h, z.k, z.l, g.NEqv, g.Ini, g.Fin, g.Mean, g.Sigma));
    }
    out(records("(/,a)", "  FINAL LIST OF UNIQUE REFLECTIONS"));
    out(records("(a,/)", "  ================================"));
    out({nvk != 0 ? "   h   k   l ivk        Fobs     SigmaFobs cod    Fcalc    SinT/L     h1      h2      h3"
                  : "   h   k   l     Fobs        SigmaFobs cod      Fcalc     Sin(Theta)/Lambda"});
    double So = 0.0, Sd = 0.0;
    for (const Merge_Group& g : m.Groups) {
        const Merge_Entry& z = m.Sorted[ix(g.First - 1)];
        // Summed over every group, including those the Fcalc limit below keeps out of the merged
        // file.
        So += g.Mean;
        Sd += std::abs(g.Mean - z.Fcalc);
        std::array<float, 3> H{static_cast<float>(z.h), static_cast<float>(z.k), static_cast<float>(z.l)};
        // ivk counts from 1; a value outside the stored vectors leaves the plain indices. Indices
        // 1 0 0 with the vector (0, 0, 0.5) become 1 0 0.5.
        if (z.ivk >= 1 && ix(z.ivk - 1) < vectors.size())
            for (int j = 0; j < 3; ++j) H[ix(j)] += vectors[ix(z.ivk - 1)][ix(j)];
        if (nvk == 0) {
            const auto line = records("(3I4,2F13.4,I3,4F8.4)", z.h, z.k, z.l, g.Mean, g.Sigma, z.Code, z.Fcalc, z.S);
            out(line);
            // Groups with Fcalc of 0.01 or less, negative ones included, appear in the listing
            // only.
            if (merged_open && z.Fcalc > 0.01f) put(u15, line);
        } else {
            out(records("(4I4,2F13.4,I3,2F10.4,3F8.2)", z.h, z.k, z.l, z.ivk, g.Mean, g.Sigma, z.Code, z.Fcalc, z.S,
                        H[0], H[1], H[2]));
            // Same values as the listing line but narrower: Fcalc and S take 8 columns here
            // instead of 10, in keeping with the format line in the head.
            if (merged_open && z.Fcalc > 0.01f)
                put(u15, records("(4I4,2F13.4,I3,F8.2,F8.4,3F8.2)", z.h, z.k, z.l, z.ivk, g.Mean, g.Sigma, z.Code,
                                 z.Fcalc, z.S, H[0], H[1], H[2]));
        }
    }
    // Means of 100 and 50 against calculated 98 and 53 give Sd = 5 and So = 150, hence 3.33 %. The
    // lower bound avoids a division by zero when there are no groups or the means add up to
    // nothing.
    const float RF = static_cast<float>(100.0 * Sd / std::max(0.0001, So));
    out(records("(/,a,i6)", " => Number of reflections read               : ", static_cast<int>(m.Sorted.size())));
    out(records("(a,i6)", " => Number of valid independent   reflections: ", static_cast<int>(m.Groups.size())));
    out(records("(a,i6)", " => Number of equivalent          reflections: ", m.Equivalent_Count));
    out(records("(a,f6.2)", " => R-internal for equivalent reflections (%): ", m.R_Internal));
    out(records("(a,f6.2)", " => R-weighted for equivalent reflections (%): ", m.R_Weighted));
    out(records("(a,f6.2)", " => Average sigfob  equivalent reflections   : ", m.Average_Sigma));
    out(records("(a,f6.2)", " => RF-factor (obs-calc) after averaging     : ", RF));
    if (listing_open) core::unit_close(u);
    // Both units are closed here, whereas Merge_Equivalents leaves its reflection unit open for
    // the caller.
    if (merged_open) {
        core::unit_flush(u15);
        core::unit_close(u15);
    }
    return RF;
}

}  // namespace kestrel::engine
