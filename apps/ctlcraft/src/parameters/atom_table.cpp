// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters/atom_table.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace kestrel::ctlcraft {

namespace {

using engine::Atom_Entry;
using engine::Engine_State;
using engine::Sash_Record;

// Edits the job's single atom array, in which the phases lie one after another, so an atom's place
// follows from the atom counts of the phases before it. Count, insert, delete, move and arrange
// are each expressed as a list of old rows, which edit_phase turns into a new table. It works on
// copies until the last refusal is behind it, then stores atoms, SASH records, rigid-body data,
// constraint numbers and the phase's count together. SASH records are matched to atoms purely by
// order among their owners, so changes of type and thermal kind take the same path. The last
// functions make the dialogs' titles, labels and headings.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Clamped so that loops over the phases stay within the phase array whatever the job's count says.
int phase_count(const Engine_State& s) { return std::clamp(s.r.run.Nph, 0, engine::NPHT); }

bool phase_exists(const Engine_State& s, int phase) { return phase >= 1 && phase <= phase_count(s); }

// The job type of the phase that table slot j (0-based) belongs to.
int slot_jbt(const Engine_State& s, int j) {
    // end is the first slot after phase p. With 3 and 2 atoms, slot 3 is not below 3 but is below
    // 5, so it belongs to phase 2.
    for (int p = 1, end = 0; p <= phase_count(s); ++p) {
        end += std::max(s.r.phase[at(p - 1)].Nat, 0);
        if (j < end) return s.r.phase[at(p - 1)].Jbt;
    }
    // A slot past the last phase's atoms has no phase and gets job type 0.
    return 0;
}

// One-digit numbers are padded to two places: 3 gives "Phase  3".
std::string phase_text(int phase) {
    std::string n = std::to_string(phase);
    if (n.size() < 2) n.insert(0, 2 - n.size(), ' ');
    return "Phase " + n;
}

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

// The leading false marks the failure; a successful edit returns a default Table_Edit.
Table_Edit refused(std::string message) { return Table_Edit{false, std::move(message)}; }

// For an atom that becomes an owner without a record to bring along: a kind that Store_Sash_Record
// accepts and an identity matrix as frame.
Sash_Record fresh_record() {
    Sash_Record r;
    r.Kind = "ylmp";
    r.Local_Frame = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    return r;
}

// The edit of one phase: its new rows, each an old row of the phase
// (0-based) or -1 for a blank atom, and a change applied to the new rows
// before the records are matched to their atoms.
struct Phase_Rows {
    // {0, -1, 1} puts a blank atom between the phase's first two; an old row left out is removed.
    std::vector<int> rows;
    // The function must not change the vector's length, because the result is copied back over
    // exactly this phase's slots.
    std::function<void(std::vector<Atom_Entry>& phase_atoms)> change;
};

// Either returns a refusal with the job untouched or carries out the whole edit. The row numbers
// are not checked here, so the callers must keep them below the phase's old count.
Table_Edit edit_phase(Engine_State& s, int phase, const Phase_Rows& edit) {
    if (!phase_exists(s, phase)) return refused(phase_text(phase) + " does not exist");
    const int a = Phase_Atom_Offset(s, phase);
    const int old_nat = std::max(s.r.phase[at(phase - 1)].Nat, 0);
    const int old_total = Atom_Table_Total(s);
    const int new_nat = static_cast<int>(edit.rows.size());
    // The other phases keep their atoms, so the old count is replaced by the new one: 20 atoms in
    // all with 5 going to 8 make 23.
    const int new_total = old_total - old_nat + new_nat;
    if (new_total > Atom_Table_Capacity)
        return refused(Too_Many_Atoms_Text(phase, new_nat, new_total));

    // Old slot of each new slot (-1: a blank atom).
    std::vector<int> src(at(new_total));
    for (int j = 0; j < a; ++j) src[at(j)] = j;
    for (int j = 0; j < new_nat; ++j) src[at(a + j)] = edit.rows[at(j)] < 0 ? -1 : a + edit.rows[at(j)];
    // Later phases shift by the change in count. With 2 atoms before the phase and 3 growing to 4,
    // new slot 6 comes from old slot 5.
    for (int j = a + new_nat; j < new_total; ++j) src[at(j)] = j - new_nat + old_nat;

    // The records by the atoms that own them, in the order the file gives them.
    const engine::Sash_Table& table = s.r.atom_tables.Sash;
    // Paired while the old types, kinds and counts still stand, since these decide who owns a
    // record. An entry stays empty for an atom that owns none, or whose record the table lacks.
    std::vector<std::optional<Sash_Record>> record_of(at(old_total));
    int next = 0;
    for (int j = 0; j < old_total; ++j)
        if (Owns_Sash_Record(s.r.atoms[at(j)], slot_jbt(s, j)) && next < table.Count && next < Sash_Record_Capacity)
            record_of[at(j)] = table.Records[at(next++)];
    // Records beyond the owners' (no atom writes them) stay after theirs.
    std::vector<Sash_Record> spare;
    for (int k = next; k < std::min(table.Count, Sash_Record_Capacity); ++k) spare.push_back(table.Records[at(k)]);

    // A blank atom's slot keeps its default entry, as no old slot is copied into it.
    std::vector<Atom_Entry> atoms(at(new_total));
    for (int j = 0; j < new_total; ++j)
        if (src[at(j)] >= 0) atoms[at(j)] = s.r.atoms[at(src[at(j)])];
    if (edit.change) {
        // The change gets this phase's rows alone, so its indexes start at 0 for the phase's first
        // atom.
        std::vector<Atom_Entry> mine(atoms.begin() + a, atoms.begin() + a + new_nat);
        edit.change(mine);
        std::copy(mine.begin(), mine.end(), atoms.begin() + a);
    }
    // The job type of the phase of each new slot.
    std::vector<int> new_jbt(at(new_total));
    // slot_jbt cannot serve here, because it still counts with the phase's old number of atoms.
    for (int p = 1, j = 0; p <= phase_count(s); ++p) {
        const int n = p == phase ? new_nat : std::max(s.r.phase[at(p - 1)].Nat, 0);
        for (int i = 0; i < n && j < new_total; ++i) new_jbt[at(j++)] = s.r.phase[at(p - 1)].Jbt;
    }
    // Counted after the change, so a new type or thermal kind that makes an atom an owner is
    // included.
    int owners = 0;
    for (int j = 0; j < new_total; ++j) owners += Owns_Sash_Record(atoms[at(j)], new_jbt[at(j)]) ? 1 : 0;
    if (owners > Sash_Record_Capacity)
        return refused("Too many SASH atoms: the phases would hold " + std::to_string(owners) +
                       " SASH records, at most " + std::to_string(Sash_Record_Capacity) + " are allowed");

    // Nothing is refused from here on: store.
    engine::Sash_Table records;
    for (int j = 0; j < new_total; ++j) {
        Atom_Entry& e = atoms[at(j)];
        if (!Owns_Sash_Record(e, new_jbt[at(j)])) continue;
        const int from = src[at(j)];
        // A surviving owner keeps its record wherever it moved, and a row listed twice gives both
        // copies the same one. Blank atoms and atoms that were not owners before get a fresh
        // record.
        records.Records[at(records.Count++)] =
            from >= 0 && record_of[at(from)] ? *record_of[at(from)] : fresh_record();
        e.Spc = records.Count;  // the record's number, as the reader gives it
    }
    // The owners' records go first; spare ones are dropped once the table is full.
    for (const Sash_Record& r : spare)
        if (records.Count < Sash_Record_Capacity) records.Records[at(records.Count++)] = r;
    // table refers to this very member, so the old records had to be copied out before this
    // assignment.
    s.r.atom_tables.Sash = records;

    // Covers the longer of the two tables, so slots freed by a shrinking phase are blanked: from
    // 10 atoms to 8, slots 8 and 9 are reset.
    const int span = std::max(old_total, new_total);
    for (int j = 0; j < span; ++j) s.r.atoms[at(j)] = j < new_total ? atoms[at(j)] : Atom_Entry{};
    // The rigid-body split of the labels and coordinates, per table atom.
    static const engine::Rigid_Group_Table blank_rigid;
    auto& rg = s.r.rigid;
    // Reads from a copy, because rows may move up or down and writing in place would overwrite
    // entries still to be read.
    auto move_rigid = [&](auto& v, const auto& blank) {
        const auto old = v;
        for (int j = 0; j < span; ++j)
            v[at(j)] = j < new_total && src[at(j)] >= 0 ? old[at(src[at(j)])] : blank[at(j)];
    };
    move_rigid(rg.Label_Prefix, blank_rigid.Label_Prefix);
    move_rigid(rg.Label_Number, blank_rigid.Label_Number);
    move_rigid(rg.Atom_Spherical, blank_rigid.Atom_Spherical);
    move_rigid(rg.Atom_Cartesian, blank_rigid.Atom_Cartesian);

    // The table numbers the reader resolved for the soft constraints'
    // labels follow their atoms (0 for an atom removed).
    std::vector<int> new_number(at(old_total) + 1, 0);
    for (int j = 0; j < new_total; ++j)
        if (src[at(j)] >= 0) new_number[at(src[at(j)] + 1)] = j + 1;
    auto renumber = [&](int& n) {
        if (n >= 1 && n <= old_total) n = new_number[at(n)];
    };
    // Each number may be mapped only once, as a second pass would take a new number for an old
    // one.
    for (auto& soft : s.r.atom_tables.Soft) {
        for (auto& d : soft.Distances) {
            renumber(d.Atom1);
            renumber(d.Atom2);
        }
        for (auto& g : soft.Angles)
            for (int& n : g.Atoms) renumber(n);
    }
    // Set last, since the offsets, totals and job types above are worked out from the old count.
    s.r.phase[at(phase - 1)].Nat = new_nat;
    return {};
}

std::vector<int> identity_rows(int n) {
    std::vector<int> r(at(std::max(n, 0)));
    for (int i = 0; i < n; ++i) r[at(i)] = i;
    return r;
}

// A phase that does not exist counts as 0 atoms, which makes the callers' range checks refuse it
// before they index the phase array.
int phase_nat(const Engine_State& s, int phase) {
    return phase_exists(s, phase) ? std::max(s.r.phase[at(phase - 1)].Nat, 0) : 0;
}

Table_Edit no_atom(int phase, int i) { return refused("Atom " + std::to_string(i) + " of " + phase_text(phase) + " does not exist"); }

}  // namespace

