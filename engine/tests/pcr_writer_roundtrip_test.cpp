// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer checked by the reader: control files read, written
// and read again give the records they were written from, and a second
// writing of the same state gives the same bytes. The files are those of the
// seeded generator of tools/engine (both layouts, every background kind,
// excluded regions, WGHT and VARY/FIX lines) and the writer's own fixture
// (scattering factors, time-of-flight and energy patterns, microabsorption,
// additional background profiles, a Laue pattern).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

const fs::path Generated = fs::path(KESTREL_ENGINE_TEST_DATA) / "pcr_generated";
const fs::path Own = fs::path(KESTREL_ENGINE_TEST_DATA) / "pcr_writer";

std::string status_text() {
    const core::Line_Reader_State& st = core::line_reader_state();
    std::string s = "status " + std::to_string(st.Status);
    for (int m = 0; m < st.Message_Count; ++m) s += " / " + st.Message_Lines[static_cast<std::size_t>(m)];
    return s;
}

// The global part and the pattern parameters of a control file on unit 1.
std::unique_ptr<Engine_Job> read_front(const std::string& file) {
    core::unit_close(Pcr_Unit);
    EXPECT_EQ(core::unit_open(Pcr_Unit, file, core::Open_Status::Old, core::Open_Action::Read), 0) << file;
    auto job = std::make_unique<Engine_Job>();
    Read_Pcr_Global_Part(*job);
    if (core::line_reader_state().Status == 0) Read_Pcr_Pattern_Parameters(*job);
    return job;
}

// A value as it reads back from d decimals.
float decimals(float x, int d) {
    const double scale = std::pow(10.0, d);
    return static_cast<float>(std::round(static_cast<double>(x) * scale) / scale);
}

// The fields whose columns keep fewer decimals than the generator's values
// carry: the WGHT coefficients (F9.4); on the zero-point line the codes of a
// constant-wavelength pattern (F7.1, the wavelength's code F8.2) and the
// values of a time-of-flight pattern (F10.3, codes F8.2) or an energy
// pattern (F10.5, codes F8.2).
void round_as_written(Engine_Job& job) {
    for (int i = 0; i < job.state.kept.header.NPATT; ++i) {
        Pattern_Control& p = job.state.r.pattern[i];
        if (p.Iwg == 3 && static_cast<std::size_t>(i) < job.arrays.WGHT.data.size())
            for (float& w : job.arrays.WGHT.data[i].Values) w = decimals(w, 4);
        auto& v = job.state.r.pattern_params[i].Glb_Value;
        auto& c = job.state.r.pattern_params[i].Glb_Code;
        if (p.Int != 0 || job.state.r.run.Cry != 0) continue;
        if (p.Uni == 0) {
            for (int k : {0, 1, 2}) c[k] = decimals(c[k], 1);
            c[8] = decimals(c[8], 2);
        } else if (p.Uni == 1 || p.Uni == 2) {
            const int d = p.Uni == 1 ? 3 : 5;
            for (int k : {0, 1, 2}) v[k] = decimals(v[k], d), c[k] = decimals(c[k], 2);
            p.Dtt1_Total = decimals(p.Dtt1_Total, d);
            p.Dtt2_Total = decimals(p.Dtt2_Total, d);
        }
    }
}

#define SAME_FIELD(a, b, f) EXPECT_EQ((a).f, (b).f) << what << " " #f

