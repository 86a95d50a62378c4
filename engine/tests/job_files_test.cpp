// SPDX-License-Identifier: GPL-3.0-or-later
// Job files by code: names, fallbacks, the pattern suffix and the messages
// left in the engine's error record, in both program forms.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

class Job_Files_Test : public ::testing::Test {
protected:
    Scratch_Dir dir;
    Message_Capture capture;
    Job_Files& f = engine_session().files;
    Engine_Error& err = engine_session().error;
    void SetUp() override {
        f.Control_Code = "job";
        f.Data_Codes[0] = "data";
        f.Data_Codes[1] = "data2";
        f.Data_Codes[2] = "data3";
    }
    // Opens by code and returns the name tried last, or the error.
    std::string open(int code, int pattern = 1, int phase = 1, Job_File_Form form = Job_File_Form::Console) {
        err.clear();
        Open_Job_File_As(form, code, pattern, phase);
        return err.Engine_Error_Flag ? "error: " + err.Engine_Error_Message : f.Current_File_Name;
    }
};

}  // namespace

TEST_F(Job_Files_Test, NamesOfTheWrittenFiles) {
    struct Case { int code; int pattern; int phase; const char* name; int unit; };
    const std::vector<Case> cases = {
        {2, 1, 1, "job.sum", Summary_Unit}, {3, 1, 1, "job.sym", Symmetry_Unit},
        {7, 1, 1, "job.fou", Fourier_Unit}, {8, 1, 1, "job.hkl", Hkl_Out_Unit},
        {10, 1, 2, "job2.hkl", Hkl_Phase_Unit}, {11, 2, 1, "job.prf", Profile_Unit},
        {14, 1, 1, "job.sim", Sim_Unit}, {15, 1, 3, "job3.sch", Sch_Unit}, {16, 1, 1, "job.new", New_Unit},
        {17, 0, 1, "job.ins", Ins_Unit}, {17, 1, 1, "job.inp", Ins_Unit}, {18, 1, 4, "job4.atm", Atm_Unit},
        {19, 1, 2, "job2.sub", Sub_Unit}, {22, 1, 1, "job1_cltr.int", Cltr_Unit},
        {24, 1, 1, "job1.mic", Mic_Unit}, {25, 1, 1, "job.spf", Spf_Unit}, {26, 1, 1, "edma.input", Edma_Unit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(open(c.code, c.pattern, c.phase), c.name);
        EXPECT_EQ(f.Current_Unit, c.unit);
        EXPECT_TRUE(core::unit_is_open(c.unit));
    }
    EXPECT_TRUE(core::unit_is_open(Listing_Unit));
    core::close_all_units();
    EXPECT_TRUE(fs::exists(dir.path() / "job.out"));
    EXPECT_TRUE(fs::exists(dir.path() / "job.sum"));
}

TEST_F(Job_Files_Test, PatternSuffix) {
    EXPECT_EQ(open(11, 2), "job.prf");  // a single-pattern job has no suffix
    open(1000);
    EXPECT_TRUE(f.Pattern_Suffix_On);
    EXPECT_EQ(open(11, 3, 1), "job_3.prf");
    EXPECT_EQ(open(11, 3, -2), "job_32.prf");
    EXPECT_EQ(open(11, 3, -1), "job_3.prf");
    EXPECT_EQ(open(11, 12, 1), "job_12.prf");
    EXPECT_EQ(open(11, 0, 1), "job_.prf");
    EXPECT_EQ(open(22, 1, 1), "job1_cltr.int");
    EXPECT_EQ(open(22, 2, 1), "job1_2_cltr.int");
    EXPECT_EQ(open(17, 0, 1), "job.ins");
    // Each simulation pattern of a job keeps its own simulated file.
    EXPECT_EQ(open(14, 1, 1), "job_1.sim");
    EXPECT_EQ(open(14, 2, 1), "job_2.sim");
    EXPECT_EQ(open(2, 2, 1), "job.sum");  // listing and summary keep their plain names
    EXPECT_EQ(open(11, 100, 1), "job_100.prf");
    EXPECT_EQ(f.Pattern_Suffix, "_100");
}

TEST_F(Job_Files_Test, DataFileExtensions) {
    dir.write("data.acq", "x\n");
    EXPECT_EQ(open(5, 1), "data.acq");
    EXPECT_EQ(f.Data_Extensions[0], ".acq");
    f.Data_Extensions[1] = ".xys";
    dir.write("data2.uxd", "x\n");
    EXPECT_EQ(open(5, 2), "data2.uxd");
    EXPECT_EQ(f.Data_Extensions[1], ".uxd");
    f.Data_Extensions[2] = ".xys";
    EXPECT_EQ(open(5, 3),
              "error:  ==> Error opening the data file data3.xys: the file does not exist"
              " (tried also .uxd .acq .csv .udf .jcp .xrdml)");
    EXPECT_EQ(f.Data_Extensions[2], ".xrdml");
    EXPECT_FALSE(core::unit_is_open(Data_Unit));
    dir.write("data3.dat", "x\n");
    f.Data_Extensions[2].clear();
    EXPECT_EQ(open(5, 3), "data3.dat");
    EXPECT_EQ(f.Data_Extensions[2], ".dat");
}

TEST_F(Job_Files_Test, ReflectionInputInBothForms) {
    // Console: the data file when the switch is on, then D S ".int", "hkl" P S ".hkl".
    EXPECT_EQ(open(6, 1, 2),
              "error:  => Error opening a (hkl)-file: job2.hkl,hkl2.hkl,data.int Unit:15");
    EXPECT_EQ(f.Current_File_Name, "job2.hkl,hkl2.hkl,data.int");
    dir.write("hkl2.hkl", "1 0 0\n");
    EXPECT_EQ(open(6, 1, 2), "hkl2.hkl");
    EXPECT_EQ(f.Alternate_Reflection_Name, 1);
    EXPECT_EQ(open(10, 1, 2), "hkl_out2.hkl");
    dir.write("job2.hkl", "1 0 0\n");
    EXPECT_EQ(open(6, 1, 2), "job2.hkl");
    EXPECT_EQ(f.Alternate_Reflection_Name, 0);
    EXPECT_EQ(open(10, 1, 2), "job2.hkl");
    f.Reflection_Data_Switch[0] = true;
    f.Data_Extensions[0] = ".int";
    dir.write("data.int", "1 0 0\n");
    EXPECT_EQ(open(6, 1, 2), "data.int");
    // Windowed: a fourth name, C P S ".int", and its own message.
    f.Reflection_Data_Switch[0] = false;
    fs::remove(dir.path() / "job2.hkl");
    fs::remove(dir.path() / "hkl2.hkl");
    fs::remove(dir.path() / "data.int");
    dir.write("job2.int", "1 0 0\n");
    EXPECT_EQ(open(6, 1, 2, Job_File_Form::Windowed), "job2.int");
    fs::remove(dir.path() / "job2.int");
    EXPECT_EQ(open(6, 1, 2, Job_File_Form::Windowed),
              "error:  => Error opening a (hkl)-file: job2.hkl,hkl2.hkl,data.int Unit:15");
    EXPECT_EQ(open(6, 1, 2, Job_File_Form::Console), "error:  => Error opening a (hkl)-file: job2.hkl,hkl2.hkl,data.int Unit:15");
}

TEST_F(Job_Files_Test, InputsWithFallbacksAndTheirMessages) {
    EXPECT_EQ(open(1), "error:  => Error opening file: job.pcr Unit: 1 (the file does not exist)");
    EXPECT_EQ(open(-1), "error:  => Error opening file: job.new Unit: 1 (the file does not exist)");
    // A control file that cannot be opened says why, in the system's words.
    fs::create_directory(dir.path() / "job.pcr");
    EXPECT_EQ(open(1), "error:  => Error opening file: job.pcr Unit: 1 (it is a directory)");
    fs::remove(dir.path() / "job.pcr");
    dir.write("job.pcr", "title\n");
    EXPECT_EQ(open(1), "job.pcr");
    EXPECT_EQ(open(20), "error:  => Error opening file: global.shp Unit:24 (the file does not exist)");
    dir.write("global.shp", "x\n");
    EXPECT_EQ(open(20), "global.shp");
    EXPECT_EQ(open(21), "error:  => Error opening file: cor.cor Unit:25 (the file does not exist)");
    EXPECT_EQ(open(12), "error:  => Error opening a BAC-file: job.bac   - or - data.bac");
    dir.write("data.bac", "1 2\n");
    EXPECT_EQ(open(12), "data.bac");
    EXPECT_EQ(open(-12), "job.bac");
    f.Resolution_Files[0] = "inst.irf";
    EXPECT_EQ(open(13), "error: Error opening Instrumental Resolution File: inst.irf");
    for (int code : {0, 23, 27, -2}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(open(code), "error:  => Illegal option nopf:" + std::to_string(code));
    }
}

TEST_F(Job_Files_Test, AppendedFilesKeepTheirContent) {
    dir.write("job.rpa", "first\n");
    EXPECT_EQ(open(4), "job.rpa");
    core::unit_write_record(Parameter_Unit, "second");
    EXPECT_EQ(open(9), "job.sav");
    core::unit_write_record(Sav_Unit, "new");
    core::close_all_units();
    EXPECT_EQ(dir.read("job.rpa"), "first\nsecond\n");
    EXPECT_EQ(dir.read("job.sav"), "new\n");
}

TEST_F(Job_Files_Test, LongNamesKeepTheDataFileNameWholeWithinTheMessage) {
    // The data file's message names the file looked for whole (the user
    // looks for it), within the 512 characters of the general message.
    f.Data_Codes[0] = std::string(300, 'd');
    open(5, 1);
    EXPECT_EQ(err.Engine_Error_Message, " ==> Error opening the data file " + std::string(300, 'd') +
                                            ".dat: the file does not exist (tried also .uxd .acq .csv .udf .jcp .xrdml)");
    // The general message holds 512 characters.
    f.Control_Code = std::string(600, 'c');
    open(3);
    EXPECT_LE(err.Engine_Error_Message.size(), 512u);
}

// A data file as a control file in pb/ names it, looked for as the reader
// and the editor's Save As both look (beside the control file, then in the
// current directory; a name without extension with ".dat" anywhere before
// ".int"): the path found without its extension, and the extension.
TEST(Data_File_Look_Up, BesideTheControlFileThenTheCurrentDirectoryDatBeforeInt) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        const char* path;
        const char* extension;
    };
    const std::vector<Case> cases = {
        {"d", {"pb/d.dat"}, "pb/d", ".dat"},
        {"d", {"pb/d.dat", "d.dat"}, "pb/d", ".dat"},
        {"d", {"pb/d.int", "d.dat"}, "d", ".dat"},
        {"d", {"pb/d.int"}, "pb/d", ".int"},
        {"d", {"d.int"}, "d", ".int"},
        {"d", {}, "", ".int"},
        {"d.xy", {"pb/d.xy", "pb/d.dat"}, "pb/d", ".xy"},
        {"d.xy", {"d.xy"}, "d", ".xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.files.size()) + " files");
        Scratch_Dir dir;
        fs::create_directories(dir.path() / "pb");
        for (const char* f : c.files) dir.write(f, "x\n");
        const Found_Data_File found = Find_Data_File(c.name, "pb/job");
        EXPECT_EQ(found.path, c.path);
        EXPECT_EQ(found.extension, c.extension);
    }
}
