// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection listings of integrated-intensity data at the end of a run
// (see intensity_listings.hpp). The Revavuz entries and the profile list grow
// with the phase's reflections: a group of any size is written whole. A
// flipping-ratio line of the Revavuz file carries the reflection's own
// indices, and the sigma of its modulus is the one the merging layout writes
// for flipping ratios; a group member without a calculation adds nothing.
#include "intensity_listings.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../setup/setup_output.hpp"
#include "intensity_common.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/intensities/merging.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine::intensity_detail {

using setup_out::put;
using setup_out::records;

namespace {

// The constructor opens this unit, closing() adds lines to it and finish() closes it; bad_open_
// guards the last two, so a failed opening leaves the unit untouched.
constexpr int Bad_Reflection_Unit = 77;
// FHASEN is multiplied by this for the degree columns of the Revavuz file; layout 6 divides by it
// again before taking cosine and sine.
constexpr float Deg_Per_Rad = 57.29578f;

// Both results are five characters wide, so the columns after the marker stay aligned whether or
// not the reflection is excluded.
std::string excl(bool e) { return e ? " Excl" : "     "; }

}  // namespace

// Takes copies of the output switches, opens the files they ask for and writes the headings. The
// later methods test these copies, not the job, so an output whose opening fails here can be
// dropped for this phase without changing the job state.
Intensity_Listings::Intensity_Listings(Engine_Job& job, int n, int p, float ref, std::function<float(int)> scale)
    : job_(job), n_(n), p_(p), ref_(ref), scale_(std::move(scale)) {
    auto& st = job.state;
    const auto& pat = st.r.pattern[ix(n - 1)];
    flip_ = data_of(job, n, p).Itypdata == 2;
    // The layouts for 2 and -2 are tested before flip_, both for the headings here and for the
    // lines in closing(), so heading and line choices have to be changed together.
    ipow_ = st.r.phase_pattern[ix(n - 1)][ix(p - 1)].Intensity_Data_Kind;
    prf_ = pat.Prf;
    fou_ = pat.Fou;
    hkl_ = pat.Hkl;
    // The profile file.
    if (prf_ != 0) {
        // The result of the opening is read from the session's error flag, so an error left by
        // earlier work has to be cleared first or it would be taken for a failure of this file.
        engine_session().error.clear();
        Open_Job_File(11, n, -p);
        if (engine_session().error.Engine_Error_Flag) {
            Stop_Warning_Box(engine_session().error.Engine_Error_Message, 1);
            // A profile file that cannot be opened does not stop the run: with prf_ at 0,
            // closing() collects no entries and finish() neither sorts, writes nor closes the
            // unit.
            prf_ = 0;
        } else {
            std::string_view title = st.kept.header.Title;
            // Only the four letters go, so "COMM sample" gives " sample" with its leading blank.
            // The limit of 150 characters applies to what remains, and a shorter title passes
            // through whole.
            if (title.substr(0, 4) == "COMM") title.remove_prefix(4);
            title = title.substr(0, std::min<std::size_t>(title.size(), 150));
            put(Profile_Unit, std::string(core::trim_right(title)));
            put(Profile_Unit, std::string(" Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv") +
                                  "        Additional information            ");
        }
    }
    // The Revavuz file.
    if (std::abs(fou_) >= 1 && std::abs(fou_) <= 2)
        put(Fourier_Unit, records("(A,I3,TR1,A30)", " Phase no.: ", p, st.r.phase[ix(p - 1)].Phase_Name));
    // The listing.
    const char* ms = "    RMsFx       IMsFx       RMsFy       IMsFy       RMsFz       IMsFz";
    // The two strings follow the order of magnetic_vectors(): real then imaginary part for x, y
    // and z, first for Ms (elements 0 to 5), then for Mi (6 to 11).
    const char* mi = "         RMiVx       IMiVx       RMiVy       IMiVy       RMiVz       IMiVz";
    if (ipow_ == 2) {
        put(Listing_Unit, records("(A,/,A,A,A,A)", " => Ical= scale*j*LP*Corr*F2  (C.W.)",
                                  "   h   k   l ivk   Mult       Iobs         Ical       Ical(mag)",
                                  "      Dif/sig        F2cal(Nuc+Mag)        jLP     Sinthet/lamb", ms, mi));
    } else if (ipow_ == -2) {
        put(Listing_Unit, records("(A,/,A,A,A,A)", " => Ical=  j*F2  (T.O.F.)",
                                  "   h   k   l ivk   Mult       Iobs         Ical       Ical(mag)",
                                  "      Dif/sig        F2cal(Nuc+Mag)        j      Sinthet/lamb", ms, mi));
    } else if (flip_) {
        const char* h1 = "   h   k   l ivk   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)";
        const char* h2 = "      Mag(A)      Mag(B)   Extinction(y)     Sinthet/lamb    q2=sin^2(alpha)";
        put(Listing_Unit, records("(A,/,A,A)", " => Flipping Ratios (I+/I-):", h1, h2));
        // This second copy of the flipping-ratio listing is optional. If its file does not open, a
        // message is written, hkl_open_ stays false and closing() fills the main listing alone.
        if (hkl_ == 2) {
            engine_session().error.clear();
            Open_Job_File(8, n, 1);
            hkl_open_ = !engine_session().error.Engine_Error_Flag;
            if (hkl_open_)
                put(Hkl_Out_Unit,
                    records("(A,/,A,A)", " => Flipping Ratios (I+/I-):",
                            "   h   k   l   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)", h2));
            else
                Write_Message(engine_session().error.Engine_Error_Message);
        }
    } else {
        put(Listing_Unit, records("(A,/,A,A,A,A)", " => F2cal= scale*Corr*F2",
                                  "   h   k   l ivk   cod      F2obs         F2cal      F2cal(mag)",
                                  "     Dif/sig   Extinction(y)      Sinthet/lamb  Lambda/2-Contr", ms, mi));
    }
    // The bad-reflection file, written from its start.
    if (st.r.run.Cry != 4) {
        const std::string code(core::trim_right(engine_session().files.Control_Code));
        // The unit number is fixed, so a file still connected to it is closed before the new one
        // is opened.
        core::unit_close(Bad_Reflection_Unit);
        std::string message;
        bad_open_ = core::unit_open_staged(Bad_Reflection_Unit, code + "_bad_refl.hkl", &message) == 0;
        if (!bad_open_) {
            Write_Message(" => The bad-reflection file cannot be written: " + message);
        } else {
            put(Bad_Reflection_Unit, "  LIST OF REFLECTIONS WITH DELTA/SIGMA > 0.60*max(DELTA/SIGMA)");
            put(Bad_Reflection_Unit, "  ------------------------------------------------------------");
            put(Bad_Reflection_Unit, "  => PCR-file:" + code + ".pcr");
            put(Bad_Reflection_Unit, "  => F2cal= scale*Corr*F2");
            put(Bad_Reflection_Unit, "   h   k   l ivk   cod      F2obs         F2cal       Dif/sig   ");
        }
    }
    // A negative count would turn into a huge size, hence the floor at 0. This sets capacity only;
    // the list still grows if more entries arrive.
    if (prf_ != 0) profile_.reserve(ix(std::max(0, phase_count(job, n, p))));
}

