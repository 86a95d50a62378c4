// SPDX-License-Identifier: GPL-3.0-or-later
// Reflection generation from a phase's symmetry and a pattern's range, and
// the per-reflection entry set-up it shares with the reflection-file reader.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/generate_reflections.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using test::Message_Capture;
using test::Scratch_Dir;

constexpr double Deg = 180.0 / 3.14159265358979323846;

// One pattern, one phase, a Cu K-alpha1 2theta pattern without widths (so
// that the generation margin beyond Thmax vanishes).
struct Generation_Job {
    std::unique_ptr<Engine_Job> job;
    Scratch_Dir dir;
    Message_Capture messages;
    Generation_Job(const std::string& symbol, const crystal::Vec3<float>& lengths,
                   const crystal::Vec3<float>& angles, int max_reflx = 4000) {
        job = test::small_job(1, 10, max_reflx, 3, 4);
        Allocate_Dynamic_Arrays(*job);
        core::unit_open(Listing_Unit, "gen.out", core::Open_Status::Unknown,
                        core::Open_Action::Write);
        auto& st = job->state;
        auto& pc = st.r.pattern[0];
        pc.Uni = 0;
        pc.Lambda1 = 1.5406f;
        pc.Lambda2 = 0.0f;
        pc.Thmin = 10.0f;
        pc.Thmax = 80.0f;
        pc.Job = 0;
        st.r.phase_pattern[0][0].Npr = Npr_PVoigt;
        st.r.phase_pattern[0][0].Irf = 0;
        st.r.phase[0].Space_Group_Symbol = symbol;
        st.r.phase_params[0].ref().Par_Value[0].fill(0.0f);  // no widths, unit scale
        st.r.phase_params[0].ref().Par_Value[0][phase_slot::Scale - 1] = 1.0f;
        auto& s = st.kept.structure[0];
        symmetry::Set_SpaceGroup(symbol, s.Group);
        crystal::Build_Crystal_Cell(lengths, angles, s.Cell);
    }
    ~Generation_Job() { core::unit_close(Listing_Unit); }
    std::string listing() {
        core::unit_close(Listing_Unit);
        std::string t = dir.read("gen.out");
        core::unit_open(Listing_Unit, "gen.out", core::Open_Status::Unknown,
                        core::Open_Action::Append);
        return t;
    }
    int count() const { return job->state.r.reflections.Phase_Reflection_Count[0][0]; }
    Reflection_Code code(int i) const {
        return Decode_Reflection_Code(Reflection_At(job->arrays.IREFS, i, 0));
    }
    float position(int i) const { return REFS_at(job->arrays.REFS, i, Refs_Position, 0); }
    double d(int i, double lambda) const {
        return lambda /
               (2.0 * std::sqrt(static_cast<double>(REFS_at(job->arrays.REFS, i, Refs_D, 0))));
    }
    int mult(int i) const { return Reflection_At(job->arrays.MLT, i, 0); }
};

// The cctbx reference: per phase, one set of equivalents a line.
struct Reference_Orbit {
    double d = 0;
    int mult = 0;
    std::set<std::tuple<int, int, int>> members;
};
struct Reference_Phase {
    std::string symbol;
    crystal::Vec3<float> lengths{}, angles{};
    std::vector<Reference_Orbit> orbits;
};

std::vector<Reference_Phase> read_reference() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) +
                     "/reflection_generation_reference.txt");
    std::vector<Reference_Phase> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("group ", 0) == 0) continue;
        if (line.rfind("phase ", 0) == 0) {
            Reference_Phase p;
            const auto bar1 = line.find('|'), bar2 = line.find('|', bar1 + 1);
            p.symbol = line.substr(6, bar1 - 6);
            std::istringstream cs(line.substr(bar1 + 1, bar2 - bar1 - 1));
            cs >> p.lengths[0] >> p.lengths[1] >> p.lengths[2] >> p.angles[0] >> p.angles[1] >>
                p.angles[2];
            out.push_back(p);
            continue;
        }
        std::istringstream ls(line);
        Reference_Orbit o;
        ls >> o.d >> o.mult;
        int h, k, l;
        while (ls >> h >> k >> l) o.members.insert({h, k, l});
        out.back().orbits.push_back(o);
    }
    return out;
}

