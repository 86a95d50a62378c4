// SPDX-License-Identifier: GPL-3.0-or-later
// The multiplicity of a position, and the structure read from a gni or CIF
// file: its reading and its display.
#include "atomistic_options.hpp"

#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/crystal/atom_io.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/symmetry/orbits.hpp"

namespace kestrel::symcon {

namespace {

// Asks for positions and structure files, and shows what was computed or loaded. One screen takes
// a space group and then any number of positions, and keeps nothing in the session state. The
// other two share the structure in that state: reading picks a format from the file name, loads
// the file and totals its charges, and showing pages through the result once its loaded flag is
// set. Input errors are reported on the screen, and the user is asked again.
constexpr std::string_view Not_Loaded_Text = " => A CIF or GNI file must read before using this option! ";

// The three numbers of a typed position. Anything else (fewer or more
// numbers, a word or a fraction among them) is no position.
bool read_position(std::string_view answer, core::Vec3<float>& x) {
    std::array<float, 3> values{};
    std::array<int, 3> parts{};
    int count = 0;
    // The count is tested as well as the parse: "0.5 0.25" yields two values and is refused
    // instead of being completed with the zero left in the array.
    if (!core::GETNUM(answer, values, parts, count) || count != 3) return false;
    for (const float v : values)
        if (!std::isfinite(v)) return false;
    // The output is written only here, so a refused answer leaves the caller's vector as it was.
    x = values;
    return true;
}

void write_records(Symcon_Screen& screen, const std::vector<std::string>& records) {
    for (const std::string& r : records) screen.Line(r);
}

}  // namespace

// The test is case-sensitive and matches anywhere in the name, with ".cif" tried first:
// "a.cif.gni" is read as CIF, while "A.CIF" gives no mode and the caller rejects it.
std::optional<std::string> Structure_Mode_Of_Name(std::string_view name) {
    if (name.find(".cif") != std::string_view::npos) return "CIF";
    if (name.find(".gni") != std::string_view::npos) return "GNI";
    return std::nullopt;
}

// Each atom counts with its multiplicity, and the negative sum is kept as a magnitude. Four
// cations of charge +2 give 8 in the first total, and eight anions of charge -1 give 8 in the
// second, so equal totals mean a neutral cell.
void Charge_Totals(const crystal::Atom_List& atoms, float& positive_total, float& negative_total) {
    positive_total = 0.0f;
    negative_total = 0.0f;
    // The declared atom count is clamped at both ends: -1 becomes 0 before the cast, which would
    // otherwise turn it into a huge unsigned value, and 5 with only 3 records stored becomes 3.
    const std::size_t count =
        std::min(atoms.Atoms.size(), static_cast<std::size_t>(std::max(atoms.Num_Atoms, 0)));
    for (std::size_t i = 0; i < count; ++i) {
        const crystal::Atom_Record& a = atoms.Atoms[i];
        if (a.Charge > 0.01f)
            positive_total += static_cast<float>(a.Mult) * a.Charge;
        else
            negative_total += static_cast<float>(a.Mult) * std::fabs(a.Charge);
    }
}

bool Load_Structure_File(std::string_view name, std::string_view mode, Loaded_Structure& structure,
                         std::string& message) {
    // The reader resets its outputs before it fails: it reads into fresh
    // records, which replace the loaded ones only when the whole read worked.
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Read_Structure_File(name, cell, group, atoms, mode);
    // The reader reports failure through shared format state, so the flag and its message are
    // taken straight after the call. The message is set only on this path.
    if (formats::Format_Error_Flag()) {
        message = std::string(Trim_Right(formats::Format_Error_Message()));
        return false;
    }
    structure.cell = std::move(cell);
    structure.group = std::move(group);
    structure.atoms = std::move(atoms);
    structure.loaded = true;
    // The totals are taken from the stored atoms, because the local list has already been moved
    // from. They have to be renewed with every load, since the display reads them without
    // recomputing.
    Charge_Totals(structure.atoms, structure.positive_total, structure.negative_total);
    return true;
}

void Symcon_Position_Multiplicity(Symcon_Screen& screen, Symcon_State&) {
    const auto draw_group = [&] {
        screen.Clear();
        screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ", "     Space Groups Information ",
                      " ================================", " ", " "});
    };
    // The outer loop picks a group and the inner one takes positions in it. An empty position
    // returns to the group prompt, and the screen is left only when no group is given.
    for (;;) {
        symmetry::Space_Group_Data group;
        if (!screen.Ask_Space_Group(draw_group, group, Space_Group_Prompt, 30)) return;
        bool wrong = false;
        for (;;) {
            screen.Clear();
            screen.Lines({" ", "       GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                          "     Multiplicity and Occupancy of Position ",
                          "   ===========================================", " ", " "});
            // An answer that is no position (a word, "nan", a fraction, two
            // numbers) is said on the screen that asks again, so that the
            // message survives the clearing.
            if (wrong) screen.Line(" => Wrong number, type the three coordinates again");
            const std::string answer = screen.Ask(" Position: ", 30);
            if (Is_Empty(answer)) break;  // a new group
            core::Vec3<float> x{};
            wrong = !read_position(answer, x);
            if (wrong) continue;
            // The orbit size is divided by the group's general multiplicity, in floating point
            // because integer division would give 0 for every special position. A position of
            // multiplicity 4 in a group of general multiplicity 192 prints 0.0208.
            const int m = symmetry::Position_Orbit(x, group);
            // The general multiplicity counts the centring translations too.
            const float occupancy = static_cast<float>(m) / static_cast<float>(group.General_Multiplicity);
            screen.Free_Line(" ");
            screen.Line(" Multiplicity: " + core::fmt_int(m, 4) + "     Occupancy(SHELX/Kestrel) proportional to: " +
                        core::fmt_fixed(occupancy, 7, 4));
            screen.Wait();
        }
    }
}

