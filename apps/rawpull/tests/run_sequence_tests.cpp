// SPDX-License-Identifier: GPL-3.0-or-later
// The collection of a command group's numors: candidates, blocks, the skip
// rule, missing, damaged and compressed numors, and the archiver's unpacking
// into a private directory.
#include <gtest/gtest.h>

#include "info_listing.hpp"
#include "kestrel/gui/os.hpp"
#include "run_fixture.hpp"
#include "run_sequence.hpp"

namespace kestrel::rawpull::test {
namespace {

using Run_Sequence = Run_Scratch;

// Fills the options by hand, without the argument reader, so a test controls exactly what
// Collect_Numors sees. Each pair holds the first and last numor of a block, both included. The
// caller must keep b within the room of first_numor and last_numor, and set data_directory itself
// when files are to be read.
Rawpull_Options blocks(std::vector<std::pair<int, int>> b, int step = 1) {
    Rawpull_Options o;
    o.instrument_name = "k5m";
    o.block_count = static_cast<int>(b.size());
    for (std::size_t k = 0; k < b.size(); ++k) {
        o.first_numor[k] = b[k].first;
        o.last_numor[k] = b[k].second;
    }
    o.numor_step = step;
    return o;
}

TEST_F(Run_Sequence, CandidatesOfTheParsedBlocks) {
    struct Case {
        const char* num;
        std::vector<int> first_candidates;  // the first few
        std::size_t count;                  // all candidates
        // Candidates that In_Numor_Blocks accepts. It differs from count only where the blocks
        // leave a gap: for 100-102 and 200-201, the 97 numors 103 to 199 are candidates outside
        // both blocks, and 102 - 97 = 5.
        int in_blocks;
    };
    // 100 to 110 by 3: 100 103 106 109 ((110 - 100) / 3 + 1 = 4); the blocks
    // 100-102 and 200-201 span 100..201 (102 candidates), five inside.
    const std::vector<Case> cases{{"-num 100 110 3", {100, 103, 106, 109}, 4, 4},
                                  {"-num 100 102 200 201", {100, 101, 102, 103}, 102, 5},
                                  {"-num 7", {7}, 1, 1},
                                  {"-num 110 100", {100, 101}, 11, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.num);
        Rawpull_Options o;
        ASSERT_EQ(parse(std::string("-ins k5m ") + c.num + " -dir {D}", o), 0);
        const auto cand = Candidate_Numors(o);
        // Must stop the test on a mismatch, because std::equal below reads as many elements from
        // cand as first_candidates has and would run past the end of a shorter list.
        ASSERT_EQ(cand.size(), c.count);
        EXPECT_TRUE(std::equal(c.first_candidates.begin(), c.first_candidates.end(), cand.begin()));
        int inside = 0;
        for (int n : cand) inside += In_Numor_Blocks(o, n);
        EXPECT_EQ(inside, c.in_blocks);
    }
}

TEST_F(Run_Sequence, SkipRuleNeverDividesByZero) {
    Rawpull_Options o = blocks({{100, 110}});
    o.skip_flag = true;
    // An integer remainder by zero is undefined and usually ends the process, so a count of zero
    // has to mean that no numor is skipped, even with the flag set.
    o.skip_count = 0;
    for (int n = 100; n <= 110; ++n) EXPECT_FALSE(Skipped_Numor(o, n)) << n;
    // "-num 100 110 -3": the multiples of 3 (102, 105, 108) are left out.
    Rawpull_Options p;
    ASSERT_EQ(parse("-ins k5m -num 100 110 -3 -dir {D}", p), 0);
    ASSERT_TRUE(p.skip_flag);
    std::vector<int> kept;
    for (int n : Candidate_Numors(p))
        if (!Skipped_Numor(p, n)) kept.push_back(n);
    // The negative step selects what to drop and does not thin the candidates: all 11 numors from
    // 100 to 110 are offered, and 11 - 3 = 8 stay.
    EXPECT_EQ(kept, (std::vector<int>{100, 101, 103, 104, 106, 107, 109, 110}));
}

TEST_F(Run_Sequence, FileNamesHaveSixDigitsAndOneSeparator) {
    // The directory may come with or without its closing slash, and the number is padded with
    // zeros on the left; 999999 already fills the six digits.
    EXPECT_EQ(Numor_File_Name("/data/k5m/", 12345), "/data/k5m/012345");
    EXPECT_EQ(Numor_File_Name("/data/k5m", 7), "/data/k5m/000007");
    EXPECT_EQ(Numor_File_Name("./", 999999), "./999999");
}

// 102576 and 102577 read; 102578 damaged (its counts do not match); 102579
// missing; 102580 present only compressed. The list has no gap.
TEST_F(Run_Sequence, MissingDamagedAndCompressedNumorsLeaveNoGap) {
    copy_numors({"102576", "102577", "102578", "102580.Z"});
    // Taken after the copies, so that the comparison at the end shows only what Collect_Numors
    // itself changed.
    const auto data_before = listing(root / "data");
    Rawpull_Options o = blocks({{102576, 102580}});
    o.data_directory = data + "/";
    Numor_List list;
    Run_IO io{console, nullptr, nullptr};
    Collect_Numors(o, io, list);
    ASSERT_EQ(list.N, 3);
    // The list keeps a slot for each of the five candidates, while N counts the slots filled from
    // the front. Numor 102580 therefore lands in slot 2, not in slot 4, and slots from N on must
    // not be used as read numors.
    ASSERT_EQ(list.powder_items.size(), 5u);
    EXPECT_EQ(list.powder_items[0].Numor, 102576);
    EXPECT_EQ(list.powder_items[1].Numor, 102577);
    EXPECT_EQ(list.powder_items[2].Numor, 102580);
    EXPECT_FLOAT_EQ(list.powder_items[2].Monitor, 5000.0f);
    // The whole screen is compared, so an extra line fails too: a compressed numor that unpacks
    // well is not reported.
    EXPECT_EQ(screen, (std::vector<std::string>{
                          " => Message Error: Problem reading Counts in Numor:102576",
                          " => Message Error: The Numor " + data + "/102579 doesn't exist"}));
    // Nothing created or removed in the working or the data directory.
    EXPECT_TRUE(listing(work).empty());
    EXPECT_EQ(listing(root / "data"), data_before);
}

TEST_F(Run_Sequence, NoNumorReadGivesAnEmptyList) {
    Rawpull_Options o = blocks({{5, 6}});
    o.data_directory = data + "/";
    Numor_List list;
    Collect_Numors(o, Run_IO{console, nullptr, nullptr}, list);
    EXPECT_EQ(list.N, 0);
    // One line for each of the two absent numors.
    EXPECT_EQ(screen.size(), 2u);
    // The group still reaches its stage, which has nothing to write: a failure.
    screen.clear();
    EXPECT_EQ(run({"-ins", "k5m", "-num", "5", "6", "-dir", data}), 1);
    EXPECT_TRUE(screen_has(" => Message Error: No numors have been read: no output file has been written"));
    EXPECT_EQ(screen.back(), " => Press <enter> to finish ");
}

TEST_F(Run_Sequence, ArchiverGetsAnArgumentVectorWithAPrivateDirectory) {
    copy_numors({"102580.Z"});
    const fs::path log = root / "archiver.log";
    ::setenv("RAWPULL_7Z", logging_archiver(log).c_str(), 1);
    std::string unpacked, message, dir;
    {
        Numor_Unpacker u;
        ASSERT_TRUE(u.Unpack(data + "/102580.Z", "102580", unpacked, message)) << message;
        // Copied out of the unpacker, since the path is needed after the scope has destroyed it.
        dir = u.directory();
        EXPECT_EQ(unpacked, dir + "/102580");
        EXPECT_NE(dir.find("rawpull-"), std::string::npos);
        // The mask drops the special mode bits and keeps the nine permission bits: the owner has
        // all three rights, group and others none.
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
        // One logged line per argument. The -o switch and its directory form a single argument, so
        // a space in the path cannot split it.
        EXPECT_EQ(testing::Lines_Of(testing::Read_File(log)),
                  (std::vector<std::string>{"e", "-y", "-o" + dir, data + "/102580.Z"}));
        // The unpacked file is the numor itself (line 2 holds its number).
        EXPECT_EQ(testing::Lines_Of(testing::Read_File(unpacked)).at(1), "  102580       0       0");
        // Removes the file but keeps the directory; the directory goes when the unpacker is
        // destroyed.
        u.Remove(unpacked);
        EXPECT_FALSE(fs::exists(unpacked));
        EXPECT_TRUE(fs::exists(dir));
    }
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::exists(data + "/102580.Z"));
    EXPECT_TRUE(listing(work).empty());
}

TEST_F(Run_Sequence, FailedUnpackIsReportedPerNumor) {
    copy_numors({"102576", "102580.Z"});
    struct Case {
        std::string archiver;
        std::string message;
    };
    const fs::path log = root / "archiver.log";
    const std::vector<Case> cases{
        {logging_archiver(log, "--status 2"),
         "The archiver " + (root / "logging_7z").string() + " failed to unpack " + data +
             "/102580.Z (exit status 2)"},
        {(root / "no_such_7z").string(), "Cannot start the archiver " + (root / "no_such_7z").string() +
                                             " for " + data + "/102580.Z"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archiver);
        ::setenv("RAWPULL_7Z", c.archiver.c_str(), 1);
        // The screen gathers lines over both cases, and screen[3] must belong to the current one.
        screen.clear();
        Rawpull_Options o = blocks({{102576, 102580}});
        o.data_directory = data + "/";
        Numor_List list;
        Collect_Numors(o, Run_IO{console, nullptr, nullptr}, list);
        // Numor 102576 stays in the list, as a failed unpack costs only its own numor and does not
        // end the collection.
        EXPECT_EQ(list.N, 1);
        ASSERT_EQ(screen.size(), 4u);  // three missing numors, then the unpack
        // A find from the end limited to position 0 tests for a prefix, so further text may follow
        // the message.
        EXPECT_EQ(screen[3].rfind(" => Message Error: " + c.message, 0), 0u) << screen[3];
        EXPECT_TRUE(listing(work).empty());
    }
}


// The working directory as data directory, by two spellings: the compressed
// numor stays, and no unpacked copy lands beside it.
TEST_F(Run_Sequence, WorkingDirectoryAsDataDirectoryKeepsTheArchive) {
    // Both spellings name the current directory, because the fixture's SetUp has moved into work.
    for (const std::string dir : {std::string("./"), work.string()}) {
        SCOPED_TRACE(dir);
        // The second round finds the archive of the first still in place, and without the
        // overwrite option copy_file would throw.
        fs::copy_file(Run_Data("102580.Z"), work / "102580.Z", fs::copy_options::overwrite_existing);
        Rawpull_Options o = blocks({{102580, 102580}});
        o.data_directory = dir;
        Numor_List list;
        Collect_Numors(o, Run_IO{console, nullptr, nullptr}, list);
        EXPECT_EQ(list.N, 1);
        EXPECT_EQ(listing(work), (std::set<std::string>{"102580.Z"}));
    }
}


// The real archiver, when installed, leaves the same numor in the private
// directory.
TEST_F(Run_Sequence, RealArchiverUnpacksIntoThePrivateDirectory) {
    // The fixture's SetUp has set RAWPULL_7Z to fake_7z_o, so the variable has to be removed
    // before the installed program can be used.
    if (gui::Find_On_Path("7z").empty()) GTEST_SKIP() << "7z is not installed";
    ::unsetenv("RAWPULL_7Z");
    copy_numors({"102580.Z"});
    Rawpull_Options o = blocks({{102580, 102580}});
    o.data_directory = data + "/";
    Numor_List list;
    Collect_Numors(o, Run_IO{console, nullptr, nullptr}, list);
    EXPECT_EQ(list.N, 1) << (screen.empty() ? "" : screen[0]);
    EXPECT_TRUE(listing(work).empty());
}

}  // namespace
}  // namespace kestrel::rawpull::test
