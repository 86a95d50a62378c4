// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of the section of a phase in one pattern:
// scale factors, domain fractions and extinction (single-crystal layout), or
// profile, cell, asymmetry and orientation lines (profile layout); then the
// common tail: Lambda2 widths and additional shape, peak shifts and size,
// strain, further parameters and special reflections. A pattern the phase
// does not contribute to gets nothing.
#include <cmath>
#include <cstdlib>

#include "kestrel/engine/control_writer/coefficient_labels.hpp"
#include "pcr_writer_phase.hpp"

namespace kestrel::engine {

using namespace pcr_writer;

namespace {

// Writes the section of one phase in one pattern; the function at the end of the file builds a
// Section, calls write once and drops it. That call settles the strain and size numbers of the
// main lines, takes the single-crystal or the profile layout, and finishes with a tail common to
// both: shifts, sizes, strains, further parameters. Most numbers come through a 1-based view of
// the phase's values and codes in this pattern. A slot can serve different quantities under
// different models, so the model flags decide which label goes with which slot.
class Section {
public:
    // phase and pattern count from 1. The members bind to entries of the job's state and copy none
    // of them, so the state must outlive the object and its tables must not be resized while it is
    // in use.
    Section(Engine_State& st, Pcr_Writer_Context& out, int phase, int pattern)
        : st_(st), out_(out), f_(phase), n_(pattern), pc_(st.r.phase[at(phase - 1)]),
          q_(st.r.phase_pattern[at(pattern - 1)][at(phase - 1)]), pat_(st.r.pattern[at(pattern - 1)]),
          s_(slots_of(st, phase, pattern)) {}

    // The strain and size members have to be set before profile() runs, because it prints them.
    // The single-crystal layout does not use them.
    void write() {
        // The strain values of the scale line and the size value of the width line.
        const bool simple_strain = pc_.Str == 0 || pc_.Str == 3 || (pc_.Str == 1 && pc_.Strain_Model == 0);
        // Indexes 17 to 19 are slots 18 to 20. They go on the scale line only when they are plain
        // strain values. Under Str 4 the harmonic strain lines start at slot 18, so zeros are
        // printed here and the coefficients do not appear twice.
        for (int i = 0; i < 3; ++i) {
            str_[i] = simple_strain ? s_.value[17 + i] : 0.0f;
            str_c_[i] = simple_strain ? s_.code[17 + i] : 0.0f;
        }
        const int z = pc_.Size_Model;
        // Under these size models slot 51 is the first of a series of terms and not a single size.
        // With Size_Model -2, for instance, sizes() can print slots 51 and 52 as two conditions,
        // and the width line shows 0.
        const bool terms = z >= 15 || (z >= -9 && z <= -2);
        siz_ = terms ? 0.0f : s_.value[50];
        siz_c_ = terms ? 0.0f : s_.code[50];
        // Either condition is enough: an Irf of 4 or -4 for this phase and pattern, or Cry 4 for
        // the whole run.
        if (std::abs(q_.Irf) == 4 || st_.r.run.Cry == 4)
            single_crystal();
        else
            profile();
        tail();
    }

private:
    core::Fmt_Value v(int slot) const { return s_.v(slot); }
    core::Fmt_Value c(int slot) const { return s_.c(slot); }
    // The values of the slots, then their codes.
    std::vector<core::Fmt_Value> pair(std::initializer_list<int> slots) const {
        // All values come before all codes: slots 12 and 13 give v12, v13, c12, c13. This suits
        // formats that have the values before the slash and the codes after it.
        std::vector<core::Fmt_Value> x;
        for (int s : slots) x.push_back(v(s));
        for (int s : slots) x.push_back(c(s));
        return x;
    }
    // The number of slots must equal the repeat count on each side of the slash, or codes would
    // slide into the value row.
    void pair(std::string_view format, std::initializer_list<int> slots) { out_.write(format, pair(slots)); }
    void header(std::string_view a, std::string_view b) { out_.write("(A,A)", {T(a), T(b)}); }

    // The six cell values come from Cell_Parameters, whereas their codes are read from slots 6 to
    // 11. The comment text stands between them, so the format needs a text field before the slash.
    void cell_line(std::string_view values_format) {
        const auto& a = q_.Cell_Parameters;
        out_.write(values_format, {R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), T(trimmed(pc_.Cell_Comment)),
                                   c(6), c(7), c(8), c(9), c(10), c(11)});
    }

