// SPDX-License-Identifier: GPL-3.0-or-later
// From the control file to the models: a phase's profile block, written from
// the inputs of rows of the reference tables (tools/engine/
// broadening_reference.py, tools/engine/corrections_reference.py: the
// formulas in double precision with cctbx d-spacings), is read by the
// profile-block reader, and the broadening, shift and orientation routines,
// fed from the job's records alone, give the rows' values. Each row's model
// reads its own vector or conditions from the block (a platelet vector, an
// axial strain vector, a shift axis, selective-size and shift conditions,
// two and three preferred-orientation axes), so a model reading another
// record than the reader fills gives another value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/profile/broadening.hpp"
#include "kestrel/engine/profile/corrections.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using core::Mat3;
using core::Vec3;


std::string num(double v) {
    std::ostringstream o;
    o << std::setprecision(9) << v;
    return o.str();
}

// A one-pattern, one-phase job whose profile block is read from text:
// constant wavelength, Npr 7, no constraint of the cell by the Laue class.
struct Block_Job {
    test::Scratch_Dir dir;
    test::Message_Capture capture;
    std::unique_ptr<Engine_Job> job = std::make_unique<Engine_Job>();

    Block_Job() {
        auto& st = job->state;
        st.kept.header.NPATT = 1;
        st.r.phase_pattern[0][0].Contribution = 1;
        st.r.phase_pattern[0][0].Npr = 7;
        st.r.phase[0].Laue = 1;
        st.r.pattern[0].Uni = 0;
    }
    int read(const std::string& text) {
        dir.write("profile.pcr", text);
        core::close_all_units();
        EXPECT_EQ(core::unit_open(Pcr_Unit, "profile.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        core::Init_Line_Reader();
        Read_Pcr_Phase_Profile(*job, 1);
        return core::line_reader_state().Status;
    }
    std::string message() const {
        const auto& s = core::line_reader_state();
        return s.Message_Count > 0 ? s.Message_Lines[0] : std::string();
    }
};

std::string cell_lines(const Vec3<float>& len, const Vec3<float>& ang) {
    std::string s;
    for (float x : len) s += " " + num(x);
    for (float x : ang) s += " " + num(x);
    return s + "\n0 0 0 0 0 0\n";
}

// The selection rules of the reference script in the control file's
// condition lines. Size: sign pattern t1 t2 t3, then n1 n2 n3 (the
// coefficients), n4 (the modulus), n5 (the residue); shift: n1 n2 n3 n4 n5
// in the same sense.
const char* const size_conditions[] = {"0 0 0  0 0 0  0 0", "1 2 0  1 1 0  2 2", "0 0 0  1 0 1  3 1",
                                       "0 0 0  0 1 0  0 0"};
const char* const shift_conditions[] = {"1 0 0 2 1", "0 0 0 0 0", "0 1 1 3 3", "0 0 1 2 0"};

TEST(ProfileFromPcr, BroadeningAndShiftOfTheReadBlockMatchTheReference) {
    std::ifstream file(std::string(KESTREL_ENGINE_TEST_DATA) + "/broadening_reference.txt");
    ASSERT_TRUE(file) << "missing reference file";
    // The models whose inputs are vectors or conditions of the block, by
    // kind and model number: rows of each, constant wavelength.
    const std::map<std::pair<char, int>, const char*> models = {
        {{'S', 7}, "axial strain along the axial vector"},
        {{'Z', 1}, "platelets along the platelet vector"},
        {{'Z', -1}, "needles along the platelet vector"},
        {{'Z', -3}, "three selective-size conditions"},
        {{'Z', -4}, "four selective-size conditions"},
        {{'P', 1}, "shift along the shift axis"},
        {{'P', -1}, "shift across the shift axis"},
        {{'P', -4}, "four shift conditions"},
    };
    std::map<std::pair<char, int>, int> rows;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        char kind;
        int uni, str, sm, zm, mods, laue, sat, npar;
        float lam, dtt1, glb2, fh, A, B;
        Vec3<float> len, ang, u, h;
        is >> kind >> uni >> str >> sm >> zm >> mods >> laue >> lam >> dtt1 >> glb2;
        for (auto* v : {&len, &ang, &u, &h}) is >> (*v)[0] >> (*v)[1] >> (*v)[2];
        is >> sat >> fh >> A >> B >> npar;
        std::map<int, float> item;
        std::vector<float> listed(npar);  // the values in the row's order
        for (int i = 0; i < npar; ++i) {
            int s;
            is >> s >> listed[i];
            item[s] = listed[i];
        }
        double ref;
        is >> ref;
        std::vector<double> dref(npar);
        for (auto& x : dref) is >> x;
        ASSERT_FALSE(is.fail()) << line;
        const int model = kind == 'S' ? sm : kind == 'Z' ? zm : mods;
        if (uni != 0 || str != 0 || !models.count({kind, model})) continue;
        SCOPED_TRACE(testing::Message() << models.at({kind, model}) << ": " << line.substr(0, 60));

        Block_Job t;
        auto& st = t.job->state;
        st.r.pattern[0].Lambda1 = lam;
        st.r.phase[0].Str = 0;
        st.r.phase[0].Sol = kind == 'P' ? 1 : 0;
        auto at = [&](int s) { return num(item.count(s) ? item[s] : 0.0f); };
        const std::string vec = num(u[0]) + " " + num(u[1]) + " " + num(u[2]) + "\n";
        std::string text;
        // Scale line (slot 18 its fourth field) with the strain model; the
        // half-width line (slot 51 its seventh field) with the size model.
        text += "1.0 0 0 " + at(18) + " 0 0 " + std::to_string(sm) + "\n0 0 0 0 0 0\n";
        text += "0.01 0 0 0 0 0 " + at(51) + " " + std::to_string(zm) + "\n0 0 0 0 0 0 0\n";
        text += cell_lines(len, ang);
        text += "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
        if (kind == 'P') {
            text += at(38) + " 0 0 " + std::to_string(mods) + "\n0 0 0\n";
            if (mods == 1 || mods == -1) text += vec;
            for (int i = 1; i <= -mods; ++i)
                text += std::string(shift_conditions[i - 1]) + " " + at(63 + i) + " 0\n";
        }
        if (zm == 1 || zm == -1) text += vec;
        for (int i = 1; i <= -zm; ++i) text += std::string(size_conditions[i - 1]) + " " + at(50 + i) + " 0\n";
        if (sm == 7) text += vec + "0 0\n";  // the axial vector, then the Lorentzian strain line
        ASSERT_EQ(t.read(text), 0) << t.message();

        const Microstructure_Input in = Microstructure_Input_Of(*t.job, 0, 0, 1);
        const Mat3<float>& g = st.kept.structure[0].Cell.GR;
        Micro_Reflection r;
        r.Satellite = sat;
        r.Fhasen = fh;
        float v = 0.0f;
        if (kind == 'S') v = STRAIN(in, r, h, metric_dot(g, h, h), g);
        if (kind == 'Z') v = Size_Broadening(in, r, h, metric_dot(g, h, h), g);
        if (kind == 'P') v = Reflection_Peak_Shift(in, r, h, A, B, g);
        // The tolerance of the reference comparison of the models alone: the
        // scale of the terms whose sum the value is.
        double scale = std::fabs(ref);
        for (int i = 0; i < npar; ++i) scale = std::max(scale, std::fabs(dref[i] * listed[i]));
        EXPECT_NEAR(v, ref, 2e-4 * scale + 1e-9);
        ++rows[{kind, model}];
    }
    for (const auto& [key, name] : models) EXPECT_GE(rows[key], 5) << name;
}

TEST(ProfileFromPcr, MultiAxialOrientationOfTheReadBlockMatchesTheReference) {
    std::ifstream file(std::string(KESTREL_ENGINE_TEST_DATA) + "/corrections_reference.txt");
    ASSERT_TRUE(file) << "missing reference file";
    std::string line;
    int rows = 0, two_axes = 0, steps_by_default = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        char form;
        std::string symbol;
        int nor, nax, steps, micro, job, ilo, absm, wl, npar;
        Vec3<float> len, ang, u, h;
        float lambda, f2, bank;
        is >> form >> nor >> symbol >> len[0] >> len[1] >> len[2] >> ang[0] >> ang[1] >> ang[2] >> u[0] >> u[1] >> u[2];
        is >> nax;
        std::vector<Vec3<float>> axes(nax);
        for (auto& a : axes) is >> a[0] >> a[1] >> a[2];
        is >> steps >> micro >> job >> ilo >> absm >> wl >> lambda >> h[0] >> h[1] >> h[2] >> f2 >> bank >> npar;
        std::map<int, float> par;
        bool pattern_params = false;
        for (int i = 0; i < npar; ++i) {
            char where;
            int s;
            float v;
            is >> where >> s >> v;
            if (where == 'p') par[s] = v;
            pattern_params = pattern_params || where == 'g';
        }
        std::array<float, 10> K{};
        for (float& k : K) is >> k;
        double ref;
        is >> ref;
        ASSERT_FALSE(is.fail()) << line;
        if (form != 'C' || nor < 2 || micro != 0 || pattern_params) continue;
        SCOPED_TRACE(line.substr(0, 70));
        std::replace(symbol.begin(), symbol.end(), '_', ' ');

        Block_Job t;
        auto& st = t.job->state;
        st.r.pattern[0].Nor = nor;
        st.r.pattern[0].Lambda1 = lambda;
        st.r.pattern[0].Job = job;
        st.r.pattern[0].Ilo = ilo;
        symmetry::Set_SpaceGroup(symbol, st.kept.structure[0].Group);
        auto at = [&](int s) { return num(par.count(s) ? par[s] : 0.0f); };
        // Bov is the scale line's third field; Pref1 and Pref2 the first two
        // of the asymmetry line. A count of 20 azimuth steps is given as 0,
        // the reader's default.
        std::string text = "1.0 0 " + at(2) + " 0 0 0 0\n0 0 0 0 0 0\n0.01 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n" +
                           cell_lines(len, ang) + at(12) + " " + at(13) + " 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
        const bool default_steps = nor == 3 && steps == 20;
        text += std::to_string(nax) + " " + std::to_string(default_steps ? 0 : steps) + "\n";
        for (int m = 1; m <= nax; ++m) {
            const auto& a = axes[static_cast<std::size_t>(m - 1)];
            text += num(a[0]) + " " + num(a[1]) + " " + num(a[2]) + " " + at(83 + 2 * m) + " 0 " + at(84 + 2 * m) +
                    " 0\n";
        }
        ASSERT_EQ(t.read(text), 0) << t.message();

        const Correction_Input in = Correction_Input_Of(*t.job, 0, 0);
        const auto& cell = st.kept.structure[0].Cell;
        Correction_Reflection r;
        r.Hkl = h;
        r.Metric = cell.GR;
        r.Q = metric_dot(cell.GR, h, h);
        r.S2 = r.Q / 4.0f;
        r.Sin2_Theta = lambda * lambda * r.Q / 4.0f;
        r.Wavelength = wl;
        r.D = 1.0f / std::sqrt(r.Q);
        r.F2 = f2;
        float I = 1.0f;
        const Correction_Output out = Pref_Orientation_CW(in, r, I, nullptr, 0);
        EXPECT_NEAR(out.Corr, ref, 5e-5 * std::fabs(ref) + 1e-7);
        ++rows;
        two_axes += nax == 2;
        steps_by_default += default_steps;
    }
    EXPECT_GE(rows, 40);
    EXPECT_GT(two_axes, 10);
    EXPECT_GT(steps_by_default, 5);
}

