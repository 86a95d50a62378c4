// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/maths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kc = kestrel::core;

namespace {

// Checks sorting, partitioning and index ordering against properties of the result, a reference
// algorithm or the standard library. The error flag and message are state shared by the calls
// under test, so this fixture clears them before and after each test. Without that, an error
// raised on purpose in one test would make the EXPECT_FALSE on the flag fail in another.
class MathsSort : public ::testing::Test {
protected:
    void SetUp() override { kc::Clear_Math_Error(); }
    void TearDown() override { kc::Clear_Math_Error(); }
};

// index is a 0-based permutation of 0..n-1 that orders values ascending.
template <class T>
::testing::AssertionResult sorted_permutation(const std::vector<T>& values,
                                              const std::vector<int>& index, int n) {
    // Marks the indices already met. n entries that are all in 0..n-1 and all different must form
    // a permutation, so no second pass is needed to find missing ones.
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    for (int k = 0; k < n; ++k) {
        const int p = index[static_cast<std::size_t>(k)];
        // The range test has to come first, because p is then used to subscript seen and values.
        if (p < 0 || p >= n || seen[static_cast<std::size_t>(p)])
            return ::testing::AssertionFailure() << "not a permutation at " << k << ": " << p;
        seen[static_cast<std::size_t>(p)] = true;
        // Only a strictly greater left neighbour fails, so ties pass in either order. A comparison
        // with NaN is false and passes too, which is why this check suits lists without NaN.
        if (k > 0 && values[static_cast<std::size_t>(index[k - 1])] > values[static_cast<std::size_t>(p)])
            return ::testing::AssertionFailure() << "out of order at " << k;
    }
    return ::testing::AssertionSuccess();
}

// The index sort as it read through its index list on every length (kept
// here as the reference): long lists, now sorted as (value, index) pairs,
// must come out in the same order, ties and NaNs included.
constexpr int nstack_pairs = 25;
// A range is sorted by insertion when r - l is below 7, that is, up to 7 entries; 8 entries are
// the shortest range that gets partitioned.
constexpr std::ptrdiff_t insertion_limit = 7;
template <class T>
void reference_sort(const T* values, int n, int* index) {
    // Returns before index is touched, so an empty list needs no valid pointers.
    if (n <= 0) return;
    for (int j = 0; j < n; ++j) index[j] = j;
    // Reads through index at the moment of the call, so it follows the swaps made so far. The
    // values themselves are not moved; only index changes.
    auto v = [&](std::ptrdiff_t k) -> T { return values[index[k]]; };
    auto swap_at = [&](std::ptrdiff_t p, std::ptrdiff_t q) {
        const int t = index[p];
        index[p] = index[q];
        index[q] = t;
    };

    // Holds waiting ranges as pairs: slot 2 * p has the left end and slot 2 * p + 1 the right end,
    // both inclusive. pending is the number of pairs and the position of the next free one.
    std::ptrdiff_t stack[2 * nstack_pairs];
    int pending = 0;
    std::ptrdiff_t l = 0, r = n - 1;
    for (;;) {
        if (r - l < insertion_limit) {
            for (std::ptrdiff_t j = l + 1; j <= r; ++j) {
                // Lifts the entry out, leaving a gap at j that the scan below moves to the left
                // until the entry fits.
                const int t = index[j];
                const T a = values[t];
                // Scans down to the start of the whole list: everything left
                // of l is no greater than any entry of the range.
                std::ptrdiff_t i = j - 1;
                for (; i >= 0; --i) {
                    // Stopping at an equal value keeps ties in their present order within this
                    // step. If a is NaN the test is false for every i, so the entry travels to the
                    // front of the whole list, past l; a scan that stopped at l would give another
                    // order.
                    if (v(i) <= a) break;
                    index[i + 1] = index[i];
                }
                index[i + 1] = t;
            }
            // With the short range finished and nothing waiting, the whole list is done. Otherwise
            // the range pushed last is taken next.
            if (pending == 0) return;
            --pending;
            l = stack[2 * pending];
            r = stack[2 * pending + 1];
            continue;
        }
        // Takes the middle entry as a pivot candidate, so presorted input splits evenly. For l = 0
        // and r = 7, k is 3 and that entry moves to position 1.
        const std::ptrdiff_t k = l + (r - l) / 2;
        swap_at(k, l + 1);
        // These three exchanges leave v(l + 1) <= v(l) <= v(r) for ordered values, with the median
        // at l as pivot. Values 3, 1, 2 at l, l + 1, r become 2, 1, 3. Their sequence also decides
        // where ties end up, so it is part of the reference order.
        if (v(l + 1) > v(r)) swap_at(l + 1, r);
        if (v(l) > v(r)) swap_at(l, r);
        if (v(l + 1) > v(l)) swap_at(l + 1, l);
        const int t = index[l];
        const T a = values[t];
        std::ptrdiff_t i = l + 1, j = r;
        for (;;) {
            // The scans step before they compare, so the first entries examined are l + 2 and r -
            // 1; the ends were placed by the exchanges above. Strict comparisons stop on keys
            // equal to the pivot, so ties do get exchanged and the sort is not stable. The bounds
            // keep the reads inside the range even when NaN upsets the comparisons.
            do ++i; while (i < r && v(i) < a);
            do --j; while (j > l && v(j) > a);
            if (j < i) break;
            swap_at(i, j);
        }
        // Puts the pivot at j, its final place for ordered values, and moves the entry from j to
        // the left end. Neither l..j-1 nor i..r contains it, so both remaining ranges are shorter
        // than the one just split.
        index[l] = index[j];
        index[j] = t;
        if (pending == nstack_pairs) return;
        // Stores the longer part and goes on with the shorter one, which is at most half of the
        // range. The stack depth therefore grows only with the logarithm of n, and the 50000
        // entries used below stay well under 25 pairs.
        if (r - i + 1 >= j - l) {
            stack[2 * pending] = i;
            stack[2 * pending + 1] = r;
            r = j - 1;
        } else {
            stack[2 * pending] = l;
            stack[2 * pending + 1] = j - 1;
            l = i;
        }
        ++pending;
    }
}

// Takes the list by value, so callers can pass literals and their own lists keep the original
// order for comparison.
std::vector<std::string> sorted_copy(std::vector<std::string> v) {
    kc::Sort_Text_List(v);
    return v;
}

}  // namespace

