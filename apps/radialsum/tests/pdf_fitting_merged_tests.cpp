// SPDX-License-Identifier: GPL-3.0-or-later
// The fitting side with the rest of the program: the job writer's file read
// back by the job reader gives the same job, and the update from the stored
// pairs of a one-pass calculation gives that calculation's G(r). Each part
// is compiled when the routines it needs are part of the program.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

#include "pdf_fitting.hpp"

#if __has_include("job_reader.hpp")
#include "job_reader.hpp"
#define RADIALSUM_FIT_HAS_JOB_READER 1
#endif
#if defined(RADIALSUM_FIT_HAS_JOB_READER) && __has_include("pdf_calc.hpp") && __has_include("pair_kinds.hpp")
#include "pair_kinds.hpp"
#include "pdf_calc.hpp"
#define RADIALSUM_FIT_HAS_CALCULATION 1
#endif

namespace kestrel::radialsum {
namespace {

#if defined(RADIALSUM_FIT_HAS_JOB_READER)

class FitWithProgram : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_PDF_Job();
        Reset_Fitting_State();
        dir = std::filesystem::temp_directory_path() / ("radialsum_fitmerge_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        Reset_PDF_Job();
        std::filesystem::remove_all(dir);
    }
    // Writes code.gni and reads it; the code without extension.
    std::string read_job(const std::string& name, const std::string& text) {
        const std::string code = (dir / name).string();
        std::ofstream(code + ".gni") << text;
        bool ok = false;
        Read_Pdf_Job(code, "GNI", ok);
        EXPECT_TRUE(ok) << code << ": " << pdf_job_reader().message;
        return code;
    }
    std::filesystem::path dir;

public:
    void read_job_for(const std::string& name, const std::string& text) { read_job(name, text); }
};

// NaCl with a 2 2 2 super-cell, an X-ray pattern with every width keyword:
// written, read back, compared field by field.
TEST_F(FitWithProgram, WrittenJobReadsBackToTheSameJob) {
    read_job("nacl",
             "PATTERN_1 1.0\n"
             "TITLE NaCl X-rays\n"
             "RADIATION Neutron\n"
             "PDF_RANGE 1.0 0.01 12.0\n"
             "SCALE_FACTOR 1.2\n"
             "DAMP 0.03\n"
             "BROAD 0.01\n"
             "QMAX 25.0\n"
             "MODIF 0.5 4.0 1.0\n"
             "PHASE_1 1.0\n"
             "TITLE NaCl\n"
             "CELL 5.64 5.64 5.64 90 90 90\n"
             "SPGR F m -3 m\n"
             "ATOM Na1 NA 0 0 0 0.8 1.0\n"
             "ATOM Cl1 CL 0.5 0.5 0.5 1.0 1.0\n"
             "DELTAS 0.1 0.0\n"
             "SUPCEL 2 2 2 N\n"
             "DNS 2.16\n");
    const PDF_Job first = pdf_job();
    std::string message;
    ASSERT_TRUE(Write_Pdf_Job_File((dir / "again.gni").string(), message)) << message;
    Reset_PDF_Job();
    bool ok = false;
    Read_Pdf_Job((dir / "again").string(), "GNI", ok);
    ASSERT_TRUE(ok);
    const PDF_Job& back = pdf_job();
    ASSERT_EQ(back.Num_Patterns, first.Num_Patterns);
    ASSERT_EQ(back.Num_Phases, first.Num_Phases);
    for (int j = 0; j < first.Num_Patterns; ++j) {
        const PDF_Pattern &a = first.Patterns[j], &b = back.Patterns[j];
        EXPECT_EQ(b.title, a.title);
        EXPECT_EQ(b.radiation, a.radiation);
        EXPECT_EQ(b.npts, a.npts);
        EXPECT_EQ(b.use_qmax, a.use_qmax);
        EXPECT_EQ(b.use_modif, a.use_modif);
        EXPECT_EQ(b.modif, a.modif);
        for (auto [x, y] : {std::pair{a.weight, b.weight}, {a.scalef, b.scalef}, {a.qdamp, b.qdamp},
                            {a.qbroad, b.qbroad}, {a.qmax, b.qmax}, {a.rmin, b.rmin}, {a.step, b.step},
                            {a.rmax, b.rmax}})
            EXPECT_NEAR(y, x, 1e-6f * std::max(1.0f, std::fabs(x)));
    }
    for (int k = 0; k < first.Num_Phases; ++k) {
        const PDF_Phase &a = first.Phases[k], &b = back.Phases[k];
        EXPECT_EQ(b.title, a.title);
        EXPECT_EQ(b.supcel, a.supcel);
        EXPECT_EQ(b.n_pair_kinds, a.n_pair_kinds);
        for (auto [x, y] : {std::pair{a.conc, b.conc}, {a.delta1, b.delta1}, {a.delta2, b.delta2},
                            {a.dns, b.dns}, {a.rho0, b.rho0}})
            EXPECT_NEAR(y, x, 1e-5f * std::max(1.0f, std::fabs(x)));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back.Phase_Cell[k].Lengths[i], first.Phase_Cell[k].Lengths[i], 1e-4);
            EXPECT_NEAR(back.Phase_Cell[k].Angles[i], first.Phase_Cell[k].Angles[i], 1e-4);
        }
        ASSERT_EQ(back.Phase_Atoms[k].Num_Atoms, first.Phase_Atoms[k].Num_Atoms);
        for (int i = 0; i < first.Phase_Atoms[k].Num_Atoms; ++i) {
            const crystal::Atom_Record &p = first.Phase_Atoms[k].Atoms[i], &q = back.Phase_Atoms[k].Atoms[i];
            EXPECT_EQ(q.Label, p.Label);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(q.Coords[c], p.Coords[c], 1e-5);
            EXPECT_NEAR(q.Biso, p.Biso, 1e-5);
            EXPECT_NEAR(q.Occ, p.Occ, 1e-5);
            for (int c = 0; c < 6; ++c) EXPECT_NEAR(q.Aniso[c], p.Aniso[c], 1e-6);
        }
        EXPECT_EQ(back.Supercell_Atoms[k].Num_Atoms, first.Supercell_Atoms[k].Num_Atoms);
    }
}

