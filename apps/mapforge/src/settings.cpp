// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file "mapforge.set" (colours, the twenty contour levels'
// colours and line styles, the browser) and the directory file that keeps
// the last working directory, with the tool bar's "kestool.set" read for
// its LastDirectory line.
#include "settings.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/os.hpp"
#include "state.hpp"

namespace kestrel::mapforge {

namespace {

namespace fs = std::filesystem;

// The file lines as the reader looks at them: leading blanks (and tabs)
// removed, trailing blanks and a carriage return (a file written on
// Windows) cut. The whole line is kept: nothing is cut at a record length.
std::string clean(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

bool is_windows() { return The_Mapforge_State().OS_Kind == "WIND"; }
std::string sep() { return std::string(1, The_Mapforge_State().Dir_Separator); }

std::string home() { return std::string(core::trim(gui::IOsVariable("HOME"))); }

std::string settings_path(std::string_view variable) {
    if (is_windows()) {
        const std::string dir = clean(gui::IOsVariable(variable));
        return dir.empty() ? std::string("mapforge.set") : dir + sep() + "mapforge.set";
    }
    // Without a home directory the file has no place (rather than one under
    // the root directory): nothing is read or written.
    const std::string h = home();
    return h.empty() ? std::string() : h + sep() + ".kss" + sep() + "mapforge.set";
}

// The numbers of a settings line: the words from its start up to the first
// word that is not a number; the words from there on are a note, passed over
// ("3 ! user colours"). A word that is written as a number (a digit, or a
// sign or point before a digit or point, first) and does not read, such as
// "14O" or "3x", is a number that does not read: the line is refused.
struct Numbers {
    std::vector<int> ints;
    bool read = true;
};

bool written_as_number(std::string_view w) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (w.empty()) return false;
    if (digit(w[0])) return true;
    return (w[0] == '-' || w[0] == '+' || w[0] == '.') && w.size() > 1 && (digit(w[1]) || w[1] == '.');
}

Numbers numbers_of(std::string_view line) {
    Numbers n;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == ',')) ++pos;
        if (pos >= line.size()) break;
        std::size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',') ++end;
        const std::string_view word = line.substr(pos, end - pos);
        float value = 0.0f;
        int ipart = 0, count = 0;
        if (!core::GETNUM(word, core::VecView<float>(&value, 1), core::VecView<int>(&ipart, 1), count) ||
            count != 1) {
            n.read = !written_as_number(word);
            break;
        }
        n.ints.push_back(ipart);
        pos = end;
    }
    return n;
}

// The i-th number of a line (0-based), 0 where the line leaves it out.
int number(const Numbers& n, std::size_t i) { return i < n.ints.size() ? n.ints[i] : 0; }

// The next line that is neither blank nor a comment; false at the end.
bool next_data_line(std::istream& in, std::string& line, int& line_no) {
    for (std::string raw; std::getline(in, raw);) {
        ++line_no;
        line = clean(raw);
        if (!line.empty() && line[0] != '!') return true;
    }
    return false;
}

bool write_lines(const std::string& path, const std::vector<std::string>& lines) {
    core::Replacement_File out;
    if (!out.open(path)) return false;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    out.write(text);
    return out.commit();
}

}  // namespace

Mapforge_Settings& The_Mapforge_Settings() {
    static Mapforge_Settings s = [] {
        Mapforge_Settings d;
        for (int i = 0; i < 20; ++i) d.Level_Styles[static_cast<std::size_t>(i)].colour_index = 197 + i;
        return d;
    }();
    return s;
}

const std::array<Rgb, 20>& Level_Colour_Set_Table(int set) {
    static const std::array<Rgb, 20> one = {{{128, 255, 255}, {55, 255, 255}, {0, 255, 255},  {181, 218, 255},
                                             {77, 166, 255},  {6, 131, 255},  {153, 153, 255}, {94, 94, 255},
                                             {0, 0, 249},     {0, 0, 170},    {231, 81, 16},   {241, 107, 50},
                                             {255, 128, 0},   {255, 152, 49}, {230, 169, 9},   {247, 189, 36},
                                             {249, 205, 89},  {206, 191, 2},  {251, 232, 2},   {254, 240, 73}}};
    static const std::array<Rgb, 20> two = {{{68, 120, 57},  {73, 150, 57},   {76, 186, 54},  {44, 252, 3},
                                             {166, 163, 72}, {199, 194, 55},  {224, 218, 33}, {250, 242, 0},
                                             {120, 48, 6},   {158, 67, 14},   {214, 91, 19},  {250, 144, 82},
                                             {238, 167, 242}, {223, 99, 230}, {226, 50, 235}, {242, 3, 255},
                                             {31, 95, 115},  {37, 132, 161},  {18, 161, 204}, {3, 204, 255}}};
    return set == 2 ? two : one;
}