// Returns the extra text of slot r, indented by two blanks and without trailing blanks. Without
// stored text the sixty blanks are trimmed away and the result is an empty string.
std::string Intensity_Listings::text_of(int r) const {
    const auto& a = job_.arrays;
    std::string info(60, ' ');
    // Allocation is tested before the extents are used. The column test is zero-based on n_ - 1,
    // while r is compared as a 1-based slot.
    if (a.extraSXinfo.allocated && n_ - 1 < a.extraSXinfo.columns() && r >= 1 && r <= a.extraSXinfo.extent[0]) {
        const auto& field = at(a.extraSXinfo, r, n_).Field;
        // The copy below moves exactly 60 bytes, so a change in the field's length must stop the
        // build instead of reading past the field.
        static_assert(sizeof(field) == 60);
        std::memcpy(info.data(), field.data(), 60);
        // Null characters become blanks, so that padding with either is removed by the trimming
        // and no null reaches the output line.
        for (char& ch : info)
            if (ch == '\0') ch = ' ';
    }
    // Two blanks and 58 characters keep the text within 60 columns, so the last two characters of
    // the field are not printed.
    return std::string(core::trim_right("  " + info.substr(0, 58)));
}

// Ms is copied as stored. Mi is worked out in components divided by the cell lengths and
// multiplied by them again at the end, because the cell's GR matrix is applied in between.
std::array<float, 12> Intensity_Listings::magnetic_vectors(const Listed_Reflection& x) const {
    std::array<float, 12> out{};
    const auto& m = job_.arrays.Mhv;
    // Twelve zeros are returned when there are no stored vectors or the slot or pattern lies
    // outside the array, so callers can print the columns without a test of their own.
    if (!m.allocated || m.rank != 3 || x.r < 1 || x.r > m.extent[1] || n_ > m.extent[2]) return out;
    // Three components lie together for each slot, and the slots of one pattern follow each other.
    // With 100 slots, slot 2 of pattern 2 starts at 3 * (1 + 100) = 303.
    const std::size_t base = static_cast<std::size_t>(3 * ((x.r - 1) + m.extent[1] * (n_ - 1)));
    std::array<std::complex<float>, 3> ms{};
    for (std::size_t j = 0; j < 3; ++j) ms[j] = m.data[base + j];
    const auto& cell = job_.state.kept.structure[ix(p_ - 1)].Cell;
    const auto& pc = job_.state.r.phase[ix(p_ - 1)];
    std::array<float, 3> H{static_cast<float>(x.h), static_cast<float>(x.k), static_cast<float>(x.l)};
    const auto& vectors = job_.state.r.vectors[ix(p_ - 1)].Value;
    // The vector number is 1-based and 0 means none. With h = 1 and a first vector component of
    // 0.5 the index becomes 1.5; a number beyond the list leaves the integer indices as they are.
    if (pc.Nvk != 0 && x.v >= 1 && ix(x.v - 1) < vectors.size())
        for (std::size_t j = 0; j < 3; ++j) H[j] += vectors[ix(x.v - 1)][j];
    const float s = refs(job_.arrays.REFS, 4, x.r, n_);
    std::array<float, 3> xs{s * H[0], s * H[1], s * H[2]};
    std::array<std::complex<float>, 3> u{};
    std::complex<float> D = 0.0f;
    for (std::size_t j = 0; j < 3; ++j) {
        const float aj = cell.Lengths[j];
        // A cell length of zero gives a zero component instead of a division by zero that would
        // spread through D into the other components.
        u[j] = aj != 0.0f ? ms[j] / aj : std::complex<float>(0.0f);
        D += u[j] * xs[j];
    }
    for (int i = 0; i < 3; ++i) {
        float e = 0.0f;
        for (int j = 0; j < 3; ++j) e += cell.GR(i, j) * xs[ix(j)];
        const std::complex<float> mi = (u[ix(i)] - D * e) * cell.Lengths[ix(i)];
        out[ix(2 * i)] = ms[ix(i)].real();
        out[ix(2 * i + 1)] = ms[ix(i)].imag();
        out[ix(6 + 2 * i)] = mi.real();
        out[ix(6 + 2 * i + 1)] = mi.imag();
    }
    return out;
}

