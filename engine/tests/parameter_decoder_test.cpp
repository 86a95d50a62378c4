// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter-name decoder: hand-worked names of every kind, the longest
// word and label deciding, numbers that fail to convert or lie outside the
// job, and the round trip of every word of its tables through the naming
// operations.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>

#include "engine_fixture.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/engine/control_file/parameter_names.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

// Two phases in two patterns: phase 1 holds O1, O12 and Fe1, phase 2 Fe1,
// Mn2; phase 2 has the further parameters Tx, Ty, Tz; phase 1 in pattern 1
// has two special reflections after slot 100.
std::unique_ptr<Engine_Job> decoder_job() {
    auto job = small_job(2);
    Engine_State& s = job->state;
    s.r.run.Nph = 2;
    s.r.phase[0].Nat = 3;
    s.r.phase[1].Nat = 2;
    const char* labels[] = {"O1", "O12", "Fe1", "Fe1", "Mn2"};
    for (int a = 0; a < 5; ++a) s.r.atoms[a].Atom = labels[a];
    s.r.phase[1].Furth = 3;
    s.r.Further_Label[1] = {"Tx", "Ty", "Tz"};
    s.r.phase[0].Last_Further_Slot = 100;
    s.r.phase_pattern[0][0].Nsp_Ref = 2;
    return job;
}

Parameter_Designation decode(const Engine_State& s, std::string_view key, int& status) {
    Parameter_Designation d{1, 1, 1, 1, 1, 1};  // the decoder must clear it
    Decode_Parameter_Name(s, key, d, status);
    return d;
}

struct Decoded_Case {
    const char* key;
    int status;
    Parameter_Designation d;
};

}  // namespace