    // The blocks follow one another as scale factors or domains, extinction, cell, lambda/2 and
    // orientation. A nonzero N_Domains takes precedence, and the grouped scale factors are then
    // not written.
    void single_crystal() {
        out_.write("(A,I3)", {T("!-------> Scale, Extinction and  Cell Parameters for Pattern #"), I(n_)});
        const int nsf = st_.r.profile_pattern[at(n_ - 1)][at(f_ - 1)].Num_ScaleFact;
        if (pc_.N_Domains != 0) {
            out_.text("!  Scale Factor + Domain Fractions ");
            domains();
        } else {
            out_.text("!  Scale Factors ");
            if (nsf != 0) {
                out_.text("!   Sc1        Sc2         Sc3         Sc4         Sc5         Sc6   Num_ScaleFact");
                std::vector<core::Fmt_Value> x;
                // The sixth scale factor is in slot 12 because slots 6 to 11 belong to the cell.
                // The number of scale factors closes the value row, so it is pushed between the
                // values and the codes.
                for (int s : {1, 2, 3, 4, 5, 12}) x.push_back(v(s));
                x.push_back(I(nsf));
                for (int s : {1, 2, 3, 4, 5, 12}) x.push_back(c(s));
                out_.write("(6G12.4,I6,/,6F12.2)", x);
                // Scale factors go out in whole groups of six, opened at 7, 13 and 19. A count of
                // 8 therefore writes Sc7 to Sc12 in full, not just the two in use.
                if (nsf >= 7) {
                    out_.text("!   Sc7        Sc8         Sc9         Sc10        Sc11        Sc12  ");
                    pair("(6G12.4,/,6F12.2)", {20, 21, 22, 23, 24, 25});
                }
                if (nsf >= 13) {
                    out_.text("!   Sc13       Sc14        Sc15        Sc16        Sc17        Sc18  ");
                    pair("(6G12.4,/,6F12.2)", {26, 27, 28, 29, 30, 31});
                }
                if (nsf >= 19) {
                    out_.text("!   Sc19       Sc20        Sc21        Sc22        Sc23        Sc24  ");
                    // Slot 35 is passed over in this group because the lambda/2 line below prints
                    // it.
                    pair("(6G12.4,/,6F12.2)", {32, 33, 34, 36, 37, 38});
                }
            } else {
                out_.text("!   Sc1        Sc2         Sc3         Sc4         Sc5         Sc6");
                pair("(6G12.4,/,6F12.2)", {1, 2, 3, 4, 5, 12});
            }
        }
        out_.text("!  Extinction Parameters ");
        header("! Ext1       Ext2       Ext3       Ext4", "       Ext5       Ext6       Ext7   Ext-Model");
        std::vector<core::Fmt_Value> x;
        // Seven values, the extinction model, then seven codes: the integer ends the value row, as
        // its place before the slash in the format requires.
        for (int s = 13; s <= 19; ++s) x.push_back(v(s));
        x.push_back(I(st_.r.profile[at(f_ - 1)].Ext_Model));
        for (int s = 13; s <= 19; ++s) x.push_back(c(s));
        out_.write("(7G11.4,I4,/,7F11.2)", x);
        header("!     a          b         c        alpha", "      beta       gamma      #Cell Info");
        cell_line("(6F11.6,3X,A,/,6F11.5)");
        out_.text("! x-Lambda/2  +          Not yet used parameters");
        pair("(5F12.5,/,5F12.2)", {35, 36, 37, 38, 39});
        orientation();
    }

