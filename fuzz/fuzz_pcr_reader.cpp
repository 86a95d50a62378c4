// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the whole control-file reader: the global part, the
// pattern parameters, every phase's block (phase lines, symmetry, atoms,
// profile, soft constraints), the limits, search settings and restraints,
// the symmetry constraints on the codes and the plot request.
// Input: the bytes of a control file (at most 256 KiB), written to job.pcr
// in the process's private directory beside a small dimension file (so each
// run allocates little; the directory is named by KESTREL) and read from
// unit 1 with that directory as the working directory for the call (give
// libFuzzer an absolute -artifact_prefix). Each line that is one plain word
// (a data-file name of the multi-pattern layout) gets a small file of that
// name and the name with ".dat", so that such files read past their names.
// Invariants: a read without
// error leaves the counts within the engine's stores; a read with an error
// leaves a message.
#include "harness.hpp"

#include <cstdlib>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace core = kestrel::core;
namespace engine = kestrel::engine;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 262144);
    const std::string dir = fuzz::private_directory("pcr_reader");
    if (!fuzz::write_file(dir + "/job.pcr", text)) return 0;
    if (!fuzz::write_file(dir + "/kestrel.dim", "MaxPOINT = 50 !\nMaxREFLX = 20 !\nMaxPARAM = 30 !\nMaxOVERL = 10 !\n"))
        return 0;
    // The suite directory holds the small dimension file (the working
    // directory is the caller's and stays as it is).
    ::setenv("KESTREL", dir.c_str(), 1);
    std::vector<std::string> made;
    for (const std::string& line : fuzz::split_lines(text, 100000, 64)) {
        if (made.size() >= 160) break;
        const bool plain = !line.empty() && line.size() <= 40 &&
                           line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.") ==
                               std::string::npos &&
                           line.find("..") == std::string::npos && line[0] != '.';
        if (!plain) continue;
        for (const std::string& name : {line, line + ".dat"})
            if (line != "job.pcr" && line != "kestrel.dim" && fuzz::write_file(dir + "/" + name, "x\n"))
                made.push_back(dir + "/" + name);
    }
    const std::filesystem::path caller = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    engine::engine_session() = engine::Engine_Session{};
    engine::Engine_Session& s = engine::engine_session();
    s.System_Name = "LIN";
    s.Message_Unit = 0;
    s.hooks.message_sink = [](std::string_view) {};
    s.hooks.read_line = [](std::string&) { return false; };  // no keyboard
    s.files.Control_Code = "job";
    s.files.Data_Codes[0] = "data";
    core::close_all_units();
    if (core::unit_open(engine::Pcr_Unit, dir + "/job.pcr", core::Open_Status::Old, core::Open_Action::Read) != 0) {
        std::filesystem::current_path(caller);
        std::error_code ec;
        for (const std::string& name : made) std::filesystem::remove(name, ec);
        return 0;
    }
    auto job = std::make_unique<engine::Engine_Job>();
    const core::Line_Reader_State& st = core::line_reader_state();
    auto step_ok = [&] { return st.Status == 0 && !s.error.Engine_Error_Flag; };
    engine::Read_Pcr_File(*job);
    if (step_ok()) {
        const engine::Engine_State& e = job->state;
        if (e.kept.header.NPATT < 1 || e.kept.header.NPATT > engine::NPATT)
            fuzz::invariant_violated("pcr_reader", "a number of patterns outside the stores");
        if (e.r.run.Nph < 1 || e.r.run.Nph > engine::NPHT)
            fuzz::invariant_violated("pcr_reader", "a number of phases outside the stores");
        for (int i = 0; i < e.kept.header.NPATT; ++i) {
            const engine::Pattern_Control& p = e.r.pattern[i];
            if (p.Nba < 0 || p.Nba > engine::IBACP || p.Nex < 0 || p.Nex > engine::IEXCL || p.Nsc_Count > engine::N_SPE)
                fuzz::invariant_violated("pcr_reader", "a list count outside the stores");
        }
        if (e.r.run.Pattern_To_Plot < 1 || e.r.run.Pattern_To_Plot > engine::NPATT)
            fuzz::invariant_violated("pcr_reader", "a pattern to plot outside the stores");
        int atoms = 0;
        for (int k = 0; k < e.r.run.Nph; ++k) {
            const engine::Phase_Control& pc = e.r.phase[k];
            atoms += pc.Nat;
            if (pc.Nvk < 0 || pc.Nvk > engine::N_EQ || static_cast<int>(e.r.vectors[k].Value.size()) > engine::N_EQ)
                fuzz::invariant_violated("pcr_reader", "propagation vectors outside the stores");
        }
        if (atoms < 0 || atoms > engine::NATS) fuzz::invariant_violated("pcr_reader", "atoms outside the atom table");
    } else if (st.Status != -1 && st.Message_Count == 0 && !s.error.Engine_Error_Flag) {
        fuzz::invariant_violated("pcr_reader", "an error without a message");
    }
    core::close_all_units();
    std::filesystem::current_path(caller);
    std::error_code ec;
    for (const std::string& name : made) std::filesystem::remove(name, ec);
    return 0;
}
