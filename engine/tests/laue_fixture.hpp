// SPDX-License-Identifier: GPL-3.0-or-later
// A Laue pattern for the Laue tests: one pattern (Uni 10) with cubic phases
// of integrated intensities, the listing on a file of the scratch directory,
// and the intensity files written there. Depends on engine_checks.hpp.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/intensities/laue.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine::test {

// Builds a ready-to-run job whose state the tests then adjust through small accessors. A test sets
// parameters with par and refine, hands spot text to files, runs the engine's reader and
// calculation on job, and checks slots through at and refs or the written output through listing
// and file_lines. Phase, slot and column arguments count from 1 and are not range-checked here.
// job is declared last, so it is destroyed while dir and cap still exist.
struct Laue_Job {
    static constexpr int MaxR = 24;
    Scratch_Dir dir;
    Stop_Capture cap;
    std::unique_ptr<Engine_Job> job;

    // The reflections argument sets the slot capacity, and spots fill it from the top down: with
    // 24, the first spot read is in slot 24 and the second in slot 23.
    explicit Laue_Job(int phases = 1, const char* group = "P m -3 m", float a = 4.0f, int reflections = MaxR)
        : job(small_job(1, reflections + 36, reflections, 6, 4)) {
        engine_session().files.Control_Code = "ljob";
        Allocate_Dynamic_Arrays(*job);
        auto& st = job->state;
        st.r.run.Nph = phases;
        st.r.pattern[0].Uni = 10;
        auto& k = st.kept.pattern[0];
        // The cycle tests' hand values depend on these wavelengths: 2 (1.5 - 1.75) / 2.5 = -0.2 is
        // the offset in their dx, so a spot at 1.5 has flux factor 1.
        k.Lambda_min = 0.5f;
        k.Lambda_max = 3.0f;
        k.Lambda_norm = 1.5f;
        k.SinTL_Step = 0.01f;
        st.r.pattern[0].Thmin = 0.05f;
        st.r.pattern[0].Thmax = 0.6f;
        for (int p = 0; p < phases; ++p) {
            auto& pp = st.r.phase_pattern[0][static_cast<std::size_t>(p)];
            pp.Irf = 4;
            pp.Contribution = 1;
            pp.Rmua = 1.0f;
            pp.Rmub = 0.0f;
            symmetry::Set_SpaceGroup(group, st.kept.structure[static_cast<std::size_t>(p)].Group);
            // Spot tables must use d = a / sqrt(h^2 + k^2 + l^2); (1 1 0) with a = 4 gives
            // 2.82843.
            crystal::Build_Crystal_Cell({a, a, a}, {90.0f, 90.0f, 90.0f}, st.kept.structure[static_cast<std::size_t>(p)].Cell);
            par(p + 1, 1) = 1.0f;
        }
        core::unit_open(Listing_Unit, "ljob.out", core::Open_Status::Replace, core::Open_Action::Write);
    }
    float& par(int phase, int slot) {
        return job->state.r.phase_params[0].ref().Par_Value[static_cast<std::size_t>(phase - 1)][static_cast<std::size_t>(slot - 1)];
    }
    // q counts from 1, so q = 2 lands in VX[1] and, with two parameters, on the diagonal at
    // RJAC[3].
    void refine(int phase, int slot, int q) {
        job->state.r.phase_params[0].ref().Par_Number[static_cast<std::size_t>(phase - 1)][static_cast<std::size_t>(slot - 1)] = q;
    }
    // The intensity files of the pattern.
    void files(const std::vector<std::pair<std::string, std::string>>& named) {
        auto& k = job->state.kept.pattern[0];
        // A second call replaces the earlier set; the spots are loaded only when the test calls
        // the reader.
        k.Intensity_Files.clear();
        for (const auto& [name, text] : named) {
            dir.write(name, text);
            k.Intensity_Files.push_back(name);
        }
        k.Laue_Sets = static_cast<int>(named.size());
    }
    // The listing written so far (the unit is closed).
    std::vector<std::string> listing() {
        // Closing comes first so that buffered lines reach the file; a test must reopen the unit
        // before writing more.
        core::unit_close(Listing_Unit);
        return file_lines("ljob.out");
    }
    std::vector<std::string> file_lines(const std::string& name) {
        std::vector<std::string> out;
        std::string text = dir.read(name), line;
        for (char c : text) {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        // Keeps a last line without a newline; a final newline adds no empty entry, though blank
        // lines inside the text stay.
        if (!line.empty()) out.push_back(line);
        return out;
    }
    // Per-slot values (slot 1-based).
    template <class T>
    T& at(Engine_Array<T>& a, int slot) { return Reflection_At(a, slot - 1, 0); }
    float refs(int column, int slot) { return REFS_at(job->arrays.REFS, slot - 1, column - 1, 0); }
    int count(int phase) const {
        return job->state.r.reflections.Phase_Reflection_Count[0][static_cast<std::size_t>(phase - 1)];
    }
    Intensity_Phase_Data& data(int phase) { return job->state.r.intensities.Data[0][static_cast<std::size_t>(phase - 1)]; }
    bool said(const std::string& part) const {
        for (const auto& l : cap.lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace kestrel::engine::test
