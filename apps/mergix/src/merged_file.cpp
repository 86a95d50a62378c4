// SPDX-License-Identifier: GPL-3.0-or-later
// The merged integrated-intensity file (code.int) in its layouts. The file
// is what the refinement program reads as single-crystal or flipping-ratio
// data, so its header lines and columns are kept exactly; the few records
// whose values would be undefined (a square root of a negative mean, a zero
// domain intensity, a zero scattering vector) get a defined value and a
// listing line that says how many got it.
#include "merged_file.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/reciprocal_asu.hpp"
#include "kestrel/crystal/reflection_ops.hpp"

namespace kestrel::mergix {

namespace detail {

std::string dubious_text(int dubious) {
    return dubious != 0 ? std::string(" <- Dubious reflection") : std::string(22, ' ');
}

std::array<int, 3> nearest_integers(const Vec3<float>& h) {
    return {static_cast<int>(std::lround(h[0])), static_cast<int>(std::lround(h[1])),
            static_cast<int>(std::lround(h[2]))};
}

namespace {

// The reflection of a record, by the values it starts with: the indices
// (integers), or the first numbers of a record that gives them as reals.
std::string reflection_of(std::span<const core::Fmt_Value> values) {
    std::string text;
    int shown = 0;
    for (const core::Fmt_Value& v : values) {
        if (shown == 3) break;
        if (const auto* i = std::get_if<long long>(&v)) text += " " + std::to_string(*i);
        else if (const auto* d = std::get_if<double>(&v)) text += " " + core::fmt_general(*d, 12, 4);
        else continue;
        ++shown;
    }
    return text;
}

}  // namespace

Merged_Field_Overflow::Merged_Field_Overflow(std::span<const core::Fmt_Value> values, const std::string& record)
    : std::runtime_error(" => A value of the reflection" + reflection_of(values) +
                         " cannot be written in its column of the merged file: its record would read \"" +
                         record + "\"") {}

void append_records(std::vector<std::string>& out, const core::Format& f, std::span<const core::Fmt_Value> values) {
    std::vector<std::string> records;
    std::string error;
    // A number that does not fit its field is written as asterisks, and one
    // that is not finite (a sum beyond the single precision) has no number
    // to write either.
    std::size_t unfit = 0;
    if (!core::format_write(f, values, records, &error, &unfit))
        throw Mergix_Stop(" => Internal error writing a record with the format " + f.text() + ": " + error);
    if (unfit < values.size()) throw Merged_Field_Overflow(values, records.empty() ? std::string() : records[0]);
    out.insert(out.end(), records.begin(), records.end());
}

// The kinds of the first n data descriptors a format applies, following
// repeat counts, groups and reversion.
namespace {
void collect_kinds(const core::Format& f, std::size_t begin, std::size_t end, std::size_t n,
                   std::vector<core::Format::Op>& kinds, int depth) {
    const auto& items = f.items();
    for (std::size_t i = begin; i < end && kinds.size() < n; ++i) {
        const auto& it = items[i];
        switch (it.op) {
            case core::Format::Op::Group_Open: {
                const auto close = static_cast<std::size_t>(it.jump);
                if (depth < core::Format::max_depth)
                    for (int r = 0; r < it.repeat && kinds.size() < n; ++r)
                        collect_kinds(f, i + 1, close, n, kinds, depth + 1);
                i = close;
                break;
            }
            case core::Format::Op::Int:
            case core::Format::Op::Fixed:
            case core::Format::Op::Exp:
            case core::Format::Op::General:
            case core::Format::Op::Text:
                for (int r = 0; r < it.repeat && kinds.size() < n; ++r) kinds.push_back(it.op);
                break;
            default:
                break;
        }
    }
}
}  // namespace

std::vector<core::Format::Op> data_descriptor_kinds(const core::Format& f, std::size_t n) {
    std::vector<core::Format::Op> kinds;
    if (!f.valid() || !f.has_data()) return kinds;
    collect_kinds(f, 0, f.items().size(), n, kinds, 0);
    // Reversion: the format starts again at its last top-level group.
    while (kinds.size() < n && f.reversion_has_data()) {
        const std::size_t before = kinds.size();
        collect_kinds(f, f.reversion_point(), f.items().size(), n, kinds, 0);
        if (kinds.size() == before) break;
    }
    return kinds;
}

std::string sxd_output_format_text(std::string_view file_format) {
    std::string text(file_format);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) text.pop_back();
    return text + ",a)";
}

void wavelength_line(Mergix_Run& run, std::string_view tail) {
    const float lambda = run.settings.wavelength;
    const std::string field = core::fmt_fixed(lambda, 9, 5);
    run.merged_file.push_back(field + std::string(tail));
    if (!(lambda > 0.0f) && !run.settings.wavelength_given)
        run.listing.push_back(" => No wavelength given: the merged file carries the wavelength" + field);
}

void write_sxd_record(Mergix_Run& run, const core::Format& f, std::vector<core::Fmt_Value> values) {
    // The SXD file's own format may read a field as an integer that the
    // store holds as a real (its code) or the reverse: each value takes the
    // kind of the descriptor that writes it.
    const auto kinds = data_descriptor_kinds(f, values.size());
    for (std::size_t i = 0; i < values.size() && i < kinds.size(); ++i) {
        auto& v = values[i];
        if (kinds[i] == core::Format::Op::Int) {
            if (const double* d = std::get_if<double>(&v)) v = static_cast<long long>(std::llround(*d));
        } else if (kinds[i] == core::Format::Op::Fixed || kinds[i] == core::Format::Op::Exp) {
            if (const long long* l = std::get_if<long long>(&v)) v = static_cast<double>(*l);
        }
    }
    std::vector<std::string> records;
    std::string error;
    std::size_t unfit = 0;
    if (!core::format_write(f, values, records, &error, &unfit)) {
        const std::string line = " => The format of the SXD file, " + f.text() +
                                 ", cannot write the merged records: " + error + " (file " +
                                 run.settings.input_file + ")";
        run.say(line);
        throw Mergix_Stop(line);
    }
    if (unfit < values.size()) throw Merged_Field_Overflow(values, records.empty() ? std::string() : records[0]);
    run.merged_file.insert(run.merged_file.end(), records.begin(), records.end());
}

}  // namespace detail

