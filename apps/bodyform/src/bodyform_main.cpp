// SPDX-License-Identifier: GPL-3.0-or-later
// Bodyform's main program: the file names, the reading of the molecules, their
// frame lines and the cell, the banner and the report, and the replacement
// write of the output file.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "bodyform.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/list_values.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/molecule_reader.hpp"
#include "kestrel/formats/gni_keywords.hpp"

namespace kestrel::bodyform {

namespace {

constexpr std::size_t name_width = 150;
constexpr std::size_t line_width = 132;
constexpr int input_unit = 41;

const std::string hyphens = "  " + std::string(70, '-');
const std::array<std::string, 6> banner = {
    hyphens,
    "  PROGRAM BODYFORM: Conversion of molecules to rigid bodies for Kestrel",
    hyphens,
    std::string(18, ' ') + "(Kestrel developers QRM version: December 2004)",
    std::string(18, ' '),
    "  Information about the unit cell and reference frames: ",
};

constexpr std::string_view no_molecule = " => No molecule is loaded!... program interrupted!";

// The base name starts after the last '/'; a dot before it (in a directory
// name) is no extension.
std::size_t base_start(std::string_view name) {
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::size_t first_dot_of_base(std::string_view name) {
    const std::size_t dot = name.find('.', base_start(name));
    return dot;
}

// A typed answer: one line, cut at 150 characters, trailing blanks dropped.
bool read_answer(std::istream& in, std::string& answer) {
    std::string line;
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > name_width) line.resize(name_width);
    answer = std::string(core::trim_right(core::adjustl(line)));
    return true;
}

// The line left-adjusted and cut to 132 characters, and its lower-case copy.
void prepare(std::string& line, std::string& lower) {
    if (line.size() > line_width) line.resize(line_width);
    line = core::adjustl(line);
    lower = core::Lower_Case(line);
}

// n reals in free form from text; false when fewer are read, a word is no
// number, or a value is not finite.
template <std::size_t N>
bool read_reals(std::string_view text, std::array<float, N>& values) {
    std::array<core::Fmt_Target, N> targets;
    for (std::size_t k = 0; k < N; ++k) targets[k] = &values[k];
    return core::list_read(text, targets) == 0 && core::targets_finite(targets);
}

std::string where(const Bodyform_State& state, int line_number) {
    return "file " + state.Input_File + ", line " + std::to_string(line_number);
}

// The file's lines as they stand, for the check of the atom lines; empty
// when it cannot be read (the reader then reports it).
std::vector<std::string> file_lines(const std::string& name) {
    std::vector<std::string> lines;
    std::ifstream in(name, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// Why a word of an atom line is no usable number, or "" when it is one: the
// molecule reader stops at the first word it cannot read and leaves the
// rest of the line as zeros, and it takes a value beyond single precision
// as infinity.
std::string number_fault(const std::string& word) {
    // Plain decimal numbers only: "nan" and "inf" are words to the reader.
    if (word.find_first_not_of("0123456789+-.eE") != std::string::npos) return "is not a number";
    // The molecule reader reads no '+' (+0.28, 0.28e+00): it would stop there
    // and take the rest of the line as zeros.
    if (word.find('+') != std::string::npos) return "holds a '+', which is not read in these files";
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size()) return "is not a number";
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        return "is not a finite single-precision number";
    return {};
}

// The first word of the molecule's atom lines, among lines [first, last)
// (0-based) of the file, that is no usable number: the message naming the
// molecule, the atom, the word and the line; "" when every word reads. An
// atom line is the first line after the previous one whose first word is
// the atom's label; its numbers follow the label and the species, up to a
// comment, without a final VARY and up to the eighth.
std::string atom_line_fault(const std::vector<std::string>& lines, std::size_t first, std::size_t last,
                            const Molecule& mol, const std::string& file) {
    last = std::min(last, lines.size());
    std::size_t pos = first;
    while (pos < last && core::Lower_Case(core::adjustl(lines[pos])).compare(0, 4, "mole") != 0) ++pos;
    ++pos;
    const std::string name(core::trim_right(std::string_view(mol.Name.c_str())));
    for (int i = 0; i < mol.N_Atoms && i < static_cast<int>(mol.Labels.size()); ++i) {
        const std::string label(core::trim(std::string_view(mol.Labels[static_cast<std::size_t>(i)].c_str())));
        std::size_t j = pos;
        std::vector<std::string> words;
        for (; j < last; ++j) {
            std::string_view text = lines[j];
            text = text.substr(0, text.find('!'));
            words = words_of(text);
            if (!words.empty() && words[0] == label) break;
        }
        if (j >= last) return {};  // not found as written: nothing to say about it
        pos = j + 1;
        std::size_t end = words.size();
        if (end > 2 && core::Upper_Case(words[end - 1]).compare(0, 4, "VARY") == 0) --end;
        // A line of words ("garbage line") is read as an atom at the origin
        // and pushes the block's last atom line out of the molecule.
        if (end < 5)
            return " => Molecule " + name + ", atom " + label +
                   ": the line holds no three coordinates after the label and the species (file " + file +
                   ", line " + std::to_string(j + 1) + ")";
        // The eight numbers an atom line holds at most: words after them
        // are a note (a ninth number is the reader's own refusal).
        end = std::min<std::size_t>(end, 2 + 8);
        for (std::size_t w = 2; w < end; ++w) {
            const std::string why = number_fault(words[w]);
            if (!why.empty())
                return " => Molecule " + name + ", atom " + label + ": the word \"" + words[w] + "\" " + why +
                       " (file " + file + ", line " + std::to_string(j + 1) + ")";
        }
    }
    return {};
}

// A value of the molecule that is not finite (a position or orientation
// beyond single precision): its message, or "".
std::string value_fault(const Molecule& mol) {
    const std::string name(core::trim_right(std::string_view(mol.Name.c_str())));
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(mol.Centre[k]) || !std::isfinite(mol.Angles[k]))
            return " => Molecule " + name + ": its position or orientation is not a finite number";
    for (int i = 0; i < mol.N_Atoms && i < static_cast<int>(mol.Coords.size()); ++i) {
        const auto u = static_cast<std::size_t>(i);
        const bool finite = std::isfinite(mol.Coords[u][0]) && std::isfinite(mol.Coords[u][1]) &&
                            std::isfinite(mol.Coords[u][2]) && std::isfinite(mol.Biso[u]) &&
                            std::isfinite(mol.Occ[u]);
        if (!finite)
            return " => Molecule " + name + ", atom " +
                   std::string(core::trim(std::string_view(mol.Labels[u].c_str()))) + ": a number is not finite";
    }
    return {};
}

}  // namespace

std::string Completed_Input_Name(std::string_view input) {
    std::string name(input);
    if (first_dot_of_base(name) == std::string::npos) name += ".gni";
    return name;
}

std::string Derived_Output_Name(std::string_view output, std::string_view completed_input) {
    std::string name(core::trim_right(output).empty() ? completed_input : output);
    const std::size_t dot = first_dot_of_base(name);
    if (dot == std::string::npos) return name + ".tpcr";
    return name.substr(0, dot + 1) + "tpcr";
}

bool Bodyform_File_Names(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                         Bodyform_State& state) {
    state.Input_File.clear();
    state.Output_File.clear();
    state.Name_Error = false;
    std::string input, output;
    switch (args.size()) {
        case 0:
            out << " =>  Input Data File (.gni ): " << std::flush;
            if (!read_answer(in, input)) {
                out << '\n' << " => End of input at the prompt of the input file: Bodyform stops here" << '\n';
                return false;
            }
            out << " => Output Data File (.tpcr): " << std::flush;
            if (!read_answer(in, output)) {
                out << '\n' << " => End of input at the prompt of the output file: Bodyform stops here" << '\n';
                return false;
            }
            break;
        case 1: input = std::string(core::trim_right(args[0])); break;
        case 2:
            input = std::string(core::trim_right(args[0]));
            output = std::string(core::trim_right(args[1]));
            break;
        default: state.Name_Error = true; return true;
    }
    if (core::adjustl(input).find_first_not_of(' ') == std::string::npos) {
        state.Name_Error = true;
        return true;
    }
    state.Input_File = Completed_Input_Name(input);
    state.Output_File = Derived_Output_Name(output, state.Input_File);
    return true;
}

bool Bodyform_Read_Input(std::ostream& out, Bodyform_State& state) {
    std::string message;
    if (core::unit_open(input_unit, state.Input_File, core::Open_Status::Old, core::Open_Action::Read, &message) !=
        0) {
        out << " => The input file cannot be opened: " << message << '\n';
        return false;
    }
    state.Molecules.assign(Max_Molecules, Molecule{});
    state.Frame_Given.fill(false);
    state.N_Molecules = 0;

    const std::vector<std::string> lines = file_lines(state.Input_File);
    // A line that begins with no keyword of a gni file (a Cell line
    // mistyped) is passed over: the screen names it.
    for (const int n : formats::Gni_Lines_Of_No_Keyword(lines))
        out << formats::Gni_Line_Passed_Over(state.Input_File, n, lines[static_cast<std::size_t>(n - 1)]) << '\n';
    std::array<bool, Max_Molecules> refused{};
    state.Refused_Molecules = 0;
    // Records read so far, so that a message can number the line of the file.
    int records = 0;
    std::string line(line_width, ' '), lower;
    for (;;) {
        if (state.N_Molecules + 1 > Max_Molecules) {
            // Further blocks are not read; say so when there are any.
            for (;;) {
                line.assign(line_width, ' ');
                if (core::unit_read_record(input_unit, line) != 0) break;
                prepare(line, lower);
                if (lower.compare(0, 4, "mole") == 0) {
                    out << " => Only the first " << Max_Molecules << " molecules of the file are converted" << '\n';
                    break;
                }
            }
            break;
        }
        const int m = state.N_Molecules + 1;
        Molecule& mol = state.Molecules[static_cast<std::size_t>(m - 1)];
        crystal::read_molecule(input_unit, mol);
        const int block_start = records;
        records += crystal::Molecule_Records_Read();
        if (crystal::Molecule_Error()) {
            const std::string text(core::trim_right(crystal::Molecule_Error_Text()));
            // The end of the file: no further block (silent after the first).
            const bool end_of_blocks = text == "Molecule not found in file!";
            if (m == 1 || !end_of_blocks) {
                out << "  Error in read_molecule: " << text << '\n';
                if (!end_of_blocks) out << "    (" << where(state, records) << ")" << '\n';
            }
            // A later block that does not read is a molecule refused: the
            // ones before it are written, and the run fails.
            if (m > 1 && !end_of_blocks) {
                out << "    no block is written for this molecule, and the file is not read further" << '\n';
                ++state.Refused_Molecules;
            }
            mol = Molecule{};
            break;
        }
        state.N_Molecules = m;
        // Numbers the reader could not read (kept as zeros) or that are not
        // finite make no rigid body: the molecule is refused by name.
        std::string fault = atom_line_fault(lines, static_cast<std::size_t>(block_start),
                                            static_cast<std::size_t>(records), mol, state.Input_File);
        if (fault.empty()) fault = value_fault(mol);
        if (!fault.empty()) {
            out << fault << '\n' << "    no block is written for this molecule" << '\n';
            refused[static_cast<std::size_t>(m - 1)] = true;
        }

        // The lines after the block, up to the next block: the frame line.
        for (;;) {
            line.assign(line_width, ' ');
            if (core::unit_read_record(input_unit, line) != 0) break;
            ++records;
            prepare(line, lower);
            if (lower.compare(0, 9, "xyz_frame") == 0) {
                std::array<float, 9> p{};
                if (read_reals(std::string_view(line).substr(9), p)) {
                    auto& points = state.Frame_Points[static_cast<std::size_t>(m - 1)];
                    for (std::size_t k = 0; k < 9; ++k) points[k / 3][k % 3] = p[k];
                    state.Frame_Given[static_cast<std::size_t>(m - 1)] = true;
                    break;
                }
                // Without its frame the molecule would be written in another
                // orientation than the one asked for.
                out << " => Molecule #" << core::fmt_int(m, 2)
                    << ": its XYZ_Frame line cannot be read, nine finite numbers are needed ("
                    << where(state, records) << ")" << '\n'
                    << "    no block is written for this molecule" << '\n';
                refused[static_cast<std::size_t>(m - 1)] = true;
                continue;
            }
            if (lower.compare(0, 4, "mole") == 0) {
                core::unit_backspace(input_unit);
                --records;
                break;
            }
            // Other lines are passed over; one that looks like a misspelt
            // frame line says so, as the molecule then keeps no frame.
            if (lower.compare(0, 3, "xyz") == 0)
                out << " => Molecule #" << core::fmt_int(m, 2) << ": the line \""
                    << core::trim_right(line.substr(0, line.find(' '))) << "\" is no XYZ_Frame line and is passed over ("
                    << where(state, records) << ")" << '\n';
        }
    }
    crystal::Clear_Molecule_Error();

    // The refused molecules leave the table; the others keep their order
    // and their frame lines.
    int kept = 0;
    for (int m = 0; m < state.N_Molecules; ++m) {
        const auto from = static_cast<std::size_t>(m);
        if (refused[from]) {
            ++state.Refused_Molecules;
            continue;
        }
        const auto to = static_cast<std::size_t>(kept++);
        if (to != from) {
            state.Molecules[to] = std::move(state.Molecules[from]);
            state.Frame_Points[to] = state.Frame_Points[from];
            state.Frame_Given[to] = state.Frame_Given[from];
        }
    }
    for (int m = kept; m < state.N_Molecules; ++m) {
        state.Molecules[static_cast<std::size_t>(m)] = Molecule{};
        state.Frame_Given[static_cast<std::size_t>(m)] = false;
    }
    state.N_Molecules = kept;

    // The cell: the last "cel" line. A line that cannot be read stops the
    // run: every molecule would be placed in another cell. A cell the
    // library rejects ends the reading of cell lines; after a good cell line
    // it stops the run as well (its record would hold the rejected cell,
    // which encloses no volume); before any, the run goes on without a cell.
    core::unit_rewind(input_unit);
    records = 0;
    for (;;) {
        line.assign(line_width, ' ');
        if (core::unit_read_record(input_unit, line) != 0) break;
        ++records;
        prepare(line, lower);
        if (lower.compare(0, 3, "cel") != 0) continue;
        const std::string_view values = line.size() > 4 ? std::string_view(line).substr(4) : std::string_view{};
        std::array<float, 6> p{};
        if (!read_reals(values, p)) {
            out << " => Cell line cannot be read, six finite numbers are needed (" << where(state, records)
                << "): nothing is written" << '\n';
            core::unit_close(input_unit);
            return false;
        }
        if (core::list_holds_more(values, p.size()))
            out << " => Cell line holds more than the six values it takes (" << where(state, records)
                << "): the rest is passed over" << '\n';
        crystal::Crystal_Cell cell;
        crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell, "A");
        if (crystal::Cell_Error()) {
            out << " => Cell rejected:" << core::trim_right(crystal::Cell_Error_Message()) << " ("
                << where(state, records) << ")";
            if (state.Cell_Given) {
                out << ": nothing is written" << '\n';
                core::unit_close(input_unit);
                return false;
            }
            out << ": no cell is taken" << '\n';
            break;
        }
        state.Cell = cell;
        state.Cell_Given = true;
    }
    core::unit_close(input_unit);
    return true;
}

