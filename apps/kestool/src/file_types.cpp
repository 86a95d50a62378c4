// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu's file types, the file selectors that set the current file,
// the removal of the current file and the editor.
#include <algorithm>
#include <string>

#include "kestool.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "status_bar.hpp"

namespace kestrel::kestool {

// In the File-menu order: command id, menu text, the pattern counted to
// enable the item, the selector's filter. 40051, 40059 and 40066 offer
// another filter than the pattern they count.
const std::array<File_Type_Row, 34> file_type_rows = {{
    {40029, "ATM (Atom List Files)", "*.atm", "Atom List File|*.atm|"},
    {40017, "BAC (Background Files)", "*.bac", "Background File|*.bac|"},
    {40032, "IGR (Output Symmodes Information)", "*.igr", "Output Symmodes File|*.igr|"},
    {40036, "BVS ( Bond Valence Information Files)", "*.bvs", "Bond Valence Information File|*.bvs|"},
    {40035, "GNI ( General Input Files)", "*.gni", "General Input File|*.gni|"},
    {40034, "CIF (Crystallographic Information Files)", "*.cif", "Crystallographic Information File|*.cif|"},
    {40039, "COL (Reflections Files)", "*.col", "Reflection File|*.col|"},
    {40022, "COR (Intensity Correction Files)", "*.cor", "Intensity Correction File|*.cor|"},
    {40019, "DAT (Input Data Files)", "*.dat", "Input Data File|*.dat|"},
    {40030, "DIS (Geometric Calculations Files)", "*.dis", "Geometric Calculations File|*.dis|"},
    {40048, "SKF (Stackfit files)", "*.skf", "Stackfit input File|*.skf|"},
    {40042, "FOU ( Structure Factors Files)", "*.fou", "Structure Factors File|*.fou|"},
    {40041, "FSQ ( Reflections Data Files)", "*.fsq", "Reflections Data File|*.fsq|"},
    {40051, "QSC (Latticeview Files)", "*.qsc", "Latticeview File|*.qsc;*.gni|"},
    {40038, "HKL ( General Reflections Files)", "*.hkl", "General Reflections File|*.hkl|"},
    {40031, "INP (Revavuz Input Files)", "*.inp", "Input Revavuz File|*.inp|"},
    {40027, "INT (Integrated Intensity Files)", "*.int", "Integrated Intensity File|*.int|"},
    {40020, "IRF  (Instrumental Resolution Files)", "*.irf", "Instrumental Resolution File|*.irf|"},
    {40023, "MIC (Microstructural Information Files)", "*.mic", "Microestructural Information File|*.mic|"},
    {40057, "MRG (Merged reflection Files)", "*.mrg", "Merged reflection File|*.mrg|"},
    {40024, "OUT (General Output Information)", "*.out", "Output General File|*.out|"},
    {40018, "PCR (Input Control Files)", "*.pcr", "Input Control File|*.pcr|"},
    {40056, "PKS (Peaks from Revavuz Maps)", "*.pks", "Peaks from Revavuz Maps|*.pks|"},
    {40052, "PRF (Profile Refinement Files)", "*.prf", "Profile Refinement File|*.prf|"},
    {40037, "RED ( Input Mergix Files)", "*.red", "Input Mergix File|*.red|"},
    {40040, "REJ (Rejected Reflections Files )", "*.rej", "Rejected Reflections File|*.rej|"},
    {40065, "SAT (Input file for Propseek)", "*.sat", "Input file for Propseek|*.sat|"},
    {40021, "SHP (Numerical Profile Files)", "*.shp", "Numerical Profile File|*.shp|"},
    {40033, "SMB (Input Symmodes Files)", "*.smb", "Input Symmodes File|*.smb|"},
    {40026, "SUB (Profile Output Files)", "*.sub", "Profile Output File|*.sub|"},
    {40025, "SUM (Summary Information Files)", "*.sum", "Summary Information File|*.sum|"},
    {40066, "SUP (Output File of Propseek)", "*.sup", "Propseek Output File|*.kup|"},
    {40028, "SYM (Symmetry Output Files)", "*.sym", "Symmetry Output File|*.sym|"},
    {40059, "XY, XYS (XY or XYS files, Instr=10)", "*.xys", "XY/XYS File|*.xy; *.xys|"},
}};

// The entries are pairs of a description and its patterns, each part closed by a bar. The string
// literals join into one text, so an entry added here needs its closing bar or it runs into the
// next one.
const char* const Suite_Files_Filter =
    "Input Control Files (*.pcr)|*.pcr|Stackfit Input Files (*.skf)|*.skf|General Input Files (*.gni)|*.gni|"
    "Cristallographic Information Files (*.cif)|*.cif|"
    "Input Symmodes Files (*.smb)|*.smb|Revavuz Input Files (*.inp)|*.inp|General Output Information (*.out)|*.out|";

// Only the exact word "WIND" gets the Windows patterns; "LINU", "MACO" and any other word fall to
// the plain "*".
std::string_view Program_Filter(std::string_view system_word) {
    return system_word == "WIND" ? "Programs files|*.exe;*|" : "Programs files|*|";
}

// Differs from Program_Filter on Windows alone, where batch files are offered too.
std::string_view Script_Filter(std::string_view system_word) {
    return system_word == "WIND" ? "Programs/Scripts files|*.exe;*;*.bat|" : "Programs/Scripts files|*|";
}

// A linear search by id. The pointer goes into the constant table, so it stays valid and must not
// be freed; an id without a row gives null, which the caller has to test.
const File_Type_Row* find_file_type(int command_id) noexcept {
    for (const auto& r : file_type_rows)
        if (r.command_id == command_id) return &r;
    return nullptr;
}

// The ids come out in table order, which is not numeric order (40029 stands before 40017), so a
// binary search on the result would fail.
std::vector<int> Present_File_Types(std::string_view directory) {
    std::vector<int> ids;
    for (const auto& r : file_type_rows)
        if (gui::IOsDirInfo(directory, r.pattern) >= 1) ids.push_back(r.command_id);
    return ids;
}

// Sets every row one way or the other, so an item enabled earlier is greyed again once its last
// file is gone. The states are a snapshot and change only when this runs again.
void Fill_File_Type_List() {
    const std::vector<int> present = Present_File_Types("");
    for (const auto& r : file_type_rows) {
        // The counted pattern decides, not the filter: with *.gni files but no *.qsc file, 40051
        // stays disabled although its selector would list them.
        const bool on = std::find(present.begin(), present.end(), r.command_id) != present.end();
        gui::WMenuSetState(r.command_id, gui::Menu_State_Kind::Item_Enabled,
                           on ? gui::Item_State::Enabled : gui::Item_State::Disabled);
    }
}

namespace {

// Shared by both selectors; max_length counts bytes. The early returns all come before the first
// write to the current file, so a cancelled choice leaves the record and the status bar as they
// were.
void select_file(std::string_view filter, std::size_t max_length, bool at_last_dot) {
    auto& st = kestool_state();
    std::string chosen = gui::WSelectFile(filter, gui::Select_Change_Dir, "Select Kestrel Suite Files");
    // The outcome belongs to the latest selector, so it is asked for before another one can open.
    if (gui::Last_Selector_Ok() != 1 || chosen.empty()) return;
    if (chosen.size() > max_length) chosen.resize(max_length);
    const std::size_t sep = chosen.rfind(st.env.separator);
    if (sep == std::string::npos) return;
    Current_Code_File& f = st.file;
    // The separator stays with the directory, as the record requires: "/home/u/abc.pcr" has its
    // last '/' at 7, which gives "/home/u/" and "abc.pcr".
    f.working_directory = chosen.substr(0, sep + 1);
    Show_Status(2, Shortened_Directory(f.working_directory));
    f.file_name = chosen.substr(sep + 1);
    // With at_last_dot, "a.b.pcr" splits into code "a.b" and type "pcr"; a split at the first dot
    // would give the code "a".
    Split_Code_Type(f.file_name, at_last_dot, f.code, f.type);
    // Only the type is put in capitals. The code and file_name keep their case, since they must
    // still match the file on disk where case counts.
    f.type = core::Upper_Case(f.type);
    Show_Status(4, f.code);
    Show_Status(6, f.type);
}

}  // namespace

// Split at the last dot, as the command line's file: the code names the file
// chosen when the programs add their extension.
void Select_File_Of_Type(std::string_view filter) { select_file(filter, 255, true); }

void Select_Suite_Files() { select_file(Suite_Files_Filter, 1024, true); }

// Empties the code and type with their two status parts; the working directory stays, so part 2
// still holds true.
void Clear_Current_File() {
    auto& f = kestool_state().file;
    f.code.clear();
    f.type.clear();
    Show_Status(4, "");
    Show_Status(6, "");
}

void Toolbar_Editor(std::string_view file) {
    auto& st = kestool_state();
    // Trimmed first, so that a setting of blanks alone counts as no editor and leads to the
    // built-in one.
    const std::string editor(core::trim(st.settings.editor));
    if (!editor.empty()) {
        // Started as a windowed program without waiting, so the tool bar stays usable. A blank
        // file name is dropped from the arguments, and the editor then starts without a file.
        Launch_Program(editor, Launch_No_Wait, {std::string(core::trim(file))}, false);
        return;
    }
    // One built-in editor at a time: while its window is open, a further call returns without
    // loading the file. The stored handle can outlast its window, hence the second test.
    if (st.editor_window >= 0 && gui::Window_Is_Open(st.editor_window)) return;
    // A size that shows a control file's lines whole (the kit's own default is a few
    // characters), kept within the display.
    const int width = std::min(Editor_Width, std::max(1, gui::Display_Width() - 40));
    // A display 768 high gives 688, one 1080 high the full 700; the inner max keeps the size
    // positive on a display of 80 or less.
    const int height = std::min(Editor_Height, std::max(1, gui::Display_Height() - 80));
    // The handle is kept in the state so that the next call can tell whether this window is still
    // open.
    st.editor_window = gui::WindowOpenChild("Kestrel Suite Editor", width, height);
    gui::WEditFile(core::trim(file));
}

}  // namespace kestrel::kestool
