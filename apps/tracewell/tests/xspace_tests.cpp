// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's x-space: a new profile accepted, converted or refused by
// the window's variable (the whole decision table, with dialogs 124 and 134
// answered by a headless script); the change of every loaded profile into
// another variable (the whole matrix of current and target spaces, the
// values checked against d computed here); the wavelength and dtt grids'
// logic with a simulated user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "files/open_prf.hpp"
#include "files/prf_reader.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/headless.hpp"
#include "plot/plot_state.hpp"
#include "shell/axis_legends.hpp"
#include "shell/wavelength_dialogs.hpp"
#include "shell/xspace.hpp"

namespace kestrel::tracewell {
namespace {

using instrument::Diffraction_Pattern;

// Each test, and each row of a table test, begins here, because the store, the plot state and the
// headless layer are shared by the whole program. Without the reset a profile, a legend or a
// recorded dialog of the row before would be seen by the next. An empty script holds no answers,
// which suits cases where no dialog may open.
void start(const std::string& script = "") {
    Store() = Profile_Store{};
    Plot() = Plot_State{};
    gui::Gui_Start_Headless(script);
}

// Builds a pattern with one point per abscissa and every intensity 1. c1 and c2 fill the two
// wavelength slots, which hold lambda1 and lambda2 for an angle profile but dtt1 and dtt2 for a
// time-of-flight one.
Diffraction_Pattern pattern_of(const char* scat_var, std::vector<float> x, float c1, float c2) {
    Diffraction_Pattern p;
    core::assign_fixed(p.scat_var, scat_var);
    p.npts = static_cast<int>(x.size());
    p.y.assign(x.size(), 1.0f);
    // Comes after the two uses of x.size() above, since a vector that has been moved from no
    // longer has a size to rely on.
    p.x = std::move(x);
    p.wavelengths[0] = c1;
    p.wavelengths[1] = c2;
    return p;
}

// The record is cleared before it is named, so a test sets just the fields it is about. Trailing
// blanks in the name are passed on as given, and several tests use them to check that the shown
// name is trimmed.
Prf_Data record_named(const std::string& name) {
    Prf_Data r;
    Clear_Prf_Data(r);
    r.File_Name = name;
    return r;
}

// Looks for the fragment inside single record lines. A fragment must therefore be text of one
// call, and a false answer after start() means that no such call was recorded in this case.
bool record_has(const std::string& fragment) {
    for (const auto& l : gui::Headless_Record())
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

// The tolerance is relative above 1 and absolute below it: a wanted 20000 allows 0.06, a wanted
// 0.25 allows 3e-6. That leaves room for a few single-precision roundings but not for a wrong
// constant or formula.
bool close_to(double got, double want) {
    return std::abs(got - want) <= 3e-6 * std::max(1.0, std::abs(want));
}

// ---- a new profile against the window's variable ----

constexpr const char* merge_x = "It is not possible to merge different x-spaces";

// One cell of the table: the window's variable, the profile's variable and what must come of it.
// The message is compared for 'a' and 'r'; for 'c' it stays empty here, because a conversion must
// leave the caller's message alone.
struct Join_Row {
    const char* present;
    const char* incoming;
    char outcome;  // 'a' accepted as it is, 'c' converted, 'r' refused
    std::string message;
};

// The decision table; 2theta profiles are at 20 and 40 degrees with lambda1
// 1.5406, time-of-flight profiles at 5000 and 20000 with dtt1 5000, dtt2 0.
const std::vector<Join_Row>& join_rows() {
    // Messages are compared character for character, so blanks at the end, the \r between the two
    // halves and the spelling all count. Variable names are matched with their case: "2theta"
    // joins a 2theta window, while "2Theta" is an unknown variable.
    static const std::vector<Join_Row> rows = {
        {"----", "2theta", 'a', "noerror"},
        {"----", "TOF", 'a', "noerror"},
        {"----", "mono", 'a', "noerror"},
        {"----", "Frequency", 'a', "noerror"},
        {"2theta", "2theta", 'a', "noerror"},
        {"2theta", "TOF", 'r',
         "Present space: 2theta, file in TOF,\rIt is not possible to merge different scattering "
         "variables "},
        {"2theta", "mono", 'r',
         "Present Space: 2theta, file type Integrated Intensity,\rconversion of xspace is not "
         "permitted"},
        {"2theta", "Energy", 'r',
         std::string("Present Space: 2theta, file type: General Abcisa,\r") + merge_x},
        {"TOF", "2theta", 'r',
         "Present space: TOF, file in 2theta,\rIt is not possible to merge different scattering "
         "variables"},
        {"TOF", "TOF", 'a', "noerror"},
        {"TOF", "mono", 'r',
         "Present space: TOF, file type Integrated Intensity,\rconversion of xspace is not "
         "permitted"},
        {"TOF", "Lambda", 'r',
         std::string("Present Space: TOF, file type: General Abcisa,\r") + merge_x},
        {"mono", "2theta", 'r',
         "Present space: Integrated Intensity, file in 2theta,\rconversion of xspace is not "
         "permitted"},
        {"mono", "TOF", 'r',
         "Present space: Integrated Intensity, file in TOF,\rconversion of xspace is not "
         "permitted"},
        {"mono", "mono", 'r',
         "Present space: Integrated Intensity, file type Integrated Intensity,\ronly one profile "
         "of type Integrated "
         "Intensity can be plotted at same time"},
        {"mono", "Time", 'r',
         std::string("Present Space: Integrated Intensity, file type: General Abcisa,\r") +
             merge_x},
        {"d-space", "2theta", 'c', ""},
        {"d-space", "TOF", 'c', ""},
        {"d-space", "mono", 'r',
         "Present space: d-spacing, file type Integrated Intensity,\ronly a single Integrated "
         "Intensity type is allowed "
         "at the same time"},
        {"d-space", "Distance", 'r',
         std::string("Present Space: d-spacing, file type: General Abcisa,\r") + merge_x},
        {"q-space", "2theta", 'c', ""},
        {"q-space", "TOF", 'c', ""},
        {"q-space", "mono", 'r',
         "Present Space: q-space, file type Integrated Intensity ,\ronly one profile of type "
         "Integrated Intensity is "
         "allowed at same time"},
        {"q-space", "Temperature", 'r',
         std::string("Present Space: q-space, file type: General Abcisa,\r") + merge_x},
        {"s-space", "2theta", 'c', ""},
        {"s-space", "TOF", 'c', ""},
        {"s-space", "mono", 'r',
         "Present Space: s-space, file type Integrated Intensity,\ronly one Integrated Intensity "
         "pattern is allowed at "
         "the same time"},
        {"s-space", "Energy", 'r',
         std::string("Present Space: s-space, file type: General Abcisa,\r") + merge_x},
        {"Energy", "2theta", 'r',
         std::string("Present space: Energy, file in 2Theta,\r") + merge_x},
        {"Energy", "TOF", 'r', std::string("Present space: Energy, file in TOF,\r") + merge_x},
        {"Distance", "mono", 'r',
         std::string("Present Space: Distance, file type Integrated Intensity \r") + merge_x},
        {"Distance", "Distance", 'a', "noerror"},
        {"Distance", "Time", 'r',
         std::string("Present Space: Distance, file type General Abcisa \r") + merge_x},
        {"Frequency", "Lambda", 'r',
         std::string("Present Space: Frequency, file type General Abcisa \r") + merge_x},
        {"hkl", "2theta", 'r', "Tracewell in unknown X-space "},
        {"hkl", "2Theta", 'r', "Tracewell in unknown X-space "},
        {"2theta", "2Theta", 'r', "Unknown scattering variable: 2Theta"},
        {"----", "d-space", 'r', "Unknown scattering variable: d-space"},
        {"q-space", "q-space", 'r', "Unknown scattering variable: q-space"},
        {"Time", "", 'r', "Unknown scattering variable: "},
    };
    return rows;
}

// The values a converted profile must hold, from d computed here.
std::vector<double> expected_join(const std::string& present, const std::string& incoming) {
    // Goes through d for each space. The angles 40 and 20 give d of about 2.252 and 4.436; the
    // times 5000 and 20000 over dtt1 5000 give 1 and 4.
    std::vector<double> d;
    if (incoming == "2theta")
        for (double tth : {40.0, 20.0}) d.push_back(1.5406 / (2 * std::sin(tth / 2 * M_PI / 180)));
    else
        for (double t : {5000.0, 20000.0}) d.push_back(t / 5000.0);
    std::vector<double> v;
    for (double x : d)
        v.push_back(present == "q-space" ? 2 * M_PI / x : present == "s-space" ? 1 / x : x);
    // 1/d and 2 pi/d turn the order round, so d of 1 and 4 becomes s of 1 and 0.25. Sorting gives
    // the ascending order in which a converted profile must hold its points.
    std::sort(v.begin(), v.end());
    return v;
}

TEST(ConvertXspaceProfiles, DecisionTable) {
    for (const Join_Row& row : join_rows()) {
        SCOPED_TRACE(std::string(row.present) + " <- " + row.incoming);
        start();
        Plot().XSpace = row.present;
        // Every variable other than TOF gets the two angles. For the general and integrated types
        // the values mean nothing here, as these rows are accepted or refused and the abscissae
        // must just come back unchanged.
        const bool tof = std::string(row.incoming) == "TOF";
        Diffraction_Pattern p = tof ? pattern_of(row.incoming, {5000.0f, 20000.0f}, 5000.0f, 0.0f)
                                    : pattern_of(row.incoming, {20.0f, 40.0f}, 1.5406f, 0.0f);
        const std::vector<float> before = p.x;
        Prf_Data prf = record_named("new.prf");
        bool err = false;
        // A marker text that shows whether the call wrote to the message: acceptance replaces it
        // with "noerror", a refusal with its reason, and a conversion leaves it.
        std::string message = "as it was";
        Convert_Xspace_Profiles(p, prf, err, message);
        EXPECT_EQ(err, row.outcome == 'r');
        // The profile keeps the variable of its file even when its points are now d, Q or s. The
        // window's XSpace tells what the abscissae currently are; scat_var tells where they came
        // from.
        EXPECT_EQ(core::trim_right(p.scat_var), core::trim_right(row.incoming));
        if (row.outcome == 'c') {
            EXPECT_EQ(message, "as it was");
            const std::vector<double> want = expected_join(row.present, row.incoming);
            ASSERT_EQ(p.x.size(), 2u);
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE(close_to(p.x[i], want[i])) << p.x[i] << " " << want[i];
        } else {
            EXPECT_EQ(message, row.message);
            EXPECT_EQ(p.x, before);
        }
        // Only an empty window takes the new variable.
        const std::string present =
            std::string(row.present) == "----" && row.outcome == 'a' ? row.incoming : row.present;
        EXPECT_EQ(Plot().XSpace, present);
        // Both sets of constants have a positive first value, so even the converting rows have
        // nothing to ask the user.
        EXPECT_FALSE(record_has("WDialogLoad"));
    }
}

TEST(ConvertXspaceProfiles, EmptyWindowTakesAGeneralAbscissaWithItsOwnTitle) {
    start();
    // A legend left from before, which entering an empty window must replace.
    Plot().XLegend = "old";
    Diffraction_Pattern p = pattern_of("Temperature", {1, 2}, 0, 0);
    Prf_Data prf = record_named("t.dat");
    bool err = true;
    std::string message;
    Convert_Xspace_Profiles(p, prf, err, message);
    EXPECT_FALSE(err);
    EXPECT_EQ(Plot().XLegend, "Temperature");
    EXPECT_EQ(Plot().YLegend, "F(Temperature)");
    // Empties the window again, so the same profile is once more the first one. It can be reused
    // because acceptance did not alter its points; now it brings a label of its own, which goes
    // before the variable's name.
    start();
    core::assign_fixed(p.x_axis_label, "T (K)");
    Convert_Xspace_Profiles(p, prf, err, message);
    EXPECT_EQ(Plot().XLegend, "T (K)");
}

// A 2theta profile with lambda1 = 0 entering a d-space window: dialog 124
// asks for it once; Cancel, a correct value and a value still zero.
TEST(ConvertXspaceProfiles, WavelengthAskedOnceInDialog124) {
    // The fields are the user's answers followed by the state expected after them. lambda is the
    // first wavelength left in the profile, which is checked for refused cases too.
    struct Case {
        const char* script;
        bool err;
        std::string message;
        float lambda;
    };
    const Case cases[] = {
        {"button 2\n", true, "Load profile cancelled", 0.0f},
        {"set 1314 1.54\nbutton 1\n", false, "before", 1.54f},
        {"set 1314 0\nbutton 1\n", true,
         "lambda<=0 - Value incorrect for pbso4.prf\rOperation cancelled.", 0.0f},
        {"set 1314 2.5\nbutton 2\n", true, "Load profile cancelled",
         2.5f},  // the typed value stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        start(c.script);
        Plot().XSpace = "d-space";
        Diffraction_Pattern p = pattern_of("2theta", {20.0f, 40.0f}, 0.0f, 0.0f);
        // The blanks at the end must not reach the user: the dialog field and the message about
        // the incorrect value both show the bare name.
        Prf_Data prf = record_named("pbso4.prf   ");
        // Starts as the opposite of the expected result, so the check below fails if the call does
        // not set the flag.
        bool err = !c.err;
        std::string message = "before";
        Convert_Xspace_Profiles(p, prf, err, message);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(message, c.message);
        EXPECT_FLOAT_EQ(p.wavelengths[0], c.lambda);
        EXPECT_TRUE(record_has("{\"call\":\"WDialogLoad\",\"dialog\":124}"));
        EXPECT_TRUE(record_has("\"field\":1315,\"text\":\"pbso4.prf\""));
        EXPECT_EQ(Plot().XSpace, "d-space");
        if (!c.err) {
            // d = 1.54 / (2 sin 10 deg) = 4.43431..., 1.54 / (2 sin 20 deg) = 2.25134...
            EXPECT_TRUE(close_to(p.x[0], 1.54 / (2 * std::sin(20 * M_PI / 180))));
            EXPECT_TRUE(close_to(p.x[1], 1.54 / (2 * std::sin(10 * M_PI / 180))));
        } else {
            // A refused profile keeps its angles. Nothing may be converted before the dialog has
            // given a usable wavelength.
            EXPECT_EQ(p.x, (std::vector<float>{20.0f, 40.0f}));
        }
    }
}

TEST(ConvertXspaceProfiles, TimeOfFlightIntoQAndS) {
    // dtt1 > 0: no dialog, to d then to Q.
    start();
    // Time grows with d, so going to d keeps the order of the points, and going on to Q reverses
    // it. The first point then belongs to t = 20000 and the second to t = 5000.
    Plot().XSpace = "q-space";
    Diffraction_Pattern p = pattern_of("TOF", {5000.0f, 20000.0f}, 5000.0f, 0.0f);
    Prf_Data prf = record_named("bank1.prf");
    bool err = true;
    std::string message;
    Convert_Xspace_Profiles(p, prf, err, message);
    EXPECT_FALSE(err);
    EXPECT_FALSE(record_has("WDialogLoad"));
    // Q = 2 pi / (t / dtt1): 2 pi / 4 and 2 pi / 1.
    EXPECT_TRUE(close_to(p.x[0], M_PI / 2));
    EXPECT_TRUE(close_to(p.x[1], 2 * M_PI));

    // dtt1 = 0: dialog 134 with both constants; 5000 and -0.0001 convert.
    start("set 1316 5000\nset 1317 -0.0001\nbutton 1\n");
    Plot().XSpace = "s-space";
    // dtt2 is 3 here so that the dialog can be seen to start from the profile's own constant,
    // before the script replaces it with -0.0001.
    p = pattern_of("TOF", {5000.0f, 20000.0f}, 0.0f, 3.0f);
    Convert_Xspace_Profiles(p, prf, err, message);
    EXPECT_FALSE(err);
    EXPECT_TRUE(record_has("{\"call\":\"WDialogLoad\",\"dialog\":134}"));
    EXPECT_TRUE(record_has("\"field\":1317,\"value\":3"));
    EXPECT_FLOAT_EQ(p.wavelengths[1], -0.0001f);
    // s = dtt1 / t (dtt2 / dtt1^2 is below 1e-6): 0.25 and 1.
    EXPECT_TRUE(close_to(p.x[0], 0.25));
    EXPECT_TRUE(close_to(p.x[1], 1.0));

    start("button 2\n");
    Plot().XSpace = "s-space";
    // A negative dtt1 opens the dialog just as zero does. The flag is false from the conversion
    // before, so the check shows that Cancel sets it.
    p = pattern_of("TOF", {5000.0f, 20000.0f}, -1.0f, 0.0f);
    Convert_Xspace_Profiles(p, prf, err, message);
    EXPECT_TRUE(err);
    EXPECT_EQ(message, "Load profile cancelled");
    // The profile is used again as the cancelled call left it, with dtt1 = -1 and its times
    // unconverted. This time OK is pressed with 0, which is refused by value and not as a cancel.
    start("set 1316 0\nbutton 1\n");
    Plot().XSpace = "d-space";
    Convert_Xspace_Profiles(p, prf, err, message);
    EXPECT_EQ(message, "vtt1 <= 0 - Value incorrect for bank1.prf\rOperation cancelled.");
}

// A profile file opened into a d-space window joins it converted, and the
// window stays in d (it does not take the file's "2theta" while holding d).
TEST(ConvertXspaceProfiles, ProfileFileOpenedIntoADSpaceWindowIsConverted) {
    start();
    // One profile is put into slot 1 by hand, so the window is not empty and the opened file has
    // to join it in slot 2.
    Store().Profile_Count = 1;
    Store().Pattern(1) = pattern_of("2theta", {1.0f, 2.0f}, 1.5406f, 0);
    Store().Record(1).Kind = "DATA";
    Set_Axis_Legends("d-space");
    const std::string file =
        (std::filesystem::path(TRACEWELL_DATA) / "prf" / "cw3_separate.prf").string();
    Open_Prf_File(file);
    ASSERT_EQ(Store().Profile_Count, 2);
    EXPECT_EQ(Plot().XSpace, "d-space");
    // The angstrom sign is the single Latin-1 byte C5, not its two-byte UTF-8 form, so the strings
    // must be compared as bytes.
    EXPECT_EQ(Plot().XLegend, "d-spacing (\xC5)");
    // The file's angles as the reader gives them, converted here.
    Diffraction_Pattern tth;
    Prf_Data prf;
    bool err = true;
    std::string message;
    // Reads the same file a second time directly, without the window. This keeps the angles and
    // the wavelength as the reference from which the expected d are worked out.
    Read_Prf_File(file, tth, prf, err, message);
    ASSERT_FALSE(err) << message;
    const auto& p = Store().Pattern(2);
    ASSERT_EQ(p.npts, tth.npts);
    const auto d_of = [&](float x) {
        return tth.wavelengths[0] / (2 * std::sin(x / 2 * M_PI / 180));
    };
    // The largest angle has the smallest d, so the ends change places. The intensity check below
    // makes sure that y was reversed together with x; reversing one alone would pair points with
    // the wrong intensities.
    EXPECT_TRUE(close_to(p.x.front(), d_of(tth.x.back())));
    EXPECT_TRUE(close_to(p.x.back(), d_of(tth.x.front())));
    EXPECT_FLOAT_EQ(p.y.front(), tth.y.back());
    EXPECT_EQ(core::trim_right(p.scat_var), "2theta");
}

// ---- the change of x-space of every loaded profile ----

const char* const spaces[] = {"2theta", "TOF", "d-space", "q-space", "s-space"};

// The d values of the loaded profiles, and their abscissae in a space with
// each profile's constants (computed here from the definitions).
const std::vector<double> d_values = {1.0, 1.5, 3.0};

// Takes a d value into a space with c1 and c2 as lambda1, or as dtt1 and dtt2. For d = 1.5, 1000
// and 5 give a time of 1500 + 11.25 = 1511.25. The 2theta line needs c1 <= 2d, which the constants
// used with it keep for d from 1 up. Any other name, "mono" and "Lambda" included, gives d itself.
double in_space(const std::string& space, double d, float c1, float c2) {
    if (space == "2theta") return 2 * std::asin(c1 / (2 * d)) * 180 / M_PI;
    if (space == "TOF") return c1 * d + c2 * d * d;
    if (space == "q-space") return 2 * M_PI / d;
    if (space == "s-space") return 1 / d;
    return d;
}

// Profiles hold ascending abscissae, but 2theta, Q and s fall as d rises. The d values 1, 1.5 and
// 3 become s of 1, 0.667 and 0.333 and are sorted to 0.333, 0.667, 1.
std::vector<float> sorted_in_space(const std::string& space, float c1, float c2) {
    std::vector<float> v;
    for (double d : d_values) v.push_back(static_cast<float>(in_space(space, d, c1, c2)));
    std::sort(v.begin(), v.end());
    return v;
}

// The two constants of one profile: lambda1 and lambda2, or dtt1 and dtt2, by the space in which
// they are used.
struct Constants {
    float c1, c2;
};

// Two profiles with constants of their own.
void load_two(const std::string& space, const Constants (&c)[2]) {
    for (int i = 1; i <= 2; ++i) {
        const Constants k = c[i - 1];
        // A profile shown in d, Q or s is marked 2theta, as one that was converted earlier would
        // be. The abscissae are in the window's space while the variable stays that of the file.
        Store().Pattern(i) = pattern_of(space == "TOF" ? "TOF" : "2theta",
                                        sorted_in_space(space, k.c1, k.c2), k.c1, k.c2);
        Store().Record(i) = record_named(i == 1 ? "a.prf" : "b.prf");
        Store().Record(i).N_Reflections = 3;
        // The reflection marks lie exactly on the points, so a test can check both against the
        // same expected values.
        Store().Record(i).Position = sorted_in_space(space, k.c1, k.c2);
    }
    Store().Profile_Count = 2;
}

TEST(ChangeXspace, MatrixOfCurrentAndTargetSpaces) {
    // The last two can be the window's variable but have no conversion to any target, so their
    // rows check the refusals.
    const char* const currents[] = {"2theta",  "TOF",  "d-space", "q-space",
                                    "s-space", "mono", "Lambda"};
    for (const char* current : currents) {
        for (const char* target : spaces) {
            const std::string cur = current, tgt = target;
            SCOPED_TRACE(cur + " -> " + tgt);
            start();
            // Constants of the current space, or of the target out of d, Q, s.
            const bool tof = cur == "TOF" || (tgt == "TOF" && cur != "2theta");
            // The two profiles differ in their constants, so using one profile's for both would
            // show. At d = 3 the time-of-flight pair gives 1000*3 + 5*9 = 3045 and 7000*3 + 60*9 =
            // 21540.
            const Constants c[2] = {tof ? Constants{1000.0f, 5.0f} : Constants{1.5406f, 0.0f},
                                    tof ? Constants{7000.0f, 60.0f} : Constants{0.7093f, 0.0f}};
            load_two(cur, c);
            Plot().XSpace = cur;
            bool err = false;
            std::string message;
            Change_Xspace(target, err, message);

            // Stays empty where the conversion must succeed. The branches follow an order: the
            // same space is tested first, then the two crossings between angle and time, then the
            // variables without a conversion, whose texts differ slightly by target.
            std::string refusal;
            if (cur == tgt)
                refusal = "Same xspace...";
            else if (cur == "2theta" && tgt == "TOF")
                refusal = "Fault in Tracewell: Impossible to convert 2theta -> TOF";
            else if (cur == "TOF" && tgt == "2theta")
                refusal = "Fault in Tracewell: Impossible to convert TOF -> 2theta";
            else if (cur == "mono")
                refusal = tgt == "s-space" ? "Conversion not posible" : "Conversion not possible";
            else if (cur == "Lambda")
                refusal = tgt == "q-space" ? "Tracewell in unknown xspace  : Lambda"
                                           : "Tracewell in unknown xspace : Lambda";

            EXPECT_EQ(err, !refusal.empty());
            for (int i = 1; i <= 2; ++i) {
                const auto& p = Store().Pattern(i);
                // After a refusal the expected values are those of the current space, which means
                // that no profile, neither the first nor the second, may have been changed.
                const std::vector<float> want =
                    sorted_in_space(refusal.empty() ? tgt : cur, c[i - 1].c1, c[i - 1].c2);
                for (std::size_t k = 0; k < 3; ++k) {
                    EXPECT_TRUE(close_to(p.x[k], want[k]))
                        << "profile " << i << " point " << k << ": " << p.x[k] << " vs " << want[k];
                    // The marks move with the points (those of 2theta and
                    // Q/s come in the opposite order).
                    const auto& pos = Store().Record(i).Position;
                    // Looks for the value anywhere among the marks, as their order is not part of
                    // what is checked here.
                    EXPECT_TRUE(std::any_of(pos.begin(), pos.end(),
                                            [&](float v) { return close_to(v, want[k]); }));
                }
                // The variable of origin outlives the change of space.
                EXPECT_EQ(core::trim_right(p.scat_var), cur == "TOF" ? "TOF" : "2theta");
            }
            if (refusal.empty()) {
                EXPECT_EQ(Plot().XSpace, tgt);
            } else {
                EXPECT_EQ(message, refusal);
                EXPECT_EQ(Plot().XSpace, cur);
            }
        }
    }
}

TEST(ChangeXspace, RefusalsBeforeTheTable) {
    start();
    Plot().XSpace = "d-space";
    bool err = false;
    std::string message;
    // A variable that a window may show is still not one that can be converted to. The target is
    // refused with no profile loaded, before anything else could matter.
    Change_Xspace("Lambda", err, message);
    EXPECT_TRUE(err);
    EXPECT_EQ(message, "Unknown Xspace target");
    // With profiles of different variables: no way back to 2theta or TOF,
    // while d, Q and s still convert.
    load_two("d-space", {{1.5406f, 0}, {1.5406f, 0}});
    Plot().MixedXSpace = true;
    for (const char* t : {"2theta", "TOF"}) {
        Change_Xspace(t, err, message);
        EXPECT_TRUE(err);
        EXPECT_EQ(message,
                  "Profiles with diferent scat_var were loaded.\rUnable to converter xspace to "
                  "scar_var of origin.");
        EXPECT_EQ(Plot().XSpace, "d-space");
    }
    // Passes although the flag for mixed variables is still set. The smallest s comes from the
    // largest d, hence 1/3 as the first point.
    Change_Xspace("s-space", err, message);
    EXPECT_FALSE(err);
    EXPECT_EQ(Plot().XSpace, "s-space");
    EXPECT_TRUE(close_to(Store().Pattern(1).x[0], 1 / 3.0));
}

TEST(ChangeXspace, NoProfileStillMakesTheTargetCurrent) {
    // With an empty store there is nothing to convert or check, yet the variable and the axis
    // legend must both follow the target.
    start();
    Plot().XSpace = "d-space";
    bool err = true;
    std::string message;
    Change_Xspace("s-space", err, message);
    EXPECT_FALSE(err);
    EXPECT_EQ(Plot().XSpace, "s-space");
    EXPECT_EQ(Plot().XLegend, "s (\xC5-1)");
}

// Into 2theta no check runs: lambda1 = 0 gives 2theta = 2 asin(0) = 0.
TEST(ChangeXspace, IntoTwoThetaUsesEachProfilesWavelengthUnchecked) {
    start();
    // Both profiles start with the same Q values, because 2 pi/d does not use the constants. What
    // differs after the change is due to the wavelength alone.
    load_two("q-space", {{1.5406f, 0}, {0.0f, 0}});
    Plot().XSpace = "q-space";
    bool err = true;
    std::string message;
    Change_Xspace("2theta", err, message);
    EXPECT_FALSE(err);
    const std::vector<float> want = sorted_in_space("2theta", 1.5406f, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(close_to(Store().Pattern(1).x[k], want[k]));
        // Compared exactly: the arcsine of zero is zero, so no rounding enters.
        EXPECT_EQ(Store().Pattern(2).x[k], 0.0f);
    }
}

// Out of 2theta with a profile of lambda1 = 0: the grid. Cancel, or a grid
// that cannot be shown, converts nothing.
TEST(ChangeXspace, LeavingTwoThetaChecksTheWavelengthsFirst) {
    // Profile 2 at the angles of lambda1 0.7093, its lambda1 missing.
    const Constants c[2] = {{1.5406f, 0}, {0.7093f, 0}};
    bool err = false;
    std::string message;
    int shown = 0;
    // The main window's own grid (the call without a dialog) answers OK.
    start("button 1");
    load_two("2theta", c);
    // Cleared after loading, so that the angles remain those of 0.7093 and the right wavelength,
    // once given, leads back to the d values of the list.
    Store().Pattern(2).wavelengths[0] = 0.0f;
    Plot().XSpace = "2theta";
    const std::vector<float> before = Store().Pattern(1).x;
    // The last argument stands for the user: it gets the grid to edit and returns the button
    // pressed. The counter shows that the grid is offered once and is not repeated after Cancel.
    Change_Xspace("d-space", err, message, [&](Constant_Grid&) {
        ++shown;
        return Grid_Answer::Cancel;
    });
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(err);
    EXPECT_EQ(message, "Conversion of xspace cancelled");
    EXPECT_EQ(Store().Pattern(1).x, before);
    EXPECT_EQ(Plot().XSpace, "2theta");

    // OK without an edit leaves profile 2 at zero. The check after the grid lists that profile and
    // stops the change, so profile 1 must not be converted either.
    Change_Xspace("d-space", err, message);
    EXPECT_TRUE(err);
    EXPECT_EQ(message, "Invalid value of wavelength found in:\rb.prf\r");
    EXPECT_EQ(Store().Pattern(1).x, before);

    // A wavelength given in the grid: both profiles convert with their own.
    Change_Xspace("d-space", err, message, [](Constant_Grid& g) {
        // Rows count from 0 and the store's slots from 1, so row 1 is profile 2.
        g.Rows[1].Value_1 = 0.7093f;
        return Grid_Answer::Ok;
    });
    EXPECT_FALSE(err);
    EXPECT_EQ(Plot().XSpace, "d-space");
    // Both profiles were built from the same d values, so with the right wavelengths they agree
    // again although their angles differed.
    std::vector<float> d(d_values.begin(), d_values.end());
    for (int i = 1; i <= 2; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(close_to(Store().Pattern(i).x[k], d[k])) << i << " " << k;
}

// ---- the grids ----

void load_constants(const std::vector<Constants>& c) {
    // Fills the slots from 1 with one-point profiles named a.prf, b.prf and so on. The blanks
    // after the names let the tests see that the grid and the messages trim them.
    Store().Profile_Count = static_cast<int>(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        const int slot = static_cast<int>(i) + 1;
        Store().Pattern(slot) = pattern_of("2theta", {10.0f}, c[i].c1, c[i].c2);
        Store().Record(slot) = record_named(std::string(1, static_cast<char>('a' + i)) + ".prf  ");
    }
}

TEST(ConstantGrids, WavelengthCheck) {
    start();
    bool err = true;
    std::string message = "kept";
    int shown = 0;
    // Given to the checks that must pass without asking. It counts its calls, and the count has to
    // be zero after both.
    auto never = [&](Constant_Grid&) {
        ++shown;
        return Grid_Answer::Ok;
    };
    Check_Wavelengths_Dialog(err, message, never);  // no profile
    EXPECT_FALSE(err);
    load_constants({{1.5406f, 1.5444f}, {0.7f, 0}});
    Check_Wavelengths_Dialog(err, message, never);  // all positive
    EXPECT_FALSE(err);
    EXPECT_EQ(shown, 0);
    // A check that passes leaves the caller's message as it was, so a text set earlier is not
    // lost.
    EXPECT_EQ(message, "kept");

    // "Set all" with 1.54, then OK: every lambda1 1.54, lambda2 as it was.
    load_constants({{1.5406f, 1.5444f}, {0, 0}, {0, 0}});
    Check_Wavelengths_Dialog(err, message, [&](Constant_Grid& g) {
        EXPECT_EQ(g.Rows.size(), 3u);
        EXPECT_EQ(g.Rows[0].File_Name, "a.prf");
        EXPECT_FLOAT_EQ(g.Rows[0].Value_2, 1.5444f);
        g.Set_All_1 = 1.54f;
        g.Set_All_2 = 9.0f;  // not a column of this grid
        Grid_Set_All(g);
        return Grid_Answer::Ok;
    });
    EXPECT_FALSE(err);
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(Store().Pattern(i).wavelengths[0], 1.54f);
    EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[1], 1.5444f);
    EXPECT_FLOAT_EQ(Store().Pattern(2).wavelengths[1], 0.0f);

    // Only the second given: the third is listed.
    load_constants({{1.5406f, 0}, {0, 0}, {0, 0}});
    Check_Wavelengths_Dialog(err, message, [](Constant_Grid& g) {
        // The edit reaches the profile even though the check as a whole fails on the third row: OK
        // takes the rows over first, and the values are judged after that.
        g.Rows[1].Value_1 = 1.2f;
        return Grid_Answer::Ok;
    });
    EXPECT_TRUE(err);
    EXPECT_EQ(message, "Invalid value of wavelength found in:\rc.prf\r");
    EXPECT_FLOAT_EQ(Store().Pattern(2).wavelengths[0], 1.2f);

    // Cancel after edits: nothing taken over.
    load_constants({{0, 0}});
    Check_Wavelengths_Dialog(err, message, [](Constant_Grid& g) {
        g.Rows[0].Value_1 = 1.0f;
        return Grid_Answer::Cancel;
    });
    EXPECT_TRUE(err);
    EXPECT_EQ(message, "Conversion of xspace cancelled");
    // Edits are made on the grid's rows, not on the profiles. They get to the store with OK, so
    // Cancel has nothing to undo.
    EXPECT_EQ(Store().Pattern(1).wavelengths[0], 0.0f);
}

TEST(ConstantGrids, DttCheckAndChangeCommands) {
    // The one call of the main window's own grid below is cancelled.
    start("button 2");
    bool err = false;
    std::string message;
    // dtt1 = 5000 with dtt2 = -0.0001 passes; dtt1 = 0 with any dtt2 does not.
    load_constants({{5000.0f, -0.0001f}, {0.0f, 4.0f}});
    // Answers OK without an edit, so the second profile still has dtt1 = 0. Its dtt2 of 4 does not
    // help it, and the negative dtt2 of the first does not put that one on the list.
    Check_Dtt_Dialog(err, message, [](Constant_Grid&) { return Grid_Answer::Ok; });
    EXPECT_TRUE(err);
    EXPECT_EQ(message, "Invalid values of ddt1/dtt2 found for:\rb.prf\r");

    // "Set all" of the dtt grid sets both columns; Cancel leaves the profiles.
    auto set_all = [](Grid_Answer answer) {
        // Makes a grid function for the wanted answer. The answer is captured by value because the
        // returned function is called after set_all has ended. The rows are checked before
        // answering, so the filling of both columns is seen for Cancel as well as for OK.
        return [answer](Constant_Grid& g) {
            g.Set_All_1 = 6000.0f;
            g.Set_All_2 = -1.5f;
            Grid_Set_All(g);
            for (const auto& r : g.Rows) {
                EXPECT_FLOAT_EQ(r.Value_1, 6000.0f);
                EXPECT_FLOAT_EQ(r.Value_2, -1.5f);
            }
            return answer;
        };
    };
    // The rows held 6000 and -1.5 a moment before, so the old constants found below show that
    // Cancel keeps them out of the profiles.
    Change_Dtt_Dialog(err, set_all(Grid_Answer::Cancel));
    EXPECT_TRUE(err);
    EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[0], 5000.0f);
    EXPECT_FLOAT_EQ(Store().Pattern(2).wavelengths[1], 4.0f);
    Change_Dtt_Dialog(err, set_all(Grid_Answer::Ok));
    EXPECT_FALSE(err);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_FLOAT_EQ(Store().Pattern(i).wavelengths[0], 6000.0f);
        EXPECT_FLOAT_EQ(Store().Pattern(i).wavelengths[1], -1.5f);
    }
    // The change commands take any value, zero and negative ones included.
    Change_Wavelength_Dialog(err, [](Constant_Grid& g) {
        g.Rows[0].Value_1 = -2.0f;
        return Grid_Answer::Ok;
    });
    EXPECT_FALSE(err);
    EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[0], -2.0f);
    // The main window's grid cancelled: nothing changes.
    Change_Wavelength_Dialog(err);
    EXPECT_TRUE(err);
    EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[0], -2.0f);
}

}  // namespace
}  // namespace kestrel::tracewell
