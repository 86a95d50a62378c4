// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the reflection file of a phase. Input: a first line of four
// integers (Irf 1..3, Sol, the number of propagation vectors 0..2 and the
// flag Jbt 1 instead of 0), then the file (at most 64 KiB), read by
// Read_Reflections_File for a cubic phase in a 2theta pattern. A fatal stop
// ends the input (the program-end hook throws). Invariants: the phase's
// count stays within the pattern's arrays and every stored code decodes to
// the phase and to indices within -128..127.
#include "harness.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/run_setup.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace {

namespace en = kestrel::engine;
namespace core = kestrel::core;
namespace fuzz = kestrel::fuzz;

struct Stopped {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string head(fuzz::take_line(text));
    int w[4]{1, 0, 0, 0};
    if (std::sscanf(head.c_str(), "%d %d %d %d", &w[0], &w[1], &w[2], &w[3]) < 1) return 0;
    const std::string dir = fuzz::private_directory("reflection_file");
    if (!fuzz::write_file(dir + "/ph.hkl", text)) return 0;
    en::engine_session() = en::Engine_Session{};
    en::engine_session().hooks.message_sink = [](std::string_view) {};
    en::engine_session().hooks.program_end = [](int) { throw Stopped{}; };
    static std::unique_ptr<en::Engine_Job> job;
    if (!job) {
        job = std::make_unique<en::Engine_Job>();
        job->dims = {10, 64, 3, 4};
        job->state.kept.header.NPATT = 1;
        en::Allocate_Dynamic_Arrays(*job);
        auto& s = job->state.kept.structure[0];
        kestrel::symmetry::Set_SpaceGroup("P m -3 m", s.Group);
        kestrel::crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, s.Cell);
    }
    auto& st = job->state;
    st.r.reflections.Phase_Reflection_Count[0].fill(0);
    auto& pc = st.r.pattern[0];
    pc = en::Pattern_Control{};
    pc.Uni = 0;
    pc.Lambda1 = 1.5406f;
    pc.Lambda2 = 0.0f;
    pc.Thmin = 5.0f;
    pc.Thmax = 120.0f;
    auto& pp = st.r.phase_pattern[0][0];
    pp = en::Phase_Pattern{};
    pp.Irf = 1 + (w[0] < 0 ? -w[0] : w[0]) % 3;
    pp.Npr = en::Npr_PVoigt;
    pp.Hkl_File = dir + "/ph.hkl";
    auto& ph = st.r.phase[0];
    ph = en::Phase_Control{};
    ph.Sol = w[1] == 1 ? 1 : 0;
    ph.Jbt = w[3] != 0 ? 1 : 0;
    ph.Nvk = (w[2] < 0 ? -w[2] : w[2]) % 3;
    st.r.vectors[0].Value.assign(static_cast<std::size_t>(ph.Nvk), {0.5f, 0.0f, 0.0f});
    st.r.phase_params[0].ref().Par_Value[0].fill(0.0f);
    st.r.phase_params[0].ref().Par_Value[0][en::phase_slot::Scale - 1] = 1.0f;
    core::close_all_units();
    core::unit_open(en::Listing_Unit, dir + "/job.out", core::Open_Status::Replace, core::Open_Action::Write);
    try {
        en::Read_Reflections_File(*job, 1, 1);
    } catch (const Stopped&) {
    }
    const int count = st.r.reflections.Phase_Reflection_Count[0][0];
    if (count < 0 || count > job->dims.MaxREFLX)
        fuzz::invariant_violated("reflection_file", "a phase count beyond the pattern's arrays");
    for (int i = 0; i < count && i < job->dims.MaxREFLX; ++i) {
        const en::Reflection_Code c = en::Decode_Reflection_Code(en::Reflection_At(job->arrays.IREFS, i, 0));
        if (c.phase != 1 || c.h < -128 || c.h > 127 || c.k < -128 || c.k > 127 || c.l < -128 || c.l > 127)
            fuzz::invariant_violated("reflection_file", "a stored code that does not decode to its reflection");
    }
    core::close_all_units();
    return 0;
}
