// SPDX-License-Identifier: GPL-3.0-or-later
// The codewords of the pattern-dependent parameters of a phase in the run
// listing: scale, domain fractions and extinction of integrated-intensity
// phases, or the profile, cell, orientation, asymmetry, strain and size
// codes of profile phases, then the additional, generalised and Lorentzian
// strain and size coefficients with their values. A code is printed as the
// real it is held as (10 n + multiplier). The symmetry-mode amplitudes of a
// phase whose amplitudes are limited are brought into their interval here.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/engine/setup/phase_listing.hpp"
#include "phase_listing_write.hpp"

namespace kestrel::engine {

namespace {

using namespace phase_listing;

// Both the class below and Write_Profile_Codewords write to this single unit, so a block of codes
// stays in one piece in the listing.
constexpr int L = Listing_Unit;
constexpr int First_Further_Slot = 98;  // TLS blocks and symmetry-mode amplitudes
// Twenty-four domains leave 23 fractions, since the first domain has none of its own. They fill
// the four rows of integrated as 6 + 6 + 6 + 5.
constexpr int Max_Domains = 24;

// Turns a 1-based phase, pattern or class number into a container index. The argument must be at
// least 1: zero would become -1 and wrap to the largest size_t, so callers check their ranges
// first.
std::size_t ix(int k) { return static_cast<std::size_t>(k - 1); }

// One Laue class of the strain table. The entry rows[r] is a heading and counts[r] the number of
// coefficients printed under it, so both vectors need the same length. The counts also steer the
// slots: strain_and_size moves on by counts[r] after a row, so a wrong count shifts the rows that
// follow.
struct Strain_Class {
    int model;
    const char* name;
    std::vector<const char*> rows;
    std::vector<int> counts;
};

// The Laue classes of the generalised strain models, with the header of
// each row of coefficients and the number of coefficients in it.
const std::vector<Strain_Class>& strain_classes() {
    // Built on the first call and shared by later ones. Models 2 and -2 carry the same class name
    // but different coefficients, so the sign of the model has to survive up to the lookup. The
    // model numbers are unique, hence at most one entry matches.
    static const std::vector<Strain_Class> classes = {
        {1, " -1  ",
         {"    S_400         S_040         S_004         S_220         S_202",
          "    S_022         S_211         S_121         S_112         S_301",
          "    S_301         S_130         S_103         S_013         S_031"},
         {5, 5, 5}},
        {2, " 2/m ",
         {"    S_400         S_040         S_004         S_220         S_202",
          "        S_022         S_121         S_301         S_103"},
         {5, 4}},
        {-2, " 2/m ",
         {"        S_400         S_040         S_004         S_220         S_202",
          "        S_022         S_112         S_310         S_130"},
         {5, 4}},
        {3, " mmm ", {"       S_400        S_040        S_004        S_220        S_202        S_022"}, {6}},
        {4, " 4/m ", {"        S_400         S_004         S_220         S_202"}, {4}},
        {5, "4/mmm", {"        S_400         S_004         S_220         S_202"}, {4}},
        {6, " -3 R", {"        S_400         S_004         S_112         S_211"}, {4}},
        {7, "-3m R", {"        S_400         S_004         S_112         S_211"}, {4}},
        {8, " -3  ", {"        S_400         S_004         S_112"}, {3}},
        {9, " -3m1", {"        S_400         S_004         S_112"}, {3}},
        {10, " -31m", {"        S_400         S_004         S_112"}, {3}},
        {11, " 6/m ", {"        S_400         S_004         S_112"}, {3}},
        {12, "6/mmm", {"        S_400         S_004         S_112"}, {3}},
        {13, " m3  ", {"        S_400         S_220"}, {2}},
        {14, " m3m ", {"        S_400         S_220"}, {2}},
    };
    return classes;
}

// Ties a phase and a pattern to the engine state so that the writers below need to name just
// slots. Values and codes are fetched from the state at the moment of writing. The const methods
// print and change nothing, while further also stores clamped amplitudes back into the state.
class Codewords {
public:
    // Keeps a reference to the job's state, so the job must outlive this object. The numbers p and
    // t are 1-based and are not checked here; Write_Profile_Codewords rejects bad ones before it
    // builds the object.
    Codewords(Engine_Job& job, int p, int t) : st_(job.state), p_(p), t_(t) {}

