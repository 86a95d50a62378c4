// SPDX-License-Identifier: GPL-3.0-or-later
// Control files made by the seeded generator of tools/engine (independent of
// the reader): every value the generator worked out is read back, and its
// mutated copies give the status and the physical line it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "engine_fixture.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// Holds pairs of files: each name.pcr is read by the code under test, and name.expected with the
// same stem lists what the read must give.
const fs::path Data = fs::path(KESTREL_ENGINE_TEST_DATA) / "pcr_generated";

// The value of a key of the generator's list, as the reader stored it.
std::optional<double> number_of(const Engine_Job& job, const std::string& key) {
    // A key is split at its dots: the first part picks the block, the later ones a field and its
    // numbers. Numbers in keys count from 1 and the arrays from 0, hence each "- 1". For example
    // "ph2.pat1.value.3" ends at phase_params[0], Par_Value[1][2].
    const Engine_State& s = job.state;
    std::vector<std::string> part;
    std::stringstream ss(key);
    for (std::string t; std::getline(ss, t, '.');) part.push_back(t);
    // A key with too few parts throws here through at(), and a part that is no number throws in
    // stoi, so a malformed key fails the test instead of reading some other slot.
    auto index = [&](std::size_t i) { return std::stoi(part.at(i)); };
    const std::map<std::string, double> header = {
        {"Global_Chi2", s.kept.header.Global_Chi2}, {"NPATT", s.kept.header.NPATT},
        {"Single_Pattern_Layout", s.kept.header.Single_Pattern_Layout}, {"Opt", s.kept.header.Opt},
        {"Aut", s.kept.header.Aut}};
    if (part[0] == "header") {
        if (part[1] == "W_PAT") return s.kept.header.W_PAT[index(2) - 1];
        if (part[1] == "Pattern_Flag") return s.kept.header.Pattern_Flag[index(2) - 1];
        // An unknown name throws in at() instead of yielding a zero that might match by chance.
        // The other name tables of this function work the same way. Flags and integers come back
        // as doubles, so one comparison serves them all.
        return header.at(part[1]);
    }
    if (part[0] == "run") {
        const Run_Control& r = s.r.run;
        if (part[1] == "Plot_Low") return r.Plot_Low[index(2) - 1];
        if (part[1] == "Plot_High") return r.Plot_High[index(2) - 1];
        const std::map<std::string, double> run = {
            {"Nph", r.Nph}, {"Dum", r.Dum}, {"NCY", r.NCY}, {"Eps", r.Eps}, {"Ias", r.Ias},
            {"Pattern_To_Plot", r.Pattern_To_Plot}, {"Restraints_Present", r.Restraints_Present}};
        return run.at(part[1]);
    }
    if (part[0].starts_with("atom")) {
        // "atom12" gives 12 after the four letters are cut off, thus atoms.at(11). A number beyond
        // the atoms read throws, so a list that came out too short is noticed.
        const Atom_Entry& a = s.r.atoms.at(std::stoul(part[0].substr(4)) - 1);
        if (part[1] == "value") return a.Atom_Value[index(2) - 1];
        if (part[1] == "code") return a.Atom_Code[index(2) - 1];
        const std::map<std::string, double> f = {{"N_t", a.N_t}, {"Mag", a.Mag}, {"Vek", a.Vek}, {"Spc", a.Spc},
                                                 {"Nki", a.Nki}};
        return f.at(part[1]);
    }
    if (part[0].starts_with("sash")) {
        const Sash_Record& r = s.r.atom_tables.Sash.Records.at(std::stoul(part[0].substr(4)) - 1);
        // The nine frame numbers run row by row through a 3 by 3 array: number 6 gives 5 / 3 = 1
        // and 5 % 3 = 2, thus Local_Frame[1][2].
        if (part[1] == "frame") return r.Local_Frame[(index(2) - 1) / 3][(index(2) - 1) % 3];
        if (part[1] == "term") return r.Terms.at(index(2) - 1)[index(3) - 1];
        return r.Coefficients;
    }
    // Must be tested before the single letter "p" further down: "ph1" also begins with "p", and
    // there stoi would be handed "h1" and throw.
    if (part[0].starts_with("ph")) {
        const int k = std::stoi(part[0].substr(2)) - 1;
        const Phase_Control& pc = s.r.phase[k];
        if (part[1].starts_with("pat")) {
            const int n = std::stoi(part[1].substr(3)) - 1;
            // The two index orders differ in kind: phase_pattern takes the pattern and then the
            // phase, while the parameter block is chosen by pattern and indexed by phase inside
            // it.
            const Phase_Pattern& pp = s.r.phase_pattern[n][k];
            const Phase_Params_Block& b = s.r.phase_params[n].get();
            if (part[2] == "value") return b.Par_Value[k][index(3) - 1];
            if (part[2] == "code") return b.Par_Code[k][index(3) - 1];
            if (part[2] == "Pr") return pp.Profile_Values[index(3) - 1];
            const std::map<std::string, double> f = {{"Npr", pp.Npr}, {"Brind", pp.Brind},
                                                     {"Contribution", pp.Contribution}, {"Irf", pp.Irf}};
            return f.at(part[2]);
        }
        if (part[1].starts_with("vec")) {
            const int v = std::stoi(part[1].substr(3)) - 1;
            const Phase_Vectors& pv = s.r.vectors[k];
            // Any third part other than "value" reads the code.
            return part[2] == "value" ? pv.Value.at(v)[index(3) - 1] : pv.Code.at(v)[index(3) - 1];
        }
        const Soft_Constraints& soft = s.r.atom_tables.Soft[k];
        if (part[1].starts_with("dist")) {
            const Distance_Constraint& d = soft.Distances.at(std::stoul(part[1].substr(4)) - 1);
            const std::map<std::string, double> f = {
                {"Atom1", d.Atom1}, {"Atom2", d.Atom2}, {"Distance", d.Distance}, {"Sigma", d.Sigma}};
            return f.at(part[2]);
        }
        // The prefix tests are case-sensitive, which keeps "ang1", an angle constraint, apart from
        // "Ang", the phase field in the table at the end of this block. "mom1" and "Mom" are kept
        // apart in the same way.
        if (part[1].starts_with("ang")) {
            const Angle_Constraint& a = soft.Angles.at(std::stoul(part[1].substr(3)) - 1);
            if (part[2].starts_with("Atom")) return a.Atoms[std::stoi(part[2].substr(4)) - 1];
            return part[2] == "Angle" ? a.Angle : a.Sigma;
        }
        if (part[1].starts_with("mom")) {
            const Moment_Constraint& m = soft.Moments.at(std::stoul(part[1].substr(3)) - 1);
            return part[2] == "Moment" ? m.Moment : m.Sigma;
        }
        // The grid, like Ang below, lives in the kept part of the state; the other phase values
        // come from the part named r.
        if (part[1] == "grid") return s.kept.phase[k].Density_Map_Grid[index(2) - 1];
        const Phase_Modes& modes = s.r.atom_tables.Modes[k];
        if (part[1] == "selection") return modes.Amplitude_Selection[index(2) - 1];
        if (part[1].starts_with("mode")) {
            const Vector_Mode& m = modes.Vector_Modes.at(std::stoul(part[1].substr(4)) - 1);
            if (part[2] == "Vector") return m.Vector[index(3) - 1];
            return part[2] == "Coeff" ? m.Coeff : m.Mode_Number;
        }
        const std::map<std::string, double> f = {
            {"Nat", pc.Nat}, {"Jbt", pc.Jbt}, {"Nvk", pc.Nvk}, {"Dis", pc.Dis}, {"Ang", s.kept.phase[k].Ang},
            {"Str", pc.Str}, {"Command_Count", pc.Command_Count}, {"Mom", pc.Mom_Restraints},
            {"Max_Amplitude", pc.Max_Amplitude}};
        return f.at(part[1]);
    }
    if (part[0] == "wght") {
        const Weight_Scheme_Record& w = job.arrays.WGHT.data.at(static_cast<std::size_t>(index(1) - 1));
        // "a" reads the first weight value; any other name reads the refine flag as 0 or 1.
        return part[2] == "a" ? w.Values[0] : static_cast<double>(w.Refine);
    }
    if (part[0][0] == 'p') {
        const int n = std::stoi(part[0].substr(1)) - 1;
        const Pattern_Control& p = s.r.pattern[n];
        const Pattern_Params& g = s.r.pattern_params[n];
        if (part[1] == "glb_value") return g.Glb_Value[index(2) - 1];
        if (part[1] == "glb_code") return g.Glb_Code[index(2) - 1];
        if (part[1] == "bkg_position") return p.Bkg_Position[index(2) - 1];
        if (part[1] == "Lambda_Weight") return p.Lambda_Weight[index(2) - 1];
        if (part[1] == "Nor") return p.Nor;
        const std::map<std::string, double> f = {
            {"Job", p.Job}, {"Npr", p.Npr}, {"Nba", p.Nba}, {"Nba_Sign", p.Nba_Sign},
            {"Neutron_Like", p.Neutron_Like}, {"Ls2", p.Ls2}, {"Prf", p.Prf}, {"Wdt", p.Wdt},
            {"Lambda1", p.Lambda1}, {"Ratio_Negative", p.Ratio_Negative}, {"muR", p.muR}, {"muR2", p.muR2},
            {"Iabscor", p.Iabscor}, {"Thmin", p.Thmin}, {"Step", p.Step}, {"Thmax", p.Thmax},
            {"Bkpos", p.Bkpos}, {"Revavuz_Window", p.Revavuz_Window}};
        return f.at(part[1]);
    }
    // A first part that fits no block gives an empty result, which the caller's ASSERT_TRUE
    // reports together with the key.
    return std::nullopt;
}

