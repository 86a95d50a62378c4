// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_groups.hpp"

#include <filesystem>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::rawpull {

namespace {

std::string trimmed(std::string_view s) {
    const std::string left = core::adjustl(s);
    return std::string(core::trim_right(left));
}

// Cuts the first blank-delimited word off text. A word that starts with a
// double quote runs to the closing quote and is given without the quotes, so
// that a file name holding blanks (quoted again from the command line) stays
// one name.
std::string cut_word(std::string& text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start != std::string::npos && text[start] == '"') {
        const std::size_t end = text.find('"', start + 1);
        if (end != std::string::npos) {
            std::string word = text.substr(start + 1, end - start - 1);
            text.erase(0, end + 1);
            return word;
        }
    }
    std::string word(Command_Group_Length, ' ');
    core::Cut_First_Word(text, nullptr, &word, nullptr);
    return std::string(core::trim_right(word));
}

// The group so far without its trailing blanks, one blank, then the text.
void append(std::string& group, std::string_view text) {
    group = std::string(core::trim_right(group)) + " " + std::string(core::trim_right(text));
    if (group.size() > Command_Group_Length) group.resize(Command_Group_Length);
}

}  // namespace

std::string Command_Line_Text(int argc, const char* const* argv) {
    std::string text;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k] ? argv[k] : "";
        if (a.find(' ') != std::string::npos && a.find('"') == std::string::npos && a[0] != '-')
            a = "\"" + a + "\"";
        if (k > 1) text += ' ';
        text += a;
    }
    return text;
}

Command_Groups::Command_Groups(std::string_view command_line, Rawpull_Console console)
    : console_(std::move(console)), command_line_(command_line) {
    std::string text = command_line_;
    if (core::is_blank(text)) {
        source_ = Source::Help;
        return;
    }
    // A redirection of the output is no option.
    if (const std::size_t gt = text.find('>'); gt != std::string::npos) text.erase(gt);
    if (core::Lower_Case(text).find("-fil") == std::string::npos) {
        source_ = Source::Command_Line;
        group_text_ = text.substr(0, Command_Group_Length);
        return;
    }

    // The instruction file is the second argument; written as "name -fil",
    // the name is the first.
    std::string rest = text;
    const std::string first = cut_word(rest);
    const std::string second = cut_word(rest);
    file_name_ = trimmed(core::Lower_Case(second) == "-fil" ? first : second);
    source_ = Source::File_Failed;
    if (file_name_.empty()) {
        console_.error(" Need the name of the file for Instructions!!");
        return;
    }
    // A directory of that name exists but cannot be read as instructions: it
    // gets the open failure, not "not found".
    std::error_code ec;
    if (!core::file_exists(file_name_) && !std::filesystem::is_directory(file_name_, ec)) {
        console_.error(" File with instructions to run the program not found!");
        console_.error(" Instruction file: " + file_name_);
        return;
    }
    // Only a plain file: a device or a pipe could hold the reading forever.
    if (std::filesystem::is_regular_file(file_name_, ec)) file_.open(file_name_);
    if (!file_.is_open()) {
        console_.error(" Problems when try to open the file with instructions to run the program!");
        console_.error(" Instruction file: " + file_name_);
        return;
    }
    source_ = Source::Instruction_File;
}

Command_Groups::Next Command_Groups::next(std::string& group) {
    group.clear();
    switch (source_) {
    case Source::Help:
        return Next::End;
    case Source::File_Failed:
        return Next::Failed;
    case Source::Command_Line:
        if (finished_) return Next::End;
        finished_ = true;
        group = group_text_;
        ++groups_given_;
        return Next::Group;
    case Source::Instruction_File:
        return next_from_file(group);
    }
    return Next::End;
}

Command_Groups::Next Command_Groups::next_from_file(std::string& group) {
    if (finished_) return final_;
    std::string gathered;
    std::string line;
    while (std::getline(file_, line)) {
        ++lines_read_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > Command_Group_Length) line.resize(Command_Group_Length);
        line = core::adjustl(line);
        if (!line.empty() && (line[0] == '!' || line[0] == '#')) {
            finished_ = true;
            return Next::End;
        }
        if (const std::size_t amp = line.find('&'); amp != std::string::npos) {
            append(gathered, std::string_view(line).substr(0, amp));
            continue;
        }
        append(gathered, line);
        ++processed_;
        if (core::is_blank(gathered)) {
            finished_ = true;
            return Next::End;
        }
        group = gathered;
        ++groups_given_;
        return Next::Group;
    }
    // End of the file: a group still being gathered is dropped.
    finished_ = true;
    file_.close();
    if (groups_given_ == 0) {
        console_.error(" Problems reading the instructions to run the program!");
        console_.error(" Instruction file: " + file_name_ + ", end of file after line " + std::to_string(lines_read_));
        final_ = Next::Failed;
        return final_;
    }
    return Next::End;
}

std::vector<std::string> Command_Groups::End_Lines() const {
    return {" => Number of processed lines: " + core::fmt_int(processed_, 2),
            " => No more lines in " + file_name_ + " to process"};
}

}  // namespace kestrel::rawpull