TEST(Reflection_Generation, SetsMultiplicitiesAndSpacingsMatchCctbx) {
    const auto phases = read_reference();
    ASSERT_EQ(phases.size(), 7u);
    for (const auto& ref : phases) {
        SCOPED_TRACE(ref.symbol);
        Generation_Job g(ref.symbol, ref.lengths, ref.angles);
        Generate_Reflections(*g.job, 1, g.job->dims.MaxREFLX, 1);
        ASSERT_EQ(g.count(), static_cast<int>(ref.orbits.size()));
        std::vector<int> hits(ref.orbits.size(), 0);
        for (int i = 0; i < g.count(); ++i) {
            const auto c = g.code(i);
            EXPECT_EQ(c.wavelength, 1);
            EXPECT_EQ(c.phase, 1);
            bool found = false;
            for (std::size_t o = 0; o < ref.orbits.size(); ++o)
                if (ref.orbits[o].members.count({c.h, c.k, c.l})) {
                    found = true;
                    ++hits[o];
                    EXPECT_EQ(g.mult(i), ref.orbits[o].mult) << c.h << " " << c.k << " " << c.l;
                    EXPECT_NEAR(g.d(i, 1.5406), ref.orbits[o].d, 2e-5 * ref.orbits[o].d);
                    // 2theta = 2 asin(lambda / 2d) from the reference spacing.
                    EXPECT_NEAR(g.position(i),
                                2.0 * std::asin(1.5406 / (2.0 * ref.orbits[o].d)) * Deg, 2e-3);
                }
            EXPECT_TRUE(found) << c.h << " " << c.k << " " << c.l;
            if (i > 0) EXPECT_LE(g.position(i - 1), g.position(i));
        }
        for (std::size_t o = 0; o < hits.size(); ++o) EXPECT_EQ(hits[o], 1) << "orbit " << o;
    }
}

// Every space group by number in its standard setting: the number of sets
// of equivalents, their multiplicities and d spacings as cctbx gives them.
TEST(Reflection_Generation, AllGroupsMatchCctbxCountsAndMultiplicities) {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) +
                     "/reflection_generation_reference.txt");
    std::string line;
    int groups = 0;
    while (std::getline(in, line)) {
        if (line.rfind("group ", 0) != 0) continue;
        ++groups;
        const auto b1 = line.find('|'), b2 = line.find('|', b1 + 1), b3 = line.find('|', b2 + 1);
        const std::string number = line.substr(6, b1 - 6);
        SCOPED_TRACE("group " + number);
        crystal::Vec3<float> len{}, ang{};
        std::istringstream cs(line.substr(b1 + 1, b2 - b1 - 1));
        cs >> len[0] >> len[1] >> len[2] >> ang[0] >> ang[1] >> ang[2];
        const int count = std::stoi(line.substr(b2 + 1, b3 - b2 - 1));
        std::vector<std::pair<int, double>> ref;
        std::istringstream rs(line.substr(b3 + 1));
        std::string item;
        while (rs >> item) {
            const auto colon = item.find(':');
            ref.emplace_back(std::stoi(item.substr(0, colon)), std::stod(item.substr(colon + 1)));
        }
        Generation_Job g(number, len, ang);
        g.job->state.r.pattern[0].Thmax = 60.0f;
        Generate_Reflections(*g.job, 1, g.job->dims.MaxREFLX, 1);
        ASSERT_EQ(g.count(), count);
        std::vector<bool> used(ref.size(), false);
        for (int i = 0; i < g.count(); ++i) {
            const double di = g.d(i, 1.5406);
            bool found = false;
            for (std::size_t r = 0; r < ref.size() && !found; ++r)
                if (!used[r] && ref[r].first == g.mult(i) &&
                    std::fabs(ref[r].second - di) < 2e-4 * di)
                    used[r] = found = true;
            EXPECT_TRUE(found) << g.code(i).h << " " << g.code(i).k << " " << g.code(i).l << " m "
                               << g.mult(i) << " d " << di;
        }
    }
    EXPECT_EQ(groups, 230);
}

