// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: the cell summaries for outside cell-handling programs (the
// Crysfire summary file and one CELREF cell file per solution), and what they
// share with the exports: the solution rows of the condensed results, the
// Laue-class table and the names of the per-solution files.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <tuple>
#include <filesystem>
#include <string>
#include <vector>

#include "bisectix.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::bisectix {

using core::fmt_fixed;
using core::fmt_int;

namespace {

// The words must match the system words that write_report puts in the condensed rows, such as
// "Tetrag."; if the spelling changes on one side only, the lookup below finds nothing.
struct System_Row {
    const char* word;
    const char* laue;
    const char* code;
};
constexpr System_Row Systems[6] = {
    {"Cubic", "P m 3 m", "CUBI"},    {"Tetrag.", "P 4/m m m", "TETR"}, {"Hexag.", "P 6/m m m", "HEXA"},
    {"Orthorh.", "P m m m", "ORTH"}, {"Monocl.", "P 2/m", "MONO"},     {"Tricl.", "P -1", "TRIC"},
};

// Splits a row at blanks and tabs. A run of separators counts as one, so no empty words arise, and
// an empty or blank row gives an empty list.
std::vector<std::string> words_of(std::string_view row) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < row.size()) {
        while (i < row.size() && (row[i] == ' ' || row[i] == '\t')) ++i;
        // Trailing blanks bring i to the end of the row; without this exit an empty word would be
        // appended.
        if (i >= row.size()) break;
        std::size_t j = i;
        while (j < row.size() && row[j] != ' ' && row[j] != '\t') ++j;
        w.emplace_back(row.substr(i, j - i));
        i = j;
    }
    return w;
}

// Reads into a local first, so out keeps its old value on failure. A word with a comma, slash,
// quote or asterisk is refused before list_read sees it, so "3*1.5" does not pass as a number.
template <class T>
bool number(const std::string& word, T& out) {
    T v{};
    const core::Fmt_Target t[] = {&v};
    if (word.find_first_of(",/'\"*") != std::string::npos || core::list_read(word, t) != 0) return false;
    out = v;
    return true;
}

}  // namespace

// Word order in a row: six cell parameters, system word, volume, zero shift, then M, F and the
// number of indexed lines when with_merit is set. Further words are ignored, such as the last
// count that write_report adds. On false, e is unchanged.
bool Read_Summary_Entry(std::string_view row, Summary_Entry& e, bool with_merit) {
    const auto w = words_of(row);
    if (w.size() < (with_merit ? 12u : 9u)) return false;
    // Working on a copy of e keeps the fields that the row does not give, such as laue_symbol, and
    // makes the update all or nothing.
    Summary_Entry r = e;
    for (int k = 0; k < 6; ++k)
        if (!number(w[k], r.cell_parameters[k])) return false;
    r.system_word = w[6];
    if (!number(w[7], r.cell_volume) || !number(w[8], r.zero_shift)) return false;
    if (with_merit && (!number(w[9], r.m_n) || !number(w[10], r.f_n) || !number(w[11], r.n_lines))) return false;
    e = r;
    return true;
}

// Only trailing blanks are trimmed, so a word with a leading blank does not match. When no row
// matches, laue and code stay as the caller set them.
bool Laue_Symbol_Of_System(std::string_view word, std::string& laue, std::string& code) {
    for (const auto& s : Systems)
        if (core::trim_right(word) == s.word) {
            laue = s.laue;
            code = s.code;
            return true;
        }
    return false;
}

// The base name is cut at its first dot: with file part "abc.x.dat", i = 2 and ".cry" the name
// becomes "abc_2.cry" in the same directory.
std::string Export_File_Name(const std::string& code, int i, std::string_view suffix) {
    std::string file, dir;
    Split_File_Path(code, file, dir);
    const std::string base = file.substr(0, file.find('.'));
    return (std::filesystem::path(dir) / (base + "_" + std::to_string(i) + std::string(suffix))).string();
}

std::vector<std::string> Cry_File_Lines(int i, const Summary_Entry& e) {
    std::string laue, code;
    // Only the four-letter code is used from this lookup; the symbol written below comes from the
    // entry. An unknown system word leaves the code line empty.
    Laue_Symbol_Of_System(e.system_word, laue, code);
    std::string cell;
    for (float v : e.cell_parameters) cell += fmt_fixed(v, 10, 4);
    return {"Bisectix04 solution: " + std::to_string(i) + " (Automatic generated CRY file)",
            code, core::without_blanks(e.laue_symbol), std::string(core::trim_right(cell))};
}

