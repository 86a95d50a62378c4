// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_ops/efficiency_file.hpp"

#include <cmath>
#include <fstream>
#include <span>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"

namespace kestrel::tracewell {

// Packs one record into its fixed columns with no separator of its own: blanks appear only as the
// padding of each field. Index 7, shift 0 and efficiency 1.25 give "    7", then "0.00000" and
// "1.25000", each right-aligned in 14 columns. Changing a width here changes every file that
// Write_Efficiency_File makes.
std::string Efficiency_Line(const Efficiency_Record& r) {
    std::string line;
    core::put_int(line, r.index, 5);
    core::put_fixed(line, r.shift, 14, 5);
    core::put_fixed(line, r.efficiency, 14, 5);
    return line;
}

bool Write_Efficiency_File(const std::string& name, const std::vector<Efficiency_Record>& records,
                           std::string& message) {
    core::Replacement_File out;
    if (!out.open(name)) {
        message = "ERROR creating the efficiency file " + name + " (the old file, if any, is left as it was)";
        return false;
    }
    // The whole text is built first and written in one call. Only commit() puts it in place of the
    // old file, so any return before that keeps the old one.
    std::string bytes;
    for (const auto& r : records) bytes += Efficiency_Line(r) + '\n';
    out.write(bytes);
    if (!out.commit()) {
        message = "ERROR writing the efficiency file " + name + " (the old file, if any, is left as it was)";
        return false;
    }
    return true;
}

bool Read_Efficiency_File(const std::string& name, int N, Efficiency_Read& read, std::string& message) {
    // Cleared before the open is tried, so a failed read leaves no counts or points of an earlier
    // one, only neutral values for N points.
    read = Efficiency_Read{};
    const auto n = static_cast<std::size_t>(std::max(N, 0));
    read.eff.assign(n, 1.0f);
    read.shift.assign(n, 0.0f);
    // Tells a point whose record says efficiency 1 from a point with no record at all; the values
    // in eff alone cannot.
    std::vector<bool> given(n, false);
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        message = "ERROR opening the file " + std::string(core::trim_right(name));
        return false;
    }
    std::string line;
    int line_no = 0;
    while (read.records < N) {
        // One record: the three values, taken from as many lines as they
        // need (a free-format read goes on in the next line).
        int index = 0;
        float shift = 0.0f, eff = 1.0f;
        const core::Fmt_Target targets[] = {&index, &shift, &eff};
        // Counts the values filled so far, across lines. With "3 0.5" on one line and "1.2" on the
        // next, it is 2 after the first line, and the second line is read into the remaining
        // target, eff.
        std::size_t have = 0;
        int first_line = 0;
        bool complete = false;
        while (std::getline(in, line)) {
            ++line_no;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (first_line == 0) first_line = line_no;
            std::size_t filled = 0;
            const int st = core::list_read(line, std::span<const core::Fmt_Target>(targets).subspan(have), filled);
            have += filled;
            if (st == 0) {
                complete = true;
                break;
            }
            if (st > 0) {
                read.stop_line = line_no;
                read.stop_reason = "a value that is not a number";
                break;
            }
        }
        if (read.stop_line != 0) break;
        if (!complete) {
            // The end of the file; a record cut short by it is reported.
            if (have > 0) {
                read.stop_line = first_line;
                read.stop_reason = "a record cut short by the end of the file";
            }
            break;
        }
        // Tested before the record is counted or stored. A NaN would pass the 1e-4 test below,
        // which is false for it, and would then spoil the intensity divided by it.
        if (!std::isfinite(shift) || !std::isfinite(eff)) {
            read.stop_line = line_no;
            read.stop_reason = "a value that is not finite";
            break;
        }
        ++read.records;
        // A record outside 1..N still counts towards the N records read, so a file with such
        // records can leave later points without a value.
        if (index < 1 || index > N) {
            ++read.outside;
            continue;
        }
        const auto k = static_cast<std::size_t>(index - 1);
        // A repeated index overwrites the earlier record: the last one wins.
        read.shift[k] = shift;
        read.eff[k] = eff;
        given[k] = true;
    }
    for (std::size_t k = 0; k < n; ++k) {
        // Zero and negative efficiencies fall under this limit too. The point's shift is kept;
        // only its efficiency goes back to 1.
        const bool too_small = read.eff[k] < 1e-4f;
        if (too_small) read.eff[k] = 1.0f;
        if (!given[k] || too_small) read.kept.push_back(static_cast<int>(k + 1));
    }
    // True even after an early stop: the caller learns of that from stop_line, stop_reason and
    // kept.
    return true;
}

std::string Point_Ranges(const std::vector<int>& points, std::size_t max_items) {
    std::string out;
    std::size_t items = 0;
    for (std::size_t i = 0; i < points.size();) {
        std::size_t j = i;
        while (j + 1 < points.size() && points[j + 1] == points[j] + 1) ++j;
        // Tested only once a further range has been found, so a list of exactly max_items ranges
        // ends without the dots.
        if (items == max_items) {
            out += ", ...";
            break;
        }
        if (!out.empty()) out += ", ";
        out += std::to_string(points[i]);
        if (j > i) out += "-" + std::to_string(points[j]);
        ++items;
        i = j + 1;
    }
    return out;
}

}  // namespace kestrel::tracewell
