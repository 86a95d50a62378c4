// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the phase profile block of the control file. Input: a first
// line of integers (NPATT, Irf, Npr, Uni, Nor, Ratio_Negative, Ph_Shift,
// Nsp_Ref, Jbt, Str, Sol, Furth, Nvk, -k flag, Laue class, N_Domains, Cry;
// the pattern words alike in every pattern), then the lines of the block (at
// most 64 KiB), read on the control file's unit by Read_Pcr_Phase_Profile.
// The reader must return with a status and, for an error, at least one
// message line; no count may leave its table.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string head(fuzz::take_line(text));
    int w[17]{};
    if (std::sscanf(head.c_str(), "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", &w[0], &w[1], &w[2], &w[3],
                    &w[4], &w[5], &w[6], &w[7], &w[8], &w[9], &w[10], &w[11], &w[12], &w[13], &w[14], &w[15],
                    &w[16]) < 1)
        return 0;
    const std::string path = fuzz::private_directory("pcr_profile") + "/profile.pcr";
    if (!fuzz::write_file(path, text)) return 0;
    en::engine_session() = en::Engine_Session{};
    en::engine_session().hooks.message_sink = [](std::string_view) {};
    auto job = std::make_unique<en::Engine_Job>();
    en::Engine_State& st = job->state;
    st.kept.header.NPATT = 1 + (w[0] < 0 ? -w[0] : w[0]) % 3;
    for (int p = 0; p < st.kept.header.NPATT; ++p) {
        en::Phase_Pattern& q = st.r.phase_pattern[p][0];
        en::Pattern_Control& pat = st.r.pattern[p];
        q.Contribution = 1;
        q.Irf = w[1];
        q.Npr = w[2];
        pat.Uni = w[3];
        pat.Nor = w[4];
        pat.Ratio_Negative = w[5];
        q.Ph_Shift = w[6];
        q.Nsp_Ref = w[7] % 2000;
    }
    en::Phase_Control& pc = st.r.phase[0];
    pc.Jbt = w[8];
    pc.Str = w[9];
    pc.Sol = w[10];
    pc.Furth = w[11] % 2000;
    pc.Nvk = (w[12] < 0 ? -w[12] : w[12]) % 1000;
    pc.Nvk_Sign_Marker = w[13] != 0 ? "Y" : "N";
    pc.Laue = w[14];
    pc.N_Domains = w[15];
    st.r.run.Cry = w[16];
    st.kept.structure[0].Group.Lattice_Letter = "P";
    core::close_all_units();
    if (core::unit_open(en::Pcr_Unit, path, core::Open_Status::Old, core::Open_Action::Read) != 0) return 0;
    core::Init_Line_Reader();
    en::Read_Pcr_Phase_Profile(*job, 1);
    const core::Line_Reader_State& lr = core::line_reader_state();
    if (lr.Status != 0 && lr.Message_Count < 1 && lr.Status != -1)
        fuzz::invariant_violated("pcr_profile", "an error without a message line");
    for (int p = 0; p < st.kept.header.NPATT; ++p) {
        const en::Phase_Profile_Pattern& qp = st.r.profile_pattern[p][0];
        if (static_cast<int>(qp.Special_Reflections.size()) > st.r.special_reflections.Reflection_Extent)
            fuzz::invariant_violated("pcr_profile", "special reflections beyond their table");
        if (lr.Status == 0 && qp.Pref_Axis_Count > en::Max_Pref_Axes)
            fuzz::invariant_violated("pcr_profile", "preferred-orientation axes beyond their table");
    }
    if (st.r.vectors[0].Value.size() > static_cast<std::size_t>(en::N_EQ))
        fuzz::invariant_violated("pcr_profile", "propagation vectors beyond their table");
    core::close_all_units();
    return 0;
}
