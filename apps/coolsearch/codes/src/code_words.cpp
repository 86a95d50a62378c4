// SPDX-License-Identifier: GPL-3.0-or-later
#include "code_words.hpp"

#include <array>
#include <cctype>
#include <cmath>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_words.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

bool Single_Code_Number(std::string_view word, float& value, int* integer_part) {
    std::array<float, 5> values{};
    std::array<int, 5> integers{};
    int count = 0;
    const bool ok = core::GETNUM(word, values, integers, count) && count == 1;
    core::Clear_Text_Error();
    if (ok) {
        value = values[0];
        if (integer_part) *integer_part = integers[0];
    }
    return ok;
}

std::string Upper_Trimmed(std::string_view s) {
    std::string u(core::trim_right(s));
    for (char& c : u) c = core::upper_char(c);
    return u;
}

bool Split_Code_Words(std::string_view text, std::vector<std::string>& words) {
    Refcode_Module& m = refcode_module();
    const std::string trimmed(core::trim(text));
    // One word more than a text may hold, so that a longer text is seen as
    // such instead of being read as its first 30 words.
    words.assign(Code_Text_Max_Words + 1, std::string(Code_Word_Length, ' '));
    int n = 0;
    core::Split_Words_Quoted(trimmed, words, n);
    const bool split_failed = core::Text_Error_Flag();
    const std::string split_message = core::Text_Error_Message();
    core::Clear_Text_Error();
    if (split_failed && split_message == "Non balanced quotes!") {
        m.error.set("Non balanced quotes in: " + trimmed);
        words.clear();
        return false;
    }
    if (split_failed || n > Code_Text_Max_Words) {
        m.error.set("Too many words (at most 30) in: " + trimmed);
        words.clear();
        return false;
    }
    words.resize(static_cast<std::size_t>(n));
    return true;
}

namespace {

// A word that spells a value which is not a finite number: nan or inf
// (infinity), with or without a sign.
bool names_non_finite(std::string_view word) {
    std::string w(core::trim(word));
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!w.empty() && (w.front() == '+' || w.front() == '-')) w.erase(0, 1);
    return w == "nan" || w.starts_with("nan(") || w == "inf" || w == "infinity";
}

bool refuse_non_finite(const std::string& trimmed) {
    refcode_module().error.set("A bound or step is not a finite number in: " + trimmed);
    return false;
}

// Bounds in order: a low bound above the high one is refused rather than
// searched with a negative range.
bool bounds_in_order(const Code_Bounds& b, const std::string& trimmed) {
    if (!std::isfinite(b.low) || !std::isfinite(b.high) || !std::isfinite(b.step)) return refuse_non_finite(trimmed);
    if (b.low > b.high) {
        refcode_module().error.set("The low bound is above the high bound in: " + trimmed);
        return false;
    }
    return true;
}

}  // namespace

bool Read_Code_Text(std::string_view text, Code_Text& out) {
    out = Code_Text{};
    const std::string trimmed(core::trim(text));
    if (trimmed.empty()) return true;

    std::vector<std::string> words;
    if (!Split_Code_Words(trimmed, words)) return false;
    const int n = static_cast<int>(words.size());
    // A value spelt nan or inf would otherwise be taken for a name.
    for (const std::string& w : words)
        if (names_non_finite(w)) return refuse_non_finite(trimmed);

    std::vector<bool> numeric(static_cast<std::size_t>(n));
    bool any_name = false;
    for (int i = 0; i < n; ++i) {
        float v = 0;
        numeric[static_cast<std::size_t>(i)] = Single_Code_Number(words[static_cast<std::size_t>(i)], v);
        any_name = any_name || !numeric[static_cast<std::size_t>(i)];
    }

    if (!any_name) {
        std::array<float, 5> values{};
        std::array<int, 5> integers{};
        int count = 0;
        const bool failed = !core::GETNUM(trimmed, values, integers, count);
        core::Clear_Text_Error();
        if (failed || count < 1 || count > 4) {
            refcode_module().error.set("Only numbers in " + trimmed);
            return false;
        }
        Code_Bounds& b = out.bounds;
        b.low = values[0];
        b.high = count >= 2 ? values[1] : values[0];
        if (count >= 3) b.step = values[2];
        if (count >= 4) b.condition = integers[3];
        out.kind = Code_Text::Kind::numbers;
        return bounds_in_order(b, trimmed);
    }

    // Each name takes the numbers after it up to the next name.
    out.kind = Code_Text::Kind::names;
    int position = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (!numeric[k]) {
            out.names.push_back({std::string(core::trim(words[k])), {}});
            position = 0;
            continue;
        }
        // Numbers before the first name have no owner.
        if (out.names.empty()) continue;
        float v = 0;
        int integer = 0;
        Single_Code_Number(words[k], v, &integer);
        Code_Bounds& b = out.names.back().bounds;
        switch (++position) {
            case 1: b.low = b.high = v; break;
            case 2: b.high = v; break;
            case 3: b.step = v; break;
            case 4: b.condition = integer; break;
            default: break;  // later numbers are ignored
        }
    }
    for (const Code_Name_Entry& e : out.names)
        if (!bounds_in_order(e.bounds, trimmed)) return false;
    return true;
}

}  // namespace kestrel::coolsearch
