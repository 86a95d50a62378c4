// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the control lines of a phase: the flag
// lines in the layout of the job, the contributions to the patterns with the
// per-pattern reflection and preferred-orientation settings, and the
// bond-valence settings.
#include <cstdlib>

#include "pcr_writer_phase.hpp"

namespace kestrel::engine {

using namespace pcr_writer;

// Prints the control lines of one phase, numbered from 1, in one of two layouts, followed by the
// distance and bond-valence lines when Jdi asks for them. The single layout mixes the phase's own
// settings with those of pattern 1 on the same lines. The other writes the phase's settings once,
// then a row of contribution flags and a set of lines for each contributing pattern. The vector
// count and the third column are worked out beforehand because both layouts print them. The job is
// only read.
void Write_Pcr_Phase_Control_Lines(Engine_Job& job, Pcr_Writer_Context& out, int phase) {
    Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    const int npatt = st.kept.header.NPATT;
    auto pp = [&](int n) -> Phase_Pattern& { return st.r.phase_pattern[at(n - 1)][at(phase - 1)]; };
    // Vectors given with their opposites are held in pairs (the opposites
    // appended when the codes are constrained); the file carries the count
    // given, negative.
    const int nvk = pc.Nvk_Sign_Marker == "Y" ? -(pc.Nvk / 2) : pc.Nvk;
    // Jbt of 1, -1, 5 or -5 turns the third column from Ang into Mom, so heading and value must be
    // chosen by the same test.
    const bool magnetic = std::abs(pc.Jbt) == 1 || std::abs(pc.Jbt) == 5;
    const int third = magnetic ? pc.Mom_Restraints : st.kept.phase[at(phase - 1)].Ang;
    if (out.single_layout) {
        const Phase_Pattern& q = pp(1);
        out.write("(A,A)", {T(magnetic ? "!Nat Dis Mom Pr1 Pr2 Pr3 Jbt" : "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt"),
                            T(" Irf Isy Str Furth       ATZ    Nvk Npr More")});
        // nvk is the signed count: with the marker "Y" and Nvk 4, two pairs are held and -2 is
        // written.
        out.write("(3I4,3F4.1,5I4,F15.3,3I4)",
                  {I(pc.Nat), I(pc.Dis), I(third), R(q.Profile_Values[0]), R(q.Profile_Values[1]),
                   R(q.Profile_Values[2]), I(pc.Jbt), I(q.Irf), I(pc.Isy), I(pc.Str), I(pc.Furth), R(pc.ATZ), I(nvk),
                   I(q.Npr), I(pc.More)});
        out.text("!");
        if (pc.More != 0) {
            out.write("(A,A)", {T("!Jvi Jdi Hel Sol Mom Ter  Brind"),
                                T("   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains")});
            out.write("(6I4,4F8.4,I5,3I7)", {I(pc.Jvi), I(pc.Jdi), I(pc.Hel), I(pc.Sol), I(pc.Mom), I(pc.Ter),
                                             R(q.Brind), R(q.Rmua), R(q.Rmub), R(q.Rmuc), I(q.Jtyp), I(q.Nsp_Ref),
                                             I(q.Ph_Shift), I(pc.N_Domains)});
            out.text("!");
        }
    } else {
        out.text(magnetic ? "!Nat Dis Mom Jbt Isy Str Furth        ATZ     Nvk More"
                          : "!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More");
        out.write("(7I4,F16.4,2I4)", {I(pc.Nat), I(pc.Dis), I(third), I(pc.Jbt), I(pc.Isy), I(pc.Str), I(pc.Furth),
                                      R(pc.ATZ), I(nvk), I(pc.More)});
        if (pc.More != 0) {
            out.text("!Jvi Jdi Hel Sol Mom Ter  N_Domains");
            out.write("(6I4,I7)", {I(pc.Jvi), I(pc.Jdi), I(pc.Hel), I(pc.Sol), I(pc.Mom), I(pc.Ter),
                                   I(pc.N_Domains)});
        }
        out.write("(A,I3,A)", {T("!Contributions (0/1) of this phase to the"), I(npatt), T(" patterns")});
        std::vector<core::Fmt_Value> flags;
        for (int n = 1; n <= npatt; ++n) flags.push_back(I(pp(n).Contribution));
        out.write("(90I2)", flags);
        for (int n = 1; n <= npatt; ++n) {
            const Phase_Pattern& q = pp(n);
            // The flag row above already shows 0 for this pattern, so its settings are left out.
            // The headings carry n, which keeps later patterns correctly numbered.
            if (q.Contribution == 0) continue;
            out.write("(A,I3)", {T("!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#"), I(n)});
            out.write("(2I4,I5,2I7)", {I(q.Irf), I(q.Npr), I(q.Jtyp), I(q.Nsp_Ref), I(q.Ph_Shift)});
            out.write("(A,I3)", {T("! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#"), I(n)});
            out.write("(7F7.3)", {R(q.Profile_Values[0]), R(q.Profile_Values[1]), R(q.Profile_Values[2]),
                                  R(q.Brind), R(q.Rmua), R(q.Rmub), R(q.Rmuc)});
        }
        out.text("!");
    }
    // Jdi is itself printed on the line that depends on More, so with More at 0 the distance lines
    // are left out whatever Jdi holds.
    if (pc.More == 0 || (pc.Jdi != 3 && pc.Jdi != 4)) return;
    out.text("! Max_dst(dist) (angles)  Bond-Valence Calc.");
    out.write("(2F12.4,8X,A3)", {R(pc.Max_dst), R(pc.Max_Dst_Angles), T(pc.BVS_Keyword)});
    // Any other keyword ends the block after the distance limits, with no counts and no names.
    if (pc.BVS_Keyword != "BVS") return;
    out.text("!  N_cations   N_anions     Tolerance(%) / Name or cations/ and Anions");
    out.write("(2(I8,4X),8X,F8.2)", {I(pc.N_cations), I(pc.N_anions), R(pc.Tolerance)});
    for (const auto* names : {&pc.Cation_Names, &pc.Anion_Names}) {
        // The address of the list tells which count applies, and the clamp holds it to 16 names.
        // Each name takes at least five characters, so "O" is followed by four blanks. A count of
        // zero still writes an empty line, which keeps cations and anions on separate lines.
        const int n = std::clamp(names == &pc.Cation_Names ? pc.N_cations : pc.N_anions, 0, 16);
        std::string line;
        for (int i = 0; i < n; ++i) line += padded((*names)[at(i)], 4) + " ";
        out.text(line);
    }
    out.text("!");
}

}  // namespace kestrel::engine