namespace {

using core::Fmt_Value;
using detail::append_records;
using detail::dubious_text;
using detail::nearest_integers;
using detail::wavelength_line;

using V = std::initializer_list<Fmt_Value>;

void put(std::vector<std::string>& out, const core::Format& f, V values) {
    append_records(out, f, std::span<const Fmt_Value>(values.begin(), values.size()));
}

long long ll(int i) { return i; }
double db(float x) { return static_cast<double>(x); }

// The title keeps its declared 132 characters, trailing blanks included.
std::string title_record(const Mergix_Settings& s) {
    std::string t = s.title;
    t.resize(132, ' ');
    return t;
}

const core::Format& fmt_powder() {
    static const core::Format f("(3i4,i6,2f14.4)");
    return f;
}
const core::Format& fmt_kvec_record() {
    static const core::Format f("(3i4,i5,2f14.4,i5,4f8.2,a)");
    return f;
}
const core::Format& fmt_domain_record() {
    static const core::Format f("(3i4,i5,2f14.4,i5,4f8.2,a,f8.2,i5,a)");
    return f;
}
const core::Format& fmt_plain_record() {
    static const core::Format f("(3i4,2f14.4,i5,4f8.2,a)");
    return f;
}
const core::Format& fmt_flipping_record() {
    static const core::Format f("(3i4,2f10.6,i5,f8.5,4f8.2,a)");
    return f;
}
const core::Format& fmt_arm() {
    static const core::Format f("(i4,3f10.4)");
    return f;
}
const core::Format& fmt_count_line() {
    static const core::Format f("(i6,a)");
    return f;
}

// Values of the five SXD extras of a stored reflection.
void push_sxd_extras(std::vector<Fmt_Value>& v, const Stored_Reflection& e) {
    v.emplace_back(db(e.code));
    v.emplace_back(db(e.wavelength));
    v.emplace_back(db(e.two_theta));
    v.emplace_back(db(e.absorption));
    v.emplace_back(db(e.mean_path));
}

bool twin_law_given(const Mergix_Run& run) { return run.settings.twin_given; }

void fault_line(Mergix_Run& run, std::string_view what, int count, std::string_view written) {
    if (count <= 0) return;
    run.listing.push_back(std::string(what) + core::fmt_int(count, 6) + " (written with " + std::string(written) +
                          ")");
}

// Powder type: F = sqrt(mean) with sigma(F) = 0.5 sigma / F. A mean of 0 or
// below has no square root: such a record gets F = 0 and sigma(F) =
// sqrt(sigma), which is sqrt(I + sigma) - sqrt(I) at I = 0, the width of F
// for an intensity within one sigma of zero (returns the count).
int write_powder(Mergix_Run& run) {
    auto& out = run.merged_file;
    out.push_back(title_record(run.settings));
    out.emplace_back("Intensities to be read from Kestrel JBT=-3, IRF=2");
    int non_positive = 0;
    for (const Merge_Entry& r : run.merged) {
        const Stored_Reflection& e = run.store[static_cast<std::size_t>(r.first)];
        const auto n = nearest_integers(e.h);
        // Without Friedel's law Bijvoet mates keep their own indices.
        const crystal::Hkl hr =
            crystal::Asu_Hkl_From_Ops(crystal::Hkl{n[0], n[1], n[2]}, run.group, run.settings.friedel);
        const int mult = crystal::Reflection_Multiplicity(hr, run.group, run.settings.friedel);
        float f = 0.0f, sf = 0.0f;
        if (r.mean > 0.0f) {
            f = std::sqrt(r.mean);
            sf = 0.5f * r.sigma / f;
        } else {
            ++non_positive;
            sf = std::sqrt(std::max(r.sigma, 0.0f));
        }
        put(out, fmt_powder(), {ll(hr[0]), ll(hr[1]), ll(hr[2]), ll(mult), db(f), db(sf)});
    }
    return non_positive;
}

// Propagation-vector mode without domain averaging.
void write_kvec_records(Mergix_Run& run) {
    auto& out = run.merged_file;
    const auto& kg = run.kgroup;
    const int nk = std::clamp(kg.Arm_Count, 0, crystal::Max_Star_Arms);
    put(out, fmt_count_line(), {ll(nk), std::string_view("  ! Number of Propagation vectors (star_k)")});
    for (int j = 1; j <= nk; ++j) {
        const auto& k = kg.Arms[static_cast<std::size_t>(j - 1)];
        put(out, fmt_arm(), {ll(j), db(k[0]), db(k[1]), db(k[2])});
    }
    const bool sxd = run.settings.hkl_kind == 7;
    const core::Format sxd_format(detail::sxd_output_format_text(run.sxd_format));
    for (const Merge_Entry& r : run.merged) {
        const Stored_Reflection& e = run.store[static_cast<std::size_t>(r.first)];
        const std::string dub = dubious_text(r.dubious);
        if (sxd) {
            std::vector<Fmt_Value> v{ll(r.hr[0]), ll(r.hr[1]), ll(r.hr[2]), ll(r.iv), db(r.mean), db(r.sigma)};
            push_sxd_extras(v, e);
            v.emplace_back(std::string_view(dub));
            detail::write_sxd_record(run, sxd_format, std::move(v));
        } else {
            put(out, fmt_kvec_record(),
                {ll(r.hr[0]), ll(r.hr[1]), ll(r.hr[2]), ll(r.iv), db(r.mean), db(r.sigma), ll(1), db(e.angles[0]),
                 db(e.angles[1]), db(e.angles[2]), db(e.angles[3]), std::string_view(dub)});
        }
    }
}

// Plain mode without twin law (returns the count of zero scattering
// vectors of kind 8).
int write_plain(Mergix_Run& run) {
    auto& out = run.merged_file;
    const int kind = run.settings.hkl_kind;
    if (kind != 7) {
        out.push_back(title_record(run.settings));
        if (kind == 8) {
            // Five reals after the code, as the refinement's flipping-ratio
            // reader takes them (without a UB matrix: the angle term q and
            // four zeros); with four its format repair cannot read the file.
            out.emplace_back("(3i4,2f10.6,i5,f8.5,4f8.2,a)");
            out.emplace_back("! Lambda   itypd    ipow    Polarp    Polarm  UB_mat  Ext  read_strf");
            wavelength_line(run, "    2       0      0.9400    0.9400    0      0       0");
        } else {
            out.emplace_back("(3i4,2F14.4,i5,4f8.2)");
            wavelength_line(run, "   0   0");
        }
    }
    const core::Format sxd_format(kind == 7 ? detail::sxd_output_format_text(run.sxd_format) : std::string());
    int zero_vectors = 0;
    for (const Merge_Entry& r : run.merged) {
        const Stored_Reflection& e = run.store[static_cast<std::size_t>(r.first)];
        const auto hr = nearest_integers(e.h);
        const std::string dub = dubious_text(r.dubious);
        if (kind == 7) {
            std::vector<Fmt_Value> v{ll(hr[0]), ll(hr[1]), ll(hr[2]), db(r.mean), db(r.sigma)};
            push_sxd_extras(v, e);
            v.emplace_back(std::string_view(dub));
            detail::write_sxd_record(run, sxd_format, std::move(v));
        } else if (kind == 8) {
            bool zero = false;
            const float q = Flipping_Ratio_Factor(run.settings.wavelength, e.angles[3], e.angles[1], e.angles[2], zero);
            if (zero) ++zero_vectors;
            put(out, fmt_flipping_record(),
                {ll(hr[0]), ll(hr[1]), ll(hr[2]), db(r.mean), db(r.sigma), ll(1), db(q), 0.0, 0.0, 0.0, 0.0,
                 std::string_view(dub)});
        } else {
            const crystal::Hkl a =
                crystal::Asu_Hkl_From_Ops(crystal::Hkl{hr[0], hr[1], hr[2]}, run.group, run.settings.friedel);
            put(out, fmt_plain_record(),
                {ll(a[0]), ll(a[1]), ll(a[2]), db(r.mean), db(r.sigma), ll(1), db(e.angles[0]), db(e.angles[1]),
                 db(e.angles[2]), db(e.angles[3]), std::string_view(dub)});
        }
    }
    return zero_vectors;
}

}  // namespace

