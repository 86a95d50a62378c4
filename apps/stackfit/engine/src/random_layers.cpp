// SPDX-License-Identifier: GPL-3.0-or-later
// Random numbers of the engine: the reproducible subtractive generator of
// the symmetry tests and the intensity threshold (Layer_Random), and the
// drawing of random layer sequences as a Markov chain over the layer types
// (GETLAY), whose draws come from lib/core's uniform source.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/random.hpp"

namespace kestrel::stackfit {

namespace {

constexpr double Rnd_Modulus = 4000000.0;
constexpr double Rnd_Seed_Constant = 1618033.0;
constexpr double Rnd_Scale = 2.5e-7;  // 1 / Rnd_Modulus

// Table slot i (1..55) of the generator.
double& rnd_slot(Stack_Model& m, int i) { return m.rnd_table[static_cast<std::size_t>(i - 1)]; }

}  // namespace

double Layer_Random(int& seed) {
    Stack_Model& m = stack_model();
    if (seed < 0 || m.rnd_ready == 0) {
        m.rnd_ready = 1;
        // |seed| of the most negative int does not fit an int; in double it does.
        double mj = std::fmod(Rnd_Seed_Constant - std::fabs(static_cast<double>(seed)), Rnd_Modulus);
        rnd_slot(m, 55) = mj;
        double mk = 1.0;
        for (int i = 1; i <= 54; ++i) {
            const int ii = (21 * i) % 55;
            rnd_slot(m, ii) = mk;
            double t = mj - mk;
            if (t < 0) t += Rnd_Modulus;
            mj = mk;
            mk = t;
        }
        for (int pass = 0; pass < 4; ++pass)
            for (int i = 1; i <= 55; ++i) {
                double v = rnd_slot(m, i) - rnd_slot(m, 1 + ((i + 30) % 55));
                if (v < 0) v += Rnd_Modulus;
                rnd_slot(m, i) = v;
            }
        m.rnd_cursor = 0;
        m.rnd_lag = 31;
        seed = 1;
    }
    if (++m.rnd_cursor == 56) m.rnd_cursor = 1;
    if (++m.rnd_lag == 56) m.rnd_lag = 1;
    double v = rnd_slot(m, m.rnd_cursor) - rnd_slot(m, m.rnd_lag);
    if (v < 0) v += Rnd_Modulus;
    rnd_slot(m, m.rnd_cursor) = v;
    return v * Rnd_Scale;
}

namespace {

// Prints a composed GETLAY message: a blank, "ERROR: " and the text up to
// its "$" marker (texts are composed in at most 80 characters).
void getlay_error(std::string text) {
    if (text.size() > 80) text.resize(80);
    const auto marker = text.find('$');
    console_line(" ERROR: " + text.substr(0, marker));
}

// A new seed for lib/core's uniform source: from the fixed seed of the
// model when it is set, else from the clock, mixed with a call counter so
// that two calls within one clock tick still get different seeds.
void reseed_sequence_source(const Stack_Model& m) {
    std::uint64_t s = m.sequence_seed;
    if (!m.sequence_seed_fixed) {
        static std::uint64_t calls = 0;
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        s = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
        s ^= (++calls) * 0x9E3779B97F4A7C15ull;
    }
    const std::array<int, 2> words = {static_cast<int>(static_cast<std::uint32_t>(s & 0xFFFFFFFFu)),
                                      static_cast<int>(static_cast<std::uint32_t>(s >> 32))};
    core::set_random_seed(words);
}

// One uniform draw in [0, 1) for the sequence: lib/core's source, or the
// model's draw hook when a test installed one.
double sequence_draw(const Stack_Model& m) {
    double x = m.sequence_draw_hook ? m.sequence_draw_hook() : static_cast<double>(core::random_uniform());
    if (x == 1.0) x = 1.0 - 1e-7;
    return x;
}

// The selection rule: the smallest type k (1-based) whose cumulative weight
// w(1) + ... + w(k) is at least x; 0 when the weights sum to less than x.
// weight(k) gives w(k) for k = 1..n.
template <class Weight>
int select_type(double x, int n, Weight weight) {
    if (n < 1) return 0;
    double c = weight(1);
    int k = 1;
    while (x > c) {
        ++k;
        if (k > n) return 0;
        c += weight(k);
    }
    return k;
}

}  // namespace

bool GETLAY() {
    Stack_Model& m = stack_model();
    const int n_types = m.num_layer_types;
    reseed_sequence_source(m);

    std::string line = " Generating a random sequence of ";
    core::put_list_real(line, m.l_cnt);
    // List-directed output separates a number from a following text by a blank.
    line += "  layers.";
    console_line(line);

    // The sequence has Max_Sequence_Layers positions; a count beyond them (a
    // refined l_cnt) or below one layer cannot be drawn.
    const double rounded = std::round(static_cast<double>(m.l_cnt));
    if (!(rounded >= 1.0)) {
        getlay_error("GETLAY needs at least one layer; the number of layers rounds below 1.$");
        return false;
    }
    if (rounded > Max_Sequence_Layers) {
        getlay_error("GETLAY cannot draw more than " + core::fmt_int(Max_Sequence_Layers, 4) +
                     " layers.$");
        return false;
    }
    const int n = static_cast<int>(rounded);
    auto seq = [&m](int p) -> int& { return m.layer_sequence[static_cast<std::size_t>(p - 1)]; };

    // A fixed layer must name a layer type, or the transition tables would be
    // read outside the model's types.
    for (int p = 1; p <= Max_Sequence_Layers; ++p)
        if (seq(p) < 0 || seq(p) > n_types) {
            getlay_error("GETLAY found no layer type " + core::fmt_int(seq(p), 4) + " for layer " +
                         core::fmt_int(p, 4) + ".$");
            return false;
        }

    auto draw_after = [&](int p) -> bool {
        const int from = seq(p - 1);
        const int k = select_type(sequence_draw(m), n_types,
                                  [&](int j) { return m.alpha_ij[static_cast<std::size_t>(j - 1)][from - 1]; });
        if (k == 0) {
            getlay_error("GETLAY could not generate layer " + core::fmt_int(p, 4) + ".$");
            return false;
        }
        seq(p) = k;
        return true;
    };

    int start = 2;
    if (seq(1) == 0) {
        const int k = select_type(sequence_draw(m), n_types,
                                  [&](int j) { return m.existence_prob[static_cast<std::size_t>(j - 1)]; });
        if (k == 0) {
            getlay_error("GETLAY could not generate the first layer.$");
            return false;
        }
        seq(1) = k;
    } else {
        int q = 2;
        while (q <= n && seq(q) != 0) ++q;
        if (q > n) return true;
        if (!draw_after(q)) return false;
        start = q + 1;
    }

    int p = start;
    while (p <= n) {
        if (seq(p) == 0) {
            if (!draw_after(p)) return false;
            ++p;
        } else if (m.alpha_ij[static_cast<std::size_t>(seq(p) - 1)][static_cast<std::size_t>(seq(p - 1) - 1)] != 0) {
            ++p;
        } else {
            // The fixed run p..r moves one place towards the start over the
            // layer before it; the slot it leaves at r is drawn next. The
            // last position of the sequence ends any run.
            int r = p;
            while (r < Max_Sequence_Layers && seq(r + 1) != 0) ++r;
            for (int q = p; q <= r; ++q) seq(q - 1) = seq(q);
            seq(r) = 0;
            p = r;
        }
    }
    return true;
}

}  // namespace kestrel::stackfit
