// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing log: the file name, the two header lines with at most 26
// parameter names, rows appended in order in the (I4, F10.4...) layout, a
// second run replacing the log, and a log that cannot be written reported
// once on the screen while the run goes on.
#include "anneal_fixture.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"

namespace kestrel::coolsearch {
namespace {

using Log = testing::Anneal_Test;

const std::string Heading = "! NT    Temp  <Cost-val>   %Accpt     <Step>     Cp   ";

std::vector<std::string> read_lines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// n names "Par_1".."Par_n", right-adjusted in 15 characters as the state
// vectors store them.
std::vector<std::string> names(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) {
        const std::string t = "Par_" + std::to_string(i);
        v.push_back(std::string(15 - t.size(), ' ') + t);
    }
    return v;
}

Anneal_Setup named(const std::string& cost) {
    Anneal_Setup s;
    s.cost_name = core::fixed(cost, Anneal_Cost_Name_Length);
    return s;
}

TEST_F(Log, HeaderLinesCutAtTwentySixParameters) {
    ASSERT_EQ(Heading.size(), 54u);
    const auto n30 = names(30);
    {
        Anneal_Log log(std::string((dir / "run").string()) + "   ", named("Rastrigin 2-D"), n30, 30);
        EXPECT_TRUE(log.active());
        EXPECT_EQ(log.file(), (dir / "run.anl").string());  // trailing blanks dropped, ".anl" added
    }
    const auto lines = read_lines(dir / "run.anl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "! Simulated Anneling Run with cost function: Rastrigin 2-D");
    // 54 columns, then 26 names of two blanks and 15 characters.
    ASSERT_EQ(lines[1].size(), 54u + 26u * 17u);
    EXPECT_EQ(lines[1].substr(0, 54), Heading);
    EXPECT_EQ(lines[1].substr(54, 17), "            Par_1");
    EXPECT_EQ(lines[1].substr(54 + 25 * 17), "           Par_26");
    EXPECT_TRUE(screen.empty());

    // Fewer than 26: all of them; none: the 54 columns alone.
    const auto n3 = names(3);
    { Anneal_Log log((dir / "three").string(), named("C"), n3, 3); }
    EXPECT_EQ(read_lines(dir / "three.anl")[1],
              Heading + "            Par_1            Par_2            Par_3");
    { Anneal_Log log((dir / "none").string(), named(""), n3, 0); }
    EXPECT_EQ(read_lines(dir / "none.anl"), (std::vector<std::string>{
                                                 "! Simulated Anneling Run with cost function: ", Heading}));
}

// I4 then F10.4 by hand: 3 -> "   3", 0.5 -> "    0.5000", -12.25 ->
// "  -12.2500", 37.5 -> "   37.5000", 0 -> "    0.0000", 123456.0 needs 11
// columns -> "**********", 0.00026 rounds to "    0.0003", -99999.0 needs 11
// columns, 99999.0 fits in 10.
TEST_F(Log, RowLayout) {
    const std::array<float, 8> v = {0.5f, -12.25f, 37.5f, 0.0f, 123456.0f, 0.00026f, -99999.0f, 99999.0f};
    EXPECT_EQ(Anneal_Log::row(3, v),
              "   3    0.5000  -12.2500   37.5000    0.0000**********    0.0003**********99999.0000");
    EXPECT_EQ(Anneal_Log::row(12345, {}), "****");
}

TEST_F(Log, RowsAppendedAndASecondRunReplacesTheLog) {
    const auto n2 = names(2);
    const std::string name = (dir / "walk").string();
    {
        Anneal_Log log(name, named("Cost"), n2, 2);
        const std::array<float, 7> r1 = {5.0f, 10.0f, 50.0f, 1.0f, 0.5f, 0.1f, 0.2f};
        log.append(Anneal_Log::row(1, r1));
        // Each row is in the file as soon as it is appended.
        EXPECT_EQ(read_lines(dir / "walk.anl").size(), 3u);
        const std::array<float, 7> r2 = {4.5f, 8.0f, 40.0f, 0.8f, 0.25f, 0.15f, 0.25f};
        log.append(Anneal_Log::row(2, r2));
    }
    const auto lines = read_lines(dir / "walk.anl");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "   1    5.0000   10.0000   50.0000    1.0000    0.5000    0.1000    0.2000");
    EXPECT_EQ(lines[3], "   2    4.5000    8.0000   40.0000    0.8000    0.2500    0.1500    0.2500");
    { Anneal_Log again(name, named("Other"), n2, 2); }
    const auto replaced = read_lines(dir / "walk.anl");
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[0], "! Simulated Anneling Run with cost function: Other");
    EXPECT_TRUE(screen.empty());
}

TEST_F(Log, NoNameNoLog) {
    const auto n2 = names(2);
    for (const std::optional<std::string_view> name : {std::optional<std::string_view>{},
                                                       std::optional<std::string_view>{"   "}}) {
        Anneal_Log log(name, named("C"), n2, 2);
        EXPECT_FALSE(log.active());
        EXPECT_EQ(log.file(), "");
        log.append("   1    1.0000");
    }
    EXPECT_TRUE(screen.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(Log, LogInAMissingDirectoryReportedOnce) {
    const auto n2 = names(2);
    const std::string file = (dir / "no_such_dir" / "run.anl").string();
    Anneal_Log log((dir / "no_such_dir" / "run").string(), named("C"), n2, 2);
    EXPECT_FALSE(log.active());
    for (int nt = 1; nt <= 3; ++nt) log.append(Anneal_Log::row(nt, std::array<float, 1>{1.0f}));
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_NE(screen[0].find(file), std::string::npos) << screen[0];
    EXPECT_NE(screen[0].find("cannot be created"), std::string::npos) << screen[0];
    EXPECT_NE(screen[0].find("the run goes on without it"), std::string::npos) << screen[0];
    EXPECT_FALSE(std::filesystem::exists(dir / "no_such_dir"));
}

TEST_F(Log, LogLostDuringTheRunReportedOnce) {
    const auto n2 = names(2);
    const auto sub = dir / "sub";
    std::filesystem::create_directories(sub);
    Anneal_Log log((sub / "run").string(), named("C"), n2, 2);
    ASSERT_TRUE(log.active());
    log.append(Anneal_Log::row(1, std::array<float, 1>{1.0f}));
    std::filesystem::remove_all(sub);  // the directory goes away under the run
    log.append(Anneal_Log::row(2, std::array<float, 1>{1.0f}));
    log.append(Anneal_Log::row(3, std::array<float, 1>{1.0f}));
    EXPECT_FALSE(log.active());
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_NE(screen[0].find((sub / "run.anl").string()), std::string::npos) << screen[0];
    EXPECT_NE(screen[0].find("cannot be opened for appending"), std::string::npos) << screen[0];
}

TEST_F(Log, FullDeviceReportedOnce) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The log's name leads to the device that refuses every write.
    std::filesystem::create_symlink("/dev/full", dir / "full.anl");
    const auto n2 = names(2);
    Anneal_Log log((dir / "full").string(), named("C"), n2, 2);
    log.append(Anneal_Log::row(1, std::array<float, 1>{1.0f}));
    EXPECT_FALSE(log.active());
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_NE(screen[0].find("full.anl cannot be written"), std::string::npos) << screen[0];
}

}  // namespace
}  // namespace kestrel::coolsearch
