// SPDX-License-Identifier: GPL-3.0-or-later
// The files the control-file writer replaces: the control file or the
// ".new" file, a failure that leaves the old file as it was (no directory,
// a directory in the way, a file-size limit reached in the middle of the
// write), values too large for their fields, and the ".new" rule of the
// final-output controller.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <limits>

#include "engine_fixture.hpp"
#include "kestrel/testing/file_size_limit.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;
using kestrel::testing::File_Size_Limit;

namespace {

// Longer than any file the tests write: a replacement must not keep its tail.
const std::string Old_Text = [] {
    std::string t = "The user's control file\n";
    for (int i = 0; i < 400; ++i) t += "   1   2   3   4   5   6   7   8   9  10\n";
    return t;
}();

std::unique_ptr<Engine_Job> one_pattern_job() {
    auto job = small_job(1);
    job->state.kept.header.Title = "COMM job";
    job->state.kept.header.Global_Chi2 = 2.0f;
    job->state.kept.header.Pattern_Flag[0] = 1;
    job->state.r.pattern[0].Nba = 3;
    job->state.r.pattern[0].Nba_Sign = -1;
    job->state.r.pattern[0].Lambda1 = 1.5406f;
    return job;
}

std::string message_of() {
    const core::Line_Reader_State& st = core::line_reader_state();
    return st.Message_Count > 0 ? st.Message_Lines[0] : std::string();
}

bool only_file_is(const fs::path& dir, const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> want = names;
    std::sort(want.begin(), want.end());
    return found == want;
}

}  // namespace

