// SPDX-License-Identifier: GPL-3.0-or-later
// The tool bar's dialogs: the dimension file (101), the settings (108) and
// the script start (103), each served by its own loop until a closing button.
#include <cmath>
#include <string>

#include "kestool.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"

namespace kestrel::kestool {

namespace {

// The next push button of the dialog; the user's close of the dialog counts
// as Cancel (2). Every other message is ignored.
int next_button(int dialog) {
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.window != dialog) continue;
        if (m.kind == gui::Message_Kind::Push_Button) return m.value1;
        if (m.kind == gui::Message_Kind::Close_Request) return 2;
    }
}

// Shown at the kit's default position and served by the dialog's own loop.
void display() {
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
}

std::string field_text(int field) { return std::string(core::trim(gui::WDialogGetString(field))); }

std::string cut(std::string_view s, std::size_t n) {
    return std::string(core::trim_right(s.substr(0, std::min(n, s.size()))));
}

}  // namespace

void Dialog_Dimensions() {
    const auto& env = kestool_state().env;
    Dimension_File d = Read_Dimension_File(env.dimension_file);
    // A file whose values do not all read is not shown: OK would write the
    // defaults over the user's values.
    if (!d.problem.empty()) {
        formats::Error_Message(" " + d.problem + "; the dimension file is left as it is");
        return;
    }
    gui::WDialogLoad(101);
    for (int k = 0; k < 4; ++k) gui::WDialogPutInteger(1048 + k, static_cast<long>(d.values[static_cast<std::size_t>(k)]));
    gui::WDialogPutReal(1052, d.shorten);
    display();
    for (;;) {
        const int button = next_button(101);
        if (button == 2) break;
        if (button != 1) continue;
        for (int k = 0; k < 4; ++k) d.values[static_cast<std::size_t>(k)] = gui::WDialogGetInteger(1048 + k);
        d.shorten = gui::WDialogGetReal(1052);
        // A share typed that its F6.3 field cannot hold is asked for again.
        if (!core::fits_field(d.shorten, core::Number_Field::F(6, 3))) {
            formats::Error_Message(" The window share must be a number from -9.999 to 99.999");
            continue;
        }
        // Written beside the file and renamed over it: a failure keeps the old one.
        if (!Write_Text_File(env.dimension_file, Dimension_File_Lines(d)))
            formats::Error_Message(" The dimension file " + env.dimension_file +
                                   " cannot be written; the previous one is kept");
        break;
    }
    gui::WDialogUnload();
}

