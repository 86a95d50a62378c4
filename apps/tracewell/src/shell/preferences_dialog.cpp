// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/preferences_dialog.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "files/settings.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/sys.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_limits.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "shell/quick_view.hpp"

namespace kestrel::tracewell {

// ---- Constant data ----------------------------------------------------------

const std::array<Style_Row_Ids, 12> Style_Grid_Ids = {{
    {1187, 1107, 1108, 1109, 1199, 1110, 1213, 1082, 1114},
    {1191, 1115, 1205, 1209, 1200, 1116, 1214, 1089, 1117},
    {1195, 1118, 1206, 1210, 1201, 1119, 1215, 1094, 1120},
    {1196, 1121, 1122, 1123, 1202, 1124, 1216, 1097, 1125},
    {1197, 1126, 1207, 1211, 1203, 1127, 1217, 1106, 1128},
    {1198, 1129, 1208, 1212, 1204, 1130, 1131, 1132, 1133},
    {1139, 1134, 1135, 1136, 1140, 1137, 1218, 1138, 1141},
    {1143, 1142, 1144, 1145, 1147, 1182, 1148, 1149, 1150},
    {1152, 1151, 1153, 1154, 1156, 1146, 1157, 1158, 1159},
    {1161, 1160, 1162, 1163, 1165, 1155, 1166, 1167, 1168},
    {1170, 1169, 1171, 1172, 1174, 1164, 1175, 1176, 1177},
    {1179, 1178, 1180, 1181, 1183, 1173, 1184, 1185, 1186},
}};

// The five tables lie end to end, so the table for granularity g starts after the sizes of the
// smaller ones: 0, 4, 12, 24 and 40. The sizes 4 + 8 + 12 + 16 + 20 make up the 60 entries.
// Set_Custom_Palette computes these offsets itself, so adding or removing a colour here shifts
// each table behind it.
const std::array<Rgb_Triple, 60> Palette_A = {{
    // granularity 4
    {255, 255, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 0},
    // granularity 8
    {255, 255, 192}, {255, 255, 0}, {192, 255, 0}, {0, 255, 0}, {0, 128, 128}, {0, 0, 255}, {128, 0, 128},
    {255, 0, 0},
    // granularity 12
    {255, 255, 255}, {255, 255, 162}, {255, 255, 0}, {212, 255, 0}, {150, 255, 0}, {0, 255, 0}, {0, 192, 64},
    {0, 128, 128}, {0, 0, 255}, {64, 0, 192}, {128, 0, 128}, {255, 0, 0},
    // granularity 16
    {255, 255, 255}, {255, 255, 162}, {255, 255, 0}, {212, 255, 0}, {150, 255, 0}, {0, 255, 0}, {0, 192, 64},
    {0, 128, 128}, {200, 193, 255}, {0, 169, 255}, {0, 0, 255}, {100, 0, 115}, {170, 0, 153}, {255, 0, 137},
    {100, 0, 115}, {255, 0, 0},
    // granularity 20
    {255, 255, 255}, {255, 255, 162}, {255, 255, 0}, {212, 255, 0}, {150, 255, 0}, {0, 255, 0}, {0, 192, 64},
    {0, 128, 128}, {200, 193, 255}, {0, 169, 255}, {0, 0, 255}, {100, 0, 115}, {170, 0, 153}, {255, 0, 137},
    {100, 0, 115}, {255, 0, 0}, {170, 0, 153}, {255, 0, 137}, {100, 0, 115}, {255, 0, 0},
}};

namespace {

using gui::Field_Kind;
using gui::Field_State;
using Items = std::vector<std::string>;

// The order is part of the stored data: options count from 1 and a row's Line_Type is the option
// minus 2, so "-None-" is -1, "Solid" is 0 and "DotDotDash" is 4. Inserting an entry anywhere but
// at the end would change the meaning of saved styles.
const Items Line_Styles = {"-None-", "Solid", "Dotted", "Dashed", "DotDash", "DotDotDash"};
// A pitch is stored as the option number itself, which here equals the width shown.
const Items Widths = {"1", "2", "3", "4", "5"};
// Marker types are stored as the 1-based option, so "-none-" is 1 and not 0 or -1 as one might
// expect from the line types.
const Items Markers = {"-none-", "circle", "custom1", "custom2", "custom3", "custom4", "custom5", "custom6"};
const Items Text_Positions = {"-none-", "Left", "Centre", "Right"};
// The Y label has its own list because it combines a place along the axis with an orientation. The
// stored position is the option number, so the same number means something else here than in
// Text_Positions.
const Items Label_Y_Positions = {" -none-",   "Top/Vert",  "Top/Rot-",  "Top/Rot+",  "Cent/Vert",
                                 "Cent/Rot-", "Cent/Rot+", "Bott/Vert", "Bott/Rot-", "Bott/Rot+"};
const Items Legend_Positions = {"No leyend", "In left", "In right", "Out right"};
const Items Fonts = {"Courier", "Helvetica/Arial", "Times Roman", "Symbol"};
const Items Text_Styles = {"Normal", "Bold", "Italic", "Underline", "Opaque", "B+I", "B+I+U", "I+U", "B+U"};
const Items Surface_Types = {"Graduated contouring, smooth shading", "Uniform colour", "Graduated colour",
                             "Variable"};
const Items Contour_Types = {"Line base - fine", "Line base - gross", "Fill base - granulated",
                             "Fill base - smooth", "Fill custom - granulated"};
// Option n stands for granularity 4 * n. Put_Pref_Contour2D and contour_field_changed convert by
// that arithmetic and do not parse these texts, so the entries must stay the multiples of 4 in
// rising order.
const Items Granularities = {"4", "8", "12", "16", "20"};

// The lists of the "All" row get a neutral first entry this way, which moves each real entry up by
// one: "Solid" is option 2 in a row's list and option 3 in the "All" list. The handlers in
// profiles_field_changed subtract one more for that reason.
Items with_head(std::string head, const Items& items) {
    Items v{std::move(head)};
    v.insert(v.end(), items.begin(), items.end());
    return v;
}
// n must not exceed the number of items, as there is no check. The callers ask for 5 of the 6 line
// styles and for 6 or 8 of the 8 markers.
Items first(const Items& items, std::size_t n) { return Items(items.begin(), items.begin() + static_cast<long>(n)); }

// ---- Control ids of the pages (besides the style grid) ----------------------

// Environment (118).
constexpr int Env_Directory = 1232, Env_Directory_Search = 1237, Env_Exe = 1563, Env_Exe_Select = 1564,
              Env_Always_Save = 1235, Env_Editor = 1233, Env_Editor_Select = 1238, Env_Internal_Editor = 1236,
              Env_Browser = 1234, Env_Browser_Select = 1239, Env_Pdf = 1387, Env_Pdf_Select = 1388,
              Env_Cif = 1389, Env_Cif_Select = 1390, Env_Ps = 1391, Env_Ps_Select = 1392,
              Env_Compression = 1645, Env_Compression_Select = 1646, Env_Prefix = 1576;

// Graphic 2D (111): one row per text of the graph.
struct Text_Row_Ids {
    // A swatch of 0 means that the text has no colour of its own; graph2d_page then lays out a
    // plain label in place of the swatch and button.
    int swatch, button, position, font, style, size;
};
constexpr Text_Row_Ids G2_Title{1077, 1078, 1080, 1079, 1081, 1088};
constexpr Text_Row_Ids G2_Label_X{1083, 1084, 1085, 1086, 1087, 1296};
constexpr Text_Row_Ids G2_Label_Y{1292, 1090, 1091, 1092, 1093, 1298};
// The legend is the row without swatch and button, so it is absent from G2_Colours too.
constexpr Text_Row_Ids G2_Legend{0, 0, 1302, 1303, 1295, 1297};
constexpr Text_Row_Ids G2_Scale_X{1095, 1096, 1098, 1294, 1099, 1100};
constexpr Text_Row_Ids G2_Scale_Y{1101, 1102, 1103, 1104, 1105, 1304};
constexpr int G2_Back_Swatch = 1057, G2_Fore_Swatch = 1058, G2_Back_Button = 1059, G2_Fore_Button = 1060,
              G2_Title_Single = 1301, G2_Title_Multi = 1283;

// Graphic 3D (112), 3D surface (114), quick view (113).
constexpr int G3_Title = 1284, G3_Swatch = 1073, G3_Button = 1074, G3_Type = 1223;
constexpr int S3_Title = 1287, S3_Type = 1222;
// Swatches and buttons are paired by index, and surface_colours returns the colours in this same
// order: background, lattice, lowest Z, highest Z. A change to one of the three needs the same
// change in the others.
constexpr std::array<int, 4> S3_Swatches = {1061, 1062, 1063, 1064}, S3_Buttons = {1065, 1066, 1067, 1068};
constexpr std::array<int, 2> QV_Swatches = {1069, 1070}, QV_Buttons = {1071, 1072};

// Profile PRF (117).
constexpr int Prf_Number = 1240, Prf_File = 1241, Prf_Refl_Button = 1256, Prf_Refl_Swatch = 1252,
              Prf_Refl_Pitch = 1253, Prf_Live = 1260, Prf_Ycalc_Button = 1255, Prf_Ycalc_Swatch = 1251,
              Prf_Ycalc_Style = 1243, Prf_Ycalc_Pitch = 1242, Prf_Ycalc_Marker = 1244, Prf_Ycalc_Size = 1194,
              Prf_Ydif_Button = 1254, Prf_Ydif_Swatch = 1250, Prf_Ydif_Style = 1249, Prf_Ydif_Pitch = 1248,
              Prf_Ydif_Marker = 1247, Prf_Ydif_Size = 1245, Prf_Show_Excluded = 1394, Prf_Excl_Swatch = 1399,
              Prf_Excl_Button = 1398, Prf_Excl_Match = 1396, Prf_Excl_Sides = 1395, Prf_Hide_Negative = 1397;

// Graph 2D contour (125).
constexpr int C2_Title = 1286, C2_Type = 1281, C2_Granularity = 1442, C2_Levels = 1484, C2_Palette = 1506;
// Index k means the same colour here as in contour_colours: background, foreground, lowest Z,
// highest Z.
constexpr std::array<int, 4> C2_Swatches = {1273, 1274, 1275, 1276}, C2_Buttons = {1277, 1278, 1279, 1280};
// These are bases, not controls of their own: column k has swatch 1443 + k and button 1463 + k.
// The ranges touch, since the swatch of column 20 is 1463, which is why contour_button tests for
// ids strictly above the button base.
constexpr int C2_Column_Swatch = 1443, C2_Column_Button = 1463;  // + k, k = 1..20

// The colour shown in the swatches of palette columns that the granularity leaves unused.
constexpr gui::Colour Grey{192, 192, 192};

// ---- Colours -------------------------------------------------------------------

gui::Colour to_colour(std::int32_t c) {
    // Red sits in the lowest byte, then green, then blue; higher bits are ignored. For example
    // 0xFF8040 gives red 64, green 128 and blue 255, the reverse of the usual web notation.
    return {static_cast<std::uint8_t>(c & 255), static_cast<std::uint8_t>((c >> 8) & 255),
            static_cast<std::uint8_t>((c >> 16) & 255)};
}
std::int32_t from_colour(gui::Colour c) { return Rgb(c.red, c.green, c.blue); }

// The colour picker on a working-copy colour: changed only when confirmed.
bool pick(std::int32_t& colour) {
    // The picker opens on the present colour and gives no value when the user cancels. In that
    // case the colour stays untouched and false tells the caller that no repaint is needed.
    // Confirming the same colour still counts as true.
    const std::optional<gui::Colour> chosen = gui::WSelectColour(to_colour(colour));
    if (!chosen) return false;
    colour = from_colour(*chosen);
    return true;
}

void paint(int field, std::int32_t colour) { gui::WDialogColour(field, to_colour(colour)); }

// The page routines work on their own page; the shell's dialog is current again afterwards.
class On_Page {
  public:
    // The gui calls in this file name a field but no dialog, so they act on the dialog selected
    // last. A page routine therefore has to hold one of these objects before it reads or writes a
    // field.
    explicit On_Page(int page) { gui::WDialogSelect(page); }
    // The destructor goes back to the shell and not to the page that was current before. When a
    // routine holding an On_Page calls another that makes its own, the outer page is no longer
    // current after the call, so such calls belong after the last field access of the outer
    // routine.
    ~On_Page() { gui::WDialogSelect(Preferences_Dialog_Id); }
    // A copy would select the shell a second time at its own end of life, perhaps in the middle of
    // another page's work.
    On_Page(const On_Page&) = delete;
    On_Page& operator=(const On_Page&) = delete;
};

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }
// The text is first cut to width and then stripped of trailing blanks, so a cut that falls in a
// gap leaves none behind: "ab  cd" cut to 4 gives "ab". Leading blanks are kept, which is why the
// path routines call trimmed first.
std::string cut(std::string_view s, std::size_t width) { return std::string(core::trim_right(s.substr(0, std::min(width, s.size())))); }

int list_choice(int field) { return gui::WDialogGetOption(field); }
void put_state(int field, bool enabled) {
    gui::WDialogFieldState(field, enabled ? Field_State::Enabled : Field_State::Disabled);
}

// ---- Environment (118) ---------------------------------------------------------

struct Env_Text {
    // Ties a text field to the setting it edits through a pointer to member, so that filling,
    // reading back and selecting can share one table. A new path setting with a text field needs
    // an entry in this table.
    int field;
    std::string Startup_Configuration::*value;
    std::size_t width;
};
const std::array<Env_Text, 9> Env_Texts = {{
    {Env_Directory, &Startup_Configuration::Suite_Directory, 512},
    // The refinement program and the console prefix are names of programs
    // as the others are: cut to 30 characters, a longer path named a program
    // that is not there.
    {Env_Exe, &Startup_Configuration::Exe_Refinement, 200},
    {Env_Editor, &Startup_Configuration::Text_Editor, 200},
    {Env_Browser, &Startup_Configuration::Web_Browser, 200},
    {Env_Pdf, &Startup_Configuration::Pdf_Reader, 200},
    {Env_Cif, &Startup_Configuration::Cif_Viewer, 200},
    {Env_Ps, &Startup_Configuration::Ps_Viewer, 200},
    {Env_Compression, &Startup_Configuration::Compression_Program, 200},
    {Env_Prefix, &Startup_Configuration::Console_Prefix, 200},
}};

// A selector button: the field it fills, directory or file, filter, title.
struct Env_Selector {
    // The field must be one of those in Env_Texts, because the setting to change is looked up from
    // it.
    int button, field;
    bool directory;
    const char* filter;
    const char* title;
};
constexpr const char* Programs_Filter = "Programs files|*.exe;*|";
const std::array<Env_Selector, 8> Env_Selectors = {{
    {Env_Directory_Search, Env_Directory, true, "", "Select Kestrel Directory"},
    {Env_Exe_Select, Env_Exe, false, "Input executable Kestrel File |*.exe|", "Select Kestrel Executable file"},
    {Env_Editor_Select, Env_Editor, false, Programs_Filter, "Select text editor program"},
    {Env_Browser_Select, Env_Browser, false, Programs_Filter, "Select web navigator program"},
    {Env_Pdf_Select, Env_Pdf, false, Programs_Filter, "Select PDF reader program"},
    {Env_Cif_Select, Env_Cif, false, Programs_Filter, "Select CIF viewer program"},
    {Env_Ps_Select, Env_Ps, false, Programs_Filter, "Select PostScript viewer program"},
    {Env_Compression_Select, Env_Compression, false, Programs_Filter, "Select Compression program"},
}};

// Finds the setting behind a field. The fields of Env_Selectors are all listed in Env_Texts, so
// the lookup succeeds for them; a selector added for an unlisted field would end in the fallback
// below and write to the suite directory.
const Env_Text& env_text(int field) {
    for (const Env_Text& t : Env_Texts)
        if (t.field == field) return t;
    return Env_Texts[0];
}

// With the internal editor in use, the external editor's path and its selector button are disabled
// together. The path itself is kept and comes back into use when the box is cleared.
void put_internal_editor_state(bool internal) {
    put_state(Env_Editor, !internal);
    put_state(Env_Editor_Select, !internal);
}

// This page has no working copy: the texts come straight from the startup configuration and the
// two boxes straight from the preferences. Typed texts wait for Apply in the fields themselves,
// while the boxes act as soon as they are clicked.
void Put_Pref_Environment() {
    On_Page page(Pref_Page_Environment);
    const Startup_Configuration& c = Configuration();
    for (const Env_Text& t : Env_Texts) gui::WDialogPutString(t.field, trimmed(c.*t.value));
    gui::WDialogPutCheckBox(Env_Always_Save, Preferences().Always_Save_Context);
    gui::WDialogPutCheckBox(Env_Internal_Editor, Preferences().Use_Internal_Editor);
    put_internal_editor_state(Preferences().Use_Internal_Editor);
}

// Apply, step 8: the nine fields, cut to their widths.
void get_pref_environment() {
    On_Page page(Pref_Page_Environment);
    Startup_Configuration& c = Configuration();
    // The settings are overwritten with what the fields hold, including an emptied field, which
    // gives an empty setting.
    for (const Env_Text& t : Env_Texts) c.*t.value = cut(gui::WDialogGetString(t.field), t.width);
}

// A selector acts at once: the chosen path into the setting and the field.
void choose_environment_path(const Env_Selector& s) {
    On_Page page(Pref_Page_Environment);
    const Env_Text& t = env_text(s.field);
    Startup_Configuration& c = Configuration();
    // The selector starts from the stored setting, shortened to 180 characters, and not from text
    // typed into the field but not yet applied.
    const std::string buffer = cut(trimmed(c.*t.value), 180);
    const std::string chosen = s.directory ? gui::WSelectDir(s.title, buffer)
                                           : gui::WSelectFile(s.filter, gui::Select_Open, s.title, buffer);
    // On a cancelled selector the returned text is not used, so both setting and field stay as
    // they were.
    if (gui::Last_Selector_Ok() == 0) return;
    // The setting is changed here without waiting for Apply, so leaving the dialog by Exit does
    // not undo it. The field then shows the shortened form, so that a later Apply reads back the
    // same value.
    c.*t.value = cut(trimmed(chosen), t.width);
    gui::WDialogPutString(s.field, c.*t.value);
}

// ---- Profiles Data (116) -------------------------------------------------------

void Paint_Profile_Swatches() {
    // Colours are drawn from the working copy, so a swatch shows a picked colour before it has
    // been applied. The 12 is the number of rows in Style_Grid_Ids and of the line styles.
    On_Page page(Pref_Page_Profiles);
    const Pref_Working_Copy& w = Working_Copy();
    for (std::size_t i = 0; i < 12; ++i) {
        paint(Style_Grid_Ids[i].Line_Swatch, w.Styles[i].Line_Colour);
        paint(Style_Grid_Ids[i].Marker_Swatch, w.Styles[i].Marker_Colour);
    }
}

// Brings a row in line with its match flag: box ticked, marker colour button disabled and marker
// colour made equal to the line colour. It changes the working copy, so it has to run before the
// swatches are painted, and it expects the profiles page to be current because it selects none
// itself.
void put_match(std::size_t i) {
    Line_Style& s = Working_Copy().Styles[i];
    const Style_Row_Ids& ids = Style_Grid_Ids[i];
    const bool match = s.Match_Colour != 0;
    gui::WDialogPutCheckBox(ids.Match_Box, match);
    put_state(ids.Marker_Colour_Button, !match);
    if (match) s.Marker_Colour = s.Line_Colour;
}

void Put_Pref_Profiles_Data() {
    On_Page page(Pref_Page_Profiles);
    const Pref_Working_Copy& w = Working_Copy();
    for (std::size_t i = 0; i < 12; ++i) {
        const Style_Row_Ids& ids = Style_Grid_Ids[i];
        const Line_Style& s = w.Styles[i];
        // Line type -1 becomes option 1, "-None-", and 0 becomes option 2, "Solid".
        gui::WDialogPutMenu(ids.Style_List, first(Line_Styles, 5), s.Line_Type + 2);
        gui::WDialogPutMenu(ids.Width_List, Widths, s.Line_Pitch);
        // A row without a line has no use for a width, so its list is disabled.
        put_state(ids.Width_List, s.Line_Type != -1);
        put_match(i);
        // Row 7 offers all eight markers, the others the first six.
        gui::WDialogPutMenu(ids.Marker_List, first(Markers, i == 6 ? 8 : 6), Preferences().Multi_Line_Styles[i].Marker_Type);
        // Marker type and size are shown from the preferences, not from the working copy, because
        // the controls hold them until Apply reads them back.
        gui::WDialogPutInteger(ids.Size_Spin, Preferences().Multi_Line_Styles[i].Marker_Size);
    }
    // The lists of the "All" row rest on their neutral first entry, which stands for no choice.
    // They act on the twelve rows when changed and hold no setting of their own.
    gui::WDialogPutMenu(All_Style_List, with_head("------", Line_Styles), 1);
    gui::WDialogPutMenu(All_Width_List, with_head("---", Widths), 1);
    gui::WDialogPutMenu(All_Marker_List, with_head("--------", Markers), 1);
}

// Gathers a style from two sources: marker type and size come from the controls, the rest from the
// working copy that the field and button handlers have kept up to date. The marker type in the
// working copy is ignored here.
void Get_Pref_Profiles_Data() {
    On_Page page(Pref_Page_Profiles);
    const Pref_Working_Copy& w = Working_Copy();
    for (std::size_t i = 0; i < 12; ++i) {
        Line_Style& p = Preferences().Multi_Line_Styles[i];
        p.Marker_Type = list_choice(Style_Grid_Ids[i].Marker_List);
        p.Marker_Size = static_cast<int>(gui::WDialogGetInteger(Style_Grid_Ids[i].Size_Spin));
        p.Line_Colour = w.Styles[i].Line_Colour;
        p.Line_Type = w.Styles[i].Line_Type;
        p.Line_Pitch = w.Styles[i].Line_Pitch;
        p.Marker_Colour = w.Styles[i].Marker_Colour;
        p.Match_Colour = w.Styles[i].Match_Colour;
    }
}

// A field change of page 116; false when the field is not one of its own.
bool profiles_field_changed(int field) {
    Pref_Working_Copy& w = Working_Copy();
    On_Page page(Pref_Page_Profiles);
    // The twelve rows are searched for the field's id. Marker list and size spin are not tested,
    // since a change there needs no action before Apply.
    for (std::size_t i = 0; i < 12; ++i) {
        const Style_Row_Ids& ids = Style_Grid_Ids[i];
        Line_Style& s = w.Styles[i];
        if (field == ids.Style_List) {
            const int entry = list_choice(field);
            // The inverse of the + 2 used when filling the list: option 1 gives -1 for no line,
            // option 4 gives 2 for "Dashed".
            s.Line_Type = entry - 2;
            put_state(ids.Width_List, entry != 1);
            return true;
        }
        if (field == ids.Width_List) {
            s.Line_Pitch = list_choice(field);
            return true;
        }
        if (field == ids.Match_Box) {
            s.Match_Colour = gui::WDialogGetCheckBox(field) ? 1 : 0;
            // Ticking the box copies the line colour over the marker colour at once. Clearing it
            // enables the button again but leaves the marker with the copied colour, as the
            // earlier one is not kept.
            put_match(i);
            // This comes last because it ends with the shell selected, and nothing on the page
            // could be reached after it without selecting the page again.
            Paint_Profile_Swatches();
            return true;
        }
    }
    // The option is read only when the field is one of the three "All" lists, so a field of
    // another page is not asked for an option it may not have.
    const int entry = field == All_Style_List || field == All_Width_List || field == All_Marker_List
                          ? list_choice(field)
                          : 0;
    if (field == All_Style_List) {
        // Entry 1 is the neutral head. Returning here also means that setting the list back to 1
        // further down has no effect on the rows, should that lead to a change message of its own.
        if (entry <= 1) return true;
        for (std::size_t i = 0; i < 12; ++i) {
            // One more than in a row's list is subtracted because of the head: entry 2, "-None-",
            // gives -1, and entry 7, "DotDotDash", gives 4.
            w.Styles[i].Line_Type = entry - 3;
            // The row's list is filled again with the six styles rather than just moved to another
            // option, so that the last of them has an entry to stand on: type 4 is shown as option
            // 6.
            gui::WDialogPutMenu(Style_Grid_Ids[i].Style_List, Line_Styles, w.Styles[i].Line_Type + 2);
        }
        gui::WDialogPutOption(All_Style_List, 1);
        // Entry 2 is "-None-" in this list, where it is entry 1 in a row's list. Without lines the
        // widths have no meaning, so the twelve width lists and the common one are disabled
        // together, and any other style enables them again.
        const bool widths = entry != 2;
        for (const Style_Row_Ids& ids : Style_Grid_Ids) put_state(ids.Width_List, widths);
        put_state(All_Width_List, widths);
        return true;
    }
    if (field == All_Width_List) {
        if (entry <= 1) return true;
        for (std::size_t i = 0; i < 12; ++i) {
            // Entry 2 is the width "1", so the head is taken off by subtracting 1.
            w.Styles[i].Line_Pitch = entry - 1;
            gui::WDialogPutMenu(Style_Grid_Ids[i].Width_List, Widths, w.Styles[i].Line_Pitch);
        }
        gui::WDialogPutOption(All_Width_List, 1);
        return true;
    }
    if (field == All_Marker_List) {
        if (entry <= 1) return true;
        for (std::size_t i = 0; i < 12; ++i) {
            w.Styles[i].Marker_Type = entry - 1;
            // Refilling with the eight markers gives a row that offered six an entry for the last
            // two: "custom6" is entry 9 here and option 8 in the row. This step is also what makes
            // the choice count, since Apply reads the marker type from the list and not from the
            // working copy.
            gui::WDialogPutMenu(Style_Grid_Ids[i].Marker_List, Markers, w.Styles[i].Marker_Type);
        }
        gui::WDialogPutOption(All_Marker_List, 1);
        return true;
    }
    return false;
}

// Handles the colour buttons of the grid and of the "All" row on the working copy. The result says
// whether the button belongs to this page, not whether a colour was changed, so a cancelled picker
// still stops the search for another handler.
bool profiles_button(int button) {
    Pref_Working_Copy& w = Working_Copy();
    bool mine = false;
    for (std::size_t i = 0; i < 12; ++i) {
        Line_Style& s = w.Styles[i];
        if (button == Style_Grid_Ids[i].Line_Colour_Button) {
            // A matched marker takes the new line colour here, because its own button is disabled
            // and put_match does not run on this path. The order in the condition matters: pick
            // must come first, or an unmatched row would never open the picker.
            if (pick(s.Line_Colour) && s.Match_Colour != 0) s.Marker_Colour = s.Line_Colour;
            mine = true;
        } else if (button == Style_Grid_Ids[i].Marker_Colour_Button) {
            pick(s.Marker_Colour);
            mine = true;
        }
    }
    if (button == All_Line_Colour) {
        // The picker opens on the colour of row 1 but works on a local copy, so that cancelling
        // leaves row 1 as well as the others unchanged.
        std::int32_t c = w.Styles[0].Line_Colour;
        if (pick(c))
            for (Line_Style& s : w.Styles) {
                s.Line_Colour = c;
                // Keeps the rule that a matched row has equal line and marker colours.
                if (s.Match_Colour != 0) s.Marker_Colour = c;
            }
        mine = true;
    } else if (button == All_Marker_Colour) {
        std::int32_t c = w.Styles[0].Marker_Colour;
        // Matched rows are passed over, as their marker colour has to stay that of the line. With
        // rows 1 and 5 matched, the other ten change.
        if (pick(c))
            for (Line_Style& s : w.Styles)
                if (s.Match_Colour == 0) s.Marker_Colour = c;
        mine = true;
    }
    if (mine) Paint_Profile_Swatches();
    return mine;
}

// ---- Profile PRF (117) ------------------------------------------------------------

void Paint_PRF_Swatches() {
    On_Page page(Pref_Page_Prf);
    const Pref_Working_Copy& w = Working_Copy();
    paint(Prf_Ycalc_Swatch, w.Ycalc_Colour);
    paint(Prf_Ydif_Swatch, w.Ydif_Colour);
    paint(Prf_Refl_Swatch, w.Refl_Colour);
    paint(Prf_Excl_Swatch, w.Excluded_Colour);
}

// Right-aligns a number in five characters, so 7 becomes four blanks and "7". A number that is
// wider is returned whole, not cut.
std::string i5(int v) {
    std::string s = std::to_string(v);
    return s.size() >= 5 ? s : std::string(5 - s.size(), ' ') + s;
}

// Fills the page from three sources: the active profile file in the store, the working copy for
// colours, line types and pitches, and the preferences for markers, sizes and check boxes.
// Get_Pref_PRF reads back along the same division, so a setting moved from one source to another
// must be moved in both.
void PutFieldSubD_Pref_PRF() {
    On_Page page(Pref_Page_Prf);
    const Pref_Working_Copy& w = Working_Copy();
    const Plotter_Preferences& p = Preferences();
    Profile_Store& store = Store();
    if (store.Prf_Loaded) {
        // The index is 1-based, so 0 means that no profile is active. That contradicts Prf_Loaded
        // and is treated as a program fault, as is an index beyond the number of profiles; both
        // tests come before the record is fetched.
        const int active = store.Prf_Profile_Index;
        // The store keeps a profile file's slot among the loaded profiles.
        if (active == 0) Program_Fault("Fault: /pwk_preferences/PutFieldSubD_Pref_PRF/020 ProfilePRFactive=0");
        if (active > store.Profile_Count)
            Program_Fault("Fault: /pwk_preferences/PutFieldSubD_Pref_PRF/020 ProfilePRFactive>nperfiles");
        const Prf_Data& r = store.Record(active);
        gui::WDialogPutString(Prf_File, trimmed(r.File_Name));
        // The number shown is that of the line style row, which repeats after twelve profiles:
        // profile 12 shows 12, profile 13 shows 1 and profile 25 shows 1 again.
        gui::WDialogPutString(Prf_Number, i5((active - 1) % 12 + 1));
        const bool mono = trimmed(r.Kind) == "MONO";
        // For a file of kind "MONO" the style and pitch lists of both curves are disabled, leaving
        // marker and size to choose. Another kind enables them again, which matters when the
        // dialog is filled anew with a different file.
        for (int f : {Prf_Ycalc_Style, Prf_Ycalc_Pitch, Prf_Ydif_Style, Prf_Ydif_Pitch}) put_state(f, !mono);
    } else {
        gui::WDialogPutString(Prf_File, "--- No file PRF loaded --");
        gui::WDialogPutString(Prf_Number, "---");
    }
    // Takes "Solid" to "DotDash" and leaves out "-None-", so these two curves cannot be given the
    // line type for no line. Option 1 is therefore type 0, and the offset is 1 where the style
    // grid has 2.
    const Items four_styles(Line_Styles.begin() + 1, Line_Styles.begin() + 5);
    gui::WDialogPutMenu(Prf_Ycalc_Style, four_styles, w.Ycalc_Line_Type + 1);
    gui::WDialogPutMenu(Prf_Ycalc_Pitch, Widths, w.Ycalc_Pitch);
    gui::WDialogPutMenu(Prf_Ycalc_Marker, Markers, p.Ycalc_Marker);
    gui::WDialogPutInteger(Prf_Ycalc_Size, p.Ycalc_Marker_Size);
    gui::WDialogPutMenu(Prf_Ydif_Style, four_styles, w.Ydif_Line_Type + 1);
    gui::WDialogPutMenu(Prf_Ydif_Pitch, Widths, w.Ydif_Pitch);
    gui::WDialogPutMenu(Prf_Ydif_Marker, Markers, p.Ydif_Marker);
    gui::WDialogPutInteger(Prf_Ydif_Size, p.Ydif_Marker_Size);
    gui::WDialogPutMenu(Prf_Refl_Pitch, Widths, w.Refl_Pitch);
    gui::WDialogPutCheckBox(Prf_Live, w.Refl_Live);
    gui::WDialogPutCheckBox(Prf_Show_Excluded, p.Show_Excluded);
    gui::WDialogPutCheckBox(Prf_Excl_Match, p.Excluded_Match);
    gui::WDialogPutCheckBox(Prf_Excl_Sides, p.Excluded_Out_Of_Limits);
    gui::WDialogPutCheckBox(Prf_Hide_Negative, p.Hide_Negative);
    put_state(Prf_Excl_Button, !p.Excluded_Match);
}

// Moves the page into the preferences at Apply. Markers, marker sizes and the four check boxes are
// read from the controls, so the page has to be current; colours, line types, pitches and the live
// flag come from the working copy.
void Get_Pref_PRF() {
    On_Page page(Pref_Page_Prf);
    const Pref_Working_Copy& w = Working_Copy();
    Plotter_Preferences& p = Preferences();
    p.Ycalc_Marker = list_choice(Prf_Ycalc_Marker);
    p.Ydif_Marker = list_choice(Prf_Ydif_Marker);
    p.Ycalc_Marker_Size = static_cast<int>(gui::WDialogGetInteger(Prf_Ycalc_Size));
    p.Ydif_Marker_Size = static_cast<int>(gui::WDialogGetInteger(Prf_Ydif_Size));
    p.Ycalc_Colour = w.Ycalc_Colour;
    p.Ydif_Colour = w.Ydif_Colour;
    p.Refl_Colour = w.Refl_Colour;
    p.Ycalc_Line_Type = w.Ycalc_Line_Type;
    p.Ydif_Line_Type = w.Ydif_Line_Type;
    p.Ycalc_Pitch = w.Ycalc_Pitch;
    p.Ydif_Pitch = w.Ydif_Pitch;
    p.Refl_Pitch = w.Refl_Pitch;
    p.Refl_Live = w.Refl_Live;
    p.Show_Excluded = gui::WDialogGetCheckBox(Prf_Show_Excluded);
    p.Excluded_Match = gui::WDialogGetCheckBox(Prf_Excl_Match);
    p.Excluded_Out_Of_Limits = gui::WDialogGetCheckBox(Prf_Excl_Sides);
    p.Hide_Negative = gui::WDialogGetCheckBox(Prf_Hide_Negative);
    p.Excluded_Colour = w.Excluded_Colour;
}

// Takes changes of the lists and the live box into the working copy and reports whether the field
// was one of these. The marker lists, the sizes and the other check boxes fall to the default, as
// Apply reads them from the page.
bool prf_field_changed(int field) {
    Pref_Working_Copy& w = Working_Copy();
    On_Page page(Pref_Page_Prf);
    switch (field) {
        // Undoes the + 1 of the filling routine: option 1, "Solid", is type 0.
        case Prf_Ycalc_Style: w.Ycalc_Line_Type = list_choice(field) - 1; return true;
        case Prf_Ydif_Style: w.Ydif_Line_Type = list_choice(field) - 1; return true;
        case Prf_Ycalc_Pitch: w.Ycalc_Pitch = list_choice(field); return true;
        case Prf_Ydif_Pitch: w.Ydif_Pitch = list_choice(field); return true;
        case Prf_Refl_Pitch: w.Refl_Pitch = list_choice(field); return true;
        case Prf_Live: w.Refl_Live = gui::WDialogGetCheckBox(field); return true;
        case Prf_Excl_Match:
            if (gui::WDialogGetCheckBox(field)) {
                // The button is disabled before the swatches are painted, since painting leaves
                // the shell and not this page selected.
                put_state(Prf_Excl_Button, false);
                // The excluded colour follows the foreground of the working copy, so it matches
                // one that was picked but not yet applied. The previous colour is not remembered:
                // clearing the box enables the button and keeps the foreground colour.
                w.Excluded_Colour = w.Graph2D_Foreground;
                Paint_PRF_Swatches();
            } else {
                put_state(Prf_Excl_Button, true);
            }
            return true;
        default: return false;
    }
}

bool prf_button(int button) {
    Pref_Working_Copy& w = Working_Copy();
    // The button is turned into the address of the colour it edits, so that one call of pick
    // serves the four. A null pointer means that the button belongs to another page.
    std::int32_t* c = button == Prf_Ycalc_Button  ? &w.Ycalc_Colour
                      : button == Prf_Ydif_Button ? &w.Ydif_Colour
                      : button == Prf_Refl_Button ? &w.Refl_Colour
                      : button == Prf_Excl_Button ? &w.Excluded_Colour
                                                  : nullptr;
    if (!c) return false;
    if (pick(*c)) Paint_PRF_Swatches();
    return true;
}

// ---- Graphic 2D (111), 3D (112), 3D surface (114), quick view (113) ----------------

struct Text_Row_Prefs {
    // Describes one text of the graph: its control ids and the preferences behind them as pointers
    // to members. The loops that fill, read and lay out the page run over these rows, so adding a
    // text means adding a row here and a name in graph2d_page.
    const Text_Row_Ids* ids;
    int Plotter_Preferences::*position;
    int Plotter_Preferences::*font;
    int Plotter_Preferences::*style;
    int Plotter_Preferences::*size;
    const Items* positions;  // nullptr: the format list, empty and disabled
};
// The row order is also the order on the page, where graph2d_page starts the scales group at index
// 4. The two scales have no position, so both their position member and their list are null and
// must not be followed.
const std::array<Text_Row_Prefs, 6> Text_Rows = {{
    {&G2_Title, &Plotter_Preferences::Title_Position, &Plotter_Preferences::Title_Font,
     &Plotter_Preferences::Title_Style, &Plotter_Preferences::Title_Size, &Text_Positions},
    {&G2_Label_X, &Plotter_Preferences::XLegend_Position, &Plotter_Preferences::XLegend_Font,
     &Plotter_Preferences::XLegend_Style, &Plotter_Preferences::XLegend_Size, &Text_Positions},
    {&G2_Label_Y, &Plotter_Preferences::YLegend_Position, &Plotter_Preferences::YLegend_Font,
     &Plotter_Preferences::YLegend_Style, &Plotter_Preferences::YLegend_Size, &Label_Y_Positions},
    {&G2_Legend, &Plotter_Preferences::Legend_Position, &Plotter_Preferences::Legend_Font,
     &Plotter_Preferences::Legend_Style, &Plotter_Preferences::Legend_Size, &Legend_Positions},
    {&G2_Scale_X, nullptr, &Plotter_Preferences::XScale_Font, &Plotter_Preferences::XScale_Style,
     &Plotter_Preferences::XScale_Size, nullptr},
    {&G2_Scale_Y, nullptr, &Plotter_Preferences::YScale_Font, &Plotter_Preferences::YScale_Style,
     &Plotter_Preferences::YScale_Size, nullptr},
}};

// The seven colours of page 111: swatch, button, working-copy colour.
struct G2_Colour {
    // A table row joins the two controls with a colour of the working copy, which lets painting
    // and picking work without naming the colours. The copy back into the preferences in
    // Get_Pref_Graph2D does name them and needs its own line for a new colour.
    int swatch, button;
    std::int32_t Pref_Working_Copy::*colour;
};
const std::array<G2_Colour, 7> G2_Colours = {{
    {G2_Back_Swatch, G2_Back_Button, &Pref_Working_Copy::Graph2D_Background},
    {G2_Fore_Swatch, G2_Fore_Button, &Pref_Working_Copy::Graph2D_Foreground},
    {G2_Title.swatch, G2_Title.button, &Pref_Working_Copy::Title_Colour},
    {G2_Label_X.swatch, G2_Label_X.button, &Pref_Working_Copy::XLegend_Colour},
    {G2_Label_Y.swatch, G2_Label_Y.button, &Pref_Working_Copy::YLegend_Colour},
    {G2_Scale_X.swatch, G2_Scale_X.button, &Pref_Working_Copy::XScale_Colour},
    {G2_Scale_Y.swatch, G2_Scale_Y.button, &Pref_Working_Copy::YScale_Colour},
}};

void Put_Pref_Graph2D() {
    On_Page page(Pref_Page_Graph2D);
    const Plotter_Preferences& p = Preferences();
    gui::WDialogPutString(G2_Title_Single, p.Graph2D_Title_Single);
    gui::WDialogPutString(G2_Title_Multi, p.Graph2D_Title_Multi);
    for (const Text_Row_Prefs& r : Text_Rows) {
        // Testing the list also protects the pointer to the position member, which is null in the
        // same rows.
        if (r.positions) {
            gui::WDialogPutMenu(r.ids->position, *r.positions, p.*r.position);
        } else {
            // An empty list at option 0 stands for no choice, and it is disabled so that the user
            // cannot open it.
            gui::WDialogPutMenu(r.ids->position, {}, 0);
            put_state(r.ids->position, false);
        }
        gui::WDialogPutMenu(r.ids->font, Fonts, p.*r.font);
        gui::WDialogPutMenu(r.ids->style, Text_Styles, p.*r.style);
        gui::WDialogPutInteger(r.ids->size, p.*r.size);
    }
}

void Paint_Graph2D_Swatches() {
    On_Page page(Pref_Page_Graph2D);
    for (const G2_Colour& c : G2_Colours) paint(c.swatch, Working_Copy().*c.colour);
}

void Get_Pref_Graph2D() {
    On_Page page(Pref_Page_Graph2D);
    Plotter_Preferences& p = Preferences();
    // Titles are cut to 50 characters on the way back, so a longer text in the field is stored
    // shortened.
    p.Graph2D_Title_Multi = cut(gui::WDialogGetString(G2_Title_Multi), 50);
    p.Graph2D_Title_Single = cut(gui::WDialogGetString(G2_Title_Single), 50);
    for (const Text_Row_Prefs& r : Text_Rows) {
        // The scales are left out, as they have no position to store; reading through their null
        // member pointer would be undefined behaviour.
        if (r.positions) p.*r.position = list_choice(r.ids->position);
        p.*r.font = list_choice(r.ids->font);
        p.*r.style = list_choice(r.ids->style);
        p.*r.size = static_cast<int>(gui::WDialogGetInteger(r.ids->size));
    }
    p.Graph2D_Background = Working_Copy().Graph2D_Background;
    p.Graph2D_Foreground = Working_Copy().Graph2D_Foreground;
    p.Title_Colour = Working_Copy().Title_Colour;
    p.XLegend_Colour = Working_Copy().XLegend_Colour;
    p.YLegend_Colour = Working_Copy().YLegend_Colour;
    p.XScale_Colour = Working_Copy().XScale_Colour;
    p.YScale_Colour = Working_Copy().YScale_Colour;
}

// Picks one of the seven colours of the page into the working copy. The foreground has a side
// effect on the PRF page, whose excluded regions may be tied to it.
bool graph2d_button(int button) {
    for (const G2_Colour& c : G2_Colours) {
        if (button != c.button) continue;
        if (pick(Working_Copy().*c.colour)) Paint_Graph2D_Swatches();
        // Confirmed or not: the excluded regions follow the foreground when matched.
        if (button == G2_Fore_Button) {
            bool match = false;
            {
                // The box is read from the PRF page itself and not from the preferences, so a tick
                // made since the last Apply already counts. The block ends the selection of that
                // page before the swatches select it again.
                On_Page page(Pref_Page_Prf);
                match = gui::WDialogGetCheckBox(Prf_Excl_Match);
            }
            if (match) {
                Working_Copy().Excluded_Colour = Working_Copy().Graph2D_Foreground;
                Paint_PRF_Swatches();
            }
        }
        return true;
    }
    return false;
}

// The type list of this page has no entries and stays disabled, so the title is what can be edited
// here besides the background colour.
void Put_Pref_Graph3D() {
    On_Page page(Pref_Page_Graph3D);
    gui::WDialogPutString(G3_Title, Preferences().Graph3D_Title);
    gui::WDialogPutMenu(G3_Type, {}, 0);
    put_state(G3_Type, false);
}
void Paint_Graph3D_Swatch() {
    On_Page page(Pref_Page_Graph3D);
    paint(G3_Swatch, Working_Copy().Graph3D_Background);
}

// Hands out addresses inside the working copy, so callers can both paint and pick through one
// index. The order must follow S3_Swatches, S3_Buttons and the names in surface_page. The
// addresses stay valid because the working copy is a static object.
std::array<std::int32_t*, 4> surface_colours() {
    Pref_Working_Copy& w = Working_Copy();
    return {&w.Surface3D_Background, &w.Surface3D_Lattice, &w.Surface3D_Zmin_Colour, &w.Surface3D_Zmax_Colour};
}
void Put_Pref_Surface3D() {
    On_Page page(Pref_Page_Surface3D);
    gui::WDialogPutString(S3_Title, Preferences().Surface3D_Title);
    gui::WDialogPutMenu(S3_Type, Surface_Types, Working_Copy().Surface3D_Type);
}
void Paint_Surface_Swatches() {
    On_Page page(Pref_Page_Surface3D);
    const auto c = surface_colours();
    for (std::size_t k = 0; k < 4; ++k) paint(S3_Swatches[k], *c[k]);
}

std::array<std::int32_t*, 2> quick_view_colours() {
    return {&Working_Copy().QuickView_Background, &Working_Copy().QuickView_Foreground};
}
void Paint_QuickView_Swatches() {
    On_Page page(Pref_Page_QuickView);
    const auto c = quick_view_colours();
    for (std::size_t k = 0; k < 2; ++k) paint(QV_Swatches[k], *c[k]);
}

// Serves three pages in one function, since their buttons do nothing but pick a colour. The
// swatches are painted anew only after a confirmed pick, but the button counts as handled either
// way.
bool graph_pages_button(int button) {
    if (button == G3_Button) {
        if (pick(Working_Copy().Graph3D_Background)) Paint_Graph3D_Swatch();
        return true;
    }
    for (std::size_t k = 0; k < 4; ++k)
        if (button == S3_Buttons[k]) {
            if (pick(*surface_colours()[k])) Paint_Surface_Swatches();
            return true;
        }
    for (std::size_t k = 0; k < 2; ++k)
        if (button == QV_Buttons[k]) {
            if (pick(*quick_view_colours()[k])) Paint_QuickView_Swatches();
            return true;
        }
    return false;
}

// ---- Graph 2D contour (125) --------------------------------------------------------

std::array<std::int32_t*, 4> contour_colours() {
    Pref_Working_Copy& w = Working_Copy();
    return {&w.Contour_Background, &w.Contour_Foreground, &w.Contour_Zmin_Colour, &w.Contour_Zmax_Colour};
}

// Columns 1 to 4 always; then four more above each multiple of 4 below the granularity.
bool column_in_use(int k, int granularity) { return k <= 4 || granularity > ((k - 1) / 4) * 4; }

// Enables the buttons of the columns in use and disables the others. The contour page must be
// current, as it is not selected here.
void put_column_states(int granularity) {
    for (int k = 1; k <= 20; ++k) put_state(C2_Column_Button + k, column_in_use(k, granularity));
}

// Paints the four colours and the twenty palette columns. Columns beyond the granularity are shown
// grey, but their palette entries are kept and reappear when the granularity is raised again.
void Put_Pref_Colours() {
    On_Page page(Pref_Page_Contour);
    const Pref_Working_Copy& w = Working_Copy();
    const auto c = contour_colours();
    for (std::size_t k = 0; k < 4; ++k) paint(C2_Swatches[k], *c[k]);
    for (int k = 1; k <= 20; ++k) {
        if (column_in_use(k, w.Contour_Granularity))
            paint(C2_Column_Swatch + k, w.Contour_Palette[static_cast<std::size_t>(k - 1)]);
        else
            gui::WDialogColour(C2_Column_Swatch + k, Grey);
    }
}

void Put_Pref_Contour2D() {
    On_Page page(Pref_Page_Contour);
    Pref_Working_Copy& w = Working_Copy();
    Plotter_Preferences& p = Preferences();
    gui::WDialogPutString(C2_Title, p.Contour_Title);
    gui::WDialogPutMenu(C2_Type, Contour_Types, w.Contour_Type);
    // The limit of 3 to 50 is written into the preferences themselves when the page is filled,
    // without waiting for Apply: a stored 2 becomes 3 and a stored 80 becomes 50.
    p.Contour_Levels = std::clamp(p.Contour_Levels, 3, 50);
    gui::WDialogPutInteger(C2_Levels, p.Contour_Levels);
    // The value is first brought into 4..20 and then rounded down to a multiple of 4 by integer
    // division, so 10 becomes 8 and 0 becomes 4. The list below has no entry for anything in
    // between.
    w.Contour_Granularity = std::clamp(w.Contour_Granularity, 4, 20) / 4 * 4;
    gui::WDialogPutMenu(C2_Granularity, Granularities, w.Contour_Granularity / 4);
    put_column_states(w.Contour_Granularity);
}

bool contour_field_changed(int field) {
    Pref_Working_Copy& w = Working_Copy();
    if (field == C2_Type) {
        On_Page page(Pref_Page_Contour);
        w.Contour_Type = list_choice(field);
        return true;
    }
    if (field == C2_Granularity) {
        {
            // The block ends before Put_Pref_Colours is called, so the page is selected once for
            // the button states and then afresh for the painting, with no two selections nested.
            On_Page page(Pref_Page_Contour);
            // Option 3 gives 12. The palette is not replaced by this; the Palette A button does
            // that for the granularity then chosen.
            w.Contour_Granularity = 4 * list_choice(field);
            put_column_states(w.Contour_Granularity);
        }
        Put_Pref_Colours();
        return true;
    }
    return false;
}

bool contour_button(int button) {
    Pref_Working_Copy& w = Working_Copy();
    for (std::size_t k = 0; k < 4; ++k)
        if (button == C2_Buttons[k]) {
            if (pick(*contour_colours()[k])) Put_Pref_Colours();
            return true;
        }
    // The buttons run from 1464 to 1483. The base itself is excluded because it is also the id of
    // the last column's swatch. Button 1464 leads to palette entry 0 and 1483 to entry 19.
    if (button > C2_Column_Button && button <= C2_Column_Button + 20) {
        if (pick(w.Contour_Palette[static_cast<std::size_t>(button - C2_Column_Button - 1)])) Put_Pref_Colours();
        return true;
    }
    if (button == C2_Palette) {
        // Overwrites as many leading palette columns as the granularity counts, including colours
        // picked by hand. The change stays in the working copy until Apply.
        Set_Custom_Palette(w.Contour_Granularity);
        Put_Pref_Colours();
        return true;
    }
    return false;
}

// Apply, step 6.
void get_pref_contour() {
    On_Page page(Pref_Page_Contour);
    const Pref_Working_Copy& w = Working_Copy();
    Plotter_Preferences& p = Preferences();
    p.Contour_Title = cut(gui::WDialogGetString(C2_Title), 120);
    p.Contour_Background = w.Contour_Background;
    p.Contour_Foreground = w.Contour_Foreground;
    p.Contour_Zmin_Colour = w.Contour_Zmin_Colour;
    p.Contour_Zmax_Colour = w.Contour_Zmax_Colour;
    p.Contour_Type = w.Contour_Type;
    p.Contour_Granularity = w.Contour_Granularity;
    p.Contour_Palette = w.Contour_Palette;
    p.Contour_Levels = static_cast<int>(gui::WDialogGetInteger(C2_Levels));
}

// ---- The shell -------------------------------------------------------------------

void copy_into_working_copy() {
    const Plotter_Preferences& p = Preferences();
    Pref_Working_Copy& w = Working_Copy();
    w.Styles = p.Multi_Line_Styles;
    w.Ycalc_Colour = p.Ycalc_Colour;
    w.Ydif_Colour = p.Ydif_Colour;
    w.Refl_Colour = p.Refl_Colour;
    w.Excluded_Colour = p.Excluded_Colour;
    w.Ycalc_Line_Type = p.Ycalc_Line_Type;
    w.Ydif_Line_Type = p.Ydif_Line_Type;
    w.Ycalc_Pitch = p.Ycalc_Pitch;
    w.Ydif_Pitch = p.Ydif_Pitch;
    w.Refl_Pitch = p.Refl_Pitch;
    w.Refl_Live = p.Refl_Live;
    w.Graph2D_Background = p.Graph2D_Background;
    w.Graph2D_Foreground = p.Graph2D_Foreground;
    w.Title_Colour = p.Title_Colour;
    w.XLegend_Colour = p.XLegend_Colour;
    w.YLegend_Colour = p.YLegend_Colour;
    w.XScale_Colour = p.XScale_Colour;
    w.YScale_Colour = p.YScale_Colour;
    w.Graph3D_Background = p.Graph3D_Background;
    w.Surface3D_Background = p.Surface3D_Background;
    w.Surface3D_Lattice = p.Surface3D_Lattice;
    w.Surface3D_Zmin_Colour = p.Surface3D_Zmin_Colour;
    w.Surface3D_Zmax_Colour = p.Surface3D_Zmax_Colour;
    w.Surface3D_Type = p.Surface3D_Type;
    w.QuickView_Background = p.QuickView_Background;
    w.QuickView_Foreground = p.QuickView_Foreground;
    w.Contour_Background = p.Contour_Background;
    w.Contour_Foreground = p.Contour_Foreground;
    w.Contour_Zmin_Colour = p.Contour_Zmin_Colour;
    w.Contour_Zmax_Colour = p.Contour_Zmax_Colour;
    w.Contour_Type = p.Contour_Type;
    w.Contour_Granularity = p.Contour_Granularity;
    w.Contour_Palette = p.Contour_Palette;
}

// Brings the whole dialog in line with the preferences, at opening and after loading a file. The
// copy comes first because the page routines read from it. The profile rows come before their
// swatches as put_match may change marker colours, and the contour page before its colours as it
// corrects the granularity they depend on.
void Fill_Preferences_Dialog() {
    copy_into_working_copy();
    Put_Pref_Environment();
    Put_Pref_Profiles_Data();
    Paint_Profile_Swatches();
    PutFieldSubD_Pref_PRF();
    Paint_PRF_Swatches();
    Put_Pref_Contour2D();
    Put_Pref_Colours();
    Put_Pref_Graph2D();
    Paint_Graph2D_Swatches();
    Put_Pref_Graph3D();
    Paint_Graph3D_Swatch();
    Put_Pref_Surface3D();
    Paint_Surface_Swatches();
    Paint_QuickView_Swatches();
}

// Repeats just the painting part of Fill_Preferences_Dialog. The filling routines are left out on
// purpose-critical grounds: they would replace texts and choices that the user has not yet
// applied.
void repaint_all_swatches() {
    Paint_Profile_Swatches();
    Paint_PRF_Swatches();
    Put_Pref_Colours();
    Paint_Graph2D_Swatches();
    Paint_Graph3D_Swatch();
    Paint_Surface_Swatches();
    Paint_QuickView_Swatches();
}

// Does nothing without a window. Otherwise it draws again what the window showed, the plot with
// its four view limits or the prompt when no profile is loaded there.
void redraw_quick_view() {
    const Quick_View_State& q = Quick_View();
    if (q.Window == 0) return;
    if (q.Has_Profile)
        Draw_Quick_View_Plot(q.View[0], q.View[1], q.View[2], q.View[3]);
    else
        Draw_Quick_View_Prompt();
}

// Moves the pages into the preferences and the startup configuration and then redraws. The dialog
// stays open, and nothing is written to a settings file here; that is left to the save buttons.
// The preferences must be complete before the redraw, as the drawing calls at the end are given no
// colours or styles.
void apply() {
    Get_Pref_Profiles_Data();
    Get_Pref_Graph2D();
    Get_Pref_PRF();
    Plotter_Preferences& p = Preferences();
    const Pref_Working_Copy& w = Working_Copy();
    p.QuickView_Background = w.QuickView_Background;
    p.QuickView_Foreground = w.QuickView_Foreground;
    {
        On_Page page(Pref_Page_Graph3D);
        p.Graph3D_Title = cut(gui::WDialogGetString(G3_Title), 50);
        p.Graph3D_Background = w.Graph3D_Background;
    }
    get_pref_contour();
    {
        On_Page page(Pref_Page_Surface3D);
        p.Surface3D_Title = cut(gui::WDialogGetString(S3_Title), 50);
        p.Surface3D_Background = w.Surface3D_Background;
        p.Surface3D_Lattice = w.Surface3D_Lattice;
        p.Surface3D_Zmin_Colour = w.Surface3D_Zmin_Colour;
        p.Surface3D_Zmax_Colour = w.Surface3D_Zmax_Colour;
        p.Surface3D_Type = w.Surface3D_Type;
    }
    get_pref_environment();
    // The quick view is redrawn for the two colours stored above, which belong to it alone and not
    // to the main plot.
    if (Plot().QuickView_Open) redraw_quick_view();
    if (core::trim_right(Plot().PlotMode) != "graph_2dcontour") {
        Compute_Plot_Limits();
        Plot_Profiles();
    }
}

// Does not apply the dialog first, so the working copy and the fields that wait for Apply are not
// carried into the preferences by this button. The scope is "global" or "local".
void save(std::string_view scope) {
    // Starting from true means that a writer returning without setting the flag is reported as a
    // failure and not taken for success.
    bool error = true;
    std::string message;
    Write_Plotter_Settings(error, message, scope);
    if (error) formats::Error_Message("Trouble saving preferences! Check file!");
}

// Reads the local file into the preferences and fills the dialog again from them, so changes that
// were not applied are lost. A missing file ends the routine with a message before anything has
// changed.
void load_local() {
    const std::string path = Local_Preferences_Path();
    constexpr const char* title = "Loading preferences file";
    std::error_code ec;
    // With the error code given, a path that cannot be examined yields false instead of an
    // exception and is reported as not found.
    if (!std::filesystem::is_regular_file(path, ec)) {
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Stop, 1, "ERROR: Local preferences file not found",
                         title);
        return;
    }
    bool error = true;
    std::string message;
    Read_Plotter_Settings(path, error, message);
    if (error) {
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Stop, 1,
                         "ERROR: Reading local preferences file.\r" + trimmed(message) +
                             "The preferences default will be restore",
                         title);
        // A failed read may have replaced part of the preferences, so they are set to the defaults
        // as a whole instead of being left mixed.
        Set_Default_Preferences();
    }
    // This runs after a failed read too, so that the dialog and the plot show the defaults now in
    // force.
    Fill_Preferences_Dialog();
    Plot_Profiles();
}