TEST(Pcr_Writer_Files, WritesOverTheControlFileOrIntoTheNewFile) {
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "job";
    dir.write("job.pcr", Old_Text);
    ::chmod((dir.path() / "job.pcr").c_str(), 0640);
    auto job = one_pattern_job();
    job->state.r.run.Pcr = 1;
    Write_Pcr_File(*job);
    EXPECT_EQ(core::line_reader_state().Status, 0) << message_of();
    const std::string text = dir.read("job.pcr");
    EXPECT_TRUE(text.starts_with("COMM job\n! Current global Chi2 (Bragg contrib.) = ")) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_LT(text.size(), Old_Text.size() / 2);
    EXPECT_EQ(text.find("   1   2   3   4"), std::string::npos);  // no tail of the old content
    struct stat st {};
    ::stat((dir.path() / "job.pcr").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the user's permissions kept
    EXPECT_TRUE(only_file_is(dir.path(), {"job.pcr"}));

    // Pcr 2: the ".new" file; the control file stays.
    dir.write("job.pcr", Old_Text);
    job->state.r.run.Pcr = 2;
    Write_Pcr_File(*job);
    EXPECT_EQ(core::line_reader_state().Status, 0) << message_of();
    EXPECT_EQ(dir.read("job.pcr"), Old_Text);
    // The same lines as before but for the Pcr word on the output-flag line.
    std::string again = dir.read("job.new");
    EXPECT_EQ(again.size(), text.size());
    EXPECT_TRUE(only_file_is(dir.path(), {"job.pcr", "job.new"}));
}

TEST(Pcr_Writer_Files, AFailureLeavesTheOldFileAndChangesNothing) {
    Scratch_Dir dir;
    Message_Capture capture;
    {
        // No directory for the ".new" file: the Part's message, nothing
        // written, the state untouched (the sign of Nba not yet restored).
        engine_session().files.Control_Code = "no_such_dir/job";
        auto job = one_pattern_job();
        job->state.r.run.Pcr = 2;
        const Engine_State before = job->state;
        Write_Pcr_File(*job);
        EXPECT_EQ(core::line_reader_state().Status, 100);
        EXPECT_EQ(core::line_reader_state().Message_Count, 1);
        // The reason names the directory that refused the file.
        EXPECT_EQ(message_of(), "Error opening file: no_such_dir/job.new (the directory no_such_dir cannot be "
                                "written: No such file or directory)");
        EXPECT_TRUE(job->state == before);
        EXPECT_TRUE(only_file_is(dir.path(), {}));
    }
    {
        // A directory where the control file should be.
        engine_session().files.Control_Code = "job";
        fs::create_directory(dir.path() / "job.pcr");
        auto job = one_pattern_job();
        Write_Pcr_File(*job);
        EXPECT_EQ(core::line_reader_state().Status, 100);
        EXPECT_EQ(message_of(), "Error opening file: job.pcr (Is a directory)");
        fs::remove(dir.path() / "job.pcr");
    }
    {
        // The file-size limit reached in the middle of the write (as a full
        // disk would): the control file is left byte for byte, no temporary
        // stays beside it.
        engine_session().files.Control_Code = "job";
        dir.write("job.pcr", Old_Text);
        auto job = one_pattern_job();
        {
            File_Size_Limit limit(200);  // the new file is longer; the old one is never written
            Write_Pcr_File(*job);
        }
        EXPECT_EQ(core::line_reader_state().Status, 100);
        // The system's reason (the limit reached), and the old file kept, said once.
        EXPECT_EQ(message_of(), "Error writing file: job.pcr (File too large; the file is left as it was)");
        EXPECT_EQ(dir.read("job.pcr"), Old_Text);
        EXPECT_TRUE(only_file_is(dir.path(), {"job.pcr"}));
        // Written whole once the limit is gone.
        Write_Pcr_File(*job);
        EXPECT_EQ(core::line_reader_state().Status, 0);
        EXPECT_GT(dir.read("job.pcr").size(), 200u);
    }
}

TEST(Pcr_Writer_Files, ControlFileOpenOnUnitOneIsTheTarget) {
    // The job controller keeps the control file open on unit 1 from its
    // reading; the writer replaces the file that unit names (here under a
    // name other than the control code's).
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "other";
    dir.write("read.pcr", Old_Text);
    ASSERT_EQ(core::unit_open(Pcr_Unit, "read.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    auto job = one_pattern_job();
    Write_Pcr_File(*job);
    EXPECT_EQ(core::line_reader_state().Status, 0) << message_of();
    EXPECT_TRUE(dir.read("read.pcr").starts_with("COMM job\n"));
    EXPECT_FALSE(fs::exists(dir.path() / "other.pcr"));
    core::unit_close(Pcr_Unit);
}

TEST(Pcr_Writer_Files, ValuesTooLargeForTheirFieldsGoToTheNewFile) {
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "job";
    dir.write("job.pcr", Old_Text);
    for (float bad : {1.0e7f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        capture.lines.clear();
        fs::remove(dir.path() / "job.new");
        auto job = one_pattern_job();
        // Lambda1 in F9.6: 1e7 needs 15 columns.
        job->state.r.pattern[0].Lambda1 = bad;
        Write_Pcr_File(*job);
        EXPECT_EQ(core::line_reader_state().Status, 0) << message_of();
        EXPECT_EQ(dir.read("job.pcr"), Old_Text);
        const std::string text = dir.read("job.new");
        if (std::isfinite(bad)) EXPECT_NE(text.find("\n*********"), std::string::npos);
        ASSERT_EQ(capture.lines.size(), 3u);
        EXPECT_NE(capture.lines[2].find("job.new"), std::string::npos);
    }
}

TEST(Pcr_Writer_Files, FinalOutputRuleForTheNewFile) {
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "job";
    struct Case {
        float chi2, initial;
        int job_word, cry, pcr, sequential;
        bool to_new;
    };
    // 1.2f * 2.5f is exactly 3.0f: equality goes to ".new".
    const std::vector<Case> cases = {
        {3.0f, 2.5f, 0, 0, 1, 0, true},
        {2.9f, 2.5f, 0, 0, 1, 0, false},
        {std::numeric_limits<float>::quiet_NaN(), 2.5f, 0, 0, 1, 0, true},
        {9.0f, 2.5f, 2, 0, 1, 0, false},   // |Job| 2: not a powder fit of that kind
        {9.0f, 2.5f, 4, 0, 1, 0, true},
        {9.0f, 2.5f, 0, 2, 1, 0, false},   // |Cry| 2
        {9.0f, 2.5f, 0, 0, 1, 1, false},   // sequential run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chi2 << " " << c.job_word << " " << c.cry << " " << c.sequential);
        capture.lines.clear();
        dir.write("job.pcr", Old_Text);
        fs::remove(dir.path() / "job.new");
        engine_session().files.Sequential_Mode = c.sequential;
        auto job = one_pattern_job();
        job->state.kept.header.Global_Chi2 = c.chi2;
        job->state.r.pattern[0].Job = c.job_word;
        job->state.r.run.Cry = c.cry;
        job->state.r.run.Pcr = c.pcr;
        Save_Pcr_File(*job, c.initial);
        EXPECT_EQ(fs::exists(dir.path() / "job.new"), c.to_new);
        EXPECT_EQ(dir.read("job.pcr") == Old_Text, c.to_new);
        EXPECT_EQ(capture.lines.size(), c.to_new ? 3u : 0u);
        if (c.to_new) EXPECT_EQ(capture.lines[2], " =>  Current parameters are saved in a file of extension NEW");
    }
    engine_session().files.Sequential_Mode = 0;
    {
        // Pcr 0: no file.
        dir.write("job.pcr", Old_Text);
        fs::remove(dir.path() / "job.new");
        auto job = one_pattern_job();
        job->state.r.run.Pcr = 0;
        Save_Pcr_File(*job, 1.0f);
        EXPECT_EQ(dir.read("job.pcr"), Old_Text);
        EXPECT_FALSE(fs::exists(dir.path() / "job.new"));
    }
    {
        // A ".new" file that cannot be made is reported as such, never as saved.
        capture.lines.clear();
        engine_session().files.Control_Code = "no_such_dir/job";
        auto job = one_pattern_job();
        job->state.kept.header.Global_Chi2 = 9.0f;
        job->state.r.pattern[0].Job = 0;
        Save_Pcr_File(*job, 1.0f);
        ASSERT_EQ(capture.lines.size(), 2u);
        EXPECT_NE(capture.lines[1].find("Error opening file: no_such_dir/job.new"), std::string::npos);
    }
}
