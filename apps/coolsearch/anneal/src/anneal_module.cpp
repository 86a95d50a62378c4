// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing engine's module state, its screen and listing lines, and
// its random source.
#include <chrono>
#include <cstdint>

#include "anneal.hpp"
#include "kestrel/core/random.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"

namespace kestrel::coolsearch {

namespace {

std::string_view without_trailing_blanks(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

Anneal_Module& anneal_module() noexcept {
    static Anneal_Module module;
    return module;
}

void Anneal_Screen_Line(std::string_view text) {
    const std::string_view line = without_trailing_blanks(text);
    if (auto* capture = anneal_module().screen_capture) {
        capture->emplace_back(line);
        return;
    }
    formats::Write_Plain_Line(line);
}

void Anneal_Listing_Line(int unit, std::string_view text) {
    core::unit_write_record(unit, without_trailing_blanks(text));
}

void Seed_SimAnn_Random(std::span<const int> seeds) {
    const int given = seeds.empty() ? 0 : seeds[0];
    std::uint64_t seed = 0;
    if (given == 0) {
        seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    } else {
        // The given value through the splitmix64 finaliser: lib/core's source
        // steps its state by the golden-ratio increment, so a plain multiple
        // of it would make seed s + 1 the stream of seed s one draw later.
        std::uint64_t z = static_cast<std::uint64_t>(static_cast<std::uint32_t>(given)) + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        seed = z ^ (z >> 31);
    }
    const int words[2] = {static_cast<int>(seed & 0xffffffffu), static_cast<int>(seed >> 32)};
    core::set_random_seed(words);
}

float SimAnn_Uniform() {
    if (const auto& hook = anneal_module().uniform_hook) return hook();
    // lib/core's source lies strictly inside (0, 1).
    return core::random_uniform();
}

}  // namespace kestrel::coolsearch
