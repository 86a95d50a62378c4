// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/services/timing.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

// Reads the clock and the calendar for a run, reports its elapsed time, seeds its random generator
// and offers small text helpers for formats and path names. The start time, the last date read and
// the generator live in the engine session, so a time report needs an earlier start call in the
// same session. Elapsed time comes from the session's clock hook when one is set, otherwise from a
// steady clock; dates come from the system clock.
double clock_now() {
    Engine_Session& s = engine_session();
    if (s.hooks.clock_seconds) return s.hooks.clock_seconds();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A closed unit is skipped, so a report can be made before the listing or the summary is opened.
void write_unit_if_open(int unit, std::string_view record) {
    if (core::unit_is_open(unit)) core::unit_write_record(unit, record);
}

// Fills year, month, day, offset from UTC in minutes, hour, minute, second and milliseconds, in
// local time. All eight derive from one clock reading.
void read_date_time(std::array<int, 8>& v) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    v = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, static_cast<int>(tm.tm_gmtoff / 60),
         tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}

}  // namespace

// Mode 1 sets the start, mode 2 reports the time since it, and other modes do nothing. A report
// leaves the start alone, so a second one counts from the same point.
void Cpu_Time_Report(int mode) {
    Timing_State& t = engine_session().timing;
    if (mode == 1) {
        t.start_seconds = clock_now();
        t.last_seconds = t.start_seconds;
        return;
    }
    if (mode != 2) return;
    read_date_time(t.Date_Time_Values);
    double now = clock_now();
    t.last_seconds = now;
    // Subtracted in double, then narrowed: a float could not hold a large clock reading to the
    // millisecond.
    const float seconds = static_cast<float>(now - t.start_seconds);
    const std::string line = "              CPU Time:" + core::fmt_fixed(seconds, 10, 3) + " seconds";
    Write_Message(" ");
    Write_Message(" ");
    Write_Message(line);
    for (int unit : {Listing_Unit, Summary_Unit}) {
        write_unit_if_open(unit, "");
        write_unit_if_open(unit, " ");
        write_unit_if_open(unit, line);
    }
    const float minutes = seconds / 60.0f;
    const std::string line2 = std::string(23, ' ') + core::fmt_fixed(minutes, 10, 3) + " minutes";
    Write_Message(line2);
    write_unit_if_open(Listing_Unit, line2);
    write_unit_if_open(Summary_Unit, line2);
}

void Date_Time_Strings(std::string& date, std::string& time) {
    Timing_State& t = engine_session().timing;
    read_date_time(t.Date_Time_Values);
    const auto& v = t.Date_Time_Values;
    char d[48], h[48], line[128];
    std::snprintf(d, sizeof d, "%04d%02d%02d", v[0], v[1], v[2]);
    // Slot 3, the UTC offset, is passed over: 9 h 5 min 2 s and 7 ms give 090502.007.
    std::snprintf(h, sizeof h, "%02d%02d%02d.%03d", v[4], v[5], v[6], v[7]);
    date = d;
    time = h;
    std::snprintf(line, sizeof line, "    Date: %02d/%02d/%04d  Time: %02d:%02d:%02d.%03d", v[2], v[1],
                  v[0], v[4], v[5], v[6], v[7]);
    t.Date_Time_Line = line;
    t.Date_Time_Line.resize(70, ' ');
}

void Set_Random_Seed(std::span<const int> seed) {
    Lecuyer_Generator& g = engine_session().random;
    if (seed.empty() || seed[0] == 0) {
        // From the clock: the time in seconds plus the processor time, so
        // that every run draws a different sequence.
        using namespace std::chrono;
        auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
        g.seed(static_cast<std::int64_t>(ns / 1000000000) + static_cast<std::int64_t>(std::clock()),
               static_cast<std::int64_t>(ns % 2147483399));
        return;
    }
    // With a lone seed value the generator's present s2 is passed back in, so the sequence still
    // depends on its earlier state.
    g.seed(seed[0], seed.size() > 1 ? seed[1] : g.s2);
}

float Engine_Uniform() { return engine_session().random.uniform(); }

// The width is the digit count for 1 to 99999999 and 9 for other values, zero and negatives
// included: 1234 gives (a,i4), padded with blanks to 10 characters. A null width is allowed.
void Integer_Format_Width(int n, std::string& format, int* width) {
    int k = 9;
    if (n >= 1 && n <= 99999999) k = static_cast<int>(std::to_string(n).size());
    format = "(a,i" + std::to_string(k) + ")";
    format.resize(10, ' ');
    if (width) *width = k;
}

void Integer_Format(int n, std::string& format) { Integer_Format_Width(n, format, nullptr); }

// Cuts at the last slash, which stays with the directory, and drops trailing blanks from the file
// name. The path must not be a view of directory, which is overwritten before the file name is
// taken.
void Split_Path_Name(std::string_view path, std::string& file_name, std::string& directory) {
    std::size_t i = path.rfind('/');
    if (i == std::string_view::npos) {
        directory.clear();
        file_name = std::string(path);
    } else {
        directory = std::string(path.substr(0, i + 1));
        file_name = std::string(path.substr(i + 1));
    }
    std::size_t e = file_name.find_last_not_of(' ');
    file_name.resize(e == std::string::npos ? 0 : e + 1);
}

}  // namespace kestrel::engine
