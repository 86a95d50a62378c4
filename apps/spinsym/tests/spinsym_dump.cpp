// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the database as spinsym does and writes one line per group for the
// checks against spglib: serial, BNS number, OG number, type, then each BNS
// operator as its point-operator matrix (row by row), translation (as a
// fraction "n/d") and time inversion. Non-zero exit when the load fails.
#include "magnetic_database.hpp"

#include <iostream>

int main() {
    using namespace kestrel::spinsym;
    Magnetic_Database db;
    bool ok = false;
    std::string message;
    Read_Magnetic_Database(db, ok, message, std::cout);
    if (!ok) {
        std::cout << message << '\n';
        return 1;
    }
    for (std::size_t n = 0; n < db.groups.size(); ++n) {
        const Magnetic_Space_Group& g = db.groups[n];
        const bool hex = g.og_number[0] >= 143 && g.og_number[0] <= 194;
        const auto& table = hex ? db.hex_point_ops : db.nonhex_point_ops;
        std::cout << n + 1 << ' ' << g.bns_number[0] << '.' << g.bns_number[1] << ' ' << g.og_number[0] << '.'
                  << g.og_number[1] << '.' << g.og_number[2] << ' ' << g.magnetic_type;
        for (const Magnetic_Operator& op : g.bns_operators) {
            const auto& m = table[static_cast<std::size_t>(op.point_op - 1)].matrix;
            std::cout << " |";
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) std::cout << ' ' << m(i, j);
            for (int t : op.translation) std::cout << ' ' << t << '/' << op.denominator;
            std::cout << ' ' << op.time_inversion;
        }
        std::cout << '\n';
    }
    return 0;
}
