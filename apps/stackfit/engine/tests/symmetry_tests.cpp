// SPDX-License-Identifier: GPL-3.0-or-later
// The diffraction-symmetry tests: the point group found for models whose
// group numpy confirms (tools/apps/stackfit_symmetry_reference.py), the
// tests' random point pairs and intensities against numpy's, the check of a
// named group (right groups accepted, wrong ones reported and replaced),
// the refusal before the set-up, the failure reports, the integration
// sector of the group and the powder spectrum of that sector against the
// whole circle.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/core/format.hpp"
#include "model_table.hpp"

namespace kestrel::stackfit::testing {
namespace {

const std::vector<Table_Model>& symmetry_models() {
    static const std::vector<Table_Model> models = read_model_table(STACKFIT_TEST_DATA "/symmetry_reference.txt");
    return models;
}

const Table_Model& symmetry_model(const std::string& name) {
    for (const Table_Model& t : symmetry_models())
        if (t.name == name) return t;
    throw std::runtime_error("no model " + name + " in symmetry_reference.txt");
}

const Table_Value& table_value(const Table_Model& t, const std::string& kind) {
    for (const Table_Value& v : t.values)
        if (v.kind == kind) return v;
    throw std::runtime_error("no " + kind + " line for " + t.name);
}

bool is_trial(const std::string& kind) {
    return kind == "rot2" || kind == "rot3" || kind == "rot4" || kind == "mir1" || kind == "mir2" || kind == "mir3";
}

class Symmetry_Tests : public Engine_Test {
protected:
    // The table model in the engine (coordinates in phases, probabilities,
    // flags), its wavelength and tolerance; the set-up, which must succeed,
    // runs with the group unknown (no sector from an untested group), then
    // the named group is put in.
    void load(const Table_Model& t, int code = Symmetry_Unknown) {
        Reset_Stack_Model();
        stack_model().console_capture = &console;
        console.clear();
        ASSERT_TRUE(load_table_model(t)) << t.name;
        Stack_Model& m = model();
        const Table_Value& s = table_value(t, "settings");
        m.lambda = s.values.at(0);
        m.tolerance = s.values.at(1);
        m.symmetry_code = Symmetry_Unknown;
        m.point_group_name = Point_Group_Symbol(Symmetry_Unknown);
        bool ok = true;
        OPTIMZ(ok);
        ASSERT_TRUE(ok) << t.name << "\n" << console_text();
        m.symmetry_code = code;
        m.point_group_name = Point_Group_Symbol(code);
        console.clear();
    }

