// SPDX-License-Identifier: GPL-3.0-or-later
// The per-solution control files read by the refinement engine's own reader,
// for every instrument choice of the menu: the file must be one kesref and
// ctlcraft run as written (a range on the cycle line among the rest).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bisectix.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"

namespace bx = kestrel::bisectix;
namespace core = kestrel::core;
namespace engine = kestrel::engine;
namespace fs = std::filesystem;

namespace {

struct Read_Back {
    int status = 0;
    std::string message;
    float thmin = 0, step = 0, thmax = 0;
};

Read_Back read_with_the_engine(const std::vector<std::string>& lines) {
    const fs::path dir = fs::temp_directory_path() / ("bsx_pcr_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    {
        std::ofstream out("job.pcr");
        for (const std::string& l : lines) out << l << '\n';
    }
    engine::engine_session() = engine::Engine_Session{};
    engine::engine_session().System_Name = "LIN";
    std::vector<std::string> messages;
    engine::engine_session().hooks.message_sink = [&](std::string_view l) { messages.emplace_back(l); };
    engine::engine_session().files.Control_Code = "job";
    engine::engine_session().files.Data_Codes[0] = "job";
    Read_Back r;
    EXPECT_EQ(core::unit_open(engine::Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    auto job = std::make_unique<engine::Engine_Job>();
    engine::Read_Pcr_File(*job);
    const core::Line_Reader_State& st = core::line_reader_state();
    r.status = st.Status;
    for (int m = 0; m < st.Message_Count; ++m) r.message += st.Message_Lines[static_cast<std::size_t>(m)] + "|";
    const auto& pc = job->state.r.pattern[0];
    r.thmin = pc.Thmin;
    r.step = pc.Step;
    r.thmax = pc.Thmax;
    core::close_all_units();
    engine::engine_session() = engine::Engine_Session{};
    fs::current_path(old);
    fs::remove_all(dir);
    return r;
}

}  // namespace

TEST(Pcr_Read_Back, Every_Instrument_Choice_Reads_With_A_Range) {
    auto& st = bx::state();
    auto& ex = bx::export_state();
    // Observed lines at 2-theta 20 and 120: the excluded regions end at 10
    // and start at 130 (a tenth of the spread beyond each), so the range is
    // 10 to 130 on the radiation's step (0.02 degrees for X-rays, 0.05 for
    // neutrons).
    st.par.INSTRM = 0;
    st.par.lambda1 = st.par.lambda2 = 1.540598f;
    st.par.ratio = 1.0f;
    st.obs = bx::Observed_Lines{};
    st.obs.lambda = 1.540598f;
    st.obs.half_lambda = 0.770299f;
    st.par.ITYPE = 2;
    st.obs.n_raw = st.obs.N_all = 2;
    st.obs.raw[1] = 20.0f;
    st.obs.raw[2] = 120.0f;
    ex.background = bx::Background_Points{};
    ex.entry = bx::Summary_Entry{};
    ex.entry.cell_parameters = {5.4309f, 5.4309f, 5.4309f, 90, 90, 90};
    ex.entry.laue_symbol = "P m -3 m";
    ex.own_uvw = {0.1f, -0.2f, 0.3f};
    struct Case {
        bool neutron;
        int instrument;
        float step;
    };
    for (const Case c : {Case{false, 1, 0.02f}, Case{false, 2, 0.02f}, Case{false, 3, 0.02f}, Case{true, 1, 0.05f},
                         Case{true, 4, 0.05f}, Case{true, 5, 0.05f}}) {
        SCOPED_TRACE((c.neutron ? "neutrons, instrument " : "X-rays, instrument ") + std::to_string(c.instrument));
        const Read_Back r = read_with_the_engine(bx::Pcr_Template_Lines(c.neutron, c.instrument));
        EXPECT_EQ(r.status, 0) << r.message;
        EXPECT_NEAR(r.thmin, 10.0f, 1e-4);
        EXPECT_NEAR(r.step, c.step, 1e-6);
        EXPECT_NEAR(r.thmax, 130.0f, 1e-4);
    }
}
