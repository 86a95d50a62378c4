// SPDX-License-Identifier: GPL-3.0-or-later
// Coolsearch's refinement codes: the list of refinable parameters that the
// code lines of a job (fix, vary, equal ...) build and that the annealing
// engine's state vector is made from, the distance, angle and torsion
// restraint lists of the dfix, afix and tfix lines, and the module's error
// state. One instance for the process, through refcode_module(). Depends on
// lib/core (words, file lines, the error pattern).
//
// Arrays are 0-based: parameter p of the listings and of the codes stored
// in the records (1-based; 0 = not refined) is element p - 1.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/core/error_state.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/magnetic_model.hpp"
#include "kestrel/crystal/molecule.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::coolsearch {

inline constexpr std::size_t Param_Name_Length = 20;
inline constexpr std::size_t Symm_Code_Length = 8;

// The refinable parameters: parallel arrays of RefParam_Max entries, the
// first RefParam_Count in use in the order the readers added them.
struct RefParam_List {
    int RefParam_Count = 0;
    int RefParam_Max = 0;
    std::vector<float> Param_Value;
    std::vector<std::string> Param_Name;             // 20 characters
    std::vector<std::array<float, 3>> Param_Bounds;  // lower bound, upper bound, step
    std::vector<int> Param_Condition;                // boundary condition for the annealing
    std::vector<int> Param_Owner;                    // atom, molecule (negative) or magnetic atom
    std::vector<float> Param_Shift;
    std::vector<float> Param_Sigma;
};

struct Distance_Restraint {
    float Dobs = 0, Dcalc = 0, Sigma = 0;
    std::array<int, 2> Atoms{};
    std::array<std::string, 1> Symm_Codes{std::string(Symm_Code_Length, ' ')};
};
struct Angle_Restraint {
    float Ang_obs = 0, Ang_calc = 0, Sigma = 0;
    std::array<int, 3> Atoms{};
    std::array<std::string, 2> Symm_Codes{std::string(Symm_Code_Length, ' '), std::string(Symm_Code_Length, ' ')};
};
struct Torsion_Restraint {
    float Ang_obs = 0, Ang_calc = 0, Sigma = 0;
    std::array<int, 4> Atoms{};
    std::array<std::string, 3> Symm_Codes{std::string(Symm_Code_Length, ' '), std::string(Symm_Code_Length, ' '),
                                          std::string(Symm_Code_Length, ' ')};
};

// The non-atomic parameters of a model (scale, cell, profile, background
// ...): Items[i] is item i + 1 of the Count in use.
struct NonAtomic_Param {
    float Value = 0.0f;
    float Sigma = 0.0f;
    int Code = 0;
    float Multiplier = 0.0f;
    std::string Name = std::string(Param_Name_Length, ' ');
};
struct NonAtomic_Param_List {
    int Count = 0;
    std::vector<NonAtomic_Param> Items;
};

// A structure whose codes point into the module's parameter list beside
// those of the structure a code line is about (see Attach_Code_Holder).
using Code_Holder = std::variant<crystal::Atom_List*, crystal::Molecular_Crystal*, crystal::Molecule*,
                                 crystal::Magnetic_Atom_List*, crystal::Magnetic_Domain*, NonAtomic_Param_List*>;

struct Refcode_Module {
    RefParam_List params;
    std::vector<Code_Holder> Code_Holders;  // attached structures sharing params
    int Constraint_Count = 0;
    // The arrays' sizes are their capacities (set by Size_Restraint_Lists);
    // the counts are the entries in use.
    std::vector<Distance_Restraint> Distance_Restraints;
    std::vector<Angle_Restraint> Angle_Restraints;
    std::vector<Torsion_Restraint> Torsion_Restraints;
    int Distance_Restraint_Count = 0;
    int Angle_Restraint_Count = 0;
    int Torsion_Restraint_Count = 0;
    core::Module_Error_State error;  // Refcode_Error, Refcode_Error_Message (150 characters)
    // The 1-based line of the list that Read_Refcode_Lines failed on (the
    // line of the failure it reports), 0 when the failure came from no line.
    int Error_Line = 0;
};
Refcode_Module& refcode_module() noexcept;
inline bool Refcode_Error() noexcept { return refcode_module().error.flag; }
inline const std::string& Refcode_Error_Message() noexcept { return refcode_module().error.message; }