// Texts: the generator writes a blank as "~".
std::string text_of(const Engine_Job& job, const std::string& key) {
    // Keys that begin with "text." are looked up in the job. The rest concern the session's file
    // names and carry the pattern number after the last dot: "files.Data_Codes.2" reads
    // Data_Codes[1].
    if (key.starts_with("text.")) {
        std::vector<std::string> part;
        std::stringstream ss(key);
        for (std::string t; std::getline(ss, t, '.');) part.push_back(t);
        const Resettable& r = job.state.r;
        if (part[1].starts_with("atom")) return std::string(core::trim(r.atoms.at(std::stoul(part[1].substr(4)) - 1).Atom));
        if (part[1].starts_with("sash"))
            return std::string(core::trim(r.atom_tables.Sash.Records.at(std::stoul(part[1].substr(4)) - 1).Kind));
        // Modes and moments need a fourth part, while phase texts such as "text.ph1.name" have
        // three and pass on to the lines below. For a moment the fourth part is only counted, not
        // read.
        if (part.size() > 3 && part[2].starts_with("mode")) {
            const Vector_Mode& m =
                r.atom_tables.Modes.at(std::stoul(part[1].substr(2)) - 1).Vector_Modes.at(std::stoul(part[2].substr(4)) - 1);
            return std::string(core::trim(part[3] == "Atom" ? m.Atom : m.Irrep));
        }
        if (part.size() > 3 && part[2].starts_with("mom"))
            return std::string(core::trim(
                r.atom_tables.Soft.at(std::stoul(part[1].substr(2)) - 1).Moments.at(std::stoul(part[2].substr(3)) - 1).Identifier));
        const Phase_Control& pc = r.phase.at(std::stoul(part[1].substr(2)) - 1);
        if (part[2] == "name") return std::string(core::trim(pc.Phase_Name));
        if (part[2] == "symbol") return std::string(core::trim(pc.Space_Group_Symbol));
        // Returned untrimmed, unlike the name and the symbol, so that a marker of one blank still
        // equals an expected "~" once that is turned into a blank.
        if (part[2] == "Nvk_Sign_Marker") return pc.Nvk_Sign_Marker;
        // An unknown name gives a text that shows up in the failed comparison next to its key.
        return "?";
    }
    const Job_Files& f = engine_session().files;
    const int n = std::stoi(key.substr(key.rfind('.') + 1)) - 1;
    return key.starts_with("files.Data_Code") ? f.Data_Codes[n] : f.Data_Extensions[n];
}

}  // namespace