// Tries the commands of the shell first, then the selectors, then the handlers of the pages until
// one claims the button. The search goes by id and does not know which page was clicked, so a new
// button needs an id that no other page uses. Exit does not get here, as the message loop ends on
// it.
void Pref_Button_Pressed(int button) {
    switch (button) {
        case Pref_Apply: apply(); return;
        case Pref_Save_Global: save("global"); return;
        case Pref_Save_Local: save("local"); return;
        case Pref_Load_Local: load_local(); return;
        default: break;
    }
    for (const Env_Selector& s : Env_Selectors)
        if (s.button == button) {
            choose_environment_path(s);
            return;
        }
    if (profiles_button(button) || prf_button(button) || graph2d_button(button) || graph_pages_button(button))
        return;
    contour_button(button);
}

// focus: the field entered, 0 when the backend names none (a change within
// the field as well). A move of the focus from one field to another does nothing.
void Pref_Field_Changed(int field, int focus) {
    // Example: leaving field 1233 for 1234 arrives as field 1233 with focus 1234 and is dropped,
    // while focus 0 or 1233 counts as a change of 1233.
    if (focus != 0 && focus != field) return;
    if (field == Env_Always_Save || field == Env_Internal_Editor) {
        On_Page page(Pref_Page_Environment);
        const bool on = gui::WDialogGetCheckBox(field);
        if (field == Env_Always_Save) {
            // The two boxes write to the preferences at once, so neither waits for Apply nor is
            // undone by Exit.
            Preferences().Always_Save_Context = on;
        } else {
            Preferences().Use_Internal_Editor = on;
            put_internal_editor_state(on);
        }
        return;
    }
    // A field that none of the three claims and that is not the surface type needs no action: its
    // value stays in the control until Apply reads it.
    if (profiles_field_changed(field) || prf_field_changed(field) || contour_field_changed(field)) return;
    if (field == S3_Type) {
        {
            On_Page page(Pref_Page_Surface3D);
            Working_Copy().Surface3D_Type = list_choice(field);
        }
        Paint_Surface_Swatches();
    }
}