void Clear_Refcode_Error();

// Room for n parameters, every entry cleared; the count starts again at 0
// (a list re-made for another structure holds none of the old parameters).
// n <= 0 leaves the arrays empty and RefParam_Max 0.
void Reset_Refcode_Arrays(int n);

// The entries the parameter list can hold: RefParam_Max, within the room
// its arrays have.
int RefParam_Room() noexcept;
// The module's error for a new parameter that the list has no room for:
// "No room for the refinable parameter <name>: the list holds at most <n>
// parameters". The VARY routines refuse such a parameter rather than write
// past the list.
void Refuse_Full_RefParam_List(std::string_view name);

// Removes parameter n (1..RefParam_Count): the later ones move down by one
// (shift and sigma stay in place) and the last place is cleared. The caller
// has zeroed the codes equal to n and lowered the larger ones. n outside
// 1..RefParam_Count sets the module's error and changes nothing.
void Delete_RefParam(int n);

// Sizes the three restraint lists for the AFIX, DFIX and TFIX lines of the
// list (counts 0, records cleared; a kind without lines gets no room).
void Size_Restraint_Lists(const core::File_Line_List& lines);
// The same over several lists together; the per-list numbers of lines of
// each kind are returned (the spans are as long as lists).
void Size_Restraint_Lists_Multi(std::span<const core::File_Line_List> lists, std::span<int> dfix_lines,
                                std::span<int> afix_lines, std::span<int> tfix_lines);

// ---- Restraint lines: dfix, afix and tfix ----
// Each reads the text of one line after its keyword: a target (distance in
// Angstrom or angle in degrees), an optional sigma and groups of 2, 3 or 4
// atom labels, found in atoms without regard to letter case. Every atom of a
// group but the first may carry a symmetry suffix ("_" operator "." three
// translation digits), kept in the record's Symm_Codes (8 characters). One
// record per group is appended to Distance_Restraints, Angle_Restraints or
// Torsion_Restraints; Atoms holds the atoms' 1-based numbers in the list.
// A bad line, or one whose groups do not fit in the room the lists were
// sized with, sets the module's error and stores nothing of the line. The
// error state is not cleared on entry: the failure of an earlier line stays
// reported after good lines. A blank text, or a list sized without room for
// the kind, changes nothing.
// With the group given, a symmetry code that names none of its operators
// (or cannot be read) refuses the line.
void Read_Dfix_Line(std::string_view text, const crystal::Atom_List& atoms,
                    const symmetry::Space_Group_Data* group = nullptr);
void Read_Afix_Line(std::string_view text, const crystal::Atom_List& atoms,
                    const symmetry::Space_Group_Data* group = nullptr);
void Read_Tfix_Line(std::string_view text, const crystal::Atom_List& atoms,
                    const symmetry::Space_Group_Data* group = nullptr);

// ---- Write-back of the parameter vectors into the structure ----
// Each coded field f (multiplier m, code c) of the structure takes its
// parameter from the list: c <= 0 leaves it alone; in value mode (mode text
// starting "V" or "v") f = Param_Value(c) * m; in shift mode ("S", "s", or
// no mode given) f += Param_Shift(c) * m; any other first letter (an empty
// text included) leaves every value as it is. A code above the number of
// parameters in use sets the module's error ("Number of Refinable
// parameters is wrong") and stops the pass at once: the fields written
// before it keep their new values, the later ones are not touched. The
// error state is cleared on entry. The counts of the structure are used up
// to the atoms actually held.
//
// Atom list: per atom, x, y, z, then B, then the occupancy, then the six
// anisotropic parameters; each coded field's sigma becomes
// Param_Sigma(c) * |m| in every mode.
void State_To_Atom_List(crystal::Atom_List& atoms, std::optional<std::string_view> mode = std::nullopt);
// Molecule: per atom its three coordinates (in the molecule's own kind),
// B and occupancy; then, also without atoms, the centre, the three
// orientation angles, T (6), L (6) and S (3 x 3, row by row). No sigma is
// written. (The molecule's multipliers are its *_Codes arrays, its codes
// the *_Pars arrays.)
void State_To_Molecule(crystal::Molecule& molecule, std::optional<std::string_view> mode = std::nullopt);
// Molecular crystal: the free atoms (the fields of the atom list, no sigma
// written), then every molecule as State_To_Molecule.
void State_To_Molecular_Crystal(crystal::Molecular_Crystal& crystal,
                                std::optional<std::string_view> mode = std::nullopt);
