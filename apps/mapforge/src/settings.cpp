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

struct Numbers {
    std::array<float, 10> values{};
    std::array<int, 10> ints{};
    int count = 0;
    bool read = false;
};

Numbers numbers_of(std::string_view line) {
    Numbers n;
    n.read = core::GETNUM(line, core::VecView<float>(n.values.data(), 10), core::VecView<int>(n.ints.data(), 10),
                          n.count);
    // The numbers GETNUM could not read stay 0.
    for (int i = std::max(n.count, 0); i < 10; ++i) n.ints[static_cast<std::size_t>(i)] = 0;
    return n;
}

// The next line that is neither blank nor a comment; false at the end.
bool next_data_line(std::istream& in, std::string& line) {
    for (std::string raw; std::getline(in, raw);) {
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

    std::string line;
    if (!next_data_line(in, line)) return;
    {
        // A settings line that does not read leaves its settings as they were.
        const Numbers n = numbers_of(line);
        if (n.read && n.count >= 2) {
            s.Background_Colour = n.ints[0];
            s.Foreground_Colour = n.ints[1];
        }
    }
    if (!next_data_line(in, line)) return;
    {
        const Numbers n = numbers_of(line);
        if (n.read && n.count == 1) s.Level_Colour_Set = n.ints[0];
    }
    const int set = s.Level_Colour_Set;
    if (set >= 1 && set <= 3) {
        for (std::size_t i = 0; i < 20; ++i) {
            std::string raw;
            if (!std::getline(in, raw)) return;
            const Numbers n = numbers_of(clean(raw));
            if (!n.read) continue;
            Level_Style& style = s.Level_Styles[i];
            if (set == 3) {
                s.User_Colours[i] = Unpack_Rgb(n.ints[0]);
                style.line_style = n.ints[1];
                style.line_width = n.ints[2];
            } else {
                style.line_style = n.ints[0];
                style.line_width = n.ints[1];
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