// The records the global part and the pattern parameters fill, field by
// field where a difference must be named.
void expect_same(const Engine_Job& x, const Engine_Job& y, const Job_Files& fx, const Job_Files& fy) {
    const Engine_State& a = x.state;
    const Engine_State& b = y.state;
    std::string what = "header";
    SAME_FIELD(a.kept.header, b.kept.header, NPATT);
    SAME_FIELD(a.kept.header, b.kept.header, Title);
    SAME_FIELD(a.kept.header, b.kept.header, Opt);
    SAME_FIELD(a.kept.header, b.kept.header, Aut);
    SAME_FIELD(a.kept.header, b.kept.header, Pattern_Flag);
    // G14.4 keeps four significant digits of the chi-square.
    EXPECT_NEAR(a.kept.header.Global_Chi2, b.kept.header.Global_Chi2, 5e-4 * a.kept.header.Global_Chi2);
    const int n = a.kept.header.NPATT;
    for (int i = 0; i < n; ++i)  // F6.3 of the normalised weights
        EXPECT_NEAR(a.kept.header.W_PAT[i], b.kept.header.W_PAT[i], 1.5e-3) << "W_PAT " << i + 1;
    EXPECT_EQ(a.r.run, b.r.run);
    what = "run";
    SAME_FIELD(a.r.run, b.r.run, NCY);
    SAME_FIELD(a.r.run, b.r.run, Eps);
    SAME_FIELD(a.r.run, b.r.run, Refined_Parameter_Count);
    SAME_FIELD(a.r.run, b.r.run, Pcr);
    SAME_FIELD(a.r.run, b.r.run, Rpa);
    SAME_FIELD(a.r.run, b.r.run, Cry);
    for (int i = 0; i < n; ++i) {
        what = "pattern " + std::to_string(i + 1);
        const Pattern_Control& p = a.r.pattern[i];
        const Pattern_Control& q = b.r.pattern[i];
        EXPECT_EQ(p, q) << what;
        if (!(p == q)) {
            SAME_FIELD(p, q, Job); SAME_FIELD(p, q, Npr); SAME_FIELD(p, q, Nba); SAME_FIELD(p, q, Nba_Sign);
            SAME_FIELD(p, q, Nex); SAME_FIELD(p, q, Nsc); SAME_FIELD(p, q, Iwg); SAME_FIELD(p, q, Uni);
            SAME_FIELD(p, q, Int); SAME_FIELD(p, q, Ipr); SAME_FIELD(p, q, Prf); SAME_FIELD(p, q, Ls2);
            SAME_FIELD(p, q, Ratio_Negative); SAME_FIELD(p, q, Iabscor); SAME_FIELD(p, q, Bkg_Refined);
            SAME_FIELD(p, q, MORE); SAME_FIELD(p, q, N_Back_Profiles); SAME_FIELD(p, q, Back_Profile_Codes);
            SAME_FIELD(p, q, Lambda1); SAME_FIELD(p, q, Lambda2); SAME_FIELD(p, q, Lambda_Weight);
            SAME_FIELD(p, q, Bkpos); SAME_FIELD(p, q, Wdt); SAME_FIELD(p, q, Cthm); SAME_FIELD(p, q, muR);
            SAME_FIELD(p, q, muR2); SAME_FIELD(p, q, AsyLim); SAME_FIELD(p, q, Rpolarz);
            SAME_FIELD(p, q, Thmin); SAME_FIELD(p, q, Step); SAME_FIELD(p, q, Thmax); SAME_FIELD(p, q, PSD);
            SAME_FIELD(p, q, Sent0); SAME_FIELD(p, q, Revavuz_Window); SAME_FIELD(p, q, Bank_2Theta);
            SAME_FIELD(p, q, Dtt1_Total); SAME_FIELD(p, q, Dtt2_Total); SAME_FIELD(p, q, Dtt1t_Total);
            SAME_FIELD(p, q, Dtt2t_Total); SAME_FIELD(p, q, Excl_Low); SAME_FIELD(p, q, Excl_High);
            SAME_FIELD(p, q, Bkg_Position); SAME_FIELD(p, q, Sfac_Name); SAME_FIELD(p, q, Sfac_Type);
            SAME_FIELD(p, q, Sfac_Point_Count); SAME_FIELD(p, q, Sfac_Value1); SAME_FIELD(p, q, Sfac_Value2);
            SAME_FIELD(p, q, Sfac_Table_X); SAME_FIELD(p, q, Sfac_Table_Y);
        }
        const Pattern_Params& g = a.r.pattern_params[i];
        const Pattern_Params& h = b.r.pattern_params[i];
        for (int k = 0; k < NGL; ++k) {
            EXPECT_EQ(g.Glb_Value[k], h.Glb_Value[k]) << what << " global parameter " << k + 1;
            EXPECT_EQ(g.Glb_Code[k], h.Glb_Code[k]) << what << " code of global parameter " << k + 1;
        }
        EXPECT_EQ(a.kept.pattern[i], b.kept.pattern[i]) << what << " VARY/FIX and Laue block";
        EXPECT_EQ(x.arrays.WGHT.data.at(i), y.arrays.WGHT.data.at(i)) << what << " WGHT";
        EXPECT_EQ(fx.Data_Codes[i], fy.Data_Codes[i]) << what;
        EXPECT_EQ(fx.Data_Extensions[i], fy.Data_Extensions[i]) << what;
        EXPECT_EQ(fx.Spr_Files[i], fy.Spr_Files[i]) << what;
    }
}

