// SPDX-License-Identifier: GPL-3.0-or-later
// The head of a phase's block in each pattern of the run listing: the kind
// of structural model, the comments a magnetic model needs, the integrated
// intensity and profile-matching lines (with the check of Jbt against Irf),
// the profile function of the phase, and the magnetic-domain file that the
// first cycle writes the contributions of the domains to.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/peak_fcj.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "phase_listing_write.hpp"

namespace kestrel::engine {

namespace {

using namespace phase_listing;

// L receives the full listing and S the short summary. Lines for S usually add the phase number,
// since they are read without the surrounding block.
constexpr int L = Listing_Unit, S = Summary_Unit;
constexpr int Domain_File_Unit = 30;
// The heading formats in Open_Magnetic_Domain_File rest on this limit: 24 groups, or 48 when
// chirality domains double them. Change them together.
constexpr int Max_Domains = 24;

// Maps 1-based numbers to container indices; an argument below 1 would wrap to a huge value, so
// the range tests come first.
std::size_t ix(int k) { return static_cast<std::size_t>(k - 1); }

// The listing line, then the summary line that names the phase.
void both(std::string_view listing_text, std::string_view summary_text, int p) {
    // The summary text should end right before the number. The field I2 is right-aligned, so phase
    // 3 after \"for phase:\" reads \"for phase: 3\".
    line(L, listing_text);
    put(S, "(A,I2)", {T(summary_text), I(p)});
}
// The same text to both, the summary's followed by " for phase:" and p.
void both_for_phase(std::string_view text, int p) {
    line(L, text);
    put(S, "(A,A,I2)", {T(text), T(" for phase:"), I(p)});
}

}  // namespace

// The tests are independent, not one chain, so a phase can collect several lines, such as a layer
// line, a magnetic line and a helix description. A Jbt of 2 or 3 in size gets no model line here;
// Write_Profile_Matching_Lines announces those.
void Write_Structural_Model_Lines(Engine_Job& job, int p) {
    if (p < 1 || p > NPHT) return;
    const Phase_Control& pc = job.state.r.phase[ix(p)];
    // The sign of Jbt carries meaning: 1 and -1 get different lines, as do the two signs of 10 and
    // 15. Tests on jbt ignore the sign, tests on pc.Jbt respect it.
    const int jbt = std::abs(pc.Jbt);
    if (pc.Jbt == 0) both(" => Crystal Structure Refinement", " => Crystal Structure Refinement for phase:", p);
    // The range test also protects the index into axis, which has three entries. Layer_Axis = 2
    // selects \"b: y\".
    if (pc.Layer_Axis >= 1 && pc.Layer_Axis <= 3) {
        static const char* const axis[] = {"a: x", "b: y", "c: z"};
        const std::string text =
            std::string(" => Layered structure along ") + axis[pc.Layer_Axis - 1] + "-coordinates in Angstroms trasformed to fractional ";
        both(text, text + "for phase:", p);
    }
    if (jbt == 4) {
        both(" => Structural model: Rigid-Body refinement", " => Rigid-Body refinement for phase:", p);
        Write_Rigid_Body_Comment(p);
    }
    if (jbt == 6)
        both(" => Structural model: Structure refinement in terms of amplitudes of symmetry modes",
             " => Structure refinement in terms of amplitudes of symmetry modes for phase:", p);
    if (pc.Jbt == 1) both(" => Magnetic Structure Refinement", " => Magnetic Structure Refinement for phase:", p);
    if (pc.Jbt == -1) both_for_phase(" => Magnetic Structure Refinement (Spherical)", p);
    if (jbt == 10 || jbt == 15) {
        // Value 15 gets this extra line in the listing and then shares the crystal and magnetic
        // line with 10.
        if (jbt == 15) line(L, " => Modulated structure description");
        both_for_phase(pc.Jbt < 0 ? " => Crystal+Magnetic(Spherical) Structure or Magnetic Form-Factor Refinement"
                                  : " => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement",
                       p);
    }
    // The listing receives the full explanation of the helix parameters, the summary a single line
    // without the phase number.
    if (pc.Hel == 1) {
        const char* first = " => Revavuz coefficients: S=1/2 (m1 u+ i m2 v), with u.v=0";
        put(L, "(A,/,A)", {T(first), T("    ( -> M3(imag) or Phi(imag) is calculated to satisfy u.v=0 )")});
        line(S, first);
    } else if (pc.Hel == 2) {
        put(L, "(A,/,A,/,A,/,A,/,A)",
            {T(" => Multi Helical structure described in real space"),
             T("    Parameters/atom: Mr, Mi, Chi, Phi, Theta, Phase (Chi & Phase should not be refined simultaneously)"),
             T("    Revavuz coefficients: Sk=1/2 (Mr u + i Mi v) exp{-2pii Phase}"),
             T("    The angles Chi,Phi,Theta correspond to the orientation of the orthonormal frame (u,v,w)"),
             T("    The moment amplitudes Mr and Mi should be equal for a circular enveloppe helix")});
        line(S, " => Multi Helical structure described in real space: Mr, Mi, Chi, Phi, Theta, Phase ");
    }
    if (jbt == 5) {
        both(" => Magnetic model provided by user", " => Magnetic model provided by user for phase:", p);
        Write_Conical_Magnetic_Comment(p);
    }
    if (pc.Time_Reversal_Given == 1) line(L, " => Time reversal operations used to describe magnetic symmetry");
}

void Write_Integrated_Intensity_Lines(Engine_Job& job, int p, int t) {
    if (p < 1 || p > NPHT || t < 1 || t > NPATT) return;
    Engine_State& st = job.state;
    // This changes the phase itself, not just the listing, and Str belongs to the phase rather
    // than to one pattern. Once it is zero, strain_and_size writes no generalised strain or size
    // block for the phase in whichever pattern follows.
    st.r.phase[ix(p)].Str = 0;
    for (int u : {L, S})
        put(u, "(A,I2)", {T(" => Integrated intensities or Flipping Ratios as observations for phase: "), I(p)});
    // The sign matters here: partial structure factors are announced for -4 and not for 4.
    if (st.r.phase_pattern[ix(t)][ix(p)].Irf == -4)
        for (int u : {L, S}) line(u, "    Partial Structure Factors, Fp=A+iB, read from file");
}

void Write_Profile_Matching_Lines(Engine_Job& job, int p, int t) {
    if (p < 1 || p > NPHT || t < 1 || t > NPATT) return;
    const Engine_State& st = job.state;
    const Phase_Control& pc = st.r.phase[ix(p)];
    const Phase_Pattern& pp = st.r.phase_pattern[ix(t)][ix(p)];
    const int jbt = std::abs(pc.Jbt);
    // The sign of Jbt tells what the input holds when Irf is 2: integrated intensities if
    // positive, squared structure factors if negative. It is called just for |Jbt| of 2 or 3, so
    // zero does not arise.
    auto input = [&] {
        if (pc.Jbt > 0) line(L, " => Input data if irf=2: Integrated Intensities");
        else line(L, " => Input data if irf=2: F(H)^2");
    };
    if (jbt == 2) {
        both(" => Profile Matching (fixed scale)", " => Profile Matching (fixed scale) for phase:", p);
        input();
    }
    if (jbt == 3) {
        both(" => Profile Matching (variable scale)", " => Profile Matching (variable scale) for phase:", p);
        input();
        // A variable scale demands Irf = 2. The model lines are already in both files when the
        // test fails, so the listing shows which phase was being handled.
        if (pp.Irf != 2) {
            Write_Message_Value("  Illegal JBT and IRF for phase:", p, 0.0f, 1);
            Write_Message("  If ABS(JBT)=3 then IRF must be = 2");
            Stop_Warning_Box(" Illegal JBT and IRF ", 1);
            // Leaves before the test for Irf = 3, which would otherwise announce a reflection list
            // for the rejected combination.
            return;
        }
    }
    if (pp.Irf == 3) line(L, " => Reflection list & partial structure factors read from file");
}

void Write_Profile_Function_Line(Engine_Job& job, int p, int t) {
    if (p < 1 || p > NPHT || t < 1 || t > NPATT) return;
    const Engine_State& st = job.state;
    const Phase_Pattern& pp = st.r.phase_pattern[ix(t)][ix(p)];
    // The line reports a departure from the pattern's own function, so a phase that shares it gets
    // none. Integrated-intensity phases are left out as well.
    if (pp.Npr == st.r.pattern[ix(t)].Npr || std::abs(pp.Irf) == 4 || st.r.run.Cry == 4) return;
    for (int u : {L, S})
        put(u, "(A,I4,A,I2)", {T(" => The "), I(pp.Npr), T("th profile function was selected for phase no. "), I(p)});
    // Functions 7 and 12 need these quadrature tables. The call sits behind the return above, so
    // it covers phases whose function differs from the pattern's and not the pattern's own choice.
    if (pp.Npr == 7 || pp.Npr == 12) crystal::Init_Gauss_Legendre_Tables();
}

// Writes the head of the file and returns the column heading, cut to 132 characters. An empty
// string comes back for a phase out of range, a phase without a domain record, or a file that
// could not be opened. On success the unit is left open for further writing.
std::string Open_Magnetic_Domain_File(Engine_Job& job, int p) {
    if (p < 1 || p > NPHT) return {};
    const Engine_State& st = job.state;
    // A 1-based index into the domain records; zero or a number beyond the list ends the call
    // before a file is created.
    const int idx = st.kept.phase[ix(p)].Domain_Record_Index;
    if (idx < 1 || idx > static_cast<int>(st.kept.domain_records.size())) return {};
    const Magnetic_Domain_Record& d = st.kept.domain_records[ix(idx)];
    // Trailing blanks have to go before the suffix is joined on, or they would end up inside the
    // file name: \"run1  \" gives \"run1_mdom.hkl\".
    const std::string name = std::string(core::trim_right(engine_session().files.Control_Code)) + "_mdom.hkl";
    std::string message;
    // Replace discards an earlier file of the same name. A nonzero result means failure.
    if (core::unit_open(Domain_File_Unit, name, core::Open_Status::Replace, core::Open_Action::Read_Write, &message) != 0) {
        // The run goes on without the file; the listing says why.
        line(L, " => Error opening the magnetic-domain file: " + name);
        Write_Message(" => Error opening the magnetic-domain file: " + name);
        return {};
    }
    constexpr int U = Domain_File_Unit;
    const bool chiral = d.Chirality_Domains;
    put(U, "(A,I2)",
        {T(" => Contributions to the square of Magnetic interaction vector of Magnetic Domains for phase:"), I(p)});
    line(U, " => Calculations displayed only for the first cycle");
    if (chiral) line(U, "  => Chirality domains are included for this phase");
    // The smallest of three numbers, so the loops stay inside the Domain vector and inside the 24
    // groups of the heading format. A count of 30 is cut to 24.
    const int nd = std::min({d.Domain_Count, Max_Domains, static_cast<int>(d.Domain.size())});
    for (int k = 0; k < nd; ++k) {
        // A domain holds a pair of populations with codes. Both are shown when chirality domains
        // are included, otherwise the first alone.
        const auto& pop = d.Domain[static_cast<std::size_t>(k)];
        if (chiral)
            put(U, "(A,I2,2(A,2F12.4))",
                {T("      Matrix of Magnetic Domain #:"), I(k + 1), T(" -> Populations: "), R(pop[0].Value),
                 R(pop[1].Value), T("  Codes:"), R(pop[0].Code), R(pop[1].Code)});
        else
            put(U, "(A,I2,2(A,F12.4))",
                {T("      Matrix of Magnetic Domain #:"), I(k + 1), T(" -> Population: "), R(pop[0].Value),
                 T("  Code:"), R(pop[0].Code)});
        // Rotation and translation start as zeros and are replaced if the record has an entry for
        // this domain. A shorter list therefore prints zeros instead of being read past its end.
        core::Mat3<int> m{};
        if (k < static_cast<int>(d.Domain_Rotation.size())) m = d.Domain_Rotation[static_cast<std::size_t>(k)];
        std::array<float, 3> tr{};
        if (k < static_cast<int>(d.Domain_Translation.size())) tr = d.Domain_Translation[static_cast<std::size_t>(k)];
        for (int i = 0; i < 3; ++i) {
            // The matrix is printed row by row, with component i of the translation at the end of
            // row i.
            if (d.Domain_Translations_Given)
                put(U, "(A,3I4,F8.4)",
                    {T(std::string(20, ' ')), I(m(i, 0)), I(m(i, 1)), I(m(i, 2)), R(tr[static_cast<std::size_t>(i)])});
            else
                put(U, "(A,3I4)", {T(std::string(20, ' ')), I(m(i, 0)), I(m(i, 1)), I(m(i, 2))});
        }
    }
    const std::string rule = "  " + std::string(85, '=');
    line(U, "   ");
    line(U, rule);
    line(U, chiral ? "  = h      k      l      F2mag      F2-for each domain + F2-for each chirality domain ="
                   : "  = h      k      l      F2mag                  F2-for each domain                    =");
    line(U, rule);
    // The column heading, returned for the caller to write.
    const std::string lead(31, ' ');  // the values view it
    std::vector<core::Fmt_Value> v{T(lead)};
    // A domain takes ten columns, eight of text and two of number. After the 31 blanks, ten
    // domains reach column 131 and an eleventh passes the limit of 132 applied below.
    for (int k = 1; k <= nd; ++k) {
        v.push_back(T("      D:"));
        v.push_back(I(k));
    }
    // The chirality columns follow as a second full group, in the order D: 1 to nd and then Ch: 1
    // to nd, so six domains already exceed the limit.
    if (chiral)
        for (int k = 1; k <= nd; ++k) {
            v.push_back(T("     Ch:"));
            v.push_back(I(k));
        }
    const auto r = records(chiral ? "(A,48(A,I2))" : "(A,24(A,I2))", v);
    std::string heading = r.empty() ? std::string() : r.front();
    if (heading.size() > 132) heading.resize(132);
    return heading;
}

}  // namespace kestrel::engine