// Writes the line of a reflection that does not close its group. The observed value and the
// deviation belong to the group as a whole, so their columns are skipped with TR and left for
// closing(). Nothing is added to the other files here.
void Intensity_Listings::member(const Listed_Reflection& x) {
    const auto& a = job_.arrays;
    const auto M = magnetic_vectors(x);
    const float s = refs(a.REFS, 4, x.r, n_);
    const float corr = at(a.CORR, x.r, n_);
    const std::string text = text_of(x.r);
    if (std::abs(ipow_) == 2) {
        put(Listing_Unit,
            records("(4I4,I6,TR13,F13.4,F14.4,TR20,2F14.4,F14.5,TR2,6F12.5,TR2,6F12.5,TR2,A)", x.h, x.k, x.l, x.v,
                    at(a.MLT, x.r, n_), x.Gr, x.Mr, at(a.FF, x.r, n_), corr, s, M[0], M[1], M[2], M[3], M[4], M[5],
                    M[6], M[7], M[8], M[9], M[10], M[11], text));
    } else {
        put(Listing_Unit,
            records("(4I4,I6,TR13,F13.4,F14.4,TR14,F12.5,A,2F14.5,TR2,6F12.5,TR2,6F12.5,TR2,A)", x.h, x.k, x.l, x.v,
                    x.c, x.Gr, x.Mr, corr, excl(!x.observation), s, x.L, M[0], M[1], M[2], M[3], M[4], M[5], M[6],
                    M[7], M[8], M[9], M[10], M[11], text));
    }
}

