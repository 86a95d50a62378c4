// SPDX-License-Identifier: GPL-3.0-or-later
// Several outputs put in place as one: all replaced, or, when a rename
// fails part way, the folder as it was before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kestrel/core/file_copy.hpp"
#include "kestrel/core/outputs_in_place.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/units.hpp"

namespace fs = std::filesystem;
using namespace kestrel::core;

namespace {

class OutputsInPlace : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("kestrel_in_place_" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    static void put(const std::string& file, const std::string& text) { std::ofstream(file) << text; }
    static std::string read(const std::string& file) {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // A complete temporary beside target holding text.
    Staged_Output staged(const std::string& name, const std::string& text) {
        Staged_Output o{{}, path(name), name};
        std::FILE* fp = make_temp_beside(o.target, o.temp, 0644, "w");
        EXPECT_NE(fp, nullptr);
        if (fp) {
            std::fputs(text.c_str(), fp);
            std::fclose(fp);
        }
        return o;
    }

    // The names in the folder (temporaries and kept copies included).
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir;
};

// The byte copy that stands in for a second link: the bytes (more than one
// buffer) and, for a new copy, the permission bits; an existing copy is truncated, or, when
// exclusive, refused and left as it was; a missing source makes nothing.
TEST_F(OutputsInPlace, ByteCopyOfAFile) {
    std::string big(200000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    put(path("a"), big);
    fs::permissions(path("a"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    put(path("b"), std::string(300000, 'y'));
    ASSERT_TRUE(Copy_File_Bytes(path("a"), path("b")));
    EXPECT_EQ(read(path("b")), big);
    ASSERT_TRUE(Copy_File_Bytes(path("a"), path("p"), true));
    EXPECT_EQ(read(path("p")), big);
    EXPECT_EQ(fs::status(path("p")).permissions() & fs::perms::all, fs::status(path("a")).permissions() & fs::perms::all);
    put(path("c"), "kept");
    EXPECT_FALSE(Copy_File_Bytes(path("a"), path("c"), true));
    EXPECT_EQ(read(path("c")), "kept");
    EXPECT_FALSE(Copy_File_Bytes(path("none"), path("d")));
    EXPECT_FALSE(fs::exists(path("d")));
}

TEST_F(OutputsInPlace, AllReplacedAndNothingLeftBeside) {
    put(path("a.lst"), "old a\n");
    const std::vector<Staged_Output> outs = {staged("a.lst", "new a\n"), staged("b.xys", "new b\n")};
    std::string message;
    ASSERT_TRUE(Put_Outputs_In_Place(outs, message)) << message;
    EXPECT_EQ(read(path("a.lst")), "new a\n");
    EXPECT_EQ(read(path("b.xys")), "new b\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.lst", "b.xys"}));
}

TEST_F(OutputsInPlace, AFailedRenamePutsTheReplacedFilesBack) {
    // The third target is a directory that holds a file: its rename fails
    // (EISDIR) after the first two succeeded. The first gets its earlier
    // contents back, the second (new) is removed, no temporary stays.
    put(path("a.lst"), "old a\n");
    fs::create_directories(dir / "c.prf");
    put(path("c.prf/inside"), "x");
    const std::vector<Staged_Output> outs = {staged("a.lst", "new a\n"), staged("b.xys", "new b\n"),
                                             staged("c.prf", "new c\n")};
    std::string message;
    ASSERT_FALSE(Put_Outputs_In_Place(outs, message));
    EXPECT_EQ(message, "cannot replace c.prf: Is a directory; no file is replaced");
    EXPECT_EQ(read(path("a.lst")), "old a\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.lst", "c.prf"}));
}

TEST_F(OutputsInPlace, UnitsOfTheTableGoInPlaceTogether) {
    put(path("x.out"), "old x\n");
    const int units[] = {31, 32};
    ASSERT_EQ(unit_open_staged(units[0], path("x.out")), 0);
    ASSERT_EQ(unit_open_staged(units[1], path("y.prf")), 0);
    ASSERT_EQ(unit_write_record(units[0], "new x"), 0);
    ASSERT_EQ(unit_write_record(units[1], "new y"), 0);
    // Nothing is in place before the call.
    EXPECT_EQ(read(path("x.out")), "old x\n");
    EXPECT_FALSE(fs::exists(path("y.prf")));
    std::string message;
    ASSERT_TRUE(Put_Units_In_Place(units, message)) << message;
    EXPECT_EQ(read(path("x.out")), "new x\n");
    EXPECT_EQ(read(path("y.prf")), "new y\n");
    EXPECT_FALSE(unit_is_open(units[0]));
    EXPECT_EQ(names(), (std::vector<std::string>{"x.out", "y.prf"}));
}

}  // namespace
