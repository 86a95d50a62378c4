// SPDX-License-Identifier: GPL-3.0-or-later
// The EXPERIMENTAL section of a refinement file: a whole file read through
// the driver (values, slots of the global table, numbering, the fit's
// parameters), the sections accepted and refused with their messages, the
// capacities, the file names as written, the excluded regions and the
// Chebyshev lines; and the background patterns' files with their reflection
// files, whole, short or missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "refinable.hpp"
#include "scratch_name.hpp"
#include "section_readers.hpp"

namespace kestrel::stackfit {
namespace {

namespace fs = std::filesystem;

const std::string data_dir = STACKFIT_TEST_DATA;

std::string fixture(const std::string& name) { return data_dir + "/" + name; }

std::string padded(std::string s, std::size_t n) {
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

class Experimental_Tests : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset_Stack_Model();
        Reset_Input_State();
        console.clear();
        stack_model().console_capture = &console;
    }
    void TearDown() override {
        stack_model().console_capture = nullptr;
        std::error_code ignored;
        if (!scratch.empty()) fs::remove_all(scratch, ignored);
    }

    std::string write_file(const std::string& name, const std::string& bytes) {
        if (scratch.empty()) {
            scratch = fs::path(::testing::TempDir()) / testing::scratch_name("stackfit_experimental_");
            fs::create_directories(scratch);
        }
        const fs::path path = scratch / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    bool read_file(const std::string& path) {
        bool ok = true;
        Read_Input_File(path, ok);
        return ok;
    }

    // The refinement fixture up to its EXPERIMENTAL section, followed by
    // the given section lines.
    bool read_section(const std::vector<std::string>& section) {
        std::ifstream in(fixture("experimental_refinement.skf"));
        std::string bytes;
        for (std::string line; std::getline(in, line) && line != "EXPERIMENTAL";) bytes += line + "\n";
        bytes += "EXPERIMENTAL\n";
        for (const std::string& line : section) bytes += line + "\n";
        return read_file(write_file("section.skf", bytes));
    }

    std::vector<std::string> console;
    fs::path scratch;
};

// ---- A whole refinement file ------------------------------------------------

// experimental_refinement.skf by hand: FILE (indented, mixed case, a path)
// scale 0.0125 code 31; regions 5-10 and 80.5-90; FFORMAT free; BGRCHEB 4
// with coefficients 120, -3.5, 0.25, 0 and codes 41 0 51 0; BGRNUM 3 but
// two BGRPATT lines, the first with an hkl file and code 61, the second
// quoted, code 0, without one. Slots: 1 scale, 18-21 coefficients, 22-23
// the patterns' scales; global_count = 17 + 4 + 2 = 23.
// Parameters: 11 on cell a and b (1), 21 / -21 on the two shifted
// transitions (2), 31 the scale (3), 41 and 51 coefficients 1 and 3 (4, 5),
// 61 the first pattern's scale (6): 6 parameters, 8 items.
TEST_F(Experimental_Tests, RefinementFileReadsWhole) {
    ASSERT_TRUE(read_file(fixture("experimental_refinement.skf"))) << input_reader().read_error_message;
    const Stack_Input& in = stack_input();
    const Refinement_Tables& t = refinement_tables();
    const Experimental_Settings& e = run_settings().experimental;
    EXPECT_EQ(e.pattern_file, "Obs/Cobalt_Faults.XY");
    EXPECT_EQ(in.Scale_Factor, 0.0125f);
    EXPECT_EQ(e.pattern_format, padded("FREE", 20));
    ASSERT_EQ(e.excluded_regions.size(), 2u);
    EXPECT_EQ(e.excluded_regions[0], (std::array<float, 2>{5.0f, 10.0f}));
    EXPECT_EQ(e.excluded_regions[1], (std::array<float, 2>{80.5f, 90.0f}));
    EXPECT_FALSE(e.exp_streak);
    EXPECT_FALSE(in.bgr_inter);
    EXPECT_TRUE(in.bgr_cheb);
    EXPECT_TRUE(in.bgr_patterns);
    EXPECT_EQ(in.n_cheb, 4);
    EXPECT_EQ(in.n_bgr_patterns, 2);
    EXPECT_EQ(in.cheb_coeff[0], 120.0f);
    EXPECT_EQ(in.cheb_coeff[1], -3.5f);
    EXPECT_EQ(in.cheb_coeff[2], 0.25f);
    EXPECT_EQ(in.bgr_file[0], "Amorphous_Hump.dat");
    EXPECT_EQ(in.bgr_hkl_file[0], "Amorphous_Hump.hkl");
    EXPECT_EQ(in.bgr_file[1], "second pattern.dat");
    EXPECT_EQ(in.bgr_hkl_file[1], "");
    EXPECT_EQ(in.bgr_scale[0], 2.5f);
    EXPECT_EQ(in.bgr_scale[1], 0.5f);

    EXPECT_EQ(t.global_count, 23);
    EXPECT_EQ(t.global_value[0], 0.0125f);
    const float coefficients[4] = {120.0f, -3.5f, 0.25f, 0.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.global_value[17 + i], coefficients[i]) << "slot " << 18 + i;
    EXPECT_EQ(t.global_value[21], 2.5f);
    EXPECT_EQ(t.global_value[22], 0.5f);
    // Numbered: slot -> parameter (0 = fixed).
    const std::pair<int, int> numbers[] = {{1, 3}, {11, 1}, {12, 1}, {18, 4}, {19, 0},
                                           {20, 5}, {21, 0}, {22, 6}, {23, 0}};
    for (const auto& [slot, param] : numbers) EXPECT_EQ(t.global_param[slot - 1], param) << "slot " << slot;

    EXPECT_EQ(console, (std::vector<std::string>{
                           " => Reading background pattern #  1",
                           " => The background pattern and hkl files have been successfully read: "
                           "Amorphous_Hump.dat Amorphous_Hump.hkl",
                           " => Reading background pattern #  2",
                           " => No hkl file was found for background pattern #  2",
                           " => The background pattern file has been successfully read: second pattern.dat",
                       }));

    // The fit's parameters: values from the start values, every parameter
    // free, named after the last item that follows it.
    ASSERT_EQ(in.n_items, 8);
    const Run_Settings& run = run_settings();
    EXPECT_EQ(run.fit_conditions.free_count, 6);
    const optim::Fit_Parameter_Vector& v = run.fit_parameters;
    EXPECT_EQ(v.count, 6);
    const float values[6] = {2.46f, 0.3f, 0.0125f, 120.0f, 0.25f, 2.5f};
    const char* names[6] = {"cell_b", "alpha0201", "Scale_Factor", "ChebCoeff_01", "ChebCoeff_03", "Bkg_Scale_01"};
    for (int p = 0; p < 6; ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_EQ(v.values[p], values[p]);
        EXPECT_EQ(v.codes[p], 1);
        EXPECT_EQ(v.names[p], padded(names[p], 40));
    }
    EXPECT_EQ(v.codes[6], 0);
}

// A refinement without a refined value warns and reads on; a simulation
// reads no EXPERIMENTAL section at all.
TEST_F(Experimental_Tests, NoRefinedValueWarns) {
    std::ifstream in(fixture("experimental_refinement.skf"));
    std::string bytes;
    for (std::string line; std::getline(in, line);) {
        // Every code line of the head and the section set to zeros.
        if (line == "11 11 0 0" || line == "21 0 0 0" || line == "-21 0 0 0") line = "0 0 0 0";
        if (line.find("31.0") != std::string::npos) line = "File obs.xy 1.0 0";
        if (line == " 41 0 51 0") line = "0 0 0 0";
        if (line.find("Amorphous") != std::string::npos) continue;
        bytes += line + "\n";
    }
    ASSERT_TRUE(read_file(write_file("fixed.skf", bytes))) << input_reader().read_error_message;
    EXPECT_EQ(stack_input().n_items, 0);
    EXPECT_EQ(console.back(), " => WARNING: No parameters are being refined!");
    EXPECT_EQ(run_settings().fit_parameters.count, 0);
    EXPECT_EQ(run_settings().fit_conditions.free_count, 0);

    SetUp();
    std::string simulation;
    std::ifstream sim(fixture("input_simulation.skf"));
    for (std::string line; std::getline(sim, line);) simulation += line + "\n";
    simulation += "EXPERIMENTAL\nFILE\n";  // unreadable, but never read
    ASSERT_TRUE(read_file(write_file("simulation.skf", simulation))) << input_reader().read_error_message;
    EXPECT_EQ(refinement_tables().global_count, 0);
    for (const std::string& line : console) EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
}

// A second reading keeps nothing of the first: no coefficients, patterns,
// regions or streak are left over.
TEST_F(Experimental_Tests, SecondReadingStartsAfresh) {
    ASSERT_TRUE(read_file(fixture("experimental_refinement.skf")));
    ASSERT_TRUE(read_section({"FILE b.xy 2 0", "FFORMAT XYS", "BGRINTER c.bgr"})) << input_reader().read_error_message;
    const Stack_Input& in = stack_input();
    EXPECT_EQ(in.n_cheb, 0);
    EXPECT_EQ(in.n_bgr_patterns, 0);
    EXPECT_FALSE(in.bgr_cheb);
    EXPECT_FALSE(in.bgr_patterns);
    EXPECT_EQ(refinement_tables().global_count, 17);
    EXPECT_TRUE(run_settings().experimental.excluded_regions.empty());
    EXPECT_EQ(run_settings().experimental.pattern_file, "b.xy");
}

// ---- Sections accepted and refused ----------------------------------------

struct Section_Case {
    const char* what;
    std::vector<std::string> lines;
    const char* message;  // nullptr: accepted
};

const char* const Missing =
    "ERROR: file details, file format, background file name or background calculation missing!";

TEST_F(Experimental_Tests, SectionsAcceptedAndRefused) {
    std::vector<std::string> sixteen = {"FILE a.xy 1 0", "FFORMAT FREE", "BGRNUM 16"};
    for (int k = 0; k < 16; ++k) sixteen.push_back("BGRPATT b" + std::to_string(k) + ".dat 1 0");
    const Section_Case cases[] = {
        {"file, format, chebyshev", {"FILE a.xy 1 0", "FFORMAT FREE", "BGRCHEB 1", "5", "0"}, nullptr},
        {"file, format, interpolation", {"FILE a.xy 1 0", "FFORMAT FREE", "BGRINTER b.bgr"}, nullptr},
        {"file, format, streak", {"FILE a.xy 1 0", "FFORMAT FREE", "EXPSTREAK 1 0"}, nullptr},
        {"file, format, patterns", {"FILE a.xy 1 0", "FFORMAT FREE", "BGRNUM 1", "BGRPATT b.dat 1 0"}, nullptr},
        {"file and format alone", {"FILE a.xy 1 0", "FFORMAT FREE"}, Missing},
        {"patterns without BGRNUM", {"FILE a.xy 1 0", "FFORMAT FREE", "BGRPATT b.dat 1 0"}, Missing},
        {"BGRNUM without patterns", {"FILE a.xy 1 0", "FFORMAT FREE", "BGRNUM 2"}, Missing},
        {"no FILE", {"FFORMAT FREE", "BGRINTER b.bgr"}, Missing},
        {"no FFORMAT", {"FILE a.xy 1 0", "BGRINTER b.bgr"}, Missing},
        {"empty section", {}, Missing},
        {"unknown keywords are ignored", {"FILE a.xy 1 0", "FFORMAT FREE", "COLOUR red", "BGRINTER b"}, nullptr},
        {"FILE without its code", {"FILE a.xy 1.0"}, "ERROR reading file instruction"},
        {"FILE with a word for its scale", {"FILE a.xy one 0"}, "ERROR reading file instruction"},
        {"FFORMAT without a word", {"FILE a.xy 1 0", "FFORMAT"}, "ERROR reading file format instruction"},
        {"EXPSTREAK with one index", {"EXPSTREAK 1"}, "ERROR reading streak instruction"},
        {"BGRINTER without a name", {"BGRINTER"}, "ERROR reading background linear interpolation instruction"},
        {"BGRNUM not a number", {"BGRNUM two"}, "ERROR reading number of background patterns "},
        {"EXCLUDED_REGIONS not a number", {"EXCLUDED_REGIONS x"}, "ERROR reading number of excluded region"},
        {"region line unreadable", {"EXCLUDED_REGIONS 2", "1 2", "3"}, "ERROR reading the excluded region number   2"},
        // Region lines are taken as they come: a comment there is no region.
        {"comment as a region line", {"EXCLUDED_REGIONS 1", "! 1 2"}, "ERROR reading the excluded region number   1"},
        {"too many regions",
         {"EXCLUDED_REGIONS 101"},
         "ERROR reading number of excluded region: the number must lie between 0 and 100"},
        {"negative region count",
         {"EXCLUDED_REGIONS -1"},
         "ERROR reading number of excluded region: the number must lie between 0 and 100"},
        {"BGRCHEB count unreadable", {"BGRCHEB x", "1", "0"}, "ERROR reading background Chebychev instruction"},
        {"BGRCHEB too many",
         {"BGRCHEB 25"},
         "ERROR reading background Chebychev instruction: the number of coefficients must lie between 0 and 24"},
        {"BGRCHEB short coefficients", {"BGRCHEB 3", "1 2", "0 0 0"}, "ERROR reading background Chebychev instruction"},
        {"BGRCHEB short codes", {"BGRCHEB 2", "1 2", "0"}, "ERROR reading background Chebychev instruction"},
        {"BGRCHEB codes missing", {"BGRCHEB 2", "1 2"}, "ERROR reading background Chebychev instruction"},
        // Blank lines are not passed over before the coefficients.
        {"BGRCHEB blank line", {"BGRCHEB 1", "", "1", "0"}, "ERROR reading background Chebychev instruction"},
        {"BGRPATT name only", {"BGRPATT b.dat"}, "ERROR reading background pattern instruction"},
        {"sixteen patterns", sixteen, "ERROR reading background pattern instruction: at most 15 background patterns"},
    };
    for (const Section_Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const bool ok = read_section(c.lines);
        if (!c.message) {
            EXPECT_TRUE(ok) << input_reader().read_error_message;
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(input_reader().read_error_message, c.message);
        EXPECT_EQ(console.back(), std::string(" => ") + c.message);
    }
}

// Fifteen patterns fill the table; with 24 coefficients the 56 slots are
// used exactly (17 + 24 + 15).
TEST_F(Experimental_Tests, FullTablesAccepted) {
    std::string values, codes;
    for (int i = 1; i <= 24; ++i) {
        values += std::to_string(i) + " ";
        codes += "0 ";
    }
    std::vector<std::string> lines = {"FILE a.xy 1 0", "FFORMAT FREE", "BGRCHEB 24", values, codes, "BGRNUM 15"};
    for (int k = 1; k <= 15; ++k) lines.push_back("BGRPATT b" + std::to_string(k) + ".dat " + std::to_string(k) + " 0");
    ASSERT_TRUE(read_section(lines)) << input_reader().read_error_message;
    const Refinement_Tables& t = refinement_tables();
    EXPECT_EQ(t.global_count, Global_Slots);
    EXPECT_EQ(t.global_value[17 + 23], 24.0f);  // slot 41: coefficient 24
    EXPECT_EQ(t.global_value[41], 1.0f);        // slot 42: pattern 1
    EXPECT_EQ(t.global_value[55], 15.0f);       // slot 56: pattern 15
    EXPECT_EQ(stack_input().bgr_file[14], "b15.dat");
}

// ---- Slots, names and regions ----------------------------------------------

// The patterns' scales follow the coefficients whichever line came first:
// with BGRCHEB 4 after two BGRPATT lines the slots are still 18-21 for the
// coefficients and 22-23 for the scales, none holding two values.
TEST_F(Experimental_Tests, PatternSlotsFollowTheCoefficients) {
    const std::vector<std::string> before = {"FILE a.xy 1 0", "FFORMAT FREE", "BGRCHEB 4", "1 2 3 4", "0 0 0 0",
                                             "BGRNUM 2", "BGRPATT b.dat 7 0", "BGRPATT c.dat 8 0"};
    const std::vector<std::string> after = {"FILE a.xy 1 0", "FFORMAT FREE", "BGRNUM 2", "BGRPATT b.dat 7 0",
                                            "BGRPATT c.dat 8 0", "BGRCHEB 4", "1 2 3 4", "0 0 0 0"};
    for (const auto& lines : {before, after}) {
        SetUp();
        ASSERT_TRUE(read_section(lines)) << input_reader().read_error_message;
        const Refinement_Tables& t = refinement_tables();
        EXPECT_EQ(t.global_count, 23);
        const float expected[6] = {1, 2, 3, 4, 7, 8};  // slots 18..23
        for (int i = 0; i < 6; ++i) EXPECT_EQ(t.global_value[17 + i], expected[i]) << "slot " << 18 + i;
    }
}

// Names are kept as written and whole: case, paths with "/", quoted names
// with blanks, names beyond 20 characters; BGRINTER's name too.
TEST_F(Experimental_Tests, FileNamesAsWritten) {
    const std::string long_name = "observations/a_rather_long_Name_of_40_characters.xye";
    ASSERT_TRUE(read_section({"      FILE " + long_name + ",0.5,21", "FFORMAT xys", "BGRINTER 'Back Ground.bgr'",
                              "BGRNUM 1", "BGRPATT ../Hump.Dat 1.5 0 'My Hump.hkl'"}))
        << input_reader().read_error_message;
    const Experimental_Settings& e = run_settings().experimental;
    EXPECT_EQ(e.pattern_file, long_name);
    EXPECT_EQ(stack_input().Scale_Factor, 0.5f);
    // Code 21: parameter 2 (shared with the transitions' 21), multiplier 1.
    EXPECT_EQ(refinement_tables().global_param[0], 2);
    EXPECT_EQ(refinement_tables().global_code[0], 1.0f);
    EXPECT_EQ(e.pattern_format, padded("XYS", 20));
    EXPECT_TRUE(stack_input().bgr_inter);
    EXPECT_EQ(e.bgr_inter_file, "Back Ground.bgr");
    EXPECT_EQ(e.bgr_inter_mode, padded("INTERPOLATION", 20));
    EXPECT_EQ(stack_input().bgr_file[0], "../Hump.Dat");
    EXPECT_EQ(stack_input().bgr_hkl_file[0], "My Hump.hkl");
}

// EXPSTREAK: h and k of the streak, the adaptive integrator.
TEST_F(Experimental_Tests, ObservedStreak) {
    ASSERT_TRUE(read_section({"FILE s.dat 1 0", "FFORMAT FREE", "EXPSTREAK 1 -2"}));
    EXPECT_TRUE(run_settings().experimental.exp_streak);
    EXPECT_EQ(stack_model().h_streak, 1);
    EXPECT_EQ(stack_model().k_streak, -2);
    EXPECT_EQ(stack_model().adapt_quad, 1);
}

// Region lines may carry text after their two numbers; the scan goes on
// after the last; a second EXCLUDED_REGIONS replaces the first; a file that
// ends before the announced lines keeps the regions it holds.
TEST_F(Experimental_Tests, ExcludedRegions) {
    ASSERT_TRUE(read_section({"EXCLUDED_REGIONS 1", "  2.5, 3.5 ! the first", "FILE a.xy 1 0", "FFORMAT FREE",
                              "BGRINTER b.bgr", "EXCLUDED_REGIONS 3", "10 20", "30 40"}))
        << input_reader().read_error_message;
    const auto& regions = run_settings().experimental.excluded_regions;
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0], (std::array<float, 2>{10, 20}));
    EXPECT_EQ(regions[1], (std::array<float, 2>{30, 40}));
    // Zero regions: nothing left out.
    SetUp();
    ASSERT_TRUE(read_section({"FILE a.xy 1 0", "EXCLUDED_REGIONS 0", "FFORMAT FREE", "BGRINTER b"}));
    EXPECT_TRUE(run_settings().experimental.excluded_regions.empty());
}

// Comment lines before the coefficients and before the codes are passed
// over; the scan goes on after the codes.
TEST_F(Experimental_Tests, ChebyshevLines) {
    ASSERT_TRUE(read_section({"BGRCHEB 2", "! the values", "   ! more", "3.5 -1", "!codes", "11 0", "FILE a.xy 1 0",
                              "FFORMAT FREE"}))
        << input_reader().read_error_message;
    const Refinement_Tables& t = refinement_tables();
    EXPECT_EQ(stack_input().cheb_coeff[0], 3.5f);
    EXPECT_EQ(stack_input().cheb_coeff[1], -1.0f);
    EXPECT_EQ(t.global_count, 19);
    EXPECT_EQ(t.global_value[17], 3.5f);
    EXPECT_EQ(t.global_param[17], 1);  // code 11
    EXPECT_EQ(t.global_param[18], 0);
}

// Every prefix of the refinement file's EXPERIMENTAL section, and the
// section with any one line left out, reads or fails with the reader's
// message; none crashes or reads outside the stored lines (the sanitizers
// watch). Cutting the file before its last BGRPATT line still reads (the
// first pattern and the Chebyshev background are complete).
TEST_F(Experimental_Tests, DamagedSectionsFailWithAReport) {
    std::vector<std::string> section;
    {
        std::ifstream in(fixture("experimental_refinement.skf"));
        bool inside = false;
        for (std::string line; std::getline(in, line);) {
            if (inside) section.push_back(line);
            inside = inside || line == "EXPERIMENTAL";
        }
    }
    ASSERT_EQ(section.size(), 14u);
    auto check = [&](const std::vector<std::string>& kept, const std::string& what) {
        SCOPED_TRACE(what);
        SetUp();
        const bool ok = read_section(kept);
        if (!ok) {
            EXPECT_TRUE(input_reader().read_error);
            EXPECT_EQ(console.back(), " => " + input_reader().read_error_message);
        }
        return ok;
    };
    std::vector<int> reading;
    for (std::size_t n = 0; n <= section.size(); ++n)
        if (check(std::vector<std::string>(section.begin(), section.begin() + n), "first " + std::to_string(n)))
            reading.push_back(static_cast<int>(n));
    // The Chebyshev codes are line 11: from there FILE, FFORMAT and BGRCHEB
    // are all present.
    EXPECT_EQ(reading, (std::vector<int>{11, 12, 13, 14}));
    for (std::size_t n = 0; n < section.size(); ++n) {
        std::vector<std::string> kept = section;
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(n));
        check(kept, "without line " + std::to_string(n + 1));
    }
}

