// SPDX-License-Identifier: GPL-3.0-or-later
// The whole control file: the global part, the parameter part with every
// phase's block, the symmetry constraints on the codes and the closing plot
// request, in the order of the file.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/constraints/symmetry_constraints.hpp"
#include "pcr_lines.hpp"

namespace kestrel::engine {
namespace {

bool reading_failed() { return core::line_reader_state().Status != 0; }

// The line ends of the control file open on unit 1, checked before it is
// read: the line reader splits lines at line feeds (a carriage return
// before one is dropped), so a file whose lines end in carriage returns
// alone would read as one line; and a file that ends inside a line that
// holds values (no end of line after it) may have been cut inside a
// number. Both are refused, naming the file and, for a cut one, its last
// line; an unended last line that is blank or a comment is read. False
// with status 100 and the message lines.
bool line_ends_readable() {
    const std::string name = pcr_lines::trimmed(core::unit_file_name(Pcr_Unit));
    std::ifstream in(name, std::ios::binary);
    if (name.empty() || !in) return true;  // not a file on disk: the reader reports what it meets
    long long feeds = 0, lone_returns = 0;
    std::string last_line;
    char previous = '\0';
    std::array<char, 65536> buffer;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            const char c = buffer[static_cast<std::size_t>(i)];
            if (previous == '\r' && c != '\n') ++lone_returns;
            if (c == '\n') {
                ++feeds;
                last_line.clear();
            } else if (last_line.size() < 512) {
                last_line += c;
            }
            previous = c;
        }
    }
    if (previous == '\r') ++lone_returns;
    if (lone_returns > 0 && feeds == 0) {
        pcr_lines::Pcr_Lines::fail({" => The line ends of the control file are carriage returns only (CR): its lines cannot be told apart",
                                    "    Save it with LF or CR LF line ends: " + name});
        return false;
    }
    const std::string_view rest = core::trim(last_line);
    if (previous != '\n' && !rest.empty() && rest.front() != '!') {
        const int line = static_cast<int>(std::min<long long>(feeds + 1, 2000000000));
        pcr_lines::Pcr_Lines::fail({" => The control file ends inside its line " + std::to_string(line) +
                                        " (no end of line after it): the file may be cut, the line is not read",
                                    "    File: " + name, pcr_lines::at_line(line)});
        return false;
    }
    return true;
}

}  // namespace

void Read_Pcr_Phases(Engine_Job& job) {
    Resettable& r = job.state.r;
    for (auto& row : r.phase_pattern)
        for (Phase_Pattern& pp : row) pp.Phase_Pattern_Table = 0;
    r.run.Restraints_Present = false;
    r.run.Integrated_Phase_Met = false;
    for (int k = 1; k <= r.run.Nph; ++k) {
        int nat = 0;
        Read_Pcr_Phase_Commands(job, k, nat);
        if (reading_failed()) return;
        const Phase_Control& pc = r.phase[k - 1];
        const int jbt = std::abs(pc.Jbt);
        // Phases whose intensities come from a file, and profile-matching
        // phases without atoms, have no atom block.
        if (!(jbt == 3 || (jbt == 2 && pc.Nat == 0))) {
            Read_Pcr_Atoms(job, k, nat);
            if (reading_failed()) return;
        }
        Read_Pcr_Phase_Profile(job, k);
        if (reading_failed()) return;
        Read_Pcr_Soft_Constraints(job, k);
        if (reading_failed()) return;
    }
}

void Read_Pcr_Parameters(Engine_Job& job) {
    Read_Pcr_Pattern_Parameters(job);
    if (reading_failed()) return;
    Read_Pcr_Phases(job);
    if (reading_failed()) return;
    Read_Pcr_Limits_And_Settings(job);
}

void Read_Pcr_File(Engine_Job& job, std::optional<int> live_plot_request) {
    engine_session().Control_Field_Lines.clear();
    if (!line_ends_readable()) return;
    Read_Pcr_Global_Part(job, live_plot_request);
    if (reading_failed() || engine_session().error.Engine_Error_Flag) return;
    Read_Pcr_Parameters(job);
    if (reading_failed()) return;
    // The codes are made to obey symmetry and the phases' constraint
    // commands only once every block was read without error.
    if (!Symmetry_Constraints_Phase(job, false)) return;
    Read_Pcr_Plot_Request(job);
}

}  // namespace kestrel::engine
