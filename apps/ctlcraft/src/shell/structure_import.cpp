// SPDX-License-Identifier: GPL-3.0-or-later
// Structure imports: a CIF, a SHELX or a gni file made into a fresh
// one-pattern, one-phase job. The job is built aside and installed only
// when the file was read whole, so a failed import never leaves a half
// job under the structure file's code.
//
// Displacements: the CIF and SHELX readers hold U (square angstroms); a
// tensor is turned into B (8 pi^2 U, lib/crystal's constant) before
// Convert_B_Betas, which works on B. The isotropic value stored is the
// reader's B.
#include "shell/structure_import.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/engine/job/dimensions.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/formats/cif_items.hpp"
#include "kestrel/formats/cif_structure.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/shelx_read.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "parameters/atom_table.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

namespace eng = kestrel::engine;

constexpr const char* Selector_Title = "Kestrel Editor Files";
constexpr const char* Not_Found = "The required input file wasn't found";
constexpr const char* No_Lines = "No lines could be read";

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

void error_box(const std::string& text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

std::string fixed(std::string_view s, std::size_t n) {
    std::string t(s.substr(0, std::min(s.size(), n)));
    t.resize(n, ' ');
    return t;
}

// The lines of a file, each cut or padded to width; empty when it has none.
std::vector<std::string> file_lines(const std::string& file, std::size_t width) {
    int count = 0;
    core::Count_File_Lines(file, count);
    std::vector<std::string> lines(static_cast<std::size_t>(std::max(count, 0)), std::string(width, ' '));
    if (count > 0) core::Read_File_Lines(file, count, lines);
    return lines;
}

// The common start: a fresh job from its start values with one pattern and
// one phase contributing to it, the single-pattern layout and automatic
// numbering.
std::unique_ptr<eng::Engine_Job> fresh_job() { return New_One_Phase_Job(); }

}  // namespace

std::unique_ptr<eng::Engine_Job> New_One_Phase_Job() {
    auto job = std::make_unique<eng::Engine_Job>();
    if (!job->Arrays_Allocated) {
        eng::Read_Dimensions_File(job->dims);
        eng::Allocate_Dynamic_Arrays(*job);
    }
    eng::Reset_Global_State(*job);
    eng::Engine_State& s = job->state;
    s.kept.header.NPATT = 1;
    s.kept.header.Pattern_Flag[0] = 1;
    s.kept.header.W_PAT[0] = 1.0f;
    s.kept.header.Single_Pattern_Layout = true;
    s.kept.header.Aut = 1;
    s.kept.header.Title = "COMM ";
    s.r.run.Nph = 1;
    s.r.run.Pcr = 1;
    s.r.phase_pattern[0][0].Contribution = 1;
    return job;
}

