// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/optim/marquardt.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths_lu.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/optim/fit_chi2.hpp"
#include "kestrel/optim/fit_report.hpp"

#include "optim_errors.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::optim {

namespace {

using core::put_fixed;
using core::put_int;

// Fits model parameters to weighted observations by damped least squares, in two parallel forms:
// one passes the model a bare array of free parameters, the other a whole parameter vector. A run
// names the free parameters, then repeats single steps; a step builds the normal equations once at
// the current values and retries with larger lambda until chi2 no longer rises. Accepted values,
// shifts and names travel through the shared optim_state(), which the cycle listing reads before
// the new values replace the old. When a run converges, a last step with lambda below this floor
// evaluates chi2 without moving the parameters.
constexpr float lambda_floor = 1.0e-20f;   // below: the final, undamped pass
constexpr float lambda_ceiling = 1.0e20f;  // above: no acceptable step
// Compared with the raw, unscaled diagonal of M, so it depends on the units of the data and of the
// parameters.
constexpr float tiny_diagonal = 1.0e-30f;

// Each trial evaluates the model once per observation, so long data sets get half as many trials.
// Starting from lambda = 0.001, a limit of 20 is reached at lambda near 1e16, before the ceiling;
// with a limit of 40 the ceiling ends the step first, by trial 25.
int trial_limit(int nobs) noexcept { return nobs <= 2000 ? 40 : 20; }

// Degrees of freedom of the reduced chi-square, at least 1.
float degrees_of_freedom(int nobs, int npvar) noexcept {
    // With 10 observations and 12 free parameters this gives 1, not -2, so the division of the
    // weighted sum neither fails nor changes sign.
    return static_cast<float>(std::max(1, nobs - npvar));
}

// Views the top left n x n part in place, without a copy. The column stride is the order of the
// whole matrix, not n, because the storage may be larger than the block. With n = 0 there may be
// no element (0, 0) to point at, hence the null pointer.
core::MatView<float> leading_block(Fit_Matrix& m, int n) {
    return core::MatView<float>(n > 0 ? &m(0, 0) : nullptr, n, n, 1, m.order());
}

// l counts the free parameters from 0, while the text counts from 1. The name comes from
// free_names, so name_free_parameters must have run for the current vector. The text stays in the
// shared error state, where step_failure_converged picks it up.
void set_singular_message(int l) {
    Optim_State& st = optim_state();
    std::string s = " => Singular matrix!!, problem with parameter no.:";
    put_int(s, l + 1, 5);
    s += " -> ";
    s += core::trim_right(st.free_names[static_cast<std::size_t>(l)]);
    st.error.set(s);
}

// The normal equations of one step: M (Curvature_Matrix) and beta, with the
// weights rewritten under weighting scheme 1.
struct Normal_Equations {
    int npvar = 0;
    // beta sums weighted residual times derivative, der is refilled for each observation, and b
    // receives the trial values of the free parameters.
    std::vector<float> beta, der, b;

    // M and S live in optim_state(), not in this object, so constructing a second one clears the
    // sums of the first: use one at a time. Only M is zeroed, since invert_damped writes each
    // element of its block of S before reading it.
    explicit Normal_Equations(int n)
        : npvar(n), beta(static_cast<std::size_t>(n), 0.0f), der(static_cast<std::size_t>(n), 0.0f),
          b(static_cast<std::size_t>(n), 0.0f) {
        Optim_State& st = optim_state();
        st.curvature_matrix.reserve_order(n);
        st.correlation_matrix.reserve_order(n);
        Fit_Matrix& m = st.curvature_matrix;
        for (int j = 0; j < n; ++j) std::fill_n(&m(0, j), n, 0.0f);
    }

    // Adds one observation; der holds its derivatives.
    void add(float yobs, float ycalc, float& weight, int weight_scheme) {
        // The caller's weight is overwritten, so later chi2 sums use the new one. With ycalc = 4
        // and yobs = 6 the weight becomes 0.25 and r below is 0.5. A calculated value of 0 has no
        // reciprocal, and the weight it came with is kept.
        if (weight_scheme == 1 && ycalc != 0.0f) weight = 1.0f / ycalc;
        const float r = (yobs - ycalc) * weight;
        Fit_Matrix& m = optim_state().curvature_matrix;
        // The restrict qualifiers promise the compiler that the derivatives, beta and the matrix
        // column do not overlap, which holds because each has its own storage.
        const float* __restrict d = der.data();
        float* __restrict g = beta.data();
        for (int j = 0; j < npvar; ++j) g[j] += r * d[j];
        // Accumulated in the upper triangle, column by column: the same
        // products as the lower one, in contiguous storage.
        for (int j = 0; j < npvar; ++j) {
            const float wd = weight * d[j];
            float* __restrict col = &m(0, j);
            for (int k = 0; k <= j; ++k) col[k] += wd * d[k];
        }
    }

