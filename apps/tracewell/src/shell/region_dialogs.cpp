// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/region_dialogs.hpp"

#include <algorithm>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/sys.hpp"
#include "plot/main_surface.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_redraw.hpp"
#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

using gui::Cell_Kind;
using gui::Field_Kind;

namespace {

// Cuts the right end only; leading blanks of a name stay.
std::string trimmed(const std::string& s) { return std::string(core::trim_right(s)); }

// Asks in an OK/Cancel box with the question icon; true on OK.
bool confirm(const std::string& text) {
    gui::WMessageBox(gui::Box_Buttons::Ok_Cancel, gui::Box_Icon::Question, 1, text, "Confirmation....");
    // Any answer but button 1 counts as a refusal, so closing the box deletes nothing.
    return gui::Last_Box_Button() == 1;
}

}  // namespace

// Numbers up to 99 take two columns and those from 100 on three; the limits take twelve with four
// decimals. Region 3 from 10.5 to 12 starts with "( 3)" and shows 10.5000 and 12.0000.
std::string Region_Tree_Text(int region, float low, float high) {
    return "(" + core::fmt_int(region, region >= 100 ? 3 : 2) + ")" + core::fmt_fixed(low, 12, 4) + " /" +
           core::fmt_fixed(high, 12, 4);
}

gui::Dialog_Resource Admin_Regions_Resource() {
    return {Admin_Regions_Dialog_Id,
            "Admin. Excluded Regions",
            {{Region_Tree_Field, Field_Kind::Tree},
             {1, Field_Kind::Push_Button, "Return"},
             {Region_Delete_Button, Field_Kind::Push_Button, "Delete"},
             {Region_Delete_All_Button, Field_Kind::Push_Button, "Delete all"},
             {Region_Insert_Button, Field_Kind::Push_Button, "Insert"}}};
}

gui::Dialog_Resource Add_Region_Resource() {
    // The grid's columns are addressed by position, counted from 1: Add_Excluded_Region_Dialog
    // writes the name to 1, the type to 2 and reads the tick from 3. Reordering them here means
    // changing those calls.
    return {Add_Region_Dialog_Id,
            "Add exclude region",
            {{Add_Region_From_Field, Field_Kind::Real, "New excluded region:  from"},
             {Add_Region_To_Field, Field_Kind::Real, "to"},
             {12290, Field_Kind::Group_Box, "Profiles"},
             {Add_Region_Grid, Field_Kind::Grid, "", 0, 0,
              {{"Filename", Cell_Kind::Text, 100, true},
               {"Type", Cell_Kind::Text, 30, true},
               {"Sel", Cell_Kind::Check_Box, 16, false}}},
             {1, Field_Kind::Push_Button, "OK"},
             {2, Field_Kind::Push_Button, "Cancel"},
             {Select_All_Button, Field_Kind::Push_Button, "Selec all"},
             {Deselect_All_Button, Field_Kind::Push_Button, "Deselect all"}}};
}

bool Append_Excluded_Region(int profile, float low, float high) {
    Prf_Data& r = Store().Record(profile);
    // A full profile is left unchanged and the caller does the reporting. The limits are stored as
    // given: their order is checked by the dialog, not here.
    if (r.N_Excluded >= Max_Excluded_Regions) return false;
    // A negative count is treated as 0, so the first region lands in slot 0 and the count becomes
    // 1.
    r.N_Excluded = std::max(r.N_Excluded, 0) + 1;
    r.Excluded_Low[static_cast<std::size_t>(r.N_Excluded - 1)] = low;
    r.Excluded_High[static_cast<std::size_t>(r.N_Excluded - 1)] = high;
    return true;
}

void Delete_Excluded_Region(int profile, int region) {
    Prf_Data& r = Store().Record(profile);
    const int n = std::clamp(r.N_Excluded, 0, Max_Excluded_Regions);
    if (region < 1 || region > n) return;
    // Regions count from 1 and slots from 0, so slot k holds the region after k. Deleting region 2
    // of 4 copies slot 2 to 1 and slot 3 to 2, and the count becomes 3; the old last slot keeps
    // its values but lies beyond the count.
    for (int k = region; k < n; ++k) {
        r.Excluded_Low[static_cast<std::size_t>(k - 1)] = r.Excluded_Low[static_cast<std::size_t>(k)];
        r.Excluded_High[static_cast<std::size_t>(k - 1)] = r.Excluded_High[static_cast<std::size_t>(k)];
    }
    r.N_Excluded = n - 1;
}

