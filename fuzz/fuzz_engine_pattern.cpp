// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the engine's observed-pattern reader. Input: a first line
// of up to seven integers (Ins, Ste, number of patterns 1..3 reading the same
// file one after the other, MaxPOINT 1..4096, a resolution-file lower limit,
// the extension 0 .dat, 1 .csv, 2 .jcp, 3 .udf, 4 .xrdml, and a negative
// Job for time of flight), then the data file (at most 64 KiB). Invariant: a failed read
// leaves a stop text and the pattern as it was; a successful one 1..MaxPOINT
// points.
#include "harness.hpp"

#include <cstdio>
#include <string>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/patterns/pattern_data.hpp"
#include "kestrel/engine/services/session.hpp"

namespace {

namespace en = kestrel::engine;
namespace core = kestrel::core;
namespace fuzz = kestrel::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string head(fuzz::take_line(text));
    int w[7]{0, 0, 1, 200, 0, 0, 2};
    if (std::sscanf(head.c_str(), "%d %d %d %d %d %d %d", &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6]) < 1)
        return 0;
    static const char* const extensions[] = {".dat", ".csv", ".jcp", ".udf", ".xrdml"};
    const std::string ext = extensions[(w[5] % 5 + 5) % 5];
    const std::string dir = fuzz::private_directory("engine_pattern");
    if (!fuzz::write_file(dir + "/obs" + ext, text)) return 0;
    en::engine_session() = en::Engine_Session{};
    en::engine_session().hooks.message_sink = [](std::string_view) {};
    const int patterns = 1 + (w[2] < 0 ? -w[2] : w[2]) % 3;
    // One job for the process (its state records are large to make); the
    // arrays are made again when MaxPOINT or the pattern count changes, the
    // reader's records start afresh for every input.
    static std::unique_ptr<en::Engine_Job> job;
    const int max_points = 1 + (w[3] < 0 ? -w[3] : w[3]) % 4096;
    if (!job) job = std::make_unique<en::Engine_Job>();
    if (!job->Arrays_Allocated || job->dims.MaxPOINT != max_points || job->Pattern_Count() != patterns) {
        en::Deallocate_Dynamic_Arrays(*job);
        job->dims = {max_points, 5, 3, 4};
        job->state.kept.header.NPATT = patterns;
        en::Allocate_Dynamic_Arrays(*job);
    }
    job->pattern_reader = {};
    for (int p = 0; p < 3; ++p) job->state.r.pattern[static_cast<std::size_t>(p)] = en::Pattern_Control{};
    job->state.r.run.Rpa = 0;
    for (int p = 0; p < patterns; ++p) {
        en::engine_session().files.Data_Codes[static_cast<std::size_t>(p)] = dir + "/obs";
        en::engine_session().files.Data_Extensions[static_cast<std::size_t>(p)] = ext;
        en::Pattern_Control& pc = job->state.r.pattern[static_cast<std::size_t>(p)];
        pc.Ins = w[0];
        pc.Ste = w[1] % 50;
        pc.Range_Min = static_cast<float>(w[4]);
        pc.Job = w[6];
    }
    core::close_all_units();
    for (int p = 1; p <= patterns; ++p) {
        en::Pattern_Read_Failure f;
        en::Pattern_Control& pc = job->state.r.pattern[static_cast<std::size_t>(p - 1)];
        pc.NPTS = -12345;
        if (!en::Read_Pattern_Data_Checked(*job, p, f)) {
            if (f.stop_text.empty()) fuzz::invariant_violated("engine_pattern", "a failure without a stop text");
            if (pc.NPTS != -12345) fuzz::invariant_violated("engine_pattern", "a failed read changed NPTS");
            break;
        }
        if (pc.NPTS < 1 || pc.NPTS > job->dims.MaxPOINT)
            fuzz::invariant_violated("engine_pattern", "a point count outside 1..MaxPOINT");
    }
    core::close_all_units();
    return 0;
}