    // Mirrors the triangle; returns the first parameter whose diagonal is
    // below 1e-30, or -1.
    int finish() {
        Fit_Matrix& m = optim_state().curvature_matrix;
        // add fills only the elements on and above the diagonal, while invert_damped reads both
        // triangles. Call this once, after the last observation and before the first inversion.
        for (int j = 0; j < npvar; ++j)
            for (int k = 0; k < j; ++k) m(j, k) = m(k, j);
        // A parameter that has no influence on the model has only zero derivatives and so a
        // diagonal of 0. It is caught here, before invert_damped divides by the root of that
        // diagonal.
        for (int l = 0; l < npvar; ++l)
            if (m(l, l) < tiny_diagonal) return l;
        return -1;
    }

    // S = M scaled to unit diagonal plus lambda, inverted in place. Returns
    // -1, or the parameter named as the cause when the inversion fails.
    int invert_damped(float lambda) {
        Optim_State& st = optim_state();
        const Fit_Matrix& m = st.curvature_matrix;
        Fit_Matrix& s = st.correlation_matrix;
        // S is rebuilt from M on each call because the inversion overwrites it, while M stays as
        // summed; a new trial therefore needs only a new lambda. With diagonals 4 and 9, an
        // off-diagonal 2 and lambda = 0.001, S gets 2 / sqrt(36) = 0.333 off the diagonal and
        // 1.001 on it.
        for (int k = 0; k < npvar; ++k)
            for (int j = 0; j < npvar; ++j)
                s(j, k) = j == k ? 1.0f + lambda : m(j, k) / std::sqrt(m(j, j) * m(k, k));
        bool singular = false;
        // The same block is passed as input and output, so after a success s holds the inverse
        // that trial_values and sigma read.
        auto block = leading_block(s, npvar);
        core::Invert_Matrix_LU(block, block, singular);
        if (!singular) return -1;
        // The block holds the LU factors; a pivot the factorisation gave up on
        // stands at 1e-20 exactly, hence <=. Failing that, the smallest pivot.
        int worst = 0;
        for (int j = 0; j < npvar; ++j) {
            if (s(j, j) <= core::lu_tiny) return j;
            if (std::fabs(s(j, j)) < std::fabs(s(worst, worst))) worst = j;
        }
        return worst;
    }

    // b(j) = a(j) + sum_k S(j,k) beta(k) / sqrt(M(j,j) M(k,k)).
    template <class Value>
    void trial_values(Value a) {
        Optim_State& st = optim_state();
        const Fit_Matrix& m = st.curvature_matrix;
        const Fit_Matrix& s = st.correlation_matrix;
        // Dividing by the roots undoes the scaling of S, so the shift solves the system whose
        // matrix is M with its diagonal multiplied by 1 + lambda. For one parameter with M = 4,
        // beta = 2 and lambda = 1, the inverse of S is 0.5 and the shift 0.5 * 2 / 4 = 0.25, half
        // the undamped 0.5.
        for (int j = 0; j < npvar; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < npvar; ++k)
                sum += s(j, k) * beta[static_cast<std::size_t>(k)] / std::sqrt(m(j, j) * m(k, k));
            b[static_cast<std::size_t>(j)] = a(j) + sum;
        }
    }

    // Needs a successful invert_damped, and the damping of that call is still in the result: only
    // a lambda that vanishes beside 1 gives the undamped value. An inverse element of 1 over M = 4
    // gives 0.5. The factor chi2 is not applied here, and fabs keeps a negative quotient out of
    // the root.
    float sigma(int j) const {
        const Optim_State& st = optim_state();
        return std::sqrt(std::fabs(st.correlation_matrix(j, j) / st.curvature_matrix(j, j)));
    }
};

// Returns the plain sum; callers divide by the degrees of freedom. No observations give 0.
float weighted_sum(int nobs, core::VecView<const float> y, core::VecView<const float> yc,
                   core::VecView<const float> w) {
    float sum = 0.0f;
    for (int i = 0; i < nobs; ++i) {
        const float d = y[i] - yc[i];
        sum += w[i] * d * d;
    }
    return sum;
}

using detail::improper;

