// SPDX-License-Identifier: GPL-3.0-or-later
// Timing report, date and time texts, random seed, the format texts of
// numbered file names and the split of a path. Depends on the engine session
// and its message services.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrel::engine {

// Mode 1 starts the job clock; mode 2 reports the elapsed time on the
// message output, the listing (unit 7) and the summary (unit 8), as seconds
// and minutes; other modes do nothing. The time is that of a monotonic
// clock, so a job across midnight or a month's end counts its real length.
void Cpu_Time_Report(int mode);

// The date as CCYYMMDD and the time as hhmmss.sss; fills Date_Time_Values and
// Date_Time_Line ("    Date: DD/MM/CCYY  Time: hh:mm:ss.sss").
void Date_Time_Strings(std::string& date, std::string& time);

// Seeds the engine's generator: first element 0 from the clock, otherwise
// from the first two elements (a single element seeds the first state).
void Set_Random_Seed(std::span<const int> seed);

// The engine's uniform random deviate in (0, 1).
float Engine_Uniform();

// "(a,iK)" with K the digit count of n for 1..99999999, K = 9 otherwise.
void Integer_Format_Width(int n, std::string& format, int* width = nullptr);
void Integer_Format(int n, std::string& format);

// Directory (with its separator) and file name of a path; '/' separates.
void Split_Path_Name(std::string_view path, std::string& file_name, std::string& directory);

}  // namespace kestrel::engine
