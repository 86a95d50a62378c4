// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/structure_file.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/formats/cif_structure.hpp"
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_molcrys.hpp"
#include "kestrel/formats/gni_structure.hpp"
#include "kestrel/formats/pcr_phase.hpp"
#include "kestrel/formats/shelx_read.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <array>
#include <vector>

namespace kestrel::formats {

namespace {

// Whether the text past column 132 of line holds more than blanks or a
// comment begun before it, so that cutting it would lose what a reader reads.
// In_text_field follows CIF's semicolon text fields, which no reader reads.
bool cut_loses_text(const std::string& line, Structure_Format format, bool& in_text_field) {
    if (format == Structure_Format::Cif && !line.empty() && line[0] == ';') {
        in_text_field = !in_text_field;
        return false;
    }
    if (line.size() <= Structure_Line_Length) return false;
    if (core::is_blank(std::string_view(line).substr(Structure_Line_Length))) return false;
    const std::string_view head = std::string_view(line).substr(0, Structure_Line_Length);
    switch (format) {
        case Structure_Format::Gni:
            // "!" begins a comment, "#" an atom's information text.
            return head.find_first_of("!#") == std::string_view::npos;
        case Structure_Format::Pcr: return head.find('!') == std::string_view::npos;
        case Structure_Format::Shx: {
            const std::string first = core::Upper_Case(core::adjustl(std::string(head)).substr(0, 4));
            if (first == "REM " || first == "REM" || first == "TITL") return false;
            return head.find('!') == std::string_view::npos;
        }
        case Structure_Format::Cif: {
            if (in_text_field) return false;
            const std::size_t hash = head.find('#');
            return !(hash != std::string_view::npos &&
                     (hash == 0 || head[hash - 1] == ' ' || head[hash - 1] == '\t'));
        }
    }
    return true;
}

// The lines of a CIF file whole, up to the 2048 characters CIF allows; false
// with the error set when the file holds nothing or a longer line.
bool load_cif_lines(const std::string& name, core::File_Line_List& loaded) {
    std::ifstream in(name, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; in && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > Cif_Line_Length) {
            Set_Format_Error(name + ": line " + std::to_string(lines.size() + 1) +
                             " is longer than the " + std::to_string(Cif_Line_Length) +
                             " characters a CIF line may hold");
            return false;
        }
        lines.push_back(std::move(line));
    }
    if (lines.empty() || in.bad()) {
        Set_Format_Error("The file " + name + " contains nothing");
        return false;
    }
    loaded.Line_Count = static_cast<int>(lines.size());
    loaded.Lines = std::move(lines);
    return true;
}

// The working copy: the lines of list when it holds some, else the file's
// (an empty list given is filled). False with the error set when there are no
// lines or a cut would lose text. The CIF reader takes its lines whole: a
// CIF line may hold 2048 characters, and the reader reads rows of any width.
bool working_lines(std::string_view name, core::File_Line_List* list, Structure_Format format,
                   std::vector<std::string>& work) {
    core::File_Line_List loaded;
    const core::File_Line_List* source = list;
    if (format == Structure_Format::Cif && (list == nullptr || list->Line_Count <= 0)) {
        if (!load_cif_lines(std::string(name), loaded)) return false;
        source = &loaded;
    } else if (list == nullptr || list->Line_Count <= 0) {
        Load_File_List(name, loaded);
        if (Format_Error_Flag()) return false;
        source = &loaded;
    }
    const std::size_t count =
        std::min(static_cast<std::size_t>(source->Line_Count), source->Lines.size());
    if (count == 0) {
        Set_Format_Error("The file " + std::string(name) + " contains nothing");
        return false;
    }
    work.reserve(count);
    const std::size_t width = format == Structure_Format::Cif ? Cif_Line_Length : Structure_Line_Length;
    for (std::size_t k = 0; k < count; ++k) {
        const std::string& line = source->Lines[k];
        work.push_back(line.size() <= width ? line : line.substr(0, width));
    }
    if (source == &loaded && list != nullptr) {
        list->Line_Count = static_cast<int>(count);
        list->Lines.clear();
        for (const std::string& w : work) list->Lines.push_back(core::fixed(w, core::file_line_length));
    }
    if (format == Structure_Format::Cif) return true;
    bool in_text_field = false;
    for (std::size_t k = 0; k < count; ++k) {
        if (cut_loses_text(source->Lines[k], format, in_text_field)) {
            Set_Format_Error(std::string(name) + ": line " + std::to_string(k + 1) +
                             " is longer than " + std::to_string(Structure_Line_Length) +
                             " characters: its text from column " +
                             std::to_string(Structure_Line_Length + 1) + " on would be lost");
            return false;
        }
    }
    return true;
}

// Puts the file's name first in a reader's message (the readers see lines,
// not the file), unless the message names it already. The name goes first so
// that the cut at 150 characters takes the end of the reason, not the name.
// The values the reader took in place of unknown ones, on the error stream
// with the file's name: the program's own output stays as it was.
void show_notes(const std::string& name) {
    for (const std::string& note : Format_Notes()) std::cerr << "Note: " << name << ": " << note << '\n';
}

void name_the_file(const std::string& name) {
    if (!Format_Error_Flag()) return;
    const std::string& message = Format_Error_Message();
    if (message.find(name) != std::string::npos) return;
    std::string_view reason = core::trim(message);
    if (reason.substr(0, 2) == "=>") reason = core::trim(reason.substr(2));
    Set_Format_Error(name + ": " + std::string(reason));
}

// The reader of the format on the working lines; gni_job only for gni.
void read_by_format(Structure_Format format, const std::vector<std::string>& work,
                    crystal::Crystal_Cell& cell, symmetry::Space_Group_Data& group,
                    crystal::Atom_List& atoms, std::optional<std::string_view> frame,
                    std::optional<int> phase, Job_Description* job) {
    const int n = static_cast<int>(work.size());
    switch (format) {
        case Structure_Format::Cif:
            Read_Structure_Cif(work, n, cell, group, atoms, frame, phase);
            return;
        case Structure_Format::Pcr: Read_Structure_Pcr(work, n, cell, group, atoms, frame, phase); return;
        case Structure_Format::Shx: Read_Structure_Shx(work, n, cell, group, atoms, frame); return;
        case Structure_Format::Gni: Read_Structure_Gni(work, n, cell, group, atoms, frame, phase, job); return;
    }
}

}  // namespace

