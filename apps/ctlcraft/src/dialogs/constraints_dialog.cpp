// SPDX-License-Identifier: GPL-3.0-or-later
// The constraints dialog. The relations are found from one pass over the
// job's codes that buckets them by parameter number: a tab's relations
// then cost one visit of its family plus the members of each number, not
// a walk of the whole job per code. The operations change the codes of a
// working copy of the job; OK gives the copy (numbered again when changed)
// to the editor, Cancel drops it.
#include "dialogs/constraints_dialog.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/control_file/parameter_names.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "parameters/parameter_cells.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using engine::Engine_Job;
using engine::Engine_State;
using gui::Field_Kind;
using gui::Field_State;

// One index f from 0 to 3 selects the family, its key, page, tree, relations and refined slots, so
// these tables must keep one order. It is also the order of the Code_Family enumerators, whose
// value indexes the relations.
constexpr Code_Family Families[] = {Code_Family::Pattern, Code_Family::Atom, Code_Family::Phase,
                                    Code_Family::Vector};
constexpr const char* Family_Keys[] = {"gl", "xl", "pa", "nv"};

// The argument must not be negative: -1 would turn into a huge index. Callers check their 1-based
// numbers before they subtract 1.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Clamped so that the p - 1 and ph - 1 indices below stay inside the job's arrays.
int pattern_count(const Engine_State& s) { return std::clamp(s.kept.header.NPATT, 0, engine::NPATT); }
int phase_count(const Engine_State& s) { return std::clamp(s.r.run.Nph, 0, engine::NPHT); }

