// SPDX-License-Identifier: GPL-3.0-or-later
// The Levenberg-Marquardt fit drivers: the input checks, the gathering of the
// free parameters, standard deviations from the curvature matrix at the
// solution, the write-back into the vector and the outcome messages; and the
// simple drivers with default limits.
#include "kestrel/optim/lm_fit.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"  // Safe_Euclid_Length, Upper_Triangle_Copy_R, Invert_Matrix_LU
#include "kestrel/core/units.hpp"
#include "lm_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel::optim {
namespace {

using core::fmt_exp;
using core::fmt_fixed;
using core::fmt_general;
using core::fmt_int;

// What distinguishes the three drivers.
struct Driver_Style {
    // It replaces the whole diagonal of the scaled matrix, which would otherwise be 1 wherever the
    // curvature is positive. A value slightly above 1 makes the matrix a little more diagonally
    // dominant before the inversion, while the off-diagonal terms keep their size.
    float ridge;            // diagonal of the scaled curvature matrix before inversion
    bool four_blanks_3_4;   // the texts of end codes 3 and 4/8 open with four blanks
    bool dubious_sigmas;    // singular: sigmas from the LU diagonal (99999.9 for a zero curvature)
    // When set, gather_free copies the names of the refined parameters into the module state,
    // indexed by free-parameter number.
    bool write_free_names;
};
constexpr Driver_Style jacobian_style{1.00001f, false, false, true};
constexpr Driver_Style forward_diff_style{1.0001f, true, true, true};
// The array driver has no parameter vector and so no names to record. It shares the Jacobian
// driver's ridge and its strict handling of a singular matrix.
constexpr Driver_Style array_style{1.00001f, false, false, false};

// The drivers put this into chi2 before their input checks, so a caller that gets it back knows
// that the iteration was not entered.
constexpr float chi2_unset = 1.0e35f;
constexpr const char* improper_head = "Improper input parameters in LM-optimization";

// Reduced chi-square: the squared residual norm over the degrees of freedom, with a divisor of at
// least 1 so that m == n does not divide by zero. With m = 10, n = 3 and a norm of 14 the result
// is 196 / 7 = 28.
float chi2_rule(core::VecView<const float> fvec, int m, int n) {
    const float fnorm = core::Safe_Euclid_Length(m, fvec);
    // Below 1e15 the square stays under 1e30, well inside single precision. From there on the norm
    // itself is returned unsquared, so a huge result is on a different scale.
    if (fnorm < 1.0e15f) return fnorm * fnorm / std::max(1.0f, static_cast<float>(m - n));
    return fnorm;
}

// The classical check of n, m and the tolerance; false with its message.
bool basic_input_ok(int n, int m, float tolerance, std::string& message) {
    // This must pass before the later checks, because they size vectors with n and compare array
    // lengths with m.
    if (n >= 1 && n <= m && !(tolerance < 0.0f)) return true;
    // Only the message is filled here. Unlike refuse, this path leaves the module error state as
    // it was.
    message = std::string(improper_head) + " (n,m,tol):" + " nb of free (refined) parameters: " + fmt_int(n, 5) +
              ", number of observations: " + fmt_int(m, 5) + ", tolerance: " + fmt_fixed(tolerance, 10, 7);
    return false;
}

// Improper input the classical check does not see: message and module error.
bool refuse(std::string& message, const std::string& why) {
    // The result is always false, so a check can return the call directly and report and fail in
    // one statement.
    message = std::string(improper_head) + ": " + why;
    optim_state().error.set(message);
    return false;
}

bool capacity_ok(int n, int m, std::optional<core::VecView<float>> residuals_out, std::string& message) {
    if (n > max_fit_parameters)
        return refuse(message, "nb of free (refined) parameters: " + fmt_int(n, 5) + " exceeds " +
                                   std::to_string(max_fit_parameters));
    // A longer array is accepted, since copy_residuals fills just the first m elements. A shorter
    // one is refused here because that copy does no bounds check of its own.
    if (residuals_out && residuals_out->size() < m)
        return refuse(message, "the residuals array holds " + fmt_int(residuals_out->size(), 5) +
                                   " elements, fewer than the " + fmt_int(m, 5) + " observations");
    return true;
}

// The codes of the vector against free_count (the invariants of the records).
bool codes_ok(const Fit_Parameter_Vector& v, int n, std::string& message) {
    if (v.count < 0 || v.count > max_fit_parameters)
        return refuse(message, "number of model parameters: " + fmt_int(v.count, 5) + " outside 0.." +
                                   std::to_string(max_fit_parameters));
    // Without links a code is a mere flag: zero is fixed, anything else refined, and the free
    // number follows from the position in the vector. Codes 1, 0, 7 are therefore accepted with n
    // = 2, but not with n = 3.
    if (!v.linked) {
        int refined = 0;
        for (int k = 0; k < v.count; ++k) refined += v.codes[k] != 0;
        if (refined != n)
            return refuse(message, "nb of free (refined) parameters: " + fmt_int(n, 5) +
                                       ", number of non-zero codes: " + fmt_int(refined, 5));
        return true;
    }
    // With links a code is the number of the free parameter it follows, and several model
    // parameters may share one. For n = 2 the codes 1, 2, 1 pass, while 1, 1, 0 fail because
    // number 2 has no carrier and would have no start value.
    std::vector<char> carried(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < v.count; ++k) {
        const int c = v.codes[k];
        if (c == 0) continue;
        if (c < 0 || c > n)
            return refuse(message, "code of model parameter #" + fmt_int(k + 1, 5) + ": " + fmt_int(c, 5) +
                                       " is not a free-parameter number 1.." + fmt_int(n, 5));
        // Codes are 1-based while the working arrays are 0-based, hence the shift by one here and
        // in gather_free and write_back.
        carried[static_cast<std::size_t>(c - 1)] = 1;
    }
    for (int j = 0; j < n; ++j)
        if (!carried[static_cast<std::size_t>(j)])
            return refuse(message, "free parameter #" + fmt_int(j + 1, 5) + " is carried by no model parameter");
    return true;
}

// The free parameters' start values (and names) from the vector.
void gather_free(const Fit_Parameter_Vector& v, int n, std::vector<float>& x, bool write_names) {
    Optim_State& st = optim_state();
    if (v.linked) {
        std::vector<char> done(static_cast<std::size_t>(n), 0);
        for (int k = 0; k < v.count; ++k) {
            const int c = v.codes[k];
            // The first model parameter carrying a free number supplies its start value and name.
            // Later carriers are skipped and are moved by their multipliers in write_back. The
            // index needs no upper check because codes_ok has bounded the codes by n.
            if (c <= 0 || done[static_cast<std::size_t>(c - 1)]) continue;
            done[static_cast<std::size_t>(c - 1)] = 1;
            x[static_cast<std::size_t>(c - 1)] = v.values[k];
            if (write_names) st.free_names[static_cast<std::size_t>(c - 1)] = v.names[k];
        }
        return;
    }
    // Free numbers are handed out in vector order. write_back must walk the vector in the same
    // order, or fitted values would land on the wrong parameters.
    int j = 0;
    for (int k = 0; k < v.count; ++k) {
        if (v.codes[k] == 0) continue;
        x[static_cast<std::size_t>(j)] = v.values[k];
        if (write_names) st.free_names[static_cast<std::size_t>(j)] = v.names[k];
        ++j;
    }
}

// Values and sigmas back into the vector (the two binding modes).
void write_back(Fit_Parameter_Vector& v, const std::vector<float>& saved, const std::vector<float>& x0,
                const std::vector<float>& x, const std::vector<float>& sigma) {
    int j = 0;
    for (int k = 0; k < v.count; ++k) {
        const int c = v.codes[k];
        if (c == 0) {
            // A fixed parameter keeps its value and reports a zero sigma, which also clears what
            // an earlier fit may have left there.
            v.sigmas[k] = 0.0f;
            continue;
        }
        if (v.linked) {
            const auto f = static_cast<std::size_t>(c - 1);
            // A linked parameter moves by the shift of its free parameter, not to its value. With
            // a saved value of 2.0, a multiplier of 0.5 and a free parameter going from 1.0 to
            // 1.4, the result is 2.0 + 0.5 * 0.4 = 2.2. Carriers of one free number thus keep
            // their own offsets.
            v.values[k] = saved[static_cast<std::size_t>(k)] + v.multipliers[k] * (x[f] - x0[f]);
            v.sigmas[k] = sigma[f] * v.multipliers[k];
        } else {
            v.values[k] = x[static_cast<std::size_t>(j)];
            v.sigmas[k] = sigma[static_cast<std::size_t>(j)];
            ++j;
        }
    }
}

// The view addresses the matrix's own storage, with the matrix order as the column stride.
// Whatever is written through it, such as the inverse, lands in the module matrix itself.
core::MatView<float> leading_block(Fit_Matrix& a, int n) { return core::MatView<float>(&a(0, 0), n, n, 1, a.order()); }

// Curvature matrix P R^T R P^T (J^T J in free order) and the scaled matrix
// with its ridge; d receives the scale factors.
void curvature_and_scaled(int n, core::MatView<const float> fjac, const std::vector<int>& ipvt, float ridge,
                          std::vector<float>& d) {
    Optim_State& st = optim_state();
    // Both matrices are sized before any element is written. They live in the module state, so
    // their contents are replaced by each fit that gets this far.
    st.curvature_matrix.reserve_order(n);
    st.correlation_matrix.reserve_order(n);
    const core::Matrix<float> r = core::Upper_Triangle_Copy_R(fjac.block(n, n), n);
    Fit_Matrix& cm = st.curvature_matrix;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j <= k; ++j) {
            // Element (j, k) of R^T R. The sum can stop at j because R is upper triangular and
            // column j is zero below its diagonal.
            float sum = 0.0f;
            for (int l = 0; l <= j; ++l) sum += r(l, j) * r(l, k);
            // The pivots take factor columns back to free-parameter numbers. With R = [2 1; 0 3]
            // and pivots 1, 0, R^T R is [4 2; 2 10], so cm(1,1) = 4, cm(0,0) = 10 and both
            // off-diagonal elements are 2.
            cm(ipvt[j], ipvt[k]) = sum;
            cm(ipvt[k], ipvt[j]) = sum;
        }
    // A parameter without curvature gets the scale 1, which keeps the division below defined.
    // Later code that must recognise such a parameter has to look at cm, not at d.
    for (int k = 0; k < n; ++k) d[static_cast<std::size_t>(k)] = cm(k, k) > 0.0f ? cm(k, k) : 1.0f;
    Fit_Matrix& cr = st.correlation_matrix;
    // sqrt(d_i d_j) in double: the product of two large singles overflows.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            cr(i, j) = static_cast<float>(static_cast<double>(cm(i, j)) /
                                          std::sqrt(static_cast<double>(d[static_cast<std::size_t>(i)]) *
                                                    static_cast<double>(d[static_cast<std::size_t>(j)])));
    // This comes after the scaling loop, which also writes the diagonal and would otherwise
    // overwrite the ridge.
    for (int k = 0; k < n; ++k) cr(k, k) = ridge;
}