    float code(int slot) const { return slot_code(st_, p_, t_, slot); }
    float value(int slot) const { return slot_value(st_, p_, t_, slot); }

    // The text, then the codes of the slots.
    void codes(std::string_view format, std::string_view text, std::initializer_list<int> slots) const {
        // The text is the first value, so a format passed here must open with an A field, followed
        // by as many number fields as there are slots.
        std::vector<core::Fmt_Value> v{T(text)};
        for (int s : slots) v.push_back(R(code(s)));
        put(L, format, v);
    }
    // n values from slot first, then their n codes, in one write.
    void values_and_codes(std::string_view format, int first, int n) const {
        // The format must hold 2n number fields. With first = 21, n = 5 and \"(5G14.6,/,5F14.6)\",
        // the values of slots 21 to 25 fill one record and their codes the next, so a code stands
        // beneath its value.
        std::vector<core::Fmt_Value> v;
        for (int s = first; s < first + n; ++s) v.push_back(R(value(s)));
        for (int s = first; s < first + n; ++s) v.push_back(R(code(s)));
        put(L, format, v);
    }

    // The number of domains picks the layout: with at least one, a single scale factor and the
    // domain fractions are written; with none, rows of scale factors are. The argument
    // scale_factors matters in the second case alone.
    void integrated(int domains, int scale_factors) const {
        if (domains >= 1) {
            put(L, "(/,A)", {T(" ==> CODEWORDS FOR Scale, Domain Fractons and Extinction PARAMETERS:")});
            put(L, "(/,A,F8.3)", {T(" => Scale factor : "), R(code(slot::Scale))});
            // The fractions of domains 2 .. N, at most 24 domains.
            const int n = std::min(domains, Max_Domains);
            // Fraction k belongs to domain k + 1 and lives in the slot of scale factor k + 1, so
            // the first fraction is read from scale_factor(2). With n = 20 the rows cover
            // fractions 1 to 6, 7 to 12, 13 to 18 and then 19 by itself.
            auto row = [&](const char* format, const char* text, int from, int to) {
                std::vector<core::Fmt_Value> v{T(text)};
                for (int k = from; k <= to; ++k) v.push_back(R(code(slot::scale_factor(k + 1))));
                put(L, format, v);
            };
            if (n <= 6) {
                row("(/,A,5F8.3)", " => Domain Fractions ( 1: 5): ", 1, n - 1);
            } else {
                row("(/,A,6F8.3)", " => Domain Fractions ( 1: 6): ", 1, 6);
                row("(A,6F8.3)", "                     ( 7:12): ", 7, std::min(12, n - 1));
                if (n >= 13) row("(A,6F8.3)", "                     (13:18): ", 13, std::min(18, n - 1));
                if (n >= 19) row("(A,6F8.3)", "                     (19:24): ", 19, n - 1);
            }
        } else {
            put(L, "(/,A,I2)", {T(" ==> CODEWORDS FOR Scale and Extinction PARAMETERS for Pattern "), I(t_)});
            // A row prints six slots whatever the number in use. With scale_factors = 8 the rows 1
            // to 6 and 7 to 12 appear, and 9 to 12 show whatever codes those slots hold. The first
            // row is written even for a count of zero.
            auto row = [&](const char* text, int from) {
                std::vector<core::Fmt_Value> v{T(text)};
                for (int k = from; k < from + 6; ++k) v.push_back(R(code(slot::scale_factor(k))));
                put(L, "(/,A,6F8.3)", v);
            };
            row(" => Scale factors ( 1: 6): ", 1);
            if (scale_factors > 6) row(" => Scale factors ( 7:12): ", 7);
            if (scale_factors > 12) row(" => Scale factors (13:18): ", 13);
            if (scale_factors > 18) row(" => Scale factors (19:24): ", 19);
        }
        // Integrated-intensity phases keep their seven extinction parameters in slots that profile
        // prints as orientation, asymmetry, X and Y, shape and strain. The order of this list is
        // the order in the listing, so it must not be sorted by slot.
        codes("(/,A,7F8.3,/)", " => Extinction parameters: ",
              {slot::Pref2, slot::Asy1, slot::X, slot::Y, slot::Shape1, slot::Str1, slot::Str2});
    }