    // The scale factor and the domain fractions; the last fraction is one
    // minus the others.
    void domains() {
        const int n = pc_.N_Domains;
        // This keeps the indexes below inside the 24 entries of both arrays, and n - 1 from going
        // negative.
        if (n < 1 || n > 24) return;
        // Entry k - 1 is the slot of domain k. The jumps leave out slots 6 to 11, 13 to 19 and 35.
        // The closing 0 is not a slot: domain 24 can only be the last one, whose fraction is
        // derived, so the code must never look it up. c(0) would read before the start of the
        // array.
        static const int slot[24] = {2, 3, 4, 5, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 0};
        std::array<float, 24> dom{};
        float sum = 0.0f;
        // Only the first n - 1 fractions are stored. With three domains and stored values 0.5 and
        // 0.3, the last becomes 0.2; with a single domain the loop does not run and its fraction
        // is 1.
        for (int i = 0; i < n - 1; ++i) {
            dom[at(i)] = s_.value[slot[i] - 1];
            sum += dom[at(i)];
        }
        dom[at(n - 1)] = 1.0f - sum;
        auto heading = [&](int from, int to) {
            std::string h = from == 1 ? "!    Scale   " : "!";
            for (int i = from; i <= to; ++i) h += (from == 1 ? "        Dom" + std::to_string(i) : "       Dom" + core::fmt_int(i, 2));
            out_.text(trimmed(h));
        };
        auto doms = [&](int from, int to) {
            std::vector<core::Fmt_Value> x;
            for (int i = from; i <= to; ++i) x.push_back(R(dom[at(i - 1)]));
            return x;
        };
        auto codes = [&](int from, int to) {
            std::vector<core::Fmt_Value> x;
            for (int i = from; i <= to; ++i) x.push_back(c(slot[i - 1]));
            return x;
        };
        // Up to six domains fit on one row after the scale factor.
        if (n <= 6) {
            heading(1, n);
            auto x = doms(1, n);
            x.insert(x.begin(), v(1));
            out_.write("(1X,G12.4,6F12.6)", x);
            std::vector<core::Fmt_Value> y{c(1)};
            // The codes stop at domain n - 1, since the last fraction has no parameter of its own.
            // Four domains give five numbers in the value row and four codes; one domain leaves
            // just the code of the scale.
            for (auto& e : codes(1, n == 6 ? 5 : n - 1)) y.push_back(e);
            out_.write("(1X,6F12.2)", y);
            return;
        }
        // With more than six domains the first row holds the scale and domains 1 to 5. All five
        // have codes here, because the derived fraction comes in a later group.
        heading(1, 5);
        auto x = doms(1, 5);
        x.insert(x.begin(), v(1));
        x.push_back(c(1));
        for (auto& e : codes(1, 5)) x.push_back(e);
        out_.write("(1X,G12.4,5F12.6,/,1X,6F12.2)", x);
        // Full groups of six domains with their codes, then the last group
        // with the codes of all but the last domain (of domains 18 to 23
        // in the last group of all).
        auto full = [&](int from) {
            heading(from, from + 5);
            auto y = doms(from, from + 5);
            for (auto& e : codes(from, from + 5)) y.push_back(e);
            out_.write("(1X,6F12.6,/,1X,6F12.2)", y);
        };
        auto last = [&](int from) {
            heading(from, n);
            out_.write("(1X,7F12.6)", doms(from, n));
            out_.write("(1X,6F12.2)", from == 18 ? codes(18, 23) : codes(from, n - 1));
        };
        // The last group takes up to seven domains. With n = 9 the rows hold domains 1 to 5 and 6
        // to 9; with n = 14 they hold 1 to 5, 6 to 11 and 12 to 14; with n = 24 the groups have 5,
        // 6, 6 and 7 domains.
        if (n <= 12) return last(6);
        full(6);
        if (n <= 18) return last(12);
        full(12);
        last(18);
    }

