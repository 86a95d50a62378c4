// SPDX-License-Identifier: GPL-3.0-or-later
// The constraints dialog (129): the parameter numbers that several codes of
// the job share, shown as relations (a head parameter and its members) on
// four tabs, one per code family; new relations, members added, factors
// changed and members removed. The dialog works on a copy of the job,
// numbered as a save numbers it (limits and linear restraints follow their
// parameters), and gives the copy to the editor only at OK. The relations
// are built from one bucketing of the job's codes by parameter number.
// Depends on the editor's shell, the code-grid helpers, the engine's code
// numbering and naming, and gui.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/code_grid.hpp"
#include "kestrel/engine/job/job.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Constraints_Dialog = 129;
inline constexpr int Constraints_Tabs = 1443, Constraints_New = 1449, Constraints_Add = 1454,
                     Constraints_Delete = 1455, Constraints_Modify = 1453;
// The pages and their trees, in the order of Code_Family (gl, xl, pa, nv).
inline constexpr std::array<int, 4> Constraint_Pages = {279, 285, 284, 281};
inline constexpr std::array<int, 4> Constraint_Trees = {1446, 1448, 1447, 1445};
// The parameter chooser of New, Add and Modify.
inline constexpr int Parameter_Info_Dialog = 246;
inline constexpr int Parameter_Info_List = 1046, Parameter_Info_Factor = 1444;
// A relation lists at most this many members.
inline constexpr int Relation_Max_Members = 50;

// One refinable slot of the job: its family, the 1-based indices its
// naming routine takes (gl: pattern, slot; xl: phase, atom, slot; pa:
// pattern, phase, slot; nv: phase, vector, component) and its code.
struct Code_Slot {
    Code_Family family = Code_Family::Pattern;
    int i1 = 0, i2 = 0, i3 = 0;
    float* code = nullptr;
};

// The name a slot is listed under (20 characters at most).
std::string Code_Slot_Name(const engine::Engine_State& s, const Code_Slot& slot);

// The slots of a family in the walk order of the refined-name lists.
std::vector<Code_Slot> Family_Slots(engine::Engine_State& s, Code_Family family);

// One relation as a tab shows it.
struct Constraint_Relation {
    int identifier = 0;       // 1, 2, ... within its tab; the head item's id
    int number = 0;           // the parameter number the relation shares (0: none yet)
    std::string head_text;    // name in 29 characters, "Factor:", the factor
    Code_Slot head{};         // the head parameter's slot (code null: not known)
    std::vector<std::string> member_texts;  // name in 27 characters, "Factor:", the factor
    std::vector<Code_Slot> members;
    // Member k (1-based) has the tree id identifier * 1000 + k.
    int member_id(int k) const noexcept { return identifier * 1000 + k; }
};

// The relations of one job: the names of its parameter numbers and, per
// family, the relations listed. Made once per opening.
struct Constraint_Tables {
    int N = 0;                                // parameter numbers 1..N
    std::vector<std::string> parameter_names; // [n - 1]
    std::array<std::vector<Constraint_Relation>, 4> relations;
};

// The numbering of a save: the opposite vectors halved and appended again
// by the symmetry constraints, the codes turned into compacted numbers
// (the limits and linear restraints follow) and packed back into codes.
// False, with the line reader's status 100 and message lines, when the
// constraints or the numbering refused the job.
bool Renumber_Job_Codes(engine::Engine_Job& job);

// The names of parameter numbers 1..N of a numbered job (the first slot
// met, as the engine names them).
std::vector<std::string> Parameter_Names_Of_Job(engine::Engine_Job& job, int N);

// Builds every tab's relations of a numbered job: the codes are bucketed
// by parameter number once, the sharers counted once, and each family's
// codes visited in their walk order; a number is listed once per tab, when
// 1 to 50 other codes share it; its members are the other codes of its
// bucket (member walk: per pattern the phase then the pattern slots, then
// per phase the atom slots and the vector components) whose names differ
// from the number's name.
Constraint_Tables Build_Constraint_Tables(engine::Engine_Job& job);

// The same for one family over given tables (names filled): appends the
// family's relations.
void Build_Constraint_Relations(engine::Engine_State& s, Constraint_Tables& t, Code_Family family);

// The dialog's steps, for tests and the Qt image: Open_Constraints copies
// and numbers the job, builds the relations, loads and fills dialog 129 and
// shows it (false, with the box shown and nothing loaded, when the job has
// no refinable parameter or its numbering failed); Run_Constraints serves
// it until OK (the copy, numbered again when changed, becomes the job) or
// Cancel (the job stays as it was).
bool Open_Constraints();
void Run_Constraints();

// The relations the open dialog holds (for tests).
const Constraint_Tables& Open_Constraint_Tables();

}  // namespace kestrel::ctlcraft