// The one-line messages of a run: to the caller's text lines when given
// (grown as needed), else to the screen.
class Cycle_Messages {
public:
    // The caller's lines are emptied but not removed, so text from an earlier run does not linger
    // behind a shorter new one.
    explicit Cycle_Messages(std::vector<std::string>* text) : text_(text) {
        if (text_)
            for (auto& line : *text_) line.clear();
    }
    bool to_text() const noexcept { return text_ != nullptr; }
    // Stores in the next line, advancing the counter.
    void next(std::string_view msg) {
        if (text_) {
            ++counter_;
            store(counter_ - 1, msg);
        } else {
            screen(msg);
        }
    }
    // Stores in the line after the counter without advancing it.
    void after(std::string_view msg) {
        if (text_)
            store(counter_, msg);
        else
            screen(msg);
    }

private:
    std::vector<std::string>* text_;
    // Number of lines stored through next, and so also the index of the line that after writes.
    // After three calls of next, after fills index 3, the fourth line; a further next would
    // overwrite that same line.
    int counter_ = 0;
    void store(int index, std::string_view msg) {
        // Grows the vector just far enough for this index; a caller may therefore pass an empty
        // vector.
        if (static_cast<std::size_t>(index) >= text_->size()) text_->resize(static_cast<std::size_t>(index) + 1);
        (*text_)[static_cast<std::size_t>(index)] = core::trim_right(msg);
    }
    static void screen(std::string_view msg) { core::unit_write_record(core::Stdout_Unit, core::trim_right(msg)); }
};

std::string cycle_message(std::string_view head, std::string_view chi2_label, int cycle, float chi2, float lambda,
                          int ntrials) {
    std::string s(head);
    put_int(s, cycle, 5);
    s += chi2_label;
    put_fixed(s, chi2, 14, 6);
    s += "  Marquardt-Lambda: ";
    put_fixed(s, lambda, 14, 6);
    s += "  Ntrials: ";
    put_int(s, ntrials, 3);
    return s;
}

// Relative change of chi2 in percent; a zero chi2 has nothing left to gain.
bool relative_change_below(float chi2, float chi2_old, float percent) noexcept {
    if (chi2 == 0.0f) return true;
    // The change is measured against the new chi2, in either direction. Going from 200.0001 to 200
    // is 0.00005 percent, which passes a limit of 0.0001.
    return 100.0f * std::fabs(chi2 - chi2_old) / chi2 < percent;
}

constexpr std::string_view converged_6 =
    " => Convergence reached! : Chi2(old)-Chi2(new) < 0.000001 * Chi2(old)";
constexpr std::string_view converged_5 =
    " => Convergence reached! : Chi2(old)-Chi2(new) < 0.00001 * Chi2(old)";

void write_header(Fit_Listing& out, int icyc, int nobs, int npvar, float x1, float xn) {
    const std::string hyphens = " " + std::string(49, '-');
    out.blank();
    out.line(hyphens);
    std::string s = " => Marquardt Least Squares Fitting for ";
    put_int(s, icyc, 3);
    s += " cycles";
    out.line(s);
    out.line(hyphens);
    out.blank();
    s = " => Number of observations   : ";
    put_int(s, nobs, 6);
    out.line(s);
    s = " => Number of free parameters: ";
    put_int(s, npvar, 6);
    out.line(s);
    s = " => Range of variable X      : (";
    put_fixed(s, x1, 12, 4);
    s += ",";
    put_fixed(s, xn, 12, 4);
    s += ")";
    out.line(s);
}

void write_restored_note(Fit_Listing& out, float percent) {
    out.blank();
    out.line(" => Some parameters have been restored to their initial value ");
    std::string s = "    because of local divergence (change > ";
    // The percentage is rounded to a whole number for the text only, so 12.5 is shown as 13 while
    // the test uses the exact limit.
    put_int(s, std::lround(percent), 2);
    s += "%)";
    out.line(s);
    out.line("    Look at the above list for parameters having a '*'");
    out.blank();
}

// Inversion works on the other shared matrix, so the curvature matrix still holds the sums of the
// last step and its diagonal can be listed after a failure.
void write_advice_and_diagonal(Fit_Listing& out, int npvar) {
    const Optim_State& st = optim_state();
    out.line("    If Chi2 is reasonably low, you may have reached the minimum");
    out.line(core::fixed("    within the precision of the machine.", 63));
    out.line("    Otherwise, look at the output file to search for the reason ");
    out.line("    of anomalous behaviour and try to start from new parameters");
    out.blank();
    out.blank();
    out.line(" =>  Diagonal elements of LSQ-matrix before inversion");
    out.blank();
    // A step that returns before reserving the matrices can leave an order smaller than npvar; the
    // minimum keeps l inside the matrix.
    const int rows = std::min(npvar, st.curvature_matrix.order());
    for (int l = 0; l < rows; ++l) {
        std::string label = "    ";
        label += core::trim_right(st.free_names[static_cast<std::size_t>(l)]);
        label += "  (";
        std::string s;
        core::put_text(s, label, 30);
        put_int(s, l + 1, 3);
        s += ",";
        put_int(s, l + 1, 3);
        s += ")";
        put_fixed(s, st.curvature_matrix(l, l), 16, 6);
        out.line(s);
    }
}