TEST(Reflection_Generation, DoubletGivesTwoEntriesPerReflection) {
    Generation_Job g("F d -3 m", {5.4307f, 5.4307f, 5.4307f}, {90, 90, 90});
    auto& pc = g.job->state.r.pattern[0];
    pc.Lambda2 = 1.5444f;
    pc.Lambda_Weight = {1.0f, 0.5f};
    pc.Thmin = 20.0f;
    pc.Thmax = 50.0f;
    Generate_Reflections(*g.job, 1, g.job->dims.MaxREFLX, 1);
    // (111) and (220) inside 20..50 degrees at both wavelengths.
    ASSERT_EQ(g.count(), 4);
    // 2 asin(lambda / 2d), d = a / sqrt(3): 28.44371 and 28.51535 degrees.
    EXPECT_NEAR(g.position(0), 28.44371, 2e-3);
    EXPECT_EQ(g.code(0).wavelength, 1);
    EXPECT_NEAR(g.position(1), 28.51535, 2e-3);
    EXPECT_EQ(g.code(1).wavelength, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::abs(g.code(i).h) + std::abs(g.code(i).k) + std::abs(g.code(i).l),
                  i < 2 ? 3 : 4);
}

TEST(Reflection_Generation, SecondWavelengthTakesItsOwnWidthsWhenAsked) {
    for (int separate : {0, 1}) {
        Generation_Job g("F d -3 m", {5.4307f, 5.4307f, 5.4307f}, {90, 90, 90});
        auto& st = g.job->state;
        auto& pc = st.r.pattern[0];
        pc.Lambda2 = 1.5444f;
        pc.Lambda_Weight = {1.0f, 0.5f};
        pc.Ratio_Negative = separate;
        pc.Thmin = 20.0f;
        pc.Thmax = 50.0f;
        st.r.phase_pattern[0][0].Npr = Npr_Gaussian;
        auto& v = st.r.phase_params[0].ref().Par_Value[0];
        v[phase_slot::W - 1] = 0.01f;   // H = 0.1 degrees
        v[phase_slot::W2 - 1] = 0.04f;  // H = 0.2 degrees for lambda(2)
        Generate_Reflections(*g.job, 1, g.job->dims.MaxREFLX, 1);
        ASSERT_EQ(g.count(), 4);
        EXPECT_NEAR(REFS_at(g.job->arrays.REFS, 0, Refs_Fwhm, 0), 0.1f, 1e-6f);
        EXPECT_NEAR(REFS_at(g.job->arrays.REFS, 1, Refs_Fwhm, 0), separate ? 0.2f : 0.1f, 1e-6f) << separate;
    }
}

TEST(Reflection_Generation, ListBeyondMaxReflxIsRefused) {
    Scratch_Dir outer;
    EXPECT_EXIT(
        {
            Generation_Job g("P -1", {5.0f, 6.0f, 7.0f}, {80.0f, 85.0f, 95.0f}, 50);
            engine_session().Message_Unit = core::Stderr_Unit;
            engine_session().hooks.message_sink = nullptr;
            core::unit_close(Listing_Unit);
            core::unit_open(Listing_Unit, (outer.path() / "over.out").string(),
                            core::Open_Status::Unknown, core::Open_Action::Write);
            Generate_Reflections(*g.job, 1, g.job->dims.MaxREFLX, 1);
        },
        ::testing::ExitedWithCode(Fatal_Stop_Status), "Too many reflections");
    EXPECT_NE(outer.read("over.out").find("\n   50  Too many reflections\n"), std::string::npos);
}

