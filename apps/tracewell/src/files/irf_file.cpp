// SPDX-License-Identifier: GPL-3.0-or-later
// The peak-fitting keywords of a resolution file: keyword lines read
// free-format from their fixed value columns, and unnamed lines of one,
// three or six numbers.
#include "files/irf_file.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <span>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/formats/messages.hpp"

namespace kestrel::tracewell {

// Keeps one record of a resolution file's peak-fitting keywords and fills it line by line. The
// record is a function-local static, so callers share one object and a reference taken earlier
// sees the values of the next read. Read_Irf_Peakfit resets it, takes the title and ireso from the
// first line, then sorts the later lines by their first word into a keyword branch or, failing
// that, by how many numbers they hold. ireso has to be known before the keyword lines, because it
// decides how many values D2TOF needs.
Peakfit_Resolution_Record& Peakfit_Resolution() {
    static Peakfit_Resolution_Record record;
    return record;
}

namespace {

using core::Fmt_Target;

std::string upper(std::string_view s) {
    std::string u(s);
    // toupper is undefined for negative values other than EOF, so a char that may be signed passes
    // through unsigned char first.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

std::string_view from_column(std::string_view line, std::size_t column) {
    // Columns count from 1: column 5 of "WAVE 1.54" is the blank after the keyword. A column past
    // the end gives an empty view, where substr alone could throw.
    return column - 1 < line.size() ? line.substr(column - 1) : std::string_view();
}

// Free-format values; false when any is missing, malformed or not finite.
bool read_values(std::string_view text, std::initializer_list<Fmt_Target> targets) {
    // The span points into the initializer list's temporary array, which lives only until the call
    // ends, so it must not be kept.
    const std::span<const Fmt_Target> t(targets.begin(), targets.size());
    return core::list_read(text, t) == 0 && core::targets_finite(t);
}

template <std::size_t N>
bool read_array(std::string_view text, std::array<float, N>& a) {
    // The targets are listed one by one, so an array of another length needs its own branch here.
    if constexpr (N == 2) return read_values(text, {&a[0], &a[1]});
    if constexpr (N == 3) return read_values(text, {&a[0], &a[1], &a[2]});
    if constexpr (N == 4) return read_values(text, {&a[0], &a[1], &a[2], &a[3]});
}

// The first word of a text (ended by a blank or a comma), cut to four
// characters and in upper case; empty when there is none.
std::string first_word4(std::string_view text) {
    const std::string_view t = core::trim(text);
    std::size_t end = 0;
    while (end < t.size() && t[end] != ' ' && t[end] != ',' && t[end] != '\t') ++end;
    // "neutron 1.5" gives "NEUT", so long spellings match the four-letter names compared by the
    // caller.
    return upper(t.substr(0, std::min<std::size_t>(end, 4)));
}

// GETNUM over a line with room for one number more than a line may hold, so
// that an eleventh number is seen.
int count_numbers(std::string_view line, std::array<float, 11>& values, int& first_integer) {
    std::array<int, 11> ints{};
    int n = 0;
    // The lines of this file carry words after their numbers ("20  <<<<
    // Include ...", "(IRESO=8)"): the numbers before the first word count.
    static_cast<void>(core::GETNUM(line, core::VecView<float>(values.data(), values.size()),
                                   core::VecView<int>(ints.data(), ints.size()), n));
    first_integer = ints[0];
    return n;
}

}  // namespace

void Read_Irf_Peakfit(std::string_view file_name, int& error_code) {
    Peakfit_Resolution_Record& r = Peakfit_Resolution();
    // Reset before the file is opened, so that a failed open also leaves zeros and no flags from
    // the previous file.
    r = Peakfit_Resolution_Record{};
    error_code = 0;
    const std::string given(core::trim(file_name));
    // "lab" opens "lab.irf", while "lab.dat" is opened as given.
    const std::string name = given.find('.') != std::string::npos ? given : given + ".irf";
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        formats::Error_Message("Error when openning the IRF File: " + name);
        error_code = 1;
        return;
    }
    std::string line;
    auto next_line = [&]() -> bool {
        if (!std::getline(in, line)) return false;
        // Binary mode keeps the carriage return of a CR LF line end, which would otherwise stay
        // attached to the last word or number.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    if (!next_line()) {
        formats::Error_Message("Error reading IRF File: " + name);
        error_code = 1;
        return;
    }
    r.Title = std::string(core::trim(line)).substr(0, Irf_Title_Length);
    // The search is case-sensitive and sees only the title as cut to its maximum length.
    if (const std::size_t at = r.Title.find("ireso"); at != std::string::npos) {
        std::string rest = r.Title.substr(at);
        core::Cut_First_Word(rest);
        std::array<float, 11> v{};
        int first = 0;
        // ireso stays 0 unless exactly one number is counted here.
        if (count_numbers(rest, v, first) == 1) r.ireso = first;
    }
    // A line that the record cannot hold refuses the whole file.
    auto refuse = [&](int line_number, std::string_view why) {
        formats::Error_Message("Error reading IRF File: " + name + ", line " + std::to_string(line_number) + ": " +
                               std::string(why));
        r = Peakfit_Resolution_Record{};
        error_code = 1;
    };
    int line_number = 1;
    while (next_line()) {
        // Counted before blank and comment lines are skipped, so that messages give the line's
        // position in the file.
        ++line_number;
        const std::string text(core::trim(line));
        if (text.empty() || text[0] == '!' || text[0] == '#') continue;
        std::string key = text.substr(0, std::min<std::size_t>(5, text.size()));
        // Five characters cover the longest keywords, and a blank ends the shorter ones: "RKK 0.5"
        // is first cut to "RKK 0", then to "RKK".
        if (const std::size_t blank = key.find(' '); blank != std::string::npos) key.resize(blank);
        key = upper(key);
        // The values start right after a keyword of four or of five letters. Columns are those of
        // the trimmed text, so indentation does not shift them.
        const std::string_view v4 = from_column(text, 5), v5 = from_column(text, 6);
        if (key == "JOBT") {
            const std::string w = first_word4(v4);
            if (w.empty()) continue;
            int job = 0;
            if (w == "XR") job = 1;
            else if (w.rfind("XRC", 0) == 0) job = 2;
            else if (w == "NEUT") job = 3;
            else if (w == "NEUC") job = 4;
            else if (w == "TOF") job = 5;
            else if (w == "TOFC") job = 6;
            // An unknown word keeps the type and flag of an earlier JOBT line; without one, both
            // stay 0.
            if (job != 0) {
                r.Job_Type = job;
                r.Jobt_Flag = 1;
            } else if (r.Job_Type != 0) {
                r.Jobt_Flag = 1;
            }
        } else if (key == "PROF") {
            if (read_values(v4, {&r.Prof_Integer, &r.Prof[0], &r.Prof[1], &r.Prof[2]})) r.Prof_Flag = 1;
        } else if (key == "THRG") {
            if (read_array(v4, r.Range)) r.Thrg_Flag = 1;
        } else if (key == "WAVE") {
            if (read_array(v4, r.Wave)) r.Wave_Flag = 1;
        } else if (key == "GEOM") {
            const std::string w = first_word4(v4);
            if (w.empty()) continue;
            // Set for any word at all: an unknown one raises the flag but leaves Geometry as it
            // was.
            r.Geom_Flag = 1;
            if (w == "BRAG") r.Geometry = 1;
            else if (w == "DEBY") r.Geometry = 2;
            else if (w == "SYNC") r.Geometry = 3;
            else if (w.rfind("DSP", 0) == 0) r.Geometry = 4;
            else if (w == "TRMB") r.Geometry = 5;
            else if (w == "TRMF") r.Geometry = 6;
            // Only the word just read chooses whether a value follows it.
            if (w == "SYNC" || w == "TRMB") read_values(from_column(text, 11), {&r.Geometry_Value});
            else if (w.rfind("DSP", 0) == 0) read_values(from_column(text, 10), {&r.Geometry_Value});
        } else if (key == "CTHM") {
            if (read_values(v4, {&r.Cthm})) r.Cthm_Flag = 1;
        } else if (key == "RKK") {
            if (read_values(from_column(text, 4), {&r.Rkk})) r.Rkk_Flag = 1;
        } else if (key == "ASYM") {
            if (read_array(v4, r.Asym)) r.Asym_Flag = 1;
        } else if (key == "D2TOF") {
            // With ireso 6 both values are required, and a line with just one does not raise the
            // flag.
            const bool ok = r.ireso == 6 ? read_values(v5, {&r.D2tof[0], &r.D2tof[1]})
                                         : read_values(v5, {&r.D2tof[0]});
            if (ok) r.D2tof_Flag = 1;
        } else if (key == "TWOTH") {
            if (read_values(v5, {&r.Twoth})) r.Twoth_Flag = 1;
        } else if (key == "TOFRG") {
            if (read_array(v5, r.Range)) r.Tofrg_Flag = 1;
        } else if (key == "D2TOT") {
            if (read_array(v5, r.D2tot)) r.D2tot_Flag = 1;
        } else if (key == "SIGMA") {
            if (read_array(v5, r.Sigma)) r.Sigma_Flag = 1;
        } else if (key == "GAMMA") {
            if (read_array(v5, r.Gamma)) r.Gamma_Flag = 1;
        } else if (key == "ALFBE") {
            if (read_array(v5, r.Alfbe)) r.Alfbe_Flag = 1;
        } else if (key == "ALFBT") {
            if (read_array(v5, r.Alfbt)) r.Alfbt_Flag = 1;
        } else {
            std::array<float, 11> v{};
            int first = 0;
            const int n = count_numbers(text, v, first);
            // The array has eleven places, so a count of 11 stands for eleven or more.
            if (n > 10) return refuse(line_number, "more than 10 numbers on a line");
            // Lines with other counts, including none, are passed over without a message. A later
            // single number replaces an earlier one.
            if (n == 1) {
                r.Single_Integer = first;
            } else if (n == 3) {
                if (r.Three_Row_Count >= Irf_Three_Rows)
                    return refuse(line_number, "more than 60 rows of three numbers");
                // The count is both the next free row and, after the increment, the number of rows
                // held; the test above keeps it at 60 or below.
                std::copy_n(v.begin(), 3, r.Three_Rows[static_cast<std::size_t>(r.Three_Row_Count++)].begin());
            } else if (n == 6) {
                if (r.Six_Row_Count >= Irf_Six_Rows) return refuse(line_number, "more than 2 rows of six numbers");
                std::copy_n(v.begin(), 6, r.Six_Rows[static_cast<std::size_t>(r.Six_Row_Count++)].begin());
                r.Six_Rows_Flag = 1;
            }
        }
    }
}

}  // namespace kestrel::tracewell