// Free names from the refined parameters (codes as refine flags); returns
// their count.
int name_free_parameters(const Fit_Parameter_Vector& vector, int np) {
    Optim_State& st = optim_state();
    // Free parameter j is the j-th one with a nonzero code. Codes 1, 0, 1 give a count of 2, with
    // the names of model parameters 0 and 2 in slots 0 and 1. The loops that move values between
    // free and model order rely on this same order.
    int npvar = 0;
    for (int k = 0; k < np; ++k)
        if (vector.codes[static_cast<std::size_t>(k)] != 0)
            st.free_names[static_cast<std::size_t>(npvar++)] = vector.names[static_cast<std::size_t>(k)];
    return npvar;
}

// Reports a failed step. True, with the convergence messages, when the step
// failed only because no trial lowered chi2 and chi2 had already settled.
bool step_failure_converged(Cycle_Messages& messages, Fit_Listing& out, Fit_Conditions& conditions, int ifail,
                            float chi2, float chi2_old) {
    std::string s = " => IFAIL /= 0 : ";
    put_int(s, ifail, 3);
    s += " ";
    s += core::trim_right(optim_state().error.message);
    // On the screen a step without improvement is passed over here, as it may turn out to be
    // convergence; the text lines receive it in any case.
    if (messages.to_text() || ifail != marquardt_no_step) messages.next(s);
    // chi2 is that of the last trial, not of the starting point. The bound of 0.001 percent is ten
    // times wider than in chi2_converged. The test for 0 comes first because it keeps the division
    // from being reached.
    if (ifail == marquardt_no_step && (chi2 == 0.0f || 100.0f * std::fabs(chi2 - chi2_old) / chi2 <= 0.001f)) {
        conditions.converged = true;
        messages.after(converged_5);
        out.blank();
        out.line(converged_5);
        out.blank();
        return true;
    }
    return false;
}

// True, with the convergence messages, when chi2 changed by less than 1e-4 %.
bool chi2_converged(Cycle_Messages& messages, Fit_Listing& out, Fit_Conditions& conditions, float chi2,
                    float chi2_old) {
    // 1e-4 percent is the fraction 0.000001 quoted in the message. Since chi2_old starts at 1e30,
    // an ordinary first cycle cannot pass this test.
    if (!relative_change_below(chi2, chi2_old, 1.0e-4f)) return false;
    messages.after(converged_6);
    out.blank();
    out.line(converged_6);
    out.blank();
    conditions.converged = true;
    return true;
}

// Ends an accepted cycle: its message, its listing (short runs only) and the
// new values taken into the vector.
void close_cycle(Cycle_Messages& messages, Fit_Parameter_Vector& vector, int cycle, int icyc, int lun, float chi2,
                 float lambda, int ntrials) {
    // The step has already divided lambda by 10, so a first cycle accepted at 0.001 reports
    // 0.0001.
    messages.next(cycle_message(" => Cycle No.:", "  Chi2 =", cycle, chi2, lambda, ntrials));
    if (icyc <= 50) Print_Marquardt_Cycle(cycle, lun, chi2, vector);
    // Must follow the printing, which shows vector.values as the old values beside the new ones.
    std::copy_n(optim_state().model_new_values.begin(), vector.count, vector.values.begin());
}

}  // namespace