// ---- Special positions: codes tied to the site symmetry ----
// The codes and multipliers of x, y, z (resp. beta11, 22, 33, 12, 13, 23) of
// an atom at position in group. A component with code below 1 and a
// multiplier above 0.001 (0.01 for betas) gets the next number from count,
// in component order, also when symmetry then ties or fixes it; count is
// never lowered (callers compact). On return a component fixed by symmetry
// has code 0 and tied components share a code, the multiplier giving the
// ratio (1, -1, 2, 0.5). The position routine leaves the coordinates alone;
// the betas routine sets the dependent betas and overwrites the multipliers.
// The stabiliser is the caller's when one is given whole (for positions with
// its translations), else the one Site_Symmetry_Ops computes. With a print
// unit the working is written on it.
//
// A stabiliser given by the caller: Count operators, the identity counted as
// entry 1 (below 1: the position is general), each operator's 1-based index
// in the group's list and, for positions, the lattice translation added to
// it. Entries beyond Max_Site_Symmetry_Ops or beyond the arrays given are
// not read.
struct Site_Stabiliser {
    int Count = 0;
    std::span<const int> Operators;
    std::span<const core::Vec3<float>> Translations;
};
void Constrain_Site_Position(const core::Vec3<float>& position, const symmetry::Space_Group_Data& group,
                             int& count, std::array<int, 3>& codes, core::Vec3<float>& multipliers,
                             const Site_Stabiliser* stabiliser = nullptr,
                             std::optional<int> print_unit = std::nullopt);
void Constrain_Site_Betas(const core::Vec3<float>& position, crystal::Tensor6& betas,
                          const symmetry::Space_Group_Data& group, int& count, std::array<int, 6>& codes,
                          crystal::Tensor6& multipliers, const Site_Stabiliser* stabiliser = nullptr,
                          std::optional<int> print_unit = std::nullopt);


// ---- Fix, vary and equal lines ----
// Option_Kind of a group of a fix or vary line, from its option word.
enum Option_Kind : int {
    Option_None = 0,  // no option word: a code name in the text chooses
    Option_Xyz = 1,
    Option_Occ = 2,
    Option_Biso = 3,
    Option_Bani = 4,
    Option_All = 5,
    Option_Cent = 6,  // molecules only
    Option_Orie = 7,
    Option_Ther = 8,
};
// Fix_Vary_Key: "fix" or "var". Molecule_Selector: -1 the free atoms, 0 all
// molecules, k > 0 molecule k.

// Reads lines first..last (1-based) of the list: fix, vary, equal, dfix,
// afix and tfix lines into the atoms' codes, the parameter list and the
// restraint lists. Clears the error state first; a failing fix or vary group
// ends the reading (the molecular option words cent, orie and ther are
// refused by Read_Atom_Fix_Vary's message), and so does a line of more
// option groups than Max_Option_Groups. A failing equal or restraint line
// does not: its failure is reported at the end unless a later one replaces it.
// Error_Line receives the line of the reported failure.
void Read_Refcode_Lines(const core::File_Line_List& lines, int first, int last, crystal::Atom_List& atoms,
                        const symmetry::Space_Group_Data& group);
// The same for a molecular crystal (fix, vary with an object word, equal).
void Read_Refcode_Lines_Molcrys(const core::File_Line_List& lines, int first, int last,
                                crystal::Molecular_Crystal& crystal);
// Cuts the text of a fix or vary line (after the keyword) into its option
// groups; every element of groups is blanked first and keeps its length.
// More groups than groups holds: the module's error is set and count is
// the number stored.
void Split_Code_Options(std::string_view text, int& count, std::span<std::string> groups);
// The line readers keep code lines of 132 characters and room for 5 groups.
inline constexpr std::size_t Code_Line_Length = 132;
inline constexpr int Max_Option_Groups = 5;
// The Option_Kind of a group from its first four characters in lower case
// ("xyz ", "occ ", "biso", "bani", "all ", "cent", "orie", "ther"); 0 for
// any other start.
int Option_Kind_Of_Group(std::string_view group);
// Reads and removes the object word of a molecular-crystal fix or vary line
// (the text after the keyword): "MOL" followed by one number selects that
// molecule, "MOL" with anything else all molecules (0), any other word (or
// none) the free atoms (-1).
int Read_Molecule_Selector(std::string& text);

