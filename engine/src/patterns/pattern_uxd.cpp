// SPDX-License-Identifier: GPL-3.0-or-later
// Observed-pattern layout Ins 9: the Socabim UXD text file. The heading's
// keyword lines give the start angle, step, step time, declared count and
// sample temperature; the keyword that opens the data block says whether the
// lines carry an angle column and counts per second; the data lines are
// separated by TAB, ";", "," or blanks.
#include <algorithm>
#include <cmath>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/services.hpp"
#include "pattern_scan.hpp"

namespace kestrel::engine::pattern_detail {

namespace {

constexpr const char* Uxd_Error = " Error on Socabim UXD Intensity file, check your instr parameter! ";

bool starts(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

template <class T>
bool one_number(std::string_view text, T& value) {
    if (text.find_first_not_of(' ') == std::string_view::npos) return false;
    T v{};
    const core::Fmt_Target t[] = {&v};
    if (core::list_read(text, t) != 0) return false;
    value = v;
    return true;
}

// The number after the first equals sign (the whole line when it has none).
template <class T>
bool value_after_equals(std::string_view line, T& value) {
    const std::size_t eq = line.find('=');
    return one_number(eq == std::string_view::npos ? line : line.substr(eq + 1), value);
}

}  // namespace

void read_uxd(Data_Reader& r) {
    Scan& s = r.s;
    s.thmin = r.pc.Thmin;
    s.step = r.pc.Step;
    r.list("");
    r.list(" => Reading intensity in a UXD file, the heading of the file is written below:");
    r.list("");
    bool angle = false, cps = false, have_step_time = false;
    float step_time = 0.0f;
    auto next_or_fail = [&](const char* what) -> std::string {
        const int rc = r.cur.next();
        if (rc != 0)
            r.fail(Uxd_Error, std::string(" => ") + (rc == core::Iostat_End ? "End of file" : "Read error") +
                                  " in " + what + r.where());
        return trimmed_right(r.cur.record());
    };
    for (;;) {
        const std::string line = next_or_fail("the heading");
        if (const std::size_t k = line.find("TSAMP"); k != std::string::npos) {
            float t = 0.0f;
            const core::Fmt_Target tg[] = {&t};
            s.tsample = core::list_read(std::string_view(line).substr(k + 5), tg) == 0 ? t : 0.0f;
        }
        r.list("    " + line);
        bool block = true;
        if (starts(line, "_COUNTS")) {
        } else if (starts(line, "_CPS")) {
        } else if (starts(line, "_2THETACOUNTS")) {
            angle = true;
        } else if (starts(line, "_2THETACPS")) {
            angle = true;
            cps = true;
        } else {
            block = false;
            if (starts(line, "_2THETA") || starts(line, "_START")) {
                value_after_equals(line, s.thmin);
            } else if (starts(line, "_STEPSIZE")) {
                value_after_equals(line, s.step);
            } else if (starts(line, "_STEPTIME")) {
                if (value_after_equals(line, step_time)) have_step_time = true;
            } else if (starts(line, "_STEPCOUNT")) {
                int count = 0;
                value_after_equals(line, count);
                r.point_limit(count);
            }
        }
        if (block) {
            if (line.find('=') != std::string::npos) next_or_fail("the line after the data keyword");
            break;
        }
    }
    const std::string first = next_or_fail("the first data line");
    char sep = 0;
    for (char c : {'\t', ';', ','})
        if (first.find(c) != std::string::npos) {
            sep = c;
            break;
        }
    const int k = sep ? std::max<int>(1, static_cast<int>(std::count(first.begin(), first.end(), sep))) : 0;
    r.cur.back();
    const long long maxp = r.job.dims.MaxPOINT;
    auto store = [&](float y) {
        if (static_cast<long long>(s.y.size()) == maxp) r.point_limit(maxp + 1);
        s.y.push_back(y);
    };
    // The data end at the end of the file or at a line that does not read
    // (a blank line or a closing text). A line that holds anything says
    // where the values stopped and how many were read, so that a value
    // mistyped in the middle of the block does not cut it without a word.
    auto ends_here = [&](const std::string& record) {
        if (!core::trim(record).empty())
            Write_Message(" => The data of " + r.file + " end at line " + std::to_string(r.line()) +
                          ", which does not read: " + std::to_string(s.y.size()) + " values read");
    };
    for (bool more = true; more;) {
        if (r.cur.next() != 0) break;
        const std::string record = trimmed_right(r.cur.record());
        std::string_view text = record;
        if (sep) {
            if (angle) {
                const std::size_t p = text.find(sep);
                float x = 0.0f;
                if (p == std::string_view::npos || !one_number(text.substr(0, p), x)) {
                    ends_here(record);
                    break;
                }
                text = text.substr(p + 1);
            }
            for (int j = 0; j < k && more; ++j) {
                const std::size_t p = text.find(sep);
                if (p == std::string_view::npos) break;
                float y = 0.0f;
                if (!one_number(text.substr(0, p), y)) {
                    ends_here(record);
                    more = false;
                    break;
                }
                store(y);
                text = text.substr(p + 1);
            }
            if (!more) break;
            // A line closed by a separator has an empty last field: no
            // value, and the next line goes on with the data.
            float y = 0.0f;
            if (one_number(text, y)) {
                store(y);
            } else if (!core::trim(text).empty()) {
                ends_here(record);
                more = false;
            }
        } else {
            const std::string adj = left_adjusted(text);
            const int w = Count_Words(adj);
            const int nv = angle ? w - 1 : w;
            std::vector<float> v(static_cast<std::size_t>(std::max(nv, 0) + (angle ? 1 : 0)));
            std::vector<core::Fmt_Target> t;
            for (float& x : v) t.push_back(&x);
            if (nv < 1 || core::list_read(adj, t) != 0) {
                ends_here(record);
                break;
            }
            for (std::size_t j = angle ? 1 : 0; j < v.size(); ++j) store(v[j]);
        }
    }
    s.npts = static_cast<int>(s.y.size());
    if (s.npts < 1) r.fail(Uxd_Error, " => No intensity in the data block" + r.where());
    s.thmax = s.thmin + static_cast<float>(s.npts - 1) * s.step;
    if (cps) {
        if (!have_step_time) {
            // Without a step time the counts per second are kept as read.
            Write_Message(" => No _STEPTIME line in file " + r.file + ": counts per second used as read");
            step_time = 1.0f;
        }
        for (float& y : s.y) y *= step_time;
    }
    s.var.resize(s.y.size());
    for (std::size_t i = 0; i < s.y.size(); ++i) s.var[i] = s.y[i] <= 1.0e-5f ? 1.0f : s.y[i];
    s.var_column_one = true;
    r.constant_abscissae();
}

}  // namespace kestrel::engine::pattern_detail
