// SPDX-License-Identifier: GPL-3.0-or-later
// The eight pages of the input dialog, one routine each: the start state of
// a new input, the current values put into the controls, the controls taken
// back with the page's check, the reactions to a field change and the
// page's browse or change button.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "input_dialog.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "map_data.hpp"
#include "map_input.hpp"
#include "state.hpp"

namespace kestrel::mapforge {

namespace {

using gui::Field_State;
namespace id = input_dialog;

// An empty action gives '\0', which matches no case, so the page does nothing. The cast to
// unsigned char is needed because std::tolower is undefined for negative char values.
char action_of(std::string_view action) {
    return action.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(action.front())));
}

// Acts on whichever dialog is selected, so the caller selects its page first; some ids, such as
// the browse button's, occur on two pages.
void enable(int field, bool on) { gui::WDialogFieldState(field, on ? Field_State::Enabled : Field_State::Disabled); }

// A page fails its read: the page's message, Error_Flag.
void refuse(std::string_view message) {
    formats::Error_Message(message);
    // read_pages looks at this flag after each page and stops at the first one that set it. The
    // pages only set it; clearing is left to the dialog's loop.
    The_Mapforge_State().Error_Flag = true;
}

// The toolkit's error left by the gets since the last clearing.
bool toolkit_error() { return gui::WInfoError() != gui::Error_None; }

// Returns an owning string because the callers pass the temporary result of a get, which ends with
// the statement.
std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

// ---- the setting table of the space-group page ----

// Whether this page allocated the library's setting table (then it releases
// it again; a table another module set up stays as it was).
bool table_ours = false;

// The reference points into the library's own state and holds until Release_Space_Group_Table
// frees the table, so fetch it anew after a release. The table is filled on the first call that
// finds it empty.
const std::vector<symmetry::Spgr_Table_Row>& spgr_table() {
    auto& st = symmetry::spgr_tables_state();
    if (st.Spgr_Table.empty()) {
        symmetry::Init_Spgr_Table();
        // Set only here, where the table was found empty. Setting it for a table that was already
        // filled would make the release free another module's data.
        table_ours = true;
    }
    return st.Spgr_Table;
}

// The 1-based position of the first row with that number, 0 when none.
int first_row_of_number(long number) {
    const auto& t = spgr_table();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].Number == number) return static_cast<int>(i) + 1;
    // The callers use 0 as "no entry": a field change puts it into both symbol lists, and the read
    // leaves the symbol empty, which refuses the page.
    return 0;
}

// Both lists get one entry for each table row, in table order, so option k in either list means
// table[k - 1]. The field changes and the read depend on this: sorting a list, or dropping blank
// or repeated symbols from it, would make them pick the wrong row.
void fill_symbol_lists() {
    const auto& t = spgr_table();
    std::vector<std::string> hm, hall;
    hm.reserve(t.size());
    hall.reserve(t.size());
    for (const auto& row : t) {
        hm.emplace_back(core::trim_right(row.hm_symbol()));
        hall.emplace_back(core::trim_right(row.hall_symbol()));
    }
    gui::WDialogPutMenu(1017, hm, 1);
    gui::WDialogPutMenu(1018, hall, 1);
}

// ---- the atoms grid ----

constexpr int Atom_Grid = 1007;
// Column 1 is the label, 2 to 4 the coordinates, 5 Occ and 6 Biso, both when the page writes the
// grid and when it reads it.
constexpr int Atom_Columns = 6;

