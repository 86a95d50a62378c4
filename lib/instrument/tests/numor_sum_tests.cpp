// SPDX-License-Identifier: GPL-3.0-or-later
// Summing powder numors, against the numpy/scipy reference of
// tests/data/numor_sum/reference.txt (tools/instrument/numor_sum_reference.py)
// and on the failures and edge cases of the entry.
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_sum.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace kestrel::instrument;
namespace core = kestrel::core;

// Runs the powder numor sums and checks the Diffraction_Pattern they fill. One test replays cases
// that load_reference parses from a keyed text file; the others build small records with k4t and
// k7r and check refusals, dead cells and edge cases by hand-worked numbers. A sum reports failure
// through Numor_Error and Numor_Error_Message, not a return value, so the tests query these after
// the call and before they index the points. The cell order is no argument either: it travels
// through the shared instrument_state().
struct Flags {
    // A plain bool array, because std::vector<bool> packs its elements and cannot be viewed as a
    // span of bool.
    std::unique_ptr<bool[]> v;
    std::size_t n = 0;
    explicit Flags(std::initializer_list<int> f) : v(new bool[f.size()]), n(f.size()) {
        std::size_t i = 0;
        for (int x : f) v[i++] = x != 0;
    }
    // The span borrows the array, so the Flags object must outlive its use.
    std::span<const bool> span() const { return {v.get(), n}; }
};

// Takes the numbers left on the line and stops quietly at the first token that is not one. Leading
// fields, such as the row count of a pfv line, must be read off before the call.
std::vector<float> floats(std::istringstream& in) {
    std::vector<float> v;
    for (double x; in >> x;) v.push_back(static_cast<float>(x));
    return v;
}

// Fills the matrix column by column: with 2 rows, v[3] lands at (1, 1). A list that is too short
// throws through at(); surplus values are ignored.
core::Matrix<float> matrix(const std::vector<float>& v, int rows, int cols) {
    core::Matrix<float> m(rows, cols);
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i) m(i, j) = v.at(static_cast<std::size_t>(i + j * rows));
    return m;
}

// One expected point. var is compared with the pattern's sigma, which holds variances here, and
// contributions with merge_count.
struct Point {
    double x, y, var;
    int contributions;
};

// Inputs of one sum together with the results expected from it. The optional members keep "not
// given" apart from a value of zero.
struct Reference_Case {
    std::string name;
    std::optional<float> norm;
    std::optional<int> detector;
    bool calibrated = false, use_positions = false, use_cell_order = false;
    std::vector<Numor_Powder_Record> numors;
    std::vector<int> active;
    Calibration_Record calibration;
    std::optional<std::vector<int>> cell_order;
    int npts = 0;
    double xmin = 0, xmax = 0, step = 0, monitor = 0, norm_monitor = 0, time = 0, ymin = 0, ymax = 0, wave = 0;
    std::string title;
    std::vector<Point> points;
};

