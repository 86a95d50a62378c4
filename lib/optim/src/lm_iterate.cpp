// SPDX-License-Identifier: GPL-3.0-or-later
// The Levenberg-Marquardt iterations with the caller's Jacobian and with a
// forward-difference Jacobian (MINPACK lmder and lmdif) in single precision.
// One trust-region loop serves both; they differ in how the Jacobian is formed
// and counted and in the monitoring call's arguments.
#include "kestrel/optim/lm_fit.hpp"
#include "kestrel/optim/lm_qr.hpp"
#include "lm_kernels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kestrel::optim::detail {
namespace {

bool views_fit(int m, int n, core::VecView<float> x, core::VecView<float> fvec, core::MatView<float> fjac,
               core::VecView<int> ipvt) {
    // Negative sizes count as zero, so they pass this test and are turned away later by
    // run_can_start.
    const int mm = std::max(m, 0), nn = std::max(n, 0);
    return x.size() >= nn && fvec.size() >= mm && fjac.rows() >= mm && fjac.cols() >= nn && ipvt.size() >= nn;
}

// The work storage of a run, zeroed: in the object itself for the small
// problems whose cost is the iteration's bookkeeping, else on the heap.
template <class T, std::size_t Local>
class Work_Store {
public:
    explicit Work_Store(std::size_t n) : heap_(n > Local ? n : 0) {
        // Up to Local elements live inside the object, more go on the heap: with Local = 512, a
        // request for 512 stays local and 513 allocates. The local array starts uninitialised,
        // which is why its used part is filled here.
        p_ = n > Local ? heap_.data() : local_.data();
        if (n <= Local) std::fill_n(p_, n, T{});  // the heap's vector is zeroed already
    }
    // p_ may point into the object's own array, so a copied object would refer to the storage of
    // its source.
    Work_Store(const Work_Store&) = delete;
    Work_Store& operator=(const Work_Store&) = delete;
    T* data() noexcept { return p_; }

private:
    std::array<T, Local> local_;
    std::vector<T> heap_;
    T* p_;
};

// Floats of the loop's work storage.
std::size_t loop_work_size(int m, int n) noexcept {
    // Five vectors of n (diag, qtf, wa1, wa2, wa3) and one of m (wa4). For n = 3 and m = 20 that
    // is 35 floats. It must match the carving at the top of trust_region_loop.
    return 5 * static_cast<std::size_t>(n) + static_cast<std::size_t>(m);
}

// The trust-region loop. eval(xp, f, iflag) gives residuals at xp into f;
// jacobian(xp, fv, iflag) fills fjac at xp (fv: the residuals there) and
// counts itself; monitor(xp, fv, iflag) is the monitoring call. x (n) and
// fvec (m) are contiguous working copies, work holds loop_work_size(m, n)
// zeros.
template <class Eval, class Jacobian, class Monitor>
bool trust_region_loop(int m, int n, float* x, float* fvec, Mat fjac, float ftol, float xtol, float gtol,
                       int maxfev, float factor, int nprint, int& info, int& nfev, int* ipvt,
                       bool& ever_factorised, float* work, Eval&& eval, Jacobian&& jacobian, Monitor&& monitor) {
    float* const diag = work;
    float* const qtf = diag + n;
    float* const wa1 = qtf + n;
    float* const wa2 = wa1 + n;
    float* const wa3 = wa2 + n;
    float* const wa4 = wa3 + n;  // m
    bool factorised = false;
    int iflag = 1;
    eval(x, fvec, iflag);
    nfev = 1;
    // A negative iflag is the model function's request to stop. Nothing has been factorised yet,
    // so the caller must not use the Jacobian as R.
    if (iflag < 0) {
        info = iflag;
        return factorised;
    }
    float fnorm = enorm(m, fvec);
    float par = 0.0f, delta = 0.0f, xnorm = 0.0f;
    for (int iter = 1;;) {
        factorised = false;  // the new Jacobian overwrites R
        iflag = 2;
        jacobian(x, fvec, iflag);
        if (iflag < 0) break;
        // Monitoring calls carry iflag = 0 and come at iterations 1, 1 + nprint and so on. One may
        // also stop the run, and as the new Jacobian is not yet factorised, the result is then
        // false.
        if (nprint > 0) {
            iflag = 0;
            if ((iter - 1) % nprint == 0) monitor(x, fvec, iflag);
            if (iflag < 0) break;
        }
        // Leaves the diagonal of R in wa1 and the column norms in wa2, the latter indexed by
        // original column rather than by pivot position.
        qrfac(m, n, fjac, true, ipvt, wa1, wa2, wa3);
        ever_factorised = true;
        if (iter == 1) {
            for (int j = 0; j < n; ++j) {
                // The scale of a parameter is the norm of its Jacobian column. A zero column gets
                // 1, since a zero scale would leave that direction unbounded.
                diag[j] = wa2[j] == 0.0f ? 1.0f : wa2[j];
                wa3[j] = diag[j] * x[j];
            }
            xnorm = enorm(n, wa3);
            // The first trust radius is a multiple of the scaled length of x. A start at the
            // origin would give a radius of zero, so the factor itself is used there.
            delta = factor * xnorm;
            if (delta == 0.0f) delta = factor;
        }
        // Q^T fvec, its first n elements kept; R's diagonal into fjac.
        std::copy(fvec, fvec + m, wa4);
        for (int j = 0; j < n; ++j) {
            const float* cj = fjac.col(j);
            const float ajj = cj[j * fjac.rs];
            // Until the end of this pass the diagonal holds the head of the Householder vector,
            // with R's own diagonal kept in wa1. The reflection must be applied before the element
            // is replaced; a zero head means there is nothing to apply.
            if (ajj != 0.0f) {
                const float* u = cj + j * fjac.rs;
                float* w = wa4 + j;
                const float temp = -dot(m - j, u, fjac.rs, w, 1) / ajj;
                for (int i = 0; i < m - j; ++i) w[i] += u[i * fjac.rs] * temp;
            }
            fjac(j, j) = wa1[j];
            qtf[j] = wa4[j];
        }
        factorised = true;
        // Scaled gradient norm.
        float gnorm = 0.0f;
        // With zero residuals gnorm stays 0 and the test below ends the run with code 4, even for
        // gtol = 0. This also avoids dividing by a zero norm.
        if (fnorm != 0.0f) {
            for (int j = 0; j < n; ++j) {
                const int l = ipvt[j];
                if (wa2[l] == 0.0f) continue;
                float sum = 0.0f;
                for (int i = 0; i <= j; ++i) sum += fjac(i, j) * (qtf[i] / fnorm);
                gnorm = std::max(gnorm, std::fabs(sum / wa2[l]));
            }
        }
        if (gnorm <= gtol) info = 4;
        if (info != 0) break;
        // The scales can grow but never shrink. This has to happen before the inner loop, which
        // reuses wa2 for the trial point.
        for (int j = 0; j < n; ++j) diag[j] = std::max(diag[j], wa2[j]);

        float ratio = 0.0f;
        // Tries steps from the same Jacobian, with a new radius each time, until one is accepted
        // or an end code is set. A rejected step costs one evaluation but no new Jacobian.
        do {
            lmpar(n, fjac, ipvt, diag, qtf, delta, par, wa1, wa2, wa3, wa4);
            for (int j = 0; j < n; ++j) {
                // lmpar delivers the step with the opposite sign. After this, wa1 is the step, wa2
                // the trial point and wa3 the scaled step whose length is compared with the
                // radius.
                wa1[j] = -wa1[j];
                wa2[j] = x[j] + wa1[j];
                wa3[j] = diag[j] * wa1[j];
            }
            const float pnorm = enorm(n, wa3);
            if (iter == 1) delta = std::min(delta, pnorm);
            iflag = 1;
            // Trial residuals go to wa4, so x and fvec still hold the last accepted point if the
            // step is rejected or the function asks to stop.
            eval(wa2, wa4, iflag);
            ++nfev;
            if (iflag < 0) break;
            const float fnorm1 = enorm(m, wa4);

            // Relative reduction of the sum of squares: norms of 10 before and 8 after give 1 -
            // 0.64 = 0.36. A norm ten times larger or more counts as -1 outright, which avoids
            // squaring a huge quotient.
            float actred = -1.0f;
            if (0.1f * fnorm1 < fnorm) {
                const float q = fnorm1 / fnorm;
                actred = 1.0f - q * q;
            }
            // Forms R P^T p, whose norm equals that of J p. The predicted reduction thus comes
            // from the factor, without the original Jacobian, which has been overwritten.
            for (int j = 0; j < n; ++j) {
                wa3[j] = 0.0f;
                const float temp = wa1[ipvt[j]];
                for (int i = 0; i <= j; ++i) wa3[i] += fjac(i, j) * temp;
            }
            const float temp1 = enorm(n, wa3) / fnorm;
            const float temp2 = (std::sqrt(par) * pnorm) / fnorm;
            const float prered = temp1 * temp1 + temp2 * temp2 / 0.5f;
            const float dirder = -(temp1 * temp1 + temp2 * temp2);
            // Compares the actual with the predicted reduction. A zero prediction gives 0, which
            // counts as a rejected step.
            ratio = prered != 0.0f ? actred / prered : 0.0f;

            // A poor prediction shrinks the radius by a factor between 0.1 and 0.5 and raises par
            // by its inverse. With actred = -1 and dirder = -0.5 the factor is -0.25 / -1 = 0.25.
            if (ratio <= 0.25f) {
                float temp = actred >= 0.0f ? 0.5f : 0.5f * dirder / (dirder + 0.5f * actred);
                if (0.1f * fnorm1 >= fnorm || temp < 0.1f) temp = 0.1f;
                delta = temp * std::min(delta, pnorm / 0.1f);
                par /= temp;
            } else if (par == 0.0f || ratio >= 0.75f) {
                delta = pnorm / 0.5f;
                par *= 0.5f;
            }
            // The step is accepted. x takes the trial point first, because wa2 is then reused for
            // the scaled x that gives xnorm.
            if (ratio >= 1.0e-4f) {
                for (int j = 0; j < n; ++j) {
                    x[j] = wa2[j];
                    wa2[j] = diag[j] * x[j];
                }
                std::copy(wa4, wa4 + m, fvec);
                xnorm = enorm(n, wa2);
                fnorm = fnorm1;
                ++iter;
            }
            if (std::fabs(actred) <= ftol && prered <= ftol && 0.5f * ratio <= 1.0f) info = 1;
            if (delta <= xtol * xnorm) info = 2;
            // Code 2 has just overwritten a possible 1, so the first condition is tested again to
            // recognise that both hold.
            if (std::fabs(actred) <= ftol && prered <= ftol && 0.5f * ratio <= 1.0f && info == 2) info = 3;
            if (info != 0) break;
            // The limit is looked at only after a trial step, so nfev can end above maxfev,
            // notably when a difference Jacobian has added n calls. The tests that follow may
            // replace 5 by 6, 7 or 8, the last match winning.
            if (nfev >= maxfev) info = 5;
            if (std::fabs(actred) <= lm_epsmch && prered <= lm_epsmch && 0.5f * ratio <= 1.0f) info = 6;
            if (delta <= lm_epsmch * xnorm) info = 7;
            if (gnorm <= lm_epsmch) info = 8;
            if (info != 0) break;
        } while (ratio < 1.0e-4f);
        if (iflag < 0 || info != 0) break;
    }
    if (iflag < 0) info = iflag;
    return factorised;
}

template <class T>
void gather(core::VecView<T> v, int n, T* out) {
    for (int i = 0; i < n; ++i) out[i] = v[i];
}
template <class T>
void scatter(const T* w, core::VecView<T> v) {
    // The length comes from the view, not from the buffer, so callers trim their views to the
    // problem size with head() first.
    for (std::ptrdiff_t i = 0; i < v.size(); ++i) v[i] = w[i];
}

// The tolerances and limits a run can start from.
bool run_can_start(int m, int n, float ftol, float xtol, float gtol, int maxfev, float factor) noexcept {
    // When this fails, info stays 0 and the caller's x, fvec and pivots are not written.
    return !(n <= 0 || m < n || ftol < 0.0f || xtol < 0.0f || gtol < 0.0f || maxfev <= 0 || factor <= 0.0f);
}

// The run's last point and residuals back to the caller, and the pivots once
// a factorisation has set them.
void hand_back(const float* xs, const float* fs, const int* ps, bool ever, core::VecView<float> x,
               core::VecView<float> fvec, core::VecView<int> ipvt) {
    scatter(xs, x);
    scatter(fs, fvec);
    // Before the first factorisation the pivot buffer holds only zeros, which would overwrite the
    // caller's array with a meaningless permutation.
    if (ever) scatter(ps, ipvt);
}

// With printing asked for, one more call at the final point.
template <class Eval>
void final_call(int nprint, const Eval& call, float* xs, float* fs) {
    // This runs after hand_back on the working copies, so residuals the function changes here do
    // not reach the caller's fvec. It is also made when the run could not start, and its iflag is
    // ignored.
    if (nprint > 0) {
        int iflag = 0;
        call(xs, fs, iflag);
    }
}

}  // namespace

