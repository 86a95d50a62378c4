// SPDX-License-Identifier: GPL-3.0-or-later
// Information on one space group or on single operators: the complete report,
// the full list of operators (screen, error stream or "symoper.dat"), the
// Laue class and point group, and the symmetry-element symbols of operators.
// Every option builds its group anew at each question and keeps nothing.
#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/generator_table.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_elements.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "symcon_options.hpp"

namespace kestrel::symcon {

namespace {

std::string padded(std::string_view text, std::size_t width) {
    std::string s(text);
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

// The full operator list of a group: three header lines, an empty line, then
// the operators two to a line in records of 80 characters (operator 2k+1 in
// columns 1-39, operator 2k+2 in columns 40-80). A text too long for its
// columns is kept whole and pushes the rest of its line to the right rather
// than being cut: no operator is lost.
std::vector<std::string> operator_list_records(const symmetry::Space_Group_Data& group) {
    std::vector<std::string> records;
    records.push_back(" Full list of Symmetry Operators for space group: " + std::string(Trim_Right(group.HM_Symbol)));
    records.push_back(" " + std::string(60, '='));
    records.push_back(" General Multiplicity: " + core::fmt_int(group.General_Multiplicity, 4));
    records.emplace_back();
    const int n = std::min(group.General_Multiplicity, static_cast<int>(group.Operators.size()));
    std::string line;
    for (int k = 0; k < n; ++k) {
        const symmetry::Sym_Op& op = group.Operators[static_cast<std::size_t>(k)];
        std::string text(40, ' ');
        symmetry::Int_Sym_Op_To_Text(op.Rotation_Part, op.Translation_Part, text);
        const std::string item = " => SYMM(" + core::fmt_int(k + 1, 3) + "): " + std::string(Trim_Right(text));
        if (k % 2 == 0) {
            line = padded(item, 39);
        } else {
            line = padded(line + item, 80);
            records.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) records.push_back(padded(line, 80));
    return records;
}

void draw_info(Symcon_Screen& screen) {
    screen.Clear();
    screen.Lines({" ", "                   GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                  "     Space Groups Information (Complete information on the Screen)",
                  "   ==================================================================", " ", " "});
}

void draw_operator_list(Symcon_Screen& screen) {
    screen.Clear();
    screen.Lines({" ", "              GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                  "     List of the full list of Symmetry Operators (File/Screen) ",
                  " ==================================================================", " ", " "});
}

void draw_laue(Symcon_Screen& screen) {
    screen.Clear();
    screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                  "     Determination of the Laue class and Point Group ",
                  " =======================================================", " ", " "});
}

void draw_symbols(Symcon_Screen& screen) {
    screen.Clear();
    screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                  "     Derivation symbols for symmetry operations",
                  " ==================================================", " ", " "});
}

constexpr int max_generators = 10;
constexpr std::size_t generator_length = 30;

// One generator of the symbol dialogue: its text and the operator read from
// it; read false (with the library's message) when the text could not be
// read, so that no operator the library left behind is shown as a result.
struct Generator {
    std::string text = std::string(generator_length, ' ');
    symmetry::Sym_Op op{};
    bool read = false;
    std::string message;
};

void read_generator(Generator& g) {
    g.op = symmetry::Sym_Op{};
    symmetry::Read_Sym_Op_Text(g.text, 1, g.op.Rotation_Part, &g.op.Translation_Part);
    g.read = !symmetry::Symmetry_Error();
    g.message = g.read ? std::string() : std::string(Trim_Right(symmetry::Symmetry_Error_Message()));
}

// The table generators of a group: false (after the library's message) when
// the symbol or number names no group.
bool table_generators(Symcon_Screen& screen, std::vector<Generator>& generators) {
    const std::string symbol = screen.Ask(" Give the space group symbol : ", 12);
    std::string text(140, ' ');
    symmetry::Generators_From_Table(symbol, text);
    if (symmetry::Spgr_Tables_Error_Flag()) {
        screen.Line(" => " + std::string(Trim_Right(symmetry::Spgr_Tables_Error_Message())));
        return false;
    }
    // Each part before a ";" is a generator, and so is the part after the
    // last one (table texts never end with ";").
    std::string_view rest(text);
    for (;;) {
        const std::size_t semi = rest.find(';');
        const std::string_view part = rest.substr(0, semi);
        if (static_cast<int>(generators.size()) < max_generators) {
            Generator g;
            core::assign_fixed(g.text, part);
            generators.push_back(g);
        }
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    for (std::size_t i = 0; i < generators.size(); ++i) {
        screen.Line("  => Generator #" + core::fmt_int(static_cast<int>(i) + 1, 3) + ": " + generators[i].text);
        read_generator(generators[i]);
    }
    return true;
}

}  // namespace

