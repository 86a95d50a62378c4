// SPDX-License-Identifier: GPL-3.0-or-later
// The packed atom table of all phases under the atom dialogs' edits: the
// later phases keep their atoms and SASH records when the count of an
// earlier phase changes, rows are added, deleted and reordered, kinds
// change; the table and the records' limits refuse with a message.
#include <gtest/gtest.h>

#include <unistd.h>  // for getpid

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/job/stores.hpp"
#include "kestrel/engine/services/session.hpp"
#include "parameters/atom_table.hpp"

namespace {

using namespace kestrel;
using engine::Atom_Entry;
using engine::Engine_State;
using engine::Sash_Record;

Atom_Entry atom(const std::string& label, const std::string& typ, int nt, float x) {
    Atom_Entry a;
    a.Atom = label;
    a.Typ = typ;
    a.N_t = nt;
    a.Atom_Value[0] = x;
    a.Atom_Code[0] = 10.0f * x + 1.0f;
    return a;
}

Sash_Record record(const std::string& kind, int coefficients) {
    Sash_Record r;
    r.Kind = kind;
    r.Coefficients = coefficients;
    r.Terms[0] = {coefficients, coefficients + 1, 0};
    r.Local_Frame = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return r;
}

// Three phases as the reader leaves them: phase 1 = P1a, P1b (SASH);
// phase 2 = P2a (SASH), P2b, P2c (SASH); phase 3 = P3a (SASH). The records
// are numbered through the phases in file order (each SASH atom's Spc),
// and told apart by their coefficient counts 1 to 4.
std::unique_ptr<Engine_State> three_phases() {
    auto s = std::make_unique<Engine_State>();
    auto& r = s->r;
    r.run.Nph = 3;
    r.phase[0].Nat = 2;
    r.phase[1].Nat = 3;
    r.phase[2].Nat = 1;
    const Atom_Entry atoms[] = {atom("P1a", "O", 0, 1), atom("P1b", "SASH", 4, 2), atom("P2a", "SASH", 4, 3),
                                atom("P2b", "Fe", 2, 4), atom("P2c", "SASH", 4, 5), atom("P3a", "SASH", 4, 6)};
    for (std::size_t i = 0; i < 6; ++i) r.atoms[i] = atoms[i];
    r.atoms[1].Spc = 1;
    r.atoms[2].Spc = 2;
    r.atoms[4].Spc = 3;
    r.atoms[5].Spc = 4;
    auto& t = r.atom_tables.Sash;
    t.Count = 4;
    t.Records[0] = record("ylmp", 1);
    t.Records[1] = record("klj", 2);
    t.Records[2] = record("ylmp", 3);
    t.Records[3] = record("klj", 4);
    return s;
}

std::vector<std::string> labels(const Engine_State& s, int phase) {
    std::vector<std::string> out;
    for (int i = 1; i <= s.r.phase[static_cast<std::size_t>(phase - 1)].Nat; ++i)
        out.push_back(ctlcraft::Phase_Atom(const_cast<Engine_State&>(s), phase, i).Atom);
    return out;
}

// The coefficient counts of the phase's SASH records, in atom order.
std::vector<int> records(const Engine_State& s, int phase) {
    std::vector<int> out;
    for (int k = 1; k <= ctlcraft::Phase_Sash_Count(s, phase); ++k) {
        const Sash_Record* r = ctlcraft::Phase_Sash_Record(s, phase, k);
        out.push_back(r ? r->Coefficients : -1);
    }
    return out;
}

using Labels = std::vector<std::string>;
using Counts = std::vector<int>;

TEST(AtomTableOffsets, PhaseAtomsFollowEachOther) {
    const auto s = three_phases();
    // a = Nat(1) + ... + Nat(n - 1): 0, 2, 2 + 3.
    EXPECT_EQ(ctlcraft::Phase_Atom_Offset(*s, 1), 0);
    EXPECT_EQ(ctlcraft::Phase_Atom_Offset(*s, 2), 2);
    EXPECT_EQ(ctlcraft::Phase_Atom_Offset(*s, 3), 5);
    EXPECT_EQ(ctlcraft::Atom_Table_Total(*s), 6);
    EXPECT_EQ(ctlcraft::Phase_Sash_Offset(*s, 3), 3);
    // Phase 2's SASH atoms use records 2 and 3, not 1 and 2.
    EXPECT_EQ(records(*s, 2), (Counts{2, 3}));
    EXPECT_EQ(records(*s, 3), (Counts{4}));
}

TEST(AtomTableCount, LaterPhasesKeepTheirAtomsAndRecords) {
    struct Case {
        const char* what;
        int phase, nat;
        Labels p1, p2, p3;
        Counts r1, r2, r3;
    };
    const Case cases[] = {
        {"phase 1 grows", 1, 4, {"P1a", "P1b", "", ""}, {"P2a", "P2b", "P2c"}, {"P3a"}, {1}, {2, 3}, {4}},
        // The SASH atom P1b goes, and its record with it.
        {"phase 1 shrinks", 1, 1, {"P1a"}, {"P2a", "P2b", "P2c"}, {"P3a"}, {}, {2, 3}, {4}},
        {"phase 1 empties", 1, 0, {}, {"P2a", "P2b", "P2c"}, {"P3a"}, {}, {2, 3}, {4}},
        {"phase 2 shrinks", 2, 2, {"P1a", "P1b"}, {"P2a", "P2b"}, {"P3a"}, {1}, {2}, {4}},
        {"phase 2 grows", 2, 5, {"P1a", "P1b"}, {"P2a", "P2b", "P2c", "", ""}, {"P3a"}, {1}, {2, 3}, {4}},
        {"the last phase grows", 3, 2, {"P1a", "P1b"}, {"P2a", "P2b", "P2c"}, {"P3a", ""}, {1}, {2, 3}, {4}},
        {"same count", 2, 3, {"P1a", "P1b"}, {"P2a", "P2b", "P2c"}, {"P3a"}, {1}, {2, 3}, {4}},
    };
    for (const Case& c : cases) {
        auto s = three_phases();
        const auto e = ctlcraft::Set_Phase_Atom_Count(*s, c.phase, c.nat);
        ASSERT_TRUE(e) << c.what << ": " << e.message;
        EXPECT_EQ(labels(*s, 1), c.p1) << c.what;
        EXPECT_EQ(labels(*s, 2), c.p2) << c.what;
        EXPECT_EQ(labels(*s, 3), c.p3) << c.what;
        EXPECT_EQ(records(*s, 1), c.r1) << c.what;
        EXPECT_EQ(records(*s, 2), c.r2) << c.what;
        EXPECT_EQ(records(*s, 3), c.r3) << c.what;
        // The moved atoms keep their values and codes; the SASH atoms'
        // Spc is their record's number through the phases (as the reader
        // numbers them), and no record is left over.
        int owners = 0;
        for (int p = 1; p <= 3; ++p)
            for (int i = 1; i <= s->r.phase[static_cast<std::size_t>(p - 1)].Nat; ++i) {
                const Atom_Entry& a = ctlcraft::Phase_Atom(*s, p, i);
                if (a.Atom == "P3a") {
                    EXPECT_EQ(a.Atom_Value[0], 6.0f) << c.what;
                    EXPECT_EQ(a.Atom_Code[0], 61.0f) << c.what;
                }
                if (a.Atom == "P2b") EXPECT_EQ(a.N_t, 2) << c.what;
                if (a.Atom.empty()) {
                    EXPECT_EQ(a.Atom_Value[0], 0.0f) << c.what;
                    EXPECT_EQ(a.N_t, 0) << c.what;
                }
                if (ctlcraft::Owns_Sash_Record(a, 0)) EXPECT_EQ(a.Spc, ++owners) << c.what;
            }
        EXPECT_EQ(s->r.atom_tables.Sash.Count, owners) << c.what;
        // The slots after the last phase are blank (nothing stale is read
        // when a later edit takes them).
        EXPECT_TRUE(s->r.atoms[static_cast<std::size_t>(ctlcraft::Atom_Table_Total(*s))].Atom.empty()) << c.what;
    }
}

TEST(AtomTableRows, AddDeleteAndReorder) {
    {
        auto s = three_phases();
        ASSERT_TRUE(ctlcraft::Insert_Phase_Atom(*s, 2, 1, atom("N1", "N", 0, 9)));
        EXPECT_EQ(labels(*s, 2), (Labels{"N1", "P2a", "P2b", "P2c"}));
        EXPECT_EQ(labels(*s, 3), (Labels{"P3a"}));
        EXPECT_EQ(records(*s, 2), (Counts{2, 3}));
        EXPECT_EQ(records(*s, 3), (Counts{4}));
        // At the end (Nat + 1) as well; beyond it is refused.
        ASSERT_TRUE(ctlcraft::Insert_Phase_Atom(*s, 2, 5, atom("N2", "N", 0, 9)));
        EXPECT_EQ(labels(*s, 2).back(), "N2");
        const auto e = ctlcraft::Insert_Phase_Atom(*s, 2, 7);
        EXPECT_FALSE(e);
        EXPECT_EQ(e.message, "Atom 7 of Phase  2 does not exist");
    }
    {
        // Deleting a SASH atom deletes its record only.
        auto s = three_phases();
        ASSERT_TRUE(ctlcraft::Delete_Phase_Atom(*s, 2, 1));
        EXPECT_EQ(labels(*s, 2), (Labels{"P2b", "P2c"}));
        EXPECT_EQ(records(*s, 1), (Counts{1}));
        EXPECT_EQ(records(*s, 2), (Counts{3}));
        EXPECT_EQ(records(*s, 3), (Counts{4}));
        EXPECT_EQ(s->r.atom_tables.Sash.Count, 3);
    }
    {
        // Reordering takes the records along: P2c first, then P2a.
        auto s = three_phases();
        ASSERT_TRUE(ctlcraft::Move_Phase_Atom(*s, 2, 3, 1));
        EXPECT_EQ(labels(*s, 2), (Labels{"P2c", "P2a", "P2b"}));
        EXPECT_EQ(records(*s, 2), (Counts{3, 2}));
        EXPECT_EQ(records(*s, 1), (Counts{1}));
        EXPECT_EQ(records(*s, 3), (Counts{4}));
        ASSERT_TRUE(ctlcraft::Move_Phase_Atom(*s, 2, 1, 3));
        EXPECT_EQ(labels(*s, 2), (Labels{"P2a", "P2b", "P2c"}));
        EXPECT_EQ(records(*s, 2), (Counts{2, 3}));
    }
}

TEST(AtomTableRows, KindAndTypeChangesGiveAndTakeRecords) {
    auto s = three_phases();
    // P2b becomes a SASH atom of kind 4: a fresh record (no coefficients,
    // identity frame) between those of P2a and P2c.
    ASSERT_TRUE(ctlcraft::Set_Atom_Type(*s, 2, 2, "SASH"));
    EXPECT_EQ(records(*s, 2), (Counts{2, 3}));  // kind 2 still: no record
    ASSERT_TRUE(ctlcraft::Set_Atom_Thermal_Kind(*s, 2, 2, 4));
    EXPECT_EQ(records(*s, 2), (Counts{2, 0, 3}));
    const Sash_Record* fresh = ctlcraft::Phase_Sash_Record(*s, 2, 2);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Kind, "ylmp");
    EXPECT_EQ(fresh->Local_Frame[1][1], 1.0f);
    EXPECT_EQ(fresh->Local_Frame[0][1], 0.0f);
    EXPECT_EQ(records(*s, 3), (Counts{4}));
    // P2a turns anisotropic: its record goes.
    ASSERT_TRUE(ctlcraft::Set_Atom_Thermal_Kind(*s, 2, 1, 2));
    EXPECT_EQ(ctlcraft::Phase_Atom(*s, 2, 1).N_t, 2);
    EXPECT_EQ(records(*s, 2), (Counts{0, 3}));
    EXPECT_EQ(records(*s, 1), (Counts{1}));
    EXPECT_EQ(records(*s, 3), (Counts{4}));
    // Isotropic, BIso -> BAniso; other kinds are refused.
    ASSERT_TRUE(ctlcraft::Set_Atom_Thermal_Kind(*s, 1, 1, -2));
    EXPECT_EQ(ctlcraft::Phase_Atom(*s, 1, 1).N_t, -2);
    EXPECT_FALSE(ctlcraft::Set_Atom_Thermal_Kind(*s, 1, 1, 3));
    // A type is cut to 4 characters without trailing blanks.
    ASSERT_TRUE(ctlcraft::Set_Atom_Type(*s, 1, 1, "O2- x"));
    EXPECT_EQ(ctlcraft::Phase_Atom(*s, 1, 1).Typ, "O2-");
    ASSERT_TRUE(ctlcraft::Set_Atom_Type(*s, 1, 1, " Fe3+"));
    EXPECT_EQ(ctlcraft::Phase_Atom(*s, 1, 1).Typ, "Fe3+");
}

