// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/peak_files.hpp"

#include <algorithm>
#include <array>
#include <filesystem>  // for the overwrite question

#include "detect/auto_detect.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {

using core::fmt_fixed;
using core::fmt_int;
using gui::Field_Kind;

namespace {

// Returns an owned copy, so the result outlives the view it was made from. Blanks are taken off
// the right end alone; leading ones stay, and the fixed layouts below rely on that.
std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// Cuts by bytes and accepts text shorter than n: the minimum with the size makes n = 80 on a
// three-byte string return all three bytes.
std::string first_chars(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

// Shared heading of the free, background and Propseek files. The separator goes in between
// directory and name even when the directory is blank.
std::string data_file_line(const Peak_File_Source& src) {
    return "! Data file : " + src.Directory + std::string(1, src.Path_Separator) + src.File_Name;
}

// One peak as three columns of width 15 with 5 decimals, shared by the free and Propseek files.
// The other three formats have their own widths and build their peak lines themselves, so a change
// here does not reach them.
std::string peak_line(const Detected_Peak& p) {
    return fmt_fixed(p.x, 15, 5) + fmt_fixed(p.y, 15, 5) + fmt_fixed(p.background, 15, 5);
}


// Profile 1 as the files quote it.
Peak_File_Source first_profile() {
    // Profile 1 must exist when this runs. Both save commands call it after finding that there are
    // peaks or points to write. The values are copied, so later changes to the store do not reach
    // the source record.
    Peak_File_Source s;
    const auto& p = Store().Pattern(1);
    const auto& r = Store().Record(1);
    s.Directory = trimmed(r.Directory);
    s.File_Name = trimmed(r.File_Name);
    s.Instrument = trimmed(p.format_label);
    s.Title = trimmed(p.title);
    // Trimmed because the dialogs and Propseek_Lines compare the whole word with "2theta" and
    // "TOF"; padding left on the end would make both comparisons fail.
    s.Scat_Var = trimmed(p.scat_var);
    s.Lambda1 = p.wavelengths[0];
    s.Path_Separator = Configuration().Path_Separator;
    return s;
}

// A view into the shared marks, not a copy. Save_Peaks_File takes it before its dialogs open and
// still reads it when the lines are built, so the marks must stay unchanged in between. The count
// is clamped before the cast: -1 gives an empty span instead of a huge unsigned size.
std::span<const Detected_Peak> detected_peaks() {
    const auto& m = Calc_Marks();
    return {m.Detected_Peaks.data(), static_cast<std::size_t>(std::clamp(m.Detected_Count, 0, Max_Calc_Points))};
}

// Same rule as for the peaks: the span points into the marks, and a negative count reads as no
// points, which the save command reports as nothing selected.
std::span<const Background_Point> background_points() {
    const auto& m = Calc_Marks();
    return {m.Background_Points.data(),
            static_cast<std::size_t>(std::clamp(m.Background_Count, 0, Max_Calc_Points))};
}

// The stamp is in local time. localtime_r fills the caller's own struct instead of the C library's
// shared one.
std::string now_stamp() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return Creation_Stamp(local);
}

// The ids are the contract with bisectix_dialog, which fills and reads the fields by number. The
// four radio buttons form one list whose order matters: d-spacing (1023) stands before Q (1022),
// and the choice read through 1020 goes to the file as ITYPE.
gui::Dialog_Resource bisectix_resource() {
    return {Bisectix_Dialog_Id,
            "Input parameters for BISECTIX",
            {{1387, Field_Kind::Group_Box, "Title"},
             {1386, Field_Kind::String, ""},
             {1384, Field_Kind::Integer, "# of lines used"},
             {1020, Field_Kind::Radio_Button, "Theta Bragg", 1},
             {1021, Field_Kind::Radio_Button, "2-theta angle", 1},
             {1023, Field_Kind::Radio_Button, "d-spacing", 1},
             {1022, Field_Kind::Radio_Button, "Q specified", 1},
             {1360, Field_Kind::Check_Box, "Cubic"},
             {1361, Field_Kind::Check_Box, "Tetragonal"},
             {1362, Field_Kind::Check_Box, "Hexagonal"},
             {1363, Field_Kind::Check_Box, "Orthorhombic"},
             {1364, Field_Kind::Check_Box, "Monoclinic"},
             {1365, Field_Kind::Check_Box, "Triclinic"},
             {1366, Field_Kind::Real, ": Amax (A)"},
             {1367, Field_Kind::Real, ": Bmax (A)"},
             {1368, Field_Kind::Real, ": Cmax (A)"},
             {1369, Field_Kind::Real, ": BEmin (o)"},
             {1370, Field_Kind::Real, ": BEmax (o)"},
             {1371, Field_Kind::Real, ": VOLmin (A3)"},
             {1372, Field_Kind::Real, ": VOLmax (A3)"},
             {1373, Field_Kind::Real, ": Wavelength (A)"},
             {1374, Field_Kind::Real, ": Mol. weight (g)"},
             {1375, Field_Kind::Real, ": Density (g/cm3)"},
             {1376, Field_Kind::Real, ": Density error"},
             {1377, Field_Kind::Real, ": Data absolute error (EPS)"},
             {1378, Field_Kind::Real, ": Lower figure of merit (FOM)"},
             {1379, Field_Kind::Integer, ": # Max. impurity lines (eg. 3 or -3)"},
             {1380, Field_Kind::Check_Box, "A priori search of zero shift"},
             {1381, Field_Kind::Check_Box, "Zero shift refinement"},
             {1593, Field_Kind::Check_Box, "Bisectix06 option"},
             {1, Field_Kind::Push_Button, "OK"},
             {2, Field_Kind::Push_Button, "Cancel"}}};
}

// The three output buttons must keep this order, since the choice read through 1571 picks
// SHORT-OUTPUT, LONG-OUTPUT or NO-OUTPUT by position in Propseek_Lines.
gui::Dialog_Resource propseek_resource() {
    return {Propseek_Dialog_Id,
            "Input parameters for PROPSEEK",
            {{1565, Field_Kind::String, "Title"},
             {1566, Field_Kind::String, "Lattice Type"},
             {1567, Field_Kind::String, "Cell Parameters"},
             {1568, Field_Kind::String, "Tolerance (TOF/2theta)"},
             {1569, Field_Kind::String, "K range (kxmin,kxmax, ...)"},
             {1570, Field_Kind::String, "Number of Points (Na* Nb* Nc*)"},
             {1575, Field_Kind::String, "Wavelength (CW) / Dtt1(TOF)"},
             {1571, Field_Kind::Radio_Button, "Short Output", 1},
             {1572, Field_Kind::Radio_Button, "Long Output", 1},
             {1573, Field_Kind::Radio_Button, "No output of intermediate calculations", 1},
             {1574, Field_Kind::Check_Box, "Search only special k-vectors"},
             {1, Field_Kind::Push_Button, "OK"},
             {2, Field_Kind::Push_Button, "Cancel"}}};
}

// The smallest of the four dialogs: the remaining ITO parameters are constants written by
// Ito_Lines and are not offered to the user.
gui::Dialog_Resource ito_resource() {
    return {Ito_Dialog_Id,
            "Input parameters for ITO",
            {{1594, Field_Kind::String, "Title"},
             {1598, Field_Kind::Real, "Wavelength (A):"},
             {1602, Field_Kind::Real, "zero shift:"},
             {1, Field_Kind::Push_Button, "OK"},
             {2, Field_Kind::Push_Button, "Cancel"}}};
}

// The order of the radio buttons decides the CHOICE value in the file: Treor_Lines writes the
// position plus one, so adding or moving a button changes what is written.
gui::Dialog_Resource treor_resource() {
    return {Treor_Dialog_Id,
            "Input paramaters for TREOR",
            {{1603, Field_Kind::String, "Title"},
             {1604, Field_Kind::Radio_Button, "Theta Bragg (\u00ba)", 1},
             {1605, Field_Kind::Radio_Button, "2Theta angle (\u00ba)", 1},
             {1606, Field_Kind::Radio_Button, "d- spacing (A)", 1},
             {1607, Field_Kind::Real, "Cell edge max (A):"},
             {1608, Field_Kind::Real, "Vol_max (A**3):"},
             {1609, Field_Kind::Real, "Beta_max (\u00ba):"},
             {1611, Field_Kind::Real, "Wavelength (A):"},
             {1610, Field_Kind::Real, "Zero shift:"},
             {1613, Field_Kind::Real, "F.O.M.:"},
             {1, Field_Kind::Push_Button, "OK"},
             {2, Field_Kind::Push_Button, "Cancel"}}};
}

// Shows the loaded dialog modally; true on OK. On Cancel the dialog is
// unloaded.
bool shown_ok() {
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    // Leaving the dialog by anything other than OK (button 1) counts as Cancel.
    if (gui::Dialog_Exit_Button() != 1) {
        gui::WDialogUnload();
        return false;
    }
    // The dialog is still loaded here on purpose: the caller has to read its fields first and then
    // unload it itself.
    return true;
}

// Types 2, 3 and 4 take entries 0, 1 and 2 of the caller's table; type 1 and anything else take
// the profile's own wavelength. With the Bisectix table, type 3 gives 0.70926. The table is a
// parameter because the ITO dialog uses other Mo and Co values.
float type_wavelength(int peak_type, float lambda1, const std::array<double, 3>& cu_mo_co) {
    switch (peak_type) {
        case 2: return static_cast<float>(cu_mo_co[0]);
        case 3: return static_cast<float>(cu_mo_co[1]);
        case 4: return static_cast<float>(cu_mo_co[2]);
        default: return lambda1;
    }
}

// Fills in only after OK; on Cancel it returns false with in untouched. Everything but the output
// choice and the check box is kept as text, so what the user types reaches the file without being
// parsed or checked here.
bool propseek_dialog(const Peak_File_Source& src, Propseek_Input& in) {
    gui::Register_Dialog(propseek_resource());
    gui::WDialogLoad(Propseek_Dialog_Id);
    std::string head, group, cell;
    // The title of the data file may carry the space group and the cell, so one text supplies the
    // defaults of three fields.
    Split_Propseek_Title(src.Title, head, group, cell);
    gui::WDialogPutString(1565, head);
    gui::WDialogPutString(1566, trimmed(group));
    gui::WDialogPutString(1567, first_chars(cell, 80));
    const std::string var = src.Scat_Var;
    // The default tolerance depends on the profile's variable. For other variables the field gets
    // no default, and Propseek_Lines writes no tolerance line for them either.
    if (var == "2theta") gui::WDialogPutString(1568, "  0.300 ");
    else if (var == "TOF") gui::WDialogPutString(1568, " 2000.00 ");
    gui::WDialogPutString(1569, "   0.0  0.5    0.0  0.5    0.0  0.5 ");
    gui::WDialogPutString(1570, "      100         100         100 ");
    gui::WDialogPutString(1575, trimmed(fmt_fixed(src.Lambda1, 14, 5)));
    if (!shown_ok()) return false;
    in.Title = first_chars(gui::WDialogGetString(1565), 80);
    in.Space_Group = first_chars(gui::WDialogGetString(1566), 80);
    in.Cell = first_chars(gui::WDialogGetString(1567), 80);
    in.Tolerance = first_chars(gui::WDialogGetString(1568), 80);
    in.K_Range = first_chars(gui::WDialogGetString(1569), 80);
    in.K_Div = first_chars(gui::WDialogGetString(1570), 80);
    in.Wavelength = first_chars(gui::WDialogGetString(1575), 80);
    // A result below 1 is raised to 1, the Short Output button.
    in.Output = std::max(1, gui::WDialogGetRadioButton(1571));
    in.K_Commensurate = gui::WDialogGetCheckBox(1574);
    gui::WDialogUnload();
    return true;
}

// The count is the default for the number of lines used. The user may change it, and
// Bisectix_Lines caps it again at the number of peaks.
bool bisectix_dialog(const Peak_File_Source& src, int peak_type, int count, Bisectix_Input& in) {
    gui::Register_Dialog(bisectix_resource());
    gui::WDialogLoad(Bisectix_Dialog_Id);
    gui::WDialogPutString(1386, src.Title);
    gui::WDialogPutInteger(1384, count);
    // Theta and Q are disabled, which leaves 2-theta and d-spacing for the user to pick.
    gui::WDialogFieldState(1020, gui::Field_State::Disabled);
    gui::WDialogFieldState(1022, gui::Field_State::Disabled);
    if (src.Scat_Var == "2theta") gui::WDialogPutRadioButton(1021);
    else if (src.Scat_Var == "TOF") gui::WDialogPutRadioButton(1022);
    // The defaults turn on the four systems from cubic to orthorhombic and leave monoclinic and
    // triclinic off, so an unchanged dialog gives the flags 1 1 1 1 0 0.
    for (int id : {1360, 1361, 1362, 1363}) gui::WDialogPutCheckBox(id, true);
    for (int id : {1364, 1365}) gui::WDialogPutCheckBox(id, false);
    for (int id : {1366, 1367, 1368}) gui::WDialogPutReal(id, 25.0, "(F6.1)");
    gui::WDialogPutReal(1369, 90.0, "(F6.1)");
    gui::WDialogPutReal(1370, 125.0, "(F6.1)");
    gui::WDialogPutReal(1371, 0.0, "(F9.1)");
    gui::WDialogPutReal(1372, 2500.0, "(F9.1)");
    // These three values repeat the first entries of Bisectix_Wavelengths. Keep the two in step,
    // or the wavelength offered here and the WAVE heading of the same file will disagree.
    gui::WDialogPutReal(1373, type_wavelength(peak_type, src.Lambda1, {1.540599, 0.70926, 1.78892}), "(F8.5)");
    for (int id : {1374, 1375, 1376}) gui::WDialogPutReal(id, 0.0, "(F8.3)");
    gui::WDialogPutReal(1377, 0.03, "(F8.3)");
    gui::WDialogPutReal(1378, 10.0, "(F8.3)");
    gui::WDialogPutInteger(1379, 0);
    gui::WDialogPutCheckBox(1380, false);
    gui::WDialogPutCheckBox(1381, true);
    gui::WDialogPutCheckBox(1593, false);
    if (!shown_ok()) return false;
    in.Title = first_chars(gui::WDialogGetString(1386), 30);
    in.Lines_Used = static_cast<int>(gui::WDialogGetInteger(1384));
    in.Spacing = gui::WDialogGetRadioButton(1020);
    // The order here is the order in the file: cubic, tetragonal, hexagonal, orthorhombic,
    // monoclinic, triclinic, matching JC, JT, JH, JO, JM, JTR in the line's trailing note.
    const int systems[6] = {1360, 1361, 1362, 1363, 1364, 1365};
    for (int k = 0; k < 6; ++k) in.Systems[static_cast<std::size_t>(k)] = gui::WDialogGetCheckBox(systems[k]) ? 1 : 0;
    in.Amax = gui::WDialogGetReal(1366);
    in.Bmax = gui::WDialogGetReal(1367);
    in.Cmax = gui::WDialogGetReal(1368);
    in.Bemin = gui::WDialogGetReal(1369);
    in.Bemax = gui::WDialogGetReal(1370);
    in.Volmin = gui::WDialogGetReal(1371);
    in.Volmax = gui::WDialogGetReal(1372);
    in.Wave = gui::WDialogGetReal(1373);
    in.Poimol = gui::WDialogGetReal(1374);
    in.Dens = gui::WDialogGetReal(1375);
    in.Delden = gui::WDialogGetReal(1376);
    in.Eps = gui::WDialogGetReal(1377);
    in.Fom = gui::WDialogGetReal(1378);
    in.N_Imp = static_cast<int>(gui::WDialogGetInteger(1379));
    in.Zero_Search = gui::WDialogGetCheckBox(1380) ? 1 : 0;
    in.Zero_Refinement = gui::WDialogGetCheckBox(1381) ? 1 : 0;
    in.Bisectix06_Option = gui::WDialogGetCheckBox(1593) ? 1 : 0;
    gui::WDialogUnload();
    return true;
}

// Like the other dialogs, it writes to in only after OK and unloads before returning, whichever
// way the user leaves.
bool ito_dialog(const Peak_File_Source& src, int peak_type, Ito_Input& in) {
    gui::Register_Dialog(ito_resource());
    gui::WDialogLoad(Ito_Dialog_Id);
    gui::WDialogPutString(1594, src.Title);
    // ITO's own choice of the Mo and Co lines (not those of 150 and 168).
    gui::WDialogPutReal(1598, type_wavelength(peak_type, src.Lambda1, {1.540599, 0.71354, 1.79278}), "(F10.5)");
    gui::WDialogPutReal(1602, 0.0, "(F10.5)");
    if (!shown_ok()) return false;
    in.Title = trimmed(first_chars(gui::WDialogGetString(1594), 30));
    // The title is the first line of the file, so a blank one is replaced by a fixed text. The
    // trim before the test makes a title of blanks count as blank.
    if (in.Title.empty()) in.Title = "ITO input parameters";
    in.Wavelength = gui::WDialogGetReal(1598);
    in.Zero = gui::WDialogGetReal(1602);
    gui::WDialogUnload();
    return true;
}

bool treor_dialog(const Peak_File_Source& src, int peak_type, Treor_Input& in) {
    gui::Register_Dialog(treor_resource());
    gui::WDialogLoad(Treor_Dialog_Id);
    gui::WDialogPutString(1603, src.Title);
    // 2Theta is preselected whatever variable the profile has; a user with d-spacings has to
    // change it.
    gui::WDialogPutRadioButton(1605);
    gui::WDialogPutReal(1607, 20.0, "(F6.1)");
    gui::WDialogPutReal(1608, 1500.0, "(F8.1)");
    gui::WDialogPutReal(1609, 125.0, "(F6.1)");
    gui::WDialogPutReal(1611, type_wavelength(peak_type, src.Lambda1, {1.540599, 0.70926, 1.78892}), "(F8.5)");
    gui::WDialogPutReal(1610, 0.0, "(F8.4)");
    gui::WDialogPutReal(1613, 10.0, "(F6.1)");
    if (!shown_ok()) return false;
    in.Title = trimmed(first_chars(gui::WDialogGetString(1603), 30));
    if (in.Title.empty()) in.Title = "Treor input parameters";
    // A result below 1 becomes 1 (theta), which keeps the CHOICE value derived from it at 2 or
    // more.
    in.Spacing = std::max(1, gui::WDialogGetRadioButton(1604));
    in.Cem = gui::WDialogGetReal(1607);
    in.Vol = gui::WDialogGetReal(1608);
    in.Beta = gui::WDialogGetReal(1609);
    in.Wave = gui::WDialogGetReal(1611);
    in.Zero = gui::WDialogGetReal(1610);
    in.Fom = gui::WDialogGetReal(1613);
    gui::WDialogUnload();
    return true;
}

// The save selector and the overwrite question; empty when the user
// cancelled either.
std::string choose_target(std::string_view default_name, std::string_view filter, std::string_view title,
                          bool change_dir, gui::Box_Icon icon) {
    // With change_dir the selector also gets the change-directory flag. The free, Propseek and
    // Bisectix files ask for it; the ITO, Treor and background files do not.
    const int flags = gui::Select_Save | (change_dir ? gui::Select_Change_Dir : 0);
    const std::string name = gui::WSelectFile(filter, flags, title, first_chars(default_name, 200));
    // A cancelled selector and a blank name give the same empty result, which the callers report
    // as "Cancelled".
    if (gui::Last_Selector_Ok() == 0 || trimmed(name).empty()) return {};
    std::error_code ec;
    // The error_code form does not throw. A path that cannot be examined counts as absent, so no
    // question is asked and the attempt to write decides.
    if (std::filesystem::exists(name, ec)) {
        gui::WMessageBox(gui::Box_Buttons::Yes_No, icon, 2, "The file exist,\rDo you want overwrite it?",
                         "Over Write this file?");
        // Declining the overwrite ends the whole command; the selector is not opened a second
        // time.
        if (gui::Last_Box_Button() != 1) return {};
    }
    return trimmed(name);
}

// Writes the lines as a replacement of name; false when the file could not
// be made or a write failed (an old file then stays as it was).
bool write_lines(const std::string& name, const std::vector<std::string>& lines) {
    core::Replacement_File f;
    if (!f.open(name)) return false;
    // The whole content is assembled in memory first, so the file receives it in a single write.
    std::string bytes = Peak_File_Bytes(lines);
    f.write(bytes);
    return f.commit();
}

}  // namespace