void Clear_Excluded_Regions(int profile) {
    Prf_Data& r = Store().Record(profile);
    // The count alone would hide the regions; the limits are zeroed as well so that no old values
    // stay behind.
    r.N_Excluded = 0;
    r.Excluded_Low.fill(0.0f);
    r.Excluded_High.fill(0.0f);
}

void Fill_Excluded_Regions_Tree() {
    gui::WTreeClear(Region_Tree_Field);
    const Profile_Store& s = Store();
    for (int i = 1; i <= s.Profile_Count; ++i) {
        const Prf_Data& r = Store().Record(i);
        // Region number 0 marks the profile's own line. Each profile after the first is placed
        // next to the one before it, so the profiles have to be inserted in ascending order.
        gui::WTreeInsertItem(Region_Tree_Field, i == 1 ? 0 : Region_Tree_Id(i - 1, 0), gui::Tree_Relation::Sibling,
                             Region_Tree_Id(i, 0), trimmed(r.File_Name));
        const int n = std::min(r.N_Excluded, Max_Excluded_Regions);
        if (n < 1) {
            // This line has the id of a region 1 that does not exist. The delete branch of the
            // dialog tells it apart by the profile's count, not by the id.
            gui::WTreeInsertItem(Region_Tree_Field, Region_Tree_Id(i, 0), gui::Tree_Relation::Child,
                                 Region_Tree_Id(i, 1), "No excluded regions");
            continue;
        }
        for (int k = 1; k <= n; ++k)
            gui::WTreeInsertItem(Region_Tree_Field, Region_Tree_Id(i, 0), gui::Tree_Relation::Child,
                                 Region_Tree_Id(i, k),
                                 Region_Tree_Text(k, r.Excluded_Low[static_cast<std::size_t>(k - 1)],
                                                  r.Excluded_High[static_cast<std::size_t>(k - 1)]));
    }
}

void Admin_Excluded_Regions_Dialog() {
    gui::Register_Dialog(Admin_Regions_Resource());
    gui::WDialogLoad(Admin_Regions_Dialog_Id);
    Fill_Excluded_Regions_Tree();
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    // Run after each change. The dialog is selected first because the insert dialog selects and
    // unloads itself, and the tree call names a field but no dialog.
    const auto changed = [] {
        gui::WDialogSelect(Admin_Regions_Dialog_Id);
        Fill_Excluded_Regions_Tree();
        Plot_Profiles();
    };
    for (;;) {
        const gui::Message m = gui::Get_Message();
        gui::WDialogSelect(Admin_Regions_Dialog_Id);
        if (Main_Window_Expose(m)) {
            Refresh_Plot_Overlays();
            continue;
        }
        if (m.window != Admin_Regions_Dialog_Id) continue;
        // Closing the window is mapped to 2 and handled like "Return"; messages other than a
        // button press become 0 and match no branch.
        const int button = m.kind == gui::Message_Kind::Close_Request ? 2
                           : m.kind == gui::Message_Kind::Push_Button ? m.value1
                                                                      : 0;
        if (button == 1 || button == 2) break;
        Profile_Store& s = Store();
        if (button == Region_Delete_Button) {
            const int id = gui::WTreeGetSelected(Region_Tree_Field);
            // The id of the selected line gives both numbers back: k is 0 for a profile line and
            // the region's number for a line below it.
            const int i = Region_Tree_Profile(id), k = Region_Tree_Region(id);
            if (i < 1 || i > s.Profile_Count) continue;
            const Prf_Data& r = s.Record(i);
            // Stops the "No excluded regions" line, whose k is 1 while the count is 0, before a
            // question is asked.
            if (r.N_Excluded < 1 || k > r.N_Excluded) continue;
            const std::string name = trimmed(r.File_Name);
            // A region line deletes that region; a profile line clears the whole profile, with a
            // question that says so.
            if (k > 0) {
                if (!confirm("Do you want to delete the excluded region\rNo " + core::fmt_int(k, 3) +
                             " of profile: " + name + " ?"))
                    continue;
                Delete_Excluded_Region(i, k);
            } else {
                if (!confirm("Do you want to delete ALL excluded regions\rof profile: " + name + " ?")) continue;
                Clear_Excluded_Regions(i);
            }
            changed();
        } else if (button == Region_Delete_All_Button) {
            if (!confirm("Do you want to delete ALL excluded regions\rof ALL profiles?")) continue;
            for (int i = 1; i <= s.Profile_Count; ++i) Clear_Excluded_Regions(i);
            changed();
        } else if (button == Region_Insert_Button) {
            int status = -1;
            std::string message;
            // Runs its own message loop, so this one stands still until it returns. Both limits
            // start at 0 here.
            Add_Excluded_Region_Dialog(0.0f, 0.0f, status, message);
            if (status == 0) changed();
            else if (message != "Cancelled") formats::Error_Message(message);
        }
    }
    gui::WDialogSelect(Admin_Regions_Dialog_Id);
    gui::WDialogUnload();
}