TEST(AtomTableRows, RecordOwnersFollowTheFilesLayoutOfTheirPhase) {
    // A SASH atom of N_t -4 has its form-factor lines (and record) in a
    // crystal phase, not in a nuclear-and-magnetic phase (|Jbt| 10).
    const Atom_Entry minus4 = atom("S", "SASH", -4, 0);
    EXPECT_TRUE(ctlcraft::Owns_Sash_Record(minus4, 0));
    EXPECT_FALSE(ctlcraft::Owns_Sash_Record(minus4, 10));
    EXPECT_TRUE(ctlcraft::Owns_Sash_Record(atom("S", "SASH", -5, 0), -10));
    EXPECT_FALSE(ctlcraft::Owns_Sash_Record(atom("S", "SAS", 4, 0), 0));
    EXPECT_FALSE(ctlcraft::Owns_Sash_Record(atom("S", "SASH", 2, 0), 0));
    // Phase 2 made nuclear-and-magnetic, its P2a of N_t -4: no record of its
    // own, so phase 3's SASH atom keeps the record after P2c's.
    auto s = three_phases();
    s->r.phase[1].Jbt = 10;
    s->r.atoms[2].N_t = -4;
    s->r.atom_tables.Sash.Count = 3;
    s->r.atom_tables.Sash.Records[1] = record("ylmp", 3);
    s->r.atom_tables.Sash.Records[2] = record("klj", 4);
    EXPECT_EQ(records(*s, 2), (Counts{3}));
    ASSERT_TRUE(ctlcraft::Set_Phase_Atom_Count(*s, 1, 3));
    EXPECT_EQ(records(*s, 1), (Counts{1}));
    EXPECT_EQ(records(*s, 2), (Counts{3}));
    EXPECT_EQ(records(*s, 3), (Counts{4}));
}

