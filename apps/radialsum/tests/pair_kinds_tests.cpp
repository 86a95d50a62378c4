// SPDX-License-Identifier: GPL-3.0-or-later
// Pair kinds and scattering weights: kind order and labels, X-ray and
// neutron weights against gemmi's table, the refusals and the warning.
#include <gtest/gtest.h>

#include "pair_kinds.hpp"
#include "pdf_test_phase.hpp"

namespace kestrel::radialsum {
namespace {

using testing::Test_Phase;

Test_Phase three_atoms(int radiation) {
    Test_Phase t;
    t.lengths = {5, 6, 7};
    t.group = "P 1";
    t.radiation = radiation;
    t.sites = {{"Fe1", "Fe", 0, 0, 0}, {"O1", "O", 0.5f, 0, 0}, {"O2", "O", 0, 0.5f, 0}};
    return t;
}

// Kinds 1-1, 1-2, 1-3, 2-2, 2-3, 3-3, symmetric; with X-rays the weights are
// Z: Fe 26, O 8; <b> = (26 + 8 + 8) / 3 = 14, so amp(Fe-O) = 26 * 8 / 196.
TEST(PairKinds, OrderLabelsAndXrayAmplitudes) {
    std::string message;
    ASSERT_TRUE(testing::Set_Test_Job(three_atoms(0), &message)) << message;
    const Pair_Kind_Table& tab = pair_kind_tables().table(1, 1);
    const char* labels[] = {"Fe1-Fe1", "Fe1-O1", "Fe1-O2", "O1-O1", "O1-O2", "O2-O2"};
    const int ij[][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};
    ASSERT_EQ(tab.amp.size(), 6u);
    for (int k = 1; k <= 6; ++k) {
        const auto kk = static_cast<std::size_t>(k - 1);
        EXPECT_EQ(tab.label[kk], core::fixed(labels[kk], 20));
        EXPECT_EQ(tab.Kind_Of(ij[kk][0], ij[kk][1]), k);
        EXPECT_EQ(tab.Kind_Of(ij[kk][1], ij[kk][0]), k);
    }
    EXPECT_EQ(tab.b_pair[1][0], 26.0f);
    EXPECT_EQ(tab.b_pair[1][1], 8.0f);
    EXPECT_EQ(tab.b_pair[3][0], 8.0f);
    EXPECT_NEAR(tab.amp[1], 26.0 * 8.0 / 196.0, 1e-6);
    EXPECT_NEAR(tab.amp[0], 26.0 * 26.0 / 196.0, 1e-6);
    EXPECT_EQ(tab.Kind_Of(4, 1), 0);
}

// Two 12-character labels join to 25 characters, stored cut to 20.
TEST(PairKinds, LongLabelsAreCutToTwenty) {
    Test_Phase t;
    t.lengths = {5, 5, 5};
    t.sites = {{"Abcdefghijkl", "Si", 0, 0, 0}, {"Mnopqrstuvwx", "Si", 0.5f, 0.5f, 0.5f}};
    ASSERT_TRUE(testing::Set_Test_Job(t));
    const Pair_Kind_Table& tab = pair_kind_tables().table(1, 1);
    EXPECT_EQ(tab.label[1], "Abcdefghijkl-Mnopqrs");
    // One element: <b> = w, every amp 1.
    for (float a : tab.amp) EXPECT_FLOAT_EQ(a, 1.0f);
}

// Neutron coherent lengths in fm from gemmi 0.5.7 (Sears 1992):
//   /usr/bin/python3 -c "import gemmi; [print(s, gemmi.Element(s).neutron92.get_coefs()[0])
//       for s in ['Na','Cl','Ni','Si','O','Fe','H','Mn','V','Ti','C','Ca']]"
// cctbx neutron_news_1992_table(s, True).bound_coh_scatt_length() gives the
// same. The element table holds them in 1e-12 cm (10 fm).
TEST(PairKinds, NeutronLengthsAgreeWithGemmi) {
    struct Row {
        const char* symbol;
        double fm;
    };
    const Row rows[] = {{"Na", 3.63},   {"Cl", 9.577},  {"Ni", 10.3},  {"Si", 4.1491},
                        {"O", 5.803},   {"Fe", 9.45},   {"H", -3.739}, {"Mn", -3.73},
                        {"V", -0.3824}, {"Ti", -3.438}, {"C", 6.646},  {"Ca", 4.7}};
    for (const Row& r : rows) {
        float w = 0.0f;
        ASSERT_TRUE(Atom_Scattering_Weight(1, r.symbol, w)) << r.symbol;
        EXPECT_NEAR(10.0 * w, r.fm, 0.08) << r.symbol;
    }
    // An O-O kind holds the oxygen length twice.
    ASSERT_TRUE(testing::Set_Test_Job(three_atoms(1)));
    const Pair_Kind_Table& tab = pair_kind_tables().table(1, 1);
    EXPECT_NEAR(10.0 * tab.b_pair[3][0], 5.803, 0.08);
    EXPECT_EQ(tab.b_pair[3][0], tab.b_pair[3][1]);
}

// An X-ray and a neutron pattern of one phase: same kinds, other weights.
TEST(PairKinds, EachPatternHasItsOwnWeights) {
    ASSERT_TRUE(testing::Set_Test_Job(three_atoms(0)));
    PDF_Job& job = pdf_job();
    job.Num_Patterns = 2;
    job.Patterns.push_back(job.Patterns[0]);
    job.Patterns[1].radiation = 1;
    float fe = 0, o = 0;
    Atom_Scattering_Weight(1, "Fe", fe);
    Atom_Scattering_Weight(1, "O", o);
    job.Phases[0].b_mean.push_back((fe + 2 * o) / 3);
    std::string message;
    ASSERT_TRUE(Set_Pdf_Radiation(message)) << message;
    const auto& x = pair_kind_tables().table(1, 1);
    const auto& n = pair_kind_tables().table(2, 1);
    EXPECT_EQ(x.label, n.label);
    EXPECT_EQ(x.kind_of, n.kind_of);
    EXPECT_EQ(n.b_pair[1][0], fe);
    EXPECT_NE(x.amp[1], n.amp[1]);
}

TEST(PairKinds, RefusalsAndTheUnknownElementWarning) {
    // <b> = 0: the amplitudes would be infinite.
    ASSERT_TRUE(testing::Set_Test_Job(three_atoms(0)));
    pdf_job().Phases[0].b_mean = {0.0f};
    std::string message;
    EXPECT_FALSE(Set_Pdf_Radiation(message));
    EXPECT_EQ(message,
              "The mean scattering power of phase 1 for pattern 1 is zero or not set: check the "
              "elements of its formula");
    pdf_job().Phases[0].b_mean.clear();
    EXPECT_FALSE(Set_Pdf_Radiation(message));
    pdf_job().Phases[0].b_mean = {14.0f};
    pdf_job().Patterns[0].radiation = 2;
    EXPECT_FALSE(Set_Pdf_Radiation(message));
    EXPECT_EQ(message, "Don't understand the radiation type");

    // An element the table does not know weighs 0, with a warning.
    pdf_job().Patterns[0].radiation = 0;
    core::assign_fixed(pdf_job().Phase_Atoms[0].Atoms[1].Chem_Symbol, "Qq");
    ::testing::internal::CaptureStdout();
    const bool ok = Set_Pdf_Radiation(message);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    EXPECT_NE(out.find(" => Warning! Atom O1 (Qq): element not in the table, scattering weight 0"),
              std::string::npos)
        << out;
    EXPECT_EQ(pair_kind_tables().table(1, 1).b_pair[3][0], 0.0f);
    float w = 1.0f;
    EXPECT_FALSE(Atom_Scattering_Weight(1, "Qq", w));
    EXPECT_EQ(w, 0.0f);
}

}  // namespace
}  // namespace kestrel::radialsum
