// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor kernel of commensurate modulated phases against an
// explicit numpy sum over the atoms of the supercell
// (tests/data/structure_factors_modes/modulated_numpy.txt, made by
// tools/engine/modulated_reference.py), its derivatives against central
// differences, the supercell and its fraction search, object atoms, the
// once-per-cycle preparation and the reader's refusal of wave indices the
// phase does not have.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/structure_factors/crystal_kernels.hpp"
#include "kestrel/engine/structure_factors/modulated.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

namespace kestrel::engine {
namespace {

struct W_Wave {
    std::array<double, 7> v{};  // Re, Im, phase
    int set = 0, vec = 0;
};
struct W_Atom {
    std::string label, type;
    std::array<double, 3> x{};
    double occ = 0, biso = 0;
    std::array<double, 6> beta{};
    double fp = 0, fdp = 0;
    std::array<double, 9> coeff{};
    std::vector<W_Wave> waves;
};
struct W_Op {
    std::array<int, 9> rot{};
    std::array<double, 3> t{};
    std::vector<std::pair<std::array<int, 9>, double>> sets;
};
struct W_Refl {
    std::array<double, 3> h{};
    double s2 = 0, f2_mean = 0, f2_plus = 0, re = 0, im = 0;
};
struct W_Structure {
    std::string name;
    int icent = 1;
    std::array<double, 6> cell{};
    std::vector<W_Op> ops;
    std::vector<std::array<double, 3>> vectors;
    std::vector<W_Atom> atoms;
    std::vector<W_Refl> refl;
};

std::vector<W_Structure> load() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/structure_factors_modes/modulated_numpy.txt");
    std::vector<W_Structure> out;
    std::string word, k;
    while (in >> word) {
        if (word[0] == '#') {
            std::getline(in, word);
            continue;
        }
        if (word != "structure") continue;
        W_Structure s;
        in >> s.name >> k >> s.icent >> k;
        for (double& v : s.cell) in >> v;
        int n, m;
        in >> k >> n >> k >> m;
        for (int i = 0; i < n; ++i) {
            W_Op o;
            for (int& v : o.rot) in >> v;
            for (double& v : o.t) in >> v;
            for (int j = 0; j < m; ++j) {
                std::array<int, 9> d;
                double ph;
                for (int& v : d) in >> v;
                in >> ph;
                o.sets.push_back({d, ph});
            }
            s.ops.push_back(o);
        }
        in >> k >> n;
        for (int i = 0; i < n; ++i) {
            std::array<double, 3> v;
            in >> k >> v[0] >> v[1] >> v[2];
            s.vectors.push_back(v);
        }
        in >> k >> n;
        for (int i = 0; i < n; ++i) {
            W_Atom a;
            in >> k >> a.label >> a.type;
            for (double& v : a.x) in >> v;
            in >> a.occ >> a.biso;
            for (double& v : a.beta) in >> v;
            in >> a.fp >> a.fdp;
            for (double& v : a.coeff) in >> v;
            int nw;
            in >> nw;
            for (int w = 0; w < nw; ++w) {
                W_Wave wv;
                for (double& v : wv.v) in >> v;
                in >> wv.set >> wv.vec;
                a.waves.push_back(wv);
            }
            s.atoms.push_back(a);
        }
        in >> k >> n;
        for (int i = 0; i < n; ++i) {
            W_Refl r;
            for (double& v : r.h) in >> v;
            in >> r.s2 >> r.f2_mean >> r.f2_plus >> r.re >> r.im;
            s.refl.push_back(r);
        }
        in >> k;
        out.push_back(s);
    }
    return out;
}

const std::vector<W_Structure>& reference() {
    static const std::vector<W_Structure> r = load();
    return r;
}

int code_of(const std::array<int, 9>& m) {
    core::Mat3<int> r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = m[static_cast<std::size_t>(3 * i + j)];
    int code = 0;
    symmetry::Standard_Rotation_Index(r, 1, 36, code);
    EXPECT_NE(code, 0);
    return code;
}

std::unique_ptr<Engine_Job> job_of(const W_Structure& s) {
    auto job = test::small_job(1, 10, static_cast<int>(s.refl.size()), 100);
    Engine_State& st = job->state;
    Phase_Control& pc = st.r.phase[0];
    pc.Jbt = 15;
    pc.Nat = static_cast<int>(s.atoms.size());
    pc.Nsym = static_cast<int>(s.ops.size());
    pc.DepMat = static_cast<int>(s.ops[0].sets.size());
    pc.Nvk = static_cast<int>(s.vectors.size());
    pc.Nvk_Sign_Marker = "N";
    for (const auto& k : s.vectors) st.r.vectors[0].Value.push_back({float(k[0]), float(k[1]), float(k[2])});
    for (std::size_t n = 0; n < s.ops.size(); ++n) {
        const W_Op& o = s.ops[n];
        st.r.symmetry[0].Operator_Code[n] = code_of(o.rot);
        st.r.symmetry[0].Operator_Translation[n] = {float(o.t[0]), float(o.t[1]), float(o.t[2])};
        for (std::size_t m = 0; m < o.sets.size(); ++m) {
            st.r.symmetry[0].Dep_Matrix_Code[n][m] = code_of(o.sets[m].first);
            st.r.symmetry[0].Dep_Matrix_Phase[n][m] = float(o.sets[m].second);
        }
    }
    for (int c = 0; c < 6; ++c) st.r.phase_pattern[0][0].Cell_Parameters[static_cast<std::size_t>(c)] = float(s.cell[c]);
    Species_Table& t = st.r.species[0];
    t.N_Species = static_cast<int>(s.atoms.size());
    for (std::size_t j = 0; j < s.atoms.size(); ++j) {
        const W_Atom& a = s.atoms[j];
        Species_Slot& sp = t.Slot[j];
        sp.Name = a.type;
        for (int k = 0; k < 9; ++k) sp.Coeff[k] = float(a.coeff[k]);
        sp.Dfp = float(a.fp);
        sp.Dfpp = float(a.fdp);
        Atom_Entry& e = st.r.atoms[j];
        e.Atom = a.label;
        e.Typ = a.type;
        for (int k = 0; k < 3; ++k) e.Atom_Value[k] = float(a.x[k]);
        e.Atom_Value[3] = float(a.biso);
        e.Atom_Value[4] = float(a.occ);
        for (int k = 0; k < 6; ++k) e.Atom_Value[12 + k] = float(a.beta[k]);
        e.N_t = a.beta[0] != 0.0 ? 2 : 0;
        e.Nki = static_cast<int>(a.waves.size());
        for (std::size_t w = 0; w < a.waves.size(); ++w) {
            for (int k = 0; k < 7; ++k) e.Atom_Value[18 + 7 * w + k] = float(a.waves[w].v[k]);
            e.Dep.ref()[w] = a.waves[w].set;
            e.Dvek.ref()[w] = a.waves[w].vec;
        }
        Set_Species_Index(e, 1, 0, static_cast<int>(j) + 1);
    }
    for (Engine_Array<float>* a : {&job->arrays.ASFA, &job->arrays.BSFA, &job->arrays.FHASEN}) {
        a->data.assign(s.refl.size(), 0.0f);
        a->extent = {static_cast<std::int64_t>(s.refl.size()), 1, 1};
        a->rank = 2;
        a->allocated = true;
    }
    return job;
}

// The sum of the moduli of the atoms' weights times the operators: the
// scale of F (per basic cell) and of its rounding.
double term_scale(const W_Structure& s, const W_Refl& r) {
    double sum = 0;
    for (const W_Atom& a : s.atoms) {
        double f = a.coeff[8] + a.fp;
        for (int k = 0; k < 4; ++k) f += a.coeff[2 * k] * std::exp(-a.coeff[2 * k + 1] * r.s2);
        sum += a.occ * std::exp(-a.biso * r.s2) * std::hypot(f, a.fdp);
    }
    return sum * double(s.ops.size());
}

// Main reflections and the satellites of both vectors (a supercell of 4 x 1
// x 3 cells), both centre kinds, waves on an anisotropic atom, two
// displacement sets with their phase shifts: the Friedel mean and the
// single-crystal |F(h)|^2, and ASFA + i BSFA = F(h), in double to 1e-9 and
// in single precision to 1e-5 plus 2e-6 of the term scale.
TEST(Modulated_Kernel, SupercellSumEqualsNumpy) {
    ASSERT_EQ(reference().size(), 2u);
    for (const W_Structure& s : reference()) {
        SCOPED_TRACE(s.name);
        for (int irf : {0, 4}) {
            auto job = job_of(s);
            job->state.r.phase_pattern[0][0].Irf = irf;
            Strf_Context ctx;
            const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.ops.size());
            for (std::size_t i = 0; i < s.refl.size(); ++i) {
                const W_Refl& r = s.refl[i];
                const double want = irf == 4 ? r.f2_plus : r.f2_mean;
                const double scale = term_scale(s, r);
                double fd = 0;
                Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, r.h,
                                       r.s2, fd, {});
                EXPECT_NEAR(fd, want, 1e-9 * want + 1e-12 * scale * scale) << r.h[0] << " " << r.h[1] << " " << r.h[2];
                EXPECT_NEAR(job->arrays.ASFA.data[i], r.re, 1e-6 * scale);
                EXPECT_NEAR(job->arrays.BSFA.data[i], r.im, 1e-6 * scale);
                float ff = 0;
                Calc_Strf_Jbt15(*job, ctx, job->modulated_cycle, 1, int(i) + 1, 1, nsym, nat, 0, s.icent,
                                {float(r.h[0]), float(r.h[1]), float(r.h[2])}, float(r.s2), ff, {});
                const double df = 2e-6 * scale;
                EXPECT_NEAR(ff, want, 1e-5 * want + 2 * std::sqrt(want) * df + df * df);
            }
        }
    }
}

