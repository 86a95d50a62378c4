// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/services/session.hpp"

#include "kestrel/engine/job/held_outputs.hpp"

#include <cstdlib>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"

namespace kestrel::engine {

Engine_Session& engine_session() noexcept {
    static Engine_Session session;
    return session;
}

namespace {
void discard_job_listing() {
    // Only outputs written to a temporary are removed (the listing, the
    // summary and the side files of the set-up); one written in place (no
    // temporary could be made) is kept. The unit of the screen's messages
    // (a series' log) is the program's: it stays.
    const int messages = engine_session().Message_Unit;
    for (int unit = 1; unit <= core::Max_Unit_Number; ++unit)
        if (unit != messages && !core::unit_temp_name(unit).empty()) core::unit_close(unit, false);
    Drop_Job_Outputs();  // the copies kept aside so far go back
}
}  // namespace

[[noreturn]] void End_Engine_Program(int status) {
    if (engine_session().Job_Input_Stage) {
        discard_job_listing();
        engine_session().Job_Input_Stage = false;
    }
    if (engine_session().hooks.program_end) engine_session().hooks.program_end(status);
    core::close_all_units();
    std::exit(status);
}

namespace {
std::int32_t into_range(std::int64_t s, std::int32_t m) noexcept {
    // States live in 1..m-1; other seeds are folded into that range.
    std::int64_t r = (s - 1) % (m - 1);
    if (r < 0) r += m - 1;
    return static_cast<std::int32_t>(r + 1);
}
}  // namespace

void Lecuyer_Generator::seed(std::int64_t seed1, std::int64_t seed2) noexcept {
    s1 = into_range(seed1, m1);
    s2 = into_range(seed2, m2);
}

float Lecuyer_Generator::uniform() noexcept {
    // Schrage's decomposition keeps every product within 32 bits.
    std::int32_t k = s1 / 53668;
    s1 = a1 * (s1 - k * 53668) - k * 12211;
    if (s1 < 0) s1 += m1;
    k = s2 / 52774;
    s2 = a2 * (s2 - k * 52774) - k * 3791;
    if (s2 < 0) s2 += m2;
    std::int32_t z = s1 - s2;
    if (z < 1) z += m1 - 1;
    return static_cast<float>(static_cast<double>(z) * (1.0 / 2147483648.0));
}

}  // namespace kestrel::engine
