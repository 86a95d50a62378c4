// SPDX-License-Identifier: GPL-3.0-or-later
// The buffer file: the loaded pattern files listed one per line, loaded again
// in one format, and written from the store's profiles read from pattern
// files ("DATA", and "RIETV" for those that carry a calculated curve).
#include <fstream>
#include <string>

#include "files/loaders.hpp"
#include "files/profile_import.hpp"
#include "files/recent.hpp"
#include "files/startup.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/instrument/pattern_import.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "shell/xspace.hpp"

namespace kestrel::tracewell {

namespace {

constexpr std::string_view Buffer_Filter = "Buffer Data File (*.buf)|*.buf|";

bool header_line(const std::string& line) {
    return (!line.empty() && (line[0] == '!' || line[0] == '#')) || line.rfind("COMMENT", 0) == 0 ||
           line.rfind("TITLE", 0) == 0;
}

std::string from_column(const std::string& line, std::size_t column) {
    return line.size() >= column ? line.substr(column - 1) : std::string();
}

}  // namespace

void Load_Buffer_File(std::string_view buffer_name) {
    Profile_Store& s = Store();
    const char sep = Configuration().Path_Separator;
    std::string name(core::trim(buffer_name));
    if (name.empty()) {
        name = gui::WSelectFile(Buffer_Filter, gui::Select_Open, "Load Buffer Data File");
        if (gui::Last_Selector_Ok() == 0 || core::is_blank(name)) return;
        name = std::string(core::trim(name));
    }
    if (!core::file_exists(name)) {
        // The layer's boxes have no OK/Cancel pair: Yes goes on as OK would.
        gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Exclamation, 1,
                         "File doesn't exist...", "File doesn't exist");
        if (gui::Last_Box_Button() != 1) return;
    }
    Add_Recent_File(name);
    Update_Recent_Files();

    const int code = Ask_Data_Format();
    if (code == 0) return;
    const std::string format =
        core::fixed(Data_Format_Names[static_cast<std::size_t>(code - 1)], 15);

    const std::size_t last_sep = name.rfind(sep);
    const std::string buffer_dir =
        last_sep == std::string::npos ? std::string() : name.substr(0, last_sep);

    std::ifstream in(name, std::ios::binary);
    if (!in) {
        formats::Error_Message("Unable to read buffer file ");
        return;
    }

    // What a failed load gives back: the store as the command found it.
    const int entry_count = s.Profile_Count;
    const bool entry_prf_loaded = s.Prf_Loaded;
    const int entry_prf_index = s.Prf_Profile_Index;
    const bool entry_multi = s.Multi_On_Load;
    const std::string entry_xspace = Plot().XSpace;

    bool in_header = true;
    bool named_any = false;  // a line named a pattern file
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line is taken whole: the writer below names a file by its full
        // path, which may be longer than any fixed line length.
        if (in_header && header_line(line)) {
            if (line.rfind("COMMENT", 0) == 0)
                Preferences().Graph2D_Title_Multi =
                    std::string(core::trim_right(from_column(line, 9)));
            else if (line.rfind("TITLE", 0) == 0)
                Preferences().Graph2D_Title_Multi =
                    std::string(core::trim_right(from_column(line, 7)));
            continue;
        }
        in_header = false;
        if (core::is_blank(line)) break;
        named_any = true;

        if (s.Profile_Count + 1 > Max_Profiles) {
            formats::Error_Message("The maximum number of profiles has been attained!");
            break;
        }
        s.Profile_Count += 1;
        const int n = s.Profile_Count;
        auto& p = s.Pattern(n);
        p = instrument::Diffraction_Pattern{};
        s.Rietveld_Flag[static_cast<std::size_t>(n - 1)] = false;

        const std::string entry(core::trim(line));
        std::string dir, file, path;
        if (const std::size_t k = entry.rfind(sep); k == std::string::npos) {
            // A bare name lives beside the buffer file; the record keeps that
            // directory, so that a buffer written again names the same file.
            file = entry;
            dir = buffer_dir;
            path = buffer_dir + sep + file;
        } else {
            dir = std::string(core::trim(std::string_view(entry).substr(0, k)));
            file = std::string(core::trim(std::string_view(entry).substr(k + 1)));
            path = entry;
        }

        Import_Profile_File(path, p, format);
        if (instrument::Pattern_Error()) {
            formats::Error_Message("ERROR Opening file: " + file + '\r' + Import_Error_Text(path));
            // The profiles of this buffer are given up; those loaded before
            // the command stay, with the flags and x-space they had.
            for (int i = entry_count + 1; i <= s.Profile_Count; ++i) {
                s.Pattern(i) = instrument::Diffraction_Pattern{};
                Clear_Prf_Data(s.Record(i));
            }
            s.Profile_Count = entry_count;
            s.Prf_Loaded = entry_prf_loaded;
            s.Prf_Profile_Index = entry_prf_index;
            s.Multi_On_Load = entry_multi;
            Plot().XSpace = entry_xspace;
            return;
        }
        // A title that begins with the control file's "COMM" keyword is given
        // without it; "COMM" inside a title ("Sample of COMMERCIAL silicon")
        // is the user's text and stays.
        if (const std::string t(core::trim(p.title)); t.rfind("COMM", 0) == 0)
            core::assign_fixed(p.title, core::trim(std::string_view(t).substr(4)));

        // The standard deviations stay: the fits weigh the points by them.
        instrument::Free_Pattern_Arrays(p, "DATAS");
        Prf_Data& r = s.Record(n);
        Allocate_Empty_Reflections(r);
        r.File_Name = file;
        r.Directory = dir;
        r.Kind = "DATA";

        bool err = false;
        std::string message;
        Convert_Xspace_Profiles(p, r, err, message);
        if (err) {
            formats::Error_Message(message);
            s.Profile_Count -= 1;
        }
    }
    if (!named_any) formats::Error_Message("The buffer file " + name + " names no pattern file: nothing was loaded");
    s.Multi_On_Load = entry_count == 0 && s.Profile_Count > 1;
}

void Save_Buffer_File() {
    const std::string name(
        core::trim(gui::WSelectFile(Buffer_Filter, gui::Select_Save, "Save Buffer Data File")));
    if (gui::Last_Selector_Ok() == 0 || name.empty()) return;
    if (core::file_exists(name)) {
        gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Question, 2,
                         "The file exist,\rDo you want overwrite it?", "Over Write BUF file?");
        if (gui::Last_Box_Button() != 1) return;
    }
    Profile_Store& s = Store();
    const char sep = Configuration().Path_Separator;
    std::string bytes;
    for (int i = 1; i <= s.Profile_Count; ++i) {
        const Prf_Data& r = s.Record(i);
        // Every profile read from a pattern file is listed, also one that
        // carries a calculated curve; profiles made here (sums, smoothings)
        // and profile files have no pattern file to name.
        const std::string_view kind = core::trim_right(r.Kind);
        if (kind != "DATA" && kind != "RIETV") continue;
        bytes += std::string(core::trim(r.Directory)) + sep + std::string(core::trim(r.File_Name)) +
                 "\n";
    }
    core::Replacement_File out;
    if (!out.open(name)) {
        formats::Error_Message("Unable to write buffer file!");
        return;
    }
    out.write(bytes);
    if (!out.commit()) formats::Error_Message("Unable to write buffer file!");
}

}  // namespace kestrel::tracewell