// max(n, 3) rows; rows 1..n labelled "Atom n" and open to entries, the
// rows up to 3 beyond n read-only.
void set_up_atom_rows(int n) {
    // The count may come straight from the user's typing, so negative and too large values are
    // brought into range before they size the grid. With n = 2 the grid has three rows, of which
    // row 3 is read-only; with n = 5 it has five, all open.
    n = std::clamp(n, 0, Max_Input_Atoms);
    gui::WGridRows(Atom_Grid, std::max(n, 3));
    for (int row = 1; row <= std::max(n, 3); ++row) {
        const bool open = row <= n;
        if (open) gui::WGridLabelRow(Atom_Grid, row, "Atom " + std::to_string(row));
        for (int col = 1; col <= Atom_Columns; ++col)
            gui::WGridStateCell(Atom_Grid, col, row, open ? gui::Cell_State::Enabled : gui::Cell_State::Read_Only);
    }
}

// The count the atoms page last showed in its grid (write), so that a map
// holding more atoms than the grid takes (the peaks of a binary map) keeps
// those beyond it when the user leaves the count as shown.
int atoms_shown = 0;

// The file name and its browse button open and close together. The reflections page has a button
// with the same id, so the atoms page must be the selected dialog here.
void enable_atom_files(bool on) {
    enable(1006, on);
    enable(id::Browse_Button, on);
}

// ---- the reflections page's fields enabled by a chosen file ----

constexpr std::array<int, 9> Column_Fields = {1130, 1132, 1133, 1134, 1135, 1140, 1131, 1136, 1137};
// In the order S_Min, S_Max, Sigma_Cut of Map_Input.
constexpr std::array<int, 3> Limit_Fields = {1077, 1149, 1150};

// A new input closes these fields until the browse button has brought a file name. Writing the
// current values leaves their state alone.
void enable_reflection_fields(bool on) {
    for (int f : Column_Fields) enable(f, on);
    for (int f : Limit_Fields) enable(f, on);
}

// Entry k belongs to List_Distances[k] for both the write and the read, so the order matters.
constexpr std::array<int, 3> Distance_Fields = {1119, 1122, 1126};

void enable_distances(bool on) {
    for (int f : Distance_Fields) enable(f, on);
}

// An empty directory stays empty, since adding the separator would turn it into the root. The
// empty test must also come first because back() is undefined on an empty string. With '/' as
// separator "/data" becomes "/data/", and "/data/" stays as it is.
std::string with_separator(const std::string& dir) {
    const char sep = The_Mapforge_State().Dir_Separator;
    if (dir.empty() || dir.back() == sep) return dir;
    return dir + sep;
}

}  // namespace

// Runs after the space-group page is read and again when the dialog ends. The flag makes the
// second call do nothing, unless a refused OK kept the dialog open and the page filled the table
// again meanwhile.
void Release_Space_Group_Table() {
    if (!table_ours) return;
    symmetry::Free_Spgr_Table();
    table_ours = false;
}

// Must run before the pages get "init" or "write", which then put their own values over these.
// What "init" does not touch, such as the scale of 1.0 and the column numbers, is what a new input
// starts with.
void Preset_Input_Dialog_Pages() {
    gui::WDialogSelect(id::Cell_Parameters);
    for (int f : {1008, 1009, 1010}) gui::WDialogRangeReal(f, 0.0, 200.0);
    for (int f : {1011, 1012, 1013}) gui::WDialogRangeReal(f, 0.0, 150.0);
    gui::WDialogSelect(id::Space_Group);
    gui::WDialogPutRadioButton(1022);
    gui::WDialogSelect(id::Revavuz_Calculations);
    gui::WDialogPutReal(1015, 1.0);
    gui::WDialogSelect(id::Reflections);
    // Numbers follow the position in Column_Fields, not the ids: 1130 gets 1, 1132 gets 2, 1131 in
    // seventh place gets 7, and the last two, 1136 and 1137, get 0.
    for (std::size_t k = 0; k < Column_Fields.size(); ++k)
        gui::WDialogPutInteger(Column_Fields[k], k < 7 ? static_cast<long>(k) + 1 : 0);
    gui::WDialogSelect(id::Search_Peaks);
    enable(1123, false);  // shown, never typed into
}

// ---- 102 ----

