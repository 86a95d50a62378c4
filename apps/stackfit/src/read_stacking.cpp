// SPDX-License-Identifier: GPL-3.0-or-later
// The STACKING section (recursive stacking of a given or infinite thickness,
// or an explicit sequence: spelled out, random, or random under a SEQ rule)
// and the TRANSITIONS section (per ordered pair of layers the probability,
// the stacking vector and the Fats-Waller components, with their codes).
// Sequence positions, layer counts of explicit sequences and transition
// rows are held within the record's extents: input beyond them is refused
// with a message.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "section_readers.hpp"

namespace kestrel::stackfit {

namespace {

constexpr int Layers_Slot = 16;  // global slot 17: the number of layers
constexpr int Line_Words = 30;
constexpr int Word_Length = 20;
// A stored line of 132 characters holds at most 66 blank-separated numbers.
constexpr int Sequence_Line_Numbers = Input_Line_Length / 2 + 1;

std::string decimal(long long v) {
    return std::to_string(v);
}

std::string left_adjusted(std::string_view s) {
    return std::string(core::trim(s));
}

// The line left-adjusted and upper-cased.
std::string upper_line(int line) {
    return core::Upper_Case(left_adjusted(Input_Line(line)));
}

// The line after `line` inside the section, or the one after that when the
// first is blank or a comment; 0 when the section has no such line.
int next_instruction_line(int line, int last) {
    int next = line + 1;
    if (next <= last && Is_Skipped_Line(Input_Line(next))) ++next;
    return next <= last ? next : 0;
}

// A word and one real in free format: "RANDOM 100".
bool read_word_and_real(std::string_view text, float& value) {
    std::string word(Input_Line_Length, ' ');
    float v = 0;
    const core::Fmt_Target targets[] = {&word, &v};
    if (core::list_read(text, targets) != 0 || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// A word and four integers in free format: "SEQ 1 6 1 2".
bool read_seq_line(std::string_view text, std::array<int, 4>& rule) {
    std::string word(Input_Line_Length, ' ');
    const core::Fmt_Target targets[] = {&word, &rule[0], &rule[1], &rule[2], &rule[3]};
    return core::list_read(text, targets) == 0;
}

// Reals in free format into values; those the line leaves out keep what
// they held. False, values unchanged, when a value written does not read or
// is beyond a 32-bit real: it is no value left out.
[[nodiscard]] bool read_kept(std::string_view text, std::span<float> values) {
    std::vector<float> read(values.begin(), values.end());
    std::vector<core::Fmt_Target> targets;
    for (float& v : read) targets.emplace_back(&v);
    std::size_t filled = 0;
    if (core::list_read(text, targets, filled) > 0) return false;
    for (std::size_t c = 0; c < filled && c < read.size(); ++c)
        if (!std::isfinite(read[c])) return false;
    std::copy(read.begin(), read.end(), values.begin());
    return true;
}

// Rounded to the nearest integer, as a count of layers is taken; kept in
// floating point so that a count beyond any integer still compares right.
double nearest(float v) { return std::round(static_cast<double>(v)); }

}  // namespace

void Read_Stacking(bool& ok) {
    Stack_Input& in = stack_input();
    Refinement_Tables& tab = refinement_tables();
    ok = true;
    in.seq_random = in.seq_semirandom = in.seq_specific = false;
    bool explicit_read = false, recursive_read = false;

    auto fail = [&ok](std::string_view message) {
        Set_Read_Error(message);
        ok = false;
    };

    const Section_Range range = Section_Lines(Sec_Stacking);
    for (int n = range.first; n <= range.last; ++n) {
        if (Is_Skipped_Line(Input_Line(n))) continue;
        const Instruction ins = Split_Instruction(n);

        if (ins.keyword == "EXPLICIT") {
            in.explicit_ = true;
            in.layer_cnt = 0;
            const int type_line = next_instruction_line(n, range.last);
            const std::string type = type_line > 0 ? upper_line(type_line) : std::string();

            if (type.find("SPECIFIC") != std::string::npos) {
                in.seq_specific = true;
                in.inf_thick = false;
                // Every later line of the section is sequence data.
                int stored = 0;
                for (int d = type_line + 1; d <= range.last; ++d) {
                    const std::string data = left_adjusted(Input_Line(d));
                    std::vector<float> numbers(Sequence_Line_Numbers);
                    std::vector<int> integer_parts(Sequence_Line_Numbers);
                    int m = 0;
                    // The words after a line's numbers add nothing ("2 1 1  ten
                    // more", the RECURSIVE line): the count of numbers before them counts.
                    static_cast<void>(core::GETNUM(data, std::span<float>(numbers), std::span<int>(integer_parts), m));
                    if (m == 0) continue;
                    std::vector<int> layers(static_cast<std::size_t>(m), 0);
                    std::vector<core::Fmt_Target> targets;
                    for (int& v : layers) targets.emplace_back(&v);
                    std::size_t filled = 0;
                    const int status = core::list_read(data, targets, filled);
                    const int read = status == 0 ? m : static_cast<int>(filled);
                    if (stored + read > Input_Sequence_Layers) {
                        fail("ERROR: an explicit layer sequence holds at most " +
                             decimal(Input_Sequence_Layers) + " layers");
                        return;
                    }
                    for (int q = 0; q < read; ++q)
                        in.layer_sequence[static_cast<std::size_t>(stored + q)] =
                            layers[static_cast<std::size_t>(q)];
                    stored += read;
                    in.layer_cnt = static_cast<float>(stored);
                }
                n = range.last;
            } else if (type.find("SEMIRANDOM") != std::string::npos ||
                       type.find("RANDOM") != std::string::npos) {
                const bool semi = type.find("SEMIRANDOM") != std::string::npos;
                (semi ? in.seq_semirandom : in.seq_random) = true;
                float count = 0;
                if (read_word_and_real(type, count)) in.layer_cnt = count;
                if (in.layer_cnt == 0.0f) {
                    fail("ERROR :  Number of layers is missing");
                    return;
                }
                // The sequence is drawn into the record's positions.
                if (nearest(in.layer_cnt) > Input_Sequence_Layers) {
                    fail("ERROR: an explicit layer sequence holds at most " +
                         decimal(Input_Sequence_Layers) + " layers");
                    return;
                }
                tab.global_value[Layers_Slot] = in.layer_cnt;
                tab.global_code[Layers_Slot] = 0;
                in.inf_thick = false;
                stack_model().draw_sequence = true;
                n = type_line;
                if (semi) {
                    in.seq_rule_count = 0;
                    const int rule_line = type_line + 1 <= range.last ? type_line + 1 : 0;
                    if (rule_line > 0 && Is_Skipped_Line(Input_Line(rule_line))) {
                        // No rule: the block ends here without counting as
                        // an explicit sequence.
                        n = rule_line;
                        continue;
                    }
                    // A written-back file may indent the SEQ line.
                    const std::string rule_text =
                        rule_line > 0 ? upper_line(rule_line) : std::string();
                    if (!rule_text.starts_with("SEQ")) {
                        console_line(" => ERROR : Layer explicit sequences missing");
                        Note_Failed_Line(rule_line > 0 ? rule_line : n);
                        ok = false;
                        return;
                    }
                    std::array<int, 4> rule{};
                    if (!read_seq_line(rule_text, rule)) {
                        fail(
                            "ERROR reading the SEQ line: first and last positions, first and "
                            "second layers");
                        return;
                    }
                    const int p1 = rule[0], p2 = rule[1], q1 = rule[2], q2 = rule[3];
                    if (p1 < 1 || p2 < p1 || p2 > Input_Sequence_Layers) {
                        fail("ERROR: SEQ positions must satisfy 1 <= first <= last <= " +
                             decimal(Input_Sequence_Layers));
                        return;
                    }
                    if (q1 < 1 || q1 > in.n_types || q2 < 1 || q2 > in.n_types) {
                        fail("ERROR: SEQ layers must lie between 1 and " + decimal(in.n_types));
                        return;
                    }
                    ++in.seq_rule_count;
                    in.seq_rule = rule;
                    for (int p = p1; p <= p2; ++p)
                        in.layer_sequence[static_cast<std::size_t>(p - 1)] =
                            (p - p1) % 2 == 0 ? q1 : q2;
                    n = rule_line;
                }
            } else {
                fail("ERROR reading explicit layer sequence");
                return;
            }
            explicit_read = true;
            continue;
        }

        if (ins.keyword == "RECURSIVE") {
            in.recursive = true;
            const int count_line = next_instruction_line(n, range.last);
            if (count_line == 0) {
                fail("ERROR: the number of layers in the crystal is missing after RECURSIVE");
                return;
            }
            const std::string count_text = upper_line(count_line);
            n = count_line;
            // A written-back file may indent the INFINITE line.
            if (count_text.starts_with("INFINITE")) {
                in.inf_thick = true;
            } else {
                float count = 0;
                if (Read_Reals(count_text, {&count, 1})) in.layer_cnt = count;
                tab.global_value[Layers_Slot] = in.layer_cnt;
                in.inf_thick = in.layer_cnt >= 1023.0f;
                if (!Read_Code_Line(count_line, {&tab.global_code[Layers_Slot], 1})) {
                    fail(
                        "ERROR reading the refinement codes of the number of layers in the "
                        "crystal");
                    return;
                }
                n = count_line + 1;
            }
            recursive_read = true;
            continue;
        }
        Note_Unknown_Keyword(ins);
    }

    if (!explicit_read && !recursive_read) fail("ERROR: layer stacking parameters missing!");
}

namespace {
// The bounds of a physical stacking vector: in-plane shifts in cell edges,
// the layer offset z x c in Angstrom.
constexpr float Max_In_Plane_Offset = 100.0f;
constexpr double Max_Layer_Offset = 1000.0;
}  // namespace

void Read_Transitions(bool& ok) {
    Stack_Input& in = stack_input();
    Refinement_Tables& tab = refinement_tables();
    ok = true;
    const int types = std::max(0, std::min(in.n_types, Input_Layer_Types));
    const int row_length = stack_model().num_layer_types;
    int i = 1, j = 0;  // the current transition i -> j, 1-based; j = 0 before any LT line

    auto fail = [&ok](std::string_view message) {
        Set_Read_Error(message);
        ok = false;
    };
    auto report = [&ok](std::string_view what) {
        console_line(what);
        console_line(std::string(core::trim_right(core::Text_Error_Message())));
        Note_Failed_Line();
        ok = false;
    };
    // The first LT line of each layer's row of transitions (0: none read).
    std::array<int, Input_Layer_Types> row_line{};

    const Section_Range range = Section_Lines(Sec_Transitions);
    for (int n = range.first; n <= range.last; ++n) {
        if (Is_Skipped_Line(Input_Line(n))) continue;
        const Instruction ins = Split_Instruction(n);

        if (ins.keyword == "LT") {
            if (j == row_length) {
                ++i;
                j = 0;
            }
            ++j;
            if (i > types || j > types) {
                fail("ERROR: more LT lines than the " + decimal(types) + " x " + decimal(types) +
                     " transitions of the layer types");
                return;
            }
            const auto si = static_cast<std::size_t>(i - 1), sj = static_cast<std::size_t>(j - 1);
            if (row_line[si] == 0) row_line[si] = n;
            auto& value = tab.trans_value[si][sj];
            std::vector<std::string> words(Line_Words, std::string(Word_Length, ' '));
            int count = 0;
            core::Split_Words_Quoted(ins.arguments, words, count);
            if (core::Text_Error_Flag()) {
                report(" => ERROR reading transition vectors coordinates");
                return;
            }
            for (int c = 0; c < 3; ++c) {
                float& r = in.trans_vector[sj][si][static_cast<std::size_t>(c)];
                Read_Fraction(words[static_cast<std::size_t>(1 + c)], r);
                value[static_cast<std::size_t>(1 + c)] = r;
                if (core::Text_Error_Flag()) {
                    report(" => ERROR reading transition vectors coordinates");
                    return;
                }
            }
            Read_Fraction(words[0], in.trans_alpha[sj][si]);
            value[0] = in.trans_alpha[sj][si];
            if (core::Text_Error_Flag()) {
                report(" => ERROR reading layer probabilities");
                return;
            }
            // A probability outside [0, 1] (or not a number) makes no
            // stacking: the a-priori probabilities and the symmetry tests
            // would fail later with a message that names another cause.
            const float alpha = in.trans_alpha[sj][si];
            if (!(alpha >= 0.0f && alpha <= 1.0f)) {
                File_Read_Error(ok, "ERROR: the probability " + std::string(core::trim(words[0])) + " of the transition from layer " +
                     decimal(i) + " to layer " + decimal(j) + " (line " + decimal(n) +
                     ") lies outside [0, 1]");
                return;
            }
            // A stacking vector is a shift between neighbouring layers: its
            // in-plane components are fractions of a and b (a few cells at
            // most), its normal one at most a layer of Max_Layer_Offset
            // Angstrom and not downward. Values far beyond that (a typing
            // error) make the integration along the rods run for hours.
            const auto& R = in.trans_vector[sj][si];
            const double thickness = static_cast<double>(R[2]) * static_cast<double>(in.cell_c);
            std::string bad;
            if (!std::isfinite(R[0]) || !std::isfinite(R[1]) || !std::isfinite(R[2]))
                bad = "is not finite";
            else if (std::fabs(R[0]) > Max_In_Plane_Offset || std::fabs(R[1]) > Max_In_Plane_Offset)
                bad = "has an in-plane shift of more than " + decimal(static_cast<int>(Max_In_Plane_Offset)) +
                      " cell edges";
            else if (R[2] < 0)
                bad = "points downward (negative z)";
            else if (in.cell_c > 0 && thickness > Max_Layer_Offset)
                bad = "puts the next layer more than " + decimal(static_cast<int>(Max_Layer_Offset)) +
                      " Angstrom higher (z x c)";
            if (!bad.empty()) {
                File_Read_Error(ok, "ERROR: the stacking vector " + std::string(core::trim(words[1])) + " " +
                     std::string(core::trim(words[2])) + " " + std::string(core::trim(words[3])) +
                     " of the transition from layer " + decimal(i) + " to layer " + decimal(j) + " (line " +
                     decimal(n) + ") " + bad);
                return;
            }
            // The codes line: values not read keep what they held (0 at start).
            if (n < input_reader().line_count &&
                !read_kept(Input_Line(n + 1), std::span<float>(tab.trans_code[si][sj]).first(4))) {
                File_Read_Error(ok, "ERROR reading the refinement codes of the transition from layer " + decimal(i) +
                                        " to layer " + decimal(j) + " (line " + decimal(n + 1) + ")");
                return;
            }
            ++n;
            continue;
        }

        if (ins.keyword == "FW") {
            if (j == 0) {
                fail("ERROR: FW line before the first LT line");
                return;
            }
            const auto si = static_cast<std::size_t>(i - 1), sj = static_cast<std::size_t>(j - 1);
            // The file's order: FW_11, FW_22, FW_33, FW_12, FW_31, FW_23
            // (also the order of the refinement tables); the record keeps
            // FW_23 before FW_31. Values not read keep what they held.
            auto& value = tab.trans_value[si][sj];
            if (!read_kept(ins.arguments, std::span<float>(value).subspan(4, 6))) {
                File_Read_Error(ok, "ERROR reading the FW values of the transition from layer " + decimal(i) +
                                        " to layer " + decimal(j) + " (line " + decimal(n) + ")");
                return;
            }
            constexpr int record_of_file[6] = {0, 1, 2, 3, 5, 4};
            for (int c = 0; c < 6; ++c)
                in.trans_fw[static_cast<std::size_t>(record_of_file[c])][sj][si] =
                    value[static_cast<std::size_t>(4 + c)];
            auto& code = tab.trans_code[si][sj];
            if (!Read_Code_Line(n, std::span<float>(code).subspan(4, 6))) {
                fail("ERROR reading fats waller parameters");
                return;
            }
            ++n;
            continue;
        }
        Note_Unknown_Keyword(ins);
    }

    for (int from = 0; from < types; ++from) {
        float sum = 0;
        for (int to = 0; to < types; ++to)
            sum += in.trans_alpha[static_cast<std::size_t>(to)][static_cast<std::size_t>(from)];
        if (std::fabs(sum - 1.0f) > 1.0e-4f) {
            console_line(" => Stacking probabilities from LAYER " + core::fmt_int(from + 1, 3) +
                         " do not sum  1.");
            console_line(" => The sum is " + core::fmt_fixed(sum, 10, 5));
            // The first row that fails names the line it starts on (the
            // section's when the row has no LT line).
            if (ok) Note_Failed_Line(row_line[static_cast<std::size_t>(from)] > 0
                                         ? row_line[static_cast<std::size_t>(from)]
                                         : input_reader().section_line[Sec_Transitions]);
            ok = false;
        }
    }
}

}  // namespace kestrel::stackfit