// One step on the bare array a of free parameters. On marquardt_singular a and sa are left as they
// came; on marquardt_no_step a is kept, but sa, yc and chi2 come from the last trial. The weights
// may be rewritten in every case where the observations were summed.
void Marquardt_Step(const Marquardt_Model& model, core::VecView<const float> x, core::VecView<const float> y,
                    core::VecView<float> w, int nobs, const Fit_Conditions& conditions, core::VecView<float> a,
                    core::VecView<float> sa, float& lambda, core::VecView<float> yc, float& chi2, int& ifail,
                    int& ntrials) {
    // The count is taken from conditions and must be set before the call, as Run_Marquardt_Cycles
    // does.
    const int npvar = conditions.free_count;
    ntrials = 0;
    ifail = marquardt_done;
    if (npvar < 0 || npvar > max_fit_parameters || npvar > a.size() || npvar > sa.size()) {
        improper("Marquardt_Step", "the number of free parameters exceeds 3000 or the parameter arrays");
        ifail = marquardt_singular;
        return;
    }
    if (nobs < 0 || nobs > std::min({x.size(), y.size(), w.size(), yc.size()})) {
        improper("Marquardt_Step", "the observation arrays are shorter than nobs");
        ifail = marquardt_singular;
        return;
    }
    const int limit = trial_limit(nobs);
    Normal_Equations ne(npvar);
    // A view on the array that ne.add reads. It is not cleared between observations, so the model
    // has to write each derivative on every call; one left out would keep the value of the
    // observation before.
    core::VecView<float> der(ne.der);
    for (int i = 0; i < nobs; ++i) {
        model(i, x[i], yc[i], a, der);
        ne.add(y[i], yc[i], w[i], conditions.weight_scheme);
    }
    if (int l = ne.finish(); l >= 0) {
        set_singular_message(l);
        ifail = marquardt_singular;
        return;
    }
    const float dof = degrees_of_freedom(nobs, npvar);
    // Taken after the loop that may rewrite the weights. The trials leave w alone, so their chi2
    // and this one are sums with the same weights and can be compared.
    const float chi2_0 = weighted_sum(nobs, y, yc, w) / dof;

    bool accepted = false;
    int t = 1;
    for (;; ++t) {
        // The inversion comes before the lambda_floor test because the final pass also needs the
        // inverse, for the sigmas.
        if (int j = ne.invert_damped(lambda); j >= 0) {
            set_singular_message(j);
            ifail = marquardt_singular;
            return;
        }
        // The undamped pass tries no new values: it reports chi2 at a, and accepted stays false so
        // that a is not changed.
        if (lambda < lambda_floor) {
            chi2 = chi2_0;
            break;
        }
        // a does not change until a trial is accepted, so each trial starts from the same point
        // and shifts do not add up.
        ne.trial_values([&](int j) { return a[j]; });
        core::VecView<const float> b(ne.b);
        // The empty derivative view asks for the calculated value alone; the model must accept it.
        // yc is overwritten by each trial.
        for (int i = 0; i < nobs; ++i) model(i, x[i], yc[i], b, {});
        chi2 = weighted_sum(nobs, y, yc, w) / dof;
        // Tested before chi2 is compared, so a trial that reaches either limit ends the step
        // without being accepted.
        if (t == limit || lambda > lambda_ceiling) {
            ifail = marquardt_no_step;
            break;
        }
        if (chi2 > chi2_0) {
            // Only a rise is rejected; an equal chi2 is accepted. Two rejections from 0.001 lead
            // to a third trial at 0.1, and if that is accepted the step returns ntrials = 3 and
            // lambda = 0.01.
            lambda *= 10.0f;
            continue;
        }
        accepted = true;
        break;
    }
    ntrials = t;
    for (int j = 0; j < npvar; ++j) {
        sa[j] = ne.sigma(j);
        if (accepted) a[j] = ne.b[static_cast<std::size_t>(j)];
    }
    // Lets the next cycle begin with less damping than this one ended with. The early singular
    // returns skip it.
    lambda /= 10.0f;
}

// Reads the shifts, new values and free names from optim_state(), so these must be filled for this
// cycle, and vector must still hold the old values.
void Print_Marquardt_Cycle(int cycle, int lun, float chi2, const Fit_Parameter_Vector& vector) {
    const Optim_State& st = optim_state();
    Fit_Listing out(lun, "Print_Marquardt_Cycle");
    out.blank();
    out.blank();
    std::string s = " => Cycle No.:";
    put_int(s, cycle, 5);
    s += "  Chi2 =";
    put_fixed(s, chi2, 14, 6);
    out.line(s);
    out.blank();
    out.blank();
    out.line("              Name-Par       No.      Old-Value          Change        New-Value         Sigma"
             "        Change/Sigma");
    out.blank();
    const int np = std::clamp(vector.count, 0, max_fit_parameters);
    int i = 0;
    for (int k = 0; k < np; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        if (vector.codes[kk] == 0) continue;
        const float sigma = vector.sigmas[kk];
        // A sigma of 0 or nearly 0 would make the quotient infinite or meaningless, so 0 is shown.
        // A shift of 0.5 with sigma 0.25 gives 2.
        const float ratio = sigma > 1.0e-36f ? st.model_shifts[kk] / sigma : 0.0f;
        std::string label = " ";
        // i advances for refined parameters only and so follows the order of name_free_parameters;
        // the number printed beside the name is the position in the whole model.
        label += core::trim_right(st.free_names[static_cast<std::size_t>(i++)]);
        s.clear();
        core::put_text(s, label, 25);
        put_int(s, k + 1, 6);
        s += " ";
        put_fixed(s, vector.values[kk], 16, 6);
        put_fixed(s, st.model_shifts[kk], 16, 6);
        put_fixed(s, st.model_new_values[kk], 16, 6);
        put_fixed(s, sigma, 16, 6);
        put_fixed(s, ratio, 16, 6);
        out.line(s);
    }
}

