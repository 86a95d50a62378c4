// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the control file's atom blocks and soft constraints. Input:
// a first line of eight integers (Jbt selector, Nat, phase 1..3, Jdi, Nvk,
// Dis, Ang, Mom), then the lines of the block (at most 64 KiB), read on the
// control file's unit by Read_Pcr_Atoms and, when that succeeds,
// Read_Pcr_Soft_Constraints. The readers must return with a status and,
// for an error, at least one message line; no count may leave its table.
#include "harness.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"

namespace {

namespace en = kestrel::engine;
namespace core = kestrel::core;
namespace fuzz = kestrel::fuzz;

constexpr std::array<int, 14> Jbt_Values{0, 2, -2, 6, -6, 1, -1, 5, 4, -4, 10, -10, 15, -15};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string head(fuzz::take_line(text));
    int w[8]{};
    if (std::sscanf(head.c_str(), "%d %d %d %d %d %d %d %d", &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6],
                    &w[7]) < 1)
        return 0;
    const std::string path = fuzz::private_directory("pcr_atoms") + "/atoms.pcr";
    if (!fuzz::write_file(path, text)) return 0;
    en::engine_session() = en::Engine_Session{};
    en::engine_session().hooks.message_sink = [](std::string_view) {};
    auto job = std::make_unique<en::Engine_Job>();
    const int phase = 1 + (w[2] < 0 ? -w[2] : w[2]) % 3;
    for (int p = 0; p < phase - 1; ++p) job->state.r.phase[p].Nat = 2;
    en::Phase_Control& pc = job->state.r.phase[phase - 1];
    pc.Jbt = Jbt_Values[static_cast<std::size_t>((w[0] % 14 + 14) % 14)];
    pc.Nat = w[1] % 1000;
    pc.Jdi = w[3];
    pc.Nvk = w[4];
    pc.Dis = w[5] % 600;
    job->state.kept.phase[phase - 1].Ang = w[6] % 600;
    pc.Mom_Restraints = w[7] % 600;
    core::close_all_units();
    if (core::unit_open(en::Pcr_Unit, path, core::Open_Status::Old, core::Open_Action::Read) != 0) return 0;
    core::Init_Line_Reader();
    en::Read_Pcr_Atoms(*job, phase, pc.Nat);
    const core::Line_Reader_State& st = core::line_reader_state();
    if (st.Status == 0) en::Read_Pcr_Soft_Constraints(*job, phase);
    if (st.Status != 0 && st.Message_Count < 1 && st.Status != -1)
        fuzz::invariant_violated("pcr_atoms", "an error without a message line");
    const auto& t = job->state.r.atom_tables;
    if (t.Sash.Count > en::N_SASH || t.Magnetic_FF.Count > en::N_MAGNETIC_FF)
        fuzz::invariant_violated("pcr_atoms", "a record count beyond its table");
    core::close_all_units();
    return 0;
}