void Page_Data_Files(std::string_view action, int) {
    gui::WDialogSelect(id::Data_Files);
    auto& st = The_Mapforge_State();
    switch (action_of(action)) {
        case 'i':
            for (int f : {1028, 1078, 1049}) gui::WDialogPutString(f, "");
            gui::WDialogPutCheckBox(1063, false);
            break;
        case 'w':
            gui::WDialogPutString(1028, core::trim_right(st.Job_Code));
            gui::WDialogPutString(1078, core::trim_right(st.Work_Directory));
            gui::WDialogPutString(1049, core::trim_right(st.Output_File));
            gui::WDialogPutCheckBox(1063, The_Map_Input().Binary_Flag);
            break;
        case 'r': {
            // Asking for the error also clears it, so one left by earlier calls is not blamed on
            // this page. Every page's read begins this way and asks again after its gets.
            gui::WInfoError();
            st.Job_Code = trimmed(gui::WDialogGetString(1028));
            st.Work_Directory = trimmed(gui::WDialogGetString(1078));
            st.Output_File = trimmed(gui::WDialogGetString(1049));
            The_Map_Input().Binary_Flag = gui::WDialogGetCheckBox(1063);
            // Only the job code is required; an empty working directory or output file passes.
            if (toolkit_error() || st.Job_Code.empty()) refuse("Some fields are undefined on Data File Dialog");
            break;
        }
        case 'b': {
            const std::string dir = gui::WSelectDir("Working Directory", st.Work_Directory);
            if (gui::Last_Selector_Ok() == 1) {
                // The selector ran in between, so the page is selected again before its field is
                // filled.
                gui::WDialogSelect(id::Data_Files);
                // Only the field changes here. Work_Directory follows when the page is read, so
                // until then the file selectors of the other pages still open in the former
                // directory.
                gui::WDialogPutString(1078, dir);
            }
            break;
        }
        default: break;
    }
}

// ---- 103 ----

void Page_Cell_Parameters(std::string_view action, int) {
    gui::WDialogSelect(id::Cell_Parameters);
    auto& cell = The_Map_Data().Cell;
    constexpr int lengths[3] = {1008, 1009, 1010}, angles[3] = {1011, 1012, 1013};
    switch (action_of(action)) {
        case 'i':
            for (int k = 0; k < 3; ++k) {
                // Cleared rather than set to zero, so that a new input shows no cell value the
                // user did not enter.
                gui::WDialogClearField(lengths[k]);
                gui::WDialogClearField(angles[k]);
            }
            break;
        case 'w':
            for (int k = 0; k < 3; ++k) {
                gui::WDialogPutReal(lengths[k], cell.Lengths[static_cast<std::size_t>(k)], "(F10.4)");
                gui::WDialogPutReal(angles[k], cell.Angles[static_cast<std::size_t>(k)], "(F10.3)");
            }
            break;
        case 'r': {
            gui::WInfoError();
            core::Vec3<float> l{}, a{};
            for (int k = 0; k < 3; ++k) {
                l[static_cast<std::size_t>(k)] = static_cast<float>(gui::WDialogGetReal(lengths[k]));
                a[static_cast<std::size_t>(k)] = static_cast<float>(gui::WDialogGetReal(angles[k]));
            }
            // Only the parameters: the metric follows when a map is built.
            cell.Lengths = l;
            cell.Angles = a;
            if (toolkit_error()) refuse("Some fields are undefined on Cell parameters");
            break;
        }
        default: break;
    }
}

// ---- 104 ----