void Add_Excluded_Region_Dialog(float x1, float x2, int& status, std::string& message) {
    // The two ends may come in either order: 30 and 20 fill the fields as 20 to 30.
    const float from = std::min(x1, x2), to = std::max(x1, x2);
    const Profile_Store& s = Store();
    const int n = s.Profile_Count;
    gui::Register_Dialog(Add_Region_Resource());
    gui::WDialogLoad(Add_Region_Dialog_Id);
    gui::WDialogPutReal(Add_Region_From_Field, from, "(F10.2)");
    gui::WDialogPutReal(Add_Region_To_Field, to, "(F10.2)");
    // One row per loaded profile, however many are loaded.
    gui::WGridRows(Add_Region_Grid, n);
    for (int i = 1; i <= n; ++i) {
        gui::WGridPutCellString(Add_Region_Grid, 1, i, trimmed(Store().Record(i).File_Name));
        gui::WGridPutCellString(Add_Region_Grid, 2, i, trimmed(Store().Record(i).Kind));
        gui::WGridPutCellCheckBox(Add_Region_Grid, 3, i, false);
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    // Preset for Cancel, so that path just leaves the loop; the others replace message, and
    // success alone sets status to 0.
    status = -1;
    message = "Cancelled";
    for (;;) {
        const gui::Message m = gui::Get_Message();
        gui::WDialogSelect(Add_Region_Dialog_Id);
        if (Main_Window_Expose(m)) {
            // The quick view and the plot stay visible under the dialog, the
            // plot without the overlay marks.
            Put_Quick_View_Bitmap();
            Put_Plot_Bitmap();
            continue;
        }
        if (m.window != Add_Region_Dialog_Id) continue;
        const int button = m.kind == gui::Message_Kind::Close_Request ? 2
                           : m.kind == gui::Message_Kind::Push_Button ? m.value1
                                                                      : 0;
        // One loop serves both buttons, the comparison giving the tick: true for select, false for
        // deselect.
        if (button == Select_All_Button || button == Deselect_All_Button) {
            for (int i = 1; i <= n; ++i) gui::WGridPutCellCheckBox(Add_Region_Grid, 3, i, button == Select_All_Button);
            continue;
        }
        if (button == 2) break;
        if (button != 1) continue;
        const float low = static_cast<float>(gui::WDialogGetReal(Add_Region_From_Field));
        const float high = static_cast<float>(gui::WDialogGetReal(Add_Region_To_Field));
        // Equal limits are refused, and the negated form also catches a NaN, for which any
        // comparison is false. A refusal closes the dialog and leaves the message to the caller.
        if (!(low < high)) {
            message = "ERROR: minimal X value >= maximal X value";
            break;
        }
        std::vector<int> ticked;
        for (int i = 1; i <= n; ++i)
            if (gui::WGridGetCellCheckBox(Add_Region_Grid, 3, i)) ticked.push_back(i);
        if (ticked.empty()) {
            message = "ERROR: No profile selected to add excluded region";
            break;
        }
        // A full profile gets its own box and the rest of the ticked ones still receive the
        // region; status is 0 afterwards in both cases.
        for (int i : ticked)
            if (!Append_Excluded_Region(i, low, high))
                formats::Error_Message("Profile No " + core::fmt_int(i, 5) + " has too many Excluded Regions");
        status = 0;
        message.clear();
        break;
    }
    // Unloading names no dialog, so this one has to be selected just before it.
    gui::WDialogSelect(Add_Region_Dialog_Id);
    gui::WDialogUnload();
}

}  // namespace kestrel::tracewell
