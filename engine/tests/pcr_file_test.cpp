// SPDX-License-Identifier: GPL-3.0-or-later
// The whole control file through Read_Pcr_File: every block in the order of
// the file, then the symmetry constraints on the codes (only after a read
// without error), then the plot request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <string>

#include "engine_fixture.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// One pattern, one body-centred cubic phase of two iron atoms, automatic
// constraints on (Aut = 1). Codes in use: Zero 21, background 31, Biso of
// Fe1 41, scale 51: the largest parameter number is 5.
const std::string Iron = R"(Whole-file test
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   4   0   0   1   0   0   0   0   0   0   0
! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1
 1.540560 1.544390  0.50000   40.000  8.0000  0.8000  0.0000   50.00    0.0000  0.0000
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
 10  0.10  1.00  1.00  1.00  1.00     10.0000   0.020000   120.0000   0.000   0.000
!
   3    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.00000  21.0  0.00000  0.0  0.00000  0.0 1.540560  0.00   0
!   Background coefficients/codes  for Pattern#  1
  10.0 0.0 0.0 0.0 0.0 0.0
  31.0 0.0 0.0 0.0 0.0 0.0
!-------------------------------------------------------------------------------
Iron
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   2   0   0 0.0 0.0 1.0   0   0   0   0   0        0.00   0   5   0
!
I m -3 m                 <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Fe1    FE     0.00000  0.00000  0.00000  0.50000  0.02083   0   0   0    0
                 1.00     1.00     1.00    41.00     0.00
Fe2    FE     0.25000  0.25000  0.25000  0.50000  0.02083   0   0   0    0
                 1.00     1.00     1.00     0.00     0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  1.0000   0.0000   0.0000   0.0000   0.0000   0.0000       0
    51.00     0.00     0.00     0.00     0.00     0.00
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
   0.010   -0.005   0.010   0.000   0.000   0.000   0.000    0
    0.000    0.000    0.000    0.000    0.000    0.000    0.000
!     a          b         c        alpha      beta       gamma      #Cell Info
   2.866   2.866   2.866  90.000  90.000  90.000
  1.00000    0.00000    0.00000    0.00000    0.00000    0.00000
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000
     0.00     0.00     0.00     0.00     0.00     0.00
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
  15.000 110.000  1
)";

struct Read_Result {
    std::unique_ptr<Engine_Job> job;
    int status = 0;
    std::string message;
};

Read_Result read_file(const std::string& text) {
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", text);
    EXPECT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    Read_Result r{std::make_unique<Engine_Job>(), 0, {}};
    Read_Pcr_File(*r.job);
    const core::Line_Reader_State& st = core::line_reader_state();
    r.status = st.Status;
    for (int m = 0; m < st.Message_Count; ++m) r.message += st.Message_Lines[m] + "|";
    return r;
}

// The text with its only occurrence of a replaced by b.
std::string replaced(std::string text, const std::string& a, const std::string& b) {
    const std::size_t at = text.find(a);
    EXPECT_NE(at, std::string::npos) << a;
    EXPECT_EQ(text.find(a, at + 1), std::string::npos) << a;
    return at == std::string::npos ? text : text.replace(at, a.size(), b);
}

float cell_code(const Engine_Job& job, int slot) { return job.state.r.phase_params[0].get().Par_Code[0][slot - 1]; }
float atom_code(const Engine_Job& job, int atom, int slot) {
    return job.state.r.atoms[atom - 1].Atom_Code[slot - 1];
}

}  // namespace

TEST(Pcr_File, ReadsEveryBlockThenConstrainsTheCodes) {
    const Read_Result r = read_file(Iron);
    ASSERT_EQ(r.status, 0) << r.message;
    const Engine_Job& job = *r.job;
    // The cell line became the reciprocal metric: 1/a^2 = 1/2.866^2.
    EXPECT_NEAR(job.state.r.phase_params[0].get().Par_Value[0][5], 1.0 / (2.866 * 2.866), 1e-6);
    // The fractional code of a got the next parameter number (5 + 1) with
    // multiplier 1, and the cubic class tied b and c to it and fixed the angles.
    EXPECT_FLOAT_EQ(cell_code(job, 6), 61.0f);
    EXPECT_FLOAT_EQ(cell_code(job, 7), 61.0f);
    EXPECT_FLOAT_EQ(cell_code(job, 8), 61.0f);
    for (int slot = 9; slot <= 11; ++slot) EXPECT_FLOAT_EQ(cell_code(job, slot), 0.0f) << slot;
    // Fe1 at the origin (site m-3m) and Fe2 at 1/4 1/4 1/4 (site -3m, 8c
    // of I m -3 m) have no free coordinate: their position codes are 0;
    // Fe1's displacement code is kept.
    for (int atom = 1; atom <= 2; ++atom)
        for (int slot = 1; slot <= 3; ++slot) EXPECT_FLOAT_EQ(atom_code(job, atom, slot), 0.0f) << atom << " " << slot;
    EXPECT_FLOAT_EQ(atom_code(job, 1, 4), 41.0f);
    // The plot request after the phases.
    EXPECT_FLOAT_EQ(job.state.r.run.Plot_Low[0], 15.0f);
    EXPECT_FLOAT_EQ(job.state.r.run.Plot_High[0], 110.0f);
}