void Page_Space_Group(std::string_view action, int field) {
    const char a = action_of(action);
    // Tested before the table is fetched, so that an action without work here does not fill the
    // table for nothing.
    if (a != 'i' && a != 'w' && a != 'r' && a != 'm') return;
    const auto& table = spgr_table();
    gui::WDialogSelect(id::Space_Group);
    auto& mi = The_Map_Input();
    switch (a) {
        case 'i':
            fill_symbol_lists();
            gui::WDialogPutRadioButton(1021);
            gui::WDialogPutOption(1017, 0);
            gui::WDialogPutOption(1018, 0);
            // A new input starts with the number as the way to choose; both symbol lists are
            // closed but still follow the number through "modify".
            enable(1020, true);
            enable(1017, false);
            enable(1018, false);
            break;
        case 'w': {
            fill_symbol_lists();
            gui::WDialogPutRadioButton(1022);
            enable(1020, false);
            enable(1017, true);
            enable(1018, false);
            // Changes the record itself, not a copy, because the search below compares letter by
            // letter. Cancel still brings back the former spelling, since the dialog saved the
            // records before it wrote the pages.
            for (char& c : mi.Spgr_Symbol) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Brought to 12 characters because the comparison with the table's symbols counts
            // trailing blanks.
            const std::string key = core::fixed(mi.Spgr_Symbol, 12);
            int found = 0;
            for (std::size_t i = 0; i < table.size(); ++i)
                if (table[i].hm_symbol() == key) {
                    // Stored 1-based, as the lists count their options, which leaves 0 free for
                    // "not found".
                    found = static_cast<int>(i) + 1;
                    break;
                }
            if (found > 0) {
                gui::WDialogPutInteger(1020, table[static_cast<std::size_t>(found - 1)].Number);
                gui::WDialogPutOption(1017, found);
                gui::WDialogPutOption(1018, found);
            } else {
                formats::Error_Message("Space Group undetermined");
                // Selected again after the message, so that later calls still reach this page.
                gui::WDialogSelect(id::Space_Group);
            }
            break;
        }
        case 'm':
            if (field == 1017 || field == 1018) {
                // Keeps the number and the two lists on the same row. Choosing entry 5 in one list
                // puts table[4].Number into the number field and option 5 into the other list;
                // without a valid choice both get 0.
                const int row = gui::WDialogGetOption(field);
                const bool valid = row >= 1 && row <= static_cast<int>(table.size());
                gui::WDialogPutInteger(1020, valid ? table[static_cast<std::size_t>(row - 1)].Number : 0);
                gui::WDialogPutOption(field == 1017 ? 1018 : 1017, valid ? row : 0);
            } else if (field == 1020) {
                // When several rows share the number, the first is taken; the others can be
                // reached only through the symbol lists. A number that is not in the table puts 0
                // into both lists.
                const int row = first_row_of_number(gui::WDialogGetInteger(1020));
                gui::WDialogSelect(id::Space_Group);
                gui::WDialogPutOption(1017, row);
                gui::WDialogPutOption(1018, row);
            } else if (field == 1021 || field == 1022 || field == 1023) {
                // Exactly one of the three ways to choose is open at a time: number,
                // Hermann-Mauguin list or Hall list.
                enable(1020, field == 1021);
                enable(1017, field == 1022);
                enable(1018, field == 1023);
            }
            break;
        case 'r': {
            gui::WInfoError();
            // Emptied first, so that every path that finds no row ends with an empty symbol, which
            // the check below takes as failure.
            mi.Spgr_Symbol.clear();
            // The result is the position within the group: 1 for the number (1021), 2 for the
            // Hermann-Mauguin list (1022), 3 for the Hall list (1023).
            const int choice = gui::WDialogGetRadioButton(1021);
            if (choice == 1) {
                const int row = first_row_of_number(gui::WDialogGetInteger(1020));
                if (row > 0) mi.Spgr_Symbol = trimmed(table[static_cast<std::size_t>(row - 1)].hm_symbol());
            } else if (choice == 2 || choice == 3) {
                // The Hall list keeps the Hermann-Mauguin list on its row.
                const int row = gui::WDialogGetOption(1017);
                if (row >= 1 && row <= static_cast<int>(table.size()))
                    mi.Spgr_Symbol = trimmed(table[static_cast<std::size_t>(row - 1)].hm_symbol());
            }
            const bool failed = toolkit_error() || mi.Spgr_Symbol.empty();
            // The reference table must not be used beyond this point. The symbol taken above is a
            // copy of its own, and a later action on the page fills the table again through
            // spgr_table.
            Release_Space_Group_Table();
            if (failed) refuse("The SpaceGroup Information is undefined");
            break;
        }
        default: break;
    }
}

