// SPDX-License-Identifier: GPL-3.0-or-later
// symsift as a user runs it: the real executable with the headless backend,
// a script of user actions and the record of its calls, in scratch
// directories under the build tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/gui/os.hpp"
#include "kestrel/testing/headless_run.hpp"
#include "kestrel/testing/text_files.hpp"

namespace fs = std::filesystem;
using kestrel::gui::Json_String;

namespace {

using kestrel::testing::Lines_Of;
using kestrel::testing::Read_File;
using kestrel::testing::Write_File;

class SymsiftProgram : public ::testing::Test {
protected:
    fs::path root, work, os_record;
    kestrel::testing::Headless_Run result;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(SYMSIFT_SCRATCH) / (std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        work = root / "work";
        fs::create_directories(work);
        os_record = root / "os.jsonl";
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }
    int run(std::vector<std::string> script, const std::vector<std::string>& args = {},
            std::vector<std::string> env = {}) {
        script.push_back("button 1029");
        env.push_back("KESTREL_OS_RECORD=" + os_record.string());
        result = kestrel::testing::Run_Headless(SYMSIFT_EXE, root, work, env, args, script, true);
        return result.status;
    }
    bool has(const std::string& line) const {
        return std::find(result.record.begin(), result.record.end(), line) != result.record.end();
    }
    bool has_text(const std::string& part) const {
        return std::any_of(result.record.begin(), result.record.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& l : result.record)
            if (l.rfind("{\"call\":\"WMessageBox\"", 0) == 0) out.push_back(l);
        return out;
    }
};

std::string box(const char* title, const char* icon, const std::string& text) {
    return std::string("{\"call\":\"WMessageBox\",\"title\":\"") + title + "\",\"text\":" + Json_String(text) +
           ",\"buttons\":\"ok\",\"icon\":\"" + icon + "\",\"default\":1,\"pressed\":1}";
}

// Run: the list goes to the information window and to mono.spg (the golden
// report of the core's tests, with the centred answer the dialog's "Y"); Exit
// writes the closing line.
TEST_F(SymsiftProgram, RunFillsInfoWindowAndReport) {
    fs::copy_file(std::string(SYMSIFT_DATA) + "/mono.hkl", work / "mono.hkl");
    ASSERT_EQ(run({"set 1020 \"5 6 7 90 100 90\"", "set 1002 mono.hkl", "set 1008 mono", "button 1028"}), 0)
        << result.errors;
    EXPECT_TRUE(has_text("\"text\":\"        14                   P 1 21/c 1            -P 2ybc               5\\r\\n\""));
    EXPECT_TRUE(has_text("\"text\":\" Program finished OK!\\r\\n\""));
    std::string golden = Read_File(fs::path(SYMSIFT_DATA) / "mono.spg");
    golden.replace(golden.find("cells?: y"), 9, "cells?: Y");
    EXPECT_EQ(Read_File(work / "mono.spg"), golden);
    EXPECT_TRUE(boxes().empty());
}

// Refused runs keep the dialog: five cell numbers, then a blank file name,
// then too few good reflections (the stop box, which does not end the
// program), and a last run that goes through.
TEST_F(SymsiftProgram, BoxesKeepTheDialog) {
    fs::copy_file(std::string(SYMSIFT_DATA) + "/mono.hkl", work / "mono.hkl");
    Write_File(work / "few.hkl", "   1   0   0  100.00    1.00\n");
    ASSERT_EQ(run({"set 1008 mono", "set 1020 \"5 6 7 90 100\"", "button 1028", "set 1020 \"5 6 7 90 100 90\"",
                   "set 1002 \"\"", "button 1028", "set 1002 few.hkl", "button 1028", "box 1", "set 1002 mono.hkl",
                   "button 1028"}),
              0)
        << result.errors;
    const auto b = boxes();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0], box("Error Message", "exclamation", "Bad Cell Parameters!"));
    EXPECT_NE(b[1].find("\"Please, Check your Input Information. Try again!\""), std::string::npos) << b[1];
    EXPECT_NE(b[1].find("Warning Message"), std::string::npos);
    EXPECT_NE(b[2].find("Too few GOOD reflections! \\r\\nHumm..., re-measure your crystal!"), std::string::npos) << b[2];
    EXPECT_TRUE(fs::exists(work / "mono.spg"));
    EXPECT_TRUE(has_text("\"text\":\" Program finished OK!\\r\\n\""));
}