// ---- Resources ---------------------------------------------------------------------

gui::Dialog_Field label(int id, std::string text) { return {id, Field_Kind::Label, std::move(text)}; }
gui::Dialog_Field group(int id, std::string text) { return {id, Field_Kind::Group_Box, std::move(text)}; }
gui::Dialog_Field text(int id, std::string row) { return {id, Field_Kind::String, std::move(row)}; }
gui::Dialog_Field spin(int id, std::string row) { return {id, Field_Kind::Integer, std::move(row)}; }
gui::Dialog_Field check(int id, std::string caption) { return {id, Field_Kind::Check_Box, std::move(caption)}; }
gui::Dialog_Field list(int id, std::string row) { return {id, Field_Kind::Drop_List, std::move(row)}; }
// The argument beside is the id of the field whose row the button shares; 0, the default, gives it
// no such neighbour.
gui::Dialog_Field button(int id, std::string caption, int beside = 0) {
    return {id, Field_Kind::Push_Button, std::move(caption), 0, beside};
}
// A swatch (an empty label) with its colour button on its row, after a label naming it.
void swatch(std::vector<gui::Dialog_Field>& f, int name_id, std::string name, int swatch_id, int button_id,
            std::string caption) {
    // The swatch has an empty text because it shows its meaning by colour alone; the name stands
    // in a label of its own, with an id that no handler refers to.
    f.push_back(label(name_id, std::move(name)));
    f.push_back(label(swatch_id, ""));
    f.push_back(button(button_id, std::move(caption), swatch_id));
}

