// SPDX-License-Identifier: GPL-3.0-or-later
// gmergix's copy of a control file: its reader (keys found anywhere, its
// own columns and rules), and its writer, whose layouts mergix reads back.
#include <filesystem>
#include <fstream>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "mergix_control.hpp"

namespace kestrel::mergix {

namespace {

using namespace control_detail;

// The text after the line's first blank, without leading and trailing blanks
// (empty when the line has no blank).
std::string_view after_first_blank(std::string_view text) {
    const std::size_t blank = text.find(' ');
    return blank == std::string_view::npos ? std::string_view{} : core::trim(text.substr(blank + 1));
}

// A text field: cut to its width, trailing blanks dropped (they mean nothing
// in a text and are not written back).
std::string cut(std::string_view text, std::size_t width) {
    return std::string(core::trim_right(text.substr(0, width)));
}

// An item name and a text that already begins with its separating blank
// (as TWIN_nam and TWIN_mac are read: columns 9 on) are joined without a
// second blank, so that writing and reading again gives the same text;
// a text without it (typed in the dialog) gets the blank.
std::string item_line(std::string_view item, std::string_view text) {
    const std::string_view t = core::trim_right(text);
    std::string line(item);
    if (t.empty() || t.front() != ' ') line += ' ';
    line += t;
    return line;
}

void put_reals(std::string& out, std::span<const float> v, int w, int d) {
    for (float x : v) core::put_fixed(out, x, w, d);
}

std::string matrix_line(std::string_view head, const Mat3<float>& m) {
    std::string line(head);
    put_reals(line, rows_of(m), 12, 4);
    return std::string(core::trim_right(line));
}

// The value of a keyword that its field of width w with d decimals cannot
// hold (it would be written as asterisks, which no reader takes back): its
// description, else nothing.
std::string too_wide(std::string_view key, std::span<const float> v, int w, int d) {
    for (float x : v)
        if (!core::fits_field(static_cast<double>(x), core::Number_Field::F(w, d)))
            return "the value " + std::string(core::trim(core::fmt_general(x, 15, 7))) + " of " + std::string(key) +
                   " does not fit its field F" + std::to_string(w) + "." + std::to_string(d);
    return {};
}

}  // namespace

std::string Unwritable_Mergix_Value(const Control_File_Settings& s) {
    std::string why;
    auto check = [&](std::string_view key, std::span<const float> v, int w, int d) {
        if (why.empty()) why = too_wide(key, v, w, d);
    };
    if (s.cell_given) {
        check("CELL", std::span<const float>(s.cell.data(), 3), 12, 6);
        check("CELL", std::span<const float>(s.cell.data() + 3, 3), 12, 4);
    }
    if (s.wavelength_given) check("WAVE", std::span<const float>(&s.wavelength, 1), 12, 5);
    if (s.transformation_given) check("TRANSF", rows_of(s.transformation), 12, 4);
    if (s.epsilon_given) check("EPSIL", std::span<const float>(&s.epsilon, 1), 12, 4);
    if (s.kvec_given) check("KVEC", s.kvec, 12, 4);
    if (s.twin_given) {
        const Twin_Law& t = s.twin;
        if (t.transformation_given) check("TWIN_trf", rows_of(t.transformation), 12, 4);
        const int domains = std::clamp(t.domain_count, 0, Max_Twin_Domains);
        for (int n = 0; n < domains; ++n) check("TWIN_mat", rows_of(t.domain_matrices[static_cast<std::size_t>(n)]), 12, 4);
        if (t.ub_given) check("TWIN_ubm", rows_of(t.ub), 12, 4);
    }
    return why;
}

void Reset_Mergix_Input(Control_File_Settings& s) {
    std::string work_directory = std::move(s.work_directory);
    s = Control_File_Settings{};
    s.work_directory = std::move(work_directory);
}

bool Read_Mergix_Lines(const Line_Source& source, Control_File_Settings& s, std::string& error, int* line_number,
                       std::vector<std::string>* left_out) {
    int number = 0;
    const Line_Source counted = [&](std::string& line) {
        if (!source(line)) return false;
        ++number;
        return true;
    };
    auto fail = [&](std::string text) {
        error = std::move(text);
        if (line_number != nullptr) *line_number = number;
        return false;
    };
    error.clear();
    if (line_number != nullptr) *line_number = 0;
    if (left_out != nullptr) left_out->clear();
    auto leave_out = [&](std::string_view text) {
        if (left_out != nullptr) left_out->push_back("line " + std::to_string(number) + ": " + std::string(core::trim(text)));
    };

    std::string line;
    while (counted(line)) {
        const std::string_view text = drop_leading_blanks(line);
        if (text.empty() || text.front() == '!') continue;
        const std::string key = upper_key(text, 5);
        const std::string_view col6 = from_column(text, 6), col7 = from_column(text, 7);
        // Unreadable numbers keep what was read before the fault; the flag is
        // set all the same and the dialog shows the values to correct.
        auto reals = [](std::string_view values, std::span<float> into) { (void)read_reals(values, into); };

        if (key == "TITLE") {
            s.title = cut(drop_leading_blanks(col6), 80);
        } else if (key == "INPFI") {
            s.reflection_file = std::string(after_first_blank(text));
        } else if (key == "OUTFI") {
            s.output_code = std::string(after_first_blank(text));
        } else if (key == "KVEC ") {
            std::array<float, 3> k = s.kvec;
            if (read_reals(col6, k) != 0) return fail("Error reading the propagation vector!");
            s.kvec = k;
            s.kvec_given = true;
        } else if (key == "TRANS") {
            std::array<float, 9> t = rows_of(s.transformation);
            reals(after_first_blank(text), t);
            s.transformation = matrix_from_rows(t);
            s.transformation_given = true;
        } else if (key == "SCALE") {
            reals(col7, std::span<float>(&s.scale, 1));
            s.scale_given = true;
        } else if (key == "SPGR ") {
            s.space_group = cut(drop_leading_blanks(col6), 60);
        } else if (key == "EPSIL") {
            reals(col7, std::span<float>(&s.epsilon, 1));
            s.epsilon_given = true;
        } else if (key == "NFRDL") {
            s.friedel = false;
        } else if (key == "CELL ") {
            reals(col6, s.cell);
            s.cell_given = true;
        } else if (key == "WAVE ") {
            reals(col6, std::span<float>(&s.wavelength, 1));
            s.wavelength_given = true;
        } else if (key == "HKL_T") {
            (void)read_integer(col6, s.hkl_kind);
            // The dialog's list has the kinds 0 to 9 only: another kind
            // (2147483647 included) would be shown as none and saved as
            // another.
            if (s.hkl_kind < 0 || s.hkl_kind > 9)
                return fail("line " + std::to_string(number) + ": the reflection-file kind " +
                            std::to_string(s.hkl_kind) + " of HKL_T lies outside 0 to 9");
        } else if (key == "WARN ") {
            reals(col7, std::span<float>(&s.warn, 1));
            leave_out(text);  // read, never written
        } else if (key == "POWDE") {
            s.powder_output = true;
        } else if (key == "TWIN ") {
            std::string twin_error;
            if (!Load_Twin_Block(counted, s.twin, Twin_Reader::Gmergix, twin_error, leave_out)) return fail(twin_error);
            s.twin_given = true;
        } else if (key == "DOMAI") {
            s.domain_averaging = true;
        } else {
            // No keyword gmergix keeps (a mistyped one, STATI, a TWIN_ item
            // outside a block): a Save writes the file without it.
            leave_out(text);
        }
        // A value that reads but that the writer's field cannot hold is
        // refused on its line: a save would turn it into asterisks.
        if (std::string why = Unwritable_Mergix_Value(s); !why.empty())
            return fail("line " + std::to_string(number) + ": " + why);
    }
    return true;
}

bool Read_Mergix_Input(const std::string& path, Control_File_Settings& s, std::string& error, int* line_number,
                       std::vector<std::string>* left_out) {
    if (line_number != nullptr) *line_number = 0;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        error = "Cannot Found the Input Mergix File!";
        return false;
    }
    std::ifstream in;
    if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        error = "Open procedure was impossible for the Input Mergix File!";
        return false;
    }
    if (!Read_Mergix_Lines(Stream_Lines(in), s, error, line_number, left_out)) {
        if (error.rfind("line ", 0) == 0) error = "File " + path + ", " + error;
        return false;
    }
    // gmergix keeps a value it cannot read as it was (a zero), and a save
    // would write that zero over the user's value: a file that mergix's own
    // reader refuses is refused here with that reader's message, which
    // names the file and the line.
    std::ifstream again(path, std::ios::binary);
    std::string title;
    Mergix_Settings checked;
    const Line_Source lines = Stream_Lines(again);
    if (!again.is_open() || !lines(title)) return true;  // an empty file: nothing to refuse
    if (const auto stop = Read_Control_File(lines, path, checked, nullptr); stop && !stop->file_ends) {
        error = stop->message;
        if (line_number != nullptr) *line_number = stop->line;
        return false;
    }
    return true;
}

