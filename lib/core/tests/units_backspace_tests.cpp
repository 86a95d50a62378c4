// SPDX-License-Identifier: GPL-3.0-or-later
// Backspacing a unit that reads: the last records come back in turn, also the
// one met at the end of the file, and nothing after a write or a rewind; the
// positions stepped back to over lines of every length and line end, a write
// after a backspace, and the line numbers the line reader reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"

using namespace kestrel::core;
namespace fs = std::filesystem;

TEST(Unit_Backspace, GivesRecordsBack) {
    const fs::path dir = fs::temp_directory_path() / ("kestrel_units_backspace_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string name = (dir / "lines.txt").string();
    std::ofstream(name) << "one\ntwo\r\nthree\n";
    ASSERT_EQ(unit_open(41, name, Open_Status::Old, Open_Action::Read), 0);
    std::string line;
    EXPECT_NE(unit_backspace(41), 0);  // nothing read yet
    ASSERT_EQ(unit_read_line(41, line), 0);
    ASSERT_EQ(unit_read_line(41, line), 0);
    EXPECT_EQ(line, "two");
    ASSERT_EQ(unit_backspace(41), 0);
    ASSERT_EQ(unit_read_line(41, line), 0);
    EXPECT_EQ(line, "two");
    ASSERT_EQ(unit_backspace(41), 0);
    ASSERT_EQ(unit_backspace(41), 0);
    ASSERT_EQ(unit_read_line(41, line), 0);
    EXPECT_EQ(line, "one");
    ASSERT_EQ(unit_read_line(41, line), 0);
    ASSERT_EQ(unit_read_line(41, line), 0);
    EXPECT_EQ(line, "three");
    EXPECT_EQ(unit_read_line(41, line), Iostat_End);
    ASSERT_EQ(unit_backspace(41), 0);  // the end of the file
    ASSERT_EQ(unit_backspace(41), 0);
    ASSERT_EQ(unit_read_line(41, line), 0);
    EXPECT_EQ(line, "three");
    ASSERT_EQ(unit_rewind(41), 0);
    EXPECT_NE(unit_backspace(41), 0);
    unit_close(41);
    fs::remove_all(dir);
}

namespace {

// A file of lines of every kind the readers meet: empty, short, longer than
// stdio's buffer, CR LF ended, a lone CR kept inside a line, a NUL byte, and
// a last line without a newline. The text of each record is what a read
// returns (the line end dropped).
struct Sample_File {
    std::string bytes;
    std::vector<std::string> records;
    std::vector<std::string> ends;
    void add(const std::string& text, const std::string& end) {
        bytes += text + end;
        records.push_back(text);
        ends.push_back(end);
    }
};

Sample_File sample_file() {
    Sample_File f;
    f.add("", "\n");
    f.add("a", "\n");
    f.add("two", "\r\n");
    f.add(std::string(9000, 'x'), "\n");  // more than one stdio buffer
    f.add("c\rd", "\n");
    f.add("", "\r\n");
    f.add(std::string("e\0f", 3), "\r\n");
    f.add(std::string(70, 'y') + "z", "\n");
    f.add("mid", "\n");
    f.add("last", "");
    return f;
}

// The unit's contract for a backspace, kept as a model: each read (also one
// that meets the end of the file) remembers where it began, at most the last
// eight; a backspace returns to the newest of them; a rewind forgets them.
struct Backspace_Model {
    std::size_t next = 0;  // index of the record the next read returns
    std::vector<std::size_t> starts;
    std::size_t size;
    explicit Backspace_Model(std::size_t n) : size(n) {}
    int read(std::size_t& index) {
        if (starts.size() == 8) starts.erase(starts.begin());
        starts.push_back(next);
        if (next == size) return Iostat_End;
        index = next++;
        return 0;
    }
    bool backspace() {
        if (starts.empty()) return false;
        next = starts.back();
        starts.pop_back();
        return true;
    }
    void rewind() {
        next = 0;
        starts.clear();
    }
};

class Unit_Positions : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestrel_units_positions_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        unit_close(42);
        fs::remove_all(dir_);
    }
    std::string put(const std::string& name, const std::string& bytes) const {
        const std::string p = (dir_ / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string get(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

}  // namespace

// Reads, backspaces of one to nine records and rewinds in a fixed pseudo-random
// order (seed 20261229) over every kind of line, each checked against the
// model: the records read again after a backspace are the ones the model
// names, whatever the lengths and line ends of the records stepped over.
TEST_F(Unit_Positions, BackspacesOverLinesOfEveryKind) {
    const Sample_File f = sample_file();
    const std::string name = put("kinds.txt", f.bytes);
    for (const Open_Action action : {Open_Action::Read, Open_Action::Read_Write}) {
        ASSERT_EQ(unit_open(42, name, Open_Status::Old, action), 0);
        Backspace_Model model(f.records.size());
        std::mt19937 rng(20261229);
        std::string line;
        for (int step = 0; step < 3000; ++step) {
            const unsigned pick = rng() % 16;
            if (pick < 10) {
                std::size_t index = 0;
                const int expected = model.read(index);
                ASSERT_EQ(unit_read_line(42, line), expected) << "step " << step;
                if (expected == 0) ASSERT_EQ(line, f.records[index]) << "step " << step;
            } else if (pick < 15) {
                for (unsigned k = 0, n = 1 + rng() % 9; k < n; ++k) {
                    const bool expected = model.backspace();
                    ASSERT_EQ(unit_backspace(42) == 0, expected) << "step " << step;
                }
            } else {
                model.rewind();
                ASSERT_EQ(unit_rewind(42), 0);
            }
        }
        // The fixed-length record read sees the same positions.
        ASSERT_EQ(unit_rewind(42), 0);
        std::string buf(5, '?');
        for (std::size_t i = 0; i < f.records.size(); ++i) ASSERT_EQ(unit_read_record(42, buf), 0);
        EXPECT_EQ(buf, "last ");
        ASSERT_EQ(unit_backspace(42), 0);
        ASSERT_EQ(unit_backspace(42), 0);
        ASSERT_EQ(unit_read_record(42, buf), 0);
        EXPECT_EQ(buf, "mid  ");
        EXPECT_EQ(unit_close(42), 0);
        EXPECT_EQ(get(name), f.bytes);  // reading never changed the file
    }
}

// A write after reads and a backspace ends the file after the records before
// the one stepped back over (a sequential write cuts the rest): the file keeps
// the first bytes exactly, line ends as they were, and takes the new record.
TEST_F(Unit_Positions, WriteAfterBackspaceCutsAtTheRecordStart) {
    const Sample_File f = sample_file();
    // (reads, backspaces): the write lands where record reads - backspaces began.
    const std::pair<int, int> cases[] = {{4, 1}, {5, 2}, {7, 1}, {10, 3}, {11, 1}, {11, 2}, {3, 3}};
    for (const auto& [reads, backs] : cases) {
        const std::string name = put("cut.txt", f.bytes);
        ASSERT_EQ(unit_open(42, name, Open_Status::Old, Open_Action::Read_Write), 0);
        std::string line;
        for (int i = 0; i < reads; ++i) unit_read_line(42, line);
        for (int i = 0; i < backs; ++i) ASSERT_EQ(unit_backspace(42), 0);
        ASSERT_EQ(unit_write_record(42, "new"), 0);
        ASSERT_EQ(unit_close(42), 0);
        // The bytes of the records before index reads - backs, from the sample's own ends.
        const std::size_t keep = static_cast<std::size_t>(reads - backs);
        std::string head;
        for (std::size_t i = 0; i < keep && i < f.records.size(); ++i) head += f.records[i] + f.ends[i];
        EXPECT_EQ(get(name), head + "new\n") << reads << " reads, " << backs << " backspaces";
    }
}

// The line reader counts the lines it consumes; a line given back by a
// backspace and read again by FindFMT is the same line, and a failure names
// its number in the file.
TEST_F(Unit_Positions, ErrorNamesTheLineReadAgainAfterABackspace) {
    // Line 1 a title (CR LF), 2 a comment, 3 a long blank-padded line, 4 good
    // numbers, 5 a real in an integer field, no newline at the end.
    const std::string name = put("numbers.txt", "title\r\n! comment\n" + std::string(300, ' ') + "\n" +
                                                    "  1  2.5\r\n  3.5  4");
    ASSERT_EQ(unit_open(42, name, Open_Status::Old, Open_Action::Read), 0);
    Init_Line_Reader();
    std::string line;
    ASSERT_EQ(unit_read_line(42, line), 0);  // the title, read directly
    ASSERT_EQ(unit_read_line(42, line), 0);
    ASSERT_EQ(unit_read_line(42, line), 0);
    ASSERT_EQ(unit_backspace(42), 0);  // comment and blank line given back
    ASSERT_EQ(unit_backspace(42), 0);
    Advance_Line_Counter(1);
    std::string record(80, ' '), format(40, ' ');
    FindFMT(42, record, "IF", format);  // skips lines 2 and 3, decodes line 4
    ASSERT_EQ(line_reader_state().Status, 0);
    EXPECT_EQ(line_reader_state().Line_Counter, 4);
    EXPECT_EQ(trim_right(record), "  1  2.5");
    ASSERT_EQ(unit_backspace(42), 0);  // line 4 again
    FindFMT(42, record, "IF", format);
    ASSERT_EQ(line_reader_state().Status, 0);
    FindFMT(42, record, "IF", format);  // line 5: "3.5" where an integer stands
    EXPECT_EQ(line_reader_state().Status, 3);
    const auto& st = line_reader_state();
    ASSERT_GE(st.Message_Count, 1);
    // The counter went 4 (line 4), 5 (line 4 again), 6: the backspaced line
    // counts twice, as the reader counts every line it takes.
    EXPECT_EQ(st.Message_Lines[static_cast<std::size_t>(st.Message_Count - 1)],
              " => Please check your input file at line:      6 !");
    EXPECT_EQ(unit_read_line(42, line), Iostat_End);
    ASSERT_EQ(unit_backspace(42), 0);  // the end of the file counts
    ASSERT_EQ(unit_backspace(42), 0);
    ASSERT_EQ(unit_read_line(42, line), 0);
    EXPECT_EQ(line, "  3.5  4");
}

// A pipe has no positions to return to: reads go on, a backspace is refused.
TEST_F(Unit_Positions, PipeReadsRefuseABackspace) {
    const std::string pipe = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int fd = ::open(pipe.c_str(), O_RDWR);  // a writer, so the open does not wait
    ASSERT_GE(fd, 0);
    const std::string bytes = "p1\r\np2\nlast";
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(unit_open(42, pipe, Open_Status::Old, Open_Action::Read), 0);
    ::close(fd);  // the data stays for the reader, then the end of the file
    std::string line;
    ASSERT_EQ(unit_read_line(42, line), 0);
    EXPECT_EQ(line, "p1");
    EXPECT_EQ(unit_backspace(42), Iostat_Io_Error);
    ASSERT_EQ(unit_read_line(42, line), 0);
    EXPECT_EQ(line, "p2");
    ASSERT_EQ(unit_read_line(42, line), 0);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(unit_read_line(42, line), Iostat_End);
    EXPECT_NE(unit_backspace(42), 0);
}