gui::Dialog_Resource environment_page() {
    std::vector<gui::Dialog_Field> f = {
        group(5001, " Kestrel Suite context"),
        text(Env_Directory, "Path Kestrel"), button(Env_Directory_Search, "Search...", Env_Directory),
        text(Env_Exe, "Kestrel exe"), button(Env_Exe_Select, "Select...", Env_Exe),
        check(Env_Always_Save, "Always save context"),
        group(5019, " Program utilities"),
        text(Env_Editor, "Text editor"), button(Env_Editor_Select, "Select...", Env_Editor),
        check(Env_Internal_Editor, "Use internal text editor"),
        text(Env_Browser, "Web navigator"), button(Env_Browser_Select, "Select...", Env_Browser),
        text(Env_Pdf, "PDF reader"), button(Env_Pdf_Select, "Select...", Env_Pdf),
        text(Env_Cif, "CIF viewer"), button(Env_Cif_Select, "Select...", Env_Cif),
        text(Env_Ps, "PS viewer"), button(Env_Ps_Select, "Select...", Env_Ps),
        text(Env_Compression, "Compression"), button(Env_Compression_Select, "Select...", Env_Compression),
        text(Env_Prefix, "Prefix command for invoking console programs"),
    };
    return {Pref_Page_Environment, "Environment", f};
}

