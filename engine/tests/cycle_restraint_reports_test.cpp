// SPDX-License-Identifier: GPL-3.0-or-later
// The distance and angle restraints report: the lines written out by hand
// from the stated layouts for a case worked by hand (including a restraint
// with sigma 0, whose deviation is listed as 0, and a cycle with S2 = 0,
// whose SM/S2 is listed as 0), and the calculated distances and angles the
// report shows against cctbx's uctbx.unit_cell.distance / angle
// (tests/data/restraints_reference.txt, tools/engine/restraints_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/shift_job.hpp"
#include "engine_checks.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {
namespace {

using test::expect_lines;
using test::Lines;
using test::Shift_Job;
using F3 = std::array<float, 3>;

struct Report_Job : Shift_Job {
    Normal_Equations ne;
    Report_Job(std::array<float, 6> cell) {
        st().r.run.Nph = 1;
        st().r.phase_pattern[0][0].Cell_Parameters = cell;
        ne.reset(test::Shift_Job_Parameters);
    }
    Soft_Constraints& soft() { return st().r.atom_tables.Soft[0]; }
    int add_atom(const char* label, F3 x) {
        Phase_Control& pc = st().r.phase[0];
        Atom_Entry& a = st().r.atoms[static_cast<std::size_t>(pc.Nat++)];
        a.Atom = label;
        for (int m = 0; m < 3; ++m) a.Atom_Value[static_cast<std::size_t>(m)] = x[static_cast<std::size_t>(m)];
        return pc.Nat;
    }
    void distance(int a1, int a2, int it, F3 t, float dobs, float sigma) {
        Distance_Constraint d;
        d.Atom1 = a1, d.Atom2 = a2, d.Symmetry_Operator = it, d.Translation = t, d.Distance = dobs, d.Sigma = sigma;
        d.Label1 = st().r.atoms[static_cast<std::size_t>(a1 - 1)].Atom;
        d.Label2 = st().r.atoms[static_cast<std::size_t>(a2 - 1)].Atom;
        soft().Distances.push_back(d);
        st().r.phase[0].Dis = static_cast<int>(soft().Distances.size());
    }
    void angle(std::array<int, 3> atoms, std::array<int, 2> its, std::array<float, 6> t, float target, float sigma) {
        Angle_Constraint a;
        a.Atoms = atoms, a.Symmetry_Operators = its, a.Translations = t, a.Angle = target, a.Sigma = sigma;
        for (int i = 0; i < 3; ++i) a.Labels[static_cast<std::size_t>(i)] = st().r.atoms[static_cast<std::size_t>(atoms[static_cast<std::size_t>(i)] - 1)].Atom;
        soft().Angles.push_back(a);
        st().kept.phase[0].Ang = static_cast<int>(soft().Angles.size());
    }
    void report(float chi2, float s2) {
        Distance_Angle_Restraints(*job, ne, 1.0f);
        st().r.cycle.Chi2 = chi2;
        st().r.cycle.S2 = s2;
        Restraint_Reports(*job, call, 1);
    }
};

// Cubic edge 16 (every number below exact in binary), Fe1 at the origin,
// O1 at x = 0.125, O2 at y = 0.0625:
//   O1-Fe1: Dcalc 2, Dobs 2.25, sigma 0.25: deviation +1, w r^2 = 16/16 = 1;
//   Fe1-O2: Dcalc 1, Dobs 0.5, sigma 0.5: deviation -1, w r^2 = 4/4 = 1;
//   O2-O1 with sigma 0: not applied (Dcalc left 0, deviation listed as 0,
//   not counted).
// N = 2, Q = 1, RMS = sqrt((0.25^2 + 0.5^2)/2) = 0.3953; with Chi2 = 2,
// SM = N Chi2 Q = 4 and S2 = 8, SM/S2 = 0.5.
TEST(Restraint_Reports, DistanceReportWorkedByHandOnBothUnits) {
    Report_Job j({16, 16, 16, 90, 90, 90});
    const int fe = j.add_atom("Fe1", {0, 0, 0}), o1 = j.add_atom("O1", {0.125f, 0, 0}),
              o2 = j.add_atom("O2", {0, 0.0625f, 0});
    j.distance(o1, fe, 1, {0, 0, 0}, 2.25f, 0.25f);
    j.distance(fe, o2, 1, {0, 0, 0}, 0.5f, 0.5f);
    j.distance(o2, o1, 1, {0, 0, 0}, 2.5f, 0.0f);
    j.report(2.0f, 8.0f);
    const std::string mid = "):       ";
    const Lines want = {"",
                        " => Distance  restraints:      Dobs     Dcalc  diff/sigma",
                        "",
                        "    (O1   - Fe1 " + mid + "   2.25000   2.00000     1.00000",
                        "    (Fe1  - O2  " + mid + "   0.50000   1.00000    -1.00000",
                        "    (O2   - O1  " + mid + "   2.50000   0.00000     0.00000",
                        "",
                        " => Restraints(dist):",
                        // G12.3 ends in 4 blanks, then 4X and the text's own blank.
                        "         Sum{W(Dobs-Dcal)**2}/  2 =    1.00         SM/S2 =     0.50000",
                        "    SM= Chi2*Sum{W(Dobs-Dcal)**2} =    4.00    ",
                        "    S2=      Sum{w(yobs-ycal)**2} =    8.00    ",
                        "   Rms=Sqrt{Sum[Dobs-Dcal]**2/  2}=    0.3953"};
    expect_lines(j.lines(Listing_Unit), want);
    expect_lines(j.lines(Summary_Unit), want);
}

// The stated example: Dobs 2.000, Dcalc 2.030, sigma 0.010 lists -3.00000.
TEST(Restraint_Reports, DeviationInUnitsOfSigma) {
    Report_Job j({10, 10, 10, 90, 90, 90});
    const int fe = j.add_atom("Fe1", {0, 0, 0}), o1 = j.add_atom("O1", {0.203f, 0, 0});
    j.distance(o1, fe, 1, {0, 0, 0}, 2.0f, 0.01f);
    j.report(1.0f, 1.0f);
    const Lines got = j.lines(Listing_Unit);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[3], "    (O1   - Fe1 ):          2.00000   2.03000    -3.00000");
}

