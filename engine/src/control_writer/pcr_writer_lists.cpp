// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's cycle line with the scan ranges, the background
// points and excluded regions, and the additional scattering factors of each
// pattern.
#include <algorithm>
#include <cmath>

#include "kestrel/engine/control_writer/pcr_writer.hpp"

namespace kestrel::engine {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Shared by the single and the multi-pattern layout. The view points to a string literal, so it
// stays valid for the whole run.
const std::string_view Cycle_Header = "!NCY  Eps  R_at  R_an  R_pr  R_gl";

// The most points the reader takes for a user scattering-factor table.
constexpr int Max_Table_Points = 59;

}  // namespace

// Writes three sections in a fixed order: the cycle line with the ranges, the background and
// excluded-region lists, then the scattering factors. The first depends on the layout, the second
// on Cry, and the third on each pattern's own Nsc.
void Write_Pcr_Cycle_And_Lists(Engine_Job& job, Pcr_Writer_Context& out) {
    const Engine_State& st = job.state;
    const Run_Control& run = st.r.run;
    const auto& pc = st.r.pattern;
    const int npatt = st.kept.header.NPATT;
    auto I = [](long long v) { return Int_Value(v); };
    auto R = [](float v) { return Real_Value(v); };
    const std::initializer_list<core::Fmt_Value> cycle = {I(run.NCY),  R(run.Eps),  R(run.R_at),
                                                          R(run.R_an), R(run.R_pr), R(run.R_gl)};
    // Starts with the six cycle values. The single layout appends the range values so that
    // everything lands on one line, while the multi-pattern layout writes the six alone and gives
    // the ranges their own lines.
    std::vector<core::Fmt_Value> values(cycle);

    // The cycle line and the ranges.
    if (out.single_layout) {
        const Pattern_Control& p = pc[0];
        const std::initializer_list<core::Fmt_Value> range3 = {R(p.Thmin), R(p.Step), R(p.Thmax)};
        // The cycle line itself is written inside the cases, so a Uni with no case here gets
        // neither a heading nor a cycle line.
        switch (p.Uni) {
        case 0:
            out.write("(A,A)", {Text_Value(Cycle_Header), Text_Value("     Thmin       Step       Thmax    PSD    Sent0")});
            values.insert(values.end(), range3);
            values.push_back(R(p.PSD));
            values.push_back(R(p.Sent0));
            // Eleven values go out: the six cycle values, the three of the range, then PSD and
            // Sent0, which only Uni 0 adds.
            out.write("(I3,1X,5(F5.2,1X),f11.4,f11.6,f11.4,2F8.3)", values);
            break;
        case 1:
            out.write("(A,A)", {Text_Value(Cycle_Header), Text_Value("    TOF-min      <Step>       TOF-max ")});
            values.insert(values.end(), range3);
            out.write("(I3,1X,5(F5.2,1X),3f12.4)", values);
            break;
        case 2:
            out.write("(A,A)", {Text_Value(Cycle_Header), Text_Value("      Emin       <Step>       Emax    ")});
            values.insert(values.end(), range3);
            out.write("(I3,1X,5(F5.2,1X),f11.4,f11.6,f11.4)", values);
            break;
        case 10:
            out.text(Cycle_Header);
            // Only the six cycle values are passed for Uni 10. The limits Thmin and Thmax of such
            // a pattern go into the information line of Write_Pcr_Laue_Block.
            out.write("(I3,1X,5(F5.2,1X),3f12.4)", values);
            break;
        default: break;
        }
    } else {
        out.text(Cycle_Header);
        out.write("(I3,1X,5(F5.2,1X))", values);
        for (int i = 0; i < npatt; ++i) {
            const Pattern_Control& p = pc[at(i)];
            // Patterns with a non-zero Int get no range line, nor do those whose Uni is not 0, 1
            // or 2. The pattern number in the heading therefore need not run without gaps.
            if (p.Int != 0) continue;
            if (p.Uni == 0) {
                out.write("(A,I2)",
                          {Text_Value("!     Thmin       Step       Thmax    PSD    Sent0  -> Patt#:"), I(i + 1)});
                out.write("(F11.4,F11.6,F11.4,2F8.3)", {R(p.Thmin), R(p.Step), R(p.Thmax), R(p.PSD), R(p.Sent0)});
            } else if (p.Uni == 1) {
                out.write("(A,I2)", {Text_Value("!    TOF-min      <Step>       TOF-max  -> Patt#:"), I(i + 1)});
                out.write("(3F12.4)", {R(p.Thmin), R(p.Step), R(p.Thmax)});
            } else if (p.Uni == 2) {
                out.write("(A,I2)", {Text_Value("!      Emin      <Step>       Emax    -> Patt#:"), I(i + 1)});
                out.write("(F11.4,F11.6,F11.4,2F8.3)", {R(p.Thmin), R(p.Step), R(p.Thmax)});
            }
        }
    }
    out.text("!");

    // Background points and excluded regions.
    if (run.Cry == 0) {
        for (int i = 0; i < npatt; ++i) {
            const Pattern_Control& p = pc[at(i)];
            const auto& g = st.r.pattern_params[at(i)];
            // Point k is global parameter 13 + k; the positions and slots
            // bound the count.
            const int points = std::min({std::abs(p.Nba), N_BACKGROUND_POSITIONS, NGL - 13});
            // The sign of Nba decides whether codes are written and its size gives the number of
            // points: -8 gives eight lines without codes, 8 gives eight lines with codes. Values
            // from -5 to 1 write no list at all.
            if (p.Nba <= -6) {
                out.write("(A,I3)", {Text_Value("!2Theta/TOF/E(Kev)   Background  for Pattern#"), I(i + 1)});
                for (int k = 1; k <= points; ++k)
                    out.write("(2(1X,F14.4))", {R(p.Bkg_Position[at(k - 1)]), R(g.Glb_Value[at(12 + k)])});
                out.text("! ");
            }
            if (p.Nba >= 2) {
                out.write("(A,I3)", {Text_Value("!2Theta/TOF/E(Kev)   Background  for Pattern#"), I(i + 1)});
                // Point 1 is slot 14 at index 13. With points held to NGL - 13, the last index
                // reached is NGL - 1, so both the value and the code stay inside their arrays.
                for (int k = 1; k <= points; ++k)
                    out.write("(2(1X,F14.4),F14.2)",
                              {R(p.Bkg_Position[at(k - 1)]), R(g.Glb_Value[at(12 + k)]), R(g.Glb_Code[at(12 + k)])});
                out.text("! ");
            }
            if (p.Nex >= 1) {
                out.write("(A,I3)", {Text_Value("! Excluded regions (LowT  HighT) for Pattern#"), I(i + 1)});
                // Nex is cut to IEXCL, the bound used for the low and high arrays, so a larger
                // count in the job cannot read past it.
                for (int r = 0; r < std::min(p.Nex, IEXCL); ++r)
                    out.write("(2F12.2)", {R(p.Excl_Low[at(r)]), R(p.Excl_High[at(r)])});
                out.text("! ");
            }
        }
    }

    // Additional scattering factors.
    for (int i = 0; i < npatt; ++i) {
        const Pattern_Control& p = pc[at(i)];
        // This section does not look at Cry or Int, so patterns that were passed over above can
        // still have scattering factors here.
        if (p.Nsc == 0) continue;
        out.write("(A,I3)", {Text_Value("! Additional scattering factors for Pattern#"), I(i + 1)});
        // These two flags serve opposite branches: coefficient_job decides whether a kind 0 entry
        // has a coefficient line when Nsc is positive, and neutron_job decides whether a kind 0
        // entry has an end line when Nsc is negative.
        const bool neutron_job = p.Job == 1 || p.Job == -1 || p.Job == 3 || p.Job == -3;
        const bool coefficient_job = p.Job == 0 || p.Job == 2 || std::abs(p.Job) == 4;
        // The size of Nsc is the number of entries, limited by N_SPE; its sign selects
        // coefficients or tables further down.
        for (int e = 0; e < std::min(std::abs(p.Nsc), N_SPE); ++e) {
            // The symbol is cut or padded to exactly four characters, because the A field takes
            // the text at its own length and the numbers after it must keep their columns: "FE"
            // becomes "FE" and two blanks.
            std::string symbol = p.Sfac_Name[at(e)].substr(0, 4);
            symbol.resize(4, ' ');
            const int kind = p.Sfac_Type[at(e)];
            out.write("(A,1X,F10.5,1X,F10.5,I4)",
                      {Text_Value(symbol), R(p.Sfac_Value1[at(e)]), R(p.Sfac_Value2[at(e)]), I(kind)});
            // An entry of kind 2 takes its coefficients from the tables: the
            // reader reads nothing after its line, so nothing is written.
            if (kind == 2) continue;
            if (p.Nsc > 0) {
                // Any kind left here other than 0 gets its nine coefficients whatever the Job is.
                // Kind 0 gets them only for Job 0, 2, 4 or -4, so with Job 1 the entry ends after
                // its first line.
                if (kind != 0 || coefficient_job) {
                    std::vector<core::Fmt_Value> c;
                    // The nine coefficients lie in the same column of Sfac_Table_Y that the table
                    // branch uses for its points, so an entry is either a set of coefficients or a
                    // table, as the sign of Nsc tells.
                    for (int j = 0; j < 9; ++j) c.push_back(R(p.Sfac_Table_Y[at(j)][at(e)]));
                    out.write("(8(F12.5,1X),F12.5)", c);
                }
            } else {
                // The reader ends a table after 59 points without reading an
                // end line: a full table is written without one, or the
                // rewritten file would not read back.
                const int count = std::clamp(p.Sfac_Point_Count[at(e)], 0, Max_Table_Points);
                for (int j = 0; j < count; ++j)
                    out.write("(F8.3,1X,F12.5)", {R(p.Sfac_Table_X[at(j)][at(e)]), R(p.Sfac_Table_Y[at(j)][at(e)])});
                // With 40 points the file gets 40 lines and this end line; with 59 or more held it
                // gets 59 lines and no end line. A kind 0 entry of a neutron job gets none in
                // either case.
                if (!(kind == 0 && neutron_job) && count < Max_Table_Points) out.text("  -100.0");
            }
        }
    }
}

}  // namespace kestrel::engine
