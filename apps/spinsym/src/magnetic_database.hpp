// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic space-group database: the two tables of point operators and the
// 1651 magnetic space groups, read whole from "magnetic_data.txt" once when the
// program starts and read-only afterwards.
#pragma once

#include "kestrel/core/math3d.hpp"

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::spinsym {

inline constexpr int magnetic_group_count = 1651;
inline constexpr int nonhex_point_op_count = 48;
inline constexpr int hex_point_op_count = 24;
inline constexpr int max_operators = 96;
inline constexpr int max_lattice_translations = 6;
inline constexpr int max_wyckoff_sites = 27;
inline constexpr int max_site_positions = 96;
inline constexpr std::size_t database_message_width = 140;

struct Point_Operator_Entry {
    std::string label;  // 8 characters
    std::string text;   // 10 characters
    core::Mat3<int> matrix{};
};

struct OG_BNS_Transformation {
    core::Mat3<int> matrix{};
    std::array<int, 3> origin{};
    int origin_denominator = 1;
};

struct Magnetic_Operator {
    int point_op = 0;  // hexagonal numbering 1..24 for hexagonal groups, else 1..48
    std::array<int, 3> translation{};
    int denominator = 1;
    int time_inversion = 1;  // -1: combined with time inversion
};

struct Lattice_Translation {
    std::array<int, 3> vector{};
    int denominator = 1;
};

struct Wyckoff_Site {
    int position_count = 0;
    int multiplicity = 0;
    std::string letter;  // 1 character
};

struct Wyckoff_Position {
    std::array<int, 3> offset{};
    int denominator = 1;
    core::Mat3<int> xyz_matrix{};
    core::Mat3<int> moment_matrix{};
};

// One group; the OG description (og_*) is filled for type 4 only. The file
// repeats the counts in the OG block: operator_count and wyckoff_sites hold the
// values read last, and each setting keeps the positions it was given.
struct Magnetic_Space_Group {
    std::array<int, 2> bns_number{};
    std::string bns_label;   // 12 characters
    std::string bns_symbol;  // 14 characters
    std::array<int, 3> og_number{};
    std::string og_label;   // 12 characters
    std::string og_symbol;  // 14 characters
    int magnetic_type = 0;
    OG_BNS_Transformation og_bns_transformation;
    int operator_count = 0;
    std::vector<Magnetic_Operator> bns_operators;
    std::vector<Lattice_Translation> bns_lattice;
    std::vector<Wyckoff_Site> wyckoff_sites;
    std::vector<std::vector<Wyckoff_Position>> bns_wyckoff_positions;
    std::vector<Magnetic_Operator> og_operators;
    std::vector<Lattice_Translation> og_lattice;
    std::vector<std::vector<Wyckoff_Position>> og_wyckoff_positions;
};

// Element i - 1 holds number i.
struct Magnetic_Database {
    std::vector<Point_Operator_Entry> nonhex_point_ops;
    std::vector<Point_Operator_Entry> hex_point_ops;
    std::vector<Magnetic_Space_Group> groups;
};

// The whole database from "<KESTREL>/Docs/magnetic_data.txt". database_ok true
// when the whole file was read; otherwise database_message (140 characters at
// most) says why and the database is left empty. A KESTREL that is not set
// also writes its three lines to console.
void Read_Magnetic_Database(Magnetic_Database& database, bool& database_ok, std::string& database_message,
                            std::ostream& console);

// The reading itself, from a stream (file names the file in the messages).
void Read_Magnetic_Database_Stream(std::istream& in, std::string_view file, Magnetic_Database& database,
                                   bool& database_ok, std::string& database_message);

// The path of the database under a KESTREL value: the value, "/" unless it
// ends with one, then "Docs/magnetic_data.txt".
std::string Magnetic_Database_Path(std::string_view kestrel);

}  // namespace kestrel::spinsym