gui::Dialog_Resource graph2d_page() {
    std::vector<gui::Dialog_Field> f;
    f.push_back(group(5101, "Frame Graph 2D"));
    swatch(f, 5102, "Background", G2_Back_Swatch, G2_Back_Button, "Color");
    swatch(f, 5103, "Foreground", G2_Fore_Swatch, G2_Fore_Button, "Color");
    f.push_back(group(5104, "Title graph 2D"));
    f.push_back(text(G2_Title_Single, "Single"));
    f.push_back(text(G2_Title_Multi, "Multi"));
    f.push_back(group(5105, "Title and Axes Graph 2D"));
    const std::array<const char*, 6> names = {"Title", "Label X", "Label Y", "Legend", "Scale X", "Scale Y"};
    int name_id = 5110;
    // The names are matched to Text_Rows by index, so both must keep one order. The labels use up
    // the ids 5110 to 5115, one for a row with or without a swatch.
    for (std::size_t r = 0; r < Text_Rows.size(); ++r) {
        const Text_Row_Ids& ids = *Text_Rows[r].ids;
        const std::string n = names[r];
        if (r == 4) f.push_back(group(5106, "Scales Graph 2D"));
        // The legend takes the second branch, as its swatch id is 0.
        if (ids.swatch != 0) swatch(f, name_id++, n, ids.swatch, ids.button, "Color");
        else f.push_back(label(name_id++, n));
        f.push_back(list(ids.position, r >= 4 ? "Format" : "Position"));
        f.push_back(list(ids.font, "Font"));
        f.push_back(list(ids.style, "Style"));
        f.push_back(spin(ids.size, "Size"));
    }
    return {Pref_Page_Graph2D, "Graphic 2D", f};
}