    void profile() {
        // Uni 1 selects the time-of-flight labels, formats and instrument sums. The scale, width
        // and cell slots are the same in both branches; only their meaning on the line differs.
        const bool tof = pat_.Uni == 1;
        const Irf_Pattern_Data& irf = st_.r.irf.pattern[at(n_ - 1)];
        out_.write("(A,I3)", {T("!-------> Profile Parameters for Pattern #"), I(n_)});
        if (!tof) {
            header("!  Scale        Shape1      Bov      Str1", "      Str2      Str3   Strain-Model");
            // The columns do not follow slot order: scale is slot 1, shape slot 17 and Bov slot 2.
            // The three strains come from the members set in write(), which may be zeros, and not
            // directly from slots 18 to 20.
            out_.write("(G12.5,5F10.5,I8,/,F12.5,5F10.3)",
                       {v(1), v(17), v(2), R(str_[0]), R(str_[1]), R(str_[2]), I(pc_.Strain_Model), c(1), c(17), c(2),
                        R(str_c_[0]), R(str_c_[1]), R(str_c_[2])});
            // Npr 11 keeps the same slots on the width line under other labels and adds a second
            // row from slots 46 to 50.
            if (q_.Npr == 11)
                header("!       Ul        Vl         Wl          Xl  ", "       Y        GauSiz    LorSiz Size-Model");
            else
                header("!       U         V          W           X   ", "       Y        GauSiz   LorSiz Size-Model");
            // The seventh column is the size settled in write(), so it can read 0 while slot 51
            // holds a term that is printed later.
            out_.write("(7F11.6,I5,/,7F11.3)", {v(3), v(4), v(5), v(15), v(16), v(34), R(siz_), I(pc_.Size_Model), c(3),
                                                c(4), c(5), c(15), c(16), c(34), R(siz_c_)});
            if (q_.Npr == 11) {
                header("!       Ur        Vr         Wr        Etar0       Xr   ", "");
                pair("(5F11.6,/,5F11.2)", {46, 47, 48, 49, 50});
            }
        } else {
            header("!  Scale       Extinc      Bov     Str1", "     Str2     Str3    Strain-Model");
            out_.write("(G12.5,5F9.4,I8,/,F12.5,5F9.2)",
                       {v(1), v(17), v(2), R(str_[0]), R(str_[1]), R(str_[2]), I(pc_.Strain_Model), c(1), c(17), c(2),
                        R(str_c_[0]), R(str_c_[1]), R(str_c_[2])});
            header("!     Sig-2      Sig-1      Sig-0        Xt  ", "       Yt         Z1      Z0      Size-Model");
            // With Res nonzero a line opening with "!" shows instrument value plus shift. If
            // Sig1_i is 2.0 and slot 4 holds 0.5, it shows 2.500, while the parameter row below
            // has 0.500. When the instrument data are a table there is no single number to add to,
            // so a text takes the place of the sums.
            if (pat_.Res != 0) {
                if (irf.Irf_Has_Sigma_Gamma_Table)
                    out_.text("!  Instrumental Sigma interpolated from list in IRF file (Only sample contribution is refined)");
                else
                    out_.write("(A,F10.3,2F11.3,A)", {T("!"), R(irf.Sig2_i + s_.value[2]), R(irf.Sig1_i + s_.value[3]),
                                                      R(irf.Sig0_i + s_.value[4]),
                                                      T(" <- Instr. par. + shifts. Only shifts are refined")});
            }
            out_.write("(7F11.3,I4,/,7F11.2)", {v(3), v(4), v(5), v(15), v(16), v(34), R(siz_), I(pc_.Size_Model), c(3),
                                                c(4), c(5), c(15), c(16), c(34), R(siz_c_)});
            header("!    Gam-2     Gam-1     Gam-0     LStr", "       LSiz  ");
            // The gamma shifts are slots 46 to 48, indexes 45 to 47 in the sums. The row written
            // after them also carries LStr and LSiz from slots 49 and 50.
            if (pat_.Res != 0) {
                if (irf.Irf_Has_Sigma_Gamma_Table)
                    out_.text("!  Instrumental Gamma interpolated from list in IRF file (Only sample contribution is refined)");
                else
                    out_.write("(A,F9.3,2F10.3,A)", {T("!"), R(irf.Gamma2_i + s_.value[45]), R(irf.Gamma1_i + s_.value[46]),
                                                     R(irf.Gamma0_i + s_.value[47]),
                                                     T(" <- Instr. par. + shifts. Only shifts are refined")});
            }
            pair("(5F10.3,/,5F10.2)", {46, 47, 48, 49, 50});
        }
        header("!     a          b         c        alpha", "      beta       gamma      #Cell Info");
        cell_line("(6F11.6,3X,A,/,6F11.5)");
        if (!tof) {
            // For Npr 7, S_L and D_L from slots 41 and 42 belong on this line. The tail writes the
            // same two slots for Npr 4 and for 8 and above, so the two conditions must stay
            // exclusive or the pair would be written twice.
            if (q_.Npr == 7) {
                out_.text("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L");
                pair("(8F9.5,/,8F9.2)", {12, 13, 14, 35, 36, 37, 41, 42});
            } else {
                out_.text("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4  ");
                pair("(6F9.5,/,6F9.2)", {12, 13, 14, 35, 36, 37});
            }
        } else {
            // Slot 37 is labelled Kappa for Npr 13 and beta1 otherwise; the row of values is the
            // same.
            out_.text(q_.Npr == 13 ? "!      Pref1      Pref2        alph0       beta0       alph1       Kappa"
                                   : "!      Pref1      Pref2        alph0       beta0       alph1       beta1");
            // The shifts lie in slots 14, 35, 36 and 37 and alternate between alpha and beta, so
            // the sums must follow the order alpha0, beta0, alpha1, beta1 to match the columns
            // below.
            if (pat_.Res != 0) {
                if (irf.Irf_Has_Alpha_Beta_Table)
                    out_.text("!  Instrumental alpha & beta interpolated from list in IRF file (Only shifts can be refined)");
                else
                    out_.write("(A,4F12.6,A)", {T("!  Instr. par. + shifts:"), R(irf.Alpha0_i + s_.value[13]),
                                                R(irf.Beta0_i + s_.value[34]), R(irf.Alpha1_i + s_.value[35]),
                                                R(irf.Beta1_i + s_.value[36]), T(" <- Only shifts are refined")});
            }
            pair("(6F12.6,/,6F12.2)", {12, 13, 14, 35, 36, 37});
            // Npr 10 needs a second set of four, kept in slots 60 to 63, with its own sums when
            // Res is nonzero.
            if (q_.Npr == 10) {
                out_.text("!     alph0t      beta0t      alph1t      beta1t");
                if (pat_.Res != 0)
                    out_.write("(A,4F12.6,A)", {T("!  Instr. par. + shifts:"), R(irf.Alpha0t_i + s_.value[59]),
                                                R(irf.Beta0t_i + s_.value[60]), R(irf.Alpha1t_i + s_.value[61]),
                                                R(irf.Beta1t_i + s_.value[62]), T(" <- Only shifts are refined")});
                pair("(4F12.6,/,4F12.2)", {60, 61, 62, 63});
            }
        }
        // The phase's own zero shifts use slots 95 to 97, just below slot 98, where the further
        // parameters begin.
        if (q_.Ph_Shift != 0) {
            out_.text("!      Zero_ph      SyCos_ph      SySin_ph ");
            out_.write("(3F14.6)", {v(95), v(96), v(97)});
            out_.write("(3F14.6)", {c(95), c(96), c(97)});
        }
        orientation();
    }

