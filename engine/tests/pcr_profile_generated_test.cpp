// SPDX-License-Identifier: GPL-3.0-or-later
// Phase profile blocks made by the seeded generator of tools/engine
// (pcr_profile_block.py, independent of the reader): every value and code
// the generator worked out is read back, and the mutated copies give the
// status and the physical line they name.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "engine_fixture.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// Runs every .pcr block of one data directory through Read_Pcr_Phase_Profile and compares the
// outcome with the .expected file of the same stem. That file is a run of key and value tokens:
// status and line describe the outcome, set.* keys go through apply into a fresh job before the
// read, and the others are looked up in the job afterwards, mostly by number_of. Keys are dotted
// paths whose pattern, slot and vector numbers start at 1, while the arrays start at 0. Only phase
// 1 is used, which is index 0 throughout.
const fs::path Data = fs::path(KESTREL_ENGINE_TEST_DATA) / "pcr_profile_generated";

std::vector<std::string> split(const std::string& key) {
    std::vector<std::string> part;
    std::stringstream ss(key);
    for (std::string t; std::getline(ss, t, '.');) part.push_back(t);
    return part;
}

// The phase's and its patterns' words, as the phase reader leaves them.
void apply(Engine_Job& job, const std::string& key, const std::string& value) {
    Engine_State& s = job.state;
    Phase_Control& pc = s.r.phase[0];
    const std::vector<std::string> part = split(key);
    // Three parts name a pattern, two do not: "set.2.Npr" with value 7 sets
    // phase_pattern[1][0].Npr to 7, while "set.Laue" goes to the phase itself.
    if (part.size() == 3) {
        const std::size_t p = static_cast<std::size_t>(std::stoi(part[1]) - 1);
        Phase_Pattern& q = s.r.phase_pattern[p][0];
        Pattern_Control& pat = s.r.pattern[p];
        const int v = std::stoi(value);
        // The map holds addresses inside the job, so the assignment through at() writes straight
        // into it. An unlisted word throws std::out_of_range instead of being ignored, so a new
        // generator word needs an entry here.
        const std::map<std::string, int*> words = {
            {"Contribution", &q.Contribution}, {"Irf", &q.Irf},       {"Npr", &q.Npr},
            {"Uni", &pat.Uni},                 {"Nor", &pat.Nor},     {"Ratio_Negative", &pat.Ratio_Negative},
            {"Ph_Shift", &q.Ph_Shift},         {"Nsp_Ref", &q.Nsp_Ref}};
        *words.at(part[2]) = v;
        return;
    }
    const std::string& w = part[1];
    // Values are read with >>, which cannot yield an empty token, so "-" stands for an empty
    // Table_Setting.
    if (w == "NPATT") s.kept.header.NPATT = std::stoi(value);
    else if (w == "Table_Setting") s.kept.structure[0].Group.Table_Setting = value == "-" ? "" : value;
    else if (w == "Minus") pc.Nvk_Sign_Marker = value == "1" ? "Y" : "N";
    else {
        const std::map<std::string, int*> words = {{"Jbt", &pc.Jbt}, {"Laue", &pc.Laue}, {"Str", &pc.Str},
                                                   {"Sol", &pc.Sol}, {"Furth", &pc.Furth}, {"Nvk", &pc.Nvk}};
        *words.at(w) = std::stoi(value);
    }
}

// What the reader stored under a key of the generator's list.
double number_of(const Engine_Job& job, const std::string& key) {
    const Engine_State& s = job.state;
    const Phase_Control& pc = s.r.phase[0];
    const std::vector<std::string> part = split(key);
    // Key numbers must be 1 or more, since 1 is subtracted before the unsigned conversion. A key
    // with too few parts throws from at().
    auto index = [&](std::size_t i) { return static_cast<std::size_t>(std::stoi(part.at(i)) - 1); };
    // "v.1.17" reads Par_Value[0][16] of pattern 1, and "c.1.17" the code of the same slot.
    if (part[0] == "v" || part[0] == "c") {
        const Phase_Params_Block& b = s.r.phase_params[index(1)].get();
        return (part[0] == "v" ? b.Par_Value : b.Par_Code)[0][index(2)];
    }
    if (part[0] == "cell") return s.r.phase_pattern[index(1)][0].Cell_Parameters[index(2)];
    if (part[0] == "k") return s.r.vectors[0].Value.at(index(1))[index(2)];
    if (part[0] == "kc") return s.r.vectors[0].Code.at(index(1))[index(2)];
    // A two-part name not matched here falls through to the map below, whose at() throws.
    if (part.size() == 2) {
        const Phase_Profile_Pattern& qp = s.r.profile_pattern[index(1)][0];
        if (part[0] == "Irf") return s.r.phase_pattern[index(1)][0].Irf;
        if (part[0] == "Num_ScaleFact") return qp.Num_ScaleFact;
        if (part[0] == "Pref_Axis_Count") return qp.Pref_Axis_Count;
        if (part[0] == "N_Int_steps") return qp.N_Int_steps;
    }
    const Phase_Profile& pf = s.r.profile[0];
    const std::map<std::string, double> words = {
        {"Strain_Model", pc.Strain_Model}, {"Size_Model", pc.Size_Model},
        {"ModS", pc.ModS},                 {"Ext_Model", pf.Ext_Model},
        {"Zero_Condition_Count", pf.Zero_Condition_Count}, {"Chirality_Flag", pf.Chirality_Flag ? 1 : 0},
        {"Last_Further_Slot", pc.Last_Further_Slot}};
    return words.at(part[0]);
}

}  // namespace