// Reads job.pcr, writes it over itself, reads it back and writes it again:
// the records read back equal those read first, the second file equals the
// first byte for byte. Returns the first written text.
std::string round_trip(Scratch_Dir& dir, const std::string& label) {
    SCOPED_TRACE(label);
    auto first = read_front("job.pcr");
    EXPECT_EQ(core::line_reader_state().Status, 0) << status_text();
    if (core::line_reader_state().Status != 0) return {};
    const Engine_State read_state = first->state;
    const Job_Files read_files = engine_session().files;
    Engine_Job before = [&] {
        Engine_Job j;
        j.state = read_state;
        j.arrays.WGHT = first->arrays.WGHT;
        round_as_written(j);
        return j;
    }();
    first->state.r.run.Pcr = 1;
    Write_Pcr_File(*first);
    EXPECT_EQ(core::line_reader_state().Status, 0) << status_text();
    const std::string written = dir.read("job.pcr");
    engine_session().files = read_files;  // the reader is given the same session names
    auto second = read_front("job.pcr");
    EXPECT_EQ(core::line_reader_state().Status, 0) << status_text() << "\n" << written;
    if (core::line_reader_state().Status != 0) return written;
    Engine_Job& again = *second;
    // The first reading had the Pcr word of its file.
    again.state.r.run.Pcr = read_state.r.run.Pcr;
    expect_same(before, again, read_files, engine_session().files);
    again.state.r.run.Pcr = 1;
    Write_Pcr_File(again);
    EXPECT_EQ(dir.read("job.pcr"), written) << "the second writing differs";
    // The same state written a second time (the signs restored once only).
    Write_Pcr_File(again);
    EXPECT_EQ(dir.read("job.pcr"), written) << "a second call on the same state differs";
    return written;
}

void set_names() {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    engine_session().files.Data_Extensions[0] = ".dat";
}

}  // namespace

TEST(Pcr_Writer_Round_Trip, GeneratedFilesReadBackTheirRecords) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(Generated)) {
        if (entry.path().extension() != ".pcr") continue;
        const std::string name = entry.path().stem().string();
        if (name.find('_') != std::string::npos) continue;  // the mutated copies
        std::ifstream expected(Generated / (name + ".expected"));
        std::vector<std::string> needed{"data.dat"};
        bool single = false;
        for (std::string k, v; expected >> k >> v;) {
            if (k == "file") needed.push_back(v);
            if (k == "header.Single_Pattern_Layout") single = v == "1";
        }
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // A one-pattern file is written in the one-pattern layout only under a
        // title beginning with "COMM"; both forms are checked.
        std::vector<std::string> forms{text};
        if (single) forms.push_back("COMM " + text);
        for (const std::string& form : forms) {
            Scratch_Dir dir;
            Message_Capture capture;
            set_names();
            for (const std::string& f : needed) dir.write(f, "x\n");
            dir.write("job.pcr", form);
            const std::string written = round_trip(dir, name + (form.starts_with("COMM") ? " (COMM)" : ""));
            ++files;
            // The layout written: NPATT line unless one pattern under COMM.
            const bool npatt_line = written.find("\nNPATT  ") != std::string::npos;
            EXPECT_EQ(npatt_line, !form.starts_with("COMM")) << name;
            const bool s1 = written.find("\n! Files => DAT-file: data.dat,  PCR-file: job\n") != std::string::npos;
            EXPECT_EQ(s1, form.starts_with("COMM")) << name;
        }
    }
    EXPECT_GE(files, 40);
}

