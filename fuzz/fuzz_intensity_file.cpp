// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the integrated-intensity file of a phase. Input: a first
// line of four integers (Jtyp selector 0..3 for -1, 0, 1, 4; the number of
// propagation vectors 0..2; the x-Lambda/2 switch; Iwg), then the file (at
// most 64 KiB), read by Read_Intensity_File for a cubic phase. A fatal stop
// ends the input (the program-end hook throws). Invariants: the phase's
// count stays within the pattern's slots, every kept slot decodes to the
// phase and the mean variance is a number.
#include "harness.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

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
    const std::string dir = fuzz::private_directory("intensity_file");
    if (!fuzz::write_file(dir + "/obs.int", text)) return 0;
    en::engine_session() = en::Engine_Session{};
    en::engine_session().hooks.message_sink = [](std::string_view) {};
    en::engine_session().hooks.program_end = [](int) { throw Stopped{}; };
    en::engine_session().files.Control_Code = dir + "/job";
    en::engine_session().files.Data_Codes[0] = dir + "/obs";
    static std::unique_ptr<en::Engine_Job> job;
    if (!job) {
        job = std::make_unique<en::Engine_Job>();
        job->dims = {16, 32, 3, 4};
        job->state.kept.header.NPATT = 1;
        en::Allocate_Dynamic_Arrays(*job);
        auto& s = job->state.kept.structure[0];
        kestrel::symmetry::Set_SpaceGroup("I m -3 m", s.Group);
        kestrel::crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, s.Cell);
    }
    auto& st = job->state;
    {
        en::Intensity_File_Records fresh;
        std::swap(st.r.intensity, fresh);
    }
    st.r.reflections.Phase_Reflection_Count[0].fill(0);
    auto& pc = st.r.pattern[0];
    pc = en::Pattern_Control{};
    pc.Iwg = (w[3] < 0 ? -w[3] : w[3]) % 3;
    auto& pp = st.r.phase_pattern[0][0];
    pp = en::Phase_Pattern{};
    pp.Irf = 4;
    static const int jtyp[4] = {-1, 0, 1, 4};
    pp.Jtyp = jtyp[(w[0] < 0 ? -w[0] : w[0]) % 4];
    auto& ph = st.r.phase[0];
    ph = en::Phase_Control{};
    ph.Nvk = (w[1] < 0 ? -w[1] : w[1]) % 3;
    st.r.vectors[0].Value.assign(static_cast<std::size_t>(ph.Nvk), {0.5f, 0.0f, 0.0f});
    st.r.phase_params[0].ref().Par_Value[0].fill(0.0f);
    st.r.phase_params[0].ref().Par_Value[0][en::phase_slot::Asy2 - 1] = w[2] != 0 ? 0.5f : 0.0f;
    core::close_all_units();
    core::unit_open(en::Listing_Unit, dir + "/job.out", core::Open_Status::Replace, core::Open_Action::Write);
    try {
        en::Read_Intensity_File(*job, 1, 1);
    } catch (const Stopped&) {
    }
    const auto& d = st.r.intensity.Phase[0][0];
    if (d.Nref_Read < 0 || d.Nref_Read > job->dims.MaxREFLX)
        fuzz::invariant_violated("intensity_file", "a phase count beyond the pattern's slots");
    if (std::isnan(d.MeanVariance)) fuzz::invariant_violated("intensity_file", "a mean variance that is not a number");
    for (int i = 0; i < d.Nref_Read; ++i) {
        const int slot = job->dims.MaxREFLX - 1 - i;
        if (en::Decode_Reflection_Code(en::Reflection_At(job->arrays.IREFS, slot, 0)).phase != 1)
            fuzz::invariant_violated("intensity_file", "a kept slot that does not decode to the phase");
    }
    core::close_all_units();
    return 0;
}