TEST(Decode_Parameter_Name, HandWorkedNames) {
    auto job = decoder_job();
    const Engine_State& s = job->state;
    const Parameter_Designation none{};
    const Decoded_Case cases[] = {
        // Propagation-vector components; a small k takes the atom way.
        {"Kx_2_ph1", 0, {4, 1, 0, 2, 1, 0}},
        {"Kz_6_ph2", 0, {4, 3, 0, 6, 2, 0}},
        {"kx_2_ph1", 1, none},
        // Pattern slots: the longer word wins.
        {"Zero_pat2", 0, {1, 1, 0, 0, 0, 2}},
        {"Dtt1t_pat1", 0, {1, 5, 0, 0, 0, 1}},
        {"Dtt1_pat1", 0, {1, 2, 0, 0, 0, 1}},
        {"Lambda_rat_pat1", 0, {1, 13, 0, 0, 0, 1}},
        {"Lambda_pat1", 0, {1, 9, 0, 0, 0, 1}},
        {"Bck_3_pat1", 0, {1, 17, 0, 0, 0, 1}},
        {"Nothing_pat1", 1, none},
        // Phase slots in one pattern, the word at the start, any case.
        {"Scale_ph2_pat1", 0, {3, 1, 0, 0, 2, 1}},
        {"Scale12_ph1_pat1", 0, {3, 25, 0, 0, 1, 1}},
        {"SCALE12_ph1_pat1", 0, {3, 25, 0, 0, 1, 1}},
        {"Scale22_ph1_pat2", 0, {3, 36, 0, 0, 1, 2}},
        {"Beta0t_ph1_pat1", 0, {3, 61, 0, 0, 1, 1}},
        {"Beta0_ph1_pat1", 0, {3, 35, 0, 0, 1, 1}},
        {"phZero_ph1_pat1", 0, {3, 95, 0, 0, 1, 1}},
        {"Strain15_ph2_pat2", 0, {3, 32, 0, 0, 2, 2}},
        {"Cell_C_ph2_pat1", 0, {3, 8, 0, 0, 2, 1}},
        // Numbered groups: the member's number after the word.
        {"Shf3_ph1_pat1", 0, {3, 66, 0, 0, 1, 1}},
        {"D4_Shf2_ph1_pat1", 0, {3, 71, 0, 0, 1, 1}},
        {"PO_MDol_2_ph1_pat1", 0, {3, 87, 0, 0, 1, 1}},
        {"PO_Frac_5_ph1_pat1", 0, {3, 94, 0, 0, 1, 1}},
        {"Shf22_ph1_pat1", 1, none},
        // Atom slots: longest word, longest label, phase offsets.
        {"Biso_O12_ph1", 0, {2, 4, 2, 0, 1, 0}},
        {"X_O1_ph1", 0, {2, 1, 1, 0, 1, 0}},
        {"Rx_O1_ph1", 0, {2, 6, 1, 0, 1, 0}},
        {"FF2_Fe1_ph1", 0, {2, 20, 3, 0, 1, 0}},
        // A coefficient number that does not read: number 0 with the read's
        // status, the atom still found; a label the phase lacks is none.
        {"FFq_Fe1_ph1", kestrel::core::fmt_status_value, {2, 0, 3, 0, 1, 0}},
        {"FF_Fe1_ph1", kestrel::core::fmt_status_end, {2, 0, 3, 0, 1, 0}},
        {"FFq_Zn1_ph1", 1, none},
        {"Occ_Fe1_ph2", 0, {2, 5, 4, 0, 2, 0}},
        {"bet23_Mn2_ph2", 0, {2, 18, 5, 0, 2, 0}},
        {"X_O1_ph2", 1, none},      // a label the phase does not hold
        {"Q_O1_ph1", 1, none},      // no word
        {"X_O1", 1, none},          // no phase
        // Further parameters and special reflections.
        {"Ty_ph2_pat1", 0, {3, 99, 0, 0, 2, 1}},
        {"Tz_ph2_pat2", 0, {3, 100, 0, 0, 2, 2}},
        {"Tw_ph2_pat1", 1, none},
        {"DHG2_ref1_ph1_pat1", 0, {3, 101, 0, 0, 1, 1}},
        {"Shft_ref2_ph1_pat1", 0, {3, 108, 0, 0, 1, 1}},
        {"DUS1_ref2_ph1_pat1", 0, {3, 109, 0, 0, 1, 1}},
        {"DYG2_ref2_ph1_pat1", 0, {3, 110, 0, 0, 1, 1}},
        {"DHG2_refx_ph1_pat1", 1, none},
        // Without special reflections the table's slots hold.
        {"DHG2_ref1_ph1_pat2", 0, {3, 98, 0, 0, 1, 2}},
    };
    for (const Decoded_Case& c : cases) {
        int status = -7;
        const Parameter_Designation d = decode(s, c.key, status);
        EXPECT_EQ(status, c.status) << c.key;
        EXPECT_EQ(d, c.d) << c.key << ": " << d.kind << " " << d.number << " " << d.atom << " " << d.vector
                          << " " << d.phase << " " << d.pattern;
    }
}

TEST(Decode_Parameter_Name, NumbersThatFailOrLieOutsideTheJob) {
    auto job = decoder_job();
    const Engine_State& s = job->state;
    kestrel::core::Line_Reader_State& st = kestrel::core::line_reader_state();
    struct Case {
        const char* key;
        int status;
        const char* message;  // expected in the first message line; null: none
    } cases[] = {
        {"Zero_patx", kestrel::core::fmt_status_value, nullptr},
        {"Zero_pat", kestrel::core::fmt_status_end, nullptr},
        {"Scale_phq_pat1", kestrel::core::fmt_status_value, nullptr},
        {"Zero_pat3", 100, "pattern number 3 outside 1..2"},
        {"Zero_pat0", 100, "pattern number 0 outside 1..2"},
        {"Scale_ph3_pat1", 100, "phase number 3 outside 1..2"},
        {"Scale_ph1_pat81", 100, "pattern number 81 outside 1..2"},
        {"X_O1_ph17", 100, "phase number 17 outside 1..2"},
        {"X_O1_ph-1", 100, "phase number -1 outside 1..2"},
        {"Kx_1_ph9", 100, "phase number 9 outside 1..2"},
        {"Ty_ph20000_pat1", 100, "phase number 20000 outside 1..2"},
    };
    for (const Case& c : cases) {
        st = {};
        int status = 0;
        const Parameter_Designation d = decode(s, c.key, status);
        EXPECT_EQ(status, c.status) << c.key;
        if (c.message) {
            EXPECT_EQ(d, Parameter_Designation{}) << c.key;
            EXPECT_EQ(st.Status, 100) << c.key;
            EXPECT_NE(st.Message_Lines[0].find(c.key), std::string::npos) << st.Message_Lines[0];
            EXPECT_NE(st.Message_Lines[0].find(c.message), std::string::npos) << st.Message_Lines[0];
        }
    }
    st = {};
}

