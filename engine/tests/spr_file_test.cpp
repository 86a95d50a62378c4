// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-intensity file: groups and their value records with
// hand-worked sums, the truncation at the run's reflection count, the
// refusals of malformed files (named, with the line, the table left empty),
// nothing of an earlier file kept, and the file read from the control file.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// A value record: 24 columns skipped, then fields of 12 columns.
std::string record(std::initializer_list<const char*> fields) {
    std::string r = "     1     2     3      ";
    for (const char* f : fields) {
        std::string v(f);
        r += std::string(12 - v.size(), ' ') + v;
    }
    return r + "\n";
}

// Two groups: reflections 5-17 (13 values in two records, fields with and
// without a decimal point) and reflection 18.
std::string two_groups(int declared = 2, int m = 150) {
    return "Profile intensities of the test\n" + std::to_string(declared) + " " + std::to_string(m) +
           "  7\n  headings 1\n  headings 2\n"
           "  1  1  5 17  10.0  2.0  3.0  4.0  5.0\n" +
           record({"1.5", "25000", "-0.25", "", "3", "1.0E2", "7.", "8.125"}) +
           record({"9", "10.0", "110000", "12.0", "13.0"}) +
           "  2  1  18 18  1.5  4.0  0.0  0.0  0.0\n" + record({"0.5"});
}

class Spr_File : public ::testing::Test {
protected:
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = small_job(1, 10, 20000);
    void SetUp() override { core::line_reader_state() = {}; }
    void TearDown() override { core::line_reader_state() = {}; }
    int read(const std::string& name) {
        core::line_reader_state() = {};
        engine_session().files.Spr_Files[0] = name;
        Read_Spr_File(*job, 1);
        return core::line_reader_state().Status;
    }
    std::string message() const { return core::line_reader_state().Message_Lines[0]; }
    const Spr_Group_Table& table() const { return job->state.r.spr; }
};

}  // namespace

