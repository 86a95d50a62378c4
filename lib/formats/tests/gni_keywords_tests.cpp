// SPDX-License-Identifier: GPL-3.0-or-later
// The keywords shared by the suite's gni readers: a keyword of any of them
// in any case begins a line of a gni file; a mistyped one, named by its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/formats/gni_keywords.hpp"

namespace kestrel::formats {
namespace {

// One keyword of each reader, as its own files write it (the search's
// rutile.gni, bodyform's frame.gni, radialsum's and spotscope's jobs, the
// refinement's gni output), and mistyped words.
TEST(GniKeywords, KeywordsOfEveryReaderAndMistypedWords) {
    for (const char* word : {"Title", "CELL", "Cell", "SPGR", "ATOM", "vary", "fix", "EQUAL", "opti", "HKL-OBS",
                             "SIM_ANN", "TEMPARM", "MOLEX", "XYZ_FRAME", "PATTERN_1", "PHASE_2", "PDF_RANGE",
                             "SUPCEL", "HKLFIL", "ELDFIL", "MATOM", "SpGR", "DFIX", "QSC_CMD"})
        EXPECT_TRUE(Is_Gni_Keyword(word)) << word;
    for (const char* word : {"AQOM", "Cwll", "SQMM", "WAVX", "TEMPRAM", "OPIT", "C1"})
        EXPECT_FALSE(Is_Gni_Keyword(word)) << word;
}

// Blank lines, comments and a molecule's atom lines are no mistake; a
// mistyped keyword after the molecule's frame line is.
TEST(GniKeywords, LinesOfNoKeyword) {
    const std::vector<std::string> lines = {
        "Title  a test",                          // 1
        "AQOM Ti1 Ti 0 0 0 0.5",                  // 2
        "",                                       // 3
        "   ! a comment",                         // 4
        "# another",                              // 5
        "MOLE 2 w F",                             // 6
        "C1 C 0.1 0.2 0.3",                       // 7
        "C2 C 0.2 0.2 0.3",                       // 8
        "xyz_frame 0 0 0 1 0 0 0 1 0",            // 9
        "Cwll 5 5 5 90 90 90",                    // 10
        "  vary xyz O1 0 0.5 0.05",               // 11
    };
    EXPECT_EQ(Gni_Lines_Of_No_Keyword(lines), (std::vector<int>{2, 10}));
    EXPECT_EQ(Gni_Line_Passed_Over("x.gni", 2, "  AQOM Ti1   "),
              " => Warning! x.gni: line 2: the line 'AQOM Ti1' begins with no keyword of a gni file: it is passed "
              "over");
}

}  // namespace
}  // namespace kestrel::formats