// Repeats until a file loads or the answer is empty. A bad name, a missing file or a failed read
// leaves the structure loaded earlier in place.
void Symcon_Read_Structure(Symcon_Screen& screen, Symcon_State& state) {
    for (;;) {
        screen.Clear();
        screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ", "     Atomistic Calculations ",
                      " ================================", " Reading a GNI or CIF file ...", " "});
        const std::string answer = screen.Ask(" => Enter the full name of the file: ", 256);
        if (Is_Empty(answer)) return;
        const std::string name(Trim_Right(Left_Adjust(answer)));
        const std::optional<std::string> mode = Structure_Mode_Of_Name(name);
        if (!mode) {
            screen.Line(" => Illegal File name: " + name);
            screen.Wait();
            continue;
        }
        // With an error code the check does not throw: a path that cannot be examined counts as
        // missing and the user is asked again.
        std::error_code ec;
        if (!std::filesystem::exists(name, ec)) {
            screen.Line(" => File: " + name + "  does not exist!");
            screen.Wait();
            continue;
        }
        std::string message;
        if (!Load_Structure_File(name, *mode, state.structure, message)) {
            screen.Line(message);
            screen.Wait();
            continue;
        }
        screen.Line(" => File: " + name + " successfully read!");
        screen.Wait();
        return;
    }
}

void Symcon_Show_Structure(Symcon_Screen& screen, Symcon_State& state) {
    screen.Clear();
    screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ", "     Atomistic Calculations ",
                  " ================================", " Showing Cell, Space Group and Atom positions ...", " "});
    const Loaded_Structure& s = state.structure;
    if (!s.loaded) {
        screen.Lines({"", Not_Loaded_Text, ""});
        screen.Wait();
        return;
    }
    std::vector<std::string> records;
    screen.Lines({"", " => UNIT CELL information: ", ""});
    crystal::Crystal_Cell_Records(s.cell, records);
    write_records(screen, records);
    // Each page waits for the user before the next one clears the screen, or its records would
    // vanish unread.
    screen.Wait();

    screen.Clear();
    screen.Lines({"", " => SPACE GROUP information: ", ""});
    symmetry::SpaceGroup_Report_Records(s.group, true, records);
    write_records(screen, records);
    screen.Wait();

    screen.Clear();
    screen.Lines({"", " => ATOMS information: ", ""});
    crystal::Atom_List_Records(s.atoms, records, 1);
    write_records(screen, records);
    // The negative total is a magnitude, written as a negative number (a
    // total of 0 as 0, not as -0).
    const float negative = s.negative_total > 0.0f ? -s.negative_total : 0.0f;
    screen.Lines({"", " => Total positive charge per unit cell: " + core::fmt_fixed(s.positive_total, 8, 4),
                  " => Total negative charge per unit cell: " + core::fmt_fixed(negative, 8, 4), ""});
    screen.Wait();
}

}  // namespace kestrel::symcon