gui::Dialog_Resource graph3d_page() {
    std::vector<gui::Dialog_Field> f = {group(5201, "Title for graph multi file 3D"), text(G3_Title, ""),
                                        group(5202, "Plot 3D")};
    swatch(f, 5203, "Background", G3_Swatch, G3_Button, "Change");
    f.push_back(list(G3_Type, "Type"));
    return {Pref_Page_Graph3D, "Graphic 3D", f};
}

gui::Dialog_Resource surface_page() {
    std::vector<gui::Dialog_Field> f = {group(5401, "Title for graph multi file 3D surface"), text(S3_Title, ""),
                                        list(S3_Type, "Type graph"), group(5402, "Plot 3D Surface")};
    const std::array<const char*, 4> names = {"Background", "Lattice", "Minimun Z", "Maximum Z"};
    // The names follow the order of surface_colours, and the labels get the ids 5403 to 5406.
    for (std::size_t k = 0; k < 4; ++k)
        swatch(f, 5403 + static_cast<int>(k), names[k], S3_Swatches[k], S3_Buttons[k], "Change");
    return {Pref_Page_Surface3D, "Graphic 3D Surf", f};
}

gui::Dialog_Resource quick_view_page() {
    std::vector<gui::Dialog_Field> f = {group(5301, "Windowd QuickView PRF")};
    swatch(f, 5302, "Background", QV_Swatches[0], QV_Buttons[0], "Change");
    swatch(f, 5303, "Foreground", QV_Swatches[1], QV_Buttons[1], "Change");
    return {Pref_Page_QuickView, "QuickView PRF", f};
}