// std::tm counts months from 0 and years from 1900, hence the two corrections: tm_mon 2 and
// tm_year 106 are written as month 3 of 2006. The caller supplies the time, so the result depends
// on the argument alone.
std::string Creation_Stamp(const std::tm& t) {
    return trimmed(fmt_int(t.tm_mday, 2) + "/" + fmt_int(t.tm_mon + 1, 2) + "/" + fmt_int(t.tm_year + 1900, 4) +
                   " at " + fmt_int(t.tm_hour, 2) + ":" + fmt_int(t.tm_min, 2) + ":" + fmt_int(t.tm_sec, 2) + " ");
}

// Each line gets a newline, the last one too; no lines give an empty string.
std::string Peak_File_Bytes(std::span<const std::string> lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\n";
    return bytes;
}

// Cuts at the last dot only: "run.01.dat" with ".bsx" becomes "run.01.bsx". A name without a dot
// just gets the extension added.
std::string Data_File_Name_With(std::string_view file_name, std::string_view ext) {
    std::string n = trimmed(file_name);
    const auto dot = n.rfind('.');
    if (dot != std::string::npos) n.erase(dot);
    return n + std::string(ext);
}

// Three heading lines starting with "!" come first, then the peaks in the order they are stored;
// nothing is sorted or filtered.
std::vector<std::string> Free_Peak_Lines(const Peak_File_Source& src, std::span<const Detected_Peak> peaks) {
    std::vector<std::string> v = {data_file_line(src), "! Format    : " + src.Instrument,
                                  "! peak_position   peak_intensity    peak_background"};
    for (const auto& p : peaks) v.push_back(peak_line(p));
    return v;
}

