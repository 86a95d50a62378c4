// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/recent.hpp"

#include <fstream>

#include "files/startup.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/gui/menu.hpp"

namespace kestrel::tracewell {

namespace {
// A name as the list holds it: whole, trailing blanks off (a name cut to a
// fixed length would reopen another file, or none).
std::string entry_text(std::string_view name) { return std::string(core::trim_right(name)); }
}  // namespace

std::string Recent_List_Path() {
    const Startup_Configuration& c = Configuration();
    std::string dir(core::trim_right(c.Settings_Directory));
    if (dir.empty()) dir = std::string(core::trim_right(c.Initial_Directory));
    return dir + c.Path_Separator + std::string(core::trim(c.Recent_List_File_Name));
}

// Works from the list in memory alone. Add_Recent_File and Read_Recent_Files leave the menu
// untouched, so a change they make shows only after this runs.
void Update_Recent_Files() {
    const auto& list = Configuration().Recent_Files;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::string number = std::to_string(k + 1) + ". ";
        const bool empty = entry_text(list[k]) == "-";
        gui::WMenuSetString(Recent_File_Items[k],
                            empty ? number + "<Empty>" : number + entry_text(list[k]));
        gui::WMenuSetState(Recent_File_Items[k], gui::Menu_State_Kind::Item_Enabled,
                           empty ? gui::Item_State::Disabled : gui::Item_State::Enabled);
    }
}

void Add_Recent_File(std::string_view name) {
    auto& list = Configuration().Recent_Files;
    const std::string text = entry_text(name);
    int found = -1;  // the highest matching entry
    // No break at a match, so with the name at entries 2 and 4 found ends as 3, the 0-based index
    // of entry 4.
    for (int k = 0; k < 5; ++k)
        if (entry_text(list[static_cast<std::size_t>(k)]) == text) found = k;
    if (found == 0) return;
    if (found < 0) {
        // Runs from the bottom up so that each entry is copied before it is overwritten: A B C D E
        // with F added becomes F A B C D.
        for (std::size_t k = 4; k > 0; --k) list[k] = list[k - 1];
    } else {
        // The old top entry takes the vacated place and those between stay put: choosing D in A B
        // C D E gives D B C A E.
        list[static_cast<std::size_t>(found)] = list[0];
    }
    list[0] = text;
}

void Read_Recent_Files() {
    std::ifstream in(Recent_List_Path(), std::ios::binary);
    if (!in) return;
    auto& list = Configuration().Recent_Files;
    std::string line;
    // A file of fewer than five lines leaves the remaining entries unchanged.
    for (std::size_t k = 0; k < list.size() && std::getline(in, line); ++k) {
        // The binary stream keeps the CR of a CR LF ending; it has to go first, as it stands
        // behind any trailing blanks.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        list[k] = entry_text(line);
    }
}

void Write_Recent_Files() {
    std::string bytes;
    // Empty entries are written too, as "-", so that line k is read back as entry k.
    for (const std::string& e : Configuration().Recent_Files) bytes += entry_text(e) + "\n";
    core::Replacement_File out;
    if (!out.open(Recent_List_Path())) return;
    out.write(bytes);
    out.commit();
}

}  // namespace kestrel::tracewell