// Two patterns (neutrons, then X-rays) and two phases, with the keywords
// the first round trip leaves out (file names, formats, cut radius, width
// ratio, pairs file, formula, an anisotropic atom given by betas): every
// value that the reader keeps comes back from the written file.
TEST_F(FitWithProgram, WrittenJobOfTwoPatternsAndTwoPhasesReadsBack) {
    read_job("two",
             "PATTERN_1 2.0\n"
             "TITLE neutron run\n"
             "JOBTYPE Nuclear\n"
             "PDFGETFILE data/run1.dat\n"
             "PDFFORMAT pdfgetn\n"
             "PDF_RANGE 0.5 0.02 15.0\n"
             "BROAD 0.02\n"
             "PATTERN_2 1.0\n"
             "TITLE x-ray run\n"
             "RADIATION X\n"
             "PDF_RANGE 1.0 0.01 12.0\n"
             "QMAX 22.0\n"
             "PHASE_1 3.0\n"
             "TITLE rock salt\n"
             "CELL 5.64 5.64 5.64 90 90 90\n"
             "SPGR F m -3 m\n"
             "ATOM Na1 NA 0 0 0 0.8 1.0\n"
             "ATOM Cl1 CL 0.5 0.5 0.5 1.0 1.0\n"
             "CHEM_FORM Na4Cl4\n"
             "RCUT 3.5\n"
             "SRATIO 0.7\n"
             "DELTAS 0.0 0.3\n"
             "PAIRFILE nacl_pairs.lst\n"
             "PHASE_2 1.0\n"
             "TITLE rutile\n"
             "CELL 4.594 4.594 2.959 90 90 90\n"
             "SPGR P 42/m n m\n"
             "ATOM Ti1 TI 0 0 0 0.4 1.0\n"
             "BETA 0.0050 0.0050 0.0080 0.0002 0.0 0.0\n"
             "ATOM O1 O 0.3048 0.3048 0 0.5 1.0\n"
             "DNS 4.25\n"
             "SUPCEL 2 2 3 N\n");
    const PDF_Job first = pdf_job();
    std::string message;
    ASSERT_TRUE(Write_Pdf_Job_File((dir / "two_again.gni").string(), message)) << message;
    Reset_PDF_Job();
    bool ok = false;
    Read_Pdf_Job((dir / "two_again").string(), "GNI", ok);
    ASSERT_TRUE(ok);
    const PDF_Job& back = pdf_job();
    ASSERT_EQ(back.Num_Patterns, 2);
    ASSERT_EQ(back.Num_Phases, 2);
    for (int j = 0; j < 2; ++j) {
        const PDF_Pattern &a = first.Patterns[j], &b = back.Patterns[j];
        EXPECT_EQ(b.title, a.title) << j;
        EXPECT_EQ(b.radiation, a.radiation) << j;
        EXPECT_EQ(b.pdf_file, a.pdf_file) << j;
        EXPECT_EQ(b.pdf_format, a.pdf_format) << j;
        EXPECT_EQ(b.npts, a.npts) << j;
        EXPECT_EQ(b.use_qmax, a.use_qmax) << j;
        for (auto [x, y] : {std::pair{a.weight, b.weight}, {a.qbroad, b.qbroad}, {a.qmax, b.qmax},
                            {a.rmin, b.rmin}, {a.step, b.step}, {a.rmax, b.rmax}})
            EXPECT_NEAR(y, x, 1e-6f * std::max(1.0f, std::fabs(x))) << j;
    }
    EXPECT_EQ(back.Patterns[0].radiation, 1);
    EXPECT_EQ(back.Patterns[1].radiation, 0);
    for (int k = 0; k < 2; ++k) {
        const PDF_Phase &a = first.Phases[k], &b = back.Phases[k];
        EXPECT_EQ(b.title, a.title) << k;
        EXPECT_EQ(b.chem_form, a.chem_form) << k;
        EXPECT_EQ(b.pairs_file, a.pairs_file) << k;
        EXPECT_EQ(b.write_pairs, a.write_pairs) << k;
        EXPECT_EQ(b.supcel, a.supcel) << k;
        EXPECT_EQ(b.n_pair_kinds, a.n_pair_kinds) << k;
        EXPECT_EQ(b.b_mean, a.b_mean) << k;
        for (auto [x, y] : {std::pair{a.conc, b.conc}, {a.delta1, b.delta1}, {a.delta2, b.delta2}, {a.dns, b.dns},
                            {a.rho0, b.rho0}, {a.rcut, b.rcut}, {a.sratio, b.sratio}})
            EXPECT_NEAR(y, x, 1e-5f * std::max(1.0f, std::fabs(x))) << k;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.Phase_Cell[k].Lengths[i], first.Phase_Cell[k].Lengths[i], 1e-4);
        ASSERT_EQ(back.Phase_Atoms[k].Num_Atoms, first.Phase_Atoms[k].Num_Atoms) << k;
        for (int i = 0; i < first.Phase_Atoms[k].Num_Atoms; ++i) {
            const crystal::Atom_Record &p = first.Phase_Atoms[k].Atoms[i], &q = back.Phase_Atoms[k].Atoms[i];
            EXPECT_EQ(q.Label, p.Label);
            EXPECT_EQ(q.Thermal_Kind, p.Thermal_Kind) << q.Label;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(q.Coords[c], p.Coords[c], 1e-5);
            EXPECT_NEAR(q.Occ, p.Occ, 1e-5);
            // The gni atom table writes a value without deviation in five
            // decimals: the betas, held as U values, come back to 0.5e-5.
            for (int c = 0; c < 6; ++c) EXPECT_NEAR(q.Aniso[c], p.Aniso[c], 0.51e-5) << q.Label << c;
        }
        EXPECT_EQ(back.Supercell_Atoms[k].Num_Atoms, first.Supercell_Atoms[k].Num_Atoms) << k;
    }
    // 1:2 of the weights and 3:1 of the concentrations, normalised.
    EXPECT_NEAR(back.Patterns[0].weight, 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(back.Phases[0].conc, 0.75f, 1e-6f);
}

