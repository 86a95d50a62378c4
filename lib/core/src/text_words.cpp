// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/text_words.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::core {

namespace {

// Scans, splits and rewrites text padded with blanks, counts and reads the lines of files, and
// looks up keyed lines in a list of strings. Results go to the caller's arrays and count, and
// several routines report trouble through the shared text error state. The key searches all run
// through one path: find_key picks the line, key_text cuts the key's word off, and the rest is
// returned as text or read as numbers. They take first as the start of the search and move it to
// the line found, so a caller must step past it to find the next one.
constexpr std::size_t piece_length = 1024;  // the split form's piece buffer
constexpr std::string_view piece_warning =
    " => Warning! ... string too long to be fetch into the splitted_string";
constexpr std::string_view endless_warning =
    " => Warning! ... replacements stopped: the search text keeps forming again";
constexpr std::string_view format_error =
    "Illegal format string passed to subroutine:  NumCol_from_NumFmt";

// Stores v as the next of positions, or reports that they are full.
bool push_position(VecView<int> positions, int& count, std::size_t v, const char* routine) {
    // The test comes before the store, so a full array keeps its entries and count stays equal to
    // its size.
    if (count >= positions.size()) {
        Set_Text_Error(std::string("Dimension of the positions array exceeded in ") + routine);
        return false;
    }
    positions[count++] = static_cast<int>(v);
    return true;
}

// Reads integers in free format; false when the text does not give them all.
bool read_ints(std::string_view s, int* a, int* b = nullptr) {
    Fmt_Target t[2] = {a, b};
    // Without b the span is one entry long, so the null pointer is never handed over as a target.
    return list_read(s, std::span<const Fmt_Target>(t, b ? 2 : 1)) == 0;
}

// The column is an offset into line as held here, after left adjustment, not into the caller's
// string.
struct Key_Hit {
    int index = -1;
    std::string line;  // left-adjusted, own case
    std::size_t column = 0;
};

// The first line of lines[first..last] that holds the key.
std::optional<Key_Hit> find_key(std::span<const std::string> lines, int first, int last,
                                std::string_view key, std::optional<char> comment) {
    const std::string k = Lower_Case(adjustl(key));
    const long long n = static_cast<long long>(lines.size());
    const long long end = std::min<long long>(last, n - 1);
    // The range is clamped to the list: first = -3 and last = 10 over 4 lines visits 0 to 3, and
    // an empty list gives end = -1 and no pass. The wide index also lets last be the largest int
    // without overflow.
    for (long long i = std::max(first, 0); i <= end; ++i) {
        std::string line = adjustl(lines[static_cast<std::size_t>(i)]);
        // The blank test must come first, since line[0] needs a character to look at.
        if (is_blank(line) || line[0] == '!' || (comment && line[0] == *comment)) continue;
        // The key may match anywhere in the line, even inside a longer word; only the first
        // occurrence counts.
        const std::size_t b = Lower_Case(line).find(k);
        if (b == std::string::npos) continue;
        return Key_Hit{static_cast<int>(i), std::move(line), b};
    }
    return std::nullopt;
}

// The line from the key's column on without the word that holds the key,
// left-adjusted.
std::string key_text(const Key_Hit& hit, bool lower) {
    // With the key "cell", the line "mycell 5.4" has column 2, so the rest is "cell 5.4" and
    // cutting its first word leaves "5.4".
    std::string rest = hit.line.substr(hit.column);
    if (lower) rest = Lower_Case(rest);
    Cut_First_Word(rest);
    return rest;
}

}  // namespace

// Records the 0-based offsets of separators outside double quotes: a,"b,c",d with a comma gives 1
// and 7, as the comma at 4 is skipped. Trailing blanks are not scanned, so a blank separator is
// not reported there.
void Separator_Positions_Quoted(std::string_view text, char separator, VecView<int> positions,
                                int& count) {
    count = 0;
    const std::size_t end = len_trim(text);
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '"') {
            // Skip the quoted section; its closing quote is examined below.
            const std::size_t j = text.find('"', i + 1);
            // An unclosed quote ends the scan without an error; the positions before it stay
            // valid.
            if (j == std::string_view::npos) return;
            i = j;
        }
        if (text[i] == separator &&
            !push_position(positions, count, i, "Separator_Positions_Quoted"))
            return;
    }
}

// Advances one character at a time, so overlapping occurrences are all recorded: "aa" in "aaaa"
// gives 0, 1 and 2. Trailing blanks of the substring are ignored, and a blank one therefore
// matches at every offset up to the last non-blank.
void Substring_Positions(std::string_view text, std::string_view substring, VecView<int> positions,
                         int& count) {
    count = 0;
    const std::string_view s = trim_right(substring);
    const std::size_t end = len_trim(text);
    for (std::size_t i = 0; i < end; ++i) {
        if (i + s.size() <= text.size() && text.compare(i, s.size(), s) == 0 &&
            !push_position(positions, count, i, "Substring_Positions"))
            return;
    }
}