    // The multi-axial preferred orientation, in both layouts: the reader
    // takes these lines for every pattern of Nor 2 or 3.
    void orientation() {
        const Phase_Profile_Pattern& qp = st_.r.profile_pattern[at(n_ - 1)][at(f_ - 1)];
        // The clamp protects the loop over the stored directions; a count of zero or less writes
        // the headings and no axis.
        const int axes = std::clamp(qp.Pref_Axis_Count, 0, Max_Pref_Axes);
        if (pat_.Nor == 2) {
            out_.text("!  March-Dollase multi-axial model for preferred orientation (naxes)");
            out_.write("(I6)", {I(qp.Pref_Axis_Count)});
        } else if (pat_.Nor == 3) {
            out_.text("!  March-Dollase-Wright multi-axial model for preferred orientation (naxes, N_Int_steps)");
            out_.write("(2I6)", {I(qp.Pref_Axis_Count), I(qp.N_Int_steps)});
        }
        // Nor below 2 writes nothing here; Pref1 and Pref2 have already been printed from slots 12
        // and 13 in the profile layout.
        if (pat_.Nor >= 2) {
            out_.text("!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)");
            for (int i = 1; i <= axes; ++i) {
                const auto& d = qp.Pref_Directions[at(i - 1)];
                // Each axis owns two neighbouring slots, the March-Dollase coefficient and the
                // fraction: axis 1 has 85 and 86, axis 3 has 89 and 90. The hkl direction is not a
                // parameter and has no code.
                const int md = 85 + 2 * (i - 1);
                out_.write("(3F6.2,2(F12.4,F9.3))", {R(d[0]), R(d[1]), R(d[2]), v(md), c(md), v(md + 1), c(md + 1)});
            }
        }
    }

    // Each of the four sections called at the end tests its own conditions, so the calls are
    // unconditional. Their sequence is the sequence of the lines in the file.
    void tail() {
        if (pat_.Ratio_Negative == 1) {
            out_.text("!Additional U,V,W parameters for Lambda2");
            out_.write("(3F11.6,A,/,3F11.6)", {v(43), v(44), v(45), T("   <--  U2,V2,W2 for lambda(2) "), c(43), c(44), c(45)});
        }
        // Slots 41 and 42 carry one of three meanings. Job -1 is tested first, so absorption wins
        // over the asymmetry label of Npr 12. Unlike most lines, each value is followed directly
        // by its code in a single row.
        if (q_.Npr == 4 || q_.Npr >= 8) {
            const bool abs = pat_.Job == -1;
            out_.text(abs ? "!Absorption correction parameters"
                          : q_.Npr == 12 ? "!Additional asymmetry parameters (S_L, D_L)" : "!Additional shape parameters");
            out_.write(abs ? "(2(F10.5,F8.2),'            ABS: ABSCOR1  ABSCOR2')"
                           : "(2(F10.5,F8.2),'            Shape: Shp1 CShp1 & Shp2 CShp2')",
                       {v(41), c(41), v(42), c(42)});
        }
        shifts();
        sizes();
        strains();
        further();
    }

