// SPDX-License-Identifier: GPL-3.0-or-later
// The command groups of one rawpull run: the command line itself, or the
// groups of an instruction file named with "-fil" (continuation lines end in
// "&"; a line beginning with "!" or "#", or a blank line, ends the
// instructions). The run takes one group at a time, so that the kept options
// of one group carry over to the next; the finishing prompt is the caller's.
#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "rawpull_options.hpp"

namespace kestrel::rawpull {

// The program's arguments (argv[1..]) as one text, blank-separated. An
// argument holding a blank (a directory with a blank, passed in quotes to the
// shell) is put back in double quotes unless it starts an option or already
// holds a quote, so that the parser sees it as one word.
std::string Command_Line_Text(int argc, const char* const* argv);

class Command_Groups {
public:
    enum class Source {
        Help,              // no arguments: the help and the finishing prompt
        Command_Line,      // the command line is the one command group
        Instruction_File,  // the groups come from the instruction file
        File_Failed        // "-fil" given, but the file cannot be used (message shown)
    };
    enum class Next {
        Group,   // group holds the next command group
        End,     // no more groups: a normal end (End_Lines with an instruction file)
        Failed   // the instructions could not be read (message shown): a failed end
    };

    // command_line: the text after the program's name, as typed. The
    // instruction-file messages are shown here.
    explicit Command_Groups(std::string_view command_line, Rawpull_Console console = {});

    Source source() const { return source_; }
    // The next command group (at most 1024 characters).
    Next next(std::string& group);

    // The command line as given (for the log).
    const std::string& command_line() const { return command_line_; }
    const std::string& file_name() const { return file_name_; }
    // Lines read from the instruction file other than continuation and
    // comment lines: the completed groups, plus one for a closing blank line.
    int processed_lines() const { return processed_; }
    // The two closing lines of an instruction-file run.
    std::vector<std::string> End_Lines() const;

private:
    Next next_from_file(std::string& group);

    Rawpull_Console console_;
    Source source_ = Source::Help;
    std::string command_line_;
    std::string group_text_;
    std::string file_name_;
    std::ifstream file_;
    bool finished_ = false;
    Next final_ = Next::End;  // what every call gives once the file is done
    int groups_given_ = 0;
    int processed_ = 0;
    int lines_read_ = 0;
};

}  // namespace kestrel::rawpull