TEST(Pcr_Profile_Generated, EveryBlockReadsBackItsValues) {
    int blocks = 0, mutated = 0, checked = 0;
    for (const auto& entry : fs::directory_iterator(Data)) {
        if (entry.path().extension() != ".pcr") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        Scratch_Dir dir;
        Message_Capture capture;
        auto job = std::make_unique<Engine_Job>();
        job->state.kept.structure[0].Group.Lattice_Letter = "P";
        std::ifstream expected(fs::path(Data) / (name + ".expected"));
        int status = 0, line = 0;
        std::vector<std::pair<std::string, std::string>> values;
        // The set.* words take effect as they are met, so all are in place before the reader runs.
        // Other pairs wait in values because their results do not exist yet.
        for (std::string k, v; expected >> k >> v;) {
            if (k == "status") status = std::stoi(v);
            else if (k == "line") line = std::stoi(v);
            else if (k.starts_with("set.")) apply(*job, k, v);
            else values.emplace_back(k, v);
        }
        fs::copy_file(entry.path(), dir.path() / "block.pcr");
        ASSERT_EQ(core::unit_open(Pcr_Unit, "block.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        core::Init_Line_Reader();
        Read_Pcr_Phase_Profile(*job, 1);
        const core::Line_Reader_State& st = core::line_reader_state();
        if (status == 0) {
            ++blocks;
            // A failed ASSERT leaves the whole test, so later blocks and the totals are then not
            // checked.
            ASSERT_EQ(st.Status, 0) << st.Message_Lines[0] << " / " << st.Message_Lines[1];
            for (const auto& [k, v] : values) {
                // Labels are text and are compared exactly: "Label.3" is Further_Label[0][2]. They
                // do not add to checked.
                if (k.starts_with("Label.")) {
                    EXPECT_EQ(job->state.r.Further_Label[0].at(static_cast<std::size_t>(std::stoi(k.substr(6)) - 1)), v);
                    continue;
                }
                // The tolerance is absolute up to a magnitude of 1 and relative above it: 2e-6 for
                // 0.5, 0.002 for 1000.
                const double want = std::stod(v);
                // Single-precision storage of the decimals written; the
                // metric terms from single-precision cell arithmetic.
                EXPECT_NEAR(number_of(*job, k), want, 2e-6 * std::max(1.0, std::fabs(want))) << k;
                ++checked;
            }
            // The closing line must be the next one unread, which shows that the reader took
            // neither too few lines nor too many.
            std::string rest;
            EXPECT_EQ(core::unit_read_line(Pcr_Unit, rest), 0);
            EXPECT_EQ(rest, "END OF BLOCK");
        } else {
            ++mutated;
            // For a positive status only the sign is compared, but a negative one must match
            // exactly.
            if (status > 0) EXPECT_GT(st.Status, 0);
            else EXPECT_EQ(st.Status, status);
            if (line > 0) {
                // The number is padded to six places, as in the message. The text may stand in any
                // stored message line, so all of them are searched.
                const std::string at = "Please check your input file at line: " + core::fmt_int(line, 6);
                bool found = false;
                for (int m = 0; m < st.Message_Count; ++m) found = found || st.Message_Lines[m].find(at) != std::string::npos;
                EXPECT_TRUE(found) << st.Message_Lines[0] << " / " << st.Message_Lines[1] << " / " << st.Message_Lines[2];
            }
        }
    }
    // The totals must change with the data set. They also keep an empty directory or unread values
    // from passing unnoticed.
    EXPECT_EQ(blocks, 60);
    EXPECT_EQ(mutated, 60);
    EXPECT_GT(checked, 3000);
}
