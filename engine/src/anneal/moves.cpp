// SPDX-License-Identifier: GPL-3.0-or-later
// The moves of the search: the places that carry each selected parameter,
// tabulated once per phase; one parameter moved with all its constrained
// partners, the domain populations keeping their sum; the current values of
// the phase's parameters and the setting of one of them.
#include <cmath>
#include <vector>

#include "anneal_common.hpp"
#include "kestrel/engine/anneal/anneal.hpp"

namespace kestrel::engine {

using namespace anneal_detail;

namespace {

// Position p (1-based) of a list, grown as needed.
void put(std::vector<int>& list, int p, int v) {
    // The list grows with zeros, and get reads a zero as no entry, so positions skipped on the way
    // count as empty.
    if (static_cast<int>(list.size()) < p) list.resize(ix(p), 0);
    list[ix(p - 1)] = v;
}
// A position outside the list reads as 0, the same as an empty entry, so callers test for 0 only.
int get(const std::vector<int>& list, int p) {
    return p >= 1 && p <= static_cast<int>(list.size()) ? list[ix(p - 1)] : 0;
}

// The address and the value before the change are saved first, so a value shifted twice is saved
// twice, the second time as the first shift left it.
void shift(float* v, float by, Anneal_Move_Undo* undo) {
    if (undo) undo->saved.emplace_back(v, *v);
    *v += by;
}

// A code is 65 * n + p for place p of atom n: 202 gives n = 3 and p = 7. This works only while p
// stays below 65. The 0 that get returns for an empty entry gives n = 0 and moves nothing.
void move_atom(Engine_Job& job, int code, float step, Anneal_Move_Undo* undo) {
    const int n = code / 65, p = code % 65;
    if (n < 1 || n > NATS || p < 1 || p > NAT_P) return;
    Place pl = atom_place(job, n, p);
    shift(pl.value, pl.multiplier * step, undo);
}

}  // namespace

// A parameter is looked for among the atoms, then the phase slots, then the domain populations,
// and the first kind with a match takes it. Counts is positive for atoms and negative for the
// other two kinds; its size is the number of places.
void Build_Anneal_Move_Tables(Engine_Job& job, int pattern, int phase, int nat, int atom_offset, int n_selected,
                              Anneal_Move_Tables& t) {
    n_selected = std::clamp(n_selected, 0, static_cast<int>(job.arrays.ILI.size()));
    t.Atom_List.assign(ix(n_selected), 0);
    t.Slot_List.assign(ix(n_selected), 0);
    t.Population_List.assign(ix(n_selected), 0);
    t.Counts.assign(ix(n_selected), 0);
    // Partners start behind the first n_selected positions. With 5 selected and parameter 2 found
    // at three atom places, the places go to positions 2, 6 and 7 and its count is 3.
    int r = n_selected;
    const int na = atoms_in_table(atom_offset, nat);
    Magnetic_Domain_Record* dom = domain_set(job, phase);
    // Each match: the first at position i, the others at r + 1 (the three
    // lists share the running position; the other two hold 0 there).
    for (int i = 1; i <= n_selected; ++i) {
        const int v = job.arrays.ILI.data[ix(i - 1)];
        int matches = 0;
        auto add = [&](std::vector<int>& list, int value) {
            if (matches == 0) {
                put(list, i, value);
            } else {
                ++r;
                for (std::vector<int>* l : {&t.Atom_List, &t.Slot_List, &t.Population_List}) put(*l, r, 0);
                put(list, r, value);
            }
            ++matches;
        };
        for (int n = atom_offset + 1; n <= atom_offset + na; ++n)
            for (int p = 1; p <= NAT_P; ++p)
                if (atom_place(job, n, p).number == v) add(t.Atom_List, 65 * n + p);
        if (matches > 0) {
            t.Counts[ix(i - 1)] = matches;
            continue;
        }
        for (int j = 1; j <= MPAR; ++j)
            if (phase_place(job, pattern, phase, j).number == v) add(t.Slot_List, j);
        if (matches > 0) {
            t.Counts[ix(i - 1)] = -matches;
            continue;
        }
        if (dom != nullptr) {
            const int nd = domain_count(*dom);
            // Populations are numbered through the first column and then the second: with nd = 3,
            // domain 2 is number 2 in the first and 5 in the second.
            for (int d = 1; d <= nd; ++d)
                for (int k = 0; k < 2; ++k)
                    if (static_cast<int>(dom->Domain[ix(d - 1)][ix(k)].Number) == v) add(t.Population_List, d + k * nd);
        }
        // A parameter found nowhere gets 0 here; Anneal_Move_Parameter then changes nothing and
        // leaves the position where it was.
        t.Counts[ix(i - 1)] = -matches;
    }
}

// position must be the last partner position used by the parameters before i. A pass therefore
// starts it at n_selected and takes i in ascending order, since each call reads its partners from
// position + 1 on and steps over them. The step is returned as it was applied, which can be
// smaller than the one given.
Move_Outcome Anneal_Move_Parameter(Engine_Job& job, int pattern, int phase, int i, int& position,
                                   const Anneal_Move_Tables& t, float& step, Anneal_Move_Undo* undo) {
    const int count = i >= 1 && i <= static_cast<int>(t.Counts.size()) ? t.Counts[ix(i - 1)] : 0;
    const int extra = std::max(std::abs(count) - 1, 0);
    if (const int code = get(t.Atom_List, i); code != 0) {
        move_atom(job, code, step, undo);
        for (int k = 1; k <= extra; ++k) move_atom(job, get(t.Atom_List, position + k), step, undo);
        position += extra;
        return Move_Outcome::Moved;
    }
    if (const int slot = get(t.Slot_List, i); slot != 0) {
        auto move = [&](int j) {
            if (j < 1 || j > MPAR) return;
            Place pl = phase_place(job, pattern, phase, j);
            shift(pl.value, pl.multiplier * step, undo);
        };
        move(slot);
        for (int k = 1; k <= extra; ++k) move(get(t.Slot_List, position + k));
        position += extra;
        return Move_Outcome::Moved;
    }
    const int q0 = get(t.Population_List, i);
    Magnetic_Domain_Record* dom = domain_set(job, phase);
    if (q0 == 0 || dom == nullptr || domain_count(*dom) < 1) return Move_Outcome::Moved;
    // The populations of the parameter (the first and its partners) move
    // together; the dependent population absorbs the sum of their changes.
    const int nd = domain_count(*dom);
    std::vector<Domain_Population*> moved;
    auto take = [&](int q) {
        if (q >= 1 && q <= 2 * nd) moved.push_back(&population(*dom, q));
    };
    take(q0);
    for (int k = 1; k <= extra; ++k) take(get(t.Population_List, position + k));
    // The position moves on before the step is tested, so a refused move still leaves it right for
    // the next parameter.
    position += extra;
    // The dependent population changes by -m * step, which keeps the sum. With two codes of 1,
    // step 0.2 and a dependent value of 0.3, the result would be -0.1; one halving to 0.1 gives
    // 0.1 and the outcome is Reduced.
    float m = 0.0f;
    for (const Domain_Population* p : moved) m += p->Code;
    // The dependent population is that of the last domain, in the second column when there are
    // chirality domains.
    Domain_Population& L = dom->Domain[ix(nd - 1)][dom->Chirality_Domains ? 1 : 0];
    Move_Outcome outcome = Move_Outcome::Moved;
    int halvings = 0;
    while (L.Value - m * step < 0.0f || L.Value - m * step > 1.0f) {
        // A dependent population already outside 0..1 has no step that
        // fits: the halving stops and the move is refused.
        if (halvings == Max_Population_Halvings) {
            step = 0.0f;
            return Move_Outcome::Refused;
        }
        step *= 0.5f;
        ++halvings;
        outcome = Move_Outcome::Reduced;
    }
    shift(&L.Value, -m * step, undo);
    for (Domain_Population* p : moved) shift(&p->Value, p->Code * step, undo);
    return outcome;
}

// The result is indexed by parameter number less one, not by position in ILI. The marks in IANA
// let only the first place of each number give its value, so constrained partners do not overwrite
// it; numbers met at no place stay 0.
std::vector<float> Collect_Parameter_Values(Engine_Job& job, int pattern, int phase, int atom_offset, int nat) {
    std::vector<float> values(ix(static_cast<int>(job.arrays.IANA.size())), 0.0f);
    clear_marks(job);
    for_each_place(job, pattern, phase, atom_offset, nat, true, [&](Place& pl) {
        int* mark = param_at(job.arrays.IANA, pl.number);
        if (mark == nullptr || *mark != 0) return;
        *mark = 1;
        values[ix(pl.number - 1)] = *pl.value;
    });
    return values;
}

// The first place met takes the value itself, and the change it made is applied to the later
// places through their multipliers. Going from 0.25 to 0.30 moves a partner at 0.75 with
// multiplier -1 to 0.70. The entries of this number in SHF and DERIV are overwritten with the
// change and the old value.
void Set_Parameter_Value(Engine_Job& job, int pattern, int phase, int atom_offset, int nat, int number,
                         float value) {
    clear_marks(job);
    int* mark = param_at(job.arrays.IANA, number);
    float* shf = param_at(job.arrays.SHF, number);
    float* old = param_at(job.arrays.DERIV, number);
    if (mark == nullptr || shf == nullptr || old == nullptr) return;
    for_each_place(job, pattern, phase, atom_offset, nat, true, [&](Place& pl) {
        if (pl.number != number) return;
        if (*mark == 0) {
            *old = *pl.value;
            *shf = value - *pl.value;
            *pl.value = value;
            *mark = 1;
        } else {
            *pl.value += pl.multiplier * *shf;
        }
    });
}

}  // namespace kestrel::engine
