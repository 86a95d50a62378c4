// SPDX-License-Identifier: GPL-3.0-or-later
// The molecule block parser and its two line sources: an open file unit and a
// list of text lines.
#include "kestrel/crystal/molecule_reader.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"  // for list_read
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace kestrel::crystal {
namespace {

namespace core = kestrel::core;

constexpr std::size_t line_width = 150;
constexpr std::size_t word_width = 20;
constexpr std::size_t max_words = 10;
constexpr std::size_t max_numbers = 10;
// A source whose remaining lines cannot be counted (a pipe, a terminal) is
// trusted with at most this many atoms, so that a wrong count cannot ask for
// unbounded storage.
constexpr long long unsized_source_atom_limit = 100000;

constexpr std::string_view information_message = "Error reading Molecule information! ";
constexpr std::string_view position_message =
    "Error reading the position and angles of the molecule: ";
constexpr std::string_view atom_count_message =
    "Error reading the number of atoms in a molecule: ";

// Where the lines of a block come from. take() gives the next line, already
// left-adjusted and cut or padded to 150 characters; false when the lines are
// exhausted or a read failed.
class Line_Source {
public:
    virtual ~Line_Source() = default;
    virtual bool take(std::string& line) = 0;
    // An upper bound on the atoms that the lines after the one taken last can
    // hold, and why a count above it is refused (after "<count> atoms ").
    virtual long long lines_left() = 0;
    virtual std::string refusal_reason(long long bound) {
        return "cannot fit in the " + std::to_string(bound) + " lines left";
    }
    // What follows the not-found and the information messages: the cause of
    // a failed read, blank at the end of the lines.
    virtual std::string failure_detail() { return {}; }
    // The place of the line taken last, for a message (" (line 12)").
    virtual std::string where() { return {}; }
};

// Where the two readers differ besides their sources.
struct Reader_Switches {
    std::string_view not_found_message;
    std::string_view instruction_message;
    bool fold_torsion;  // fold a Z-matrix torsion once into -180..180
    // An atom line whose word does not read is refused; otherwise its numbers
    // up to that word are taken, and the caller names the word and the line
    // (bodyform checks every atom line itself and goes on with the next
    // molecule).
    bool refuse_unread_atom_words;
};

void fail(std::string_view text, std::string_view detail = {}) {
    std::string message(text);
    message += detail;
    Set_Molecule_Error(message);
}

// The line before its first '!' (the line keeps its length).
void cut_comment(std::string& line) {
    const std::size_t bang = line.find('!');
    if (bang != std::string::npos) std::fill(line.begin() + static_cast<std::ptrdiff_t>(bang), line.end(), ' ');
}

// A body line: comment lines are passed over, a trailing comment is cut.
bool take_body_line(Line_Source& source, std::string& line) {
    do {
        if (!source.take(line)) return false;
    } while (line[0] == '!');
    cut_comment(line);
    return true;
}

// An atom line: blank lines are passed over as comment lines are. Taken as
// an atom, a blank line would give an atom of no label at the origin and
// push the block's last atom line out of the block unread.
bool take_atom_line(Line_Source& source, std::string& line) {
    do {
        if (!take_body_line(source, line)) return false;
    } while (core::is_blank(line));
    return true;
}

// A line's numbers are its words from the start up to the first word that
// is not a number; the words from there on are a note, passed over. A line
// that asks for exactly n numbers checks count: a number mistyped or left
// out gives fewer, a line shifted more.
struct Numbers {
    std::array<float, max_numbers> values{};
    std::array<int, max_numbers> integer_parts{};
    int count = 0;
    bool read = false;  // every word read (a word that does not read ends count early)
};

Numbers decode(std::string_view text) {
    Numbers n;
    n.read = core::GETNUM(text, n.values, n.integer_parts, n.count);
    return n;
}

std::string trimmed_name(const Molecule& mol) { return std::string(core::trim_right(mol.Name)); }

// The number of atoms as a list-directed integer read of the word.
bool read_atom_count(std::string_view word, int& count) {
    int value = 0;
    const std::array<core::Fmt_Target, 1> targets{&value};
    if (core::list_read(word, targets) != 0) return false;
    count = value;
    return true;
}

// Whether connectivity (n1, n2, n3) of 1-based atom i is wrong: an index not
// below i, and zeros in atom 3 (N1, N2) or from atom 4 on (any).
bool connectivity_wrong(int i, const std::array<int, 3>& n) {
    for (int k : n)
        if (k >= i) return true;
    if (i == 3) return n[0] == 0 || n[1] == 0;
    if (i >= 4) return n[0] == 0 || n[1] == 0 || n[2] == 0;
    return false;
}

// The last word of the rest of an atom line. With more words than the word
// list holds the last blank-separated word of the text is taken.
std::string last_word(std::string_view rest) {
    // One slot more than the reader's ten tells a full list from an overflow.
    std::array<std::string, max_words + 1> words;
    words.fill(std::string(word_width, ' '));
    int count = 0;
    core::Split_Words_Quoted(rest, words, count);
    if (count <= static_cast<int>(max_words)) {
        return count > 0 ? words[static_cast<std::size_t>(count - 1)] : std::string();
    }
    const std::string_view t = core::trim_right(rest);
    const std::size_t blank = t.find_last_of(' ');
    return std::string(blank == std::string_view::npos ? t : t.substr(blank + 1));
}

// Reads the TLS tensor lines selected by TLS_Type; false on failure (set).
bool read_tensors(Line_Source& source, Molecule& mol, std::string& line) {
    struct Tensor_Lines {
        char letter;
        int numbers;
        std::string_view value_message;
        std::string_view codes_message;
    };
    static constexpr std::array<Tensor_Lines, 3> tensors{{
        {'T', 6, "Error reading the tensor T of the molecule: ",
         "Error reading the codes of tensor T of the molecule: "},
        {'L', 6, "Error reading the tensor L of the molecule: ",
         "Error reading the codes of the tensor L of the molecule: "},
        {'S', 9, "Error reading the tensor S of the molecule: ",
         "Error reading the code of tensor S of the molecule: "},
    }};
    for (std::size_t t = 0; t < tensors.size(); ++t) {
        const Tensor_Lines& tensor = tensors[t];
        if (mol.TLS_Type[t] != tensor.letter) continue;
        for (int pass = 0; pass < 2; ++pass) {
            if (!take_body_line(source, line)) {
                fail(information_message, source.failure_detail());
                return false;
            }
            const Numbers n = decode(line);
            if (n.count != tensor.numbers) {
                fail(pass == 0 ? tensor.value_message : tensor.codes_message, trimmed_name(mol));
                return false;
            }
            for (int k = 0; k < tensor.numbers; ++k) {
                const float v = n.values[static_cast<std::size_t>(k)];
                if (tensor.letter == 'S') {
                    Mat3<float>& m = pass == 0 ? mol.S_Tensor : mol.S_Codes;
                    m(k / 3, k % 3) = v;
                } else {
                    std::array<float, 6>& a = tensor.letter == 'T' ? (pass == 0 ? mol.T_Tensor : mol.T_Codes)
                                                                   : (pass == 0 ? mol.L_Tensor : mol.L_Codes);
                    a[static_cast<std::size_t>(k)] = v;
                }
            }
        }
    }
    return true;
}

// The position line, its codes line, the orientation matrix and the tensors
// of an extended block; false on failure (set).
bool read_position(Line_Source& source, Molecule& mol, std::string& line) {
    std::array<std::string, max_words> words;
    words.fill(std::string(word_width, ' '));
    int count = 0;

    if (!take_body_line(source, line)) {
        fail(information_message, source.failure_detail());
        return false;
    }
    core::Split_Words_Quoted(line, words, count);
    if (count != 8) {
        fail(position_message, trimmed_name(mol));
        return false;
    }
    const Numbers centre = decode(words[0] + "   " + words[1] + "   " + words[2]);
    if (centre.count != 3) {
        fail(position_message, trimmed_name(mol));
        return false;
    }
    const Numbers angles = decode(words[3] + "   " + words[4] + "   " + words[5]);
    if (angles.count != 3) {
        fail(position_message, trimmed_name(mol));
        return false;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        mol.Centre[k] = centre.values[k];
        mol.Angles[k] = angles.values[k];
    }
    // Words hold at least one character that is not a blank.
    mol.Angles_Type.assign(1, core::upper_char(core::adjustl(words[6])[0]));
    mol.TLS_Type = core::fixed(core::Upper_Case(core::adjustl(words[7])), 3);

    if (!take_body_line(source, line)) {
        fail(information_message, source.failure_detail());
        return false;
    }
    const Numbers codes = decode(line);
    if (codes.count != 6) {
        fail(position_message, trimmed_name(mol));
        return false;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        mol.Centre_Codes[k] = codes.values[k];
        mol.Angles_Codes[k] = codes.values[k + 3];
    }
    mol.Placed = true;

    if (mol.Angles_Type != "E") mol.Angles_Type = "P";
    Set_Euler_Matrix(mol.Angles_Type, mol.Angles[0], mol.Angles[1], mol.Angles[2], mol.Rot_Matrix);
    mol.Matrix_Set = true;

    return read_tensors(source, mol, line);
}

// Atom i (1-based); false on failure (set).
bool read_atom(Line_Source& source, const Reader_Switches& switches, Molecule& mol, int i,
               std::string& line) {
    const auto slot = static_cast<std::size_t>(i - 1);
    if (!take_atom_line(source, line)) {
        fail(information_message, source.failure_detail());
        return false;
    }
    core::Cut_First_Word(line, nullptr, &mol.Labels[slot]);
    core::Cut_First_Word(line, nullptr, &mol.Species[slot]);

    bool has_codes = false;
    if (!core::is_blank(line)) {
        const std::string keyword = core::fixed(core::Upper_Case(core::adjustl(last_word(line))), 4);
        if (keyword == "VARY") {
            has_codes = true;
            const std::size_t end = core::len_trim(line);
            const std::size_t blank = std::string_view(line).substr(0, end).find_last_of(' ');
            if (blank == std::string_view::npos) {
                fail("Error reading Molecule information (II)! ");
                return false;
            }
            std::fill(line.begin() + static_cast<std::ptrdiff_t>(blank) + 1, line.end(), ' ');
        }
    }

    const Numbers n = decode(line);
    if (n.count > 8) {
        fail("Error reading the atoms in the molecule: ", trimmed_name(mol));
        return false;
    }
    // After the eight numbers an atom line holds, the words are a note;
    // before them a word that does not read would leave the numbers after
    // it at 0 or their defaults.
    if (!n.read && n.count < 8 && switches.refuse_unread_atom_words) {
        fail("Error reading the atoms in the molecule: ",
             trimmed_name(mol) + ": " + std::string(core::trim(core::Text_Error_Message())) + source.where());
        return false;
    }
    const std::array<int, 3> links{n.integer_parts[3], n.integer_parts[4], n.integer_parts[5]};
    mol.Coords[slot] = {n.values[0], n.values[1], n.values[2]};
    mol.Conn[slot] = links;
    mol.Biso[slot] = n.count >= 7 ? n.values[6] : 0.5f;
    mol.Occ[slot] = n.count == 8 ? n.values[7] : 1.0f;

    if (mol.Coordinates_Type == "Z") {
        if (i == 2 && links == std::array<int, 3>{0, 0, 0}) mol.Conn[slot][0] = 1;
        if (switches.fold_torsion) {
            float& torsion = mol.Coords[slot][2];
            if (torsion > 180.0f) torsion -= 360.0f;
            if (torsion < -180.0f) torsion += 360.0f;
        }
        if (connectivity_wrong(i, links)) {
            fail("The Z-matrix connectivity is wrong: ", core::trim_right(line));
            return false;
        }
    } else if (connectivity_wrong(i, links)) {
        mol.Connect_Set = false;
    }

    mol.Coords_Codes[slot] = {0.0f, 0.0f, 0.0f};
    mol.Biso_Codes[slot] = 0.0f;
    mol.Occ_Codes[slot] = 0.0f;
    if (!has_codes) return true;
    constexpr std::string_view codes_message =
        "Error reading the refinement codes of atoms in the molecule: ";
    if (!take_body_line(source, line)) {
        fail(codes_message, trimmed_name(mol));
        return false;
    }
    const Numbers codes = decode(line);
    if (codes.count != 3 && codes.count != 5) {
        fail(codes_message, trimmed_name(mol));
        return false;
    }
    mol.Coords_Codes[slot] = {codes.values[0], codes.values[1], codes.values[2]};
    if (codes.count == 5) {
        mol.Biso_Codes[slot] = codes.values[3];
        mol.Occ_Codes[slot] = codes.values[4];
    }
    return true;
}

// The block parser shared by both readers: from the search for the
// instruction line to the last atom. The caller has emptied the molecule and
// cleared the error.
void read_block(Line_Source& source, const Reader_Switches& switches, Molecule& mol) {
    std::string line(line_width, ' ');

    // Search: any line whose first four characters are MOLE in any case.
    for (;;) {
        if (!source.take(line)) {
            fail(switches.not_found_message, source.failure_detail());
            return;
        }
        if (core::Upper_Case(std::string_view(line).substr(0, 4)) == "MOLE") break;
    }
    const bool extended = core::Upper_Case(std::string_view(line).substr(0, 5)) == "MOLEX";

    cut_comment(line);
    std::array<std::string, max_words> words;
    words.fill(std::string(word_width, ' '));
    int count = 0;
    core::Split_Words_Quoted(line, words, count);
    if (count != 4) {
        fail(switches.instruction_message);
        return;
    }
    int atoms = 0;
    if (!read_atom_count(words[1], atoms) || atoms < 1) {
        fail(atom_count_message, core::trim_right(line));
        return;
    }
    // Each atom takes a line of its own, so a count above the lines that
    // follow cannot be read; it is refused before any storage is sized.
    const long long left = source.lines_left();
    if (atoms > left) {
        fail(atom_count_message, std::to_string(atoms) + " atoms " + source.refusal_reason(left) +
                                     ": " + std::string(core::trim_right(line)));
        return;
    }

    Reset_Molecule(mol, atoms);
    if (mol.N_Atoms != atoms) {
        fail(atom_count_message, "no storage for " + std::to_string(atoms) + " atoms: " +
                                     std::string(core::trim_right(line)));
        return;
    }
    mol.Name = core::fixed(words[2], mol.Name.size());

    switch (core::upper_char(words[3][0])) {
        case 'C': mol.Coordinates_Type = "C"; break;
        case 'F': mol.Coordinates_Type = "F"; break;
        case 'S': mol.Coordinates_Type = "S"; break;
        case 'Z': mol.Coordinates_Type = "Z"; break;
        default: fail("Coordinates Type for Molecule Unknown! "); return;
    }

    // Reset_Molecule has zeroed Centre, Angles, the tensors and the matrix and
    // cleared Placed and Matrix_Set.
    mol.TLS_Type = "   ";
    if (extended && !read_position(source, mol, line)) return;

    mol.Connect_Set = true;
    for (int i = 1; i <= atoms; ++i)
        if (!read_atom(source, switches, mol, i, line)) return;
}

// ---------------------------------------------------------------------------
// Sources

// The left-adjusted text cut or padded to 150 characters.
void set_line(std::string& line, std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    core::assign_fixed(line, first == std::string_view::npos ? std::string_view{} : text.substr(first));
}

class File_Source final : public Line_Source {
public:
    explicit File_Source(int unit) : unit_(unit) {}
    bool take(std::string& line) override {
        // The first 150 characters of the record, then left-adjusted.
        std::string record(line_width, ' ');
        status_ = core::unit_read_record(unit_, record);
        if (status_ != 0) return false;
        ++records_;
        set_line(line, record);
        return true;
    }
    long long lines_left() override {
        // The records of the whole file bound those that follow.
        const std::string name(core::trim_right(core::unit_file_name(unit_)));
        struct stat st {};
        unsized_ = name.empty() || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
        if (unsized_) return unsized_source_atom_limit;
        int total = 0;
        core::Count_File_Lines(name, total);
        return std::max(0LL, static_cast<long long>(total) - records_);
    }
    std::string refusal_reason(long long bound) override {
        if (!unsized_) return Line_Source::refusal_reason(bound);
        return "exceed the " + std::to_string(bound) + " allowed from a unit that is not a regular file";
    }
    std::string failure_detail() override {
        return status_ > 0 ? core::unit_last_error() : std::string();
    }
    int records() const noexcept { return records_; }

private:
    int unit_;
    int status_ = 0;
    int records_ = 0;
    bool unsized_ = false;
};

class Array_Source final : public Line_Source {
public:
    Array_Source(std::span<const std::string> lines, long long first, long long last)
        : lines_(lines), index_(first - 1), last_(last) {}
    bool take(std::string& line) override {
        ++index_;
        if (index_ > last_) return false;
        set_line(line, lines_[static_cast<std::size_t>(index_ - 1)]);
        return true;
    }
    long long lines_left() override { return std::max(0LL, last_ - index_); }
    std::string where() override { return " (line " + std::to_string(index_) + ")"; }
    long long index() const noexcept { return index_; }

private:
    std::span<const std::string> lines_;
    long long index_;  // 1-based number of the line taken last
    long long last_;
};

struct File_Reader_State {
    int records_read = 0;
};

File_Reader_State& file_reader_state() noexcept {
    static File_Reader_State state;
    return state;
}

}  // namespace

void read_molecule(int unit, Molecule& mol) {
    static constexpr Reader_Switches switches{
        "Molecule not found in file! ",
        "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found in file! ", true, false};
    mol = Molecule{};
    Clear_Molecule_Error();
    File_Source source(unit);
    read_block(source, switches, mol);
    file_reader_state().records_read = source.records();
}

int Molecule_Records_Read() noexcept { return file_reader_state().records_read; }

void Read_Molecule_Lines(std::span<const std::string> lines, int& line_number,
                         int last_line_number, Molecule& mol) {
    static constexpr Reader_Switches switches{
        "Not found Molecule",
        "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! ", false, true};
    mol = Molecule{};
    Clear_Molecule_Error();
    // The range is cut to the lines held; nothing before line 1 exists.
    const long long last = std::min<long long>(last_line_number, static_cast<long long>(lines.size()));
    const long long first = std::max(1, line_number);
    Array_Source source(lines, first, last);
    read_block(source, switches, mol);
    line_number = static_cast<int>(std::min<long long>(source.index(), INT_MAX));
}

}  // namespace kestrel::crystal