// One phase beyond the last gives the sum over all phases, which is how Atom_Table_Total gets its
// result.
int Phase_Atom_Offset(const Engine_State& job, int phase) {
    int a = 0;
    for (int p = 1; p < phase && p <= phase_count(job); ++p) a += std::max(job.r.phase[at(p - 1)].Nat, 0);
    return a;
}

int Atom_Table_Total(const Engine_State& job) { return Phase_Atom_Offset(job, phase_count(job) + 1); }

// Works out the total without changing the job, so a dialog can test a count before storing it.
int Atom_Table_Total_With(const Engine_State& job, int phase, int nat) {
    return Atom_Table_Total(job) - phase_nat(job, phase) + nat;
}

std::string Too_Many_Atoms_Text(int phase, int nat, int total) {
    return "Too many atoms: with " + std::to_string(nat) + " atoms in " + phase_text(phase) +
           " the phases would hold " + std::to_string(total) + " atoms, at most " +
           std::to_string(Atom_Table_Capacity) + " are allowed";
}

// i counts from 1 and is not checked against the phase: a number past its count reaches into the
// next phase's atoms. Outside the whole array, at() throws.
Atom_Entry& Phase_Atom(Engine_State& job, int phase, int i) {
    return job.r.atoms.at(at(Phase_Atom_Offset(job, phase) + i - 1));
}

