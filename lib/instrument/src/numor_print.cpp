// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/numor_print.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kestrel::instrument {

namespace {

using core::put_fixed;
using core::put_general;
using core::put_int;

// This string is built while the program's globals are set up, so the record builders must not run
// from another file's static initialisers.
const std::string dash_line = " " + std::string(75, '-');

// Only trailing blanks go; leading blanks and tabs stay, and an all-blank text becomes empty. The
// result points into the caller's characters and must not outlive them.
std::string_view trimmed(std::string_view s) noexcept {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The real rounded to the nearest integer, halves away from zero, in w
// columns (asterisks when it does not fit or is not a number).
void put_rounded(std::string& out, float x, int w) {
    // The test is negated so that a NaN, for which the comparison is false, also ends in
    // asterisks. The bound keeps llround inside the range of its integer result.
    if (!(std::fabs(x) < 1e15f)) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    put_int(out, std::llround(static_cast<double>(x)), w);
}

// The suffix follows the number directly, so a unit has to bring its own leading blank, as "
// Kelvin" does.
std::string labelled_fixed(std::string_view label, float x, int w, int d, std::string_view after = {}) {
    std::string s(label);
    put_fixed(s, x, w, d);
    s += after;
    return s;
}

// Appends four records and does not clear r, which the callers do first. The numor is put right
// after the title, so the title has to end in its own separator.
template <class Record>
void banner(const Record& num, std::string_view title, std::vector<std::string>& r) {
    r.push_back(dash_line);
    std::string s(title);
    put_int(s, num.Numor, 6);
    s += " of instrument ";
    s += trimmed(num.Instrument);
    r.push_back(s);
    r.push_back(dash_line);
    r.push_back(" ");
}

// The Header routines pass trim as true; the Info routines pass false and keep each text with the
// padding it is stored with.
template <class Record>
void identification(const Record& num, bool trim, std::vector<std::string>& r) {
    auto field = [&](const std::string& t) { return trim ? std::string(trimmed(t)) : t; };
    r.push_back("         HEADER: " + field(num.Header));
    r.push_back("          TITLE: " + field(num.Title));
    r.push_back("      INTRUMENT: " + field(num.Instrument));
    r.push_back("      SCAN_TYPE: " + field(num.Scan_Type));
}

// With all false the voltmeter line is left out, but the field is still taken from c[4].
void conditions(const std::array<float, 5>& c, bool all, std::vector<std::string>& r) {
    r.push_back(labelled_fixed("    Temp-SETPNT: ", c[0], 14, 3, " Kelvin"));
    r.push_back(labelled_fixed("    Temp-REGUL.: ", c[1], 14, 3, " Kelvin"));
    r.push_back(labelled_fixed("    Temp-SAMPLE: ", c[2], 14, 3, " Kelvin"));
    if (all) r.push_back(labelled_fixed("      VOLTMETER: ", c[3], 14, 3));
    r.push_back(labelled_fixed(" Magnetic Field: ", c[4], 14, 3));
}

template <class Record>
void counters(const Record& num, std::vector<std::string>& r) {
    auto line = [&](std::string_view label, int v) {
        std::string s(label);
        put_int(s, v, 6);
        r.push_back(s);
    };
    line("  Calc. angl. type: ", num.Angle_Calc_Type);
    line("  Principal  angle: ", num.Principal_Angle);
    line("  Number of frames: ", num.N_Frames);
    line("  Number of angles: ", num.N_Angles);
    line("  Number of pixels: ", num.N_Pixels);
}

// Each row of UB becomes one line of two blanks and 12 columns per element. Three elements that
// fit give 2 + 3 * 12 = 38 characters.
void orientation_matrix(const Numor_Sxtal_Record& num, std::vector<std::string>& r) {
    r.push_back(" ");
    r.push_back("       ORIENTATION MATRIX  UB");
    r.push_back(" " + std::string(38, '-'));
    r.push_back(" ");
    for (const auto& row : num.UB) {
        std::string s = "  ";
        for (float x : row) put_fixed(s, x, 12, 7);
        r.push_back(s);
    }
}

std::string hkl_line(std::string_view label, const std::array<float, 3>& v) {
    std::string s(label);
    for (float x : v) put_fixed(s, x, 8, 3);
    return s;
}

// For other scan types the unit comes from the current instrument, which is shared state, so the
// same record can print differently once another instrument is current. Both results start with a
// blank because labelled_fixed adds none.
std::string scan_unit(const Numor_Sxtal_Record& num) {
    if (trimmed(num.Scan_Type) == "phi") return " r.l.u.";
    return " " + Current_Instrm().Angl_Units;
}

// Gives 0 for a value the record does not hold, so a record with three rows prints zeros for rows
// 3 and 4. Only the upper bounds are tested: row and frame must not be negative.
float frame_value(const Numor_Array& v, std::ptrdiff_t row, std::ptrdiff_t frame) noexcept {
    if (!v || row >= v->rows() || frame >= v->cols()) return 0.0f;
    return (*v)(row, frame);
}

// Without a unit the records go to standard output. The first write with a nonzero status ends the
// loop, and the later records are not tried.
void write_records(const std::vector<std::string>& records, std::optional<int> unit) {
    const int u = unit ? *unit : core::Stdout_Unit;
    for (const std::string& rec : records)
        if (core::unit_write_record(u, rec) != 0) return;
}

std::string label_of(const std::vector<std::string>& labels, std::size_t i) {
    return i < labels.size() ? std::string(trimmed(labels[i])) : std::string();
}

// Entries of a labelled real or integer block, those with a blank label
// skipped; never past what the block holds.
template <class Block, class Put>
void block_entries(const Block& b, Put put, std::vector<std::string>& r) {
    // N is raised to at least 0 before the cast, since a negative value would turn into a huge
    // unsigned count. With N = 5, 4 labels and 3 values, 3 entries are looked at.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(b.N, 0)), b.Labels.size(),
                                    b.Values.size()});
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view label = trimmed(b.Labels[i]);
        if (label.empty()) continue;
        std::string s(label);
        s += ": ";
        put(s, b.Values[i]);
        r.push_back(s);
    }
}

}  // namespace

