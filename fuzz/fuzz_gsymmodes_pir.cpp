// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the PIR table reader. Input: the bytes of a table in the
// layout of "PIR_data.txt" (at most 256 KiB). A failed load must name the
// file and line and leave no records; a load that goes through must keep
// every record within its capacities and its offsets inside the used part of
// the stores. The records read are then driven through the matrix routines
// (each stored operator's irrep matrix, the multiplication check), the table
// copy, and the FULL_GROUP_IR block of the first record's group at k = 0,
// which must either be written whole or leave the lines as they were.
#include "harness.hpp"

#include <string>
#include <vector>

#include "pir_database.hpp"
#include "pir_table.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace gs = kestrel::gsymmodes;

void check_record(const gs::Pir_Table& t, const gs::Pir_Record& r) {
    if (r.dimension < 1 || r.dimension > gs::Pir_Max_Dimension || r.op_count < 0 ||
        r.op_count > gs::Pir_Max_Operators || r.k_count < 1)
        fuzz::invariant_violated("gsymmodes_pir", "a record count outside its bounds");
    if (r.k_offset + 16u * static_cast<std::size_t>(r.k_count) > t.k_used)
        fuzz::invariant_violated("gsymmodes_pir", "k entries beyond the used store");
    const std::size_t nd = static_cast<std::size_t>(r.dimension) * static_cast<std::size_t>(r.dimension);
    for (int g = 0; g < r.op_count; ++g) {
        if (r.operator_offsets[static_cast<std::size_t>(g)] + 16 > t.operator_used ||
            r.matrix_offsets[static_cast<std::size_t>(g)] + nd > t.code_used)
            fuzz::invariant_violated("gsymmodes_pir", "an operator beyond the used store");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 262144);
    static gs::Pir_Table table;
    if (!gs::Parse_Pir_Table(text, "x.txt", table)) {
        if (gs::Pir_Error_Message().rfind("x.txt, line ", 0) != 0)
            fuzz::invariant_violated("gsymmodes_pir", "a failed load that names no file and line");
        if (table.records_read != 0) fuzz::invariant_violated("gsymmodes_pir", "a failed load that kept records");
        return 0;
    }
    int first = 0;
    std::vector<double> m(48 * 48);
    for (int n = 1; n <= gs::Pir_Record_Count; ++n) {
        const gs::Pir_Record& r = table.records[static_cast<std::size_t>(n - 1)];
        if (r.dimension == 0) continue;
        if (first == 0) first = n;
        check_record(table, r);
        for (int g = 1; g <= r.op_count; ++g) {
            gs::Pir_Operator op;
            if (!gs::pir_data_unpack_operatormatrix(table, n, g, op))
                fuzz::invariant_violated("gsymmodes_pir", "a stored operator that cannot be unpacked");
            if (!gs::pir_data_get_irmatrix(table, n, {0.1, 0.2, 0.3}, op, m.data(), 48) &&
                gs::Pir_Error_Message().empty())
                fuzz::invariant_violated("gsymmodes_pir", "a failed matrix without a message");
        }
        if (r.op_count <= 12 && !gs::pir_data_test_multiplication_table(table, n) && gs::Pir_Error_Message().empty())
            fuzz::invariant_violated("gsymmodes_pir", "a failed check without a message");
    }
    std::vector<std::string> copy;
    gs::Pir_Table_Copy_Records(table, copy);
    if (copy.size() < 3u + 2u * gs::Pir_Record_Count) fuzz::invariant_violated("gsymmodes_pir", "a short table copy");
    if (first != 0) {
        int group = 0;
        for (int n = 0; n < 230; ++n)
            if (first >= gs::Pir_Group_Records[static_cast<std::size_t>(n)][0] &&
                first <= gs::Pir_Group_Records[static_cast<std::size_t>(n)][1])
                group = n + 1;
        std::swap(gs::pir_table(), table);
        std::vector<std::string> lines{"kept"};
        bool loaded = true, written = false;
        gs::Read_Pir_Database(lines, std::nullopt, std::to_string(group), {0, 0, 0}, loaded, written);
        if (!written && lines.size() != 1) fuzz::invariant_violated("gsymmodes_pir", "lines added without a block");
        if (written && lines.size() < 4) fuzz::invariant_violated("gsymmodes_pir", "a block without its lines");
        std::swap(gs::pir_table(), table);
    }
    return 0;
}
