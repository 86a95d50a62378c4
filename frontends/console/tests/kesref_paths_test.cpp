// SPDX-License-Identifier: GPL-3.0-or-later
// kesref run on the bundled PbSO4 job from a sibling folder of its own, in a
// folder whose path holds a blank, as a new user tries it: the rewritten
// control file names its data file from its own folder, so the job reruns
// by its code alone in its folder and by its path from the sibling folder,
// and both reruns give the same Rwp; a data file in a third folder is named
// relative to the control file and read back from either place.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "console_fixture.hpp"

namespace kestrel::console::test {
namespace {

const fs::path Examples = fs::path(KESTREL_CONSOLE_TEST_DATA) / "../../../../examples/kesref";

// kesref with its arguments in folder dir, the console in screen.txt there.
int kesref_in(const fs::path& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && '" KESREF_EXE "' " + args +
                            " < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The data-file names of a control file written in the multi-pattern
// layout: the line after the writer's "!File names of data" comment.
std::string data_file_line(const fs::path& pcr) {
    const Lines lines = read_lines(pcr.string());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind("!File names of data", 0) == 0) return lines[i + 1];
    ADD_FAILURE() << "no data-file names in " << pcr;
    return {};
}

// The Rwp of the summary's last "Rp:" line ("Rp: ... Rwp: ...").
std::string rwp_of(const fs::path& sum) {
    const std::string text = read_all(sum.string());
    static const std::regex rwp(R"(Rwp:\s*([0-9.]+))");
    std::string last;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), rwp); it != std::sregex_iterator(); ++it)
        last = (*it)[1];
    EXPECT_FALSE(last.empty()) << "no Rwp in " << sum;
    return last;
}

class Kesref_Paths : public ::testing::Test {
protected:
    kestrel::testing::Scratch_Dir scratch{"kesref_paths"};
    fs::path root = scratch.path() / "my work";
    fs::path job = root / "job", other = root / "o";
    void SetUp() override {
        fs::create_directories(job);
        fs::create_directories(other);
    }
};

TEST_F(Kesref_Paths, RewrittenJobRerunsFromItsFolderAndFromASiblingWithTheSameRwp) {
    for (const char* f : {"pbso4.pcr", "pbso4.dat"}) fs::copy_file(Examples / f, job / f);
    ASSERT_EQ(kesref_in(other, "../job/pbso4 ../job/pbso4"), 0) << read_all((other / "screen.txt").string());
    // The data file lies beside the control file: its bare name.
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "pbso4.dat");
    const std::string rewritten = read_all((job / "pbso4.pcr").string());

    // The rerun by its code alone, in its folder.
    ASSERT_EQ(kesref_in(job, "pbso4"), 0) << read_all((job / "screen.txt").string());
    const std::string rwp_here = rwp_of(job / "pbso4.sum");
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "pbso4.dat");

    // The same start again, run from the sibling folder by its path.
    write_file((job / "pbso4.pcr").string(), rewritten);
    fs::remove(job / "pbso4.sum");
    ASSERT_EQ(kesref_in(other, "../job/pbso4"), 0) << read_all((other / "screen.txt").string());
    EXPECT_EQ(rwp_of(job / "pbso4.sum"), rwp_here);
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "pbso4.dat");
}

TEST_F(Kesref_Paths, DataFileOfAnotherFolderIsNamedFromTheControlFilesFolder) {
    fs::create_directories(root / "data");
    fs::copy_file(Examples / "pbso4.pcr", job / "pbso4.pcr");
    fs::copy_file(Examples / "pbso4.dat", root / "data" / "pb.dat");
    ASSERT_EQ(kesref_in(other, "../job/pbso4 ../data/pb.dat"), 0) << read_all((other / "screen.txt").string());
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "../data/pb.dat");
    const std::string rewritten = read_all((job / "pbso4.pcr").string());

    ASSERT_EQ(kesref_in(job, "pbso4"), 0) << read_all((job / "screen.txt").string());
    const std::string rwp_here = rwp_of(job / "pbso4.sum");
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "../data/pb.dat");

    write_file((job / "pbso4.pcr").string(), rewritten);
    fs::remove(job / "pbso4.sum");
    ASSERT_EQ(kesref_in(other, "../job/pbso4"), 0) << read_all((other / "screen.txt").string());
    EXPECT_EQ(rwp_of(job / "pbso4.sum"), rwp_here);
    EXPECT_EQ(data_file_line(job / "pbso4.pcr"), "../data/pb.dat");
}

}  // namespace
}  // namespace kestrel::console::test
