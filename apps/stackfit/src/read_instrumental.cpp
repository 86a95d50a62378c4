// SPDX-License-Identifier: GPL-3.0-or-later
// The INSTRUMENTAL section of the structure input file: radiation,
// wavelengths, instrumental aberrations and the instrumental broadening, with
// the refinement codes of global slots 2 to 10.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "input_syntax.hpp"
#include "section_readers.hpp"

namespace kestrel::stackfit {

namespace {

// Global slot k (1-based, as the file's codes number them) onward.
std::span<float> slots(std::array<float, Global_Slots>& table, int first, int count) {
    // Slot k sits at index k - 1, so slots(table, 5, 6) views indexes 4 to 9. The result is a
    // view: writing through it changes the table itself. subspan does no range check, so first
    // must be at least 1 and the last slot no higher than Global_Slots.
    return std::span<float>(table).subspan(static_cast<std::size_t>(first - 1),
                                           static_cast<std::size_t>(count));
}

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The size parameter that a Gaussian or Lorentzian line fixes.
constexpr float Fixed_Size_Parameter = 100000.0f;

}  // namespace

// Makes one pass over the section, storing values both in the input record and in the refinement
// tables, which must stay in step. The first failure ends the pass, and what earlier lines stored
// stays in place.
void Read_Instrumental(bool& ok) {
    ok = true;
    Stack_Input& in = stack_input();
    Refinement_Tables& tab = refinement_tables();
    Input_Reader& rd = input_reader();

    // A new reading starts with an empty fit vector and parameter list.
    optim::Fit_Parameter_Vector& vec = run_settings().fit_parameters;
    vec.count = 0;
    vec.multipliers.fill(0);
    vec.values.fill(0);
    vec.sigmas.fill(0);
    vec.derivatives.fill(0);
    vec.codes.fill(0);
    vec.names.fill(std::string(optim::fit_name_length, ' '));
    in.n_items = 0;

    bool have_radiation = false, have_wavelength = false, have_broadening = false;
    // Only records the message and clears ok. The caller must still leave, which "return
    // fail(...)" does in one statement.
    const auto fail = [&ok](std::string_view message) {
        Set_Read_Error(message);
        ok = false;
    };

    const Section_Range range = Section_Lines(Sec_Instrumental);
    // Branches that read a codes line advance n themselves, so that line is not split as an
    // instruction on the next turn.
    for (int n = range.first; n <= range.last; ++n) {
        if (Is_Skipped_Line(Input_Line(n))) continue;
        const Instruction ins = Split_Instruction(n);
        const std::string& key = ins.keyword;
        const std::string& args = ins.arguments;

        if (key == "RADIATION") {
            if (contains(args, "X-RAY"))
                in.rad_type = 0;
            else if (contains(args, "NEUTRON"))
                in.rad_type = 1;
            else if (contains(args, "ELECTRON"))
                in.rad_type = 2;
            else
                return fail("ERROR reading radiation type");
            have_radiation = true;

        } else if (key == "WAVELENGTH") {
            // The longest form is tried first, since a shorter read would also accept the start of
            // a longer line.
            float w[3] = {in.lambda1, in.lambda2, in.ratio};
            if (Read_Reals(args, std::span<float>(w, 3))) {
                in.lambda1 = w[0];
                in.lambda2 = w[1];
                in.ratio = w[2];
            } else if (float two[2]; Read_Reals(args, std::span<float>(two, 2))) {
                // Two numbers without a third are refused, not taken as a single wavelength.
                return fail("ERROR reading ratio");
            } else if (float one = 0; Read_Reals(args, std::span<float>(&one, 1))) {
                in.lambda1 = one;  // lambda2 and ratio keep what they held
            } else {
                return fail("ERROR reading wavelength instruction");
            }
            have_wavelength = true;

        } else if (key == "ABERRATIONS") {
            float v[3];
            if (!Read_Reals(args, std::span<float>(v, 3)))
                return fail("ERROR reading instrumental aberrations");
            in.zero_shift = v[0];
            in.sycos = v[1];
            in.sysin = v[2];
            // Slots 2, 3 and 4 take zero_shift, sycos and sysin in the order of the line.
            std::copy(v, v + 3, slots(tab.global_value, 2, 3).begin());
            // Absolute values keep opposite signs from cancelling: 0.05 and -0.05 add up to 0.1
            // and set the flag.
            if (std::abs(v[0]) + std::abs(v[1]) + std::abs(v[2]) > 0.0001f)
                rd.use_aberrations = true;
            const std::span<float> codes = slots(tab.global_code, 2, 3);
            if (!Read_Code_Line(n, codes))
                return fail("ERROR reading the refinement codes of the instrumental aberrations");
            ++n;
            // An aberration that starts at zero but is to be refined must also be switched on:
            // values 0 0 0 with codes 0 11 0 give 11, above 0.1.
            if (std::abs(codes[0]) + std::abs(codes[1]) + std::abs(codes[2]) > 0.1f)
                rd.use_aberrations = true;

        } else if (key == "PSEUDO-VOIGT") {
            in.broad_type = 3;
            float v[6];
            if (!Read_Reals(args, std::span<float>(v, 6)))
                return fail("ERROR reading Pseudo-Voigt instruction");
            in.U = v[0];
            in.V = v[1];
            in.W = v[2];
            in.x = v[3];
            in.Dg = v[4];
            in.Dl = v[5];
            // Slots 5 to 10 hold U, V, W, x, Dg and Dl, the layout the Gaussian and Lorentzian
            // branch has to match.
            std::copy(v, v + 6, slots(tab.global_value, 5, 6).begin());
            if (contains(args, "TRIM")) in.trim = true;
            if (!Read_Code_Line(n, slots(tab.global_code, 5, 6)))
                return fail("ERROR reading the refinement codes of the Pseudo-Voigt instruction");
            ++n;
            have_broadening = true;

        } else if (key == "GAUSSIAN" || key == "LORENTZIAN") {
            const bool gaussian = key == "GAUSSIAN";
            in.broad_type = gaussian ? 4 : 5;
            float v[5];
            if (!Read_Reals(args, std::span<float>(v, 5)))
                return fail("ERROR reading Gaussian/Lorentzian instruction");
            in.U = v[0];
            in.V = v[1];
            in.W = v[2];
            in.x = v[3];
            // Only the first four values have the same slots for both shapes, 5 to 8.
            std::copy(v, v + 4, slots(tab.global_value, 5, 4).begin());
            // The fifth value is Dg of a Gaussian (slot 9) or Dl of a
            // Lorentzian (slot 10); the other size parameter is fixed.
            const int own_slot = gaussian ? 9 : 10;
            const int fixed_slot = gaussian ? 10 : 9;
            (gaussian ? in.Dg : in.Dl) = v[4];
            (gaussian ? in.Dl : in.Dg) = Fixed_Size_Parameter;
            // LORENTZIAN with a fifth value of 300 puts 300 in slot 10 (index 9) and 100000 in
            // slot 9 (index 8).
            tab.global_value[own_slot - 1] = v[4];
            tab.global_value[fixed_slot - 1] = Fixed_Size_Parameter;
            if (contains(args, "TRIM")) in.trim = true;
            // The codes go through a local array because the fifth belongs to slot 9 or 10
            // depending on the shape. A failed read therefore leaves the code table as it was.
            float c[5];
            if (!Read_Code_Line(n, std::span<float>(c, 5)))
                return fail(
                    "ERROR reading the refinement codes of the Gaussian/Lorentzian instruction");
            ++n;
            std::copy(c, c + 4, slots(tab.global_code, 5, 4).begin());
            tab.global_code[own_slot - 1] = c[4];
            // The fixed size parameter is never refined, whatever an earlier
            // broadening line coded for it.
            tab.global_code[fixed_slot - 1] = 0;
            have_broadening = true;
        } else {
            // An unknown keyword does not clear ok here, and reading goes on with the next line.
            Note_Unknown_Keyword(ins);
        }
    }
    // The three required instructions may come in any order, and ABERRATIONS may be left out. A
    // section with no instruction lines also ends here.
    if (!(have_radiation && have_wavelength && have_broadening))
        return fail("ERROR: Radiation type, wavelength or UVW parameters missing!");
}

}  // namespace kestrel::stackfit