void Run_Marquardt_Cycles(const Marquardt_Model& model, core::VecView<const float> x,
                          core::VecView<const float> y, core::VecView<float> w, core::VecView<float> yc,
                          int nobs, Fit_Conditions& conditions, Fit_Parameter_Vector& vector, int lun,
                          float& chi2, std::vector<std::string>* text) {
    constexpr std::string_view routine = "Run_Marquardt_Cycles";
    conditions.converged = false;
    if (vector.count < 0 || vector.count > max_fit_parameters) {
        improper(routine, "the number of model parameters lies outside 0..3000");
        return;
    }
    if (nobs < 1 || nobs > std::min({x.size(), y.size(), w.size(), yc.size()})) {
        improper(routine, "no observations, or observation arrays shorter than nobs");
        return;
    }
    Optim_State& st = optim_state();
    const int icyc = conditions.max_cycles;
    const int np = vector.count;
    // Carried from cycle to cycle: each step starts from the lambda the last one left.
    float lambda = 0.001f;
    Fit_Listing out(lun, routine);
    const int npvar = name_free_parameters(vector, np);
    conditions.free_count = npvar;
    // The first and last observations exist because nobs was checked to be at least 1.
    write_header(out, icyc, nobs, npvar, x[0], x[nobs - 1]);
    Cycle_Messages messages(text);

    // From percent to a fraction: a limit of 20 becomes 0.2.
    const float limit = conditions.change_limit_percent * 0.01f;
    float chi2_old = 1.0e30f;
    int ifail = marquardt_done, ntrials = 0;
    for (int cycle = 1; cycle <= icyc; ++cycle) {
        // Gathers the refined values into the leading slots of free_values, where Marquardt_Step
        // replaces them if it accepts a trial.
        for (int k = 0, i = 0; k < np; ++k)
            if (vector.codes[static_cast<std::size_t>(k)] != 0)
                st.free_values[static_cast<std::size_t>(i++)] = vector.values[static_cast<std::size_t>(k)];
        Marquardt_Step(model, x, y, w, nobs, conditions, core::VecView<float>(st.free_values),
                       core::VecView<float>(st.free_sigmas), lambda, yc, chi2, ifail, ntrials);
        if (ifail != marquardt_done) {
            if (step_failure_converged(messages, out, conditions, ifail, chi2, chi2_old)) break;
            messages.after(" => Marquardt convergence not reached (F-lambda increased too much, see output file).");
            out.blank();
            out.line(" => Marquardt convergence not reached (F-lambda increased too much).");
            write_advice_and_diagonal(out, npvar);
            break;
        }
        if (chi2_converged(messages, out, conditions, chi2, chi2_old)) break;
        chi2_old = chi2;
        conditions.converged = false;
        // Spreads the free results back over the model. Fixed parameters get sigma and shift 0.
        // The shift needs the old vector.values, which close_cycle replaces only at the end of the
        // cycle.
        for (int k = 0, i = 0; k < np; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            if (vector.codes[kk] == 0) {
                vector.sigmas[kk] = 0.0f;
                st.model_new_values[kk] = vector.values[kk];
                st.model_shifts[kk] = 0.0f;
            } else {
                const auto ii = static_cast<std::size_t>(i++);
                st.model_new_values[kk] = st.free_values[ii];
                vector.sigmas[kk] = st.free_sigmas[ii];
                st.model_shifts[kk] = st.free_values[ii] - vector.values[kk];
            }
        }
        if (conditions.limit_changes) {
            bool restored = false;
            for (int k = 0, i = 0; k < np; ++k) {
                const auto kk = static_cast<std::size_t>(k);
                if (vector.codes[kk] == 0) continue;
                const auto ii = static_cast<std::size_t>(i);
                const float old = vector.values[kk];
                if (diverges_from(st.free_values[ii], old, limit)) {
                    restored = true;
                    // Puts the old value back in the free array as well and drops the sigma that
                    // belonged to the rejected change.
                    st.free_values[ii] = old;
                    st.free_sigmas[ii] = 0.0f;
                    mark_restored_parameter(i, k, old);
                }
                ++i;
            }
            if (restored) write_restored_note(out, conditions.change_limit_percent);
        }
        close_cycle(messages, vector, cycle, icyc, lun, chi2, lambda, ntrials);
    }

    // A run that uses up its cycles or fails skips this pass and reports the state it stopped in.
    if (conditions.converged) {
        // Both values lie below lambda_floor and select the undamped pass. They differ in what the
        // report receives: after the step's division by 10 it sees 0 or 5e-22, which tells whether
        // lambda had ended above 10.
        lambda = lambda <= 10.0f ? 0.0f : 5.0e-21f;
        Marquardt_Step(model, x, y, w, nobs, conditions, core::VecView<float>(st.free_values),
                       core::VecView<float>(st.free_sigmas), lambda, yc, chi2, ifail, ntrials);
        for (int k = 0, i = 0; k < np; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            if (vector.codes[kk] == 0) {
                vector.sigmas[kk] = 0.0f;
                st.model_new_values[kk] = vector.values[kk];
                st.model_shifts[kk] = 0.0f;
            } else {
                const auto ii = static_cast<std::size_t>(i++);
                st.free_names[ii] = vector.names[kk];
                st.model_new_values[kk] = st.free_values[ii];
                vector.sigmas[kk] = st.free_sigmas[ii];
                // Computed before the next line replaces the old value. A run ended by
                // chi2_converged has not closed its last cycle, so its accepted values reach
                // vector here.
                st.model_shifts[kk] = st.free_values[ii] - vector.values[kk];
                vector.values[kk] = st.free_values[ii];
            }
        }
    }
    Info_Marquardt_Fit(chi2, lambda, nobs, y, yc, w, lun, conditions, vector);
}