// Any change to this rule changes which record each later atom is paired with. Job type 10 or -10
// accepts kinds 4, 5 and -5 but not -4; other job types accept 4 and 5 with either sign.
bool Owns_Sash_Record(const Atom_Entry& atom, int jbt) {
    if (trimmed(atom.Typ) != "SASH") return false;
    if (std::abs(jbt) == 10) return atom.N_t == 4 || atom.N_t == 5 || atom.N_t == -5;
    return std::abs(atom.N_t) == 4 || std::abs(atom.N_t) == 5;
}

// Counts the owners in earlier phases, which is the index of this phase's first record.
int Phase_Sash_Offset(const Engine_State& job, int phase) {
    int n = 0;
    const int end = std::min(Phase_Atom_Offset(job, phase), Atom_Table_Capacity);
    for (int j = 0; j < end; ++j) n += Owns_Sash_Record(job.r.atoms[at(j)], slot_jbt(job, j)) ? 1 : 0;
    return n;
}

int Phase_Sash_Count(const Engine_State& job, int phase) {
    int n = 0;
    const int a = Phase_Atom_Offset(job, phase);
    for (int i = 0; i < phase_nat(job, phase) && a + i < Atom_Table_Capacity; ++i)
        n += Owns_Sash_Record(job.r.atoms[at(a + i)], job.r.phase[at(phase - 1)].Jbt) ? 1 : 0;
    return n;
}

