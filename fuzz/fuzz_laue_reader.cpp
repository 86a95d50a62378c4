// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the raw intensity files of a Laue pattern. Input: a first
// line of four integers (the propagation-vector switch, the multiphase
// switch, Iwg, the phases 1..2), then the file (at most 64 KiB), read by
// Read_Laue_Intensities for every phase of a cubic job. A fatal stop ends the
// input (the program-end hook throws). Invariants: the counts stay within
// the pattern's slots, every kept slot decodes to its phase and carries it
// in Code_ph, and the statistics are numbers.
#include "harness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/intensities/laue.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/job/state.hpp"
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
    int w[4]{0, 0, 0, 1};
    if (std::sscanf(head.c_str(), "%d %d %d %d", &w[0], &w[1], &w[2], &w[3]) < 1) return 0;
    const std::string dir = fuzz::private_directory("laue_reader");
    if (!fuzz::write_file(dir + "/obs.int", text)) return 0;
    en::engine_session() = en::Engine_Session{};
    en::engine_session().hooks.message_sink = [](std::string_view) {};
    en::engine_session().hooks.program_end = [](int) { throw Stopped{}; };
    static std::unique_ptr<en::Engine_Job> job;
    if (!job) {
        job = std::make_unique<en::Engine_Job>();
        job->dims = {16, 32, 3, 4};
        job->state.kept.header.NPATT = 1;
        en::Allocate_Dynamic_Arrays(*job);
        for (int p = 0; p < 2; ++p) {
            auto& s = job->state.kept.structure[static_cast<std::size_t>(p)];
            kestrel::symmetry::Set_SpaceGroup(p == 0 ? "I m -3 m" : "P 21 3", s.Group);
            kestrel::crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, s.Cell);
        }
    }
    auto& st = job->state;
    st.r.laue = en::Laue_Records{};
    st.r.reflections.Phase_Reflection_Count[0].fill(0);
    const int phases = w[3] >= 2 ? 2 : 1;
    st.r.run.Nph = phases;
    auto& pc = st.r.pattern[0];
    pc = en::Pattern_Control{};
    pc.Uni = 10;
    pc.Iwg = (w[2] < 0 ? -w[2] : w[2]) % 3;
    pc.Multiphase = w[1] != 0 ? 1 : 0;
    auto& k = st.kept.pattern[0];
    k.Laue_Sets = 1;
    k.Intensity_Files = {dir + "/obs.int"};
    k.Lambda_min = 0.5f;
    k.Lambda_max = 3.0f;
    for (int p = 0; p < phases; ++p) {
        auto& pp = st.r.phase_pattern[0][static_cast<std::size_t>(p)];
        pp = en::Phase_Pattern{};
        pp.Irf = 4;
        pp.Contribution = 1;
        pp.Rmub = 2.0f;
        auto& ph = st.r.phase[static_cast<std::size_t>(p)];
        ph = en::Phase_Control{};
        ph.Nvk = w[0] != 0 ? 1 : 0;
    }
    core::close_all_units();
    core::unit_open(en::Listing_Unit, dir + "/job.out", core::Open_Status::Replace, core::Open_Action::Write);
    try {
        for (int p = 1; p <= phases; ++p) en::Read_Laue_Intensities(*job, 1, p);
    } catch (const Stopped&) {
    }
    int below = 0;
    for (int p = 1; p <= phases; ++p) {
        const int n = st.r.reflections.Phase_Reflection_Count[0][static_cast<std::size_t>(p - 1)];
        if (n < 0 || below + n > job->dims.MaxREFLX)
            fuzz::invariant_violated("laue_reader", "a phase count beyond the pattern's slots");
        for (int i = 0; i < n; ++i) {
            const int slot = job->dims.MaxREFLX - 1 - below - i;
            if (en::Decode_Reflection_Code(en::Reflection_At(job->arrays.IREFS, slot, 0)).phase != p ||
                en::Reflection_At(job->arrays.Code_ph, slot, 0) != p)
                fuzz::invariant_violated("laue_reader", "a kept slot that does not carry its phase");
        }
        below += n;
        const auto& s = st.r.intensities.Data[0][static_cast<std::size_t>(p - 1)].Sums;
        if (std::isnan(s.Mean_Variance) || std::isnan(s.SumF) || std::isnan(s.SumF2w))
            fuzz::invariant_violated("laue_reader", "statistics that are not numbers");
    }
    core::close_all_units();
    return 0;
}
