// SPDX-License-Identifier: GPL-3.0-or-later
// Deletion and copy of patterns and phases over every registered store:
// values moved or copied slot by slot, the tail kept, counts left alone, and
// what is not registered staying with its slot.
#include <gtest/gtest.h>

#include <set>

#include "engine_fixture.hpp"
#include "kestrel/engine/job/stores.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

// Marks slots 0..count-1 of every store of a registry with seeds that differ
// by store and slot.
void mark_all(const std::vector<Store_Entry>& reg, Store_Context& c, int count) {
    // Within one store the seeds of neighbouring slots lie 1000 apart, so a slot moved to the
    // wrong place shows up when that store is compared with its earlier self. The first store gets
    // 100000, 101000, 102000 and so on, the second starts at 200000.
    for (std::size_t i = 0; i < reg.size(); ++i)
        for (int slot = 0; slot < count; ++slot)
            reg[i].mark(c, slot, static_cast<int>(100000 * (i + 1) + 1000 * slot));
}

// The registered stores live in two places, the job's state and the session's file names, so an
// image from before an operation needs a copy of both. The dynamic arrays are not in it; the tests
// check those against numbers of their own.
struct Snapshot {
    std::unique_ptr<Engine_State> state;
    Job_Files files;
};

Snapshot snapshot(const Engine_Job& job) {
    return {std::make_unique<Engine_State>(job.state), engine_session().files};
}

}  // namespace

// The set starts empty for each registry, so a name may recur in another registry but not within
// one. The Copy_Phase test picks out its exceptions by name and relies on this.
TEST(Store_Registry, NamesAreUniquePerRegistry) {
    for (const auto* reg : {&Pattern_Stores(), &Phase_Stores(), &Atom_Stores()}) {
        std::set<std::string> names;
        for (const Store_Entry& e : *reg) EXPECT_TRUE(names.insert(e.name).second) << e.name;
    }
}

// Delete_Pattern takes a pattern number from 1 while slots count from 0. With n = 2, slot 0 stays,
// slots 1 and 2 receive the old slots 2 and 3, and slot 3 is not cleared.
TEST(Delete_Pattern, EveryStoreMovesDownAndTheTailKeepsItsSlot) {
    Message_Capture capture;
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        auto job = small_job(4);
        Allocate_Dynamic_Arrays(*job);
        Reset_Global_State(*job);
        Store_Context c{job->state, engine_session().files};
        // Marking follows the reset, which therefore cannot wipe the marks, and covers all NPATT
        // slots rather than the four in use, so that a slot beyond the count has a value to
        // compare.
        mark_all(Pattern_Stores(), c, NPATT);
        job->state.r.pattern[0].Anm = 11;  // not moved: stays with its slot
        job->state.r.pattern[1].Anm = 12;
        // What the data file of each pattern gave it moves with the pattern.
        for (int k = 0; k < 4; ++k) {
            Pattern_Control& p = job->state.r.pattern[static_cast<std::size_t>(k)];
            // Alternating 0 and 1 makes neighbours differ, so a shift by one slot is visible even
            // in a flag.
            p.Constant_Step = k % 2;
            p.Tsample = 10.0f * static_cast<float>(k + 1);
            p.Cnorm = 0.5f * static_cast<float>(k + 1);
        }
        for (int j = 0; j < 4; ++j) job->arrays.TXV.column(j)[0] = static_cast<float>(j + 1);
        Snapshot before = snapshot(*job);
        Delete_Pattern(*job, n);
        // Slot k now holds what slot k + 1 held, whose Tsample was set to 10 (k + 2): after
        // deleting pattern 1, slot 0 reads 20. These values are exact in a float, so plain
        // equality holds.
        for (int k = n - 1; k < 3; ++k) {
            const Pattern_Control& p = job->state.r.pattern[static_cast<std::size_t>(k)];
            EXPECT_EQ(p.Constant_Step, (k + 1) % 2) << k;
            EXPECT_EQ(p.Tsample, 10.0f * static_cast<float>(k + 2)) << k;
            EXPECT_EQ(p.Cnorm, 0.5f * static_cast<float>(k + 2)) << k;
        }
        Store_View now{job->state, engine_session().files}, was{*before.state, before.files};
        for (const Store_Entry& e : Pattern_Stores()) {
            SCOPED_TRACE(e.name);
            // Empty for n = 1, where no pattern precedes the deleted one.
            for (int k = 0; k < n - 1; ++k) EXPECT_TRUE(e.same(now, k, was, k));
            for (int k = n - 1; k < 3; ++k) EXPECT_TRUE(e.same(now, k, was, k + 1));
            EXPECT_TRUE(e.same(now, 3, was, 3));  // the old last pattern stays in its slot
            EXPECT_TRUE(e.same(now, 10, was, 10));
        }
        // With n = 1 the second pattern now sits in slot 0, yet Anm there is still 11; had Anm
        // moved along, it would be 12.
        EXPECT_EQ(job->state.r.pattern[0].Anm, 11);
        EXPECT_EQ(job->state.r.pattern[1].Anm, 12);
        EXPECT_EQ(job->Pattern_Count(), 4);  // the caller lowers the count
        // Unlike the stores, which keep their tail, the array really loses a column. The assertion
        // stops the test before the loop below could read a column that is not there.
        ASSERT_EQ(job->arrays.TXV.columns(), 3);
        std::vector<float> cols;
        for (int j = 0; j < 3; ++j) cols.push_back(job->arrays.TXV.column(j)[0]);
        std::vector<float> expected;
        // For n = 2 the remaining columns must read 1, 3, 4, in that order.
        for (int j = 1; j <= 4; ++j)
            if (j != n) expected.push_back(static_cast<float>(j));
        EXPECT_EQ(cols, expected);
    }
}