namespace {

void set_title(eng::Engine_State& s, const std::string& title) {
    const std::string t = trimmed(title);
    s.r.phase[0].Phase_Name = t;
    s.kept.header.Title = "COMM " + t;
}

void set_cell(eng::Engine_State& s, const crystal::Crystal_Cell& cell) {
    auto& c = s.r.phase_pattern[0][0].Cell_Parameters;
    for (int k = 0; k < 3; ++k) {
        c[static_cast<std::size_t>(k)] = cell.Lengths[k];
        c[static_cast<std::size_t>(k + 3)] = cell.Angles[k];
    }
}

// An ion's symbol keeps its letters: digits and signs become blanks.
std::string species_type(std::string_view symbol) {
    std::string t = fixed(symbol, 4);
    for (char& c : t)
        if ((c >= '0' && c <= '9') || c == '+' || c == '-') c = ' ';
    return t;
}

// The atoms of a structure reader into phase 1. Occupancies come in on the
// job's scale (the caller's rule); tensors as U.
bool store_atoms(eng::Engine_State& s, const crystal::Atom_List& atoms, const crystal::Crystal_Cell& cell,
                 std::size_t type_width, std::string& error) {
    const int n = static_cast<int>(atoms.Atoms.size());
    const Table_Edit e = Set_Phase_Atom_Count(s, 1, n);
    if (!e) {
        error = e.message;
        return false;
    }
    for (int i = 1; i <= n; ++i) {
        const crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i - 1)];
        eng::Atom_Entry& t = Phase_Atom(s, 1, i);
        t.Atom = trimmed(fixed(trimmed(a.Label), 6));
        t.Typ = trimmed(species_type(fixed(trimmed(a.Chem_Symbol), type_width)));
        for (int k = 0; k < 3; ++k) t.Atom_Value[static_cast<std::size_t>(k)] = a.Coords[k];
        t.Atom_Value[4] = a.Occ;
        if (a.Thermal_Kind == "aniso") {
            t.N_t = 2;
            t.Atom_Value[3] = 0.0f;
            const crystal::Tensor6 beta = crystal::Convert_B_Betas(crystal::Convert_U_B(a.Aniso), cell);
            for (int k = 0; k < 6; ++k) t.Atom_Value[static_cast<std::size_t>(12 + k)] = beta[static_cast<std::size_t>(k)];
        } else {
            t.N_t = 0;
            t.Atom_Value[3] = a.Biso;
        }
        for (int k = 0; k < 18; ++k)
            if (!std::isfinite(t.Atom_Value[static_cast<std::size_t>(k)])) {
                error = "The values of atom " + t.Atom + " are not finite";
                return false;
            }
    }
    return true;
}

// The first line whose first word is key (any case), or -1: a key met
// inside another line's text (a title naming the cell) is not its line.
int key_line(const std::vector<std::string>& lines, std::string_view key) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = core::Lower_Case(trimmed(lines[i]));
        if (line.compare(0, key.size(), key) == 0 && (line.size() == key.size() || line[key.size()] == ' '))
            return static_cast<int>(i);
    }
    return -1;
}

std::string reader_error(const std::string& file) {
    return "The structure file " + file + " cannot be imported:\n" + trimmed(formats::Format_Error_Message());
}

}  // namespace

float Shelx_Biso(float u_iso) {
    const float b = crystal::Convert_U_B({u_iso, 0, 0, 0, 0, 0})[0];
    return b < 0.0f ? 1.0f : b;
}

namespace {

// The lines of a structure file cut to width; none, with the reason in
// error, when the file is missing or empty.
std::vector<std::string> structure_file_lines(const std::string& file, std::size_t width, std::string& error) {
    if (!core::file_exists(file)) {
        error = std::string(Not_Found) + ": " + file;
        return {};
    }
    std::vector<std::string> lines = file_lines(file, width);
    if (lines.empty()) error = std::string(No_Lines) + " from " + file;
    return lines;
}

}  // namespace

Structure_Import Read_Cif_Job(const std::string& file) {
    Structure_Import out;
    const std::vector<std::string> lines = structure_file_lines(file, 132, out.error);
    if (lines.empty()) return out;
    const int last = static_cast<int>(lines.size()) - 1;
    auto job = fresh_job();
    eng::Engine_State& s = job->state;
    std::string title(150, ' ');
    int first = 0;
    formats::Read_Cif_Title(lines, first, last, title);
    set_title(s, title);
    // The structure reader of the first data block checks the whole file
    // and gives the cell (every item there and readable) and the group
    // (H-M symbol, else Hall symbol, else the operator loop); it names the
    // line and item of what it refuses. Its atoms serve only as the check.
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Read_Structure_Cif(lines, static_cast<int>(lines.size()), cell, group, atoms);
    if (formats::Format_Error_Flag()) {
        out.error = reader_error(file);
        formats::Clear_Format_Error();
        return out;
    }
    set_cell(s, cell);
    s.r.phase[0].Space_Group_Symbol = trimmed(fixed(group.HM_Symbol, 20));
    // The reader's atoms again as read (occupancy and U of the file): the
    // job's occupancy is the file's times the site multiplicity over the
    // general multiplicity, the tensors go through B.
    first = 0;
    int count = 0;
    crystal::Atom_List raw;
    formats::Read_Cif_Atoms(lines, first, last, count, raw);
    const int general = group.General_Multiplicity;
    if (raw.Atoms.size() != atoms.Atoms.size() || general < 1) {
        out.error = "The structure file " + file + " cannot be imported:\n its atom loops could not be read";
        return out;
    }
    for (auto& a : raw.Atoms) {
        const int mult = symmetry::Position_Orbit(a.Coords, group);
        a.Occ = a.Occ * static_cast<float>(mult) / static_cast<float>(general);
    }
    if (!store_atoms(s, raw, cell, 4, out.error)) {
        out.error = "The structure file " + file + " cannot be imported:\n" + out.error;
        return out;
    }
    out.job = std::move(job);
    return out;
}