// Short form of the powder listing, without angles, scan width, voltmeter line, counters or
// counts. Earlier contents of r are discarded.
void Header_Powder_Numor_Records(const Numor_Powder_Record& num, std::vector<std::string>& r) {
    r.clear();
    banner(num, " ---  Header Information about the NUMOR: ", r);
    identification(num, true, r);
    r.push_back(labelled_fixed("     SCAN_START: ", num.Scans[0], 14, 3));
    r.push_back(labelled_fixed("     SCAN_STEP : ", num.Scans[1], 14, 3));
    r.push_back(labelled_fixed("      MONITOR: ", num.Monitor, 14, 3));
    r.push_back(labelled_fixed("    TIME(seg): ", num.Time, 14, 3));
    conditions(num.Conditions, false, r);
    r.push_back(" ");
}

void Info_Powder_Numor_Records(const Numor_Powder_Record& num, std::vector<std::string>& r) {
    r.clear();
    banner(num, " ---  Information about the NUMOR: ", r);
    identification(num, false, r);
    static constexpr std::array<std::string_view, 5> angle_labels = {
        "      ANGLE_PHI: ", "      ANGLE_CHI: ", "    ANGLE_OMEGA: ", "    ANGLE_GAMMA: ",
        "      ANGLE_PSI: "};
    for (std::size_t i = 0; i < 5; ++i) r.push_back(labelled_fixed(angle_labels[i], num.Angles[i], 14, 3));
    r.push_back(labelled_fixed("     SCAN_START: ", num.Scans[0], 14, 3));
    r.push_back(labelled_fixed("     SCAN_STEP : ", num.Scans[1], 14, 3));
    r.push_back(labelled_fixed("     SCAN_WIDTH: ", num.Scans[2], 14, 3));
    r.push_back(labelled_fixed("      MONITOR: ", num.Monitor, 14, 3));
    r.push_back(labelled_fixed("    TIME(min): ", num.Time, 14, 3));
    conditions(num.Conditions, true, r);
    r.push_back(" ");
    counters(num, r);
    r.push_back(" ");
    r.push_back("  Profile with all counts in detector: ");
    if (!num.Counts) return;
    // The announced sizes are cut to what the array holds: a record that announces 10 frames but
    // holds 8 prints 8. Pixels are the rows of Counts and frames its columns.
    const std::ptrdiff_t frames = std::min<std::ptrdiff_t>(num.N_Frames, num.Counts->cols());
    const std::ptrdiff_t pixels = std::min<std::ptrdiff_t>(num.N_Pixels, num.Counts->rows());
    for (std::ptrdiff_t f = 0; f < frames; ++f) {
        std::string s;
        for (std::ptrdiff_t p = 0; p < pixels; ++p) {
            put_rounded(s, (*num.Counts)(p, f), 8);
            // A line is closed after ten values or at the last pixel: 23 pixels give lines of 10,
            // 10 and 3. With 20 pixels both conditions meet at p = 19 and the line is still pushed
            // once.
            if (p % 10 == 9 || p == pixels - 1) {
                r.push_back(s);
                s.clear();
            }
        }
    }
}