TEST(Append_Pattern_Copy, TheNewSlotEqualsTheCopiedPattern) {
    Message_Capture capture;
    auto job = small_job(2);
    Allocate_Dynamic_Arrays(*job);
    Reset_Global_State(*job);
    Store_Context c{job->state, engine_session().files};
    mark_all(Pattern_Stores(), c, NPATT);
    // Put in the free slot before the copy: Anm is not registered, so the copy must leave this 5
    // alone.
    job->state.r.pattern[2].Anm = 5;
    // Different values per column tell which one was copied: the new third column must read 1,
    // from pattern 1, and not 2.
    for (int j = 0; j < 2; ++j) job->arrays.Y.column(j)[1] = static_cast<float>(j + 1);
    Snapshot before = snapshot(*job);
    ASSERT_TRUE(Append_Pattern_Copy(*job, 1));
    Store_View now{job->state, engine_session().files}, was{*before.state, before.files};
    for (const Store_Entry& e : Pattern_Stores()) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(e.same(now, 2, was, 0));
        EXPECT_TRUE(e.same(now, 0, was, 0));
        EXPECT_TRUE(e.same(now, 1, was, 1));
        EXPECT_TRUE(e.same(now, 3, was, 3));
    }
    EXPECT_EQ(job->state.r.pattern[2].Anm, 5);
    EXPECT_EQ(job->arrays.Y.columns(), 3);
    EXPECT_EQ(job->arrays.Y.column(2)[1], 1.0f);
    EXPECT_EQ(job->arrays.Y.column(1)[1], 2.0f);
    EXPECT_EQ(job->arrays.WGHT.size(), 3);
    // The limit.
    auto full = small_job(NPATT, 2, 2, 1, 1);
    Allocate_Dynamic_Arrays(*full);
    // All NPATT slots are taken, so the copy is refused with false and a message.
    EXPECT_FALSE(Append_Pattern_Copy(*full, 1));
    EXPECT_EQ(capture.lines.back(),
              " => Error copying the Pattern. You already have the maximum number of patterns allowed!");
}

