// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern importer: checks and opens the file, picks the layout reader by
// format key and completes the descriptive texts of the format.
#include "kestrel/instrument/pattern_import.hpp"
#include "kestrel/instrument/pattern_layouts2.hpp"
#include "kestrel/instrument/pattern_layouts3.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "pattern_reading.hpp"

#include <array>
#include <cmath>

namespace kestrel::instrument {

namespace {

// The readers that the format keys select. A reader that this library does
// not hold yet has no entry in read_layout and is reported as not available.
enum class Reader {
    K5M_K4T, Nls, Plain, K7R, Old_K7R, Three_Line, Uxd, Free, Gsas, Gsas_Tof, Panalytical,
    Time_Variable, Free_Header,
};

struct Format_Row {
    // Slots not filled are empty views. find_row skips them, because a blank key would otherwise
    // match one through the blank padding.
    std::array<std::string_view, 4> keys;
    Reader reader;
    std::string_view radiation_kind;  // empty: none written
    // False leaves the axis texts to the reader, except for Gsas_Tof, whose texts write_texts sets
    // in a branch of its own.
    bool two_theta_texts;
    // Prefix of format_label; the format name follows it in the caller's own spelling, so "gsas"
    // gives " 12  - gsas".
    std::string_view code_text;
    // True forces constant_step after the read; false keeps what the reader set, such as the false
    // of a GSAS RALF bank.
    bool sets_constant_step;
};

// Keys must be upper case and at most 12 characters long, because the lookup key is upper-cased
// and fixed to that width; TIMEVARIABLE fills it exactly.
constexpr std::array<Format_Row, 12> format_rows = {{
    {{"K5M", "K4T"}, Reader::K5M_K4T, "neutrons_cw", true, "  3  - ", true},
    {{"NLS"}, Reader::Nls, "xrays_cw", true, "  4  - ", true},
    {{"M3X"}, Reader::Plain, "neutrons_cw", true, "  5  - ", true},
    {{"K7R", "K8H", "H9Z", "M5Y"}, Reader::K7R, "neutrons_cw", true, "  6  - ", true},
    {{"K7ROLD", "K8HOLD", "OLDK7R", "OLDK8H"}, Reader::Old_K7R, "neutrons_cw", true, "  1  - ", true},
    {{"DMC", "HRPT"}, Reader::Three_Line, "neutrons_cw", true, "  8  - ", true},
    {{"SOCABIM"}, Reader::Uxd, "xrays_cw", true, "  9  - ", true},
    {{"XYSIGMA"}, Reader::Free, "unknown", false, " 10  - ", false},
    {{"GSAS"}, Reader::Gsas, "constant_wavelength", true, " 12  - ", false},
    {{"GSASTOF"}, Reader::Gsas_Tof, "neutrons_tof", false, " 12  - ", false},
    {{"PANALYTICAL"}, Reader::Panalytical, "xrays_cw", true, " 13  - ", false},
    {{"TIMEVARIABLE"}, Reader::Time_Variable, "xrays_cw", true, " 11  - ", false},
}};

// The pointer refers to the static table, so it stays valid. Null is a regular result: an unknown
// key, or the DEFAULT used when no format is given, sends the import to the free-header reader.
const Format_Row* find_row(std::string_view key) {
    for (const Format_Row& row : format_rows)
        for (std::string_view k : row.keys)
            if (!k.empty() && core::equal_padded(key, k)) return &row;
    return nullptr;
}

void write_two_theta_texts(Diffraction_Pattern& p) {
    core::assign_fixed(p.scat_var, "2theta");
    core::assign_fixed(p.x_axis_label, "2theta(degrees)");
    core::assign_fixed(p.y_axis_label, "Intensity (arb. units)");
}

void not_available(int unit, std::string_view what) {
    detail::fail(unit, 0, " The " + std::string(what) + " pattern layout is not available in this version");
}

}  // namespace

// Control runs through open, key lookup, one layout reader, texts, consistency check and close,
// then the optional conversion of sigma. Nothing is returned: callers learn of a failure through
// Pattern_Error(). The header argument is handed on to the XYSIGMA reader only.
void Import_Pattern_File(std::string_view file_name, Diffraction_Pattern& p, std::optional<std::string_view> format,
                         std::string* header, bool standard_deviations) {
    Clear_Pattern_Error();
    const std::string name(core::trim_right(file_name));
    const int unit = detail::open_pattern_file(name, " Error opening the file: ");
    // A negative unit means that no file is open, so there is nothing to read or close.
    if (unit < 0) return;

    // Both separators of the platforms the files come from count.
    detail::set_file_location(p, name);

    std::string key = format ? core::fixed(core::Upper_Case(*format), 12) : core::fixed("DEFAULT", 12);
    std::string bank_text;  // handed to the GSAS reader with the time-of-flight key
    // Tested before find_row, because "GSASTOF3" is in no row: it is split into the bank text
    // "TOF3" and the bare key. Just the one character after the key is passed on; without it the
    // text is "TOF " and the reader takes bank 1.
    if (key.compare(0, 7, "GSASTOF") == 0) {
        bank_text = "TOF" + std::string(1, core::len_trim(key) > 7 ? key[7] : ' ');
        key = core::fixed("GSASTOF", 12);
    }
    const std::string label_name = format ? std::string(*format) : std::string();

    const Format_Row* row = find_row(key);
    bool convert = standard_deviations;
    if (row == nullptr) {
        Import_Free_Header_Layout(unit, p);
        if (!Pattern_Error()) detail::check_read_pattern(unit, p);
        // A failed read of this layout ends the import with the file closed.
        if (Pattern_Error()) convert = false;
        // The error state is queried afresh, since the check above can refuse a pattern that the
        // reader accepted.
        if (!Pattern_Error()) {
            core::assign_fixed(p.radiation_kind, "unknown");
            core::assign_fixed(p.format_label, "  0  - Free format");
            if (core::is_blank(p.y_axis_label)) core::assign_fixed(p.y_axis_label, "Intensity (arb. units)");
            if (core::is_blank(p.x_axis_label)) {
                // A 2theta angle does not exceed 180 degrees, so a last x of 12000 is taken as
                // time of flight and 120 as an angle. A pattern without points counts as 2theta.
                const bool tof = p.npts > 0 && p.x[static_cast<std::size_t>(p.npts - 1)] > 180.0f;
                core::assign_fixed(p.scat_var, tof ? "TOF" : "2theta");
                core::assign_fixed(p.x_axis_label, tof ? "TOF(micro-seconds)" : "2theta(degrees)");
            } else if (core::is_blank(p.scat_var)) {
                core::assign_fixed(p.scat_var, "2theta");
            }
            p.constant_step = true;
        }
    } else {
        bool read = true;  // false when no reader took the file
        // Writes over the texts a reader left, since it is called after the read. The Panalytical
        // case calls it first instead, so there the reader has the last word.
        auto write_texts = [&] {
            if (row->reader == Reader::Gsas_Tof) {
                core::assign_fixed(p.scat_var, "TOF");
                core::assign_fixed(p.x_axis_label, "TOF(micro-seconds)");
                core::assign_fixed(p.y_axis_label, "Intensity (arb. units)");
            } else if (row->two_theta_texts) {
                write_two_theta_texts(p);
            }
            core::assign_fixed(p.radiation_kind, row->radiation_kind);
            core::assign_fixed(p.format_label, std::string(row->code_text) + label_name);
        };
        switch (row->reader) {
        case Reader::Free: {
            const std::size_t dot = core::trim_right(p.file_name).rfind('.');
            // Three characters from the last dot are compared, in lower case: "ni.gr" counts,
            // "ni.GR" does not. Such a file keeps the texts its reader gave it.
            const bool pdf = dot != std::string::npos && p.file_name.compare(dot, 3, ".gr") == 0;
            Import_Free_Layout(unit, p, pdf, header);
            if (!pdf) write_texts();
            // The XYSIGMA row writes no axis texts, so a scat_var still blank is guessed from the
            // last x. The size test keeps the index inside x when a failed read left npts without
            // matching arrays.
            if (core::is_blank(p.scat_var) && p.npts > 0 && static_cast<std::size_t>(p.npts) <= p.x.size())
                core::assign_fixed(p.scat_var, p.x[static_cast<std::size_t>(p.npts - 1)] > 180.0f ? "TOF" : "2theta");
            break;
        }
        case Reader::Uxd:
            Import_Uxd_Layout(unit, p);
            write_texts();
            break;
        case Reader::Panalytical: {
            write_texts();
            const std::size_t dot = name.rfind('.');
            // Upper-casing lets ".xrdml" match, and six characters are just enough for ".XRDML". A
            // name without a dot gives a blank extension, shown as "(none)" in the message.
            const std::string extension =
                core::fixed(core::Upper_Case(dot == std::string::npos ? std::string_view{} : std::string_view(name).substr(dot)), 6);
            if (core::equal_padded(extension, ".CSV")) Import_Csv_Layout(unit, p);
            else if (core::equal_padded(extension, ".UDF")) Import_Udf_Layout(unit, p);
            else if (core::equal_padded(extension, ".JCP")) Import_Jcamp_Layout(unit, p);
            else if (core::equal_padded(extension, ".XRDML")) Import_Xrdml_Layout(unit, p);
            else {
                // No reader takes the file: refused, as a read without a
                // point is, rather than a success with no data.
                read = false;
                const std::string shown(core::trim_right(extension));
                detail::fail(unit, 0,
                             " Error reading a profile PANalytical-DATA file: the extension " +
                                 (shown.empty() ? std::string("(none)") : shown) +
                                 " is none of .CSV, .UDF, .JCP, .XRDML");
            }
            break;
        }
        case Reader::Gsas: Import_Gsas_Layout(unit, p); write_texts(); break;
        case Reader::Gsas_Tof: Import_Gsas_Layout(unit, p, bank_text); write_texts(); break;
        case Reader::K7R: Import_K7R_Layout(unit, p); write_texts(); break;
        case Reader::Old_K7R: Import_Old_K7R_Layout(unit, p); write_texts(); break;
        case Reader::Nls: Import_Nls_Layout(unit, p); write_texts(); break;
        case Reader::K5M_K4T: Import_K5M_K4T_Layout(unit, p); write_texts(); break;
        case Reader::Plain: Import_Plain_Layout(unit, p); write_texts(); break;
        case Reader::Three_Line: Import_Three_Line_Layout(unit, p); write_texts(); break;
        case Reader::Time_Variable: Import_Time_Variable_Layout(unit, p); write_texts(); break;
        // Reader values without a case of their own end here. The texts are still written,
        // although the error is already set.
        default:
            not_available(unit, core::trim_right(key));
            write_texts();
            break;
        }
        // Whatever the layout, a read that succeeded holds finite values and
        // a range in order.
        if (read && !Pattern_Error()) detail::check_read_pattern(unit, p);
        if (row->sets_constant_step) p.constant_step = true;
    }

    // The result is held back, so a failed close is reported after the pattern has been completed.
    const int closed = core::unit_close(unit);
    // Readers such as the GSAS and three-line ones store variances; on request 400 becomes 20. The
    // flag has to change together with the values, or later users would take deviations for
    // variances.
    if (convert && p.sigma_allocated) {
        for (float& s : p.sigma) s = std::sqrt(s);
        p.sigma_is_variance = false;
    }
    if (closed != 0) detail::fail_file(name, " Problems closing the data file: " + name);
}

}  // namespace kestrel::instrument
