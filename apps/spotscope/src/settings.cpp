// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file "spotsc.set" (the last working directory) and the
// command-line argument: read before the main window opens, written after
// the message loop has ended.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/gui/os.hpp"
#include "shell.hpp"

namespace kestrel::spotscope {

namespace {

namespace fs = std::filesystem;

std::string home_kss() {
    const std::string home = std::string(core::trim(gui::IOsVariable("HOME")));
    if (home.empty()) return {};
    return home + gui::Path_Separator() + ".kss";
}

// Removes the leading blanks and tabs and the trailing blanks, tabs and
// carriage return (a file written on Windows).
std::string clean(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

std::string Settings_File_Path(bool writing) {
    const Shell_State& sh = The_Shell();
    const char sep = gui::Path_Separator();
    if (sh.system_kind == "WIND") {
        const std::string name = writing ? "spotsc.set" : "Spotsc.set";
        const std::string suite = std::string(core::trim(sh.suite_directory));
        return suite.empty() ? name : suite + sep + name;
    }
    const std::string kss = home_kss();
    // Without a home directory there is no place for the file: nothing is
    // read, nothing written (rather than a file under the root directory).
    if (kss.empty()) return {};
    return kss + sep + "spotsc.set";
}

void Read_Spotscope_Settings() {
    Shell_State& sh = The_Shell();
    sh.suite_directory = gui::IOsVariable("KESTREL");
    sh.system_kind = gui::Os_System_Word() == "WIND" ? "WIND" : "UNIX";
    sh.settings_path = Settings_File_Path(false);
    sh.start_directory = gui::IOsDirName();
    sh.last_directory.clear();
    if (sh.settings_path.empty()) return;
    std::error_code ec;
    if (!fs::is_regular_file(sh.settings_path, ec)) return;
    std::ifstream in(sh.settings_path);
    if (!in) return;
    // The whole line is read: a long directory must come back as it was
    // written, not cut at a fixed record length.
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = clean(raw);
        if (line.empty() || line[0] == '!') continue;
        std::string key = line.substr(0, 5);
        for (char& c : key) c = core::lower_char(c);
        if (key != "lastd") continue;
        const std::size_t eq = line.find('=');
        const std::string value = eq == std::string::npos ? line : clean(line.substr(eq + 1));
        sh.last_directory = value;
        // A directory that cannot be entered leaves the working directory.
        if (!value.empty()) gui::IOsDirChange(value);
    }
}

void Take_Spotscope_Argument(int argc, char** argv) {
    Shell_State& sh = The_Shell();
    sh.file_code.clear();
    sh.argument_directory.clear();
    sh.argument_file.clear();
    sh.argument_missing.clear();
    if (argc < 2 || argv[1] == nullptr) return;
    std::string arg = std::string(core::trim(argv[1]));
    if (arg.empty()) return;
    std::error_code ec;
    // The settings have already entered the last working directory: a
    // relative argument is taken where the user typed it.
    if (fs::path(arg).is_relative() && !sh.start_directory.empty())
        arg = (fs::path(sh.start_directory) / arg).lexically_normal().string();
    if (fs::is_directory(arg, ec)) {
        // A directory as a whole, with or without its trailing separator.
        sh.argument_directory = arg;
        gui::IOsDirChange(arg);
        return;
    }
    const std::size_t sep = arg.find_last_of(gui::Path_Separator());
    std::string name = arg;
    if (sep != std::string::npos) {
        sh.argument_directory = sep == 0 ? arg.substr(0, 1) : arg.substr(0, sep);
        name = arg.substr(sep + 1);
    }
    const std::size_t dot = name.rfind('.');
    sh.file_code = dot == std::string::npos ? name : name.substr(0, dot);
    if (fs::is_regular_file(arg, ec)) {
        sh.argument_file = fs::absolute(arg, ec).lexically_normal().string();
        if (sh.argument_file.empty()) sh.argument_file = arg;
    } else {
        sh.argument_missing = arg;
    }
    if (!sh.argument_directory.empty()) gui::IOsDirChange(sh.argument_directory);
}

void Write_Spotscope_Settings() {
    Shell_State& sh = The_Shell();
    sh.settings_path = Settings_File_Path(true);
    if (!sh.settings_path.empty()) {
        std::error_code ec;
        if (sh.system_kind != "WIND") {
            const std::string kss = home_kss();
            if (!fs::is_directory(kss, ec)) {
                // The directory holds the user's own settings: user-only rights.
                if (gui::IOsDirMake(kss)) ::chmod(kss.c_str(), S_IRWXU);
            }
        }
        sh.last_directory = gui::IOsDirName();
        // Written as a replacement: the old file stays whole until the new
        // one is complete, a link keeps pointing at the user's copy, and no
        // file beside it is touched.
        core::Replacement_File out;
        if (out.open(sh.settings_path)) {
            std::string text = "! Last Working Directory \n  LastDirectory = " +
                               std::string(core::trim_right(sh.last_directory)) + "\n   \n";
            out.write(text);
            out.commit();
        }
    }
    if (!core::is_blank(sh.start_directory)) gui::IOsDirChange(sh.start_directory);
}

}  // namespace kestrel::spotscope
