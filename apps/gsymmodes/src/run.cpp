// SPDX-License-Identifier: GPL-3.0-or-later
// Running symmodes on the job (an argument vector through the GUI layer's
// process launch, in the job's directory, waited for, its outcome examined)
// and the text-editor window that shows a file of the job.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "gsymmodes.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gsymmodes {

namespace {

namespace fs = std::filesystem;

// The job's code as the files are named: the trimmed code, or the input
// path when the code is blank. Kept whole: a code that holds a long folder
// (after Save as) cut to a fixed width would name another file.
std::string job_name() {
    const auto& cx = symmodes_context();
    std::string name(core::trim(cx.code));
    if (name.empty()) name = std::string(core::trim(cx.input_path));
    return name;
}

std::optional<fs::file_time_type> modified(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const auto t = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return t;
}

}  // namespace

bool Run_Irreps_Program(std::string_view program) {
    const std::string job = job_name();
    std::string directory, code;
    Split_Path(job, directory, code);
    // The program runs where the job's files are: the code's own directory
    // when it holds one, else the current one (the input check made it the
    // working directory).
    if (directory.empty()) directory = gui::IOsDirName();
    else if (directory.size() > 1 && directory.back() == symmodes_context().separator) directory.pop_back();
    const std::string name(core::trim(program));
    const std::string result = (fs::path(directory) / (code + ".igr")).string();
    const auto before = modified(result);

    gui::WCursorShape(gui::Cursor_Shape::Wait);
    const int status = gui::IOsCommand({name, code}, gui::Os_Wait | gui::Os_Hide, -1, directory);
    gui::WCursorShape(gui::Cursor_Shape::Arrow);

    if (status == -1 && gui::Os_Error().flag) {
        formats::Error_Message("The program " + name + " could not be started: " + gui::Os_Error().message);
        return false;
    }
    if (status != 0) {
        formats::Error_Message("The program " + name + " ended with status " + std::to_string(status) + ": " + code +
                               ".igr is not shown as its result");
        return false;
    }
    const auto after = modified(result);
    if (!after || (before && *after == *before)) {
        formats::Error_Message("The program " + name + " wrote no new " + code + ".igr in " + directory +
                               ": an older file is not shown as its result");
        return false;
    }
    return true;
}

void Symmodes_Text_Editor(std::string_view extension) {
    const std::string name = job_name() + "." + std::string(extension);
    gui::Edit_File_In_Child("Symmodes Text Editor", name, gui::Edit_Options::Edit_Plain);
    gui::WDialogSelect(Main_Dialog);
}

void Open_Help() {
    const auto& cx = symmodes_context();
    std::string k(core::trim_right(cx.suite_directory));
    if (k.empty()) return;
    const std::string sep(1, cx.separator);
    gui::WHelpFile(cx.os_word == "WIND" ? k + sep + "Help" + sep + "symmodes.chm"
                                        : k + sep + "Html" + sep + "symmodes.html");
}

}  // namespace kestrel::gsymmodes