// ---- 106 ----

void Page_Revavuz_Calculations(std::string_view action, int field) {
    gui::WDialogSelect(id::Revavuz_Calculations);
    auto& mi = The_Map_Input();
    auto& grid = The_Map_Data().Grid_Size;
    constexpr int sizes[3] = {1025, 1026, 1027};
    auto enable_sizes = [&](bool on) {
        for (int f : sizes) enable(f, on);
    };
    switch (action_of(action)) {
        case 'i':
            gui::WDialogPutOption(1016, 1);
            gui::WDialogPutRadioButton(1019);
            enable_sizes(false);
            break;
        case 'w': {
            // Kind 7 (user, from a binary map) has no entry: it shows as the
            // user-defined A, B entry and is kept while that entry stays.
            const int kind = mi.Revavuz_Kind;
            // Any other value outside 1 to 6, such as 0, shows as the first entry.
            gui::WDialogPutOption(1016, kind >= 1 && kind <= 6 ? kind : (kind == Kind_User ? Kind_Aabb : 1));
            gui::WDialogPutReal(1014, mi.F000);
            gui::WDialogPutReal(1015, mi.Scale);
            // The grid counts as chosen by the user only when all three sizes are nonzero. A
            // single zero shows the first radio button and closes the size fields.
            const bool user = grid[0] != 0 && grid[1] != 0 && grid[2] != 0;
            gui::WDialogPutRadioButton(user ? 1024 : 1019);
            enable_sizes(user);
            if (user)
                for (int k = 0; k < 3; ++k) gui::WDialogPutInteger(sizes[k], grid[static_cast<std::size_t>(k)]);
            break;
        }
        case 'm':
            if (field == 1019) enable_sizes(false);
            if (field == 1024) enable_sizes(true);
            break;
        case 'r': {
            gui::WInfoError();
            // Zeros stand for a grid the user did not choose, as the write above reads them. The
            // sizes are taken only when the second button (1024) is set, so numbers left in closed
            // fields have no effect.
            grid = {0, 0, 0};
            const int entry = gui::WDialogGetOption(1016);
            if (!(entry == Kind_Aabb && mi.Revavuz_Kind == Kind_User)) mi.Revavuz_Kind = entry;
            mi.F000 = static_cast<float>(gui::WDialogGetReal(1014));
            mi.Scale = static_cast<float>(gui::WDialogGetReal(1015));
            if (gui::WDialogGetRadioButton(1019) == 2)
                for (int k = 0; k < 3; ++k)
                    grid[static_cast<std::size_t>(k)] = static_cast<int>(gui::WDialogGetInteger(sizes[k]));
            // An entry below 1 means that no kind is selected in the list.
            if (toolkit_error() || entry < 1) refuse("Some fields on Revavuz FFT are undefined");
            break;
        }
        default: break;
    }
}

// ---- 118 ----