void Symcon_Space_Group_Info(Symcon_Screen& screen, Symcon_State&) {
    for (;;) {
        symmetry::Space_Group_Data group;
        if (!screen.Ask_Space_Group([&] { draw_info(screen); }, group)) return;
        std::vector<std::string> records;
        symmetry::SpaceGroup_Report_Records(group, true, records);
        screen.Lines(records);
        screen.Free_Line(" ");
        screen.Wait();
    }
}

void Symcon_Operator_List(Symcon_Screen& screen, Symcon_State&) {
    symmetry::Space_Group_Data group;
    if (!screen.Ask_Space_Group([&] { draw_operator_list(screen); }, group)) return;
    screen.Free_Line(" ");
    std::string answer = screen.Ask(" Output on Screen or File ([S]/F)? ", 20);
    core::Upper_Case_In_Place(answer);
    if (Is_Empty(answer)) answer = "S";
    const std::vector<std::string> records = operator_list_records(group);
    if (answer[0] == 'F') {
        // The list replaces an older file only once it is complete: a failed
        // write leaves the older file as it was.
        std::string why;
        if (core::Write_Records_Staged("symoper.dat", records, why)) return;
        screen.Line(" => The file symoper.dat could not be written: " + why);
        screen.Wait();
        return;
    }
    std::ostream& to = answer[0] == 'S' ? screen.out() : screen.err();
    for (const std::string& r : records) to << r << '\n';
    to.flush();
    screen.Wait();
}

void Symcon_Laue_Class(Symcon_Screen& screen, Symcon_State&) {
    for (;;) {
        symmetry::Space_Group_Data group;
        if (!screen.Ask_Space_Group([&] { draw_laue(screen); }, group)) return;
        std::string laue(5, ' ');
        std::string point_group(5, ' ');
        symmetry::Point_Group_From_Ops(group, laue, point_group);
        screen.Lines({" ", " ", "             Table                       Calculated",
                      "    Laue Group   Point Group       Laue Group   Point Group",
                      "   ========================================================="});
        screen.Line(std::string(6, ' ') + padded(group.Laue_Class, 5).substr(0, 5) + std::string(10, ' ') +
                    padded(group.Point_Group, 5).substr(0, 5) + std::string(13, ' ') + laue + std::string(10, ' ') +
                    point_group);
        screen.Free_Line(" ");
        screen.Wait();
    }
}

void Symcon_Operator_Symbols(Symcon_Screen& screen, Symcon_State&) {
    for (;;) {
        draw_symbols(screen);
        std::string table = screen.Ask(" Generators from International Tables ?(Y/[N]): ", 1);
        core::Upper_Case_In_Place(table);
        std::vector<Generator> generators;
        if (table == "Y") {
            if (!table_generators(screen, generators)) {
                screen.Free_Line(" ");
                screen.Wait();
                continue;
            }
        } else {
            screen.Free_Line(" ");
            screen.Prompt(" Give the number of generators (max 10): ");
            int count = screen.Read_Free_Integer();
            if (count == 0) return;
            if (count < 0) {
                screen.Free_Line(" ");
                screen.Wait();
                continue;
            }
            count = std::min(count, max_generators);
            generators.resize(static_cast<std::size_t>(count));
            for (int i = 1; i <= count; ++i) {
                Generator& g = generators[static_cast<std::size_t>(i - 1)];
                g.text = screen.Ask(" -> Give the generator number " + std::to_string(i) + ": ",
                                    static_cast<int>(generator_length));
                read_generator(g);
            }
        }
        for (std::size_t k = 0; k < generators.size(); ++k) {
            const Generator& g = generators[k];
            screen.Free_Line(" ");
            screen.Line(" Generator: " + std::to_string(k + 1) + "     : " + g.text);
            if (!g.read) {
                screen.Line("    Symbol: " + std::string(6, ' ') + "=>" + g.message);
                continue;
            }
            std::string normal(80, ' ');
            symmetry::Int_Sym_Op_To_Text(g.op.Rotation_Part, g.op.Translation_Part, normal);
            std::string symbol(80, ' ');
            symmetry::Sym_Op_Text_Symbol(g.text, symbol);
            screen.Line("    Symbol: " + std::string(6, ' ') + std::string(Trim_Right(normal)) + "   " +
                        std::string(Trim_Right(symbol)));
        }
        screen.Free_Line(" ");
        screen.Wait();
    }
}

}  // namespace kestrel::symcon
