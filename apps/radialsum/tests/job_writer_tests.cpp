// SPDX-License-Identifier: GPL-3.0-or-later
// The job-file writer against hand-written lines: the three blocks, the
// values the program holds in place of those read, the edited GVARY and
// GFIX lines and the keywords that fall to the fit block; and a failed
// write reported with the old file kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

#include "kestrel/formats/gni_write.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "pdf_fitting.hpp"

namespace kestrel::radialsum {
namespace {

std::vector<std::string> read_lines(const std::string& name) {
    std::ifstream f(name);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

class JobWriter : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_PDF_Job();
        Reset_Fitting_State();
        dir = std::filesystem::temp_directory_path() / ("radialsum_jobw_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        PDF_Job& job = pdf_job();
        const std::vector<std::string> lines = {
            "PATTERN_1 1.0",                // 1
            "  title  NaCl pattern",        // 2
            "JOBTYPE  PDF_XRAY",            // 3
            "SCALE_FACTOR 1.0",             // 4
            "DAMP 0.01",                    // 5
            "damping 3",                    // 6: DAMPING is not DAMP
            "PDF_RANGE 1.0 0.01 20.0",      // 7
            "RADIATION X",                  // 8
            "gvary scalef xfract",          // 9
            "GFIX cell",                    // 10
            "! a comment",                  // 11
            "PHASE_1 1.0",                  // 12
            "TITLE NaCl",                   // 13
            "CELL 5.64 5.64 5.64 90 90 90", // 14
            "SPGR F m -3 m",                // 15
            "ATOM Na NA 0 0 0 0.5 1",       // 16
            "DELTAS 0.1 0.2",               // 17
            "DNS 2.16",                     // 18
            "SUPCEL 2 2 2",                 // 19
            "GVARY scalef xfract \"Keep\"", // 20
            "VARY x_na",                    // 21
            "MODIF 0.5 3 0",                // 22
        };
        job.Job_Lines.Line_Count = static_cast<int>(lines.size());
        for (const auto& l : lines) job.Job_Lines.Lines.push_back(core::fixed(l, core::file_line_length));
        job.Num_Patterns = 1;
        job.Num_Phases = 1;
        job.Pattern_Start.fill(23);
        job.Pattern_Start[0] = 1;
        job.Pattern_Start[1] = 12;
        job.Phase_Start.fill(23);
        job.Phase_Start[0] = 12;
        job.Patterns.resize(1);
        PDF_Pattern& p = job.Patterns[0];
        p.title = core::fixed("NaCl pattern", 180);
        p.scalef = 1.5f;  // values the program holds now, not those read
        p.qdamp = 0.02f;
        p.rmin = 1.0f;
        p.step = 0.01f;
        p.rmax = 20.0f;
        job.Phases.resize(1);
        PDF_Phase& ph = job.Phases[0];
        ph.title = core::fixed("NaCl", 140);
        ph.delta1 = 0.15f;
        ph.delta2 = 0.25f;
        ph.dns = 2.16f;
        job.Phase_Cell.resize(1);
        crystal::Build_Crystal_Cell({5.64f, 5.64f, 5.64f}, {90, 90, 90}, job.Phase_Cell[0]);
        job.Phase_SpG.resize(1);
        symmetry::Set_SpaceGroup("F m -3 m", job.Phase_SpG[0]);
        job.Phase_Atoms.resize(1);
        crystal::Allocate_Atom_List(1, job.Phase_Atoms[0]);
        crystal::Atom_Record& na = job.Phase_Atoms[0].Atoms[0];
        na.Label = core::fixed("Na", 20);
        na.Chem_Symbol = "Na";
        na.Scatt_Symbol = "NA  ";
        na.Biso = 0.5f;
        na.Occ = 1.0f;
        na.Mult = 4;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(JobWriter, WritesTheThreeBlocks) {
    const std::string name = (dir / "out.gni").string();
    std::string message;
    ASSERT_TRUE(Write_Pdf_Job_File(name, message)) << message;
    const PDF_Job& job = pdf_job();
    // The structure part is the library's gni writer's, for the phase title.
    std::vector<std::string> gni;
    formats::Gni_Header_Lines(job.Phase_Cell[0], job.Phase_SpG[0], "NaCl", gni);
    formats::Gni_Atom_Table_Lines(job.Phase_Atoms[0].Atoms, &job.Phase_Cell[0], gni);
    std::vector<std::string> expected = {
        "",
        "! Patterns and general info block",
        "",
        "PATTERN_01    1.00",  // (a,i2.2,2x,f6.2)
        "TITLE  NaCl pattern",
        "JOBTYPE  PDF_XRAY",
        "SCALE_FACTOR    1.500000",  // (a,f12.6)
        "DAMP    0.020000",
        "PDF_RANGE    1.00  0.01 20.00",  // (a,2x,3f6.2)
        "RADIATION X",                    // kept with its pattern
        "gvary scalef",                   // xfract belongs to the phases
        "",                               // GFIX cell alone: nothing
        "",
        "! Phases info block",
        "",
        "PHASE_01      1.000000",  // (a,i2.2,2x,f12.6)
    };
    expected.insert(expected.end(), gni.begin(), gni.end());
    const std::vector<std::string> tail = {
        "DELTAS      0.150000    0.250000",  // (a,2x,2f12.6)
        "DNS      2.160000",
        "SUPCEL 2 2 2",
        "gvary xfract \"KEEP\"",  // scalef belongs to the patterns; quoted text stays upper case
        "VARY x_na",
        "",
        "",
        "! Fit info block",
        "",
        "damping 3",
        "MODIF 0.5 3 0",  // a phase block's MODIF is no phase keyword
    };
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(read_lines(name), expected);
}

// Pattern 3 of weight 0.5: PATTERN_03, two blanks, 0.50 in six columns. A
// phase without DNS line gets none.
TEST_F(JobWriter, PatternHeadAndAbsentKeywords) {
    PDF_Job& job = pdf_job();
    job.Num_Patterns = 3;
    job.Patterns.resize(3);
    job.Patterns[2].weight = 0.5f;
    job.Pattern_Start = {1, 12, 12, 12, 23, 23, 23, 23, 23, 23, 23};
    job.Job_Lines.Lines[17] = core::fixed("! no density", core::file_line_length);
    const std::string name = (dir / "three.gni").string();
    std::string message;
    ASSERT_TRUE(Write_Pdf_Job_File(name, message)) << message;
    const std::vector<std::string> lines = read_lines(name);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PATTERN_03    0.50"), lines.end());
    for (const auto& l : lines) EXPECT_NE(l.rfind("DNS", 0), 0u) << l;
}

// What reading the file back needs to give the same job: the unit cell
// (the phase holds the super-cell's after SUPCEL 2 2 2), U values written
// as U_ij (the reader converted the betas and kept the text "beta"), a step
// that F6.2 would round (0.005) and a weight of 1/7 written in F12.6, a
// phase's DEBUG line in its phase.
TEST_F(JobWriter, KeepsWhatReadingBackNeeds) {
    PDF_Job& job = pdf_job();
    job.Phases[0].supcel = {2, 2, 2};
    crystal::Build_Crystal_Cell({11.28f, 11.28f, 11.28f}, {90, 90, 90}, job.Phase_Cell[0]);
    crystal::Atom_Record& na = job.Phase_Atoms[0].Atoms[0];
    na.Thermal_Kind = "aniso";
    na.Aniso_Kind = "beta";
    na.Aniso = {0.01f, 0.01f, 0.01f, 0, 0, 0};
    job.Patterns[0].step = 0.005f;
    job.Patterns[0].weight = 1.0f / 7.0f;
    job.Job_Lines.Lines[17] = core::fixed("DEBUG na.dbg", core::file_line_length);
    const std::string name = (dir / "back.gni").string();
    std::string message;
    ASSERT_TRUE(Write_Pdf_Job_File(name, message)) << message;
    const std::vector<std::string> lines = read_lines(name);
    const auto has = [&](const std::string& start) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("Cell  5.64000 "));
    EXPECT_FALSE(has("Cell  11.28"));
    EXPECT_TRUE(has("U_ij"));
    EXPECT_FALSE(has("Beta"));
    EXPECT_TRUE(has("PDF_RANGE    1.00    0.005000 20.00"));
    EXPECT_TRUE(has("PATTERN_01      0.142857"));
    const auto debug = std::find(lines.begin(), lines.end(), "DEBUG na.dbg");
    const auto fit = std::find(lines.begin(), lines.end(), "! Fit info block");
    ASSERT_NE(debug, lines.end());
    EXPECT_LT(debug, fit);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DEBUG na.dbg"), 1);
}

// A file that cannot be written is reported; an existing file of that name
// is left as it was when the write cannot start.
TEST_F(JobWriter, FailedWritesAreReported) {
    std::string message;
    EXPECT_FALSE(Write_Pdf_Job_File((dir / "no_dir" / "x.gni").string(), message));
    EXPECT_NE(message.find("x.gni"), std::string::npos) << message;
    message.clear();
    EXPECT_FALSE(Write_Pdf_Job_File("/dev/full", message));
    EXPECT_FALSE(message.empty());
    // A directory in the way of the new file: refused, the directory stays.
    const std::string blocked = (dir / "blocked.gni").string();
    std::filesystem::create_directories(blocked);
    message.clear();
    EXPECT_FALSE(Write_Pdf_Job_File(blocked, message));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    // A successful write replaces an old file whole.
    const std::string old = (dir / "old.gni").string();
    {
        std::ofstream f(old);
        f << "old contents\n";
    }
    ASSERT_TRUE(Write_Pdf_Job_File(old, message)) << message;
    EXPECT_EQ(read_lines(old).at(1), "! Patterns and general info block");
}

}  // namespace
}  // namespace kestrel::radialsum