void Header_SXTAL_Numor_Records(const Numor_Sxtal_Record& num, std::vector<std::string>& r) {
    r.clear();
    banner(num, " ---  Information about the NUMOR: ", r);
    identification(num, true, r);
    r.push_back(hkl_line("      HKL(Min.): ", num.Hkl_Min));
    r.push_back(hkl_line("      HKL(Max.): ", num.Hkl_Max));
    const std::string unit = scan_unit(num);
    r.push_back(labelled_fixed("     SCAN_START: ", num.Scans[0], 14, 3, unit));
    r.push_back(labelled_fixed("     SCAN_STEP : ", num.Scans[1], 14, 3, unit));
    r.push_back(labelled_fixed("     SCAN_WIDTH: ", num.Scans[2], 14, 3, unit));
    conditions(num.Conditions, true, r);
    orientation_matrix(num, r);
    r.push_back(" ");
}

void Info_SXTAL_Numor_Records(const Numor_Sxtal_Record& num, std::vector<std::string>& r) {
    r.clear();
    banner(num, " ---  Information about the NUMOR: ", r);
    identification(num, false, r);
    r.push_back(labelled_fixed("  COUPLING_FACT: ", num.Coupling_Factor, 8, 3));
    r.push_back(hkl_line("      HKL(Min.): ", num.Hkl_Min));
    r.push_back(hkl_line("      HKL(Max.): ", num.Hkl_Max));
    r.push_back(hkl_line("      DELTA-hkl: ", num.Delta_Hkl));
    static constexpr std::array<std::string_view, 5> angle_labels = {
        "      ANGLE_PHI: ", "      ANGLE_CHI: ", "    ANGLE_OMEGA: ", "    ANGLE_GAMMA: ",
        "      ANGLE_PSI: "};
    // The angles take the instrument's unit whatever the scan type is, while the scan lines go
    // through scan_unit.
    const std::string angle_unit = " " + Current_Instrm().Angl_Units;
    for (std::size_t i = 0; i < 5; ++i)
        r.push_back(labelled_fixed(angle_labels[i], num.Angles[i], 14, 3, angle_unit));
    const std::string unit = scan_unit(num);
    r.push_back(labelled_fixed("     SCAN_START: ", num.Scans[0], 14, 3, unit));
    r.push_back(labelled_fixed("     SCAN_STEP : ", num.Scans[1], 14, 3, unit));
    r.push_back(labelled_fixed("     SCAN_WIDTH: ", num.Scans[2], 14, 3, unit));
    r.push_back(labelled_fixed("         PRESET: ", num.Preset, 14, 3));
    conditions(num.Conditions, true, r);
    orientation_matrix(num, r);
    r.push_back(" ");
    counters(num, r);
    r.push_back(" ");
    r.push_back("  Profile with all counts in detector: ");
    for (std::ptrdiff_t f = 0; f < num.N_Frames; ++f) {
        // Frames past the arrays are not printed.
        if (!num.Per_Frame_Values || f >= num.Per_Frame_Values->cols()) break;
        // Counts that end before this frame stop the listing, but a record with no Counts at all
        // does not: its lines show a sum of 0.
        if (num.Counts && f >= num.Counts->cols()) break;
        std::string s;
        // Row 2 is passed over here and printed next as a whole number, so the columns are not in
        // row order.
        for (std::ptrdiff_t row : {0, 1, 3, 4}) put_fixed(s, frame_value(num.Per_Frame_Values, row, f), 12, 2);
        put_rounded(s, frame_value(num.Per_Frame_Values, 2, f), 8);
        // The sum restarts for each frame and covers the rows Counts holds, whatever N_Pixels
        // says.
        float sum = 0.0f;
        if (num.Counts)
            for (std::ptrdiff_t p = 0; p < num.Counts->rows(); ++p) sum += (*num.Counts)(p, f);
        put_rounded(s, sum, 8);
        r.push_back(s);
    }
}

