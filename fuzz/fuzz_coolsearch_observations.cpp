// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Coolsearch's observation files. Input: the text of a file
// (at most 64 KiB), written in a private directory and read by each reader
// as the program reads it, for rutile (P 42/m n m, a 4.594, c 2.959 A): as a
// free "h k l F sigma" list and as an .int file by the single-crystal reader,
// as a group file (free and .int) by the group reader, and, after a free
// list of 30 reflections, as a profile-intensity file. A refusal must carry
// a message naming the file and leave the lists empty; a read must leave
// lists whose counts match their arrays, finite observations, group
// pointers into the reflection list and profile points within it.
#include "harness.hpp"

#include <cmath>
#include <string>

#include "coolsearch.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace cs = kestrel::coolsearch;
namespace kc = kestrel::crystal;

const kc::Crystal_Cell& rutile_cell() {
    static const kc::Crystal_Cell c = [] {
        kc::Crystal_Cell cell;
        kc::Build_Crystal_Cell({4.594f, 4.594f, 2.959f}, {90.0f, 90.0f, 90.0f}, cell);
        return cell;
    }();
    return c;
}

const kestrel::symmetry::Space_Group_Data& rutile_group() {
    static const kestrel::symmetry::Space_Group_Data g = [] {
        kestrel::symmetry::Space_Group_Data s;
        kestrel::symmetry::Set_SpaceGroup("P 42/m n m", s);
        return s;
    }();
    return g;
}

void violated(const std::string& what) { fuzz::invariant_violated("coolsearch_observations", what); }

// A refusal names the file and leaves no reflection; a read gives a list
// whose count is its size, of finite observations.
void check_reflections(const std::string& reader, const std::string& name) {
    const cs::Observation_State& st = cs::observation_state();
    const kc::Reflection_List& refl = st.reflections;
    if (st.obs_error) {
        if (st.obs_error_text.find(name) == std::string::npos) violated(reader + ": a refusal that names no file");
        if (refl.Num_Refs != 0 || st.gobs.count != 0) violated(reader + ": a refusal that keeps reflections");
        return;
    }
    if (refl.Num_Refs < 0 || static_cast<std::size_t>(refl.Num_Refs) != refl.Refs.size())
        violated(reader + ": a reflection count that is not the list's size");
    for (const kc::Reflection& r : refl.Refs)
        if (!std::isfinite(r.Fobs) || !std::isfinite(r.SFobs) || !std::isfinite(r.S))
            violated(reader + ": a reflection value that is not finite");
    if (!std::isfinite(st.sum_obs)) violated(reader + ": a sum of the observations that is not finite");
}

void check_groups(const std::string& name) {
    check_reflections("groups", name);
    const cs::Observation_State& st = cs::observation_state();
    if (st.obs_error) return;
    if (st.gobs.count < 0 || static_cast<std::size_t>(st.gobs.count) != st.gobs.groups.size())
        violated("groups: a group count that is not the list's size");
    for (const cs::Gobs_Group& g : st.gobs.groups) {
        if (!(g.gobs > 0.0f) || !std::isfinite(g.gobs)) violated("groups: a group without a positive finite G");
        if (g.n < 1 || g.ptr.size() != static_cast<std::size_t>(g.n)) violated("groups: pointers unlike the group");
        for (int p : g.ptr)
            if (p < 1 || p > st.reflections.Num_Refs) violated("groups: a pointer outside the reflection list");
    }
}

void check_profile(const std::string& name) {
    const cs::Observation_State& st = cs::observation_state();
    if (st.obs_error) {
        if (st.obs_error_text.find(name) == std::string::npos) violated("profile: a refusal that names no file");
        if (st.np_profile != 0) violated("profile: a refusal that keeps points");
        return;
    }
    if (st.np_profile < 0 || static_cast<std::size_t>(st.np_profile) > st.profile.size())
        violated("profile: more points kept than read");
    for (int i = 0; i < st.np_profile; ++i) {
        const cs::Profile_Point& p = st.profile[static_cast<std::size_t>(i)];
        if (p.nc >= 1 && (p.NRef1 < 1 || p.NRef2 > st.reflections.Num_Refs))
            violated("profile: a kept point that uses a reflection outside the list");
        if (p.nc >= 1 && p.jLPC_x_Omega.size() != static_cast<std::size_t>(p.nc))
            violated("profile: contributions unlike the point's count");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string& dir = fuzz::private_directory("coolsearch_observations");
    cs::Observation_State& st = cs::observation_state();

    for (const char* base : {"/obs.hkl", "/obs.int"}) {
        const std::string name = dir + base;
        if (!fuzz::write_file(name, text)) return 0;
        cs::Reset_Coolsearch_State();
        cs::Load_Fobs_Data(name, rutile_cell(), rutile_group(), true, st.reflections);
        check_reflections("single crystal", name);
        cs::Reset_Coolsearch_State();
        cs::Load_Gobs_Data(name, rutile_cell(), rutile_group(), true, st.gobs, st.reflections);
        check_groups(name);
    }

    // The profile refers to the reflections of an observation file read first.
    std::string list;
    for (int h = 0; h < 5; ++h)
        for (int k = 0; k <= h; ++k)
            for (int l = 1; l <= 2; ++l) list += std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) + " 10.0 0.1\n";
    const std::string hkl = dir + "/profile.hkl", spr = dir + "/obs.spr";
    if (!fuzz::write_file(hkl, list) || !fuzz::write_file(spr, text)) return 0;
    cs::Reset_Coolsearch_State();
    cs::Load_Fobs_Data(hkl, rutile_cell(), rutile_group(), true, st.reflections);
    cs::Read_Spr_Profile(spr);
    check_profile(spr);
    cs::Reset_Coolsearch_State();
    return 0;
}