// Same heading as the free peak file, but with two columns, since a background point has no third
// value.
std::vector<std::string> Background_Lines(const Peak_File_Source& src, std::span<const Background_Point> points) {
    std::vector<std::string> v = {data_file_line(src), "! Format    : " + src.Instrument,
                                  "! Position      Background_value"};
    for (const auto& p : points) v.push_back(fmt_fixed(p.x, 15, 5) + fmt_fixed(p.y, 15, 5));
    return v;
}

void Split_Propseek_Title(std::string_view title_in, std::string& head, std::string& space_group,
                          std::string& cell) {
    const std::string work = trimmed(title_in);
    // Defaults for a title without the marks: the space group stays " P" without "SPGR:", and the
    // cell keeps these values without "CELL:".
    space_group = " P";
    cell = "   5.5000  5.5000  6.0000   90.0   90.0   90.0";
    // Both marks are searched from the start of the title and matched with their exact capitals.
    // For "Alloy CELL: 4 4 6 90 90 90 SPGR: P 4", the head is "Alloy ", the cell is the text
    // between the marks and the space group is " P 4".
    const auto s = work.find("SPGR:");
    if (s != std::string::npos) space_group = work.substr(s + 5);
    auto c = work.find("CELL:");
    if (c != std::string::npos) {
        if (s == std::string::npos) cell = first_chars(std::string_view(work).substr(c + 5), 60);
        else if (s > c) cell = work.substr(c + 5, s - (c + 5));
        else cell.clear();
    } else {
        // Without a cell mark the cut moves to the end, so the head is the whole title.
        c = work.size();
    }
    head = work.substr(0, c);
}

