// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the observed-pattern reader: the scan a layout reads into, the
// reading context of one pattern (the data file's records through
// lib/instrument's record cursor, the listing, the failure exits) and the
// layouts. Depends on the engine's job and lib/instrument's record readers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/patterns/pattern_data.hpp"
#include "kestrel/instrument/pattern_layouts2.hpp"

namespace kestrel::engine::pattern_detail {

inline constexpr std::string_view Read_Error_Text =
    " Error on Intensity file, check your instr parameter! ";

// What a layout reads: points from 0, and the pattern's values.
struct Scan {
    std::vector<float> y, var, txv;
    std::vector<int> iww;
    int npts = 0;
    float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
    int constant_step = 1;
    float cnorm = 1.0f;
    float tsample = 0.0f;
    int numor = 0, bank = 0;
    bool clear_bk = false;  // the layout used BK as scratch
    bool var_column_one = false;  // VAR past the points becomes 1.0
};

// A failed read: the stop text and the message lines before it.
struct Read_Stop {
    std::string stop;
    std::vector<std::string> messages;
};

std::string trimmed_right(std::string_view s);
// The detail of a number refused as beyond its target's range.
std::string too_large(std::string_view what);
// Leading blanks moved to the end.
std::string left_adjusted(std::string_view s);

struct Data_Reader {
    Data_Reader(Engine_Job& job, int n);

    Engine_Job& job;
    int n;  // 1-based pattern
    Pattern_Control& pc;
    Pattern_Reader_State& rs;
    instrument::detail::Record_Cursor cur;  // 132-column records of unit 4
    int line_base;        // lines of the file read before this pattern
    int extra_lines = 0;  // lines read past the cursor (the line reader's)
    std::string file;     // the data file's name as opened
    bool opened_now = false;  // the data file was opened by this call
    std::string text;     // the last record taken as text
    Scan s;
    std::vector<std::string> pending_messages;
    std::vector<std::string> rpa_lines;  // "DATT" lines, written when the read succeeds

    // The file line of the last record read.
    int line() const;
    // " in file NAME at line N".
    std::string where() const;
    [[noreturn]] void fail(std::string stop, std::string detail);
    // The read-error exit, with a line naming the file, the line and what failed.
    [[noreturn]] void read_error(std::string_view what);
    [[noreturn]] void status_error(int rc, std::string_view what);
    // The point-limit check: more than MaxPOINT points stop the read.
    void point_limit(long long npts);
    void require_count(long long npts, std::string_view what);
    // int((thmax - thmin) / step + add) in single precision, refused when
    // the step is zero, the count below 1 or above MaxPOINT.
    int range_count(float thmin, float step, float thmax, float add);
    // Writes a line to the listing (unit 7) when it is open.
    void list(std::string_view text);
    void summary(std::string_view text);
    // The next record as text; the end of the file or a read error is the read-error exit.
    std::string& next_text(std::string_view what);
    std::vector<double> free_values(std::size_t count, std::string_view what,
                                    std::string_view integers = {});
    std::vector<float> fixed_values(const std::vector<instrument::detail::Fixed_Field>& group,
                                    int per_record, std::size_t count, std::string_view what);
    // Reads one record under a format with explicit skips.
    void format_record(std::string_view format, std::span<const core::Fmt_Target> targets,
                       std::string_view what);
    // The TSAMP rule: a number after "TSAMP" in the line sets the sample
    // temperature (0 when none can be read).
    void tsamp_rule(std::string_view line);
    // Queues the "DATT" line (Rpa > 0) with the scan's run, bank and temperature.
    void datt();
    void constant_abscissae();
    // A layout that reads an abscissa on each line: it must rise above the
    // last point's, or the line is refused (a stray line inside the list
    // would otherwise become a point and shift the mean step).
    // The line named is the last one read, or file_line when it is given
    // (a layout that checks its points after reading their records).
    void continue_abscissae(float x, float previous, int file_line = 0);
    // The scan's arrays made for npts points (IWW 1).
    void sized(int npts);
    void finish_cursor() {}
};

// The layouts by Ins.
void read_free_range(Data_Reader& r);        // 0
void read_counter_pairs(Data_Reader& r);     // 1
void read_fixed_400(Data_Reader& r);         // 2
void read_parameter_header(Data_Reader& r);  // 3
void read_sigma_records(Data_Reader& r);     // 4
void read_multi_set(Data_Reader& r);         // -4
void read_monitor_scan(Data_Reader& r);      // 5
void read_counter_lines(Data_Reader& r);     // 6
void read_xy_triples(Data_Reader& r);        // 7
void read_sigma_blocks(Data_Reader& r);      // 8
void read_xysigma(Data_Reader& r);           // 10
void read_variable_time(Data_Reader& r);     // 11, -11
void read_isis_banks(Data_Reader& r);        // 14, -14
void read_panalytical(Data_Reader& r);       // 13, by the file's extension
void read_uxd(Data_Reader& r);               // 9
void read_gsas(Data_Reader& r);              // 12
void read_xrdml(Data_Reader& r);             // 13, .xrdml
void read_udf(Data_Reader& r);               // 13, .udf

}  // namespace kestrel::engine::pattern_detail