// Browse refills the threshold field from the settings; after a run they
// still hold the percentage (3), so a second run after Browse tests and
// reports 3 % again, not the minimum of the first run read as a percentage.
TEST_F(SymsiftProgram, ThresholdSurvivesBrowseAndRun) {
    fs::copy_file(std::string(SYMSIFT_DATA) + "/mono.hkl", work / "mono.hkl");
    const std::string file = "file " + (work / "mono.hkl").string();
    ASSERT_EQ(run({"set 1020 \"5 6 7 90 100 90\"", "button 1003", file, "button 1028", "button 1003", file,
                   "button 1028"}),
              0)
        << result.errors;
    // The field's puts after the dialog's own "0.00": the start and each Browse.
    int refills = 0;
    for (const auto& l : result.record)
        if (l.rfind("{\"call\":\"WDialogPutReal\",\"dialog\":102,\"field\":1012,", 0) == 0 &&
            l.find("\"value\":0,") == std::string::npos) {
            ++refills;
            EXPECT_NE(l.find("\"value\":3,"), std::string::npos) << l;
        }
    EXPECT_EQ(refills, 3);
    // 3 % of the largest intensity, 1000, is 30 in the second report too.
    const std::string report = Read_File(work / "mono.spg");
    EXPECT_NE(report.find("                Threshold in %      :     3.00\n"), std::string::npos) << report;
    EXPECT_NE(report.find("    Minimum (for observed)      :      30.0000\n"), std::string::npos);
    EXPECT_NE(report.find("        14                   P 1 21/c 1            -P 2ybc               5\n"),
              std::string::npos);
}

// A run whose report cannot be written (its directory does not exist) says
// so in a box; a run that ends with its own box (too few good reflections)
// writes no report and tells that box alone.
TEST_F(SymsiftProgram, FailedReportIsToldInABox) {
    fs::copy_file(std::string(SYMSIFT_DATA) + "/mono.hkl", work / "mono.hkl");
    Write_File(work / "few.hkl", "   1   0   0  100.00    1.00\n");
    ASSERT_EQ(run({"set 1008 nodir/mono", "set 1020 \"5 6 7 90 100 90\"", "set 1002 mono.hkl", "button 1028",
                   "set 1008 nodir/few", "set 1002 few.hkl", "button 1028", "box 1"}),
              0)
        << result.errors;
    const auto b = boxes();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NE(b[0].find("Error Message"), std::string::npos) << b[0];
    EXPECT_NE(b[0].find("nodir/mono.spg"), std::string::npos) << b[0];
    EXPECT_NE(b[1].find("Too few GOOD reflections! "), std::string::npos) << b[1];
    EXPECT_FALSE(fs::exists(work / "nodir"));
}

// Browse with a powder list: powder data selected with the powder fields
// enabled, the wavelength and the cell of line 1, the crystal system of the
// symbol of line 2, the code from the file name.
TEST_F(SymsiftProgram, BrowseReadsPowderHead) {
    Write_File(work / "Cub.hkl", "Pattern of test  Lambda: 1.5406 CELL: 4 4 4 90 90 90\r\n7 SPGr: F m -3 m <- x\r\n");
    ASSERT_EQ(run({"button 1003", "file " + (work / "Cub.hkl").string()}), 0) << result.errors;
    EXPECT_TRUE(has("{\"call\":\"WDialogPutString\",\"dialog\":102,\"field\":1008,\"text\":\"cub\"}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutOption\",\"dialog\":102,\"field\":1024,\"option\":4}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutString\",\"dialog\":102,\"field\":1020,\"text\":\"4 4 4 90 90 90\"}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutOption\",\"dialog\":102,\"field\":1005,\"option\":6}"));
    EXPECT_TRUE(has_text("\"field\":1022,\"value\":1.5406"));
    EXPECT_TRUE(has("{\"call\":\"WDialogFieldState\",\"dialog\":102,\"field\":1010,\"state\":\"enabled\"}"));
}