    void shifts() {
        // The reader takes the shift lines for Sol 1.
        if (pc_.Sol != 1) return;
        // ModS closes the row of the three shifts and decides what comes next: an axis, a list of
        // conditions or labelled coefficients.
        const Phase_Profile& prof = st_.r.profile[at(f_ - 1)];
        out_.text("!   Shift1    Shift2    Shift3    ModS");
        out_.write("(3F10.5,i8/3F10.2)", {v(38), v(39), v(40), I(pc_.ModS), c(38), c(39), c(40)});
        const int m = pc_.ModS;
        // Both signs need only an axis, which has no codes, so the section ends here.
        if (m == 1 || m == -1) {
            const auto& a = prof.Shift_Axis_Vector;
            out_.write("(3F8.4,12X,A)", {R(a[0]), R(a[1]), R(a[2]), T(" Shift-cos(1) or Shift-sin(-1) axis")});
            return;
        }
        // The negated ModS is the number of conditions: -3 writes three rows with parameters in
        // slots 64 to 66. The minimum keeps the row index inside the stored table. The value -102
        // is no count and goes on to the labelled lines below.
        if (m <= -2 && m != -102) {
            out_.text("! Shift integers (n1.h + n2.k + n3.l = n4.n + n5)   Shift-par    Code ");
            for (int r = 1; r <= std::min(-m, Max_Shift_Conditions); ++r) {
                const auto& k = prof.Shift_Conditions[at(r - 1)];
                out_.write("(13X,5I7,F12.5,F10.3)", {I(k[0]), I(k[1]), I(k[2]), I(k[3]), I(k[4]), v(63 + r), c(63 + r)});
            }
            return;
        }
        for (const Coefficient_Line& line : Shift_Coefficient_Lines(m)) {
            out_.text(std::string(line.Header));
            std::vector<core::Fmt_Value> x, y;
            // The labels fix how many slots are taken, counting up from First_Slot.
            for (int k = 0; k < static_cast<int>(line.Labels.size()); ++k)
                x.push_back(v(line.First_Slot + k)), y.push_back(c(line.First_Slot + k));
            // Values and codes are written separately. The format allows six columns, so in a
            // joint write a line with four labels would have its first two codes pulled into the
            // value row.
            out_.write("(6" + std::string(line.Value_Format) + ")", x);
            out_.write("(6" + std::string(line.Code_Format) + ")", y);
        }
    }

    // Str 2 and 3 do not pass the test below, because strains() writes their size parameters as a
    // quadratic form from slot 51.
    void sizes() {
        const Phase_Profile& prof = st_.r.profile[at(f_ - 1)];
        const int z = pc_.Size_Model;
        // The reader takes the size lines with Str 0, 1, 4 and the negative ones.
        if (!(pc_.Str < 2 || pc_.Str == 4)) return;
        // Size_Model 1 or -1 adds only a direction; the size itself is already on the width line,
        // taken from slot 51.
        if (std::abs(z) == 1) {
            const auto& a = prof.Platelet_Vector;
            out_.write("(3F8.4,12X,A)", {R(a[0]), R(a[1]), R(a[2]), T(" Platelet-Needle vector (Size)")});
        } else if (z >= -9 && z <= -2) {
            out_.text("! Selective Size-Broadening:");
            out_.text("! hkl cond.      (n1.h + n2.k + n3.l=n n4 +/- n5)   Size-par      Code");
            // The negated model is the number of conditions. Size_Model -3 writes three rows with
            // sizes in slots 51 to 53, and the limit of -9 keeps the last one at slot 59.
            for (int r = 1; r <= -z; ++r) {
                const auto& h = prof.Selective_Size_Hkl[at(r - 1)];
                const auto& t = prof.Selective_Size_Terms[at(r - 1)];
                out_.write("(3I3,4X,5F7.2,F12.5,F10.3)", {I(h[0]), I(h[1]), I(h[2]), R(t[0]), R(t[1]), R(t[2]), R(t[3]),
                                                          R(t[4]), v(50 + r), c(50 + r)});
            }
        } else if (std::abs(z) >= 15 && std::abs(z) <= 22) {
            for (const Coefficient_Line& line : Harmonic_Size_Lines(z)) run(line);
        }
    }

    // A labelled coefficient line: its header, then its values and codes.
    void run(const Coefficient_Line& line) {
        out_.text(std::string(line.Header));
        const int n = static_cast<int>(line.Labels.size());
        std::vector<core::Fmt_Value> x;
        for (int s = line.First_Slot; s < line.First_Slot + n; ++s) x.push_back(v(s));
        for (int s = line.First_Slot; s < line.First_Slot + n; ++s) x.push_back(c(s));
        // The repeat count comes from the labels, so both rows break at the right place. Four
        // labels with formats F14.5 and F14.2 give (4F14.5,/,4F14.2).
        const std::string k = std::to_string(n);
        out_.write("(" + k + std::string(line.Value_Format) + ",/," + k + std::string(line.Code_Format) + ")", x);
    }

    // A header and one write of n slots from first, then their codes.
    void run(const char* text, int first, int n, const char* vf, const char* cf) {
        // A null text leaves the header out, which lets a second row continue the block above it.
        if (text) out_.text(text);
        std::vector<core::Fmt_Value> x;
        for (int s = first; s < first + n; ++s) x.push_back(v(s));
        for (int s = first; s < first + n; ++s) x.push_back(c(s));
        const std::string k = std::to_string(n);
        out_.write("(" + k + vf + ",/," + k + cf + ")", x);
    }