TEST(AtomTableLimits, MoreThan830AtomsIsRefusedAndChangesNothing) {
    auto s = three_phases();
    const auto before = std::make_unique<Engine_State>(*s);
    // 6 atoms now; phase 2 from 3 to 828 gives 6 - 3 + 828 = 831.
    const auto e = ctlcraft::Set_Phase_Atom_Count(*s, 2, 828);
    EXPECT_FALSE(e);
    EXPECT_EQ(e.message, "Too many atoms: with 828 atoms in Phase  2 the phases would hold 831 atoms, at most 830 are allowed");
    EXPECT_TRUE(*s == *before);
    // 827 gives exactly 830; then no atom can be added anywhere.
    ASSERT_TRUE(ctlcraft::Set_Phase_Atom_Count(*s, 2, 827));
    EXPECT_EQ(ctlcraft::Atom_Table_Total(*s), 830);
    EXPECT_EQ(labels(*s, 3), (Labels{"P3a"}));
    EXPECT_EQ(records(*s, 3), (Counts{4}));
    const auto more = ctlcraft::Insert_Phase_Atom(*s, 1, 1);
    EXPECT_FALSE(more);
    EXPECT_EQ(more.message, "Too many atoms: with 3 atoms in Phase  1 the phases would hold 831 atoms, at most 830 are allowed");
    // A reorder in the full table moves nothing else.
    ASSERT_TRUE(ctlcraft::Move_Phase_Atom(*s, 1, 1, 2));
    EXPECT_EQ(labels(*s, 1), (Labels{"P1b", "P1a"}));
    EXPECT_EQ(labels(*s, 3), (Labels{"P3a"}));
    EXPECT_EQ(ctlcraft::Atom_Table_Total(*s), 830);
}