bool lm_iterate_jacobian(const LM_Jacobian_Routine& fcn, int m, int n, core::VecView<float> x,
                         core::VecView<float> fvec, core::MatView<float> fjac, float ftol, float xtol,
                         float gtol, int maxfev, float factor, int nprint, int& info, int& nfev, int& njev,
                         core::VecView<int> ipvt) {
    info = 0;
    nfev = 0;
    njev = 0;
    if (!views_fit(m, n, x, fvec, fjac, ipvt)) return false;
    const int mm = std::max(m, 0), nn = std::max(n, 0);
    // One block holds x, the residuals and the loop's work, in that order. With m = 100 and n = 5
    // that is 105 + 125 = 230 floats, so no heap is needed.
    Work_Store<float, 512> store(static_cast<std::size_t>(nn + mm) + loop_work_size(mm, nn));
    Work_Store<int, 64> pivots(static_cast<std::size_t>(nn));
    float* const xs = store.data();
    float* const fs = xs + nn;
    int* const ps = pivots.data();
    gather(x, nn, xs);
    gather(fvec, mm, fs);
    // The Jacobian is not copied: the model function and the factorisation both work in the
    // caller's storage through its strides, and R is left there.
    const core::MatView<float> jac = fjac.block(mm, nn);
    auto call = [&](const float* xp, float* fp, int& iflag) {
        fcn(m, n, core::VecView<const float>(xp, nn), core::VecView<float>(fp, mm), jac, iflag);
    };
    bool factorised = false, ever = false;
    if (run_can_start(m, n, ftol, xtol, gtol, maxfev, factor)) {
        const Mat a{jac.data(), jac.row_stride(), jac.col_stride()};
        factorised = trust_region_loop(
            m, n, xs, fs, a, ftol, xtol, gtol, maxfev, factor, nprint, info, nfev, ps, ever, fs + mm, call,
            [&](const float* xp, float* fp, int& iflag) {
                call(xp, fp, iflag);
                ++njev;
            },
            call);
        hand_back(xs, fs, ps, ever, x.head(nn), fvec.head(mm), ipvt.head(nn));
    }
    final_call(nprint, call, xs, fs);
    return factorised;
}