void Dialog_Toolbar_Settings() {
    auto& st = kestool_state();
    Toolbar_Settings& s = st.settings;
    const bool windows = st.env.system_word == "WIND";
    static constexpr std::array<std::array<int, 2>, 3> tool_fields = {{{1005, 1019}, {1020, 1023}, {1024, 1027}}};
    gui::WDialogLoad(108);
    gui::WDialogPutString(1014, core::trim_right(s.editor));
    gui::WDialogPutString(1015, core::trim_right(s.browser));
    gui::WDialogPutString(1053, core::trim_right(s.vesta_program));
    if (windows)
        gui::WDialogFieldState(1001, gui::Field_State::Disabled);
    else
        gui::WDialogPutString(1001, core::trim_right(s.pdf_viewer));
    gui::WDialogPutString(1003, core::trim_right(s.ps_viewer));
    for (std::size_t k = 0; k < 3; ++k) {
        gui::WDialogPutString(tool_fields[k][0], core::trim_right(s.tools[k].command));
        gui::WDialogPutString(tool_fields[k][1], core::trim_right(s.tools[k].label));
    }
    gui::WDialogPutCheckBox(1032, core::trim_right(s.behaviour) == "onTop");
    gui::WDialogPutCheckBox(1011, s.run_mapsynth);
    gui::WDialogPutCheckBox(1012, s.run_tracewell2006);
    gui::WDialogPutCheckBox(1028, s.run_tracewell);
    gui::WDialogPutCheckBox(1029, s.run_latticeview);
    gui::WDialogPutCheckBox(1031, s.run_vesta);
    gui::WDialogPutCheckBox(1030, s.console_refinement);
    gui::WDialogPutString(1045, core::trim_right(s.prefix));
    display();

    const auto apply = [&] {
        s.editor = field_text(1014);
        s.browser = field_text(1015);
        s.vesta_program = field_text(1053);
        s.pdf_viewer = windows ? std::string() : field_text(1001);
        Hand_Pdf_Viewer_To_Layer();
        s.ps_viewer = field_text(1003);
        s.tool_count = 0;
        s.tools = {};
        for (const auto& f : tool_fields) {
            const std::string command = field_text(f[0]);
            if (command.empty()) continue;
            External_Tool& t = s.tools[static_cast<std::size_t>(s.tool_count++)];
            t.command = cut(command, External_Tool::command_length);
            t.label = cut(field_text(f[1]), External_Tool::label_length);
        }
        Set_External_Program_Menu();
        s.prefix = field_text(1045);
        s.behaviour = gui::WDialogGetCheckBox(1032) ? "onTop" : "Expose";
        s.run_mapsynth = gui::WDialogGetCheckBox(1011);
        s.run_tracewell2006 = gui::WDialogGetCheckBox(1012);
        s.run_tracewell = gui::WDialogGetCheckBox(1028);
        s.run_latticeview = gui::WDialogGetCheckBox(1029);
        s.run_vesta = gui::WDialogGetCheckBox(1031);
        s.console_refinement = gui::WDialogGetCheckBox(1030);
        s.refinement_program = s.console_refinement ? "kesref" : "wkesref";
    };
    // Browse buttons: the setting they choose, its field and the title.
    struct Browse {
        int button;
        int field;
        std::string* setting;
        std::size_t length;
        const char* title;
    };
    const std::array<Browse, 8> browse = {{
        {1040, 1014, &s.editor, 512, "Select editor program"},
        {1041, 1015, &s.browser, 512, "Select browser program"},
        {1042, 1001, &s.pdf_viewer, 512, "Select PDF viewer program"},
        {1043, 1003, &s.ps_viewer, 512, "Select PostScript viewer program"},
        {1054, 1053, &s.vesta_program, 512, "Select VESTA program"},
        {1034, 1005, &s.tools[0].command, External_Tool::command_length, "Select external program #1"},
        {1035, 1020, &s.tools[1].command, External_Tool::command_length, "Select external program #2"},
        {1036, 1024, &s.tools[2].command, External_Tool::command_length, "Select external program #3"},
    }};

    for (;;) {
        const int button = next_button(108);
        if (button == 2) break;
        if (button == 1) {
            apply();
            break;
        }
        if (button == 1033) {
            apply();
            Write_Toolbar_Settings("dialog_box");
            continue;
        }
        for (const Browse& b : browse) {
            if (b.button != button || (button == 1042 && windows)) continue;
            gui::WDialogSelect(108);
            const std::string chosen = gui::WSelectFile(Program_Filter(st.env.system_word), gui::Select_Open, b.title,
                                                        core::trim_right(*b.setting));
            if (gui::Last_Selector_Ok() == 1 && !chosen.empty()) {
                *b.setting = cut(chosen, b.length);
                gui::WDialogPutString(b.field, *b.setting);
                // The manuals open with the viewer chosen from now on.
                if (b.setting == &s.pdf_viewer) Hand_Pdf_Viewer_To_Layer();
            }
        }
    }
    gui::WDialogUnload();
}

void Dialog_Run_Script() {
    gui::WDialogLoad(103);
    display();
    for (;;) {
        const int button = next_button(103);
        if (button == 2) break;
        if (button == 1047) {
            gui::WDialogSelect(103);
            const std::string chosen = gui::WSelectFile(Script_Filter(kestool_state().env.system_word),
                                                        gui::Select_Change_Dir, "Select Script/Program");
            // A chosen path with blanks is quoted, so that the line still
            // splits into it and the arguments typed after it.
            if (gui::Last_Selector_Ok() == 1 && !chosen.empty())
                gui::WDialogPutString(1046, chosen.find(' ') == std::string::npos ? chosen : '"' + chosen + '"');
            continue;
        }
        if (button != 1) continue;
        // The console prefix's words, then the line's: the program or script
        // and its arguments (a double-quoted part is one word).
        const std::vector<std::string> line = gui::Command_Words(field_text(1046));
        std::vector<std::string> argv = gui::Command_Words(kestool_state().settings.prefix);
        const std::size_t program_word = argv.size();
        if (!line.empty()) {
            argv.insert(argv.end(), line.begin(), line.end());
            Start_Command(argv, Launch_No_Wait, program_word);
        }
        break;
    }
    gui::WDialogUnload();
}

}  // namespace kestrel::kestool