// Turns the end code into text. The converged flag is only ever raised here, so the caller must
// clear it beforehand; written tells whether the text is to replace the message already held.
std::string outcome_message(int info, float chi2_0, float tolerance, int maxfev, bool four_blanks_3_4,
                            bool& converged, bool& written) {
    const std::string head = "Initial Chi2:" + fmt_general(chi2_0, 12, 5);
    const std::string lead = "     Convergence reached: ";
    const std::string lead34 = four_blanks_3_4 ? "    Convergence reached: " : lead;
    written = true;
    switch (info) {
        case 1:
            converged = true;
            return head + lead + "The relative error in the sum of squares is at most " + fmt_exp(tolerance, 12, 5);
        case 2:
            converged = true;
            return head + lead + "The relative error between x and the solution is at most " +
                   fmt_exp(tolerance, 12, 5);
        case 3:
            converged = true;
            return head + lead34 +
                   "The relative error in the sum of squares and the difference between x and the solution are "
                   "both at most " +
                   fmt_exp(tolerance, 12, 5);
        case 4:
        case 8:
            converged = true;
            return head + lead34 + "Residuals vector is orthogonal to the columns of the Jacobian to machine precision";
        case 5:
            return "Convergence NOT reached: Number of calls to model function with iflag=1 has reached " +
                   fmt_int(maxfev, 6);
        case 6:
            return "Convergence NOT reached: Provided tolerance " + fmt_exp(tolerance, 12, 5) +
                   " is too small! No further reduction in the sum of squares is possible";
        case 7:
            return "Convergence NOT reached: Provided tolerance " + fmt_exp(tolerance, 12, 5) +
                   " is too small! No further improvement in the approximate solution x is possible";
        // Reached for 0, which a run that could not start or a failed inversion gives, and for the
        // negative codes of a stop asked for by the model function. The caller then keeps its
        // earlier message, so the singular-matrix text survives.
        default:
            written = false;
            return {};
    }
}

