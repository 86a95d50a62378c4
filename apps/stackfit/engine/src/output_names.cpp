// SPDX-License-Identifier: GPL-3.0-or-later
// Names of a run's output files, made from the input file's name: the name
// without its last extension, then either the extension (the replace
// option) or the first counter 1..999 whose file does not exist yet.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine.hpp"

namespace kestrel::stackfit {

namespace {

namespace fs = std::filesystem;

std::string_view trim_right(std::string_view s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// Whether a directory entry of that name exists (a file, a directory, a
// dangling link: each keeps the name from being used); false with a
// message when the system cannot tell.
bool name_taken(const std::string& name, bool& taken) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(name, ec);
    if (st.type() == fs::file_type::not_found) {
        taken = false;
        return true;
    }
    if (ec) {
        console_line(" => ERROR: Unable to test the output file name '" + name + "': " + ec.message());
        return false;
    }
    taken = true;
    return true;
}

// A name the system can create: its last component within
// Output_Name_Max_Component bytes and the whole within Output_Name_Max_Path.
bool length_sound(const std::string& name) {
    const std::string file = fs::path(name).filename().string();
    if (file.size() > Output_Name_Max_Component) {
        console_line(" => ERROR: Output file name longer than " + std::to_string(Output_Name_Max_Component) +
                     " characters: '" + file + "'");
        return false;
    }
    if (name.size() > Output_Name_Max_Path) {
        console_line(" => ERROR: Output file path longer than " + std::to_string(Output_Name_Max_Path) +
                     " characters: '" + name.substr(0, 60) + "...'");
        return false;
    }
    return true;
}

}  // namespace

bool Output_Base_Name(std::string_view input_name, std::string& base) {
    base.clear();
    const std::string name(trim_right(input_name));
    const fs::path p(name);
    const fs::path file = p.filename();
    if (name.empty() || file.empty() || file == "." || file == "..") {
        console_line(" => ERROR: No input file name to derive an output file name from: '" + name + "'");
        return false;
    }
    // The extension of the last component only: a dot in a directory is
    // part of the base, and a name that starts with its only dot has none.
    const std::size_t ext = file.extension().native().size();
    base = name.substr(0, name.size() - ext);
    return true;
}

void Make_Output_Name(std::string_view input_name, std::string& result, std::string_view extension, bool& ok,
                      bool replace) {
    ok = false;
    result.clear();
    std::string base;
    if (!Output_Base_Name(input_name, base)) return;
    const std::string ext(trim_right(extension));

    if (replace) {
        std::string name = base + ext;
        if (!length_sound(name)) return;
        result = std::move(name);
        ok = true;
        return;
    }

    for (int i = 1; i <= Output_Name_Max_Counter; ++i) {
        std::string name = base + std::to_string(i) + ext;
        if (!length_sound(name)) return;
        bool taken = true;
        if (!name_taken(name, taken)) return;
        if (!taken) {
            result = std::move(name);
            ok = true;
            return;
        }
    }
    console_line(" => ERROR: No free output file name: '" + base + "1" + ext + "' to '" + base +
                 std::to_string(Output_Name_Max_Counter) + ext + "' all exist");
}

void Name_With_Extension(std::string_view name, std::string& result, std::string_view extension) {
    const std::size_t length = result.size();
    result.assign(length, ' ');
    const int w = std::max(Last_Word_End(extension), 0);
    std::size_t d;  // 1-based position of the "."
    if (const auto dot = name.find('.'); dot != std::string_view::npos)
        d = dot + 1;
    else if (const auto blank = name.find(' '); blank != std::string_view::npos)
        d = blank + 1;
    else
        d = std::min<std::size_t>(name.size() + 1, 31);
    std::string built(name.substr(0, d - 1));
    built += '.';
    built += extension.substr(0, static_cast<std::size_t>(w));
    result.replace(0, std::min(built.size(), length), built, 0, std::min(built.size(), length));
}

}  // namespace kestrel::stackfit
