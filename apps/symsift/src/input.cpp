// SPDX-License-Identifier: GPL-3.0-or-later
// Symsift's keyword input file and the heads of reflection files.
#include "symsift.hpp"

#include <kestrel/core/fixed_text.hpp>
#include <kestrel/core/format.hpp>
#include <kestrel/core/text_utils.hpp>
#include <kestrel/crystal/atoms.hpp>
#include <kestrel/crystal/cell.hpp>
#include <kestrel/formats/cif_items.hpp>
#include <kestrel/formats/formats_state.hpp>
#include <kestrel/formats/gni_keywords.hpp>
#include <kestrel/formats/structure_file.hpp>
#include <kestrel/symmetry/set_spacegroup.hpp>
#include <kestrel/symmetry/setting_table.hpp>
#include <kestrel/symmetry/space_group_data.hpp>
#include <kestrel/symmetry/symmetry_state.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace kestrel::symsift {

namespace {

// Returns an owned copy, so the result stays valid after the text that was viewed has gone.
std::string strip(std::string_view t) { return std::string(core::trim(t)); }

// Columns count from 1, as in the keyword file's layout: column 5 of "SYST M" is the blank after
// the keyword. A line shorter than the column gives an empty string, which keeps substr from
// throwing.
std::string from_column(const std::string& line, std::size_t column) {
    return line.size() >= column ? line.substr(column - 1) : std::string();
}

// Gives a blank when nothing follows the keyword. Read_Symsift_Input later takes a blank crystal
// system as undefined and a blank centred answer as yes.
char first_letter(const std::string& line) {
    const std::string v = strip(from_column(line, 5));
    return v.empty() ? ' ' : v[0];
}

// From "Mon", "Ort", ... of a group's crystal-system name.
std::optional<int> system_entry_of(std::string_view name) {
    // The order fixes the numbers handed out, 1 to 6, and they must match the entries of the
    // dialog's system list, into which browse() puts them unchanged. "Orthorhombic" starts with
    // "Ort" at index 1 and gives 2. The comparison is case-sensitive.
    static const char* const heads[] = {"Mon", "Ort", "Tet", "Rho", "Hex", "Cub"};
    const std::string t = strip(name);
    for (int i = 0; i < 6; ++i)
        if (t.rfind(heads[i], 0) == 0) return i + 1;
    // A system without an entry in the list, such as triclinic, ends here, and the caller then
    // leaves the dialog's choice alone.
    return std::nullopt;
}

}  // namespace

// Both kinds of slash count on every platform, so "data\run1.hkl" and "data/run1.hkl" both give
// "run1.hkl". A name that ends in a separator gives an empty string.
std::string After_Last_Separator(const std::string& name) {
    const auto p = name.find_last_of("/\\");
    return p == std::string::npos ? name : name.substr(p + 1);
}