gui::Dialog_Resource profiles_page() {
    // Lays out twelve rows from Style_Grid_Ids, labelled "# 1" to "# 12" with ids 5610 to 5621,
    // and then the "All" row. The lists are created with their captions here; their entries come
    // from Put_Pref_Profiles_Data.
    std::vector<gui::Dialog_Field> f = {group(5601, "Line preferences / Marker preferences / Match color")};
    for (std::size_t i = 0; i < 12; ++i) {
        const Style_Row_Ids& ids = Style_Grid_Ids[i];
        const std::string n = std::to_string(i + 1);
        f.push_back(label(5610 + static_cast<int>(i), "# " + n));
        f.push_back(label(ids.Line_Swatch, ""));
        f.push_back(button(ids.Line_Colour_Button, "Line " + n, ids.Line_Swatch));
        f.push_back(list(ids.Style_List, "Style"));
        f.push_back(list(ids.Width_List, "Pitch"));
        f.push_back(label(ids.Marker_Swatch, ""));
        f.push_back(button(ids.Marker_Colour_Button, "Marker " + n, ids.Marker_Swatch));
        f.push_back(list(ids.Marker_List, "Type"));
        f.push_back(spin(ids.Size_Spin, "Size"));
        f.push_back(check(ids.Match_Box, "Match color"));
    }
    f.push_back(label(5630, "All"));
    f.push_back(list(All_Style_List, "Style"));
    f.push_back(button(All_Line_Colour, "Same color", All_Style_List));
    f.push_back(list(All_Width_List, "Pitch"));
    f.push_back(list(All_Marker_List, "Type"));
    f.push_back(button(All_Marker_Colour, "Same color", All_Marker_List));
    return {Pref_Page_Profiles, "Profiles Data", f};
}

