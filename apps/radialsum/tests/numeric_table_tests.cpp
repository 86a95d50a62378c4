// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric table reader: a table of files with the dimensions, values,
// success flag and console lines (warnings included) each must give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

#include "pdf_fitting.hpp"

namespace kestrel::radialsum {
namespace {

// Builds the three console lines expected for one warning: an empty line, the text indented by two
// blanks, and another empty line. Comparisons are exact, so the blanks count.
std::vector<std::string> warning(const std::string& text) { return {"", "  " + text, ""}; }

// Appends the parts in the order given. One warning followed by the finishing line gives four
// lines, 3 + 1.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One input file with the outcome it must give. The values hold rows * fields numbers, so 3 rows
// of 2 fields need six.
struct Table_Case {
    const char* name;
    std::string content;
    // An unset option reaches the reader as nullopt, which is a different input from an option
    // holding an empty text.
    std::optional<std::string> separator, extra_comment;
    int rows, fields;
    std::vector<float> values;  // row by row
    bool ok;
    std::vector<std::string> console;  // "{file}" stands for the file name
};

// Runs the cases one after another through a single file name, then checks a file of 10002 lines
// and a missing one. The console vector is shared by all of them.
TEST(NumericTable, CasesOfTheReader) {
    const std::string finished = " => Finished reading the file '{file}'";
    const std::vector<Table_Case> cases = {
        {"two comment lines, an empty line, three rows", "# one\n# two\n\n0.1 2.5\n0.1 2.5\n0.1 2.5\n", {}, {}, 3, 2,
         {0.1f, 2.5f, 0.1f, 2.5f, 0.1f, 2.5f}, true, {finished}},
        {"a column heading is a header, a minus sign and a digit data", "r  G\n-1.5 2\n3 4\n", {}, {}, 2, 2,
         {-1.5f, 2, 3, 4}, true, {finished}},
        {"commas: a comma after the last number adds no field", "1,2,3,\n4,5,6\n", std::string(","), {}, 2, 3,
         {1, 2, 3, 4, 5, 6}, true, {finished}},
        {"semicolons with blanks around them", "1.5 ; 2\n3;4\n", std::string(";"), {}, 2, 2, {1.5f, 2, 3, 4}, true,
         {finished}},
        {"runs of blanks and tabs are one separator", "  1 \t  2\t\t3\n", {}, {}, 1, 3, {1, 2, 3}, true, {finished}},
        {"empty lines after the data are no rows", "1 2\n3 4\n\n\n", {}, {}, 2, 2, {1, 2, 3, 4}, true, {finished}},
        {"an extra comment character", "% note\n1 2\n", {}, std::string("%"), 1, 2, {1, 2}, true, {finished}},
        {"an empty extra comment text adds none", "1 2\n\n3 4\n", {}, std::string(""), 2, 2, {1, 2, 3, 4}, true,
         {finished}},
        {"a comment between data lines is passed over", "1 2\n# mid\n3 4\n", {}, {}, 2, 2, {1, 2, 3, 4}, true,
         {finished}},
        {"no data lines", "# only a comment\n\n", {}, {}, 0, 0, {}, false,
         warning("Warning: didn''t read everything!!!")},
        {"a field that is no number is 0 and reported", "1 x2\n3 4\n", {}, {}, 2, 2, {1, 0, 3, 4}, false,
         join({warning("Warning: field 2 of data line 1 of '{file}' is not a number: 1 x2"), {finished}})},
    };
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("radialsum_table_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Reset_Fitting_State();
    std::vector<std::string> console;
    // The reader's messages arrive in this local vector through the shared fitting state.
    fitting_state().console = &console;
    for (const Table_Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / "table.dat").string();
        {
            // The inner scope closes the stream, so the content is on file before the reader opens
            // it.
            std::ofstream f(file);
            f << c.content;
        }
        console.clear();
        // The table starts as 5 by 5 nines and the dimensions as -1, so results left over from
        // before the call cannot pass for the reader's own.
        core::Matrix<float> table(5, 5, 9.0f);
        std::array<int, 2> dims{-1, -1};
        // Starts as the opposite of the expected flag, so a call that leaves it unset fails the
        // check.
        bool ok = !c.ok;
        // The view refers to the text held in the case, which outlives the call.
        const std::optional<std::string_view> sep = c.separator ? std::optional<std::string_view>(*c.separator) : std::nullopt;
        const std::optional<std::string_view> extra =
            c.extra_comment ? std::optional<std::string_view>(*c.extra_comment) : std::nullopt;
        Read_Numeric_Table(file, table, sep, extra, dims, &ok);
        EXPECT_EQ(dims[0], c.rows);
        EXPECT_EQ(dims[1], c.fields);
        // Fatal checks, because the loop below indexes the table by the expected size.
        ASSERT_EQ(table.rows(), c.rows);
        ASSERT_EQ(table.cols(), c.fields);
        std::vector<float> values;
        for (int d = 0; d < c.rows; ++d)
            for (int f = 0; f < c.fields; ++f) values.push_back(table(d, f));
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(ok, c.ok);
        std::vector<std::string> expected;
        for (std::string line : c.console) {
            // The file name is known only at run time, so it is put in here; 6 is the length of
            // "{file}".
            if (const auto p = line.find("{file}"); p != std::string::npos) line.replace(p, 6, file);
            expected.push_back(line);
        }
        EXPECT_EQ(console, expected);
    }
    // More than 10000 lines: the warning for each line past the 10000th,
    // and every row read.
    {
        const std::string file = (dir / "long.dat").string();
        {
            std::ofstream f(file);
            for (int k = 1; k <= 10002; ++k) f << k << " 1\n";
        }
        console.clear();
        core::Matrix<float> table;
        std::array<int, 2> dims{};
        bool ok = false;
        Read_Numeric_Table(file, table, std::nullopt, std::nullopt, dims, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(dims, (std::array<int, 2>{10002, 2}));
        // Rows count from 0, so row 10001 is the last line written, whose first number is 10002.
        EXPECT_FLOAT_EQ(table(10001, 0), 10002.0f);
        const auto over = warning("Warning: the file seems to have over 10000 lines !!!");
        EXPECT_EQ(console, join({over, over, {" => Finished reading the file '" + file + "'"}}));
    }
    // A missing file: a message naming it, nothing read.
    {
        console.clear();
        core::Matrix<float> table(2, 2);
        // Nonzero starting values show that the reader itself sets both dimensions to 0.
        std::array<int, 2> dims{7, 7};
        bool ok = true;
        Read_Numeric_Table((dir / "missing.dat").string(), table, std::nullopt, std::nullopt, dims, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(dims, (std::array<int, 2>{0, 0}));
        EXPECT_EQ(table.rows(), 0);
        // Must hold before console[1], the middle line of the message, is read.
        ASSERT_EQ(console.size(), 3u);
        EXPECT_NE(console[1].find("missing.dat"), std::string::npos);
    }
    // The vector ends with this test, so the shared state must not keep its address.
    fitting_state().console = nullptr;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrel::radialsum