// A long axis gives indices beyond 127: the packed code holds -128..127, so
// 128 is refused with a listing line instead of carrying into the
// wavelength field.
TEST(Reflection_Generation, IndicesBeyondThePackedRangeAreRefused) {
    Generation_Job g("P m m m", {200.0f, 3.0f, 3.0f}, {90, 90, 90});
    Generate_Reflections(*g.job, 1, g.job->dims.MaxREFLX, 1);
    int max_h = 0;
    for (int i = 0; i < g.count(); ++i) {
        const auto c = g.code(i);
        EXPECT_EQ(c.wavelength, 1);
        max_h = std::max(max_h, std::abs(c.h));
    }
    EXPECT_EQ(max_h, 127);
    const std::string out = g.listing();
    EXPECT_NE(
        out.find(" => Reflection (128,0,0) skipped: indices outside -128..127 cannot be stored"),
        std::string::npos);
}

TEST(Reflection_Generation, LimitsOfTheRange) {
    Generation_Job g("P m m m", {5.0f, 6.0f, 7.0f}, {90, 90, 90});
    auto& st = g.job->state;
    auto& pc = st.r.pattern[0];
    pc.Thmax = 152.0f;
    pc.Wdt = 8.0f;
    st.r.phase_params[0].ref().Par_Value[0][phase_slot::U - 1] = 0.1f;
    // The width at the upper limit is taken at theta = 76 degrees:
    // H = sqrt(0.1 tan^2 76) = 0.40108 * ... ; E = 2 Wdt H = 20.29312.
    auto lim = Reflection_Generation_Limits(*g.job, 1, 1);
    EXPECT_NEAR(lim.Xmax, 172.29312f, 2e-3f);
    EXPECT_NEAR(lim.Smin, std::sin(5.0 / Deg) / 1.5406, 1e-6);
    // Profile matching (|Jbt| 2) takes no margin; lambda1 above 2.5 triples it.
    st.r.phase[0].Jbt = 2;
    EXPECT_NEAR(Reflection_Generation_Limits(*g.job, 1, 1).Xmax, 152.0f, 1e-4f);
    st.r.phase[0].Jbt = 0;
    pc.Lambda1 = 3.0f;
    EXPECT_NEAR(Reflection_Generation_Limits(*g.job, 1, 1).Xmax, 179.0f, 1e-4f);
    pc.Thmax = 100.0f;
    // E = 3 x 2 x 8 x sqrt(0.1) tan(50 deg) = 18.09036.
    EXPECT_NEAR(Reflection_Generation_Limits(*g.job, 1, 1).Xmax, 118.09036f, 2e-3f);
    // lambda2 above lambda1 lowers smin by lambda1 / lambda2.
    pc.Lambda1 = 1.5406f;
    pc.Lambda2 = 1.5444f;
    EXPECT_NEAR(Reflection_Generation_Limits(*g.job, 1, 1).Smin, std::sin(5.0 / Deg) / 1.5444,
                1e-6);
    // DLIM 2.0 with lambda 1.5: 2theta capped at 2 asin(0.375) = 44.04863.
    pc.Lambda1 = 1.5f;
    pc.Lambda2 = 0.0f;
    st.r.phase_pattern[0][0].Dlim = 2.0f;
    Generate_Reflections(*g.job, 1, g.job->dims.MaxREFLX, 1);
    const std::string out = g.listing();
    // (F14.6 of the single-precision value: the last digit may differ.)
    EXPECT_NE(out.find("\n                                         2Theta(max) =      44.0486"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" => Generation of reflections limited by user to d > dmin:       2.000000 "
                       "Angstroms\n"),
              std::string::npos);
    for (int i = 0; i < g.count(); ++i) EXPECT_LE(g.position(i), 44.0487f);
}

