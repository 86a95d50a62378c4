// SPDX-License-Identifier: GPL-3.0-or-later
// Bodyform as a user runs it: names, prompts, missing and empty inputs, and
// the blocks of the output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bodyform.hpp"
#include "kestrel/testing/console_run.hpp"
#include "kestrel/testing/text_files.hpp"

namespace fs = std::filesystem;
using kestrel::testing::Lines_Of;
using kestrel::testing::Read_File;
using kestrel::testing::Run_Console;
using kestrel::testing::Write_File;

namespace {

fs::path scratch(const std::string& name) {
    const fs::path d = fs::temp_directory_path() / ("bodyform_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string data(const std::string& name) { return std::string(BODYFORM_TEST_DATA) + "/" + name; }

}  // namespace

// The name rules, the first dot taken within the base name: a dot in a
// directory name is no extension.
TEST(Names, InputCompletedAndOutputDerived) {
    using namespace kestrel::bodyform;
    struct Case {
        std::string in, out, input, output;
    };
    const std::vector<Case> cases = {
        {"benzene", "", "benzene.gni", "benzene.tpcr"},
        {"a.gni", "out", "a.gni", "out.tpcr"},
        {"a.gni", "out.txt", "a.gni", "out.tpcr"},
        {"mol.v2.gni", "", "mol.v2.gni", "mol.tpcr"},
        {"../x/mol.gni", "", "../x/mol.gni", "../x/mol.tpcr"},
        {"data/run.1/mol", "", "data/run.1/mol.gni", "data/run.1/mol.tpcr"},
        {"a.gni", "res.d/out", "a.gni", "res.d/out.tpcr"},
    };
    for (const Case& c : cases) {
        const std::string input = Completed_Input_Name(c.in);
        EXPECT_EQ(input, c.input) << c.in;
        EXPECT_EQ(Derived_Output_Name(c.out, input), c.output) << c.in << " " << c.out;
    }
}

// The prompts: a name without a dot and an empty answer read x.gni and write
// x.tpcr; an input that ends at either prompt stops with a message and a
// non-zero status, writing nothing.
TEST(Run, PromptsAndEndOfInput) {
    const fs::path d = scratch("prompts");
    fs::copy_file(data("frame.gni"), d / "mol.gni");
    const auto ok = Run_Console(BODYFORM_EXE, d, {}, std::string("mol\n\n"));
    ASSERT_TRUE(ok.started);
    EXPECT_EQ(ok.status, 0) << ok.screen;
    EXPECT_TRUE(fs::exists(d / "mol.tpcr"));
    EXPECT_NE(ok.screen.find(" => Program finished ... see output file: mol.tpcr"), std::string::npos) << ok.screen;

    fs::remove(d / "mol.tpcr");
    for (const std::string& input : {std::string(), std::string("mol\n")}) {
        const auto r = Run_Console(BODYFORM_EXE, d, {}, input);
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_NE(r.screen.find("End of input at the prompt"), std::string::npos) << r.screen;
        EXPECT_FALSE(fs::exists(d / "mol.tpcr"));
    }
}

// Bad inputs: a missing file names itself; a file without molecules or an
// empty name ends with the "No molecule" line. Each exits 1 and leaves an
// earlier output file of that name as it was.
TEST(Run, BadInputsKeepEarlierOutput) {
    const fs::path d = scratch("bad");
    Write_File(d / "none.gni", "Title nothing\ncell 5 5 5 90 90 90\n");
    Write_File(d / "none.tpcr", "earlier\n");
    Write_File(d / "absent.tpcr", "earlier\n");
    struct Case {
        std::vector<std::string> args;
        std::string screen;
    };
    const std::vector<Case> cases = {
        {{"absent"}, "absent.gni"},
        {{"none"}, "  Error in read_molecule: Molecule not found in file!"},
        {{"none"}, "  => No molecule is loaded!... program interrupted!"},
        {{"a", "b", "c"}, "  => No molecule is loaded!... program interrupted!"},
    };
    for (const Case& c : cases) {
        const auto r = Run_Console(BODYFORM_EXE, d, c.args);
        EXPECT_EQ(r.status, 1) << r.screen;
        EXPECT_NE(r.screen.find(c.screen), std::string::npos) << r.screen;
    }
    EXPECT_EQ(Read_File(d / "none.tpcr"), "earlier\n");
    EXPECT_EQ(Read_File(d / "absent.tpcr"), "earlier\n");
}
