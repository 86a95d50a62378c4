// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/job/state.hpp"

#include <algorithm>
#include <type_traits>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"
#include "array_list.hpp"

namespace kestrel::engine {

bool Same_Group(const symmetry::Space_Group_Data& g, const symmetry::Space_Group_Data& h) {
    return g.Group_Number == h.Group_Number && g.HM_Symbol == h.HM_Symbol &&
           g.Hall_Symbol == h.Hall_Symbol && g.Operators.size() == h.Operators.size() &&
           g.Operator_Texts == h.Operator_Texts && g.Centring_Vectors.size() == h.Centring_Vectors.size();
}

bool Same_Cell(const crystal::Crystal_Cell& a, const crystal::Crystal_Cell& b) {
    for (int i = 0; i < 3; ++i)
        if (a.Lengths[i] != b.Lengths[i] || a.Angles[i] != b.Angles[i]) return false;
    return a.Cell_Volume == b.Cell_Volume;
}

bool Phase_Structure::operator==(const Phase_Structure& o) const {
    return Same_Group(Group, o.Group) && Same_Cell(Cell, o.Cell);
}

Resettable Engine_State::start_values() {
    Resettable r;
    // The first pattern's wavelengths: 1.54056 and 1.54439 with weights 1.0
    // and Ratio 0.5; the other patterns start at 0.
    Pattern_Control& p1 = r.pattern[0];
    p1.Lambda1 = 1.54056f;
    p1.Lambda2 = 1.54439f;
    p1.Lambda_Weight = {1.0f, 0.5f};
    // The first phase in the first pattern.
    r.phase_pattern[0][0].Jtyp = 2;
    auto& v = r.phase_params[0].ref().Par_Value[0];
    v[0] = 0.001f;       // Scale
    v[2] = 0.004133f;    // U
    v[3] = -0.007618f;   // V
    v[4] = 0.006255f;    // W
    v[14] = 0.018961f;   // X
    return r;
}

void Reset_Global_State(Engine_Job& job) {
    Engine_Session& s = engine_session();
    s.error.clear();
    s.files.Reflection_Data_Switch.fill(false);
    s.files.Data_Names_Absolute.fill(false);
    // The start record is made once per program and copied: assigning into
    // the job's records reuses their storage instead of making and freeing
    // a new set of them for every job.
    static const Resettable start = Engine_State::start_values();
    job.state.r = start;
    Clear_Mode_Positions(job.mode_positions);
    Clear_Modulated_Phases(job.modulated_cycle);
    job.object_setup.clear();
    job.form_reports.clear();
    job.anneal_frames.clear();
    // Every allocated dynamic array but WGHT is cleared over its whole
    // extent; Code_ph starts at 1.
    detail::for_each_array(job.arrays, [](const detail::Array_Info& info, auto& arr) {
        using T = typename std::decay_t<decltype(arr.data)>::value_type;
        if (!arr.allocated || info.shape == detail::Shape::Weights) return;
        if constexpr (std::is_same_v<T, std::int8_t>) std::fill(arr.data.begin(), arr.data.end(), std::int8_t{1});
        else std::fill(arr.data.begin(), arr.data.end(), T{});
    });
}

}  // namespace kestrel::engine