// Satellites only (Irf -1) of one propagation vector: the origin satellite
// k itself comes first with index bytes 0 and multiplicity 2, no
// fundamental reflection enters.
TEST(Reflection_Generation, SatellitesOnlyWithTheOriginSatellite) {
    Generation_Job g("P m -3 m", {8.0f, 8.0f, 8.0f}, {90, 90, 90});
    auto& st = g.job->state;
    st.r.pattern[0].Thmax = 40.0f;
    st.r.phase[0].Nvk = 1;
    st.r.phase[0].Nvk_Sign_Marker = "N";
    st.r.vectors[0].Value = {{0.0f, 0.0f, 0.5f}};
    st.r.phase_pattern[0][0].Irf = -1;
    Generate_Reflections(*g.job, 1, g.job->dims.MaxREFLX, 1);
    ASSERT_GT(g.count(), 1);
    // (0 0 1/2): d = 16 A, 2theta = 2 asin(1.5406 / 32) = 5.51900 degrees,
    // kept below Thmin since the phase has propagation vectors; first by position.
    EXPECT_NEAR(g.position(0), 5.51900f, 2e-3f);
    EXPECT_EQ(g.code(0), (Reflection_Code{0, 0, 0, 1, 1}));
    EXPECT_EQ(g.mult(0), 2);
    for (int i = 0; i < g.count(); ++i) EXPECT_EQ(Reflection_At(g.job->arrays.IHKL, i, 0), 1) << i;
}

// A magnetic phase given as "P 1" with Isy 1 generates in "P -1" and keeps
// that symbol.
TEST(Reflection_Generation, MagneticLatticeSymbolBecomesCentric) {
    Generation_Job g("P 1", {5.0f, 6.0f, 7.0f}, {80.0f, 85.0f, 95.0f});
    auto& ph = g.job->state.r.phase[0];
    ph.Isy = 1;
    ph.Jbt = 1;
    ph.Space_Group_Symbol = "P 1";
    Generate_Reflections(*g.job, 1, g.job->dims.MaxREFLX, 1);
    EXPECT_EQ(ph.Space_Group_Symbol, "P -1" + std::string(16, ' '));
    // A blank line, then the Laue line.
    EXPECT_EQ(g.listing().rfind(
                  "\n => Laue symmetry -1    will be used to generate HKL for pattern#   1\n", 0),
              0u);
    // P -1 from 10 to 80 degrees: the 246 pairs of the cctbx reference.
    EXPECT_EQ(g.count(), 246);
}