TEST(Decode_Parameter_Name, AtomsBeyondTheTableAreRefused) {
    auto job = decoder_job();
    Engine_State& s = job->state;
    s.r.phase[0].Nat = NATS;  // phase 2's atoms would lie beyond the table
    int status = 0;
    const Parameter_Designation d = decode(s, "X_Fe1_ph2", status);
    EXPECT_EQ(status, 100);
    EXPECT_EQ(d, Parameter_Designation{});
    kestrel::core::line_reader_state() = {};
}

TEST(Decode_Parameter_Name, TablesHoldTheirRows) {
    EXPECT_EQ(Atom_Parameter_Keys().size(), 48u);
    EXPECT_EQ(Pattern_Parameter_Keys().size(), 17u);
    EXPECT_EQ(Phase_Parameter_Keys().size(), 133u);
}

// Every word of the three tables, made into a name by the naming operations
// under the settings that use it, decodes back to the slot it was made for.
TEST(Decode_Parameter_Name, RoundTripOfEveryWord) {
    auto job = decoder_job();
    Engine_State& s = job->state;
    auto word_of = [](const std::string& name, std::size_t end) {
        return kestrel::core::Upper_Case(name.substr(0, end));
    };
    auto rows_named = [](std::span<const Parameter_Key> rows, const std::string& word, std::set<int>& covered) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (kestrel::core::Upper_Case(rows[i].word) == word) covered.insert(static_cast<int>(i));
    };

    // Atoms: atom 5 (Mn2) of phase 2 under each layout that names slots.
    std::set<int> atom_rows;
    struct Layout {
        int jbt, isy, hel;
    } layouts[] = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {4, 0, 0}, {5, 0, 0}, {10, 0, 0}, {-10, 0, 0}, {0, -2, 0}, {1, 0, 2}};
    for (const Layout& l : layouts) {
        s.r.phase[1].Jbt = l.jbt;
        s.r.phase[1].Isy = l.isy;
        s.r.phase[1].Hel = l.hel;
        for (int slot = 1; slot <= 24; ++slot) {
            const std::string name = Atom_Parameter_Name(s, 5, slot, 2);
            const std::size_t at = name.find("Mn2_ph2");
            ASSERT_NE(at, std::string::npos) << name;
            std::string word = word_of(name, at);
            if (slot >= 19) word = "FF";
            std::set<int> rows;
            rows_named(Atom_Parameter_Keys(), word, rows);
            if (rows.empty()) continue;  // a word the decoder does not hold
            // With Jbt 5 the builder writes Mphas_ for slot 8; the table gives
            // Mphas_ the slot 12 of the other layouts.
            if (l.jbt == 5 && slot == 8) continue;
            atom_rows.insert(rows.begin(), rows.end());
            int status = -7;
            const Parameter_Designation d = decode(s, name, status);
            EXPECT_EQ(status, 0) << name;
            EXPECT_EQ(d, (Parameter_Designation{2, slot, 5, 0, 2, 0})) << name << " -> " << d.number;
        }
    }
    EXPECT_EQ(atom_rows.size(), 48u);

    // Propagation vectors.
    for (int v = 1; v <= 6; ++v)
        for (int c = 1; c <= 3; ++c) {
            int status = -7;
            const Parameter_Designation d = decode(s, Pvk_Parameter_Name(2, v, c), status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(d, (Parameter_Designation{4, c, 0, v, 2, 0})) << Pvk_Parameter_Name(2, v, c);
        }

    // Pattern slots, constant wavelength and time of flight, and background.
    std::set<int> pattern_rows;
    for (int uni : {0, 1}) {
        s.r.pattern[1].Uni = uni;
        for (int slot = 1; slot <= 30; ++slot) {
            const std::string name = Pattern_Parameter_Name(s, slot, 2);
            const std::string word = slot >= 14 ? "BCK_" : word_of(name, name.find("_pat"));
            rows_named(Pattern_Parameter_Keys(), word, pattern_rows);
            int status = -7;
            const Parameter_Designation d = decode(s, name, status);
            EXPECT_EQ(status, 0) << name;
            EXPECT_EQ(d, (Parameter_Designation{1, slot, 0, 0, 0, 2})) << name << " -> " << d.number;
        }
    }
    EXPECT_EQ(pattern_rows.size(), 17u);

    // Phase slots under the settings that name them; the further parameters
    // and the special reflections after them.
    std::set<int> phase_rows;
    struct Setting {
        int uni, irf, npr, mods, domains;
    } settings[] = {{0, 0, 7, 0, 0},  {0, 0, 5, 0, 0},   {0, 0, 6, 0, 0}, {0, 0, 11, 0, 0},
                    {0, 0, 12, 100, 0}, {1, 0, 9, 0, 0}, {0, 4, 7, 0, 0}, {1, 4, 7, 0, 0}, {0, 4, 7, 0, 2}};
    const char* numbered[] = {"SHF", "D2_SHF", "D4_SHF", "PO_MDOL_", "PO_FRAC_"};
    for (const Setting& g : settings) {
        s.r.pattern[1].Uni = g.uni;
        Phase_Pattern& pp = s.r.phase_pattern[1][1];
        pp.Irf = g.irf;
        pp.Npr = g.npr;
        s.r.phase[1].ModS = g.mods;
        s.r.phase[1].N_Domains = g.domains;
        for (int slot = 1; slot <= 97; ++slot) {
            const std::string name = Phase_Parameter_Name(s, 2, slot, 2);
            if (name.empty()) continue;
            std::string word = word_of(name, name.find("_ph"));
            std::set<int> rows;
            rows_named(Phase_Parameter_Keys(), word, rows);
            for (const char* w : numbered)
                if (word.rfind(w, 0) == 0 && word.size() > std::strlen(w) &&
                    std::isdigit(static_cast<unsigned char>(word[std::strlen(w)])))
                    rows_named(Phase_Parameter_Keys(), w, rows);
            if (rows.empty()) continue;  // Dom_x.., x-Lamb1_2, Chir_frac: not in the tables
            phase_rows.insert(rows.begin(), rows.end());
            int status = -7;
            const Parameter_Designation d = decode(s, name, status);
            EXPECT_EQ(status, 0) << name;
            EXPECT_EQ(d, (Parameter_Designation{3, slot, 0, 0, 2, 2})) << name << " -> " << d.number;
        }
    }
    // The special reflections of phase 2 in pattern 2, numbered after its
    // further parameters: the first one's three leading words are the
    // table's slots 98 to 100 when no further parameter precedes them.
    for (int furth : {3, 0}) {
        s.r.phase[1].Furth = furth;
        s.r.phase[1].Last_Further_Slot = 97 + furth;
        s.r.phase_pattern[1][1].Nsp_Ref = 3;
        for (int slot = 98; slot <= 97 + furth + 15; ++slot) {
            const std::string name = Phase_Parameter_Name(s, 2, slot, 2);
            ASSERT_FALSE(name.empty()) << slot;
            if (furth == 0 && slot <= 100) rows_named(Phase_Parameter_Keys(), word_of(name, 8), phase_rows);
            int status = -7;
            const Parameter_Designation d = decode(s, name, status);
            EXPECT_EQ(status, 0) << name;
            EXPECT_EQ(d, (Parameter_Designation{3, slot, 0, 0, 2, 2})) << name << " -> " << d.number;
        }
    }
    // Slot 51 is named L-Size or Z0, never Size1; the table's Size1 row is
    // checked by hand.
    {
        int status = -7;
        EXPECT_EQ(decode(s, "Size1_ph2_pat2", status), (Parameter_Designation{3, 51, 0, 0, 2, 2}));
        EXPECT_EQ(status, 0);
        rows_named(Phase_Parameter_Keys(), "SIZE1", phase_rows);
    }
    EXPECT_EQ(phase_rows.size(), 133u);
    for (std::size_t i = 0; i < Phase_Parameter_Keys().size(); ++i)
        if (!phase_rows.count(static_cast<int>(i))) ADD_FAILURE() << "not covered: " << Phase_Parameter_Keys()[i].word;
}