// The sample block is common to all instruments. What follows depends on the name, and a name that
// is neither K4T nor K5M ends the listing there.
void Numor_Info_Records(const Numor_Info_Record& num, std::vector<std::string>& r) {
    r.clear();
    r.push_back("#### Numor Information ####");
    std::string s = "Numor: ";
    put_int(s, num.Numor, 6, 6);
    r.push_back(s);
    s = "Instrument: ";
    s += trimmed(num.Instrument);
    // Pads so that the date starts at column 50. The label takes 12 characters, which leaves 37
    // for the name; a longer name is kept whole and moves the date to the right.
    if (s.size() < 49) s.resize(49, ' ');
    s += "Date: ";
    s += trimmed(num.Date);
    r.push_back(s);
    r.push_back("Experimental Name: " + std::string(trimmed(num.Experiment_Name)));
    r.push_back(" ");
    r.push_back("#---- Sample Information ----#");
    const Numor_Text_Block& si = num.Sample_Info;
    const std::size_t ns = std::min({static_cast<std::size_t>(std::max(si.N, 0)), si.Labels.size(),
                                     si.Values.size()});
    // Unlike block_entries, this loop keeps entries with a blank label; they print as a colon and
    // the value.
    for (std::size_t i = 0; i < ns; ++i)
        r.push_back(std::string(trimmed(si.Labels[i])) + ": " + std::string(trimmed(si.Values[i])));
    r.push_back(" ");
    auto section = [&](std::string_view title, const Numor_Real_Block& b, int d) {
        r.push_back(std::string(title));
        block_entries(b, [d](std::string& out, float v) { put_general(out, v, 15, d); }, r);
        r.push_back(" ");
    };
    // True when the name is K4T followed by nothing but blanks: a name of 5 characters is compared
    // with K4T and 2 blanks. Case counts. The size test keeps the unsigned subtraction from
    // wrapping for names shorter than 3 characters.
    if (num.Instrument == "K4T" + std::string(num.Instrument.size() > 3 ? num.Instrument.size() - 3 : 0, ' ')) {
        section("#---- Diffractometer Optics and Reactor Parameters ----#", num.Optics_Reactor, 8);
        section("#---- Monochromator Motor Parameters ----#", num.Mono_Motors, 8);
        section("#---- Diffractometer Motor Parameters ----#", num.Diffr_Motors, 8);
        section("#---- Detector and DAS Parameters ----#", num.Detector_DAS, 8);
        section("#---- Data Acquisition Parameters ----#", num.Acq_Params, 8);
        section("#---- Sample Status ----#", num.Sample_Status, 8);
        r.push_back("#---- Counts Information ----#");
        s = label_of(num.Counts_Info.Labels, 0) + ": ";
        put_int(s, num.Counts_Info.N, 8);
        r.push_back(s);
        r.push_back(" ");
    } else if (num.Instrument ==
               "K5M" + std::string(num.Instrument.size() > 3 ? num.Instrument.size() - 3 : 0, ' ')) {
        r.push_back("#---- Data Acquisition Flags ----#");
        block_entries(num.Acq_Flags, [](std::string& out, int v) { put_int(out, v, 6); }, r);
        r.push_back(" ");
        section("#---- Data Acquisition Parameters ----#", num.Acq_Params, 4);
        r.push_back("#---- Counts Information ----#");
        const Numor_Int_Block& c = num.Counts_Info;
        // An entry the block does not hold counts as 0, so the three lines below are printed in
        // any case.
        auto value = [&](std::size_t i) {
            return i < c.Values.size() ? static_cast<float>(c.Values[i]) : 0.0f;
        };
        // Stored values 7, 120000 and 5000 come out as 7, 2 and 5. They are already float here, so
        // fractions survive: 90000 gives 1.5.
        const float shown[3] = {value(0), value(1) / 60000.0f, value(2) * 0.001f};
        for (std::size_t k = 0; k < 3; ++k) {
            s = label_of(c.Labels, k) + ": ";
            put_general(s, shown[k], 15, 4);
            r.push_back(s);
        }
        r.push_back(" ");
    }
}

// The records are complete before the first one is written, so an exception while formatting
// leaves the unit untouched. The other Write routines work the same way.
void Write_Header_Powder_Numor(const Numor_Powder_Record& num, std::optional<int> unit) {
    std::vector<std::string> r;
    Header_Powder_Numor_Records(num, r);
    write_records(r, unit);
}
void Write_Info_Powder_Numor(const Numor_Powder_Record& num, std::optional<int> unit) {
    std::vector<std::string> r;
    Info_Powder_Numor_Records(num, r);
    write_records(r, unit);
}
void Write_Header_SXTAL_Numor(const Numor_Sxtal_Record& num, std::optional<int> unit) {
    std::vector<std::string> r;
    Header_SXTAL_Numor_Records(num, r);
    write_records(r, unit);
}
void Write_Info_SXTAL_Numor(const Numor_Sxtal_Record& num, std::optional<int> unit) {
    std::vector<std::string> r;
    Info_SXTAL_Numor_Records(num, r);
    write_records(r, unit);
}
void Write_Numor_Info(const Numor_Info_Record& num, std::optional<int> unit) {
    std::vector<std::string> r;
    Numor_Info_Records(num, r);
    write_records(r, unit);
}

}  // namespace kestrel::instrument
