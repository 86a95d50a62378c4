// SPDX-License-Identifier: GPL-3.0-or-later
#include "symcon_screen.hpp"

#include <charconv>
#include <cmath>
#include <iostream>  // for std::cerr, the default error stream
#include <istream>
#include <ostream>

#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

namespace kestrel::symcon {

// Carries the dialogue with the user over a pair of streams: text goes out line by line, and typed
// lines come back as fixed-width fields or free-form numbers. Every read ends in Read_Line, so the
// end of the input and a trailing CR are handled in one place. The space-group question and the
// numbered menus are loops built on Ask, which repeat until the answer is usable or blank.
bool Is_Empty(std::string_view field) noexcept { return field.find_first_not_of(' ') == std::string_view::npos; }

// With a field of five, "  P 1" becomes "P 1  ": the text moves to the front of a blank string of
// the same size, so callers can still compare whole fields. An all-blank field stays blank.
std::string Left_Adjust(std::string_view field) {
    const std::size_t first = field.find_first_not_of(' ');
    std::string out(field.size(), ' ');
    if (first != std::string_view::npos) out.replace(0, field.size() - first, field.substr(first));
    return out;
}

std::string_view Trim_Right(std::string_view text) noexcept {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

Symcon_Screen::Symcon_Screen(std::istream& in, std::ostream& out, bool terminal)
    : in_(in), out_(out), terminal_(terminal) {}

std::ostream& Symcon_Screen::err() { return err_ != nullptr ? *err_ : std::cerr; }

void Symcon_Screen::Clear() {
    if (terminal_) out_ << "\x1b[H\x1b[2J" << std::flush;
}

void Symcon_Screen::Line(std::string_view text) { out_ << text << '\n'; }

void Symcon_Screen::Lines(std::initializer_list<std::string_view> texts) {
    for (const std::string_view t : texts) Line(t);
}

void Symcon_Screen::Lines(std::span<const std::string> texts) {
    for (const std::string& t : texts) Line(t);
}

void Symcon_Screen::Prompt(std::string_view text) { out_ << text << std::flush; }

std::string Symcon_Screen::Read_Line() {
    out_.flush();
    std::string line;
    // getline fails only when it could extract nothing, so an unfinished last line is returned as
    // usual and the next read throws.
    if (!std::getline(in_, line)) {
        // A last line without its newline still counts as typed.
        if (line.empty()) throw Symcon_Input_Ended{};
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string Symcon_Screen::Read_Field(int width) {
    std::string line = Read_Line();
    // A negative width counts as 0; cast directly it would become a huge size.
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    line.resize(w, ' ');
    return line;
}

std::string Symcon_Screen::Ask(std::string_view prompt, int width) {
    Prompt(prompt);
    return Read_Field(width);
}

void Symcon_Screen::Free_Line(std::string_view items) {
    out_ << ' ' << items << '\n';
}

namespace {

// The items of a typed line: separated by blanks, commas or tabs.
std::vector<std::string_view> items_of(std::string_view line) {
    // The items are views into line, so the caller must keep that string alive while using them.
    // Runs of separators count as one: "1,,2 " gives two items, not an empty one between them.
    std::vector<std::string_view> items;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == ',' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != ',' && line[i] != '\t') ++i;
        if (i > start) items.push_back(line.substr(start, i - start));
    }
    return items;
}

// The whole item has to be consumed: for "12.5" the integer conversion stops at the point, so the
// item is refused instead of being read as 12.
bool parse(std::string_view item, int& v) {
    const auto r = std::from_chars(item.data(), item.data() + item.size(), v);
    return r.ec == std::errc() && r.ptr == item.data() + item.size();
}

bool parse(std::string_view item, double& v) {
    const auto r = std::from_chars(item.data(), item.data() + item.size(), v);
    // from_chars accepts "inf" and "nan" as reals, so the finite test is what refuses them.
    return r.ec == std::errc() && r.ptr == item.data() + item.size() && std::isfinite(v);
}

bool parse(std::string_view item, float& v) {
    double d = 0;
    // The bound lies just under the largest float, which keeps the narrowing below in range.
    if (!parse(item, d) || std::fabs(d) > 3.0e38) return false;
    v = static_cast<float>(d);
    return true;
}

template <class T>
void read_free(Symcon_Screen& screen, std::span<T> values) {
    for (;;) {
        // Counting restarts from 0 after a wrong item, so with three values wanted, "1 2" followed
        // by "x" means typing all three again. Values already stored are then overwritten. An
        // empty span returns without reading a line.
        std::size_t filled = 0;
        bool wrong = false;
        while (filled < values.size() && !wrong) {
            const std::string line = screen.Read_Line();
            for (const std::string_view item : items_of(line)) {
                if (filled == values.size()) break;  // the rest of the line is dropped
                if (!parse(item, values[filled])) {
                    wrong = true;
                    break;
                }
                ++filled;
            }
        }
        if (!wrong) return;
        screen.Prompt(" => Wrong number, type the values again: ");
    }
}

}  // namespace

void Symcon_Screen::Read_Free_Integers(std::span<int> values) { read_free(*this, values); }
void Symcon_Screen::Read_Free_Reals(std::span<double> values) { read_free(*this, values); }
void Symcon_Screen::Read_Free_Reals(std::span<float> values) { read_free(*this, values); }

int Symcon_Screen::Read_Free_Integer() {
    int v = 0;
    Read_Free_Integers(std::span<int>(&v, 1));
    return v;
}

double Symcon_Screen::Read_Free_Real() {
    double v = 0;
    Read_Free_Reals(std::span<double>(&v, 1));
    return v;
}

void Symcon_Screen::Wait(std::string_view text) {
    Line(" ");
    Prompt(text);
    (void)Read_Line();
}

bool Symcon_Screen::Ask_Space_Group(const std::function<void()>& draw, symmetry::Space_Group_Data& group,
                                    std::string_view prompt, int width) {
    for (;;) {
        draw();
        const std::string answer = Ask(prompt, width);
        if (Is_Empty(answer)) return false;
        // Success is not returned by the call but read from the library's error state, so the
        // check has to follow before anything else can change that state.
        symmetry::Set_SpaceGroup(Left_Adjust(answer), group);
        if (!symmetry::Symmetry_Error()) return true;
        Line(Trim_Right(symmetry::Symmetry_Error_Message()));
        // Holds the message on screen until Enter, because draw() may clear it on the next turn.
        Wait();
    }
}

int Menu_Choice(Symcon_Screen& screen, std::span<const std::string> lines, int entries) {
    for (;;) {
        screen.Clear();
        screen.Lines(lines);
        const std::string answer = Left_Adjust(screen.Ask(" OPTION: ", 2));
        if (Is_Empty(answer) || answer == "0 ") return 0;
        for (int e = 1; e <= entries; ++e) {
            // The field is two characters wide, so one-digit keys get a trailing blank: "5" and "
            // 5" both arrive as "5 " and match entry 5. With five entries, "12" matches nothing
            // and the menu is drawn again.
            const std::string key = e < 10 ? std::to_string(e) + " " : std::to_string(e);
            if (answer == key) return e;
        }
    }
}

void Run_Menu(Symcon_Screen& screen, std::span<const std::string> lines, int entries,
              const std::function<void(int)>& run) {
    for (;;) {
        const int e = Menu_Choice(screen, lines, entries);
        if (e == 0) return;
        run(e);
    }
}

void Note_Zero_Angles(Symcon_Screen& screen, const std::array<float, 3>& angles) {
    static constexpr std::string_view names[3] = {"alpha", "beta", "gamma"};
    // Negative angles fail the lower bound and get no line; 0 and 0.000001 do.
    for (std::size_t i = 0; i < 3; ++i)
        if (angles[i] >= 0.0f && angles[i] < 1.0e-5f)
            screen.Line(" => " + std::string(names[i]) + " given as 0: taken as 90 degrees");
}

}  // namespace kestrel::symcon