TEST_F(MathsSort, RandomDataGiveSortedPermutations) {
    std::mt19937 gen(42);
    // Sizes around the insertion limit (7 entries by insertion, 8 partitioned)
    // and large enough for several stack levels.
    for (int n : {1, 2, 3, 7, 8, 9, 15, 16, 100, 1000, 20000}) {
        SCOPED_TRACE(n);
        std::uniform_real_distribution<float> d(-1e3f, 1e3f);
        // Only 101 different keys are possible, so the longer lists are bound to contain ties.
        std::uniform_int_distribution<int> di(-50, 50);  // many equal keys
        std::vector<float> v(static_cast<std::size_t>(n));
        std::vector<int> vi(static_cast<std::size_t>(n));
        for (float& x : v) x = d(gen);
        for (int& x : vi) x = di(gen);
        const std::vector<float> v0 = v;
        // The filler -7 is not a valid index, so an entry that the sort fails to write is reported
        // by sorted_permutation.
        std::vector<int> index(static_cast<std::size_t>(n), -7), index_i = index;
        kc::SORT(v, n, index);
        kc::SORT_Int(vi, n, index_i);
        EXPECT_TRUE(sorted_permutation(v, index, n));
        EXPECT_TRUE(sorted_permutation(vi, index_i, n));
        EXPECT_EQ(v, v0);  // the values stay where they are
        EXPECT_FALSE(kc::Math_Error_Flag());
    }
}

TEST_F(MathsSort, LongListsKeepTheOrderOfTheIndexListSort) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> coarse(0, 40);  // many equal keys
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int n : {511, 512, 513, 2000, 50000}) {
        SCOPED_TRACE(n);
        std::vector<float> v(static_cast<std::size_t>(n));
        std::vector<int> vi(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < v.size(); ++k) {
            vi[k] = coarse(gen);
            // Multiples of 0.25 are exact in single precision, so the float list has the same ties
            // and the same order as the integer list.
            v[k] = 0.25f * static_cast<float>(vi[k]);
        }
        // Replaces one float after the fill; vi keeps its integer there, so the integer comparison
        // below runs without NaN.
        v[static_cast<std::size_t>(n / 3)] = nan;
        std::vector<int> index(v.size()), expected(v.size());
        kc::SORT(v, n, index);
        reference_sort(v.data(), n, expected.data());
        // Compares entry by entry instead of using sorted_permutation, because a different order
        // among ties must count as a failure here.
        EXPECT_EQ(index, expected);
        kc::SORT_Int(vi, n, index);
        reference_sort(vi.data(), n, expected.data());
        EXPECT_EQ(index, expected);
        EXPECT_FALSE(kc::Math_Error_Flag());
    }
}

