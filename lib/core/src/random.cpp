// SPDX-License-Identifier: GPL-3.0-or-later
// The random module's state, the uniform source and its seeds, the console
// seed prompt, the normal deviates and the Poisson generators (the hot path of
// simulated counting noise: no allocation, no text).
#include "kestrel/core/random.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace kestrel::core {

Random_State& random_state() noexcept {
    static Random_State state;
    return state;
}

namespace {

// splitmix64 (Steele, Lea and Flood): 64 bits of state, every state valid.
inline std::uint64_t next_word(std::uint64_t& state) noexcept {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 24 bits as a multiple of 2^-24; 0 is drawn again, so the result
// lies in [2^-24, 1 - 2^-24], exactly representable and never 0 or 1.
inline float next_uniform() noexcept {
    std::uint64_t& state = random_state().generator;
    for (;;) {
        const auto m = static_cast<std::uint32_t>(next_word(state) >> 40);
        if (m != 0) return static_cast<float>(m) * 0x1p-24f;
    }
}

inline float box_muller() noexcept {
    const float u1 = next_uniform();
    const float u2 = next_uniform();
    return std::sqrt(-2.0f * std::log(u1)) * std::cos(6.2831855f * u2);
}

inline float ratio_of_uniforms() noexcept {
    for (;;) {
        const float u = next_uniform();
        const float w = next_uniform();
        const float v = (2.0f * w - 1.0f) * 0.8577639f;
        if (-std::log(u) >= 0.25f * v * v / (u * u)) return v / u;
    }
}

// nint (halves away from zero) into the int range; NaN gives 0.
inline int nint_clamped(float x) noexcept {
    if (!(x == x)) return 0;
    if (x >= 2147483520.0f) return INT_MAX;   // largest single below 2^31
    if (x <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(std::lround(x));
}

inline int trunc_clamped(float x) noexcept {
    if (!(x == x)) return 0;
    if (x >= 2147483520.0f) return INT_MAX;
    if (x <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(x);
}

// The approximations of Draw_Poisson for mean >= 30.
// An infinite mean gives the largest int (inf - inf would give 0).
inline int poisson_normal(float mean) noexcept {
    if (mean == INFINITY) return INT_MAX;
    if (mean < 500.0f) {
        const float z = mean < 87.0f ? box_muller() : ratio_of_uniforms();
        const float s = std::sqrt(mean) + 0.5f * z;
        const int k = nint_clamped(s * s - 0.33f);
        return k > 0 ? k : 0;
    }
    const float z = box_muller();
    const int k = nint_clamped(mean + std::sqrt(mean) * z);
    return k > 0 ? k : 0;
}

// The multiplication method; exp(-mean) must be a normal single.
inline int poisson_product(float mean) noexcept {
    float t = next_uniform();
    const float e = std::exp(-mean);
    int k = 0;
    while (e <= t) {
        t *= next_uniform();
        ++k;
    }
    return k;
}

}  // namespace

float random_uniform() noexcept { return next_uniform(); }

int random_seed_size() noexcept { return random_seed_words; }

void get_random_seed(std::span<int> seed) noexcept {
    const std::uint64_t s = random_state().generator;
    const std::uint32_t words[2] = {static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(s >> 32)};
    for (std::size_t i = 0; i < seed.size() && i < 2; ++i) seed[i] = static_cast<int>(words[i]);
}

void set_random_seed(std::span<const int> seed) noexcept {
    const std::uint32_t lo = seed.size() > 0 ? static_cast<std::uint32_t>(seed[0]) : 0u;
    const std::uint32_t hi = seed.size() > 1 ? static_cast<std::uint32_t>(seed[1]) : 0u;
    random_state().generator = (static_cast<std::uint64_t>(hi) << 32) | lo;
}

void Init_Random_Seeds(int in_unit, int out_unit) {
    const int k = random_seed_size();
    std::vector<int> seeds(static_cast<std::size_t>(k));
    get_random_seed(seeds);  // a null value in the answer keeps that word

    std::string prompt = " Enter ";
    put_int(prompt, k, 2);
    prompt += " integers for random no. seeds: ";
    unit_write_record(Stdout_Unit, prompt);
    unit_flush(Stdout_Unit);

    std::vector<Fmt_Target> targets;
    for (int& s : seeds) targets.emplace_back(&s);
    // A free-format read continues over records until every value is read;
    // the answer is read again from its start as each record is added.
    std::string answer;
    std::string line;
    int status = fmt_status_end;
    constexpr int max_records = 64;
    for (int record = 0; record < max_records && status == fmt_status_end; ++record) {
        if (unit_read_line(in_unit, line) != 0) break;
        answer += line;
        answer += ' ';
        status = list_read(answer, targets);
    }
    if (status != 0) {
        static constexpr std::string_view message = "Random no. seeds not read: the current seeds are kept";
        unit_write_record(out_unit, message);
        random_state().error.set(message);
        return;
    }

    std::string echo = " Random no. seeds: ";
    for (int i = 0; i < k; ++i) {
        if (i > 0 && i % 7 == 0) {
            unit_write_record(out_unit, echo);
            echo.clear();
        }
        put_int(echo, seeds[static_cast<std::size_t>(i)], 10);
    }
    unit_write_record(out_unit, echo);
    set_random_seed(seeds);
}

// ---------------------------------------------------------------------------
// Normal deviates

void Draw_Normal(float& fn_val) {
    constexpr float s = 0.449871f, t = -0.386595f, a = 0.19600f, b = 0.25472f;
    constexpr float r1 = 0.27597f, r2 = 0.27846f;
    for (;;) {
        const float u = next_uniform();
        const float v = 1.7156f * (next_uniform() - 0.5f);
        const float x = u - s;
        const float y = std::fabs(v) - t;
        const float q = x * x + y * (a * y - b * x);
        if (q < r1) { fn_val = v / u; return; }
        if (q > r2) continue;
        if (v * v < -4.0f * std::log(u) * u * u) { fn_val = v / u; return; }
    }
}

void Draw_Normal_By_Method(int method, float& fn_val) {
    if (method == 2) fn_val = box_muller();
    else if (method == 3) fn_val = ratio_of_uniforms();
}

// ---------------------------------------------------------------------------
// Poisson

void Draw_Poisson(float mean, int& ival) {
    if (!(mean == mean)) { ival = 0; return; }
    if (mean < 0.0f) { ival = trunc_clamped(mean); return; }
    ival = mean < 30.0f ? poisson_product(mean) : poisson_normal(mean);
}

// A negative mean gives 0 (exp(-mean) > 1 exceeds every draw).
void Draw_Poisson_Product(float mean, int& ival) {
    if (!(mean == mean)) { ival = 0; return; }
    ival = mean < 87.0f ? poisson_product(mean) : poisson_normal(mean);
}

void Draw_Poisson_Approximate(float mean, int method, int kind, int& ival) {
    float z = 0.0f;
    if (method == 2) z = box_muller();
    else if (method == 3) z = ratio_of_uniforms();
    int k = 0;
    if (kind <= 0) {
        k = nint_clamped(mean + z * std::sqrt(mean));
    } else if (kind == 1) {
        const float s = std::sqrt(mean) + 0.5f * z;
        k = nint_clamped(s * s - 0.33f);
    }
    ival = k > 0 ? k : 0;
}

}  // namespace kestrel::core
