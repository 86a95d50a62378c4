// SPDX-License-Identifier: GPL-3.0-or-later
// A data file whose points stop short of the range the control file asks
// (a file cut short) is said on the screen and in the listing with the file,
// the points read and the last abscissa; a file that covers the range, or
// stops within one step of its end, is read without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"
#include "setup_fixture.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

// An X-Y-sigma file (six comment lines) of n points from 15 degrees by 0.05.
std::string xy_file(int n) {
    std::string s;
    for (int i = 0; i < 6; ++i) s += "comment\n";
    for (int i = 0; i < n; ++i) s += core::fmt_fixed(15.0 + 0.05 * i, 8, 2) + "  100.0  10.0\n";
    return s;
}

TEST(SetupShortData, PointsStoppingShortOfTheRangeAskedAreSaid) {
    // The control file asks 15 to 120 degrees by 0.05: (120 - 15) / 0.05 + 1
    // = 2101 points. The file cut after 1020 points ends at 15 + 1019 x 0.05
    // = 65.95; the one of 2100 points at 119.95, one step short (no point of
    // the range is missing beyond the rounding of its end).
    struct Case {
        int points;
        const char* warning;  // "" for none
    };
    const Case cases[] = {
        {1020,
         " => Warning: the data file short.dat stops short of the range asked: 1020 points read, the last at "
         "2theta 65.9500 where the control file asks up to 120.0000"},
        {2100, ""},
        {2101, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.points);
        Setup_Job s(1, 3000);
        s.dir.write("short.dat", xy_file(k.points));
        engine_session().files.Data_Codes[0] = "short";
        // No extension given (a code named on the command line): the file
        // opens as short.dat, and the warning names it so.
        engine_session().files.Data_Extensions[0] = "";
        auto& c = s.pat();
        c.Job = 0, c.Uni = 0, c.Ins = 10, c.Thmin = 15.0f, c.Step = 0.05f, c.Thmax = 120.0f, c.Bkpos = 40.0f;
        Write_Pattern_Block(*s.job, 1);
        EXPECT_EQ(c.NPTS, k.points);
        const auto& screen = s.capture.lines;
        const Lines listing = s.listing();
        const auto said = [&](const auto& lines) {
            return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("stops short of the range asked") != std::string::npos;
            });
        };
        if (*k.warning) {
            EXPECT_EQ(std::count(screen.begin(), screen.end(), k.warning), 1);
            EXPECT_EQ(std::count(listing.begin(), listing.end(), k.warning), 1);
        } else {
            EXPECT_EQ(said(screen), 0);
            EXPECT_EQ(said(listing), 0);
        }
    }
}

}  // namespace
}  // namespace kestrel::engine
