// SPDX-License-Identifier: GPL-3.0-or-later
// The records of symmodes's input file <code>.smb: written from the job's
// values (with the PIR block or its warning line) and read back by their
// keys (lines in any order, 80-character records). No window: the fuzz
// target of the reader builds this alone with the PIR library.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gsymmodes.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "pir_database.hpp"

namespace kestrel::gsymmodes {

namespace {

constexpr std::size_t Record_Length = 80;

// The species of an atom label: up to its first "_", blank without one.
std::string species_of(std::string_view label) {
    const std::size_t p = label.find('_');
    return p == std::string_view::npos ? std::string() : std::string(label.substr(0, p));
}

// The numbers of a text (GETNUM): the count of words read as numbers before
// the first that is none (at most ten are taken; more count as eleven).
// The numbers of text, or -1 when one of them is no finite single-precision
// number (1e40 reads as infinity: it would be written back as "Infinity" and
// lost at the next reading).
int numbers_of(std::string_view text, float (&values)[11]) {
    int parts[11] = {};
    int count = 0;
    // A word that does not read is no end of the numbers: the record is refused.
    if (!core::GETNUM(text, core::VecView<float>(values, 11), core::VecView<int>(parts, 11), count) && count < 11)
        return -1;
    for (int k = 0; k < std::min(count, 11); ++k)
        if (!std::isfinite(values[k])) return -1;
    return count;
}

// Takes the first blank-delimited word off rest (an 80-character record
// holds no longer one).
std::string take_word(std::string& rest) {
    std::string word(Record_Length, ' ');
    core::Cut_First_Word(rest, nullptr, &word);
    return std::string(core::trim(word));
}

// The fields of the values written: a k-vector component, an atom coordinate.
constexpr int K_Width = 8, K_Decimals = 4, Xyz_Width = 9, Xyz_Decimals = 5;

bool fits(float v, int w, int d) { return core::fits_field(static_cast<double>(v), core::Number_Field::F(w, d)); }

std::string shown(float v) { return std::string(core::trim(core::fmt_general(v, 12, 4))); }

std::string field_name(int w, int d) { return "F" + std::to_string(w) + "." + std::to_string(d); }

constexpr const char* Axis_Names[3] = {"x", "y", "z"};

// Three values of a record: the numbers read before the first word that is
// none, each kept when finite and within its field of width w with d
// decimals; a place that did not read is NaN, which the dialog shows as a
// blank field (never as a zero that Save would write). True when all three
// read; a value too wide for its field is described in wide (the first).
bool three_values(std::string_view text, std::array<float, 3>& xyz, int w, int d, std::string& wide) {
    float v[11] = {};
    int parts[11] = {};
    int count = 0;
    const bool read = core::GETNUM(text, core::VecView<float>(v, 11), core::VecView<int>(parts, 11), count);
    bool all = read && count == 3;
    wide.clear();
    for (std::size_t k = 0; k < 3; ++k) {
        bool read = static_cast<int>(k) < count && std::isfinite(v[k]);
        if (read && !fits(v[k], w, d)) {
            if (wide.empty()) wide = std::string(Axis_Names[k]) + " " + shown(v[k]);
            read = false;
        }
        xyz[k] = read ? v[k] : std::numeric_limits<float>::quiet_NaN();
        all = all && read;
    }
    return all;
}

void append_xyz(std::string& line, const std::array<float, 3>& xyz) {
    for (float v : xyz) core::put_fixed(line, v, Xyz_Width, Xyz_Decimals);
}

}  // namespace

std::string Unwritable_Symmodes_Value(const Symmodes_Input& in) {
    // With explicit sublattices an atom is written as one of its species'
    // SUBL block, the species taken from its label before the "_": a label
    // that gives none would write a SUBL line of no species, which no
    // reader takes back.
    if (in.sublattice_flag == 1) {
        const int count = std::clamp(in.atom_count, 0, Max_Atoms);
        for (int i = 0; i < count; ++i) {
            const std::string label(core::trim(in.atoms[static_cast<std::size_t>(i)].label));
            if (core::trim(species_of(label)).empty())
                return "the label " + label +
                       " gives no species: with Explicit Sublattices a label is the species, \"_\" and a number "
                       "(Fe_1)";
        }
    }
    for (std::size_t k = 0; k < 3; ++k)
        if (std::isfinite(in.k_vector[k]) && !fits(in.k_vector[k], K_Width, K_Decimals))
            return "the k-vector component " + std::to_string(k + 1) + " " + shown(in.k_vector[k]) +
                   " does not fit its field " + field_name(K_Width, K_Decimals);
    const int n = std::clamp(in.atom_count, 0, Max_Atoms);
    for (int i = 0; i < n; ++i) {
        const auto& a = in.atoms[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < 3; ++k)
            if (std::isfinite(a.xyz[k]) && !fits(a.xyz[k], Xyz_Width, Xyz_Decimals))
                return "the " + std::string(Axis_Names[k]) + " " + shown(a.xyz[k]) + " of the atom " +
                       std::string(core::trim(a.label)) + " does not fit its field " +
                       field_name(Xyz_Width, Xyz_Decimals);
    }
    return {};
}

std::vector<std::string> Symmodes_Input_Records(const Symmodes_Input& in, const std::optional<std::string>& pir_directory,
                                                bool& table_loaded) {
    std::vector<std::string> r;
    r.push_back("TITLE " + std::string(core::trim_right(in.title)));
    const std::string group(core::trim_right(in.space_group));
    r.push_back((group.find(',') != std::string::npos ? "GEN  " : "SPGR  ") + group);
    if (in.full_pir_flag == 1) {
        bool written = false;
        Read_Pir_Database(r, pir_directory, in.space_group, in.k_vector, table_loaded, written);
        if (!written) r.emplace_back(Pir_Warning);
    }
    std::string k = "KVEC ";
    for (float v : in.k_vector) core::put_fixed(k, v, K_Width, K_Decimals);
    k += " " + core::fixed(in.zone_label, 2);
    r.push_back(k);
    r.push_back(std::string("BASIR") + (in.polar_flag == 0 ? " AXIAL" : "") + (in.cell_flag == 1 ? " CEL" : ""));
    const int n = std::clamp(in.atom_count, 0, Max_Atoms);
    if (in.sublattice_flag == 0) {
        for (int i = 0; i < n; ++i) {
            const auto& a = in.atoms[static_cast<std::size_t>(i)];
            std::string line = "ATOM " + core::fixed(a.label, 4) + " " + core::fixed(a.label, 4);
            append_xyz(line, a.xyz);
            r.push_back(line);
        }
    } else {
        // Groups of consecutive atoms of one species, in the order started.
        int i = 0;
        while (i < n) {
            const std::string species = core::fixed(species_of(in.atoms[static_cast<std::size_t>(i)].label), 4);
            int j = i;
            while (j < n && core::fixed(species_of(in.atoms[static_cast<std::size_t>(j)].label), 4) == species) ++j;
            std::string head = "SUBL " + species;
            core::put_int(head, j - i, 6);
            r.push_back(head);
            for (int a = i; a < j; ++a) {
                std::string line = "At   ";
                append_xyz(line, in.atoms[static_cast<std::size_t>(a)].xyz);
                r.push_back(line);
            }
            i = j;
        }
    }
    return r;
}

void Read_Symmodes_Records(const std::vector<std::string>& records, Symmodes_Input& in, std::string_view file,
                           std::vector<std::string>& problems) {
    in.atom_count = 0;
    in.full_pir_flag = 0;
    auto where = [&](std::size_t index) { return "File " + std::string(file) + ", line " + std::to_string(index + 1) + ": "; };
    bool told_full = false;
    bool in_block = false;  // after the key line of the irreps block
    // The atoms of each species read so far: an atom of a SUBL block is
    // numbered among them, so that Fe_1, O_1, Fe_2 read back as written.
    std::vector<std::pair<std::string, int>> species_read;
    auto next_of_species = [&species_read](const std::string& species) {
        for (auto& [name, count] : species_read)
            if (name == species) return ++count;
        species_read.emplace_back(species, 1);
        return 1;
    };
    auto add_atom = [&](std::size_t index, const std::string& label, const std::array<float, 3>& xyz) {
        if (in.atom_count >= Max_Atoms) {
            if (!told_full)
                problems.push_back(where(index) + "more than " + std::to_string(Max_Atoms) +
                                   " atoms; the further atoms are not read");
            told_full = true;
            return;
        }
        in.atoms[static_cast<std::size_t>(in.atom_count)] = Symmodes_Atom{core::fixed(label, 4), xyz};
        ++in.atom_count;
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::string line = records[i].substr(0, std::min(records[i].size(), Record_Length));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = std::string(core::trim(line));
        if (line.empty()) continue;
        const std::string key = core::Upper_Case(core::fixed(line, 4));
        std::string rest = line;
        core::Cut_First_Word(rest);
        rest = std::string(core::trim(rest));
        float v[11] = {};
        const bool block_key = key == "LITT" || key == "FULL";
        const bool known = block_key || key == "TITL" || key == "SPGR" || key == "GEN " || key == "KVEC" ||
                           key == "BASI" || key == "ATOM" || key == "SUBL";
        if (known) in_block = block_key;
        if (key == "TITL") {
            in.title = rest;
        } else if (key == "SPGR" || key == "GEN ") {
            in.space_group = rest;
        } else if (key == "LITT" || key == "FULL") {
            in.full_pir_flag = 1;
        } else if (key == "KVEC") {
            const std::size_t last = rest.find_last_of(' ');
            const std::string label = last == std::string::npos ? rest : rest.substr(last + 1);
            const std::string numbers = last == std::string::npos ? std::string() : rest.substr(0, last);
            in.zone_label = core::fixed(label.substr(0, std::min<std::size_t>(2, label.size())), 2);
            std::string wide;
            if (!three_values(numbers, in.k_vector, K_Width, K_Decimals, wide))
                problems.push_back(where(i) + "the k-vector \"" + numbers +
                                   (wide.empty() ? "\" does not hold three finite numbers; what did not read is left blank"
                                                 : "\" holds a value that does not fit its field " +
                                                       field_name(K_Width, K_Decimals) + "; it is left blank"));
        } else if (key == "BASI") {
            in.polar_flag = line.find("AXIAL") != std::string::npos ? 0 : 1;
            in.cell_flag = line.find("CEL") != std::string::npos ? 1 : 0;
        } else if (key == "ATOM") {
            in.sublattice_flag = 0;
            const std::string label = take_word(rest);
            take_word(rest);
            std::array<float, 3> xyz{};
            std::string wide;
            if (!three_values(rest, xyz, Xyz_Width, Xyz_Decimals, wide))
                problems.push_back(where(i) + "the atom " + label +
                                   (wide.empty() ? " \"" + rest +
                                                       "\" does not hold three finite coordinates; what did not read is left blank"
                                                 : "'s " + wide + " does not fit its field " +
                                                       field_name(Xyz_Width, Xyz_Decimals) + "; it is left blank"));
            add_atom(i, label.substr(0, std::min<std::size_t>(4, label.size())), xyz);
        } else if (key == "SUBL") {
            in.sublattice_flag = 1;
            const std::size_t subl_line = i;
            std::string species = take_word(rest);
            species = species.substr(0, std::min<std::size_t>(4, species.size()));
            // The count, whole and within what the dialog holds (one more
            // lets the reader say that there are too many atoms).
            const bool counted = numbers_of(rest, v) >= 1;
            if (!counted)
                problems.push_back(where(i) + "the sublattice " + species + " does not give its number of atoms");
            const int m = counted ? static_cast<int>(std::clamp(v[0], 0.0f, float(Max_Atoms + 1))) : 0;
            for (int place = 1; place <= m; ++place) {
                if (i + 1 >= records.size()) {
                    problems.push_back(where(subl_line) + "the sublattice " + species + " announces " + std::to_string(m) +
                                       " atoms, the file ends after " + std::to_string(place - 1));
                    break;
                }
                ++i;
                std::string at = records[i].substr(0, std::min(records[i].size(), Record_Length));
                if (!at.empty() && at.back() == '\r') at.pop_back();
                const std::string columns = at.size() > 4 ? at.substr(4) : std::string();
                std::array<float, 3> xyz{};
                std::string wide;
                if (!three_values(columns, xyz, Xyz_Width, Xyz_Decimals, wide))
                    problems.push_back(where(i) + "the atom " + std::to_string(place) + " of the sublattice " + species +
                                       (wide.empty() ? " does not hold three finite coordinates; what did not read is left blank"
                                                     : ": its " + wide + " does not fit its field " +
                                                           field_name(Xyz_Width, Xyz_Decimals) + "; it is left blank"));
                // The label rebuilt from species and place; cut to the label's
                // four characters when the species is too long for it.
                std::string label = std::string(core::trim(species)) + "_" + std::to_string(next_of_species(species));
                if (label.size() > 4)
                    problems.push_back(where(i) + "the label " + label + " is longer than 4 characters; it is cut");
                add_atom(i, label.substr(0, 4), xyz);
            }
        } else if (!in_block && line.front() != '!') {
            // Comments, the warning line and the lines of the irreps block
            // after its key line belong to the file; any other line is a
            // keyword mistyped, which is passed over but named.
            problems.push_back(where(i) + "\"" + line + "\" begins with no keyword; the line is passed over");
        }
    }
}

}  // namespace kestrel::gsymmodes