// Splits at blanks, taking a double-quoted section as one word without its quotes: a "b c" ""
// gives three words, the last one empty. On an error the words already stored and their count
// remain.
void Split_Words_Quoted(std::string_view text, std::span<std::string> words, int& count) {
    Clear_Text_Error();
    count = 0;
    std::size_t pos = 0;
    for (;;) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        std::string_view word;
        // A quoted word is a word even when it is empty or all blanks: ending
        // the list there would drop every word after it without a word said.
        bool quoted = false;
        // A quote opens a section only at the start of a word; inside a word it is an ordinary
        // character, so ab"c d" splits into ab"c and d".
        if (pos < text.size() && text[pos] == '"') {
            quoted = true;
            const std::size_t close = text.find('"', pos + 1);
            if (close == std::string_view::npos) {
                Set_Text_Error("Non balanced quotes!");
                return;
            }
            word = text.substr(pos + 1, close - pos - 1);
            pos = close + 1;
        } else {
            const std::size_t start = pos;
            while (pos < text.size() && text[pos] != ' ') ++pos;
            word = text.substr(start, pos - start);
        }
        // Blanks were skipped above, so an unquoted empty word means the end of the text: this is
        // the normal way out.
        if (!quoted && len_trim(word) == 0) return;
        // Tested only once another word has been found, so a list that fits exactly is no error.
        if (static_cast<std::size_t>(count) >= words.size()) {
            Set_Text_Error("Dimension of DIRE exceeded");
            return;
        }
        assign_fixed(words[static_cast<std::size_t>(count)], word);
        ++count;
    }
}

void Lower_Case_In_Place(std::string& text) { text = Lower_Case(text); }

// Counts the steps from separator to non-separator, so a run of separators acts as one: "1,,2" has
// two fields, not three.
int count_data_fields(std::string_view line) noexcept {
    int n = 0;
    bool in = false;
    for (const char c : line) {
        const bool sep = c == ' ' || c == '\t' || c == ',';
        if (!sep && !in) ++n;
        in = !sep;
    }
    return n;
}

// Replaces every occurrence while text keeps its length. The method depends on whether the
// replacement itself contains the search text, because searching again after each step would then
// never end.
void Replace_Substring(std::string& text, std::string_view search, std::string_view replacement,
                       std::string& warning) {
    assign_fixed(warning, "");
    // A blank search text would match the padding for ever.
    if (is_blank(search)) return;
    const std::size_t n = text.size();

    if (replacement.find(search) == std::string_view::npos) {
        const std::size_t L = search.size();
        // Replacements cascade (a replacement and its neighbours may form a
        // new occurrence), at most about n^2 times in real cases; the bound
        // only stops cycles, which padding with blanks can produce.
        const unsigned long long limit =
            static_cast<unsigned long long>(n + 1) * static_cast<unsigned long long>(n + 1);
        // For a text of 3 characters the bound is 16, so the seventeenth occurrence found sets the
        // warning and leaves the text as the sixteenth replacement made it.
        unsigned long long rounds = 0;
        std::size_t from = 0;
        for (;;) {
            const std::size_t p = text.find(search, from);
            if (p == std::string::npos) return;
            if (++rounds > limit) {
                assign_fixed(warning, endless_warning);
                return;
            }
            std::string next = text.substr(0, p);
            next.append(replacement);
            if (p + L < n) next.append(text, p + L, std::string::npos);
            // Restores the length: replacing "a" by "xy" in "abc" builds "xybc", which is cut to
            // "xyb", while a shorter result is filled with blanks.
            next.resize(n, ' ');
            if (next == text) return;  // the replacement re-forms itself: nothing changes any more
            // The next search backs up by L - 1 characters to catch an occurrence formed across
            // the join. Replacing "ab" by "b" in "aab" gives "ab " and then "b  ".
            text.swap(next);
            // Text before p is unchanged and held no occurrence up to p.
            from = p + 1 >= L ? p + 1 - L : 0;
        }
    }

    // The replacement holds the search text: cut the text at the occurrences
    // first, then rebuild it, so that no replacement is searched again.
    const std::string_view s = trim_right(search);
    // Matching uses the trimmed search text, but the cut after an occurrence uses this full
    // length, trailing blanks included.
    const std::size_t L = search.size();
    const std::size_t end = len_trim(text);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < end; ++i)
        if (i + s.size() <= n && text.compare(i, s.size(), s) == 0) at.push_back(i);
    if (at.empty()) return;

    // Gives a view into text, so text must stay unchanged until the result is complete.
    // Overlapping occurrences can put from beyond to, which yields an empty piece.
    auto piece = [&](std::size_t from, std::size_t to) {
        if (from >= to || from >= n) return std::string_view();
        std::string_view v = std::string_view(text).substr(from, std::min(to, n) - from);
        if (v.size() > piece_length) {
            assign_fixed(warning, piece_warning);
            v = v.substr(0, piece_length);
        }
        return trim_right(v);
    };
    std::string result;
    // Blanks at the end of the result so far are dropped before more is added, as piece drops
    // those of each part.
    auto append = [&](std::string_view a, std::string_view b) {
        result.resize(len_trim(result));
        result.append(a);
        result.append(b);
    };
    for (std::size_t k = 0; k < at.size(); ++k) {
        // Once a non-blank reaches the text's end, later pieces cannot show.
        if (len_trim(result) >= n) break;
        // With "a+a" padded to 7 characters, "a" replaced by "(a)" has occurrences at 0 and 2; the
        // pieces "" and "+" rebuild it as "(a)+(a)".
        const std::size_t from = k == 0 ? 0 : at[k - 1] + L;
        append(piece(from, at[k]), replacement);
    }
    if (len_trim(result) < n) append(piece(at.back() + L, n), {});
    assign_fixed(text, result);
}