// Every slot the kernel derives, refined: positions, Biso, occupancy, the
// betas of the anisotropic atom and the seven slots of each wave (the
// anisotropic atom carries two waves: its wave slots take the wave rule
// alone). One multiplier negative. Central differences of the double
// kernel with steps the float table holds exactly, 1e-6 of the largest
// derivative of the reflection.
TEST(Modulated_Kernel, DerivativesEqualCentralDifferences) {
    for (const W_Structure& s : reference()) {
        SCOPED_TRACE(s.name);
        for (int irf : {0, 4}) {
            auto job = job_of(s);
            job->state.r.phase_pattern[0][0].Irf = irf;
            const int nat = static_cast<int>(s.atoms.size()), nsym = static_cast<int>(s.ops.size());
            std::vector<std::pair<int, int>> slots;
            for (int j = 0; j < nat; ++j) {
                Atom_Entry& a = job->state.r.atoms[static_cast<std::size_t>(j)];
                std::vector<int> ks = {0, 1, 2, 3, 4};
                if (a.N_t == 2)
                    for (int k = 12; k < 18; ++k) ks.push_back(k);
                for (int k = 18; k < 18 + 7 * a.Nki; ++k) ks.push_back(k);
                for (int k : ks) {
                    slots.push_back({j, k});
                    a.Atom_Number[static_cast<std::size_t>(k)] = static_cast<int>(slots.size());
                    a.Atom_Code[static_cast<std::size_t>(k)] = 1.0f;
                }
            }
            job->state.r.atoms[0].Atom_Code[20] = -1.0f;
            job->state.r.run.Refined_Parameter_Count = static_cast<int>(slots.size());
            Strf_Context ctx;
            for (std::size_t i = 0; i < s.refl.size(); i += 2) {
                const W_Refl& r = s.refl[i];
                std::vector<double> d(slots.size(), 0.0);
                double f2 = 0;
                Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, int(i) + 1, 1, nsym, nat, 0, s.icent, r.h,
                                       r.s2, f2, d);
                std::vector<double> fd(slots.size());
                double dmax = 0;
                for (std::size_t p = 0; p < slots.size(); ++p) {
                    const int k = slots[p].second;
                    float& v = job->state.r.atoms[static_cast<std::size_t>(slots[p].first)].Atom_Value[static_cast<std::size_t>(k)];
                    const float v0 = v;
                    const double step = std::ldexp(1.0, k >= 18 ? -16 : k >= 12 ? -20 : k < 3 ? -17 : -14);
                    double fp = 0, fm = 0;
                    v = float(v0 + step);
                    Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, int(i) + 1, 1, nsym, nat, 0, s.icent,
                                           r.h, r.s2, fp, {});
                    v = float(v0 - step);
                    Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, int(i) + 1, 1, nsym, nat, 0, s.icent,
                                           r.h, r.s2, fm, {});
                    v = v0;
                    const float code = job->state.r.atoms[static_cast<std::size_t>(slots[p].first)].Atom_Code[static_cast<std::size_t>(k)];
                    fd[p] = (code < 0 ? -1.0 : 1.0) * (fp - fm) / (2 * step);
                    dmax = std::max(dmax, std::abs(fd[p]));
                }
                for (std::size_t p = 0; p < slots.size(); ++p)
                    EXPECT_NEAR(d[p], fd[p], 1e-6 * dmax + 1e-6 * std::abs(fd[p]))
                        << "irf " << irf << " refl " << i << " atom " << slots[p].first << " slot "
                        << slots[p].second + 1;
            }
        }
    }
}

