// SPDX-License-Identifier: GPL-3.0-or-later
// mergix's reader of the control file: the input file and the output code by
// position on lines 2 and 3, then the keyword lines (five-letter keys, upper
// case) with the twin-law block read in place.
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "mergix_control.hpp"

namespace kestrel::mergix {

namespace {

using namespace control_detail;

std::string where(std::string_view file_name, int line_number) {
    return "file " + std::string(file_name) + ", line " + std::to_string(line_number);
}

// The warning on a line that begins with no keyword of the file.
std::string passed_over_line(std::string_view text, std::string_view file_name, int line_number) {
    const std::string shown(core::trim(text));
    const bool twin_item = upper_key(text, 5) == "TWIN_";
    return std::string(twin_item ? " => Warning! A TWIN block item outside a TWIN block begins the line \""
                                 : " => Warning! No keyword of the file begins the line \"") +
           shown + "\": line passed over; " + where(file_name, line_number);
}

Control_File_Stop make_stop(int line, std::vector<std::string> lines) {
    Control_File_Stop stop;
    stop.line = line;
    for (const std::string& l : lines) {
        if (!stop.message.empty()) stop.message += '\n';
        stop.message += l;
    }
    stop.lines = std::move(lines);
    return stop;
}

// The keys in the order the reader tests them; the four-letter ones carry
// their blank, so KVECTOR is no KVEC line.
enum class Key { Kvec, Trans, Scale, Stati, Spgr, Epsil, Nfrdl, Cell, Wave, Hkl_T, Warn, Powde, Twin, Domai };
struct Key_Entry {
    std::string_view text;
    Key key;
};
constexpr Key_Entry keys[] = {
    {"KVEC ", Key::Kvec},  {"TRANS", Key::Trans}, {"SCALE", Key::Scale}, {"STATI", Key::Stati},
    {"SPGR ", Key::Spgr},  {"EPSIL", Key::Epsil}, {"NFRDL", Key::Nfrdl}, {"CELL ", Key::Cell},
    {"WAVE ", Key::Wave},  {"HKL_T", Key::Hkl_T}, {"WARN ", Key::Warn},  {"POWDE", Key::Powde},
    {"TWIN ", Key::Twin},  {"DOMAI", Key::Domai},
};

}  // namespace

std::optional<Control_File_Stop> Read_Control_File(const Line_Source& source, std::string_view file_name,
                                                   Mergix_Settings& settings,
                                                   const std::function<void(std::string_view)>& echo) {
    // Line 1 (the title) was read by the caller.
    int line_number = 1;
    const Line_Source counted = [&](std::string& line) {
        if (!source(line)) return false;
        ++line_number;
        return true;
    };
    auto say = [&](std::string_view text) {
        if (echo) echo(text);
    };

    // Lines 2 and 3 by position: characters 1 to 6 are the key's room.
    std::string line;
    const std::string_view fixed_what[2] = {"the input file name", "the output code"};
    std::string* fixed_field[2] = {&settings.input_file, &settings.output_code};
    const std::string_view fixed_echo[2] = {" => Name of the input file: ", " => Code of the output file: "};
    for (int k = 0; k < 2; ++k) {
        if (!counted(line))
        {
            Control_File_Stop stop = make_stop(line_number + 1, {" => Error reading " + std::string(fixed_what[k]) + ": " +
                                                                 where(file_name, line_number + 1) +
                                                                 " (the file ends before it)"});
            stop.file_ends = true;
            return stop;
        }
        *fixed_field[k] = std::string(core::trim_right(drop_leading_blanks(from_column(line, 7))));
        say(std::string(fixed_echo[k]) + *fixed_field[k]);
    }

    settings.hkl_kind = 1;
    settings.warn = 0.25f;

    while (counted(line)) {
        const std::string_view text = drop_leading_blanks(line);
        if (!text.empty() && text.front() == '!') continue;
        const std::string key5 = upper_key(text, 5);
        const Key_Entry* entry = nullptr;
        for (const Key_Entry& e : keys)
            if (key5 == e.text) {
                entry = &e;
                break;
            }
        if (entry == nullptr) {
            // Not a keyword: skipped, and said, so that a mistyped one (TW
            // for TWIN, WAVX for WAVE) does not lose its value unseen.
            if (!core::is_blank(text)) say(passed_over_line(text, file_name, line_number));
            continue;
        }

        const std::string_view values = from_column(text, entry->key == Key::Trans ? 7 : 6);
        auto unreadable = [&]() {
            return make_stop(line_number, {" => Error reading the value of " + std::string(core::trim_right(entry->text)) + ": " +
                              where(file_name, line_number)});
        };
        auto one_real = [&](float& target) { return read_reals(values, std::span<float>(&target, 1)) == 0; };

        switch (entry->key) {
        case Key::Kvec: {
            std::array<float, 3> k = settings.kvec;
            if (read_reals(values, k) != 0)
                return make_stop(line_number, {" => Error reading the propagation vector", "    " + where(file_name, line_number)});
            settings.kvec = k;
            settings.kvec_given = true;
            break;
        }
        case Key::Trans: {
            std::array<float, 9> t = rows_of(settings.transformation);
            if (read_reals(values, t) != 0) return unreadable();
            settings.transformation = matrix_from_rows(t);
            settings.transformation_given = true;
            break;
        }
        case Key::Scale:
            if (!one_real(settings.scale)) return unreadable();
            settings.scale_given = true;
            break;
        case Key::Epsil:
            if (!one_real(settings.epsilon)) return unreadable();
            settings.epsilon_given = true;
            break;
        case Key::Wave:
            if (!one_real(settings.wavelength)) return unreadable();
            // Every two-theta would be 0 (or not a number): no order by key.
            if (!(settings.wavelength > 0.0f))
                return make_stop(line_number, {" => The wavelength must be positive: " + where(file_name, line_number)});
            settings.wavelength_given = true;
            break;
        case Key::Warn:
            if (!one_real(settings.warn)) return unreadable();
            break;
        case Key::Hkl_T:
            if (read_integer(values, settings.hkl_kind) != 0) return unreadable();
            break;
        case Key::Cell: {
            std::array<float, 6> p = settings.cell_parameters;
            if (read_reals(values, p) != 0) return unreadable();
            settings.cell_parameters = p;
            crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, settings.cell);
            // A cell that is no cell would give every later sin(theta)/lambda
            // from a broken metric: the run stops here with the cell
            // module's own words.
            if (crystal::Cell_Error())
                return make_stop(line_number, {" => " + std::string(core::trim(crystal::Cell_Error_Message())) + ": " +
                                  where(file_name, line_number)});
            settings.cell_given = true;
            break;
        }
        case Key::Spgr:
            settings.space_group = std::string(core::trim_right(drop_leading_blanks(values).substr(0, 20)));
            break;
        case Key::Stati: settings.statistical_sigmas = true; break;
        case Key::Nfrdl: settings.friedel = false; break;
        case Key::Powde: settings.powder_output = true; break;
        case Key::Domai: settings.domain_averaging = true; break;
        case Key::Twin: {
            std::string error;
            const auto in_block = [&](std::string_view raw) {
                say(" => Warning! No item of the TWIN block begins the line \"" + std::string(core::trim(raw)) +
                    "\": line passed over; " + where(file_name, line_number));
            };
            if (Load_Twin_Block(counted, settings.twin, Twin_Reader::Mergix, error, in_block)) {
                // The wavelength in force now: a WAVE line after the block
                // does not reach the twin law.
                if (settings.twin.ub_given) settings.twin.wavelength = settings.wavelength;
                settings.twin_given = true;
            } else {
                // The block ends at the faulty line; the law stays asked
                // for but not read (block_read false), so the merge stage
                // stops where it would apply it instead of writing untwinned
                // records as if no law had been given.
                say(std::string(Error_Prefix) + error);
                say("    " + where(file_name, line_number));
                settings.twin_given = true;
            }
            break;
        }
        }
    }
    return std::nullopt;
}

}  // namespace kestrel::mergix