// Fills the settings line by line, collects complaints into one warning box, then checks and
// normalises the crystal system and the centred answer. The settings are changed in place, so
// after a stop result they already hold whatever was read before it; the caller has to look at ok
// before going on.
Input_Result Read_Symsift_Input(const std::string& path, Symsift_Settings& s) {
    Input_Result result;
    const std::string name = strip(path);
    std::error_code ec;
    // The error_code overload keeps a bad path from throwing, and a directory fails the test as a
    // missing file does. Both end in the same error box.
    const auto lines = std::filesystem::is_regular_file(name, ec) ? read_text_lines(name) : std::nullopt;
    if (!lines) return {false, Sift_Box::error, "Error opening the file: " + name};
    // Only the first unreadable value is reported; later ones find the box already taken. Reading
    // goes on regardless, and the setting concerned keeps the value it had. The index counts from
    // 0 and the message from 1.
    auto bad_value = [&](std::size_t i) {
        if (result.box == Sift_Box::none) {
            result.box = Sift_Box::warning;
            result.box_text = name + ": line " + std::to_string(i + 1) + ": the value does not read: " + strip((*lines)[i]);
        }
    };
    for (std::size_t i = 0; i < lines->size(); ++i) {
        // Text beyond column 132 is ignored for every keyword.
        const std::string line = (*lines)[i].substr(0, 132);
        // The key is the first four characters exactly as they stand, without trimming, so a
        // keyword must begin in column 1. Case does not matter, and a longer word such as "title"
        // still matches as TITL.
        std::string key = line.substr(0, 4);
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Reads into a local value first, so text that fails to read, or reads as infinity or
        // not-a-number, never reaches the setting.
        auto real_at = [&](float& target) {
            float v = 0;
            const core::Fmt_Target t[] = {&v};
            if (core::list_read(from_column(line, 5), t) == 0 && core::targets_finite(t)) target = v;
            else bad_value(i);
        };
        if (key == "TITL") {
            s.title = strip(from_column(line, 6)).substr(0, 80);
        } else if (key == "FILE") {
            s.reflection_file = strip(from_column(line, 6));
        } else if (key == "SYST") {
            // Only one letter is kept here; its case and validity are settled after the loop, once
            // the whole file has been read.
            s.crystal_system = first_letter(line);
        } else if (key == "CENT") {
            s.centred_answer = first_letter(line);
        } else if (key == "THRE") {
            real_at(s.threshold);
        } else if (key == "NSIG") {
            real_at(s.number_of_sigmas);
        } else if (key == "HKL_") {
            int v = 0;
            // The layout number is one less than its place in the dialog's format list: 0 is
            // Shelx, 1 free format and 2 CIF.
            const core::Fmt_Target t[] = {&v};
            // Only the three layouts: another number would be run as CIF
            // while the dialog shows no layout chosen.
            if (core::list_read(from_column(line, 6), t) == 0 && v >= 0 && v <= 2) s.layout = v;
            else bad_value(i);
        } else if (key == "LAMB" || key == "WAVE") {
            real_at(s.wavelength);
        } else if (key == "CELL") {
            // All six values must read and be finite before any is copied, so a faulty line cannot
            // leave a cell mixed from old and new numbers.
            float c[6] = {};
            const core::Fmt_Target t[] = {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]};
            if (core::list_read(from_column(line, 5), t) == 0 && core::targets_finite(t)) std::copy(c, c + 6, s.cell);
            else bad_value(i);
        } else if (key == "POWD") {
            s.powder = true;
        } else if (key == "ANGM") {
            real_at(s.maximum_angle);
        } else if (key == "DFWH") {
            real_at(s.number_of_fwhms);
        }
    }
    // Every other line is passed over, but one that begins with no keyword of
    // any gni reader of the suite (a keyword mistyped: its value would be
    // lost without a word) is named; keywords of the other programs stay
    // silent, since the programs share the file's format.
    std::string passed_over;
    // The line numbers returned count from 1, as the message needs them, hence the subtraction
    // when the text itself is fetched.
    for (const int line_1based : formats::Gni_Lines_Of_No_Keyword(*lines))
        passed_over += (passed_over.empty() ? "" : "\n") +
                       formats::Gni_Line_Passed_Over(name, line_1based, (*lines)[static_cast<std::size_t>(line_1based - 1)]);
    if (!passed_over.empty()) {
        if (result.box == Sift_Box::none) {
            result.box = Sift_Box::warning;
            result.box_text = passed_over;
        } else {
            // A value that did not read has already claimed the box, so these lines are added
            // below it and the user sees a single warning.
            result.box_text += "\n" + passed_over;
        }
    }
    // The crystal system is mandatory. This return and the next replace the collected result, so
    // the stop text is shown instead of any warning gathered above.
    if (s.crystal_system == ' ') return {false, Sift_Box::stop, "Crystallographic system was undefined!"};
    s.crystal_system = static_cast<char>(std::toupper(static_cast<unsigned char>(s.crystal_system)));
    // These letters are the same set, in the same order, as System_Letters in the dialog code; the
    // two must change together.
    if (std::string_view("MOTRHC").find(s.crystal_system) == std::string_view::npos)
        return {false, Sift_Box::stop, std::string("Illegal crystal system: ") + s.crystal_system};
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s.centred_answer)));
    // Anything but a clear no counts as yes, including a blank or missing answer.
    if (c != 'Y' && c != 'N') c = 'Y';
    s.centred_answer = c;
    // Only a no touches the flag; a yes leaves test_centred as the caller had it.
    if (c == 'N') s.test_centred = false;
    // Any directory written on the FILE line is dropped and only the bare name is kept.
    s.reflection_file = After_Last_Separator(s.reflection_file);
    return result;
}