// The diagnostic listing of the forward-difference fit; false on a failed write.
class Listing {
public:
    explicit Listing(int unit) : unit_(unit) {}
    void line(const std::string& text) {
        // After the first failed write all further lines are dropped. The error is recorded once
        // and the fit itself carries on.
        if (ok_ && core::unit_write_record(unit_, text) != 0) fail();
    }
    // Up to 100 values a line in G10.3.
    template <class Get>
    void values(int count, Get get) {
        std::string rec;
        for (int i = 0; i < count; ++i) {
            core::put_general(rec, get(i), 10, 3);
            // The record goes out at each hundredth value and at the last one, so 250 values give
            // lines of 100, 100 and 50. A count of zero writes nothing.
            if ((i + 1) % 100 == 0 || i + 1 == count) {
                line(rec);
                rec.clear();
            }
        }
    }
    bool ok() const { return ok_; }

private:
    void fail() {
        ok_ = false;
        std::string why = core::unit_last_error();
        optim_state().error.set(" Error writing the LM-fit listing on unit " + std::to_string(unit_) +
                                (why.empty() ? std::string() : ": " + why));
    }
    int unit_;
    bool ok_ = true;
};

// Steps shared by the drivers after the iteration: the module matrices and the
// standard deviations. Returns the end code as the outcome table sees it.
int sigmas_from_curvature(int n, core::MatView<const float> fjac, const std::vector<int>& ipvt,
                          const Driver_Style& style, std::vector<float>& sigma, int info, std::string& message,
                          std::optional<int> unit) {
    Optim_State& st = optim_state();
    std::vector<float> d(static_cast<std::size_t>(n));
    // Must come first: it fills both module matrices and d, on which the listing, the inversion
    // and the sigmas all depend.
    curvature_and_scaled(n, fjac, ipvt, style.ridge, d);
    Fit_Matrix& cm = st.curvature_matrix;
    Fit_Matrix& cr = st.correlation_matrix;
    std::optional<Listing> listing;
    if (unit) {
        listing.emplace(*unit);
        listing->line("  Output pseudo-Jacobian for " + fmt_int(n, 5) + " free parameters");
        listing->line("");
        // After the factorisation these n rows hold R in pivoted column order on and above the
        // diagonal, not the derivatives the model function delivered.
        for (int i = 0; i < n; ++i) listing->values(n, [&](int j) { return fjac(i, j); });
        listing->line("");
        listing->line("  Diagonal of the calculated Curvature matrix for " + fmt_int(n, 5) + " free parameters");
        listing->line("");
        listing->values(n, [&](int i) { return cm(i, i); });
        // The extremes have to be taken now, because the inversion below overwrites cr. They
        // include the ridge on the diagonal.
        float hi = cr(0, 0), lo = cr(0, 0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                hi = std::max(hi, cr(i, j));
                lo = std::min(lo, cr(i, j));
            }
        listing->line("  Maxvalue of Correl before inversion: " + fmt_general(hi, 14, 4));
        listing->line("  Minvalue of Correl before inversion: " + fmt_general(lo, 14, 4));
    }
    bool singular = false;
    const core::MatView<float> block = leading_block(cr, n);
    // Source and destination are the same block, so from here on cr holds the inverse, or what the
    // factorisation left behind if singular is set.
    core::Invert_Matrix_LU(block, block, singular);
    if (listing) {
        listing->line("");
        listing->line("  Diagonal of the Inverse Correlation matrix for " + fmt_int(n, 5) + " free parameters");
        listing->line("");
        listing->values(n, [&](int i) { return cr(i, i); });
        listing->line("");
        listing->line("  Variances for " + fmt_int(n, 5) + " free parameters");
        listing->line("");
        listing->values(n, [&](int i) { return cr(i, i) / cm(i, i); });
    }
    if (!singular) {
        // Dividing by d undoes the scaling: an inverse diagonal of 1.25 with d = 5 gives
        // sqrt(0.25) = 0.5. The absolute value keeps a slightly negative element from producing a
        // NaN. The sigmas are not multiplied by the reduced chi-square.
        for (int j = 0; j < n; ++j)
            sigma[static_cast<std::size_t>(j)] = std::sqrt(std::fabs(cr(j, j) / d[static_cast<std::size_t>(j)]));
        return info;
    }
    // In this style the end code is kept, so a converged fit still reports convergence and the
    // trouble shows only in the module error. The test uses cm because d has already replaced a
    // zero curvature by 1.
    if (style.dubious_sigmas) {
        for (int j = 0; j < n; ++j)
            sigma[static_cast<std::size_t>(j)] =
                cm(j, j) <= 0.0f ? 99999.9f : std::sqrt(std::fabs(cr(j, j) / cm(j, j)));
        st.error.set(" => Singular Matrix at the end of LM_Der for calculating std deviations ... provided sigmas "
                     "are dubious!");
        return info;
    }
    // In the strict style the sigmas keep the zeros they came in with. The first non-positive
    // diagonal names the parameter, counted from 1, and turns the end code into 0, so that
    // outcome_message neither overwrites this text nor reports convergence. If no such diagonal is
    // found, the end code stands.
    for (int j = 0; j < n; ++j)
        if (cr(j, j) <= 0.0f) {
            message = "Final Singular Matrix!, problem with parameter #" + fmt_int(j + 1, 3);
            info = 0;
            break;
        }
    st.error.set(" Singular Matrix at the end of LM_Der for calculating std deviations ...");
    return info;
}