// The single-precision kernel gives the double kernel's F2 and derivatives
// to single-precision accuracy (1e-4 of the largest derivative), and writes
// nothing when the run refines nothing.
TEST(Modulated_Kernel, SinglePrecisionFollowsTheDoubleKernel) {
    const W_Structure& s = reference()[0];
    auto job = job_of(s);
    const int nat = static_cast<int>(s.atoms.size());
    int n = 0;
    for (int j = 0; j < nat; ++j) {
        Atom_Entry& a = job->state.r.atoms[static_cast<std::size_t>(j)];
        for (int k : {0, 1, 2, 3, 4, 18, 21, 24}) {
            a.Atom_Number[static_cast<std::size_t>(k)] = ++n;
            a.Atom_Code[static_cast<std::size_t>(k)] = 1.0f;
        }
    }
    job->state.r.run.Refined_Parameter_Count = n;
    Strf_Context ctx;
    for (std::size_t i = 0; i < s.refl.size(); i += 4) {
        const W_Refl& r = s.refl[i];
        std::vector<double> dd(static_cast<std::size_t>(n), 0.0);
        std::vector<float> df(static_cast<std::size_t>(n), 0.0f);
        double f2d = 0;
        float f2f = 0;
        Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, 1, 1, 2, nat, 0, 1, r.h, r.s2, f2d, dd);
        Calc_Strf_Jbt15(*job, ctx, job->modulated_cycle, 1, 1, 1, 2, nat, 0, 1,
                        {float(r.h[0]), float(r.h[1]), float(r.h[2])}, float(r.s2), f2f, df);
        EXPECT_NEAR(f2f, f2d, 1e-4 * f2d + 1e-4);
        double dmax = 0;
        for (double v : dd) dmax = std::max(dmax, std::abs(v));
        for (int p = 0; p < n; ++p) EXPECT_NEAR(df[static_cast<std::size_t>(p)], dd[static_cast<std::size_t>(p)], 1e-4 * dmax) << p;
    }
    job->state.r.run.Refined_Parameter_Count = 0;
    std::vector<double> d(static_cast<std::size_t>(n), 0.0);
    double f2 = 0;
    Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, 1, 1, 2, nat, 0, 1, s.refl[1].h, s.refl[1].s2, f2, d);
    EXPECT_EQ(d, std::vector<double>(static_cast<std::size_t>(n), 0.0));
}