// Each control file gets a scratch directory and a new job. Its expected list is sorted into
// instructions (status, line, file) and values; status 0 leads to the comparison of values and a
// second, whole read, any other status to the check of the error.
TEST(Pcr_Generated, EveryFileReadsBackItsValues) {
    int files = 0, mutated = 0;
    for (const auto& entry : fs::directory_iterator(Data)) {
        if (entry.path().extension() != ".pcr") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        Scratch_Dir dir;
        Message_Capture capture;
        // The code matches the name of the copy made below. The data code has to be set as well,
        // since the reader asks for a name when a one-pattern file is read without one.
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
        std::ifstream expected(fs::path(Data) / (name + ".expected"));
        int status = 0, line = 0;
        std::vector<std::pair<std::string, std::string>> values;
        // Pairs are split at white space, so a value cannot contain a blank; this is why texts
        // carry "~" instead.
        for (std::string k, v; expected >> k >> v;) {
            if (k == "status") status = std::stoi(v);
            else if (k == "line") line = std::stoi(v);
            else if (k == "file") dir.write(v, "x\n");
            else values.emplace_back(k, v);
        }
        fs::copy_file(entry.path(), dir.path() / "job.pcr");
        ASSERT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        auto job = std::make_unique<Engine_Job>();
        Read_Pcr_Global_Part(*job);
        // Every block of the file; the symmetry constraints, which rewrite
        // the codes as read, are checked by their own tests.
        if (core::line_reader_state().Status == 0) Read_Pcr_Parameters(*job);
        // Each block is read only while the status is still 0, so the first error keeps its status
        // and message lines for the checks below.
        if (core::line_reader_state().Status == 0) Read_Pcr_Plot_Request(*job);
        const core::Line_Reader_State& st = core::line_reader_state();
        if (status == 0) {
            ++files;
            EXPECT_EQ(st.Status, 0) << st.Message_Lines[0] << " / " << st.Message_Lines[1];
            // After a failed read the job is only partly filled; comparing its values would bury
            // the real message under further failures.
            if (st.Status != 0) continue;
            for (const auto& [k, v] : values) {
                if (k.starts_with("files.") || k.starts_with("text.")) {
                    std::string want = v;
                    std::replace(want.begin(), want.end(), '~', ' ');
                    EXPECT_EQ(text_of(*job, k), want) << k;
                    continue;
                }
                const double want = std::stod(v);
                const std::optional<double> got = number_of(*job, k);
                ASSERT_TRUE(got) << k;
                // Single-precision storage of the decimals written.
                EXPECT_NEAR(*got, want, 1e-6 * std::max(1.0, std::fabs(want))) << k;
            }
            // The same file read whole into a new job: the symmetry-constraint
            // pass runs over every phase kind and layout and reports nothing,
            // and the plot request after the phases is still found.
            core::unit_close(Pcr_Unit);
            ASSERT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
            auto whole = std::make_unique<Engine_Job>();
            Read_Pcr_File(*whole);
            EXPECT_EQ(st.Status, 0) << "whole file: " << st.Message_Lines[0] << " / " << st.Message_Lines[1];
            // The block-by-block read serves as the reference: equal values show that the
            // constraint pass left the reader where the plot request can be found.
            EXPECT_EQ(whole->state.r.run.Pattern_To_Plot, job->state.r.run.Pattern_To_Plot);
        } else {
            ++mutated;
            // A positive status is compared by sign only, while a negative one, such as -1 at the
            // end of the file, must match exactly.
            if (status > 0) EXPECT_GT(st.Status, 0);
            else EXPECT_EQ(st.Status, status) << st.Message_Lines[0] << " / " << st.Message_Lines[1];
            if (line > 0) {
                bool found = false;
                const std::string at = "Please check your input file at line: " + core::fmt_int(line, 6);
                for (int m = 0; m < st.Message_Count; ++m) found = found || st.Message_Lines[m].find(at) != std::string::npos;
                EXPECT_TRUE(found) << st.Message_Lines[0] << " / " << st.Message_Lines[1] << " / " << st.Message_Lines[2]
                                   << " / " << st.Message_Lines[3];
            }
        }
    }
    // Without these counts an empty or incomplete data directory would pass, as the loop would
    // have nothing to compare. They must change along with the set of generated files.
    EXPECT_EQ(files, 40);
    EXPECT_EQ(mutated, 40);
}

