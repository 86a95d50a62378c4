// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/units.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/replacement_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace kc = kestrel::core;
namespace fs = std::filesystem;

namespace {

class Units : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("kestrel_units_" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        for (int u = 1; u <= kc::Max_Unit_Number; ++u)
            if (u != kc::Stdin_Unit && u != kc::Stdout_Unit) kc::unit_close(u);
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static void put(const std::string& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string get(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Files in the directory other than the named ones (left-over temporaries).
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
    fs::path dir_;
};

TEST_F(Units, WriteRewindReadRoundTrip) {
    const std::string p = path("a.txt");
    ASSERT_EQ(kc::unit_open(10, p, kc::Open_Status::New, kc::Open_Action::Read_Write), 0);
    EXPECT_TRUE(kc::unit_is_open(10));
    EXPECT_EQ(kc::unit_file_name(10), p);
    EXPECT_EQ(kc::unit_write_record(10, "first"), 0);
    EXPECT_EQ(kc::unit_write_record(10, ""), 0);
    EXPECT_EQ(kc::unit_write_record(10, "third  "), 0);
    ASSERT_EQ(kc::unit_rewind(10), 0);
    std::string line;
    EXPECT_EQ(kc::unit_read_line(10, line), 0);
    EXPECT_EQ(line, "first");
    EXPECT_EQ(kc::unit_read_line(10, line), 0);
    EXPECT_EQ(line, "");
    EXPECT_EQ(kc::unit_read_line(10, line), 0);
    EXPECT_EQ(line, "third  ");
    EXPECT_EQ(kc::unit_read_line(10, line), kc::Iostat_End);
    EXPECT_EQ(kc::unit_close(10), 0);
    EXPECT_FALSE(kc::unit_is_open(10));
    EXPECT_EQ(kc::unit_file_name(10), "");
    EXPECT_EQ(get(p), "first\n\nthird  \n");
}

TEST_F(Units, RecordsAreCutOrPaddedAndLineEndsStripped) {
    const std::string p = path("r.txt");
    // A CRLF line, a long line, a lone CR kept inside a line, a NUL byte, and
    // a last line without a newline.
    put(p, std::string("ab\r\n") + std::string(100000, 'x') + "\n" + "c\rd\n" +
               std::string("e\0f", 3) + "\n" + "last");
    ASSERT_EQ(kc::unit_open(11, p, kc::Open_Status::Old, kc::Open_Action::Read), 0);
    std::string buf(6, '?');
    EXPECT_EQ(kc::unit_read_record(11, buf), 0);
    EXPECT_EQ(buf, "ab    ");
    EXPECT_EQ(kc::unit_read_record(11, buf), 0);
    EXPECT_EQ(buf, "xxxxxx");
    EXPECT_EQ(kc::unit_read_record(11, buf), 0);
    EXPECT_EQ(buf, "c\rd   ");
    EXPECT_EQ(kc::unit_read_record(11, buf), 0);
    EXPECT_EQ(buf, std::string("e\0f   ", 6));
    EXPECT_EQ(kc::unit_read_record(11, buf), 0);
    EXPECT_EQ(buf, "last  ");
    EXPECT_EQ(kc::unit_read_record(11, buf), kc::Iostat_End);
    EXPECT_EQ(buf.size(), 6u);
    // The whole record, uncut, after a rewind.
    ASSERT_EQ(kc::unit_rewind(11), 0);
    std::string line;
    kc::unit_read_line(11, line);
    ASSERT_EQ(kc::unit_read_line(11, line), 0);
    EXPECT_EQ(line.size(), 100000u);
    // Reading is all this unit may do.
    EXPECT_GT(kc::unit_write_record(11, "no"), 0);
    kc::unit_close(11);
    EXPECT_EQ(get(p).substr(0, 4), "ab\r\n");
}

TEST_F(Units, OpenStatusErrorsNameTheFile) {
    const std::string missing = path("missing.dat");
    std::string msg;
    EXPECT_EQ(kc::unit_open(12, missing, kc::Open_Status::Old, kc::Open_Action::Read, &msg),
              kc::Iostat_Not_Found);
    EXPECT_EQ(msg, "Cannot open file \"" + missing + "\": the file does not exist");
    EXPECT_FALSE(kc::unit_is_open(12));

    const std::string there = path("there.dat");
    put(there, "keep\n");
    EXPECT_EQ(kc::unit_open(12, there, kc::Open_Status::New, kc::Open_Action::Write, &msg),
              kc::Iostat_Exists);
    EXPECT_EQ(msg, "Cannot open file \"" + there + "\": the file already exists");
    EXPECT_EQ(kc::unit_last_error(), msg);
    EXPECT_EQ(get(there), "keep\n");

    EXPECT_GT(kc::unit_open(12, dir_.string(), kc::Open_Status::Old, kc::Open_Action::Read, &msg), 0);
    EXPECT_EQ(msg, "Cannot open file \"" + dir_.string() + "\": it is a directory");

    // Unknown creates a missing file; trailing blanks of a fixed-length name
    // are not part of it.
    EXPECT_EQ(kc::unit_open(12, path("new.dat") + "   ", kc::Open_Status::Unknown,
                            kc::Open_Action::Write, &msg), 0);
    EXPECT_EQ(msg, "");
    EXPECT_TRUE(kc::file_exists(path("new.dat")));
}

TEST_F(Units, UnitNumbersOutsideTheTableAreErrors) {
    std::string s(4, ' ');
    for (int u : {-1, 500, 1 << 30, -(1 << 30)}) {
        SCOPED_TRACE(u);
        std::string msg;
        EXPECT_EQ(kc::unit_open(u, path("x"), kc::Open_Status::Unknown, kc::Open_Action::Write, &msg),
                  kc::Iostat_Bad_Unit);
        EXPECT_EQ(msg, "Unit number " + std::to_string(u) + " is outside 0..499");
        EXPECT_FALSE(kc::unit_is_open(u));
        EXPECT_EQ(kc::unit_read_record(u, s), kc::Iostat_Bad_Unit);
        EXPECT_EQ(kc::unit_write_record(u, "x"), kc::Iostat_Bad_Unit);
        EXPECT_EQ(kc::unit_rewind(u), kc::Iostat_Bad_Unit);
        EXPECT_EQ(kc::unit_close(u), kc::Iostat_Bad_Unit);
    }
    EXPECT_FALSE(kc::file_exists(path("x")));
    // Units on no file, and the preconnected standard streams.
    EXPECT_EQ(kc::unit_read_record(499, s), kc::Iostat_Not_Connected);
    EXPECT_EQ(kc::unit_close(499), 0);
    for (int u : {kc::Stderr_Unit, kc::Stdin_Unit, kc::Stdout_Unit}) EXPECT_TRUE(kc::unit_is_open(u));
    EXPECT_EQ(kc::unit_read_record(kc::Stdout_Unit, s), kc::Iostat_Wrong_Direction);
}

TEST_F(Units, ReplaceCommitsOnlyAtClose) {
    const std::string p = path("out.txt");
    put(p, "old 1\nold 2\n");
    ASSERT_EQ(kc::unit_open(13, p, kc::Open_Status::Replace, kc::Open_Action::Write), 0);
    kc::unit_write_record(13, "new");
    kc::unit_flush(13);
    EXPECT_EQ(get(p), "old 1\nold 2\n");  // a crash now leaves the old file
    // Discarding the replacement leaves the old file and no temporary.
    EXPECT_EQ(kc::unit_close(13, false), 0);
    EXPECT_EQ(get(p), "old 1\nold 2\n");
    EXPECT_EQ(entries(), 1u);

    ASSERT_EQ(kc::unit_open(13, p, kc::Open_Status::Replace, kc::Open_Action::Write), 0);
    kc::unit_write_record(13, "new");
    EXPECT_EQ(kc::unit_close(13), 0);
    EXPECT_EQ(get(p), "new\n");
    EXPECT_EQ(entries(), 1u);

    // Reopening a unit closes, and so commits, what it had.
    ASSERT_EQ(kc::unit_open(13, p, kc::Open_Status::Replace, kc::Open_Action::Write), 0);
    kc::unit_write_record(13, "newer");
    ASSERT_EQ(kc::unit_open(13, path("other.txt"), kc::Open_Status::Unknown, kc::Open_Action::Write), 0);
    EXPECT_EQ(get(p), "newer\n");
    kc::close_all_units();
    EXPECT_FALSE(kc::unit_is_open(13));
    EXPECT_TRUE(kc::unit_is_open(kc::Stdout_Unit));
}

TEST_F(Units, NormalProgramEndCommitsReplacements) {
    const std::string p = path("at_exit.txt");
    put(p, "old\n");
    EXPECT_EXIT(
        {
            kc::unit_open(18, p, kc::Open_Status::Replace, kc::Open_Action::Write);
            kc::unit_write_record(18, "new");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(get(p), "new\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(Units, OverwritingAnExistingFileIsSafeUntilClose) {
    // Unknown and Old with a write action end the file after the records
    // written; the old content is kept until the close commits.
    const std::string p = path("in.txt");
    for (auto st : {kc::Open_Status::Unknown, kc::Open_Status::Old}) {
        SCOPED_TRACE(static_cast<int>(st));
        put(p, "line 1\nline 2\nline 3\n");
        ASSERT_EQ(kc::unit_open(14, p, st, kc::Open_Action::Read_Write), 0);
        std::string line;
        ASSERT_EQ(kc::unit_read_line(14, line), 0);
        EXPECT_EQ(line, "line 1");
        kc::unit_write_record(14, "two");
        kc::unit_flush(14);
        EXPECT_EQ(get(p), "line 1\nline 2\nline 3\n");
        EXPECT_EQ(kc::unit_read_line(14, line), kc::Iostat_End);
        ASSERT_EQ(kc::unit_rewind(14), 0);
        ASSERT_EQ(kc::unit_read_line(14, line), 0);
        EXPECT_EQ(line, "line 1");
        EXPECT_EQ(kc::unit_close(14), 0);
        EXPECT_EQ(get(p), "line 1\ntwo\n");
        EXPECT_EQ(entries(), 1u);
    }
    // A write-only open that writes nothing leaves the file alone.
    ASSERT_EQ(kc::unit_open(14, p, kc::Open_Status::Old, kc::Open_Action::Write), 0);
    EXPECT_EQ(kc::unit_close(14), 0);
    EXPECT_EQ(get(p), "line 1\ntwo\n");
    // Writing after a rewind starts the file again.
    ASSERT_EQ(kc::unit_open(14, p, kc::Open_Status::Old, kc::Open_Action::Write), 0);
    kc::unit_write_record(14, "a");
    kc::unit_write_record(14, "b");
    kc::unit_rewind(14);
    kc::unit_write_record(14, "c");
    EXPECT_EQ(kc::unit_close(14), 0);
    EXPECT_EQ(get(p), "c\n");
    // Close with keep false deletes a file written directly.
    ASSERT_EQ(kc::unit_open(14, path("gone.txt"), kc::Open_Status::New, kc::Open_Action::Write), 0);
    kc::unit_write_record(14, "x");
    kc::unit_close(14, false);
    EXPECT_FALSE(kc::file_exists(path("gone.txt")));
}

// A replacement never renames a temporary over a device or pipe (it would turn
// /dev/null into a plain file) and never over a symbolic link (the link would
// be lost): pipes are written in place, links replace the file they name.
TEST_F(Units, PipesAreWrittenInPlaceAndLinksReplaceTheirFile) {
    const std::string pipe = path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A reader first, so that opening the pipe for writing does not wait.
    const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    auto drain = [&] {
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    };
    auto still_a_pipe = [&] {
        struct stat st {};
        return ::lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    };
    struct Case {
        kc::Open_Status status;
        kc::Open_Action action;
        bool keep;
    } cases[] = {{kc::Open_Status::Replace, kc::Open_Action::Write, true},
                 {kc::Open_Status::Old, kc::Open_Action::Read_Write, true},
                 {kc::Open_Status::Unknown, kc::Open_Action::Write, false}};  // close with delete
    for (const auto& c : cases) {
        ASSERT_EQ(kc::unit_open(11, pipe, c.status, c.action), 0) << kc::unit_last_error();
        EXPECT_EQ(kc::unit_write_record(11, "abc"), 0);
        EXPECT_EQ(kc::unit_close(11, c.keep), 0);
        EXPECT_TRUE(still_a_pipe());
        EXPECT_EQ(drain(), "abc\n");
    }
    {
        kc::Replacement_File f;
        ASSERT_TRUE(f.open(pipe));
        std::string bytes = "xyz";
        f.write(bytes);
        EXPECT_TRUE(f.commit());
        EXPECT_TRUE(still_a_pipe());
        EXPECT_EQ(drain(), "xyz");
    }
    ::close(fd);

    const std::string real = path("real.txt"), link = path("link.txt");
    put(real, "old\n");
    fs::create_symlink("real.txt", link);
    ASSERT_EQ(kc::unit_open(12, link, kc::Open_Status::Replace, kc::Open_Action::Write), 0);
    EXPECT_EQ(kc::unit_write_record(12, "new"), 0);
    EXPECT_EQ(kc::unit_close(12), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(get(real), "new\n");
    {
        kc::Replacement_File f;
        ASSERT_TRUE(f.open(link));
        std::string bytes = "newer";
        f.write(bytes);
        EXPECT_TRUE(f.commit());
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(get(real), "newer");
    EXPECT_EQ(entries(), 3u);  // the pipe, the file and the link: no temporaries left
}

TEST_F(Units, AppendAndScratch) {
    const std::string p = path("log.txt");
    put(p, "one\n");
    ASSERT_EQ(kc::unit_open(15, p, kc::Open_Status::Old, kc::Open_Action::Append), 0);
    kc::unit_write_record(15, "two");
    kc::unit_close(15);
    EXPECT_EQ(get(p), "one\ntwo\n");

    ASSERT_EQ(kc::unit_open(16, "", kc::Open_Status::Scratch, kc::Open_Action::Read_Write), 0);
    kc::unit_write_record(16, "tmp");
    kc::unit_rewind(16);
    std::string line;
    EXPECT_EQ(kc::unit_read_line(16, line), 0);
    EXPECT_EQ(line, "tmp");
    kc::unit_close(16);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(Units, ManyLinesReadBack) {
    // A profile-sized file: 70000 records written and read back in order.
    const std::string p = path("big.dat");
    ASSERT_EQ(kc::unit_open(17, p, kc::Open_Status::Replace, kc::Open_Action::Write), 0);
    for (int i = 0; i < 70000; ++i) kc::unit_write_record(17, std::to_string(i));
    ASSERT_EQ(kc::unit_close(17), 0);
    ASSERT_EQ(kc::unit_open(17, p, kc::Open_Status::Old, kc::Open_Action::Read), 0);
    std::string buf(8, ' ');
    int n = 0;
    bool in_order = true;
    while (kc::unit_read_record(17, buf) == 0) in_order = in_order && buf == kc::fixed(std::to_string(n++), 8);
    EXPECT_EQ(n, 70000);
    EXPECT_TRUE(in_order);
}

TEST_F(Units, FileAndDirectoryTests) {
    put(path("f"), "");
    EXPECT_TRUE(kc::file_exists(path("f")));
    EXPECT_TRUE(kc::file_exists(path("f") + "  "));
    EXPECT_FALSE(kc::file_exists(path("g")));
    EXPECT_FALSE(kc::file_exists(dir_.string()));
    EXPECT_TRUE(kc::directory_exists(dir_.string()));
    EXPECT_FALSE(kc::directory_exists(path("f")));
    EXPECT_FALSE(kc::file_exists(std::string("f\0g", 3)));
    EXPECT_FALSE(kc::directory_exists(""));
}

}  // namespace

// A staged unit writes a new file (and an existing one) through a temporary
// beside it: nothing under the name until the close, the temporary named by
// unit_temp_name; a close with keep false leaves no trace (new) or the old
// bytes (existing); remove_live_temporaries, as a signal handler calls it,
// removes the temporaries still open and no committed file.
TEST_F(Units, StagedOpensWriteNewFilesThroughATemporary) {
    struct Case {
        const char* what;
        bool exists;
        bool keep;
    };
    for (const Case c : {Case{"new, kept", false, true}, Case{"new, discarded", false, false},
                         Case{"existing, kept", true, true}, Case{"existing, discarded", true, false}}) {
        SCOPED_TRACE(c.what);
        const std::string p = path("staged.txt");
        fs::remove(p);
        if (c.exists) put(p, "old\n");
        ASSERT_EQ(kc::unit_open_staged(12, p), 0);
        const std::string temp = kc::unit_temp_name(12);
        ASSERT_FALSE(temp.empty());
        EXPECT_EQ(fs::path(temp).parent_path(), dir_);
        EXPECT_EQ(kc::unit_write_record(12, "new"), 0);
        ASSERT_EQ(kc::unit_flush(12), 0);
        EXPECT_EQ(fs::exists(p), c.exists);
        if (c.exists) EXPECT_EQ(get(p), "old\n");
        EXPECT_EQ(get(temp), "new\n");
        EXPECT_EQ(kc::unit_close(12, c.keep), 0);
        EXPECT_FALSE(fs::exists(temp));
        if (c.keep) EXPECT_EQ(get(p), "new\n");
        else EXPECT_EQ(fs::exists(p) ? get(p) : std::string("none"), c.exists ? "old\n" : "none");
        EXPECT_EQ(entries(), fs::exists(p) ? 1u : 0u);
    }
    fs::remove(path("staged.txt"));
    // Three outputs in progress and one committed file: the signal-time
    // removal takes the three temporaries only.
    put(path("kept.txt"), "kept\n");
    ASSERT_EQ(kc::unit_open_staged(12, path("one.txt")), 0);
    ASSERT_EQ(kc::unit_open(13, path("kept.txt"), kc::Open_Status::Replace, kc::Open_Action::Write), 0);
    kc::Replacement_File r;
    ASSERT_TRUE(r.open(path("two.bin")));
    EXPECT_EQ(entries(), 4u);  // kept.txt and three temporaries
    kc::remove_live_temporaries();
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(get(path("kept.txt")), "kept\n");
    EXPECT_FALSE(r.commit());
    kc::unit_close(12, false);
    kc::unit_close(13, false);
    EXPECT_EQ(entries(), 1u);
}

namespace {

// A whole file of records through a staged unit: the records replace an
// earlier file; a target that cannot be written (a directory of that name)
// is reported, naming it, and leaves no temporary behind.
TEST_F(Units, WriteRecordsStagedReplacesWholeOrNotAtAll) {
    put(path("out.txt"), "old\n");
    std::string message;
    ASSERT_TRUE(kc::Write_Records_Staged(path("out.txt"), {"one", "two"}, message)) << message;
    EXPECT_EQ(get(path("out.txt")), "one\ntwo\n");
    EXPECT_EQ(entries(), 1u);

    fs::create_directory(dir_ / "dir.txt");
    EXPECT_FALSE(kc::Write_Records_Staged(path("dir.txt"), {"x"}, message));
    EXPECT_NE(message.find("dir.txt"), std::string::npos) << message;
    EXPECT_TRUE(fs::is_directory(dir_ / "dir.txt"));
    EXPECT_EQ(entries(), 2u);
}

}  // namespace