// The stored parts: with Irf 3 the reflection's A + iB read with the list
// is added to the sum and kept; otherwise ASFA, BSFA receive F(h) of one
// basic cell. FHASEN (with Fou) is the argument of F: a phase without atoms
// and a stored 3 + 4i gives F2 = 25 and atan2(4, 3) = 0.927295.
TEST(Modulated_Kernel, StoredPartsAndPhaseAngle) {
    const W_Structure& s = reference()[0];
    auto job = job_of(s);
    job->state.r.pattern[0].Fou = 1;
    job->state.r.phase_pattern[0][0].Irf = 3;
    job->arrays.ASFA.data[0] = 3.0f;
    job->arrays.BSFA.data[0] = 4.0f;
    Strf_Context ctx;
    double f2 = 0;
    Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, 1, 1, 2, 0, 0, 1, s.refl[0].h, s.refl[0].s2, f2, {});
    EXPECT_NEAR(f2, 25.0, 1e-12);
    EXPECT_EQ(job->arrays.ASFA.data[0], 3.0f);
    EXPECT_EQ(job->arrays.BSFA.data[0], 4.0f);
    EXPECT_NEAR(job->arrays.FHASEN.data[0], 0.927295218, 1e-6);
    // A + iB of a real structure factor -3: the angle pi.
    job->arrays.ASFA.data[0] = -3.0f;
    job->arrays.BSFA.data[0] = 0.0f;
    Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, 1, 1, 2, 0, 0, 1, s.refl[0].h, s.refl[0].s2, f2, {});
    EXPECT_NEAR(job->arrays.FHASEN.data[0], 3.14159265, 1e-6);
}

