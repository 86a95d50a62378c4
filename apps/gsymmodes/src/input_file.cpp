// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on the input file <code>.smb: read into the dialog, and
// written (as a replacement of the file) on Save, Save as and Run.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "gsymmodes.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/sys.hpp"
#include "pir_table.hpp"

namespace kestrel::gsymmodes {

namespace {

constexpr const char* Smb_Filter = "Symmodes Input File|*.smb|";

}  // namespace

void Dialog_Symmodes_Input() {
    auto& cx = symmodes_context();
    const std::string path(core::trim(cx.input_path));
    if (path.empty()) return;
    const std::string file = path + ".smb";
    if (!core::file_exists(file)) {
        formats::Error_Message("File not exists");
        return;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        formats::Error_Message("The file " + file + " cannot be read");
        return;
    }
    std::vector<std::string> records;
    for (std::string line; std::getline(stream, line);) records.push_back(line);
    std::vector<std::string> problems;
    Read_Symmodes_Records(records, symmodes_input(), file, problems);
    Fill_Symmodes_Dialog();
    if (!problems.empty()) {
        std::string text = problems.front();
        if (problems.size() > 1) text += " (and " + std::to_string(problems.size() - 1) + " more)";
        formats::Error_Message(text);
    }
}

namespace {

bool write_to(const std::string& code) {
    auto& cx = symmodes_context();
    // With KESTREL unset the table is looked for in the current directory
    // (the working directory), never at the root of the file system.
    std::optional<std::string> directory;
    if (!core::trim(cx.suite_directory).empty())
        directory = std::string(core::trim_right(cx.suite_directory)) + cx.separator;
    const std::string file = code + ".smb";
    // A value its field cannot hold would be written as asterisks, which the
    // reader refuses: nothing is written and the earlier file stays.
    if (const std::string why = Unwritable_Symmodes_Value(symmodes_input()); !why.empty()) {
        formats::Error_Message("The input file " + file + " was not written: " + why);
        return false;
    }
    const std::vector<std::string> records =
        Symmodes_Input_Records(symmodes_input(), directory, cx.database_loaded);
    std::string message;
    if (!core::Write_Records_Staged(file, records, message)) {
        formats::Error_Message("The input file " + file + " was not written: " + message);
        return false;
    }
    // The file holds the warning line in place of the table's block; the
    // screen says why (no table, a damaged one, a group or k it lacks).
    if (symmodes_input().full_pir_flag == 1 &&
        std::find(records.begin(), records.end(), std::string(Pir_Warning)) != records.end()) {
        const std::string why(core::trim_right(Pir_Error_Message()));
        formats::Warning_Message("The irreducible representations of the table were not written into " + file +
                                 (why.empty() ? std::string(": the group and k-vector are not in the table")
                                              : ": " + why));
    }
    return true;
}

}  // namespace

bool Write_Symmodes_Input() { return write_to(std::string(core::trim(symmodes_context().code))); }

bool Write_Symmodes_Input_As() {
    auto& cx = symmodes_context();
    const std::string chosen = gui::WSelectFile(Smb_Filter, gui::Select_Save, "Symmodes Gui Interface", "");
    if (gui::Last_Selector_Ok() == 0 || core::trim(chosen).empty()) return false;
    const std::string before_path = cx.input_path, before_code = cx.code;
    cx.input_path = Without_Extension(chosen).substr(0, 150);
    cx.code = cx.input_path;
    if (write_to(std::string(core::trim(cx.code)))) return true;
    // Nothing was written: the job keeps the names it had.
    cx.input_path = before_path;
    cx.code = before_code;
    return false;
}

}  // namespace kestrel::gsymmodes