Structure_Import Read_Shelx_Job(const std::string& file) {
    Structure_Import out;
    const std::vector<std::string> lines = structure_file_lines(file, 80, out.error);
    if (lines.empty()) return out;
    const int last = static_cast<int>(lines.size()) - 1;
    auto job = fresh_job();
    eng::Engine_State& s = job->state;
    std::string title(150, ' ');
    int position = 0;
    formats::Read_Shx_Title(lines, position, last, title);
    set_title(s, title);
    std::array<float, 6> params{};
    float wavelength = 0.0f;
    position = 0;
    // The wavelength from CELL as SHELX reads the line (a comment cut).
    const std::vector<std::string> reading = formats::Shx_Reading_Lines(lines);
    formats::Read_Shx_Cell(reading, position, last, params, nullptr, &wavelength);
    // The whole structure: the cell (CELL named by line when refused), the
    // group from SYMM with the inversion of a positive LATT and the
    // centrings of |LATT|, and the atoms after the last instruction, U as
    // read (SFAC numbers out of range named by line).
    formats::Clear_Format_Error();
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Read_Structure_Shx(lines, static_cast<int>(lines.size()), cell, group, atoms);
    if (formats::Format_Error_Flag()) {
        out.error = reader_error(file);
        formats::Clear_Format_Error();
        return out;
    }
    set_cell(s, cell);
    s.r.pattern[0].Lambda1 = s.r.pattern[0].Lambda2 = wavelength;
    s.r.pattern[0].Lambda_Weight = {1.0f, 1.0f};
    s.r.phase[0].Space_Group_Symbol = trimmed(fixed(group.HM_Symbol, 20));
    // The structure reader leaves betas; the job takes U again through B.
    for (auto& a : atoms.Atoms) {
        if (a.Thermal_Kind == "aniso") {
            if (a.Aniso_Kind == "beta") a.Aniso = crystal::Convert_Betas_U(a.Aniso, cell);
            a.Biso = 0.0f;
        } else {
            a.Biso = Shelx_Biso(a.Uequiv);
        }
    }
    if (!store_atoms(s, atoms, cell, 2, out.error)) {
        out.error = "The structure file " + file + " cannot be imported:\n" + out.error;
        return out;
    }
    // Each note with the file it is about (the reader names the line).
    for (const std::string& note : formats::Format_Notes()) out.notes.push_back(file + ": " + note);
    out.job = std::move(job);
    return out;
}