Vec3<float> Normal_Beam_Scattering_Vector(float lambda, float gamma, float omega, float nu) {
    const float cg = core::Cosd_sp(gamma), sg = core::Sind_sp(gamma);
    const float cn = core::Cosd_sp(nu), sn = core::Sind_sp(nu);
    const float co = core::Cosd_sp(omega), so = core::Sind_sp(omega);
    const float d = sg * cn / lambda;
    const float f = (cg * cn - 1.0f) / lambda;
    return {d * co - f * so, d * so + f * co, sn / lambda};
}

float Flipping_Ratio_Factor(float lambda, float gamma, float omega, float nu, bool& zero_vector) {
    // q = sin^2 of the angle between the scattering vector and the vertical
    // axis does not depend on lambda; a wavelength nothing set (0) would
    // only turn the vector into infinities, so 1 stands in for it.
    const float l = lambda > 0.0f ? lambda : 1.0f;
    const Vec3<float> z = Normal_Beam_Scattering_Vector(l, gamma, omega, nu);
    const float z3 = z[2] * z[2];
    const float den = z3 + z[0] * z[0] + z[1] * z[1];
    zero_vector = !(den > 0.0f);
    if (zero_vector) return 0.0f;
    return 1.0f - z3 / den;
}

void Average_Domains(Mergix_Run& run) {
    auto& out = run.merged_file;
    const auto& kg = run.kgroup;
    const int kind = run.settings.hkl_kind;
    const int nk = std::clamp(kg.Arm_Count, 0, crystal::Max_Star_Arms);
    const Vec3<float> k1 = nk > 0 ? kg.Arms[0] : Vec3<float>{};
    int nd = 0;
    if (kg.Minus_K_Equivalent) {
        put(out, fmt_count_line(),
            {ll(1), std::string_view("  ! Number of Propagation vectors (Domain averaged for all k in the star)")});
        put(out, fmt_arm(), {ll(1), db(k1[0]), db(k1[1]), db(k1[2])});
        nd = nk;
    } else {
        if (kind != 7) {
            put(out, fmt_count_line(),
                {ll(2), std::string_view("  ! Number of Propagation vectors (Domain averaged: only k,-k)")});
            put(out, fmt_arm(), {ll(1), db(k1[0]), db(k1[1]), db(k1[2])});
            // + 0 turns a negated zero into a plain one ("0.0000", not "-0.0000").
            put(out, fmt_arm(), {ll(2), db(-k1[0] + 0.0f), db(-k1[1] + 0.0f), db(-k1[2] + 0.0f)});
        }
        nd = nk / 2;
    }

    // Arm classes: k-like arms 1, their negatives 2, k = 0 stays 0.
    for (Merge_Entry& r : run.merged) {
        if (r.iv > nd) r.iv = 2;
        else if (r.iv >= 1) r.iv = 1;
    }

    const auto m = run.merged.size();
    std::vector<int> mark(m, 0);
    const core::Format sxd_format(kind == 7 ? detail::sxd_output_format_text(run.sxd_format) : std::string());
    int count = 0, zero_intensity = 0, nuclear = 0;
    // The entries sorted by indices and class, ascending inside each run of
    // equal ones: an entry's partners are the later ones of its run within
    // the key window (the entries follow the store, ascending in key), so
    // the search does not read the entries between.
    std::vector<std::size_t> by_indices(m), place(m);
    for (std::size_t r = 0; r < m; ++r) by_indices[r] = r;
    auto same_class = [&](std::size_t a, std::size_t b) {
        return run.merged[a].hr == run.merged[b].hr && run.merged[a].iv == run.merged[b].iv;
    };
    std::sort(by_indices.begin(), by_indices.end(), [&](std::size_t a, std::size_t b) {
        const Merge_Entry& x = run.merged[a];
        const Merge_Entry& y = run.merged[b];
        if (x.hr != y.hr) return x.hr < y.hr;
        if (x.iv != y.iv) return x.iv < y.iv;
        return a < b;
    });
    for (std::size_t i = 0; i < m; ++i) place[by_indices[i]] = i;
    for (std::size_t r = 0; r < m; ++r) {
        if (mark[r] != 0) continue;
        const Merge_Entry& a = run.merged[r];
        const Stored_Reflection& e = run.store[static_cast<std::size_t>(a.first)];
        double s_i = a.mean, s_s = a.sigma, s_d = 0.0;
        int c = 1;
        for (std::size_t i = place[r] + 1; i < m && same_class(by_indices[i], r); ++i) {
            const std::size_t t = by_indices[i];
            const Merge_Entry& b = run.merged[t];
            if (std::fabs(e.key() - run.store[static_cast<std::size_t>(b.first)].key()) > 0.4f) break;
            s_i += b.mean;
            s_d += std::fabs(static_cast<double>(a.mean) - b.mean);
            s_s += b.sigma;
            ++c;
            mark[t] = static_cast<int>(t) + 1;
        }
        mark[r] = static_cast<int>(r) + 1;
        ++count;
        // A satellite's domain carries 1/nd of the crystal, so the mean over
        // the domains is scaled by nd; a nuclear reflection (class 0) is
        // the whole crystal's in every domain and keeps its mean (scaled
        // by nd it would be nd times too strong against the satellites).
        const int factor = a.iv == 0 ? 1 : nd;
        if (a.iv == 0) ++nuclear;
        const double i_d = factor * s_i / c;
        const double sig_d = factor * s_s / c;
        // R_D relates the spread to the domain intensity; with I_D = 0 there
        // is no ratio and R_D = 0 is written.
        double r_d = 0.0;
        if (i_d != 0.0) r_d = 100.0 * factor * s_d / c / i_d;
        else ++zero_intensity;
        const std::string dub = dubious_text(a.dubious);
        if (kind == 7) {
            std::vector<Fmt_Value> v{ll(a.hr[0]), ll(a.hr[1]), ll(a.hr[2]), ll(a.iv), i_d, sig_d};
            push_sxd_extras(v, e);
            v.emplace_back(std::string_view(dub));
            detail::write_sxd_record(run, sxd_format, std::move(v));
        } else {
            put(out, fmt_domain_record(),
                {ll(a.hr[0]), ll(a.hr[1]), ll(a.hr[2]), ll(a.iv), i_d, sig_d, ll(1), db(e.angles[0]), db(e.angles[1]),
                 db(e.angles[2]), db(e.angles[3]), std::string_view("     "), r_d, ll(c), std::string_view(dub)});
        }
    }
    run.say(" => Number of domain-averaged reflections    : " + core::fmt_int(count, 6));
    fault_line(run, " => Domain-averaged records with a zero intensity I_D:", zero_intensity, "R_D = 0");
    if (nuclear > 0)
        run.listing.push_back(" => Nuclear reflections (k = 0) averaged over the domains: " + core::fmt_int(nuclear, 6) +
                              " (their mean, not multiplied by the number of domains)");
}