void Page_Atoms_List(std::string_view action, int field) {
    gui::WDialogSelect(id::Atoms_List);
    auto& mi = The_Map_Input();
    auto& atoms = The_Map_Data().Atoms;
    // The smaller of the stated count and the real storage, so that a count larger than the vector
    // cannot lead past its end. Taken on entry, before a read resizes the list.
    const int held = std::min<int>(atoms.Num_Atoms, static_cast<int>(atoms.Atoms.size()));
    switch (action_of(action)) {
        case 'i':
            // A count read from the page is at least 1 where it is compared with this, so 0 rules
            // out the keeping of further atoms.
            atoms_shown = 0;
            enable_atom_files(false);
            enable(1268, false);
            enable(Atom_Grid, false);
            break;
        case 'w':
            // The atoms held fill the count and the grid also when a file
            // names the atoms, so that choosing the list shows them rather
            // than an empty list that OK would store.
            atoms_shown = std::min(held, Max_Input_Atoms);
            if (held > 0) {
                gui::WDialogPutInteger(1268, atoms_shown);
                set_up_atom_rows(atoms_shown);
                for (int i = 0; i < held && i < Max_Input_Atoms; ++i) {
                    const auto& at = atoms.Atoms[static_cast<std::size_t>(i)];
                    const int row = i + 1;
                    gui::WGridPutCellString(Atom_Grid, 1, row, core::trim(at.Label));
                    for (int k = 0; k < 3; ++k)
                        gui::WGridPutCellReal(Atom_Grid, 2 + k, row, at.Coords[static_cast<std::size_t>(k)]);
                    gui::WGridPutCellReal(Atom_Grid, 5, row, at.Occ);
                    gui::WGridPutCellReal(Atom_Grid, 6, row, at.Biso);
                }
            }
            if (held > 0 && !core::is_blank(mi.Atom_File)) {
                gui::WDialogPutRadioButton(1004);
                gui::WDialogPutString(1006, core::trim_right(mi.Atom_File));
                enable(1268, false);
                enable(Atom_Grid, false);
            } else if (held > 0) {
                gui::WDialogPutRadioButton(1005);
                enable_atom_files(false);
                enable(1268, true);
                enable(Atom_Grid, true);
            } else {
                // Reached whenever no atoms are held, even if Atom_File has a name. That name
                // survives, because reading the page with this choice changes neither the atoms
                // nor the file.
                gui::WDialogPutRadioButton(1003);
                enable_atom_files(false);
                enable(1268, false);
                enable(Atom_Grid, false);
            }
            break;
        case 'm':
            if (field == 1003) {
                enable_atom_files(false);
                enable(1268, false);
                enable(Atom_Grid, false);
            } else if (field == 1004) {
                enable_atom_files(true);
                enable(1268, false);
                enable(Atom_Grid, false);
            } else if (field == 1005) {
                enable_atom_files(false);
                enable(1268, true);
                // The grid opens only with a nonzero count; otherwise it waits for the change of
                // 1268 below.
                enable(Atom_Grid, gui::WDialogGetInteger(1268) != 0);
            } else if (field == 1268) {
                const long n = gui::WDialogGetInteger(1268);
                enable(Atom_Grid, n != 0);
                // The row setup limits the count itself: -2 is treated as 0 and leaves three
                // read-only rows.
                if (n != 0) set_up_atom_rows(static_cast<int>(n));
            }
            break;
        case 'b': {
            const std::string name = gui::WSelectFile("Revavuz Atoms File|*.atm|", gui::Select_Open, "Load Atoms File",
                                                      with_separator(The_Mapforge_State().Work_Directory));
            if (gui::Last_Selector_Ok() == 1) {
                gui::WDialogSelect(id::Atoms_List);
                gui::WDialogPutString(1006, name);
            }
            break;
        }
        case 'r': {
            gui::WInfoError();
            bool failed = false;
            switch (gui::WDialogGetRadioButton(1003)) {
                case 2:
                    // Only the name is stored; the file is not opened here and the atoms held stay
                    // as they are.
                    mi.Atom_File = trimmed(gui::WDialogGetString(1006));
                    failed = mi.Atom_File.empty();
                    break;
                case 3: {
                    // The upper limit is applied while the value is still a long, so that a very
                    // large entry is cut to Max_Input_Atoms instead of being changed by the
                    // narrowing to int.
                    const int n = static_cast<int>(std::min<long>(gui::WDialogGetInteger(1268), Max_Input_Atoms));
                    if (n <= 0) {
                        // A count of zero or less is accepted as an empty list, not refused.
                        crystal::Allocate_Atom_List(0, atoms);
                        // Leaves the inner switch only, so the error check after it still runs.
                        break;
                    }
                    // True only when the map holds more atoms than the grid takes and the user
                    // left the count alone. With Max_Input_Atoms + 40 atoms and the count as
                    // shown, the last 40 stay; a count changed to 10 cuts the list to 10.
                    const bool keep_beyond = held > Max_Input_Atoms && n == atoms_shown;
                    if (keep_beyond) {
                        // rows 1..n replace the first n atoms; the rest stay
                    } else if (static_cast<int>(atoms.Atoms.size()) < n) {
                        crystal::Allocate_Atom_List(n, atoms);
                    } else {
                        // Shortening in place keeps the fields of the remaining atoms that the
                        // grid does not show. The vector and Num_Atoms must change together.
                        atoms.Atoms.resize(static_cast<std::size_t>(n));
                        atoms.Num_Atoms = n;
                    }
                    for (int i = 0; i < n && i < static_cast<int>(atoms.Atoms.size()); ++i) {
                        auto& at = atoms.Atoms[static_cast<std::size_t>(i)];
                        const int row = i + 1;
                        at.Label = core::fixed(core::trim(gui::WGridGetCellString(Atom_Grid, 1, row)), 20);
                        double v = 0.0;
                        for (int k = 0; k < 3; ++k) {
                            // An unreadable cell marks the page as failed but does not stop the
                            // loop, so the message comes once, after all rows.
                            if (!gui::WGridGetCellReal(Atom_Grid, 2 + k, row, v)) failed = true;
                            at.Coords[static_cast<std::size_t>(k)] = static_cast<float>(v);
                        }
                        if (!gui::WGridGetCellReal(Atom_Grid, 5, row, v)) failed = true;
                        at.Occ = static_cast<float>(v);
                        if (!gui::WGridGetCellReal(Atom_Grid, 6, row, v)) failed = true;
                        at.Biso = static_cast<float>(v);
                    }
                    break;
                }
                default: break;  // not using atoms: atoms and file stay
            }
            if (toolkit_error() || failed) refuse("Some fields on Atoms informations are undefined");
            break;
        }
        default: break;
    }
}

