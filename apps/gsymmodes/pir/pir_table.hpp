// SPDX-License-Identifier: GPL-3.0-or-later
// The packed table of physically irreducible representations read from
// "PIR_data.txt": its constant tables, the record layout, the loader and the
// matrix operations on a loaded table (stored operators, matrix codes, the
// irrep matrix of a lattice translation and of a full operator), with the
// export "PIR_data2.txt" and its checks.
//
// Every routine that can fail returns false and leaves its reason in the
// module's error pair (Pir_Error() and Pir_Error_Message()), cleared on entry.
// Nothing here ends the program: a damaged or missing table, or a value the
// stores cannot hold, is reported and the caller writes no block.
#pragma once

#include "kestrel/core/math3d.hpp"

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::gsymmodes {

// Capacities of the table.
inline constexpr int Pir_Record_Count = 10294;
inline constexpr int Pir_Max_Operators = 48;
inline constexpr int Pir_Max_Dimension = 48;
inline constexpr int Pir_Max_Matches = 24;
inline constexpr int Pir_Max_Symbol_Blanks = 15;
inline constexpr std::size_t Pir_K_Store_Size = 350000;
inline constexpr std::size_t Pir_Operator_Store_Size = 2000000;
inline constexpr std::size_t Pir_Code_Store_Size = 9000000;

// The 17 values the matrix codes stand for (code j at [j - 1]): the
// single-precision values of 0, +-1, +-1/2, +-1/4, +-sqrt3/2, +-1/sqrt2,
// +-sqrt3/4, +-(1+sqrt3)/4 and +-(sqrt3-1)/4, held in double precision.
extern const std::array<double, 17> Pir_Constants;

// Compact short symbols of groups 1 to 230 (group n at [n - 1]): the short
// Hermann-Mauguin symbol without blanks, a screw axis with an underscore.
extern const std::array<std::string_view, 230> Pir_Group_Symbols;

// First and last record (1-based) of groups 1 to 230 (group n at [n - 1]).
extern const std::array<std::array<int, 2>, 230> Pir_Group_Records;

// Centring letters in search order, and per letter (same index) the integer
// matrix M (v = M u) whose image of a lattice translation u is integral, and
// three primitive translations over one denominator.
inline constexpr std::string_view Pir_Centring_Letters = "PABCFIR";
extern const std::array<core::Mat3<int>, 7> Centring_Transform;
struct Primitive_Translation_Set {
    int denominator;
    std::array<std::array<int, 3>, 3> translations;
};
extern const std::array<Primitive_Translation_Set, 7> Primitive_Translations;

struct Pir_Record {
    int table_number = 0;
    std::string group_symbol = std::string(10, ' ');
    std::string irrep_label = std::string(8, ' ');
    int dimension = 0;
    int pir_type = 0;
    int star_arms = 0;
    int k_count = 0;
    int op_count = 0;
    bool k_fixed = true;
    std::size_t k_offset = 0;
    std::array<std::size_t, Pir_Max_Operators> operator_offsets{};
    std::array<std::size_t, Pir_Max_Operators> matrix_offsets{};
    std::array<std::array<int, 4>, Pir_Max_Operators> extra_translations{};
};

// The loaded table: records 1 to 10294 at [n - 1] and the three packed
// stores, filled in file order up to their used sizes.
struct Pir_Table {
    std::vector<Pir_Record> records;
    std::vector<std::int8_t> k_store;
    std::vector<std::int8_t> operator_store;
    std::vector<std::int8_t> code_store;
    std::size_t k_used = 0;
    std::size_t operator_used = 0;
    std::size_t code_used = 0;
    int records_read = 0;

    void clear();
};

// The module's table, loaded once per run by Read_Pir_Database.
Pir_Table& pir_table() noexcept;

bool Pir_Error() noexcept;
const std::string& Pir_Error_Message() noexcept;
void Clear_Pir_Error() noexcept;
// Sets the error pair (the message cut to 150 characters); returns false.
bool Set_Pir_Error(std::string message);

// The file name: directory (trailing blanks removed) put directly in front
// of "PIR_data.txt"; without one, "PIR_data.txt" in the current directory.
std::string Pir_Table_File_Name(const std::optional<std::string>& directory);

// Parses a whole table text into table (its content replaced). file_name
// names the source in messages. The end of the table is the first record
// header whose record number cannot be read; a record broken off or holding
// a value out of range (record numbers, counts, dimensions, 8-bit values,
// store capacities, matrix values that are none of Pir_Constants) fails the
// load with the file and line named, and leaves the table empty.
bool Parse_Pir_Table(std::string_view text, std::string_view file_name, Pir_Table& table);

// Reads the file named by Pir_Table_File_Name(directory) into the module's
// table. A file that cannot be read fails the load.
bool Load_Pir_Table(const std::optional<std::string>& directory);

// Operator matrices are 4 x 4 integer matrices: the rotation times the
// denominator in rows and columns 0 to 2, the translation numerators in
// column 3, and (0, 0, 0, denominator) as row 3.
using Pir_Operator = core::SmallMatrix<int, 4, 4>;
// Three numerators and a common denominator.
using Rational_Vector = std::array<long long, 4>;

// Operator opnumber (1-based) of record irnumber (1-based).
bool pir_data_unpack_operatormatrix(const Pir_Table& table, int irnumber, int opnumber, Pir_Operator& op);

// mode 1: x becomes Pir_Constants of code; any other mode: code becomes the
// first j (1 to 17) within 0.0001 of x. False for a code outside 1 to 17 or
// a value matching no constant.
bool pir_data_constant(int mode, std::int8_t& code, double& x);

// Irrep matrices are double-precision, stored by columns with leading
// dimension nr (entry (i, j), 0-based, at m[i + nr * j]); only the D x D
// block of the record's dimension D carries the result.
bool irr_data_unpack_irmatrix_pointoperator(const Pir_Table& table, int irnumber, int opnumber, double* m,
                                            int nr);
bool pir_data_get_irmatrix_translation(const Pir_Table& table, int irnumber, const std::array<double, 3>& p,
                                       const Rational_Vector& t, double* m, int nr);
bool pir_data_get_irmatrix(const Pir_Table& table, int irnumber, const std::array<double, 3>& p,
                           const Pir_Operator& op, double* m, int nr);

// The k vector of k entry (0-based) of a record at parameters p, every zero
// denominator counting as 1.
std::array<double, 3> Pir_K_Vector(const Pir_Table& table, const Pir_Record& record, int entry,
                                   const std::array<double, 3>& p);

// Reductions by the greatest common divisor of the entries (when at least 2).
void Reduce_Integer_Vector(long long* v, int n) noexcept;
void Rational_Vector_Sum(const Rational_Vector& a, const Rational_Vector& b, Rational_Vector& c) noexcept;
void Rational_Vector_Difference(const Rational_Vector& a, const Rational_Vector& b, Rational_Vector& c) noexcept;
void Transform_Rational_Vector(const core::Mat3<int>& m, const Rational_Vector& v, Rational_Vector& w) noexcept;
void Operator_Matrix_Product(const Pir_Operator& a, const Pir_Operator& b, Pir_Operator& c) noexcept;

// The group's compact symbol: words at blanks (at most 15 blanks), each cut
// to 6 characters, the first pair of digits 1-6 in a word split by an
// underscore, the words joined and cut to 10 characters. Empty when the text
// has more than 15 blanks.
std::string Pir_Compact_Symbol(std::string_view text);
// The group number of a compact symbol (1 to 230), 0 when none.
int Pir_Group_Of_Symbol(std::string_view compact);

// The export of the whole table ("PIR_data2.txt" in the current directory
// unless another file is named): its records, written through the
// replacement write.
void Pir_Table_Copy_Records(const Pir_Table& table, std::vector<std::string>& records);
bool Write_Pir_Table_Copy(const Pir_Table& table, std::string_view file = "PIR_data2.txt");
// The matrix text lines of operator opnumber (1-based) of record irnumber.
void Pir_Matrix_Text_Lines(const Pir_Table& table, int irnumber, int opnumber, std::vector<std::string>& lines);

// Whether the irrep matrices of record irnumber multiply like its operators
// (together with three primitive lattice translations), at p = (0.11, 0.12,
// 0.13). False with the message when they do not, or when a product cannot
// be matched to a stored operator.
bool pir_data_test_multiplication_table(const Pir_Table& table, int irnumber);

// The complex basis of record irnumber: U and V (nr x nr, by columns, V the
// conjugate transpose of U over the D x D block). With pir_type 1 and as
// many k entries as star arms U is the identity; otherwise each block of
// size D / k_count has its second and fourth quarters exchanged (when the
// k entries are not the whole star and the type is not 1) and is then
// multiplied by (1/sqrt2) [[1, -i], [1, i]] on its halves.
bool Pir_To_Complex_Basis(const Pir_Table& table, int irnumber, std::complex<double>* u, std::complex<double>* v,
                          int nr);

// C (m x n) = A (m x k) B (k x n), each by columns with its leading dimension.
void Real_Matrix_Product(const double* a, const double* b, double* c, int m, int k, int n, int lda, int ldb,
                         int ldc) noexcept;
void Complex_Matrix_Product(const std::complex<double>* a, const std::complex<double>* b, std::complex<double>* c,
                            int m, int k, int n, int lda, int ldb, int ldc) noexcept;

}  // namespace kestrel::gsymmodes