// k counts the phase's owners from 1: with 3 owners in earlier phases, k = 2 is record index 4.
// Null means no such owner or no record for it. The pointer leads into the job's table, so a later
// edit can put another atom's record there.
const Sash_Record* Phase_Sash_Record(const Engine_State& job, int phase, int k) {
    if (k < 1 || k > Phase_Sash_Count(job, phase)) return nullptr;
    const int n = Phase_Sash_Offset(job, phase) + k - 1;
    if (n >= job.r.atom_tables.Sash.Count || n >= Sash_Record_Capacity) return nullptr;
    return &job.r.atom_tables.Sash.Records[at(n)];
}

// From 5 atoms, a count of 3 keeps rows 0 to 2, and a count of 7 keeps all five and adds two
// blanks at the end.
Table_Edit Set_Phase_Atom_Count(Engine_State& job, int phase, int nat) {
    if (nat < 0) return refused("The number of atoms of " + phase_text(phase) + " cannot be negative");
    Phase_Rows e;
    e.rows = identity_rows(std::min(nat, phase_nat(job, phase)));
    e.rows.resize(at(nat), -1);
    return edit_phase(job, phase, e);
}

Table_Edit Insert_Phase_Atom(Engine_State& job, int phase, int i, const Atom_Entry& atom) {
    const int nat = phase_nat(job, phase);
    // Position nat + 1 is allowed and appends.
    if (i < 1 || i > nat + 1) return no_atom(phase, i);
    Phase_Rows e;
    e.rows = identity_rows(nat);
    e.rows.insert(e.rows.begin() + (i - 1), -1);
    // The row starts as blank, so an inserted owner gets a fresh record. The atom is copied before
    // the job is written, so it may be an entry of the same table.
    e.change = [&](std::vector<Atom_Entry>& rows) { rows[at(i - 1)] = atom; };
    return edit_phase(job, phase, e);
}

Table_Edit Delete_Phase_Atom(Engine_State& job, int phase, int i) {
    const int nat = phase_nat(job, phase);
    if (i < 1 || i > nat) return no_atom(phase, i);
    Phase_Rows e;
    e.rows = identity_rows(nat);
    e.rows.erase(e.rows.begin() + (i - 1));
    return edit_phase(job, phase, e);
}

