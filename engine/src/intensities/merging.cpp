// SPDX-License-Identifier: GPL-3.0-or-later
// Merging of equivalent reflections and the data-reduction listing.
#include "kestrel/engine/intensities/merging.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "../setup/setup_output.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/symmetry/group_report.hpp"

namespace kestrel::engine {

using setup_out::put;
using setup_out::records;

namespace {

// Reads fixed-column reflection records, sorts them by S, gathers equivalent ones into groups and
// gives each group a weighted mean and a sigma, with agreement factors over the whole list.
// Merge_Equivalents parses the unit's lines into entries, passes them with a symmetry test to
// Merge_Reflections, writes a listing and then replaces the unit's file by one record per group.
// Merge_Reflections knows nothing of files or symmetry: the caller supplies the test, so other
// sources of reflections can use it too. Positions kept in the groups count from 1 in the sorted
// list, not in the input.
constexpr int Merge_Listing_Unit = 201;

// A negative value would wrap to a huge index, so the int must be 0 or more.
std::size_t ix(int i) { return static_cast<std::size_t>(i); }

// One field of a fixed-column record: blanks read as 0; false when the
// field holds anything else than a number.
bool field(const std::string& line, std::size_t from, std::size_t width, double& v) {
    // Set before any return, so a field past the line's end or all blank gives 0 and counts as
    // readable.
    v = 0.0;
    if (from >= line.size()) return true;
    std::string t = line.substr(from, width);
    const auto b = t.find_first_not_of(' ');
    if (b == std::string::npos) return true;
    // Only the outer blanks go. An inner one stops strtod early, so "1 2" fails the end test below
    // instead of being read as 1.
    t = t.substr(b, t.find_last_not_of(' ') - b + 1);
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    // The finite test also turns down "nan", "inf" and numbers too large for a double, which
    // strtod itself accepts.
    return end != nullptr && *end == '\0' && std::isfinite(v);
}

}  // namespace

// Takes each ungrouped entry in sorted order as the head of a new group and compares later entries
// with that head only, never with one another. The head's values therefore decide who joins, and
// the groups come out in rising S.
Merge_Result Merge_Reflections(std::vector<Merge_Entry> list,
                               const std::function<bool(const Merge_Entry&, const Merge_Entry&)>& equivalent) {
    Merge_Result out;
    // The sort lets the search below stop early. Being stable, it keeps input order among entries
    // of equal S, so the earliest of them comes first.
    std::stable_sort(list.begin(), list.end(), [](const Merge_Entry& a, const Merge_Entry& b) { return a.S < b.S; });
    out.Sorted = std::move(list);
    const auto& R = out.Sorted;
    const int n = static_cast<int>(R.size());
    // Slot i holds the position of the head of the group that took entry i, or 0 while it is free;
    // slot 0 is unused.
    std::vector<int> mark(ix(n + 1), 0);
    double A = 0.0, T = 0.0, B = 0.0, C = 0.0, sigma_sum = 0.0;
    for (int i = 1; i <= n; ++i) {
        if (mark[ix(i)] != 0) continue;
        Merge_Group g;
        g.First = g.Ini = g.Fin = i;
        g.NEqv = 1;
        g.Members.push_back(i);
        mark[ix(i)] = i;
        const Merge_Entry& ri = R[ix(i - 1)];
        double W = 1.0 / (static_cast<double>(ri.Sigma) * ri.Sigma);
        for (int j = i + 1; j <= n; ++j) {
            const Merge_Entry& rj = R[ix(j - 1)];
            // S is measured from the head, not from the previous entry, so a group cannot drift
            // along a chain of close values. With a head at 0.25000, an entry at 0.25002 ends the
            // search, since the later ones lie at least as far away.
            if (std::abs(rj.S - ri.S) > 1.0e-5f) break;
            if (!equivalent(ri, rj)) continue;
            mark[ix(j)] = i;
            ++g.NEqv;
            // Ini to Fin may also span entries that are not equivalent to the head, which is why
            // the loops below test mark.
            g.Fin = j;
            g.Members.push_back(j);
            W += 1.0 / (static_cast<double>(rj.Sigma) * rj.Sigma);
        }
        double M = 0.0, V = 0.0, inv = 0.0;
        for (int k = g.Ini; k <= g.Fin; ++k)
            if (mark[ix(k)] == i) {
                const Merge_Entry& r = R[ix(k - 1)];
                // Dividing by W makes the weights add up to 1. Intensities 100 and 110 with sigmas
                // 2 and 4 have 1/sigma^2 of 0.25 and 0.0625, hence weights 0.8 and 0.2 and a mean
                // of 102.
                const double w = 1.0 / (static_cast<double>(r.Sigma) * r.Sigma) / W;
                M += w * r.I;
                inv += 1.0 / (static_cast<double>(r.Sigma) * r.Sigma);
            }
        double S = 0.0;
        for (int k = g.Ini; k <= g.Fin; ++k) {
            const Merge_Entry& r = R[ix(k - 1)];
            if (mark[ix(k)] == i) V += 1.0 / (static_cast<double>(r.Sigma) * r.Sigma) / W * (M - r.I) * (M - r.I);
            S += r.Sigma;
        }
        // For a group of one, Fin - Ini is 0; the lower bound of 1 avoids the division by zero and
        // leaves the entry its own sigma.
        S /= std::max(1, g.Fin - g.Ini);
        g.Mean = static_cast<float>(M);
        // Scatter among the members can raise the sigma but not lower it. In the example above V
        // is 0.8 * 4 + 0.2 * 64 = 16, so the result is at least 4.
        g.Sigma = static_cast<float>(std::max(S, std::sqrt(V)));
        sigma_sum += g.Sigma;
        // Single reflections have no scatter to measure and stay out of both R sums.
        if (g.NEqv >= 2) {
            const double p = 1.0 / inv;
            for (int k = g.Ini; k <= g.Fin; ++k) {
                if (mark[ix(k)] != i) continue;
                const Merge_Entry& r = R[ix(k - 1)];
                // Counts the head as well: a pair adds 2.
                ++out.Equivalent_Count;
                A += std::abs(M - r.I);
                T += r.I;
                B += p * (M - r.I) * (M - r.I) / (static_cast<double>(r.Sigma) * r.Sigma);
                C += p * (r.I / r.Sigma) * (r.I / r.Sigma);
            }
        }
        out.Groups.push_back(std::move(g));
    }
    // For the pair 100 and 110 alone, A is 2 + 8 = 10 and T is 210, giving 4.76 %. The lower bound
    // of 1 keeps the quotient defined, so a list without repeats gives 0.
    out.R_Internal = static_cast<float>(100.0 * A / std::max(1.0, T));
    out.R_Weighted = static_cast<float>(100.0 * std::sqrt(B / std::max(1.0, C)));
    // No group (an empty list): no average to give; 0.
    out.Average_Sigma = out.Groups.empty() ? 0.0f : static_cast<float>(sigma_sum / out.Groups.size());
    return out;
}

// Returns false on an unreadable record or when the output cannot be opened; a listing that cannot
// be opened only gives a message. A bad record is found before anything is written, so the file
// then keeps its content. On success the unit is left open for the caller to close. phase counts
// from 1.
bool Merge_Equivalents(Engine_Job& job, int unit, int phase) {
    auto& st = job.state;
    const std::string file = core::unit_file_name(unit);
    // The reflection lines of the Revavuz file.
    std::vector<Merge_Entry> list;
    core::unit_rewind(unit);
    std::string line;
    int number = 0;
    while (core::unit_read_line(unit, line) == 0) {
        ++number;
        double v[8];
        bool ok = true;
        for (int f = 0; f < 3; ++f) ok = ok && field(line, ix(4 * f), 4, v[f]);
        // Three index fields of 4 columns fill columns 0 to 11; five fields of 14 follow from 12,
        // 26, 40, 54 and 68. After a failure the remaining v stay unset, but the && chain keeps
        // them from being read.
        for (int f = 0; f < 5; ++f) ok = ok && field(line, ix(12 + 14 * f), 14, v[3 + f]);
        // Makes the casts to int below exact and in range; an index of 1.5 is refused rather than
        // cut to 1.
        for (int f = 0; f < 3; ++f) ok = ok && v[f] == std::floor(v[f]) && std::abs(v[f]) < 1.0e6;
        if (!ok) {
            Write_Message(" => Reflection line that cannot be read in file " + file + ", line " +
                          std::to_string(number) + ": the reflections are not merged");
            return false;
        }
        Merge_Entry e;
        e.h = static_cast<int>(v[0]);
        e.k = static_cast<int>(v[1]);
        e.l = static_cast<int>(v[2]);
        e.Fcalc = static_cast<float>(v[3]);
        e.Phase = static_cast<float>(v[4]);
        e.I = static_cast<float>(v[5]);
        e.Sigma = static_cast<float>(v[6]);
        e.S = static_cast<float>(v[7]);
        list.push_back(e);
    }
    const auto& group = st.kept.structure[ix(phase - 1)].Group;
    // The first pattern's Job decides, whichever phase is being merged.
    const bool friedel = st.r.pattern[0].Job != 0;
    const Merge_Result m = Merge_Reflections(std::move(list), [&](const Merge_Entry& a, const Merge_Entry& b) {
        return crystal::Reflections_Equivalent({a.h, a.k, a.l}, {b.h, b.k, b.l}, group, friedel);
    });

    // The data-reduction listing.
    const std::string code(core::trim_right(engine_session().files.Control_Code));
    std::string message;
    if (core::unit_open_staged(Merge_Listing_Unit, code + ".mrg", &message) != 0) {
        Write_Message(" => The data-reduction file cannot be written: " + message);
    } else {
        const int u = Merge_Listing_Unit;
        put(u, records("(a,/)", " DATA REDUCTION FILE "));
        symmetry::Print_SpaceGroup_Report(group, u, true);
        crystal::Print_Crystal_Cell(st.kept.structure[ix(phase - 1)].Cell, u);
        put(u, records("(/,a)", "    DETAILED TREATMENT OF REFLECTIONS"));
        put(u, records("(a,/)", "    ================================="));
        put(u, "  No    h   k   l  NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda");
        for (const Merge_Group& g : m.Groups) {
            for (int k : g.Members) {
                const Merge_Entry& r = m.Sorted[ix(k - 1)];
                // The 18 blanks fill the three 6-wide columns NEqv, Ini and Fin, which only the
                // group's "=>" line carries. k is the sorted position, not the line number in the
                // file.
                put(u, records("(i5,3i4,a,2f12.3,tr12,f10.4)", k, r.h, r.k, r.l, std::string(18, ' '), r.I, r.Sigma,
                               r.S));
            }
            const Merge_Entry& z = m.Sorted[ix(g.First - 1)];
            put(u, records("(a,3i4,3i6,2f12.3,/)", "   =>", z.h, z.k, z.l, g.NEqv, g.Ini, g.Fin, g.Mean, g.Sigma));
        }
        put(u, records("(/,a)", "  FINAL LIST OF UNIQUE REFLECTIONS"));
        put(u, records("(a,/)", "  ================================"));
        put(u, "   h   k   l       Fobs        SigmaFobs       Fcalc       Phase   Sin(Theta)/Lambda");
        for (const Merge_Group& g : m.Groups) {
            // Only intensity and sigma are averaged; indices, Fcalc, Phase and S are those of the
            // group's head.
            const Merge_Entry& z = m.Sorted[ix(g.First - 1)];
            put(u, records("(3i4,5f14.8)", z.h, z.k, z.l, g.Mean, g.Sigma, z.Fcalc, z.Phase, z.S));
        }
        put(u, records("(/,a,i6)", " => Number of reflections read               : ", static_cast<int>(m.Sorted.size())));
        put(u, records("(a,i6)", " => Number of valid independent   reflections: ", static_cast<int>(m.Groups.size())));
        put(u, records("(a,i6)", " => Number of equivalent          reflections: ", m.Equivalent_Count));
        put(u, records("(a,f6.2)", " => R-internal for equivalent reflections (%): ", m.R_Internal));
        put(u, records("(a,f6.2)", " => R-weighted for equivalent reflections (%): ", m.R_Weighted));
        put(u, records("(a,f6.2)", " => Average sigfob  equivalent reflections   : ", m.Average_Sigma));
        core::unit_close(u);
    }

    // The unique reflections replace the file's content: written to a
    // temporary beside it, renamed over it when the caller closes the unit.
    core::unit_close(unit);
    if (core::unit_open_staged(unit, file, &message) != 0) {
        Write_Message(" => The merged reflections cannot be written: " + message);
        return false;
    }
    for (const Merge_Group& g : m.Groups) {
        const Merge_Entry& z = m.Sorted[ix(g.First - 1)];
        // Not the layout read above: the mean stands where Fcalc was, and Sigma and S are gone.
        // The result therefore cannot serve as input to a second call.
        put(unit, records("(3i4,2f14.8,f12.4)", z.h, z.k, z.l, g.Mean, z.Fcalc, z.Phase));
    }
    return true;
}

}  // namespace kestrel::engine