// Writes the line or lines that complete a group, then feeds the bad-reflection file, the profile
// list and the Revavuz file. The layout branch comes first because it decides which deviation is
// tested for the bad-reflection file, and whether the test is made.
void Intensity_Listings::closing(const Listed_Reflection& x) {
    const auto& a = job_.arrays;
    const auto M = magnetic_vectors(x);
    const float s = refs(a.REFS, 4, x.r, n_);
    const float corr = at(a.CORR, x.r, n_);
    const float ff = at(a.FF, x.r, n_);
    const std::string marker = excl(!x.observation);
    float bad_dev = x.dev;
    bool bad_line = false;
    if (ipow_ == 1) {
        put(Listing_Unit, records("(4I4,I6,TR13,F13.4,F14.4,TR14,F12.5,A,2F14.5,TR2,6F12.5,TR2,6F12.5)", x.h, x.k,
                                  x.l, x.v, x.c, x.Gr, x.Mr, corr, marker, s, x.L, M[0], M[1], M[2], M[3], M[4], M[5],
                                  M[6], M[7], M[8], M[9], M[10], M[11]));
        // The group's values go on a line of their own. TR22 passes the four indices and the code
        // (4 * 4 + 6 = 22), so F falls under the observed column, G under the calculated one and
        // dev under Dif/sig.
        put(Listing_Unit, records("(TR22,2F13.4,TR14,F14.4)", x.F, x.G, x.dev));
    } else if (std::abs(ipow_) == 2) {
        put(Listing_Unit, records("(4I4,I6,TR13,F13.4,F14.4,TR20,2F14.4,F14.5,TR2,6F12.5,TR2,6F12.5)", x.h, x.k,
                                  x.l, x.v, at(a.MLT, x.r, n_), x.Gr, x.Mr, ff, corr, s, M[0], M[1], M[2], M[3], M[4],
                                  M[5], M[6], M[7], M[8], M[9], M[10], M[11]));
        // The exclusion marker stands on this second line because the first line of this layout
        // has no place for it.
        put(Listing_Unit, records("(TR22,2F13.4,TR14,F14.4,A)", x.F, x.G, x.dev, marker));
    } else if (flip_) {
        // The observed ratio against the unscaled calculated ratio.
        const float devf = x.sigma != 0.0f ? (x.F - ff) / x.sigma : 0.0f;
        // Each of these arrays may be unallocated; a zero then fills its column and the line keeps
        // its shape.
        const float ggi = a.GGI.allocated ? at(a.GGI, x.r, n_) : 0.0f;
        const float cci = a.CCI.allocated ? at(a.CCI, x.r, n_) : 0.0f;
        const float asfa = a.ASFA.allocated ? at(a.ASFA, x.r, n_) : 0.0f;
        const float bsfa = a.BSFA.allocated ? at(a.BSFA, x.r, n_) : 0.0f;
        const float gam = a.GAM.allocated ? at(a.GAM, x.r, n_) : 0.0f;
        put(Listing_Unit, records("(4I4,I6,8F12.4,A,2F14.5)", x.h, x.k, x.l, x.v, x.c, x.F, ff, devf, ggi, cci, asfa,
                                  bsfa, corr, marker, s, gam));
        if (hkl_open_)
            put(Hkl_Out_Unit, records("(3I4,I6,8F12.4,A,2F14.5)", x.h, x.k, x.l, x.c, x.F, ff, devf, ggi, cci, asfa,
                                      bsfa, corr, marker, s, gam));
        // The bad-reflection test uses the deviation of the ratio printed above, not x.dev. With F
        // = 1.2, ff = 1.1 and sigma = 0.05 it is 2; a zero sigma gives 0.
        bad_dev = devf;
        bad_line = true;
    } else {
        put(Listing_Unit, records("(4I4,I6,2F13.4,2F14.4,F12.5,A,2F14.5,TR2,6F12.5,TR2,6F12.5)", x.h, x.k, x.l, x.v,
                                  x.c, x.F, x.Gr, x.Mr, x.dev, corr, marker, s, x.L, M[0], M[1], M[2], M[3], M[4],
                                  M[5], M[6], M[7], M[8], M[9], M[10], M[11]));
        bad_line = true;
    }
    // The limit is strict and relative to the largest deviation handed to the constructor: with
    // ref_ = 5 a reflection is listed above 3.0, on either side. The layouts for 1, 2 and -2 leave
    // bad_line false and write nothing here.
    if (bad_line && bad_open_ && std::abs(bad_dev) > 0.60f * ref_)
        put(Bad_Reflection_Unit, records("(4I4,I6,2F13.4,F14.4)", x.h, x.k, x.l, x.v, x.c, x.F, x.Gr, bad_dev));
    // Excluded reflections stay in the listing with their marker but are left out of the profile
    // list.
    if (prf_ != 0 && x.observation) {
        Profile_Entry e;
        e.s = s;
        e.obs = x.F;
        // A flipping ratio is compared without a scale, so the slot's own value is taken;
        // otherwise it is the calculated value of the whole group.
        e.calc = flip_ ? ff : x.G;
        e.sigma = x.sigma;
        e.dev = x.dev;
        e.h = x.h, e.k = x.k, e.l = x.l, e.v = x.v;
        e.text = text_of(x.r);
        profile_.push_back(std::move(e));
    }
    if (fou_ != 0) revavuz(x, marker);
}