TEST(Pcr_Writer_Round_Trip, WriterFixturesReadBackTheirRecords) {
    struct Case {
        const char* file;
        std::vector<std::string> data;
    };
    const std::vector<Case> cases = {
        {"multi_lists.pcr", {"m_1.dat", "m_2.dat", "m_3.dat", "m_4.dat"}},
        {"single_sfac.pcr", {"data.dat"}},
        // A user table of 59 points, which the reader ends without an end
        // line: the written copy must have none either.
        {"single_sfac_full_table.pcr", {"data.dat"}},
        {"laue.pcr", {"data.dat", "laue_a.int", "laue_b.int"}},
    };
    for (const Case& c : cases) {
        Scratch_Dir dir;
        Message_Capture capture;
        set_names();
        for (const std::string& f : c.data) dir.write(f, "x\n");
        fs::copy_file(Own / c.file, dir.path() / "job.pcr");
        round_trip(dir, c.file);
    }
}

namespace {

// The whole control file job.pcr read into a new job, as a run reads it.
std::unique_ptr<Engine_Job> read_whole(const std::string& file) {
    core::unit_close(Pcr_Unit);
    EXPECT_EQ(core::unit_open(Pcr_Unit, file, core::Open_Status::Old, core::Open_Action::Read), 0) << file;
    auto job = std::make_unique<Engine_Job>();
    Read_Pcr_File(*job);
    return job;
}

// The names of the records in which two states differ.
std::string differing_records(const Engine_State& a, const Engine_State& b) {
    std::string d;
#define KESTREL_DIFF(x) if (!(a.x == b.x)) d += " " #x
    KESTREL_DIFF(r.run); KESTREL_DIFF(r.pattern); KESTREL_DIFF(r.pattern_params); KESTREL_DIFF(r.phase);
    KESTREL_DIFF(r.vectors); KESTREL_DIFF(r.phase_pattern); KESTREL_DIFF(r.phase_params); KESTREL_DIFF(r.Further_Label);
    KESTREL_DIFF(r.atoms); KESTREL_DIFF(r.atom_tables); KESTREL_DIFF(r.anneal); KESTREL_DIFF(r.symmetry);
    KESTREL_DIFF(r.phase_globals); KESTREL_DIFF(r.spr); KESTREL_DIFF(r.codes); KESTREL_DIFF(r.Reciprocal_Metric_Terms);
    KESTREL_DIFF(r.profile); KESTREL_DIFF(r.profile_pattern); KESTREL_DIFF(r.special_reflections);
    KESTREL_DIFF(r.reflections); KESTREL_DIFF(r.irf); KESTREL_DIFF(r.Occupancy_Ratio); KESTREL_DIFF(r.cell_matrices);
    KESTREL_DIFF(r.magnetic_prep); KESTREL_DIFF(r.species); KESTREL_DIFF(r.setup); KESTREL_DIFF(r.cycle);
    KESTREL_DIFF(kept.header); KESTREL_DIFF(kept.anneal); KESTREL_DIFF(kept.single_crystal); KESTREL_DIFF(kept.restraints);
    KESTREL_DIFF(kept.domain_records); KESTREL_DIFF(kept.pattern); KESTREL_DIFF(kept.phase); KESTREL_DIFF(kept.structure);
    KESTREL_DIFF(kept.Cell_Constraints_Done); KESTREL_DIFF(kept.Codes_Converted);
#undef KESTREL_DIFF
    return d;
}

// A real value as its written field keeps it: the narrowest fields hold
// three decimals (F11.3 of the time-of-flight widths, F12.3 of a special
// reflection's first term) or five significant digits (G12.5 of the scale);
// the codes of the generator have at most two decimals and keep them.
bool near(float a, float b) { return std::fabs(a - b) <= 5.1e-4f * std::max(1.0f, std::fabs(a)); }

template <std::size_t N>
void expect_near(const std::array<float, N>& a, const std::array<float, N>& b, const std::string& what) {
    for (std::size_t i = 0; i < N; ++i) EXPECT_TRUE(near(a[i], b[i])) << what << " [" << i << "] " << a[i] << " / " << b[i];
}

// The phase records of a file read first and of its written copy read back:
// every word, label and count equal, every value equal to the decimals
// written.
void expect_same_phases(const Engine_State& a, const Engine_State& b) {
    const int nph = a.r.run.Nph, npatt = a.kept.header.NPATT;
    ASSERT_EQ(nph, b.r.run.Nph);
    int atoms = 0;
    for (int k = 0; k < nph; ++k) {
        const std::string what = "phase " + std::to_string(k + 1);
        const Phase_Control& p = a.r.phase[k];
        const Phase_Control& q = b.r.phase[k];
        SAME_FIELD(p, q, Nat); SAME_FIELD(p, q, Dis); SAME_FIELD(p, q, Mom_Restraints); SAME_FIELD(p, q, Jbt);
        SAME_FIELD(p, q, Isy); SAME_FIELD(p, q, Str); SAME_FIELD(p, q, Furth); SAME_FIELD(p, q, Nvk);
        SAME_FIELD(p, q, Nvk_Sign_Marker); SAME_FIELD(p, q, More); SAME_FIELD(p, q, Jdi); SAME_FIELD(p, q, Sol);
        SAME_FIELD(p, q, N_Domains); SAME_FIELD(p, q, Strain_Model); SAME_FIELD(p, q, Size_Model);
        SAME_FIELD(p, q, ModS); SAME_FIELD(p, q, Nsym); SAME_FIELD(p, q, Cen); SAME_FIELD(p, q, Laue);
        SAME_FIELD(p, q, MagMat); SAME_FIELD(p, q, Command_Count); SAME_FIELD(p, q, Command_Lines);
        SAME_FIELD(p, q, Phase_Name); SAME_FIELD(p, q, Space_Group_Symbol); SAME_FIELD(p, q, Cell_Comment);
        SAME_FIELD(p, q, Last_Further_Slot);
        EXPECT_TRUE(near(p.ATZ, q.ATZ)) << what;
        EXPECT_EQ(a.kept.phase[k].Ang, b.kept.phase[k].Ang) << what;
        EXPECT_EQ(a.r.Further_Label[k], b.r.Further_Label[k]) << what;
        EXPECT_EQ(a.r.atom_tables.Soft[k], b.r.atom_tables.Soft[k]) << what;
        EXPECT_EQ(a.r.atom_tables.Modes[k], b.r.atom_tables.Modes[k]) << what;
        EXPECT_EQ(a.r.profile[k], b.r.profile[k]) << what;
        EXPECT_EQ(a.r.vectors[k], b.r.vectors[k]) << what;
        EXPECT_EQ(a.r.symmetry[k], b.r.symmetry[k]) << what;
        for (int n = 0; n < npatt; ++n) {
            const std::string in = what + " pattern " + std::to_string(n + 1);
            const Phase_Pattern& x = a.r.phase_pattern[n][k];
            const Phase_Pattern& y = b.r.phase_pattern[n][k];
            EXPECT_EQ(x.Contribution, y.Contribution) << in;
            EXPECT_EQ(x.Irf, y.Irf) << in;
            EXPECT_EQ(x.Npr, y.Npr) << in;
            EXPECT_EQ(x.Jtyp, y.Jtyp) << in;
            EXPECT_EQ(x.Nsp_Ref, y.Nsp_Ref) << in;
            EXPECT_EQ(x.Ph_Shift, y.Ph_Shift) << in;
            expect_near(x.Profile_Values, y.Profile_Values, in + " Pr");
            expect_near(x.Cell_Parameters, y.Cell_Parameters, in + " cell");
            Phase_Profile_Pattern xp = a.r.profile_pattern[n][k];
            // The count of integration steps is written for the March-Dollase-Wright model only.
            if (a.r.pattern[n].Nor != 3) xp.N_Int_steps = b.r.profile_pattern[n][k].N_Int_steps;
            EXPECT_EQ(xp, b.r.profile_pattern[n][k]) << in;
            if (x.Contribution == 0) continue;
            const Phase_Params_Block& u = a.r.phase_params[n].get();
            const Phase_Params_Block& w = b.r.phase_params[n].get();
            expect_near(u.Par_Value[k], w.Par_Value[k], in + " value of slot");
            expect_near(u.Par_Code[k], w.Par_Code[k], in + " code of slot");
        }
        for (int i = atoms; i < atoms + std::max(0, p.Nat); ++i) {
            const std::string at = what + " atom " + std::to_string(i + 1);
            const Atom_Entry& x = a.r.atoms[i];
            const Atom_Entry& y = b.r.atoms[i];
            EXPECT_EQ(x.Atom, y.Atom) << at;
            EXPECT_EQ(x.Typ, y.Typ) << at;
            EXPECT_EQ(x.Atom_Comment, y.Atom_Comment) << at;
            EXPECT_EQ(x.N_t, y.N_t) << at;
            EXPECT_EQ(x.Spc, y.Spc) << at;
            EXPECT_EQ(x.Mag, y.Mag) << at;
            EXPECT_EQ(x.Vek, y.Vek) << at;
            EXPECT_EQ(x.Nki, y.Nki) << at;
            EXPECT_EQ(x.Dep, y.Dep) << at;
            EXPECT_EQ(x.Dvek, y.Dvek) << at;
            expect_near(x.Atom_Value, y.Atom_Value, at + " value");
            expect_near(x.Atom_Code, y.Atom_Code, at + " code");
        }
        atoms += std::max(0, p.Nat);
    }
    EXPECT_EQ(a.r.atom_tables.Sash, b.r.atom_tables.Sash);
    EXPECT_EQ(a.r.atom_tables.Magnetic_FF, b.r.atom_tables.Magnetic_FF);
    EXPECT_EQ(a.kept.domain_records, b.kept.domain_records);
    EXPECT_EQ(a.r.run.Pattern_To_Plot, b.r.run.Pattern_To_Plot);
}

}  // namespace