// A pure builder: stamp, x-space and peaks all come in as arguments, so the same input gives the
// same lines.
std::vector<std::string> Propseek_Lines(const Peak_File_Source& src, const Propseek_Input& in,
                                        std::string_view stamp, std::string_view xspace_in,
                                        std::span<const Detected_Peak> peaks) {
    std::vector<std::string> v = {"! Input file for PROPSEEK", "! created by Tracewell-2006:" + trimmed(stamp),
                                  data_file_line(src),         "TITLE " + trimmed(in.Title),
                                  "SPGR    " + trimmed(in.Space_Group), "CELL    " + trimmed(in.Cell)};
    static constexpr const char* outputs[3] = {"SHORT-OUTPUT", "LONG-OUTPUT", "NO-OUTPUT"};
    // The choice is held to 1..3 before it becomes an index 0..2; an Output of 0 therefore writes
    // SHORT-OUTPUT instead of reading outside the table.
    v.emplace_back(outputs[std::clamp(in.Output, 1, 3) - 1]);
    if (in.K_Commensurate) v.emplace_back("K_COMMENSURATE");
    // The tolerance keyword follows the profile's own variable, while the list keyword below
    // follows the window's x-space. A 2theta profile shown in d gives CWTOL together with D_LIST.
    if (src.Scat_Var == "2theta") v.push_back("CWTOL " + trimmed(in.Wavelength) + "  " + trimmed(in.Tolerance));
    else if (src.Scat_Var == "TOF") v.push_back("TOFTOL " + trimmed(in.Wavelength) + "  " + trimmed(in.Tolerance));
    v.push_back("K_RANGE " + trimmed(in.K_Range));
    v.push_back("K_DIV   " + trimmed(in.K_Div));
    v.emplace_back("! peak_position  peak_intensity  peak_background");
    const std::string xspace = trimmed(xspace_in);
    std::string keyword;
    if (xspace == "2theta" || xspace == "----") keyword = "2THETA_LIST  ";
    else if (xspace == "TOF") keyword = "TOF_LIST  ";
    else if (xspace == "d-space") keyword = "D_LIST  ";
    else if (xspace == "q-space") keyword = "Q_LIST  ";
    else if (xspace == "s-space") keyword = "D*_LIST  ";
    // The number after the keyword is the count of peak lines that follow, so both must come from
    // the same span.
    if (!keyword.empty()) v.push_back(keyword + fmt_int(static_cast<long long>(peaks.size()), 5));
    for (const auto& p : peaks) v.push_back(peak_line(p));
    return v;
}

