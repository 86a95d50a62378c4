// SPDX-License-Identifier: GPL-3.0-or-later
// Phase-dependent profile families of a phase in a pattern: the limits and
// listings of the further parameters (TLS parameters, symmetry-mode
// amplitudes), the summary of the overall parameters of an
// integrated-intensity phase, and the phase-dependent shift parameters.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "profile_family_lines.hpp"

namespace kestrel::engine {

using profile_family::Family_Slots;
using profile_family::ix;
using profile_family::put_text;
using profile_family::Values;

// ---- Further parameters (pattern 1 only) -------------------------------------------

void Further_Parameter_Listing(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    const Engine_State& st = job.state;
    const Phase_Control& ph = st.r.phase[ix(pc.Phase)];
    // Further parameter d is slot 97 + d; the slots end at MPAR.
    const int furth = std::min(ph.Furth, MPAR - 97);
    // This return precedes the limiting as well as the listings, so the values are limited here
    // only in the pass for pattern 1.
    if (pc.Pattern != 1 || furth < 1) return;
    const bool out = call.list_out, sum = call.list_sum;
    // The parameter file is written only along with the summary, never by itself.
    const bool rpa = sum && st.r.run.Rpa >= 1;

    // The sign of Jbt plays no part in the choice of title. Another kind gets no title, but its
    // rows are still written below.
    switch (std::abs(ph.Jbt)) {
        case 4:
            Values().add_text(" => TLS parameters ==>")
                .add_text("     Name            Value         Shift         Sigma")
                .to(Listing_Unit, out, "(/,/,A,/,A)");
            Values().add_text(" => TLS parameters  ==>")
                .add_text("        Name               Value         Sigma")
                .to(Summary_Unit, sum, "(/,A,/,A)");
            break;
        case 6:
            Values().add_text(" => Amplitudes of symmetry modes ==>")
                .add_text("        Name             Value         Shift         Sigma")
                .to(Listing_Unit, out, "(/,/,A,/,A)");
            Values().add_text(" => Amplitudes of symmetry modes  ==>")
                .add_text("          Name            Value         Sigma")
                .to(Summary_Unit, sum, "(/,A,/,A)");
            break;
        default: break;
    }

    Family_Slots f{job, pc};
    const bool limited = st.r.atom_tables.Modes[ix(pc.Phase)].Max_Amplitude_Given;
    const float limit = ph.Max_Amplitude;
    const auto& labels = st.r.Further_Label[ix(pc.Phase)];
    for (int d = 1; d <= furth; ++d) {
        const int s = 97 + d;
        // A parameter without a stored label still gets its row, with an empty name padded to the
        // same width.
        const std::string name =
            setup_out::padded(static_cast<std::size_t>(d - 1) < labels.size() ? labels[ix(d)] : std::string(), 14);
        // A reference into the job state: the limiting on the next line changes the stored
        // parameter itself, and does so even when no listing is enabled. With a limit of 0.5, a
        // value of -0.8 becomes -0.5 and is listed as such.
        float& v = f.value_ref(s);
        if (limited) v = std::min(limit, std::max(-limit, v));
        Values().add_text(name).real(v).real(f.shift(s)).real(f.sigma(s)).to(Listing_Unit, out, "(1(4X,A,3F14.6))");
        if (!sum) continue;
        // An amplitude small against twice its standard deviation is a
        // candidate to be set to zero.
        const float r = std::fabs(v), sigma = f.sigma(s);
        // An amplitude of 0.05 with a sigma of 0.03 gives 0.06 / 0.05 = 1.2 and is noted; a sigma
        // of 0.02 gives 0.8 and is not. The lower bound on r also keeps the division away from
        // zero, and amplitudes of 0.07 or more are never noted.
        const float ratio = (r > 0.0001f && r < 0.07f && sigma > 0.0001f) ? 2.0f * sigma / r : 0.0f;
        const std::string note = ratio > 1.0f ? " => Amplitude candidate to be nullified" : "";
        Values().add_text(name).real(v).real(sigma).add_text(note).to(Summary_Unit, true, "(1(5X,A,2F14.6,A))");
        // The same numbers without the note, so the parameter file holds just name, value and
        // sigma.
        Values().add_text(name).real(v).real(sigma).to(Parameter_Unit, rpa, "(A,2F14.6)");
    }
    put_text(Summary_Unit, sum, "(/,A)", " ");
}

// ---- Overall parameters of an integrated-intensity phase ---------------------------

void Integrated_Overall_Summary(Engine_Job& job, const Cycle_Call& call, Profile_Call& pc) {
    const Engine_State& st = job.state;
    // Nothing here goes to the main listing, so the function has no work without the summary. The
    // sign of Irf is ignored.
    if (!call.list_sum || std::abs(st.r.phase_pattern[ix(pc.Pattern)][ix(pc.Phase)].Irf) != 4) return;
    Family_Slots f{job, pc};
    put_text(Summary_Unit, true, "(/A//)", " ==> OVERALL PARAMETERS:");

    const int domains = st.r.phase[ix(pc.Phase)].N_Domains;
    // With domains there is one overall scale factor, in slot 1, and the fractions follow it;
    // without them the scale factors are listed in groups of six.
    if (domains != 0) {
        Values().add_text(" => Scale factor           : ").pair(f, 1).to(Summary_Unit, true, "(/A,2F16.6/)");
        // The fractions that the listing made this call (24 at most).
        const int nd = std::clamp(std::abs(domains), 1, 24);
        // The fractions come from pc, not from the parameter slots, so they must have been filled
        // before this runs. The sign of the count is dropped: -3 lists three fractions and 30
        // lists 24.
        for (int k = 1; k <= nd; ++k)
            Values()
                .add_text(" => Domain fraction ( ")
                .integer(k)
                .add_text("):  ")
                .real(pc.Domain_Fraction[ix(k)])
                .real(pc.Domain_Sigma[ix(k)])
                .to(Summary_Unit, true, "(A,I2,A,2F16.6)");
    } else {
        const int nsf = st.r.profile_pattern[ix(pc.Pattern)][ix(pc.Phase)].Num_ScaleFact;
        struct Group {
            const char* label;
            int slots[6];
            int after;  // printed when Num_ScaleFact exceeds it
        };
        // The slots are spelled out because they do not run on: the sixth factor sits in slot 12,
        // and the last group passes over slot 35. An after of -1 makes the first group print for
        // any count.
        constexpr Group groups[] = {{" => Scale factors ( 1: 6): ", {1, 2, 3, 4, 5, 12}, -1},
                                    {" => Scale factors ( 7:12): ", {20, 21, 22, 23, 24, 25}, 6},
                                    {" => Scale factors (13:18): ", {26, 27, 28, 29, 30, 31}, 12},
                                    {" => Scale factors (19:24): ", {32, 33, 34, 36, 37, 38}, 18}};
        for (const Group& g : groups) {
            // The groups are in rising order, so the first one not needed ends the loop. With 8
            // factors the first two groups print (8 > 6) and the third stops it (8 <= 12); a
            // printed group shows all six of its slots.
            if (g.after >= 0 && nsf <= g.after) break;
            Values v;
            v.add_text(g.label);
            for (int s : g.slots) v.add_text("     ").pair(f, s);
            v.to(Summary_Unit, true, "(/A/6(A,2F16.6/))");
        }
    }
    Values v;
    v.add_text(" => Extinction parameters: ");
    // Seven slots, 13 to 19, to match the repeat count of 7 in the format; a change to one needs
    // the other.
    for (int s = 13; s <= 19; ++s) v.add_text("     ").pair(f, s);
    v.to(Summary_Unit, true, "(/A/7(A,2F16.6/))");
}

// ---- Phase-dependent shift parameters ----------------------------------------------

void Phase_Dependent_Shifts(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    if (job.state.r.phase_pattern[ix(pc.Pattern)][ix(pc.Phase)].Ph_Shift == 0) return;
    Family_Slots f{job, pc};
    constexpr std::string_view title = " =>  Phase-dependent shift parameters ";
    // The order is that of slots 95, 96 and 97, since label i is printed with slot 95 + i. The
    // further parameters begin right after them, at slot 98.
    constexpr std::string_view labels[] = {"       Zero_Ph: ", "      SyCos_Ph: ", "      SySin_Ph: "};
    if (call.list_out) {
        put_text(Listing_Unit, true, "(//A)", title);
        for (int i = 0; i < 3; ++i)
            Values().add_text(std::string(labels[i])).triple(f, 95 + i).to(Listing_Unit, true, "(A,3F14.6)");
    }
    // The summary drops the shift and keeps value and sigma, hence pair and two numbers per row
    // where the listing has triple and three.
    if (call.list_sum) {
        put_text(Summary_Unit, true, "(//A)", title);
        for (int i = 0; i < 3; ++i)
            Values().add_text(std::string(labels[i])).pair(f, 95 + i).to(Summary_Unit, true, "(A,2F14.6)");
    }
}

}  // namespace kestrel::engine
