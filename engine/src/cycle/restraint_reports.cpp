// SPDX-License-Identifier: GPL-3.0-or-later
// The distance and angle restraints report of a phase: every restraint with
// its target, its value in the model of the cycle and the deviation in units
// of its standard deviation, then the restraints' weight in the fit against
// the diffraction data (SM = Chi2 x the sum of the weighted squared
// deviations, and SM/S2), in the listing (7) and the summary (8). The values
// are those the restraints of the cycle left (Distance_Angle_Restraints);
// nothing is moved. The moment restraints are reported with the magnetic
// parameters.
//
// Two quotients have no value in some jobs: the deviation of a restraint
// with sigma 0 (it was not applied) and SM/S2 of a cycle without weighted
// residuals (S2 = 0). Both are listed as 0, never as NaN or infinity.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cycle_lines.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"

namespace kestrel::engine {
namespace {

using cycle_lines::Line;
using cycle_lines::put_text;

std::string label4(const std::string& s) {
    std::string l = s.substr(0, std::min<std::size_t>(s.size(), 4));
    l.resize(4, ' ');
    return l;
}

// (obs - calc) / sigma, 0 when sigma gives no scale.
double deviation(double obs, double calc, double sigma) {
    const double d = (obs - calc) / sigma;
    return sigma != 0.0 && std::isfinite(d) ? d : 0.0;
}

float value_at(const std::vector<float>& v, int k) {
    return k >= 1 && static_cast<std::size_t>(k) <= v.size() ? v[static_cast<std::size_t>(k - 1)] : 0.0f;
}

// The texts of one kind of restraint.
struct Kind_Texts {
    const char* header;
    const char* sums_title;
    const char* sums_head;
    const char* sm_head;
    const char* s2_head;
    const char* rms_head;
};

constexpr Kind_Texts Distance_Texts{
    " => Distance  restraints:      Dobs     Dcalc  diff/sigma",
    " => Restraints(dist):",
    "         Sum{W(Dobs-Dcal)**2}/",
    "    SM= Chi2*Sum{W(Dobs-Dcal)**2} =",
    "    S2=      Sum{w(yobs-ycal)**2} =",
    "   Rms=Sqrt{Sum[Dobs-Dcal]**2/",
};
constexpr Kind_Texts Angle_Texts{
    " => Angle restraints:       Ang_obs  Ang_calc  diff/sigma    ",
    " => Restraints(Angles):",
    "         Sum{W(Angobs-Angcal)**2}/",
    "    SM= Chi2*Sum{W(Angobs-Angcal)**2} =",
    "    S2=      Sum{w(yobs-ycal)**2}     =",
    "   Rms=Sqrt{Sum[Angobs-Angcal]**2/",
};

// The report of one kind on one unit: the header, the restraint lines
// (written by `line` for k = 1..count when count > 0), the sums and the Rms.
template <class Write_Line>
void kind_report(int unit, const Kind_Texts& t, int count, int listed, int n, double q, double rms, double chi2,
                 double s2, Write_Line line) {
    if (count == 0) return;
    put_text(unit, "(/,A,/)", t.header);
    for (int k = 1; k <= listed; ++k) line(unit, k);
    const double sm = n * chi2 * q;
    const double ratio = s2 != 0.0 && std::isfinite(sm / s2) ? sm / s2 : 0.0;
    Line()
        .text(t.sums_title)
        .text(t.sums_head)
        .integer(n)
        .text(" =")
        .real(q)
        .text(" SM/S2 =")
        .real(ratio)
        .text(t.sm_head)
        .real(sm)
        .text(t.s2_head)
        .real(s2)
        .to(unit, "(/,A,/,A,I3,A,G12.3,4X,A,F12.5,/,A,G12.3,/,A,G12.3)");
    Line().text(t.rms_head).integer(n).text("}=").real(rms).to(unit, "(A,I3,A,F10.4)");
}

}  // namespace

void Restraint_Reports(Engine_Job& job, Cycle_Call& call, int n) {
    if (n < 1 || n > NPHT) return;
    const Engine_State& st = job.state;
    const std::size_t i = static_cast<std::size_t>(n - 1);
    const Soft_Constraints& soft = st.r.atom_tables.Soft[i];
    const Phase_Restraint_Values& v = st.r.cycle.Restraints.Phase[i];
    const double chi2 = st.r.cycle.Chi2, s2 = st.r.cycle.S2;
    const int dis = st.r.phase[i].Dis, ang = st.kept.phase[i].Ang;
    // Restraint lines for the constraints read, never beyond them.
    const int dis_listed = std::clamp(dis, 0, static_cast<int>(soft.Distances.size()));
    const int ang_listed = std::clamp(ang, 0, static_cast<int>(soft.Angles.size()));

    auto distance_line = [&](int unit, int k) {
        const Distance_Constraint& d = soft.Distances[static_cast<std::size_t>(k - 1)];
        const double calc = value_at(v.Dcalc, k);
        Line()
            .text("    (")
            .text(label4(d.Label1))
            .text(" - ")
            .text(label4(d.Label2))
            .text("):       ")
            .real(d.Distance)
            .real(calc)
            .real(deviation(d.Distance, calc, d.Sigma))
            .to(unit, "(A,A,A,A,A,2F10.5,F12.5)");
    };
    auto angle_line = [&](int unit, int k) {
        const Angle_Constraint& a = soft.Angles[static_cast<std::size_t>(k - 1)];
        const double calc = value_at(v.Ang_calc, k);
        Line()
            .text("    (")
            .text(label4(a.Labels[0]))
            .text(" - ")
            .text(label4(a.Labels[1]))
            .text(" - ")
            .text(label4(a.Labels[2]))
            .text("):")
            .real(a.Angle)
            .real(calc)
            .real(deviation(a.Angle, calc, a.Sigma))
            .to(unit, "(3(A,A),A,2F10.2,F12.5)");
    };
    for (const int unit : {Listing_Unit, Summary_Unit})
        if (unit == Listing_Unit ? call.list_out : call.list_sum)
            kind_report(unit, Distance_Texts, dis, dis_listed, v.N[Distance_Kind], v.Q[Distance_Kind],
                        v.RMS[Distance_Kind], chi2, s2, distance_line);
    for (const int unit : {Listing_Unit, Summary_Unit})
        if (unit == Listing_Unit ? call.list_out : call.list_sum)
            kind_report(unit, Angle_Texts, ang, ang_listed, v.N[Angle_Kind], v.Q[Angle_Kind], v.RMS[Angle_Kind],
                        chi2, s2, angle_line);
}

}  // namespace kestrel::engine