Structure_Import Read_Gni_Job(const std::string& file) {
    Structure_Import out;
    const std::vector<std::string> lines = structure_file_lines(file, 80, out.error);
    if (lines.empty()) return out;
    const int last = static_cast<int>(lines.size()) - 1;
    auto job = fresh_job();
    eng::Engine_State& s = job->state;
    std::string text(80, ' ');
    int first = key_line(lines, "title");
    if (first >= 0) {
        core::Find_Key_Text(lines, first, first, "title", text);
        s.kept.header.Title = "COMM " + trimmed(text);
    }
    std::array<float, 10> v{};
    std::array<int, 10> iv{};
    int count = 0;
    first = key_line(lines, "cell");
    // A cell word that does not read gives no cell, whatever count it left.
    if (first >= 0 && !core::Find_Key_Values(lines, first, first, "cell", v, iv, count)) count = -1;
    if (count != 6) {
        out.error = "Cannot read Cell parameters!\nThe file " + file +
                    (first < 0 ? std::string(" has no cell line")
                               : " line " + std::to_string(first + 1) + " does not give the six cell parameters after \"cell\"");
        return out;
    }
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, cell);
    if (crystal::Cell_Error()) {
        out.error = "Cannot read Cell parameters!\nThe file " + file + " line " + std::to_string(first + 1) +
                    ": the numbers give no cell";
        return out;
    }
    set_cell(s, cell);
    std::string spgr(80, ' ');
    first = key_line(lines, "spgr");
    if (first >= 0) core::Find_Key_Text(lines, first, first, "spgr", spgr);
    const std::string symbol = first < 0 ? std::string() : trimmed(fixed(trimmed(spgr), 20));
    symmetry::Space_Group_Data group;
    if (!symbol.empty()) symmetry::Set_SpaceGroup(symbol, group);
    if (symbol.empty() || symmetry::Symmetry_Error() || group.General_Multiplicity < 1) {
        out.error = "The structure file " + file + " cannot be imported:\n" +
                    (symbol.empty() ? std::string(" no space group (spgr) line")
                                    : " the space group '" + symbol + "' of line " + std::to_string(first + 1) +
                                          " is not known: " + trimmed(symmetry::Symmetry_Error_Message()));
        return out;
    }
    s.r.phase[0].Space_Group_Symbol = symbol;
    // Atom lines: label, symbol, then x, y, z and optionally Biso and Occ; a
    // line with fewer than three numbers is passed over.
    std::vector<eng::Atom_Entry> taken;
    for (int i = 0; i <= last; ++i) {
        if (key_line({lines[static_cast<std::size_t>(i)]}, "atom") != 0) continue;
        int at = i;
        std::string rest(80, ' ');
        core::Find_Key_Text(lines, at, i, "atom", rest);
        std::string line = trimmed(rest);
        std::string label(6, ' '), species(2, ' ');
        core::Cut_First_Word(line, nullptr, &label);
        core::Cut_First_Word(line, nullptr, &species);
        std::array<float, 10> nv{};
        std::array<int, 10> ni{};
        int nn = 0;
        // A word that does not read is refused with its line: the numbers
        // after it would be dropped, or the atom with them.
        if (!core::GETNUM(line, nv, ni, nn)) {
            out.error = "The structure file " + file + " cannot be imported:\n the atom line " +
                        std::to_string(i + 1) + " does not read: " + trimmed(core::Text_Error_Message());
            return out;
        }
        if (nn < 3) continue;
        eng::Atom_Entry a;
        a.Atom = trimmed(label);
        a.Typ = trimmed(species);
        a.Atom_Value[0] = nv[0];
        a.Atom_Value[1] = nv[1];
        a.Atom_Value[2] = nv[2];
        a.Atom_Value[3] = nn >= 4 ? nv[3] : 1.0f;
        a.Atom_Value[4] = nn >= 5 ? nv[4] : 1.0f;
        taken.push_back(a);
    }
    const Table_Edit e = Set_Phase_Atom_Count(s, 1, static_cast<int>(taken.size()));
    if (!e) {
        out.error = "The structure file " + file + " cannot be imported:\n" + e.message;
        return out;
    }
    for (std::size_t k = 0; k < taken.size(); ++k) Phase_Atom(s, 1, static_cast<int>(k + 1)) = taken[k];
    out.job = std::move(job);
    return out;
}