// to is the final position, counted after the atom was taken out: moving 1 to 3 turns {0, 1, 2}
// into {1, 2}, then {1, 2, 0}.
Table_Edit Move_Phase_Atom(Engine_State& job, int phase, int from, int to) {
    const int nat = phase_nat(job, phase);
    if (from < 1 || from > nat) return no_atom(phase, from);
    if (to < 1 || to > nat) return no_atom(phase, to);
    Phase_Rows e;
    e.rows = identity_rows(nat);
    const int moved = e.rows[at(from - 1)];
    e.rows.erase(e.rows.begin() + (from - 1));
    e.rows.insert(e.rows.begin() + (to - 1), moved);
    return edit_phase(job, phase, e);
}

// Each entry is an old row from 0, or -1 for a blank atom. Rows left out are deleted and repeated
// ones are duplicated; the refusal names the atom counted from 1.
Table_Edit Arrange_Phase_Atoms(Engine_State& job, int phase, const std::vector<int>& rows) {
    const int nat = phase_nat(job, phase);
    for (int r : rows)
        if (r < -1 || r >= nat) return no_atom(phase, r + 1);
    Phase_Rows e;
    e.rows = rows;
    return edit_phase(job, phase, e);
}

Table_Edit Set_Atom_Thermal_Kind(Engine_State& job, int phase, int i, int N_t) {
    const int nat = phase_nat(job, phase);
    if (i < 1 || i > nat) return no_atom(phase, i);
    const int jbt = std::abs(job.r.phase[at(phase - 1)].Jbt);
    // Job types 10 and 15, with either sign, take kinds 0 to 5; the others take the four kinds
    // that Thermal_Option_Of_Kind knows.
    if (jbt == 10 || jbt == 15) {
        if (N_t < 0 || N_t > 5) return refused("Thermal-factor kind " + std::to_string(N_t) + " is not one of 0 to 5");
    } else if (N_t != 0 && N_t != 2 && N_t != 4 && N_t != -2) {
        return refused("Thermal-factor kind " + std::to_string(N_t) + " is not one of 0, 2, 4 and -2");
    }
    Phase_Rows e;
    e.rows = identity_rows(nat);
    // Goes through edit_phase because the kind decides ownership: a SASH atom going from 4 to 2
    // loses its record, and the records after it move up.
    e.change = [&](std::vector<Atom_Entry>& rows) { rows[at(i - 1)].N_t = N_t; };
    return edit_phase(job, phase, e);
}

Table_Edit Set_Atom_Type(Engine_State& job, int phase, int i, std::string_view typ) {
    const int nat = phase_nat(job, phase);
    if (i < 1 || i > nat) return no_atom(phase, i);
    std::string t = trimmed(typ);
    // The cut can leave blanks at the end, so it is trimmed again: "AB  CD" becomes "AB  " and
    // then "AB".
    t = trimmed(t.substr(0, std::min<std::size_t>(t.size(), 4)));
    Phase_Rows e;
    e.rows = identity_rows(nat);
    e.change = [&](std::vector<Atom_Entry>& rows) { rows[at(i - 1)].Typ = t; };
    return edit_phase(job, phase, e);
}

