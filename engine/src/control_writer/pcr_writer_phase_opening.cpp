// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the opening lines of a phase: separators,
// the R_Bragg comment of each pattern, the phase name and its commands block,
// whose MAGDOM lines are rewritten with the refined domain populations. The
// coordinate multipliers of the atom lines are set here.
#include <cmath>

#include "kestrel/core/text_utils.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/services/session.hpp"
#include "pcr_writer_phase.hpp"

namespace kestrel::engine {

using namespace pcr_writer;

namespace {

// A "FILE_HKL [pattern] name" command of a phase whose intensities come from
// a file, with the name the job holds for that pattern's file as the writer
// names it (from the control file's folder); any other line as it is.
std::string file_hkl_line(const Engine_State& st, int phase, const std::string& line) {
    const Phase_Control& pc = st.r.phase[at(phase - 1)];
    if (std::abs(pc.Jbt) != 3) return line;
    const std::string t(core::trim(line));
    if (core::Upper_Case(t).compare(0, 8, "FILE_HKL") != 0) return line;
    int p = 1;
    if (t.size() <= 8 || !pcr_lines::list_read(std::string_view(t).substr(8), {&p})) p = 1;
    if (p < 1 || p > st.kept.header.NPATT) return line;
    const std::size_t b = t.find_last_of(' ');
    if (b == std::string::npos) return line;
    const std::string name = Name_To_Write(st.r.phase_pattern[at(p - 1)][at(phase - 1)].Hkl_File,
                                           engine_session().files.Control_Code);
    if (name.empty() || name == t.substr(b + 1)) return line;
    return line.substr(0, line.find_last_of(' ') + 1) + name;
}

}  // namespace

void Write_Pcr_Phase_Opening(Engine_Job& job, Pcr_Writer_Context& out, int phase) {
    Engine_State& st = job.state;
    Phase_Control& pc = st.r.phase[at(phase - 1)];
    const Run_Header& h = st.kept.header;
    const std::string rule = "!" + std::string(79, '-');
    out.text(rule);
    for (int n = 1; n <= h.NPATT; ++n) {
        const Phase_Pattern& q = st.r.phase_pattern[at(n - 1)][at(phase - 1)];
        if (h.Pattern_Flag[at(n - 1)] == 0 || q.Contribution == 0) continue;
        out.write("(A,I3,A,I3,A,F8.2)", {T("!  Data for PHASE number: "), I(phase),
                                         T("  ==> Current R_Bragg for Pattern#"), I(n), T(": "), R(q.R_Bragg)});
    }
    out.text(rule);
    // The multipliers of the atom lines: the layer axis, when its
    // coordinates are held as fractions, is written back in angstroms.
    out.coordinate_multiplier = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    if (pc.Layer_Axis >= 1 && pc.Layer_Axis <= 3 && pc.Layer_Fractions != 0)
        out.coordinate_multiplier[at(pc.Layer_Axis - 1)] =
            st.kept.structure[at(phase - 1)].Cell.Lengths[at(pc.Layer_Axis - 1)];
    out.text(trimmed(pc.Phase_Name));
    out.text("!");
    if (pc.Command_Count <= 0 || pc.Command_Lines.empty()) return;

    // The domain populations of the phase's MAGDOM lines.
    const int d = st.kept.phase[at(phase - 1)].Domain_Record_Index;
    Magnetic_Domain_Record* rec = nullptr;
    if (d >= 1 && d <= static_cast<int>(st.kept.domain_records.size())) rec = &st.kept.domain_records[at(d - 1)];
    if (rec && !rec->Domain.empty()) {
        auto& last = rec->Domain.back();
        (rec->Chirality_Domains ? last[1] : last[0]).Code = 0.0f;  // the last population is fixed
    }
    int m = 0;
    out.text("COMMANDS");
    for (std::string& line : pc.Command_Lines) {
        if (rec && core::Upper_Case(line).find("MAGDOM") != std::string::npos) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && m < static_cast<int>(rec->Domain.size())) {
                const auto& dp = rec->Domain[at(m++)];
                const std::string_view tail = rec->Twin_Domains ? "TWIN" : "    ";
                std::vector<std::string> r;
                const std::vector<core::Fmt_Value> values =
                    rec->Chirality_Domains
                        ? std::vector<core::Fmt_Value>{R(dp[0].Value), R(dp[1].Value), R(dp[0].Code), R(dp[1].Code), T(tail)}
                        : std::vector<core::Fmt_Value>{R(dp[0].Value), R(dp[0].Code), T(tail)};
                core::format_write(core::Format(rec->Chirality_Domains ? "(2F10.5,2F8.2,4X,A)" : "(F10.5,F8.2,4X,A)"),
                                   values, r);
                line = line.substr(0, colon + 1) + (r.empty() ? std::string() : r[0]);
            }
        }
        out.text(file_hkl_line(st, phase, trimmed(line)));
    }
    out.text("END COMMANDS");
}

}  // namespace kestrel::engine