void copy_residuals(const std::vector<float>& fvec, std::optional<core::VecView<float>> out) {
    if (!out) return;
    for (std::size_t i = 0; i < fvec.size(); ++i) (*out)[static_cast<std::ptrdiff_t>(i)] = fvec[i];
}

// The fit over a vector, with either iteration.
template <class Iterate>
void fit_vector(Iterate&& iterate, int m, Fit_Conditions& c, Fit_Parameter_Vector& v, float& chi2,
                std::string& message, std::optional<core::VecView<float>> residuals_out, const Driver_Style& style,
                int maxfev_fallback, std::optional<int> unit) {
    // The outputs get their failure values before any check, so an early return leaves a defined
    // state: not converged, chi2 at its unset value and the message of the check.
    c.converged = false;
    const int n = c.free_count;
    chi2 = chi2_unset;
    message = " ";
    if (!basic_input_ok(n, m, c.tolerance, message)) return;
    if (!capacity_ok(n, m, residuals_out, message) || !codes_ok(v, n, message)) return;

    const auto un = static_cast<std::size_t>(n);
    std::vector<float> x(un), sigma(un, 0.0f), fvec(static_cast<std::size_t>(m));
    // The values as they were before the fit. write_back adds the shifts of linked parameters to
    // these.
    std::vector<float> saved(v.values.begin(), v.values.begin() + v.count);
    gather_free(v, n, x, style.write_free_names);
    // Copied before the iteration overwrites x; the difference between the two is the shift that
    // linked parameters follow.
    const std::vector<float> x0 = x;
    core::Matrix<float> fjac(m, n);
    std::vector<int> ipvt(un);

    int maxfev = c.max_cycles;
    // With a fallback, a limit below 5n is taken as too small and replaced, also in the caller's
    // conditions. For n = 10, a limit of 30 and a fallback of 200 it becomes 200 * 11 = 2200. A
    // fallback of 0 leaves the limit alone.
    if (maxfev_fallback > 0 && maxfev < 5 * n) {
        maxfev = maxfev_fallback * (n + 1);
        c.max_cycles = maxfev;
    }
    int info = 0;
    float chi2_0 = 0.0f;
    const bool factorised = iterate(x, fvec, fjac, ipvt, maxfev, info, chi2_0);
    chi2 = chi2_rule(fvec, m, n);
    // Without a valid R at the end, the sigmas stay zero and the module matrices keep what they
    // held before.
    if (factorised) info = sigmas_from_curvature(n, fjac.view(), ipvt, style, sigma, info, message, unit);
    // Done however the iteration ended, so after a stop or an exhausted limit the vector still
    // receives the last accepted point.
    write_back(v, saved, x0, x, sigma);
    bool written = false;
    std::string text = outcome_message(info, chi2_0, c.tolerance, maxfev, style.four_blanks_3_4, c.converged, written);
    if (written) message = std::move(text);
    copy_residuals(fvec, residuals_out);
}

}  // namespace

