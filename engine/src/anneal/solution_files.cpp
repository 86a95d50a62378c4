// SPDX-License-Identifier: GPL-3.0-or-later
// The solution files of a global search: for each stored solution (at most
// nine) the file code.soN holds the phase blocks of every phase of the job in
// the control file's syntax, with the atoms carrying the solution's values
// and their codewords, so that a solution can be pasted into a control file
// and refined. Each solution is put into the atoms of the searched phases
// (those whose Irf is +-4 in the pattern) while its file is formed, and the
// atoms are given back their values at the end: the model is left as the
// search left it (holding its best solution). Each file replaces an old
// one through a temporary beside it: a failure leaves the old file as it was.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "../control_writer/pcr_writer_phase.hpp"
#include "anneal_common.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/engine/anneal/anneal.hpp"
#include "kestrel/engine/anneal/solution_files.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "solution_lines.hpp"

namespace kestrel::engine {

using namespace pcr_writer;
using namespace solution_files;

namespace {

// The width of a phase name and of a command line in the file.
constexpr std::size_t Name_Width = 164;
constexpr std::size_t Command_Width = 132;

std::string fixed_width(const std::string& s, std::size_t n) {
    std::string r = s.substr(0, std::min(n, s.size()));
    r.resize(n, ' ');
    return r;
}

// The i-th MAGDOM line of a phase with the domain's current values after its
// ":" (the rest of the line blank). A line whose ":" leaves no room for the
// values within the command width is written as it stands, with a message:
// the reader would cut the values off.
std::string magdom_line(const Engine_State& st, const std::string& line, const Magnetic_Domain_Record& rec,
                        int domain, int phase) {
    const std::size_t colon = line.find(':');
    const auto& dp = rec.Domain[at(domain - 1)];
    std::vector<core::Fmt_Value> v;
    std::string f;
    if (rec.Chirality_Domains) {
        v = {R(dp[0].Value), R(dp[1].Value), R(Population_Codeword(st, dp[0])), R(Population_Codeword(st, dp[1]))};
        f = "(2F10.5,2F8.2";
    } else {
        v = {R(dp[0].Value), R(Population_Codeword(st, dp[0]))};
        f = "(F10.5,F8.2";
    }
    // The reader finds the twin mark anywhere on the line: it follows the
    // values, as the control-file writer puts it.
    if (rec.Twin_Domains) {
        v.push_back(T("TWIN"));
        f += ",4X,A";
    }
    std::vector<std::string> r;
    core::format_write(core::Format(f + ")"), v, r);
    const std::string values = r.empty() ? std::string() : r[0];
    if (colon + 1 + values.size() > Command_Width) {
        Write_Message(" => MAGDOM line of phase " + std::to_string(phase) +
                      ": no room after its ':' for the domain values; the line is written as read");
        return line;
    }
    return line.substr(0, colon + 1) + values;
}

void phase_block(Engine_Job& job, Pcr_Writer_Context& out, int pattern, int phase, float cost) {
    Engine_State& st = job.state;
    Phase_Control& pc = st.r.phase[at(phase - 1)];
    Phase_Pattern& q = st.r.phase_pattern[at(pattern - 1)][at(phase - 1)];
    out.text("!");
    out.write("(A,I3,A,F8.2)", {T("!  Data for PHASE number: "), I(phase), T("  ==> Current R_Bragg: "), R(cost)});
    if (std::abs(pc.Jbt) == 2 && q.Irf != 2) q.Irf = 2;
    out.text(fixed_width(pc.Phase_Name, Name_Width));
    out.text("!");
    const int ncommands = std::min<int>(pc.Command_Count, static_cast<int>(pc.Command_Lines.size()));
    if (ncommands > 0) {
        const Magnetic_Domain_Record* rec = anneal_detail::domain_set(job, phase);
        const int ndomains = rec ? anneal_detail::domain_count(*rec) : 0;
        int m = 0;
        out.text("COMMANDS");
        for (int i = 0; i < ncommands; ++i) {
            std::string line = pc.Command_Lines[at(i)];
            if (rec && core::Upper_Case(line).find("MAGDOM") != std::string::npos &&
                line.find(':') != std::string::npos && m < ndomains)
                line = magdom_line(st, line, *rec, ++m, phase);
            out.text(line.size() < Command_Width ? fixed_width(line, Command_Width) : line);
        }
        out.text("END COMMANDS");
    }
    // The phase lines of a one-pattern control file; Irf is written 0 (the
    // solution is a starting model for least squares).
    const bool magnetic = std::abs(pc.Jbt) == 1 || std::abs(pc.Jbt) == 5;
    const int third = magnetic ? pc.Mom_Restraints : st.kept.phase[at(phase - 1)].Ang;
    const int nvk = pc.Nvk_Sign_Marker == "Y" ? -(pc.Nvk / 2) : pc.Nvk;
    out.write("(A,A)", {T("!Nat Dis Mom Pr1 Pr2 Pr3 Jbt"), T(" Irf Isy Str Furth     ATZ   Nvk Npr More")});
    out.write("(3I4,3F4.1,5I4,F12.2,3I4)",
              {I(pc.Nat), I(pc.Dis), I(third), R(q.Profile_Values[0]), R(q.Profile_Values[1]), R(q.Profile_Values[2]),
               I(pc.Jbt), I(0), I(pc.Isy), I(pc.Str), I(pc.Furth), R(pc.ATZ), I(nvk), I(q.Npr), I(pc.More)});
    out.text("!");
    if (pc.More != 0) {
        out.write("(A,A)", {T("!Jvi Jdi Hel Sol Mom Ter  Brind"), T("   RMua    RMub    RMuc   Jtyp")});
        out.write("(6I4,4F8.4,I4)", {I(pc.Jvi), I(pc.Jdi), I(pc.Hel), I(pc.Sol), I(pc.Mom), I(pc.Ter), R(q.Brind),
                                     R(q.Rmua), R(q.Rmub), R(q.Rmuc), I(q.Jtyp)});
        out.text("!");
    }
    // The symmetry section as the control file has it (a Hall symbol, the
    // centring translations and the operator matrices read back as given).
    Write_Pcr_Phase_Symmetry_Lines(job, out, phase);
    Write_Solution_Atom_Lines(job, out, phase);
}

}  // namespace

void Write_Pcr_Phase_Block(Engine_Job& job, int pattern) {
    Engine_State& st = job.state;
    if (pattern < 1 || pattern > NPATT || pattern > static_cast<int>(st.r.phase_pattern.size())) return;
    // At most NSOL solutions are held; each held one gets its file, the
    // tenth as code.so10 (a one-digit name would leave it unwritten).
    const int last = std::clamp(st.r.anneal.Nsolu, 0, NSOL);
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    const std::string code = trimmed(engine_session().files.Control_Code);
    const auto& costs = st.r.anneal_search.Solution_Costs;
    // A phase the search passed over holds no solution: its atoms are
    // written as the model has them.
    const auto searched = [&](int p) { return std::abs(st.r.phase_pattern[at(pattern - 1)][at(p - 1)].Irf) == 4; };
    const std::vector<Atom_Entry> model_atoms = st.r.atoms;
    for (int k = last; k >= 1; --k) {
        Pcr_Writer_Context out;
        for (int p = 1; p <= nph; ++p) {
            const Phase_Atoms pa = atoms_of(st, p);
            // Solution k into the atoms only: the phase slots and the domain
            // populations keep what the model holds.
            if (searched(p)) Apply_Stored_Solution(job, 0, p, pa.first, pa.count, k, false);
            phase_block(job, out, pattern, p, costs[at(k - 1)]);
        }
        const std::string name = code + ".so" + std::to_string(k);
        core::Replacement_File file;
        bool ok = file.open(Held_Output_Name(name));
        if (ok) {
            std::string bytes;
            for (const std::string& l : out.lines) {
                bytes += l;
                bytes += '\n';
            }
            file.write(bytes);
            ok = file.commit();
        }
        if (!ok) Write_Message(" => Error writing the solution file: " + name + " (an old file is left as it was)");
    }
    st.r.atoms = model_atoms;
}

}  // namespace kestrel::engine