// Dis = 0 with one angle restraint: only the angle report; S2 = 0 gives
// SM/S2 = 0 instead of a quotient without value. The vertex at the origin,
// arms along a and b: 90 degrees; target 91, sigma 1: deviation 1, w r^2 = 1;
// Chi2 = 3: SM = 3. A listed cycle that is not summarised writes nothing to
// the summary.
TEST(Restraint_Reports, AngleReportAloneAndEmptyResidualSum) {
    Report_Job j({4, 4, 4, 90, 90, 90});
    const int a1 = j.add_atom("C1", {0.25f, 0, 0}), v = j.add_atom("N1", {0, 0, 0}), a3 = j.add_atom("C2", {0, 0.25f, 0});
    j.angle({a1, v, a3}, {1, 1}, {}, 91.0f, 1.0f);
    j.call.list_sum = false;
    j.report(3.0f, 0.0f);
    expect_lines(j.lines(Listing_Unit),
                 {"", " => Angle restraints:       Ang_obs  Ang_calc  diff/sigma    ", "",
                  "    (C1   - N1   - C2  ):     91.00     90.00     1.00000", "", " => Restraints(Angles):",
                  "         Sum{W(Angobs-Angcal)**2}/  1 =    1.00         SM/S2 =     0.00000",
                  "    SM= Chi2*Sum{W(Angobs-Angcal)**2} =    3.00    ",
                  "    S2=      Sum{w(yobs-ycal)**2}     =    0.00    ",
                  "   Rms=Sqrt{Sum[Angobs-Angcal]**2/  1}=    1.0000"});
    EXPECT_TRUE(j.lines(Summary_Unit).empty());
}

// The fields of a reference line between "|" separators, as numbers.
std::vector<std::vector<double>> fields(const std::string& rest) {
    std::vector<std::vector<double>> out;
    std::stringstream ss(rest);
    for (std::string part; std::getline(ss, part, '|');) {
        std::stringstream ps(part);
        out.emplace_back();
        for (double x; ps >> x;) out.back().push_back(x);
    }
    return out;
}
std::vector<std::vector<std::vector<double>>> reference(const std::string& tag) {
    std::vector<std::vector<std::vector<double>>> out;
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/restraints_reference.txt");
    for (std::string line; std::getline(in, line);) {
        std::stringstream ss(line);
        std::string t, rest;
        ss >> t;
        std::getline(ss, rest);
        if (t == tag) out.push_back(fields(rest));
    }
    return out;
}
// The numbers after the "):" of a restraint line.
std::vector<double> line_numbers(const std::string& l) {
    std::stringstream ss(l.substr(l.find("):") + 2));
    std::vector<double> v;
    for (double x; ss >> x;) v.push_back(x);
    return v;
}
std::array<float, 6> f6(const std::vector<double>& v) {
    return {float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), float(v[5])};
}
F3 f3(const std::vector<double>& v, std::size_t at = 0) { return {float(v[at]), float(v[at + 1]), float(v[at + 2])}; }

TEST(Restraint_Reports, ListedDistancesAndAnglesAgreeWithCctbx) {
    const auto dist = reference("DIST"), ang = reference("ANGLE");
    ASSERT_EQ(dist.size(), 8u);
    ASSERT_EQ(ang.size(), 4u);
    for (const auto& c : dist) {
        Report_Job j(f6(c[0]));
        const int a = j.add_atom("A", f3(c[1])), b = j.add_atom("B", f3(c[2]));
        const double d = c[5][0];
        j.distance(a, b, int(c[3][0]), f3(c[4]), float(d), 0.5f);
        j.report(1.0f, 1.0f);
        const Lines got = j.lines(Listing_Unit);
        ASSERT_GE(got.size(), 4u);
        const std::vector<double> v = line_numbers(got[3]);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_NEAR(v[1], d, 1e-5) << got[3];  // F10.5
    }
    for (const auto& c : ang) {
        Report_Job j(f6(c[0]));
        const int a = j.add_atom("A", f3(c[1])), b = j.add_atom("B", f3(c[2])), e = j.add_atom("C", f3(c[3]));
        const std::array<float, 6> t{float(c[5][0]), float(c[5][1]), float(c[5][2]),
                                     float(c[6][0]), float(c[6][1]), float(c[6][2])};
        j.angle({a, b, e}, {int(c[4][0]), int(c[4][1])}, t, 100.0f, 1.0f);
        j.report(1.0f, 1.0f);
        const Lines got = j.lines(Listing_Unit);
        ASSERT_GE(got.size(), 4u);
        const std::vector<double> v = line_numbers(got[3]);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_NEAR(v[1], c[7][0], 0.006) << got[3];  // F10.2
        EXPECT_NEAR(v[2], 100.0 - v[1], 0.006) << got[3];
    }
}

}  // namespace
}  // namespace kestrel::engine