namespace {

// Puts an imported job in place of the editor's: the code is the
// structure file's stem, and the first save asks before it replaces an
// existing control file of that name.
void install(Structure_Import& r, const std::string& code) {
    Editor& ed = editor();
    ed.job = std::move(r.job);
    Set_Job_Code(code);
    auto& files = eng::engine_session().files;
    files.Data_Codes[0].clear();
    ed.job_open = true;
    ed.Job_Saved = false;
    ed.Job_Edited = true;
    ed.Pcr_Read_Failed = false;
    ed.loaded_code.clear();
    ed.Lines_Not_Read.clear();
    ed.Pcr_File_Stamp = {};
    ed.Confirm_Overwrite_Code = code;
    Set_File_Menu_States(true);
}

bool finish(Structure_Import r, const std::string& code) {
    if (!r) {
        error_box(r.error);
        return false;
    }
    // The job replaced may hold edits not saved.
    if (!Confirm_Discard_Edits("importing the structure")) return false;
    install(r, code);
    // What the reader took for values the file leaves out.
    if (!r.notes.empty()) {
        std::string text = "Values taken where the file gives none:";
        for (const std::string& n : r.notes) text += "\n" + n;
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1, text, "Information");
    }
    return true;
}

std::string directory_of(const std::string& name) {
    const std::size_t s = name.find_last_of(editor().settings.separator);
    return s == std::string::npos ? std::string() : name.substr(0, s);
}

std::string code_of(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    const std::size_t sep = name.find_last_of(editor().settings.separator);
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return name;
    return name.substr(0, dot);
}

// A confirmed name from the selector; empty when cancelled.
std::string select(const char* filter, const std::string& start) {
    const std::string name = gui::WSelectFile(filter, gui::Select_Open, Selector_Title, start);
    if (gui::Last_Selector_Ok() != 1 || core::is_blank(name)) return {};
    const std::string chosen = trimmed(name);
    editor().settings.last_directory = directory_of(chosen);
    return chosen;
}

std::string last_directory() { return trimmed(editor().settings.last_directory); }

// The code of a selected name for the imports that take the code; the
// code the editor had comes back when the import fails.
bool import_by_code(const std::string& chosen, bool (*import)()) {
    const std::string previous = Job_Code();
    Set_Job_Code(code_of(chosen));
    if (import()) return true;
    Set_Job_Code(previous);
    return false;
}

}  // namespace

bool Import_Cif_File() {
    const std::string code = Job_Code();
    if (code.empty()) return false;
    return finish(Read_Cif_Job(code + ".cif"), code);
}

bool Import_Shelx_File() {
    const std::string code = Job_Code();
    if (code.empty()) return false;
    // The instruction file first, the result file only without it.
    const std::string file = core::file_exists(code + ".ins") ? code + ".ins" : code + ".res";
    if (!core::file_exists(file)) {
        error_box(std::string(Not_Found) + ": " + code + ".ins or " + code + ".res");
        return false;
    }
    return finish(Read_Shelx_Job(file), code);
}

bool Import_Gni_File(const std::string& file) { return finish(Read_Gni_Job(file), code_of(trimmed(file))); }

bool Select_Cif_Input() {
    const std::string dir = last_directory();
    const std::string chosen = select("Crystallographic Input File|*.cif|",
                                      dir + editor().settings.separator + "*.cif");
    if (chosen.empty()) return false;
    const bool done = import_by_code(chosen, Import_Cif_File);
    Show_Job_Summary();
    return done;
}

bool Select_Shelx_Input() {
    const std::string dir = last_directory();
    const std::string chosen =
        select("SHELX Input File|*.ins;*.res|", dir.empty() ? std::string() : dir + editor().settings.separator);
    if (chosen.empty()) return false;
    const bool done = import_by_code(chosen, Import_Shelx_File);
    Show_Job_Summary();
    return done;
}

bool Select_Gni_Input() {
    const std::string dir = last_directory();
    const std::string chosen = select("Ascii Input File|*.*|", dir + editor().settings.separator + "*.*");
    if (chosen.empty()) return false;
    const bool done = Import_Gni_File(chosen);
    Show_Job_Summary();
    return done;
}

}  // namespace kestrel::ctlcraft