// The entry set-up on its own: codes of phases 8 and 9, the later matching
// special-reflection row, position and intensity factor of each component.
TEST(Reflection_Entries, CodesSpecialRowsAndComponents) {
    auto job = test::small_job(1, 10, 20, 3, 4);
    Allocate_Dynamic_Arrays(*job);
    auto& st = job->state;
    st.r.pattern[0].Uni = 0;
    st.r.pattern[0].Lambda1 = 1.5406f;
    st.r.pattern[0].Lambda2 = 1.5444f;
    for (int p : {8, 9}) {
        crystal::Build_Crystal_Cell({5.4307f, 5.4307f, 5.4307f}, {90, 90, 90},
                                    st.kept.structure[p - 1].Cell);
        st.r.phase_pattern[0][p - 1].Npr = Npr_PVoigt;
    }
    st.r.phase_pattern[0][0].Nsp_Ref = 2;  // two special reflections of phase 1 come before
    st.r.phase_pattern[0][8].Nsp_Ref = 3;
    st.r.phase[8].Furth = 4;
    st.r.profile_pattern[0][8].Special_Reflections = {{1, 1, 1, 0}, {2, 2, 0, 0}, {1, 1, 1, 0}};
    Reflection_Candidate c;
    c.H = {1, 1, 1};
    c.Hr = {1, 1, 1};
    c.Mult = 8;
    c.S = static_cast<float>(std::sqrt(3.0) / (2.0 * 5.4307));
    c.Xmin = 0.0f;
    c.Xmax = 180.0f;
    c.Q = 2.0f;
    int last = 0;
    for (int p : {8, 9}) {
        auto setup = Prepare_Reflection_Entries(*job, 1, p);
        EXPECT_EQ(setup.Components, 2);
        EXPECT_EQ(Add_Reflection_Entries(*job, setup, c, last), 2);
    }
    ASSERT_EQ(last, 4);
    const auto& a = job->arrays;
    EXPECT_GT(Reflection_At(a.IREFS, 0, 0), 0);
    EXPECT_EQ(Decode_Reflection_Code(Reflection_At(a.IREFS, 1, 0)),
              (Reflection_Code{1, 1, 1, 2, 8}));
    EXPECT_LT(Reflection_At(a.IREFS, 2, 0), 0);
    EXPECT_EQ(Decode_Reflection_Code(Reflection_At(a.IREFS, 3, 0)),
              (Reflection_Code{1, 1, 1, 2, 9}));
    // Phase 9: rows 1 and 3 match, row 3 stands: (97 + 4) + 5 x 2 + 5 x 2 + 1.
    EXPECT_EQ(Reflection_At(a.ICOD, 2, 0), 122);
    EXPECT_EQ(Reflection_At(a.SPEC_REF, 2, 0), 1);
    EXPECT_EQ(Reflection_At(a.MLT, 3, 0), 8);
    EXPECT_NEAR(REFS_at(a.REFS, 2, Refs_Position, 0), 28.44371f, 2e-3f);
    EXPECT_NEAR(REFS_at(a.REFS, 3, Refs_Position, 0), 28.51535f, 2e-3f);
    // sin^2(theta) = s^2 lambda^2.
    EXPECT_NEAR(REFS_at(a.REFS, 3, Refs_D, 0), c.S * c.S * 1.5444f * 1.5444f, 1e-6f);
    // The intensity factor is q times the Lorentz-polarisation factor.
    const float lp = REFS_at(a.REFS, 2, Refs_Intensity, 0) / 2.0f;
    EXPECT_GT(lp, 0.0f);
    // An index the code cannot hold is refused, nothing stored.
    c.H = {128, 0, 0};
    auto setup = Prepare_Reflection_Entries(*job, 1, 9);
    EXPECT_EQ(Add_Reflection_Entries(*job, setup, c, last), -1);
    EXPECT_EQ(last, 4);
}

