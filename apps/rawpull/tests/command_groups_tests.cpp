// SPDX-License-Identifier: GPL-3.0-or-later
// The command groups: the command line, the instruction file with its
// continuation, comment and blank lines, the processed-lines count, and the
// options of the groups run one after the other.
#include "command_groups.hpp"
#include "rawpull_fixture.hpp"

namespace kestrel::rawpull::test {
namespace {

using Source = Command_Groups::Source;
using Next = Command_Groups::Next;

class Groups : public Scratch {
protected:
    // Every group of the source, and how the sequence ended.
    std::vector<std::string> drain(Command_Groups& g, Next& end) {
        std::vector<std::string> groups;
        std::string group;
        while ((end = g.next(group)) == Next::Group) groups.push_back(group);
        // The end repeats: no further groups.
        EXPECT_EQ(g.next(group), end);
        return groups;
    }
    std::string file(const std::string& name, const std::string& text) {
        testing::Write_File(root / name, expand(text));
        return (root / name).string();
    }
};

TEST(CommandLineText, ArgumentsJoinedWithBlanksAndQuotedWhenTheyHoldOne) {
    const char* argv[] = {"rawpull", "-ins", "k5m", "-dir", "/my data/x", "-cod", "\"a b\"", "-num 1 2"};
    EXPECT_EQ(Command_Line_Text(8, argv), "-ins k5m -dir \"/my data/x\" -cod \"a b\" -num 1 2");
    EXPECT_EQ(Command_Line_Text(1, argv), "");
    const char* empty[] = {"rawpull", "", "-ins"};
    EXPECT_EQ(Command_Line_Text(3, empty), " -ins");
}

TEST_F(Groups, CommandLine) {
    {
        Command_Groups g("   ", console);
        EXPECT_EQ(g.source(), Source::Help);
        Next end;
        EXPECT_TRUE(drain(g, end).empty());
        EXPECT_EQ(end, Next::End);
    }
    // The redirection is cut off; the line is the one group.
    Command_Groups g("-ins k5m -num 1 -dir /data/ > out.txt", console);
    EXPECT_EQ(g.source(), Source::Command_Line);
    Next end;
    EXPECT_EQ(drain(g, end), std::vector<std::string>{"-ins k5m -num 1 -dir /data/ "});
    EXPECT_EQ(end, Next::End);
    EXPECT_EQ(g.command_line(), "-ins k5m -num 1 -dir /data/ > out.txt");
    EXPECT_TRUE(screen.empty());
}

struct File_Failure {
    const char* command_line;
    const char* message;
    const char* file_line;  // the second message naming the file, or null
};

TEST_F(Groups, InstructionFileFailures) {
    const std::vector<File_Failure> cases = {
        {"-fil", " Need the name of the file for Instructions!!", nullptr},
        {"-fil   ", " Need the name of the file for Instructions!!", nullptr},
        {"-fil {T}/absent", " File with instructions to run the program not found!", " Instruction file: {T}/absent"},
        // "-fil" anywhere, even in a directory name: the second word is the file.
        {"-ins k5m -dir {T}/x-files/ -num 1", " File with instructions to run the program not found!",
         " Instruction file: k5m"},
        // A directory exists but does not open as a file of instructions.
        {"-fil {T}", " Problems when try to open the file with instructions to run the program!",
         " Instruction file: {T}"},
        {"-fil /dev/null", " Problems when try to open the file with instructions to run the program!",
         " Instruction file: /dev/null"},
        {"-fil {T}/empty.run", " Problems reading the instructions to run the program!",
         " Instruction file: {T}/empty.run, end of file after line 0"},
        {"-fil {T}/dangling.run", " Problems reading the instructions to run the program!",
         " Instruction file: {T}/dangling.run, end of file after line 2"},
    };
    file("empty.run", "");
    file("dangling.run", "-ins k5m &\n  -num 1 &\n");
    for (const File_Failure& c : cases) {
        SCOPED_TRACE(c.command_line);
        screen.clear();
        Command_Groups g(expand(c.command_line), console);
        Next end;
        EXPECT_TRUE(drain(g, end).empty());
        EXPECT_EQ(end, Next::Failed);
        std::vector<std::string> expected{std::string(" => Message Error: ") + c.message};
        if (c.file_line) expected.push_back(expand(std::string(" => Message Error: ") + c.file_line));
        EXPECT_EQ(screen, expected);
    }
}

struct File_Case {
    const char* text;
    std::vector<std::string> groups;
    int processed;
};

TEST_F(Groups, InstructionFileGroups) {
    const std::vector<File_Case> cases = {
        // Continuation lines join with one blank; the next line starts a group.
        {"  -ins k5m -dir {D}   &  ignored\n-num 1 5 -ang   \n-ins k7r -dir {D} -num 7\n",
         {" -ins k5m -dir {D} -num 1 5 -ang", " -ins k7r -dir {D} -num 7"}, 2},
        {"! comment first\n-ins k5m -num 1 -dir {D}\n", {}, 0},
        {"# comment first\n", {}, 0},
        // A comment ends the instructions and drops the group being gathered.
        {"-ins k5m -num 1 -dir {D}\n-ins k7r &\n!end\n-ins l6 -num 1 -dir {D}\n",
         {" -ins k5m -num 1 -dir {D}"}, 1},
        // A blank line ends the instructions and is counted.
        {"-ins k5m -num 1 -dir {D}\n   \n-ins k7r -num 2 -dir {D}\n", {" -ins k5m -num 1 -dir {D}"}, 2},
        {"\n-ins k7r -num 2 -dir {D}\n", {}, 1},
        // A continuation up to the end of the file is dropped.
        {"-ins k5m -num 1 -dir {D}\r\n-ins k7r &\n", {" -ins k5m -num 1 -dir {D}"}, 1},
        // The group ends at a line without "&", even a blank one.
        {"-ins k5m &\n\n-ins k7r -num 2 -dir {D}\n", {" -ins k5m ", " -ins k7r -num 2 -dir {D}"}, 2},
    };
    int k = 0;
    for (const File_Case& c : cases) {
        SCOPED_TRACE(c.text);
        screen.clear();
        const std::string name = file("case" + std::to_string(k++) + ".run", c.text);
        Command_Groups g("-fil " + name, console);
        EXPECT_EQ(g.source(), Source::Instruction_File);
        Next end;
        std::vector<std::string> expected;
        for (const std::string& e : c.groups) expected.push_back(expand(e));
        EXPECT_EQ(drain(g, end), expected);
        EXPECT_EQ(end, Next::End);
        EXPECT_EQ(g.processed_lines(), c.processed);
        EXPECT_TRUE(screen.empty());
        EXPECT_EQ(g.End_Lines(), (std::vector<std::string>{
                                     " => Number of processed lines: " + std::string(c.processed < 10 ? " " : "") +
                                         std::to_string(c.processed),
                                     " => No more lines in " + name + " to process"}));
    }
}

TEST_F(Groups, FileNamedFirstOrSecond) {
    const std::string name = file("run_k4t", "-ins k4t -num 1 -dir {D}\n");
    for (const std::string& line : {"-fil " + name, "-FIL " + name + " -xyz", name + " -fil"}) {
        SCOPED_TRACE(line);
        Command_Groups g(line, console);
        EXPECT_EQ(g.source(), Source::Instruction_File);
        EXPECT_EQ(g.file_name(), name);
        Next end;
        EXPECT_EQ(drain(g, end).size(), 1u);
    }
}

// The groups of a file run one after the other: the kept options of the
// first (-ang) stay on in the second, the reset ones (-ins) do not.
TEST_F(Groups, KeptOptionsCarryOverFromGroupToGroup) {
    const std::string name = file("run", "-ins k4t -dir \"{T}/My-Data\" &\n -num 3001 3040 -add -fmt 1 &\n"
                                         " -cod \"nacl_rt\" -tor 60.0 -zer 2.53 &\n"
                                         " -cal \"{T}/k4t-calib.dat\" -cex 1 2 3 63 64 -ang\n"
                                         "-ins k5m -dir {D} -num 5\n"
                                         "-dir {D} -num 5\n");
    Command_Groups g("-fil " + name, console);
    std::string group;
    Rawpull_Options o;
    int error = -1;

    ASSERT_EQ(g.next(group), Next::Group);
    Read_Rawpull_Arguments(group, o, error, console);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(o.instrument_name, "k4t");
    EXPECT_EQ(o.data_directory, root.string() + "/My-Data/");
    EXPECT_EQ(o.first_numor[0], 3001);
    EXPECT_EQ(o.last_numor[0], 3040);
    EXPECT_TRUE(o.add_mode && o.format_given && o.calibration_angles);
    EXPECT_EQ(o.code, "nacl_rt");
    EXPECT_FLOAT_EQ(o.signed_normalisation, -60.0f);
    EXPECT_FLOAT_EQ(o.zero_shift, 2.53f);
    EXPECT_EQ(o.calibration_file, root.string() + "/k4t-calib.dat");
    EXPECT_TRUE(o.excluded_cells[62] && o.excluded_cells[63]);

    ASSERT_EQ(g.next(group), Next::Group);
    Read_Rawpull_Arguments(group, o, error, console);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(o.instrument_name, "k5m");
    EXPECT_EQ(o.code, "k5m");
    EXPECT_TRUE(o.calibration_angles);
    EXPECT_FLOAT_EQ(o.zero_shift, 2.53f);
    EXPECT_TRUE(o.excluded_cells[62]);
    EXPECT_FALSE(o.add_mode || o.format_given);
    EXPECT_TRUE(o.calibration_file.empty());

    ASSERT_EQ(g.next(group), Next::Group);
    Read_Rawpull_Arguments(group, o, error, console);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(screen, std::vector<std::string>{" => Message Error: Instrument name was not provided!"});
    EXPECT_EQ(g.next(group), Next::End);
    EXPECT_EQ(g.processed_lines(), 3);
}

TEST_F(Groups, LongLinesAndGroupsAreCutTo1024) {
    std::string text = "-ins k5m -num 1 -dir {D} -cod " + std::string(2000, 'x') + "\n";
    for (int k = 0; k < 5; ++k) text += std::string(300, 'y') + " &\n";
    text += "z\n";
    const std::string name = file("long.run", text);
    Command_Groups g("-fil " + name, console);
    Next end;
    const std::vector<std::string> groups = drain(g, end);
    ASSERT_EQ(groups.size(), 2u);
    for (const std::string& gr : groups) EXPECT_EQ(gr.size(), Command_Group_Length);
}

}  // namespace
}  // namespace kestrel::rawpull::test
