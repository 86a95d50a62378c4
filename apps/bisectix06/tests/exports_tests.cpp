// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06 exports and cell summaries: the .irf keywords, the tracewell.set
// entry, background points, the control-file values and regions, the
// summary and cell-file layouts, file names, the replacement of files, and the
// control files as the refinement program's reader takes them.
// Whole files are checked by the golden console runs (run_cases.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>  // for getpid
#include <vector>

#include "bisectix.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/pcr_phase.hpp"

namespace bx = kestrel::bisectix;
namespace fs = std::filesystem;

namespace {

// A scratch directory removed at the end of the test.
struct Scratch {
    fs::path dir;
    explicit Scratch(const std::string& tag) {
        dir = fs::temp_directory_path() / ("bisectix06_" + tag + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
};

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Observed lines in file order at the given positions (input unit ITYPE).
void set_raw_lines(int itype, const std::vector<float>& pos, const std::vector<float>& value3 = {}) {
    auto& st = bx::state();
    st.obs = bx::Observed_Lines{};
    st.obs.lambda = 1.540598f;
    st.obs.half_lambda = 0.770299f;
    st.par.ITYPE = itype;
    st.obs.n_raw = st.obs.N_all = static_cast<int>(pos.size());
    for (std::size_t i = 0; i < pos.size(); ++i) {
        st.obs.raw[i + 1] = pos[i];
        st.obs.value3[i + 1] = i < value3.size() ? value3[i] : 0.0f;
    }
}

// The line of the control file that follows the line equal to heading.
std::string after(const std::vector<std::string>& L, const std::string& heading, int k = 1) {
    for (std::size_t i = 0; i + k < L.size(); ++i)
        if (L[i] == heading) return L[i + k];
    return "<no " + heading + ">";
}

}  // namespace

TEST(Irf_Keywords, Keyword_Lines_And_Resolution_Line) {
    struct Case {
        const char* what;
        std::string body;  // after the title line
        bool ok;
        int job, npr, geom;
        float psd;
        std::array<float, 5> uvwxy;
    };
    // Start values, so that an untouched field shows: job 5, geometry 9, psd 9,
    // npr 9, resolution values 9.
    const std::array<float, 5> S = {9, 9, 9, 9, 9};
    const Case cases[] = {
        {"the example file", "JOBT NEUT\nWAVE 1.594 1.594 0.0\nPROF 7 0.0 0.0 0.0\nGEOM BRAG\n0.03 -0.06 0.05 0.0 0.0 0.0\n",
         true, 1, 7, 0, 9, {0.03f, -0.06f, 0.05f, 0, 0}},
        {"JOBT XR", "JOBT XR\n1 2 3 4 5 6\n", true, 0, 9, 9, 9, {1, 2, 3, 4, 5}},
        {"JOBT xrays", "JOBT xrays\n1 2 3 4 5 6\n", true, 0, 9, 9, 9, {1, 2, 3, 4, 5}},
        {"JOBT TOF leaves the job", "JOBT TOF\n1 2 3 4 5 6\n", true, 5, 9, 9, 9, {1, 2, 3, 4, 5}},
        {"JOBT alone leaves the job", "JOBT\n1 2 3 4 5 6\n", true, 5, 9, 9, 9, {1, 2, 3, 4, 5}},
        {"GEOM PSD 1.5", "  GEOM PSD 1.5\n1 2 3 4 5 6\n", true, 5, 9, 1, 1.5f, {1, 2, 3, 4, 5}},
        {"GEOM TRMF 0.8", "GEOM TRMF 0.8\n1 2 3 4 5 6\n", true, 5, 9, 4, 0.8f, {1, 2, 3, 4, 5}},
        {"GEOM SYNC 0.9 keeps psd", "GEOM SYNC 0.9\n1 2 3 4 5 6\n", true, 5, 9, 3, 9, {1, 2, 3, 4, 5}},
        {"GEOM Brag mixed case", "GEOM Brag\n1 2 3 4 5 6\n", true, 5, 9, 9, 9, {1, 2, 3, 4, 5}},
        {"UVWXY line ends the reading unread", "UVWXY 0.01 -0.02 0.03 0.0 0.0 0.0\nJOBT NEUT\n", true, 5, 9, 9, 9, S},
        // X and Y of profile 6 are its second and third profile values.
        {"profile 6", "PROF 6 0.5 0.1 0.2\n1 2 3 4 5 6\n", true, 5, 6, 9, 9, {1, 2, 3, 0.1f, 0.2f}},
        // X of profile 5 is its second profile value.
        {"profile 5", "PROF 5 0.5 0.1 0.2\n1 2 3 4 5 6\n", true, 5, 5, 9, 9, {1, 2, 3, 0.1f, 5}},
        {"comments and a bad keyword line", "! c\n# JOBT NEUT\nPROF 6 x 1 2\n1 2 3 4 5 6\n", true, 5, 9, 9, 9,
         {1, 2, 3, 4, 5}},
        {"no resolution line", "JOBT NEUT\nGEOM PSD 2\n", false, 1, 9, 1, 2, S},
    };
    Scratch s("irf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& irf = bx::export_state().irf;
        irf = bx::Irf_Values{};
        irf.job = 5;
        irf.geometry_code = 9;
        irf.psd_value = 9;
        irf.npr = 9;
        irf.resolution_values = {9, 9, 9, 9, 9, 9};
        bx::state().par.irf_file = s.write("r.irf", "title line\n" + c.body);
        EXPECT_EQ(bx::Read_Irf_Keywords(), c.ok);
        EXPECT_EQ(irf.read_ok, c.ok);
        EXPECT_EQ(irf.job, c.job);
        EXPECT_EQ(irf.npr, c.npr);
        EXPECT_EQ(irf.geometry_code, c.geom);
        EXPECT_FLOAT_EQ(irf.psd_value, c.psd);
        for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(irf.resolution_values[k], c.uvwxy[k]) << "value " << k;
    }
    // A mistyped keyword is named with its line; a resolution line of numbers
    // that do not read gets the plain warning.
    for (auto [body, want] :
         {std::pair{"JOBT NEUT\nWAVF 1.5 1.5 0\n1 2 3 4 5 6\n",
                    "r.irf line 3: \"WAVF\" is no keyword of a resolution file; the line is taken as the resolution "
                    "line, which ends the reading, and its values do not read: the resolution stays as it was"},
          {"0.01 x 0.03 0 0 0\n", "r.irf line 2: U V W X Y and a sixth value do not read; the resolution stays as it was"}}) {
        bx::state().par.irf_file = s.write("r.irf", std::string("title line\n") + body);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(bx::Read_Irf_Keywords());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(want), std::string::npos) << out;
    }
    // PROF 7 keeps the profile values.
    auto& irf = bx::export_state().irf;
    irf = bx::Irf_Values{};
    irf.profile_values = {4, 5, 6};
    bx::state().par.irf_file = s.write("r.irf", "title\nPROF 7 1.0 2.0 3.0\n0 0 0 0 0 0\n");
    EXPECT_TRUE(bx::Read_Irf_Keywords());
    EXPECT_EQ(irf.npr, 7);
    EXPECT_FLOAT_EQ(irf.profile_values[0], 4);
    // A file that is not there: refused, the run goes on.
    bx::state().par.irf_file = (s.dir / "nothere.irf").string();
    EXPECT_FALSE(bx::Read_Irf_Keywords());
}

TEST(Resolution_UVW, Tracewell_Settings_Entry) {
    Scratch s("tracewell");
    // The key line in lower case, after a commented one; a "!" line between
    // the key and the values.
    s.write("tracewell.set", "! MY RESOLUTION PARAMETERS (U,V,W) commented\n9 9 9\n"
                             "other=1\n  my resolution parameters (u,v,w):\n! note\n 0.01, -0.02  0.03\n");
    const char* old = std::getenv("TRACEWELL");
    const std::string keep = old ? old : "";
    // A trailing separator gives one separator before the file name.
    setenv("TRACEWELL", (s.dir.string() + "/").c_str(), 1);
    auto& ex = bx::export_state();
    ex.own_uvw = {};
    bx::Get_Resolution_UVW();
    if (old) setenv("TRACEWELL", keep.c_str(), 1); else unsetenv("TRACEWELL");
    ASSERT_TRUE(ex.own_uvw_ok);
    EXPECT_FLOAT_EQ(ex.own_uvw[0], 0.01f);
    EXPECT_FLOAT_EQ(ex.own_uvw[1], -0.02f);
    EXPECT_FLOAT_EQ(ex.own_uvw[2], 0.03f);
}

TEST(Background_Points, From_File_Or_Observed_Lines) {
    Scratch s("background");
    const std::string code = (s.dir / "pat").string();
    struct Case {
        const char* what;
        std::string file;
        int count;
        bool available;
    };
    const Case cases[] = {
        {"a comment, a blank line and three points", "! x y\n\n 20.0 10.0\n30.0,11.5\n40 12\n", 3, true},
        {"three numbers on a line: the first two", "20 10 99\n", 1, true},
        {"a line that does not read is skipped", "20 10\n25 x\n30 11\n", 2, true},
        {"only comments", "! a\n# b\n", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.write("pat_background.xy", c.file);
        bx::Load_Background_Points(code);
        const auto& bg = bx::export_state().background;
        EXPECT_EQ(bg.count, c.count);
        EXPECT_EQ(bg.available, c.available);
    }
    EXPECT_TRUE(bx::export_state().background.abscissas.empty());
    s.write("pat_background.xy", "20 10\n30,11.5\n");
    bx::Load_Background_Points(code);
    EXPECT_FLOAT_EQ(bx::export_state().background.abscissas[1], 30.0f);
    EXPECT_FLOAT_EQ(bx::export_state().background.values[1], 11.5f);
    // More points than the arrays hold: the first 500.
    std::string many;
    for (int i = 0; i < 510; ++i) many += std::to_string(i) + " 1\n";
    s.write("pat_background.xy", many);
    bx::Load_Background_Points(code);
    EXPECT_EQ(bx::export_state().background.count, 500);
    // No file: the lines in file order, at their two-theta (theta 15 -> 30,
    // theta 10 -> 20), with value 3.
    fs::remove(s.dir / "pat_background.xy");
    set_raw_lines(1, {15.0f, 10.0f}, {7.5f, 8.5f});
    bx::Load_Background_Points(code);
    const auto& bg = bx::export_state().background;
    ASSERT_EQ(bg.count, 2);
    EXPECT_TRUE(bg.available);
    EXPECT_FLOAT_EQ(bg.abscissas[0], 30.0f);
    EXPECT_FLOAT_EQ(bg.abscissas[1], 20.0f);
    EXPECT_FLOAT_EQ(bg.values[0], 7.5f);
}

TEST(Pcr_Template, Regions_In_Two_Theta_For_Every_Input_Unit) {
    struct Case {
        const char* what;
        int itype;
        std::vector<float> pos;
        std::string region1, region2;
    };
    // Hand: r = max - min; low = min - r/10 (0.1 when <= 0); high = max + r/10
    // (179.9 when >= 180). lambda = 1.540598: d = lambda gives 2-theta 60,
    // d = lambda / sqrt(2) gives 90; Q = 1/d^2 = 1/lambda^2 and 2/lambda^2.
    const float lam = 1.540598f;
    const Case cases[] = {
        {"2-theta 10 to 60", 2, {10, 60, 35}, "        0.00        5.00", "       65.00      180.00"},
        {"2-theta 2 to 30", 2, {2, 30}, "        0.00        0.10", "       32.80      180.00"},
        {"2-theta 20 to 170", 2, {20, 170}, "        0.00        5.00", "      179.90      180.00"},
        {"theta 30 and 45", 1, {30, 45}, "        0.00       57.00", "       93.00      180.00"},
        {"d values", 3, {lam, lam / std::sqrt(2.0f)}, "        0.00       57.00", "       93.00      180.00"},
        {"Q values", 4, {1 / (lam * lam), 2 / (lam * lam)}, "        0.00       57.00", "       93.00      180.00"},
    };
    auto& ex = bx::export_state();
    ex.background = bx::Background_Points{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_raw_lines(c.itype, c.pos);
        const auto L = bx::Pcr_Template_Lines(false, 1);
        EXPECT_EQ(after(L, "! Excluded regions (LowT  HighT)", 1), c.region1);
        EXPECT_EQ(after(L, "! Excluded regions (LowT  HighT)", 2), c.region2);
    }
}

TEST(Pcr_Template, Instrument_Values) {
    auto& st = bx::state();
    auto& ex = bx::export_state();
    set_raw_lines(2, {10, 60});
    ex.background = bx::Background_Points{};
    ex.entry = bx::Summary_Entry{};
    ex.entry.cell_parameters = {5.1f, 6.2f, 7.3f, 90, 101.5f, 90};
    ex.entry.laue_symbol = "P 2/m";
    ex.entry.zero_shift = -0.0123f;
    st.par.INSTRM = 0;
    const std::string lam_head = "! lambda1 Lambda2    Ratio   Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz";
    const std::string scale_head = "!  Scale       Shape1      Bov     Str1     Str2     Str3    Strain-Model";
    const std::string uvw_head = "!      U       V       W         X         Y     GauSiz   LorSiz Size-Model";
    // Conventional X-rays, lambda1 = lambda2: Cthm 0.79.
    st.par.lambda1 = st.par.lambda2 = 1.540598f;
    st.par.ratio = 1.0f;
    auto L = bx::Pcr_Template_Lines(false, 1);
    EXPECT_EQ(after(L, lam_head), " 1.540598 1.540598  1.0000 40.0000  7.0000  0.7900  0.0000 30.0000  0.0000");
    EXPECT_EQ(after(L, scale_head), " 0.10000E-03  0.25   0.0000   0.0000   0.0000   0.0000       0");
    EXPECT_EQ(after(L, uvw_head), "  0.0080 -0.0080  0.0090  0.0000  0.0000   0.00000   0.00000   0");
    // Without points: five blanks before the last text of line 3, the
    // coefficient block after the zero-shift line.
    EXPECT_EQ(L[2], "   0   5   1   0   2   0   1   1   0   0    1   0   0   0   0   0   0   0   1");
    EXPECT_EQ(after(L, "!  Zero   Code   Sycos    Code   Sysin    Code  Lambda     Code"),
              " -0.0123    0.0000    0.0000    0.0000    0.0000    0.0000");
    EXPECT_EQ(after(L, "!  Zero   Code   Sycos    Code   Sysin    Code  Lambda     Code", 4), "   50.0");
    // "P 2/m", 27 blanks to fill 32 characters, 10 blanks.
    EXPECT_EQ(after(L, "! >>> correct space group.                                                 <<<"),
              "P 2/m" + std::string(37, ' ') + "<--Space group symbol");
    EXPECT_EQ(after(L, "!     a          b         c        alpha      beta       gamma"),
              "   5.100000   6.200000   7.300000  90.000000 101.500000  90.000000");
    // lambda1 = 1.540560, lambda2 = 1.544390: Cthm 0.
    st.par.lambda1 = 1.540560f;
    st.par.lambda2 = 1.544390f;
    L = bx::Pcr_Template_Lines(false, 1);
    EXPECT_EQ(after(L, lam_head).substr(42, 8), "  0.0000");
    // Synchrotron: Cthm 0 whatever the wavelengths; U V W 0 0 0.002.
    st.par.lambda2 = st.par.lambda1;
    L = bx::Pcr_Template_Lines(false, 2);
    EXPECT_EQ(after(L, lam_head).substr(42, 8), "  0.0000");
    EXPECT_EQ(after(L, uvw_head).substr(0, 24), "  0.0000  0.0000  0.0020");
    // Neutrons, K8H: Job 1, Npr 0, Scale 1.0 in g12.5, Wdt 3, Npr 0 in the phase line.
    L = bx::Pcr_Template_Lines(true, 4);
    EXPECT_EQ(L[2].substr(0, 8), "   1   0");
    EXPECT_EQ(after(L, lam_head).substr(34, 8), "  3.0000");
    EXPECT_EQ(after(L, scale_head), "  1.0000      0.00   0.0000   0.0000   0.0000   0.0000       0");
    EXPECT_EQ(after(L, uvw_head).substr(0, 24), "  0.0860 -0.2290  0.2540");
    EXPECT_EQ(after(L, "!Nat Dis Mom Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth     ATZ   Nvk Npr More"),
              "   0   0   0 0.0 0.0 0.0   2   0   0   0   0        0.00   0   0   0");
    // Own neutron instrument: its U V W.
    ex.own_uvw = {0.1f, -0.2f, 0.3f};
    L = bx::Pcr_Template_Lines(true, 5);
    EXPECT_EQ(after(L, uvw_head).substr(0, 24), "  0.1000 -0.2000  0.3000");
    // Resolution file: Wdt by profile (0: 3, 5: 8, 7: 10, 6: 7).
    for (auto [npr, wdt] : {std::pair{0, "  3.0000"}, {5, "  8.0000"}, {7, " 10.0000"}, {6, "  7.0000"}}) {
        ex.irf = bx::Irf_Values{};
        ex.irf.npr = npr;
        L = bx::Pcr_Template_Lines(false, -1);
        EXPECT_EQ(after(L, lam_head).substr(34, 8), wdt) << "profile " << npr;
    }
}

TEST(Cell_Summaries, Layouts_Names_And_Rows) {
    bx::Summary_Entry e;
    e.n_lines = 20;
    e.m_n = 35.1f;
    e.cell_volume = 160.2f;
    e.cell_parameters = {5.4311f, 5.4311f, 5.4311f, 90, 90, 90};
    const std::string l = bx::Summary_Line(e, "27/12/26", "14:05:09");
    // Columns (1-based): 20 in 1-2, 35.10 ending in 10, 160.200 ending in 21,
    // 1.00 ending in 27, P in 29, BISEC04C ending in 41, the date in 43-50, the
    // time in 52-59, a b c in 67-93, angles in 94-117.
    EXPECT_EQ(l.size(), 117u);
    EXPECT_EQ(l.substr(0, 2), "20");
    EXPECT_EQ(l.substr(5, 5), "35.10");
    EXPECT_EQ(l.substr(14, 7), "160.200");
    EXPECT_EQ(l.substr(23, 4), "1.00");
    EXPECT_EQ(l.substr(27, 2), " P");
    EXPECT_EQ(l.substr(29, 12), "    BISEC04C");
    EXPECT_EQ(l.substr(41, 18), " 27/12/26 14:05:09");
    EXPECT_EQ(l.substr(59, 7), std::string(7, ' '));
    EXPECT_EQ(l.substr(66, 9), "   5.4311");
    EXPECT_EQ(l.substr(109, 8), "  90.000");

    // M(N) in f8.2 holds 99999.99 at most; the volume in f11.3 9999999.999.
    struct Wide_Case {
        float m_n, volume;
        const char* field;
    };
    for (const Wide_Case& c : {Wide_Case{99999.99f, 9999999.0f, ""}, Wide_Case{123456.7f, 160.2f, "M(N)"},
                               Wide_Case{35.1f, 12345678.0f, "Volume"}, Wide_Case{NAN, 160.2f, "M(N)"}}) {
        bx::Summary_Entry w = e;
        w.m_n = c.m_n;
        w.cell_volume = c.volume;
        bx::Field_Overflow overflow;
        bx::Summary_Line(w, "27/12/26", "14:05:09", &overflow);
        EXPECT_EQ(overflow.field, c.field) << c.m_n << " " << c.volume;
        EXPECT_EQ(overflow.width, *c.field ? (c.field[0] == 'M' ? 8 : 11) : 0) << c.m_n << " " << c.volume;
    }

    struct Cry_Case {
        const char* word;
        int i;
        std::vector<std::string> want;
    };
    const Cry_Case cry[] = {
        {"Cubic", 1,
         {"Bisectix04 solution: 1 (Automatic generated CRY file)", "CUBI", "Pm3m",
          "    5.4311    5.4311    5.4311   90.0000   90.0000   90.0000"}},
        {"Monocl.", 12,
         {"Bisectix04 solution: 12 (Automatic generated CRY file)", "MONO", "P2/m",
          "    5.4311    5.4311    5.4311   90.0000   90.0000   90.0000"}},
    };
    for (const auto& c : cry) {
        std::string code;
        e.system_word = c.word;
        ASSERT_TRUE(bx::Laue_Symbol_Of_System(c.word, e.laue_symbol, code));
        EXPECT_EQ(bx::Cry_File_Lines(c.i, e), c.want) << c.word;
    }
    std::string laue, code;
    for (auto [w, s] : {std::pair{"Tetrag.", "P 4/m m m"}, {"Hexag.", "P 6/m m m"}, {"Orthorh.", "P m m m"},
                        {"Tricl.", "P -1"}}) {
        ASSERT_TRUE(bx::Laue_Symbol_Of_System(w, laue, code));
        EXPECT_EQ(laue, s);
    }
    EXPECT_FALSE(bx::Laue_Symbol_Of_System("cubic", laue, code));
    EXPECT_FALSE(bx::Laue_Symbol_Of_System("Hexag", laue, code));

    // Names: the code's directory, its file name cut at the first ".".
    EXPECT_EQ(bx::Export_File_Name("data/my.sample", 1, ".pcr"), "data/my_1.pcr");
    EXPECT_EQ(bx::Export_File_Name("/d/p.v2/x", 3, "_expo.in"), "/d/p.v2/x_3_expo.in");
    EXPECT_EQ(bx::Export_File_Name("my.sample", 12, ".cry"), "my_12.cry");

    // A condensed-results row; a merit of asterisks reads for the exports only.
    const std::string row = "  5.4309  5.4309  5.4309  90.000  90.000  90.000    Cubic        160.18       0.0000"
                            "      468.0      104.6      15       0";
    bx::Summary_Entry r;
    ASSERT_TRUE(bx::Read_Summary_Entry(row, r, true));
    EXPECT_FLOAT_EQ(r.cell_parameters[2], 5.4309f);
    EXPECT_EQ(r.system_word, "Cubic");
    EXPECT_FLOAT_EQ(r.cell_volume, 160.18f);
    EXPECT_FLOAT_EQ(r.m_n, 468.0f);
    EXPECT_EQ(r.n_lines, 15);
    std::string stars = row;
    stars.replace(stars.find("468.0") - 5, 10, "**********");
    EXPECT_FALSE(bx::Read_Summary_Entry(stars, r, true));
    EXPECT_TRUE(bx::Read_Summary_Entry(stars, r, false));
    EXPECT_FALSE(bx::Read_Summary_Entry("  5.4309  5.4309", r, false));
}

TEST(Write_Text_File, Replaces_Or_Names_The_File_It_Cannot_Write) {
    Scratch s("replace");
    const std::string name = s.write("a_1.pcr", "old\n");
    ASSERT_TRUE(bx::Write_Text_File(name, {"new", "lines"}));
    EXPECT_EQ(slurp(name), "new\nlines\n");
    // No temporary is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir), fs::directory_iterator()), 1);
    for (const std::string& bad : {(s.dir / "no_dir" / "a_1.pcr").string(), s.dir.string()}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(bx::Write_Text_File(bad, {"x"}));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(" ! ERROR WRITING THE " + bad + " FILE !"), std::string::npos) << out;
    }
}

// The library's control-file phase reader takes the cell and the Laue symbol
// (as a space group) of each exported file. That reader finds a phase block by
// the refinement program's "Data for PHASE" comment, which the template's
// " phase 1:" line does not carry, so the test puts one in its place. Group
// numbers from the International Tables: P m 3 m 221, P 4/m m m 123,
// P 6/m m m 191, P m m m 47, P 1 2/m 1 10, P -1 2.
TEST(Pcr_Template, Cell_And_Laue_Symbol_Read_By_The_Phase_Reader) {
    const std::pair<const char*, int> systems[] = {{"Cubic", 221}, {"Tetrag.", 123}, {"Hexag.", 191},
                                                   {"Orthorh.", 47}, {"Monocl.", 10}, {"Tricl.", 2}};
    auto& ex = bx::export_state();
    set_raw_lines(2, {10, 60});
    ex.entry.cell_parameters = {5.1f, 6.2f, 7.3f, 91.5f, 101.5f, 92.5f};
    for (bool points : {false, true}) {
        ex.background = bx::Background_Points{};
        if (points) {
            ex.background.count = 2;
            ex.background.abscissas = {10, 60};
            ex.background.values = {100, 90};
            ex.background.available = true;
        }
        for (auto [word, number] : systems) {
            SCOPED_TRACE(testing::Message() << word << (points ? " with points" : " without points"));
            std::string code;
            ASSERT_TRUE(bx::Laue_Symbol_Of_System(word, ex.entry.laue_symbol, code));
            auto lines = bx::Pcr_Template_Lines(false, 1);
            const auto opening = std::find(lines.begin(), lines.end(), " phase 1:");
            ASSERT_NE(opening, lines.end());
            *opening = "!  Data for PHASE number:   1";
            kestrel::formats::Clear_Format_Error();
            kestrel::crystal::Crystal_Cell cell;
            kestrel::symmetry::Space_Group_Data group;
            kestrel::crystal::Atom_List atoms;
            kestrel::formats::Read_Structure_Pcr(lines, static_cast<int>(lines.size()), cell, group, atoms);
            ASSERT_FALSE(kestrel::formats::Format_Error_Flag()) << kestrel::formats::Format_Error_Message();
            EXPECT_EQ(group.Group_Number, number);
            EXPECT_FLOAT_EQ(cell.Lengths[0], 5.1f);
            EXPECT_FLOAT_EQ(cell.Lengths[2], 7.3f);
            EXPECT_FLOAT_EQ(cell.Angles[1], 101.5f);
            EXPECT_EQ(atoms.Num_Atoms, 0);
        }
    }
}

// The export step and the summaries over a condensed-results file of four
// rows, the third unreadable (a merit of asterisks for the summaries, a
// volume of asterisks for both): files numbered by row, the bad row skipped.
TEST(Export_Step, One_File_Set_Per_Row_In_Order) {
    Scratch s("step");
    const std::string code = (s.dir / "run.x").string();
    const std::string head = " Bisectix CONDENSED RESULTS: \n   . input  file: run.x.bsx\n   . output file: run.x.ind\n"
                             "   . INSTRM:  3\n   . WAVE:    1.54060  1.54060  1.00000\n    a(A) ...\n" +
                             std::string(125, '-') + "\n";
    s.write("run.x.ucp", head +
                             "  5.4309  5.4309  5.4309  90.000  90.000  90.000    Cubic        160.18       0.0000"
                             "      468.0      104.6      15       0\n"
                             "  3.2500  3.2500  5.2070  90.000  90.000 120.000    Hexag.        47.63       0.0100"
                             "       55.0       40.1      20       0\n"
                             "  5.0000  6.0000  7.0000  90.000 100.000  90.000    Monocl. ***********       0.0000"
                             "       12.0       10.0      20       0\n"
                             "  5.0000  6.0000  7.0000  90.000 100.000  90.000    Monocl.      206.82      -0.0200"
                             "       12.0       10.0      20       0\n");
    auto& par = bx::state().par;
    par.pcr_answer_stored = true;
    par.create_PCR_input_file = true;
    par.create_CRY_input_file = true;
    par.create_expo_input_file = false;
    par.irf_file = s.write("r.irf", "title\nJOBT XRAY\n0.01 0.02 0.03 0 0 0\n");
    set_raw_lines(2, {20, 30, 40});
    testing::internal::CaptureStdout();
    bx::Create_Export_Files(code);
    bx::Write_Cell_Summaries(code);
    const std::string out = testing::internal::GetCapturedStdout();
    par.irf_file.clear();
    // INSTRM is taken again from line 4.
    EXPECT_EQ(par.INSTRM, 3);
    const std::pair<int, std::string> want[] = {{1, "P m 3 m"}, {2, "P 6/m m m"}, {4, "P 2/m"}};
    for (const auto& [i, laue] : want) {
        const std::string pcr = slurp((s.dir / ("run_" + std::to_string(i) + ".pcr")).string());
        EXPECT_NE(pcr.find("\n" + laue + std::string(32 - laue.size() + 10, ' ') + "<--Space group symbol\n"),
                  std::string::npos) << i;
        EXPECT_TRUE(fs::exists(s.dir / ("run_" + std::to_string(i) + ".cry"))) << i;
    }
    EXPECT_FALSE(fs::exists(s.dir / "run_3.pcr"));
    EXPECT_FALSE(fs::exists(s.dir / "run_3.cry"));
    EXPECT_NE(slurp((s.dir / "run_4.pcr").string()).find("\n -0.0200    0.0000"), std::string::npos);
    const std::string sum = slurp(code + "_bisectix_cell.sum");
    EXPECT_EQ(std::count(sum.begin(), sum.end(), '\n'), 3);
    EXPECT_EQ(sum.substr(0, 10), "15  468.00");
    // Announced in order, the summary last.
    const auto p1 = out.find(" ==> run_1.pcr file has been created (Kestrel input file)");
    const auto p4 = out.find(" ==> run_4.pcr file has been created (Kestrel input file)");
    const auto c4 = out.find(" ==> run_4.cry file has been created (CELREF format)");
    const auto sm = out.find(" ==> run.x_bisectix_cell.sum file has been created (Crysfire summary file)");
    EXPECT_TRUE(p1 < p4 && p4 < c4 && c4 < sm && sm != std::string::npos) << out;
    EXPECT_NE(out.find("run.x.ucp line 10: the solution does not read"), std::string::npos) << out;
}