// Counts records up to the end of the file or the stop line, which is not counted itself. A
// missing file, no free unit and a failed open all return with count 0, just like an empty file.
void Count_File_Lines(std::string_view file_name, int& count, std::optional<std::string_view> stop) {
    count = 0;
    const std::string name(trim_right(file_name));
    if (!file_exists(name)) return;
    int unit = -1;
    Find_Free_Unit(unit);
    if (unit < 0) return;
    if (unit_open(unit, name, Open_Status::Old, Open_Action::Read) != 0) return;
    const std::string stop_text = stop ? Upper_Case(trim_right(*stop)) : std::string();
    // A line longer than this buffer still counts once, because unit_read_record consumes the
    // whole line.
    std::string record(256, ' ');
    while (unit_read_record(unit, record) == 0) {
        // Compares only the start of the left-adjusted record, without regard to case.
        if (stop && Upper_Case(adjustl(record)).compare(0, stop_text.size(), stop_text) == 0) break;
        if (count == std::numeric_limits<int>::max()) break;
        ++count;
    }
    unit_close(unit);
}

void Read_File_Lines(std::string_view file_name, int count, std::span<std::string> lines) {
    Clear_Text_Error();
    const std::string name(trim_right(file_name));
    if (!file_exists(name)) {
        Set_Text_Error("The file" + name + " does not exist ");
        return;
    }
    int unit = -1;
    Find_Free_Unit(unit);
    if (unit < 0) {
        Set_Text_Error("No free unit to read the file " + name);
        return;
    }
    if (unit_open(unit, name, Open_Status::Old, Open_Action::Read) != 0) {
        Set_Text_Error("The file " + name + " cannot be opened for reading");
        return;
    }
    // A negative count is taken as 0, before the conversion to an unsigned size could make it
    // huge.
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    const std::size_t n = std::min(wanted, lines.size());
    std::size_t i = 0;
    int status = 0;
    for (; i < n; ++i) {
        // A failed read leaves lines[i] as it was, so the blanking below starts at i itself.
        status = unit_read_record(unit, lines[i]);
        if (status != 0) break;
    }
    // Lines past the end of the file are blank.
    for (std::size_t k = i; k < n; ++k) assign_fixed(lines[k], "");
    unit_close(unit);
    if (status > 0) {
        std::string line_number;
        put_int(line_number, static_cast<long long>(i) + 1, 12);
        Set_Text_Error("Error reading line " + std::string(trim(line_number)) + " of the file " +
                       name);
    } else if (wanted > lines.size()) {
        // The lines that fit have been filled by now; a read error takes precedence over this
        // message.
        Set_Text_Error("Dimension of the line list exceeded in Read_File_Lines");
    }
}

