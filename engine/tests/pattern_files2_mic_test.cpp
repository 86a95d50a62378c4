// SPDX-License-Identifier: GPL-3.0-or-later
// The microstructure file of a phase.
// - Apparent sizes and maximum strains against the Scherrer relation: a
//   Lorentzian size width Y/cos(theta) (degrees 2theta) has the integral
//   breadth (pi/2) Y / cos(theta), so D = 360 lambda / (pi^2 Y) whatever the
//   angle (Y = 0.1, lambda = 1.5406: 561.9 A); a Gaussian one sqrt(IG) /
//   cos(theta) has the breadth sqrt(pi / ln 2)/2 sqrt(IG)/cos(theta), so
//   D = 360 lambda / (pi sqrt(pi / ln 2) sqrt(IG)); a Lorentzian strain
//   width X tan(theta) gives the maximum strain 10^4 pi^2 X / 1440 (beta d / 2
//   with d = lambda / (2 sin theta)). The averages of the summary equal them
//   with no spread.
// - Resolution-limited reflections: their short row, no count, and the two
//   "cannot be calculated" blocks when every reflection is so.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/microstructure.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

template <class T>
void make(Engine_Array<T>& a, std::int64_t n0, std::int64_t n1, int rank) {
    a.data.assign(static_cast<std::size_t>(n0 * n1), T{});
    a.extent = {n0, n1, 1};
    a.rank = rank;
    a.allocated = true;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> l;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

constexpr double Lambda = 1.5406;
constexpr double Pi = 3.14159265358979;

struct Mic_Job {
    std::unique_ptr<Engine_Job> job = small_job(1, 10, 8);
    std::vector<double> angles{30.0, 60.0, 90.0, 120.0};
    Mic_Job() {
        auto& a = job->arrays;
        const int n = static_cast<int>(angles.size());
        make(a.REFS, n, 6, 3);
        for (auto* p : {&a.GAM, &a.HALFG, &a.HALFL, &a.GGI, &a.CCI}) make(*p, n, 1, 2);
        make(a.IREFS, n, 1, 2);
        auto& st = job->state;
        st.r.run.Nph = 1;
        st.r.pattern[0].Lambda1 = static_cast<float>(Lambda);
        st.r.pattern[0].Res = 1;
        st.r.phase_pattern[0][0].Npr = 7;
        st.r.phase[0].Phase_Name = "cubic test phase";
        // No strain from the start values of a phase (U and X are not 0).
        param(phase_slot::U, 0.0f);
        param(phase_slot::X, 0.0f);
        const int h[4][3] = {{1, 1, 0}, {2, 0, 0}, {2, 1, 1}, {2, 2, 0}};
        for (int r = 0; r < n; ++r) {
            const double th = angles[static_cast<std::size_t>(r)] / 2 * Pi / 180;
            REFS_at(a.REFS, r, Refs_Position, 0) = static_cast<float>(angles[static_cast<std::size_t>(r)]);
            REFS_at(a.REFS, r, Refs_D, 0) = static_cast<float>(Lambda / (2 * std::sin(th)));
            REFS_at(a.REFS, r, Refs_Fwhm, 0) = 0.2f;
            a.GAM.data[static_cast<std::size_t>(r)] = 0.5f;
            a.IREFS.data[static_cast<std::size_t>(r)] = *Encode_Reflection_Code(h[r][0], h[r][1], h[r][2], 1, 1);
            // Observed widths above the instrumental ones.
            a.HALFG.data[static_cast<std::size_t>(r)] = 0.08f;
            a.GGI.data[static_cast<std::size_t>(r)] = 0.05f * 0.05f;
            a.HALFL.data[static_cast<std::size_t>(r)] = 0.12f;
            a.CCI.data[static_cast<std::size_t>(r)] = 0.02f;
        }
    }
    void param(int slot, float v) { job->state.r.phase_params[0].ref().Par_Value[0][static_cast<std::size_t>(slot - 1)] = v; }
    // The file of the phase: header, one row per reflection, summary.
    std::vector<std::string> write(std::vector<Mic_Row>& rows) {
        EXPECT_EQ(core::unit_open(Mic_Unit, "job1.mic", core::Open_Status::Replace, core::Open_Action::Write), 0);
        Write_Mic_Header(*job, 1, 1);
        for (int r = 1; r <= static_cast<int>(angles.size()); ++r)
            rows.push_back(Write_Mic_Reflections(*job, 1, r, 100.0f, 110.0f));
        Write_Mic_Summary(*job, 1, 1);
        EXPECT_EQ(core::unit_close(Mic_Unit), 0);
        std::ifstream in("job1.mic");
        std::stringstream s;
        s << in.rdbuf();
        return lines_of(s.str());
    }
};

struct Scherrer_Case {
    const char* what;
    float Y, IG, X;
    double size, strain;  // expected; 99999 and 0 without broadening
};

class MicScherrer : public ::testing::TestWithParam<Scherrer_Case> {};

TEST_P(MicScherrer, SizesAndStrainsFollowTheBreadths) {
    const Scherrer_Case& c = GetParam();
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "job";
    Mic_Job m;
    m.param(phase_slot::Y, c.Y);
    m.param(phase_slot::GauSiz, c.IG);
    m.param(phase_slot::X, c.X);
    std::vector<Mic_Row> rows;
    const auto l = m.write(rows);
    ASSERT_EQ(rows.size(), m.angles.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_FALSE(rows[r].Resolution_Limited);
        EXPECT_NEAR(rows[r].App_Size, c.size, 2e-4 * c.size) << c.what << " at " << m.angles[r];
        EXPECT_NEAR(rows[r].Max_Strain, c.strain, 2e-4 * c.strain + 1e-6) << c.what << " at " << m.angles[r];
    }
    // 51 header lines, the rows, then the summary.
    ASSERT_GE(l.size(), 51u + rows.size() + 2);
    EXPECT_EQ(l[2], "!  Pattern No:  1 Phase No:   1 cubic test phase" + std::string(14, ' '));
    EXPECT_EQ(l[50].substr(0, 22), "!    s=1/d     HGo    ");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = l[51 + r];
        ASSERT_EQ(row.size(), 9u * 10 + 10 + 10 + 18 + 2 + 24 + 20 + 10) << row;
        EXPECT_NEAR(std::stod(row.substr(90, 10)), c.size, 0.006 + 2e-4 * c.size) << row;
        EXPECT_NEAR(std::stod(row.substr(100, 10)), c.strain, 6e-5 + 2e-4 * c.strain) << row;
        EXPECT_NEAR(std::stod(row.substr(130, 8)), m.angles[r], 1e-4) << row;
    }
    const std::string& size_line = l[51 + rows.size() + 1];  // after an empty line
    const std::string size_lead = "  Average apparent size   and standard deviation (anisotropy): ";
    if (c.size < 99999) {
        ASSERT_EQ(size_line.substr(0, size_lead.size()), size_lead);
        EXPECT_NEAR(std::stod(size_line.substr(size_lead.size(), 9)), c.size, 0.006 + 2e-4 * c.size);
        EXPECT_EQ(size_line.substr(size_lead.size() + 9), " (     0.00)");
    } else {
        EXPECT_EQ(size_line, "  Average apparent size cannot be calculated (no size broadening)! ");
    }
    const std::string strain_lead = "  Average maximum strain and standard deviation (anisotropy): ";
    if (c.strain > 0) {
        const std::string& strain_line = l.back();
        ASSERT_EQ(strain_line.substr(0, strain_lead.size()), strain_lead);
        EXPECT_NEAR(std::stod(strain_line.substr(strain_lead.size(), 9)), c.strain, 6e-5 + 2e-4 * c.strain);
    } else {
        EXPECT_EQ(l.back(), "                    (3) The resolution function is not properly given");
    }
}

