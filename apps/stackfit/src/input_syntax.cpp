// SPDX-License-Identifier: GPL-3.0-or-later
// The input file's shared syntax and the one instance of the input state.
#include "input_syntax.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include "engine.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"

namespace kestrel::stackfit {

namespace {
// Holds the record, the refinement tables, the reader and the run settings in one heap object, so
// that a reset replaces all four together and none keeps values from an earlier file.
struct Input_State {
    Stack_Input input;
    Refinement_Tables tables;
    Input_Reader reader;
    Run_Settings run;
};
// Built at the first call and returned as a reference to the pointer itself, which lets
// Reset_Input_State put a new object in its place.
std::unique_ptr<Input_State>& state_slot() {
    static std::unique_ptr<Input_State> state = std::make_unique<Input_State>();
    return state;
}

std::string left_adjusted(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

template <class T>
bool read_values(std::string_view text, std::span<T> values) {
    std::vector<core::Fmt_Target> targets;
    targets.reserve(values.size());
    // Each target holds the address of one element, so the numbers read go straight into the
    // caller's span.
    for (T& v : values) targets.emplace_back(&v);
    if (core::list_read(text, targets) != 0) return false;
    return core::targets_finite(targets);
}
}  // namespace

Stack_Input& stack_input() noexcept { return state_slot()->input; }
Refinement_Tables& refinement_tables() noexcept { return state_slot()->tables; }
Input_Reader& input_reader() noexcept { return state_slot()->reader; }
Run_Settings& run_settings() noexcept { return state_slot()->run; }
// The old state is destroyed here: a reference taken earlier from stack_input() or its three
// companions dangles and must be fetched again.
void Reset_Input_State() { state_slot() = std::make_unique<Input_State>(); }

Section_Range Section_Lines(Section_Index section) {
    const Input_Reader& r = input_reader();
    const int own = r.section_line[section];
    if (own == 0) return {};
    // The last section has no successor, so it is settled before section + 1 is used as an index.
    if (section == Sec_Experimental) return {own + 1, r.line_count};
    const int next = r.section_line[section + 1];
    if (section == Sec_Calculation && next == 0) return {own + 1, r.line_count};
    const int first = section == Sec_Layer ? own : own + 1;
    return {first, next - 1};
}

const std::string& Input_Line(int line) { return input_reader().file_lines.at(static_cast<std::size_t>(line - 1)); }

bool Is_Skipped_Line(std::string_view line) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return true;
    return line[first] == '!' || line[first] == '{';
}

Instruction Split_Instruction(int line) {
    // Stored before anything is parsed, so that Note_Failed_Line() without a line can name this
    // one.
    input_reader().instruction_line = line;
    Instruction ins;
    ins.line = line;
    const std::string raw = left_adjusted(Input_Line(line));
    std::string upper = core::Upper_Case(raw);
    const auto blank = upper.find(' ');
    // Without a blank, find gives npos and the minimum is 25. A longer keyword is cut, but the
    // arguments still start after the real blank.
    ins.keyword = upper.substr(0, std::min<std::size_t>(blank, 25));
    if (blank != std::string::npos) {
        ins.arguments = left_adjusted(std::string_view(upper).substr(blank + 1));
        // The blank's position was found in the upper-cased text; it fits raw because changing
        // case moves no character.
        ins.raw_arguments = left_adjusted(std::string_view(raw).substr(blank + 1));
    }
    return ins;
}

bool Read_Reals(std::string_view text, std::span<float> values) { return read_values(text, values); }
bool Read_Doubles(std::string_view text, std::span<double> values) { return read_values(text, values); }
bool Read_Integers(std::string_view text, std::span<int> values) { return read_values(text, values); }

// Only a console warning: the read error stays unset and reading can go on.
void Note_Extra_Values(const Instruction& ins, std::size_t count) {
    console_line(" => WARNING! The " + ins.keyword + " line (line " + std::to_string(ins.line) +
                 ") holds more than the " + std::to_string(count) + " values it takes: the rest is passed over");
}

void Note_Unknown_Keyword(const Instruction& ins) {
    console_line(" => WARNING! Unknown keyword: " + ins.keyword + " (line " + std::to_string(ins.line) +
                 "): the line is passed over");
}

bool Read_Code_Line(int instruction_line, std::span<float> codes) {
    // An instruction on the last stored line has no line after it; returning here keeps Input_Line
    // from throwing.
    if (instruction_line >= input_reader().line_count) return false;
    return Read_Reals(Input_Line(instruction_line + 1), codes);
}

// There is no ok flag to clear here, unlike in File_Read_Error, so the caller has to pass the
// failure on itself.
void Set_Read_Error(std::string_view message) {
    Input_Reader& r = input_reader();
    r.read_error = true;
    r.read_error_message = std::string(message.substr(0, Read_Error_Length));
}

void Note_Failed_Line(int line) {
    Input_Reader& r = input_reader();
    r.failed_line = line > 0 ? line : r.instruction_line;
}

bool File_Read_Error(bool& ok, std::string message) {
    Input_Reader& r = input_reader();
    r.read_error = true;
    r.read_error_message = std::move(message);
    ok = false;
    return false;
}

}  // namespace kestrel::stackfit
