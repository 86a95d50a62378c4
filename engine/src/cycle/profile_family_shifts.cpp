// SPDX-License-Identifier: GPL-3.0-or-later
// The additional peak-shift parameters of a phase in a pattern, listed by
// shift model: the parameters of the hkl conditions, the three parameters
// of the axial and Bragg-angle models, and the quadratic and quartic
// coefficients of the Laue-class models.
#include <string>

#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/cycle/profile_family_tables.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "profile_family_lines.hpp"

namespace kestrel::engine {

using profile_family::Family_Slots;
using profile_family::ix;
using profile_family::put_none;
using profile_family::put_text;
using profile_family::Values;

namespace {

// The data lines of the axial and Laue-class models end with the blank that
// follows their last triple (a literal, which the format writes after the
// last item, where a trailing 1X would not be).

// Condition j of the phase: n1 "H + " n2 "K + " n3 "L = " n4 "n +/- " n5.
Values& condition_text(Values& v, const Phase_Profile& prof, int j) {
    constexpr const char* texts[] = {"H + ", "K + ", "L = ", "n +/- ", "   Shift-param:"};
    const auto& c = prof.Shift_Conditions[ix(j)];
    for (int t = 0; t < 5; ++t) v.integer(c[static_cast<std::size_t>(t)]).add_text(texts[t]);
    return v;
}

}  // namespace

void Additional_Shift_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    const Engine_State& st = job.state;
    const Phase_Control& ph = st.r.phase[ix(pc.Phase)];
    if (ph.Sol == 0) return;
    const int mods = ph.ModS;
    const Phase_Profile& prof = st.r.profile[ix(pc.Phase)];
    Family_Slots f{job, pc};
    const bool conditions = mods >= -10 && mods <= -2;
    const bool axial = mods == 1 || mods == 2;

    if (call.list_out) {
        put_text(Listing_Unit, true, "(//A/)", " => Additional Shift Parameters");
        if (conditions) {
            for (int j = 1; j <= -mods; ++j) {
                Values v;
                condition_text(v, prof, j).triple(f, 63 + j).to(Listing_Unit, true, "(3X,5(I3,A),3F12.5)");
            }
        } else if (axial) {
            put_text(Listing_Unit, true, "(A)",
                     "    Shift1   delta   Sigma   Shift2   delta   Sigma   Shift3   delta   Sigma ");
            Values().triples(f, 38, 40).to(Listing_Unit, true, "(1X,5(3F8.4,' '))");
        } else {
            for (const Shift_Form_Line& line : Shift_Form_Lines(mods)) {
                put_text(Listing_Unit, true, "(A)", line.Header);
                const std::string n = std::to_string(line.Count);
                Values()
                    .triples(f, line.First_Slot, line.First_Slot + line.Count - 1)
                    .to(Listing_Unit, true, "(1X," + n + (line.Narrow ? "(3F7.3,' '))" : "(3F8.4,' '))"));
            }
        }
        put_none(Listing_Unit, true, "(//)");
    }

    if (call.list_sum) {
        put_text(Summary_Unit, true, "(/A/)", " => Additional Shift Parameters");
        if (conditions) {
            for (int j = 1; j <= -mods; ++j) {
                Values v;
                condition_text(v, prof, j).pair(f, 63 + j).to(Summary_Unit, true, "(3X,5(I3,A),2F12.5)");
            }
        } else if (axial) {
            put_text(Summary_Unit, true, "(22X,A)", " Shift1    Shift2    Shift3");
            Values().values_then_sigmas(f, 38, 40).to(Summary_Unit, true, "(22X,3F10.5/22X,3F10.5)");
        }
    }
}

}  // namespace kestrel::engine