#endif  // RADIALSUM_FIT_HAS_JOB_READER

#if defined(RADIALSUM_FIT_HAS_CALCULATION)

// The fitting state from the one-pass calculation of pattern 1 and phase 1.
// This is the one place that names the calculation's own state (its
// translation list); the pair histogram is the shared record.
void fill_fitting_state_from_calculation(const PDF_Pattern& pattern) {
    const PDF_Job& job = pdf_job();
    PDF_Fitting_State& st = fitting_state();
    st.Current_Pattern = pattern;
    st.Current_Phase = job.Phases[0];
    st.Current_Phase_Atoms = job.Phase_Atoms[0];
    st.Current_Supercell_Atoms = job.Supercell_Atoms[0];
    st.Current_Orth_Matrix = job.Phase_Cell[0].Cr_Orth_cel;
    st.Current_Num_General_Positions = job.Phase_SpG[0].General_Multiplicity;
    Number_Pair_Kinds(job.Phase_Atoms[0].Num_Atoms, st.Current_Pair_Kinds);
    // The amplitudes the one-pass calculation weighed its kinds with.
    const std::vector<float>& amp = pair_kind_tables().table(1, 1).amp;
    ASSERT_EQ(amp.size(), st.Current_Pair_Kinds.amp.size());
    st.Current_Pair_Kinds.amp = amp;
    Set_Pair_Kind_Tensors(job.Phase_Atoms[0], job.Phase_Cell[0], st.Current_Pair_Kinds);
    st.Translations.clear();
    const auto& t = pdf_calc_state().Translations;  // the calculation's 3 x N_Translations list
    for (int k = 0; k < pdf_calc_state().N_Translations; ++k)
        st.Translations.push_back(std::array<float, 3>{t(0, k), t(1, k), t(2, k)});
}