TEST(Pcr_File, WithoutAutomaticConstraintsTheCodesStayAsRead) {
    // Aut is the last word of the flag line.
    const std::string text = replaced(Iron, "   0   0   0   1\n!Ipr", "   0   0   0   0\n!Ipr");
    const Read_Result r = read_file(text);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_FLOAT_EQ(cell_code(*r.job, 6), 1.0f);
    // The cell ties of the profile block hold whatever the automatic switch.
    EXPECT_FLOAT_EQ(cell_code(*r.job, 7), 1.0f);
    EXPECT_FLOAT_EQ(atom_code(*r.job, 1, 1), 1.0f);
}

TEST(Pcr_File, AnErrorInAPhaseBlockStopsBeforeTheConstraints) {
    // A letter in Fe2's codes line (physical line 28).
    const std::string text =
        replaced(Iron, "1.00     1.00     1.00     0.00     0.00", "1.00     1.0x     1.00     0.00     0.00");
    const Read_Result r = read_file(text);
    EXPECT_GT(r.status, 0);
    EXPECT_NE(r.message.find("Please check your input file at line:     28"), std::string::npos) << r.message;
    // Nothing was renumbered: Fe1's codes are as read.
    EXPECT_FLOAT_EQ(atom_code(*r.job, 1, 1), 1.0f);
}

// The line ends of the file: CR LF reads as LF does; a file whose line ends
// are carriage returns alone is refused as such (its lines cannot be told
// apart); a file that ends inside a line holding values (no end of line
// after it, as a copy cut short leaves it) is refused naming that line,
// while an unended last comment is read.
TEST(Pcr_File, LineEndsOfTheFile) {
    auto all = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    {
        const Read_Result r = read_file(all(Iron, "\n", "\r\n"));
        ASSERT_EQ(r.status, 0) << r.message;
        EXPECT_FLOAT_EQ(r.job->state.r.run.Plot_High[0], 110.0f);
        EXPECT_FLOAT_EQ(cell_code(*r.job, 8), 61.0f);
    }
    {
        const Read_Result r = read_file(all(Iron, "\n", "\r"));
        EXPECT_EQ(r.status, 100);
        EXPECT_NE(r.message.find("line ends of the control file are carriage returns only (CR)"), std::string::npos)
            << r.message;
        EXPECT_NE(r.message.find("job.pcr"), std::string::npos) << r.message;
    }
    {
        // Cut inside the plot line, the last of the file: its number is one
        // more than the line ends before it.
        std::string cut = Iron.substr(0, Iron.size() - std::string("0  1\n").size());
        const int line = static_cast<int>(std::count(cut.begin(), cut.end(), '\n')) + 1;
        ASSERT_EQ(cut.substr(cut.rfind('\n') + 1), "  15.000 110.00");
        const Read_Result r = read_file(cut);
        EXPECT_EQ(r.status, 100);
        EXPECT_NE(r.message.find("The control file ends inside its line " + std::to_string(line) +
                                 " (no end of line after it)"),
                  std::string::npos)
            << r.message;
        EXPECT_NE(r.message.find("Please check your input file at line: " + core::fmt_int(line, 6)), std::string::npos)
            << r.message;
    }
    {
        const Read_Result r = read_file(Iron + "! the end, without an end of line");
        ASSERT_EQ(r.status, 0) << r.message;
        EXPECT_FLOAT_EQ(r.job->state.r.run.Plot_High[0], 110.0f);
    }
}