Structure_Format Structure_Format_Of_Mode(std::optional<std::string_view> mode) noexcept {
    if (!mode) return Structure_Format::Gni;
    std::array<char, 3> m{' ', ' ', ' '};
    for (std::size_t k = 0; k < 3 && k < mode->size(); ++k) m[k] = core::lower_char((*mode)[k]);
    const std::string_view word(m.data(), m.size());
    if (word == "cif") return Structure_Format::Cif;
    if (word == "pcr") return Structure_Format::Pcr;
    if (word == "shx") return Structure_Format::Shx;
    return Structure_Format::Gni;
}

std::string Structure_Mode_Of_File(std::string_view file_name) {
    const std::string_view name = core::trim_right(file_name);
    const std::size_t slash = name.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return "gni";
    const std::string ext = core::Lower_Case(base.substr(dot + 1));
    if (ext == "cif") return "cif";
    if (ext == "pcr") return "pcr";
    if (ext == "ins" || ext == "res" || ext == "shx") return "shx";
    return "gni";
}

void Read_Structure_File(std::string_view file_name, crystal::Crystal_Cell& cell,
                         symmetry::Space_Group_Data& group, crystal::Atom_List& atoms,
                         std::optional<std::string_view> mode, std::optional<int> phase,
                         Job_Description* job, core::File_Line_List* lines,
                         std::optional<std::string_view> frame) {
    if (job) Reset_Job_Description(*job);
    atoms = crystal::Atom_List{};
    group = symmetry::Space_Group_Data{};
    Clear_Format_Error();
    Clear_Format_Notes();
    const std::string name(core::trim_right(file_name));
    const Structure_Format format = Structure_Format_Of_Mode(mode);
    std::vector<std::string> work;
    if (!working_lines(name, lines, format, work)) return;
    read_by_format(format, work, cell, group, atoms, frame, phase, job);
    name_the_file(name);
    show_notes(name);
}

void Read_Structure_Lines(std::string_view file_name, crystal::Molecular_Crystal& crystal,
                          std::optional<std::string_view> mode, std::optional<int> phase,
                          Job_Description* job, core::File_Line_List* lines,
                          std::optional<std::string_view> frame) {
    if (job) Reset_Job_Description(*job);
    crystal::Init_Molecular_Crystal(crystal);
    Clear_Format_Error();
    Clear_Format_Notes();
    const std::string name(core::trim_right(file_name));
    const Structure_Format format = Structure_Format_Of_Mode(mode);
    std::vector<std::string> work;
    if (!working_lines(name, lines, format, work)) return;
    crystal::Atom_List free_atoms;
    read_by_format(format, work, crystal.Cell, crystal.SpG, free_atoms, frame, phase, job);
    show_notes(name);
    // Keeps the structure's error when there is one.
    if (format == Structure_Format::Gni)
        Read_Molcrys_Gni(work, static_cast<int>(work.size()), crystal, phase);
    if (Format_Error_Flag()) {
        name_the_file(name);
        return;
    }
    const int count = std::clamp(free_atoms.Num_Atoms, 0, static_cast<int>(free_atoms.Atoms.size()));
    crystal.N_Free = count;
    crystal.Atoms.assign(free_atoms.Atoms.begin(), free_atoms.Atoms.begin() + count);
    const auto& l = crystal.Cell.Lengths;
    if (l[0] > 0.0f && l[1] > 0.0f && l[2] > 0.0f)
        for (crystal::Molecule& mol : crystal.Mols) mol.Placed = true;
}

}  // namespace kestrel::formats