// Browse with a CIF: CIF data selected, the cell of the library's CIF
// reader (lengths with 5 decimals, angles with 4), the crystal system of its
// group and the wavelength of "_diffrn_radiation_wavelength".
TEST_F(SymsiftProgram, BrowseReadsCifHead) {
    Write_File(work / "x.cif",
               "data_x\n_cell_length_a 5.1\n_cell_length_b 6.2\n_cell_length_c 7.3\n_cell_angle_alpha 90\n"
               "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P n m a'\n"
               "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
               "_atom_site_fract_y\n_atom_site_fract_z\nO1 0.1 0.25 0.3\n");
    ASSERT_EQ(run({"button 1003", "file " + (work / "x.cif").string()}), 0) << result.errors;
    EXPECT_TRUE(has("{\"call\":\"WDialogPutOption\",\"dialog\":102,\"field\":1024,\"option\":3}"));
    EXPECT_TRUE(has_text("\"field\":1020,\"text\":\"   5.10000   6.20000   7.30000   90.0000   90.0000   90.0000\""));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutOption\",\"dialog\":102,\"field\":1005,\"option\":2}"));
    EXPECT_TRUE(has_text("\"field\":1022,\"value\":0.71073"));
}

// Help: the suite's Html/symsift.html handed to xdg-open.
TEST_F(SymsiftProgram, HelpOpensTheHtmlFile) {
    const fs::path suite = root / "suite";
    fs::create_directories(suite / "Html");
    Write_File(suite / "Html" / "symsift.html", "<html></html>\n");
    ASSERT_EQ(run({"button 9"}, {}, {"KESTREL=" + suite.string()}), 0) << result.errors;
    const std::string launches = Read_File(os_record);
    EXPECT_NE(launches.find("[\"xdg-open\"," + Json_String((suite / "Html" / "symsift.html").string()) + "]"),
              std::string::npos)
        << launches;
}

// An input file named without extension: ".gni" appended, its directory made
// current, its crystal system stopping the program when illegal (status 1).
TEST_F(SymsiftProgram, InputFileArgument) {
    fs::create_directories(work / "sub");
    Write_File(work / "sub" / "abc.gni", "TITL From input\nFILE mono.hkl\nSYST x\n");
    EXPECT_EQ(run({}, {(work / "sub" / "abc").string()}), 1);
    EXPECT_TRUE(has_text("Illegal crystal system: X"));
    Write_File(work / "sub" / "abc.gni", "TITL From input\nFILE mono.hkl\nSYST o\nCENT n\n");
    EXPECT_EQ(run({}, {(work / "sub" / "abc").string()}), 0) << result.errors;
    EXPECT_TRUE(has("{\"call\":\"WDialogPutString\",\"dialog\":102,\"field\":1008,\"text\":\"abc\"}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutString\",\"dialog\":102,\"field\":1018,\"text\":\"From input\"}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutOption\",\"dialog\":102,\"field\":1005,\"option\":2}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutCheckBox\",\"dialog\":102,\"field\":1006,\"checked\":false}"));
}