    static int group_of(const Table_Model& t) { return static_cast<int>(table_value(t, "settings").values.at(2)); }
};

// ---- The group found ---------------------------------------------------------------------------

// For every model, the set-up's limits and threshold are numpy's (the
// limit rule with the wavelength halved until two steps fit, and 1e-5 of
// the mean numpy intensity at the 25 points of the seed -1 stream); the
// search draws numpy's points in numpy's order, with numpy's intensities
// (1e-9), each test's outcome and the final deviation are numpy's, and
// the group is the one numpy confirmed at 300 further points.
TEST_F(Symmetry_Tests, GroupFoundIsTheGroupNumpyConfirms) {
    ASSERT_EQ(symmetry_models().size(), 8u);
    for (const Table_Model& t : symmetry_models()) {
        SCOPED_TRACE(t.name);
        load(t);
        Stack_Model& m = model();
        const Table_Value& lim = table_value(t, "limits");
        EXPECT_EQ(m.h_limit, static_cast<int>(lim.values.at(0)));
        EXPECT_EQ(m.k_limit, static_cast<int>(lim.values.at(1)));
        EXPECT_EQ(m.l_limit, lim.values.at(2));
        EXPECT_NEAR(m.threshold_intensity, lim.values.at(4), 1e-9 * lim.values.at(4));
        const double model_lambda = m.lambda;

        std::vector<Symmetry_Trial> log;
        m.symmetry_trial_log = &log;
        bool ok = true;
        const int code = GET_SYM(ok);
        m.symmetry_trial_log = nullptr;
        ASSERT_TRUE(ok) << console_text();
        EXPECT_EQ(code, group_of(t));
        EXPECT_EQ(m.symmetry_code, group_of(t));
        EXPECT_EQ(m.point_group_name, Point_Group_Symbol(group_of(t)));
        EXPECT_EQ(m.lambda, model_lambda);  // the test wavelength is put back
        EXPECT_TRUE(console.empty()) << console_text();

        std::size_t i = 0;
        for (const Table_Value& v : t.values) {
            if (is_trial(v.kind)) {
                ASSERT_LT(i, log.size());
                const Symmetry_Trial& got = log[i++];
                EXPECT_EQ(std::string(1, got.kind) + std::to_string(got.n),
                          std::string(1, v.kind[0] == 'r' ? 'R' : 'M') + v.kind.substr(3));
                EXPECT_EQ(got.h, v.h);
                EXPECT_EQ(got.k, v.k);
                EXPECT_NEAR(got.l, v.l, 1e-12);
                ASSERT_EQ(got.intensity.size(), v.values.size());
                for (std::size_t e = 0; e < v.values.size(); ++e)
                    EXPECT_NEAR(got.intensity[e], v.values[e], 1e-9 * std::fabs(v.values[e]) + 1e-15)
                        << v.kind << " " << v.h << " " << v.k << " " << v.l;
            }
        }
        EXPECT_EQ(i, log.size());
        // The deviation after the last test: rounding noise (~1e-13) for
        // every model, since only elements that hold keep theirs.
        double last_deviation = 0;
        for (const Table_Value& v : t.values)
            if (v.kind.size() > 7 && v.kind.substr(v.kind.size() - 7) == "_result") last_deviation = v.values.at(1);
        EXPECT_NEAR(m.symmetry_deviation, last_deviation, 1e-9);
        // The mirror results are numpy's elements where they were tested.
        const Table_Value& el = table_value(t, "elements");
        if (el.values.at(3) >= 0) {
            EXPECT_EQ(m.mirror_on_h, el.values.at(3) == 1);
            EXPECT_EQ(m.mirror_on_k, el.values.at(4) == 1);
            EXPECT_EQ(m.mirror_on_diagonal, el.values.at(5) == 1);
        }
    }
}

// The tests may run before the coordinates become phases (before the model
// echo): a phase copy is used and the fractions come back bit for bit.
TEST_F(Symmetry_Tests, FractionsAreKeptExactly) {
    const Table_Model& t = symmetry_model("trigonal");
    load(t);
    Stack_Model& m = model();
    for (int u = 0; u < m.n_unique; ++u)
        for (int a = 0; a < m.layer_atom_count[u]; ++a) {
            const Table_Atom& at = t.layers[u].atoms[a];
            m.atom_xyz[u][a] = {at.x, at.y, at.z};
        }
    m.coordinates_in_phases = false;
    const Atom_Table<Vector3> fractions = m.atom_xyz;
    bool ok = true;
    EXPECT_EQ(GET_SYM(ok), 5);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(m.coordinates_in_phases);
    EXPECT_TRUE(m.atom_xyz == fractions);
}

// ---- Checking a named group ------------------------------------------------------------------

// Named groups on the confirmed models. A group whose elements numpy found
// is accepted with its fit report; a group that lacks an element in the
// intensities (a diad, a triad, a mirror) or whose cell condition fails is
// reported, and the group found replaces it.
TEST_F(Symmetry_Tests, NamedGroupsTable) {
    struct Case { const char* model; int named; bool fits; int final_code; const char* missing; };
    const Case cases[] = {
        {"hcp_faults", 10, true, 10, nullptr},
        {"hcp_faults", 6, true, 6, nullptr},     // a subgroup fits: its sector is still sound
        {"hcp_faults", 1, true, 1, nullptr},
        {"fcc_twins", 6, true, 6, nullptr},
        {"fcc_twins", 5, true, 5, nullptr},
        {"fcc_twins", 10, false, 6, "2-fold axis along c*"},
        {"fcc_twins", 9, false, 6, "2-fold axis along c*"},
        {"fcc_twins", 2, false, 6, "2-fold axis along c*"},
        {"trigonal", 6, false, 5, "vertical mirror"},
        {"trigonal", 5, true, 5, nullptr},
        {"orthorhombic", 4, true, 4, nullptr},
        {"orthorhombic", 2, true, 2, nullptr},
        {"monoclinic", 3, true, 3, nullptr},
        {"monoclinic", 4, false, 3, "2-fold axis along c*"},
        {"tetragonal", 8, true, 8, nullptr},
        {"tetragonal", 7, true, 7, nullptr},
        {"no_symmetry", 5, false, 1, "3-fold axis along c*"},
        {"no_symmetry", 10, false, 1, "2-fold axis along c*"},
        {"no_symmetry", 3, false, 1, "vertical mirror"},
        {"oblique_diad", 2, true, 2, nullptr},
    };
    for (const Case& c : cases) {
        const Table_Model& t = symmetry_model(c.model);
        SCOPED_TRACE(std::string(c.model) + " named " + std::to_string(c.named));
        load(t, c.named);
        Stack_Model& m = model();
        const std::string named = Point_Group_Symbol(c.named).substr(0, Point_Group_Symbol(c.named).find(' '));
        const std::string found = Point_Group_Symbol(c.final_code).substr(0, Point_Group_Symbol(c.final_code).find(' '));
        bool ok = true;
        CHK_SYM(ok);
        ASSERT_TRUE(ok) << console_text();
        EXPECT_EQ(m.symmetry_code, c.final_code);
        EXPECT_EQ(m.point_group_name, Point_Group_Symbol(c.final_code));
        if (c.fits) {
            // Equivalent intensities agree to rounding (~1e-13, numpy's
            // deviations in the table): better than one part in a million.
            ASSERT_EQ(console.size(), 2u) << console_text();
            EXPECT_EQ(console[0], " => The diffraction data fits the point group symmetry " + named + "'");
            EXPECT_EQ(console[1], "    with a tolerance better than one part in a million.");
        } else {
            // tolerance 0.01: one part in 100, written in six columns.
            ASSERT_EQ(console.size(), 5u) << console_text();
            EXPECT_EQ(console[0], " => The diffraction data do not fit the point group symmetry '" + named + "'");
            EXPECT_EQ(console[1], std::string("    no ") + c.missing + " within a tolerance of one part in    100");
            EXPECT_EQ(console[2], " Re-evaluating diffraction symmetry");
            EXPECT_EQ(console[3], " Diffraction point symmetry is found to be '" + found + "'");
            EXPECT_EQ(console[4], "   with a tolerance of one part in    100");
        }
    }
}

// A loose tolerance (100 %) lets the diad of the model without symmetry
// pass; the report then measures it. CHK_SYM's diad test draws the same 25
// points as the search's first test (both restart the stream), so numpy's
// intensities of the table give the expected deviation: the largest
// |I1 - I2| / (I1 + I2) over the trials whose mean is not below the
// threshold, reported as 1/t with one decimal above 0.1.
TEST_F(Symmetry_Tests, FitReportMeasuresTheDeviation) {
    const Table_Model& t = symmetry_model("no_symmetry");
    load(t, 2);
    Stack_Model& m = model();
    m.tolerance = 1.0;
    double want = 0;
    for (const Table_Value& v : t.values) {
        if (v.kind != "rot2") continue;
        const double a = v.values.at(0), b = v.values.at(1);
        if ((a + b) / 2 >= m.threshold_intensity) want = std::max(want, std::fabs(a - b) / (a + b));
    }
    ASSERT_GT(want, 0.1);
    bool ok = true;
    CHK_SYM(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(m.symmetry_code, 2);
    EXPECT_NEAR(m.symmetry_deviation, want, 1e-9);
    ASSERT_EQ(console.size(), 2u) << console_text();
    EXPECT_EQ(console[0], " => The diffraction data fits the point group symmetry 2/M(1)'");
    EXPECT_EQ(console[1], "    with a tolerance of one part in " + core::fmt_fixed(1 / want, 4, 1));
}

// Trials whose mean lies below the threshold are judged against the
// threshold itself and never raise the deviation: with a threshold above
// every intensity, every test of the model without symmetry passes with a
// deviation of 0, and the search ends at 6/MMM.
TEST_F(Symmetry_Tests, TrialsBelowTheThresholdAreJudgedAbsolutely) {
    const Table_Model& t = symmetry_model("no_symmetry");
    load(t);
    Stack_Model& m = model();
    double top = 0;
    for (const Table_Value& v : t.values)
        if (is_trial(v.kind))
            for (const double x : v.values) top = std::max(top, x);
    m.threshold_intensity = 4 * top;  // every mean and every |u - I| stays below top
    bool ok = true;
    EXPECT_EQ(GET_SYM(ok), 10);
    EXPECT_TRUE(ok);
    EXPECT_EQ(m.symmetry_deviation, 0.0);
}

// Cell conditions: a = b before the angle; the mismatch lines, then the
// group found. AXIAL with a = b needs nothing and reports nothing.
TEST_F(Symmetry_Tests, CellMismatchReEvaluates) {
    load(symmetry_model("hcp_faults"), 4);
    bool ok = true;
    CHK_SYM(ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(console.size(), 5u) << console_text();
    EXPECT_EQ(console[0], " The cell angle of120.000 degrees,");
    EXPECT_EQ(console[1], "  is inconsistent with point group symmetry 'MMM'");
    EXPECT_EQ(console[2], " Re-evaluating diffraction symmetry");
    EXPECT_EQ(console[3], " Diffraction point symmetry is found to be '6/MMM'");
    EXPECT_EQ(console[4], "   with a tolerance of one part in    100");
    EXPECT_EQ(model().symmetry_code, 10);

    load(symmetry_model("orthorhombic"), 8);
    model().tolerance = 0.2;  // one part in 5.0 (four columns, one decimal)
    CHK_SYM(ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(console.size(), 5u) << console_text();
    EXPECT_EQ(console[0], " The cell a and b dimensions,   3.000 Angstroms by   4.000 Angstroms,");
    EXPECT_EQ(console[1], "    are inconsistent with point group symmetry '4/MMM'");
    EXPECT_EQ(console[3], " Diffraction point symmetry is found to be 'MMM'");
    EXPECT_EQ(console[4], "   with a tolerance of one part in  5.0");
    EXPECT_EQ(model().symmetry_code, 4);

    load(symmetry_model("tetragonal"), Symmetry_Axial);
    CHK_SYM(ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(console.empty()) << console_text();
    EXPECT_EQ(model().symmetry_code, Symmetry_Axial);
}

// ---- Before the set-up and on failures -------------------------------------------------------

// Without the set-up's limits and threshold nothing is tested and nothing
// is reported as fitting: both refuse with a message, the group stays.
TEST_F(Symmetry_Tests, RefusedBeforeTheSetUp) {
    const Table_Model& t = symmetry_model("fcc_twins");
    ASSERT_TRUE(load_table_model(t));
    Stack_Model& m = model();
    m.lambda = 0.7;
    m.tolerance = 0.01;
    for (const int code : {Symmetry_Unknown, 10, 1}) {
        console.clear();
        m.symmetry_code = code;
        m.point_group_name = Point_Group_Symbol(code);
        bool ok = true;
        if (code == Symmetry_Unknown)
            EXPECT_EQ(GET_SYM(ok), 0);
        else
            CHK_SYM(ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(m.symmetry_code, code);
        EXPECT_EQ(m.point_group_name, Point_Group_Symbol(code));
        ASSERT_EQ(console.size(), 2u) << console_text();
        const std::string routine = code == Symmetry_Unknown ? "GET_SYM" : "CHK_SYM";
        EXPECT_EQ(console[0],
                  " => ERROR in " + routine + ": the symmetry tests need the limits and the intensity threshold of OPTIMZ");
        EXPECT_EQ(console[1], "    (run OPTIMZ with the model first; no point group was tested)");
    }
    // The tests themselves find no element and draw nothing.
    int seed = -1;
    bool ok = true;
    EXPECT_FALSE(TST_ROT(3, seed, ok));
    EXPECT_FALSE(TST_MIR(1, seed, ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(seed, -1);
    // A code the sector table does not know is refused too.
    m.symmetry_code = Symmetry_Unknown;
    console.clear();
    EXPECT_FALSE(Apply_Symmetry_Sector());
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], " => ERROR: No integration sector for the point group code   -1 (the symmetry was not found or checked)");
}

// Other n, and mirrors on an oblique cell: false at once, nothing drawn.
TEST_F(Symmetry_Tests, TestsOutsideTheirDomainDrawNothing) {
    load(symmetry_model("oblique_diad"));
    for (const int n : {0, 1, 5}) {
        int seed = -1;
        bool ok = true;
        EXPECT_FALSE(TST_ROT(n, seed, ok)) << n;
        EXPECT_EQ(seed, -1);
    }
    for (const int n : {0, 1, 2, 3, 4}) {
        int seed = -1;
        bool ok = true;
        EXPECT_FALSE(TST_MIR(n, seed, ok)) << n;  // gamma 100: no mirror
        EXPECT_EQ(seed, -1);
        EXPECT_TRUE(ok);
    }
    EXPECT_TRUE(console.empty()) << console_text();
}

// A sampling region without acceptable points (an l limit of 0, as a short
// layer spacing gives, while the axis test needs l above 0.01) ends the
// test with a warning instead of drawing for ever; the axis counts as
// absent.
TEST_F(Symmetry_Tests, EmptySamplingRegionEnds) {
    load(symmetry_model("hcp_faults"));
    Stack_Model& m = model();
    m.l_limit = 0;
    int seed = -1;
    bool ok = true;
    EXPECT_FALSE(TST_ROT(2, seed, ok));
    EXPECT_TRUE(ok);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0],
              " => WARNING: TST_ROT found no test point inside 2-theta of  45.0 degrees; the 2-fold axis is taken as absent");
    // The triad needs no l: it still finds its axis in the l = 0 plane.
    console.clear();
    seed = -1;
    EXPECT_TRUE(TST_ROT(3, seed, ok));
    EXPECT_TRUE(console.empty()) << console_text();
}

// A singular recursion at every point (one layer type on itself with no
// shift, transition factor 1: I - M = 0): the intensity fails at the first
// test point, the reports follow innermost first, and nothing is written.
TEST_F(Symmetry_Tests, FailedIntensityReports) {
    Stack_Model& m = model();
    set_cell(2.5, 2.5, 2.04, 120);
    set_layer(1, {{"X", 0, 0, 0}});
    m.num_layer_types = 1;
    m.unique_of_layer[0] = 1;
    m.n_atom_types = 1;
    m.atom_type_of[0][0] = 1;
    m.type_found[0] = true;
    m.neutron_sf[0] = 1.0;
    m.radiation_kind = Radiation_Neutron;
    m.lambda = 0.7;
    m.tolerance = 0.01;
    set_transition(1, 1, 1.0, 0, 0, 0);
    m.transition_on[0][0] = true;
    m.fw_zero[0][0] = m.no_fw = m.same_fw = true;
    m.existence_prob[0] = 1;
    m.recursive_stacking = m.infinite_stacking = true;
    m.alpha_scale[0][0] = 1.0;
    Coordinates_To_Phases();
    // The set-up's values, forced (its own threshold search would fail first).
    m.two_theta_symmetry = m.pi / 4;
    m.symmetry_trials = 25;
    m.h_limit = m.k_limit = 2;
    m.l_limit = 2;
    m.threshold_intensity = 1e-5;

    auto tail = [&](std::size_t from_end) { return console.at(console.size() - from_end); };
    m.symmetry_code = Symmetry_Unknown;
    m.point_group_name = Point_Group_Symbol(Symmetry_Unknown);
    bool ok = true;
    EXPECT_EQ(GET_SYM(ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m.point_group_name, Point_Group_Symbol(Symmetry_Unknown));
    EXPECT_EQ(m.symmetry_code, Symmetry_Unknown);
    ASSERT_GE(console.size(), 6u) << console_text();
    EXPECT_EQ(tail(6), " ERROR returned from INTENS in subroutine PNTINT");
    EXPECT_EQ(tail(4), " => ERROR in intensity calculation in TST_ROT");
    EXPECT_EQ(tail(3).rfind("    at h,k,l = ", 0), 0u) << tail(3);
    EXPECT_EQ(tail(2), " ERROR in GET_SYM: error returned by TST_ROT");
    EXPECT_EQ(tail(1), "       while testing for  2-fold axis.");
    // PNTINT's point and the test's are the same point.
    const std::string pnt = tail(5), tst = tail(3);
    EXPECT_EQ(pnt.substr(9, 7), tst.substr(15, 7)) << pnt << " / " << tst;

    console.clear();
    m.symmetry_code = 3;
    ok = true;
    CHK_SYM(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m.symmetry_code, 3);
    ASSERT_GE(console.size(), 3u);
    EXPECT_EQ(tail(3), " ERROR in intensity calculation in TST_MIR");
    EXPECT_EQ(tail(1), " ERROR in CHK_SYM");
    EXPECT_EQ(std::count_if(console.begin(), console.end(),
                            [](const std::string& l) { return l.find("fits") != std::string::npos; }),
              0);
}

// ---- The driver's set-up ---------------------------------------------------------------------

// OPTIMZ_And_Symmetry: the set-up, the search or check, then the sector of
// the resulting group. A named 2/M(2) keeps its sector: the set-up alone,
// before the mirror tests, would drop it to -1 ("confused"); a wrong group
// is replaced by the group found and its sector used; an unknown group is
// found; AXIAL still prints its line.
TEST_F(Symmetry_Tests, SetUpWithSymmetryTable) {
    struct Case { const char* model; int named; int final_code; double count; std::vector<std::string> lines; };
    const std::vector<Case> cases = {
        {"monoclinic", 3, 3, 2,
         {" => The diffraction data fits the point group symmetry 2/M(2)'",
          "    with a tolerance better than one part in a million."}},
        {"hcp_faults", Symmetry_Unknown, 10, 12, {}},
        {"fcc_twins", 10, 6, 6,
         {" => The diffraction data do not fit the point group symmetry '6/MMM'",
          "    no 2-fold axis along c* within a tolerance of one part in    100",
          " Re-evaluating diffraction symmetry", " Diffraction point symmetry is found to be '-3M'",
          "   with a tolerance of one part in    100"}},
        {"tetragonal", Symmetry_Axial, Symmetry_Axial, 1, {" => Axial integration only selected."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Reset_Stack_Model();
        stack_model().console_capture = &console;
        console.clear();
        const Table_Model& t = symmetry_model(c.model);
        ASSERT_TRUE(load_table_model(t));
        Stack_Model& m = model();
        m.lambda = table_value(t, "settings").values.at(0);
        m.tolerance = table_value(t, "settings").values.at(1);
        m.symmetry_code = c.named;
        m.point_group_name = Point_Group_Symbol(c.named);
        bool ok = true;
        OPTIMZ_And_Symmetry(ok);
        ASSERT_TRUE(ok) << console_text();
        EXPECT_EQ(console, c.lines) << console_text();
        EXPECT_EQ(m.symmetry_code, c.final_code);
        EXPECT_EQ(m.point_group_name, Point_Group_Symbol(c.final_code));
        EXPECT_EQ(m.wedge_count, c.count);
        EXPECT_GT(m.threshold_intensity, 0);
    }
    // The set-up's failure ends it before any test: nothing is reported as
    // fitting and the group named stays.
    Reset_Stack_Model();
    stack_model().console_capture = &console;
    console.clear();
    ASSERT_TRUE(load_table_model(symmetry_model("orthorhombic")));
    model().lambda = 0;  // no wavelength: the set-up refuses
    model().symmetry_code = 4;
    model().point_group_name = Point_Group_Symbol(4);
    bool ok = true;
    OPTIMZ_And_Symmetry(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(model().symmetry_code, 4);
    EXPECT_EQ(model().point_group_name, Point_Group_Symbol(4));
    EXPECT_EQ(std::count_if(console.begin(), console.end(),
                            [](const std::string& l) { return l.find("fits") != std::string::npos; }),
              0);
}

// ---- The integration sector ------------------------------------------------------------------

// The sector follows the group found: edges, multiplicity and the angles
// from a* (a* and b* 60 degrees apart at gamma 120, so a* + b* lies at 30
// degrees; 90 degrees apart at gamma 90). With the mirror results of the
// tests, 2/M(2) keeps its own sector instead of falling to -1.
TEST_F(Symmetry_Tests, SectorOfTheGroupFound) {
    struct Case { const char* model; int code; double count, edge, angle1_deg, angle2_deg; bool rotations; };
    const Case cases[] = {
        {"hcp_faults", 10, 12, 0.5, 0, 30, false},
        {"fcc_twins", 6, 6, 0.5, 0, 60, false},
        {"trigonal", 5, 3, 1, 0, 120, true},   // (1,0) to (-1,1): b* - a* at 120 degrees
        {"orthorhombic", 4, 4, 0.5, 0, 90, false},
        {"monoclinic", 3, 2, 0.5, 0, 180, false},
        {"tetragonal", 8, 8, 0.5, 0, 45, false},
        {"no_symmetry", 1, 1, 1, -180, 180, true},
        {"oblique_diad", 2, 2, 1, 0, 180, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        load(symmetry_model(c.model));
        Stack_Model& m = model();
        bool ok = true;
        ASSERT_EQ(GET_SYM(ok), c.code);
        ASSERT_TRUE(Apply_Symmetry_Sector()) << console_text();
        EXPECT_EQ(m.symmetry_code, c.code);
        EXPECT_EQ(m.wedge_count, c.count);
        EXPECT_EQ(m.edge_weight, c.edge);
        EXPECT_EQ(m.rotations_only, c.rotations);
        EXPECT_NEAR(m.wedge_angle1 * m.rad_to_deg, c.angle1_deg, 1e-9);
        EXPECT_NEAR(m.wedge_angle2 * m.rad_to_deg, c.angle2_deg, 1e-9);
        EXPECT_TRUE(console.empty()) << console_text();
        // The set-up derives the same sector from the stored group.
        const double count = m.wedge_count, a1 = m.wedge_angle1, a2 = m.wedge_angle2;
        OPTIMZ(ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(m.wedge_count, count);
        EXPECT_EQ(m.wedge_angle1, a1);
        EXPECT_EQ(m.wedge_angle2, a2);
    }
}

// The powder spectrum over the sector of the group found equals the
// spectrum over the whole circle (code 1), point by point where the pattern
// is not negligible and over every 5-degree window. The rods the sector
// stands for carry the same intensities along l (the group holds), so the
// two differ by rounding only (about 1e-13 here); 1e-6 leaves room for an
// adaptive bisection decided differently by a rounding. A wrong group's
// sector moves intensity: more than 1 % in some window (18 to 56 % here).
// Neutrons, 10 to 60 degrees in steps of 0.1.
TEST_F(Symmetry_Tests, SectorSpectrumEqualsTheWholeCircle) {
    struct Case { const char* model; int wrong; };
    const Case cases[] = {{"hcp_faults", 0}, {"fcc_twins", 10}, {"trigonal", 6}, {"orthorhombic", 0},
                          {"monoclinic", 4}, {"tetragonal", 0}, {"oblique_diad", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        load(symmetry_model(c.model));
        Stack_Model& m = model();
        m.th2_min = 10 * m.deg_to_rad;
        m.th2_max = 60 * m.deg_to_rad;
        m.d_theta = 0.5 * 0.1 * m.deg_to_rad;
        auto spectrum_of = [&](int code) {
            m.symmetry_code = code;
            EXPECT_TRUE(Apply_Symmetry_Sector());
            EXPECT_TRUE(GETSPC(AGLQ16)) << console_text();
            return std::vector<double>(m.spectrum.begin(), m.spectrum.begin() + m.spectrum_points);
        };
        bool ok = true;
        const int found = GET_SYM(ok);
        ASSERT_TRUE(ok);
        const std::vector<double> sector = spectrum_of(found);
        const std::vector<double> circle = spectrum_of(1);
        // (60 - 10) / 0.1 + 1 = 501 points, 500 after the rounding of the
        // step's binary value.
        ASSERT_GE(sector.size(), 500u);
        ASSERT_EQ(circle.size(), sector.size());
        const double top = *std::max_element(circle.begin(), circle.end());
        ASSERT_GT(top, 0);
        for (std::size_t p = 0; p < circle.size(); ++p) {
            if (circle[p] > 1e-3 * top) {
                EXPECT_NEAR(sector[p], circle[p], 1e-6 * circle[p]) << "point " << p + 1;
            }
        }
        double worst_wrong = 0;
        std::vector<double> wrong;
        if (c.wrong) wrong = spectrum_of(c.wrong);
        for (std::size_t w = 0; w + 50 <= circle.size(); w += 50) {
            double s = 0, f = 0, x = 0;
            for (std::size_t p = w; p < w + 50; ++p) {
                s += sector[p];
                f += circle[p];
                if (c.wrong) x += wrong[p];
            }
            EXPECT_NEAR(s, f, 1e-6 * f) << "window from point " << w + 1;
            if (c.wrong && f > 0) worst_wrong = std::max(worst_wrong, std::fabs(x / f - 1));
        }
        if (c.wrong) {
            EXPECT_GT(worst_wrong, 0.01);
        }
    }
}

}  // namespace
}  // namespace kestrel::stackfit::testing
