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
#include <sstream>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/pcr_reader.hpp"
#include "kestrel/engine/pcr_writer.hpp"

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
