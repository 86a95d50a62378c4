// SPDX-License-Identifier: GPL-3.0-or-later
// The program wkesref itself, run headless on the bundled example: its exit
// status after Exit (a fatal stop of a job included), its record, the editor
// started by an argument vector, and a status 1 when the layer cannot go on.
#include <sys/wait.h>

#include <cstdlib>

#include "wkesref_fixture.hpp"

namespace kestrel::windowed::test {
namespace {

using Binary_Test = Windowed_Fixture;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs wkesref in the scratch directory with a script; the exit status.
int run_program(const std::string& dir, const std::string& script, const std::string& args) {
    std::ofstream(dir + "/script.txt") << script;
    const std::string cmd = "cd " + quoted(dir) + " && HOME=" + quoted(dir) +
                            " KESTREL_GUI=headless KESTREL_GUI_SCRIPT=script.txt KESTREL_GUI_LOG=record.jsonl"
                            " KESTREL_OS_RECORD=launch.jsonl " + quoted(WKESREF_EXE) + " " + args +
                            " > out.txt 2> err.txt";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST_F(Binary_Test, job_edit_and_exit) {
    copy_fixture("silicon.pcr", "si lic;on.pcr");
    copy_fixture("silicon.dat", "si lic;on.dat");
    EXPECT_EQ(run_program(dir(), "menu 40007\nmenu 40004\n", quoted("si lic;on.pcr")), 0) << read_text(file("err.txt"));
    const std::string record = read_text(file("record.jsonl"));
    EXPECT_NE(record.find("\"tag\":\"pg_title\",\"colour\":[0,0,0],\"text\":\"Cycle:  1"), std::string::npos);
    EXPECT_EQ(read_text(file("launch.jsonl")),
              "{\"call\":\"IOsCommand\",\"argv\":[\"ctlcraft\",\"" + file("si lic;on.pcr") + "\"],\"flags\":0}\n");
    EXPECT_TRUE(std::filesystem::exists(file("si lic;on.out")));
}

// Run before any control file: the job stops, the program goes on and ends
// normally at Exit (it used to end at the stop).
TEST_F(Binary_Test, fatal_stop_then_exit) {
    EXPECT_EQ(run_program(dir(), "menu 40003\nmenu 40003\nmenu 40004\n", ""), 0) << read_text(file("err.txt"));
    const std::string record = read_text(file("record.jsonl"));
    std::size_t boxes = 0;
    for (std::size_t at = record.find("\"title\":\"Stop/Warning Box\""); at != std::string::npos;
         at = record.find("\"title\":\"Stop/Warning Box\"", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 2u);
    EXPECT_NE(record.find("{\"call\":\"Get_Message\",\"kind\":\"menu\",\"window\":0,\"value1\":40004"), std::string::npos);
}

// A script that cannot answer the loop's wait ends the program with status 1.
TEST_F(Binary_Test, exhausted_script_fails) {
    EXPECT_EQ(run_program(dir(), "", ""), 1);
    EXPECT_NE(read_text(file("err.txt")).find("kestrel gui: headless script cannot answer"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::windowed::test