// ---- 115 ----

void Page_Reflections(std::string_view action, int) {
    gui::WDialogSelect(id::Reflections);
    auto& mi = The_Map_Input();
    switch (action_of(action)) {
        case 'i': enable_reflection_fields(false); break;
        case 'w':
            gui::WDialogPutString(1050, mi.Reflection_File);
            gui::WDialogPutReal(1077, mi.S_Min, "(f8.3)");
            gui::WDialogPutReal(1149, mi.S_Max, "(f8.3)");
            gui::WDialogPutReal(1150, mi.Sigma_Cut, "(f8.3)");
            // Column_Fields[k] and Columns[k] belong together by position, here and in the read.
            for (std::size_t k = 0; k < Column_Fields.size(); ++k) gui::WDialogPutInteger(Column_Fields[k], mi.Columns[k]);
            break;
        case 'b': {
            const std::string name =
                gui::WSelectFile("Revavuz Reflections File|*.fou|", gui::Select_Open, "Load Reflections File",
                                 with_separator(The_Mapforge_State().Work_Directory));
            if (gui::Last_Selector_Ok() == 1) {
                gui::WDialogSelect(id::Reflections);
                gui::WDialogPutString(1050, name);
                enable_reflection_fields(true);
            }
            break;
        }
        case 'r': {
            gui::WInfoError();
            mi.Reflection_File = trimmed(gui::WDialogGetString(1050));
            // Without a file name the limits and columns are not read and keep their former
            // values.
            if (mi.Reflection_File.empty()) {
                refuse("You need select a reflection file");
            } else {
                mi.S_Min = static_cast<float>(gui::WDialogGetReal(1077));
                mi.S_Max = static_cast<float>(gui::WDialogGetReal(1149));
                mi.Sigma_Cut = static_cast<float>(gui::WDialogGetReal(1150));
                for (std::size_t k = 0; k < Column_Fields.size(); ++k)
                    mi.Columns[k] = static_cast<int>(gui::WDialogGetInteger(Column_Fields[k]));
            }
            if (toolkit_error()) refuse("Some fields are undefined on Reflections Information");
            break;
        }
        default: break;
    }
}