// One group of a fix or vary line for the atoms of a list (text without
// its option word). Vary appends one entry per new parameter; coordinates
// and anisotropic parameters are numbered under the atom's site symmetry,
// tied ones sharing a number. An append beyond RefParam_Max is refused with
// the module's error, the parameter left as it was. Fix removes the
// parameter from every atom and the higher numbers close up.
void Read_Atom_Fix_Vary(int kind, std::string_view directive, std::string_view text, crystal::Atom_List& atoms,
                        const symmetry::Space_Group_Data& group);
// Fix or vary of one atom (1-based): code is a row of Atom_Code_Names (0 none).
void Fix_Vary_Atom_Param(int kind, std::string_view directive, int atom, int code, float low, float high,
                         float step, int condition, crystal::Atom_List& atoms,
                         const symmetry::Space_Group_Data& group);

// Removal of parameter number n (> 0) from the codes: a code equal to n
// becomes 0 with multiplier 0, every larger code drops by one, and entry n
// leaves the list when some slot held it.
void Delete_Atom_Code(int n, crystal::Atom_List& atoms);
void Delete_Molcrys_Code(int n, crystal::Molecular_Crystal& crystal);
void Fix_Molecule_RefParam(int n, crystal::Molecule& molecule);
void Delete_Domain_Code(int n, crystal::Magnetic_Domain& domains);

// Equal lines (the text after the keyword): the first name is the
// reference, every later name a target that follows its parameter.
void Read_Atom_Equal(std::string_view text, crystal::Atom_List& atoms);
void Read_Molecule_Equal(std::string_view text, crystal::Molecule& molecule);
void Read_Domain_Equal(std::string_view text, crystal::Magnetic_Domain& domains);
void Read_Molcrys_Equal_Line(std::string_view text, crystal::Molecular_Crystal& crystal);

// One group of a fix or vary line of a molecular crystal, for the objects
// of the selector; atom numbers run over the free atoms, then the atoms of
// molecule 1, 2, ...
void Read_Molcrys_Fix_Vary(int kind, std::string_view key, std::string_view text,
                           crystal::Molecular_Crystal& crystal, int selector);
void Fix_Vary_Molcrys_Param(int kind, std::string_view key, int atom, int row, float low, float high, float step,
                            int condition, crystal::Molecular_Crystal& crystal, int selector);

// ---- Reports and clearing ----
// The refinable parameters of an atom list, the constraint relations and
// the restraints, on an open unit of lib/core's table (6 = the console).
void Print_Refinable_Params(const crystal::Atom_List& atoms, const symmetry::Space_Group_Data& group,
                            std::optional<int> unit = std::nullopt);
// How well the structure meets the distance, angle and torsion restraints:
// per restraint the observed and calculated values (as the last cost
// evaluation stored them), sigma and the normalised deviation, and the cost
// of each kind.
void Print_Restraints_Fit(const crystal::Atom_List& atoms, std::optional<int> unit = std::nullopt);
// Zero codes and multipliers in each record given (the parameter list is
// not touched).
void Clear_Atom_Codes(crystal::Atom_List* atoms = nullptr, crystal::Magnetic_Atom_List* magnetic_atoms = nullptr,
                      crystal::Magnetic_Domain* domains = nullptr, crystal::Molecular_Crystal* crystal = nullptr,
                      crystal::Molecule* molecule = nullptr, NonAtomic_Param_List* non_atomic = nullptr);


// ---- Magnetic structures: moments, phases, coefficients, domains ----
// All routines work on the last moment set of a magnetic atom (the set
// numbered by its Slot_Count) and refuse an atom whose Slot_Count names no
// set of the record (0, or above 12), and a domain record of more than 24
// domains, with the module's error rather than read or write past them.
// Vary appends one entry per new parameter and refuses an append beyond
// RefParam_Max (Refuse_Full_RefParam_List); fix removes a parameter from
// every holder of the same record and the higher numbers close up. While
// Read_Mag_Refcode_Lines reads a structure's lines, its atoms and its
// domains hold numbers of the one list, and a removal from either
// (Delete_Mag_Code, Delete_Domain_Code) renumbers both.

