// SPDX-License-Identifier: GPL-3.0-or-later
// Hand transcription of the main window's menu, tool bars and tool tips.
// Checked against tests/data/menu_texts.txt, which
// tools/apps/tracewell_menu_texts.py extracts from the quoted texts
// (texts, ids, order and the sub-menus named there). The separators of the
// menu and the short texts of the buttons are this program's own layout.
#include "shell/resources.hpp"

#include <array>
#include <cstddef>

namespace kestrel::tracewell {

namespace {

using K = Menu_Row_Kind;
// The kind column steers build_items, which nests rows by kind and not by depth alone. If a popup
// row were marked C, the deeper rows after it would still pass the depth test and would be
// appended beside it as siblings instead of becoming its sub-menu.
constexpr K P = K::Popup;
constexpr K C = K::Command;
constexpr K S = K::Separator;

// Popup handles: outside the command ids 40002-40225 so that they never meet
// the command table.
constexpr Menu_Row menu_rows[] = {
    {1, P, 39001, "&File"},
    {2, C, 40014, "Open Pattern file (*.dat)"},
    {2, C, 40016, "Open Rietveld/Profile file (*.prf)"},
    {2, C, 40015, "Open Buffer file (*.buf)"},
    {2, C, 40157, "Open Raw Data file (QRM: h9z, m4w)"},
    {2, C, 40212, "Open Numor File (NFX)"},
    {2, C, 40211, "Open NFX Instrument + Numors"},
    {2, C, 40210, "View Header Numor..."},
    {2, S, 0, ""},
    {2, P, 39011, "Save Data as..."},
    {3, C, 40208, "Free Format File (.dat)"},
    {3, C, 40209, "XY / XYS Data File (.xys)"},
    {2, C, 40009, "Save Buffer file..."},
    {2, C, 40044, "Save Graphic into file..."},
    {2, S, 0, ""},
    {2, C, 40030, "Quick View PRF"},
    {2, C, 40169, "Tracewell 2D"},
    {2, C, 40179, "Tracewell Generic Graphs"},
    {2, S, 0, ""},
    {2, C, 40122, "Print..."},
    {2, S, 0, ""},
    {2, C, 40019, "Reset"},
    {2, S, 0, ""},
    {2, C, 40038, "1. <Empty>"},
    {2, C, 40067, "2. <Empty>"},
    {2, C, 40068, "3. <Empty>"},
    {2, C, 40069, "4. <Empty>"},
    {2, C, 40070, "5. <Empty>"},
    {2, S, 0, ""},
    {2, C, 40005, "E&xit"},

    {1, P, 39002, "&Plot"},
    {2, C, 40021, "Focus"},
    {2, C, 40111, "View target at centre"},
    {2, S, 0, ""},
    {2, C, 40027, "Graph 2D"},
    {2, C, 40028, "Graph 3D"},
    {2, C, 40031, "Graph 2D Contour"},
    {2, C, 40125, "Graph 3D Surface"},
    {2, C, 40022, "OpenGL 3D model"},

    {1, P, 39003, "Profiles"},
    {2, C, 40141, "Shift"},
    {2, C, 40149, "Offset/Align"},
    {2, C, 40124, "Scaling X"},
    {2, C, 40115, "Scaling Y"},
    {2, C, 40036, "Focus Profile"},
    {2, C, 40026, "Normalize(Monitor)"},
    {2, S, 0, ""},
    {2, C, 40102, "Copy profile"},
    {2, C, 40023, "Show"},
    {2, C, 40025, "Sorting"},
    {2, C, 40037, "Delete"},

    {1, P, 39004, "&Options"},
    {2, C, 40110, "Select excluded regions"},
    {2, C, 40151, "Insert excluded regions"},
    {2, C, 40034, "Admin excluded regions"},
    {2, S, 0, ""},
    {2, C, 40158, "Playing"},
    {2, S, 0, ""},
    {2, C, 40033, "Preferences..."},

    {1, P, 39005, "&X space"},
    {2, C, 40042, "2theta"},
    {2, C, 40043, "Time (TOF)"},
    {2, C, 40017, "d-space"},
    {2, C, 40089, "Q-space"},
    {2, C, 40081, "s-space"},
    {2, S, 0, ""},
    {2, C, 40087, "Change wavelength"},
    {2, C, 40088, "Change ddt1/dtt2"},

    {1, P, 39006, "&Calculations"},
    {2, C, 40100, "Summation"},
    {2, C, 40101, "Difference"},
    {2, C, 40162, "Multiply Y / Shift X / Normalize"},
    {2, C, 40123, "Average"},
    {2, C, 40163, "Apply Eff. Corr."},
    {2, P, 39012, "Smoothing"},
    {3, C, 40020, "Revavuz filtering"},
    {3, C, 40090, "Polynomial filtering"},
    {2, S, 0, ""},
    {2, P, 39013, "Profile fitting"},
    {3, C, 40095, "Enable"},
    {3, C, 40099, "Disabled"},
    {3, S, 0, ""},
    {3, C, 40194, "Auto detection"},
    {3, C, 40225, "Edit PIK-file"},
    {3, C, 40224, "Load PIK/NEW file"},
    {3, C, 40146, "Clear all"},
    {3, S, 0, ""},
    {3, C, 40150, "Start/Repeat Refinement"},
    {2, P, 39014, "Peak detection"},
    {3, C, 40096, "Enable"},
    {3, C, 40097, "Disabled"},
    {3, S, 0, ""},
    {3, C, 40092, "Auto detection"},
    {3, C, 40180, "Satellites detection"},
    {3, C, 40147, "Clear all"},
    {3, C, 40093, "Insert peak"},
    {3, C, 40094, "Delete peak"},
    {3, S, 0, ""},
    {3, P, 39015, "Save peaks"},
    {4, C, 40010, "Free Format"},
    {4, C, 40098, "Bisectix Format"},
    {4, C, 40160, "Ito Format"},
    {4, C, 40177, "Propseek Format"},
    {4, C, 40191, "Treor Format"},
    {2, P, 39016, "Background"},
    {3, C, 40138, "Enable"},
    {3, C, 40139, "Disabled"},
    {3, S, 0, ""},
    {3, C, 40159, "Auto detection"},
    {3, C, 40148, "Clear all"},
    {3, C, 40144, "Insert point"},
    {3, C, 40145, "Delete point"},
    {3, S, 0, ""},
    {3, C, 40002, "Save background"},

    {1, P, 39007, "&Tools"},
    {2, C, 40140, "Crystalographic Calc"},
    {2, C, 40154, "HKL Gen"},
    {2, P, 39017, "Spectral Lines"},
    {3, C, 40220, "Enable"},
    {3, C, 40221, "Disabled"},
    {3, S, 0, ""},
    {3, C, 40216, "K-alpha1"},
    {3, C, 40217, "K-alpha2"},
    {3, C, 40218, "K-beta"},
    {3, C, 40219, "L-alpha1 (W)"},
    {3, S, 0, ""},
    {3, C, 40222, "Settings"},

    {1, P, 39008, "&Ext. Applications"},
    {2, C, 40128, "Open Cmd window"},
    {2, C, 40132, "Explorer"},
    {2, C, 40107, "Text editor"},
    {2, S, 0, ""},
    {2, C, 40213, "Prepare a GNI file for Radialsum"},
    {2, C, 40135, "Run Kestrel"},
    {2, C, 40117, "Run Ctlcraft"},
    {2, C, 40129, "Run GLinkmeter"},
    {2, C, 40142, "Run Symmodes"},
    {2, C, 40134, "Run Mapforge"},
    {2, C, 40108, "Run Latticeview"},
    {2, S, 0, ""},
    {2, C, 40188, "Run Bisectix"},
    {2, C, 40192, "Run Ito"},
    {2, C, 40178, "Run Propseek"},
    {2, C, 40193, "Run Treor"},
    {2, C, 40197, "Run Rawpull"},
    {2, C, 40207, "Run Radialsum"},

    {1, P, 39009, "&Help"},
    {2, P, 39018, "User's guides"},
    {3, C, 40082, "Kestrel user's guide (ASCII)"},
    {3, P, 39019, "Kestrel Manual"},
    {4, C, 40085, "PDF file"},
    {4, C, 40084, "HTML format"},
    {3, C, 40086, "Latticeview user's guide"},
    {2, C, 40076, "Tracewell-2006 news?"},
    {2, P, 39020, "Kestrel news?"},
    {3, C, 40121, "KRnews Text Editor"},
    {3, C, 40156, "KRnews HTML"},
    {2, S, 0, ""},
    {2, C, 40130, "Tracewell-2006/Kestrel Web Site"},
    {2, C, 40080, "Download Tracewell-2006"},
    {2, C, 40079, "Download Kestrel Suite"},
    {2, S, 0, ""},
    {2, C, 40018, "About"},
};

// Tool bars, 0 a separator.
constexpr int bar_30101[] = {40014, 40044, 0,     40122, 0,     40104, 40117, 40129, 40134, 40142,
                             40135, 40016, 40108, 40112, 40161, 40155, 0,     40188, 0,     40140,
                             40128, 40132, 40107, 0,     40130, 0,     40019, 0,     40005};
// Has the buttons of bar_30101 in the same order, with three on/off pairs (40095/40099,
// 40096/40097, 40138/40139) and the excluded-region command 40110 inserted after Print. A change
// to the common buttons has to be made in both arrays, since neither is derived from the other.
constexpr int bar_30102[] = {40014, 40044, 0,     40122, 0,     40095, 40099, 0,     40096, 40097,
                             0,     40138, 40139, 0,     40110, 0,     40104, 40117, 40129, 40134,
                             40142, 40135, 40016, 40108, 40112, 40161, 40155, 0,     40188, 0,
                             40140, 40128, 40132, 40107, 0,     40130, 0,     40019, 0,     40005};
// Follows bar_30101 too, but puts the five graph commands and 40110 after Print, and has 40153
// where the other two main bars have 40112, and 40143 where they have 40140.
constexpr int bar_30103[] = {40014, 40044, 0,     40122, 0,     40027, 40031, 40028, 40125, 40022,
                             0,     40110, 0,     40104, 40117, 40129, 40134, 40142, 40135, 40016,
                             40108, 40153, 40161, 40155, 0,     40188, 0,     40143, 40128, 40132,
                             40107, 0,     40130, 0,     40019, 0,     40005};
// The ids from 40133 to 40119, as well as 40136, 40137, 40113 and 40105, have no row in the menu,
// so for them the tool tip table is the only source of a tip.
constexpr int bar_30104[] = {40133, 40106, 40109, 40116, 0,     40118, 40119, 0,
                             40136, 40137, 0,     40113, 40105, 0,     40021};
// Of these, 40126 and 40114 have a row in tool_tips; the other three are in neither that table nor
// the menu, so Button_Tip gives them an empty string and they are told apart by their labels.
constexpr int bar_30105[] = {40127, 0, 40103, 40131, 0, 40126, 0, 40114};

// Row type of both tool_tips and button_labels. The rows need no sorting because find_text scans
// them from the front; if an id were entered twice, the first row would win. The text points to a
// string literal, so it lives as long as the program.
struct Text_Row {
    int id;
    const char* text;
};

// The string table's tool tips.
constexpr Text_Row tool_tips[] = {
    {40021, "Focus option"},
    {40104, "Edit a PCR file"},
    {40105, "Shift all profiles graphically"},
    {40106, "Left"},
    {40109, "Right"},
    {40114, "Close QuickView PRF window"},
    {40116, "Right"},
    {40118, "Go Up"},
    {40119, "Go Down"},
    {40126, "Set PRF file to Main Window"},
    {40133, "All left"},
    {40136, "Contract graph"},
    {40137, "Expand graph"},
    {40143, "Run Crystallographic Calculator"},
    {40153, "View CIF file"},
    {40155, "View result of sequential refinements"},
    {40161, "Run Kestrel sequential refinement"},
};

// Short texts shown on the buttons in place of their pictures.
constexpr Text_Row button_labels[] = {
    {40005, "Exit"},     {40014, "Open"},      {40016, "PRF"},      {40019, "Reset"},
    {40021, "Focus"},    {40022, "OpenGL"},    {40027, "2D"},       {40028, "3D"},
    {40031, "Contour"},  {40044, "Save"},      {40095, "Fit"},      {40099, "Fit off"},
    {40096, "Peaks"},    {40097, "Peaks off"}, {40104, "Edit"},     {40105, "Drag"},
    {40106, "<"},        {40107, "Editor"},    {40108, "Lattice"},  {40109, ">"},
    {40110, "Excl"},     {40112, "Calc"},      {40113, "Arrow"},    {40116, ">|"},
    {40117, "Ctlcraft"}, {40118, "Up"},        {40119, "Down"},     {40122, "Print"},
    {40125, "Surface"},  {40128, "Cmd"},       {40129, "Links"},    {40130, "Web"},
    {40132, "Explorer"}, {40133, "|<"},        {40134, "Mapforge"}, {40135, "Kestrel"},
    {40136, "<->"},      {40137, ">-<"},       {40138, "Bgr"},      {40139, "Bgr off"},
    {40140, "Cryst"},    {40142, "Symmodes"},  {40143, "Cryst"},    {40153, "CIF"},
    {40155, "Seq view"}, {40161, "Seq run"},   {40188, "Bisectix"}, {40127, "Folder"},
    {40103, "PRF-"},     {40131, "PRF+"},      {40126, "To main"},  {40114, "Close"},
};

// Linear search, null when no row has the id. Callers depend on null meaning "absent": Button_Tip
// then goes on to the menu, and Tool_Bar_Resource falls back to an empty label.
const char* find_text(std::span<const Text_Row> rows, int id) {
    for (const Text_Row& r : rows)
        if (r.id == id) return r.text;
    // Null has to be caught by the caller before the result becomes a std::string, which must not
    // be built from a null pointer.
    return nullptr;
}

// The entries of the menu rows from `next` on at `depth`, up to the first
// row of a smaller depth.
std::vector<gui::Menu_Item> build_items(std::size_t& next, int depth) {
    // The position `next` is shared by all levels of the recursion through the reference, so rows
    // used up by a sub-menu are not seen again by its parent. Example: the depth 2 call for
    // "&File" meets "Save Data as..." and calls itself with depth 3; that call takes 40208 and
    // 40209, stops at "Save Buffer file..." (depth 2) without consuming it, and the depth 2 loop
    // carries on with exactly that row.
    std::vector<gui::Menu_Item> items;
    // The bound is tested before the row is read, because the last popup, "&Help", is ended by the
    // end of the table and not by a shallower row. The comparison is >=, so a row that is deeper
    // than expected without a popup before it joins the current list and does not end it.
    while (next < std::size(menu_rows) && menu_rows[next].depth >= depth) {
        // The position moves on before the kind is looked at, so that the recursive call for a
        // popup begins at the popup's first entry. Without this the call would not get past the
        // popup's own row. The reference r stays valid throughout, since the table is static.
        const Menu_Row& r = menu_rows[next++];
        if (r.kind == K::Separator) {
            // The id 0 and the empty text of a separator row are placeholders and are not passed
            // on.
            items.push_back(gui::Menu_Item::Separator());
        } else if (r.kind == K::Popup) {
            // The id and text come from r and not from menu_rows[next], which the nested call
            // moves past the whole sub-menu. A popup with no deeper rows after it would get an
            // empty list of entries.
            items.push_back(gui::Menu_Item{r.id, r.text, build_items(next, depth + 1), false});
        } else {
            items.push_back(gui::Menu_Item{r.id, r.text, {}, false});
        }
    }
    return items;
}

}  // namespace

// The span takes its length from the array, so added rows are seen without a count to update, and
// it stays valid for the whole run because the table has static storage.
std::span<const Menu_Row> Main_Menu_Rows() {
    return menu_rows;
}

// The bars differ in length, which the span carries along. It is a view of a static array: nothing
// is copied, and the caller has nothing to free.
std::span<const int> Tool_Bar_Buttons(int bar) {
    switch (bar) {
        case Tool_Bar_None_Mode:
            return bar_30101;
        case Tool_Bar_Single_Mode:
            return bar_30102;
        case Tool_Bar_Multi_Mode:
            return bar_30103;
        case Tool_Bar_View_Moves:
            return bar_30104;
        case Tool_Bar_Quick_View:
            return bar_30105;
        // An unknown id is not reported. Tool_Bar_Resource would turn it into a bar with that id
        // and no buttons, so a new bar needs its case here before it is registered.
        default:
            return {};
    }
}

// Looks at the string table alone. 40014, for instance, gives nullptr here although the menu has a
// text for it; Button_Tip is the function that adds the menu text.
const char* Tool_Tip(int id) {
    return find_text(tool_tips, id);
}

// Three outcomes, by example: 40021 gives "Focus option" from the string table, although the menu
// says "Focus"; 40005 has no tool tip and gives "Exit" from the menu's "E&xit"; 40112 is in
// neither table and gives an empty string.
std::string Button_Tip(int id) {
    // The pointer is tested first and converted to a std::string only when it is not null.
    if (const char* tip = Tool_Tip(id)) return tip;
    for (const Menu_Row& r : menu_rows) {
        // Popup rows are passed over even if the id matches, so the title of a sub-menu cannot
        // serve as the tip of a button.
        if (r.kind != K::Command || r.id != id) continue;
        std::string text;
        // Copies the text character by character and drops every ampersand, wherever it stands.
        // Among the command rows this changes "E&xit" alone; the other access keys are in popup
        // titles.
        for (const char* c = r.text; *c; ++c)
            if (*c != '&') text += *c;
        return text;
    }
    return {};
}

// Starting at row 0 with depth 1 takes in the whole table, since no row has a smaller depth to end
// the outer loop. The nine popups of depth 1 become the entries of the menu bar.
gui::Menu_Resource Main_Menu_Resource() {
    std::size_t next = 0;
    return gui::Menu_Resource{Main_Menu_Id, build_items(next, 1)};
}

// Joins three tables by command id: the order comes from the bar's array, the label from
// button_labels and the tip from Button_Tip. A command added to a bar therefore also needs a label
// row, and a tool tip row if the menu does not name it.
gui::Tool_Bar_Resource Tool_Bar_Resource(int bar) {
    gui::Tool_Bar_Resource resource{bar, {}};
    for (int id : Tool_Bar_Buttons(bar)) {
        // The 0 must be handled before the lookups; otherwise it would become a button with
        // command id 0 and an empty label.
        if (id == 0) {
            resource.buttons.push_back(gui::Tool_Bar_Button::Separator());
            continue;
        }
        const char* label = find_text(button_labels, id);
        // A missing label becomes an empty string here, as find_text may return null.
        resource.buttons.push_back(
            gui::Tool_Bar_Button{id, label ? label : "", Button_Tip(id), false});
    }
    return resource;
}

gui::Dialog_Resource Clipboard_Dialog_Resource() {
    using gui::Field_Kind;
    // The field ids are the header's constants, so code that fills the text field or reacts to the
    // two buttons can use the same names.
    return gui::Dialog_Resource{Clipboard_Dialog_Id,
                                "Tracewell ClipBoard",
                                {{Clipboard_Text_Field, Field_Kind::String, ""},
                                 {Clipboard_Clear_Button, Field_Kind::Push_Button, "Clear"},
                                 {Clipboard_Close_Button, Field_Kind::Push_Button, "Close"}}};
}

// Hands the menu, the clipboard dialog and the five tool bars to the GUI layer, building each from
// its table at the time of the call.
void Register_Main_Window_Resources() {
    gui::Register_Menu(Main_Menu_Resource());
    gui::Register_Dialog(Clipboard_Dialog_Resource());
    // The bars are listed by hand. A further bar must be added both here and in Tool_Bar_Buttons:
    // with an entry here alone it would be registered without buttons.
    for (int bar : {Tool_Bar_None_Mode, Tool_Bar_Single_Mode, Tool_Bar_Multi_Mode,
                    Tool_Bar_View_Moves, Tool_Bar_Quick_View})
        gui::Register_Tool_Bar(Tool_Bar_Resource(bar));
}

}  // namespace kestrel::tracewell
