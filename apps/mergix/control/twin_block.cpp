// SPDX-License-Identifier: GPL-3.0-or-later
// The twin-law block of the control file (TWIN_nam ... TWIN_end), as mergix
// reads it and as gmergix reads it: the same items, each program with its own
// comment rules, field widths, accepted types and message texts.
#include <algorithm>
#include <cmath>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/cell.hpp"
#include "mergix_control.hpp"

namespace kestrel::mergix {

namespace {

using namespace control_detail;

struct Reader_Rules {
    Twin_Reader reader;
    std::string_view error_head;   // before "item: TWIN_xxx"
    std::size_t name_width = 80;   // TWIN_nam
    std::size_t mac_width;         // TWIN_mac
    std::size_t spg_width;         // TWIN_spg
    int max_type;
};

constexpr Reader_Rules mergix_rules{Twin_Reader::Mergix, " => Error reading the TWIN law file, item: ", 80, 6,
                                    20, 4};
constexpr Reader_Rules gmergix_rules{Twin_Reader::Gmergix, "Error reading the TWIN law file, item: ", 80, 20,
                                     40, 3};

// The part of a block line that holds an item's value: column 9 on. gmergix
// ends it before the first "!" (a comment) or else at the last non-blank;
// mergix takes it to the end of the line.
std::string_view value_of(std::string_view line, const Reader_Rules& rules) {
    std::string_view value = from_column(line, 9);
    if (rules.reader == Twin_Reader::Gmergix) {
        const std::size_t bang = value.find('!');
        if (bang != std::string_view::npos) value = value.substr(0, bang);
        value = core::trim_right(value);
    }
    return value;
}

// Rotation of a TWIN_rot line: the axis is a Cartesian direction. It is
// brought to a largest component of 1 first, so that the normalisation never
// overflows or underflows in single precision (an axis of 1e30 would
// otherwise square to infinity); the direction is the same.
Mat3<float> rotation_of(const Vec3<float>& axis, float angle) {
    const float largest = std::max({std::fabs(axis[0]), std::fabs(axis[1]), std::fabs(axis[2])});
    Vec3<float> direction = axis;
    if (largest > 0.0f)
        for (float& x : direction) x /= largest;
    return crystal::Rotation_Matrix_Axis(direction, angle);
}

}  // namespace

bool Load_Twin_Block(const Line_Source& source, Twin_Law& twin, Twin_Reader reader, std::string& error,
                     const std::function<void(std::string_view line)>& passed_over) {
    const Reader_Rules& rules = reader == Twin_Reader::Mergix ? mergix_rules : gmergix_rules;
    twin = Twin_Law{};
    error.clear();
    auto fail = [&](std::string_view item, std::string_view why = {}) {
        error = std::string(rules.error_head) + std::string(item) + std::string(why);
        return false;
    };
    // A new domain takes the next number; beyond the arrays' room the line is
    // refused instead of written past their end.
    auto next_domain = [&](int& index) {
        if (twin.domain_count >= Max_Twin_Domains) return false;
        index = twin.domain_count;
        return true;
    };

    std::string raw;
    while (source(raw)) {
        const std::string_view line = drop_leading_blanks(raw);
        if (reader == Twin_Reader::Gmergix && line.empty()) continue;
        if (!line.empty() && (line.front() == '!' || line.front() == '#')) continue;
        const std::string_view item = line.substr(0, std::min<std::size_t>(8, line.size()));
        const std::string_view value = value_of(line, rules);

        if (item == "TWIN_end") {
            twin.block_read = true;
            return true;
        }
        if (item == "TWIN_nam") {
            // Columns 9 on as they stand: the blank after the item stays;
            // trailing blanks mean nothing and are not written back.
            twin.name = std::string(core::trim_right(from_column(line, 9).substr(0, rules.name_width)));
        } else if (item == "TWIN_typ") {
            int type = twin.type;
            if (read_integer(value, type) != 0) return fail("TWIN_typ");
            if (type < 1 || type > rules.max_type) {
                if (reader == Twin_Reader::Gmergix) {
                    error = "Illegal TWIN_typ: It should be 1,2 or 3!";
                    return false;
                }
                return fail("TWIN_typ", " (the type must be 1, 2, 3 or 4)");
            }
            twin.type = type;
            // Type 4: domain 1 is the domain of the input indices, without a
            // line; the rotations that follow give domains 2, 3, ...
            if (type == 4) twin.domain_count = 1;
        } else if (item == "TWIN_trf" || item == "TWIN_ubm" || item == "TWIN_mat") {
            int index = 0;
            if (item == "TWIN_mat" && !next_domain(index))
                return fail(item, " (more than 24 domains)");
            std::array<float, 9> v{};
            if (read_reals(value, v) != 0) return fail(item);
            if (item == "TWIN_trf") {
                twin.transformation = matrix_from_rows(v);
                twin.transformation_given = true;
            } else if (item == "TWIN_ubm") {
                twin.ub = matrix_from_rows(v);
                twin.ub_given = true;
            } else {
                twin.domain_matrices[static_cast<std::size_t>(index)] = matrix_from_rows(v);
                twin.domain_count = index + 1;
            }
        } else if (item == "TWIN_rot" && reader == Twin_Reader::Mergix) {
            int index = 0;
            if (!next_domain(index)) return fail(item, " (more than 24 domains)");
            std::array<float, 4> v{};
            if (read_reals(value, v) != 0) return fail(item);
            const auto n = static_cast<std::size_t>(index);
            twin.rotation_axes[n] = {v[0], v[1], v[2]};
            twin.rotation_angles[n] = v[3];
            twin.rotation_matrices[n] = rotation_of(twin.rotation_axes[n], v[3]);
            twin.domain_count = index + 1;
        } else if (item == "TWIN_mac") {
            twin.diffractometer = std::string(core::trim_right(value.substr(0, rules.mac_width)));
        } else if (item == "TWIN_spg") {
            twin.space_group = std::string(core::trim_right(drop_leading_blanks(value).substr(0, rules.spg_width)));
            twin.space_group_given = true;
        } else if (passed_over && !core::is_blank(line)) {
            // Any other line (a mistyped or lower-case item, TWIN_rot for
            // gmergix) is skipped, and said.
            passed_over(raw);
        }
    }
    // The end of the lines ends the block as TWIN_end does.
    twin.block_read = true;
    return true;
}

}  // namespace kestrel::mergix
