// SPDX-License-Identifier: GPL-3.0-or-later
#include "spinsym_program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <streambuf>
#include <unistd.h>
#include <vector>

namespace {

using namespace kestrel::spinsym;
namespace fs = std::filesystem;

// Runs the program in a fresh directory (the debug file lands there) with
// KESTREL at the source tree, or as given.
class SpinsymRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("spinsym_run_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        setenv("KESTREL", SPINSYM_DOCS_ROOT, 1);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
        unsetenv("KESTREL");
    }
    int run(const std::string& input) {
        std::istringstream in(input);
        std::ostringstream out;
        const int rc = Run_Spinsym(in, out);
        output = out.str();
        return rc;
    }
    int count(const std::string& pattern) const {
        const std::regex re(pattern);
        std::istringstream in(output);
        int n = 0;
        for (std::string l; std::getline(in, l);)
            if (std::regex_search(l, re)) ++n;
        return n;
    }
    std::string debug_file() const {
        std::ifstream in(dir_ / "mag_info_debug.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string output;
    fs::path dir_, old_;
};

// Serials from spglib's magnetic database (uni numbers): 45.237 is 335,
// 55.4.444 is 454; BNS family 19 has 6 groups (19.25-19.30); 517 groups are
// of type 4.
TEST_F(SpinsymRun, QueriesFamiliesAndTransformations) {
    const std::string input =
        "1\n"                  // operator style 1
        "5\n45.237\n\n\n"      // BNS label; no setting; pause
        "3\n55.4.444\n\n\n"    // OG label
        "7\n19\n\n"            // BNS family 19, then back to the menu
        "8\n\n"                // transformations; pause
        "0\n";
    EXPECT_EQ(run(input), 0);
    EXPECT_EQ(count("^ Group Ordering Number \\(BNS\\):  335$"), 1);
    EXPECT_EQ(count("^ Group Ordering Number \\(BNS\\):  454$"), 1);
    EXPECT_EQ(count("-> Group Number: "), 6);
    EXPECT_EQ(count("[0-9]  BNS:"), 517);
    // The debug file holds both groups in the detailed layout.
    const std::string debug = debug_file();
    EXPECT_NE(debug.find(" Group Ordering Number (BNS):  335"), std::string::npos);
    EXPECT_NE(debug.find(" Group Ordering Number (BNS):  454"), std::string::npos);
    EXPECT_NE(debug.find("   Cryst:"), std::string::npos);
    EXPECT_EQ(debug.find("-> Group Number: "), std::string::npos);
}

TEST_F(SpinsymRun, RejectedAnswersAndEndOfInput) {
    // "9" before any query: the outcome of no query. Then a Litvin number
    // out of range, an OG label with a leading zero, a singular-determinant
    // setting, and the end of input at the menu.
    EXPECT_EQ(run("2\n9\n\n1\n0\n353\n2a,b,c;0,0,0\n\n3\n055.4.444\n\n\n"), 0);
    EXPECT_EQ(count(" => Error in the previous command \\.\\.\\.$"), 2);
    EXPECT_EQ(count("The number of the Shubnikov group should be between 1 and 1651!"), 1);
    EXPECT_EQ(count("determinant equal to ONE!"), 1);
    EXPECT_EQ(count(" => The Litvin \\(OG\\) number: 055\\.4\\.444 is not correct! $"), 1);
    // Litvin 353 lies more than 180 serials from its place and is found.
    EXPECT_EQ(count(" Group Ordering Number \\(BNS\\):  587$"), 1);
}

// An origin (or matrix element) that reads as a number but is not finite,
// or is far beyond any cell, is refused like a text that does not read:
// no direct/inverse question and no printout in that setting.
TEST_F(SpinsymRun, NonFiniteSettingIsRefused) {
    struct Case {
        const char* setting;
        const char* refusal;
    };
    // A zero denominator is already refused by the setting reader, naming the fraction.
    const Case cases[] = {
        {"a,b,c;1/0,0,0", " => The setting a,b,c;1/0,0,0 cannot be read: .*illegal: 1/0 :: 1/0,0,0"},
        {"a,b,c;nan,0,0", " => The setting a,b,c;.* cannot be read: its numbers must be finite"},
        {"a,b,c;0,1e30,0", " => The setting a,b,c;.* cannot be read: its numbers must be finite"},
        {"a,b,c;0,0,-inf", " => The setting a,b,c;.* cannot be read: its numbers must be finite"},
    };
    for (const auto& [setting, refusal] : cases) {
        EXPECT_EQ(run(std::string("1\n5\n45.237\n") + setting + "\n\n0\n"), 0) << setting;
        EXPECT_EQ(count(refusal), 1) << setting << "\n" << output;
        EXPECT_EQ(count("direct transform"), 0) << setting;
        EXPECT_EQ(count("NaN|Infin|[ (]-?(nan|inf)\\b"), 0) << setting;
        EXPECT_EQ(count("^ Group Ordering Number \\(BNS\\):  335$"), 1) << setting;
    }
}

// Serves its lines one at a time and, each time the program asks for the
// next one, notes what mag_info_debug.txt holds and the files of the
// directory at that moment.
class Watching_Input : public std::streambuf {
public:
    Watching_Input(std::vector<std::string> lines, fs::path dir) : lines_(std::move(lines)), dir_(std::move(dir)) {}
    struct Moment {
        std::string debug;
        std::vector<std::string> files;
    };
    std::vector<Moment> moments;

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        Moment m;
        std::ifstream in(dir_ / "mag_info_debug.txt");
        std::stringstream s;
        s << in.rdbuf();
        m.debug = s.str();
        for (const auto& e : fs::directory_iterator(dir_)) m.files.push_back(e.path().filename().string());
        moments.push_back(std::move(m));
        if (next_ >= lines_.size()) return traits_type::eof();
        current_ = lines_[next_++] + "\n";
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    std::vector<std::string> lines_;
    fs::path dir_;
    std::size_t next_ = 0;
    std::string current_;
};

// The debug file is made anew at the start (an old one is replaced by an
// empty file before the first answer is read) and holds each printout as
// soon as it is printed, with no temporary left beside it; a run that ends
// without reaching its end keeps what was printed.
TEST_F(SpinsymRun, DebugFileHoldsEachPrintoutWhenPrinted) {
    std::ofstream(dir_ / "mag_info_debug.txt") << "from an earlier run\n";
    Watching_Input input({"1", "5", "45.237", "", "", "3", "55.4.444", "", "", "0"}, dir_);
    std::istream in(&input);
    std::ostringstream out;
    EXPECT_EQ(Run_Spinsym(in, out), 0);
    ASSERT_GE(input.moments.size(), 9u);
    // Before the first answer: empty, and alone in the directory.
    EXPECT_EQ(input.moments[0].debug, "");
    EXPECT_EQ(input.moments[0].files, std::vector<std::string>{"mag_info_debug.txt"});
    // Read of the setting after 45.237 (the 4th answer): its printout is in.
    const std::string serial_335 = " Group Ordering Number (BNS):  335";
    const std::string serial_454 = " Group Ordering Number (BNS):  454";
    EXPECT_NE(input.moments[3].debug.find(serial_335), std::string::npos) << input.moments[3].debug;
    EXPECT_EQ(input.moments[3].debug.find(serial_454), std::string::npos);
    EXPECT_EQ(input.moments[3].files, std::vector<std::string>{"mag_info_debug.txt"});
    // After 55.4.444 both are there, in the order printed.
    const std::string& later = input.moments[7].debug;
    ASSERT_NE(later.find(serial_454), std::string::npos);
    EXPECT_LT(later.find(serial_335), later.find(serial_454));
    EXPECT_EQ(debug_file(), later);
}

TEST_F(SpinsymRun, MissingKestrelOrFileStopsWithStatus) {
    unsetenv("KESTREL");
    EXPECT_NE(run(""), 0);
    EXPECT_NE(output.find(" => The KESTREL environment variable is not defined!\n"), std::string::npos);
    EXPECT_NE(output.find(" ... Error reading the database ....\nThe environment variable KESTREL"), std::string::npos);
    setenv("KESTREL", "/nonexistent/kestrel", 1);
    EXPECT_NE(run("\n"), 0);
    EXPECT_NE(output.find("     Error opening the data base: /nonexistent/kestrel/Docs/magnetic_data.txt\n"
                          " ... Press <cr> to finish"),
              std::string::npos);
}

TEST(SpinsymQueries, EveryLitvinNumberIsFound) {
    Magnetic_Database db;
    bool ok = false;
    std::string message;
    setenv("KESTREL", SPINSYM_DOCS_ROOT, 1);
    std::ostringstream console;
    Read_Magnetic_Database(db, ok, message, console);
    ASSERT_TRUE(ok) << message;
    int far = 0;
    for (int n = 1; n <= magnetic_group_count; ++n) {
        const int serial = Find_Litvin_Number(db, n);
        ASSERT_NE(serial, 0) << n;
        EXPECT_EQ(db.groups[static_cast<std::size_t>(serial - 1)].og_number[2], n);
        if (std::abs(serial - n) > 180) ++far;
    }
    // The numbers a search within 180 places of the index would miss (spglib
    // gives the same 24).
    EXPECT_EQ(far, 24);
    EXPECT_EQ(Find_Group(db, Query_Kind::bns_label, "45.237"), 335);
    // Compared exactly: trailing blanks do not count, a leading one does.
    EXPECT_EQ(Find_Group(db, Query_Kind::bns_label, "45.237  "), 335);
    EXPECT_EQ(Find_Group(db, Query_Kind::bns_label, " 45.237"), 0);
    EXPECT_EQ(Find_Group(db, Query_Kind::bns_symbol, "p2_12_12_1"), 0);
    EXPECT_NE(Find_Group(db, Query_Kind::bns_symbol, "P2_12_12_1"), 0);
    unsetenv("KESTREL");
}

}  // namespace

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A session of every kind of query (BNS label with a direct setting, Litvin
// number of a type-4 group with a setting of determinant 2, OG symbol with a
// setting the parser rejects, BNS symbol of a hexagonal group with an
// inverse setting, a BNS family) ending at the end of input: the console in
// the compact layout and the debug file in the detailed one. Their operator
// texts and positions are those the pymatgen and cctbx checks verify.
TEST_F(SpinsymRun, GoldenSession) {
    const std::string data = std::string(SPINSYM_DOCS_ROOT) + "/apps/spinsym/tests/data/";
    EXPECT_EQ(run(file_text(data + "session.in")), 0);
    EXPECT_EQ(output, file_text(data + "session.out"));
    EXPECT_EQ(debug_file(), file_text(data + "session_debug.txt"));
}

// Short answers as users type them: a label with a leading blank is
// another text (rejected, the message repeating it as typed); a setting of
// ten characters or fewer is none (said so, no second printout); a Litvin
// number that is no number ends the query without a group.
TEST_F(SpinsymRun, ShortSettingsLeadingBlanksAndLitvinWords) {
    EXPECT_EQ(run("1\n5\n  45.237 \n45.237\nb,c,a\n\n0\n"), 0);
    EXPECT_EQ(count(" => The BNS number:   45\\.237 is not correct! $"), 1) << output;
    EXPECT_EQ(count("^ Group Ordering Number \\(BNS\\):  335$"), 1) << output;
    EXPECT_EQ(count(" => The setting b,c,a is no setting"), 1) << output;
    EXPECT_EQ(count("direct transform"), 0) << output;
    EXPECT_EQ(count("non-standard setting"), 0) << output;
    EXPECT_EQ(count("cannot be read"), 0) << output;

    EXPECT_EQ(run("1\n1\nabc\n\n0\n"), 0);
    EXPECT_EQ(count(" => Enter the number of the Shubnikov group \\(Litvin last number\\): "), 1) << output;
    EXPECT_EQ(count(" => Error in the previous command \\.\\.\\.$"), 1) << output;

    EXPECT_EQ(run("1\n7\nPxyz\n999\nP2_12_12_1\n\n0\n"), 0);
    EXPECT_EQ(count(" => The space group Pxyz is not understood: give its number"), 1) << output;
    EXPECT_EQ(count(" => No Shubnikov group has the space group number 999: the numbers run from 1 to 230$"), 1);
    EXPECT_EQ(count(" -> Group Number:  123 BNS: 19.25 "), 1) << output;
    EXPECT_EQ(count("Error in the previous command"), 0);
}

}  // namespace