TEST(AtomTableLimits, MoreThan12SashCoefficientsIsRefused) {
    auto s = three_phases();
    const auto before = std::make_unique<Engine_State>(*s);
    const auto e = ctlcraft::Store_Sash_Record(*s, 2, 2, record("ylmp", 13));
    EXPECT_FALSE(e);
    EXPECT_EQ(e.message, "Too many SASH coefficients: 13 given for SASH atom 2 of Phase  2, at most 12 are allowed");
    EXPECT_TRUE(*s == *before);
    EXPECT_FALSE(ctlcraft::Store_Sash_Record(*s, 2, 2, record("ylmp", -1)));
    EXPECT_FALSE(ctlcraft::Store_Sash_Record(*s, 2, 2, record("abcd", 2)));
    EXPECT_FALSE(ctlcraft::Store_Sash_Record(*s, 2, 3, record("ylmp", 2)));  // phase 2 has two SASH atoms
    // 12 fits, and lands in phase 2's second record (table record 3).
    ASSERT_TRUE(ctlcraft::Store_Sash_Record(*s, 2, 2, record("klj ", 12)));
    EXPECT_EQ(records(*s, 2), (Counts{2, 12}));
    EXPECT_EQ(s->r.atom_tables.Sash.Records[2].Coefficients, 12);
    EXPECT_EQ(s->r.atom_tables.Sash.Records[2].Kind, "klj");
    EXPECT_EQ(records(*s, 3), (Counts{4}));
}