// A single wavelength is given twice, so the WAVE heading has three values for every peak type.
// The doublet types ignore lambda1.
std::array<double, 3> Bisectix_Wavelengths(int peak_type, float lambda1) {
    switch (peak_type) {
        case 2: return {1.540599, 1.54439, 0.5};
        case 3: return {0.70926, 0.71354, 0.5};
        case 4: return {1.78892, 1.79285, 0.5};
        default: return {lambda1, lambda1, 1.0};
    }
}

std::vector<std::string> Bisectix_Lines(const Peak_File_Source& src, const Bisectix_Input& in, int peak_type,
                                        std::string_view stamp, std::span<const Detected_Peak> peaks) {
    std::vector<std::string> v = {"# Input file for WBisectix06", "# created by Tracewell-2006:" + trimmed(stamp),
                                  "! DATA FILE: " + src.File_Name, "! INSTRM: " + src.Instrument};
    // The heading uses the peak type and the profile's wavelength, not the wavelength edited in
    // the dialog; that one goes to the WAVE value further down.
    const auto w = Bisectix_Wavelengths(peak_type, src.Lambda1);
    // Single-precision values, as the file's reals are.
    std::string l5 = "! WAVE: ";
    for (double x : w) l5 += " " + fmt_fixed(static_cast<float>(x), 8, 5);
    v.push_back(l5);
    v.push_back(" " + trimmed(first_chars(in.Title, 30)));
    // The smaller of the two counts: 30 peaks with 20 lines asked for gives N = 20. All 30 peaks
    // are still written at the end of the file.
    const int n = std::min(static_cast<int>(peaks.size()), in.Lines_Used);
    std::string l7;
    // The values must stay in the order named by the trailing note. With N = 20, Spacing 2 and the
    // default systems they are 20, 2, 1, 1, 1, 1, 0, 0.
    for (int k : {n, in.Spacing, in.Systems[0], in.Systems[1], in.Systems[2], in.Systems[3], in.Systems[4],
                  in.Systems[5]})
        l7 += " " + fmt_int(k, 3);
    v.push_back(l7 + std::string(22, ' ') + "! N,ITYPE,JC,JT,JH,JO,JM,JTR");
    const auto f = [](double x) { return static_cast<float>(x); };
    // The volumes come before the angles here, the reverse of the dialog's order, so take care
    // when matching fields to columns.
    v.push_back(fmt_fixed(f(in.Amax), 6, 1) + fmt_fixed(f(in.Bmax), 6, 1) + fmt_fixed(f(in.Cmax), 6, 1) +
                fmt_fixed(f(in.Volmin), 9, 1) + fmt_fixed(f(in.Volmax), 9, 1) + fmt_fixed(f(in.Bemin), 6, 1) +
                fmt_fixed(f(in.Bemax), 6, 1) + std::string(6, ' ') + "! AMAX,BMAX,CMAX,VOLMIN,VOLMAX,BEMIN,BEMAX");
    v.push_back(" " + fmt_fixed(f(in.Wave), 8, 5) + " " + fmt_fixed(f(in.Poimol), 8, 3) + " " +
                fmt_fixed(f(in.Dens), 8, 3) + " " + fmt_fixed(f(in.Delden), 8, 3) + std::string(18, ' ') +
                "! WAVE,POIMOL,DENS,DELDEN");
    std::string l10 = " " + fmt_fixed(f(in.Eps), 8, 3) + " " + fmt_fixed(f(in.Fom), 8, 3);
    // The last value, ISUP, is fixed at 2; the dialog does not offer it.
    for (int k : {in.N_Imp, in.Zero_Search, in.Zero_Refinement, in.Bisectix06_Option, 2}) l10 += fmt_int(k, 4);
    v.push_back(l10 + std::string(16, ' ') +
                "! EPS,FOM, N_IMP, ZERO_search, ZERO_refinement, BISECTIX06_OPTION, ISUP");
    // Not peak_line: this format has widths 14, 16 and 16, with 3 decimals for intensity and
    // background.
    for (const auto& p : peaks) v.push_back(fmt_fixed(p.x, 14, 5) + fmt_fixed(p.y, 16, 3) + fmt_fixed(p.background, 16, 3));
    return v;
}

