// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/command_line.hpp"

#include <algorithm>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"

namespace kestrel::tracewell {

namespace {

// Turns the program's start arguments into a file name, a window size and a decision about the
// named file, and composes the texts of the title bar and the preferences box. The file's path
// runs from Command_Line_File_Name through Route_Command_Line_File, which only fills in a
// Start_File_Action, to Run_Start_File_Action, which alone calls the program's routines. Deciding
// and acting stay separate, so a new file kind needs a branch in both.
constexpr char carriage_return = '\r';
constexpr const char* box_title = "Tracewell-2006";
constexpr std::size_t size_argument_length = 30;
constexpr std::size_t extension_length = 6;

// Reads one integer in free format; false when the text holds none.
bool read_size(std::string_view argument, int& value) {
    // Starts at 0 so that a read that reports success without storing a number is still refused by
    // the test for values below 1. The caller's value is written only after both tests pass.
    int read = 0;
    const core::Fmt_Target target = &read;
    if (core::list_read(argument.substr(0, std::min(argument.size(), size_argument_length)),
                        {&target, 1}) != 0)
        return false;
    if (read < 1) return false;
    value = read;
    return true;
}

// Either kind of slash at the front counts, whatever sep is; "C:/data/a.dat" is recognised by the
// colon in second place.
bool is_absolute(std::string_view path, char sep) {
    if (path.empty()) return false;
    if (path[0] == sep || path[0] == '/') return true;
    return path.size() > 1 && path[1] == ':';  // a drive letter
}

}  // namespace

std::string Command_Line_File_Name(std::string_view first_argument) {
    std::string name(first_argument);
    // Quotes are overwritten with blanks, not erased, so that the final trim removes them with any
    // padding: "\"my run.dat\"" becomes "my run.dat". An argument of one quote is blank after this
    // step, n is 0, and the test on n keeps name[n - 1] from being read.
    if (!name.empty() && name.front() == '"') name.front() = ' ';
    const std::size_t n = core::len_trim(name);
    if (n > 0 && name[n - 1] == '"') name[n - 1] = ' ';
    return std::string(core::trim(name));
}

void Read_Window_Size(const std::vector<std::string>& arguments, int& width, int& height) {
    if (arguments.size() < 3) return;
    // The two results are ignored on purpose of independence: {"a.dat", "x", "600"} keeps the
    // width and sets the height to 600.
    read_size(arguments[1], width);
    read_size(arguments[2], height);
}

const std::vector<std::string>& Start_Data_Extensions() {
    static const std::vector<std::string> extensions{"dat",   "xys", "xy",  "uxd",
                                                     "xrdml", "csv", "xye", "udf"};
    // The list is compared with a lower-case extension, so entries must be lower case; its order
    // is also the order shown in the box of a refused file.
    return extensions;
}

Start_File_Action Route_Command_Line_File(std::string_view file, std::string_view start_directory,
                                          char sep) {
    Start_File_Action action;
    const std::string name(core::trim(file));
    if (name.empty()) return action;

    // Filled in for an absolute name too, because Run_Start_File_Action changes to it in either
    // case.
    action.directory = std::string(core::trim_right(start_directory));
    action.path = name;
    if (!is_absolute(name, sep) && !action.directory.empty()) {
        std::string dir = action.directory;
        // Adds a separator only where one is missing: "/data" and "/data/" both give "/data/a.dat"
        // for "a.dat".
        if (dir.back() != sep) dir += sep;
        action.path = dir + name;
    }

    const std::size_t base = name.find_last_of(std::string{sep, '/'});
    const std::size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a directory: in "run.1/sample" the dot is at 3
    // and the separator at 5, so the file has no extension. A name ending in a dot passes this
    // test with an empty extension and ends as Not_Opened.
    if (dot == std::string::npos || (base != std::string::npos && dot < base)) {
        action.kind = Start_File_Kind::No_Extension;
        action.box_title = box_title;
        action.box_text = "ERROR: Unkown Data File format";
        return action;
    }
    // The longest known extension, "xrdml", has five characters, so a longer one cut to six still
    // matches none.
    action.extension = core::Lower_Case(std::string_view(name).substr(dot + 1, extension_length));

    if (action.extension == "prf" || action.extension == "kvt") {
        action.kind = Start_File_Kind::Profile_File;
        return action;
    }
    const auto& data = Start_Data_Extensions();
    if (std::find(data.begin(), data.end(), action.extension) != data.end()) {
        action.kind = Start_File_Kind::Data_Files;
        return action;
    }

    // A file the user named but the plotter cannot read: say so rather than
    // starting on the title screen without a word.
    std::string data_list;
    // Builds ".dat, .xys, .xy" and so on, with the comma before each entry but the first.
    for (std::size_t i = 0; i < data.size(); ++i) data_list += (i ? ", ." : ".") + data[i];
    action.kind = Start_File_Kind::Not_Opened;
    action.box_title = box_title;
    action.box_text = "The file " + name + " was not opened:" + carriage_return +
                      "Tracewell-2006 does not read files with the extension \"." +
                      action.extension + "\"." + carriage_return +
                      "It opens profile files (.prf, .kvt)" + carriage_return + "and data files (" +
                      data_list + ").";
    return action;
}

void Run_Start_File_Action(const Start_File_Action& action, const Start_File_Routines& routines) {
    // Leaves before the directory change, so a start without a file calls no routine at all.
    if (action.kind == Start_File_Kind::None) return;
    if (routines.Change_Directory && !action.directory.empty())
        routines.Change_Directory(action.directory);
    switch (action.kind) {
        case Start_File_Kind::Profile_File:
            if (routines.Open_Prf_File) routines.Open_Prf_File(action.path);
            // The redraw follows whatever the opening did, as that routine returns no result to
            // test.
            if (routines.Plot_ReMake) routines.Plot_ReMake();
            break;
        case Start_File_Kind::Data_Files:
            if (routines.Load_Data_Files) routines.Load_Data_Files(action.path);
            if (routines.Plot_ReMake) routines.Plot_ReMake();
            break;
        case Start_File_Kind::No_Extension:
        case Start_File_Kind::Not_Opened:
            if (routines.Info_Box) routines.Info_Box(action.box_text, action.box_title);
            break;
        case Start_File_Kind::None:
            break;
    }
}

std::string Main_Window_Title(std::string_view program_name, std::string_view version_text) {
    return std::string(core::trim_right(program_name)) + " " +
           std::string(core::trim_right(version_text)) + "-2012";
}

Settings_Box Settings_File_Box(bool file_exists, bool read_failed,
                               std::string_view reader_message) {
    Settings_Box box;
    box.title = "Loading preferences file";
    // Tested first, so read_failed has no effect when the file does not exist.
    if (!file_exists) {
        box.shown = true;
        box.text = std::string("WARNING: No preferences file.") + carriage_return +
                   "Default preferences will be used" + carriage_return +
                   "Go to <Options> menu, click on <Preferences>" + carriage_return +
                   "and then on <Save global preferences>";
    } else if (read_failed) {
        box.shown = true;
        box.text = std::string("ERROR: loading preferences file.") + carriage_return +
                   std::string(core::trim_right(reader_message)) + carriage_return +
                   "Default preferences will be used";
    }
    return box;
}

}  // namespace kestrel::tracewell