bool lm_iterate_forward_diff(const LM_Residual_Routine& fcn, int m, int n, core::VecView<float> x,
                             core::VecView<float> fvec, float ftol, float xtol, float gtol, int maxfev,
                             float epsfcn, float factor, int nprint, int& info, int& nfev,
                             core::MatView<float> fjac, core::VecView<int> ipvt) {
    info = 0;
    nfev = 0;
    if (!views_fit(m, n, x, fvec, fjac, ipvt)) return false;
    const int mm = std::max(m, 0), nn = std::max(n, 0);
    Work_Store<float, 512> store(static_cast<std::size_t>(nn + 2 * mm) + loop_work_size(mm, nn));
    Work_Store<int, 64> pivots(static_cast<std::size_t>(nn));
    float* const xs = store.data();
    float* const fs = xs + nn;
    float* const wa = fs + mm;  // the perturbed residuals
    int* const ps = pivots.data();
    gather(x, nn, xs);
    gather(fvec, mm, fs);
    auto call = [&](const float* xp, float* fp, int& iflag) {
        fcn(m, n, core::VecView<const float>(xp, nn), core::VecView<float>(fp, mm), iflag);
    };
    bool factorised = false, ever = false;
    if (run_can_start(m, n, ftol, xtol, gtol, maxfev, factor)) {
        const core::MatView<float> jac = fjac.block(mm, nn);
        const Mat a{jac.data(), jac.row_stride(), jac.col_stride()};
        // Step relative to the parameter, taken as the square root of the function's relative
        // error but never below that of the machine precision.
        const float eps = std::sqrt(std::max(epsfcn, lm_epsmch));
        factorised = trust_region_loop(
            m, n, xs, fs, a, ftol, xtol, gtol, maxfev, factor, nprint, info, nfev, ps, ever, wa + mm, call,
            [&](float* xp, const float* fp, int& iflag) {
                for (int j = 0; j < n; ++j) {
                    const float temp = xp[j];
                    // If eps is 0.01, a parameter of 200 is moved by 2. A parameter of 0 would not
                    // move at all, so it takes eps itself as the step.
                    float h = eps * std::fabs(temp);
                    if (h == 0.0f) h = eps;
                    xp[j] = temp + h;
                    call(xp, wa, iflag);
                    xp[j] = temp;  // the last accepted point stays intact on a stop
                    // A stop leaves the remaining columns unfilled. The loop then ends before
                    // factorising, so the mixed matrix is not used as R.
                    if (iflag < 0) break;
                    float* cj = a.col(j);
                    for (int i = 0; i < m; ++i) cj[i * a.rs] = (wa[i] - fp[i]) / h;
                }
                // All n calls are counted, even when the loop above was cut short.
                nfev += n;
            },
            call);
        hand_back(xs, fs, ps, ever, x.head(nn), fvec.head(mm), ipvt.head(nn));
    }
    final_call(nprint, call, xs, fs);
    return factorised;
}

}  // namespace kestrel::optim::detail