// A time-of-flight entry of shape 9: position, variance, Lorentzian width
// and the rise and decay terms from the hand formulas.
TEST(Reflection_Entries, TimeOfFlightShape9) {
    auto job = test::small_job(1, 10, 20, 3, 4);
    Allocate_Dynamic_Arrays(*job);
    auto& st = job->state;
    auto& pc = st.r.pattern[0];
    pc.Uni = 1;
    pc.Lambda2 = 0.0f;
    auto& glb = st.r.pattern_params[0].Glb_Value;
    glb[pattern_slot::Zero - 1] = 10.0f;
    glb[pattern_slot::Dtt1 - 1] = 5000.0f;
    glb[pattern_slot::Dtt2 - 1] = 2.0f;
    auto& v = st.r.phase_params[0].ref().Par_Value[0];
    v.fill(0.0f);
    v[3 - 1] = 1.0f;     // Sig-2
    v[4 - 1] = 20.0f;    // Sig-1
    v[5 - 1] = 3.0f;     // Sig-0
    v[47 - 1] = 0.5f;    // Gam-1
    v[14 - 1] = 0.1f;    // alph0
    v[36 - 1] = 0.05f;   // alph1
    v[35 - 1] = 0.03f;   // beta0
    v[37 - 1] = 0.004f;  // beta1
    st.r.phase_pattern[0][0].Npr = Npr_Tof;
    crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90, 90, 90}, st.kept.structure[0].Cell);
    Reflection_Candidate c;
    c.H = {1, 1, 0};
    c.Hr = {1, 1, 0};
    c.Mult = 12;
    const double d = 4.0 / std::sqrt(2.0);
    c.S = static_cast<float>(0.5 / d);
    c.Xmin = 1000.0f;
    c.Xmax = 20000.0f;
    int last = 0;
    auto setup = Prepare_Reflection_Entries(*job, 1, 1);
    ASSERT_EQ(Add_Reflection_Entries(*job, setup, c, last), 1);
    const auto& a = job->arrays;
    EXPECT_NEAR(REFS_at(a.REFS, 0, Refs_Position, 0), 5000.0 * d, 0.02);  // Dtt1 d
    EXPECT_NEAR(REFS_at(a.REFS, 0, Refs_D, 0), d, 1e-5);
    // sigma^2 = d^2 (d^2 Sig-2 + Sig-1) + Sig-0 = 8 (8 + 20) + 3 = 227.
    EXPECT_NEAR(Reflection_At(a.HALFG, 0, 0), 227.0f, 1e-3f);
    EXPECT_NEAR(Reflection_At(a.HALFL, 0, 0), 0.5 * d, 1e-5);  // Gam-1 d
    EXPECT_NEAR(REFS_at(a.REFS, 0, Refs_Alpha, 0), 0.1 + 0.05 / d, 1e-6);
    EXPECT_NEAR(REFS_at(a.REFS, 0, Refs_Beta, 0), 0.03 + 0.004 / 64.0, 1e-6);
    // The window applies to Dtt1 d + Zero + Dtt2 d^2 = 14168.14: a window
    // ending at 14160 drops it.
    c.Xmax = 14160.0f;
    EXPECT_EQ(Add_Reflection_Entries(*job, setup, c, last), 0);
    EXPECT_EQ(last, 1);
    // A negative variance is stored as it is, but its Gaussian width is 0,
    // not the square root of a negative value.
    v[5 - 1] = -500.0f;
    c.Xmax = 20000.0f;
    setup = Prepare_Reflection_Entries(*job, 1, 1);
    ASSERT_EQ(Add_Reflection_Entries(*job, setup, c, last), 1);
    EXPECT_NEAR(Reflection_At(a.HALFG, 1, 0), -276.0f, 1e-3f);
    EXPECT_TRUE(std::isfinite(REFS_at(a.REFS, 1, Refs_Fwhm, 0)));
    EXPECT_TRUE(std::isfinite(Reflection_At(a.GAM, 1, 0)));
}