namespace {

// Builds a job with one phase per entry of the list, the entry being its atom count. Atoms of
// successive phases lie one after another: {4, 2, 3} uses atom slots 0-3, 4-5 and 6-8. An empty
// list gives a job without phases.
std::unique_ptr<Engine_Job> phase_job(std::vector<int> atoms) {
    auto job = small_job(1);
    Allocate_Dynamic_Arrays(*job);
    Reset_Global_State(*job);
    Store_Context c{job->state, engine_session().files};
    mark_all(Phase_Stores(), c, NPHT);
    mark_all(Atom_Stores(), c, NATS);
    // The counts are written after the marks, so they hold whatever the marks put in the phase
    // slots.
    job->state.r.run.Nph = static_cast<int>(atoms.size());
    for (std::size_t p = 0; p < atoms.size(); ++p) job->state.r.phase[p].Nat = atoms[p];
    return job;
}

}  // namespace

// A move of atom slots up over itself (the atoms of a phase that grows
// shifting the later phases' atoms) reads every source slot before it is
// written, as a move down does: slots 3..7 of the old state land in 5..9.
TEST(Store_Copy, AnOverlappingMoveUpKeepsEverySourceSlot) {
    auto job = phase_job({4, 2, 3});
    Snapshot before = snapshot(*job);
    Store_Context c{job->state, engine_session().files};
    // The arguments are destination, source and number of slots. Slots 5 to 7 are both source and
    // destination: copying upwards one by one would put old slot 3 into 5 and then carry it on
    // into 7, where old slot 5 belongs.
    for (const Store_Entry& e : Atom_Stores()) e.copy(c, 5, 3, 5);
    for (const Store_Entry& e : Phase_Stores()) e.copy(c, 2, 1, 3);
    Store_View now{job->state, engine_session().files}, was{*before.state, before.files};
    for (const Store_Entry& e : Atom_Stores()) {
        SCOPED_TRACE(e.name);
        for (int a = 0; a < 5; ++a) EXPECT_TRUE(e.same(now, 5 + a, was, 3 + a)) << a;
        // Slots 3 and 4 are sources but not destinations, and a copy leaves them as they were.
        for (int a = 0; a < 5; ++a) EXPECT_TRUE(e.same(now, a, was, a)) << a;
    }
    for (const Store_Entry& e : Phase_Stores()) {
        SCOPED_TRACE(e.name);
        for (int p = 0; p < 3; ++p) EXPECT_TRUE(e.same(now, 2 + p, was, 1 + p)) << p;
        EXPECT_TRUE(e.same(now, 1, was, 1));
    }
}

TEST(Delete_Phase, PhasesAndTheirAtomsMoveDown) {
    Message_Capture capture;
    auto job = phase_job({4, 2, 3});
    job->state.kept.phase[0].Density_Map_Grid = {7, 7, 7};  // stays with its slot
    job->state.kept.phase[1].Density_Map_Grid = {8, 8, 8};
    Snapshot before = snapshot(*job);
    Delete_Phase(*job, 1);
    Store_View now{job->state, engine_session().files}, was{*before.state, before.files};
    for (const Store_Entry& e : Phase_Stores()) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(e.same(now, 0, was, 1));
        EXPECT_TRUE(e.same(now, 1, was, 2));
        EXPECT_TRUE(e.same(now, 2, was, 2));
        EXPECT_TRUE(e.same(now, 5, was, 5));
    }
    // Atom slots 1 to 5 hold the old atoms 5 to 9; the last four keep theirs.
    for (const Store_Entry& e : Atom_Stores()) {
        SCOPED_TRACE(e.name);
        // The shift is the deleted phase's four atoms and runs through the whole table, not just
        // the nine atoms in use. The bound keeps the source a + 4 at or below the last slot, NATS
        // - 1.
        for (int a = 0; a < NATS - 4; ++a) EXPECT_TRUE(e.same(now, a, was, a + 4)) << a;
        for (int a = NATS - 4; a < NATS; ++a) EXPECT_TRUE(e.same(now, a, was, a));
    }
    EXPECT_EQ(job->state.kept.phase[0].Density_Map_Grid, (std::array<int, 3>{7, 7, 7}));
    EXPECT_EQ(job->state.kept.phase[1].Density_Map_Grid, (std::array<int, 3>{8, 8, 8}));
    // Nph is still 3 although two phases remain; Delete_Phase does not lower it.
    EXPECT_EQ(job->state.r.run.Nph, 3);
    // No phase: only the message.
    auto none = phase_job({});
    Snapshot untouched = snapshot(*none);
    Delete_Phase(*none, 1);
    // Compares the whole state, so that unregistered members count too.
    EXPECT_TRUE(none->state == *untouched.state);
    EXPECT_EQ(capture.lines.back(), " => Error deleting Phase. None phase is defined at the moment!");
}