// Gathers the entries first and formats them afterwards, so the choice of layout is made in one
// place. A flipping ratio gives one entry; any other group is split into its members, each with a
// share of the observed value in proportion to its calculated one.
void Intensity_Listings::revavuz(const Listed_Reflection& x, const std::string& marker) {
    const auto& a = job_.arrays;
    auto value = [&](const Engine_Array<float>& arr, int r) { return arr.allocated ? at(arr, r, n_) : 0.0f; };
    std::vector<Revavuz_Entry> entries;
    if (flip_) {
        Revavuz_Entry e;
        e.h = x.h, e.k = x.k, e.l = x.l;
        e.A = value(a.ASFA, x.r);
        e.B = value(a.BSFA, x.r);
        // A ratio gives no observed modulus of its own, so the calculated modulus fills both
        // columns.
        e.Fc = e.Fo = std::sqrt(e.A * e.A + e.B * e.B);
        e.phase = value(a.FHASEN, x.r) * Deg_Per_Rad;
        e.s = refs(a.REFS, 4, x.r, n_);
        e.sigma = 0.000001f;
        entries.push_back(e);
    } else {
        // With F = 81 and G = 100, t is 0.9, and a member with FF = 64 gets Fc = 8 and Fo = 7.2. A
        // negative observation counts as 0; without a positive G the observed modulus equals the
        // calculated one.
        const float t = x.G > 0.0f ? std::sqrt(std::max(0.0f, x.F) / x.G) : 1.0f;
        // sigma(|F|) = sigma(F^2) / (2 |F|) on the scale of |F|calc: the
        // relative sigma sigma / (2 F) of the group's observation times
        // |F|obs = t |F|calc, so tau = t sigma / (2 F) multiplies |F|calc
        // (the scale and corrections cancel in t). For an observed value at
        // or below its sigma the modulus is taken at the sigma.
        const float Fe = std::max(x.F, x.sigma);
        // With F = 81, G = 100 and sigma = 9, tau is 9 / (2 * 90) = 0.05, so the member with Fc =
        // 8 gets a sigma of 0.4. The second case has t = 1, so G drops out of the formula.
        const float tau = x.G > 0.0f && Fe > 0.0f ? x.sigma / (2.0f * std::sqrt(Fe * x.G))
                          : Fe > 0.0f             ? x.sigma / (2.0f * Fe)
                                                  : 0.0f;
        // Slots are visited downwards and the closing slot is the lowest of its group: first = 12
        // and r = 10 give slots 12, 11 and 10. With first = 0 the loop runs once, for x.r.
        const int from = x.first != 0 ? x.first : x.r;
        for (int j = from; j >= x.r; --j) {
            if (at(a.ICOD, j, n_) == 0) continue;
            // x holds the indices of the closing reflection only, so those of each member are
            // decoded from its own slot.
            const Reflection_Code c = Decode_Reflection_Code(at(a.IREFS, j, n_));
            Revavuz_Entry e;
            e.h = c.h, e.k = c.k, e.l = c.l;
            e.A = value(a.ASFA, j);
            e.B = value(a.BSFA, j);
            e.s = refs(a.REFS, 4, j, n_);
            e.Fc = std::sqrt(std::max(0.0f, at(a.FF, j, n_)));
            e.Fo = t * e.Fc;
            e.phase = value(a.FHASEN, j) * Deg_Per_Rad;
            // The floor of a thousandth of Fo keeps sigma above zero for a positive modulus even
            // when the observation has a zero sigma; for Fo = 7.2 it is 0.0072.
            e.sigma = std::max(0.001f * e.Fo, tau * e.Fc);
            entries.push_back(e);
        }
    }
    // The marker is that of the closing reflection, so all members of a group carry the same one.
    const std::string tail = "    " + marker;
    for (const Revavuz_Entry& e : entries) {
        // The sign of fou_ plays no part in the layout, and a value outside 1 to 6 writes nothing.
        switch (std::abs(fou_)) {
        case 1: put(Fourier_Unit, records("(3I5,4F10.4)", e.h, e.k, e.l, e.Fc, e.phase, e.Fo, e.sigma)); break;
        case 2: put(Fourier_Unit, records("(3I4,2F8.2)", e.h, e.k, e.l, e.Fo, e.sigma)); break;
        case 3: put(Fourier_Unit, records("(3I4,3F10.4,F8.5)", e.h, e.k, e.l, e.A, e.B, e.Fo, e.s)); break;
        case 4: put(Fourier_Unit, records("(3I4,3F12.4,A)", e.h, e.k, e.l, e.Fo, e.Fc, e.phase, tail)); break;
        case 5:
            put(Fourier_Unit, records("(3I4,5F14.6,A)", e.h, e.k, e.l, e.Fc, e.phase, e.Fo, e.sigma, e.s, tail));
            break;
        case 6: {
            // The phase is held in degrees for the other layouts. Here Fo is split into real and
            // imaginary parts: Fo = 2 at 180 degrees gives -2 and 0.
            const float ph = e.phase / Deg_Per_Rad;
            put(Fourier_Unit, records("(3I4,3F14.6,A)", e.h, e.k, e.l, e.Fo * std::cos(ph), e.Fo * std::sin(ph),
                                      e.sigma, tail));
            break;
        }
        default: break;
        }
    }
}