std::string rstrip(std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// The slots of a family, each with its code, in the name lists' order.
template <class F>
void visit_slots(Engine_State& s, Code_Family family, F&& f) {
    // Each slot holds a pointer to the code inside s, so writing through it changes the job. The
    // pointers hold only while that job lives and its arrays are not resized. The order must stay
    // that of Refined_Names, whose entries are matched to these slots by position.
    switch (family) {
        case Code_Family::Pattern:
            for (int p = 1; p <= pattern_count(s); ++p)
                for (int j = 1; j <= engine::NGL; ++j)
                    f(Code_Slot{family, p, j, 0, &s.r.pattern_params[at(p - 1)].Glb_Code[at(j - 1)]});
            break;
        case Code_Family::Atom: {
            // Runs on through the phases; it is not reset for each phase.
            int atom = 0;
            for (int ph = 1; ph <= phase_count(s); ++ph) {
                const int nat = std::max(s.r.phase[at(ph - 1)].Nat, 0);
                for (int i = 0; i < nat && atom < engine::NATS; ++i) {
                    ++atom;
                    for (int k = 1; k <= engine::NAT_P; ++k)
                        f(Code_Slot{family, ph, atom, k, &s.r.atoms[at(atom - 1)].Atom_Code[at(k - 1)]});
                }
            }
            break;
        }
        case Code_Family::Phase:
            for (int p = 1; p <= pattern_count(s); ++p) {
                // The writable access to the block is needed because the slots hand out pointers
                // through which codes are changed.
                auto& block = s.r.phase_params[at(p - 1)].ref();
                for (int ph = 1; ph <= phase_count(s); ++ph)
                    for (int k = 1; k <= engine::MPAR; ++k)
                        f(Code_Slot{family, p, ph, k, &block.Par_Code[at(ph - 1)][at(k - 1)]});
            }
            break;
        case Code_Family::Vector:
            for (int ph = 1; ph <= phase_count(s); ++ph) {
                auto& v = s.r.vectors[at(ph - 1)];
                // Bounded below by 0 and above by the vectors that have codes, so a slot is made
                // only for an existing code.
                const int nvk =
                    std::min<int>(std::max(s.r.phase[at(ph - 1)].Nvk, 0), static_cast<int>(v.Code.size()));
                for (int vk = 1; vk <= nvk; ++vk)
                    for (int k = 1; k <= 3; ++k) f(Code_Slot{family, ph, vk, k, &v.Code[at(vk - 1)][at(k - 1)]});
            }
            break;
    }
}

// The member walk: per pattern the phase slots of each phase, then the
// pattern slots; then per phase its atoms' slots, then its vectors.
template <class F>
void visit_member_order(Engine_State& s, F&& f) {
    // This order decides how the members of a relation are listed, on whichever tab it appears: a
    // profile slot of pattern 1 comes before a global slot of pattern 1, and both come before the
    // atoms.
    for (int p = 1; p <= pattern_count(s); ++p) {
        auto& block = s.r.phase_params[at(p - 1)].ref();
        for (int ph = 1; ph <= phase_count(s); ++ph)
            for (int k = 1; k <= engine::MPAR; ++k)
                f(Code_Slot{Code_Family::Phase, p, ph, k, &block.Par_Code[at(ph - 1)][at(k - 1)]});
        for (int j = 1; j <= engine::NGL; ++j)
            f(Code_Slot{Code_Family::Pattern, p, j, 0, &s.r.pattern_params[at(p - 1)].Glb_Code[at(j - 1)]});
    }
    // Kept outside the phase loop because atoms are numbered through all phases, while the vectors
    // start again at 1 in each phase.
    int atom = 0;
    for (int ph = 1; ph <= phase_count(s); ++ph) {
        const int nat = std::max(s.r.phase[at(ph - 1)].Nat, 0);
        for (int i = 0; i < nat && atom < engine::NATS; ++i) {
            ++atom;
            for (int k = 1; k <= engine::NAT_P; ++k)
                f(Code_Slot{Code_Family::Atom, ph, atom, k, &s.r.atoms[at(atom - 1)].Atom_Code[at(k - 1)]});
        }
        auto& v = s.r.vectors[at(ph - 1)];
        const int nvk = std::min<int>(std::max(s.r.phase[at(ph - 1)].Nvk, 0), static_cast<int>(v.Code.size()));
        for (int vk = 1; vk <= nvk; ++vk)
            for (int k = 1; k <= 3; ++k)
                f(Code_Slot{Code_Family::Vector, ph, vk, k, &v.Code[at(vk - 1)][at(k - 1)]});
    }
}

// ---- The open dialog ---------------------------------------------------------

struct Open_Dialog {
    // The slots in tables and refined point into this job, so they are of use only while it exists
    // and must be dropped with it.
    std::unique_ptr<Engine_Job> work;  // the numbered copy the operations change
    Constraint_Tables tables;
    // Entry i here belongs to name i of the page's refined-name list; the chooser answers an entry
    // number that is used in both.
    std::array<std::vector<Code_Slot>, 4> refined;  // beside the refined-name lists
    // Set by the four operations; without it OK leaves the editor's job as it is.
    bool modified = false;
};

Open_Dialog& open_dialog() {
    // There is one open dialog at a time; Open_Constraints starts it afresh and close_dialog
    // empties it.
    static Open_Dialog d;
    return d;
}

void Register_Constraints_Dialogs() {
    static const char* titles[] = {"Global Parameters", "Atomic Parameters", "Profile Parameters",
                                   "Propagation Vectors"};
    for (std::size_t f = 0; f < 4; ++f) {
        gui::Dialog_Field tree{Constraint_Trees[f], Field_Kind::Tree, ""};
        // The relation texts are laid out by counting characters, so the factors line up only in a
        // font of one width.
        tree.fixed_pitch = true;
        gui::Register_Dialog({Constraint_Pages[f], titles[f], {tree}});
    }
    gui::Dialog_Field tabs{Constraints_Tabs, Field_Kind::Tab, ""};
    // Tab order of the dialog: global, atomic, profile, vectors.
    tabs.pages = {Constraint_Pages[0], Constraint_Pages[1], Constraint_Pages[2], Constraint_Pages[3]};
    // Run_Constraints tests the button numbers used here: 1 accepts, 2 cancels, 9 shows the help,
    // and the four named ones change relations.
    gui::Register_Dialog({Constraints_Dialog,
                          "Constraints Definitions",
                          {{1007, Field_Kind::Label, "Refine Parameters"},
                           tabs,
                           {Constraints_New, Field_Kind::Push_Button, "New Constraint Relation"},
                           {Constraints_Add, Field_Kind::Push_Button, "Add Constraint"},
                           {Constraints_Delete, Field_Kind::Push_Button, "Delete Constraint"},
                           {Constraints_Modify, Field_Kind::Push_Button, "Modify Constraint"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});
    // The chooser has no help button; choose_parameter handles only 1 and 2.
    gui::Register_Dialog({Parameter_Info_Dialog,
                          "Parameters Information",
                          {{1045, Field_Kind::Label, "List Parameters on actual PCR File"},
                           {Parameter_Info_List, Field_Kind::Drop_List, ""},
                           {Parameter_Info_Factor, Field_Kind::Real, "Factor:"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
}

// Rebuilds the whole tree from the tables. The item numbers are how a selection finds its relation
// again: the operations read 3002 as member 2 of relation 3, and a number up to 1000 as a head.
// The identifiers must therefore be up to date before this runs.
void fill_tree(std::size_t f) {
    const int tree = Constraint_Trees[f];
    gui::WDialogSelect(Constraint_Pages[f]);
    gui::WTreeClear(tree);
    for (const Constraint_Relation& r : open_dialog().tables.relations[f]) {
        gui::WTreeInsertItem(tree, 0, gui::Tree_Relation::Sibling, r.identifier, r.head_text);
        for (std::size_t k = 0; k < r.member_texts.size(); ++k)
            gui::WTreeInsertItem(tree, r.identifier, gui::Tree_Relation::Child, r.member_id(static_cast<int>(k) + 1),
                                 r.member_texts[k]);
    }
}

// The family of the page the tab control shows (none for another page).
std::optional<std::size_t> page_family() {
    gui::WDialogSelect(Constraints_Dialog);
    const int page = gui::WDialogGetTab(Constraints_Tabs);
    for (std::size_t f = 0; f < 4; ++f)
        if (Constraint_Pages[f] == page) return f;
    return std::nullopt;
}

// The parameter number is dropped: code -21.5 gives -1.5.
float multiplier_of(const Code_Slot& slot) {
    int n = 0;
    float m = 0.0f;
    Split_Refinement_Code(*slot.code, n, m);
    return m;
}

// The parameter chooser: the page's refined names, chosen (0: the first)
// and with the list disabled when fixed; answers the entry (1-based) and
// the factor at OK, none at Cancel or when the list is empty.
struct Chosen {
    int entry = 0;
    float factor = 1.0f;
};
// Runs a message loop of its own until OK, Cancel or a close request. On return the chooser is
// unloaded and the constraints dialog is the current one, so callers must select their page before
// they touch its tree.
std::optional<Chosen> choose_parameter(std::size_t f, int chosen, bool fixed, float factor) {
    Open_Dialog& d = open_dialog();
    const std::vector<std::string>& names = code_grid_state().Refined_Names[f];
    gui::WDialogLoad(Parameter_Info_Dialog);
    // Option 0 stands for no choice and goes with an empty list; otherwise an unknown entry (0)
    // falls back to the first name.
    gui::WDialogPutMenu(Parameter_Info_List, names, names.empty() ? 0 : std::max(chosen, 1));
    auto factor_of_choice = [&](int entry) {
        // An entry outside the slot list shows the neutral factor 1 instead of reading past its
        // end.
        if (entry < 1 || static_cast<std::size_t>(entry) > d.refined[f].size()) return 1.0f;
        return multiplier_of(d.refined[f][at(entry - 1)]);
    };
    // For a new choice the field shows the multiplier that the parameter has now; a fixed one
    // shows the factor passed in.
    gui::WDialogPutReal(Parameter_Info_Factor, fixed ? factor : factor_of_choice(std::max(chosen, 1)), "(F12.4)");
    if (fixed) gui::WDialogFieldState(Parameter_Info_List, Field_State::Disabled);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    std::optional<Chosen> out;
    for (;;) {
        gui::WDialogSelect(Parameter_Info_Dialog);
        const gui::Message m = gui::Get_Message();
        // Messages of other windows are dropped, so the buttons of the constraints dialog do
        // nothing while the chooser is open.
        if (m.window != Parameter_Info_Dialog) continue;
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind == gui::Message_Kind::Field_Changed && m.value1 == Parameter_Info_List && !fixed) {
            // Choosing another name replaces the factor, including one already typed.
            gui::WDialogPutReal(Parameter_Info_Factor, factor_of_choice(gui::WDialogGetOption(Parameter_Info_List)),
                                "(F12.4)");
        } else if (m.kind == gui::Message_Kind::Push_Button) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // Called before the read so that an error left from earlier is not taken for a bad
                // factor; the second call then tells about this read alone.
                gui::WInfoError();
                const double x = gui::WDialogGetReal(Parameter_Info_Factor);
                if (gui::WInfoError() != gui::Error_None) {
                    Parameter_Error_Box("The factor is not a number");
                    // The chooser stays open so that the factor can be corrected.
                    continue;
                }
                const int entry = gui::WDialogGetOption(Parameter_Info_List);
                // OK on an empty list leaves out unset, which callers treat like Cancel. An answer
                // thus holds an entry that is valid in refined[f], and callers index with it
                // unchecked.
                if (entry >= 1 && static_cast<std::size_t>(entry) <= d.refined[f].size())
                    out = Chosen{entry, static_cast<float>(x)};
                break;
            }
        }
    }
    gui::WDialogSelect(Parameter_Info_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Constraints_Dialog);
    return out;
}

// The entry of a slot in the page's refined list (0 when not there).
int entry_of(std::size_t f, const Code_Slot& slot) {
    const auto& list = open_dialog().refined[f];
    // Compares the addresses of the codes, not their values: two parameters that both hold 21 are
    // still different slots.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].code == slot.code) return static_cast<int>(i) + 1;
    return 0;
}

int selected_item(std::size_t f) {
    gui::WDialogSelect(Constraint_Pages[f]);
    return gui::WTreeGetSelected(Constraint_Trees[f]);
}

void Constraint_New_Relation(std::size_t f) {
    Open_Dialog& d = open_dialog();
    auto& list = d.tables.relations[f];
    // A relation stands for a parameter number and there are N of these, so a page holds at most N
    // relations.
    if (static_cast<int>(list.size()) >= d.tables.N) {
        Parameter_Error_Box("Exceed limits on List Constraints");
        return;
    }
    const std::optional<Chosen> c = choose_parameter(f, 1, false, 1.0f);
    if (!c) return;
    const Code_Slot& slot = d.refined[f][at(c->entry - 1)];
    Constraint_Relation r;
    // Identifiers follow the position in the list, counted from 1; the operations look a relation
    // up as list[id - 1].
    r.identifier = static_cast<int>(list.size()) + 1;
    r.head = slot;
    r.number = Code_Rounded_Number(*slot.code);
    r.head_text = Relation_Head_Text(code_grid_state().Refined_Names[f][at(c->entry - 1)], c->factor, true);
    // The relation is copied into the list, so r can still be read for the tree item below.
    list.push_back(r);
    gui::WDialogSelect(Constraint_Pages[f]);
    gui::WTreeInsertItem(Constraint_Trees[f], 0, gui::Tree_Relation::Sibling, r.identifier, r.head_text);
    // The factor is only shown: no code changes.
    d.modified = true;
}

void Constraint_Add(std::size_t f) {
    Open_Dialog& d = open_dialog();
    auto& list = d.tables.relations[f];
    int id = selected_item(f);
    // A selected member leads to its relation: 3002 becomes 3. A selected head is used as it is.
    if (id > 1000) id /= 1000;
    if (id < 1 || id > static_cast<int>(list.size())) {
        Parameter_Error_Box("Not found the Parent");
        return;
    }
    Constraint_Relation& r = list[at(id - 1)];
    // A head without a code has no number to hand on.
    if (!r.head.code) {
        Parameter_Error_Box("Not found the Parent");
        return;
    }
    int n = 0;
    float m = 0.0f;
    // Only the number is used from the head; the multiplier of the new member comes from the
    // chooser. With head code 21 and factor 0.5 the chosen parameter gets 10 * 2 + 0.5 = 20.5, and
    // with factor -1 it gets -21.
    Split_Refinement_Code(*r.head.code, n, m);
    const std::optional<Chosen> c = choose_parameter(f, 1, false, 1.0f);
    if (!c) return;
    const Code_Slot& slot = d.refined[f][at(c->entry - 1)];
    // The slot is copied, but the copy points to the same code, so the join at the end also shows
    // through r.members. Text and slot are added together because they share an index.
    r.members.push_back(slot);
    r.member_texts.push_back(Relation_Member_Text(code_grid_state().Refined_Names[f][at(c->entry - 1)], c->factor, true));
    gui::WDialogSelect(Constraint_Pages[f]);
    gui::WTreeInsertItem(Constraint_Trees[f], r.identifier, gui::Tree_Relation::Child,
                         r.member_id(static_cast<int>(r.members.size())), r.member_texts.back());
    *slot.code = Join_Refinement_Code(n, c->factor);
    d.modified = true;
}

void Constraint_Delete(std::size_t f) {
    Open_Dialog& d = open_dialog();
    auto& list = d.tables.relations[f];
    const int id = selected_item(f);
    // Item 3002 gives relation 3 and member 2; item 3 gives relation 3 and k = 0, which means the
    // head.
    const int r_id = id > 1000 ? id / 1000 : id;
    const int k = id > 1000 ? id % 1000 : 0;
    if (r_id < 1 || r_id > static_cast<int>(list.size())) {
        Parameter_Error_Box("Not found the Parent");
        return;
    }
    gui::WDialogSelect(Constraint_Pages[f]);
    // Read before the tree is refilled, as clearing it loses the state of its items.
    const bool expanded = gui::WDialogGetTreeViewState(Constraint_Trees[f], r_id).expanded;
    Constraint_Relation& r = list[at(r_id - 1)];
    const bool member = k >= 1 && k <= static_cast<int>(r.members.size());
    // The parameter becomes refined with a number of its own to come.
    Code_Slot* slot = member ? &r.members[at(k - 1)] : &r.head;
    // Must come before the erasures below, which leave slot and r pointing at removed or shifted
    // elements. Only the selected parameter's code is set.
    if (slot->code) *slot->code = 1.0f;
    // Taking away the only member would leave the head alone with its number, which is no
    // relation, so the entry goes as a whole, as it does when the head is selected.
    if (!member || r.members.size() < 2) {
        list.erase(list.begin() + (r_id - 1));
        // Closes the gap so that identifier and position agree again: after relation 2 of 4 is
        // removed, the old 3 and 4 become 2 and 3.
        for (std::size_t i = at(r_id - 1); i < list.size(); ++i) list[i].identifier = static_cast<int>(i) + 1;
    } else {
        // Slots and texts are erased at the same index to keep them paired.
        r.members.erase(r.members.begin() + (k - 1));
        r.member_texts.erase(r.member_texts.begin() + (k - 1));
    }
    fill_tree(f);
    // When the relation itself was removed, r_id now names the one that followed it; after the
    // last one there is no item to set.
    if (r_id <= static_cast<int>(list.size()))
        gui::WDialogSetTreeViewState(Constraint_Trees[f], r_id,
                                     expanded ? gui::Tree_State::Expanded : gui::Tree_State::Collapsed);
    d.modified = true;
}

void Constraint_Modify(std::size_t f) {
    Open_Dialog& d = open_dialog();
    auto& list = d.tables.relations[f];
    const int id = selected_item(f);
    const int r_id = id > 1000 ? id / 1000 : id;
    const int k = id > 1000 ? id % 1000 : 0;
    // No selection, or one that fits no relation, ends quietly here, unlike in Constraint_Add and
    // Constraint_Delete, which show a message.
    if (id < 1 || r_id > static_cast<int>(list.size())) return;
    Constraint_Relation& r = list[at(r_id - 1)];
    const bool member = k >= 1;
    // Checked before the member arrays are indexed with k - 1.
    if (member && k > static_cast<int>(r.members.size())) return;
    Code_Slot& slot = member ? r.members[at(k - 1)] : r.head;
    if (!slot.code) return;
    int n = 0;
    float m = 0.0f;
    Split_Refinement_Code(*slot.code, n, m);
    const std::string& text = member ? r.member_texts[at(k - 1)] : r.head_text;
    // Copied out as a string of its own, since the text it comes from is overwritten once the
    // factor is known.
    const std::string name = Relation_Text_Name(text);
    // The list is disabled, so the parameter stays and only the factor can change; it starts from
    // the current multiplier m.
    const std::optional<Chosen> c = choose_parameter(f, entry_of(f, slot), true, m);
    if (!c) return;
    const std::string updated = member ? Relation_Member_Text(name, c->factor, true) : Relation_Head_Text(name, c->factor, true);
    (member ? r.member_texts[at(k - 1)] : r.head_text) = updated;
    gui::WDialogSelect(Constraint_Pages[f]);
    // Only this item's text is replaced, so the tree need not be refilled and its identifiers stay
    // the same. The code below keeps its number: 21.5 with a new factor 2 becomes 22.
    gui::WDialogSetTreeViewString(Constraint_Trees[f], id, updated);
    *slot.code = Join_Refinement_Code(n, c->factor);
    d.modified = true;
}

void close_dialog() {
    gui::WDialogSelect(Constraints_Dialog);
    gui::WDialogUnload();
    Free_Refined_Name_Lists();
    // The tables and the refined lists hold pointers into work and are emptied before it is
    // released. After an accepted change work has already moved to the editor, and the reset does
    // nothing.
    Open_Dialog& d = open_dialog();
    d.tables = Constraint_Tables{};
    for (auto& r : d.refined) r.clear();
    d.work.reset();
}

}  // namespace

// The slot keeps the pattern or phase in i1, while three of the naming routines take it last; only
// the vector names use the order of the slot.
std::string Code_Slot_Name(const Engine_State& s, const Code_Slot& slot) {
    switch (slot.family) {
        case Code_Family::Pattern: return engine::Pattern_Parameter_Name(s, slot.i2, slot.i1);
        case Code_Family::Atom: return engine::Atom_Parameter_Name(s, slot.i2, slot.i3, slot.i1);
        case Code_Family::Phase: return engine::Phase_Parameter_Name(s, slot.i2, slot.i3, slot.i1);
        case Code_Family::Vector: return engine::Pvk_Parameter_Name(slot.i1, slot.i2, slot.i3);
    }
    // Reached only with a family value outside the four enumerators.
    return {};
}

// The job is taken as writable because the slots point into it; they must not be used after s is
// gone.
std::vector<Code_Slot> Family_Slots(Engine_State& s, Code_Family family) {
    std::vector<Code_Slot> out;
    visit_slots(s, family, [&](const Code_Slot& c) { out.push_back(c); });
    return out;
}

// On false Parameters_To_Codes has not run, so the codes are not numbered. Callers then give up
// their copy instead of using it.
bool Renumber_Job_Codes(Engine_Job& job) {
    if (!engine::Prepare_Job_For_Write(job)) return false;
    engine::Parameters_To_Codes(job);
    return true;
}

std::vector<std::string> Parameter_Names_Of_Job(Engine_Job& job, int N) {
    // The name of number n is at n - 1. A negative N is taken as 0 and gives an empty list.
    std::vector<std::string> names(at(std::max(N, 0)));
    if (N < 1) return names;
    // The engine's name array is used only when it exists and has room for all N names.
    if (job.arrays.NAMPAR.allocated && static_cast<int>(job.arrays.NAMPAR.size()) >= N) {
        engine::Set_Parameter_Names(job, N);
        // Trailing blanks are dropped because build_relations compares these names for equality
        // with those of the slots.
        for (int n = 1; n <= N; ++n) names[at(n - 1)] = rstrip(job.arrays.NAMPAR.data[at(n - 1)]);
        return names;
    }
    // A job whose arrays are not made yet (a new job): the same rule, the
    // first slot met naming the number (per phase its atoms and vectors,
    // then per pattern its phase and pattern slots).
    Engine_State& s = job.state;
    // Marks the numbers that have a name, so a later slot with the same number does not replace
    // it. If an atom and a profile slot both carry number 2, the atom names it, as the phases are
    // visited first.
    std::vector<char> seen(at(N) + 1, 0);
    auto visit = [&](const Code_Slot& c) {
        const int n = engine::Code_Parameter_Number(*c.code);
        if (n < 1 || n > N || seen[at(n)]) return;
        seen[at(n)] = 1;
        names[at(n - 1)] = Code_Slot_Name(s, c);
    };
    // Collected once and filtered by phase below, so that the atoms and vectors of phase 1 come
    // before those of phase 2.
    std::vector<Code_Slot> atoms = Family_Slots(s, Code_Family::Atom), vectors = Family_Slots(s, Code_Family::Vector);
    for (int ph = 1; ph <= phase_count(s); ++ph) {
        for (const Code_Slot& c : atoms)
            if (c.i1 == ph) visit(c);
        for (const Code_Slot& c : vectors)
            if (c.i1 == ph) visit(c);
    }
    for (int p = 1; p <= pattern_count(s); ++p) {
        for (const Code_Slot& c : Family_Slots(s, Code_Family::Phase))
            if (c.i1 == p) visit(c);
        for (const Code_Slot& c : Family_Slots(s, Code_Family::Pattern))
            if (c.i1 == p) visit(c);
    }
    return names;
}

namespace {

// The codes of the job by parameter number, in the member walk order, with
// the count of each number's codes.
struct Code_Buckets {
    // Indexed by the number itself, so it has N + 1 entries and the first stays empty.
    std::vector<std::vector<Code_Slot>> by_number;  // [n]
    Code_Sharer_Counts sharers;
};

Code_Buckets bucket_codes(Engine_State& s, int N) {
    Code_Buckets b;
    b.by_number.resize(at(N) + 1);
    visit_member_order(s, [&](const Code_Slot& c) {
        const int n = Code_Rounded_Number(*c.code);
        // Fixed and unnumbered codes, and numbers above N, go into no bucket; the test also keeps
        // the index inside by_number.
        if (n >= 1 && n <= N) b.by_number[at(n)].push_back(c);
    });
    // Counts the job as it is now. A change of codes after this makes both the counts and the
    // buckets out of date.
    b.sharers = Code_Sharer_Counts(s);
    return b;
}

// Makes one relation for each shared number met in the family. With codes 21, 20.5 and 31, the
// first has one other sharer and opens relation 2, the second finds it marked, and the third has
// none and is skipped. A number shared between families appears on the tab of each of them.
void build_relations(Engine_State& s, Constraint_Tables& t, Code_Family family, const Code_Buckets& b) {
    auto& list = t.relations[at(static_cast<int>(family))];
    std::vector<char> marked(at(t.N) + 1, 0);
    visit_slots(s, family, [&](const Code_Slot& c) {
        const int sharers = Count_Code_Sharers(b.sharers, *c.code);
        // A number carried once is no constraint, and one with more sharers than the limit is left
        // out of the list.
        if (sharers < 1 || sharers > Relation_Max_Members) return;
        int n = 0;
        float m = 0.0f;
        Split_Refinement_Code(*c.code, n, m);
        // The number indexes marked, the names and the buckets, so it must lie in 1 to N before
        // any of them is read.
        if (n < 1 || n > t.N || marked[at(n)]) return;
        marked[at(n)] = 1;
        Constraint_Relation r;
        r.identifier = static_cast<int>(list.size()) + 1;
        r.number = n;
        r.head = c;
        const std::string& head_name = t.parameter_names[at(n - 1)];
        r.head_text = Relation_Head_Text(head_name, m);
        // The bucket holds the slots of all families, so a relation on the atom tab can list
        // profile or global parameters as members.
        for (const Code_Slot& x : b.by_number[at(n)]) {
            std::string name = Code_Slot_Name(s, x);
            // The head is in its own bucket too, and it is told apart by its name.
            if (name == head_name) continue;
            if (static_cast<int>(r.members.size()) >= Relation_Max_Members) break;
            r.member_texts.push_back(Relation_Member_Text(name, multiplier_of(x)));
            r.members.push_back(x);
        }
        list.push_back(std::move(r));
    });
}

}  // namespace

void Build_Constraint_Relations(Engine_State& s, Constraint_Tables& t, Code_Family family) {
    // Buckets the codes for this one call. Build_Constraint_Tables makes the buckets once and
    // shares them among the four families.
    build_relations(s, t, family, bucket_codes(s, t.N));
}

Constraint_Tables Build_Constraint_Tables(Engine_Job& job) {
    Constraint_Tables t;
    t.N = engine::Largest_Code_Number(job);
    t.parameter_names = Parameter_Names_Of_Job(job, t.N);
    // With no numbered parameter there is nothing to bucket; the caller sees N below 1 and does
    // not open the dialog.
    if (t.N < 1) return t;
    const Code_Buckets b = bucket_codes(job.state, t.N);
    for (Code_Family f : Families) build_relations(job.state, t, f, b);
    return t;
}

const Constraint_Tables& Open_Constraint_Tables() { return open_dialog().tables; }

bool Open_Constraints() {
    if (!editor().job) return false;
    Open_Dialog& d = open_dialog();
    // Clears what an earlier run left, above all the modified flag, which close_dialog does not
    // reset.
    d = Open_Dialog{};
    // The operations write codes at once, so they work on this copy; Cancel then needs no undoing.
    d.work = std::make_unique<Engine_Job>(*editor().job);
    // The numbering of a save, on the copy: the limits and linear
    // restraints follow their parameters.
    if (!Renumber_Job_Codes(*d.work)) {
        std::string text = "The parameters cannot be numbered:";
        // The reasons for the failure are taken from the engine's message lines, without the empty
        // ones.
        for (const std::string& l : core::line_reader_state().Message_Lines)
            if (!l.empty()) text += "\n" + l;
        Parameter_Error_Box(text);
        d.work.reset();
        return false;
    }
    // Built after the numbering, as the tables hold the numbers and N of the renumbered copy.
    // Building them earlier would group the codes by their old numbers.
    d.tables = Build_Constraint_Tables(*d.work);
    if (d.tables.N < 1) {
        Parameter_Error_Box("Nor refinable parameters were found!");
        d = Open_Dialog{};
        return false;
    }
    Engine_State& s = d.work->state;
    for (std::size_t f = 0; f < 4; ++f) {
        // The names and the slots come from the same copy with the same filter, and no code may
        // change between the two steps, or entry i would no longer mean the same parameter in
        // both.
        Build_Refined_Name_List(s, Family_Keys[f]);
        for (const Code_Slot& c : Family_Slots(s, Families[f]))
            if (Code_Rounded_Number(*c.code) != 0) d.refined[f].push_back(c);
    }
    Register_Constraints_Dialogs();
    gui::WDialogLoad(Constraints_Dialog);
    bool vectors = false;
    // One phase with a non-zero Nvk is enough to enable the vectors tab.
    for (int ph = 1; ph <= phase_count(s); ++ph) vectors = vectors || s.r.phase[at(ph - 1)].Nvk != 0;
    for (std::size_t f = 0; f < 4; ++f)
        if (f != 3 || vectors) fill_tree(f);
    gui::WDialogSelect(Constraints_Dialog);
    // With no vectors in the job the fourth page is neither filled nor selectable.
    if (!vectors) gui::WDialogTabState(Constraints_Tabs, Constraint_Pages[3], Field_State::Disabled);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

void Run_Constraints() {
    Open_Dialog& d = open_dialog();
    bool ok = false;
    for (;;) {
        gui::WDialogSelect(Constraints_Dialog);
        const gui::Message m = gui::Get_Message();
        // Messages of other windows are passed over, so this loop ends only by OK, Cancel or a
        // close request of its own dialog.
        if (m.window != Constraints_Dialog) continue;
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind != gui::Message_Kind::Push_Button) continue;
        if (m.value1 == 2) break;
        if (m.value1 == 1) {
            ok = true;
            break;
        }
        if (m.value1 == 9) {
            gui::WHelpFile(editor().settings.help_directory + "dialog_constraints.htm");
            continue;
        }
        // Asked anew at each push, since the tab may have changed since the last one.
        const std::optional<std::size_t> f = page_family();
        if (!f) continue;
        if (m.value1 == Constraints_New) Constraint_New_Relation(*f);
        else if (m.value1 == Constraints_Add) Constraint_Add(*f);
        else if (m.value1 == Constraints_Delete) Constraint_Delete(*f);
        else if (m.value1 == Constraints_Modify) Constraint_Modify(*f);
    }
    if (ok && d.modified) {
        // The copy numbered as a save numbers it: the new and freed
        // numbers are compacted, the restraints following them.
        if (Renumber_Job_Codes(*d.work)) {
            // A relation made by New alone changes no code: the job is not edited then.
            const Engine_Job& old = *editor().job;
            // The state alone does not tell all: the restraint and limit arrays are held outside
            // it and may have been renumbered. The comparison has to come before the move below,
            // which replaces the job that old refers to.
            const bool changed = !(d.work->state == old.state) || d.work->arrays.ILI.data != old.arrays.ILI.data ||
                                 d.work->arrays.VLIM1.data != old.arrays.VLIM1.data ||
                                 d.work->arrays.VLIM2.data != old.arrays.VLIM2.data;
            // The editor takes over the copy and its former job is released; d.work is empty from
            // here on.
            editor().job = std::move(d.work);
            Note_Job_Change(changed);
        } else {
            // Only the copy was touched, so the editor keeps its job and the edits of this dialog
            // are dropped.
            Parameter_Error_Box("The parameters cannot be numbered: the job is left as it was");
        }
    }
    // Runs on each way out of the loop, accepted or not, to unload the dialog and free the name
    // lists.
    close_dialog();
}

void Dialog_Constraints() {
    // Run_Constraints needs the dialog loaded and the working copy made, so it runs only after a
    // successful opening; the reason for a failed numbering or an empty list has been shown by
    // then.
    if (!Open_Constraints()) return;
    Run_Constraints();
}

}  // namespace kestrel::ctlcraft
