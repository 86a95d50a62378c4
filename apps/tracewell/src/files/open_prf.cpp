// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/open_prf.hpp"

#include <string>

#include "files/prf_reader.hpp"
#include "files/recent.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/sys.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_state.hpp"
#include "profile_ops/records.hpp"
#include "shell/axis_legends.hpp"
#include "shell/xspace.hpp"

namespace kestrel::tracewell {

void Open_Prf_File(std::string_view file_name) {
    // The name is taken whole: a path of any length names the file chosen.
    std::string name(core::trim(file_name));
    // The file selector ends its single name with a NUL and a blank.
    const std::size_t n_trim = core::len_trim(name);
    const std::size_t nul = name.find('\0');
    if (nul != std::string::npos && n_trim >= 2 && nul + 1 == n_trim - 1)
        name.resize(name.size() - 2);
    if (name.find('\0') != std::string::npos) {
        formats::Error_Message("Trying to select more than one file!");
        return;
    }

    Profile_Store& store = Store();
    if (store.Profile_Count + 1 > Max_Profiles) {
        formats::Error_Message("The maximum number of profiles has been attained!");
        return;
    }
    store.Profile_Count += 1;
    const int n = store.Profile_Count;
    bool error = true;
    std::string message;
    Read_Prf_File(name, store.Pattern(n), store.Record(n), error, message);
    // A file it names that could not be read is said once the profile is in.
    std::string note;
    if (!error) note.swap(message);
    // A profile of another variable joins the window converted into its
    // x-space, or is refused with the reason.
    if (!error) Convert_Xspace_Profiles(store.Pattern(n), store.Record(n), error, message);
    if (error) {
        formats::Error_Message(message);
        store.Profile_Count -= 1;
        return;
    }

    const auto& pattern = store.Pattern(n);
    // The pattern's own X legend replaces the table's when it has one. A
    // profile converted into the window's d, Q or s keeps the window's
    // x-space and legends: its own word would name the file's variable.
    if (core::trim_right(pattern.scat_var) == core::trim_right(Plot().XSpace)) {
        if (core::is_blank(pattern.x_axis_label))
            Set_Axis_Legends(pattern.scat_var, "PRF");
        else
            Set_Axis_Legends(pattern.scat_var, "PRF", pattern.x_axis_label);
    }

    if (store.Prf_Loaded) {
        // The redraw keeps the index with the flag: a loaded profile-file
        // profile that no slot below the new one holds is a program fault.
        const int k = store.Prf_Profile_Index;
        if (k < 1 || k >= n) Program_Fault("Fault /pwk_io_files/Open_Prf_File/37");
        const std::string text = "The main window contain a PRF profile:\r\r" +
                                 std::string(core::trim_right(store.Record(k).File_Name)) +
                                 "\r\rDo you want overwrite this profile?";
        gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Question, 2, text, "Warning");
        if (gui::Last_Box_Button() == 1) {
            Copy_Pattern(store.Pattern(n), store.Pattern(k));
            Copy_Prf_Data(store.Record(n), store.Record(k));
        }
        store.Profile_Count -= 1;
    }

    Add_Recent_File(name);
    Update_Recent_Files();
    store.Prf_Loaded = true;
    if (!note.empty()) formats::Info_Message(note);
}

}  // namespace kestrel::tracewell