// ---- 109 ----

void Page_Search_Peaks(std::string_view action, int field) {
    gui::WDialogSelect(id::Search_Peaks);
    auto& mi = The_Map_Input();
    switch (action_of(action)) {
        case 'i': enable(1030, false); break;
        case 'w':
            // The count also serves as the switch: 0 means no peak search.
            if (mi.Peak_Count != 0) {
                gui::WDialogPutCheckBox(1031, true);
                gui::WDialogPutInteger(1030, mi.Peak_Count);
                // Built from the stored job code, not from what the data-files page shows at the
                // moment; a job code "abc" gives "abc.pks". The field is for display and is not
                // read back.
                gui::WDialogPutString(1123, std::string(core::trim_right(The_Mapforge_State().Job_Code)) + ".pks");
                enable(1030, true);
            } else {
                gui::WDialogPutCheckBox(1031, false);
                enable(1030, false);
            }
            break;
        case 'm':
            if (field == 1031) {
                const bool on = gui::WDialogGetCheckBox(1031);
                enable(1030, on);
                // Ticking the box shows this fixed name whatever the job code is; unticking
                // empties the field.
                gui::WDialogPutString(1123, on ? "codefil.pks" : "");
            }
            break;
        case 'r':
            gui::WInfoError();
            // Zero unless the box is ticked, so a number left in the closed field does not start a
            // search.
            mi.Peak_Count = 0;
            if (gui::WDialogGetCheckBox(1031)) mi.Peak_Count = static_cast<int>(gui::WDialogGetInteger(1030));
            if (toolkit_error()) refuse("Some fields are undefined on Peaks Dialog");
            break;
        default: break;
    }
}

// ---- 105 ----

void Page_Output_Information(std::string_view action, int field) {
    gui::WDialogSelect(id::Output_Information);
    auto& mi = The_Map_Input();
    switch (action_of(action)) {
        case 'i': enable_distances(false); break;
        case 'w': {
            // List_Mode is a sum: 1 for the atoms, 2 for the distances, 3 for both. The read
            // rebuilds it the same way, so both boxes ticked give 1 + 2 = 3.
            const bool atoms = mi.List_Mode == 1 || mi.List_Mode == 3;
            const bool distances = mi.List_Mode == 2 || mi.List_Mode == 3;
            gui::WDialogPutCheckBox(1064, atoms);
            gui::WDialogPutCheckBox(1118, distances);
            enable_distances(distances);
            if (distances)
                for (std::size_t k = 0; k < 3; ++k) gui::WDialogPutReal(Distance_Fields[k], mi.List_Distances[k], "(f8.3)");
            break;
        }
        case 'm':
            if (field == 1118) enable_distances(gui::WDialogGetCheckBox(1118));
            break;
        case 'r':
            gui::WInfoError();
            mi.List_Mode = (gui::WDialogGetCheckBox(1064) ? 1 : 0) + (gui::WDialogGetCheckBox(1118) ? 2 : 0);
            // The distances are read only when they are asked for; otherwise the former ones stay
            // in the record, ready to be shown when the box is ticked in a later input.
            if (mi.List_Mode >= 2)
                for (std::size_t k = 0; k < 3; ++k)
                    mi.List_Distances[k] = static_cast<float>(gui::WDialogGetReal(Distance_Fields[k]));
            if (toolkit_error()) refuse("Some fields are undefined on List Information");
            break;
        default: break;
    }
}

}  // namespace kestrel::mapforge