std::vector<std::string> Ito_Lines(const Ito_Input& in, std::span<const Detected_Peak> peaks) {
    std::vector<std::string> v = {trimmed(in.Title)};
    const float wave = static_cast<float>(in.Wavelength);
    // A wavelength under 0.001, such as a field left at zero, replaces the whole parameter line
    // with a single "9".
    if (wave < 0.001f) {
        v.emplace_back("9");
    } else {
        // The fields are joined without separators, so position alone tells them apart. The pieces
        // before the wavelength take 4 + 6 + 5 + 5 = 20 columns, which puts it in columns 21 to
        // 30; changing one width shifts everything after it.
        std::string c = "00 4";
        for (int k = 0; k < 3; ++k) c += fmt_int(0, 2);
        c += fmt_fixed(3.0, 5, 2) + fmt_fixed(4.5, 5, 2) + fmt_fixed(wave, 10, 5) + fmt_int(0, 2) + "00";
        for (int k : {3, 6, 6, 6, 0}) c += fmt_int(k, 2);
        v.push_back(c);
    }
    // The zero shift is the user's value; the other three numbers on this line are constants.
    v.push_back(fmt_fixed(static_cast<float>(in.Zero), 10, 5) + fmt_fixed(4.0, 10, 5) + fmt_fixed(14.0, 10, 5) +
                fmt_fixed(0.0, 10, 5));
    // ITO gets positions only; intensity and background are dropped. The line "0.0" and then END
    // close the list.
    for (const auto& p : peaks) v.push_back(fmt_fixed(p.x, 10, 5));
    v.emplace_back("0.0 ");
    v.emplace_back("END");
    return v;
}