void LM_Fit_Jacobian(const LM_Jacobian_Routine& fcn, int m, Fit_Conditions& conditions,
                     Fit_Parameter_Vector& parameters, float& chi2, bool /*flag*/, std::string& message,
                     std::optional<core::VecView<float>> residuals_out) {
    const Fit_Conditions& c = conditions;
    auto iterate = [&](std::vector<float>& x, std::vector<float>& fvec, core::Matrix<float>& fjac,
                       std::vector<int>& ipvt, int maxfev, int& info, float& chi2_0) {
        const int n = c.free_count;
        int iflag = 1;
        // An extra evaluation at the start point, used for the initial chi-square in the message.
        // The iteration evaluates this point again, and this call does not enter its count.
        fcn(m, n, core::VecView<const float>(x), core::VecView<float>(fvec), fjac.view(), iflag);
        chi2_0 = chi2_rule(fvec, m, n);
        int nfev = 0, njev = 0;
        // The one tolerance serves both the sum of squares and the solution. The gradient
        // tolerance is zero, so that test succeeds only when the scaled gradient norm is exactly
        // zero.
        return detail::lm_iterate_jacobian(fcn, m, n, x, fvec, fjac.view(), c.tolerance, c.tolerance, 0.0f, maxfev,
                                           100.0f, c.print_interval, info, nfev, njev, ipvt);
    };
    fit_vector(iterate, m, conditions, parameters, chi2, message, residuals_out, jacobian_style, 0, std::nullopt);
}

