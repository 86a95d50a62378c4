// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing conditions: the SIM_ANN reader (keywords from column 1 in
// any case, THRESHO from column 10, the comment of COSTNAM, INITCON, the
// scan ended by a failed TEMPARM or ALGOR_T, the three messages), the
// printout as golden text, and the run checks with their fallbacks and
// refusals.
#include "anneal_fixture.hpp"

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"

namespace kestrel::coolsearch {
namespace {

using Conditions = testing::Anneal_Test;

const std::string No_Conditions = " => No Simulated Annealing conditions in input file ";
const std::string Bad_Temparm =
    " => Unable to set Simulated Annealing conditions (Error in line: TemParM T_ini anneal num_temps num_therm)";
const std::string Bad_Algor =
    " => Unable to set Simulated Annealing conditions (Error in line: Algor_T  nalgor  num_conf  nm_cycl   "
    "num_therm)";

// A job file held as the program holds it: 256-character lines.
core::File_Line_List job(std::initializer_list<std::string> lines) {
    core::File_Line_List list;
    for (const std::string& l : lines) list.Lines.push_back(core::fixed(l, core::file_line_length));
    list.Line_Count = static_cast<int>(list.Lines.size());
    return list;
}

std::string name60(const std::string& s) { return core::fixed(s, Anneal_Cost_Name_Length); }

std::vector<std::string> golden(const std::string& file) {
    std::ifstream in(std::string(COOLSEARCH_TEST_DATA) + "/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST_F(Conditions, ReaderTable) {
    const std::string T = "TEMPARM 3.0 0.85 40";
    const std::string A = "ALGOR_T 1 1 100 10 0.5";
    struct Case {
        const char* what;
        core::File_Line_List lines;
        std::string message;  // empty: conditions complete
        Anneal_Setup want;
        bool fields = true;  // compare the fields
    };
    Anneal_Setup base;  // the presets with T and A read
    base.T_ini = 3.0f;
    base.anneal = 0.85f;
    base.num_temps = 40;
    base.nalgor = 1;
    base.num_conf = 1;
    base.nm_cycl = 100;
    base.num_therm = 10;
    base.accept = 0.5f;
    auto with = [&](auto change) {
        Anneal_Setup s = base;
        change(s);
        return s;
    };
    const Anneal_Setup presets;
    const std::vector<Case> cases = {
        {"plain block", job({"TITLE x", "SIM_ANN", T, A}), "", base},
        {"ALGOR_T before TEMPARM", job({"SIM_ANN", A, T}), "", base},
        {"keywords in lower case", job({"SIM_ANN", "temparm 3.0 0.85 40", "Algor_T 1,1,100,10,0.5"}), "", base},
        {"lines before SIM_ANN are not read", job({"TEMPARM 9 0.5 2", "SIM_ANN", "ALGOR_T 1 1 100 10 0.5", T}), "",
         base},
        {"the block has no end: later lines count", job({"SIM_ANN", T, "END", "other block", A}), "", base},
        {"a later keyword overrides", job({"SIM_ANN", "TEMPARM 1 0.5 2", A, T}), "", base},
        {"lower-case SIM_ANN", job({"sim_ann", T, A}), No_Conditions, presets},
        {"indented SIM_ANN", job({" SIM_ANN", T, A}), No_Conditions, presets},
        {"empty file", job({}), No_Conditions, presets},
        {"indented TEMPARM is not a keyword", job({"SIM_ANN", " TEMPARM 3.0 0.85 40", A}), Bad_Temparm,
         with([](Anneal_Setup& s) {
             s.T_ini = 5.0f;
             s.anneal = 0.9f;
             s.num_temps = 1;
         })},
        {"TEMPARM with two values", job({"SIM_ANN", "TEMPARM 3.0 0.85", A}), Bad_Temparm,
         with([&](Anneal_Setup& s) {  // the values before the end are kept; the scan stops before A
             s = presets;
             s.T_ini = 3.0f;
             s.anneal = 0.85f;
         })},
        {"TEMPARM read, no ALGOR_T", job({"SIM_ANN", T}), Bad_Algor,
         with([&](Anneal_Setup& s) {
             s = presets;
             s.T_ini = 3.0f;
             s.anneal = 0.85f;
             s.num_temps = 40;
         })},
        {"ALGOR_T with four values", job({"SIM_ANN", T, "ALGOR_T 1 1 100 10"}), Bad_Algor,
         with([](Anneal_Setup& s) { s.accept = 0.01f; })},
        {"a failed TEMPARM ends the scan before a good one", job({"SIM_ANN", A, "TEMPARM x", T}), Bad_Temparm,
         with([](Anneal_Setup& s) {
             s.T_ini = 5.0f;
             s.anneal = 0.9f;
             s.num_temps = 1;
         })},
        // A NaN or infinite value is refused like an unreadable one (the
        // fields it reached are not compared).
        {"a non-finite temperature is unreadable", job({"SIM_ANN", "TEMPARM NaN 0.85 40", A}), Bad_Temparm,
         presets, false},
        {"an infinite tolerance is unreadable", job({"SIM_ANN", T, "ALGOR_T 1 1 100 10 Inf"}), Bad_Algor, presets,
         false},
        // A TEMPARM or ALGOR_T that does not read after both lines were
        // read ends the scan too, and the conditions are not complete: the
        // run would otherwise anneal with the values that read reached
        // (the cooling factor 2 here) and without the lines after it.
        {"bad TEMPARM after completion", job({"SIM_ANN", T, A, "SEEDVAL 5", "TEMPARM 1 2", "SEEDVAL 9",
                                              "INITCON given"}),
         Bad_Temparm, with([](Anneal_Setup& s) {
             s.seed = 5;
             s.T_ini = 1.0f;  // the failed read stored its first two values
             s.anneal = 2.0f;
         })},
        {"bad ALGOR_T after completion", job({"SIM_ANN", T, A, "ALGOR_T 2 1 50", "SEEDVAL 9"}), Bad_Algor,
         with([](Anneal_Setup& s) {
             s.nalgor = 2;
             s.nm_cycl = 50;
         })},
        // THRESHO: columns 8 and 9 skipped.
        {"THRESHO value from column 9", job({"SIM_ANN", "THRESHO 2.5", T, A}), "",
         with([](Anneal_Setup& s) { s.threshold = 0.5f; })},
        {"THRESHO value from column 10", job({"SIM_ANN", "THRESHO  2.5", T, A}), "",
         with([](Anneal_Setup& s) { s.threshold = 2.5f; })},
        {"THRESHO value from column 12", job({"SIM_ANN", "THRESHO    1.5e1", T, A}), "",
         with([](Anneal_Setup& s) { s.threshold = 15.0f; })},
        {"THRESHO unreadable", job({"SIM_ANN", "THRESHO 1.5", "THRESHO   abc", T, A}), "",
         with([](Anneal_Setup& s) { s.threshold = 25.0f; })},
        {"SEEDVAL", job({"SIM_ANN", T, "seedval 1234", A}), "", with([](Anneal_Setup& s) { s.seed = 1234; })},
        {"SEEDVAL unreadable", job({"SIM_ANN", "SEEDVAL 77", T, "SEEDVAL seven", A}), "",
         with([](Anneal_Setup& s) { s.seed = 0; })},
        // COSTNAM: the line's own case, up to the "!" in the first 80 columns.
        {"COSTNAM with a comment", job({"SIM_ANN", "COSTNAM   Mixed Case Cost  ! a comment", T, A}), "",
         with([](Anneal_Setup& s) { s.cost_name = name60("Mixed Case Cost"); })},
        {"COSTNAM glued to its name", job({"SIM_ANN", "costnamRwp", T, A}), "",
         with([](Anneal_Setup& s) { s.cost_name = name60("Rwp"); })},
        {"COSTNAM blank", job({"SIM_ANN", "COSTNAM", T, A}), "",
         with([](Anneal_Setup& s) { s.cost_name = name60(""); })},
        {"COSTNAM with only a comment", job({"SIM_ANN", "COSTNAM!none", T, A}), "",
         with([](Anneal_Setup& s) { s.cost_name = name60(""); })},
        // A "!" beyond column 80 (82 here) is not seen: the name runs to the
        // last non-blank of the line, column 84.
        {"COSTNAM with a late !", job({"SIM_ANN", "COSTNAM" + std::string(70, ' ') + "Far ! x", T, A}), "",
         with([](Anneal_Setup& s) { s.cost_name = name60("Far ! x"); })},
        {"COSTNAM longer than 60", job({"SIM_ANN", "COSTNAM " + std::string(59, 'a') + "bcd", T, A}), "",
         with([](Anneal_Setup& s) { s.cost_name = std::string(59, 'a') + "b"; })},
        // INITCON: RAN in any case keeps the random start.
        {"INITCON ran", job({"SIM_ANN", "INITCON ran", T, A}), "", base},
        {"INITCON Random", job({"SIM_ANN", "INITCON    Random", T, A}), "", base},
        {"INITCON given", job({"SIM_ANN", "INITCON given", T, A}), "",
         with([](Anneal_Setup& s) { s.init_config = 1; })},
        {"INITCON alone", job({"SIM_ANN", "INITCON", T, A}), "", with([](Anneal_Setup& s) { s.init_config = 1; })},
        {"INITCON RA", job({"SIM_ANN", "INITCON RA", T, A}), "", with([](Anneal_Setup& s) { s.init_config = 1; })},
        {"INITCON given, then RAN", job({"SIM_ANN", "INITCON file", "INITCON RANDOM", T, A}), "",
         with([](Anneal_Setup& s) { s.init_config = 1; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Anneal_Setup got;
        got.seed = 999;  // every field is preset again
        Read_SimAnn_Conditions(c.lines, got);
        EXPECT_EQ(Anneal_Error_Flag(), !c.message.empty());
        EXPECT_EQ(Anneal_Error_Message(), c.message);
        if (!c.fields) continue;
        EXPECT_FLOAT_EQ(got.T_ini, c.want.T_ini);
        EXPECT_FLOAT_EQ(got.anneal, c.want.anneal);
        EXPECT_FLOAT_EQ(got.accept, c.want.accept);
        EXPECT_FLOAT_EQ(got.threshold, c.want.threshold);
        EXPECT_EQ(got.init_config, c.want.init_config);
        EXPECT_EQ(got.nalgor, c.want.nalgor);
        EXPECT_EQ(got.nm_cycl, c.want.nm_cycl);
        EXPECT_EQ(got.num_temps, c.want.num_temps);
        EXPECT_EQ(got.num_therm, c.want.num_therm);
        EXPECT_EQ(got.num_conf, c.want.num_conf);
        EXPECT_EQ(got.cost_name, c.want.cost_name);
        EXPECT_EQ(got.seed, c.want.seed);
    }
}

// What the reader passes over or stops at is named with its line on the
// screen: a THRESHO value that does not read (the fallback 25 then decides
// which configurations are finished locally), a TEMPARM or ALGOR_T line
// that does not read.
TEST_F(Conditions, ReaderNamesTheLinesItCannotRead) {
    const struct {
        core::File_Line_List lines;
        std::string screen;
    } cases[] = {
        {job({"SIM_ANN", "THRESHO   abc", "TEMPARM 3.0 0.85 40", "ALGOR_T 1 1 100 10 0.5"}),
         "  => Warning: the THRESHO value at line 2 does not read from column 10: the threshold is 25.0\n"},
        {job({"TITLE x", "SIM_ANN", "TEMPARM 3.0 0.85 40", "ALGOR_T 1 1 100 10 0.5", "ALGOR_T 1 1 x"}),
         "  => The line 5 of the job does not read: ALGOR_T 1 1 x\n"},
        {job({"SIM_ANN", "THRESHO  2.5", "TEMPARM 3.0 0.85 40", "ALGOR_T 1 1 100 10 0.5"}), ""},
    };
    for (const auto& c : cases) {
        Anneal_Setup s;
        ::testing::internal::CaptureStdout();
        Read_SimAnn_Conditions(c.lines, s);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.screen);
    }
}

TEST_F(Conditions, ReaderClearsAnEarlierErrorAndKeepsPresets) {
    anneal_module().error.set(" stale");
    Anneal_Setup s;
    Read_SimAnn_Conditions(job({"SIM_ANN", "TEMPARM 3.0 0.85 40", "ALGOR_T 1 1 100 10 0.5"}), s);
    EXPECT_FALSE(Anneal_Error_Flag());
    EXPECT_EQ(Anneal_Error_Message(), "");
    // The presets: 0.01, 0, 0, 1 configuration, the name with its leading blank.
    EXPECT_EQ(s.cost_name, name60(" Unnamed Cost Function"));
    EXPECT_EQ(s.seed, 0);
    EXPECT_FLOAT_EQ(s.threshold, 0.0f);
}

// The printouts, written by hand from the labels and edit descriptors:
// F8.3 of 3.0 is "   3.000", I4 of 40 "  40", I8 of 12 "      12", I4 of
// 12345 (too wide) "****".
TEST_F(Conditions, PrintoutsAsGoldenText) {
    open_listing();
    Anneal_Setup a;
    Read_SimAnn_Conditions(job({"SIM_ANN", "TEMPARM 3.0 0.85 40", "ALGOR_T 1 1 100 10 0.5"}), a);
    Print_SimAnn_Conditions(Listing, a);
    Anneal_Setup b;
    Read_SimAnn_Conditions(job({"SIM_ANN", "COSTNAM Rastrigin 2-D ! test", "THRESHO  1.25", "TEMPARM 12.5 0.95 12345",
                                "ALGOR_T 2 12 50 5 0.1", "SEEDVAL 4711", "INITCON given"}),
                           b);
    ASSERT_FALSE(Anneal_Error_Flag());
    Print_SimAnn_Conditions(Listing, b);
    EXPECT_EQ(listing_lines(), golden("conditions_printout.txt"));
}

TEST_F(Conditions, OtherLabelsOfThePrintout) {
    open_listing();
    Anneal_Setup s;
    s.nalgor = 0;
    s.num_conf = 0;  // 0 or fewer: the single-configuration line
    s.seed = -3;
    Print_SimAnn_Conditions(Listing, s);
    const auto lines = listing_lines();
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[9], " => Corana's variable step algorithm");
    EXPECT_EQ(lines[12], " => Conventional SAnn single configuration");
    EXPECT_EQ(lines[13], " =>     Initial Seed selected by user:       -3");
}

// A state of n parameters with bounds 0..1 and blank names.
Anneal_State state_of(int n) {
    Anneal_State s;
    s.npar = n;
    for (int i = 0; i < n; ++i) {
        s.code[static_cast<std::size_t>(i)] = 1;
        s.high[static_cast<std::size_t>(i)] = 1.0f;
    }
    return s;
}

Anneal_Setup runnable() {
    Anneal_Setup s;
    s.nm_cycl = 10;
    s.num_therm = 2;
    return s;
}

TEST_F(Conditions, RunCheckRefusals) {
    const std::string zero = " Zero parameters for the vector state: PROVIDE a number > 0 for variable: NPAR";
    const std::string cycles =
        " Too small value for the number of MCcycles/Temp : PROVIDE a number > 1 for variable: NM_CYCL";
    const std::string therm =
        " Too many thermalization cycles for the MCcycles/Temp : PROVIDE a number < NM_CYCL for variable: NUM_THERM";
    struct Case {
        const char* what;
        int npar, nm_cycl, num_therm;
        std::string message;
    };
    const Case cases[] = {
        {"no parameters", 0, 10, 2, zero},
        {"no parameters and one cycle: the first message", 0, 1, 0, zero},
        {"one cycle", 3, 1, 0, cycles},
        {"no cycles", 3, 0, 0, cycles},
        {"as many thermalisation cycles as cycles", 3, 10, 10, therm},
        {"more thermalisation cycles than cycles", 3, 10, 11, therm},
        {"one counted cycle", 3, 10, 9, ""},
        {"two cycles, none for thermalisation", 1, 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool multi : {false, true}) {
            anneal_module().error.clear();
            Anneal_Setup s = runnable();
            s.nm_cycl = c.nm_cycl;
            s.num_therm = c.num_therm;
            s.T_ini = -1.0f;
            if (multi) {
                Anneal_MultiState m;
                m.npar = c.npar;
                m.nconf = 2;
                Check_SimAnn_MultiRun(s, m);
            } else {
                Anneal_State st = state_of(c.npar);
                Check_SimAnn_Run(s, st);
            }
            EXPECT_EQ(Anneal_Error_Flag(), !c.message.empty()) << multi;
            EXPECT_EQ(Anneal_Error_Message(), c.message) << multi;
            // A refused run changes nothing; an accepted one completes the record.
            EXPECT_FLOAT_EQ(s.T_ini, c.message.empty() ? 5.0f : -1.0f) << multi;
        }
    }
}

TEST_F(Conditions, MultiRunCheckRefusesMoreThanThirtyConfigurations) {
    for (int nconf : {30, 31, 100}) {
        anneal_module().error.clear();
        Anneal_Setup s = runnable();
        Anneal_MultiState m;
        m.npar = 2;
        m.nconf = nconf;
        Check_SimAnn_MultiRun(s, m);
        if (nconf == 30) {
            EXPECT_FALSE(Anneal_Error_Flag());
        } else {
            EXPECT_TRUE(Anneal_Error_Flag());
            // The limit as I4: two blanks and 30.
            EXPECT_EQ(Anneal_Error_Message(),
                      " => Too many configurations! Simulated Anneling module limited to   30 configurations");
        }
    }
}

TEST_F(Conditions, RunCheckFallbacks) {
    struct Case {
        const char* what;
        Anneal_Setup in, want;
    };
    auto make = [](auto change) {
        Anneal_Setup s = runnable();
        change(s);
        return s;
    };
    const Case cases[] = {
        {"num_temps 0", make([](Anneal_Setup& s) { s.num_temps = 0; }),
         make([](Anneal_Setup& s) { s.num_temps = 1; })},
        {"num_temps -5", make([](Anneal_Setup& s) { s.num_temps = -5; }),
         make([](Anneal_Setup& s) { s.num_temps = 1; })},
        {"negative counts", make([](Anneal_Setup& s) {
             s.num_therm = -3;
             s.init_config = -1;
             s.nalgor = -2;
         }),
         make([](Anneal_Setup& s) {
             s.num_therm = 0;
             s.init_config = 0;
             s.nalgor = 0;
         })},
        {"anneal at 0.001", make([](Anneal_Setup& s) { s.anneal = 0.001f; }),
         make([](Anneal_Setup& s) { s.anneal = 0.9f; })},
        {"anneal above 0.001 kept", make([](Anneal_Setup& s) { s.anneal = 0.002f; }),
         make([](Anneal_Setup& s) { s.anneal = 0.002f; })},
        {"anneal above 1 kept", make([](Anneal_Setup& s) { s.anneal = 1.5f; }),
         make([](Anneal_Setup& s) { s.anneal = 1.5f; })},
        {"T_ini 0", make([](Anneal_Setup& s) { s.T_ini = 0.0f; }), make([](Anneal_Setup& s) { s.T_ini = 5.0f; })},
        {"accept -1", make([](Anneal_Setup& s) { s.accept = -1.0f; }),
         make([](Anneal_Setup& s) { s.accept = 0.01f; })},
        {"blank name", make([](Anneal_Setup& s) { s.cost_name = name60(""); }),
         make([](Anneal_Setup& s) { s.cost_name = name60("Unnamed Cost_function"); })},
        {"a name and odd values kept", make([](Anneal_Setup& s) {
             s.cost_name = name60("R");
             s.init_config = 7;
             s.nalgor = 5;
             s.threshold = -2.0f;
         }),
         make([](Anneal_Setup& s) {
             s.cost_name = name60("R");
             s.init_config = 7;
             s.nalgor = 5;
             s.threshold = -2.0f;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool multi : {false, true}) {
            Anneal_Setup s = c.in;
            if (multi) {
                Anneal_MultiState m;
                m.npar = 1;
                m.nconf = 1;
                Check_SimAnn_MultiRun(s, m);
            } else {
                Anneal_State st = state_of(1);
                Check_SimAnn_Run(s, st);
            }
            ASSERT_FALSE(Anneal_Error_Flag());
            EXPECT_FLOAT_EQ(s.T_ini, c.want.T_ini);
            EXPECT_FLOAT_EQ(s.anneal, c.want.anneal);
            EXPECT_FLOAT_EQ(s.accept, c.want.accept);
            EXPECT_FLOAT_EQ(s.threshold, c.want.threshold);
            EXPECT_EQ(s.init_config, c.want.init_config);
            EXPECT_EQ(s.nalgor, c.want.nalgor);
            EXPECT_EQ(s.nm_cycl, c.want.nm_cycl);
            EXPECT_EQ(s.num_temps, c.want.num_temps);
            EXPECT_EQ(s.num_therm, c.want.num_therm);
            EXPECT_EQ(s.cost_name, c.want.cost_name);
        }
    }
}

TEST_F(Conditions, RunCheckNamesAndFixesParameters) {
    Anneal_State st = state_of(12);
    st.par_name[1] = core::fixed("         x_Ti", Anneal_Name_Length);
    st.low[3] = st.high[3] = 0.25f;  // zero width: never moved
    st.low[4] = 0.25f;
    st.high[4] = 0.250001f;  // narrow but not zero: moved
    st.code[5] = 2;
    Anneal_Setup s = runnable();
    anneal_module().error.set(" an old message");
    Check_SimAnn_Run(s, st);
    // The flag is cleared, the message left as it was.
    EXPECT_FALSE(Anneal_Error_Flag());
    EXPECT_EQ(Anneal_Error_Message(), " an old message");
    // Blank names: "Par_" and the number, right-adjusted in 15 characters.
    EXPECT_EQ(st.par_name[0], "          Par_1");
    EXPECT_EQ(st.par_name[1], "         x_Ti  ");  // given names are kept as they are
    EXPECT_EQ(st.par_name[11], "         Par_12");
    const std::array<int, 12> codes = {1, 1, 1, 0, 1, 2, 1, 1, 1, 1, 1, 1};
    for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(st.code[i], codes[i]) << i;
    EXPECT_EQ(st.par_name[12], std::string(15, ' '));  // beyond npar: untouched

    Anneal_MultiState m;
    m.npar = 100;  // a record filled by hand past its capacity
    m.nconf = 1;
    Check_SimAnn_MultiRun(s, m);
    EXPECT_TRUE(Anneal_Error_Flag());
    EXPECT_EQ(Anneal_Error_Message(), " => Too many parameters! Simulated Anneling module limited to   80 parameters");
}

}  // namespace
}  // namespace kestrel::coolsearch