namespace kestrel::optim {

void LM_Iterate_Jacobian(const LM_Jacobian_Routine& fcn, int m, int n, core::VecView<float> x,
                         core::VecView<float> fvec, core::MatView<float> fjac, float ftol, float xtol,
                         float gtol, int maxfev, int /*mode*/, float factor, int nprint, int& info, int& nfev,
                         int& njev, core::VecView<int> ipvt) {
    // The returned factorisation flag is dropped, so a caller of this form has only info and the
    // counters to judge whether fjac holds a factor.
    detail::lm_iterate_jacobian(fcn, m, n, x, fvec, fjac, ftol, xtol, gtol, maxfev, factor, nprint, info, nfev,
                                njev, ipvt);
}

void LM_Iterate_Forward_Diff(const LM_Residual_Routine& fcn, int m, int n, core::VecView<float> x,
                             core::VecView<float> fvec, float ftol, float xtol, float gtol, int maxfev,
                             float epsfcn, int /*mode*/, float factor, int nprint, int& info, int& nfev,
                             core::MatView<float> fjac, core::VecView<int> ipvt) {
    detail::lm_iterate_forward_diff(fcn, m, n, x, fvec, ftol, xtol, gtol, maxfev, epsfcn, factor, nprint, info,
                                    nfev, fjac, ipvt);
}

}  // namespace kestrel::optim
