// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/job/stores.hpp"

#include <string>
#include <type_traits>
#include <utility>

#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/services/services.hpp"
#include "array_list.hpp"

namespace kestrel::engine {
namespace {

// The slot offsets of a move of count slots from src to dst, in an order
// that reads every source slot before it is written: downwards when the
// move goes down (or stays), upwards from the end when it goes up.
template <class Fn>
void for_each_moved(int dst, int src, int count, Fn fn) {
    // Moving 3 slots from 4 to 2 runs offsets 0, 1, 2: slot 4 goes to 2, 5 to 3, and 6 to 4 after
    // 4 was read. Moving 2 slots from 2 to 3 runs offset 1 first, so slot 3 reaches 4 before slot
    // 2 overwrites it.
    if (dst <= src)
        for (int i = 0; i < count; ++i) fn(i);
    else
        for (int i = count - 1; i >= 0; --i) fn(i);
}

// ---- Test values: every element of a store gets a value of its own --------

template <class T>
struct is_std_array : std::false_type {};
// These traits let the general mark_value tell containers from plain values at compile time. The
// primary template answers false, and the partial specialisation answers true for the one
// container it names.
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_lazy_block : std::false_type {};
template <class T>
struct is_lazy_block<Lazy_Block<T>> : std::true_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

// Declared ahead of its definition because some of the record overloads below hand their plain
// fields and arrays to it. The body comes after those overloads, so that its own recursive calls
// can see them.
template <class T>
void mark_value(T& v, int& seed);

// Marks fields that Same_Group compares, so a marked group is told apart by same_value. The number
// of texts varies with the seed as well: starting from 1, the number is 1, the symbol "G2", and 3
// % 3 + 1 = 1 text "x,y,z 3" follows, leaving the seed at 4.
inline void mark_value(symmetry::Space_Group_Data& g, int& seed) {
    g.Group_Number = seed++;
    g.HM_Symbol = "G" + std::to_string(seed++);
    g.Operator_Texts.assign(static_cast<std::size_t>(seed % 3 + 1), "x,y,z " + std::to_string(seed));
    ++seed;
}
// Fills what Same_Cell compares. From seed 1 the lengths become 1, 3, 5, the angles 2, 4, 6 and
// the volume 7; they are test numbers and do not form a consistent cell.
inline void mark_value(crystal::Crystal_Cell& c, int& seed) {
    for (int i = 0; i < 3; ++i) {
        c.Lengths[i] = static_cast<float>(seed++);
        c.Angles[i] = static_cast<float>(seed++);
    }
    c.Cell_Volume = static_cast<float>(seed++);
}

// The three lists are given the same length of two, since the loop indexes them together. One call
// uses 18 seed values, two vectors by three components by three lists.
inline void mark_value(Phase_Vectors& v, int& seed) {
    v.Value.assign(2, {});
    v.Code.assign(2, {});
    v.Number.assign(2, {});
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            v.Value[i][j] = static_cast<float>(seed++);
            v.Code[i][j] = static_cast<float>(seed++);
            v.Number[i][j] = seed++;
        }
}

// A few fields of different types stand for the whole record. The copy assigns the record as one
// value, so these are enough to show which record arrived in a slot.
inline void mark_value(Vector_Mode& m, int& seed) {
    m.Mode_Number = seed++;
    m.Atom = "A" + std::to_string(seed++);
    m.Coeff = static_cast<float>(seed++);
    m.Vector[1] = static_cast<float>(seed++);
}

// The remainder keeps the label at four characters or fewer: seed 1234 gives "D234". Labels
// therefore repeat after 1000 seeds, while Atom2 and Distance go on rising with the seed.
inline void mark_value(Distance_Constraint& d, int& seed) {
    d.Label1 = "D" + std::to_string(seed++ % 1000);
    d.Atom2 = seed++;
    d.Distance = static_cast<float>(seed++);
}
// Marks inner elements, not the first ones, so the arrays inside the record take part in the
// comparison too.
inline void mark_value(Angle_Constraint& a, int& seed) {
    a.Labels[2] = "A" + std::to_string(seed++ % 1000);
    a.Atoms[1] = seed++;
    a.Sigma = static_cast<float>(seed++);
}
// At most two digits are left in the identifier, for example "34" from seed 1234; Moment still
// carries the full seed.
inline void mark_value(Moment_Constraint& m, int& seed) {
    m.Identifier = std::to_string(seed++ % 100);
    m.Moment = static_cast<float>(seed++);
}

// Each member goes back through mark_value, so its own type decides how it is filled and the seed
// runs on from one member to the next.
inline void mark_value(Intensity_Correction& c, int& seed) {
    mark_value(c.Term_Count, seed);
    mark_value(c.Mode, seed);
    mark_value(c.X, seed);
    mark_value(c.Y, seed);
}

// The flag takes the parity of the seed without advancing it. The row count is a remainder, which
// keeps it between 0 and Irf_Max_Rows - 1 even in test data. Irf_Table is reached through ref(),
// the writable access of a lazy block.
inline void mark_value(Irf_Pattern_Data& d, int& seed) {
    d.Irf_Has_Range = (seed % 2) == 0;
    mark_value(d.UVWXYZ, seed);
    d.Sig2_i = static_cast<float>(seed++);
    d.Alpha1t_i = static_cast<float>(seed++);
    d.Irf_Table.ref().Count = seed++ % Irf_Max_Rows;
    d.Irf_Table.ref().Shift[3] = static_cast<float>(seed++);
}

// The species count stays below N_SPE for whatever non-negative seed comes in. Different fields
// are marked in three different slots, so a copy that brought over only the first slot would show.
inline void mark_value(Species_Table& t, int& seed) {
    t.N_Species = seed++ % N_SPE;
    t.Slot[0].Name = "s" + std::to_string(seed++);
    t.Slot[1].Dfp = static_cast<float>(seed++);
    t.Slot[2].Coeff[3] = static_cast<float>(seed++);
}

// Marks fields at the top level and inside Sums, so both levels of the record are covered by the
// comparison.
inline void mark_value(Intensity_Phase_Data& d, int& seed) {
    d.Lambda = static_cast<float>(seed++);
    d.Itypdata = seed++;
    d.Sums.Nobserv = seed++;
    d.Sums.SumF2 = static_cast<float>(seed++);
    d.Chi2_Intens = static_cast<float>(seed++);
}
// Touches both nested records, A and B, as well as a field of the outer one, in double and single
// precision.
inline void mark_value(Pattern_Agreement& g, int& seed) {
    g.A.S1 = static_cast<double>(seed++);
    g.B.Rwp = static_cast<float>(seed++);
    g.Scor = static_cast<float>(seed++);
}

// Equality of two store elements (the group and cell records compare by the
// fields that identify them).
template <class T>
bool same_value(const T& a, const T& b) {
    // Floating-point fields are compared exactly, which suits values that were assigned and not
    // recomputed. A plain float holding NaN would not equal itself.
    return a == b;
}
// Preferred over the template for this type, because a non-template function wins when both match
// equally well.
inline bool same_value(const symmetry::Space_Group_Data& a, const symmetry::Space_Group_Data& b) {
    return Same_Group(a, b);
}
// Same_Cell looks at lengths, angles and volume only, so cells that differ elsewhere count as
// equal here.
inline bool same_value(const crystal::Crystal_Cell& a, const crystal::Crystal_Cell& b) {
    return Same_Cell(a, b);
}

// A record type needs its overload declared above this point. The recursive calls inside the
// template find overloads by ordinary lookup from here, so one added further down would be missed
// and the build would stop at the static_assert.
template <class T>
void mark_value(T& v, int& seed) {
    // Must come before the arithmetic test, because bool is an arithmetic type too. There, a
    // number of 1 or more cast to bool would be true for each seed, and two slots could not be
    // told apart.
    if constexpr (std::is_same_v<T, bool>) {
        v = (seed++ % 2) == 0;
    } else if constexpr (std::is_arithmetic_v<T>) {
        // Gives 1 to 100000 for non-negative seeds: 99999 becomes 100000 and 100000 starts again
        // at 1. Adding 1 avoids 0, the value an untouched slot is likely to hold. The cast to a
        // narrow type can still fold different seeds together.
        v = static_cast<T>(seed++ % 100000 + 1);
    } else if constexpr (std::is_same_v<T, std::string>) {
        v = "s" + std::to_string(seed++);
    } else if constexpr (is_std_array<T>::value) {
        // The seed is passed by reference down the recursion, so neighbouring elements get
        // successive values. A copy that mixed up inner indices would then be noticed.
        for (auto& e : v) mark_value(e, seed);
    } else if constexpr (is_vector<T>::value) {
        // An empty vector would leave nothing to compare, so it is given three elements whatever
        // its length was before.
        v.resize(3);
        for (auto& e : v) mark_value(e, seed);
    } else if constexpr (is_lazy_block<T>::value) {
        // Goes through ref(), since marking has to write into the block, and then fills its
        // contents like any other value.
        mark_value(v.ref(), seed);
    } else {
        // The condition depends on T, so it fails only when this branch is instantiated. A plain
        // false could be rejected even if no store reached it.
        static_assert(sizeof(T) == 0, "no test value for this store's element");
    }
}

// ---- Builders of entries ----------------------------------------------------

// A store of one slot per pattern or phase: get(state or files) gives the
// table indexed by slot, member the field of its element (or none).
template <class Get, class Field>
Store_Entry slot_store(std::string name, int order, Get get, Field field) {
    // Generic over ctx so that one accessor serves both the writable Store_Context and the
    // Store_View used for comparing. Returning auto& matters: a returned copy would make the
    // assignment in copy change a temporary.
    auto element = [get, field](auto& ctx, int slot) -> auto& {
        auto& table = get(ctx);
        // A nullptr in place of a member pointer means that the table element itself is the stored
        // value.
        if constexpr (std::is_same_v<Field, std::nullptr_t>) return table[slot];
        else return table[slot].*field;
    };
    Store_Entry e;
    e.name = std::move(name);
    // Kept in the entry as a label. The copies in this file walk the lists as they were built and
    // do not sort by this number, so entries need not be listed in ascending order.
    e.order = order;
    // The closures capture element by value, and with it the getter and member pointer. An entry
    // therefore stays usable after the builder function has returned.
    e.copy = [element](Store_Context& c, int dst, int src, int count) {
        for_each_moved(dst, src, count, [&](int i) { element(c, dst + i) = element(c, src + i); });
    };
    // The seed arrives by value, so the advance made by mark_value is not seen by the caller.
    // Marking two slots with different contents needs two seeds from the caller.
    e.mark = [element](Store_Context& c, int slot, int seed) { mark_value(element(c, slot), seed); };
    // The two slots are independent, so a slot in one state can be compared with a different slot
    // in another, as needed after a move.
    e.same = [element](const Store_View& a, int sa, const Store_View& b, int sb) {
        return same_value(element(a, sa), element(b, sb));
    };
    return e;
}

// A store with a phase and a pattern index ([pattern][phase]); axis_pattern
// chooses which one the slot is, the other running over its whole extent.
template <class Element>
Store_Entry phase_and_pattern_entry(std::string name, int order, bool axis_pattern, Element element) {
    // The extent of the index that is not the slot: a pattern slot spans NPHT phases and a phase
    // slot spans NPATT patterns.
    const int other = axis_pattern ? NPHT : NPATT;
    // The stored order is always [pattern][phase]; only the roles are swapped. With a phase slot
    // of 2 and o = 5, element is asked for pattern 5, phase 2.
    auto at = [element, axis_pattern](auto& ctx, int slot, int o) -> auto& {
        return axis_pattern ? element(ctx, slot, o) : element(ctx, o, slot);
    };
    Store_Entry e;
    e.name = std::move(name);
    e.order = order;
    // Finishes the whole row or column of one slot before going to the next, so the order chosen
    // by for_each_moved protects overlapping moves here as well. The full extent is copied,
    // including patterns or phases not in use.
    e.copy = [at, other](Store_Context& c, int dst, int src, int count) {
        for_each_moved(dst, src, count, [&](int i) {
            for (int o = 0; o < other; ++o) at(c, dst + i, o) = at(c, src + i, o);
        });
    };
    // One seed runs along the other index, so the elements within a slot differ from each other
    // too and a swap of the two indices would show.
    e.mark = [at, other](Store_Context& c, int slot, int seed) {
        for (int o = 0; o < other; ++o) mark_value(at(c, slot, o), seed);
    };
    // Compares with == directly and not through same_value, so an element type used here must have
    // its own equality operator.
    e.same = [at, other](const Store_View& a, int sa, const Store_View& b, int sb) {
        for (int o = 0; o < other; ++o)
            if (!(at(a, sa, o) == at(b, sb, o))) return false;
        return true;
    };
    return e;
}

// A field of a record indexed [pattern][phase].
template <class Get, class Field>
Store_Entry phase_pattern_store(std::string name, int order, bool axis_pattern, Get get, Field field) {
    return phase_and_pattern_entry(std::move(name), order, axis_pattern,
                                   [get, field](auto& ctx, int pattern, int phase) -> auto& {
                                       // Taken by reference from the record, so the same accessor
                                       // can be read in same and assigned in copy.
                                       return get(ctx)[pattern][phase].*field;
                                   });
}

// A table of plain values indexed [pattern][phase] (the reflection lists'
// per-phase counts and shape values).
template <class Get>
Store_Entry phase_pattern_table_store(std::string name, int order, bool axis_pattern, Get get) {
    // The table holds the values themselves, so there is no member pointer and the element is
    // returned as it stands.
    return phase_and_pattern_entry(std::move(name), order, axis_pattern,
                                   [get](auto& ctx, int pattern, int phase) -> auto& { return get(ctx)[pattern][phase]; });
}

// The phase parameters: one block per pattern holding [phase][slot].
template <class Field>
Store_Entry phase_params_store(std::string name, int order, bool axis_pattern, Field field) {
    Store_Entry e;
    e.name = std::move(name);
    e.order = order;
    // The two axes need different code. A pattern slot is an entire lazy block, whereas a phase
    // slot is one row inside each pattern's block.
    if (axis_pattern) {
        e.copy = [field](Store_Context& c, int dst, int src, int count) {
            auto& blocks = c.state.r.phase_params;
            for_each_moved(dst, src, count, [&](int i) {
                // Read through get(), so looking at the source does not ask for writable storage.
                // The reference is taken first and used only if the copy goes ahead.
                const auto& from = blocks[src + i].get().*field;
                // Two blocks that were never made both read as zero, so there is nothing to move
                // and no storage is spent. If only the target exists the copy must still run, or
                // the target would keep the values of the pattern that was there before.
                if (!blocks[dst + i].materialised() && !blocks[src + i].materialised()) return;
                blocks[dst + i].ref().*field = from;
            });
        };
        // Marks the field for all phases of one pattern, through ref() because the block may not
        // have been made yet.
        e.mark = [field](Store_Context& c, int slot, int seed) {
            mark_value(c.state.r.phase_params[slot].ref().*field, seed);
        };
        // Uses get() on both sides, which lets a block that was never made be compared with one
        // that holds values.
        e.same = [field](const Store_View& a, int sa, const Store_View& b, int sb) {
            return a.state.r.phase_params[sa].get().*field == b.state.r.phase_params[sb].get().*field;
        };
    } else {
        // Moves phase rows inside each block separately. No data crosses from one pattern to
        // another, so a block can be skipped without affecting the rest.
        e.copy = [field](Store_Context& c, int dst, int src, int count) {
            for (auto& block : c.state.r.phase_params) {
                if (!block.materialised()) continue;  // every phase reads as zero there
                // Refers to the table of this field in one pattern, indexed by phase; t[dst + i] =
                // t[src + i] then moves a phase's complete row of parameters.
                auto& t = block.ref().*field;
                for_each_moved(dst, src, count, [&](int i) { t[dst + i] = t[src + i]; });
            }
        };
        // Reaches each pattern's block through ref(), since a skipped one would leave the slot
        // unmarked for that pattern. The seed runs on across the blocks, so the patterns get
        // different values.
        e.mark = [field](Store_Context& c, int slot, int seed) {
            for (auto& block : c.state.r.phase_params) mark_value((block.ref().*field)[slot], seed);
        };
        // A phase slot counts as the same only if its row agrees in all NPATT patterns, in use or
        // not.
        e.same = [field](const Store_View& a, int sa, const Store_View& b, int sb) {
            for (int p = 0; p < NPATT; ++p)
                if (!((a.state.r.phase_params[p].get().*field)[sa] ==
                      (b.state.r.phase_params[p].get().*field)[sb]))
                    return false;
            return true;
        };
    }
    return e;
}

// Field accessors of the records.
constexpr auto pattern_table = [](auto& c) -> auto& { return c.state.r.pattern; };
// These accessors return a reference whose constness follows the context they are given, so they
// work for copying and for comparing alike.
constexpr auto pattern_params = [](auto& c) -> auto& { return c.state.r.pattern_params; };
constexpr auto phase_table = [](auto& c) -> auto& { return c.state.r.phase; };
// Reads from state.kept, not state.r. Reset_Global_State assigns only r from its start record, so
// the two halves have different lifetimes, but a phase's data in both must move together when its
// slot moves.
constexpr auto phase_kept = [](auto& c) -> auto& { return c.state.kept.phase; };
constexpr auto structures = [](auto& c) -> auto& { return c.state.kept.structure; };
// Indexed [pattern][phase], which is why the pattern list and the phase list can both use it with
// a different choice of slot.
constexpr auto phase_pattern = [](auto& c) -> auto& { return c.state.r.phase_pattern; };

// The agreement of each phase in each pattern after the reflection pass.
void final_agreement_stores(std::vector<Store_Entry>& s, bool axis_pattern) {
    // Shared by both lists, so a field added here moves with its pattern and with its phase at
    // once. The order number is 9 on either axis.
    auto agreement = [](auto& c) -> auto& { return c.state.r.final_records.Agreement; };
    s.push_back(phase_pattern_store("Final_R_Bragg", 9, axis_pattern, agreement, &Phase_Agreement::R_Bragg));
    s.push_back(phase_pattern_store("Final_Chi2_Bragg", 9, axis_pattern, agreement, &Phase_Agreement::Chi2_Bragg));
    s.push_back(phase_pattern_store("Final_Sum_Iobs", 9, axis_pattern, agreement, &Phase_Agreement::Sum_Iobs));
    s.push_back(phase_pattern_store("Final_R_F", 9, axis_pattern, agreement, &Phase_Agreement::R_F));
}
constexpr auto profile_pattern = [](auto& c) -> auto& { return c.state.r.profile_pattern; };

// The per-phase-and-pattern stores of the profile block, by pattern or by phase.
void profile_pattern_stores(std::vector<Store_Entry>& s, bool axis_pattern) {
    // The same fields carry a different number in each list: 7 when the slot is a pattern and 9
    // when it is a phase.
    const int order = axis_pattern ? 7 : 9;
    auto pp = [&](const char* n, auto field) {
        s.push_back(phase_pattern_store(n, order, axis_pattern, profile_pattern, field));
    };
    pp("Num_ScaleFact", &Phase_Profile_Pattern::Num_ScaleFact);
    pp("Pref_Axis_Count", &Phase_Profile_Pattern::Pref_Axis_Count);
    pp("N_Int_steps", &Phase_Profile_Pattern::N_Int_steps);
    pp("Pref_Directions", &Phase_Profile_Pattern::Pref_Directions);
    pp("Special_Reflections", &Phase_Profile_Pattern::Special_Reflections);
}
constexpr auto atoms = [](auto& c) -> auto& { return c.state.r.atoms; };

// The reflection lists' block lengths and shape values, per phase and pattern.
void reflection_tables(std::vector<Store_Entry>& s, bool axis_pattern) {
    // Chosen by axis for the whole function, so the phase-and-pattern entries of one call share
    // one number.
    const int order = axis_pattern ? 7 : 9;
    // What the integrated-intensity files gave each phase in each pattern.
    auto id = [&](const char* n, auto field) {
        // The getter reaches the record of one phase in one pattern and field picks the value, so
        // one line below is enough to move another quantity.
        s.push_back(phase_pattern_store(n, order, axis_pattern,
                                        [](auto& c) -> auto& { return c.state.r.intensity.Phase; }, field));
    };
    using D = Intensity_File_Phase_Data;
    id("Intensity_Lambda", &D::Lambda);
    id("Intensity_itypd", &D::itypd);
    id("Intensity_ipow", &D::ipow);
    id("Nref_Read", &D::Nref_Read);
    id("Nobs", &D::Nobs);
    id("Nobs_Main", &D::Nobs_Main);
    id("Nobs_Sat", &D::Nobs_Sat);
    id("SumF", &D::SumF);
    id("SumF_Main", &D::SumF_Main);
    id("SumF_Sat", &D::SumF_Sat);
    id("SumF2", &D::SumF2);
    id("SumF2_Main", &D::SumF2_Main);
    id("SumF2_Sat", &D::SumF2_Sat);
    id("SumF2w", &D::SumF2w);
    id("SumF2w_Main", &D::SumF2w_Main);
    id("SumF2w_Sat", &D::SumF2w_Sat);
    id("SumR", &D::SumR);
    id("SumR2w", &D::SumR2w);
    id("MeanVariance", &D::MeanVariance);
    // These tables hold plain values without a record around them, hence the builder that takes no
    // member pointer.
    s.push_back(phase_pattern_table_store("Phase_Reflection_Count", order, axis_pattern,
                                          [](auto& c) -> auto& { return c.state.r.reflections.Phase_Reflection_Count; }));
    s.push_back(phase_pattern_table_store("Eta_Shape", order, axis_pattern,
                                          [](auto& c) -> auto& { return c.state.r.reflections.Shapes.Eta_Shape; }));
    s.push_back(phase_pattern_table_store("Eta_Right", order, axis_pattern,
                                          [](auto& c) -> auto& { return c.state.r.reflections.Shapes.Eta_Right; }));
    // The integrated-intensity data of each phase in each pattern.
    s.push_back(phase_pattern_table_store("Intensity_Data", order, axis_pattern,
                                          [](auto& c) -> auto& { return c.state.r.intensities.Data; }));
    // Corrections has a pattern index but no phase index, so the entry makes sense only when the
    // slot is a pattern. In the phase list it would move a pattern's value when a phase is
    // deleted.
    if (axis_pattern) {
        auto corrections = [](auto& c) -> auto& { return c.state.r.reflections.Corrections; };
        s.push_back(slot_store("Cylinder_K", order, corrections, &Pattern_Corrections::Cylinder_K));
    }
}

// Lists what has to move when a pattern changes its slot. A per-pattern field of the state that
// has no entry stays at its old index in Delete_Pattern and so ends up with another pattern. The
// dynamic arrays are not listed, since they are handled by column in arrays.cpp and
// Append_Pattern_Copy.
std::vector<Store_Entry> build_pattern_stores() {
    std::vector<Store_Entry> s;
    auto pc = [&](const char* n, int order, auto field) { s.push_back(slot_store(n, order, pattern_table, field)); };
    // 1: the pattern's file names.
    s.push_back(slot_store("Resolution_Files", 1, [](auto& c) -> auto& { return c.files.Resolution_Files; }, nullptr));
    // Comes from the session's files and not from the job's state, which is why Store_Context
    // carries both.
    s.push_back(slot_store("Data_Codes", 1, [](auto& c) -> auto& { return c.files.Data_Codes; }, nullptr));
    s.push_back(slot_store("Data_Extensions", 1, [](auto& c) -> auto& { return c.files.Data_Extensions; }, nullptr));
    // 2: one-word settings.
    pc("Job", 2, &Pattern_Control::Job);
    pc("Npr", 2, &Pattern_Control::Npr);
    pc("Nba", 2, &Pattern_Control::Nba);
    pc("Nba_Sign", 2, &Pattern_Control::Nba_Sign);
    pc("Nex", 2, &Pattern_Control::Nex);
    pc("Nsc", 2, &Pattern_Control::Nsc);
    pc("Nor", 2, &Pattern_Control::Nor);
    pc("Iwg", 2, &Pattern_Control::Iwg);
    pc("Ilo", 2, &Pattern_Control::Ilo);
    pc("Res", 2, &Pattern_Control::Res);
    pc("Ste", 2, &Pattern_Control::Ste);
    pc("Uni", 2, &Pattern_Control::Uni);
    pc("Cor", 2, &Pattern_Control::Cor);
    pc("Ipr", 2, &Pattern_Control::Ipr);
    pc("Ppl", 2, &Pattern_Control::Ppl);
    pc("Ioc", 2, &Pattern_Control::Ioc);
    pc("Ls1", 2, &Pattern_Control::Ls1);
    pc("Ls2", 2, &Pattern_Control::Ls2);
    pc("Ls3", 2, &Pattern_Control::Ls3);
    pc("Prf", 2, &Pattern_Control::Prf);
    pc("Ins", 2, &Pattern_Control::Ins);
    pc("Hkl", 2, &Pattern_Control::Hkl);
    pc("Fou", 2, &Pattern_Control::Fou);
    pc("Ana", 2, &Pattern_Control::Ana);
    pc("Ratio_Negative", 2, &Pattern_Control::Ratio_Negative);
    pc("Iabscor", 2, &Pattern_Control::Iabscor);
    pc("Bkg_Refined", 2, &Pattern_Control::Bkg_Refined);
    pc("MORE", 2, &Pattern_Control::MORE);
    // What the reading of the pattern's data gave it: the constant-step flag
    // here, the sample temperature and the further values below.
    pc("Constant_Step", 2, &Pattern_Control::Constant_Step);
    pc("Numor", 2, &Pattern_Control::Numor);
    // 3: reals.
    s.push_back(slot_store("W_PAT", 3, [](auto& c) -> auto& { return c.state.kept.header.W_PAT; }, nullptr));
    // The table is an array with one value per pattern, so the element is the value itself and no
    // field is named.
    s.push_back(slot_store("Plot_Low", 3, [](auto& c) -> auto& { return c.state.r.run.Plot_Low; }, nullptr));
    s.push_back(slot_store("Plot_High", 3, [](auto& c) -> auto& { return c.state.r.run.Plot_High; }, nullptr));
    // What the final outputs keep per pattern.
    s.push_back(slot_store("Bmin", 3, [](auto& c) -> auto& { return c.state.r.final_outputs.Bmin; }, nullptr));
    s.push_back(slot_store("Ymax", 3, [](auto& c) -> auto& { return c.state.r.final_outputs.Ymax; }, nullptr));
    pc("Thmin", 3, &Pattern_Control::Thmin);
    pc("Step", 3, &Pattern_Control::Step);
    pc("Thmax", 3, &Pattern_Control::Thmax);
    pc("PSD", 3, &Pattern_Control::PSD);
    pc("Sent0", 3, &Pattern_Control::Sent0);
    pc("Bkpos", 3, &Pattern_Control::Bkpos);
    pc("Wdt", 3, &Pattern_Control::Wdt);
    pc("Cthm", 3, &Pattern_Control::Cthm);
    pc("AsyLim", 3, &Pattern_Control::AsyLim);
    pc("Rpolarz", 3, &Pattern_Control::Rpolarz);
    pc("muR", 3, &Pattern_Control::muR);
    pc("muR2", 3, &Pattern_Control::muR2);
    pc("Excl_Margin_Factor", 3, &Pattern_Control::Excl_Margin_Factor);
    pc("Revavuz_Window", 3, &Pattern_Control::Revavuz_Window);
    pc("Bank_2Theta", 3, &Pattern_Control::Bank_2Theta);
    pc("Dtt1_Total", 3, &Pattern_Control::Dtt1_Total);
    pc("Dtt2_Total", 3, &Pattern_Control::Dtt2_Total);
    pc("Dtt1t_Total", 3, &Pattern_Control::Dtt1t_Total);
    pc("Dtt2t_Total", 3, &Pattern_Control::Dtt2t_Total);
    pc("Pattern_Intensity_Factor", 3, &Pattern_Control::Pattern_Intensity_Factor);
    pc("Range_Min", 3, &Pattern_Control::Range_Min);
    pc("Range_Max", 3, &Pattern_Control::Range_Max);
    pc("Tsample", 3, &Pattern_Control::Tsample);
    pc("Cnorm", 3, &Pattern_Control::Cnorm);
    pc("Yobs_Max", 3, &Pattern_Control::Yobs_Max);
    // The pattern's resolution data, moved with its resolution-file name.
    s.push_back(slot_store("Irf_Data", 3, [](auto& c) -> auto& { return c.state.r.irf.pattern; }, nullptr));
    // 4: pairs.
    pc("Lambda_Weight", 4, &Pattern_Control::Lambda_Weight);
    pc("Lambda1", 4, &Pattern_Control::Lambda1);
    pc("Lambda2", 4, &Pattern_Control::Lambda2);
    // 5: excluded regions and background positions.
    pc("Excl_Low", 5, &Pattern_Control::Excl_Low);
    pc("Excl_High", 5, &Pattern_Control::Excl_High);
    pc("Bkg_Position", 5, &Pattern_Control::Bkg_Position);
    // 6: the intensity corrections.
    pc("Intensity_Correction", 6, &Pattern_Control::Correction);
    // 7 and 9: per phase in the pattern.
    auto pp = [&](const char* n, int order, auto field) {
        // Here true makes the pattern the slot, so one copy moves the field for all NPHT phases of
        // that pattern.
        s.push_back(phase_pattern_store(n, order, true, phase_pattern, field));
    };
    pp("Nsp_Ref", 7, &Phase_Pattern::Nsp_Ref);
    pp("Jtyp", 7, &Phase_Pattern::Jtyp);
    pp("Contribution", 7, &Phase_Pattern::Contribution);
    pp("Rmua", 7, &Phase_Pattern::Rmua);
    pp("Rmub", 7, &Phase_Pattern::Rmub);
    pp("Rmuc", 7, &Phase_Pattern::Rmuc);
    pp("Layer_Attenuation", 7, &Phase_Pattern::Layer_Attenuation);
    pp("Npr_Phase", 7, &Phase_Pattern::Npr);
    pp("Irf", 7, &Phase_Pattern::Irf);
    pp("Dlim", 7, &Phase_Pattern::Dlim);
    pp("Intensity_Data_Kind", 7, &Phase_Pattern::Intensity_Data_Kind);
    pp("Profile_Values", 7, &Phase_Pattern::Profile_Values);
    pp("Phase_Pattern_Table", 7, &Phase_Pattern::Phase_Pattern_Table);
    pp("R_Bragg", 9, &Phase_Pattern::R_Bragg);
    pp("Brind", 9, &Phase_Pattern::Brind);
    pp("Cell_Parameters", 9, &Phase_Pattern::Cell_Parameters);
    pp("Cell_Volume", 9, &Phase_Pattern::Cell_Volume);
    pp("Cell_Volume_Var", 9, &Phase_Pattern::Cell_Volume_Var);
    pp("Scale_Var", 9, &Phase_Pattern::Scale_Var);
    final_agreement_stores(s, true);
    profile_pattern_stores(s, true);
    reflection_tables(s, true);
    // 10: scattering factors.
    pc("Sfac_Type", 10, &Pattern_Control::Sfac_Type);
    pc("Sfac_Point_Count", 10, &Pattern_Control::Sfac_Point_Count);
    {
        // Built by hand because the pattern index lies inside each atom's lazy block, a layout the
        // builders above do not cover.
        Store_Entry e;
        e.name = "Atom_Pattern_Words";
        e.order = 10;
        e.copy = [](Store_Context& c, int dst, int src, int count) {
            // Goes over the whole atom table and not just the atoms in use, so no count of atoms
            // is needed and unused entries stay consistent.
            for (auto& a : c.state.r.atoms) {
                if (!a.Pattern_Words.materialised()) continue;  // all zero
                auto& w = a.Pattern_Words.ref();
                for_each_moved(dst, src, count, [&](int i) { w[dst + i] = w[src + i]; });
            }
        };
        // Reaches each atom's block through ref(), with the seed running on from atom to atom.
        // After marking, the skip in copy no longer applies to these blocks.
        e.mark = [](Store_Context& c, int slot, int seed) {
            for (auto& a : c.state.r.atoms) mark_value(a.Pattern_Words.ref()[slot], seed);
        };
        // Reads through get(), so an atom whose block was never made can be compared too. A single
        // differing atom is enough to make the slots unequal.
        e.same = [](const Store_View& a, int sa, const Store_View& b, int sb) {
            for (int i = 0; i < NATS; ++i)
                if (a.state.r.atoms[i].Pattern_Words.get()[sa] != b.state.r.atoms[i].Pattern_Words.get()[sb])
                    return false;
            return true;
        };
        s.push_back(std::move(e));
    }
    s.push_back(slot_store("Species_Table", 10, [](auto& c) -> auto& { return c.state.r.species; }, nullptr));
    pc("Sfac_Table_Y", 10, &Pattern_Control::Sfac_Table_Y);
    pc("Sfac_Table_X", 10, &Pattern_Control::Sfac_Table_X);
    pc("Sfac_Value1", 10, &Pattern_Control::Sfac_Value1);
    pc("Sfac_Value2", 10, &Pattern_Control::Sfac_Value2);
    pc("Sfac_Aux_X", 10, &Pattern_Control::Sfac_Aux_X);
    pc("Sfac_Aux_Y", 10, &Pattern_Control::Sfac_Aux_Y);
    // 11: the global parameters.
    s.push_back(slot_store("Glb_Value", 11, pattern_params, &Pattern_Params::Glb_Value));
    s.push_back(slot_store("Glb_Code", 11, pattern_params, &Pattern_Params::Glb_Code));
    s.push_back(slot_store("Glb_Number", 11, pattern_params, &Pattern_Params::Glb_Number));
    // 12: the phase parameters.
    s.push_back(phase_params_store("Par_Value", 12, true, &Phase_Params_Block::Par_Value));
    // With true the slot is a pattern, and the field's table for all its phases moves in one
    // assignment. The phase list has entries of the same name that move one phase across the
    // patterns instead.
    s.push_back(phase_params_store("Par_Code", 12, true, &Phase_Params_Block::Par_Code));
    s.push_back(phase_params_store("Par_Number", 12, true, &Phase_Params_Block::Par_Number));
    // 13.
    pc("Sfac_Name", 13, &Pattern_Control::Sfac_Name);
    s.push_back(slot_store("Pattern_Flag", 13, [](auto& c) -> auto& { return c.state.kept.header.Pattern_Flag; }, nullptr));
    pc("NPTS", 13, &Pattern_Control::NPTS);
    // The set-up's per-pattern decisions.
    auto setup = [](auto& c) -> auto& { return c.state.r.setup.pattern; };
    // The set-up's results travel with the pattern they were worked out for; left behind, they
    // would be applied to the pattern that takes over the slot.
    s.push_back(slot_store("Calculation_Mode", 13, setup, &Setup_Pattern::Calculation_Mode));
    s.push_back(slot_store("Anomalous_Column", 13, setup, &Setup_Pattern::Anomalous_Column));
    s.push_back(slot_store("Pattern_Agreement", 13, setup, &Setup_Pattern::Agreement));
    s.push_back(slot_store("Laue_Histogram", 13, [](auto& c) -> auto& { return c.state.r.setup.laue_histogram; },
                           nullptr));
    return s;
}

// The counterpart for phases, used by Delete_Phase and Copy_Phase. It includes Nat, the atom count
// of a phase, so both functions have to take their atom sums before these entries are copied.
// Atoms themselves are not listed, as they live in a common table with slots of their own.
std::vector<Store_Entry> build_phase_stores() {
    std::vector<Store_Entry> s;
    auto ph = [&](const char* n, int order, auto field) { s.push_back(slot_store(n, order, phase_table, field)); };
    // Two helpers because a phase's fields are split between state.r and state.kept; an entry must
    // use the one that holds its field.
    auto pk = [&](const char* n, int order, auto field) { s.push_back(slot_store(n, order, phase_kept, field)); };
    // 1: one-word settings.
    ph("Nat", 1, &Phase_Control::Nat);
    ph("Dis", 1, &Phase_Control::Dis);
    pk("Ang", 1, &Phase_Kept::Ang);
    ph("Mom_Restraints", 1, &Phase_Control::Mom_Restraints);
    ph("Jbt", 1, &Phase_Control::Jbt);
    ph("Nsym", 1, &Phase_Control::Nsym);
    ph("Cen", 1, &Phase_Control::Cen);
    ph("Laue", 1, &Phase_Control::Laue);
    ph("MagMat", 1, &Phase_Control::MagMat);
    ph("N_Bas", 1, &Phase_Control::N_Bas);
    ph("DepMat", 1, &Phase_Control::DepMat);
    ph("Isy", 1, &Phase_Control::Isy);
    ph("Str", 1, &Phase_Control::Str);
    ph("Furth", 1, &Phase_Control::Furth);
    ph("Strain-Model", 1, &Phase_Control::Strain_Model);
    ph("Size-Model", 1, &Phase_Control::Size_Model);
    ph("ModS", 1, &Phase_Control::ModS);
    ph("More", 1, &Phase_Control::More);
    ph("Jvi", 1, &Phase_Control::Jvi);
    ph("Jdi", 1, &Phase_Control::Jdi);
    ph("Hel", 1, &Phase_Control::Hel);
    ph("Sol", 1, &Phase_Control::Sol);
    ph("Mom", 1, &Phase_Control::Mom);
    ph("Ter", 1, &Phase_Control::Ter);
    ph("Time_Reversal_Given", 1, &Phase_Control::Time_Reversal_Given);
    ph("Sym_Line_Count", 1, &Phase_Control::Sym_Line_Count);
    ph("Nvk", 1, &Phase_Control::Nvk);
    ph("Command_Count", 1, &Phase_Control::Command_Count);
    ph("Layer_Axis", 1, &Phase_Control::Layer_Axis);
    ph("Layer_Order", 1, &Phase_Control::Layer_Order);
    ph("Layer_Fractions", 1, &Phase_Control::Layer_Fractions);
    pk("Centring_Multiplier", 1, &Phase_Kept::Centring_Multiplier);
    ph("Centring_Multiplier_Sq", 1, &Phase_Control::Centring_Multiplier_Sq);
    // Moved by Delete_Phase like the rest, but left out by Copy_Phase through
    // copied_by_copy_phase, which looks for this name.
    ph("Last_Further_Slot", 1, &Phase_Control::Last_Further_Slot);
    ph("Max_Amplitude", 1, &Phase_Control::Max_Amplitude);
    // 2, 3.
    pk("Cell_Transform_Matrix", 2, &Phase_Kept::Cell_Transform_Matrix);
    pk("Cell_Transform_Origin", 2, &Phase_Kept::Cell_Transform_Origin);
    ph("Eff_Moment", 3, &Phase_Control::Eff_Moment);
    ph("N_Domains", 3, &Phase_Control::N_Domains);
    // The words, directions and condition tables of the profile block.
    auto pf = [&](const char* n, auto field) {
        s.push_back(slot_store(n, 3, [](auto& c) -> auto& { return c.state.r.profile; }, field));
    };
    pf("Ext-Model", &Phase_Profile::Ext_Model);
    pf("Platelet_Vector", &Phase_Profile::Platelet_Vector);
    pf("Axial_Strain_Vector", &Phase_Profile::Axial_Strain_Vector);
    pf("Shift_Axis_Vector", &Phase_Profile::Shift_Axis_Vector);
    pf("Shift_Conditions", &Phase_Profile::Shift_Conditions);
    pf("Selective_Size_Hkl", &Phase_Profile::Selective_Size_Hkl);
    pf("Selective_Size_Terms", &Phase_Profile::Selective_Size_Terms);
    pf("Zero_Condition_Count", &Phase_Profile::Zero_Condition_Count);
    pf("Chirality_Flag", &Phase_Profile::Chirality_Flag);
    // 4, 5: the space group and the cell, as whole records.
    s.push_back(slot_store("Space_Group", 4, structures, &Phase_Structure::Group));
    // Copying assigns the full record, while comparing goes through Same_Cell and sees only the
    // cell's lengths, angles and volume.
    s.push_back(slot_store("Unit_Cell", 5, structures, &Phase_Structure::Cell));
    s.push_back(slot_store("Propagation_Vectors", 7, [](auto& c) -> auto& { return c.state.r.vectors; }, nullptr));
    s.push_back(slot_store("Displacive_Vector_Flags", 7,
                           [](auto& c) -> auto& { return c.state.r.atom_tables.Displacive_Vector_Flags; }, nullptr));
    // The symmetry-mode block of the phase, moved with the phase's other tables.
    auto modes = [](auto& c) -> auto& { return c.state.r.atom_tables.Modes; };
    // The counts and the tables they belong to are separate entries, so they must all stay in the
    // list: a count moved without its table would describe the modes of another phase.
    s.push_back(slot_store("Vector_Mode_Count", 12, modes, &Phase_Modes::Vector_Mode_Count));
    s.push_back(slot_store("Amplitude_Count", 12, modes, &Phase_Modes::Amplitude_Count));
    s.push_back(slot_store("Max_Amplitude_Given", 12, modes, &Phase_Modes::Max_Amplitude_Given));
    s.push_back(slot_store("Amplitude_Selection", 12, modes, &Phase_Modes::Amplitude_Selection));
    s.push_back(slot_store("Vector_Modes", 12, modes, &Phase_Modes::Vector_Modes));
    auto soft = [](auto& c) -> auto& { return c.state.r.atom_tables.Soft; };
    s.push_back(slot_store("Soft_Distances", 12, soft, &Soft_Constraints::Distances));
    s.push_back(slot_store("Soft_Angles", 12, soft, &Soft_Constraints::Angles));
    s.push_back(slot_store("Soft_Moments", 12, soft, &Soft_Constraints::Moments));
    // What the soft constraints of the phase left in the last cycle.
    auto restraint_values = [](auto& c) -> auto& { return c.state.r.cycle.Restraints.Phase; };
    // Results of the last cycle move too, so that they remain beside the constraints of the same
    // phase.
    s.push_back(slot_store("Restraint_Dcalc", 12, restraint_values, &Phase_Restraint_Values::Dcalc));
    s.push_back(slot_store("Restraint_Ang_calc", 12, restraint_values, &Phase_Restraint_Values::Ang_calc));
    s.push_back(slot_store("Restraint_N", 12, restraint_values, &Phase_Restraint_Values::N));
    s.push_back(slot_store("Restraint_Q", 12, restraint_values, &Phase_Restraint_Values::Q));
    s.push_back(slot_store("Restraint_RMS", 12, restraint_values, &Phase_Restraint_Values::RMS));
    s.push_back(slot_store("Magnetic_Vector_Flags", 7,
                           [](auto& c) -> auto& { return c.state.r.atom_tables.Magnetic_Vector_Flags; }, nullptr));
    pk("Group_Symbol_Kind", 6, &Phase_Kept::Group_Symbol_Kind);
    // The flags the conversion of codes derives per phase.
    auto cf = [&](const char* n, auto field) {
        // One table element per phase, with the flag chosen by field, as in the other small
        // helpers of this function.
        s.push_back(slot_store(n, 12, [](auto& c) -> auto& { return c.state.r.codes.phase; }, field));
    };
    cf("Phase_Without_Pattern", &Phase_Code_Flags::Phase_Without_Pattern);
    cf("Phase_Atom_Level", &Phase_Code_Flags::Phase_Atom_Level);
    cf("Structure_Fixed", &Phase_Code_Flags::Structure_Fixed);
    // 6: the tables of the phase's symmetry.
    auto sy = [&](const char* n, auto field) {
        s.push_back(slot_store(n, 6, [](auto& c) -> auto& { return c.state.r.symmetry; }, field));
    };
    sy("Operator_Code", &Phase_Symmetry::Operator_Code);
    sy("Time_Reversal", &Phase_Symmetry::Time_Reversal);
    sy("Mag_Matrix_Code", &Phase_Symmetry::Mag_Matrix_Code);
    sy("Dep_Matrix_Code", &Phase_Symmetry::Dep_Matrix_Code);
    sy("Mag_Matrix_Phase", &Phase_Symmetry::Mag_Matrix_Phase);
    sy("Dep_Matrix_Phase", &Phase_Symmetry::Dep_Matrix_Phase);
    sy("Operator_Translation", &Phase_Symmetry::Operator_Translation);
    sy("Basis_Imag_Flags", &Phase_Symmetry::Basis_Imag_Flags);
    // The magnetic kernels' preparation, moved with the phase's atoms.
    auto mp = [&](const char* n, auto field) {
        s.push_back(slot_store(n, 12, [](auto& c) -> auto& { return c.state.r.magnetic_prep; }, field));
    };
    // The flag has to move together with the prepared tables below. Moved alone, it would vouch
    // for values that belong to the phase formerly in the slot.
    mp("Mag_Prep_Done", &Magnetic_Phase_Prep::Mag_Prep_Done);
    mp("Mag_Prep_Derivatives", &Magnetic_Phase_Prep::With_Derivatives);
    mp("Mag_Prep_Kind", &Magnetic_Phase_Prep::Kind);
    mp("Moment_Re", &Magnetic_Phase_Prep::Moment_Re);
    mp("Moment_Im", &Magnetic_Phase_Prep::Moment_Im);
    mp("Moment_Directions", &Magnetic_Phase_Prep::Moment_Directions);
    mp("Cone_Axis", &Magnetic_Phase_Prep::Cone_Axis);
    mp("Cone_Axis_dPhi", &Magnetic_Phase_Prep::Cone_Axis_dPhi);
    mp("Cone_Axis_dTheta", &Magnetic_Phase_Prep::Cone_Axis_dTheta);
    mp("Minus_K_Equivalent", &Magnetic_Phase_Prep::Minus_K_Equivalent);
    // 9: per phase and pattern.
    auto pp = [&](const char* n, int order, auto field) {
        // Here false makes the phase the slot, so one copy moves the field of that phase in all
        // NPATT patterns.
        s.push_back(phase_pattern_store(n, order, false, phase_pattern, field));
    };
    pp("Ph_Shift", 9, &Phase_Pattern::Ph_Shift);
    pp("Dlim", 9, &Phase_Pattern::Dlim);
    pp("Intensity_Data_Kind", 9, &Phase_Pattern::Intensity_Data_Kind);
    pp("Nsp_Ref", 9, &Phase_Pattern::Nsp_Ref);
    pp("Jtyp", 9, &Phase_Pattern::Jtyp);
    pp("Contribution", 9, &Phase_Pattern::Contribution);
    pp("Rmua", 9, &Phase_Pattern::Rmua);
    pp("Rmub", 9, &Phase_Pattern::Rmub);
    pp("Rmuc", 9, &Phase_Pattern::Rmuc);
    pp("Layer_Attenuation", 9, &Phase_Pattern::Layer_Attenuation);
    pp("Npr_Phase", 9, &Phase_Pattern::Npr);
    pp("Irf", 9, &Phase_Pattern::Irf);
    pp("Brind", 9, &Phase_Pattern::Brind);
    pp("R_Bragg", 9, &Phase_Pattern::R_Bragg);
    pp("Profile_Values", 9, &Phase_Pattern::Profile_Values);
    pp("Cell_Parameters", 9, &Phase_Pattern::Cell_Parameters);
    profile_pattern_stores(s, false);
    reflection_tables(s, false);
    ph("ATZ", 9, &Phase_Control::ATZ);
    ph("Occupancy_Normaliser", 9, &Phase_Control::Occupancy_Normaliser);
    {
        auto cm = [](auto& c) -> auto& { return c.state.r.cell_matrices; };
        s.push_back(slot_store("Cr_Orth", 9, cm, &Phase_Cell_Matrices::Cr_Orth));
        s.push_back(slot_store("Orth_Cr", 9, cm, &Phase_Cell_Matrices::Orth_Cr));
        s.push_back(slot_store("Orth_Cr_T", 9, cm, &Phase_Cell_Matrices::Orth_Cr_T));
        auto cl = [](auto& c) -> auto& { return c.state.r.setup.cell_limits; };
        // The flag and the bounds are two entries of one record and have to stay paired, since
        // either alone would pass a limit on to the wrong phase.
        s.push_back(slot_store("Cell_Limit_Set", 9, cl, &Cell_Limit_Range::Set));
        s.push_back(slot_store("Cell_Limit_Bounds", 9, cl, &Cell_Limit_Range::Bounds));
        s.push_back(slot_store("Rigid_Angles_In_Radians", 9,
                               [](auto& c) -> auto& { return c.state.r.setup.rigid_angles_in_radians; }, nullptr));
    }
    pp("Cell_Volume", 9, &Phase_Pattern::Cell_Volume);
    pp("Cell_Volume_Var", 9, &Phase_Pattern::Cell_Volume_Var);
    pp("Scale_Var", 9, &Phase_Pattern::Scale_Var);
    final_agreement_stores(s, false);
    s.push_back(slot_store("Weight_Fraction", 9,
                           [](auto& c) -> auto& { return c.state.r.final_records.Weight_Fraction; }, nullptr));
    s.push_back(slot_store("Weight_Fraction_Sigma", 9,
                           [](auto& c) -> auto& { return c.state.r.final_records.Weight_Fraction_Sigma; }, nullptr));
    s.push_back(slot_store("Phase_UB", 9, [](auto& c) -> auto& { return c.state.r.intensity.Phase_UB; }, nullptr));
    // 11: distances and bond valences.
    ph("N_cations", 11, &Phase_Control::N_cations);
    ph("N_anions", 11, &Phase_Control::N_anions);
    ph("Max_dst", 11, &Phase_Control::Max_dst);
    ph("Max_Dst_Angles", 11, &Phase_Control::Max_Dst_Angles);
    ph("Tolerance", 11, &Phase_Control::Tolerance);
    ph("BVS_Keyword", 11, &Phase_Control::BVS_Keyword);
    ph("Cation_Names", 11, &Phase_Control::Cation_Names);
    ph("Anion_Names", 11, &Phase_Control::Anion_Names);
    // 14: the phase parameters of every pattern.
    s.push_back(phase_params_store("Par_Value", 14, false, &Phase_Params_Block::Par_Value));
    // With false, patterns whose block was never made are skipped by the copy, and the phase's row
    // moves within each of the others.
    s.push_back(phase_params_store("Par_Code", 14, false, &Phase_Params_Block::Par_Code));
    s.push_back(phase_params_store("Par_Number", 14, false, &Phase_Params_Block::Par_Number));
    // 15-17, 19: texts.
    ph("Command_Lines", 15, &Phase_Control::Command_Lines);
    ph("Sym_Lines", 16, &Phase_Control::Sym_Lines);
    ph("Phase_Name", 17, &Phase_Control::Phase_Name);
    ph("Space_Group_Symbol", 17, &Phase_Control::Space_Group_Symbol);
    ph("Nvk_Sign_Marker", 17, &Phase_Control::Nvk_Sign_Marker);
    s.push_back(slot_store("Further_Label", 17, [](auto& c) -> auto& { return c.state.r.Further_Label; }, nullptr));
    ph("Cell_Comment", 19, &Phase_Control::Cell_Comment);
    return s;
}

// Here a slot is one atom. All phases share one table, with their atoms stored one phase after
// another, so a phase owns a run of Nat slots starting after the atoms of the phases before it.
// Delete_Phase and Copy_Phase move such runs in a single call.
std::vector<Store_Entry> build_atom_stores() {
    std::vector<Store_Entry> s;
    auto at = [&](const char* n, int order, auto field) { s.push_back(slot_store(n, order, atoms, field)); };
    at("N_t", 8, &Atom_Entry::N_t);
    at("In", 8, &Atom_Entry::In);
    at("Fin", 8, &Atom_Entry::Fin);
    at("Mag", 8, &Atom_Entry::Mag);
    at("Vek", 8, &Atom_Entry::Vek);
    at("Nki", 8, &Atom_Entry::Nki);
    at("Dep", 8, &Atom_Entry::Dep);
    at("Dvek", 8, &Atom_Entry::Dvek);
    at("Spc", 11, &Atom_Entry::Spc);
    at("Mult", 11, &Atom_Entry::Mult);
    at("Covalent_Radius", 11, &Atom_Entry::Covalent_Radius);
    // Moves the whole lazy block of an atom, all patterns included. The pattern list has an entry
    // of the same name that moves one pattern's words within each atom's block.
    at("Atom_Pattern_Words", 13, &Atom_Entry::Pattern_Words);
    at("Atom_Value", 13, &Atom_Entry::Atom_Value);
    at("Atom_Number", 13, &Atom_Entry::Atom_Number);
    at("Atom_Code", 13, &Atom_Entry::Atom_Code);
    at("Atom", 18, &Atom_Entry::Atom);
    at("Typ", 18, &Atom_Entry::Typ);
    at("Atom_Comment", 18, &Atom_Entry::Atom_Comment);
    // The rigid-body groups' per-atom values.
    auto rg = [&](const char* n, auto get) { s.push_back(slot_store(n, 18, get, nullptr)); };
    rg("Rigid_Label_Prefix", [](auto& c) -> auto& { return c.state.r.rigid.Label_Prefix; });
    rg("Rigid_Label_Number", [](auto& c) -> auto& { return c.state.r.rigid.Label_Number; });
    rg("Rigid_Atom_Spherical", [](auto& c) -> auto& { return c.state.r.rigid.Atom_Spherical; });
    rg("Rigid_Atom_Cartesian", [](auto& c) -> auto& { return c.state.r.rigid.Atom_Cartesian; });
    return s;
}

// Copy_Phase leaves these with the new slot: the slot of further
// parameters, and the limit of the mode amplitudes together with the flag
// that it was given (a copied flag beside a value left behind would make the
// copy write and apply a limit its source never had).
bool copied_by_copy_phase(const Store_Entry& e) {
    // The match is by name, so changing one of these names in build_phase_stores alone would make
    // Copy_Phase start copying that store. Delete_Phase does not use this filter.
    return e.name != "Last_Further_Slot" && e.name != "Max_Amplitude" && e.name != "Max_Amplitude_Given";
}

}  // namespace

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The entries hold accessors and no job data, which is why one list serves every job.
const std::vector<Store_Entry>& Pattern_Stores() {
    static const std::vector<Store_Entry> s = build_pattern_stores();
    return s;
}
const std::vector<Store_Entry>& Phase_Stores() {
    static const std::vector<Store_Entry> s = build_phase_stores();
    return s;
}
const std::vector<Store_Entry>& Atom_Stores() {
    static const std::vector<Store_Entry> s = build_atom_stores();
    return s;
}