// Mag_Option_Kind of a group of a magnetic fix or vary line.
enum Mag_Option_Kind : int {
    Mag_Option_None = 0,  // no option word: a code name in the text chooses
    Mag_Option_Rxyz = 1,  // real moment components
    Mag_Option_Ixyz = 2,  // imaginary moment components
    Mag_Option_Mxyz = 3,  // both
    Mag_Option_Magd = 4,  // domain populations
};

// One group of a fix or vary line of magnetic atoms (without its option
// word): by option kind for the atoms named (all when the text holds no
// name), or by the code names of Mag_Code_Names (Rx_Fe1, Rm_Fe1, MagPh_Fe1,
// C1_Fe1 ... C9_Fe1) with their bounds, step and condition.
void Read_Mag_Fix_Vary(int kind, std::string_view directive, std::string_view text,
                       crystal::Magnetic_Atom_List& atoms);
// Fix or vary of magnetic atom number atom (1-based); code is a row of
// Mag_Code_Names (0 none).
void Fix_Vary_Mag_Param(int kind, std::string_view directive, int atom, int code, float low, float high,
                        float step, int condition, crystal::Magnetic_Atom_List& atoms);
// Removal of parameter number n from every moment set of every magnetic
// atom (while Read_Mag_Refcode_Lines reads the structure's lines, from its
// domain populations too: both hold numbers of the one list). n < 1
// changes nothing.
void Delete_Mag_Code(int n, crystal::Magnetic_Atom_List& atoms);
// An equal line of magnetic-atom parameters (the text after the keyword).
void Read_Mag_Equal(std::string_view text, crystal::Magnetic_Atom_List& atoms);

// Reads lines first..last (1-based) of a magnetic structure: fix and vary
// groups of the atoms (rxyz, ixyz, mxyz, code names) and of the domain
// populations (magd), and equal lines, of populations when the last group
// of the latest fix or vary line was magd, else of atoms. A failing fix or
// vary group, or a line of more option groups than Max_Option_Groups, ends
// the reading; a failing equal line does not, and its failure is reported
// at the end unless a later one replaces it.
void Read_Mag_Refcode_Lines(const core::File_Line_List& lines, int first, int last,
                            crystal::Magnetic_Atom_List& atoms, crystal::Magnetic_Domain& domains);
// Cuts the text of a magnetic fix or vary line into its option groups
// (starting at Rxyz, Ixyz, Mxyz, Magd in any case; a key written as part of
// a word holding "_" starts none). More groups than groups holds: the
// module's error is set and count is the number stored.
void Split_Mag_Code_Options(std::string_view text, int& count, std::span<std::string> groups);
// The Mag_Option_Kind of a group from its first four characters in lower
// case ("rxyz", "ixyz", "mxyz", "magd"); 0 for any other start, and for a
// first word holding "_" (a code name, not an option word).
int Mag_Option_Kind_Of_Group(std::string_view group);

// One magd group (with its option word): the populations whose labels
// stand in the text become refinable (bounds 0 and 1, step 0.01, condition
// 1) or fixed; an empty text selects every population.
void Read_Domain_Fix_Vary(int kind, std::string_view directive, std::string_view text,
                          crystal::Magnetic_Domain& domains);
// Fix or vary of population (1, or 2 with chirality) of domain (1-based).
void Fix_Vary_Domain_Pop(int kind, std::string_view directive, int domain, int population, float low,
                         float high, float step, int condition, crystal::Magnetic_Domain& domains);

// Write-back into the magnetic atoms (the last moment set of each: real
// and imaginary components, in the spherical arrays when the model's frame
// text is "Spherical_Frame", else in the crystal-frame ones; the phase; the
// twelve coefficients) and then the domain populations, with the rules of
// State_To_Atom_List. The sigmas of the moments are written in value and
// shift mode only, those of phases, coefficients and populations in every
// mode. A bad code stops the pass before the populations.
void State_To_Magnetic_Atom_List(crystal::Magnetic_Atom_List& atoms, std::optional<std::string_view> mode,
                                 const crystal::Magnetic_Model& model, crystal::Magnetic_Domain& domains);