// Conditions whose residue and modulus differ, worked by hand: the size
// conditions (n1 n2 n3 n4 n5 after the sign pattern) h + l = 3n + 1, then
// h + k = 2n + 2 for h > 0, k > 0, l = 0; the shift conditions h = 2n + 1,
// then l = 3n. A condition whose sign pattern is 0 0 0 is tested like any
// other (its coefficients are not all zero).
TEST(ProfileFromPcr, ConditionsWithResidueAndModulusByHand) {
    Block_Job t;
    auto& st = t.job->state;
    st.r.pattern[0].Lambda1 = 1.5406f;
    st.r.phase[0].Sol = 1;
    const std::string text =
        "1.0 0 0 0 0 0 0\n0 0 0 0 0 0\n0.01 0 0 0 0 0 0 -2\n0 0 0 0 0 0 0\n" +
        cell_lines({5, 5, 5}, {90, 90, 90}) + "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n" +
        "0 0 0 -2\n0 0 0\n1 0 0 2 1 0.3 0\n0 0 1 3 0 0.7 0\n" +
        "0 0 0  1 0 1  3 1  0.6 0\n1 2 0  1 1 0  2 2  0.9 0\n";
    ASSERT_EQ(t.read(text), 0) << t.message();
    const Microstructure_Input in = Microstructure_Input_Of(*t.job, 0, 0, 1);
    const Mat3<float>& g = st.kept.structure[0].Cell.GR;
    const float H = 0.036475625f * 1.5406f;  // the size scale for constant wavelength
    const float a = 0.3f, b = 0.2f, R = 0.02f * a / b;
    struct Case {
        Vec3<float> h;
        float size, shift;
    };
    for (const Case& c : {
             Case{{1, 0, 0}, H * 0.6f, R * 0.3f},  // h + l = 1; h = 1 odd
             Case{{2, 0, 2}, H * 0.6f, 0.0f},      // h + l = 4; h even, then l = 2 not 3n
             Case{{-2, -2, 0}, H * 0.6f, 0.0f},    // h + l = -2 = 3(-1) + 1; h even, then l = 0 ends the search
             Case{{2, 2, 0}, H * 0.9f, 0.0f},      // h + l = 2; h + k = 4 with the signs (1, 2, 0)
             Case{{3, 1, 0}, H * 0.9f, R * 0.3f},  // h + l = 3; h + k = 4; h odd
             Case{{2, 1, 0}, 0.0f, 0.0f},          // h + l = 2, h + k = 3; h even, then l = 0 ends the search
             Case{{0, 0, 3}, 0.0f, 0.0f},          // h + l = 3, signs (0, 0, 3); h = 0 ends the search
             Case{{2, 0, 3}, 0.0f, R * 0.7f},      // h + l = 5, signs (1, 0, 3); h even, then l = 3
         }) {
        SCOPED_TRACE(testing::Message() << c.h[0] << " " << c.h[1] << " " << c.h[2]);
        const float Q = metric_dot(g, c.h, c.h);
        EXPECT_NEAR(Size_Broadening(in, {}, c.h, Q, g), c.size, 1e-7f);
        EXPECT_NEAR(Reflection_Peak_Shift(in, {}, c.h, a, b, g), c.shift, 1e-7f);
    }
}

