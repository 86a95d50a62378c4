// SPDX-License-Identifier: GPL-3.0-or-later
// Golden runs of the console program on a simulated one-phase refinement
// (the silicon pattern of engine/tests/data/refine, made by
// tools/engine/refine_sim/refine_sim.py): what kesref writes on the console
// and in the summary, line by line, with the clock's digits masked (dates,
// times, CPU time). The golden files were written by this program and read
// through once by hand: the banner, the set-up blocks, the cycle lines, the
// convergence and the reliability factors; they guard against unnoticed
// changes. KESTREL_REGENERATE_GOLDEN=1 writes them anew.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console_fixture.hpp"

namespace kestrel::console::test {
namespace {

// The clock's digits of a line, masked.
std::string masked(std::string line) {
    for (const char* key : {"Date:", "Time", "CPU", "minutes"})
        if (line.find(key) != std::string::npos) {
            for (char& c : line)
                if (std::isdigit(static_cast<unsigned char>(c))) c = '#';
            break;
        }
    return line;
}

Lines masked_lines(const std::string& file) {
    Lines out;
    for (const std::string& l : read_lines(file)) out.push_back(masked(l));
    return out;
}

void copy_fixture(const fs::path& dir, const std::string& from, const std::string& to) {
    fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / from, dir / to, fs::copy_options::overwrite_existing);
}

void expect_golden(const Lines& got, const std::string& name) {
    const fs::path golden = fs::path(KESTREL_CONSOLE_TEST_DATA) / "golden" / name;
    if (std::getenv("KESTREL_REGENERATE_GOLDEN")) {
        std::ofstream out(golden);
        for (const auto& l : got) out << l << '\n';
    }
    const Lines want = read_lines(golden.string());
    ASSERT_FALSE(want.empty()) << "missing golden file " << golden;
    EXPECT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) EXPECT_EQ(got[i], want[i]) << name << " line " << i + 1;
}

TEST(Kesref_Golden, SiliconRefinementConsoleAndSummary) {
    kestrel::testing::Scratch_Dir dir("kesref_golden");
    copy_fixture(dir.path(), "silicon.pcr", "si.pcr");
    copy_fixture(dir.path(), "silicon.dat", "si_data.dat");
    write_file(dir.file("kestrel.dim"), "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    write_file(dir.file("stdin.txt"), "");
    const std::string cmd = "cd '" + dir.path().string() + "' && '" KESREF_EXE "' si si_data < stdin.txt > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    expect_golden(masked_lines(dir.file("screen.txt")), "silicon.screen");
    expect_golden(masked_lines(dir.file("si.sum")), "silicon.sum");
}

}  // namespace
}  // namespace kestrel::console::test