// Looks up one of two CIF items, chosen by the word "symmetry" or "wave", and returns its value as
// text. Another word, or an item that is absent, gives an empty string.
std::string Read_Cif_Cell_Wave(const std::vector<std::string>& lines, std::string_view item) {
    const std::string word = core::Lower_Case(strip(item));
    const char* key = word == "symmetry" ? "_symmetry_cell_setting" : word == "wave" ? "_diffrn_radiation_wavelength" : nullptr;
    if (!key) return {};
    const std::size_t n = std::string_view(key).size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = strip(std::string_view(lines[i]).substr(0, 256));
        // The item is matched as the start of the trimmed line, and the first line that matches
        // decides: the function returns from inside the loop even if the value turned out empty.
        if (line.compare(0, n, key) != 0) continue;
        std::string v = strip(from_column(line, n + 1));
        // A question mark is CIF's sign for an unknown value, so it counts as no value at all. The
        // next line removes a pair of enclosing quotes, turning 'cubic' into cubic.
        if (!v.empty() && v[0] == '?') v.clear();
        if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
        if (word == "wave" && v.empty() && i + 1 < lines.size()) {
            // A loop that names the wavelength before its identifier: the
            // value is the first item of the line after the identifier.
            const std::string next = core::Lower_Case(strip(std::string_view(lines[i + 1]).substr(0, 64)));
            if (next.compare(0, 31, "_diffrn_radiation_wavelength_id") == 0 && i + 2 < lines.size()) {
                const std::string data = strip(lines[i + 2]);
                // The item ends at the first blank or comma: "0.71073 1" gives "0.71073". With
                // neither present the whole line is taken.
                v = data.substr(0, data.find_first_of(" ,"));
            }
        }
        return v;
    }
    return {};
}