// The fraction search: numerators outermost, the first denominator within
// 0.001; integral components within the maths tolerance give 1; a component
// the search cannot match gives 0.
TEST(Modulated_Kernel, FractionDenominators) {
    struct Case {
        float k;
        int d;
    };
    for (const Case c : {Case{0.5f, 2}, Case{2.0f / 3.0f, 3}, Case{0.4f, 5}, Case{0.01f, 91}, Case{0.0005f, 667},
                         Case{0.9995f, 2}, Case{1.000001f, 1}, Case{-0.25f, 4}, Case{0.0f, 1}, Case{3.0f, 1},
                         Case{1.998f, 0}, Case{100.3f, 0}})
        EXPECT_EQ(Fraction_Denominator(c.k), c.d) << c.k;
}

void set_vectors(Engine_Job& job, const std::vector<std::array<float, 3>>& k, const char* marker = "N") {
    job.state.r.phase[0].Nvk = static_cast<int>(k.size());
    job.state.r.phase[0].Nvk_Sign_Marker = marker;
    job.state.r.vectors[0].Value = k;
}

// The supercell: the least common multiple per axis, only the given half of
// a list with appended negatives, magnetic vectors counted as integral.
TEST(Modulated_Kernel, SupercellMultiplicities) {
    auto job = test::small_job(1);
    set_vectors(*job, {{0.5f, 0.0f, 0.0f}, {0.25f, 0.0f, 1.0f / 3.0f}});
    EXPECT_EQ(Supercell_Of(*job, 1).N, (std::array<int, 3>{4, 1, 3}));
    set_vectors(*job, {{0.5f, 0.0f, 0.0f}, {1.0f / 3.0f, 0.0f, 0.0f}});
    EXPECT_EQ(Supercell_Of(*job, 1).N, (std::array<int, 3>{6, 1, 1}));
    set_vectors(*job, {{0.5f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.0f}, {-0.5f, 0.0f, 0.0f}, {0.0f, 0.2f, 0.0f}}, "Y");
    EXPECT_EQ(Supercell_Of(*job, 1).N, (std::array<int, 3>{2, 4, 1}));
    set_vectors(*job, {{0.5f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.0f}});
    job->state.r.atom_tables.Magnetic_Vector_Flags[0][2] = 1;
    EXPECT_EQ(Supercell_Of(*job, 1).N, (std::array<int, 3>{2, 1, 1}));
    set_vectors(*job, {});
    EXPECT_EQ(Supercell_Of(*job, 1).N, (std::array<int, 3>{1, 1, 1}));
}

// A component without a fraction adds no cells and is reported; a supercell
// made before with another vector leaves nothing behind.
TEST(Modulated_Kernel, ComponentWithoutFractionCountsAsIntegralAndWarns) {
    test::Message_Capture capture;
    auto job = test::small_job(1);
    set_vectors(*job, {{0.25f, 0.0f, 0.5f}});
    Prepare_Modulated_Phase(*job, job->modulated_cycle, 1, 0, 0);
    EXPECT_EQ(job->modulated_cycle.Supercell[0].N, (std::array<int, 3>{4, 1, 2}));
    EXPECT_TRUE(capture.lines.empty());
    set_vectors(*job, {{1.998f, 0.0f, 0.5f}});
    Prepare_Modulated_Phase(*job, job->modulated_cycle, 1, 0, 0);
    EXPECT_EQ(job->modulated_cycle.Supercell[0].N, (std::array<int, 3>{1, 1, 2}));
    EXPECT_EQ(job->modulated_cycle.Supercell[0].Missing, 1);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find("no fraction found for the x component"), std::string::npos) << capture.lines[0];
    EXPECT_NE(capture.lines[0].find("propagation vector  1 of phase  1"), std::string::npos) << capture.lines[0];
}

// A satellite of exact fractions cancels when no atom carries a wave (N_c
// k_c integral for every axis); the main reflection keeps its value.
TEST(Modulated_Kernel, SatelliteWithoutWavesCancels) {
    W_Structure s = reference()[0];
    for (W_Atom& a : s.atoms) a.waves.clear();
    auto job = job_of(s);
    Strf_Context ctx;
    const int nat = static_cast<int>(s.atoms.size());
    double main = 0, satellite = 0;
    Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, 1, 1, 2, nat, 0, 1, {1.0, 2.0, 1.0}, 0.04, main, {});
    Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, 1, 1, 2, nat, 0, 1, {1.5, 2.0, 1.0}, 0.05, satellite,
                           {});
    EXPECT_GT(main, 1.0);
    EXPECT_LT(satellite, 1e-20);
}

