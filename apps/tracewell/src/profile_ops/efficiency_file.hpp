// SPDX-License-Identifier: GPL-3.0-or-later
// The efficiency file: one record per index, no header, columns 1-5 the
// index (I5), 6-19 a shift and 20-33 an efficiency (F14.5 each; a value too
// wide for its field shows asterisks). The smoothing's ratio file and the
// saved shifts and multipliers are written in it; the efficiency correction
// reads it back in free format. Depends on lib/core.
#pragma once

#include <string>
#include <vector>

namespace kestrel::tracewell {

// The name both writers give the file, in the working directory.
inline constexpr const char* Efficiency_File_Name = "tracewell-2006.eff";

struct Efficiency_Record {
    int index = 0;
    float shift = 0.0f;
    float efficiency = 1.0f;
};

// One line of the layout, without its line end.
std::string Efficiency_Line(const Efficiency_Record& record);

// Writes the records as a replacement of name (a temporary renamed over the
// old file when complete); false with message when the file could not be
// made or written, an old file then left as it was.
bool Write_Efficiency_File(const std::string& name, const std::vector<Efficiency_Record>& records,
                           std::string& message);

// What a read of an efficiency file found for N points: eff and shift of
// points 1..N (element k - 1 for point k; 1 and 0 where no usable record
// gave a value), the records read, and where and why the reading stopped
// early (line 0: it ran to the end of the file or to N records).
struct Efficiency_Read {
    std::vector<float> eff, shift;
    int records = 0;         // records read completely
    int outside = 0;         // of those, with an index outside 1..N (passed over)
    int stop_line = 0;       // the 1-based line that could not be read, 0 none
    std::string stop_reason; // why that line could not be read
    std::vector<int> kept;   // points (1-based) left at efficiency 1: no record, or below 1e-4
};

// Opens and reads at most N records (blanks or commas between the three
// values: integer index, real shift, real efficiency). Reading stops at the
// first record that cannot be read whole: the end of the file, a value that
// is not a number, or one that is not finite. Efficiencies below 1e-4 count
// as 1. False, with "ERROR opening the file <name>", when the file cannot
// be opened.
bool Read_Efficiency_File(const std::string& name, int N, Efficiency_Read& read, std::string& message);

// "1-3, 7, 9-10": a sorted list of point numbers as ranges, cut after
// max_items ranges with ", ..." appended.
std::string Point_Ranges(const std::vector<int>& points, std::size_t max_items = 20);

}  // namespace kestrel::tracewell
