// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the set-up's records: a format and its values through lib/core's
// format layer, to the listing (unit 7), the summary (unit 8) or another unit.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"

namespace kestrel::engine::setup_out {

inline core::Fmt_Value val(int x) { return static_cast<long long>(x); }
inline core::Fmt_Value val(long long x) { return x; }
inline core::Fmt_Value val(float x) { return static_cast<double>(x); }
inline core::Fmt_Value val(double x) { return x; }
inline core::Fmt_Value val(std::string_view x) { return x; }
inline core::Fmt_Value val(const std::string& x) { return std::string_view(x); }
inline core::Fmt_Value val(const char* x) { return std::string_view(x); }

// The records of a format with its values.
template <class... T>
std::vector<std::string> records(std::string_view format, const T&... v) {
    const core::Format f(format);
    std::vector<core::Fmt_Value> values;
    (values.push_back(val(v)), ...);
    std::vector<std::string> out;
    core::format_write(f, values, out);
    return out;
}

// A number as a message shows it: the shortest text that reads back as the
// value (as the float it was when it is one: 0.73, 2147483648, 1e+39).
std::string number_text(double x);

// The records of the format and values for a file its readers take by
// column (the file of unit). A value the format would write as asterisks
// stops the job, naming the file, the value and
// its field: names[i] is the field of the i-th number of values (the texts
// are not counted), where says which record ("point 15"). The file's
// temporary then goes with the job's other outputs, so that an earlier file
// stays as it was.
std::vector<std::string> checked_records(int unit, const core::Format& f, std::span<const core::Fmt_Value> values,
                                         std::span<const char* const> names, std::string_view where);
template <class... T>
std::vector<std::string> checked_records(int unit, std::initializer_list<const char*> names, std::string_view where,
                                         std::string_view format, const T&... v) {
    const std::vector<core::Fmt_Value> values = {val(v)...};
    return checked_records(unit, core::Format(format), values,
                           std::span<const char* const>(names.begin(), names.size()), where);
}

inline void put(int unit, std::string_view line) { core::unit_write_record(unit, line); }
inline void put(int unit, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) core::unit_write_record(unit, l);
}
// The checked records written to the unit.
inline void put_checked(int unit, const core::Format& f, std::span<const core::Fmt_Value> values,
                        std::span<const char* const> names, std::string_view where) {
    put(unit, checked_records(unit, f, values, names, where));
}
template <class... T>
void put_checked(int unit, std::initializer_list<const char*> names, std::string_view where, std::string_view format,
                 const T&... v) {
    put(unit, checked_records(unit, names, where, format, v...));
}
inline void listing(std::string_view line) { put(Listing_Unit, line); }
inline void summary(std::string_view line) { put(Summary_Unit, line); }
inline void both(std::string_view line) {
    listing(line);
    summary(line);
}

template <class... T>
void listing_f(std::string_view format, const T&... v) {
    put(Listing_Unit, records(format, v...));
}
template <class... T>
void summary_f(std::string_view format, const T&... v) {
    put(Summary_Unit, records(format, v...));
}
// The record to the listing, then to the summary.
template <class... T>
void both_f(std::string_view format, const T&... v) {
    const auto r = records(format, v...);
    put(Listing_Unit, r);
    put(Summary_Unit, r);
}

// A text blank-padded or cut to n characters.
inline std::string padded(std::string_view s, std::size_t n) {
    std::string t(s.substr(0, std::min(s.size(), n)));
    t.resize(n, ' ');
    return t;
}

// The title as the listings write it: from its fifth character when it
// begins with "COMM", trailing blanks trimmed.
inline std::string listed_title(std::string_view title) {
    if (title.substr(0, 4) == "COMM") title.remove_prefix(4);
    return std::string(core::trim_right(title));
}

}  // namespace kestrel::engine::setup_out

namespace kestrel::engine::setup_out {

// One list-directed read that goes on over as many records of the unit as
// its targets need (line counts the records read). Returns 0 when every
// target is filled, core::Iostat_End at the end of the file, > 0 for a
// record that does not read.
// With a first record given, the read starts in it (a record read before).
inline int list_read_records(int unit, std::span<const core::Fmt_Target> targets, int& line,
                             const std::string* first = nullptr) {
    std::size_t done = 0;
    std::string record;
    while (done < targets.size()) {
        if (first != nullptr) {
            record = *first;
            first = nullptr;
        } else {
            const int io = core::unit_read_line(unit, record);
            if (io != 0) return io < 0 ? core::Iostat_End : io;
            ++line;
        }
        std::size_t k = 0;
        const int st = core::list_read(record, targets.subspan(done), k);
        done += k;
        if (st > 0) return st;
        if (st == 0) return 0;  // filled, or ended by a slash
    }
    return 0;
}

}  // namespace kestrel::engine::setup_out