// The refinable parameters of a magnetic structure: per atom its moment
// components and phase, then per atom its twelve coefficients, then the
// domain populations; nothing when no parameter is in use.
void Print_Magnetic_Refinable_Params(const crystal::Magnetic_Atom_List& atoms,
                                     const crystal::Magnetic_Domain& domains,
                                     const crystal::Magnetic_Model& model, std::optional<int> unit = std::nullopt);
// ==== Non-atomic parameters: gfix and gvary lines, write-back, report ====
// The items of a NonAtomic_Param_List (scale, cell, profile, size and
// strain, extinction, background ...) take codes into the parameter list
// from "gfix" and "gvary" lines. A line is cut into segments at the names of
// NonAtomic_Param_Names; a segment is a label word (bkg, cell, uvw, asize,
// astrain, extinct, scalefs, all) that selects a kind of items, or item
// names each followed by up to four numbers (low, high, step, condition).
// Vary appends one parameter per item (value, name, bounds and owner = the
// item's number), fix removes it. Failures set the module's error; the
// operations but Fix, New and Link clear it on entry.
inline constexpr int Max_NonAtomic_Segments = 5;

// Reads the gfix and gvary lines among lines first..last (1-based,
// inclusive). The crystal system ("Cubic", "Monoclinic b" ...: the system
// word, a blank, the unique axis) is handed to the vary lines, so that
// "gvary cell" varies the cell under its constraints; group (a number)
// restricts the labels and the cell items to those carrying its group text.
// The reading stops at the first failing segment.
void Read_NonAtomic_Code_Lines(const core::File_Line_List& lines, int first, int last, NonAtomic_Param_List& list,
                               std::optional<std::string_view> crystal_system = std::nullopt,
                               std::optional<int> group = std::nullopt);
// Cuts a line's text after its keyword (132 characters) into segments, each
// starting at a word that is a non-atomic name followed by at least three
// blanks (the text before the first such name is a segment of its own).
// More segments than segments holds: the module's error is set and count is
// the number stored.
void Split_NonAtomic_Directives(std::string_view text, int& count, std::span<std::string> segments);
// One segment: text without its label word (kind 1..8) or whole (kind 0).
// keyword is "gfix" or "gvar".
void Read_NonAtomic_Segment(int kind, std::string_view keyword, std::string_view text, std::string_view label_word,
                            NonAtomic_Param_List& list, std::optional<std::string_view> crystal_system = std::nullopt,
                            std::optional<int> group = std::nullopt);
// Fixes or varies the items that kind and name select, with these bounds.
void Apply_NonAtomic_Code(int kind, std::string_view keyword, std::string_view name, float low, float high,
                          float step, int condition, NonAtomic_Param_List& list,
                          std::optional<std::string_view> crystal_system = std::nullopt,
                          std::optional<int> group = std::nullopt);
// Takes parameter n out of the items' codes (those equal to n become 0 with
// multiplier 0, the larger drop by one) and, when an item held it, out of
// the parameter list; attached code holders are renumbered with it. n below
// 1 changes nothing.
void Fix_NonAtomic_RefParam(int n, NonAtomic_Param_List& list);
// Item i (1-based) becomes a new parameter: the next number, multiplier 1,
// the entry holding its value, name, these bounds and owner i. False (with
// the module's error, when the list is full) when nothing was appended.
bool New_NonAtomic_RefParam(int i, NonAtomic_Param_List& list, float low, float high, float step, int condition);
// As New_NonAtomic_RefParam, or with new_param false: item i follows the
// last parameter (code RefParam_Count, multiplier 1), nothing appended.
bool Link_NonAtomic_RefParam(int i, NonAtomic_Param_List& list, float low, float high, float step, int condition,
                             bool new_param = true);
// Write-back: each item's value with its own code and multiplier (the rules
// of State_To_Atom_List); its sigma in every mode.
void State_To_NonAtomic_List(NonAtomic_Param_List& list, std::optional<std::string_view> mode = std::nullopt);
// The refined items of the list with their parameters, in the row layout
// of Print_Refinable_Params (nothing when no parameter is in use).
void Print_NonAtomic_Refinable_Params(const NonAtomic_Param_List& list, std::optional<int> unit = std::nullopt);

