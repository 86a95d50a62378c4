// SPDX-License-Identifier: GPL-3.0-or-later
// The EXPERIMENTAL section: the observed pattern of a refinement (its file,
// scale and format), the regions left out of the fit, an observed streak,
// and the background (a file of points, a Chebyshev polynomial or a set of
// background patterns with refinable scales); and the reading of the
// background patterns' files and their reflection files once the observed
// pattern is known.
//
// File names are taken from the line as written, so they keep their case,
// and are kept whole. A name is a quoted text or the characters up to the
// first blank or comma, so that a path such as "data/obs.dat" reads as one
// name. The tables' capacities (24 Chebyshev coefficients, 15 background
// patterns, Excluded_Region_Capacity regions) are refused with a message
// naming the limit.
#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "section_readers.hpp"

#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {

namespace {

constexpr int First_Chebyshev_Slot = 18;  // 1-based slot of coefficient 1

bool fail(bool& ok, std::string_view message) {
    Set_Read_Error(message);
    ok = false;
    return false;
}

bool file_fail(bool& ok, std::string message) { return File_Read_Error(ok, std::move(message)); }

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

std::string i3(int value) { return core::fmt_int(value, 3); }

// One item of an instruction's value text: a text between quotes (a doubled
// quote inside stands for one) or the characters up to the next blank or
// comma.
struct Item {
    std::string text;
    bool quoted = false;
};

// The items of text, separated by blanks or by one comma among blanks.
std::vector<Item> split_items(std::string_view text) {
    std::vector<Item> items;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (true) {
        while (pos < n && space(text[pos])) ++pos;
        if (pos == n) break;
        Item item;
        const char c = text[pos];
        if (c == ',') {  // a null item
            items.push_back(item);
            ++pos;
            continue;
        }
        if (c == '\'' || c == '"') {
            item.quoted = true;
            std::size_t p = pos + 1;
            while (p < n) {
                if (text[p] == c) {
                    if (p + 1 < n && text[p + 1] == c) {
                        item.text += c;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item.text += text[p++];
            }
            pos = p;
        } else {
            std::size_t p = pos;
            while (p < n && !space(text[p]) && text[p] != ',') ++p;
            item.text = std::string(text.substr(pos, p - pos));
            pos = p;
        }
        items.push_back(std::move(item));
        while (pos < n && space(text[pos])) ++pos;
        if (pos < n && text[pos] == ',') ++pos;
    }
    return items;
}

bool name_item(const std::vector<Item>& items, std::size_t k, std::string& name) {
    if (k >= items.size() || items[k].text.empty()) return false;
    name = items[k].text;
    return true;
}

bool real_item(const std::vector<Item>& items, std::size_t k, float& value) {
    if (k >= items.size() || items[k].quoted || items[k].text.empty()) return false;
    float v = 0;
    if (!Read_Reals(items[k].text, std::span<float>(&v, 1))) return false;
    value = v;
    return true;
}

// The next stored line after line that does not begin, left-adjusted, with
// "!"; 0 when the file ends first. Blank lines are not passed over.
int next_uncommented_line(int line) {
    const int last = input_reader().line_count;
    for (int n = line + 1; n <= last; ++n) {
        const std::string text = trimmed(Input_Line(n));
        if (!text.starts_with('!')) return n;
    }
    return 0;
}

struct Section_Flags {
    bool file = false, fformat = false, expstreak = false, bgrinter = false, bgrcheb = false;
    bool bgrnum = false, bgrpatt = false;
};

// FILE: file name, scale, code.
bool read_file_line(const Instruction& ins, bool& ok) {
    Stack_Input& in = stack_input();
    Refinement_Tables& t = refinement_tables();
    const std::vector<Item> items = split_items(ins.raw_arguments);
    std::string name;
    float scale = 0, code = 0;
    const bool read = name_item(items, 0, name) && real_item(items, 1, scale) && real_item(items, 2, code);
    if (read) {
        run_settings().experimental.pattern_file = name;
        in.Scale_Factor = scale;
        t.global_code[0] = code;
    }
    t.global_value[0] = in.Scale_Factor;
    if (!read) return fail(ok, "ERROR reading file instruction");
    return true;
}

// EXCLUDED_REGIONS n and the n region lines after it; returns the last line
// consumed.
int read_excluded_regions(const Instruction& ins, bool& ok) {
    Experimental_Settings& e = run_settings().experimental;
    int count = 0;
    if (!Read_Integers(ins.arguments, std::span<int>(&count, 1))) {
        fail(ok, "ERROR reading number of excluded region");
        return ins.line;
    }
    if (count < 0 || count > Excluded_Region_Capacity) {
        fail(ok, "ERROR reading number of excluded region: the number must lie between 0 and " +
                     std::to_string(Excluded_Region_Capacity));
        return ins.line;
    }
    e.excluded_regions.clear();
    const int last = input_reader().line_count;
    int n = ins.line;
    // A file that ends before the announced lines keeps the regions read.
    for (int k = 1; k <= count && n < last; ++k) {
        ++n;
        float limits[2] = {0, 0};
        if (!Read_Reals(Input_Line(n), limits)) {
            fail(ok, "ERROR reading the excluded region number " + i3(k));
            return n;
        }
        e.excluded_regions.push_back({limits[0], limits[1]});
    }
    return n;
}

// BGRCHEB n, its coefficient line and its code line; returns the last line
// consumed.
int read_chebyshev(const Instruction& ins, bool& ok) {
    Stack_Input& in = stack_input();
    Refinement_Tables& t = refinement_tables();
    const std::string message = "ERROR reading background Chebychev instruction";
    in.bgr_cheb = true;
    int count = 0;
    if (!Read_Integers(ins.arguments, std::span<int>(&count, 1))) {
        fail(ok, message);
        return ins.line;
    }
    if (count < 0 || count > Input_Chebyshev_Terms) {
        fail(ok, message + ": the number of coefficients must lie between 0 and " +
                     std::to_string(Input_Chebyshev_Terms));
        return ins.line;
    }
    in.n_cheb = count;
    const int values_line = next_uncommented_line(ins.line);
    std::array<float, Input_Chebyshev_Terms> values{};
    if (values_line == 0 ||
        !Read_Reals(Input_Line(values_line), std::span<float>(values.data(), count))) {
        fail(ok, message);
        return values_line == 0 ? ins.line : values_line;
    }
    for (int i = 0; i < count; ++i) {
        in.cheb_coeff[i] = values[i];
        t.global_value[First_Chebyshev_Slot - 1 + i] = values[i];
    }
    const int codes_line = next_uncommented_line(values_line);
    std::array<float, Input_Chebyshev_Terms> codes{};
    if (codes_line == 0 ||
        !Read_Reals(Input_Line(codes_line), std::span<float>(codes.data(), count))) {
        fail(ok, message);
        return codes_line == 0 ? values_line : codes_line;
    }
    for (int i = 0; i < count; ++i) t.global_code[First_Chebyshev_Slot - 1 + i] = codes[i];
    return codes_line;
}

// BGRPATT for pattern p (1-based): file name, scale, code and an optional
// reflection-file name. The code is kept in codes until the section's end,
// when the patterns' slots follow the Chebyshev coefficients.
bool read_background_pattern(const Instruction& ins, int p, std::array<float, Input_Background_Patterns>& codes,
                             bool& ok) {
    Stack_Input& in = stack_input();
    if (p > Input_Background_Patterns)
        return fail(ok, "ERROR reading background pattern instruction: at most " +
                            std::to_string(Input_Background_Patterns) + " background patterns");
    in.bgr_patterns = true;
    console_line(" => Reading background pattern #" + i3(p));
    const std::vector<Item> items = split_items(ins.raw_arguments);
    std::string name, hkl;
    float scale = 0, code = 0;
    const bool three = name_item(items, 0, name) && real_item(items, 1, scale) && real_item(items, 2, code);
    if (three && name_item(items, 3, hkl)) {
        console_line(" => The background pattern and hkl files have been successfully read: " + name + " " +
                     hkl);
    } else {
        console_line(" => No hkl file was found for background pattern #" + i3(p));
        if (!three) return fail(ok, "ERROR reading background pattern instruction");
        hkl.clear();
        console_line(" => The background pattern file has been successfully read: " + name);
    }
    in.bgr_file[p - 1] = name;
    in.bgr_hkl_file[p - 1] = hkl;
    in.bgr_scale[p - 1] = scale;
    codes[p - 1] = code;
    return true;
}

}  // namespace

void Read_Experimental(bool& ok) {
    ok = true;
    Stack_Input& in = stack_input();
    Refinement_Tables& t = refinement_tables();
    Experimental_Settings& e = run_settings().experimental;
    Stack_Model& m = stack_model();
    // Everything the section sets starts afresh, so that a second reading
    // keeps nothing of the first.
    e = Experimental_Settings{};
    in.bgr_patterns = false;
    in.bgr_inter = false;
    in.bgr_cheb = false;
    in.n_cheb = 0;
    in.n_bgr_patterns = 0;
    int p = 0;
    std::array<float, Input_Background_Patterns> pattern_codes{};
    Section_Flags seen;
    const Section_Range lines = Section_Lines(Sec_Experimental);
    for (int n = lines.first; n <= lines.last; ++n) {
        if (Is_Skipped_Line(Input_Line(n))) continue;
        const Instruction ins = Split_Instruction(n);
        const std::string& key = ins.keyword;
        const std::string& text = ins.arguments;
        bool listed = true;
        if (key == "FILE") {
            if (!read_file_line(ins, ok)) return;
            seen.file = true;
        } else if (key == "EXCLUDED_REGIONS") {
            n = read_excluded_regions(ins, ok);
            if (!ok) return;
        } else if (key == "FFORMAT") {
            const std::vector<Item> items = split_items(text);
            std::string word;
            if (!name_item(items, 0, word)) return (void)fail(ok, "ERROR reading file format instruction");
            e.pattern_format = padded(word, 20);
            seen.fformat = true;
        } else if (key == "EXPSTREAK") {
            int hk[2] = {0, 0};
            if (!Read_Integers(text, hk)) return (void)fail(ok, "ERROR reading streak instruction");
            m.h_streak = hk[0];
            m.k_streak = hk[1];
            e.exp_streak = true;
            m.adapt_quad = 1;
            seen.expstreak = true;
        } else if (key == "BGRINTER") {
            // The name as written: an upper-cased name would not be found
            // on a file system that tells letter cases apart.
            const std::vector<Item> items = split_items(ins.raw_arguments);
            std::string name;
            if (!name_item(items, 0, name))
                return (void)fail(ok, "ERROR reading background linear interpolation instruction");
            in.bgr_inter = true;
            e.bgr_inter_mode = padded("INTERPOLATION", 20);
            e.bgr_inter_file = name;
            seen.bgrinter = true;
        } else if (key == "BGRCHEB") {
            n = read_chebyshev(ins, ok);
            if (!ok) return;
            seen.bgrcheb = true;
        } else if (key == "BGRNUM") {
            int count = 0;
            if (!Read_Integers(text, std::span<int>(&count, 1)))
                return (void)fail(ok, "ERROR reading number of background patterns ");
            seen.bgrnum = true;
        } else if (key == "BGRPATT") {
            if (!read_background_pattern(ins, p + 1, pattern_codes, ok)) return;
            ++p;
            seen.bgrpatt = true;
        } else {
            listed = false;
            Note_Unknown_Keyword(ins);
        }
        if (listed) in.n_bgr_patterns = p;
    }
    // The patterns' scales take the slots after the coefficients, whichever
    // of BGRCHEB and BGRPATT came first, so that no slot holds two values.
    const int first_pattern_slot = First_Chebyshev_Slot + in.n_cheb;  // 1-based
    for (int k = 0; k < in.n_bgr_patterns; ++k) {
        t.global_value[first_pattern_slot - 1 + k] = in.bgr_scale[k];
        t.global_code[first_pattern_slot - 1 + k] = pattern_codes[k];
    }
    t.global_count = First_Chebyshev_Slot - 1 + in.n_cheb + in.n_bgr_patterns;
    const bool accepted = seen.file && seen.fformat &&
                          (seen.expstreak || seen.bgrinter || seen.bgrcheb || (seen.bgrnum && seen.bgrpatt));
    if (!accepted)
        fail(ok, "ERROR: file details, file format, background file name or background calculation missing!");
}

namespace {

// The records of a text file, without their line ends; false when the file
// cannot be opened.
bool file_records(const std::string& name, std::vector<std::string>& records) {
    records.clear();
    std::ifstream stream(name, std::ios::binary);
    if (!stream.is_open()) return false;
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        records.push_back(std::move(line));
    }
    return !stream.bad();
}

enum class Read_Status { done, ended, bad_value };

// Reads the targets in free format from records, starting at record next
// (0-based) and going on over further records as a list-directed read does;
// next is left after the last record used, line is the 1-based record where
// the read ended or failed.
Read_Status read_free(const std::vector<std::string>& records, std::size_t& next,
                      std::span<const core::Fmt_Target> targets, int& line) {
    std::size_t done = 0;
    while (done < targets.size()) {
        if (next >= records.size()) {
            line = static_cast<int>(records.size());
            return Read_Status::ended;
        }
        line = static_cast<int>(next) + 1;
        const auto rest = targets.subspan(done);
        std::size_t filled = 0;
        const int status = core::list_read(records[next++], rest, filled);
        if (status > 0 || !core::targets_finite(rest.subspan(0, std::min(filled, rest.size()))))
            return Read_Status::bad_value;
        done += filled;
        // A "/" ends the read before its values: too few of them.
        if (status == 0 && done < targets.size()) return Read_Status::ended;
    }
    return Read_Status::done;
}

}  // namespace

void Read_Background_Patterns(bool& ok) {
    ok = true;
    const Stack_Input& in = stack_input();
    Experimental_Settings& e = run_settings().experimental;
    const int patterns = in.n_bgr_patterns;
    const int points = std::max(run_settings().pattern.npts, 0);
    e.bgr_pattern_data.assign(static_cast<std::size_t>(patterns), std::vector<float>(static_cast<std::size_t>(points), 0.0f));
    e.bgr_refl_count.fill(0);
    e.bgr_refl_hkl.clear();
    e.bgr_refl_pos.clear();

    // The reflection files first: the tables are as long as the longest.
    std::vector<std::vector<std::string>> hkl_records(static_cast<std::size_t>(patterns));
    std::size_t longest = 0;
    bool any_hkl = false;
    for (int p = 0; p < patterns; ++p) {
        const std::string name = trimmed(in.bgr_hkl_file[p]);
        if (name.empty()) continue;
        any_hkl = true;
        if (!file_records(name, hkl_records[p])) {
            file_fail(ok, "ERROR :  The hkl file " + name + " of background pattern #" + i3(p + 1) +
                              " cannot be read");
            return;
        }
        longest = std::max(longest, hkl_records[p].size());
    }
    if (any_hkl) {
        e.bgr_refl_hkl.assign(static_cast<std::size_t>(patterns), std::vector<std::array<int, 3>>(longest));
        e.bgr_refl_pos.assign(static_cast<std::size_t>(patterns), std::vector<float>(longest, 0.0f));
    }

    std::vector<std::string> records;
    for (int p = 0; p < patterns; ++p) {
        const std::string name = trimmed(in.bgr_file[p]);
        if (!file_records(name, records)) {
            file_fail(ok, "ERROR :  The background pattern file " + name + " cannot be read");
            return;
        }
        // Three header values (not used), then one value per observed point.
        std::vector<core::Fmt_Target> targets;
        float header[3] = {0, 0, 0};
        for (float& h : header) targets.emplace_back(&h);
        for (float& v : e.bgr_pattern_data[p]) targets.emplace_back(&v);
        std::size_t next = 0;
        int line = 0;
        const Read_Status status = read_free(records, next, targets, line);
        if (status == Read_Status::ended) {
            file_fail(ok, "ERROR :  The background pattern file " + name + " ends at line " + std::to_string(line) +
                              ": it must hold 3 header values and " + std::to_string(points) +
                              " values, one per observed point");
            return;
        }
        if (status == Read_Status::bad_value) {
            file_fail(ok, "ERROR :  The background pattern file " + name + " holds a value that is not a number at line " +
                              std::to_string(line));
            return;
        }

        if (!any_hkl || trimmed(in.bgr_hkl_file[p]).empty()) continue;
        const std::string hkl_name = trimmed(in.bgr_hkl_file[p]);
        const std::vector<std::string>& hkl = hkl_records[p];
        // Three header lines, then one reflection per line: h, k, l, an
        // integer and a real not used, and the reflection's 2theta.
        if (hkl.size() < 3) {
            file_fail(ok, "ERROR :  The hkl file " + hkl_name + " ends at line " + std::to_string(hkl.size()) +
                              " within its 3 header lines");
            return;
        }
        const int count = static_cast<int>(hkl.size()) - 3;
        std::size_t at = 3;
        for (int r = 0; r < count; ++r) {
            std::array<int, 3>& h = e.bgr_refl_hkl[p][r];
            int unused_int = 0;
            float unused_real = 0;
            const core::Fmt_Target row[] = {&h[0], &h[1], &h[2], &unused_int, &unused_real, &e.bgr_refl_pos[p][r]};
            const Read_Status s = read_free(hkl, at, row, line);
            if (s == Read_Status::ended) {
                file_fail(ok, "ERROR :  The hkl file " + hkl_name + " ends at line " + std::to_string(line) +
                                  " before reflection " + std::to_string(r + 1) + " of " + std::to_string(count) +
                                  " is complete");
                return;
            }
            if (s == Read_Status::bad_value) {
                file_fail(ok, "ERROR :  The hkl file " + hkl_name + " holds an unreadable reflection at line " +
                                  std::to_string(line));
                return;
            }
        }
        e.bgr_refl_count[p] = count;
    }
}

}  // namespace kestrel::stackfit