void LM_Fit_Forward_Diff(const LM_Residual_Routine& fcn, int m, Fit_Conditions& conditions,
                         Fit_Parameter_Vector& parameters, float& chi2, std::string& message,
                         std::optional<core::VecView<float>> residuals_out, std::optional<int> unit) {
    const Fit_Conditions& c = conditions;
    auto iterate = [&](std::vector<float>& x, std::vector<float>& fvec, core::Matrix<float>& fjac,
                       std::vector<int>& ipvt, int maxfev, int& info, float& chi2_0) {
        const int n = c.free_count;
        int iflag = 1;
        fcn(m, n, core::VecView<const float>(x), core::VecView<float>(fvec), iflag);
        chi2_0 = chi2_rule(fvec, m, n);
        int nfev = 0;
        // The zero for the function precision makes the iteration derive its difference step from
        // the machine precision.
        return detail::lm_iterate_forward_diff(fcn, m, n, x, fvec, c.tolerance, c.tolerance, 0.0f, maxfev, 0.0f,
                                               100.0f, c.print_interval, info, nfev, fjac.view(), ipvt);
    };
    // The fallback is twice the array driver's 100 because each forward-difference Jacobian adds n
    // calls to the evaluation count.
    fit_vector(iterate, m, conditions, parameters, chi2, message, residuals_out, forward_diff_style, 200, unit);
}