// A time-of-flight pattern whose resolution file gives only a table of
// alpha and beta against d (LISTALFBET): the reflection takes the rise and
// decay terms interpolated in the table on top of the phase's own, as it
// does with a full table. Rows d = 2 and 3: at d = 2 sqrt(2) the fraction
// is 0.828427, alpha 0.2 + 0.2 x 0.828427 = 0.365685 and beta
// 0.02 + 0.02 x 0.828427 = 0.036569.
TEST(Reflection_Entries, TimeOfFlightAlphaBetaTableAlone) {
    auto job = test::small_job(1, 10, 20, 3, 4);
    Allocate_Dynamic_Arrays(*job);
    auto& st = job->state;
    auto& pc = st.r.pattern[0];
    pc.Uni = 1;
    pc.Res = 5;
    pc.Lambda2 = 0.0f;
    st.r.pattern_params[0].Glb_Value[pattern_slot::Dtt1 - 1] = 5000.0f;
    auto& v = st.r.phase_params[0].ref().Par_Value[0];
    v.fill(0.0f);
    v[5 - 1] = 3.0f;     // Sig-0
    v[14 - 1] = 0.1f;    // alph0
    v[36 - 1] = 0.05f;   // alph1
    v[35 - 1] = 0.03f;   // beta0
    v[37 - 1] = 0.004f;  // beta1
    st.r.phase_pattern[0][0].Npr = Npr_Tof;
    crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90, 90, 90}, st.kept.structure[0].Cell);
    auto& irf = st.r.irf.pattern[0];
    irf.Irf_Has_Alpha_Beta_Table = true;
    Irf_Table_Data& t = irf.Irf_Table.ref();
    t.Count = 2;
    t.X[0] = 2.0f;
    t.X[1] = 3.0f;
    t.Alpha[0] = 0.2f;
    t.Alpha[1] = 0.4f;
    t.Beta[0] = 0.02f;
    t.Beta[1] = 0.04f;
    t.Ordered = true;
    Reflection_Candidate c;
    c.H = {1, 1, 0};
    c.Hr = {1, 1, 0};
    c.Mult = 12;
    const double d = 4.0 / std::sqrt(2.0);
    c.S = static_cast<float>(0.5 / d);
    c.Xmin = 1000.0f;
    c.Xmax = 20000.0f;
    int last = 0;
    auto setup = Prepare_Reflection_Entries(*job, 1, 1);
    ASSERT_EQ(Add_Reflection_Entries(*job, setup, c, last), 1);
    const auto& a = job->arrays;
    const double frac = d - 2.0;
    EXPECT_NEAR(Reflection_At(a.ALFI, 0, 0), 0.2 + 0.2 * frac, 1e-5);
    EXPECT_NEAR(Reflection_At(a.BETI, 0, 0), 0.02 + 0.02 * frac, 1e-6);
    EXPECT_NEAR(REFS_at(a.REFS, 0, Refs_Alpha, 0), 0.1 + 0.05 / d + 0.2 + 0.2 * frac, 1e-5);
    EXPECT_NEAR(REFS_at(a.REFS, 0, Refs_Beta, 0), 0.03 + 0.004 / 64.0 + 0.02 + 0.02 * frac, 1e-6);
    // Without a sigma-gamma table the widths take nothing from the table.
    EXPECT_NEAR(Reflection_At(a.HALFG, 0, 0), 3.0f, 1e-4f);
}

// Positions of the other abscissa kinds: energy StE1/d, Q = 2 pi/d, 1/d;
// an unknown kind makes no entry.
TEST(Reflection_Entries, PositionByAbscissaKind) {
    const double d = 4.0 / std::sqrt(2.0);
    const struct {
        int uni;
        double expected;
    } cases[] = {{2, 30.0 / d}, {3, 2.0 * 3.14159265358979 / d}, {4, 1.0 / d}, {5, -1.0}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.uni);
        auto job = test::small_job(1, 10, 20, 3, 4);
        Allocate_Dynamic_Arrays(*job);
        auto& st = job->state;
        st.r.pattern[0].Uni = t.uni;
        st.r.pattern[0].Lambda2 = 0.0f;
        st.r.pattern_params[0].Glb_Value[pattern_slot::StE1 - 1] = 30.0f;
        st.r.phase_params[0].ref().Par_Value[0].fill(0.0f);
        st.r.phase_pattern[0][0].Npr = Npr_PVoigt;
        crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90, 90, 90}, st.kept.structure[0].Cell);
        Reflection_Candidate c;
        c.H = {1, 1, 0};
        c.Hr = {1, 1, 0};
        c.S = static_cast<float>(0.5 / d);
        c.Xmin = 0.0f;
        c.Xmax = 1.0e4f;
        int last = 0;
        auto setup = Prepare_Reflection_Entries(*job, 1, 1);
        const int made = Add_Reflection_Entries(*job, setup, c, last);
        if (t.expected < 0) {
            EXPECT_EQ(made, 0);
            continue;
        }
        ASSERT_EQ(made, 1);
        EXPECT_NEAR(REFS_at(job->arrays.REFS, 0, Refs_Position, 0), t.expected, 1e-4 * t.expected);
        EXPECT_NEAR(REFS_at(job->arrays.REFS, 0, Refs_D, 0), d, 1e-5);
    }
}

}  // namespace
}  // namespace kestrel::engine
