// SPDX-License-Identifier: GPL-3.0-or-later
#include "spinsym_program.hpp"

#include "magnetic_database.hpp"

#include <istream>
#include <ostream>
#include <string>

namespace kestrel::spinsym {

int Run_Spinsym(std::istream& in, std::ostream& out) {
    out << " ... Reading database ....\n";
    Magnetic_Database db;
    bool ok = false;
    std::string message;
    Read_Magnetic_Database(db, ok, message, out);
    if (!ok) {
        while (!message.empty() && message.back() == ' ') message.pop_back();
        out << " ... Error reading the database ....\n" << message << '\n' << " ... Press <cr> to finish"
            << std::flush;
        std::string answer;
        std::getline(in, answer);  // end of input counts as the key
        out << '\n';
        return 1;
    }
    out << " ... done ....\n";
    return 0;
}

}  // namespace kestrel::spinsym