TEST_F(Spr_File, GroupsValuesAndSums) {
    dir.write("prof.spr", two_groups());
    ASSERT_EQ(read("prof"), 0) << message();  // ".spr" added to a name without one
    const Spr_Group_Table& t = table();
    EXPECT_EQ(t.Group_Count, 2);
    EXPECT_EQ(t.Reflection_Count, 150);
    EXPECT_EQ(job->state.r.anneal.Num_Ref, 150);  // none given: the count line's
    EXPECT_FLOAT_EQ(t.First_Value_Sum, 11.5f);
    EXPECT_FLOAT_EQ(t.Second_Value_Mean, 3.0f);  // (2 + 4) / 2
    ASSERT_EQ(t.Groups.size(), 2u);
    const Spr_Group& g = t.Groups[0];
    EXPECT_EQ(g.Reflection_Count, 13);
    EXPECT_EQ(g.First_From_End, 19984);
    EXPECT_EQ(g.Last_From_End, 19996);
    EXPECT_FLOAT_EQ(g.Value1, 10.0f);
    EXPECT_FLOAT_EQ(g.Value2, 2.0f);
    EXPECT_FLOAT_EQ(g.Value3, 3.0f);
    EXPECT_FLOAT_EQ(g.Value4, 4.0f);
    EXPECT_FLOAT_EQ(g.Value5, 5.0f);
    // Four implied decimals where a field has no point; blank is 0.
    const std::vector<float> expected{1.5f, 2.5f, -0.25f, 0.0f, 0.0003f, 100.0f, 7.0f, 8.125f,
                                      0.0009f, 10.0f, 11.0f, 12.0f, 13.0f};
    ASSERT_EQ(g.Values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(g.Values[i], expected[i]) << i;
    EXPECT_EQ(t.Groups[1].Reflection_Count, 1);
    ASSERT_EQ(t.Groups[1].Values.size(), 1u);
    EXPECT_FLOAT_EQ(t.Groups[1].Values[0], 0.5f);
    EXPECT_EQ(t.Groups[1].First_From_End, 19983);
}

TEST_F(Spr_File, NamesAndTheReflectionLimit) {
    // A name with an extension is opened as it is.
    dir.write("prof.dat", two_groups());
    ASSERT_EQ(read("prof.dat"), 0) << message();
    EXPECT_EQ(table().Group_Count, 2);
    // A dot in a directory name is no extension.
    std::filesystem::create_directories(dir.path() / "v1.2");
    dir.write("v1.2/prof.spr", two_groups());
    ASSERT_EQ(read("v1.2/prof"), 0) << message();
    EXPECT_EQ(table().Group_Count, 2);
    dir.write("prof.spr", two_groups());
    // A Num_Ref of the control file stays; a group ending beyond it ends the
    // list, which is said; the mean variance is that of the group used (2),
    // not (2 + 4) / 2 with the group left out.
    job->state.r.anneal.Num_Ref = 17;
    capture.lines.clear();
    ASSERT_EQ(read("prof"), 0) << message();
    EXPECT_EQ(job->state.r.anneal.Num_Ref, 17);
    EXPECT_EQ(table().Group_Count, 1);
    EXPECT_EQ(table().Groups.size(), 1u);
    EXPECT_FLOAT_EQ(table().First_Value_Sum, 10.0f);
    EXPECT_FLOAT_EQ(table().Second_Value_Mean, 2.0f);
    EXPECT_EQ(capture.lines, (std::vector<std::string>{
                                 " =>  1 of the 2 groups of the profile intensity file prof.spr are used: the group at "
                                 "line 8 ends at reflection 18, beyond the 17 reflections of the search"}));
    // Groups beyond a Num_Ref of 0 taken from the count line (150): none is
    // used, and no variance is averaged.
    job->state.r.anneal.Num_Ref = 0;
    dir.write("few.spr", "t\n 1 10\nh\nh\n  1 1 5 11 1 2 3 4 5\n" + record({"1"}));
    ASSERT_EQ(read("few"), 0) << message();
    EXPECT_EQ(table().Group_Count, 0);
    EXPECT_TRUE(table().Groups.empty());
    EXPECT_FLOAT_EQ(table().Second_Value_Mean, 0.0f);
}

TEST_F(Spr_File, MalformedFilesAreRefusedAndLeaveNothing) {
    struct Case {
        const char* text;  // null: no file
        const char* message;
    } cases[] = {
        {nullptr, " Error reading the profile intensity file: bad.spr"},
        {"t\n 0 150\nh\nh\n", "declares no group of reflections (0 at line 2)"},
        {"t\n -3 150\nh\nh\n", "declares no group of reflections (-3 at line 2)"},
        {"t\n two 150\nh\nh\n", "count line of the profile intensity file bad.spr at line 2"},
        {"t\n", "before its count line (line 2)"},
        {"", "before its title (line 1)"},
        {"t\n 1 150\nh\n", "before its column headings (line 4)"},
        {"t\n 2 150\nh\nh\n  1 1 1 1 1 2 3 4 5\n      1\n", "before its group line (line 7)"},
        {"t\n 1 150\nh\nh\n  1 1 x 1 1 2 3 4 5\n", "group line of the profile intensity file bad.spr at line 5"},
        {"t\n 1 150\nh\nh\n  1 1 3 1 1 2 3 4 5\n", "Reflections 3 to 1 of a group in the profile intensity file bad.spr at line 5"},
        {"t\n 1 150\nh\nh\n  1 1 0 2 1 2 3 4 5\n", "Reflections 0 to 2"},
        {"t\n 1 150\nh\nh\n  1 1 1 9 1 2 3 4 5\n", "before its values of a group (line 6)"},
        {"t\n 1 150\nh\nh\n  1 1 1 1 1 2 3 4 5\n                               abc\n",
         "values of a group of the profile intensity file bad.spr at line 6"},
        // NaN or infinity as an observed value, a background or a weight
        // reads, but no agreement factor survives it.
        {"t\n 1 150\nh\nh\n  1 1 1 1 nan 2 3 4 5\n                              1.0\n",
         " The group line of the profile intensity file bad.spr at line 5 holds a value that is not finite"},
        {"t\n 1 150\nh\nh\n  1 1 1 1 1 2 3 inf 5\n                              1.0\n",
         " The group line of the profile intensity file bad.spr at line 5 holds a value that is not finite"},
        {"t\n 1 150\nh\nh\n  1 1 1 1 1 2 3 4 5\n                               nan\n",
         " The value line of a group of the profile intensity file bad.spr at line 6 holds a value that is not finite"},
    };
    for (const Case& c : cases) {
        // A good file first: nothing of it may stay.
        dir.write("good.spr", two_groups());
        job->state.r.anneal.Num_Ref = 0;
        ASSERT_EQ(read("good"), 0);
        job->state.r.anneal.Num_Ref = 0;
        std::filesystem::remove(dir.path() / "bad.spr");
        if (c.text) dir.write("bad.spr", c.text);
        EXPECT_EQ(read("bad"), 100) << c.message;
        EXPECT_NE(message().find(c.message), std::string::npos) << message();
        EXPECT_EQ(core::line_reader_state().Message_Count, 1);
        EXPECT_EQ(table(), Spr_Group_Table{}) << c.message;
        EXPECT_EQ(job->state.r.anneal.Num_Ref, 0) << c.message;
        EXPECT_FALSE(core::unit_is_open(2)) << c.message;  // the file's unit closed again
    }
}

// The control file of an annealing run names the file on its output-flag
// line with Ipr -2, or with Ipr -1 takes the file under the job's code that
// a refinement with -1 wrote, and reads it with the run's settings; the
// editor opens a -1 job whose file is not yet written.
TEST_F(Spr_File, ReadFromTheControlFile) {
    auto control = [](int ipr) {
        return std::string("title\n"
                           "   0   5   1   0   0   0   0   0   0   0   0   0   0   1   3   0   0   0   0\n") +
               "  " + std::to_string(ipr) + "   0   1   0   1   0   0   0   0   1   0   0   0   0   0   0   0\n" +
               (ipr == -2 ? "prof\n" : "") +
               " 20 0.1 1.0 1.0 1.0 1.0  0 0 0 0 0\n"
               "   1\n"
               "   4  0.0 1.0 -0.5 0 X_Fe\n"
               " 10.0 0.9 -0.2 100 10 1 12345\n"
               " 1000 1 0 1 0\n"
               " 0 0 0 0 0\n";
    };
    struct Case {
        int ipr;
        const char* file;  // the file the run reads
        bool present, editor;
        int status;
    } cases[] = {
        {-2, "prof.spr", true, false, 0},  {-2, "prof.spr", false, false, 100},
        {-1, "job.spr", true, false, 0},   {-1, "job.spr", false, false, 100},
        {-1, "job.spr", false, true, 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.ipr) + " " + c.file + (c.present ? " present" : " absent") +
                                 (c.editor ? " (editor)" : "");
        std::filesystem::remove(dir.path() / "prof.spr");
        std::filesystem::remove(dir.path() / "job.spr");
        if (c.present) dir.write(c.file, two_groups());
        job = std::make_unique<Engine_Job>();
        engine_session().files.Control_Code = "job";
        dir.write("job.pcr", control(c.ipr));
        core::close_all_units();
        core::line_reader_state() = {};
        editor_read_state().Editor_Read = c.editor;
        ASSERT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        Read_Pcr_Global_Part(*job);
        ASSERT_EQ(core::line_reader_state().Status, 0) << message();
        Read_Pcr_Pattern_Parameters(*job);
        ASSERT_EQ(core::line_reader_state().Status, 0) << message();
        Read_Pcr_Limits_And_Settings(*job);
        editor_read_state().Editor_Read = false;
        EXPECT_EQ(core::line_reader_state().Status, c.status) << what << ": " << message();
        if (c.present) {
            EXPECT_EQ(table().Group_Count, 2) << what;
            EXPECT_EQ(job->state.r.anneal.Num_Ref, 150) << what;
        } else if (c.status != 0) {
            EXPECT_EQ(message(), std::string(" Error reading the profile intensity file: ") + c.file) << what;
        } else {
            EXPECT_EQ(table(), Spr_Group_Table{}) << what;
        }
    }
}
