// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the propagation vectors, chiral fractions
// and soft distance, angle and moment constraints that end the block of a
// phase.
#include <cstdlib>

#include "pcr_writer_phase.hpp"

namespace kestrel::engine {

using namespace pcr_writer;

// The phase number counts from 1. Each block below is written only if its own count or flag is
// set, so a phase with none of them adds nothing.
void Write_Pcr_Phase_Vectors_And_Constraints(Engine_Job& job, Pcr_Writer_Context& out, int phase) {
    Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    const Phase_Vectors& vk = st.r.vectors[at(phase - 1)];
    if (pc.Nvk != 0) {
        // Vectors given with their opposites: only those given are written.
        const int written = pc.Nvk_Sign_Marker == "Y" ? pc.Nvk / 2 : pc.Nvk;
        out.text("! Propagation vectors: ");
        // Nvk may be negative, so its size sets the count, capped by the vectors held. An Nvk of
        // -4 with marker Y gives -2 and writes vectors 1 and 2.
        for (int i = 1; i <= std::min<int>(std::abs(written), static_cast<int>(vk.Value.size())); ++i) {
            const auto& a = vk.Value[at(i - 1)];
            const auto& c = vk.Code[at(i - 1)];
            out.write("(3F12.7,10X,A,I2)", {R(a[0]), R(a[1]), R(a[2]), T("Propagation Vector "), I(i)});
            // The codes use the same field width of 12 as the components, so each stands under its
            // own.
            out.write("(3F12.6)", {R(c[0]), R(c[1]), R(c[2])});
        }
    }
    // The flag belongs to the phase, but the fraction is held per pattern, so one pair of lines is
    // written for each.
    if (st.r.profile[at(phase - 1)].Chirality_Flag)
        for (int n = 1; n <= st.kept.header.NPATT; ++n) {
            const Slots s = slots_of(st, phase, n);
            out.text("! Chiral fraction + code");
            out.write("(2F14.5)", {s.v(39), s.c(39)});
        }
    const Soft_Constraints& soft = st.r.atom_tables.Soft[at(phase - 1)];
    // Dis only opens the block; the number of lines comes from the list held.
    if (pc.Dis != 0) {
        out.text("! Soft distance constraints:");
        for (const Distance_Constraint& d : soft.Distances)
            out.write("(2(A,1X),I3,5(1X,F10.5))",
                      {T(padded(d.Label1, 4)), T(padded(d.Label2, 4)), I(d.Symmetry_Operator), R(d.Translation[0]),
                       R(d.Translation[1]), R(d.Translation[2]), R(d.Distance), R(d.Sigma)});
    }
    // Unlike Dis and Mom_Restraints, this count is read from the kept phase data.
    if (st.kept.phase[at(phase - 1)].Ang != 0) {
        out.text("! Soft angle constraints:");
        for (const Angle_Constraint& a : soft.Angles) {
            const auto& t = a.Translations;
            // The six translations are written as two groups of three, t[0] to t[2] and then t[3]
            // to t[5].
            out.write("(3(A,1X),I3,I4,2(1X,3F7.4),F7.2,F5.2)",
                      {T(padded(a.Labels[0], 4)), T(padded(a.Labels[1], 4)), T(padded(a.Labels[2], 4)),
                       I(a.Symmetry_Operators[0]), I(a.Symmetry_Operators[1]), R(t[0]), R(t[1]), R(t[2]), R(t[3]),
                       R(t[4]), R(t[5]), R(a.Angle), R(a.Sigma)});
        }
    }
    if (pc.Mom_Restraints != 0) {
        out.text("! Soft moment constraints:");
        for (const Moment_Constraint& m : soft.Moments)
            out.write("(A2,F8.3,F8.5)", {T(padded(m.Identifier, 2)), R(m.Moment), R(m.Sigma)});
    }
}

}  // namespace kestrel::engine