// Every whole number of small control files replaced, one at a time, by the
// largest and the smallest 32-bit values and by the negative of the largest:
// the reader refuses the file naming a line, or reads it, and then the
// writer builds the rewritten file from what was read. Nothing crashes (the
// tests run under the address and undefined-behaviour sanitizers), and no
// count is taken as its magnitude or its successor before its bound holds:
// -2147483648 has no 32-bit magnitude, and 2147483647 + 1 none either.
TEST(Pcr_File, ExtremeCountsAreRefusedWithTheirLineOrRead) {
    const fs::path data = fs::path(KESTREL_ENGINE_TEST_DATA);
    struct Job_File {
        fs::path pcr;
        std::vector<std::string> beside;  // files of the job copied with it
        std::vector<std::string> named;   // data files it names, made up
        std::size_t lines = 0;            // the lines whose numbers are replaced (0: all)
    };
    const Job_File jobs[] = {
        {data / ".." / ".." / ".." / "examples" / "kesref" / "pbso4.pcr", {"pbso4.dat"}, {}},
        {data / "refine" / "catio3_sx.pcr", {"catio3_sx.int"}, {}},
        {data / "refine" / "anneal_ring_points.pcr", {"anneal_ring_points.int", "anneal_ring_points.spr"}, {}},
        // The layout of several patterns: its global lines (the NPATT and
        // W_PAT lines, the global line, the pattern's own lines, the flags).
        {data / "pcr_generated" / "gen05.pcr", {}, {"gen5_1.dat"}, 16},
    };
    const char* const extremes[] = {"2147483647", "-2147483647", "-2147483648"};
    auto is_integer = [](const std::string& w) {
        std::size_t i = w[0] == '-' || w[0] == '+' ? 1 : 0;
        return i < w.size() && w.find_first_not_of("0123456789", i) == std::string::npos;
    };
    int refused = 0, read = 0;
    for (const Job_File& j : jobs) {
        std::ifstream in(j.pcr, std::ios::binary);
        ASSERT_TRUE(in) << j.pcr;
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        const std::size_t last = j.lines == 0 ? lines.size() : std::min(j.lines, lines.size());
        for (std::size_t n = 1; n < last; ++n) {  // the title is text
            if (lines[n].empty() || lines[n][0] == '!') continue;
            for (std::size_t at = lines[n].find_first_not_of(' '); at != std::string::npos;) {
                std::size_t end = lines[n].find(' ', at);
                if (end == std::string::npos) end = lines[n].size();
                const std::string word = lines[n].substr(at, end - at);
                if (is_integer(word))
                    for (const char* value : extremes) {
                        std::string text;
                        for (std::size_t m = 0; m < lines.size(); ++m)
                            text += (m == n ? lines[m].substr(0, at) + value + lines[m].substr(end) : lines[m]) + "\n";
                        const std::string what = j.pcr.filename().string() + " line " + std::to_string(n + 1) +
                                                 " word " + std::to_string(at + 1) + " = " + value;
                        Scratch_Dir dir;
                        Message_Capture capture;
                        for (const std::string& b : j.beside) fs::copy_file(j.pcr.parent_path() / b, dir.path() / b);
                        for (const std::string& b : j.named) dir.write(b, "x\n");
                        const std::string stem = j.pcr.stem().string();
                        engine_session().files.Control_Code = stem;
                        engine_session().files.Data_Codes[0] = stem;
                        dir.write(stem + ".pcr", text);
                        // Small tables: the reader allocates them for every file.
                        dir.write("kestrel.dim", "MaxPOINT = 5000 !\nMaxREFLX = 2000 !\nMaxPARAM = 500 !\n"
                                                 "MaxOVERL = 200 !\n");
                        ASSERT_EQ(core::unit_open(Pcr_Unit, stem + ".pcr", core::Open_Status::Old,
                                                  core::Open_Action::Read),
                                  0);
                        auto job = std::make_unique<Engine_Job>();
                        Read_Pcr_File(*job);
                        const core::Line_Reader_State& st = core::line_reader_state();
                        std::string message;
                        for (int m = 0; m < st.Message_Count; ++m) message += st.Message_Lines[m] + "|";
                        if (st.Status != 0) {
                            ++refused;
                            EXPECT_TRUE(std::regex_search(message, std::regex("line:? +[0-9]+")))
                                << what << ": " << message;
                        } else {
                            ++read;
                            (void)Pcr_File_Lines(*job);
                            // The listing of the scattering entries walks the
                            // pattern's table by its count.
                            Write_Scattering_Entries(*job);
                            // The counts the reader took hold their bounds.
                            for (const Pattern_Control& p : job->state.r.pattern)
                                EXPECT_LE(std::abs(static_cast<long long>(p.Nsc)), N_SPE) << what;
                        }
                    }
                at = lines[n].find_first_not_of(' ', end);
            }
        }
    }
    // Both outcomes occur: counts refused, and values (codes, flags read
    // as switches) that the files read.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}