// D = 360 lambda / (pi^2 Y); D = 360 lambda / (pi sqrt(pi/ln2) sqrt(IG));
// strain = 1e4 pi^2 X / 1440.
const double Sq = std::sqrt(Pi / std::log(2.0));
INSTANTIATE_TEST_SUITE_P(
    Cases, MicScherrer,
    ::testing::Values(Scherrer_Case{"Lorentzian size", 0.1f, 0.0f, 0.0f, 360 * Lambda / (Pi * Pi * 0.1), 0.0},
                      Scherrer_Case{"Gaussian size", 0.0f, 0.0025f, 0.0f, 360 * Lambda / (Pi * Sq * 0.05), 0.0},
                      Scherrer_Case{"Lorentzian strain", 0.0f, 0.0f, 0.05f, 99999.0, 1e4 * Pi * Pi * 0.05 / 1440}),
    [](const auto& info) { return std::string(info.param.what).replace(std::string(info.param.what).find(' '), 1, "_"); });

TEST(MicFile, ResolutionLimitedReflections) {
    Scratch_Dir dir;
    Message_Capture capture;
    Mic_Job m;
    m.param(phase_slot::Y, 0.1f);
    // Observed Lorentzian widths below the instrumental one.
    for (auto& v : m.job->arrays.HALFL.data) v = 0.01f;
    std::vector<Mic_Row> rows;
    const auto l = m.write(rows);
    for (const Mic_Row& r : rows) {
        EXPECT_TRUE(r.Resolution_Limited);
        EXPECT_TRUE(r.No_Size && r.No_Strain);
    }
    EXPECT_EQ(m.job->state.r.final_outputs.Mic.N_Size, 0);
    ASSERT_EQ(l.size(), 51u + 4 + 5 + 5);
    // s, HGo, HGi, HLo, HLi, HG^2, HL; h k l; ivk; the comment.
    const std::string& row = l[51];
    EXPECT_EQ(row.substr(7 * 8), "     1     1     0     0 <- Resolution limited");
    EXPECT_NEAR(std::stod(row.substr(48, 8)), -0.01, 1e-4);  // HL = 0.01 - 0.02
    EXPECT_NEAR(std::stod(row.substr(40, 8)), 0.08 * 0.08 - 0.05 * 0.05, 1e-4);
    EXPECT_EQ(l[55], "");
    EXPECT_EQ(l[56], "  Average apparent size cannot be calculated (no size broadening)! ");
    EXPECT_EQ(l[61], "  Average apparent strain cannot be calculated! ");
    EXPECT_EQ(l[63], "                    (2) No strain parameter has been refined");
}

}  // namespace
}  // namespace kestrel::engine