void LM_Fit_Jacobian_Array(const LM_Jacobian_Routine& fcn, int m, Fit_Conditions& conditions,
                           core::VecView<float> x, core::VecView<float> sx, float& chi2, bool /*flag*/,
                           std::string& message, std::optional<core::VecView<float>> residuals_out) {
    Fit_Conditions& c = conditions;
    c.converged = false;
    const int n = c.free_count;
    chi2 = chi2_unset;
    message = " ";
    if (!basic_input_ok(n, m, c.tolerance, message)) return;
    if (!capacity_ok(n, m, residuals_out, message)) return;
    // The views are indexed up to n - 1 below, so both must be long enough. Longer ones are
    // accepted and their tails stay untouched.
    if (x.size() < n || sx.size() < n) {
        refuse(message, "the arrays of values and sigmas hold " + fmt_int(std::min(x.size(), sx.size()), 5) +
                            " elements, fewer than the " + fmt_int(n, 5) + " free parameters");
        return;
    }
    const auto un = static_cast<std::size_t>(n);
    std::vector<float> xs(un), sigma(un, 0.0f), fvec(static_cast<std::size_t>(m));
    // The fit works on a copy, and the caller's array is not written until the iteration has
    // returned.
    for (int j = 0; j < n; ++j) xs[static_cast<std::size_t>(j)] = x[j];
    core::Matrix<float> fjac(m, n);
    std::vector<int> ipvt(un);
    int iflag = 1;
    fcn(m, n, core::VecView<const float>(xs), core::VecView<float>(fvec), fjac.view(), iflag);
    const float chi2_0 = chi2_rule(fvec, m, n);
    // The same rule as in fit_vector: with n = 3 a limit of 10 is below 15 and becomes 400,
    // visible to the caller.
    if (c.max_cycles < 5 * n) c.max_cycles = 100 * (n + 1);
    int info = 0, nfev = 0, njev = 0;
    const bool factorised =
        detail::lm_iterate_jacobian(fcn, m, n, xs, fvec, fjac.view(), c.tolerance, c.tolerance, 0.0f, c.max_cycles,
                                    100.0f, c.print_interval, info, nfev, njev, ipvt);
    for (int j = 0; j < n; ++j) x[j] = xs[static_cast<std::size_t>(j)];
    chi2 = chi2_rule(fvec, m, n);
    if (factorised) info = sigmas_from_curvature(n, fjac.view(), ipvt, array_style, sigma, info, message, std::nullopt);
    // These are zeros when no valid factorisation was left or the strict singular case applied.
    for (int j = 0; j < n; ++j) sx[j] = sigma[static_cast<std::size_t>(j)];
    bool written = false;
    std::string text = outcome_message(info, chi2_0, c.tolerance, c.max_cycles, false, c.converged, written);
    if (written) message = std::move(text);
    copy_residuals(fvec, residuals_out);
}

void LM_Simple_Jacobian(const LM_Jacobian_Routine& fcn, int m, int n, core::VecView<float> x,
                        core::VecView<float> fvec, core::MatView<float> fjac, float tol, int nprint, int& info,
                        core::VecView<int> ipvt) {
    info = 0;
    // Improper input returns with info = 0 before the model function is called. No message or
    // module error is set here.
    if (n < 1 || m < n || tol < 0.0f) return;
    int nfev = 0, njev = 0;
    LM_Iterate_Jacobian(fcn, m, n, x, fvec, fjac, tol, tol, 0.0f, 100 * (n + 1), 1, 100.0f, nprint, info, nfev, njev,
                        ipvt);
    // Both codes mean that the residuals are orthogonal to the Jacobian's columns, 8 being the
    // test against machine precision. Callers need to know only 4.
    if (info == 8) info = 4;
}

void LM_Simple_Forward_Diff(const LM_Residual_Routine& fcn, int m, int n, core::VecView<float> x,
                            core::VecView<float> fvec, float tol, int nprint, int& info, core::VecView<int> ipvt) {
    info = 0;
    if (n < 1 || m < n || tol < 0.0f) return;
    // The Jacobian is local to the call, so the caller gets the pivots but not the factor they
    // belong to.
    core::Matrix<float> fjac(m, n);
    int nfev = 0;
    // With n = 2 the limit is 600 evaluations, including those spent on the difference quotients.
    LM_Iterate_Forward_Diff(fcn, m, n, x, fvec, tol, tol, 0.0f, 200 * (n + 1), 0.0f, 1, 100.0f, nprint, info, nfev,
                            fjac.view(), ipvt);
    if (info == 8) info = 4;
}

}  // namespace kestrel::optim
