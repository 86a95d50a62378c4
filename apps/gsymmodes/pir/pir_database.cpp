// SPDX-License-Identifier: GPL-3.0-or-later
// The FULL_GROUP_IR block: the group found by number or compact symbol, the
// records of the group whose first k entry and star agree with the requested
// k, and for every operator the irrep matrices of the matching records. The
// block's lines are built aside and appended only when all of them are made.
#include "pir_database.hpp"

#include "pir_table.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/kvector.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <charconv>
#include <cmath>

namespace kestrel::gsymmodes {

namespace {

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The integer a free-format read takes from the text's first value; 0 when
// that value is no integer.
int leading_integer(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != ',' && text[j] != '\t') ++j;
    std::string_view word = text.substr(i, j - i);
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    int n = 0;
    const auto r = std::from_chars(word.data(), word.data() + word.size(), n);
    if (r.ec != std::errc() || r.ptr != word.data() + word.size()) return 0;
    return n;
}

// Rounded to nearest, halves away from zero.
long long nint(float x) { return std::llround(x); }

}  // namespace

void Read_Pir_Database(std::vector<std::string>& lines, const std::optional<std::string>& directory,
                       std::string_view group_text, const std::array<float, 3>& k_vector, bool& table_loaded,
                       bool& block_written) {
    block_written = false;
    if (!table_loaded) {
        // A table that cannot be loaded is looked for again by the next call.
        if (!Load_Pir_Table(directory)) return;
        table_loaded = true;
    }
    Clear_Pir_Error();
    const Pir_Table& table = pir_table();
    if (table.records.size() != static_cast<std::size_t>(Pir_Record_Count)) return;

    const std::string_view text = trim_right(group_text);
    if (text.empty()) return;
    int number = leading_integer(text);
    if (number == 0) number = Pir_Group_Of_Symbol(Pir_Compact_Symbol(text));
    if (number < 1 || number > 230) return;
    // The library group of the text; a text the library does not read (the
    // table's own spelling "P 2_1/c") or reads as another group takes the
    // standard setting of the table's group.
    symmetry::Space_Group_Data group;
    symmetry::Set_SpaceGroup(text, group);
    if (symmetry::Symmetry_Error() || group.Group_Number != number) {
        symmetry::Set_SpaceGroup(std::to_string(number), group);
        if (symmetry::Symmetry_Error()) return;
    }

    crystal::Kvector_Group kgroup;
    const core::Vec3<float> k{k_vector[0], k_vector[1], k_vector[2]};
    crystal::Build_Kvector_Group(k, group, kgroup);
    const int arms = kgroup.Arm_Count;
    const std::array<double, 3> kd{k_vector[0], k_vector[1], k_vector[2]};
    const double tolerance = static_cast<double>(0.001f);

    const auto [first, last] = Pir_Group_Records[static_cast<std::size_t>(number - 1)];
    std::vector<int> matches;
    for (int i = first; i <= last; ++i) {
        const Pir_Record& r = table.records[static_cast<std::size_t>(i - 1)];
        if (r.k_count < 1 || r.star_arms != arms) continue;
        const auto kv = Pir_K_Vector(table, r, 0, kd);
        if (std::abs(kv[0] - kd[0]) + std::abs(kv[1] - kd[1]) + std::abs(kv[2] - kd[2]) > tolerance) continue;
        if (matches.size() == static_cast<std::size_t>(Pir_Max_Matches)) return;
        matches.push_back(i);
    }
    if (matches.empty()) return;

    // The operator count of the block is that of the group's first record;
    // every matching record must give a matrix for each of its operators.
    const int op_count = table.records[static_cast<std::size_t>(first - 1)].op_count;
    if (op_count < 1) return;
    for (int i : matches)
        if (table.records[static_cast<std::size_t>(i - 1)].op_count != op_count) return;

    std::vector<std::string> block;
    std::string line = "! Put the number of operators, irreps and dimensions of each irrep   ";
    line += text;
    block.push_back(line);
    line = "FULL_GROUP_IR ";
    core::put_int(line, op_count, 4);
    core::put_int(line, static_cast<long long>(matches.size()), 4);
    for (int i : matches) core::put_int(line, table.records[static_cast<std::size_t>(i - 1)].dimension, 3);
    block.push_back(line);

    // Matrices of operator g for match l at [g * matches + l], D x D by columns.
    std::vector<std::vector<float>> store(static_cast<std::size_t>(op_count) * matches.size());
    std::vector<std::string> op_texts(static_cast<std::size_t>(op_count), std::string(40, ' '));
    std::vector<double> work(static_cast<std::size_t>(Pir_Max_Dimension * Pir_Max_Dimension));
    for (std::size_t l = 0; l < matches.size(); ++l) {
        const int i = matches[l];
        const Pir_Record& r = table.records[static_cast<std::size_t>(i - 1)];
        const auto kr = Pir_K_Vector(table, r, 0, kd);
        const int d = r.dimension;
        for (auto& t : op_texts) t.assign(40, ' ');
        for (int g = 1; g <= r.op_count; ++g) {
            Pir_Operator op;
            if (!pir_data_unpack_operatormatrix(table, i, g, op)) return;
            const int den = op(3, 3);
            if (den == 0) return;
            core::Mat3<int> rot;
            core::Vec3<float> tr{};
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) rot(a, b) = op(a, b) / den;
                tr[static_cast<std::size_t>(a)] = static_cast<float>(op(a, 3)) / static_cast<float>(den);
            }
            std::string& t = op_texts[static_cast<std::size_t>(g - 1)];
            symmetry::Int_Sym_Op_To_Text(rot, tr, t);
            if (!pir_data_get_irmatrix(table, i, kr, op, work.data(), Pir_Max_Dimension)) return;
            auto& m = store[static_cast<std::size_t>(g - 1) * matches.size() + l];
            m.resize(static_cast<std::size_t>(d * d));
            for (int c = 0; c < d; ++c)
                for (int a = 0; a < d; ++a)
                    m[static_cast<std::size_t>(a + d * c)] =
                        static_cast<float>(work[static_cast<std::size_t>(a + Pir_Max_Dimension * c)]);
        }
    }

    for (int g = 1; g <= op_count; ++g) {
        block.push_back("SG_SYMM: " + std::string(trim_right(op_texts[static_cast<std::size_t>(g - 1)])));
        for (std::size_t l = 0; l < matches.size(); ++l) {
            const int d = table.records[static_cast<std::size_t>(matches[l] - 1)].dimension;
            const auto& m = store[static_cast<std::size_t>(g - 1) * matches.size() + l];
            line = "IRREPR#" + std::to_string(l + 1) + "  ";
            const bool integral = core::All_Integral_Matrix(core::MatView<const float>(m.data(), d, d));
            for (int a = 0; a < d; ++a)
                for (int c = 0; c < d; ++c) {
                    const float x = m[static_cast<std::size_t>(a + d * c)];
                    if (integral)
                        core::put_int(line, nint(x), 3);
                    else
                        core::put_fixed(line, x, 10, 5);
                }
            block.push_back(line);
        }
    }
    lines.insert(lines.end(), block.begin(), block.end());
    block_written = true;
}

}  // namespace kestrel::gsymmodes