void Marquardt_Step_Obs(const Marquardt_Vector_Model& model, Fit_Observations& observations,
                        const Fit_Conditions& conditions, Fit_Parameter_Vector& vector, float& lambda,
                        float& chi2, int& ifail, int& ntrials) {
    constexpr std::string_view routine = "Marquardt_Step_Obs";
    Optim_State& st = optim_state();
    ntrials = 0;
    ifail = marquardt_done;
    const int nobs = observations.count;
    const int np = vector.count;
    if (np < 0 || np > max_fit_parameters) {
        improper(routine, "the number of model parameters lies outside 0..3000");
        ifail = marquardt_singular;
        return;
    }
    if (nobs < 0 || static_cast<std::size_t>(nobs) > std::min({observations.x.size(), observations.y.size(),
                                                               observations.weights.size(),
                                                               observations.y_calc.size()})) {
        improper(routine, "the observation arrays are shorter than count");
        ifail = marquardt_singular;
        return;
    }
    std::vector<int> refined;  // model index of free parameter j
    for (int k = 0; k < np; ++k)
        if (vector.codes[static_cast<std::size_t>(k)] != 0) refined.push_back(k);
    const int npvar = conditions.free_count;
    // The loops below index refined with j < npvar, so a larger free_count would read past its end
    // and a smaller one would leave refined parameters out.
    if (npvar != static_cast<int>(refined.size())) {
        improper(routine, "free_count differs from the number of refined parameters");
        ifail = marquardt_singular;
        return;
    }
    // Holds the trial values in shared storage, while vector keeps the starting ones to return to.
    // vector must therefore not be this same object.
    Fit_Parameter_Vector& work = st.marquardt_working_vector;
    work = vector;
    const int limit = trial_limit(nobs);
    auto& xs = observations.x;
    auto& ys = observations.y;
    auto& ws = observations.weights;
    auto& ycs = observations.y_calc;

    Normal_Equations ne(npvar);
    for (int i = 0; i < nobs; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        model(i, xs[ii], ycs[ii], work, true);
        // The model stores derivatives by model position; this picks those of the refined
        // parameters, in the order of the free ones.
        for (int j = 0; j < npvar; ++j)
            ne.der[static_cast<std::size_t>(j)] = work.derivatives[static_cast<std::size_t>(refined[static_cast<std::size_t>(j)])];
        ne.add(ys[ii], ycs[ii], ws[ii], conditions.weight_scheme);
    }
    if (int l = ne.finish(); l >= 0) {
        set_singular_message(l);
        ifail = marquardt_singular;
        return;
    }
    const float dof = degrees_of_freedom(nobs, npvar);
    const core::VecView<const float> yv(ys), ycv(ycs), wv(ws);
    const float chi2_0 = weighted_sum(nobs, yv, ycv, wv) / dof;

    bool accepted = false;
    for (;;) {
        ++ntrials;
        // Sets b before any exit from the loop below, so that an undamped pass, which stops before
        // trial_values, ends with b equal to the current values and shifts of 0.
        for (int j = 0; j < npvar; ++j)
            ne.b[static_cast<std::size_t>(j)] = work.values[static_cast<std::size_t>(refined[static_cast<std::size_t>(j)])];
        if (int j = ne.invert_damped(lambda); j >= 0) {
            set_singular_message(j);
            ifail = marquardt_singular;
            return;
        }
        if (lambda < lambda_floor) {
            chi2 = chi2_0;
            break;
        }
        // b is rewritten from the values just copied in, still held by work.
        ne.trial_values([&](int j) {
            return work.values[static_cast<std::size_t>(refined[static_cast<std::size_t>(j)])];
        });
        // Only refined entries are replaced; fixed parameters keep the values copied from vector.
        for (int j = 0; j < npvar; ++j)
            work.values[static_cast<std::size_t>(refined[static_cast<std::size_t>(j)])] = ne.b[static_cast<std::size_t>(j)];
        for (int i = 0; i < nobs; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            model(i, xs[ii], ycs[ii], work, false);
        }
        chi2 = weighted_sum(nobs, yv, ycv, wv) / dof;
        if (ntrials == limit || lambda > lambda_ceiling) {
            ifail = marquardt_no_step;
            break;
        }
        if (chi2 > chi2_0) {
            lambda *= 10.0f;
            // Returns to the starting values. Without it the next trial would add its shift to the
            // rejected one.
            work = vector;
            continue;
        }
        accepted = true;
        break;
    }
    lambda /= 10.0f;
    // k walks the model and j the refined parameters, so b, which is in free order, lands at the
    // right model position.
    for (int k = 0, j = 0; k < np; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        if (vector.codes[kk] == 0) {
            vector.sigmas[kk] = 0.0f;
            st.model_new_values[kk] = work.values[kk];
            st.model_shifts[kk] = 0.0f;
        } else {
            const float b = ne.b[static_cast<std::size_t>(j)];
            st.model_new_values[kk] = b;
            st.model_shifts[kk] = b - vector.values[kk];
            if (accepted) vector.sigmas[kk] = ne.sigma(j);
            ++j;
        }
    }
}