    // Collects the codes in one vector and writes them with one long format. The block for the
    // kind of pattern comes first, then the extra lines that depend on Ratio_Negative and on the
    // profile function npr.
    void profile(const Pattern_Control& pat, int npr) const {
        put(L, "(/,A,I3)", {T(" ==> CODEWORDS FOR PROFILE PARAMETERS of PATTERN#"), I(t_)});
        std::vector<core::Fmt_Value> v;
        // Values are matched to format fields by position alone. Adding, dropping or moving a slot
        // in a list below means making the same change in the format that follows it, or the codes
        // appear under the wrong headings.
        auto add = [&](std::initializer_list<int> slots) {
            for (int s : slots) v.push_back(R(code(s)));
        };
        // The six cell parameters occupy consecutive slots from here, c to c + 5.
        const int c = slot::Cell;
        if (pat.Uni == 1) {
            // Thirty codes for the thirty number fields of the time-of-flight format. The slots
            // U_Rght to X_Rght are printed here as Lorentzian widths, strain and size, whereas
            // profile function 11 uses the same slots for its right-hand half widths.
            add({slot::Scale, slot::Shape1, slot::Bov, slot::U, slot::V, slot::W, slot::X, slot::Y, slot::GauSiz,
                 slot::LorSiz, slot::U_Rght, slot::V_Rght, slot::W_Rght, slot::EtaRght0, slot::X_Rght, c, c + 1,
                 c + 2, c + 3, c + 4, c + 5, slot::Pref1, slot::Pref2, slot::Asy1, slot::Asy2, slot::Asy3,
                 slot::Asy4, slot::Str1, slot::Str2, slot::Str3});
            put(L,
                "(/,' => Codeword - Overall scale factor: ',G13.6,/,"
                "' => Codeword  - T.O.F. Extinction parameter: ',F8.4,/,"
                "' => Codeword  - Overall temperature factor: ',F12.5,/,"
                "' => Codewords - T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0: ',3F12.5,/,"
                "' => Codewords - T.O.F. <Unused> Xt,Yt parameters: ',2F12.4,/,"
                "' => Codewords - T.O.F. Gaussian and <unused> Size parameters Z1,Z0  : ',2F12.5,/,"
                "' => Codewords - T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ',3F12.5,/,"
                "' => Codewords - T.O.F. Lorentzian strain and size parameters (LStr,LSiz): ',2F12.5,/,"
                "' => Codewords - Direct cell parameters: ',6F9.4,/,"
                "' => Codewords - Preferred orientation parameters: ',2F8.4,/,"
                "' => Codewords - T.O.F. Peak shape parameter alpha0,beta0,alpha1,beta1/kappa: ',4F12.5,/,"
                "' => Codewords - Strain parameters s2,s1,s0: ',3F12.5,/)",
                v);
            // Function 10 has four more thermal coefficients, which have slots of their own and so
            // get a separate line after the main block.
            if (npr == 10)
                codes("(A,4F10.4)",
                      " => Codewords - Thermal alpha0t,beta0t,alpha1t,beta1t (Ikeda-Carpenter-Robinson formulation): ",
                      {slot::Alph0t, slot::Beta0t, slot::Alph1t, slot::Beta1t});
        } else {
            // Twenty-five codes for the format below. The order differs from the time-of-flight
            // list: the cell follows X and Y directly, and the two size codes come last.
            add({slot::Scale, slot::Shape1, slot::Bov, slot::U, slot::V, slot::W, slot::X, slot::Y, c, c + 1, c + 2,
                 c + 3, c + 4, c + 5, slot::Pref1, slot::Pref2, slot::Asy1, slot::Asy2, slot::Asy3, slot::Asy4,
                 slot::Str1, slot::Str2, slot::Str3, slot::GauSiz, slot::LorSiz});
            put(L,
                "(/,' => Overall scale factor: ',F8.3,/,' => ETA (p-Voigt) OR M (Pearson VII): ',F8.3,/,"
                "' => Overall temperature factor: ',F8.3,/,' => Halfwidth U,V,W: ',3F8.3,/,"
                "' => X and Y parameters: ',2F8.3,/,' => Direct cell parameters: ',6F8.3,/,"
                "' => Preferred orientation parameters: ',2F8.3,/,' => Asymmetry parameters     : ',4F8.3,/,"
                "' => Strain parameters        : ',3F8.3,/,' => Size   parameters        : ',2F8.3)",
                v);
        }
        if (pat.Ratio_Negative == 1)
            codes("(A,3F8.3)", " => CU2,CV2,CW2 for lambda(2) :", {slot::U_Lam2, slot::V_Lam2, slot::W_Lam2});
        // The slots S_L and D_L serve two functions under different names: left and right CPar for
        // 11, further shape parameters for 4. Other values of npr add nothing here.
        if (npr == 11) {
            codes("(A,3F8.3)", " => Split pV right halfwidth parameters CUr,CVr,CWr: ",
                  {slot::U_Rght, slot::V_Rght, slot::W_Rght});
            codes("(A,2F8.3)", " => Split pV right CEtaR0 and CXr parameters: ", {slot::EtaRght0, slot::X_Rght});
            codes("(A,2F8.3)", " => Left and right CPar (FWHM~Par/TanT):", {slot::S_L, slot::D_L});
        } else if (npr == 4) {
            codes("(A,2F8.3)", " => Further shape parameters :", {slot::S_L, slot::D_L});
        }
    }

