// SPDX-License-Identifier: GPL-3.0-or-later
// What the phase-dependent profile families share: the slots of the phase in
// the pattern being treated with this call's shifts and standard deviations,
// gathered as format values (value-shift-sigma triples, value-sigma pairs),
// and the writing of a format's records to a unit when the unit is enabled.
// Depends on the cycle records and the set-up's unit writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "../setup/setup_output.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine::profile_family {

inline std::size_t ix(int one_based) { return static_cast<std::size_t>(one_based - 1); }

// The slots of (pattern, phase) with the call's shifts and sigmas. A slot
// outside 1..MPAR reads as 0 (the tables never ask for one; the guard keeps
// an inconsistent count from reading past the arrays).
struct Family_Slots {
    Engine_Job& job;
    const Profile_Call& pc;

    static bool inside(int s) { return s >= 1 && s <= MPAR; }
    float& value_ref(int s) { return job.state.r.phase_params[ix(pc.Pattern)].ref().Par_Value[ix(pc.Phase)][ix(s)]; }
    float& multiplier_ref(int s) {
        return job.state.r.phase_params[ix(pc.Pattern)].ref().Par_Code[ix(pc.Phase)][ix(s)];
    }
    float value(int s) const {
        return inside(s) ? job.state.r.phase_params[ix(pc.Pattern)].get().Par_Value[ix(pc.Phase)][ix(s)] : 0.0f;
    }
    float shift(int s) const { return inside(s) ? pc.Prof_Shift[ix(s)] : 0.0f; }
    float sigma(int s) const { return inside(s) ? pc.Prof_Sigma[ix(s)] : 0.0f; }
};

// Format values gathered for one write.
class Values {
public:
    Values& real(double x) {
        items_.push_back({Kind::Real, x, 0, 0});
        return *this;
    }
    Values& integer(long long n) {
        items_.push_back({Kind::Int, 0.0, n, 0});
        return *this;
    }
    // A text keeps its place among the numbers.
    Values& add_text(std::string s) {
        items_.push_back({Kind::Text, 0.0, 0, texts_.size()});
        texts_.push_back(std::move(s));
        return *this;
    }
    Values& triple(const Family_Slots& f, int s) {
        return real(f.value(s)).real(f.shift(s)).real(f.sigma(s));
    }
    Values& pair(const Family_Slots& f, int s) { return real(f.value(s)).real(f.sigma(s)); }
    Values& triples(const Family_Slots& f, int first, int last) {
        for (int s = first; s <= last; ++s) triple(f, s);
        return *this;
    }
    // Values of the slots, then their standard deviations.
    Values& values_then_sigmas(const Family_Slots& f, int first, int last) {
        for (int s = first; s <= last; ++s) real(f.value(s));
        for (int s = first; s <= last; ++s) real(f.sigma(s));
        return *this;
    }
    // The records of the format with these values.
    std::vector<std::string> records(std::string_view format) const {
        std::vector<core::Fmt_Value> v;
        v.reserve(items_.size());
        for (const Item& i : items_) {
            switch (i.kind) {
                case Kind::Real: v.emplace_back(i.x); break;
                case Kind::Int: v.emplace_back(i.n); break;
                case Kind::Text: v.emplace_back(std::string_view(texts_[i.text])); break;
            }
        }
        std::vector<std::string> out;
        core::format_write(core::Format(format), v, out);
        return out;
    }
    // Writes the records to the unit when it is enabled.
    void to(int unit, bool enabled, std::string_view format) const {
        if (enabled) setup_out::put(unit, records(format));
    }

private:
    enum class Kind { Real, Int, Text };
    struct Item {
        Kind kind;
        double x;
        long long n;
        std::size_t text;
    };
    std::vector<Item> items_;
    std::vector<std::string> texts_;
};

// A format with a text alone, or with nothing, to an enabled unit.
inline void put_text(int unit, bool enabled, std::string_view format, std::string_view s) {
    if (enabled) Values().add_text(std::string(s)).to(unit, true, format);
}
inline void put_none(int unit, bool enabled, std::string_view format) {
    if (enabled) Values().to(unit, true, format);
}

}  // namespace kestrel::engine::profile_family