void Run_Marquardt_Cycles_Obs(const Marquardt_Vector_Model& model, Fit_Observations& observations,
                              Fit_Conditions& conditions, Fit_Parameter_Vector& vector, int lun, float& chi2,
                              std::vector<std::string>* text) {
    constexpr std::string_view routine = "Run_Marquardt_Cycles_Obs";
    conditions.converged = false;
    const int nobs = observations.count;
    if (vector.count < 0 || vector.count > max_fit_parameters) {
        improper(routine, "the number of model parameters lies outside 0..3000");
        return;
    }
    if (nobs < 1 || static_cast<std::size_t>(nobs) > std::min({observations.x.size(), observations.y.size(),
                                                               observations.weights.size(),
                                                               observations.y_calc.size()})) {
        improper(routine, "no observations, or observation arrays shorter than count");
        return;
    }
    Optim_State& st = optim_state();
    const int icyc = conditions.max_cycles;
    const int np = vector.count;
    float lambda = 0.001f;
    Fit_Listing out(lun, routine);
    const int npvar = name_free_parameters(vector, np);
    conditions.free_count = npvar;
    write_header(out, icyc, nobs, npvar, observations.x[0], observations.x[static_cast<std::size_t>(nobs - 1)]);
    Cycle_Messages messages(text);

    const float limit = conditions.change_limit_percent * 0.01f;
    float chi2_old = 1.0e30f;
    int ifail = marquardt_done, ntrials = 0;
    for (int cycle = 1; cycle <= icyc; ++cycle) {
        Marquardt_Step_Obs(model, observations, conditions, vector, lambda, chi2, ifail, ntrials);
        if (ifail != marquardt_done) {
            if (step_failure_converged(messages, out, conditions, ifail, chi2, chi2_old)) break;
            // The failed step left y_calc at the values of a trial that was not taken. Evaluating
            // again at vector makes the reported chi2 and calculated values belong to the
            // parameters that are kept.
            for (int i = 0; i < nobs; ++i) {
                const auto ii = static_cast<std::size_t>(i);
                model(i, observations.x[ii], observations.y_calc[ii], vector, false);
            }
            chi2 = weighted_sum(nobs, core::VecView<const float>(observations.y),
                                core::VecView<const float>(observations.y_calc),
                                core::VecView<const float>(observations.weights)) /
                   degrees_of_freedom(nobs, npvar);
            const std::string msg =
                cycle_message(" => Marquardt convergence not reached! Cycle No.:", "  Last Chi2 =", cycle, chi2, lambda, ntrials);
            messages.after(msg);
            out.blank();
            out.line(core::trim_right(msg));
            write_advice_and_diagonal(out, npvar);
            break;
        }
        if (chi2_converged(messages, out, conditions, chi2, chi2_old)) break;
        chi2_old = chi2;
        conditions.converged = false;
        if (conditions.limit_changes) {
            bool restored = false;
            for (int k = 0, i = 0; k < np; ++k) {
                const auto kk = static_cast<std::size_t>(k);
                if (vector.codes[kk] == 0) continue;
                const float old = vector.values[kk];
                // Here the proposed values are read in model order, as Marquardt_Step_Obs stores
                // them there and does not use free_values.
                if (diverges_from(st.model_new_values[kk], old, limit)) {
                    restored = true;
                    mark_restored_parameter(i, k, old);
                }
                ++i;
            }
            if (restored) write_restored_note(out, conditions.change_limit_percent);
        }
        close_cycle(messages, vector, cycle, icyc, lun, chi2, lambda, ntrials);
    }

    if (conditions.converged) {
        // Either value is below lambda_floor, so the step computes y_calc and chi2 at
        // vector.values and proposes no change.
        lambda = lambda <= 10.0f ? 0.0f : 5.0e-21f;
        Marquardt_Step_Obs(model, observations, conditions, vector, lambda, chi2, ifail, ntrials);
    }
    // Reached on every way out of the cycles, converged or not; only the argument checks at the
    // top return without a report.
    Info_Marquardt_Fit(chi2, lambda, nobs, core::VecView<const float>(observations.y),
                       core::VecView<const float>(observations.y_calc),
                       core::VecView<const float>(observations.weights), lun, conditions, vector);
}

}  // namespace kestrel::optim
