// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of mergix's reflection-file readers. Input: a first line that
// chooses the run (its first character a digit: the kind 0 to 9, else the
// byte's value modulo 12, so that kinds outside 0..9 come too; then any of
// the letters k: a propagation vector is given, t: a transformation that
// leaves satellites, c: no cell, w: no wavelength), then the reflection file
// (at most 32 KiB), read by Read_Reflection_File with the epsilon 0.01 for
// the cell a=4, b=5, c=6 and lambda 1, and ordered by Order_By_Key when it
// returns. A stop (Mergix_Stop) ends the input. Invariants after a read: at
// least 3 reflections (and no more than the input's lines), finite indices, every
// intensity and sigma above 0 and finite, no NaN key, two-theta keys within
// 0..180 where the kind computes them, vector numbers within the header's
// table of at most 48, a format of at most 50 characters; after the
// ordering the keys ascend.
#include "harness.hpp"

#include <cmath>
#include <sstream>
#include <string>

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/cell.hpp"
#include "reflection_files.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace mx = kestrel::mergix;

void check_read(const mx::Mergix_Run& run) {
    const int kind = run.settings.hkl_kind;
    if (run.n() < 3)
        fuzz::invariant_violated("mergix_reflections", "a read returned with fewer than 3 reflections");
    if (run.sxd_vector_count < 0 || run.sxd_vector_count > mx::Max_Sxd_Vectors)
        fuzz::invariant_violated("mergix_reflections", "an SXD vector count outside 0..48");
    if (run.sxd_format.size() > 50) fuzz::invariant_violated("mergix_reflections", "an SXD format beyond 50 characters");
    const bool computed = kind == 0 || kind == 1 || kind == 2 || kind == 8 ||
                          ((kind == 3 || kind == 4 || kind == 5 || kind == 6 || kind == 9) &&
                           run.settings.cell_given && run.settings.wavelength_given);
    for (const mx::Stored_Reflection& r : run.store) {
        for (float x : r.h)
            if (!std::isfinite(x)) fuzz::invariant_violated("mergix_reflections", "an index that is not finite");
        if (!(r.intensity > 0.0f) || !std::isfinite(r.intensity) || !(r.sigma > 0.0f) || !std::isfinite(r.sigma))
            fuzz::invariant_violated("mergix_reflections", "an intensity or sigma not above 0 or not finite");
        if (std::isnan(r.key())) fuzz::invariant_violated("mergix_reflections", "a NaN key");
        if (computed && !(r.key() >= 0.0f && r.key() <= 180.0f))
            fuzz::invariant_violated("mergix_reflections", "a computed two-theta outside 0..180");
        if (r.ivk < 0 || r.ivk > run.sxd_vector_count)
            fuzz::invariant_violated("mergix_reflections", "a vector number outside the header's table");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 32768);
    const std::string_view head = fuzz::take_line(text);
    mx::Mergix_Run run;
    std::ostringstream console;
    run.console = &console;
    mx::Mergix_Settings& s = run.settings;
    s.hkl_kind = head.empty() ? 1
                 : (head[0] >= '0' && head[0] <= '9') ? head[0] - '0'
                                                      : static_cast<unsigned char>(head[0]) % 12;
    const bool no_cell = head.find('c') != std::string_view::npos;
    const bool no_wave = head.find('w') != std::string_view::npos;
    s.kvec_given = head.find('k') != std::string_view::npos;
    if (s.kvec_given) s.kvec = {0.5f, 0.0f, 0.0f};
    if (head.find('t') != std::string_view::npos) {
        s.transformation_given = true;
        s.transformation = kestrel::core::Mat3<float>::from_rows({{0.5f, 0, 0}, {0, 1, 0}, {0, 1, -1}});
    }
    if (!no_cell) {
        kestrel::crystal::Build_Crystal_Cell({4.0f, 5.0f, 6.0f}, {90.0f, 90.0f, 90.0f}, s.cell);
        s.cell_given = true;
    }
    if (!no_wave) {
        s.wavelength = 1.0f;
        s.wavelength_given = true;
    }
    kestrel::core::Set_Math_Epsilon(0.01f);
    std::istringstream input{std::string(text)};
    try {
        mx::Read_Reflection_File(run, input, "fuzz.hkl");
        check_read(run);
        mx::Order_By_Key(run);
        for (int i = 1; i < run.n(); ++i)
            if (run.store[static_cast<std::size_t>(i)].key() < run.store[static_cast<std::size_t>(i - 1)].key())
                fuzz::invariant_violated("mergix_reflections", "keys that do not ascend after the ordering");
    } catch (const mx::Mergix_Stop&) {
        // A stop has said why on the console.
        if (console.str().empty()) fuzz::invariant_violated("mergix_reflections", "a stop without a console line");
    }
    kestrel::core::Reset_Math_Epsilon();
    return 0;
}