// Takes n counted from 1, while store slots count from 0. Patterns after n move down one slot and
// then the dynamic arrays lose their column n. The last slot formerly in use keeps its old
// contents.
void Delete_Pattern(Engine_Job& job, int n) {
    Store_Context c{job.state, engine_session().files};
    // Limits the moves to the fixed tables, which have NPATT pattern slots.
    const int N = std::min(job.Pattern_Count(), NPATT);
    // With 4 patterns and n = 2, k runs over 2 and 3: slot 2 goes to 1, then slot 3 to 2. Starting
    // at 1 or above keeps the target k - 1 from becoming -1.
    for (const Store_Entry& e : Pattern_Stores())
        for (int k = std::max(n, 1); k < N; ++k) e.copy(c, k - 1, k, 1);
    // Reads the pattern count again and takes it as the count before the deletion, so the count
    // must not be lowered until this has run.
    Decrease_Pattern_Count(job, n);
}

// Takes k counted from 1 and puts the copy after the last pattern, in slot and column N counted
// from 0. With 2 patterns and k = 1, slot 0 is copied to slot 2 and column 0 to column 2.
bool Append_Pattern_Copy(Engine_Job& job, int k) {
    const int N = job.Pattern_Count();
    // Checked before anything is written, because slot N would lie outside the tables when all
    // NPATT are taken. Increase_Pattern_Count has the same test, but runs only after the stores
    // were copied.
    if (N >= NPATT) {
        Write_Message(
            " => Error copying the Pattern. You already have the maximum number of patterns allowed!");
        return false;
    }
    if (k < 1 || k > N) return false;
    Store_Context c{job.state, engine_session().files};
    // Writes to a slot beyond the patterns in use. If the arrays cannot grow afterwards, the
    // existing patterns still have their own values.
    for (const Store_Entry& e : Pattern_Stores()) e.copy(c, N, k - 1, 1);
    // On failure the dynamic arrays keep their old size and contents, so returning here leaves
    // them matching the old count. On success each has a new column that holds no data of pattern
    // k yet.
    if (!Increase_Pattern_Count(job)) return false;
    // Column k of every per-pattern dynamic array into the new column.
    detail::for_each_array(job.arrays, [&](const detail::Array_Info& info, auto& arr) {
        // The test on columns() makes sure that column N exists before it is written; arrays not
        // kept per pattern have no such column.
        if (!info.per_pattern || !arr.allocated || arr.columns() <= N) return;
        // Source and target are different columns because k - 1 is less than N, so the ranges do
        // not overlap.
        std::copy_n(arr.column(k - 1), arr.column_size(), arr.column(N));
    });
    return true;
}