gui::Dialog_Resource prf_page() {
    std::vector<gui::Dialog_Field> f = {group(5701, "Yobs"), label(5702, "Profile # :"), label(Prf_Number, ""),
                                        label(5703, "Filename :"), label(Prf_File, ""),
                                        group(5704, " Reflexions preferences .")};
    swatch(f, 5705, "Reflexions", Prf_Refl_Swatch, Prf_Refl_Button, "Color");
    f.push_back(list(Prf_Refl_Pitch, "Pitch"));
    f.push_back(check(Prf_Live, "Enable Live mode  Reflexions"));
    f.push_back(group(5706, " Ycalc / Ydif preferences ."));
    swatch(f, 5707, "Ycalc", Prf_Ycalc_Swatch, Prf_Ycalc_Button, "Color");
    f.push_back(list(Prf_Ycalc_Style, "Line style"));
    f.push_back(list(Prf_Ycalc_Pitch, "Pitch"));
    f.push_back(list(Prf_Ycalc_Marker, "Marker style"));
    f.push_back(spin(Prf_Ycalc_Size, "Marker size"));
    swatch(f, 5708, "Ydif", Prf_Ydif_Swatch, Prf_Ydif_Button, "Color");
    f.push_back(list(Prf_Ydif_Style, "Line style"));
    f.push_back(list(Prf_Ydif_Pitch, "Pitch"));
    f.push_back(list(Prf_Ydif_Marker, "Marker style"));
    f.push_back(spin(Prf_Ydif_Size, "Marker size"));
    f.push_back(group(5709, "Exclude regions preferences"));
    f.push_back(check(Prf_Show_Excluded, "Show exclude regions"));
    f.push_back(label(Prf_Excl_Swatch, ""));
    f.push_back(button(Prf_Excl_Button, "Color", Prf_Excl_Swatch));
    f.push_back(check(Prf_Excl_Match, "Match color with foreground"));
    f.push_back(check(Prf_Excl_Sides, "Ignore exclude region at sides"));
    f.push_back(group(5710, "Axe Y"));
    f.push_back(check(Prf_Hide_Negative, "Hide negative values"));
    return {Pref_Page_Prf, "Profile PRF", f};
}

gui::Dialog_Resource contour_page() {
    std::vector<gui::Dialog_Field> f = {group(5801, "Title for graph multi file 2D contour"), text(C2_Title, ""),
                                        list(C2_Type, "Type graph"), group(5802, "Plot 2D contour")};
    const std::array<const char*, 4> names = {"Background", "Foreground", "Minimun Z", "Maximum Z"};
    for (std::size_t k = 0; k < 4; ++k)
        swatch(f, 5803 + static_cast<int>(k), names[k], C2_Swatches[k], C2_Buttons[k], "Change");
    f.push_back(group(5810, "Type graph Fill Custom setting"));
    f.push_back(list(C2_Granularity, "Granularity"));
    f.push_back(spin(C2_Levels, "# Levels"));
    // Twenty columns are laid out whatever the granularity is, since put_column_states and
    // Put_Pref_Colours switch them while the dialog is open.
    for (int k = 1; k <= 20; ++k) {
        f.push_back(label(C2_Column_Swatch + k, ""));
        f.push_back(button(C2_Column_Button + k, "C", C2_Column_Swatch + k));
    }
    f.push_back(button(C2_Palette, "Palette A", C2_Granularity));
    return {Pref_Page_Contour, "Graph 2D contour", f};
}

}  // namespace

// ---- Interfaces ----------------------------------------------------------------------

Pref_Working_Copy& Working_Copy() {
    // One object for the whole program, made at the first call. References and addresses taken
    // from it stay valid, but its content is meaningful for the dialog just after
    // Fill_Preferences_Dialog has copied the preferences in.
    static Pref_Working_Copy w;
    return w;
}

void Set_Custom_Palette(int granularity) {
    // Leaves the palette as it is for a granularity without a table, such as 6 or 24. The test
    // also keeps the index below within the 60 entries.
    if (granularity < 4 || granularity > 20 || granularity % 4 != 0) return;
    // Palette A holds the tables of 4, 8, 12 and 16 colours before that of granularity.
    std::size_t start = 0;
    // For granularity 12 the sum is 4 + 8 = 12, so entries 12 to 23 are copied; for 20 it is 40
    // and the copy ends at entry 59, the last one. Palette columns beyond the granularity keep
    // their colours.
    for (int g = 4; g < granularity; g += 4) start += static_cast<std::size_t>(g);
    for (std::size_t k = 0; k < static_cast<std::size_t>(granularity); ++k) {
        const Rgb_Triple& c = Palette_A[start + k];
        Working_Copy().Contour_Palette[k] = Rgb(c.Red, c.Green, c.Blue);
    }
}

// Chooses the page from the plot mode, whose trailing blanks are ignored. The contour and 3D modes
// also ask for the two profile pages to be disabled. A mode not listed leaves the result at its
// default values.
Opening_Page Pref_Opening_Page(const std::string& plot_mode, bool quick_view_open, bool prf_active) {
    const std::string_view mode = core::trim_right(plot_mode);
    Opening_Page o;
    if (mode == "single" || mode == "multi") {
        o.Page = prf_active ? Pref_Page_Prf : Pref_Page_Graph2D;
    } else if (mode == "graph2dcontour" || mode == "graph_2dcontour") {
        o = {Pref_Page_Contour, true};
    } else if (mode == "graph3d") {
        o = {Pref_Page_Graph3D, true};
    } else if (mode == "graph3dsurf") {
        o = {Pref_Page_Surface3D, true};
    }
    // An open quick view wins over the mode for the page, but a request to disable the profile
    // pages remains in force.
    if (quick_view_open) o.Page = Pref_Page_QuickView;
    return o;
}

std::string Local_Preferences_Path() { return Settings_File_Path("local"); }

// Builds the resource of a page or, for any other number, that of the shell with its tab control
// and five buttons.
gui::Dialog_Resource Preferences_Dialog_Resource(int dialog) {
    switch (dialog) {
        case Pref_Page_Environment: return environment_page();
        case Pref_Page_Graph2D: return graph2d_page();
        case Pref_Page_Graph3D: return graph3d_page();
        case Pref_Page_Surface3D: return surface_page();
        case Pref_Page_Profiles: return profiles_page();
        case Pref_Page_Prf: return prf_page();
        case Pref_Page_QuickView: return quick_view_page();
        case Pref_Page_Contour: return contour_page();
        default: break;
    }
    gui::Dialog_Field tabs{Pref_Tab_Control, Field_Kind::Tab};
    tabs.pages.assign(Pref_Pages.begin(), Pref_Pages.end());
    return {Preferences_Dialog_Id,
            "Preferences",
            {tabs, button(Pref_Apply, "Apply"), button(Pref_Exit, "Exit"),
             button(Pref_Save_Global, "Save global preferences"), button(Pref_Save_Local, "Save local pref."),
             button(Pref_Load_Local, "Load local pref.")}};
}

void Register_Preferences_Resources() {
    for (int page : Pref_Pages) gui::Register_Dialog(Preferences_Dialog_Resource(page));
    gui::Register_Dialog(Preferences_Dialog_Resource(Preferences_Dialog_Id));
}

// Runs the dialog from loading to unloading. It is loaded first because the filling routines write
// to its fields, and filled before it is shown. Exit and closing the window are equivalent:
// neither applies anything, but what was applied, loaded or set at once stays.
void Preferences_Dialog(std::optional<int> /*load_option*/) {
    gui::WDialogLoad(Preferences_Dialog_Id);
    Fill_Preferences_Dialog();
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    const Opening_Page open = Pref_Opening_Page(Plot().PlotMode, Plot().QuickView_Open, Store().Prf_Loaded);
    gui::WDialogSelect(Preferences_Dialog_Id);
    if (open.Profile_Pages_Disabled)
        for (int page : {Pref_Page_Profiles, Pref_Page_Prf})
            gui::WDialogTabState(Pref_Tab_Control, page, Field_State::Disabled);
    gui::WDialogSetTab(Pref_Tab_Control, open.Page);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        gui::WDialogSelect(Preferences_Dialog_Id);
        // This is tested before the window of the message, so that uncovering another window of
        // the program is served too while the dialog is open.
        if (m.kind == gui::Message_Kind::Expose) {
            repaint_all_swatches();
            Refresh_Plot_Overlays();
            continue;
        }
        // While the dialog is open the other windows take no commands.
        if (m.window != Preferences_Dialog_Id) continue;
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind == gui::Message_Kind::Push_Button) {
            if (m.value1 == Pref_Exit) break;
            Pref_Button_Pressed(m.value1);
        } else if (m.kind == gui::Message_Kind::Field_Changed) {
            Pref_Field_Changed(m.value1, m.value2);
        }
        // The handlers may have worked on a page or opened a selector or message box, so the shell
        // is selected again before the next message is awaited.
        gui::WDialogSelect(Preferences_Dialog_Id);
    }
    // Unloading names no dialog and acts on the current one, so the shell has to be selected just
    // before it.
    gui::WDialogSelect(Preferences_Dialog_Id);
    gui::WDialogUnload();
}

void Wire_Preferences_Commands(Command_Handlers& commands) {
    // The resources are registered before the command is set, so they are in place whenever the
    // command loads the dialog by its number.
    Register_Preferences_Resources();
    commands.Set(Preferences_Command, [] { Preferences_Dialog(); });
}

}  // namespace kestrel::tracewell
