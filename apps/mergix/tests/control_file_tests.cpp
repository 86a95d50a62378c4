// SPDX-License-Identifier: GPL-3.0-or-later
// mergix's reader of the control file: the keys and their values, the fixed
// lines, line ends written on another system, and every stop's words.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/testing/scratch_dir.hpp"
#include "mergix_control.hpp"
#include "matrix_rows.hpp"

namespace {

using namespace kestrel::mergix;

// What one read leaves behind: the settings filled so far, the stop if there was one, and the
// console lines in the order they came. An empty stop means the reader went through the file
// without giving up; warnings leave it empty too.
struct Read_Result {
    Mergix_Settings settings;
    std::optional<Control_File_Stop> stop;
    std::vector<std::string> console;
};

// Reads a control file given whole (line 1, the title, is taken by the
// caller in the program and is skipped here the same way).
Read_Result read_lines(std::vector<std::string> file) {
    Read_Result r;
    if (!file.empty()) file.erase(file.begin());
    std::size_t next = 0;
    // "x.red" is no file on disk, only the name that the expected messages repeat. The callback
    // copies each view into a string of its own, so the console stays valid after the text behind
    // the view is gone.
    r.stop = Read_Control_File(Memory_Lines(file, next), "x.red", r.settings,
                               [&](std::string_view s) { r.console.emplace_back(s); });
    return r;
}

// The three fixed lines and the lines given.
Read_Result read_keys(const std::vector<std::string>& keys) {
    std::vector<std::string> file = {"TITLE t", "INPFIL data.hkl", "OUTFIL out"};
    file.insert(file.end(), keys.begin(), keys.end());
    return read_lines(file);
}

using test::rows;

// The first name shows what is cut: six characters, three leading blanks and the two trailing
// blanks go, while the blank inside "in put.hkl" stays. The second shows that no blank is needed
// after the six characters: "OUTFILcode" gives "code".
TEST(ControlFile, FixedLinesByPositionWithTheirEchoes) {
    // Characters 1 to 6 are skipped whatever they hold, then leading blanks.
    const Read_Result r = read_lines({"TITLE t", "xxxxxx   in put.hkl  ", "OUTFILcode"});
    ASSERT_FALSE(r.stop);
    EXPECT_EQ(r.settings.input_file, "in put.hkl");
    EXPECT_EQ(r.settings.output_code, "code");
    const std::vector<std::string> echo = {" => Name of the input file: in put.hkl", " => Code of the output file: code"};
    EXPECT_EQ(r.console, echo);
    // Start values the reader sets before the keyword lines.
    EXPECT_EQ(r.settings.hkl_kind, 1);
    EXPECT_FLOAT_EQ(r.settings.warn, 0.25f);
}

// Each row is read as the lines after the fixed three and must end without a stop; its check then
// looks at the settings only. Warnings for lines such as KVECTOR or FOO are not compared here but
// in LinesWithoutAKeywordAreNamed.
TEST(ControlFile, KeyTable) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::function<void(const Mergix_Settings&)> check;
    };
    const std::vector<Case> cases = {
        {"lower-case kvec", {"kvec 0.5 0 0.25"}, [](const Mergix_Settings& s) {
             EXPECT_TRUE(s.kvec_given);
             // Exact comparison works because 0.5, 0 and 0.25 have exact binary forms. Values such
             // as 0.84 or 0.05 do not, so the rows for them use EXPECT_FLOAT_EQ.
             EXPECT_EQ(s.kvec, (Vec3<float>{0.5f, 0.0f, 0.25f}));
         }},
        {"KVECTOR is no KVEC line", {"KVECTOR 0.5 0 0"}, [](const Mergix_Settings& s) { EXPECT_FALSE(s.kvec_given); }},
        {"indented CELL, values from column 6 after the blanks",
         {"     CELL 5 6,7 90 95 90"},
         [](const Mergix_Settings& s) {
             EXPECT_TRUE(s.cell_given);
             // The comma parts values just as a blank does: "5 6,7 90 95 90" gives six numbers,
             // not five.
             EXPECT_EQ(s.cell_parameters, (std::array<float, 6>{5, 6, 7, 90, 95, 90}));
             // V = a b c sin(beta) = 210 sin(95 deg) = 209.20089 (cctbx uctbx
             // unit_cell((5,6,7,90,95,90)).volume()): the cell is built.
             EXPECT_NEAR(s.cell.Cell_Volume, 209.20089, 1e-3);
         }},
        {"TRANSF one blank and TRANS two blanks give one matrix",
         {"TRANSF 0 1 0 1 0 0 0 0 -1"},
         [](const Mergix_Settings& s) {
             EXPECT_TRUE(s.transformation_given);
             EXPECT_EQ(s.transformation, rows({0, 1, 0, 1, 0, 0, 0, 0, -1}));
         }},
        {"TRANS with two blanks", {"TRANS  0 1 0 1 0 0 0 0 -1"}, [](const Mergix_Settings& s) {
             EXPECT_EQ(s.transformation, rows({0, 1, 0, 1, 0, 0, 0, 0, -1}));
         }},
        {"SPGR with two blanks", {"SPGR  P 21 21 21"}, [](const Mergix_Settings& s) {
             EXPECT_EQ(s.space_group, "P 21 21 21");
         }},
        {"SPGR cut to 20", {"SPGR P 21/n 21/m 21/a extra"}, [](const Mergix_Settings& s) {
             // The cut counts blanks as characters: the 20 kept are "P 21/n 21/m 21/a ext".
             EXPECT_EQ(s.space_group, std::string("P 21/n 21/m 21/a extra").substr(0, 20));
         }},
        {"the second WAVE wins", {"WAVE 1.5", "WAVE 0.84"}, [](const Mergix_Settings& s) {
             EXPECT_TRUE(s.wavelength_given);
             EXPECT_FLOAT_EQ(s.wavelength, 0.84f);
         }},
        {"a WAVE after the twin block does not reach the twin law",
         {"WAVE 0.8", "TWIN", "TWIN_typ 1", "TWIN_mat 1 0 0 0 1 0 0 0 1", "TWIN_ubm 0.1 0 0 0 0.1 0 0 0 0.1",
          "TWIN_end", "WAVE 1.2"},
         [](const Mergix_Settings& s) {
             EXPECT_TRUE(s.twin_given);
             EXPECT_FLOAT_EQ(s.wavelength, 1.2f);
             // The twin law holds a wavelength of its own, taken from the WAVE read before the
             // block. The later WAVE 1.2 changes the general setting and leaves this one at 0.8.
             // It is taken only when the block has a TWIN_ubm; the next row has none and stays at
             // 0.
             EXPECT_FLOAT_EQ(s.twin.wavelength, 0.8f);
         }},
        {"without a UB matrix the twin law takes no wavelength",
         {"WAVE 0.8", "TWIN", "TWIN_typ 1", "TWIN_mat 1 0 0 0 1 0 0 0 1", "TWIN_end"},
         [](const Mergix_Settings& s) { EXPECT_FLOAT_EQ(s.twin.wavelength, 0.0f); }},
        {"STATI, NFRDL, POWDER, DOMAIN switch their settings", {"STATI", "NFRDL", "POWDER", "DOMAIN"},
         [](const Mergix_Settings& s) {
             EXPECT_TRUE(s.statistical_sigmas);
             // Of the four keys in this row, NFRDL is the one that leaves its flag false; the
             // others set theirs to true.
             EXPECT_FALSE(s.friedel);
             EXPECT_TRUE(s.powder_output);
             EXPECT_TRUE(s.domain_averaging);
         }},
        {"EPSIL, values from column 6", {"EPSIL 0.05"}, [](const Mergix_Settings& s) {
             EXPECT_TRUE(s.epsilon_given);
             EXPECT_FLOAT_EQ(s.epsilon, 0.05f);
         }},
        {"HKL_T, SCALE and WARN", {"HKL_T 3", "SCALE 2.5", "WARN 0.4"}, [](const Mergix_Settings& s) {
             EXPECT_EQ(s.hkl_kind, 3);
             EXPECT_TRUE(s.scale_given);
             EXPECT_FLOAT_EQ(s.scale, 2.5f);
             EXPECT_FLOAT_EQ(s.warn, 0.4f);
         }},
        {"a kind outside 0 to 9 is taken as it stands", {"HKL_T 12"}, [](const Mergix_Settings& s) {
             // The reader checks that the value is a whole number, not that it is a known kind: 12
             // passes here, while 3.5 is a stop in the table of stops.
             EXPECT_EQ(s.hkl_kind, 12);
         }},
        {"comments and unknown keys are skipped", {"! CELL 1 1 1 90 90 90", "  !WAVE 2", "FOO 1", ""},
         [](const Mergix_Settings& s) {
             // A comment mark counts after leading blanks as well, so neither the CELL nor the
             // indented WAVE takes effect. The unknown key and the empty line must not stop the
             // read either.
             EXPECT_FALSE(s.cell_given);
             EXPECT_FALSE(s.wavelength_given);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read_Result r = read_keys(c.lines);
        // The message is streamed only when the assertion fails, which is when the stop holds a
        // value, so an empty optional is not dereferenced. A failure here leaves the whole test,
        // and the rows after it do not run.
        ASSERT_FALSE(r.stop) << r.stop->message;
        c.check(r.settings);
    }
}

TEST(ControlFile, StopsNameTheFileAndTheLine) {
    struct Case {
        std::vector<std::string> file;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> head = {"TITLE t", "INPFIL a.hkl", "OUTFIL a"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> f = head;
        f.insert(f.end(), more.begin(), more.end());
        return f;
    };
    // The rows cover files that end too early, too few values, text that is no number, nan, and
    // 1e39, which is beyond the largest float of about 3.4e38. The propagation vector's stop has
    // two lines, with the file and line on the second; the others have one.
    const std::vector<Case> cases = {
        {{"TITLE t"}, {" => Error reading the input file name: file x.red, line 2 (the file ends before it)"}},
        {{"TITLE t", "INPFIL a.hkl"},
         {" => Error reading the output code: file x.red, line 3 (the file ends before it)"}},
        {with({"KVEC 0.5 a 0"}), {" => Error reading the propagation vector", "    file x.red, line 4"}},
        {with({"KVEC 0.5"}), {" => Error reading the propagation vector", "    file x.red, line 4"}},
        // A four-letter key may end its line: then it has no values.
        {with({"kvec"}), {" => Error reading the propagation vector", "    file x.red, line 4"}},
        {with({"", "TRANS 1 0 0 0 1 0 0 0"}), {" => Error reading the value of TRANS: file x.red, line 5"}},
        {with({"SCALE x"}), {" => Error reading the value of SCALE: file x.red, line 4"}},
        {with({"EPSIL"}), {" => Error reading the value of EPSIL: file x.red, line 4"}},
        {with({"CELL 5 5 5 90 90"}), {" => Error reading the value of CELL: file x.red, line 4"}},
        {with({"WAVE nan"}), {" => Error reading the value of WAVE: file x.red, line 4"}},
        {with({"WAVE 1e39"}), {" => Error reading the value of WAVE: file x.red, line 4"}},
        {with({"HKL_T 3.5"}), {" => Error reading the value of HKL_T: file x.red, line 4"}},
        {with({"WARN abc"}), {" => Error reading the value of WARN: file x.red, line 4"}},
        // A negative length spans no cell: the cell module's words.
        {with({"CELL -5 5 5 90 90 90"}), {" => Bad cell parameters: file x.red, line 4"}},
        // cos^2 sum of three angles of 120: 1 - 3/4 + 2(-1/8) = 0, no volume.
        {with({"WAVE 1", "CELL 5 5 5 120 120 120"}), {" => Bad cell parameters: file x.red, line 5"}},
    };
    for (const Case& c : cases) {
        // The rows carry no name, so the last line of the file identifies them; in the rows built
        // by with() that is the faulty line.
        SCOPED_TRACE(c.file.back());
        const Read_Result r = read_lines(c.file);
        ASSERT_TRUE(r.stop);
        EXPECT_EQ(r.stop->lines, c.lines);
        std::string joined;
        for (const std::string& l : c.lines) joined += (joined.empty() ? "" : "\n") + l;
        EXPECT_EQ(r.stop->message, joined);
    }
}

// The law stays asked for but unread: the merge stage stops where it would
// apply it.
TEST(ControlFile, FaultyTwinBlockIsReportedAndLeftUnread) {
    const Read_Result r = read_keys({"TWIN", "TWIN_typ 1", "TWIN_mat 1 0 0 0 1", "TWIN_end", "WAVE 1.5"});
    ASSERT_FALSE(r.stop);
    // Two echoes, two lines for the faulty item and one warning for TWIN_end make five. The count
    // is asserted first because the lines below index the console up to 4.
    ASSERT_EQ(r.console.size(), 5u);
    EXPECT_EQ(r.console[2], " => Message Error:  => Error reading the TWIN law file, item: TWIN_mat");
    EXPECT_EQ(r.console[3], "    file x.red, line 6");
    // The block's end, read as a keyword line, is named too.
    EXPECT_EQ(r.console[4], " => Warning! A TWIN block item outside a TWIN block begins the line \"TWIN_end\": line "
                            "passed over; file x.red, line 7");
    EXPECT_TRUE(r.settings.twin_given);
    EXPECT_FALSE(r.settings.twin.block_read);
    // The lines after the faulty one are read as keyword lines.
    EXPECT_FLOAT_EQ(r.settings.wavelength, 1.5f);
}

// A line that begins with no keyword is passed over, as the format has it,
// and named with the file and its line: a mistyped keyword would lose its
// value unseen (TW: the twin law; TWIN_mta: a domain; WAVX: the wavelength).
// Blank lines and comments stay silent.
TEST(ControlFile, LinesWithoutAKeywordAreNamed) {
    const std::string twin_law = "TWIN_nam law";
    struct Case {
        const char* what;
        std::vector<std::string> lines;        // from line 4 on
        std::vector<std::string> warnings;     // the console after the two echoes
        std::function<void(const Mergix_Settings&)> check;
    };
    // The quoted text starts at the first character that is not blank: "  CELL 5 5 5 90 90 90" is
    // named as "CELL 5 5 5 90 90 90". Inside a block a valid keyword is passed over as well, so
    // that CELL sets no cell.
    const std::vector<Case> cases = {
        {"WAVX", {"WAVX 1.54"},
         {" => Warning! No keyword of the file begins the line \"WAVX 1.54\": line passed over; file x.red, line 4"},
         [](const Mergix_Settings& s) { EXPECT_FALSE(s.wavelength_given); }},
        {"TW: the block's items outside a block", {"TW", "TWIN_typ 1", "TWIN_end", "WAVE 1.5"},
         {" => Warning! No keyword of the file begins the line \"TW\": line passed over; file x.red, line 4",
          " => Warning! A TWIN block item outside a TWIN block begins the line \"TWIN_typ 1\": line passed over; "
          "file x.red, line 5",
          " => Warning! A TWIN block item outside a TWIN block begins the line \"TWIN_end\": line passed over; "
          "file x.red, line 6"},
         [](const Mergix_Settings& s) {
             EXPECT_FALSE(s.twin_given);
             EXPECT_FLOAT_EQ(s.wavelength, 1.5f);
         }},
        {"TWIN_mta inside the block", {"TWIN", "TWIN_typ 1", "TWIN_mat 1 0 0 0 1 0 0 0 1", "TWIN_mta 0 1 0 1 0 0 0 0 -1", "TWIN_end"},
         {" => Warning! No item of the TWIN block begins the line \"TWIN_mta 0 1 0 1 0 0 0 0 -1\": line passed "
          "over; file x.red, line 7"},
         [](const Mergix_Settings& s) {
             EXPECT_TRUE(s.twin.block_read);
             // The passed-over TWIN_mta neither spoils the block nor adds a domain, so only the
             // one TWIN_mat is counted.
             EXPECT_EQ(s.twin.domain_count, 1);
         }},
        {"a keyword line inside the block", {"TWIN", "TWIN_typ 1", "  CELL 5 5 5 90 90 90", "TWIN_end"},
         {" => Warning! No item of the TWIN block begins the line \"CELL 5 5 5 90 90 90\": line passed over; file "
          "x.red, line 6"},
         [](const Mergix_Settings& s) { EXPECT_FALSE(s.cell_given); }},
        {"KVECTOR", {"KVECTOR 0.5 0 0"},
         {" => Warning! No keyword of the file begins the line \"KVECTOR 0.5 0 0\": line passed over; file x.red, "
          "line 4"},
         [](const Mergix_Settings& s) { EXPECT_FALSE(s.kvec_given); }},
        {"blank lines and comments are silent",
         {"", "   ", "! a comment", "TWIN", "", "# note", "! note", "TWIN_typ 1", "TWIN_end"}, {},
         [](const Mergix_Settings& s) { EXPECT_TRUE(s.twin.block_read); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read_Result r = read_keys(c.lines);
        ASSERT_FALSE(r.stop);
        ASSERT_GE(r.console.size(), 2u);
        // The two echoes are skipped and all the rest must match, so an empty list of warnings
        // demands silence. The size check above keeps begin() + 2 from running past the end.
        EXPECT_EQ(std::vector<std::string>(r.console.begin() + 2, r.console.end()), c.warnings);
        c.check(r.settings);
    }
}

// The fields of a whole run's settings (the cell record by its parameters and
// volume, which it is built from).
void expect_same_settings(const Mergix_Settings& a, const Mergix_Settings& b) {
    // Expectations rather than assertions, so one run lists every field that differs. Floats are
    // compared exactly, since both sides come from the same digits through the same reader. The
    // title is not compared here; the caller does that itself.
    EXPECT_EQ(a.input_file, b.input_file);
    EXPECT_EQ(a.output_code, b.output_code);
    EXPECT_EQ(a.kvec_given, b.kvec_given);
    EXPECT_EQ(a.kvec, b.kvec);
    EXPECT_EQ(a.transformation_given, b.transformation_given);
    EXPECT_EQ(a.transformation, b.transformation);
    EXPECT_EQ(a.scale_given, b.scale_given);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.statistical_sigmas, b.statistical_sigmas);
    EXPECT_EQ(a.space_group, b.space_group);
    EXPECT_EQ(a.epsilon_given, b.epsilon_given);
    EXPECT_EQ(a.epsilon, b.epsilon);
    EXPECT_EQ(a.friedel, b.friedel);
    EXPECT_EQ(a.cell_given, b.cell_given);
    EXPECT_EQ(a.cell_parameters, b.cell_parameters);
    EXPECT_EQ(a.cell.Cell_Volume, b.cell.Cell_Volume);
    EXPECT_EQ(a.wavelength_given, b.wavelength_given);
    EXPECT_EQ(a.wavelength, b.wavelength);
    EXPECT_EQ(a.hkl_kind, b.hkl_kind);
    EXPECT_EQ(a.warn, b.warn);
    EXPECT_EQ(a.powder_output, b.powder_output);
    EXPECT_EQ(a.twin_given, b.twin_given);
    EXPECT_EQ(a.domain_averaging, b.domain_averaging);
    EXPECT_TRUE(a.twin == b.twin);
}

Read_Result read_file(const std::string& path) {
    // Binary mode keeps each "\r" of the file on systems that would translate line ends in text
    // mode, so the reader itself has to deal with it.
    std::ifstream in(path, std::ios::binary);
    // Not an ASSERT, because those return without a value and so cannot stand in a function that
    // returns a result.
    EXPECT_TRUE(in.is_open()) << path;
    const Line_Source lines = Stream_Lines(in);
    std::string title;
    EXPECT_TRUE(lines(title));
    Read_Result r;
    r.settings.title = title;
    r.stop = Read_Control_File(lines, path, r.settings, [&](std::string_view s) { r.console.emplace_back(s); });
    return r;
}

TEST(ControlFile, CrLfFileReadsAsLfFile) {
    const std::string lf_path = std::string(MERGIX_TEST_DATA) + "/control/twinned.red";
    std::ifstream in(lf_path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    // A "\r" already in the fixture would make the first read no plain LF read, and the conversion
    // below would turn "\r\n" into "\r\r\n".
    ASSERT_EQ(text.find('\r'), std::string::npos);
    std::string crlf;
    // Each line feed becomes two characters and the others stay as they are: "a\nb" becomes
    // "a\r\nb". Both arms build a std::string because the conditional needs one common type.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    kestrel::testing::Scratch_Dir dir("mergix_crlf");
    const std::string crlf_path = dir.file("twinned.red");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before read_file opens it. Binary mode keeps the written "\r\n" from being translated
    // once more.
    std::ofstream(crlf_path, std::ios::binary) << crlf;

    const Read_Result lf = read_file(lf_path), dos = read_file(crlf_path);
    ASSERT_FALSE(lf.stop);
    ASSERT_FALSE(dos.stop);
    EXPECT_EQ(lf.settings.title, dos.settings.title);
    expect_same_settings(lf.settings, dos.settings);
    // The two files have different paths, and warnings name the path, so the consoles can be equal
    // only if neither read gave a warning.
    EXPECT_EQ(lf.console, dos.console);
    // What the fixture holds, so that equality is not that of two empty reads.
    const Mergix_Settings& s = dos.settings;
    EXPECT_EQ(s.title, "TITLE Twinned crystal, merohedral twin by a fourfold axis");
    EXPECT_EQ(s.input_file, "twinned.hkl");
    EXPECT_TRUE(s.twin_given && s.twin.block_read);  // "TWIN\r" is the TWIN key
    EXPECT_EQ(s.twin.domain_count, 2);
    // The leading blank belongs to the stored value, here and in the twin name below; a stray "\r"
    // at the end would fail these comparisons too.
    EXPECT_EQ(s.twin.diffractometer, " D19");
    EXPECT_EQ(s.twin.space_group, "P 4");
    EXPECT_EQ(s.twin.name, " A twin by 4 along c");
    // The differing values show again that the twin law's wavelength is separate from the general
    // one on the next line.
    EXPECT_FLOAT_EQ(s.twin.wavelength, 0.8f);
    EXPECT_FLOAT_EQ(s.wavelength, 1.2f);
    EXPECT_EQ(s.space_group, "P 4/m");
    EXPECT_EQ(s.hkl_kind, 4);
    EXPECT_TRUE(s.statistical_sigmas && !s.friedel && s.powder_output && s.domain_averaging);
}

}  // namespace
