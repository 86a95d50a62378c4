// SPDX-License-Identifier: GPL-3.0-or-later
// The reader driver of the structure input file: loads the file, finds its
// eight sections, reads the title, runs the section readers in order,
// numbers the refinement codes and builds the list of refinable items; and
// the fraction reader of the atom coordinates.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "refinable.hpp"
#include "section_readers.hpp"

#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"

namespace kestrel::stackfit {

namespace {

std::string_view trim_right(std::string_view s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

std::string_view trim_left(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

template <class Table>
void clear_table(Table& table) {
    for (auto& row : table) row.fill({});
}

bool file_fail(bool& ok, std::string message) { return File_Read_Error(ok, std::move(message)); }

// A failing step's report on the console: " => " and the reader's message.
// A failure told on the console only has no message to repeat.
void report_failure() {
    if (!input_reader().read_error_message.empty()) console_line(" => " + input_reader().read_error_message);
}

// A Levenberg-Marquardt run: the fit's parameters are the numbered
// parameters 1..npar with their start values, each refined item's parameter
// is free, and each parameter carries the name of the last item that follows
// it, so that the fit's report can name it.
void Seed_Fit_Parameters(int npar) {
    const Stack_Input& in = stack_input();
    Run_Settings& run = run_settings();
    if (in.n_items == 0) console_line(" => WARNING: No parameters are being refined!");
    run.fit_conditions.free_count = npar;
    optim::Fit_Parameter_Vector& v = run.fit_parameters;
    v.count = npar;
    for (int p = 0; p < npar; ++p) v.values[p] = in.param_value[p];
    const Refinement_List& list = refinement_list();
    for (int k = 0; k < in.n_items; ++k) {
        const int p = in.item_param[k];
        if (p < 1 || p > npar) continue;
        v.codes[p - 1] = 1;
        std::string name(trim_right(list.item_name[k]));
        name.resize(std::max(name.size(), optim::fit_name_length), ' ');
        v.names[p - 1] = name;
    }
}

}  // namespace

void Init_Stack_Input() {
    Stack_Input& in = stack_input();
    in.trim = false;
    in.finite_width = false;
    in.recursive = false;
    in.explicit_ = false;
    in.inf_thick = false;
    clear_table(in.atom_name);
    in.bgr_file.fill({});
    in.bgr_hkl_file.fill({});
    in.layer_symmetry.fill(0);
    clear_table(in.atom_number);
    in.layer_sequence.fill(0);
    in.layer_actual.fill(0);
    in.atom_count.fill(0);
    in.item_param.fill(0);
    in.item_mult.fill(0);
    clear_table(in.atom_pos);
    clear_table(in.atom_biso);
    clear_table(in.atom_occ);
    in.layer_high_z.fill(0);
    in.layer_low_z.fill(0);
    clear_table(in.trans_alpha);
    clear_table(in.trans_vector);
    for (auto& component : in.trans_fw) clear_table(component);
    in.cheb_coeff.fill(0);
    in.bgr_scale.fill(0);
    in.item_value.fill(0);
    in.param_value.fill(0);
}

void Check_Sections() {
    Input_Reader& r = input_reader();
    r.section_line.fill(0);
    int sought = 0;
    for (int n = 1; n <= r.line_count && sought < 8; ++n) {
        const std::string line = core::Upper_Case(trim_left(Input_Line(n)));
        if (line.starts_with(Section_Keywords[sought])) {
            r.section_line[sought] = n;
            if (sought == Sec_Layer) stack_model().num_layer_types = 1;
            ++sought;
        }
    }
}

void Load_Input_Lines(std::string_view name, bool& ok) {
    ok = true;
    Input_Reader& r = input_reader();
    const std::string file(trim_right(name));
    r.file_lines.clear();
    r.line_count = 0;
    r.section_line.fill(0);
    std::error_code error;
    std::ifstream stream;
    if (!std::filesystem::is_directory(file, error)) stream.open(file, std::ios::binary);
    if (!stream.is_open()) {
        file_fail(ok, "ERROR :  The file " + file + " cannot be read");
        return;
    }
    std::string line;
    while (std::getline(stream, line)) {
        // A UTF-8 byte-order mark, as some editors write it, is no text.
        if (r.file_lines.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();  // a file written with CR LF ends
        line.resize(Input_Line_Length, ' ');
        r.file_lines.push_back(line);
    }
    if (stream.bad()) {
        r.file_lines.clear();
        file_fail(ok, "ERROR :  The file " + file + " cannot be read");
        return;
    }
    r.line_count = static_cast<int>(r.file_lines.size());
    if (r.line_count == 0) {
        file_fail(ok, "ERROR :  The file " + file + " contains nothing");
        return;
    }
    Check_Sections();
}

void Read_Title(bool& ok) {
    ok = true;
    const Section_Range lines = Section_Lines(Sec_Title);
    for (int n = lines.first; n <= lines.last; ++n) {
        const std::string& line = Input_Line(n);
        if (Is_Skipped_Line(line)) continue;
        stack_input().title = std::string(trim_right(trim_left(line)));
    }
}

void Read_Input_File(std::string_view name, bool& ok) {
    ok = true;
    Input_Reader& r = input_reader();
    r.read_error = false;
    r.read_error_message.clear();
    r.instruction_line = r.failed_line = 0;
    Init_Stack_Input();
    Refinement_Tables& t = refinement_tables();
    t.global_code.fill(0);
    t.global_param.fill(0);
    clear_table(t.atom_code);
    clear_table(t.atom_param);
    clear_table(t.trans_code);
    clear_table(t.trans_param);

    const std::string file(trim_right(name));
    std::error_code error;
    if (file.empty() || !std::filesystem::exists(file, error)) {
        file_fail(ok, "ERROR :  The file " + file + " doesn't exist");
        return;
    }
    Load_Input_Lines(file, ok);
    if (!ok) return;
    Read_Title(ok);

    using Section_Reader = void (*)(bool&);
    constexpr Section_Reader readers[] = {Read_Instrumental, Read_Structural,  Read_Layers,
                                          Read_Stacking,     Read_Transitions, Read_Calculation};
    for (Section_Reader reader : readers) {
        reader(ok);
        if (!ok) {
            report_failure();
            return;
        }
    }
    // A refinement (or a local optimisation) also reads the observed data.
    if (run_settings().run_mode != 0) {
        Read_Experimental(ok);
        if (!ok) {
            report_failure();
            return;
        }
    }

    int highest = 0;
    Decode_Refinement_Codes(highest);
    if (r.read_error) {
        ok = false;
        report_failure();
        return;
    }
    int count = highest;
    Number_Refinement_Codes(count);
    if (!Set_Refinable(count)) {
        ok = false;
        report_failure();
        return;
    }
    if (run_settings().run_mode == 4) Seed_Fit_Parameters(count);
}

void Read_Fraction(std::string_view text, float& value) {
    core::Clear_Text_Error();
    float parts[2] = {0, 0};
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        if (!Read_Reals(text, std::span<float>(parts, 1))) {
            core::Set_Text_Error(" Error reading a real number! ");
            return;
        }
        value = parts[0];
        return;
    }
    const std::string_view numerator = text.substr(0, slash);
    const std::string_view denominator = text.substr(slash + 1);
    if (!Read_Reals(numerator, std::span<float>(parts, 1))) {
        core::Set_Text_Error(" Error reading the numerator of a fraction! -> " +
                             std::string(numerator));
        return;
    }
    if (!Read_Reals(denominator, std::span<float>(parts + 1, 1))) {
        core::Set_Text_Error(" Error reading the denominator of a fraction! -> " +
                             std::string(trim_right(denominator)));
        return;
    }
    // A zero denominator (or a quotient beyond single precision) would put an
    // infinite coordinate into the model.
    if (parts[1] == 0) {
        core::Set_Text_Error(" Error in a fraction: the denominator is zero! -> " +
                             std::string(trim_right(text)));
        return;
    }
    const float quotient = parts[0] / parts[1];
    if (!std::isfinite(quotient)) {
        core::Set_Text_Error(" Error in a fraction: the quotient is out of range! -> " +
                             std::string(trim_right(text)));
        return;
    }
    value = quotient;
}

}  // namespace kestrel::stackfit
