// SPDX-License-Identifier: GPL-3.0-or-later
// The input dialog's own loop: loads dialog 116 with its pages, fills them
// (start state for New, current values otherwise), serves the pages'
// buttons and field changes, and on OK takes the title and every page in
// tab order, staying open on the first page that refuses its values.
#include <array>
#include <string>

#include "input_dialog.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "map_data.hpp"
#include "map_input.hpp"
#include "state.hpp"

namespace kestrel::mapforge {

namespace {

namespace id = input_dialog;

using Page_Routine = void (*)(std::string_view, int);

// In tab order (input_dialog::Page_Order).
constexpr Page_Routine Page_Routines[8] = {Page_Data_Files,   Page_Cell_Parameters, Page_Space_Group,
                                           Page_Revavuz_Calculations, Page_Atoms_List,      Page_Reflections,
                                           Page_Search_Peaks, Page_Output_Information};

Page_Routine routine_of(int page) {
    for (int k = 0; k < 8; ++k)
        if (id::Page_Order[k] == page) return Page_Routines[k];
    return nullptr;
}

// What the dialog may change, kept at its start so that Cancel leaves every
// record as it was, also after an OK that a later page refused (the pages
// read before the refusing one have written their records by then).
struct Saved_Records {
    Map_Input input;
    std::string title;
    core::Vec3<float> lengths, angles;
    crystal::Atom_List atoms;
    std::array<int, 3> grid;
    std::string job_code, work_directory, output_file;
    bool error_flag, input_modified;

    Saved_Records() {
        const auto& md = The_Map_Data();
        const auto& st = The_Mapforge_State();
        input = The_Map_Input();
        title = md.Title;
        lengths = md.Cell.Lengths;
        angles = md.Cell.Angles;
        atoms = md.Atoms;
        grid = md.Grid_Size;
        job_code = st.Job_Code;
        work_directory = st.Work_Directory;
        output_file = st.Output_File;
        error_flag = st.Error_Flag;
        input_modified = st.Input_Modified;
    }
    void restore() const {
        auto& md = The_Map_Data();
        auto& st = The_Mapforge_State();
        The_Map_Input() = input;
        md.Title = title;
        md.Cell.Lengths = lengths;
        md.Cell.Angles = angles;
        md.Atoms = atoms;
        md.Grid_Size = grid;
        st.Job_Code = job_code;
        st.Work_Directory = work_directory;
        st.Output_File = output_file;
        st.Error_Flag = error_flag;
        st.Input_Modified = input_modified;
    }
};

// Every page in tab order; true when none refused its values.
bool read_pages() {
    auto& st = The_Mapforge_State();
    st.Error_Flag = false;
    for (Page_Routine page : Page_Routines) {
        page("read", 0);
        if (st.Error_Flag) return false;
    }
    return true;
}

}  // namespace

void Dialog_Map_Input(std::optional<int> page_argument) {
    auto& st = The_Mapforge_State();
    const int page = page_argument.value_or(0);
    st.Cancelled = false;
    const Saved_Records saved;
    if (page_argument) st.Input_Modified = false;

    Register_Input_Dialog_Resources();
    gui::WDialogLoad(id::Dialog);
    Preset_Input_Dialog_Pages();
    for (Page_Routine routine : Page_Routines) routine(page == 0 ? "init" : "write", 0);
    gui::WDialogSelect(id::Dialog);
    if (page > 0) {
        gui::WDialogPutString(id::Title_Field, core::trim_right(The_Map_Data().Title));
        gui::WDialogSetTab(id::Tabs, page);
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);

    bool ok = false;
    for (;;) {
        // The user's entries name the dialog's fields and its pages' through
        // the dialog itself, whatever page a routine selected last.
        gui::WDialogSelect(id::Dialog);
        const gui::Message m = gui::Get_Message();
        // Other windows' messages (the main window's commands among them)
        // are taken and dropped: nothing else runs while the dialog is open.
        if (m.window != id::Dialog) continue;
        if (m.kind == gui::Message_Kind::Close_Request) break;  // as Cancel
        gui::WDialogSelect(id::Dialog);
        const int shown = gui::WDialogGetTab(id::Tabs);
        if (m.kind == gui::Message_Kind::Push_Button) {
            if (m.value1 == id::Cancel) break;
            if (m.value1 == id::Ok) {
                The_Map_Data().Title = core::fixed(gui::WDialogGetString(id::Title_Field), 80);
                if (read_pages()) {
                    ok = true;
                    break;
                }
                st.Error_Flag = false;
                continue;
            }
            if (m.value1 == id::Change_Button && shown == id::Data_Files) Page_Data_Files("button");
            if (m.value1 == id::Browse_Button && shown == id::Atoms_List) Page_Atoms_List("button");
            if (m.value1 == id::Browse_Button && shown == id::Reflections) Page_Reflections("button");
            continue;
        }
        if (m.kind == gui::Message_Kind::Field_Changed) {
            if (const Page_Routine routine = routine_of(shown)) routine("modify", m.value1);
        }
    }

    if (ok) {
        if (page != 0) st.Input_Modified = true;
    } else {
        // Cancel: every record as the dialog found it, the unsaved-changes
        // flag of earlier edits included (so the question at exit still
        // comes).
        saved.restore();
        st.Cancelled = true;
    }
    Release_Space_Group_Table();
    gui::WDialogSelect(id::Dialog);
    gui::WDialogUnload();
}

}  // namespace kestrel::mapforge