    // The tests are independent and not a chain, so one phase can get several blocks, always in
    // this order. Str 3 with a nonzero Strain_Model and Npr 7, for example, gets the size form,
    // the twelve strains and the Lorentzian strain.
    void strains() {
        const Phase_Profile& prof = st_.r.profile[at(f_ - 1)];
        const int S = pc_.Str, M = pc_.Strain_Model;
        if (M == 7 && S == 0) {
            const auto& a = prof.Axial_Strain_Vector;
            out_.write("(3F8.4,12X,A)", {R(a[0]), R(a[1]), R(a[2]), T(" Axial vector for microstrains")});
        }
        if (M > 8 && S == 0) run("! 5 additional strain parameters (IstrainModel>8)", 21, 5, "F14.5", "F14.2");
        // Size_Model 30 asks for the quadratic form by itself, whatever Str is. Slots 51 to 56
        // hold its six coefficients.
        if (S == 2 || pc_.Size_Model == 30) {
            out_.text("! Generalised size parameters (quadratic form): ");
            run("!      h2           k2           l2          2hk          2hl          2kl", 51, 6, "G13.5", "F13.2");
        }
        const bool general = S == 1 || S == -1 || S == 4;
        // Without a strain model the twelve parameters fill slots 21 to 32 in two rows of six. For
        // Str 1 the scale line has already shown slots 18 to 20.
        if (general && M == 0) {
            run("! 12 General strain parameters:", 21, 6, "G13.5", "F13.2");
            run(nullptr, 27, 6, "G13.5", "F13.2");
        }
        if (S == -1 && M != 0) run("! Generalised size parameters (quadratic form):", 51, 6, "G13.5", "F13.2");
        // Model 0 is excluded because the general block above deals with it. The second argument
        // chooses harmonics for Str 4 and quartic terms for Str 1 and -1.
        if (general && M >= -2 && M <= 14 && M != -1 && M != 0) laue_strain(M, S == 4);
        if (S == 3) {
            run("! Generalised size parameters (quadratic form):", 51, 6, "G13.5", "F13.2");
            run("! 12 Additional strain parameters:", 21, 6, "G13.5", "F13.2");
            run(nullptr, 27, 6, "G13.5", "F13.2");
        }
        // The reader takes the Lorentzian strain of a strain model only.
        if (q_.Npr >= 7 && M != 0) {
            // Slot 33 comes right after the last general strain, slot 32, so the two blocks never
            // share a slot.
            out_.text("!  Lorentzian strain coeff.+ code ");
            out_.write("(2F14.5)", {v(33), c(33)});
        }
    }

    // The quartic lines bring their slots and formats from a table function, whereas the harmonic
    // ones are spelled out below. In both cases m selects the set of terms.
    void laue_strain(int m, bool harmonic) {
        if (!harmonic) {
            for (const Coefficient_Line& line : Quartic_Strain_Lines(m)) run(line);
            return;
        }
        auto L = [&](const char* text, int first, int n) { run(text, first, n, "F14.6", "F14.2"); };
        const char* c10a = "!       Y00           Y20           Y40           Y43-  (Strain)";
        const char* c10b = "!       Y60           Y63-          Y66+                (Strain)";
        const char* c8a = "!       Y00           Y20           Y40           Y43+   (Strain)";
        const char* c8b = "!       Y43-                                             (Strain)";
        // The terms occupy consecutive slots from 18, so a second row must start where the first
        // one ended. Model 4 takes 18 to 21 and then 22 to 25; model 2 takes 18 to 22 and then 23
        // to 26. Changing the length of a first row means moving the start of the second.
        switch (m) {
            case 14: L("!          K00           K41           K61           K81   (Strain)", 18, 4); break;
            case 13: L("!         K00            K41           K61           K62           K81   (Strain)", 18, 5); break;
            case 12:
                L("!       Y00           Y20           Y40           Y60      (Strain)", 18, 4);
                L("!       Y66+                                               (Strain)", 22, 1);
                break;
            case 11:
                L("!       Y00           Y20           Y40           Y60     (Strain)", 18, 4);
                L("!       Y66+          Y66-                                (Strain)", 22, 2);
                break;
            case 10:
            case 9:
            // Models 10, 9 and 7 share seven terms in slots 18 to 24; models 8 and 6, just below,
            // share five in slots 18 to 22.
            case 7: L(c10a, 18, 4), L(c10b, 22, 3); break;
            case 8:
            case 6: L(c8a, 18, 4), L(c8b, 22, 1); break;
            case 5:
                L("!       Y00           Y20           Y40           Y44+   (Strain)", 18, 4);
                L("!       Y60           Y64+                               (Strain)", 22, 2);
                break;
            case 4:
                L("!       Y00           Y20           Y40           Y44+  (Strain)", 18, 4);
                L("!       Y44-          Y60           Y64+          Y64-  (Strain)", 22, 4);
                break;
            case 3:
                // Six terms go on a single row here, so the columns are 13 wide instead of 14 and
                // L cannot be used.
                run("!      Y00          Y20          Y22+         Y40          Y42+         Y44+  (Strain)", 18, 6,
                    "F13.6", "F13.2");
                break;
            case 2:
                L("!       Y00           Y20           Y22+          Y22-          Y40  (Strain)", 18, 5);
                L("!       Y42+          Y42-          Y44+          Y44-               (Strain)", 23, 4);
                break;
            case 1:
                L("!     Y00           Y20          Y21+          Y21-          Y22+  (Strain)", 18, 5);
                L("!     Y22-                                                         (Strain)", 23, 1);
                break;
            case -2:
                L("!     Y00           Y20          Y22+          Y22-           Y40  (Strain)", 18, 5);
                L("!     Y42+          Y42-         Y44+          Y44-                (Strain)", 23, 4);
                break;
            default: break;
        }
    }

