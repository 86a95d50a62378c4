// SPDX-License-Identifier: GPL-3.0-or-later
// The closing of the cycle results: the linear-restraints report with its
// equation lines and sums, and the user-weighted chi-square lines of the
// listing, the summary and the screen, byte for byte (layouts worked by hand
// from their edit descriptors).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/message_text.hpp"

using namespace kestrel;
using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

// The expected strings are compared byte for byte, so the spelling and the trailing blank belong
// to the expected output. The file lines and the screen line are both built from this one text.
const std::string chi2_text = " => Global user-weigthed Chi2 (Bragg contrib.): ";

// One job with its listing and summary units open in a scratch directory. A test sets restraints
// and parameter values, runs the report, then reads each unit back through file(). Members are
// destroyed in reverse order, so the directory and the message capture outlive the job.
struct Closing_Job {
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = small_job(1, 10, 5, 12);
    Cycle_Call call;
    Closing_Job() {
        // The arrays must exist before value() writes into VALX and DVX.
        Allocate_Dynamic_Arrays(*job);
        // The name carries no directory, while file() reads it under dir.path(), so both must lead
        // to the same place.
        core::unit_open(Listing_Unit, "c.out", core::Open_Status::Replace, core::Open_Action::Write);
        core::unit_open(Summary_Unit, "c.sum", core::Open_Status::Replace, core::Open_Action::Write);
        Engine_State& st = job->state;
        st.r.run.Refined_Parameter_Count = 12;
        st.r.cycle.Chi2 = 1.5f;
        st.r.cycle.S2 = 600.0f;
        // Both outputs start switched on; a test clears the flag of the one it does not want.
        call.list_out = call.list_sum = true;
    }
    // Vcal holds one value per restraint, in list order. It and the sum are stored as given, not
    // worked out from the terms, so a test must pass numbers that agree with its own expected
    // lines.
    void restraints(std::vector<Linear_Restraint> list, std::vector<float> vcal, float sum) {
        // The count is taken before the move below, which gives the list's contents away.
        job->state.r.run.NLI = static_cast<int>(list.size());
        job->state.kept.restraints = std::move(list);
        job->state.r.cycle.Restraints.Vcal = std::move(vcal);
        job->state.r.cycle.Restraints.Linear_Restraints_Sum = sum;
    }
    // Parameter numbers start at 1, but the two arrays are indexed differently: p = 1 writes VALX
    // element 1 and DVX element 0. A p of 0 has no DVX element.
    void value(int p, float v, float shift) {
        job->arrays.VALX.data[static_cast<std::size_t>(p)] = v;
        job->arrays.DVX.data[static_cast<std::size_t>(p - 1)] = shift;
    }
    // Closing the unit first puts all written output on disk, so this comes after the last write
    // to that unit. An empty file gives an empty list.
    Lines file(int unit, const char* name) {
        core::unit_close(unit);
        std::ifstream in(dir.path() / name);
        Lines out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};

// The sums block for LR = 3, NLI = 2, Chi2 = 1.5, S2 = 600: LR/(NLI Chi2) = 1
// (G12.3 "    1.00    "), LR/S2 = 0.005 (F12.5), LR = 3 and S2 = 600 by G12.3.
const Lines sums_block = {
    "",
    " => Sum Restraints(linear):",
    std::string("         Sum{W(Vobs-Vcal)**2}/") + "  2" + " =" + "    1.00    " + "    " + " LR/S2 =" + "     0.00500",
    "    LR= Chi2*Sum{W(Vobs-Vcal)**2} =    3.00    ",
    "    S2=      Sum{w(yobs-ycal)**2} =    600.    ",
};

TEST(CycleClosing, LinearRestraintsReportListsEachRestraintAndTheSums) {
    Closing_Job f;
    // R1: 1 p1 + 2 p2, the values before the shift 0.3 - 0.1 and 0.5 + 0.25;
    // Vobs 2, Vcal 1.7, sigma 0.5: diff/sigma 0.6. R2: one term 3 p3.
    f.value(1, 0.3f, 0.1f);
    f.value(2, 0.5f, -0.25f);
    f.value(3, 1.0f, 0.0f);
    // The fields are identifier, number of terms, Vobs, sigma, coefficients and parameter numbers.
    // The second identifier has nine characters and is expected cut to eight, "Long_Id9"; its
    // diff/sigma is (-1 - 3) / 2 = -2.
    f.restraints({{"R1", 2, 2.0f, 0.5f, {1.0f, 2.0f}, {1, 2}}, {"Long_Id90", 1, -1.0f, 2.0f, {3.0f}, {3}}},
                 {1.7f, 3.0f}, 3.0f);
    Linear_Restraints_Report(*f.job, f.call);
    Lines want = {
        "",
        "",
        " ==> GENERAL LINEAR RESTRAINTS:   Val-obs  Val-calc   diff/sigm",
        "",
        std::string("    Indentifier: ") + "R1      " + "      " + "   2.00000" + "   1.70000" + "     0.60000",
        "    - Equation# 1 ->    1.00000*   0.20000+   2.00000*   0.75000 =    1.70000        Obs:   2.00000",
        std::string("    Indentifier: ") + "Long_Id9" + "      " + "  -1.00000" + "   3.00000" + "    -2.00000",
        "    - Equation# 2 ->    3.00000*   1.00000 =    3.00000        Obs:  -1.00000",
    };
    want.insert(want.end(), sums_block.begin(), sums_block.end());
    expect_lines(f.file(Listing_Unit, "c.out"), want);
    // The summary gets the sums block alone, without the title and the equations.
    expect_lines(f.file(Summary_Unit, "c.sum"), sums_block);
}

TEST(CycleClosing, TenTermsMakeAnEquationLineOf275Characters) {
    Closing_Job f;
    Linear_Restraint lr{"T10", 10, 5.0f, 1.0f, {}, {}};
    std::string want = "    - Equation# 1 -> ";
    const char* values[10] = {"   0.10000", "   0.20000", "   0.30000", "   0.40000", "   0.50000",
                              "   0.60000", "   0.70000", "   0.80000", "   0.90000", "   1.00000"};
    for (int k = 1; k <= 10; ++k) {
        lr.Restraint_Coeff[k - 1] = 1.0f;
        lr.Restraint_Param[k - 1] = k;
        f.value(k, 0.1f * k, 0.0f);
        want += std::string("   1.00000*") + values[k - 1] + (k < 10 ? "+" : "");
    }
    want += " =    5.50000        Obs:   5.00000";
    // The length adds up as 21 for the prefix, 10 x 21 for the terms, 9 plus signs and 35 for the
    // tail: 21 + 210 + 9 + 35 = 275. This checks the hand-built string before it serves as the
    // expectation.
    ASSERT_EQ(want.size(), 275u);
    // Vcal is 0.1 + 0.2 + ... + 1.0 = 5.5, as each coefficient is 1. The sum of 0 has no bearing
    // here, since the sums lines are not compared.
    f.restraints({lr}, {5.5f}, 0.0f);
    f.call.list_sum = false;
    Linear_Restraints_Report(*f.job, f.call);
    const Lines got = f.file(Listing_Unit, "c.out");
    // Stops the test before the index below could run past the end. Element 5 is the equation,
    // after two empty lines, the title, another empty line and the identifier line.
    ASSERT_GE(got.size(), 6u);
    EXPECT_EQ(got[5], want);
}

TEST(CycleClosing, ZeroSigmaAndEmptySumsPrintZeroAndTermsWithoutAParameterTheirCoefficient) {
    // Sigma 0 and Chi2 = S2 = 0 give ratios of 0, not a division by zero; a
    // term on parameter 0 (not refined) shows the value 0.
    Closing_Job f;
    f.job->state.r.cycle.Chi2 = 0.0f;
    f.job->state.r.cycle.S2 = 0.0f;
    // Vobs - Vcal is 1 here, so the expected 0.00000 under diff/sigm comes from the zero sigma and
    // not from a zero difference.
    f.restraints({{"Z", 1, 1.0f, 0.0f, {2.0f}, {0}}}, {0.0f}, 0.0f);
    Linear_Restraints_Report(*f.job, f.call);
    expect_lines(f.file(Listing_Unit, "c.out"),
                 {"", "", " ==> GENERAL LINEAR RESTRAINTS:   Val-obs  Val-calc   diff/sigm", "",
                  std::string("    Indentifier: ") + "Z       " + "      " + "   1.00000" + "   0.00000" + "     0.00000",
                  "    - Equation# 1 ->    2.00000*   0.00000 =    0.00000        Obs:   1.00000", "",
                  " => Sum Restraints(linear):",
                  std::string("         Sum{W(Vobs-Vcal)**2}/") + "  1" + " =" + "    0.00    " + "    " + " LR/S2 =" +
                      "     0.00000",
                  "    LR= Chi2*Sum{W(Vobs-Vcal)**2} =    0.00    ", "    S2=      Sum{w(yobs-ycal)**2} =    0.00    "});
}

TEST(CycleClosing, ChiSquareLinesFollowTheListingFlags) {
    struct Case {
        const char* what;
        bool list_out, list_sum;
        int nli;
    };
    // Chi2 = 1.5 by (/,A,G10.3): "  1.50    ". With Sho set an intermediate
    // cycle writes nothing to the files, but the screen line in every cycle.
    const Case cases[] = {
        {"last cycle", true, true, 0},
        {"listed cycle", true, false, 0},
        {"short listing", false, false, 0},
        {"short listing with restraints", false, false, 1},
    };
    for (const Case& c : cases) {
        // A new job for each case reopens both files with Replace and starts with an empty
        // capture, so no output carries over from the case before.
        Closing_Job f;
        f.call.list_out = c.list_out;
        f.call.list_sum = c.list_sum;
        // With a restraint present and both flags off, the empty files expected below also show
        // that the restraints report stays silent.
        if (c.nli) f.restraints({{"R", 1, 1.0f, 1.0f, {1.0f}, {1}}}, {1.0f}, 0.0f);
        Linear_Restraints_Report(*f.job, f.call);
        Cycle_Results_Closing(*f.job, f.call);
        const Lines chi2_lines = {"", chi2_text + "  1.50    "};
        expect_lines(f.file(Listing_Unit, "c.out"), c.list_out ? chi2_lines : Lines{});
        expect_lines(f.file(Summary_Unit, "c.sum"), c.list_sum ? chi2_lines : Lines{});
        // Comparing the whole capture also proves that the restraints report sends nothing to the
        // screen.
        EXPECT_EQ(f.capture.lines, Lines{Value_Line(chi2_text, 0, 1.5f, 2, false)}) << c.what;
    }
}

TEST(CycleClosing, NoLinearRestraintsWriteNoReport) {
    Closing_Job f;
    // Both output flags stay on, so the empty files follow from the zero count alone.
    f.job->state.r.run.NLI = 0;
    Linear_Restraints_Report(*f.job, f.call);
    expect_lines(f.file(Listing_Unit, "c.out"), {});
    expect_lines(f.file(Summary_Unit, "c.sum"), {});
}

}  // namespace