    // TLS blocks of a rigid-body phase, or the interval of the symmetry-mode
    // amplitudes (which are clamped into it).
    void further(const Phase_Control& pc, int count, bool limited) {
        const int jbt = std::abs(pc.Jbt);
        // The last slot touched is 98 + n - 1, so the upper bound of MPAR - 97 makes that MPAR at
        // the most. A negative count becomes zero, which leaves the loops below without a pass.
        const int n = std::clamp(count, 0, MPAR - First_Further_Slot + 1);
        if (jbt == 4) {
            put(L, "(/,/,A,/,/)", {T(" => TLS parameters : ")});
            const auto& labels = st_.r.Further_Label[ix(p_)];
            for (int i = 0; i < n; ++i) {
                // The list of labels may be shorter than the count. A slot without a label still
                // gets its line, with an empty name in front of the value and code.
                const std::string name = i < static_cast<int>(labels.size()) ? labels[static_cast<std::size_t>(i)] : "";
                put(L, "(2X,A,F12.4,F12.4)",
                    {T(name), R(value(First_Further_Slot + i)), R(code(First_Further_Slot + i))});
            }
        } else if (jbt == 6) {
            // Without a limit the stored amplitudes stay as they are; the return keeps them away
            // from the clamping below.
            if (!limited) {
                line(L, " => Amplitudes of symmetry modes not constrained ");
                return;
            }
            // The interval is symmetric about zero. Since std::clamp needs a lower bound that is
            // not above the upper one, Max_Amplitude has to be zero or positive.
            const float e = pc.Max_Amplitude;
            put(L, "(A,2F8.4,A)", {T(" => Amplitudes of symmetry modes limited to interval: ("), R(-e), R(e), T(" )")});
            for (int i = 0; i < n; ++i) {
                // A reference into the state, so the clamped amplitude replaces the stored one.
                // With e = 0.5, an amplitude of 0.8 becomes 0.5, -0.7 becomes -0.5 and 0.3 is
                // kept. Leaving out this step when changing the listing would also leave the
                // amplitudes unlimited.
                float& a = slot_value_ref(st_, p_, t_, First_Further_Slot + i);
                a = std::clamp(a, -e, e);
            }
        }
    }