// Takes n counted from 1. It closes the gap in the phase tables and then in the common atom table.
// Nph is not changed here, and the slots freed at the end keep their old contents.
void Delete_Phase(Engine_Job& job, int n) {
    const int Nph = job.state.r.run.Nph;
    if (Nph == 0) {
        Write_Message(" => Error deleting Phase. None phase is defined at the moment!");
        return;
    }
    // Bounded by the size of the table, so phases[n - 1] and the sum before it stay inside it.
    if (n < 1 || n > NPHT) return;
    // Refers to the live table, whose Nat values the phase stores move. Both sums are therefore
    // taken before the moves; afterwards phases[n - 1].Nat would belong to the following phase.
    const auto& phases = job.state.r.phase;
    int atoms_before = 0;
    for (int p = 0; p < n - 1; ++p) atoms_before += phases[p].Nat;
    // With atom counts 4, 6, 5 and n = 2, atoms_before is 4 and atoms_through is 10, so the phase
    // owns slots 4 to 9.
    const int atoms_through = atoms_before + phases[n - 1].Nat;
    Store_Context c{job.state, engine_session().files};
    // With 3 phases and n = 1, slot 1 moves to 0 and then slot 2 to 1. Deleting the last phase
    // moves nothing, since the loop starts at the end.
    for (const Store_Entry& e : Phase_Stores())
        for (int k = n; k < std::min(Nph, NPHT); ++k) e.copy(c, k - 1, k, 1);
    // Moves the whole tail of the table, used or not: in the example above, slots from 10 on go to
    // 4 onwards. The count NATS - atoms_through ends the source exactly at the table's end. A
    // phase without atoms leaves no gap, and the bounds keep both ends inside the table.
    if (atoms_through > atoms_before && atoms_through <= NATS && atoms_before >= 0)
        for (const Store_Entry& e : Atom_Stores())
            e.copy(c, atoms_before, atoms_through, NATS - atoms_through);
}