TEST_F(MathsSort, DescendingEqualAndBoundaryInputs) {
    for (int n : {7, 8, 9, 50}) {
        SCOPED_TRACE(n);
        std::vector<float> desc(static_cast<std::size_t>(n));
        // The values run n, n-1, ..., 1 without ties, so just one index list is right: for n = 8
        // it is 7, 6, ..., 0.
        for (int k = 0; k < n; ++k) desc[static_cast<std::size_t>(k)] = static_cast<float>(n - k);
        std::vector<int> index(static_cast<std::size_t>(n));
        kc::SORT(desc, n, index);
        for (int k = 0; k < n; ++k) EXPECT_EQ(index[static_cast<std::size_t>(k)], n - 1 - k);

        const std::vector<int> equal(static_cast<std::size_t>(n), 3);
        kc::SORT_Int(equal, n, index);
        // With all keys equal any permutation is in order, so this does not fix the order of ties.
        EXPECT_TRUE(sorted_permutation(equal, index, n));
        EXPECT_FALSE(kc::Math_Error_Flag());
    }
    std::vector<float> one = {5.0f};
    std::vector<int> index = {-7, -7};
    kc::SORT(one, 1, index);
    // The index vector may be longer than n; the entry beyond n keeps its filler.
    EXPECT_EQ(index, (std::vector<int>{0, -7}));
    // A section: sort only the leading 3 of a longer vector.
    const std::vector<int> v = {9, 3, 5, -1, -2};
    std::vector<int> idx(5, -7);
    kc::SORT_Int(v, 3, idx);
    // Among 9, 3, 5 the order is positions 1, 2, 0. The smaller values -1 and -2 lie beyond n = 3
    // and must not take part.
    EXPECT_EQ(idx, (std::vector<int>{1, 2, 0, -7, -7}));
}

TEST_F(MathsSort, ErrorPairOnEntryAndOnSizes) {
    // Plants a stale error, so the checks below show that SORT resets flag and message on entry,
    // even when there is nothing to sort.
    kc::Set_Math_Error("left over");
    std::vector<float> v = {2.0f, 1.0f};
    std::vector<int> index = {-7, -7};
    kc::SORT(v, 0, index);  // n = 0: nothing written, the pair cleared
    EXPECT_EQ(index, (std::vector<int>{-7, -7}));
    EXPECT_FALSE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(), "");

    std::vector<int> short_index = {-7};
    // The index vector has room for one entry but n is 2. The call must refuse before writing
    // anything, not sort as much as fits.
    kc::SORT(v, 2, short_index);
    EXPECT_EQ(short_index, (std::vector<int>{-7}));
    EXPECT_TRUE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(),
              " N exceeds the dimension of the value or index vector in SORT");
    // A valid call right after the failure clears the flag by itself, without Clear_Math_Error.
    kc::SORT(v, 2, index);
    EXPECT_FALSE(kc::Math_Error_Flag());
    EXPECT_EQ(index, (std::vector<int>{1, 0}));
    const std::vector<int> vi = {1, 2};
    std::vector<int> big(5, -7);
    // Here the value vector is the short one, 2 entries for n = 3, while the index vector is long
    // enough. The expected text names SORT for the integer routine as well.
    kc::SORT_Int(vi, 3, big);
    EXPECT_TRUE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(),
              " N exceeds the dimension of the value or index vector in SORT");
    EXPECT_EQ(big, std::vector<int>(5, -7));
}

TEST_F(MathsSort, NaNValuesStillGiveAPermutation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v = {3, nan, 1, nan, 7, 2, nan, 9, 0, 5, nan, 4, 6, 8, nan, -1};
    const int n = static_cast<int>(v.size());
    std::vector<int> index(v.size());
    kc::SORT(v, n, index);
    // NaN has no place in an ascending order, so only completeness is tested: once sorted, the
    // indices must read 0, 1, ..., n-1.
    std::vector<int> sorted = index;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < n; ++k) EXPECT_EQ(sorted[static_cast<std::size_t>(k)], k);
}