// Adds up the character widths of a format's items: "(2I5,3X,F8.3)" gives 10 + 3 + 8 = 21. An item
// without a known letter, or a total of 0, sets the text error and leaves columns at 0.
void NumCol_from_NumFmt(std::string_view format, int& columns) {
    columns = 0;
    const std::string work = without_blanks(Upper_Case(format));
    // Drop the enclosing parentheses (the first and last characters).
    const std::string_view body =
        work.size() >= 2 ? std::string_view(work).substr(1, work.size() - 2) : std::string_view();
    long long total = 0;
    constexpr long long int_max = std::numeric_limits<int>::max();
    constexpr long long int_min = std::numeric_limits<int>::min();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = body.find(',', start);
        const std::string_view raw =
            body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        std::string item = fixed(raw, 10);
        // The decimals do not add to the width: "F8.3" becomes "F8".
        if (const std::size_t dot = item.find('.'); dot != std::string::npos) item.resize(dot);
        const std::size_t w = item.find_first_of("FIGEX");
        if (w == std::string::npos) {
            columns = 0;
            Set_Text_Error(format_error);
            return;
        }
        const char letter = item[w];
        // Blanking the letter turns "2I5" into "2 5", which reads as repeat 2 and width 5.
        item[w] = ' ';
        int repeat = 1, width = 0;
        if (w == 0) {
            if (!read_ints(item, &width)) width = 0;
        } else if (letter == 'X') {
            // For X the number stands before the letter and is itself the width.
            if (!read_ints(std::string_view(item).substr(0, w), &width)) width = 0;
        } else {
            if (!read_ints(item, &repeat, &width)) width = 0;
        }
        // Clamping at each step keeps the sum within int, so neither the next addition nor the
        // final cast can overflow.
        total = std::clamp(total + static_cast<long long>(repeat) * width, int_min, int_max);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (total == 0) {
        Set_Text_Error(format_error);
        return;
    }
    columns = static_cast<int>(total);
}

// When the key is not found, text is blank and first is unchanged.
void Find_Key_Text(std::span<const std::string> lines, int& first, int last, std::string_view key,
                   std::string& text, std::optional<char> comment) {
    assign_fixed(text, "");
    const auto hit = find_key(lines, first, last, key, comment);
    if (!hit) return;
    assign_fixed(text, key_text(*hit, false));
    first = hit->index;
}

// Returns false only when numbers were asked for and could not be read; a missing key returns
// true.
bool Find_Key_Value_List(std::span<const std::string> lines, int& first, int last,
                         std::string_view key, std::string& text,
                         std::optional<VecView<float>> values,
                         std::optional<VecView<int>> integer_parts, int* count,
                         std::optional<char> comment) {
    assign_fixed(text, "");
    // Numbers are read only if both arrays and the count are given; otherwise just the text is
    // returned.
    const bool numbers = values && integer_parts && count;
    auto zero = [&] {
        for (std::ptrdiff_t i = 0; i < values->size(); ++i) (*values)[i] = 0.0f;
        for (std::ptrdiff_t i = 0; i < integer_parts->size(); ++i) (*integer_parts)[i] = 0;
    };
    if (numbers) {
        *count = 0;
        zero();
    }
    const auto hit = find_key(lines, first, last, key, comment);
    if (!hit) return true;
    const std::string found = key_text(*hit, false);
    assign_fixed(text, found);
    bool read = true;
    // A key with nothing after it is not an error: the count stays 0 and the arrays stay zero.
    if (numbers && !is_blank(found)) {
        read = GETNUM(found, *values, *integer_parts, *count);
        if (*count <= 0) zero();
    }
    // Moves even when reading the numbers failed, unlike in Find_Key_Values.
    first = hit->index;
    return read;
}

// Hands the lower-cased text after the key to GETNUM. A missing key returns true with count 0 and
// leaves the optional text untouched.
bool Find_Key_Values(std::span<const std::string> lines, int& first, int last,
                     std::string_view key, VecView<float> values, VecView<int> integer_parts,
                     int& count, std::optional<char> comment, std::string* text) {
    count = 0;
    for (std::ptrdiff_t i = 0; i < values.size(); ++i) values[i] = 0.0f;
    for (std::ptrdiff_t i = 0; i < integer_parts.size(); ++i) integer_parts[i] = 0;
    const auto hit = find_key(lines, first, last, key, comment);
    if (!hit) return true;
    const std::string found = key_text(*hit, true);
    const bool read = GETNUM(found, values, integer_parts, count);
    if (text) assign_fixed(*text, found);
    // After a failed read first stays where the search began, so only the return value tells this
    // from a missing key when count is 0.
    if (read) first = hit->index;
    return read;
}

// Works as Find_Key_Values does, but fills a sigma beside each value; first moves only after a
// successful read.
bool Find_Key_Values_Std(std::span<const std::string> lines, int& first, int last,
                         std::string_view key, VecView<float> values, VecView<float> sigmas,
                         int& count, std::optional<char> comment) {
    count = 0;
    for (std::ptrdiff_t i = 0; i < values.size(); ++i) values[i] = 0.0f;
    for (std::ptrdiff_t i = 0; i < sigmas.size(); ++i) sigmas[i] = 0.0f;
    const auto hit = find_key(lines, first, last, key, comment);
    if (!hit) return true;
    const bool read = Read_Values_With_Sigma(key_text(*hit, true), values, sigmas, count);
    if (read) first = hit->index;
    return read;
}

}  // namespace kestrel::core