// To be called once the last reflection of the phase has gone through closing(), because the
// profile list is written only here and the units are closed.
void Intensity_Listings::finish() {
    auto& st = job_.state;
    if (prf_ != 0) {
        // The sort is stable, so reflections with equal s keep the order in which they were
        // visited.
        std::stable_sort(profile_.begin(), profile_.end(),
                         [](const Profile_Entry& x, const Profile_Entry& y) { return x.s < y.s; });
        const char* f = flip_ ? "(F12.5,4F12.6,3I4,I5,A)" : "(F12.5,4F12.2,3I4,I5,A)";
        for (const Profile_Entry& e : profile_)
            put(Profile_Unit, records(f, e.s, e.obs, e.calc, e.sigma, e.dev, e.h, e.k, e.l, e.v, e.text));
        profile_.clear();
    }
    // The merging waits for the last phase so that the lines of the earlier phases are in the file
    // too. It needs fou_ to be exactly 5; -5 writes the same lines but leaves them unmerged.
    if (fou_ == 5 && p_ == st.r.run.Nph && core::unit_is_open(Fourier_Unit)) {
        // Buffered lines have to be written out before the merging works on the same unit, or the
        // last reflections could be missed.
        core::unit_flush(Fourier_Unit);
        Merge_Equivalents(job_, Fourier_Unit, 1);
        core::unit_close(Fourier_Unit);
    }
    if (bad_open_) core::unit_close(Bad_Reflection_Unit);
    // prf_ was set to 0 if the file did not open, so this closes the unit only after a successful
    // opening.
    if (prf_ != 0) core::unit_close(Profile_Unit);
    const int jbt = std::abs(st.r.phase[ix(p_ - 1)].Jbt);
    // This merging depends on the kind of phase and its own switch, not on fou_, so it can run for
    // each phase and without a Revavuz file.
    if ((jbt == 1 || jbt == 5) && st.kept.phase[ix(p_ - 1)].Mag_Merge != 0) Merge_Equivalents_Out(job_, n_, p_);
}

}  // namespace kestrel::engine::intensity_detail