// Byte 0xe9 is 233 unsigned but negative where char is signed, so a plain char comparison could
// put it first. Padding makes "a" compare as "a" plus a blank, and blank (32) precedes '!' (33).
TEST_F(MathsSort, TextListOrderIsByUnsignedBytes) {
    // Blank before digits before upper case before lower case.
    EXPECT_EQ(sorted_copy({"b ", "B ", " a", "1 "}),
              (std::vector<std::string>{" a", "1 ", "B ", "b "}));
    // Bytes above 127 come after ASCII; a shorter text compares blank-padded.
    EXPECT_EQ(sorted_copy({"\xe9", "z", "ab", "a", "a!"}),
              (std::vector<std::string>{"a", "a!", "ab", "z", "\xe9"}));
    EXPECT_EQ(sorted_copy({}), std::vector<std::string>{});
    EXPECT_EQ(sorted_copy({"x"}), std::vector<std::string>{"x"});

    // Random and presorted lists agree with std::sort on the padded order.
    std::mt19937 gen(9);
    std::uniform_int_distribution<int> ch(0, 255), len(0, 4);
    for (int trial = 0; trial < 20; ++trial) {
        // Lengths run from 0 for the first trial to 703 for the last, so the empty list is covered
        // here too.
        std::vector<std::string> list(static_cast<std::size_t>(trial * 37));
        for (std::string& s : list) {
            s.assign(4, ' ');
            // Keeps len leading blanks and fills the rest with a to d; a length of 4 leaves the
            // text all blank. The small alphabet yields many duplicates.
            for (int k = len(gen); k < 4; ++k) s[static_cast<std::size_t>(k)] = static_cast<char>(ch(gen) % 4 + 'a');
        }
        // Trials 0, 5, 10 and 15 hand over a list that is already in order.
        if (trial % 5 == 0) std::sort(list.begin(), list.end());
        std::vector<std::string> expect = list;
        std::sort(expect.begin(), expect.end());  // all length 4: byte order equals padded order
        SCOPED_TRACE(trial);
        EXPECT_EQ(sorted_copy(list), expect);
    }
}

TEST_F(MathsSort, PartitionSplitsTheList) {
    std::mt19937 gen(13);
    std::uniform_int_distribution<int> ch('a', 'f');
    for (int size : {1, 2, 3, 10, 50}) {
        SCOPED_TRACE(size);
        std::vector<std::string> list(static_cast<std::size_t>(size));
        // Two letters from a to f allow 36 strings, so the list of 50 must hold duplicates.
        for (std::string& s : list) s = {static_cast<char>(ch(gen)), static_cast<char>(ch(gen))};
        std::vector<std::string> before = list;
        int marker = -1;
        kc::Partition_Text_List(list, marker);
        // These two must be ASSERTs, because marker is used as an iterator offset next. A marker
        // of 0 would leave the left part empty and max_element would return an iterator that may
        // not be dereferenced.
        ASSERT_GE(marker, 1);
        ASSERT_LE(marker, size);
        const auto left_max = *std::max_element(list.begin(), list.begin() + marker);
        // When marker equals size the right part is empty and has no minimum to read.
        if (marker < size) {
            const auto right_min = *std::min_element(list.begin() + marker, list.end());
            // Equality is allowed, since copies of one string may fall on both sides of the split.
            EXPECT_LE(left_max, right_min);
        }
        std::sort(before.begin(), before.end());
        std::sort(list.begin(), list.end());
        EXPECT_EQ(list, before);  // a rearrangement of the same strings
    }
    std::vector<std::string> empty;
    int marker = -1;
    // The empty list is the one case where marker becomes 0; the start value -1 shows that it is
    // written.
    kc::Partition_Text_List(empty, marker);
    EXPECT_EQ(marker, 0);
}