// Every generated file, of every phase kind the reader reads (crystal,
// magnetic, nuclear-and-magnetic, modulated, rigid-body, symmetry modes;
// vectors given with their opposites; phases in several patterns), read
// whole, written and read back: the phase records equal those read first,
// the copy read back gives the same records again, and its writing gives the
// same bytes.
TEST(Pcr_Writer_Round_Trip, GeneratedPhasesReadBackTheirRecords) {
    int files = 0;
    std::set<int> kinds;
    bool opposite_vectors = false, shared_phase = false;
    for (const auto& entry : fs::directory_iterator(Generated)) {
        if (entry.path().extension() != ".pcr") continue;
        const std::string name = entry.path().stem().string();
        if (name.find('_') != std::string::npos) continue;
        SCOPED_TRACE(name);
        std::ifstream expected(Generated / (name + ".expected"));
        Scratch_Dir dir;
        Message_Capture capture;
        set_names();
        dir.write("data.dat", "x\n");
        for (std::string k, v; expected >> k >> v;)
            if (k == "file") dir.write(v, "x\n");
        fs::copy_file(entry.path(), dir.path() / "job.pcr");
        const Job_Files names = engine_session().files;
        auto first = read_whole("job.pcr");
        ASSERT_EQ(core::line_reader_state().Status, 0) << status_text();
        ++files;
        const Engine_State& s = first->state;
        for (int k = 0; k < s.r.run.Nph; ++k) {
            kinds.insert(std::abs(s.r.phase[k].Jbt));
            opposite_vectors = opposite_vectors || s.r.phase[k].Nvk_Sign_Marker == "Y";
            int in = 0;
            for (int n = 0; n < s.kept.header.NPATT; ++n) in += s.r.phase_pattern[n][k].Contribution;
            shared_phase = shared_phase || in >= 2;
        }
        first->state.r.run.Pcr = 1;
        Write_Pcr_File(*first);
        ASSERT_EQ(core::line_reader_state().Status, 0) << status_text();
        const std::string written = dir.read("job.pcr");
        engine_session().files = names;
        auto second = read_whole("job.pcr");
        ASSERT_EQ(core::line_reader_state().Status, 0) << status_text() << "\n" << written;
        expect_same_phases(first->state, second->state);
        // The state as read, before its writing restores signs and the bank angles in it.
        const Engine_State read_back = second->state;
        second->state.r.run.Pcr = 1;
        Write_Pcr_File(*second);
        EXPECT_EQ(dir.read("job.pcr"), written) << "the copy read back writes other bytes";
        engine_session().files = names;
        auto third = read_whole("job.pcr");
        ASSERT_EQ(core::line_reader_state().Status, 0) << status_text();
        third->state.r.run.Pcr = read_back.r.run.Pcr;
        EXPECT_EQ(differing_records(read_back, third->state), "")
            << "the records read back differ from those they were written from";
        // The same state written twice gives the same file.
        third->state.r.run.Pcr = 1;
        Write_Pcr_File(*third);
        Write_Pcr_File(*third);
        EXPECT_EQ(dir.read("job.pcr"), written) << "a second writing of the same state differs";
    }
    EXPECT_GE(files, 40);
    for (int kind : {0, 1, 2, 4, 5, 6, 10, 15}) EXPECT_TRUE(kinds.count(kind)) << "no phase of Jbt " << kind;
    EXPECT_TRUE(opposite_vectors);
    EXPECT_TRUE(shared_phase);
}