TEST(AtomTableLimits, MoreThan50SashRecordsIsRefused) {
    auto s = three_phases();
    // 4 records; 47 more SASH atoms of kind 4 make 51.
    for (int i = 0; i < 46; ++i) ASSERT_TRUE(ctlcraft::Insert_Phase_Atom(*s, 3, 1, atom("S", "SASH", 4, 0)));
    EXPECT_EQ(s->r.atom_tables.Sash.Count, 50);
    const auto before = std::make_unique<Engine_State>(*s);
    const auto e = ctlcraft::Insert_Phase_Atom(*s, 1, 1, atom("S", "SASH", 4, 0));
    EXPECT_FALSE(e);
    EXPECT_EQ(e.message, "Too many SASH atoms: the phases would hold 51 SASH records, at most 50 are allowed");
    EXPECT_TRUE(*s == *before);
}

TEST(AtomTableStores, EveryPerAtomStoreMovesWithItsAtom) {
    // Each store the engine registers on the atom axis gets values that
    // depend on the slot; after phase 1 grows by 2, slot j of the later
    // phases holds what slot j - 2 held, in every store.
    auto s = std::make_unique<Engine_State>();
    s->r.run.Nph = 3;
    s->r.phase[0].Nat = 2;
    s->r.phase[1].Nat = 3;
    s->r.phase[2].Nat = 1;
    engine::Job_Files files;
    engine::Store_Context c{*s, files};
    for (const auto& e : engine::Atom_Stores())
        for (int j = 0; j < 6; ++j) e.mark(c, j, 100 * j + 7);
    const auto before = std::make_unique<Engine_State>(*s);
    ASSERT_TRUE(ctlcraft::Set_Phase_Atom_Count(*s, 1, 4));
    const engine::Store_View now{*s, files}, then{*before, files};
    const auto blank = std::make_unique<Engine_State>();
    const engine::Store_View fresh{*blank, files};
    for (const auto& e : engine::Atom_Stores()) {
        for (int j : {0, 1}) EXPECT_TRUE(e.same(now, j, then, j)) << e.name << " slot " << j;
        for (int j : {2, 3}) EXPECT_TRUE(e.same(now, j, fresh, j)) << e.name << " new slot " << j;
        for (int j = 4; j < 8; ++j) EXPECT_TRUE(e.same(now, j, then, j - 2)) << e.name << " slot " << j;
    }
}