TEST_F(MathsSort, CountingSortIsStableByKey) {
    const std::vector<int> keys = {5, 3, 5, 1};
    const std::vector<int> in = {0, 1, 2, 3};
    std::vector<int> out(4, -7);
    kc::Counting_Sort_Index(keys, 4, in, out);
    // Key 1 belongs to entry 3 and key 3 to entry 1; entries 0 and 2 share key 5 and keep their
    // input order, which gives 3, 1, 0, 2.
    EXPECT_EQ(out, (std::vector<int>{3, 1, 0, 2}));
    const std::vector<int> same(4, 2), order = {2, 0, 3, 1};
    // With equal keys the output must repeat the input list 2, 0, 3, 1: ties follow the position
    // in the list, not the size of the index.
    kc::Counting_Sort_Index(same, 4, order, out);
    EXPECT_EQ(out, order);
    // A subset of the entries; keys spanning the whole int range.
    const std::vector<int> wide = {std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::min(), 0};
    const std::vector<int> subset = {3, 0, 1};
    std::vector<int> out3(3, -7);
    kc::Counting_Sort_Index(wide, 3, subset, out3);
    // Entries 3 and 1 have key 0 and stay in that order, then comes entry 0 with the largest int.
    // The spread between the extreme keys, 4294967295, does not fit an int.
    EXPECT_EQ(out3, (std::vector<int>{3, 1, 0}));
    EXPECT_FALSE(kc::Math_Error_Flag());

    // Random keys against a stable sort.
    std::mt19937 gen(17);
    std::uniform_int_distribution<int> d(-20, 20);
    std::vector<int> rk(300);
    for (int& k : rk) k = d(gen);
    std::vector<int> rin(200);
    // Draws with replacement, so an entry can occur more than once in the list, and only 200 of
    // the 300 keys are asked for.
    for (int& e : rin) e = std::uniform_int_distribution<int>(0, 299)(gen);
    std::vector<int> expect = rin, rout(200);
    std::stable_sort(expect.begin(), expect.end(), [&](int p, int q) { return rk[p] < rk[q]; });
    kc::Counting_Sort_Index(rk, 200, rin, rout);
    EXPECT_EQ(rout, expect);
}

TEST_F(MathsSort, CountingSortRefusesBadIndexLists) {
    const std::vector<int> keys = {5, 3, 5, 1};
    std::vector<int> out(4, -7);
    // One list has index 4, one past the last key, one has -1, and one has only 2 entries although
    // n is 4.
    for (const std::vector<int>& in : {std::vector<int>{0, 1, 4, 3}, std::vector<int>{0, -1, 2, 3},
                                       std::vector<int>{0, 1}}) {
        SCOPED_TRACE(testing::PrintToString(in));
        kc::Clear_Math_Error();
        kc::Counting_Sort_Index(keys, 4, in, out);
        // One bad index rejects the whole call: the valid entries before it are not written
        // either.
        EXPECT_EQ(out, std::vector<int>(4, -7));
        EXPECT_EQ(kc::Math_Error_Message(), " Index list out of range in Counting_Sort_Index");
    }
    // Empty keys: every entry lies outside.
    kc::Clear_Math_Error();
    const std::vector<int> first = {0};
    kc::Counting_Sort_Index(kc::VecView<const int>(), 1, first, out);
    EXPECT_EQ(out, std::vector<int>(4, -7));
    EXPECT_EQ(kc::Math_Error_Message(), " Index list out of range in Counting_Sort_Index");
    kc::Clear_Math_Error();
    std::vector<int> short_out(2, -7);
    const std::vector<int> all = {0, 1, 2, 3};
    kc::Counting_Sort_Index(keys, 4, all, short_out);
    // Unlike a bad index list, a short output still receives the front of the full result 3, 1, 0,
    // 2, and the error is raised as well.
    EXPECT_EQ(short_out, (std::vector<int>{3, 1}));
    EXPECT_TRUE(kc::Math_Error_Flag());
    EXPECT_EQ(kc::Math_Error_Message(), " Dimension of INDEX_OUT exceeded in Counting_Sort_Index");
}