    // Str selects the blocks: 1 gives strain, 2 gives size and 3 gives both.
    // Write_Integrated_Intensity_Lines sets Str to 0, so neither block appears for a phase it has
    // handled. The Lorentzian line at the end depends on the strain model and npr instead.
    void strain_and_size(const Phase_Control& pc, int npr) const {
        const int str = pc.Str, model = pc.Strain_Model;
        if (str == 1 || str == 3) {
            if (model != 0) {
                for (const Strain_Class& k : strain_classes()) {
                    // A nonzero model that is not in the table finds no match and writes nothing,
                    // not even a heading.
                    if (k.model != model) continue;
                    put(L, "(/,/,A,A)",
                        {T(" => Generalized S_HKL Strain parameters and codes for Laue Class "), T(k.name)});
                    // The coefficients of a class lie in consecutive slots across its rows. For
                    // model 2 the first row takes five slots from Str1 and the second the next
                    // four.
                    int first = slot::Str1;
                    for (std::size_t r = 0; r < k.rows.size(); ++r) {
                        line(L, k.rows[r]);
                        // The format is assembled from the row's count: five coefficients give
                        // \"(5F14.6,/,5F14.6)\". Model 3 has six in one row, and the narrower
                        // F13.6 keeps that row to 6 x 13 = 78 columns.
                        const std::string n = std::to_string(k.counts[r]);
                        const char* w = model == 3 ? "F13.6" : "F14.6";
                        values_and_codes("(" + n + w + ",/," + n + w + ")", first, k.counts[r]);
                        first += k.counts[r];
                    }
                }
            } else {
                put(L, "(/,/,A,/,/)", {T(" => Generalized Strain parameters and codes")});
                // Without a Laue class the ten coefficients are read from slots 21 to 30 in two
                // groups of five, so that codes follow their own values rather than all ten.
                values_and_codes("(5G14.6,/,5F14.6)", 21, 5);
                values_and_codes("(5G14.6,/,5F14.6)", 26, 5);
            }
        }
        if (str > 1) {
            put(L, "(/,/,A,/,/)", {T(" => Generalized Size parameters and codes")});
            values_and_codes("(6G14.6,/,6F14.6)", slot::LorSiz, 6);
        }
        // Tested apart from Str, so this line can appear for a phase that has neither of the
        // blocks above.
        if (model != 0 && npr >= 7) {
            line(L, " =>  Lorentzian strain coeff.+ code ");
            put(L, "(2F14.6)", {R(value(slot::LorStr)), R(code(slot::LorStr))});
        }
    }

private:
    Engine_State& st_;
    int p_, t_;
};

}  // namespace

void Write_Profile_Codewords(Engine_Job& job, int p, int t) {
    // The range test has to come before the lookups below, because ix does no checking. A phase
    // that contributes nothing to the pattern is left out a few lines later, before anything is
    // written.
    if (p < 1 || p > NPHT || t < 1 || t > NPATT) return;
    Engine_State& st = job.state;
    const Phase_Pattern& pp = st.r.phase_pattern[ix(t)][ix(p)];
    if (pp.Contribution == 0) return;
    const Phase_Control& pc = st.r.phase[ix(p)];
    const Pattern_Control& pat = st.r.pattern[ix(t)];
    Codewords w(job, p, t);
    // A phase counts as integrated-intensity if its own Irf is 4 or -4, or if the whole run has
    // Cry = 4. Write_Profile_Function_Line makes the same test, and the two should agree.
    if (std::abs(pp.Irf) == 4 || st.r.run.Cry == 4)
        w.integrated(pc.N_Domains, st.r.profile_pattern[ix(t)][ix(p)].Num_ScaleFact);
    else
        w.profile(pat, pp.Npr);
    // For models 9 to 14 this comes in addition to the class block that strain_and_size writes
    // when Str is 1 or 3. The negative model -2 does not pass the test.
    if (pc.Strain_Model > 8) {
        line(L, " => Additional strain parameters and codes: ");
        w.values_and_codes("(5G14.5,/,5G14.5)", 21, 5);
    }
    // TLS blocks (|Jbt| 4) or symmetry-mode amplitudes (|Jbt| 6).
    const int jbt = std::abs(pc.Jbt);
    const Phase_Modes& modes = st.r.atom_tables.Modes[ix(p)];
    // Symmetry modes bring their own count from the modes table; other phases use Furth. A count
    // of zero skips further altogether, including its line about unconstrained amplitudes. If
    // Furth is set while |Jbt| is neither 4 nor 6, further is called but writes nothing.
    const int count = jbt == 6 ? modes.Amplitude_Count : pc.Furth;
    if (count != 0) w.further(pc, count, modes.Max_Amplitude_Given);
    w.strain_and_size(pc, pp.Npr);
}

}  // namespace kestrel::engine