Run_End Bodyform_Main(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      Bodyform_State& state) {
    if (!Bodyform_File_Names(args, in, out, state)) return Run_End::Failed;
    if (!state.Name_Error && !Bodyform_Read_Input(out, state)) return Run_End::Failed;
    if (state.N_Molecules == 0) {
        if (state.Refused_Molecules > 0)
            out << " => Every molecule of the input was refused: nothing is written" << '\n';
        // Nothing is written: an earlier output file of that name stays.
        out << ' ' << no_molecule << '\n';
        return Run_End::Failed;
    }
    if (!state.Cell_Given) out << " => No cell given! ... program interrupted!" << '\n';

    state.Output.assign(banner.begin(), banner.end());
    for (std::size_t k = 0; k < 5; ++k) out << banner[k] << '\n';
    out << " => Number of molecules read: " << core::fmt_int(state.N_Molecules, 2) << '\n';
    for (int m = 1; m <= state.N_Molecules; ++m) {
        const Molecule& mol = state.Molecules[static_cast<std::size_t>(m - 1)];
        out << "        Name of molecule #" << core::fmt_int(m, 2) << ": " << core::trim_right(mol.Name) << '\n';
        out << "        Type of coordinates : " << mol.Coordinates_Type << '\n';
    }
    state.Skipped_Molecules = 0;
    Convert_Molecule_To_Rigid_Body(out, state);
    if (state.Skipped_Molecules == state.N_Molecules) {
        // No molecule is left to write: an earlier output file stays.
        out << " => Every molecule of the input was skipped: nothing is written" << '\n';
        out << ' ' << no_molecule << '\n';
        return Run_End::Failed;
    }

    std::string message;
    // An input named like the output ("keep.tpcr" gives keep.tpcr) would be
    // replaced by the blocks made from it.
    std::error_code ec;
    if (std::filesystem::equivalent(state.Input_File, state.Output_File, ec)) {
        out << " => The output file " << state.Output_File
            << " is the input file: nothing is written (give another output name)" << '\n';
        return Run_End::Failed;
    }
    if (!core::Write_Records_Staged(state.Output_File, state.Output, message)) {
        out << " => The output file was not written: " << message << '\n';
        return Run_End::Failed;
    }
    if (state.Refused_Molecules > 0 || state.Skipped_Molecules > 0) {
        if (state.Refused_Molecules > 0)
            out << " => " << state.Refused_Molecules
                << " molecule(s) of the input refused (see above): the output file holds the others only: "
                << state.Output_File << '\n';
        if (state.Skipped_Molecules > 0)
            out << " => " << state.Skipped_Molecules
                << " molecule(s) of the input skipped (see above): the output file holds the others only: "
                << state.Output_File << '\n';
        return Run_End::Failed;
    }
    out << " => Program finished ... see output file: " << state.Output_File << '\n';
    return Run_End::Finished;
}

}  // namespace kestrel::bodyform
