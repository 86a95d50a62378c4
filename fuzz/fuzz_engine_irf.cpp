// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the refinement engine's instrumental resolution file. Input:
// a first line of up to four integers (Res selector, Uni 0..2, Job, Npr),
// then the file (at most 64 KiB), read for pattern 1 of two patterns that
// name the same file, then for pattern 2 from where pattern 1 stopped, and
// the listing block written for each. The reader must end with a message or
// a clean read; no table count may leave 0..400; a fatal stop (an unreadable
// lookup table) is allowed and caught.
#include "harness.hpp"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/patterns/resolution.hpp"
#include "kestrel/engine/services/session.hpp"

namespace {

namespace en = kestrel::engine;
namespace core = kestrel::core;
namespace fuzz = kestrel::fuzz;

constexpr std::array<int, 9> Res_Values{1, 2, 3, -1, 4, 8, 5, 6, 7};

struct Stopped {};

void check(const en::Engine_Job& job, int k) {
    const en::Irf_Pattern_Data& d = job.state.r.irf.pattern[static_cast<std::size_t>(k - 1)];
    const int n = d.Irf_Table.get().Count;
    if (n < 0 || n > en::Irf_Max_Rows) fuzz::invariant_violated("engine_irf", "a table count beyond 0..400");
    const en::Engine_Error& e = en::engine_session().error;
    if (e.Engine_Error_Flag && e.Engine_Error_Message.empty())
        fuzz::invariant_violated("engine_irf", "an error without a message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string head(fuzz::take_line(text));
    int w[4]{};
    if (std::sscanf(head.c_str(), "%d %d %d %d", &w[0], &w[1], &w[2], &w[3]) < 1) return 0;
    const std::string dir = fuzz::private_directory("engine_irf");
    const std::string path = dir + "/input.irf";
    if (!fuzz::write_file(path, text)) return 0;
    en::engine_session() = en::Engine_Session{};
    en::Engine_Session& s = en::engine_session();
    s.hooks.message_sink = [](std::string_view) {};
    s.hooks.program_end = [](int) { throw Stopped{}; };
    s.files.Resolution_Files[0] = s.files.Resolution_Files[1] = path;
    // One job for the run (its start record is large): what the reader
    // writes is given its start values before each input.
    static const std::unique_ptr<en::Engine_Job> job = std::make_unique<en::Engine_Job>();
    job->state.kept.header.NPATT = 2;
    job->state.r.irf = en::Irf_Data{};
    for (int k = 0; k < 2; ++k) {
        job->state.r.phase_params[static_cast<std::size_t>(k)].clear();
        job->state.kept.pattern[static_cast<std::size_t>(k)] = en::Pattern_Kept{};
        en::Pattern_Control& p = job->state.r.pattern[static_cast<std::size_t>(k)];
        p = en::Pattern_Control{};
        p.Res = Res_Values[static_cast<std::size_t>((w[0] % 9 + 9) % 9)];
        p.Uni = (w[1] % 3 + 3) % 3;
        p.Job = w[2] % 4;
        p.Npr = w[3] % 14;
    }
    core::close_all_units();
    core::unit_open(en::Listing_Unit, dir + "/input.out", core::Open_Status::Unknown, core::Open_Action::Write);
    try {
        for (int k = 1; k <= 2; ++k) {
            s.error.clear();
            en::Read_Irf_File(*job, k);
            check(*job, k);
            if (s.error.Engine_Error_Flag) break;
            en::Write_Irf_Summary(*job, k);
            en::Irf_Widths(*job, k, 1, 1, 30.0f, 0.1f, 0.3f, 0.9f);
            en::Irf_Table_Interpolate(*job, k, 1, 1.5f);
        }
    } catch (const Stopped&) {
        // The unreadable lookup table: the run's stop, as the reader says.
    }
    core::close_all_units();
    return 0;
}