void Write_Cry_File(const std::string& name, int i, const Summary_Entry& e) {
    if (!Write_Text_File(name, Cry_File_Lines(i, e))) return;
    std::string file, dir;
    Split_File_Path(name, file, dir);
    Put_Message_Line("");
    Put_Message_Line(" ==> " + file + " file has been created (CELREF format)");
}

std::string Summary_Line(const Summary_Entry& e, std::string_view date, std::string_view time,
                         Field_Overflow* overflow) {
    // Width 0 means that no overflow has been recorded yet, so the first one found is kept across
    // the successive calls for one file.
    if (overflow && overflow->width == 0) {
        // M(N) and the volume come from wider fields of the condensed results.
        char text[32];
        // The width also selects the decimals, 8 giving 2 and 11 giving 3. These must agree with
        // the fields used for the line below, or the check would test another format than the one
        // written.
        for (auto [name, v, w] : {std::tuple{"M(N)", e.m_n, 8}, {"Volume", e.cell_volume, 11}}) {
            if (overflow->width == 0 && !core::fits_field(v, core::Number_Field::F(w, w == 8 ? 2 : 3))) {
                std::snprintf(text, sizeof text, "%.7g", v);
                *overflow = {name, text, w};
            }
        }
    }
    std::string l = fmt_int(e.n_lines, 2) + fmt_fixed(e.m_n, 8, 2) + fmt_fixed(e.cell_volume, 11, 3) +
                    fmt_fixed(1.0, 6, 2) + " P" + std::string(4, ' ') + "BISEC04C" + " " + std::string(date) +
                    " " + std::string(time) + std::string(7, ' ');
    for (int k = 0; k < 3; ++k) l += fmt_fixed(e.cell_parameters[k], 9, 4);
    for (int k = 3; k < 6; ++k) l += fmt_fixed(e.cell_parameters[k], 8, 3);
    return l;
}

void Write_Cell_Summaries(const std::string& code) {
    const auto& par = state().par;
    if (!par.create_CRY_input_file) return;
    const std::string sum_name = code + "_bisectix_cell.sum", ucp = code + ".ucp";
    std::vector<std::string> rows, summary;
    {
        if (core::unit_open(31, ucp, core::Open_Status::Old, core::Open_Action::Read) != 0)
            Report_File_Error(ucp, 0);
        std::string rec;
        while (core::unit_read_line(31, rec) == 0) rows.push_back(rec);
        core::unit_close(31);
    }
    if (rows.size() < 7) Report_File_Error(ucp, 0);
    Summary_Entry& e = export_state().entry;
    Field_Overflow overflow;
    for (std::size_t r = 7; r < rows.size(); ++r) {
        // Seven heading rows precede the solutions, so row index 7 is solution 1. The number
        // follows the row, and a row that does not read leaves a gap instead of renumbering the
        // later files.
        const int i = static_cast<int>(r) - 6;
        if (!Read_Summary_Entry(rows[r], e, true)) {
            Put_Message_Line(" => Warning: " + ucp + " line " + std::to_string(r + 1) +
                             ": the solution does not read; not summarised");
            continue;
        }
        std::string laue, cry_code;
        if (Laue_Symbol_Of_System(e.system_word, laue, cry_code)) e.laue_symbol = laue;
        Write_Cry_File(Export_File_Name(code, i, ".cry"), i, e);
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char date[16], time[16];
        std::strftime(date, sizeof date, "%d/%m/%y", &tm);
        std::strftime(time, sizeof time, "%H:%M:%S", &tm);
        summary.push_back(Summary_Line(e, date, time, &overflow));
    }
    // The overflow check comes before the write, so a refused summary is not written. The CELREF
    // files of the loop above have been handled by then.
    if (Refuse_Overflowing_File(sum_name, overflow) || !Write_Text_File(sum_name, summary)) return;
    std::string file, dir;
    Split_File_Path(sum_name, file, dir);
    Put_Message_Line("");
    Put_Message_Line(" ==> " + file + " file has been created (Crysfire summary file)");
    Put_Message_Line("");
}

}  // namespace kestrel::bisectix
