// SPDX-License-Identifier: GPL-3.0-or-later
// The wavelength histogram against numpy.histogram on the same wavelengths
// and at the grid's edges, and the mapping of observed Laue spots onto the
// unique reflections of their phase (Friedel mates, repeated spots, the
// indexing window, the spots of a second phase), with the histogram file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "laue_fixture.hpp"

namespace kestrel::engine {
namespace {

using test::Laue_Job;

std::ifstream reference() {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "laue" / "reference.txt");
    EXPECT_TRUE(in) << "missing laue/reference.txt";
    return in;
}

std::istringstream section(std::ifstream& in, const std::string& key) {
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::istringstream(line.substr(key.size()));
    ADD_FAILURE() << "no section " << key;
    return std::istringstream();
}

TEST(LaueHistogram, CountsAgreeWithNumpyHistogram) {
    auto in = reference();
    int cases = 0;
    section(in, "histograms") >> cases;
    ASSERT_EQ(cases, 3);
    for (int c = 0; c < cases; ++c) {
        std::string line;
        std::getline(in, line);
        float lmin = 0, lmax = 0;
        int n = 0;
        std::istringstream(line) >> lmin >> lmax >> n;
        std::getline(in, line);
        std::istringstream ls(line);
        std::vector<float> lambda(static_cast<std::size_t>(n));
        for (auto& l : lambda) ls >> l;
        std::getline(in, line);
        std::istringstream hs(line);
        std::array<int, 100> want{};
        for (auto& h : want) hs >> h;
        EXPECT_EQ(Lambda_Histogram_Of(lambda, lmin, lmax), want) << "case " << c + 1;
    }
}

TEST(LaueHistogram, EdgesOfTheGrid) {
    // 0.5 .. 2.48 steps by 0.02: 0.4 and 0.5 in bin 1, 0.51 in bin 1
    // (<= G(2) = 0.52), 0.53 in bin 2, 2.5 in bin 100.
    const std::vector<float> l{0.4f, 0.5f, 0.51f, 0.53f, 2.5f};
    const auto h = Lambda_Histogram_Of(l, 0.5f, 2.48f);
    EXPECT_EQ(h[0], 3);
    EXPECT_EQ(h[1], 1);
    EXPECT_EQ(h[99], 1);
}

// h k l I sigma r3 d r5 obliquity lambda r8 r9 [phase]
const char* const Spots =
    "spots of two phases\n"
    " -1 -2 -3  400.0  10.0  0.0  1.06904  0.0  0.0  1.0  0.0  0.0  1\n"   // Friedel mate of 1 2 3
    "  1  0  0  500.0  20.0  0.0  4.00000  0.0  0.0  1.2  0.0  0.0  1\n"
    "  0  0  1  300.0  20.0  0.0  4.00000  0.0  0.0  2.0  0.0  0.0  1\n"   // the same unique reflection
    "  1  1  0  300.0  20.0  0.0  3.20000  0.0  0.0  2.5  0.0  0.0  1\n"   // s below its entry by more than the window
    "  1  1  1  300.0  20.0  0.0  2.88675  0.0  0.0  1.5  0.0  0.0  2\n";  // phase 2 (a = 5)

TEST(LaueHistogram, SpotsMappedOntoTheUniqueReflectionsOfTheirPhase) {
    Laue_Job j(2);
    crystal::Build_Crystal_Cell({5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, j.job->state.kept.structure[1].Cell);
    j.job->state.r.pattern[0].Multiphase = 1;
    j.files({{"spots.int", Spots}});
    Read_Laue_Intensities(*j.job, 1, 1);
    Read_Laue_Intensities(*j.job, 1, 2);
    ASSERT_EQ(j.count(1), 4);
    ASSERT_EQ(j.count(2), 1);
    Set_Wavelength_Histogram(*j.job);
    const auto& laue = j.job->state.r.laue;
    EXPECT_TRUE(laue.Laue_Phase_Flag[0]);
    EXPECT_TRUE(laue.Laue_Phase_Flag[1]);
    EXPECT_EQ(laue.Laue_Phase_Total, 2);
    const auto& list1 = laue.Laue_Unique_List[0];
    ASSERT_GT(list1.size(), 10u);
    for (std::size_t i = 1; i < list1.size(); ++i) EXPECT_LE(list1[i - 1].S, list1[i].S);
    auto kr = [&](int slot) { return static_cast<int>(Reflection_At(j.job->arrays.KR, slot - 1, 0)); };
    const auto& group = j.job->state.kept.structure[0].Group;
    auto entry_is = [&](const std::vector<Laue_Unique_Entry>& list, int k, const crystal::Hkl& h) {
        if (k < 1 || k > static_cast<int>(list.size())) return false;
        const auto& e = list[static_cast<std::size_t>(k - 1)].H;
        return crystal::Reflections_Equivalent(h, {e[0], e[1], e[2]}, group, true) &&
               list[static_cast<std::size_t>(k - 1)].Used;
    };
    EXPECT_TRUE(entry_is(list1, kr(24), {1, 2, 3}));
    EXPECT_TRUE(entry_is(list1, kr(23), {1, 0, 0}));
    EXPECT_EQ(kr(22), kr(23));
    EXPECT_EQ(kr(21), 0);
    // The spot of phase 2 in phase 2's list (a = 5: s = sqrt(3)/10).
    EXPECT_TRUE(entry_is(laue.Laue_Unique_List[1], kr(20), {1, 1, 1}));
    EXPECT_NEAR(laue.Laue_Unique_List[1][static_cast<std::size_t>(kr(20) - 1)].S, std::sqrt(3.0) / 10.0, 1e-5);
    // Every spot counts in the histogram, the unassigned one too: lambda 1.0,
    // 1.2, 2.0, 2.5 and 1.5 over 0.5 .. 3.0 (step 0.025253) fall in bins 20,
    // 28, 60, 80 and 40.
    // The file takes its place with the job's other outputs, at the job's end.
    Commit_Job_Outputs();
    const auto lines = j.file_lines("exp_wavelength_histogram.dat");
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "     0.50000     0.02525     3.00000  !  Histogram of observed wavelengths");
    std::array<int, 100> counts{};
    for (int r = 0; r < 10; ++r) {
        ASSERT_EQ(lines[static_cast<std::size_t>(r + 1)].size(), 80u);
        std::istringstream s(lines[static_cast<std::size_t>(r + 1)]);
        for (int c = 0; c < 10; ++c) s >> counts[static_cast<std::size_t>(10 * r + c)];
    }
    std::array<int, 100> want{};
    for (int b : {20, 28, 60, 80, 40}) want[static_cast<std::size_t>(b - 1)] = 1;
    EXPECT_EQ(counts, want);
}

TEST(LaueHistogram, AnEmptyRangeGivesNoListAndNoAssignment) {
    Laue_Job j;
    j.job->state.r.pattern[0].Thmin = j.job->state.r.pattern[0].Thmax = 0.3f;
    j.files({{"one.int", "t\n 1 0 0 5 1 0 4 0 0 1 0 0\n"}});
    Read_Laue_Intensities(*j.job, 1, 1);
    Set_Wavelength_Histogram(*j.job);
    EXPECT_EQ(Laue_Unique_Count(*j.job, 1), 0);
    EXPECT_EQ(Reflection_At(j.job->arrays.KR, Laue_Job::MaxR - 1, 0), 0);
}

}  // namespace
}  // namespace kestrel::engine