// Reads one keyword per line, the rest of the line being its data. "case" starts a record and
// "end" stores it, so a case without "end" is dropped. Order matters: title, header, pfv and
// counts lines fill the last numor read, and need its line first. A file that cannot be opened
// gives an empty list, which the caller's check on the number of cases catches.
std::vector<Reference_Case> load_reference() {
    std::ifstream in(std::string(KESTREL_INSTRUMENT_TEST_DATA) + "/numor_sum/reference.txt");
    std::vector<Reference_Case> cases;
    Reference_Case c;
    // Kept outside the loop because the calibration line sets them and the later cal_efficiencies
    // and cal_active lines need them as matrix sizes.
    int ndet = 0, ncell = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // Without a blank, find gives npos and substr then returns the whole line as the key, as
        // for a bare "end".
        const std::size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
        std::istringstream s(rest);
        if (key == "case") {
            // A fresh record clears the fields of the previous case, and also replaces the one
            // that "end" has moved from.
            c = Reference_Case{};
            c.name = rest;
        } else if (key == "options") {
            std::string w, norm, det;
            int cal = 0, pos = 0, ord = 0;
            // Each value follows a label word, which w swallows. The norm and detector are read as
            // text because "-" marks them as not given.
            s >> w >> norm >> w >> det >> w >> cal >> w >> pos >> w >> ord;
            if (norm != "-") c.norm = std::stof(norm);
            if (det != "-") c.detector = std::stoi(det);
            c.calibrated = cal, c.use_positions = pos, c.use_cell_order = ord;
        } else if (key == "numor") {
            Numor_Powder_Record r;
            std::string inst;
            double mon, time, wave, s0, s1, c0, c2;
            int act;
            s >> r.Numor >> inst >> r.N_Pixels >> r.N_Frames >> mon >> time >> wave >> s0 >> s1 >> c0 >> c2 >> act;
            // fixed gets the width the field already has, so the record's fixed-width layout is
            // kept.
            r.Instrument = core::fixed(inst, r.Instrument.size());
            r.Monitor = float(mon), r.Time = float(time), r.Wavelength = float(wave);
            r.Scans = {float(s0), float(s1), 0};
            r.Conditions[0] = float(c0), r.Conditions[2] = float(c2);
            c.numors.push_back(r);
            c.active.push_back(act);
        } else if (key == "title") {
            c.numors.back().Title = core::fixed(rest, c.numors.back().Title.size());
        } else if (key == "header") {
            c.numors.back().Header = core::fixed(rest, c.numors.back().Header.size());
        } else if (key == "pfv") {
            int rows = 0;
            s >> rows;
            auto& r = c.numors.back();
            // The row count stands first on the line; the number of columns comes from the numor
            // line's N_Frames.
            r.Per_Frame_Values = matrix(floats(s), rows, r.N_Frames);
        } else if (key == "counts") {
            auto& r = c.numors.back();
            r.Counts = matrix(floats(s), r.N_Pixels, r.N_Frames);
        } else if (key == "calibration") {
            s >> ndet >> ncell;
            c.calibration.N_Detectors = ndet, c.calibration.N_Cells = ncell;
        } else if (key == "cal_positions") {
            c.calibration.Positions = floats(s);
        } else if (key == "cal_efficiencies") {
            c.calibration.Efficiencies = matrix(floats(s), ncell, ndet);
        } else if (key == "cal_active") {
            // Uses the same column order as matrix(): cell i of detector j is value i + j * ncell.
            // Nonzero values are stored as 1.
            core::Matrix<unsigned char> a(ncell, ndet);
            const auto v = floats(s);
            for (int j = 0; j < ndet; ++j)
                for (int i = 0; i < ncell; ++i) a(i, j) = v.at(std::size_t(i + j * ncell)) != 0;
            c.calibration.Active = a;
        } else if (key == "cell_order") {
            // Creates the list before reading, so a line without numbers gives an empty order
            // rather than none.
            c.cell_order.emplace();
            for (int k; s >> k;) c.cell_order->push_back(k);
        } else if (key == "expect") {
            s >> c.npts >> c.xmin >> c.xmax >> c.step >> c.monitor >> c.norm_monitor >> c.time >> c.ymin >>
                c.ymax >> c.wave;
        } else if (key == "expect_title") {
            c.title = rest;
        } else if (key == "point") {
            Point p{};
            s >> p.x >> p.y >> p.var >> p.contributions;
            c.points.push_back(p);
        } else if (key == "end") {
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

// Single-precision sums and splines against double references.
void expect_close(double actual, double expected, const char* what, std::size_t i) {
    // The tolerance is relative above 1 and absolute below: 5000 may be off by 1.0, but 0.3 by
    // 0.0002. Without the floor of 1, an expected zero would demand an exact match.
    EXPECT_NEAR(actual, expected, 2e-4 * std::max(1.0, std::fabs(expected))) << what << " at point " << i + 1;
}

TEST(Numor_Sum, AgreesWithTheScipyReference) {
    const auto cases = load_reference();
    // Nine cases: K5M, K4T twice, K7R twice, L6 four times.
    ASSERT_EQ(cases.size(), 9u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned for every case, also when there is no order, so that the order of one case does
        // not leak into the next.
        instrument_state().calibration.Cell_Order = c.cell_order;
        std::unique_ptr<bool[]> flags(new bool[c.active.size()]);
        for (std::size_t i = 0; i < c.active.size(); ++i) flags[i] = c.active[i] != 0;
        Diffraction_Pattern p;
        // The calibration goes in by pointer, null when the case's options switch it off, even if
        // the file lists calibration data.
        Sum_Powder_Numors(c.numors, int(c.numors.size()), {flags.get(), c.active.size()}, p, c.norm, c.detector,
                          c.calibrated ? &c.calibration : nullptr, c.use_positions, c.use_cell_order);
        ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
        ASSERT_EQ(p.npts, c.npts);
        // Must stop the test on a mismatch, since the loop below indexes the pattern by the
        // reference's number of points.
        ASSERT_EQ(p.x.size(), c.points.size());
        EXPECT_EQ(core::trim_right(p.title), c.title);
        EXPECT_EQ(core::trim_right(p.radiation_kind), "neutrons_cw");
        EXPECT_EQ(core::trim_right(p.scat_var), "2theta");
        expect_close(p.xmin, c.xmin, "xmin", 0);
        expect_close(p.xmax, c.xmax, "xmax", 0);
        expect_close(p.step, c.step, "step", 0);
        expect_close(p.monitor, c.monitor, "monitor", 0);
        expect_close(p.norm_monitor, c.norm_monitor, "norm_monitor", 0);
        expect_close(p.count_time, c.time, "count_time", 0);
        expect_close(p.ymin, c.ymin, "ymin", 0);
        expect_close(p.ymax, c.ymax, "ymax", 0);
        expect_close(p.wavelengths[0], c.wave, "wavelength", 0);
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            expect_close(p.x[i], c.points[i].x, "x", i);
            expect_close(p.y[i], c.points[i].y, "y", i);
            expect_close(p.sigma[i], c.points[i].var, "variance", i);
            EXPECT_EQ(p.merge_count[i], c.points[i].contributions) << "point " << i + 1;
        }
    }
    instrument_state().calibration.Cell_Order.reset();
}

Numor_Powder_Record k4t(int numor, float wave, float start, int cells, float monitor = 500, float time = 30) {
    Numor_Powder_Record r;
    r.Numor = numor;
    r.Instrument = core::fixed("K4T", r.Instrument.size());
    r.Wavelength = wave;
    r.Scans = {start, 0.5f, 0};
    r.Monitor = monitor;
    r.Time = time;
    r.N_Pixels = cells;
    r.N_Frames = 1;
    r.Counts = core::Matrix<float>(cells, 1, 10.0f);
    return r;
}

// A scan of two pixels whose third row of Per_Frame_Values holds the angle of each frame: step 1
// gives 20, 21, 22, 23. The sum has to derive its step from these angles, so a zero or NaN step,
// or a single frame, reaches it through the data.
Numor_Powder_Record k7r(int numor, float step, int frames = 4) {
    Numor_Powder_Record r;
    r.Numor = numor;
    r.Instrument = core::fixed("K7R", r.Instrument.size());
    r.N_Pixels = 2;
    r.N_Frames = frames;
    r.Per_Frame_Values = core::Matrix<float>(3, frames, 1000.0f);
    for (int f = 0; f < frames; ++f) (*r.Per_Frame_Values)(2, f) = 20.0f + step * float(f);
    r.Counts = core::Matrix<float>(2, frames, 5.0f);
    return r;
}

TEST(Numor_Sum, Refusals) {
    const std::vector<Numor_Powder_Record> two = {k4t(1, 1.5f, 5, 8), k4t(2, 1.5f, 5, 8)};
    const Flags both{1, 1}, none{0, 0};
    struct Case {
        std::string name;
        std::vector<Numor_Powder_Record> numors;
        // Passed separately from the list, so that a case can claim 3 numors while holding 2.
        int n;
        // A pointer, because Flags owns its array through a unique_ptr and cannot be copied into
        // the table. The pointed-to flags must outlive the cases.
        const Flags* flags;
        std::string message;
        bool titled;  // the range text is still written
    };
    auto blank_name = two;
    blank_name[0].Instrument = core::fixed("    K4T", 20);
    // The messages are compared whole, leading blanks included. In the "tiny step" case the first
    // numor sets a step of 1e-4 while the second reaches 20 + 3 * 1000 = 3020, so the grid would
    // need about 3000 / 1e-4 = 30 million points, above the limit of 10 million.
    const Case cases[] = {
        {"no numors", two, 0, &both, " Number of Numors in the List was zero!", false},
        {"no active", two, 2, &none, " Number of active Numors in the List was zero!", false},
        {"list too short", two, 3, &both, " Number of Numors exceeds the size of the List!", false},
        {"four leading blanks", blank_name, 2, &both, " The Instrument name for the first active numor was empty!",
         false},
        // 1.5 and 1.7 are 0.2 apart.
        {"wavelength", {k4t(1, 1.5f, 5, 8), k4t(2, 1.7f, 5, 8)}, 2, &both,
         "Impossible to add the numors selected. Not all Numors have the same Wavelength!", true},
        {"angle", {k4t(1, 1.5f, 5, 8), k4t(2, 1.5f, 5.2f, 8)}, 2, &both,
         "Impossible to add the numors selected. Not all Numors have the same initial Angle!", true},
        // A second numor with fewer cells than the first would be read past its end.
        {"cells", {k4t(1, 1.5f, 5, 8), k4t(2, 1.5f, 5, 6)}, 2, &both,
         "Impossible to add the numors selected. Not all Numors have the same number of cells!", true},
        {"zero step", {k7r(1, 0.0f), k7r(2, 1.0f)}, 2, &both,
         " The angle step of the first active numor is not a positive number!", true},
        {"nan step", {k7r(1, std::nanf("")), k7r(2, 1.0f)}, 2, &both,
         " The angle step of the first active numor is not a positive number!", true},
        {"tiny step", {k7r(1, 1e-4f), k7r(2, 1000.0f)}, 2, &both,
         " The summed pattern would need more than 10000000 points!", true},
        {"one frame", {k7r(1, 1.0f, 1)}, 1, &both,
         " The first active numor has fewer than two frames: no angle step!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diffraction_Pattern p;
        // Starts from a nonzero count, so a refusal that left the pattern untouched would fail the
        // check on npts below.
        p.npts = 99;
        Sum_Powder_Numors(c.numors, c.n, c.flags->span(), p);
        EXPECT_TRUE(Numor_Error());
        EXPECT_EQ(Numor_Error_Message(), c.message);
        EXPECT_LE(p.npts, 0);
        EXPECT_TRUE(p.x.empty());
        // Shows how far the sum got: the checks on the list and the instrument name refuse before
        // the title is written, those that compare numors or derive a step refuse after it.
        EXPECT_EQ(core::trim_right(p.title).find("Numors added from") != std::string_view::npos, c.titled);
    }
}

// K4T/K5M with a calibration: a cell of zero or non-finite efficiency is
// dead, left out of the sum (no infinite count): its point holds 0 with
// sigma 1 and no contribution; the others are the counts over their
// efficiency (two numors of 10 counts per cell: 20 / 0.5 = 40, 20 / 2 = 10).
TEST(Numor_Sum, DeadCellsOfZeroOrNonFiniteEfficiencyAreLeftOut) {
    const Flags both{1, 1};
    std::vector<Numor_Powder_Record> v = {k4t(1, 1.5f, 5, 4), k4t(2, 1.5f, 5, 4)};
    Calibration_Record cal;
    // One row by four columns: each K4T cell takes its efficiency from its own column.
    cal.Efficiencies = core::Matrix<float>(1, 4, 1.0f);
    (*cal.Efficiencies)(0, 0) = 0.5f;
    (*cal.Efficiencies)(0, 1) = 0.0f;
    (*cal.Efficiencies)(0, 2) = std::numeric_limits<float>::quiet_NaN();
    (*cal.Efficiencies)(0, 3) = 2.0f;
    // The index counts from 0. Index 4 lies past the four columns and a null calibration has no
    // cells; both must answer "not dead" rather than read outside the matrix.
    EXPECT_FALSE(Dead_Calibration_Cell(&cal, 0));
    EXPECT_TRUE(Dead_Calibration_Cell(&cal, 1));
    EXPECT_TRUE(Dead_Calibration_Cell(&cal, 2));
    EXPECT_FALSE(Dead_Calibration_Cell(&cal, 4));
    EXPECT_FALSE(Dead_Calibration_Cell(nullptr, 1));
    Diffraction_Pattern p;
    Sum_Powder_Numors(v, 2, both.span(), p, std::nullopt, std::nullopt, &cal);
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    ASSERT_EQ(p.npts, 4);
    const float y[4] = {40.0f, 0.0f, 0.0f, 10.0f};
    const float sigma[4] = {40.0f, 1.0f, 1.0f, 10.0f};
    // Live points show 1 although two numors were added: the count is of the cells merged into a
    // point, not of the numors.
    const int merged[4] = {1, 0, 0, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p.y[i], y[i]) << i;
        EXPECT_FLOAT_EQ(p.sigma[i], sigma[i]) << i;
        EXPECT_EQ(p.merge_count[i], merged[i]) << i;
    }
    EXPECT_FLOAT_EQ(p.ymax, 40.0f);
}

TEST(Numor_Sum, EntryEdgeCases) {
    const Flags one{1}, three{1, 0, 1};
    {
        // K5M name followed by a letter: no instrument, no error, title only.
        auto r = k4t(12345678, 1.5f, 5, 4);
        r.Instrument = core::fixed("K5MX", 20);
        Diffraction_Pattern p;
        // Views the single record as a list of one, without copying it into a vector.
        Sum_Powder_Numors(std::span(&r, 1), 1, one.span(), p);
        EXPECT_FALSE(Numor_Error());
        EXPECT_EQ(p.npts, 0);
        // Blank title, one blank, then the range; 12345678 needs 8 columns: asterisks.
        EXPECT_EQ(core::trim_right(p.title), "  Numors added from ******* to *******");
    }
    {
        // Lower-case k5m is K5M; the inactive middle numor is not named.
        std::vector<Numor_Powder_Record> v = {k4t(100, 1.5f, 5, 4, 500), k4t(101, 9.0f, 9, 4), k4t(102, 1.5f, 5, 4, 500)};
        for (auto& r : v) r.Instrument = core::fixed("k5m", 20);
        Diffraction_Pattern p;
        // Monitor 500 + 500, normalised to 2000: factor 2 on y, 4 on variances.
        Sum_Powder_Numors(v, 3, three.span(), p, 2000.0f, std::nullopt, nullptr, true, true);
        ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
        ASSERT_EQ(p.npts, 4);
        // Numbers are right-aligned in seven columns after a separating blank, so 100 gets four
        // blanks of padding.
        EXPECT_TRUE(core::trim_right(p.title).ends_with("  Numors added from     100 to     102"));
        // monitor keeps the plain sum of the numors, while norm_monitor takes the value normalised
        // to.
        EXPECT_FLOAT_EQ(p.monitor, 1000.0f);
        EXPECT_FLOAT_EQ(p.norm_monitor, 2000.0f);
        // Use_Positions and Use_Cell_Order without calibration: regular grid 5, 5.5, ...
        EXPECT_FLOAT_EQ(p.x[3], 6.5f);
        EXPECT_FLOAT_EQ(p.y[0], 40.0f);      // (10 + 10) * 2
        EXPECT_FLOAT_EQ(p.sigma[0], 80.0f);  // 20 * 4
        EXPECT_EQ(p.merge_count[0], 1);
    }
    {
        // Time normalisation: -60 with a summed time of 30 gives factor 2.
        auto r = k4t(7, 1.5f, 5, 3, 400, 30);
        Diffraction_Pattern p;
        Sum_Powder_Numors(std::span(&r, 1), 1, one.span(), p, -60.0f);
        // With a time normalisation this is the summed monitor times the factor, 400 * 2, not the
        // requested time.
        EXPECT_FLOAT_EQ(p.norm_monitor, 800.0f);
        EXPECT_FLOAT_EQ(p.y[1], 20.0f);
    }
    {
        // K8H: nothing summed, no error.
        auto r = k4t(5, 1.5f, 5, 3);
        r.Instrument = core::fixed("K8H", 20);
        Diffraction_Pattern p;
        Sum_Powder_Numors(std::span(&r, 1), 1, one.span(), p);
        EXPECT_FALSE(Numor_Error());
        EXPECT_EQ(p.npts, 0);
        EXPECT_EQ(core::trim_right(p.title), "  Numors added from       5 to       5");
    }
    {
        // K7R with every detector inactive: no points, and no read of a grid.
        std::vector<Numor_Powder_Record> v = {k7r(1, 1.0f)};
        // One cell by two detectors, with a position for each detector, matching the two pixels
        // that k7r builds. Only the activity flags rule out the data.
        Calibration_Record cal;
        cal.Positions = std::vector<float>{0, -6};
        cal.Efficiencies = core::Matrix<float>(1, 2, 1.0f);
        cal.Active = core::Matrix<unsigned char>(1, 2, 0);
        Diffraction_Pattern p;
        Sum_Numors_K7R(v, 1, one.span(), p, std::nullopt, &cal);
        EXPECT_LE(p.npts, 0);
        EXPECT_TRUE(p.x.empty());
        // A detector whose efficiency is zero is left out like an inactive
        // one: no infinite counts reach the pattern.
        std::vector<Numor_Powder_Record> w = {k7r(1, 1.0f)};
        Calibration_Record zero;
        zero.Positions = std::vector<float>{0, -6};
        zero.Efficiencies = core::Matrix<float>(1, 2, 1.0f);
        (*zero.Efficiencies)(0, 1) = 0.0f;  // detector 1's (stored in reverse)
        zero.Active = core::Matrix<unsigned char>(1, 2, 1);
        // Builds the comparison case: the same detector is dropped by its activity flag instead of
        // its efficiency. The columns differ, 1 for the efficiency and 0 for the flag, because
        // only the efficiencies are stored in reverse order.
        Calibration_Record off = zero;
        (*off.Efficiencies)(0, 1) = 1.0f;
        (*off.Active)(0, 0) = 0;
        Diffraction_Pattern pz, po;
        Sum_Numors_K7R(w, 1, one.span(), pz, std::nullopt, &zero);
        ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
        Sum_Numors_K7R(w, 1, one.span(), po, std::nullopt, &off);
        ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
        // Without this check, two empty patterns would agree and the loop would test nothing.
        ASSERT_GT(pz.npts, 0);
        EXPECT_EQ(pz.npts, po.npts);
        for (int i = 0; i < pz.npts; ++i) {
            EXPECT_TRUE(std::isfinite(pz.y[static_cast<std::size_t>(i)])) << i;
            // Exact equality is intended: both ways of dropping the detector must leave the same
            // counts in the same arithmetic.
            EXPECT_EQ(pz.y[static_cast<std::size_t>(i)], po.y[static_cast<std::size_t>(i)]) << i;
        }
        // The same for an L6 cell (64 cells of 9 detectors) of zero
        // efficiency.
        Numor_Powder_Record l6;
        l6.Numor = 9;
        l6.Instrument = core::fixed("L6", l6.Instrument.size());
        l6.N_Pixels = 64;
        l6.N_Frames = 9;
        l6.Monitor = 1000;
        l6.Counts = core::Matrix<float>(64, 9, 7.0f);
        // A single column is enough here although N_Frames is 9; Counts has nine columns, one per
        // detector.
        l6.Per_Frame_Values = core::Matrix<float>(3, 1, 10.0f);
        const std::vector<Numor_Powder_Record> k = {l6};
        Calibration_Record cz;
        cz.Positions = std::vector<float>(9, 0.0f);
        cz.Efficiencies = core::Matrix<float>(64, 9, 1.0f);
        (*cz.Efficiencies)(3, 2) = 0.0f;
        cz.Active = core::Matrix<unsigned char>(64, 9, 1);
        // For L6 the efficiency and the flag of a cell share the same index, (3, 2), with no
        // reversal as in K7R.
        Calibration_Record co = cz;
        (*co.Efficiencies)(3, 2) = 1.0f;
        (*co.Active)(3, 2) = 0;
        Diffraction_Pattern kz, ko;
        Sum_Numors_L6(k, 1, one.span(), kz, std::nullopt, std::nullopt, &cz);
        ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
        Sum_Numors_L6(k, 1, one.span(), ko, std::nullopt, std::nullopt, &co);
        ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
        ASSERT_GT(kz.npts, 0);
        EXPECT_EQ(kz.npts, ko.npts);
        for (int i = 0; i < kz.npts; ++i) {
            EXPECT_TRUE(std::isfinite(kz.y[static_cast<std::size_t>(i)])) << i;
            EXPECT_EQ(kz.y[static_cast<std::size_t>(i)], ko.y[static_cast<std::size_t>(i)]) << i;
        }
        // A calibration of one detector for numors of two is refused.
        cal.Positions = std::vector<float>{0};
        // Only Positions has shrunk to one entry; Efficiencies and Active still cover two
        // detectors. The refusal therefore shows that the length of Positions is checked on its
        // own.
        Sum_Numors_K7R(v, 1, one.span(), p, std::nullopt, &cal);
        EXPECT_EQ(Numor_Error_Message(), " The calibration holds fewer cells or detectors than the numors!");
    }
}

}  // namespace