// An object atom takes the complex factor (Or + i Oi) of its operator: with
// a factor that does not depend on h it scatters as a species of f = Or and
// f'' = Oi (not as Or (1 + i Oi), what the last operator's Oi as the atom's
// f'' would give).
TEST(Modulated_Kernel, ObjectAtomsTakeTheComplexFactorPerOperator) {
    const W_Structure& s = reference()[0];
    const int nat = static_cast<int>(s.atoms.size());
    const float Or = 0.8f, Oi = 0.45f;
    auto species_job = job_of(s);
    Species_Slot& sp = species_job->state.r.species[0].Slot[1];
    sp.Coeff = {};
    sp.Dfp = Or;
    sp.Dfpp = Oi;
    auto object_job = job_of(s);
    Set_Species_Index(object_job->state.r.atoms[1], 1, 0, -2);
    Strf_Context plain_ctx, object_ctx;
    object_ctx.object_form_factor = [&](const Engine_Job&, int, int, int, int atom, float, const std::array<float, 3>&,
                                        float& r, float& i, std::array<float, NAT_P>&, std::array<float, NAT_P>&) {
        EXPECT_EQ(atom, 2);
        r = Or;
        i = Oi;
    };
    for (int icent : {1, 2})
        for (std::size_t i = 0; i < s.refl.size(); i += 4) {
            const W_Refl& r = s.refl[i];
            double want = 0, got = 0;
            Calc_Strf_Jbt15_Double(*species_job, plain_ctx, species_job->modulated_cycle, 1, 1, 1, 2, nat, 0, icent,
                                   r.h, r.s2, want, {});
            Calc_Strf_Jbt15_Double(*object_job, object_ctx, object_job->modulated_cycle, 1, 1, 1, 2, nat, 0, icent,
                                   r.h, r.s2, got, {});
            EXPECT_NEAR(got, want, 1e-12 * want + 1e-12) << icent << " " << i;
        }
    // Without an object routine (none is built in) the object factor is 1.
    Strf_Context no_hook;
    auto unit_job = job_of(s);
    unit_job->state.r.species[0].Slot[1].Coeff = {};
    unit_job->state.r.species[0].Slot[1].Dfp = 1.0f;
    unit_job->state.r.species[0].Slot[1].Dfpp = 0.0f;
    double want = 0, got = 0;
    Calc_Strf_Jbt15_Double(*unit_job, plain_ctx, unit_job->modulated_cycle, 1, 1, 1, 2, nat, 0, 1, s.refl[3].h,
                           s.refl[3].s2, want, {});
    Calc_Strf_Jbt15_Double(*object_job, no_hook, object_job->modulated_cycle, 1, 1, 1, 2, nat, 0, 1, s.refl[3].h,
                           s.refl[3].s2, got, {});
    EXPECT_NEAR(got, want, 1e-12 * want);
}

