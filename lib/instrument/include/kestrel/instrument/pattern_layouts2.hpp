// SPDX-License-Identifier: GPL-3.0-or-later
// Readers of the GSAS raw layout, the fixed-column instrument layouts (K7R,
// old K7R, NLS) and the instrument intensity layouts (K5M/K4T, M3X, DMC/HRPT,
// time-variable). Each takes an open unit positioned at its start and leaves
// it open. Depends on pattern_record and lib/core.
#pragma once

#include "kestrel/instrument/pattern_record.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::instrument {

// One bank of a GSAS raw file (STD, ESD, ALT). tof_bank absent: constant
// wavelength (abscissa in centidegrees), bank 1; present ("TOF" and a bank
// digit or blank): time of flight and that bank.
void Import_Gsas_Layout(int unit, Diffraction_Pattern& pattern,
                        std::optional<std::string_view> tof_bank = std::nullopt);

void Import_K7R_Layout(int unit, Diffraction_Pattern& pattern);
void Import_Old_K7R_Layout(int unit, Diffraction_Pattern& pattern);
void Import_Nls_Layout(int unit, Diffraction_Pattern& pattern);

void Import_K5M_K4T_Layout(int unit, Diffraction_Pattern& pattern);
void Import_Plain_Layout(int unit, Diffraction_Pattern& pattern);
void Import_Three_Line_Layout(int unit, Diffraction_Pattern& pattern);
void Import_Time_Variable_Layout(int unit, Diffraction_Pattern& pattern);

namespace detail {

// Point counts taken from these layouts' headers are refused beyond this, so
// that a short file cannot ask for any amount of memory.
inline constexpr long long max_layout_points = 1 << 22;

// The records of a unit read in a fixed width (cut or blank-padded), with one
// record of push-back, counting file lines.
class Record_Cursor {
public:
    Record_Cursor(int unit, std::size_t width) : unit_(unit), buffer_(width, ' ') {}
    // 0, Iostat_End or > 0; the record is in record().
    int next();
    // The next call of next() gives the current record again.
    void back() { held_ = true; }
    const std::string& record() const { return buffer_; }
    int line() const { return line_; }
    int unit() const { return unit_; }

private:
    int unit_;
    std::string buffer_;
    int line_ = 0;
    bool held_ = false;
};

// One field of a fixed-column record: width, real (F w.d) or integer (I w).
struct Fixed_Field {
    int width;
    bool integer;
    int decimals;
};

// Reads count values under a format of groups fields repeated per_record
// times in each record, the format reused record after record, into values
// (in order, converted to float). Returns 0, or the status of the failing
// record (Iostat_End or > 0: core::fmt_status_overflow for a number beyond a
// 32-bit real or an infinity, fmt_status_value for a NaN or a malformed
// field); values then holds what was read before the failing field.
int read_fixed(Record_Cursor& cursor, const std::vector<Fixed_Field>& group, int per_record, std::size_t count,
               std::vector<float>& values);

// Cuts the point arrays to npts (negative counts as 0) when a reader ends
// with fewer points than it sized them for.
void shrink_arrays(Diffraction_Pattern& pattern);

// Reads count numbers free-form, blank- or comma-separated, over as many
// records as needed, starting with a new record: value k is read as an
// integer where integers[k] is 'i', as a real otherwise. Returns 0,
// Iostat_End or > 0: core::fmt_status_overflow for a real beyond a 32-bit
// real (the values are stored as floats) or an infinity, fmt_status_value for
// a malformed value or a NaN. With one_record, the count numbers are one
// record's: a record that ends before them gives fmt_status_value (the next
// record's numbers are not taken for them).
int read_free(Record_Cursor& cursor, std::size_t count, std::vector<double>& values,
              std::string_view integers = {}, bool one_record = false);

}  // namespace detail

}  // namespace kestrel::instrument