TEST(MathsSwap, ExchangesAndMasks) {
    float a = 1, b = 2;
    kc::Swap_Real(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    kc::Swap_Masked(a, b, false);
    EXPECT_EQ(a, 2);
    int i = 3, j = 4;
    kc::Swap_Pair(i, j);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(j, 3);
    std::complex<float> c(1, 2), d(3, 4);
    kc::Swap_Complex(c, d);
    EXPECT_EQ(c, std::complex<float>(3, 4));

    std::vector<float> u = {1, 2, 3}, w = {4, 5, 6};
    const bool none[3] = {false, false, false}, some[3] = {true, false, true};
    kc::Swap_Masked_Vector(u, w, none);
    EXPECT_EQ(u, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(w, (std::vector<float>{4, 5, 6}));
    // Positions 0 and 2 are exchanged and position 1 stays, so u takes 4 and 6 and w takes 1 and
    // 3.
    kc::Swap_Masked_Vector(u, w, some);
    EXPECT_EQ(u, (std::vector<float>{4, 2, 6}));
    EXPECT_EQ(w, (std::vector<float>{1, 5, 3}));

    // Rows of one matrix are strided sections: exchange row 0 and row 2.
    kc::Matrix<int> m(3, 2);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 2; ++k) m(r, k) = 10 * r + k;
    // The row views refer to the storage of m, so the exchange shows in m itself; row 1 must keep
    // 10 and 11.
    kc::Swap_Int_Vector(m.view().row(0), m.view().row(2));
    EXPECT_EQ(m(0, 0), 20);
    EXPECT_EQ(m(0, 1), 21);
    EXPECT_EQ(m(2, 1), 1);
    EXPECT_EQ(m(1, 1), 11);

    float p[2][2] = {{1, 2}, {3, 4}}, q[2][2] = {{5, 6}, {7, 8}};
    const bool diag[2][2] = {{true, false}, {false, true}};
    // Swaps only the diagonal: p becomes {5, 2}, {3, 8} and q becomes {1, 6}, {7, 4}. The full
    // swap further down starts from this state.
    kc::Swap_Masked_Matrix(p, q, diag);
    EXPECT_EQ(p[0][0], 5);
    EXPECT_EQ(p[0][1], 2);
    EXPECT_EQ(q[1][1], 4);
    kc::Swap_Real_Matrix(p, q);
    EXPECT_EQ(p[0][1], 6);
    EXPECT_EQ(q[0][0], 5);  // swapped back by the diagonal
    std::complex<float> cm[1][2] = {{{1, 1}, {2, 2}}}, cn[1][2] = {{{3, 3}, {4, 4}}};
    kc::Swap_Complex_Matrix(cm, cn);
    EXPECT_EQ(cm[0][1], std::complex<float>(4, 4));
    std::vector<std::complex<float>> cu = {{1, 0}}, cw = {{0, 1}};
    kc::Swap_Complex_Vector(cu, cw);
    EXPECT_EQ(cu[0], std::complex<float>(0, 1));
    int im[1][1] = {{1}}, in[1][1] = {{2}};
    kc::Swap_Int_Matrix(im, in);
    EXPECT_EQ(im[0][0], 2);
    std::vector<float> ru = {1}, rw = {2};
    kc::Swap_Real_Vector(ru, rw);
    EXPECT_EQ(ru[0], 2);
}

TEST(MathsTrace, SumsTheLeadingDiagonal) {
    const float r[2][3] = {{1, 9, 9}, {9, 2, 9}};
    // For a matrix that is not square the sum stops at the shorter side: 1 + 2 here, and 1 - 5 for
    // the 3 by 2 case below. The 9s and 7s would show up in a wrong sum.
    EXPECT_EQ(kc::Matrix_Trace_R(r), 3.0f);
    // With zero rows there is no diagonal element, so the sum is 0 and no data is needed.
    EXPECT_EQ(kc::Matrix_Trace_R(kc::MatView<const float>(nullptr, 0, 3)), 0.0f);
    const int n[3][2] = {{1, 0}, {0, -5}, {7, 7}};
    EXPECT_EQ(kc::Matrix_Trace_I(n), -4);
    const int big[2][2] = {{std::numeric_limits<int>::max(), 0}, {0, 1}};
    // The true sum is one above the largest int; the result is expected to stay at that limit
    // instead of wrapping.
    EXPECT_EQ(kc::Matrix_Trace_I(big), std::numeric_limits<int>::max());
    const std::complex<float> c[2][2] = {{{1, 2}, {9, 9}}, {{9, 9}, {3, -1}}};
    EXPECT_EQ(kc::Matrix_Trace_C(c), std::complex<float>(4, 1));
}