TEST(Copy_Phase, TheCopyFillsTheNextSlotAndFollowsTheLastAtom) {
    Message_Capture capture;
    auto job = phase_job({3, 2});
    job->state.r.phase[2].Last_Further_Slot = 97;
    // The amplitude limit of phase 1 was given; the free slot has none, and
    // keeps none with its value (the marks set every flag alike).
    job->state.r.atom_tables.Modes[0].Max_Amplitude_Given = true;
    job->state.r.atom_tables.Modes[2].Max_Amplitude_Given = false;
    Snapshot before = snapshot(*job);
    ASSERT_TRUE(Copy_Phase(*job, 1));
    EXPECT_FALSE(job->state.r.atom_tables.Modes[2].Max_Amplitude_Given);
    Store_View now{job->state, engine_session().files}, was{*before.state, before.files};
    for (const Store_Entry& e : Phase_Stores()) {
        SCOPED_TRACE(e.name);
        // These three belong to the slot and not to the phase, so the new slot must match its own
        // earlier content instead of phase 1.
        const bool kept_by_slot =
            e.name == "Last_Further_Slot" || e.name == "Max_Amplitude" || e.name == "Max_Amplitude_Given";
        EXPECT_TRUE(e.same(now, 2, was, kept_by_slot ? 2 : 0));
        EXPECT_TRUE(e.same(now, 0, was, 0));
        EXPECT_TRUE(e.same(now, 1, was, 1));
    }
    EXPECT_EQ(job->state.r.phase[2].Nat, 3);
    EXPECT_EQ(job->state.r.phase[2].Last_Further_Slot, 97);
    for (const Store_Entry& e : Atom_Stores()) {
        SCOPED_TRACE(e.name);
        // The two phases hold 3 + 2 = 5 atoms, so the copies of atoms 0 to 2 go to slots 5 to 7
        // and slot 8 stays untouched.
        for (int a = 0; a < 3; ++a) EXPECT_TRUE(e.same(now, 5 + a, was, a));
        for (int a = 0; a < 5; ++a) EXPECT_TRUE(e.same(now, a, was, a));
        EXPECT_TRUE(e.same(now, 8, was, 8));
    }
    EXPECT_EQ(job->state.r.run.Nph, 2);

    struct Limit { std::vector<int> atoms; int n; bool ok; const char* message; };
    // Copying phase 2 of {500, 165} needs 665 + 165 = 830 atoms, which fit; phase 1 of {500, 330}
    // would need 830 + 500 = 1330, which do not. For phases, NPHT leaves no free slot and NPHT - 1
    // leaves exactly one.
    const std::vector<Limit> limits = {
        {{500, 165}, 2, true, nullptr},
        {{500, 330}, 1, false, " => Error copying the Phase. The maximum number of atoms allowed was superada!"},
        {std::vector<int>(NPHT, 1), 1, false,
         " => Error copying the Phase. You already have the maximum number of phases allowed!"},
        {std::vector<int>(NPHT - 1, 1), 1, true, nullptr},
    };
    for (const Limit& l : limits) {
        auto j = phase_job(l.atoms);
        capture.lines.clear();
        Snapshot b = snapshot(*j);
        EXPECT_EQ(Copy_Phase(*j, l.n), l.ok);
        if (!l.ok) {
            // A refused copy must change nothing in the state and give exactly one message, hence
            // the capture cleared for each case.
            EXPECT_TRUE(j->state == *b.state);
            EXPECT_EQ(capture.lines, std::vector<std::string>{l.message});
        }
    }
}