// Takes n counted from 1 and copies that phase to slot Nph, just after the last one, with its
// atoms after those of all phases. Nph is not raised here, so the copy does not count as a phase
// until that is done.
bool Copy_Phase(Engine_Job& job, int n) {
    const int Nph = job.state.r.run.Nph;
    if (Nph >= NPHT) {
        Write_Message(" => Error copying the Phase. You already have the maximum number of phases allowed!");
        return false;
    }
    // Only an existing phase can be copied; another number is refused without a message.
    if (n < 1 || n > Nph) return false;
    const auto& phases = job.state.r.phase;
    int atoms_total = 0, atoms_before = 0;
    // The sum over all phases is also the first free slot of the atom table, where the copied
    // atoms will start.
    for (int p = 0; p < Nph; ++p) atoms_total += phases[p].Nat;
    for (int p = 0; p < n - 1; ++p) atoms_before += phases[p].Nat;
    const int nat = phases[n - 1].Nat;
    // Tested before the first copy, so a refused request leaves both the phase tables and the
    // atoms as they were.
    if (atoms_total + nat > NATS) {
        Write_Message(" => Error copying the Phase. The maximum number of atoms allowed was superada!");
        return false;
    }
    Store_Context c{job.state, engine_session().files};
    // The stores left out keep whatever slot Nph already held; they are not reset here.
    for (const Store_Entry& e : Phase_Stores())
        if (copied_by_copy_phase(e)) e.copy(c, Nph, n - 1, 1);
    // With atom counts 4 and 6 and n = 1, slots 0 to 3 are copied to 10 to 13. The source run ends
    // at or before atoms_total, so the two runs do not overlap.
    if (nat > 0)
        for (const Store_Entry& e : Atom_Stores()) e.copy(c, atoms_total, atoms_before, nat);
    return true;
}

}  // namespace kestrel::engine