// Here the peaks come before the parameters: title, peak lines, a blank line, then the keywords up
// to END*.
std::vector<std::string> Treor_Lines(const Treor_Input& in, std::span<const Detected_Peak> peaks) {
    std::vector<std::string> v = {trimmed(in.Title)};
    for (const auto& p : peaks)
        v.push_back("  " + fmt_fixed(p.x, 12, 5) + "  " + fmt_fixed(p.y, 12, 5) + "  " + fmt_fixed(p.background, 12, 5));
    v.emplace_back(" ");
    // The dialog's position plus one: theta 1 gives CHOICE=2, 2Theta 2 gives 3 and d-spacing 3
    // gives 4.
    v.push_back("  CHOICE=" + fmt_int(in.Spacing + 1, 1) + ",");
    const auto f = [](double x) { return static_cast<float>(x); };
    v.push_back("  WAVE=" + fmt_fixed(f(in.Wave), 8, 5) + ",");
    // A Beta of zero or less leaves the MONO keyword out altogether.
    if (f(in.Beta) > 0.0f) v.push_back("  MONO=" + fmt_fixed(f(in.Beta), 6, 2) + ",");
    v.push_back("  VOL=" + fmt_fixed(f(in.Vol), 7, 0) + ",");
    // A cell edge of 0.001 or less is written as 20, the same value the dialog offers as its
    // default.
    v.push_back("  CEM=" + fmt_fixed(f(in.Cem) <= 0.001f ? 20.0f : f(in.Cem), 5, 0) + ",");
    if (f(in.Fom) > 0.001f) v.push_back("  MERIT=" + fmt_fixed(f(in.Fom), 5, 0) + ",");
    v.emplace_back("  END*");
    return v;
}