int Pack_Rgb(const Rgb& c) { return c.red + 256 * c.green + 65536 * c.blue; }

Rgb Unpack_Rgb(int packed) { return {packed & 255, (packed >> 8) & 255, (packed >> 16) & 255}; }

Rgb Level_Palette_Colour(int level) {
    if (level < 1 || level > 20) return {};
    const Mapforge_Settings& s = The_Mapforge_Settings();
    const auto i = static_cast<std::size_t>(level - 1);
    if (s.Level_Colour_Set == 3) return s.User_Colours[i];
    return Level_Colour_Set_Table(s.Level_Colour_Set)[i];
}

void Reset_Mapforge_Settings() {
    Mapforge_Settings& s = The_Mapforge_Settings();
    s = Mapforge_Settings{};
    for (int i = 0; i < 20; ++i) s.Level_Styles[static_cast<std::size_t>(i)] = Level_Style{197 + i, 0, 1};
}

void Read_Mapforge_Settings(std::string_view variable) {
    Mapforge_Settings& s = The_Mapforge_Settings();
    Mapforge_State& st = The_Mapforge_State();
    s.Settings_Path = settings_path(variable);
    st.Suite_Directory = is_windows() ? clean(gui::IOsVariable(variable)) : gui::IOsVariable(variable);
    std::error_code ec;
    if (s.Settings_Path.empty() || !fs::is_regular_file(s.Settings_Path, ec)) return;
    std::ifstream in(s.Settings_Path);
    if (!in) return;

    // The lines that do not read are left out and their settings kept; as
    // the program goes on, one box names them all when the reading ends.
    std::vector<std::string> refused;
    auto refuse = [&refused](int line_no, const std::string& line, const std::string& why) {
        refused.push_back("line " + std::to_string(line_no) + " \"" + line + "\": " + why);
    };
    struct Report {
        const std::vector<std::string>& lines;
        const std::string& path;
        ~Report() {
            if (lines.empty()) return;
            std::string text = "The settings file " + path + " holds lines that do not read:";
            for (const std::string& l : lines) text += "\n" + l;
            text += "\nTheir settings are left as they were.";
            formats::Warning_Message(text);
        }
    } report{refused, s.Settings_Path};

    int line_no = 0;
    std::string line;
    if (!next_data_line(in, line, line_no)) return;
    {
        // Background and foreground; a number left out is 0.
        const Numbers n = numbers_of(line);
        if (!n.read) {
            refuse(line_no, line, "a colour does not read");
        } else {
            s.Background_Colour = number(n, 0);
            s.Foreground_Colour = number(n, 1);
        }
    }
    if (!next_data_line(in, line, line_no)) return;
    {
        // The set is one number; a line of more or fewer is refused and set 1
        // stays (the twenty level lines are then read as set-1 lines).
        const Numbers n = numbers_of(line);
        if (n.read && n.ints.size() == 1)
            s.Level_Colour_Set = n.ints[0];
        else
            refuse(line_no, line,
                   n.read ? "the colour set is one number, the line holds " + std::to_string(n.ints.size())
                          : "the colour set does not read");
    }
    const int set = s.Level_Colour_Set;
    if (set >= 1 && set <= 3) {
        for (std::size_t i = 0; i < 20; ++i) {
            std::string raw;
            if (!std::getline(in, raw)) return;
            ++line_no;
            const std::string level_line = clean(raw);
            const Numbers n = numbers_of(level_line);
            if (!n.read) {
                refuse(line_no, level_line, "the numbers of level " + std::to_string(i + 1) + " do not read");
                continue;
            }
            Level_Style& style = s.Level_Styles[i];
            if (set == 3) {
                s.User_Colours[i] = Unpack_Rgb(number(n, 0));
                style.line_style = number(n, 1);
                style.line_width = number(n, 2);
            } else {
                style.line_style = number(n, 0);
                style.line_width = number(n, 1);
            }
        }
    }
    if (st.OS_Kind == "UNIX") {
        for (std::string raw; std::getline(in, raw);) {
            line = clean(raw);
            if (line.compare(0, 4, "Brow") != 0) continue;
            const std::size_t eq = line.find('=');
            s.Browser = eq == std::string::npos ? line : clean(line.substr(eq + 1));
            break;
        }
    }
}