// The single-crystal layout of the phase sections (a phase of integrated
// intensities, |Irf| 4: scale factor and domain fractions, extinction, the
// x-Lambda/2 line): a generated job whose first phase is given so, with 1,
// 8, 15 or 22 domains, written and read back is a fixpoint.
TEST(Pcr_Writer_Round_Trip, SingleCrystalLayoutIsAFixpoint) {
    int files = 0;
    for (const char* name : {"gen00", "gen01", "gen02", "gen03"}) {
        SCOPED_TRACE(name);
        Scratch_Dir dir;
        Message_Capture capture;
        set_names();
        dir.write("data.dat", "x\n");
        std::ifstream expected(Generated / (std::string(name) + ".expected"));
        for (std::string k, v; expected >> k >> v;)
            if (k == "file") dir.write(v, "x\n");
        fs::copy_file(Generated / (std::string(name) + ".pcr"), dir.path() / "job.pcr");
        const Job_Files names = engine_session().files;
        auto job = read_whole("job.pcr");
        ASSERT_EQ(core::line_reader_state().Status, 0) << status_text();
        Engine_State& s = job->state;
        s.r.run.Pcr = 1;
        s.r.phase_pattern[0][0].Contribution = 1;
        s.r.phase_pattern[0][0].Irf = 4;
        s.r.phase[0].N_Domains = 1 + files * 7;
        s.r.phase[0].More = 1;
        // A phase of integrated intensities has no size or strain model (the
        // reader gives it none).
        s.r.phase[0].Strain_Model = s.r.phase[0].Size_Model = 0;
        Write_Pcr_File(*job);
        ASSERT_EQ(core::line_reader_state().Status, 0) << status_text();
        std::string written = dir.read("job.pcr");
        EXPECT_NE(written.find("!-------> Scale, Extinction and  Cell Parameters for Pattern #  1"), std::string::npos);
        EXPECT_NE(written.find("!  Scale Factor + Domain Fractions "), std::string::npos);
        engine_session().files = names;
        auto second = read_whole("job.pcr");
        ASSERT_EQ(core::line_reader_state().Status, 0) << status_text() << "\n" << written;
        EXPECT_EQ(second->state.r.phase[0].N_Domains, s.r.phase[0].N_Domains);
        const Engine_State read_back = second->state;
        second->state.r.run.Pcr = 1;
        Write_Pcr_File(*second);
        written = dir.read("job.pcr");
        engine_session().files = names;
        auto third = read_whole("job.pcr");
        ASSERT_EQ(core::line_reader_state().Status, 0) << status_text();
        third->state.r.run.Pcr = read_back.r.run.Pcr;
        EXPECT_EQ(differing_records(read_back, third->state), "");
        third->state.r.run.Pcr = 1;
        Write_Pcr_File(*third);
        EXPECT_EQ(dir.read("job.pcr"), written) << "the copy read back writes other bytes";
        ++files;
    }
    EXPECT_EQ(files, 4);
}