// The job read, its pattern 1 and phase 1 calculated in one pass, the
// fitting state filled from that calculation and updated from its stored
// pairs: the update gives the one-pass G(r).
void expect_update_equals_one_pass(FitWithProgram& t, const std::string& name, const std::string& text) {
    t.read_job_for(name, text);
    PDF_Job& job = pdf_job();
    PDF_Pattern& p = job.Patterns[0];
    Allocate_PDF_Pattern(p, p.npts);
    for (int q = 0; q < p.npts; ++q) p.x[q] = p.rmin + static_cast<float>(q) * p.step;
    job.Phases[0].write_pairs = true;
    std::string why;
    ASSERT_TRUE(Set_Pdf_Radiation(why)) << why;
    ASSERT_TRUE(Calc_Pair_Distribution(1, 1, p, why)) << why;
    fill_fitting_state_from_calculation(p);
    ASSERT_TRUE(Update_Pdf_From_Pairs());
    const std::vector<float>& updated = fitting_state().Current_Pattern.ycalc;
    float peak = 0;
    for (float y : p.ycalc) peak = std::max(peak, std::fabs(y));
    int differ = 0;
    for (int q = 0; q < p.npts; ++q)
        if (!(std::fabs(updated[q] - p.ycalc[q]) <= 1e-4f * peak) && ++differ <= 5)
            ADD_FAILURE() << name << ": r = " << p.x[q] << ": update " << updated[q] << ", one pass " << p.ycalc[q];
    EXPECT_EQ(differ, 0) << name;
}

// fcc Ni, isotropic B, occupancy 0.9: the update on the stored pairs equals the one-pass
// G(r), terminated at Qmax and damped.
TEST_F(FitWithProgram, UpdateFromStoredPairsEqualsTheOnePassCurve) {
    expect_update_equals_one_pass(*this, "ni",
                                  "PATTERN_1 1.0\n"
                                  "RADIATION X\n"
                                  "PDF_RANGE 1.0 0.01 10.0\n"
                                  "DAMP 0.02\n"
                                  "QMAX 28.0\n"
                                  "PHASE_1 1.0\n"
                                  "TITLE Ni\n"
                                  "CELL 3.524 3.524 3.524 90 90 90\n"
                                  "SPGR F m -3 m\n"
                                  "ATOM Ni1 NI 0 0 0 0.4 0.9\n"
                                  "PAIRFILE ni_pairs.lst\n");
}

// A super-cell: the stored translations are those of the super-cell and its
// G(r) is per atom of the unit cell, so the update takes the asymmetric unit
// in fractions of the super-cell and divides by the atoms of one cell. Rutile
// (an O off the cell's corners) in a 2 x 1 x 3 super-cell.
TEST_F(FitWithProgram, UpdateFromStoredPairsOfASuperCellEqualsTheOnePassCurve) {
    expect_update_equals_one_pass(*this, "rutile",
                                  "PATTERN_1 1.0\n"
                                  "RADIATION X\n"
                                  "PDF_RANGE 1.0 0.01 8.0\n"
                                  "PHASE_1 1.0\n"
                                  "TITLE rutile\n"
                                  "CELL 4.594 4.594 2.959 90 90 90\n"
                                  "SPGR P 42/m n m\n"
                                  "ATOM Ti1 TI 0 0 0 0.4 1.0\n"
                                  "ATOM O1 O 0.3048 0.3048 0 0.5 1.0\n"
                                  "SUPCEL 2 1 3 N\n");
}

#endif  // RADIALSUM_FIT_HAS_CALCULATION

}  // namespace
}  // namespace kestrel::radialsum
