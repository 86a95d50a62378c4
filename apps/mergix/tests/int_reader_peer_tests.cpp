// SPDX-License-Identifier: GPL-3.0-or-later
// The merged files mergix writes, read back by the refinement engine's
// integrated-intensity reader: plain, propagation-vector, domain-averaged,
// flipping-ratio and twinned files, each checked for the header values,
// indices, intensities, sigmas, codes and vector numbers the engine takes
// from them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "merged_file.hpp"
#include "merged_fixture.hpp"
#include "engine_reader_fixture.hpp"

namespace kestrel::mergix {
namespace {

namespace fs = std::filesystem;
using test::Test_Run;

using test::Engine_Reader;

// What a reflection read back must hold.
struct Want {
    std::array<int, 3> h;
    float fobs, sigm;
    int cod, ivk = 0;
};

void expect_read(const Engine_Reader& e, const std::vector<Want>& want) {
    ASSERT_EQ(e.count(), static_cast<int>(want.size())) << e.said();
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const int n = static_cast<int>(i);
        EXPECT_EQ(e.code(n).h, want[i].h[0]);
        EXPECT_EQ(e.code(n).k, want[i].h[1]);
        EXPECT_EQ(e.code(n).l, want[i].h[2]);
        EXPECT_FLOAT_EQ(e.fobs(n), want[i].fobs);
        EXPECT_FLOAT_EQ(e.sigm(n), want[i].sigm);
        EXPECT_EQ(e.icod(n), want[i].cod);
        EXPECT_EQ(e.ivk(n), want[i].ivk);
    }
}

TEST(Int_Reader_Peer, PlainFile) {
    Test_Run t("P m m m");
    t.reflection({-1, 2, -3}, 100.0f, 5.0f, {10, 20, 30, 40});
    t.reflection({2, 0, 0}, 7.5f, 0.25f, {1, 2, 3, 4}, 1);
    Write_Merged_File(t.run);
    Engine_Reader e("P m m m");
    ASSERT_TRUE(e.read(t.run.merged_file)) << e.said();
    EXPECT_FLOAT_EQ(e.header().Lambda, 1.5406f);
    EXPECT_EQ(e.header().itypd, 0);
    EXPECT_EQ(e.header().ipow, 0);
    EXPECT_EQ(e.header().Format, "(3i4,2F14.4,i5,4f8.2)");
    expect_read(e, {{{1, 2, 3}, 100.0f, 5.0f, 1}, {{2, 0, 0}, 7.5f, 0.25f, 1}});
}

// P 4/m m m, k = (0.1, 0, 0): four arms.
TEST(Int_Reader_Peer, PropagationVectorFiles) {
    for (const bool domains : {false, true}) {
        SCOPED_TRACE(domains ? "domain averaged" : "star");
        Test_Run t("P 4/m m m");
        t.propagation_vector({0.1f, 0.0f, 0.0f});
        ASSERT_EQ(t.run.kgroup.Arm_Count, 4);
        t.run.settings.domain_averaging = domains;
        t.satellite({1, 0, 0}, 1, 10.0f, 1.0f, 20.0f);
        t.satellite({1, 0, 0}, 2, 14.0f, 3.0f, 20.1f);
        t.satellite({0, 1, 1}, 3, 30.0f, 2.0f, 25.0f);
        t.satellite({2, 0, 0}, 0, 40.0f, 4.0f, 30.0f);
        Write_Merged_File(t.run);
        std::vector<Vec3<float>> k;
        if (domains) {
            k = {{0.1f, 0, 0}, {-0.1f, 0, 0}};
        } else {
            for (int j = 0; j < 4; ++j) k.push_back(t.run.kgroup.Arms[static_cast<std::size_t>(j)]);
        }
        Engine_Reader e("P 4/m m m", k);
        ASSERT_TRUE(e.read(t.run.merged_file)) << e.said();
        EXPECT_FLOAT_EQ(e.header().Lambda, 1.5406f);
        EXPECT_EQ(e.header().Format, "(3i4,i5,2F14.4,i5,4f8.2)");
        if (domains)
            // nd = 2: (1,0,0) arms 1 and 2 averaged, 2 * 24 / 2 = 24 +- 4;
            // arm 3 becomes class 2 (the -k line), 2 * 30; the nuclear one
            // keeps its mean 40 +- 4.
            expect_read(e, {{{1, 0, 0}, 24.0f, 4.0f, 1, 1}, {{0, 1, 1}, 60.0f, 4.0f, 1, 2}, {{2, 0, 0}, 40.0f, 4.0f, 1, 0}});
        else
            expect_read(e, {{{1, 0, 0}, 10.0f, 1.0f, 1, 1},
                            {{1, 0, 0}, 14.0f, 3.0f, 1, 2},
                            {{0, 1, 1}, 30.0f, 2.0f, 1, 3},
                            {{2, 0, 0}, 40.0f, 4.0f, 1, 0}});
    }
}

TEST(Int_Reader_Peer, FlippingRatioFile) {
    Test_Run t("P 1");
    t.run.settings.hkl_kind = 8;
    // gamma 30, nu 20: q = 0.6858853 (see the flipping-ratio test); nu 0: 1.
    t.reflection({1, 0, 0}, 1.2f, 0.01f, {10.0f, 5.0f, 0.0f, 30.0f});
    t.reflection({0, 1, 0}, 0.9f, 0.02f, {12.0f, 10.0f, 20.0f, 30.0f});
    Write_Merged_File(t.run);
    const auto check = [](const Engine_Reader& e) {
        EXPECT_EQ(e.header().itypd, 2);
        EXPECT_FLOAT_EQ(e.header().Polarp, 0.94f);
        EXPECT_FLOAT_EQ(e.header().Polarm, 0.94f);
        expect_read(e, {{{1, 0, 0}, 1.2f, 0.01f, 1}, {{0, 1, 0}, 0.9f, 0.02f, 1}});
        // Without a UB matrix the first real after the code is the angle term q.
        EXPECT_NEAR(e.gam(0), 1.0f, 1e-5);
        EXPECT_NEAR(e.gam(1), 0.68589f, 1e-5);
    };
    // The file as written: five reals after the code (q and four zeros),
    // the dubious text after them, which the reader's format never reaches.
    ASSERT_EQ(t.run.merged_file[1], "(3i4,2f10.6,i5,f8.5,4f8.2,a)");
    Engine_Reader e("P 1");
    ASSERT_TRUE(e.read(t.run.merged_file)) << e.said();
    check(e);
}

TEST(Int_Reader_Peer, TwinnedFile) {
    // Type 1, D(1) = I, D(2) = I/2: (2,2,0) has the contribution (1,1,0) of
    // domain 2, (2,1,0) only its own observation.
    Test_Run t("P m m m");
    auto& tw = t.run.settings.twin;
    t.run.settings.twin_given = true;
    tw.type = 1;
    tw.domain_count = 2;
    tw.domain_matrices[0] = Mat3<float>::identity();
    tw.domain_matrices[1] = Mat3<float>::from_rows({{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}});
    t.reflection({2, 2, 0}, 100.0f, 5.0f, {10, 5, 1, 2});
    t.reflection({2, 1, 0}, 50.0f, 2.0f, {11, 5, 1, 2});
    Write_Merged_File(t.run);
    Engine_Reader e("P m m m");
    ASSERT_TRUE(e.read(t.run.merged_file)) << e.said();
    EXPECT_EQ(e.header().ipow, 1);  // intensities of a twinned crystal
    // The contribution's sigma 0 is taken as 2 by the reader.
    expect_read(e, {{{1, 1, 0}, -1.0f, 2.0f, 2}, {{2, 2, 0}, 100.0f, 5.0f, 1}, {{2, 1, 0}, 50.0f, 2.0f, 1}});
}

}  // namespace
}  // namespace kestrel::mergix