// Runs in a fixed order: check peaks and format, ask for parameters, ask for the file, build the
// lines, write. Status stays -1 until the write has succeeded, so each early return reports
// failure, with the reason in message. On success message holds the file name instead. file_name
// may be null.
void Save_Peaks_File(std::string_view selector_in, int& status, std::string& message, std::string* file_name) {
    status = -1;
    if (file_name) file_name->clear();
    const auto peaks = detected_peaks();
    if (peaks.empty()) {
        message = "No peaks has been selected";
        return;
    }
    const std::string selector = trimmed(selector_in);
    enum class Form { Free, Propseek, Bisectix, Ito, Treor } form;
    if (selector == "FreeFormat") form = Form::Free;
    else if (selector == "propseekFormat") form = Form::Propseek;
    else if (selector == "BisectixFormat") form = Form::Bisectix;
    else if (selector == "ItoFormat") form = Form::Ito;
    else if (selector == "TreorFormat") form = Form::Treor;
    else {
        message = "File format unknow!";
        return;
    }
    const Peak_File_Source src = first_profile();
    // The peak type chosen in the peak-detection dialog (1 single peaks, 2 Cu,
    // 3 Mo, 4 Co K-alpha doublets).
    const int peak_type = Detection().Peak_Type;
    Propseek_Input propseek;
    Bisectix_Input bisectix;
    Ito_Input ito;
    Treor_Input treor;
    // Only the input of the chosen format is filled; the others keep their defaults and are not
    // read. The free format has no dialog, so ok stays true.
    bool ok = true;
    switch (form) {
        case Form::Free: break;
        case Form::Propseek: ok = propseek_dialog(src, propseek); break;
        case Form::Bisectix: ok = bisectix_dialog(src, peak_type, static_cast<int>(peaks.size()), bisectix); break;
        case Form::Ito: ok = ito_dialog(src, peak_type, ito); break;
        case Form::Treor: ok = treor_dialog(src, peak_type, treor); break;
    }
    if (!ok) {
        message = "Cancelled";
        return;
    }
    std::string name;
    switch (form) {
        case Form::Free:
            name = choose_target("peak.aps", "Peaks data file (*.*)|*.*|", "Save Peaks Data File", true,
                                 gui::Box_Icon::Question);
            break;
        case Form::Propseek:
            name = choose_target("propseek.sat", "propseek data file (*.sat)|*.sat|", "Save Satellites Data File",
                                 true, gui::Box_Icon::Question);
            break;
        case Form::Bisectix:
            // The suggestion comes from the data file's name: "scan.dat" is offered as "scan.bsx".
            name = choose_target(Data_File_Name_With(src.File_Name, ".bsx"),
                                 "Bisectix06 data file (*.bsx)|*.bsx;*.bsx04;*.bsx06|", "Bisectix06 Data File", true,
                                 gui::Box_Icon::Question);
            break;
        case Form::Ito:
            name = choose_target(Data_File_Name_With(src.File_Name, ".ito"), "Ito 15 data file (*.ito)|*.ito|",
                                 "Rad15 Data File", false, gui::Box_Icon::Question);
            break;
        case Form::Treor:
            name = choose_target(Data_File_Name_With(src.File_Name, ".inp"), "Treor90 data file (*.inp)|*.inp|",
                                 "Treor90 Data File", false, gui::Box_Icon::Question);
            break;
    }
    // An empty name covers a cancelled selector as well as a refused overwrite.
    if (name.empty()) {
        message = "Cancelled";
        return;
    }
    // The lines are built after both dialogs, so the creation stamp shows when the file was
    // written, not when the command began.
    std::vector<std::string> lines;
    switch (form) {
        case Form::Free: lines = Free_Peak_Lines(src, peaks); break;
        case Form::Propseek: lines = Propseek_Lines(src, propseek, now_stamp(), Plot().XSpace, peaks); break;
        case Form::Bisectix: lines = Bisectix_Lines(src, bisectix, peak_type, now_stamp(), peaks); break;
        case Form::Ito: lines = Ito_Lines(ito, peaks); break;
        case Form::Treor: lines = Treor_Lines(treor, peaks); break;
    }
    if (!write_lines(name, lines)) {
        message = form == Form::Propseek ? "Unable to write Satellites data file!" : "Unable to write peaks data file!";
        return;
    }
    status = 0;
    message = name;
    // The free format leaves *file_name empty, as cleared at the start, though message names the
    // file. A caller can therefore tell from it whether an input file for one of the programs was
    // made.
    if (file_name && form != Form::Free) *file_name = name;
}

// Follows the same status and message rules as Save_Peaks_File, without a format choice or a
// parameter dialog.
void Save_Background_Points(int& status, std::string& message) {
    status = -1;
    const auto points = background_points();
    if (points.empty()) {
        message = "No background points has been selected";
        return;
    }
    const std::string name = choose_target("background.bgr", "Background points data file (*.bgr)|*.bgr|",
                                           "Save Background Points Data File", false, gui::Box_Icon::Stop);
    if (name.empty()) {
        message = "Cancelled";
        return;
    }
    // Profile 1 is read at this point to fill the heading, after the user has settled on a file.
    if (!write_lines(name, Background_Lines(first_profile(), points))) {
        message = "Unable to write background points data file!";
        return;
    }
    status = 0;
    message = name;
}

}  // namespace kestrel::tracewell