// Collects what the head of a reflection file tells about kind, cell, wavelength and crystal
// system, leaving unset whatever is not found. s.cif must be set beforehand, since it selects the
// branch, and s.powder is overwritten on every path.
File_Head Read_Reflection_File_Head(const std::string& path, Symsift_Settings& s) {
    File_Head head;
    if (s.cif) {
        s.powder = false;
        head.kind = Data_Kind::cif;
        crystal::Crystal_Cell cell;
        symmetry::Space_Group_Data group;
        crystal::Atom_List atoms;
        auto cell_text_of = [](const float* lengths, const float* angles) {
            return core::fmt_fixed(lengths[0], 10, 5) + core::fmt_fixed(lengths[1], 10, 5) +
                   core::fmt_fixed(lengths[2], 10, 5) + core::fmt_fixed(angles[0], 10, 4) +
                   core::fmt_fixed(angles[1], 10, 4) + core::fmt_fixed(angles[2], 10, 4);
        };
        formats::Read_Structure_File(path, cell, group, atoms, "CIF");
        // The flag tells whether the structure reader accepted the file, and it is tested again
        // below to decide on the fallback.
        if (!formats::Format_Error_Flag()) {
            head.cell_text = cell_text_of(&cell.Lengths[0], &cell.Angles[0]);
            head.system_entry = system_entry_of(group.Crystal_System);
        }
        const auto lines = read_text_lines(path);
        if (lines && formats::Format_Error_Flag()) {
            // A reflection CIF usually has no atom list, and the structure
            // reader refuses the whole file for it: the cell and the group
            // are then read from their own items.
            const int last = static_cast<int>(lines->size()) - 1;
            const auto items = formats::find_cif_cell_items(*lines, 0, last);
            // One missing, non-finite or non-positive item rejects the whole cell; a partial cell
            // is never shown.
            const bool found = std::all_of(items.begin(), items.end(), [](const formats::Cif_Cell_Item& i) {
                return i.state == formats::Cif_Cell_Item::State::found && std::isfinite(i.value) && i.value > 0.0f;
            });
            if (found) {
                const float lengths[3] = {items[0].value, items[1].value, items[2].value};
                const float angles[3] = {items[3].value, items[4].value, items[5].value};
                head.cell_text = cell_text_of(lengths, angles);
            }
            // The Hermann-Mauguin symbol is tried first and the Hall symbol second. The search
            // stops at the first symbol from which a group can be built, so Hall serves only when
            // the other is absent or not understood.
            for (const bool hall : {false, true}) {
                // The symbol starts as 20 blanks and is still blank if the item was not found,
                // which is what the test below relies on. The start line is also set afresh for
                // each pass.
                std::string symbol(20, ' ');
                int first = 0;
                if (hall) formats::Read_Cif_Hall(*lines, first, last, symbol);
                else formats::Read_Cif_HM(*lines, first, last, symbol);
                if (strip(symbol).empty()) continue;
                symmetry::Space_Group_Data built;
                symmetry::Set_SpaceGroup(symbol, built);
                if (!symmetry::Symmetry_Error() && built.General_Multiplicity > 0) {
                    head.system_entry = system_entry_of(built.Crystal_System);
                    break;
                }
            }
        }
        if (lines) {
            // Last resort: the crystal system named in words, used only if no space group gave
            // one. Several spellings of trigonal lead to the same entry, 4.
            if (!head.system_entry) {
                static const std::pair<const char*, int> names[] = {
                    {"monoclinic", 1}, {"orthorhombic", 2}, {"tetragonal", 3}, {"rhomboedric", 4}, {"trigonalh", 4},
                    {"trigonal", 4},   {"rhombohedral", 4}, {"hexagonal", 5},  {"cubic", 6}};
                const std::string v = Read_Cif_Cell_Wave(*lines, "symmetry");
                for (const auto& [n, e] : names)
                    if (v == n) head.system_entry = e;
            }
            const std::string w = Read_Cif_Cell_Wave(*lines, "wave");
            float v = 0;
            const core::Fmt_Target t[] = {&v};
            if (!w.empty() && core::list_read(w, t) == 0 && core::targets_finite(t)) {
                head.wavelength = v;
                head.wavelength_text = core::fmt_fixed(v, 12, 5);
            }
        }
        return head;
    }
    const auto lines = read_text_lines(path);
    // An unreadable or empty file is treated as single-crystal data with nothing else known; no
    // message is given here.
    if (!lines || lines->empty()) {
        head.kind = Data_Kind::single_crystal;
        s.powder = false;
        return head;
    }
    const std::string line1 = (*lines)[0].substr(0, 150);
    // The word "Pattern" in the first 150 characters of the title line is the only mark of powder
    // data.
    s.powder = line1.find("Pattern") != std::string::npos;
    head.kind = s.powder ? Data_Kind::powder : Data_Kind::single_crystal;
    // The cell follows the wavelength when both are given; a title with a
    // cell and no wavelength still gives its cell.
    std::string rest = line1;
    if (const auto p = line1.find("Lambda:"); p != std::string::npos) {
        // Seven is the length of "Lambda:". From "Lambda: 1.5406 CELL: 5.4 5.4 5.4 90 90 90" the
        // number read is 1.5406, and the cell is then searched for only in the text after the
        // label.
        rest = line1.substr(p + 7);
        float v = 0;
        const core::Fmt_Target t[] = {&v};
        if (core::list_read(rest, t) == 0 && core::targets_finite(t)) {
            head.wavelength = v;
            head.wavelength_text = core::fmt_fixed(v, 12, 4);
        }
    }
    if (const auto c = rest.find("CELL:"); c != std::string::npos) head.cell_text = strip(rest.substr(c + 5));
    if (lines->size() > 1) {
        const std::string& line2 = (*lines)[1];
        if (const auto p = line2.find("SPGr:"); p != std::string::npos) {
            const std::string rest = strip(line2.substr(p + 5));
            // The symbol is what stands between "SPGr:" and the arrow: "SPGr: P n m a <-- text"
            // gives "P n m a". Without an arrow nothing is taken from the line.
            if (const auto e = rest.find("<-"); e != std::string::npos) {
                head.space_group = strip(rest.substr(0, e));
                symmetry::Space_Group_Data group;
                if (!head.space_group.empty()) {
                    symmetry::Set_SpaceGroup(head.space_group, group);
                    // The symbol is kept in the head even when no group can be built from it; only
                    // the system entry depends on success.
                    if (!symmetry::Symmetry_Error()) head.system_entry = system_entry_of(group.Crystal_System);
                }
            }
        }
    }
    return head;
}

}  // namespace kestrel::symsift