std::vector<std::string> Mergix_Input_Lines(const Control_File_Settings& s) {
    std::vector<std::string> lines;
    auto text_line = [&](std::string_view head, std::string_view text) {
        lines.push_back(std::string(head) + std::string(core::trim_right(text)));
    };
    text_line("TITLE ", s.title);
    text_line("INPFIL ", s.reflection_file);
    text_line("OUTFIL ", s.code);
    if (s.cell_given) {
        std::string line = "CELL ";
        put_reals(line, std::span<const float>(s.cell.data(), 3), 12, 6);
        put_reals(line, std::span<const float>(s.cell.data() + 3, 3), 12, 4);
        lines.push_back(std::string(core::trim_right(line)));
    }
    if (!core::is_blank(s.space_group)) text_line("SPGR ", s.space_group);
    if (s.wavelength_given) lines.push_back(std::string(core::trim_right("WAVE " + core::fmt_fixed(s.wavelength, 12, 5))));
    lines.push_back("HKL_T " + core::fmt_int(s.hkl_kind, 4));
    if (s.transformation_given) lines.push_back(matrix_line("TRANSF ", s.transformation));
    if (!s.friedel) lines.push_back("NFRDL ");
    if (s.scale_given) lines.push_back("SCALE " + core::fmt_general(s.scale, 12, 4));
    if (s.powder_output) lines.push_back("POWDER ");
    if (s.epsilon_given) lines.push_back("EPSIL " + core::fmt_fixed(s.epsilon, 12, 4));
    if (s.kvec_given) {
        std::string line = "KVEC ";
        put_reals(line, s.kvec, 12, 4);
        lines.push_back(std::move(line));
    }
    if (s.domain_averaging) lines.push_back("DOMAIN ");
    if (s.twin_given) {
        const Twin_Law& t = s.twin;
        lines.push_back("TWIN ");
        lines.push_back(item_line("TWIN_nam", t.name));
        lines.push_back("TWIN_typ " + core::fmt_int(t.type, 4));
        if (t.transformation_given) lines.push_back(matrix_line("TWIN_trf ", t.transformation));
        const int domains = std::clamp(t.domain_count, 0, Max_Twin_Domains);
        for (int n = 0; n < domains; ++n)
            lines.push_back(matrix_line("TWIN_mat ", t.domain_matrices[static_cast<std::size_t>(n)]));
        if (t.ub_given) lines.push_back(matrix_line("TWIN_ubm ", t.ub));
        lines.push_back(item_line("TWIN_mac", t.diffractometer));
        if (t.space_group_given) text_line("TWIN_spg ", t.space_group);
        lines.push_back("TWIN_end ");
    }
    return lines;
}

bool Write_Mergix_Input(const std::string& path, const Control_File_Settings& s, std::string& error) {
    if (std::string why = Unwritable_Mergix_Value(s); !why.empty()) {
        error = "The Input Mergix File " + path + " was not written: " + why + "!";
        return false;
    }
    std::string message;
    if (!core::Write_Records_Staged(path, Mergix_Input_Lines(s), message)) {
        error = "Save procedure was impossible for the Input Mergix File!";
        return false;
    }
    error.clear();
    return true;
}

}  // namespace kestrel::mergix
