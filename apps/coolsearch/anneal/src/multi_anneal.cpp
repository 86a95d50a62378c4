// SPDX-License-Identifier: GPL-3.0-or-later
// Simulated annealing of up to 30 configurations side by side: one shared
// temperature schedule, a Metropolis walk per configuration with its own
// point, cost and steps, and after each temperature the death rules
// (converged by acceptance, no change over the last three temperatures,
// equal to a lower-numbered configuration). The variant with local
// optimisation finishes a configuration that stops changing or whose
// average cost falls below the threshold by the local minimiser, and keeps
// the sigmas of the best configuration in the record.
//
// A cost that is not finite counts as +infinity: its move is rejected, and
// each configuration's evaluation line of a temperature reports how many
// such costs it met. The work arrays have
// the fixed capacity of the record and are allocated once per call; the
// Monte Carlo loops allocate nothing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "anneal.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/optim/anneal_steps.hpp"

namespace kestrel::coolsearch {

namespace {

constexpr int P = Anneal_Max_Params;
constexpr int C = Anneal_Max_Configs;
constexpr float Infinite_Cost = std::numeric_limits<float>::infinity();

// A non-finite cost counts as +infinity.
float counted_cost(float f, int& non_finite) noexcept {
    if (std::isfinite(f)) return f;
    ++non_finite;
    return Infinite_Cost;
}

std::string_view trimmed(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// The 15-character name as stored (cut or blank-padded).
void put_name(std::string& out, const std::string& name) { core::put_text(out, name, static_cast<int>(Anneal_Name_Length)); }

// The working storage of one run; every table has the record's capacity.
struct Multi_Work {
    std::array<Anneal_Vector, C> work{};   // work[j][i]: current point of configuration j
    std::array<float, C> current{};        // its cost
    std::array<bool, C> dead{};
    Anneal_Vector range{};
    Anneal_Vector corana{};
    std::array<std::array<int, P>, C> accepted_moves{};  // after thermalisation
    std::array<int, C> accepted_count{};
    std::array<float, C> average_cost{};  // accepted cost sum, then its average
    std::array<Anneal_Vector, C> mean{};  // parameter sums, then means
    std::array<Anneal_Vector, C> sigma{};  // sums of squares, then sigmas
    std::array<float, C> three_sum{};
    std::array<float, C> percent{};
    std::array<float, C> average_step{};
    std::array<int, C> non_finite{};  // non-finite trial costs of the temperature
};

class Multi_Run {
public:
    Multi_Run(const Cost_Routine& cost, Anneal_Setup& setup, Anneal_MultiState& ms, int listing,
              std::optional<std::string_view> scene_text, const Scene_Writer& scene, bool local)
        : cost_(cost), s_(setup), m_(ms), unit_(listing), scene_text_(scene_text), scene_(scene), local_(local),
          w_(std::make_unique<Multi_Work>()) {
        line_.reserve(1024);
    }

    void run(std::optional<std::string_view> log_name);

private:
    void both(std::string_view text) {
        Anneal_Screen_Line(text);
        Anneal_Listing_Line(unit_, text);
    }
    void start(std::string_view text) {
        line_.clear();
        line_.append(text);
    }
    void evaluate(const Anneal_Vector& v, float& f, int& non_finite) const {
        float g = 0.0f;
        cost_(v, g);
        f = counted_cost(g, non_finite);
    }
    void prepare();
    void header();
    void move(int i, int j, bool counted, const std::function<float()>& uniform);
    void statistics();
    void report_configuration(int j, int NT);
    void local_minimum(int j);
    void adapt_steps();
    void log_row(Anneal_Log& log, int NT);
    void final_report();
    void improved(int j, const Anneal_Vector& point, float cost);

    const Cost_Routine& cost_;
    Anneal_Setup& s_;
    Anneal_MultiState& m_;
    int unit_;
    std::optional<std::string_view> scene_text_;
    const Scene_Writer& scene_;
    bool local_;
    std::unique_ptr<Multi_Work> w_;
    std::string line_;
    std::string_view cost_name_;

    int npar_ = 0, nconf_ = 0;
    float best_cost_ = 0.0f;
    int best_ = 0;  // 0-based configuration of the best point
    long long evaluations_ = 0;
    float T_ = 0.0f;
    float D_ = 0.0f;  // denominator of the acceptance percentage
    float n_ = 0.0f;  // counted cycles per temperature
    float Z_ = 0.0f;  // no-change step limit
};

// The best point changes: the scene writer is told.
void Multi_Run::improved(int j, const Anneal_Vector& point, float cost) {
    best_cost_ = cost;
    m_.best_config = point;
    best_ = j;
    if (scene_text_ && scene_) scene_(*scene_text_, m_.best_config, best_cost_);
}

void Multi_Run::prepare() {
    Multi_Work& w = *w_;
    float sum = 0.0f;
    for (int i = 0; i < npar_; ++i) {
        w.range[i] = m_.high[i] - m_.low[i];
        sum += w.range[i];
    }
    const float M = npar_ > 0 ? sum / static_cast<float>(npar_) : 0.0f;
    Z_ = s_.nalgor == 0 ? 0.5f * M : 2.0f * M;
    if (s_.nalgor == 0)
        for (int j = 0; j < nconf_; ++j)
            for (int i = 0; i < npar_; ++i) m_.step[i][j] = w.range[i];
    w.corana.fill(2.0f);
    for (int j = 0; j < nconf_; ++j)
        for (int i = 0; i < npar_; ++i) {
            float v = m_.best_config[i];
            if (s_.init_config != 1 && m_.code[i] == 1) v = m_.low[i] + SimAnn_Uniform() * w.range[i];
            m_.state[i][j] = v;
            w.work[j][i] = v;
        }
    int initial_non_finite = 0;
    for (int j = 0; j < nconf_; ++j) evaluate(w.work[j], w.current[j], initial_non_finite);
    best_ = 0;
    for (int j = 1; j < nconf_; ++j)
        if (w.current[j] < w.current[best_]) best_ = j;
    m_.best_config = w.work[best_];
    best_cost_ = w.current[best_];
    header();
    for (int j = 0; j < nconf_; ++j) {
        start(" => Initial configuration cost(");
        core::put_int(line_, j + 1, 2);
        line_.append("): ");
        core::put_general(line_, w.current[j], 12, 5);
        both(line_);
    }
    if (initial_non_finite > 0) {
        start(" => Non-finite initial costs (counted as +infinity):");
        core::put_int(line_, initial_non_finite, 8);
        both(line_);
    }
    both(" => Initial Best configuration state vector: ");
    for (int i = 0; i < npar_; ++i) {
        line_.clear();
        core::put_int(line_, i + 1, 6);
        put_name(line_, m_.par_name[i]);
        core::put_fixed(line_, m_.best_config[i], 16, 5);
        Anneal_Listing_Line(unit_, line_);
        Anneal_Screen_Line(line_);
    }
}

void Multi_Run::header() {
    static constexpr std::string_view title =
        " ---- MultiConfiguration Simulated Annealing to minimize General Cost Functions ----";
    Anneal_Listing_Line(unit_, "");
    start(title);
    line_.resize(256, ' ');
    Anneal_Listing_Line(unit_, line_);
    start("     Cost-function name:  ");
    line_.append(cost_name_);
    Anneal_Listing_Line(unit_, line_);
    Anneal_Listing_Line(unit_, "");
    Anneal_Screen_Line("");
    Anneal_Screen_Line(title);
    Anneal_Screen_Line("");
}

// One move of parameter i of configuration j.
void Multi_Run::move(int i, int j, bool counted, const std::function<float()>& uniform) {
    Multi_Work& w = *w_;
    Anneal_Vector& x = w.work[j];
    const float old = x[i];
    const float r = SimAnn_Uniform();
    float trial = ((r - 1.0f) + r) * m_.step[i][j] + old;
    if (m_.bound[i] == 0) {
        if (trial < m_.low[i] || trial > m_.high[i]) trial = m_.low[i] + SimAnn_Uniform() * w.range[i];
    } else {
        trial = optim::Wrap_Periodic(trial, m_.low[i], m_.high[i]);
    }
    // The trial point is the work point with slot i replaced.
    x[i] = trial;
    m_.state[i][j] = trial;
    float g = 0.0f;
    evaluate(x, g, w.non_finite[j]);
    ++evaluations_;
    // An infinite trial cost is a rise of probability 0 (one draw, rejected),
    // also from an infinite current cost.
    const float d = std::isinf(g) ? Infinite_Cost : g - w.current[j];
    if (!optim::Metropolis_Accept(d, T_, uniform)) {
        x[i] = old;
        m_.state[i][j] = old;
        return;
    }
    w.current[j] = g;
    if (g < best_cost_) improved(j, x, g);
    if (counted) {
        ++w.accepted_moves[j][i];
        ++w.accepted_count[j];
        w.average_cost[j] += g;
    }
}

void Multi_Run::statistics() {
    Multi_Work& w = *w_;
    for (int j = 0; j < nconf_; ++j) {
        if (w.dead[j]) {
            w.average_cost[j] = 0.0f;
            w.sigma[j].fill(0.0f);
            continue;
        }
        if (w.accepted_count[j] == 0) {
            w.accepted_count[j] = 1;
            w.average_cost[j] = w.current[j];
        }
        const float count = static_cast<float>(w.accepted_count[j]);
        w.percent[j] = 100.0f * count / D_;
        w.average_cost[j] /= count;
        for (int i = 0; i < npar_; ++i) {
            const float mean = w.mean[j][i] / n_;
            w.mean[j][i] = mean;
            w.sigma[j][i] = std::sqrt(std::fabs(w.sigma[j][i] / n_ - mean * mean));
        }
        float steps = 0.0f;
        for (int i = 0; i < P; ++i) steps += m_.step[i][j];
        w.average_step[j] = steps / static_cast<float>(npar_);
        if (local_ && j == best_) m_.sigma = w.sigma[j];
    }
}

// The local minimiser from configuration j's mean vector, its average cost
// as the cost variable; the configuration's state column and cost become the
// minimum.
void Multi_Run::local_minimum(int j) {
    Multi_Work& w = *w_;
    Local_Minimize_State(cost_, npar_, w.mean[j], w.average_cost[j], m_.low, m_.high, m_.bound);
    int ignored = 0;
    w.average_cost[j] = counted_cost(w.average_cost[j], ignored);
    const float c = w.average_cost[j];
    for (int i = 0; i < P; ++i) m_.state[i][j] = w.mean[j][i];
    m_.cost[j] = c;
    w.current[j] = c;
}

void Multi_Run::report_configuration(int j, int NT) {
    Multi_Work& w = *w_;
    start("     Conf:");
    core::put_int(line_, j + 1, 4);
    line_.append("  (%Acc):");
    core::put_fixed(line_, w.percent[j], 8, 3);
    line_.append("  <Step(");
    core::put_int(line_, j + 1, 2);
    line_.append(")>:");
    core::put_fixed(line_, w.average_step[j], 8, 3);
    line_.append("  <").append(cost_name_).append(">:");
    core::put_general(line_, w.average_cost[j], 14, 7);
    line_.append("  -> Current Cost:");
    core::put_general(line_, w.current[j], 14, 7);
    both(line_);
    start("     Num-Cost-Evaluations: ");
    core::put_int(line_, evaluations_, 10);
    if (w.non_finite[j] > 0) {
        line_.append("     Non-finite costs: ");
        core::put_int(line_, w.non_finite[j], 10);
    }
    Anneal_Listing_Line(unit_, line_);

    auto death_line = [&](int k, std::string_view what) {
        start(" => Configuration #");
        core::put_int(line_, k + 1, 3);
        line_.append(what);
    };
    if (s_.accept >= w.percent[j]) {
        w.dead[j] = true;
        death_line(j, " converged => dead in the algorithm!");
        both(line_);
    }
    if (NT % 4 == 0 && std::fabs(w.three_sum[j] - w.average_cost[j]) < 0.2f && Z_ > w.average_step[j]) {
        w.dead[j] = true;
        if (!local_) {
            death_line(j, " do not change anymore => dead in the algorithm!");
            both(line_);
        } else {
            local_minimum(j);
            death_line(j, " do not change anymore => dead in the algorithm after local optimization! Final cost: ");
            core::put_fixed(line_, w.average_cost[j], 8, 2);
            both(line_);
            if (w.average_cost[j] < best_cost_) {
                both(" => It becomes the best configuration for the moment!");
                m_.sigma = w.sigma[j];
                improved(j, w.mean[j], w.average_cost[j]);
            }
        }
    }
    for (int k = j + 1; k < nconf_; ++k) {
        if (w.dead[k]) continue;
        float s = 0.0f, spread = 0.0f;
        for (int i = 0; i < P; ++i) {
            s += std::fabs(w.mean[j][i] - w.mean[k][i]);
            spread += w.sigma[j][i] + w.sigma[k][i];
        }
        const float tol = std::min(0.2f, 0.5f * spread);
        if (s < tol) {
            w.dead[k] = true;
            death_line(k, " dead, because it is equal to Configuration #");
            core::put_int(line_, j + 1, 3);
            both(line_);
        }
    }
    if (local_ && s_.threshold > w.average_cost[j] && !w.dead[j]) {
        start(" => Local Optimization of Configuration #");
        core::put_int(line_, j + 1, 3);
        line_.append("   Average Cost: ");
        core::put_fixed(line_, w.average_cost[j], 8, 2);
        both(line_);
        if (w.average_cost[j] > w.current[j]) {
            w.mean[j] = w.work[j];
            w.average_cost[j] = w.current[j];
        }
        local_minimum(j);
        w.dead[j] = true;
        death_line(j, " dead, because it has been locally optimized (cost < Threshold). Final cost: ");
        core::put_fixed(line_, w.average_cost[j], 8, 2);
        both(line_);
        if (w.average_cost[j] < best_cost_) {
            both(" => It becomes the best configuration for the moment!");
            m_.sigma = w.sigma[j];
            improved(j, w.mean[j], w.average_cost[j]);
        }
    }
}

void Multi_Run::adapt_steps() {
    Multi_Work& w = *w_;
    const float cycles = static_cast<float>(s_.nm_cycl - s_.num_therm);
    for (int j = 0; j < nconf_; ++j) {
        if (w.dead[j]) continue;
        bool small = true;
        for (int i = 0; i < npar_ && small; ++i)
            small = m_.step[i][j] <= std::fabs(s_.accept * 0.01f * w.mean[j][i]);
        // A configuration whose steps are all below the tolerance ends the
        // adaptation of this temperature for the later ones too.
        if (small) return;
        for (int i = 0; i < npar_; ++i) {
            const float ratio = static_cast<float>(w.accepted_moves[j][i]) / cycles;
            m_.step[i][j] = optim::Adapt_Step(m_.step[i][j], w.corana[i], ratio, w.range[i]);
        }
    }
}

// The row of a temperature: NT, T, the best cost and every parameter of the
// best point (all npar of them, on one line).
void Multi_Run::log_row(Anneal_Log& log, int NT) {
    if (!log.active()) return;
    std::array<float, P + 2> values;
    values[0] = T_;
    values[1] = best_cost_;
    std::copy_n(m_.best_config.begin(), npar_, values.begin() + 2);
    log.append(Anneal_Log::row(NT, std::span<const float>(values.data(), static_cast<std::size_t>(npar_) + 2)));
}

void Multi_Run::final_report() {
    Multi_Work& w = *w_;
    float f = 0.0f;
    int ignored = 0;
    evaluate(m_.best_config, f, ignored);
    best_cost_ = f;
    static constexpr std::string_view title =
        " => Best configuration found by Simulated Annealing (Sigma of the last Montecarlo Cycles):";
    Anneal_Screen_Line("");
    Anneal_Screen_Line(title);
    Anneal_Listing_Line(unit_, "");
    start("     ");
    line_.append(title);
    Anneal_Listing_Line(unit_, line_);
    Anneal_Listing_Line(unit_, "");
    start(local_ ? " -> Best Solution Cost (before eventual local optimization) = "
                 : " -> Best Solution Cost (before eventual local optimization)= ");
    core::put_fixed(line_, best_cost_, 16, 4);
    if (local_) {
        line_.append(" :: from configuration: ");
        core::put_int(line_, best_ + 1, 2);
    } else {
        line_.append(" :: ");
    }
    Anneal_Screen_Line(line_);
    Anneal_Listing_Line(unit_, "");
    Anneal_Listing_Line(unit_, line_);
    Anneal_Screen_Line(" -> Configuration parameters :");
    Anneal_Listing_Line(unit_, " -> Configuration parameters :");
    Anneal_Listing_Line(unit_, "");
    const Anneal_Vector& sigma = local_ ? m_.sigma : w.sigma[best_];
    for (int i = 0; i < npar_; ++i) {
        line_.clear();
        core::put_int(line_, i + 1, 6);
        line_.append("  ");
        put_name(line_, m_.par_name[i]);
        core::put_fixed(line_, m_.best_config[i], 16, 5);
        core::put_fixed(line_, sigma[i], 16, 5);
        Anneal_Listing_Line(unit_, line_);
        Anneal_Screen_Line(line_);
    }
}

void Multi_Run::run(std::optional<std::string_view> log_name) {
    auto& error = anneal_module().error;
    Check_SimAnn_MultiRun(s_, m_);
    // The tables hold 30 configurations of 80 parameters and the statistics
    // need counted cycles: the run check refuses records beyond them; no
    // configuration at all, or anything else it lets through, is refused
    // here rather than overrun or divided by zero.
    if (!error.flag) {
        if (m_.nconf < 1 || m_.nconf > C)
            error.set(" => Number of configurations out of range: PROVIDE 1 to 30 configurations for variable: NCONF");
        else if (m_.npar < 1 || m_.npar > P)
            error.set(" => Number of parameters out of range: PROVIDE 1 to 80 parameters for variable: NPAR");
        else if (s_.num_therm >= s_.nm_cycl)
            error.set(" => No counted Montecarlo cycles: PROVIDE num_therm < nm_cycl");
    }
    if (error.flag) {
        Anneal_Screen_Line(error.message);
        return;
    }
    npar_ = m_.npar;
    nconf_ = m_.nconf;
    cost_name_ = trimmed(s_.cost_name);
    Seed_SimAnn_Random(std::span<const int>(&s_.seed, 1));
    Anneal_Log log(log_name, s_, m_.par_name, npar_);
    prepare();

    Multi_Work& w = *w_;
    const std::function<float()> uniform(&SimAnn_Uniform);
    T_ = s_.T_ini / s_.anneal;
    n_ = static_cast<float>(s_.nm_cycl - s_.num_therm);
    D_ = static_cast<float>(npar_) * n_;
    for (auto& a : w.accepted_moves) a.fill(0);
    evaluations_ = 0;
    for (int NT = 1; NT <= s_.num_temps; ++NT) {
        w.accepted_count.fill(0);
        w.average_cost.fill(0.0f);
        for (auto& a : w.mean) a.fill(0.0f);
        for (auto& a : w.sigma) a.fill(0.0f);
        w.non_finite.fill(0);
        T_ *= s_.anneal;
        start("  => New Temp:");
        core::put_fixed(line_, T_, 9, 5);
        line_.append("  NT: ");
        core::put_int(line_, NT, 5);
        line_.append("       Number of function evaluations:");
        core::put_int(line_, evaluations_, 8);
        Anneal_Screen_Line(line_);
        Anneal_Listing_Line(unit_, "");
        Anneal_Listing_Line(unit_, line_);

        for (int j = 0; j < nconf_; ++j) {
            if (w.dead[j]) continue;
            for (int m = 1; m <= s_.nm_cycl; ++m) {
                const bool counted = m > s_.num_therm;
                for (int i = 0; i < npar_; ++i)
                    if (m_.code[i] != 0) move(i, j, counted, uniform);
                if (counted)
                    for (int i = 0; i < npar_; ++i) {
                        const float v = w.work[j][i];
                        w.mean[j][i] += v;
                        w.sigma[j][i] += v * v;
                    }
            }
        }
        for (int j = 0; j < nconf_; ++j) m_.cost[j] = w.current[j];
        if (NT % 4 == 0)
            for (int j = 0; j < nconf_; ++j) w.three_sum[j] /= 3.0f;
        statistics();
        for (int j = 0; j < nconf_; ++j)
            if (!w.dead[j]) report_configuration(j, NT);
        log_row(log, NT);
        if (std::all_of(w.dead.begin(), w.dead.begin() + nconf_, [](bool d) { return d; })) {
            both(" => Convergence reached, look the list of configurations");
            break;
        }
        if (s_.nalgor == 0 || s_.nalgor == 1) adapt_steps();
        for (auto& a : w.accepted_moves) a.fill(0);
        if (NT % 4 == 0)
            w.three_sum.fill(0.0f);
        else
            for (int j = 0; j < nconf_; ++j) w.three_sum[j] += w.average_cost[j];
    }
    final_report();
}

}  // namespace

void SimAnneal_MultiConf(const Cost_Routine& cost_routine, Anneal_Setup& setup, Anneal_MultiState& mstate,
                         int listing, std::optional<std::string_view> log_name,
                         std::optional<std::string_view> scene_text, const Scene_Writer& scene) {
    Multi_Run(cost_routine, setup, mstate, listing, scene_text, scene, false).run(log_name);
}

void SimAnneal_MultiConf_Local(const Cost_Routine& cost_routine, Anneal_Setup& setup, Anneal_MultiState& mstate,
                               int listing, std::optional<std::string_view> log_name,
                               std::optional<std::string_view> scene_text, const Scene_Writer& scene) {
    Multi_Run(cost_routine, setup, mstate, listing, scene_text, scene, true).run(log_name);
}

}  // namespace kestrel::coolsearch
