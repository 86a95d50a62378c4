// SPDX-License-Identifier: GPL-3.0-or-later
// The reports of the annealing search: its own files (the temperature-step
// log ".anl", the configuration log ".cfg", the frames file ".snl" and the
// scene "simann.qsc") and its lines on the screen, the listing and the
// summary.
#pragma once

#include <string>
#include <vector>

namespace kestrel::engine {

struct Engine_Job;

namespace anneal_detail {

inline constexpr int Anl_Unit = 99, Cfg_Unit = 98, Snl_Unit = 97, Scene_Unit = 30;

// The statistics of one temperature step.
struct Step_Report {
    int t = 0;
    float T = 0, accepted_percent = 0, mean_step = 0, mean_cost = 0, abs_change = 0, cp = 0;
    int moves = 0;
    std::vector<float> average, sigma, step;
};

class Anneal_Reports {
public:
    Anneal_Reports(Engine_Job& job, int pattern);
    // Opens the files and writes their titles (the frames file only for Ls2 6).
    void open_files();
    void close_files();
    // The cost label as the phase's data and the settings choose it.
    void phase_label(int phase);
    void phase_headers(int phase);
    void initial(float cost, const std::vector<float>& x);
    void cycle(int t, float T, float cost, const std::vector<float>& x);
    void scene(int phase, int atom_offset);
    void temperature_step(const Step_Report& r);
    void best(int phase);
    const std::string& label() const { return label_; }

private:
    // The parameter block: names, numbers and one line per kind of value,
    // in groups of eight.
    std::vector<std::string> block(const std::vector<const std::vector<float>*>& kinds) const;
    Engine_Job& job_;
    int pattern_;
    std::string label_;
    int nre_ = 0;
};

}  // namespace anneal_detail
}  // namespace kestrel::engine
