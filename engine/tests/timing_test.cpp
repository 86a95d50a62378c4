// SPDX-License-Identifier: GPL-3.0-or-later
// The timing report, the date line, the random generator against an
// independent form of L'Ecuyer's recurrence, the format texts and the split
// of a path.
#include <gtest/gtest.h>

#include <random>

#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/timing.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

// The tests drive timing and text helpers through the shared engine session and compare the
// results exactly. Cpu_Time_Report measures from the call with 1 to a later call on a replaced
// clock; here the call with 2 is the one that sends lines to the message capture, and each unit's
// file ends up holding a single report. Date_Time_Strings returns its texts and also leaves a
// finished line in the session, while the generator carries its state from draw to draw until
// Set_Random_Seed restarts it.
TEST(Cpu_Time_Report, ElapsedSecondsAndMinutesOnEveryOutput) {
    Scratch_Dir dir;
    Message_Capture capture;
    double now = 1000.0;
    // The hook reads now by reference, so adding 75.0 below moves the clock without waiting: 75
    // seconds, or 75 / 60 = 1.250 minutes.
    engine_session().hooks.clock_seconds = [&] { return now; };
    ASSERT_EQ(kestrel::core::unit_open(Listing_Unit, "job.out", kestrel::core::Open_Status::Replace,
                                       kestrel::core::Open_Action::Write), 0);
    ASSERT_EQ(kestrel::core::unit_open(Summary_Unit, "job.sum", kestrel::core::Open_Status::Replace,
                                       kestrel::core::Open_Action::Write), 0);
    Cpu_Time_Report(1);
    now += 75.0;
    Cpu_Time_Report(0);
    Cpu_Time_Report(3);
    EXPECT_TRUE(capture.lines.empty());
    Cpu_Time_Report(2);
    const std::string seconds = "              CPU Time:    75.000 seconds";
    const std::string minutes = "                            1.250 minutes";
    EXPECT_EQ(capture.lines, (std::vector<std::string>{"  ", "  ", " => " + seconds, " => " + minutes}));
    kestrel::core::close_all_units();
    // The files hold the texts without the " => " mark of the messages. The units are closed first
    // so that the written text is complete when it is read back.
    const std::string expected = "\n \n" + seconds + "\n" + minutes + "\n";
    EXPECT_EQ(dir.read("job.out"), expected);
    EXPECT_EQ(dir.read("job.sum"), expected);
}

TEST(Date_Time_Strings, TextsAndLine) {
    Message_Capture capture;
    std::string date, time;
    Date_Time_Strings(date, time);
    auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    // Lengths are asserted before the texts are cut, because substr throws when its start lies
    // past the end.
    ASSERT_EQ(date.size(), 8u);
    EXPECT_TRUE(digits(date));
    ASSERT_EQ(time.size(), 10u);
    EXPECT_TRUE(digits(time.substr(0, 6)) && time[6] == '.' && digits(time.substr(7)));
    EXPECT_LT(std::stoi(time.substr(0, 2)), 24);
    const std::string& line = engine_session().timing.Date_Time_Line;
    ASSERT_EQ(line.size(), 70u);
    // The line must come from the same clock reading as the two strings: a time of 142307.250
    // shows as 14:23:07.250. This prefix takes 40 of the 70 characters, and the rest is not
    // compared.
    const std::string expected = "    Date: " + date.substr(6, 2) + "/" + date.substr(4, 2) + "/" +
                                 date.substr(0, 4) + "  Time: " + time.substr(0, 2) + ":" +
                                 time.substr(2, 2) + ":" + time.substr(4, 6);
    EXPECT_EQ(line.substr(0, expected.size()), expected);
    EXPECT_EQ(engine_session().timing.Date_Time_Values[0], std::stoi(date.substr(0, 4)));
}

TEST(Set_Random_Seed, LEcuyerSequenceFromTheSeed) {
    Message_Capture capture;
    // The two components as plain multiplicative generators of the standard
    // library, combined as L'Ecuyer (1988) combines them.
    std::linear_congruential_engine<std::uint64_t, 40014, 0, 2147483563> g1(12345);
    std::linear_congruential_engine<std::uint64_t, 40692, 0, 2147483399> g2(678);
    const int seed[] = {12345, 678};
    Set_Random_Seed(seed);
    for (int i = 0; i < 10000; ++i) {
        // The draws are unsigned, so both are made signed before subtracting. For the first pair,
        // 40014 * 12345 = 493972830 and 40692 * 678 = 27589176, so z = 466383654 and the result is
        // about 0.21718.
        std::int64_t z = static_cast<std::int64_t>(g1()) - static_cast<std::int64_t>(g2());
        if (z < 1) z += 2147483562;
        // Dividing by 2^31 is exact in double, which leaves the conversion to float as the one
        // rounding and allows an exact comparison. The largest z, 2147483562, ends 4.0e-8 below 1
        // and rounds to the float just under 1.
        const float expected = static_cast<float>(static_cast<double>(z) / 2147483648.0);
        ASSERT_EQ(Engine_Uniform(), expected) << i;
    }
    // The same seed repeats the sequence; a first element 0 asks for the clock.
    Set_Random_Seed(seed);
    float a = Engine_Uniform();
    Set_Random_Seed(seed);
    EXPECT_EQ(Engine_Uniform(), a);
    const int clock_seed[] = {0, 5};
    Set_Random_Seed(clock_seed);
    float u = Engine_Uniform();
    EXPECT_GT(u, 0.0f);
    EXPECT_LT(u, 1.0f);
}

TEST(Integer_Format_Width, DigitCount) {
    struct Case { int n; int k; };
    // Zero and negative numbers get width 9 instead of their own digit count.
    for (Case c : {Case{7, 1}, {10, 2}, {99, 2}, {100, 3}, {99999999, 8}, {0, 9}, {-3, 9}, {123456789, 9}}) {
        std::string f;
        int k = 0;
        Integer_Format_Width(c.n, f, &k);
        EXPECT_EQ(k, c.k) << c.n;
        EXPECT_EQ(f, "(a,i" + std::to_string(c.k) + ")    ") << c.n;
        std::string g;
        Integer_Format(c.n, g);
        EXPECT_EQ(g, f);
    }
}

TEST(Split_Path_Name, DirectoryKeepsItsSeparator) {
    struct Case { const char* path; const char* name; const char* dir; };
    // Trailing blanks are dropped but inner ones stay; a path that ends in its separator has an
    // empty name.
    for (Case c : {Case{"run/x.pcr", "x.pcr", "run/"}, {"x.pcr  ", "x.pcr", ""}, {"/a/b/", "", "/a/b/"},
                   {"/a b/c d.pcr", "c d.pcr", "/a b/"}}) {
        std::string n, d;
        Split_Path_Name(c.path, n, d);
        EXPECT_EQ(n, c.name) << c.path;
        EXPECT_EQ(d, c.dir) << c.path;
    }
}
