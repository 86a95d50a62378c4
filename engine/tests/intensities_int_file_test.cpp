// SPDX-License-Identifier: GPL-3.0-or-later
// The calculated integrated-intensity file of a simulation run: each phase
// of a two-phase pattern written from its own slots to a file of its own,
// and the data lines with propagation vectors read back with the format the
// file's second line declares.
#include <gtest/gtest.h>

#include <sstream>

#include "engine_checks.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

TEST(IntensityIntFile, EachPhaseFromItsOwnSlotsInTheDeclaredFormat) {
    test::Scratch_Dir dir;
    test::Message_Capture cap;
    auto job = test::small_job(1, 10, 8, 2, 2);
    Allocate_Dynamic_Arrays(*job);
    engine_session().files.Control_Code = "sim";
    auto& st = job->state;
    st.r.run.Nph = 2;
    st.kept.header.Title = "Simulated crystal   ";
    st.r.reflections.Phase_Reflection_Count[0] = {1, 2};
    st.r.phase[1].Nvk = 2;
    st.r.vectors[1].Value = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.0f}};
    st.r.intensities.Data[0][0].Lambda = 0.84f;
    st.r.intensities.Data[0][1].Lambda = 1.1f;
    auto& a = job->arrays;
    // Phase 1 in slot 8; phase 2 (read first) in slots 7 and 6.
    auto put = [&](int slot, int h, int k, int l, int v, float fobs, float corr, float gam) {
        Reflection_At(a.IREFS, slot - 1, 0) = *Encode_Reflection_Code(h, k, l, 0, 1);
        Reflection_At(a.IHKL, slot - 1, 0) = v;
        Reflection_At(a.FOBS, slot - 1, 0) = fobs;
        Reflection_At(a.CORR, slot - 1, 0) = corr;
        Reflection_At(a.GAM, slot - 1, 0) = gam;
    };
    put(8, 1, 1, 0, 0, 123.5f, 0.98f, 0.3f);
    put(7, 2, 0, 1, 1, 45.25f, 0.91f, 0.2f);
    put(6, -1, 3, 2, 2, 7.125f, 0.95f, 0.4f);
    Write_Int_File(*job, 1, 1);
    Write_Int_File(*job, 2, 1);

    const auto p1 = lines_of(dir.read("sim1.int"));
    ASSERT_EQ(p1.size(), 6u);
    EXPECT_EQ(p1[0], "Simulated crystal");
    EXPECT_EQ(p1[1], "(3i4,2f13.4,i3,4f8.4)");
    EXPECT_EQ(p1[5].substr(0, 12), "   1   1   0");

    const auto p2 = lines_of(dir.read("sim2.int"));
    ASSERT_EQ(p2.size(), 10u);
    EXPECT_EQ(p2[1], "(4i4,2f13.4,i3,4f8.4)");
    EXPECT_EQ(p2[4], "    2");
    EXPECT_EQ(p2[5], "    1   0.50000   0.00000   0.00000");
    // Both reflections of phase 2, read back with the declared format.
    const core::Format f(p2[1]);
    int h, k, l, v, cod;
    float g, sig, y = 0, q = 0;
    const std::vector<core::Fmt_Target> t{&h, &k, &l, &v, &g, &sig, &cod, &y, &q};
    ASSERT_EQ(core::format_read(p2[8], f, t), 0) << p2[8];
    EXPECT_EQ(h, 2);
    EXPECT_EQ(v, 1);
    EXPECT_FLOAT_EQ(g, 45.25f);
    EXPECT_FLOAT_EQ(y, 0.91f);
    EXPECT_FLOAT_EQ(q, 0.2f);
    ASSERT_EQ(core::format_read(p2[9], f, t), 0) << p2[9];
    EXPECT_EQ(h, -1);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(v, 2);
    EXPECT_FLOAT_EQ(g, 7.125f);
    EXPECT_FLOAT_EQ(q, 0.4f);
}

}  // namespace
}  // namespace kestrel::engine
