// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed texts of the phase listing: what the size and strain broadening
// models do, and the comment blocks of rigid-body phases and of magnetic
// phases computed as conical structures. Each block is one formatted write:
// a block whose format ends with a line end leaves an empty line after it.
#include <string>
#include <vector>

#include "kestrel/engine/setup/phase_listing.hpp"
#include "phase_listing_write.hpp"

namespace kestrel::engine {

namespace {

using namespace phase_listing;

// Unit that receives all output of the four public functions below; nothing here goes to any other
// unit, and none of them returns a status.
constexpr int L = Listing_Unit;

// The reference of the spherical-harmonics size models.
constexpr const char* Harmonics_Reference =
    "    M. Jarvinen, J. Appl. Cryst. 26, 527 (1993): anisotropic broadening by spherical harmonics";

// Writes each string as its own listing line, in the order given, then one empty line if asked.
// The flag decides the spacing to whatever is printed next: three strings with true give four
// lines, the last one empty, while with false the next output follows directly.
void block(std::initializer_list<const char*> lines, bool trailing_blank) {
    for (const char* l : lines) line(L, l);
    if (trailing_blank) line(L, "");
}

}  // namespace

// Picks the text by size model number. Every case returns, so only numbers without a case reach
// the range test after the switch. Numbers matched by neither, such as 0, 23 or -10, write
// nothing, so a new model stays silent in the listing until it gets a text here.
void Write_Size_Harmonics_Text(int size_model) {
    const int s = size_model;
    switch (s) {
    // The cosine puts the extra width on reflections along [uvw]: Phi=0 gives Y+e, Phi=90 degrees
    // gives Y alone. That is the platelet case, thin along [uvw].
    case 1:
        block({" => Platelet-like size effect: Lorentzian FWHM",
               "    modeled as HL*cos(theta)=Y + e cos(Phi), Y is the isotropic part",
               "    e is the anisotropic component and Phi=[hkl]^[uvw]"},
              false);
        return;
    // Same form as model 1 but with the sine, which reverses the effect: Phi=0 gives Y alone and
    // Phi=90 degrees gives Y+e, as for a needle that is long along [uvw].
    case -1:
        block({" => Needle-like size effect: Lorentzian FWHM",
               "    modeled as HL*cos(theta)=Y + e sin(Phi), Y is the isotropic part",
               "    e is the anisotropic component AND phi=[hkl]^[uvw]"},
              false);
        return;
    case 2: line(L, " => Only 00L reflections are broadened by size"); return;
    case 3: line(L, " => Only 0K0 reflections are broadened by size"); return;
    case 4: line(L, " => Only H00 reflections are broadened by size"); return;
    case 5: line(L, " => Only HK0 reflections are broadened by size"); return;
    case 6: line(L, " => Only H0L reflections are broadened by size"); return;
    case 7: line(L, " => Only 0KL reflections are broadened by size"); return;
    case 8: line(L, " => Only satellites are broadened by size effects"); return;
    case 9: line(L, " => Only h=2n+1,k=2m+1 are broadened by size effects"); return;
    case 10: line(L, " => Only (H0L) wiht H+L=2n are broadened by size effects"); return;
    case 11: line(L, " => Only (HKL) with H<>K are broadened by size effects"); return;
    case 12: line(L, " => Only (HKL) with h=2n+1 are broadened by size effects"); return;
    case 13: line(L, " => Only (HKL) with h=2n, k=2n+1 are broadened by size effects"); return;
    case 14:
        line(L, std::string(" => Only (HKL) with h=2n+1 or k=2m+1 and l=2n+1 ") + "are broadened by size effects");
        return;
    // Same parity means h, k and l all even or all odd. So 111 and 200 stay sharp, while mixed
    // ones such as 100 and 110 carry the broadening. This negative number has its own case because
    // it lies outside the range tested after the switch.
    case -14:
        line(L, std::string(" => Only (HKL) of the same parity are free ") +
                    "from broadening effects (Cu3Au-Antiphase Domains) ");
        return;
    // Nine terms: one of order 0, three of order 2 and five of order 4. Only even orders appear
    // because hkl and -h-k-l must get the same width; the same holds for the other harmonics
    // models.
    case 15:
        block({" => Lorentzian broadening for Monoclinic with b-axis up to",
               "    4th-order (Laue class: 2/m, only lorentzian comp.)",
               "    Ylm's: Y00,Y22+,Y22-,Y20,Y44+,Y44-,Y42+,Y42-,Y40", Harmonics_Reference},
              false);
        return;
    case 16:
        block({" => Trigonal Anisotropic Broadening using Spherical Harmonics up",
               "    to 6-th order (Laue class: -3 m, hexagonal setting, only lorentzian comp.) ",
               "    Ylm's up to 6th order:  Y00,Y20,Y40,Y43-,Y60,Y63-,Y66+ ", Harmonics_Reference},
              false);
        return;
    // The function knows the model number but not the Laue class, so the notes for both cubic
    // classes are always printed. The reader has to pick the one that applies: five terms for m
    // -3, four for m -3 m, where K62 vanishes.
    case 17:
        block({" => Cubic Anisotropic Broadening using Cubic Harmonics up", "    to 8-th order (only lorentzian comp.) ",
               "    Klm's up to 8th order:  K00, K41, K61, K62, K81 ",
               "    K62 =0 for Laue class m -3 m (SPG:207-230)      ",
               "    No restrictions for Laue class m -3  (SPG:195-206)", Harmonics_Reference},
              false);
        return;
    case 18:
        block({" => Orthorhombic Anisotropic Broadening using Spherical Harmonics up",
               "    to 4-th order (Laue class: mmm, SPG:16-74, only lorentzian comp.)",
               "    Ylm's up to 4th order: Y00,Y20,Y22+,Y40,Y42+,Y44+ ", Harmonics_Reference},
              false);
        return;
    // As in the cubic text, both classes are described together: six terms for 6/m, five for
    // 6/mmm, where Y66- vanishes.
    case 19:
        block({" => Hexagonal Anisotropic Broadening using Spherical Harmonics up",
               "    to 6-th order (only lorentzian comp.) ", "    Ylm's up to 6th order:  Y00, Y20, Y40, Y60, Y66+, Y66- ",
               "    Y66- =0 for Laue class 6/mmm (SPG:177-194)      ",
               "    No restrictions for Laue class 6/m  (SPG:168-176)", Harmonics_Reference},
              false);
        return;
    // Unlike model 16, this one stops at order 4 but keeps both Y43- and Y43+, since the lower
    // class -3 doesn't remove either of them.
    case 20:
        block({" => Trigonal Anisotropic Broadening using Spherical Harmonics up to 4-th order",
               "    (Laue class -3, SPG: 143-148, hexagonal setting, only lorentzian comp.) ",
               "    Ylm's up to 4th order:  Y00, Y20, Y40, Y43-, Y43+  ", Harmonics_Reference},
              false);
        return;
    case 21:
        block({" => Tetragonal Anisotropic Broadening using Spherical Harmonics up",
               "    to 6-th order (only lorentzian comp.) ",
               "    Ylm's up to 6th order:  Y00, Y20, Y40, Y44+, Y44-, Y60, Y64+, Y64-",
               "    Y44-=0 & Y64=0 for Laue class 4/mmm (SPG:89-142)      ",
               "    No restrictions for Laue class 4/m  (SPG:75-88)", Harmonics_Reference},
              false);
        return;
    // The full set up to order 2, one term plus five, because triclinic symmetry removes none of
    // them.
    case 22:
        block({" => Triclinic Anisotropic Broadening using Spherical Harmonics up",
               "    to 2-th order (only lorentzian comp.) ", "    Ylm s up to 2th order:  Y00, Y20, Y21+, Y21-, Y22+, Y22- ",
               Harmonics_Reference},
              false);
        return;
    default: break;
    }
    // Models -9 to -2 share one text; -1 and -14 have already returned. The text refers to
    // conditions on hkl "given below", but this function doesn't write them, so they have to come
    // from output that follows. It is the only size text that ends with an empty line.
    if (s >= -9 && s <= -2)
        block({" =>  Broadening of Bragg reflections according to the expressions: ",
               "     HL(size) =  SZ * (0.360/pi^2)*Lambda/CosTheta   (TwoTheta space)",
               "     HL(size) =  SZ * (2.0/pi) d^5* Dtt1 *1.E-03     (T.O.F.   space)",
               "     HL(size) =  SZ * 0.5* Dtt1/d        *1.E-03     (Energy   space)",
               "     SZ is the refined parameter for reflections with hkl satisfying the ",
               "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
               "     The presence of this type of broadening is typical of antiphase domains "},
              true);
}

// Writes the formula text of strain models 1 to 11, each closed by an empty line. Any other
// number, 0 included, writes nothing at all, not even the empty line.
void Write_Strain_Model_Text(int strain_model) {
    switch (strain_model) {
    // P recurs in most of these models: sqrt(8 Ln2), about 2.355, turns a Gaussian sigma into a
    // FWHM, 180/pi turns radians into degrees, and 1.E-03 is the scale of the strain parameter. At
    // theta=45 degrees P is about 0.135. Reflections with H=K, such as 110, get no width from this
    // model.
    case 1:
        block({" => Orth. strain in a tetragonal lattice ", "    Gaussian FWHM=2.0*P*e*ABS(H*H-K*K)/(a*a)/SQ",
               "               P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"},
              true);
        break;
    case 2:
        block({" => Strain along a-axis ", "    Gaussian FWHM=2.0*P*e*H*H/(a*a)/SQ",
               "         P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"},
              true);
        break;
    case 3:
        block({" => Strain along [110] in a monoclinic P112/m lattice ",
               "    Gaussian FWHM=P*e*{(H+K)/(a*cos(gam/2))}^2/(2.SQ)",
               "               P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"},
              true);
        break;
    // D1 is the expression of model 3 and D2 its counterpart for [1,-1,0]. They add as squares, so
    // 110 is widened by D1 only and 1-10 by D2 only.
    case 4:
        block({" => Strain along [1,1,0] and [1,-1,0] in a P112/m lattice ", "    Gaussian FWHM^2= D1^2 + D2^2,  where:",
               "      D1=P*e1*{(H+K)/(a*cos(gam/2))}^2/(2.SQ)", "      D2=P*e2*{(H-K)/(b*sin(gam/2))}^2/(2.SQ)",
               "      P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"},
              true);
        break;
    // With k=0 the second and the correlation terms vanish and the width becomes
    // 2.P.sx.(h/a)**2/SQ, the same form as model 2.
    case 5:
        block({" => Strain along a and/or b in an orthorrombic lattice ",
               "    Gaussian FWHM^2= 4.P^2.{sx**2.(h/a)**4 + sy**2.(k/b)**4 +",
               "       +2.corr(ab).sx.sy.(h/a)**2.(k/b)**2}/SQ.SQ ,  where:",
               "    the refined parameters are: sx,sy and corr(ab)", "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"},
              true);
        break;
    case 6:
        block({" => Strain along a, b and c in an orthorrombic lattice ",
               "    with corr(a,b) = corr(a,c) = -1 and corr(b,c)=0",
               "    Gaussian FWHM^2= 4.P^2.{sx**2.(h/a)**4 + sy**2.(k/b)**4 +", "       +sz**2.(l/c)**4}/SQ.SQ ,  where:",
               "    the refined parameters are: sx,sy and sz", "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"},
              true);
        break;
    // The cosine gives the full width P.E to reflections along [S1,S2,S3] and none to those
    // perpendicular to it.
    case 7:
        block({" => Uniaxial strain along a direction [S1,S2,S3] ", "    Gaussian FWHM= P.E.cos(Phi)",
               "    where E is the refined parameter and Phi=[hkl]^[S1,S2,S3]",
               "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"},
              true);
        break;
    // Here m^2 stands for h^2+k^2+hk. For 110, m^2=3 and l=0, so Var(SQ)=9 Saa^2, SQ=3A and FW=P
    // Saa/A, the same ratio as for 100.
    case 8:
        block({" => Strain adapted for hexagonal lattices   ", "    3 strain parameters corresponding to: ",
               "    Saa=Sigma(A), Scc=Sigma(C) and Cac=Correl(A,C)",
               "  ->    SQ = A (h^2+k^2+hk) + C l^2 = A m^2 + C l^2",
               "  -> Var(SQ)= Saa^2 m^4 + Scc^2 l^4 + 2 Saa Scc Cac m^2 l^2 ",
               " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}"},
              true);
        break;
    // The four contributions are summed under the square root. Only S(1) is free of hkl: for h00
    // the other three are zero, so Par(1) alone sets the width.
    case 9:
        block({" => Strain adapted for compounds LaNi5-like. Formula by:  ",
               "    A. Percheron-Guegan et al., J. Less-Common Metals 129, 105-114 (1987)",
               "    Four param.: Gaussian FWHM=Sqrt(Sumj[S(j)]) tan(theta)",
               "    -> S(1) =                                   x   Par(1)",
               "    -> S(2) =  l^4             /(h^2+k^2+l^2)   x   Par(2)",
               "    -> S(3) = (h^2 k^2+k^2 l^2)/(h^2+k^2+l^2)   x   Par(3)",
               "    -> S(4) =  h^2 k^2         /(h^2+k^2+l^2)   x   Par(4)"},
              true);
        break;
    // Var(SQ) is the usual propagation of variances: SQ is linear in A, B and C with factors h^2,
    // k^2 and l^2, which gives three sigmas and three correlations, six parameters in all.
    case 10:
        block({" => Strain adapted for Orthogonal lattices   ", "    6 strain parameters corresponding to :",
               "    Saa=Sigma(A), Sbb, Scc, Cab, Cac and Cbc=Correl(B,C) ", "  ->     SQ = A h^2+ B k^2 + C l^2 ",
               "  -> Var(SQ)= Saa^2 h^4 + Sbb^2 k^4 + Scc^2 l^4 + ", "              2 Saa Sbb Cab h^2 k^2 +",
               "              2 Saa Scc Cac h^2 l^2 +", "              2 Sbb Scc Cbc k^2 l^2 ",
               " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}"},
              true);
        break;
    // Extends model 10 by the term D hk. Of the correlations of D only the one with C is a
    // parameter, so there are four sigmas and four correlations, eight in all.
    case 11:
        block({" => Strain in Monoclinic lattices (001-> 2-fold axis)", "    8 strain parameters corresponding to :",
               "    Saa=Sigma(A), Sbb, Scc, Sdd, Cab, Cac, Cbc, Ccd=Corr(C,D)",
               "  ->     SQ = A h^2+ B k^2 + C l^2  + D hk ",
               "  -> Var(SQ)= Saa^2 h^4 + Sbb^2 k^4 + Scc^2 l^4 + (Sdd hk)^2+", "              2 Saa Sbb Cab h^2 k^2 +",
               "              2 Saa Scc Cac h^2 l^2 +", "              2 Sbb Scc Cbc k^2 l^2 ",
               "              2 Scc Sdd Ccd h k l^2 ", " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}"},
              true);
        break;
    default: break;
    }
}

// The two leading slashes of the format leave two empty lines above the heading.
void Write_Rigid_Body_Comment(int p) {
    put(L, "(/,/,A,I2)", {T(" ==>  Rigid Body constraints for phase "), I(p)});
    // Four values for four A descriptors, matched by position; 5X indents only the second. The
    // closing slash adds the empty line after the block, so adding a text line means extending
    // both the format and the list.
    put(L, "(A,/,5X,A,/,A,/,A,/)",
        {T("==>   General Rigid-Body-constraints/TLS Subroutine for Rietveld Refinements   <=="),
         T(field("Rigid-body and TLS constraints, after the published TLS model", 72)),
         T("                 See Kestrel Manual for more informations"),
         T("                 =========================================")});
}

// Explains how the atom parameters P6 to P10 are read for a conical structure. The text is fixed
// apart from the phase number.
void Write_Conical_Magnetic_Comment(int p) {
    put(L, "(A,I3)", {T(" ==> Comments on Magnetic Refinement of phase:"), I(p)});
    line(L, "    Magnetic structure factor calculated for a conical");
    line(L, "    structure following the reference:");
    line(L, " ");
    line(L, "  -> D.H. Lyons, T.A. Kaplan, K. Dwight and N. Menyuk, Phys. Rev. 126(2), 556 (1962)");
    line(L, " ");
    line(L, "  -> P6 is the magnetic moment of the atom (in Bohr magnetons)");
    line(L, "  -> P7 is the half-angle cone of the atom (degrees)");
    line(L, "  -> P8 is the magnetic phase of the atom ");
    // The cone axis is described by P9 and P10 of the first atom only, whereas P6 to P8 are
    // described for each atom.
    line(L, "  -> P9    of the first atom correspond to Phi");
    line(L, "  -> P10   of the first atom correspond to Theta");
    line(L, "  (Phi,Theta) are the spherical angles(degrees) of the cone axis");
    line(L, " ");
    // The slashes stand only between the five A descriptors, so this write leaves no empty line;
    // the write after it makes the gap.
    put(L, "(A,/,A,/,A,/,A,/,A)",
        {T("   It is recommended to generate the reflections using L-1 as "),
         T("   Space group symbol and use for conical structures the value"),
         T("   IRF=0 (Generates satellites+ fundamentals). For a pure helix"), T("   IFR=-1 (only satellites are generated)"),
         T("   L=P,A,B,C,F,I,R is the lattice type -> Primitive or Centered)")});
    // Two lines go out here: one of three blanks and, from the closing slash, an empty one.
    put(L, "(A,/)", {T("   ")});
}

}  // namespace kestrel::engine