// A run as a user makes it: m.gni names m.hkl, whose line 8 holds
// a NaN. The run is refused with a box naming the file and the line, and
// the out.spg of an earlier run stays as it was; with the line corrected
// the same script lists P 1 21/c 1 first.
TEST_F(SymsiftProgram, UnreadableReflectionLineIsNamedInTheBoxAndTheReport) {
    Write_File(work / "m.gni", "TITL x\nFILE m.hkl\nSYST M\nCENT y\nTHRE 3\nNSIG 3\nHKL_ 1\nCELL 5.1 6.2 7.3 90 101 90\n");
    const std::string head = "1 1 0 500 5\n0 2 0 800 8\n1 0 2 950 9\n0 0 2 400 4\n1 1 1 1000 10\n2 1 1 250 2.5\n"
                             "-1 0 2 300 3\n";
    const std::string tail = "0 1 0 0.4 1\n0 3 0 0.3 1\n1 0 1 0.2 1\n2 0 1 0.5 1\n";
    Write_File(work / "m.hkl", head + "1 2 1 nan 1\n" + tail);
    Write_File(work / "out.spg", "an earlier report\n");
    EXPECT_EQ(run({"set 1008 out", "button 1028"}, {(work / "m.gni").string()}), 0) << result.errors;
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("File m.hkl, line 8: the reflection cannot be read (\\\"1 2 1 nan 1\\\"); 7 reflections "
                        "were read before it."),
              std::string::npos)
        << b[0];
    EXPECT_EQ(Read_File(work / "out.spg"), "an earlier report\n");

    Write_File(work / "m.hkl", head + "1 2 1 90 1\n" + tail);
    EXPECT_EQ(run({"set 1008 out", "button 1028"}, {(work / "m.gni").string()}), 0) << result.errors;
    EXPECT_TRUE(boxes().empty());
    const std::string listed = Read_File(work / "out.spg");
    const std::size_t table = listed.find("Absences");
    ASSERT_NE(table, std::string::npos) << listed;
    EXPECT_NE(listed.find("        14                   P 1 21/c 1            -P 2ybc               4", table),
              std::string::npos)
        << listed;
    const std::size_t first_row = listed.find("\n", listed.find(std::string(69, '-'), table)) + 1;
    EXPECT_EQ(listed.substr(first_row, 10), "        14") << listed;
}

// The bundled example (examples/symsift: the mergix example's reflections
// of a P 1 21/c 1 crystal in free format) run as the README says: P 1 21/c 1
// comes first with the 12 absences of the file (h0l with l odd and 0k0 with
// k odd, counted with awk over the file: all weak, below 3 % of the largest
// intensity).
TEST_F(SymsiftProgram, BundledExampleListsP21cFirst) {
    for (const char* name : {"fepso.gni", "fepso.hkl"})
        fs::copy_file(fs::path(SYMSIFT_EXAMPLE) / name, work / name);
    ASSERT_EQ(run({"button 1028"}, {(work / "fepso").string()}), 0) << result.errors;
    EXPECT_TRUE(boxes().empty());
    const std::string spg = Read_File(work / "fepso.spg");
    const std::size_t table = spg.find("Absences");
    ASSERT_NE(table, std::string::npos) << spg;
    const std::size_t first_row = spg.find("\n", spg.find(std::string(69, '-'), table)) + 1;
    EXPECT_EQ(spg.substr(first_row, spg.find('\n', first_row) - first_row),
              "        14                   P 1 21/c 1            -P 2ybc              12");
}

// The bundled list with a line cut short inside it (its sigma, or its
// intensity and sigma, lost): the run is refused naming the file and the
// line, and the report of the whole list stays as it was.
TEST_F(SymsiftProgram, ABundledLineCutShortIsNamed) {
    fs::copy_file(fs::path(SYMSIFT_EXAMPLE) / "fepso.gni", work / "fepso.gni");
    const std::vector<std::string> lines = Lines_Of(Read_File(fs::path(SYMSIFT_EXAMPLE) / "fepso.hkl"));
    ASSERT_GT(lines.size(), 224u);
    ASSERT_EQ(lines[222].substr(0, 27), "   1    2    3      12.4194");
    for (const std::size_t cut : {std::size_t{27}, std::size_t{14}}) {
        SCOPED_TRACE(cut);
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 222 ? lines[i].substr(0, cut) : lines[i]) + "\n";
        Write_File(work / "fepso.hkl", text);
        Write_File(work / "fepso.spg", "an earlier report\n");
        ASSERT_EQ(run({"button 1028"}, {(work / "fepso").string()}), 0) << result.errors;
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1u);
        const std::string numbers = cut == 27 ? "4" : "3";
        EXPECT_NE(b[0].find("File fepso.hkl, line 223: the line holds " + numbers + " of the 5 numbers of a reflection"),
                  std::string::npos)
            << b[0];
        EXPECT_EQ(Read_File(work / "fepso.spg"), "an earlier report\n");
    }
}

}  // namespace