// The derivatives of an object's parameters pass through (Or, Oi) of every
// operator: an object factor of slot 19 (p) and the reflection, Or = 0.5 +
// 0.3 p + 0.01 h'1, Oi = 0.2 p^2 - 0.02 h'3, on an atom with N_t 2, against
// central differences of the double kernel (2e-4 of the largest derivative).
TEST(Modulated_Kernel, ObjectParameterDerivativesEqualCentralDifferences) {
    const W_Structure& s = reference()[0];
    const int nat = static_cast<int>(s.atoms.size());
    for (int icent : {1, 2}) {
        auto job = job_of(s);
        Atom_Entry& o = job->state.r.atoms[2];
        Set_Species_Index(o, 1, 0, -3);
        o.N_t = 2;
        o.Atom_Value[18] = 0.7f;
        o.Atom_Number[18] = 1;
        o.Atom_Code[18] = 1.0f;
        o.Atom_Number[0] = 2;
        o.Atom_Code[0] = 1.0f;
        job->state.r.run.Refined_Parameter_Count = 2;
        Strf_Context ctx;
        ctx.object_form_factor = [](const Engine_Job& jb, int, int, int, int atom, float, const std::array<float, 3>& h,
                                    float& r, float& i, std::array<float, NAT_P>& dr, std::array<float, NAT_P>& di) {
            const float p = jb.state.r.atoms[static_cast<std::size_t>(atom - 1)].Atom_Value[18];
            r = 0.5f + 0.3f * p + 0.01f * h[0];
            i = 0.2f * p * p - 0.02f * h[2];
            dr[18] = 0.3f;
            di[18] = 0.4f * p;
        };
        for (std::size_t n = 0; n < s.refl.size(); n += 3) {
            const W_Refl& r = s.refl[n];
            std::vector<double> d(2, 0.0);
            double f2 = 0, fp = 0, fm = 0;
            Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, 1, 1, 2, nat, 0, icent, r.h, r.s2, f2, d);
            std::array<double, 2> fd{};
            for (int k = 0; k < 2; ++k) {
                float& v = o.Atom_Value[k == 0 ? 18 : 0];
                const float v0 = v;
                // The object factor is formed in single precision: a step of
                // 2^-10 keeps its rounding (6e-8) below 1e-4 of the difference.
                const double step = std::ldexp(1.0, k == 0 ? -10 : -17);
                v = float(v0 + step);
                Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, 1, 1, 2, nat, 0, icent, r.h, r.s2, fp, {});
                v = float(v0 - step);
                Calc_Strf_Jbt15_Double(*job, ctx, job->modulated_cycle, 1, 1, 1, 2, nat, 0, icent, r.h, r.s2, fm, {});
                v = v0;
                fd[static_cast<std::size_t>(k)] = (fp - fm) / (2 * step);
            }
            const double dmax = std::max(std::abs(fd[0]), std::abs(fd[1]));
            EXPECT_NEAR(d[0], fd[0], 2e-4 * dmax + 1e-12) << icent << " " << n;
            EXPECT_NEAR(d[1], fd[1], 2e-4 * dmax + 1e-12) << icent << " " << n;
        }
    }
}

// The once-per-cycle preparation keeps a refined MagPh as its signed
// fractional part and leaves one that is not refined alone, until the flags
// are cleared.
TEST(Modulated_Kernel, PreparationReducesRefinedWavePhasesOncePerCycle) {
    auto job = test::small_job(1);
    job->state.r.phase[0].Nat = 3;
    auto& atoms = job->state.r.atoms;
    atoms[0].Atom_Value[11] = 1.75f;
    atoms[0].Atom_Number[11] = 1;
    atoms[1].Atom_Value[11] = -1.25f;
    atoms[1].Atom_Number[11] = 2;
    atoms[2].Atom_Value[11] = 2.5f;
    Prepare_Modulated_Phase(*job, job->modulated_cycle, 1, 3, 0);
    EXPECT_FLOAT_EQ(atoms[0].Atom_Value[11], 0.75f);
    EXPECT_FLOAT_EQ(atoms[1].Atom_Value[11], -0.25f);
    EXPECT_FLOAT_EQ(atoms[2].Atom_Value[11], 2.5f);
    EXPECT_TRUE(job->modulated_cycle.Ready[0]);
    Clear_Modulated_Phases(job->modulated_cycle);
    EXPECT_FALSE(job->modulated_cycle.Ready[0]);
    job->modulated_cycle.Ready[0] = true;
    Reset_Global_State(*job);
    EXPECT_FALSE(job->modulated_cycle.Ready[0]);
}

