// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"

#include "formats_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace kestrel::formats::test;
using namespace kestrel::formats;
namespace fs = std::filesystem;

// Checks Load_File_List on real files written into a scratch directory made for each test. SetUp
// lets the base class create the directory first and then clears the format error, because that
// error is kept outside the list and would otherwise carry over from an earlier load. The tests
// pass an already filled list, or an already raised error, into a further load to show that each
// load replaces both.
class FileLines : public Scratch_Dir_Test {
protected:
    void SetUp() override {
        Scratch_Dir_Test::SetUp();
        Clear_Format_Error();
    }
};

TEST_F(FileLines, LinesAreHeldAt256CharactersInFileOrder) {
    const std::string long_line(300, 'x');
    const std::string name = write("a.gni", "CELL 5 5 5 90 90 90\n" + long_line + "\nlast");
    File_Line_List list;
    Load_File_List(name + "   ", list);  // trailing blanks are not part of the name
    EXPECT_FALSE(Format_Error_Flag());
    // The text after the final newline counts as a line of its own, so two newlines give three
    // lines.
    ASSERT_EQ(list.Line_Count, 3);
    ASSERT_EQ(list.Lines.size(), 3u);
    // The CELL text has 19 characters, so 237 blanks must follow it.
    EXPECT_EQ(list.Lines[0], "CELL 5 5 5 90 90 90" + std::string(256 - 19, ' '));
    EXPECT_EQ(list.Lines[1], std::string(256, 'x'));
    EXPECT_EQ(list.Lines[2].substr(0, 5), "last ");
    EXPECT_EQ(list.Lines[2].size(), 256u);

    // A second load replaces the first file's lines whole.
    Load_File_List(write("b.gni", "only\n"), list);
    ASSERT_EQ(list.Line_Count, 1);
    EXPECT_EQ(list.Lines.size(), 1u);
    EXPECT_EQ(list.Lines[0].substr(0, 5), "only ");
}

TEST_F(FileLines, MissingAndEmptyFilesContainNothing) {
    for (const std::string& name : {(dir_ / "missing.gni").string(), write("empty.gni", "")}) {
        File_Line_List list;
        // The list starts with one line, so the zero count below shows that a failed load empties
        // it.
        Load_File_List(write("one.gni", "x\n"), list);
        Clear_Format_Error();
        Load_File_List(name + "  ", list);
        EXPECT_TRUE(Format_Error_Flag()) << name;
        EXPECT_EQ(Format_Error_Message(), "The file " + name + " contains nothing");
        EXPECT_EQ(list.Line_Count, 0);
        EXPECT_TRUE(list.Lines.empty());
    }
}

TEST_F(FileLines, ASuccessfulLoadClearsAnEarlierError) {
    File_Line_List list;
    Load_File_List((dir_ / "missing").string(), list);
    ASSERT_TRUE(Format_Error_Flag());
    // A caller that tests the flag right after loading sees only this load.
    Load_File_List(write("ok.gni", "x\n"), list);
    EXPECT_EQ(list.Line_Count, 1);
    EXPECT_FALSE(Format_Error_Flag());
    EXPECT_TRUE(Format_Error_Message().empty());
}

}  // namespace