TEST(AtomTableStores, SoftConstraintAtomNumbersFollowTheirAtoms) {
    auto s = three_phases();
    // Distance P2a-P2c in phase 2 (table atoms 3 and 5), angle in phase 3.
    auto& soft2 = s->r.atom_tables.Soft[1];
    soft2.Distances.resize(1);
    soft2.Distances[0].Atom1 = 3;
    soft2.Distances[0].Atom2 = 5;
    auto& soft3 = s->r.atom_tables.Soft[2];
    soft3.Angles.resize(1);
    soft3.Angles[0].Atoms = {6, 6, 0};
    ASSERT_TRUE(ctlcraft::Set_Phase_Atom_Count(*s, 1, 3));  // later atoms move up one
    EXPECT_EQ(soft2.Distances[0].Atom1, 4);
    EXPECT_EQ(soft2.Distances[0].Atom2, 6);
    EXPECT_EQ(soft3.Angles[0].Atoms, (std::array<int, 3>{7, 7, 0}));
    ASSERT_TRUE(ctlcraft::Delete_Phase_Atom(*s, 2, 1));  // P2a goes: unresolved
    EXPECT_EQ(soft2.Distances[0].Atom1, 0);
    EXPECT_EQ(soft2.Distances[0].Atom2, 5);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A scratch directory made the working directory while it lives.
class Scratch {
public:
    Scratch() : path_(fs::temp_directory_path() / ("ctlcraft_atoms_" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
        old_ = fs::current_path();
        fs::current_path(path_);
    }
    ~Scratch() {
        core::close_all_units();
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(path_, ec);
    }

private:
    fs::path path_, old_;
};

std::unique_ptr<engine::Engine_Job> read_job() {
    core::unit_close(engine::Pcr_Unit);
    EXPECT_EQ(core::unit_open(engine::Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    auto job = std::make_unique<engine::Engine_Job>();
    engine::Read_Pcr_File(*job);
    return job;
}

std::string reader_status() {
    const core::Line_Reader_State& st = core::line_reader_state();
    std::string s = "status " + std::to_string(st.Status);
    for (int m = 0; m < st.Message_Count; ++m) s += " / " + st.Message_Lines[static_cast<std::size_t>(m)];
    return s;
}

// The engine's writer and reader as the peer of the edits: a job of three
// phases (tests/data/three_phases_sash.pcr, the engine's generated control
// file gen28 of tools/engine/pcr_global_generator.py, seed 20261227) whose
// phase 1 holds O2 (SASH, record 1) and phase 3 Ca3 (SASH, record 2).
// Phase 1 loses O2 and the empty phase 2 gains an atom; written and read
// again, every phase has its atoms and phase 3's SASH atom its own record.
TEST(AtomTableRoundTrip, TheWrittenJobReadsBackWithEveryPhasesAtoms) {
    Scratch dir;
    fs::copy_file(fs::path(CTLCRAFT_DATA) / "three_phases_sash.pcr", "job.pcr");
    for (int k = 1; k <= 4; ++k) std::ofstream("gen28_" + std::to_string(k) + ".dat") << "x\n";
    engine::engine_session().files.Control_Code = "job";
    auto job = read_job();
    ASSERT_EQ(core::line_reader_state().Status, 0) << reader_status();
    engine::Engine_State& s = job->state;
    ASSERT_EQ(s.r.run.Nph, 3);
    ASSERT_EQ(labels(s, 1), (Labels{"Mn1", "O2"}));
    ASSERT_EQ(labels(s, 2), (Labels{}));
    ASSERT_EQ(labels(s, 3).size(), 3u);
    ASSERT_EQ(s.r.atom_tables.Sash.Count, 2);
    const Sash_Record ca3_record = s.r.atom_tables.Sash.Records[1];
    EXPECT_EQ(ca3_record.Coefficients, 8);  // "Klj  8" in the file
    const Labels phase3 = labels(s, 3);
    std::vector<Atom_Entry> phase3_atoms;
    for (int i = 1; i <= 3; ++i) phase3_atoms.push_back(ctlcraft::Phase_Atom(s, 3, i));

    ASSERT_TRUE(ctlcraft::Delete_Phase_Atom(s, 1, 2));
    ASSERT_TRUE(ctlcraft::Insert_Phase_Atom(s, 2, 1, atom("New1", "O", 0, 0.25f)));
    s.r.run.Pcr = 1;
    engine::Write_Pcr_File(*job);
    ASSERT_EQ(core::line_reader_state().Status, 0) << reader_status();
    std::ifstream in("job.pcr");
    const std::string written((std::istreambuf_iterator<char>(in)), {});

    auto back = read_job();
    ASSERT_EQ(core::line_reader_state().Status, 0) << reader_status() << "\n" << written;
    const engine::Engine_State& b = back->state;
    EXPECT_EQ(labels(b, 1), (Labels{"Mn1"}));
    EXPECT_EQ(labels(b, 2), (Labels{"New1"}));
    EXPECT_EQ(labels(b, 3), phase3);
    for (int i = 1; i <= 3; ++i) {
        const Atom_Entry& a = b.r.atoms[static_cast<std::size_t>(ctlcraft::Phase_Atom_Offset(b, 3) + i - 1)];
        EXPECT_EQ(a.Typ, phase3_atoms[static_cast<std::size_t>(i - 1)].Typ) << i;
        EXPECT_EQ(a.N_t, phase3_atoms[static_cast<std::size_t>(i - 1)].N_t) << i;
        EXPECT_EQ(a.Atom_Value, phase3_atoms[static_cast<std::size_t>(i - 1)].Atom_Value) << i;
        EXPECT_EQ(a.Atom_Code, phase3_atoms[static_cast<std::size_t>(i - 1)].Atom_Code) << i;
    }
    ASSERT_EQ(b.r.atom_tables.Sash.Count, 1);
    EXPECT_EQ(b.r.atom_tables.Sash.Records[0], ca3_record);
    EXPECT_EQ(ctlcraft::Phase_Sash_Record(b, 3, 1)->Coefficients, 8);
}

TEST(AtomsDialogTexts, TitleRowLabelsAndThermalMenu) {
    // "Atoms Information: " (19) + "Phase " (6) + I2 + 2 blanks = 29.
    EXPECT_EQ(ctlcraft::Atoms_Dialog_Title(12), "Atoms Information: Phase 12  ");
    EXPECT_EQ(ctlcraft::Atoms_Dialog_Title(3), "Atoms Information: Phase  3  ");
    EXPECT_EQ(ctlcraft::Atoms_Dialog_Title(3).size(), 29u);
    EXPECT_EQ(ctlcraft::Atom_Row_Label(7), "Atom #  7");
    EXPECT_EQ(ctlcraft::Atom_Row_Label(500), "Atom #500");
    const int kinds[] = {0, 2, 4, -2};
    for (int option = 1; option <= 4; ++option) {
        EXPECT_EQ(ctlcraft::Kind_Of_Thermal_Option(option), kinds[option - 1]);
        EXPECT_EQ(ctlcraft::Thermal_Option_Of_Kind(kinds[option - 1]), option);
    }
    // Kinds a file may give that the menu has not: no option, stored as 0.
    for (int nt : {1, 3, 5, -4}) EXPECT_EQ(ctlcraft::Thermal_Option_Of_Kind(nt), 0) << nt;
    EXPECT_EQ(ctlcraft::Kind_Of_Thermal_Option(0), 0);
}

TEST(AtomsDialogTexts, AnisotropicGridHeadings) {
    using L = std::vector<std::string>;
    const L defined{"B11/F1", "B22/F2", "B33/F3", "B12/F4", "B13/F5", "B23/F6", "F7",
                    "F8",     "F9",     "F10",    "F11",    "F12",    "F13",    "F14"};
    struct Case {
        int aniso, ff;
        bool load;
        int columns;
        L headings;
        bool blank_last;
    };
    const Case cases[] = {
        {0, 0, true, 0, {}, false},
        {2, 0, true, 14, {"B11", "B22", "B33", "B12", "B13", "B23", ""}, true},
        {2, 0, false, 14, {"B11", "B22", "B33", "B12", "B13", "B23", ""}, true},
        {0, 1, true, 28, {"F1 ", "F2 ", "F3 ", "F4 ", "F5 ", "F6 ", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14"}, false},
        {0, 1, false, 28, {"F 1", "F 2", "F 3", "F 4", "F 5", "F 6", "F 7", "F 8", "F 9", "F10", "F11", "F12", "F13", "F14"}, false},
        {1, 1, true, 28, defined, false},
        {1, 1, false, 28, {"B11/F1", "B22/F2", "B33/F3", "B12/F4", "B13/F5", "B23/F6", "F 7", "F 8", "F 9", "F10", "F11", "F12", "F13", "F14"}, false},
    };
    for (const Case& c : cases) {
        const auto g = ctlcraft::Aniso_Grid_Headings(c.aniso, c.ff, c.load);
        EXPECT_EQ(g.columns, c.columns) << c.aniso << " " << c.ff << " " << c.load;
        EXPECT_EQ(g.headings, c.headings) << c.aniso << " " << c.ff << " " << c.load;
        EXPECT_EQ(g.blank_last_pair, c.blank_last) << c.aniso << " " << c.ff << " " << c.load;
    }
}

}  // namespace
