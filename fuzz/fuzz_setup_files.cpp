// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the files the run set-up reads. Input: a first line of two
// integers (the file kind: 0 intensity corrections of Cor 1, 1 of Cor 2, 2
// numerical profile, 3 background file on a constant step, 4 background file
// by lines, 5 additional background profile, 6 the same in X-Y form; and the
// number of points 1..200), then the file (at most 64 KiB). A fatal stop
// ends the input (the program-end hook throws). Invariants: the correction
// count stays within its table, a profile read has at most 150 points.
#include "harness.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"

namespace {

namespace en = kestrel::engine;
namespace core = kestrel::core;
namespace fuzz = kestrel::fuzz;

struct Stopped {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string head(fuzz::take_line(text));
    int w[2]{0, 10};
    if (std::sscanf(head.c_str(), "%d %d", &w[0], &w[1]) < 1) return 0;
    const int kind = (w[0] % 7 + 7) % 7;
    const int points = 1 + (w[1] < 0 ? -w[1] : w[1]) % 200;
    const std::string dir = fuzz::private_directory("setup_files");
    static const char* const names[] = {"/job.cor", "/job.cor", "/job.shp", "/job.bac", "/job.bac", "/obs_1.bac",
                                        "/obs_1.bac"};
    if (!fuzz::write_file(dir + names[kind], text)) return 0;
    en::engine_session() = en::Engine_Session{};
    en::engine_session().hooks.message_sink = [](std::string_view) {};
    en::engine_session().hooks.program_end = [](int) { throw Stopped{}; };
    en::engine_session().files.Control_Code = dir + "/job";
    en::engine_session().files.Data_Codes[0] = dir + "/obs";
    static std::unique_ptr<en::Engine_Job> job;
    if (!job) {
        job = std::make_unique<en::Engine_Job>();
        job->dims = {200, 5, 3, 4};
        job->state.kept.header.NPATT = 1;
        en::Allocate_Dynamic_Arrays(*job);
    }
    job->state.r.pattern[0] = en::Pattern_Control{};
    job->state.r.setup = en::Setup_Records{};
    en::Pattern_Control& pc = job->state.r.pattern[0];
    pc.NPTS = points;
    pc.Job = 1;
    float* x = job->arrays.TXV.column(0);
    for (int i = 0; i < points; ++i) x[i] = 10.0f + 0.1f * static_cast<float>(i);
    core::close_all_units();
    core::unit_open(en::Listing_Unit, dir + "/job.out", core::Open_Status::Replace, core::Open_Action::Write);
    try {
        switch (kind) {
        case 0:
        case 1:
            pc.Cor = kind + 1;
            en::Read_Intensity_Corrections(*job, 1);
            break;
        case 2: en::Read_Numerical_Profile(*job); break;
        case 3:
        case 4:
            pc.Nba = 1, pc.Nba_Sign = 1, pc.Constant_Step = kind == 3 ? 1 : 0;
            en::Read_Background_File(*job, 1);
            break;
        default:
            pc.Nba = 0, pc.MORE = 2, pc.N_Back_Profiles = 1, pc.Ins = kind == 6 ? 10 : 0;
            en::Prepare_Initial_Backgrounds(*job);
            break;
        }
    } catch (const Stopped&) {
    }
    if (pc.Correction.Term_Count < 0 || pc.Correction.Term_Count > en::NPRC)
        fuzz::invariant_violated("setup_files", "a correction count beyond its table");
    const en::Numerical_Profile& prof = job->state.r.setup.profile;
    if (prof.Read && (prof.Points < 0 || prof.Points > en::NPR))
        fuzz::invariant_violated("setup_files", "a numerical profile beyond its points");
    core::close_all_units();
    return 0;
}
