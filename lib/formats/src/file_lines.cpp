// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/file_lines.hpp"

#include "kestrel/core/text_state.hpp"
#include "kestrel/formats/formats_state.hpp"

#include <string>

namespace kestrel::formats {

void Load_File_List(std::string_view file_name, File_Line_List& list) {
    Clear_Format_Error();
    list.Line_Count = 0;
    list.Lines.clear();
    list.Lines.shrink_to_fit();
    while (!file_name.empty() && file_name.back() == ' ') file_name.remove_suffix(1);

    int count = 0;
    core::Count_File_Lines(file_name, count);
    if (count <= 0) {
        Set_Format_Error("The file " + std::string(file_name) + " contains nothing");
        return;
    }
    list.Lines.assign(static_cast<std::size_t>(count), std::string(core::file_line_length, ' '));
    core::Read_File_Lines(file_name, count, list.Lines);
    if (core::Text_Error_Flag()) {
        // The file went away or could not be read after it was counted: it is
        // reported like a missing one rather than handed on half read.
        list.Lines.clear();
        list.Lines.shrink_to_fit();
        Set_Format_Error("The file " + std::string(file_name) + " contains nothing");
        return;
    }
    list.Line_Count = count;
}

}  // namespace kestrel::formats