void Write_Mapforge_Settings(std::string_view variable) {
    Mapforge_Settings& s = The_Mapforge_Settings();
    const Mapforge_State& st = The_Mapforge_State();
    s.Settings_Path = settings_path(variable);
    if (s.Settings_Path.empty()) return;
    if (!is_windows()) {
        const std::string kss = home() + sep() + ".kss";
        std::error_code ec;
        // The directory holds the user's own settings: user-only rights.
        if (!fs::is_directory(kss, ec) && gui::IOsDirMake(kss)) ::chmod(kss.c_str(), S_IRWXU);
    }
    std::vector<std::string> lines;
    lines.emplace_back("!---- Background /Foreground ----!");
    lines.push_back(core::fmt_int(s.Background_Colour, 20) + core::fmt_int(s.Foreground_Colour, 20));
    lines.emplace_back("!---- Levels ----!");
    lines.push_back(core::fmt_int(s.Level_Colour_Set, 3));
    for (std::size_t i = 0; i < 20; ++i) {
        const Level_Style& style = s.Level_Styles[i];
        if (s.Level_Colour_Set == 3)
            lines.push_back(core::fmt_int(Pack_Rgb(s.User_Colours[i]), 15) + core::fmt_int(style.line_style, 5) +
                            core::fmt_int(style.line_width, 5));
        else if (s.Level_Colour_Set == 1 || s.Level_Colour_Set == 2)
            lines.push_back(core::fmt_int(style.line_style, 5) + core::fmt_int(style.line_width, 5));
    }
    if (st.OS_Kind == "UNIX") {
        lines.emplace_back("!---- Browser for Linux version ----!");
        // The field's 150 columns, and a longer name whole (the reader takes
        // the whole line).
        std::string browser = s.Browser;
        if (browser.size() < 150) browser.resize(150, ' ');
        lines.push_back("  Browser = " + browser);
        lines.emplace_back(" ");
    }
    write_lines(s.Settings_Path, lines);
}

void Read_Last_Directory(std::string_view mode) {
    Mapforge_State& st = The_Mapforge_State();
    const bool writing = !mode.empty() && core::lower_char(mode[0]) == 'w';
    std::string dir_file, tool_file;
    if (is_windows()) {
        std::string dir = clean(gui::IOsVariable("KESTREL"));
        if (dir.empty()) dir = clean(gui::IOsVariable("MAPFORGE"));
        if (dir.empty()) return;
        dir_file = dir + sep() + "mapforge.dir";
        tool_file = dir + sep() + "kestool.set";
    } else {
        const std::string h = home();
        if (h.empty()) return;
        dir_file = h + sep() + ".mapforge_dir";
        tool_file = h + sep() + ".kss" + sep() + "kestool.set";
    }
    if (writing) {
        write_lines(dir_file, {std::string(core::trim_right(gui::IOsDirName()))});
        return;
    }
    std::error_code ec;
    auto take = [&st](const std::string& directory) {
        st.Work_Directory = directory;
        gui::IOsDirChange(directory);
    };
    if (fs::is_regular_file(tool_file, ec)) {
        std::ifstream in(tool_file);
        for (std::string raw; std::getline(in, raw);) {
            if (raw.find("LastD") == std::string::npos) continue;
            const std::size_t eq = raw.find('=');
            const std::string value = clean(eq == std::string::npos ? raw : raw.substr(eq + 1));
            if (value.empty()) continue;
            take(value);
            break;
        }
        return;
    }
    if (fs::is_regular_file(dir_file, ec)) {
        std::ifstream in(dir_file);
        std::string raw;
        if (std::getline(in, raw)) {
            const std::string value = clean(raw);
            if (!value.empty()) take(value);
        }
    }
}

}  // namespace kestrel::mapforge