// The corrections' switches are the pattern's control words: the
// microabsorption switch its MORE word, the time-of-flight absorption model
// its Iabscor.
TEST(ProfileFromPcr, CorrectionSwitchesAreThePatternsControlWords) {
    auto job = test::small_job(1);
    auto& st = job->state;
    auto& pc = st.r.pattern[0];
    crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, st.kept.structure[0].Cell);
    auto& glb = st.r.pattern_params[0].Glb_Value;
    auto& par = st.r.phase_params[0].ref().Par_Value[0];
    Correction_Reflection r;
    r.Hkl = {1, 0, 0};
    r.Metric = st.kept.structure[0].Cell.GR;
    r.Q = 1.0f / 16.0f;
    r.D = 4.0f;
    r.Sin2_Theta = 0.25f;
    // Microabsorption with MORE 1 (Ilo 0, X-rays): S = 1 - P0 with Cp = 0;
    // MORE 2 (background profiles only) has none.
    pc.Uni = 0;
    pc.Job = 0;
    pc.Ilo = 0;
    glb[pattern_slot::P0_mabs - 1] = 0.1f;
    for (auto [more, want] : {std::pair{1, 0.9f}, std::pair{3, 0.9f}, std::pair{2, 1.0f}}) {
        pc.MORE = more;
        float I = 1.0f;
        EXPECT_NEAR(Pref_Orientation_CW(Correction_Input_Of(*job, 0, 0), r, I, nullptr, 0).Corr, want, 1e-6f) << more;
    }
    // Time of flight, Iabscor 3: A = exp(-mu d 2ThetaBank).
    pc.Uni = 1;
    pc.Iabscor = 3;
    glb[pattern_slot::Bank_2Theta - 1] = 0.5f;
    par[phase_slot::Absorption1 - 1] = 0.2f;
    float I = 1.0f;
    EXPECT_NEAR(Pref_Orientation_TOF(Correction_Input_Of(*job, 0, 0), r, I, nullptr, 0).Corr,
                std::exp(-0.2f * 4.0f * 0.5f), 1e-6f);
    pc.Iabscor = 0;
    I = 1.0f;
    EXPECT_NEAR(Pref_Orientation_TOF(Correction_Input_Of(*job, 0, 0), r, I, nullptr, 0).Corr, 1.0f, 1e-6f);
}

}  // namespace
}  // namespace kestrel::engine