// ---- Background pattern files ----------------------------------------------

class Background_Pattern_Tests : public Experimental_Tests {
  protected:
    void SetUp() override {
        Experimental_Tests::SetUp();
        run_settings().pattern.npts = 7;
    }
    void patterns(const std::vector<std::pair<std::string, std::string>>& files) {
        Stack_Input& in = stack_input();
        in.n_bgr_patterns = static_cast<int>(files.size());
        for (std::size_t p = 0; p < files.size(); ++p) {
            in.bgr_file[p] = files[p].first;
            in.bgr_hkl_file[p] = files[p].second;
        }
    }
    bool read() {
        bool ok = true;
        Read_Background_Patterns(ok);
        return ok;
    }
};

// experimental_hump.dat: header 5 0.02 90, then 10, 11.5, 12.25, 2*13,
// 14.5, 15 over three lines (7 values). experimental_hump.hkl: three header
// lines, then (1 0 0) at 20.5 and (0 0 2) at 41.25; five lines, so the
// tables hold 5 reflections per pattern. A 3-line file gives 0 reflections,
// a pattern without a file 0 too.
TEST_F(Background_Pattern_Tests, FilesRead) {
    const std::string dat = fixture("experimental_hump.dat");
    patterns({{dat, fixture("experimental_hump.hkl")}, {dat, ""}, {dat, fixture("experimental_three_lines.hkl")}});
    ASSERT_TRUE(read()) << input_reader().read_error_message;
    const Experimental_Settings& e = run_settings().experimental;
    const std::vector<float> values = {10.0f, 11.5f, 12.25f, 13.0f, 13.0f, 14.5f, 15.0f};
    ASSERT_EQ(e.bgr_pattern_data.size(), 3u);
    for (const auto& column : e.bgr_pattern_data) EXPECT_EQ(column, values);
    EXPECT_EQ(e.bgr_refl_count[0], 2);
    EXPECT_EQ(e.bgr_refl_count[1], 0);
    EXPECT_EQ(e.bgr_refl_count[2], 0);
    ASSERT_EQ(e.bgr_refl_hkl.size(), 3u);
    ASSERT_EQ(e.bgr_refl_hkl[0].size(), 5u);
    EXPECT_EQ(e.bgr_refl_hkl[0][0], (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(e.bgr_refl_hkl[0][1], (std::array<int, 3>{0, 0, 2}));
    EXPECT_EQ(e.bgr_refl_pos[0][0], 20.5f);
    EXPECT_EQ(e.bgr_refl_pos[0][1], 41.25f);
    EXPECT_EQ(e.bgr_refl_pos[0][2], 0.0f);
    EXPECT_EQ(e.bgr_refl_hkl[2][0], (std::array<int, 3>{0, 0, 0}));
}

// Without a reflection file the reflection tables are not made.
TEST_F(Background_Pattern_Tests, NoReflectionTablesWithoutFiles) {
    patterns({{fixture("experimental_hump.dat"), ""}});
    ASSERT_TRUE(read()) << input_reader().read_error_message;
    EXPECT_TRUE(run_settings().experimental.bgr_refl_hkl.empty());
    EXPECT_TRUE(run_settings().experimental.bgr_refl_pos.empty());
    EXPECT_EQ(run_settings().experimental.bgr_pattern_data.at(0).size(), 7u);
}

// Missing, short and damaged files: ok false and a message naming the file
// and, where it applies, the line.
TEST_F(Background_Pattern_Tests, BadFilesNamed) {
    const std::string good_dat = fixture("experimental_hump.dat");
    const std::string short_dat = write_file("short.dat", "5 0.02 90\n1 2 3\n4 5 6\n");  // 6 of 7 values
    const std::string bad_dat = write_file("bad.dat", "5 0.02 90\n1 2 3\n4 x 6 7\n");
    const std::string slash_dat = write_file("slash.dat", "5 0.02 90\n1 2 3 /\n4 5 6 7\n");
    const std::string short_hkl = write_file("short.hkl", "h k l\n---\n\n1 0 0 6 1.0 20.5\n0 0 2 2\n");
    const std::string bad_hkl = write_file("bad.hkl", "h k l\n---\n\n1 0 0 6 1.0 20.5\n0 0 2.5 2 1 30\n");
    const std::string header_hkl = write_file("header.hkl", "h k l\n");
    const std::string missing = (scratch / "no such file.dat").string();
    struct Bad_Case {
        std::string dat, hkl, message;
    };
    const Bad_Case cases[] = {
        {missing, "", "ERROR :  The background pattern file " + missing + " cannot be read"},
        {good_dat, missing, "ERROR :  The hkl file " + missing + " of background pattern #  1 cannot be read"},
        {short_dat, "",
         "ERROR :  The background pattern file " + short_dat +
             " ends at line 3: it must hold 3 header values and 7 values, one per observed point"},
        {slash_dat, "",
         "ERROR :  The background pattern file " + slash_dat +
             " ends at line 2: it must hold 3 header values and 7 values, one per observed point"},
        {bad_dat, "", "ERROR :  The background pattern file " + bad_dat + " holds a value that is not a number at line 3"},
        {good_dat, short_hkl,
         "ERROR :  The hkl file " + short_hkl + " ends at line 5 before reflection 2 of 2 is complete"},
        {good_dat, bad_hkl, "ERROR :  The hkl file " + bad_hkl + " holds an unreadable reflection at line 5"},
        {good_dat, header_hkl, "ERROR :  The hkl file " + header_hkl + " ends at line 1 within its 3 header lines"},
    };
    for (const Bad_Case& c : cases) {
        SCOPED_TRACE(c.message);
        SetUp();
        patterns({{c.dat, c.hkl}});
        EXPECT_FALSE(read());
        EXPECT_TRUE(input_reader().read_error);
        EXPECT_EQ(input_reader().read_error_message, c.message);
    }
}

}  // namespace
}  // namespace kestrel::stackfit