// Replaces the record of the phase's k-th owner, after checking the phase, k, the coefficient
// count and the kind; a refusal leaves the table as it was.
Table_Edit Store_Sash_Record(Engine_State& job, int phase, int k, const Sash_Record& record) {
    if (!phase_exists(job, phase)) return refused(phase_text(phase) + " does not exist");
    if (k < 1 || k > Phase_Sash_Count(job, phase))
        return refused(phase_text(phase) + " has no SASH atom " + std::to_string(k));
    if (record.Coefficients < 0 || record.Coefficients > Sash_Coefficient_Limit)
        return refused("Too many SASH coefficients: " + std::to_string(record.Coefficients) + " given for SASH atom " +
                       std::to_string(k) + " of " + phase_text(phase) + ", at most " +
                       std::to_string(Sash_Coefficient_Limit) + " are allowed");
    const std::string kind = trimmed(record.Kind);
    if (kind != "ylmp" && kind != "klj")
        return refused("SASH kind \"" + record.Kind + "\" of " + phase_text(phase) + ": allowed kinds are ylmp and klj");
    const int n = Phase_Sash_Offset(job, phase) + k - 1;
    engine::Sash_Table& table = job.r.atom_tables.Sash;
    // The records of earlier owners exist (the edits keep one per owner).
    if (n >= Sash_Record_Capacity) return refused(phase_text(phase) + " has no SASH atom " + std::to_string(k));
    table.Records[at(n)] = record;
    // The kind was compared without its blanks, so it is stored that way too.
    table.Records[at(n)].Kind = kind;
    // The count grows if the table held fewer records than there are owners, and never shrinks
    // here.
    table.Count = std::max(table.Count, n + 1);
    return {};
}

namespace {

// Pads on the left and never cuts: with width 3, 7 becomes "  7" and 1000 stays whole.
std::string right(int n, std::size_t width) {
    std::string t = std::to_string(n);
    if (t.size() < width) t.insert(0, width - t.size(), ' ');
    return t;
}

const char* const defined_headings[14] = {"B11/F1", "B22/F2", "B33/F3", "B12/F4", "B13/F5", "B23/F6", "F7",
                                          "F8",     "F9",     "F10",    "F11",    "F12",    "F13",    "F14"};
const char* const beta_headings[6] = {"B11", "B22", "B33", "B12", "B13", "B23"};

}  // namespace

std::string Atoms_Dialog_Title(int phase) { return "Atoms Information: Phase " + right(phase, 2) + "  "; }

std::string Atom_Row_Label(int i) { return "Atom #" + right(i, 3); }

// Kinds without an option of their own, such as 5, give 0; Kind_Of_Thermal_Option turns that 0
// into kind 0, so such a kind does not survive the round trip.
int Thermal_Option_Of_Kind(int N_t) noexcept {
    switch (N_t) {
        case 0: return 1;
        case 2: return 2;
        case 4: return 3;
        case -2: return 4;
        default: return 0;
    }
}

int Kind_Of_Thermal_Option(int option) noexcept {
    switch (option) {
        case 2: return 2;
        case 3: return 4;
        case 4: return -2;
        default: return 0;
    }
}

// The row counts say which kinds of atom the grid shows. Each heading stands for a pair of
// columns, so 14 columns take 7 headings and 28 take 14. With no rows at all the default layout is
// returned.
Aniso_Grid_Layout Aniso_Grid_Headings(int anisotropic_rows, int form_factor_rows, bool at_load) {
    Aniso_Grid_Layout g;
    if (anisotropic_rows + form_factor_rows < 1) return g;
    if (form_factor_rows == 0) {
        g.columns = 14;
        g.headings.assign(beta_headings, beta_headings + 6);
        // The six names fill 12 of the 14 columns; the seventh pair gets an empty heading and is
        // flagged as blank.
        g.headings.emplace_back();
        g.blank_last_pair = true;
        return g;
    }
    g.columns = 28;
    g.headings.assign(defined_headings, defined_headings + 14);
    if (at_load) {
        // Form factors only: the first six pairs "F1 " to "F6 ", the rest as defined.
        if (anisotropic_rows == 0)
            for (int k = 0; k < 6; ++k) g.headings[at(k)] = "F" + std::to_string(k + 1) + " ";
        return g;
    }
    // With anisotropic rows present, the first six headings keep their double names. The numbers
    // are padded to two places, so the seventh reads "F 7" here but "F7" at load.
    const int first_numbered = anisotropic_rows > 0 ? 6 : 0;
    for (int k = first_numbered; k < 14; ++k) g.headings[at(k)] = "F" + right(k + 1, 2);
    return g;
}

}  // namespace kestrel::ctlcraft