// The reader refuses a wave whose displacement-matrix set the phase does
// not have, or whose vector is not one of the phase's, naming the wave's line.
TEST(Modulated_Kernel, ReaderRefusesWaveIndicesOutOfRange) {
    struct Case {
        const char* name;
        int depmat, dep, dvek;
        const char* marker;
        int status;
        const char* message;
    };
    for (const Case c : {
             Case{"set and vector in range", 2, 2, 3, "N", 0, ""},
             Case{"no set", 2, 0, 9, "N", 0, ""},
             Case{"appended negative", 2, 1, 6, "Y", 0, ""},
             Case{"vector the phase lacks", 2, 1, 4, "N", 100,
                  " Propagation vector 4 of wave  1 of atom Fe1 of phase  1 is outside 1 to 3"},
             Case{"vector 0", 2, 1, 0, "N", 100,
                  " Propagation vector 0 of wave  1 of atom Fe1 of phase  1 is outside 1 to 3"},
             Case{"vector beyond the appended negatives", 2, 1, 7, "Y", 100,
                  " Propagation vector 7 of wave  1 of atom Fe1 of phase  1 is outside 1 to 6"},
             Case{"vector beyond the table", 2, 1, 385, "N", 100,
                  " Propagation vector 385 of wave  1 of atom Fe1 of phase  1 is outside 1 to 3"},
             Case{"group by symbol, no matrices", 0, 1, 1, "N", 0, ""},
             Case{"set beyond DepMat", 2, 3, 1, "N", 100,
                  " Displacement-matrix set 3 of wave  1 of atom Fe1 of phase  1 is outside 0 to 2"},
             Case{"negative set", 2, -1, 1, "N", 100,
                  " Displacement-matrix set -1 of wave  1 of atom Fe1 of phase  1 is outside 0 to 2"},
             Case{"set beyond the table, no matrices", 0, 9, 1, "N", 100,
                  " Displacement-matrix set 9 of wave  1 of atom Fe1 of phase  1 is outside 0 to 8"},
         }) {
        SCOPED_TRACE(c.name);
        test::Scratch_Dir dir;
        test::Message_Capture capture;
        auto job = std::make_unique<Engine_Job>();
        Phase_Control& pc = job->state.r.phase[0];
        pc.Nat = 1;
        pc.Jbt = 15;
        pc.Nvk = 3;
        pc.Nvk_Sign_Marker = c.marker;
        pc.DepMat = c.depmat;
        dir.write("atoms.pcr", "Fe1  FE3    0   0  0.1 0.2 0.3 0.5 1   0   1\n  0 0 0 0 0\n"
                               "  0.1 0.2 0.3 0.4 0.5 0.6 0.7 " +
                                   std::to_string(c.dep) + " " + std::to_string(c.dvek) + "\n  0 0 0 0 0 0 0\n");
        core::close_all_units();
        ASSERT_EQ(core::unit_open(Pcr_Unit, "atoms.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        core::Init_Line_Reader();
        Read_Pcr_Atoms(*job, 1, 1);
        const auto& lr = core::line_reader_state();
        EXPECT_EQ(lr.Status, c.status);
        if (c.status == 0) continue;
        ASSERT_GE(lr.Message_Count, 2);
        EXPECT_EQ(lr.Message_Lines[0], c.message);
        EXPECT_EQ(lr.Message_Lines[1], " => Please check your input file at line:      3 !");
    }
}

// The phase reader refuses a modulated phase of more than 48 propagation
// vectors (the supercell's table holds 48), given with either sign, naming
// the phase line.
TEST(Modulated_Kernel, ReaderRefusesMoreThan48Vectors) {
    for (int nvk : {48, 49, -49, 60}) {
        SCOPED_TRACE(nvk);
        test::Scratch_Dir dir;
        test::Message_Capture capture;
        auto job = std::make_unique<Engine_Job>();
        char line[160];
        std::snprintf(line, sizeof line, "%4d%4d   0 0.0 0.0 0.0 %4d%4d%4d   0   0   0.0 %4d   0 %4d", 1, 0, 15, 0, 0,
                      nvk, 0);
        dir.write("job.pcr", std::string("! phase\nModulated\n!Nat Dis ...\n") + line + "\n  P 1\n");
        core::close_all_units();
        ASSERT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        core::Init_Line_Reader(0);
        core::line_reader_state().Status = 0;
        int nat = -1;
        Read_Pcr_Phase_Commands(*job, 1, nat);
        const auto& lr = core::line_reader_state();
        const std::string first = lr.Message_Count > 0 ? lr.Message_Lines[0] : std::string();
        const bool refused = first.find("Too many propagation vectors") != std::string::npos;
        EXPECT_EQ(refused, std::abs(nvk) > 48) << first;
        if (!refused) continue;
        EXPECT_EQ(lr.Status, 100);
        EXPECT_EQ(first, " Too many propagation vectors in the modulated phase  1: " + std::to_string(std::abs(nvk)) +
                             ", at most 48");
        ASSERT_GE(lr.Message_Count, 2);
        EXPECT_EQ(lr.Message_Lines[1], " => Please check your input file at line:      4 !");
    }
}

}  // namespace
}  // namespace kestrel::engine