// ---- Structures sharing one parameter list ----
// A job whose atoms (or molecules, magnetic atoms, domains) and non-atomic
// items take codes from the one parameter list attaches each of them here:
// every removal of a parameter number (fix and gfix lines, the ties of equal
// lines) then renumbers the codes of all attached structures together with
// those of the structure the line is about, as one structure. Without
// attached structures a removal renumbers only its own. The pointers are
// kept until Detach_Code_Holders (or a fresh module); detach before the
// structures go away. Attaching one structure twice keeps one entry.
void Attach_Code_Holder(crystal::Atom_List& atoms);
void Attach_Code_Holder(crystal::Molecular_Crystal& crystal);
void Attach_Code_Holder(crystal::Molecule& molecule);
void Attach_Code_Holder(crystal::Magnetic_Atom_List& atoms);
void Attach_Code_Holder(crystal::Magnetic_Domain& domains);
void Attach_Code_Holder(NonAtomic_Param_List& list);
void Detach_Code_Holders();
// ---- Molecules: code lines, fix and vary, reports ----
// The EQUAL of one molecule (the text of an equal line after its keyword):
// Read_Molecule_Equal is the same routine under its other name. A name is
// a code name and an atom label of the molecule (X_, Y_, Z_, B_, Occ_) or
// the molecule's own centre and orientation (Xc_ ... Chi_, any label); the
// first names the slot followed, each later one a slot tied to it with the
// number after it as multiplier (else the first slot's). A tied slot's own
// parameter leaves the list (Fix_Molecule_RefParam) unless the first slot
// holds it; each later name counts one relation. A failure stops the line,
// the ties made before it staying.
void Read_Molecule_Equal_Line(std::string_view text, crystal::Molecule& molecule);

// Reads lines first..last (1-based) of the list for one molecule: fix
// ("fix", "fixe") and vary lines, cut into option groups, each handed to
// Read_Molecule_Segment, and equal lines (Read_Molecule_Equal_Line); other
// lines, blank lines and comments are skipped. Clears the error state
// first. A failing fix or vary group ends the reading; so does a group of
// the option bani, without an error. A failing equal line does not end it,
// and its failure stays reported at the end unless a later one replaces it.
void Read_Molecule_Code_Lines(const core::File_Line_List& lines, int first, int last, crystal::Molecule& molecule,
                              const symmetry::Space_Group_Data& group);
// One option group (without its option word) of a fix ("fix") or vary
// ("var") line: a blank group, or one of 1 to 4 numbers (the bounds, step
// and condition), applies to every atom of the molecule; otherwise every
// name (code name and atom label, or an atom label alone) with the numbers
// after it. A name of an unknown code name or of no atom of the molecule
// stops the group with the module's error, as does the first failing name.
void Read_Molecule_Segment(int option, std::string_view mode, std::string_view group_text,
                           crystal::Molecule& molecule, const symmetry::Space_Group_Data& group);
// One fix or vary request for atom number atom (1-based) of the molecule or
// for the molecule as a whole: option (Option_Kind, 0 = by the code-name row
// index of Atom_Code_Names), mode "fix" or "var". Fix removes the chosen
// slots' parameters; vary gives each chosen slot that is not refined a new
// parameter, refusing one the list has no room for. The coordinates of the
// atoms of a molecule in fractional coordinates are freed under their site
// symmetry in group; those of any other kind (Cartesian, spherical,
// Z-matrix: internal coordinates, with no site in the group) each become a
// parameter of their own. An atom number below 1, or beyond the molecule's
// atoms for a request on an atom's slots, is refused ("Number of atom no
// defined"), as are the options and rows with no slot ("Option not defined").
void Apply_Molecule_Code(int option, std::string_view mode, int atom, int index, float low, float high, float step,
                         int condition, crystal::Molecule& molecule, const symmetry::Space_Group_Data& group);

// The refinable parameters of a molecular crystal (free atoms, then each
// molecule's atoms and its own centre, orientation and T, L, S slots) and
// the constraint relations; no restraints.
void Print_Molcrys_Refinable_Params(const crystal::Molecular_Crystal& crystal, std::optional<int> unit = std::nullopt);
// The same for one molecule.
void Print_Molecule_Refinable_Params(const crystal::Molecule& molecule, std::optional<int> unit = std::nullopt);
// The parameter list itself, entry by entry.
void Print_Refinable_Params_List(std::optional<int> unit = std::nullopt);

}  // namespace kestrel::coolsearch