namespace {

void write_merged_records(Mergix_Run& run) {
    const auto& s = run.settings;
    auto& out = run.merged_file;
    const int kind = s.hkl_kind;
    if (s.powder_output) {
        const int non_positive = write_powder(run);
        fault_line(run, " => Powder-type records with a mean intensity of 0 or below:", non_positive,
                   "F = 0 and sigma(F) = sqrt(sigma)");
        return;
    }
    if (run.propagation_mode()) {
        if (kind != 7) {
            out.push_back(title_record(s));
            out.emplace_back("(3i4,i5,2F14.4,i5,4f8.2)");
            wavelength_line(run, kind == 8 ? "   2   0" : "   0   0");
        }
        if (s.domain_averaging) Average_Domains(run);
        else write_kvec_records(run);
        return;
    }
    if (twin_law_given(run)) {
        if (kind != 7) {
            out.push_back(title_record(s));
            // The twin records have the columns of the plain layout for every
            // kind, so their format line is that layout's (the flipping-ratio
            // format would make the reader take them apart wrongly).
            out.emplace_back("(3i4,2F14.4,i5,4f8.2)");
        }
        Write_Twin_Records(run);
        return;
    }
    const int zero_vectors = write_plain(run);
    fault_line(run, " => Flipping-ratio records with a zero scattering vector:", zero_vectors, "q = 0");
    if (kind == 8 && !(s.wavelength > 0.0f) && !run.merged.empty())
        run.listing.push_back(" => The flipping-ratio factors q, which do not depend on the wavelength, are computed "
                              "with lambda = 1");
}

}  // namespace

void Write_Merged_File(Mergix_Run& run) {
    // A value that its column cannot hold would be written as asterisks,
    // which no reader takes for a number: the run stops, naming the
    // reflection, before any file is written.
    try {
        write_merged_records(run);
    } catch (const detail::Merged_Field_Overflow& overflow) {
        run.say(overflow.what());
        throw Mergix_Stop(overflow.what());
    }
}

}  // namespace kestrel::mergix