    void further() {
        // The labelled rows are written only for a Jbt of 4 or -4. The special reflections below
        // do not depend on this test.
        if (pc_.Furth != 0 && std::abs(pc_.Jbt) == 4) {
            out_.text("! TLS parameters: ");
            const auto& labels = st_.r.Further_Label[at(f_ - 1)];
            // Further parameter i is in slot 97 + i, and the limit stops at slot MPAR. A parameter
            // without a label gets 14 blanks, which keeps the number columns in place.
            for (int i = 1; i <= std::min(pc_.Furth, MPAR - 97); ++i) {
                const std::string name = i - 1 < static_cast<int>(labels.size()) ? labels[at(i - 1)] : std::string();
                out_.write("(A,F14.6,F14.6)", {T(padded(name, 14)), v(97 + i), c(97 + i)});
            }
        }
        if (q_.Nsp_Ref == 0) return;
        // The special reflections follow the further parameters of the phase
        // and those of the earlier phases in the pattern, five slots each.
        long long base = pc_.Last_Further_Slot;
        // With Last_Further_Slot at 103 and two earlier phases having 2 and 0 reflections, base
        // becomes 113 and this phase's first reflection takes slots 114 to 118. Earlier phases
        // count even when they do not contribute to the pattern, and a negative count adds
        // nothing.
        for (int j = 0; j < f_ - 1; ++j) base += 5LL * std::max(0, st_.r.phase_pattern[at(n_ - 1)][at(j)].Nsp_Ref);
        const auto& refs = st_.r.profile_pattern[at(n_ - 1)][at(f_ - 1)].Special_Reflections;
        out_.text("! Special reflections: ");
        out_.text("!  h   k   l  nvk       D-HG^2  Cod_D-HG^2      D-HL      Cod_D-HL      Shift    Cod_Shift    "
                  "Del_U/sig1      Code     Del_Y/gam2     Code");
        const std::string format = pat_.Uni == 1 ? "(3i4,i5,2f12.3,4(f12.5,f12.3))" : "(3i4,i5,g13.5,f12.3,4(f12.5,f12.3))";
        // The loop is bounded by the declared count and by the stored list, so a count larger than
        // the list reads nothing beyond it.
        for (int r = 1; r <= std::min<int>(q_.Nsp_Ref, static_cast<int>(refs.size())); ++r) {
            const long long b = base + 5LL * (r - 1);
            // All five slots of a reflection must lie within 1 to MPAR. Since b only grows, the
            // first reflection that does not fit ends the list.
            if (b < 0 || b + 5 > MPAR) break;
            const auto& h = refs[at(r - 1)];
            std::vector<core::Fmt_Value> x{I(h[0]), I(h[1]), I(h[2]), I(h[3])};
            for (int i = 1; i <= 5; ++i) {
                // Each value is pushed with its code right behind it, as the format expects pairs;
                // the codes do not get a row of their own.
                x.push_back(v(static_cast<int>(b) + i));
                x.push_back(c(static_cast<int>(b) + i));
            }
            out_.write(format, x);
        }
    }

    Engine_State& st_;
    Pcr_Writer_Context& out_;
    int f_, n_;
    const Phase_Control& pc_;
    const Phase_Pattern& q_;
    const Pattern_Control& pat_;
    // This view holds plain pointers into the job's parameter block, so that block must stay in
    // place for as long as the Section is used.
    Slots s_;
    std::array<float, 3> str_{}, str_c_{};
    float siz_ = 0.0f, siz_c_ = 0.0f;
};

}  // namespace

// Both numbers count from 1. The contribution test comes before the Section is built, so a pattern
// the phase has no part in costs nothing and leaves no heading. The Section is a temporary and
// ends with the statement.
void Write_Pcr_Phase_Pattern_Block(Engine_Job& job, Pcr_Writer_Context& out, int phase, int pattern) {
    Engine_State& st = job.state;
    if (st.r.phase_pattern[at(pattern - 1)][at(phase - 1)].Contribution == 0) return;
    Section(st, out, phase, pattern).write();
}

}  // namespace kestrel::engine
