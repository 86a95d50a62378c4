// SPDX-License-Identifier: GPL-3.0-or-later
// Array views with their own extents and strides, so that a routine accepts a
// section of a larger array (a row of a matrix, a sub-block), a small owned
// column-major matrix, and strided views and owned arrays of rank R (grids,
// maps). Indices are 0-based; matrices are (row, column) and stored by
// columns, arrays of rank R with the first index fastest. Depends on nothing.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

namespace kestrel::core {

// A strided vector view. Constructible from contiguous containers of the same
// element type, so routines take VecView<const float> and callers pass a
// std::vector<float>, std::array<float, N> or a C array.
template <class T>
class VecView {
public:
    using value_type = std::remove_cv_t<T>;

    // An empty view: null data and size 0, so no index is valid.
    constexpr VecView() noexcept = default;
    // A negative size is stored as 0. The stride counts elements, not bytes, and is taken as
    // given; with a negative one, data must point at element 0, which is then the highest address
    // of the section.
    constexpr VecView(T* data, std::ptrdiff_t size, std::ptrdiff_t stride = 1) noexcept
        : data_(data), size_(size < 0 ? 0 : size), stride_(stride) {}
    template <std::size_t N>
    constexpr VecView(T (&a)[N]) noexcept : VecView(a, static_cast<std::ptrdiff_t>(N)) {}
    constexpr VecView(std::span<T> s) noexcept
        : VecView(s.data(), static_cast<std::ptrdiff_t>(s.size())) {}
    // VecView itself is shut out because it has data() and size() too: a copy from a non-const
    // view would pick this template and fall back to stride 1. A const std::vector yields a const
    // pointer, so it fits a view of const elements alone.
    template <class C>
        requires(std::is_convertible_v<decltype(std::declval<C&>().data()), T*> &&
                 !std::is_same_v<std::remove_cvref_t<C>, VecView>)
    constexpr VecView(C& c) noexcept : VecView(c.data(), static_cast<std::ptrdiff_t>(c.size())) {}
    // A view of non-const elements converts to a view of const ones.
    template <class U>
        requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
    constexpr VecView(VecView<U> v) noexcept : VecView(v.data(), v.size(), v.stride()) {}

    constexpr std::ptrdiff_t size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }
    constexpr std::ptrdiff_t stride() const noexcept { return stride_; }
    constexpr T* data() const noexcept { return data_; }
    // Constness of the view does not extend to its elements: a const VecView<float> still hands
    // out a writable reference.
    constexpr T& operator[](std::ptrdiff_t i) const noexcept {
        // The range check vanishes when NDEBUG is defined, so callers must keep to 0..size()-1
        // themselves.
        assert(i >= 0 && i < size_);
        return data_[i * stride_];
    }
    // The first n elements (n is cut to the size).
    constexpr VecView head(std::ptrdiff_t n) const noexcept {
        // A negative n ends up as 0 through the constructor: on 5 elements, head(9) gives 5 and
        // head(-1) gives none.
        return VecView(data_, n < size_ ? n : size_, stride_);
    }

private:
    // Not owned: the viewed storage must outlive the view and must not be reallocated meanwhile.
    T* data_ = nullptr;
    std::ptrdiff_t size_ = 0;
    std::ptrdiff_t stride_ = 1;
};

// Declared ahead because MatView's converting constructors name Matrix, which in turn returns
// MatView.
template <class T>
class Matrix;

// A strided matrix view: element (i, j) at data[i*row_stride + j*col_stride].
template <class T>
class MatView {
public:
    using value_type = std::remove_cv_t<T>;

    constexpr MatView() noexcept = default;
    // Contiguous columns: neighbours in a column are 1 apart and neighbours in a row are rows
    // apart. With 3 rows, element (2,1) lies at 2 + 1*3 = 5.
    constexpr MatView(T* data, std::ptrdiff_t rows, std::ptrdiff_t cols) noexcept
        : MatView(data, rows, cols, 1, rows) {}
    constexpr MatView(T* data, std::ptrdiff_t rows, std::ptrdiff_t cols, std::ptrdiff_t row_stride,
                      std::ptrdiff_t col_stride) noexcept
        : data_(data), rows_(rows < 0 ? 0 : rows), cols_(cols < 0 ? 0 : cols),
          rs_(row_stride), cs_(col_stride) {}
    // A 3x3 (or RxC) C array given as a[row][column].
    template <std::size_t R, std::size_t C>
    constexpr MatView(T (&a)[R][C]) noexcept
        : MatView(&a[0][0], static_cast<std::ptrdiff_t>(R), static_cast<std::ptrdiff_t>(C),
                  static_cast<std::ptrdiff_t>(C), 1) {}
    // Both strides are carried over, so a read-only view of a section still addresses the same
    // elements.
    template <class U>
        requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
    constexpr MatView(MatView<U> m) noexcept
        : MatView(m.data(), m.rows(), m.cols(), m.row_stride(), m.col_stride()) {}
    constexpr MatView(Matrix<value_type>& m) noexcept;
    // Restricted to const T, so a const Matrix cannot be opened for writing through a view.
    constexpr MatView(const Matrix<value_type>& m) noexcept
        requires std::is_const_v<T>;

    constexpr std::ptrdiff_t rows() const noexcept { return rows_; }
    constexpr std::ptrdiff_t cols() const noexcept { return cols_; }
    constexpr std::ptrdiff_t row_stride() const noexcept { return rs_; }
    constexpr std::ptrdiff_t col_stride() const noexcept { return cs_; }
    // The number of elements, not the stretch of memory they cover; a strided section reaches
    // further than data() + size().
    constexpr std::ptrdiff_t size() const noexcept { return rows_ * cols_; }
    constexpr bool empty() const noexcept { return rows_ == 0 || cols_ == 0; }
    constexpr T* data() const noexcept { return data_; }
    constexpr T& operator()(std::ptrdiff_t i, std::ptrdiff_t j) const noexcept {
        assert(i >= 0 && i < rows_ && j >= 0 && j < cols_);
        return data_[i * rs_ + j * cs_];
    }
    // Elements of a row are a column stride apart: in a contiguous 3x2 matrix, row 1 reads offsets
    // 1 and 4. The index is not checked here, not even by an assert.
    constexpr VecView<T> row(std::ptrdiff_t i) const noexcept {
        return VecView<T>(data_ + i * rs_, cols_, cs_);
    }
    constexpr VecView<T> col(std::ptrdiff_t j) const noexcept {
        return VecView<T>(data_ + j * cs_, rows_, rs_);
    }
    // The leading r x c block (cut to the extents).
    constexpr MatView block(std::ptrdiff_t r, std::ptrdiff_t c) const noexcept {
        // The parent's strides are kept, so in a contiguous 4x4 matrix block(2,3) still starts its
        // second column at offset 4, not 2.
        return MatView(data_, r < rows_ ? r : rows_, c < cols_ ? c : cols_, rs_, cs_);
    }

private:
    T* data_ = nullptr;
    std::ptrdiff_t rows_ = 0, cols_ = 0, rs_ = 1, cs_ = 0;
};

// An owned matrix stored by columns, zero-initialised.
template <class T>
class Matrix {
public:
    Matrix() = default;
    // The storage is sized from the members rows_ and cols_, already cut at 0, not from the
    // arguments. This relies on their being declared before v_, since members are initialised in
    // declaration order.
    Matrix(std::ptrdiff_t rows, std::ptrdiff_t cols, T value = T{})
        : rows_(rows < 0 ? 0 : rows), cols_(cols < 0 ? 0 : cols),
          v_(static_cast<std::size_t>(rows_ * cols_), value) {}

    std::ptrdiff_t rows() const noexcept { return rows_; }
    std::ptrdiff_t cols() const noexcept { return cols_; }
    T* data() noexcept { return v_.data(); }
    const T* data() const noexcept { return v_.data(); }
    T& operator()(std::ptrdiff_t i, std::ptrdiff_t j) noexcept {
        assert(i >= 0 && i < rows_ && j >= 0 && j < cols_);
        return v_[static_cast<std::size_t>(i + j * rows_)];
    }
    const T& operator()(std::ptrdiff_t i, std::ptrdiff_t j) const noexcept {
        assert(i >= 0 && i < rows_ && j >= 0 && j < cols_);
        return v_[static_cast<std::size_t>(i + j * rows_)];
    }
    // The view points into v_; assigning a new matrix to this one may reallocate that storage and
    // leave the view dangling.
    MatView<T> view() noexcept { return MatView<T>(v_.data(), rows_, cols_); }
    MatView<const T> view() const noexcept { return MatView<const T>(v_.data(), rows_, cols_); }
    // Extents count as well as values: a 2x3 and a 3x2 matrix with the same stored values differ.
    // A NaN element makes a matrix unequal even to its own copy.
    bool operator==(const Matrix&) const = default;

private:
    std::ptrdiff_t rows_ = 0, cols_ = 0;
    std::vector<T> v_;
};

template <class T>
constexpr MatView<T>::MatView(Matrix<value_type>& m) noexcept : MatView(m.data(), m.rows(), m.cols()) {}
template <class T>
constexpr MatView<T>::MatView(const Matrix<value_type>& m) noexcept
    requires std::is_const_v<T>
    : MatView(m.data(), m.rows(), m.cols()) {}

// ---------------------------------------------------------------------------
// Arrays of rank R (3 to 7 here): strided views and owned arrays stored in
// column order (first index fastest), indexed from 0.

template <class T, std::size_t R>
class NdArray;

// Non-owning: copying a view copies the pointer, extents and strides, never the elements.
template <class T, std::size_t R>
class NdView {
public:
    static_assert(R >= 1);
    using value_type = std::remove_cv_t<T>;
    using Index = std::array<std::ptrdiff_t, R>;

    constexpr NdView() noexcept = default;
    // Contiguous, in column order.
    constexpr NdView(T* data, const Index& extents) noexcept : data_(data) {
        // The running product of the extents already passed: extents 4, 3, 2 give strides 1, 4,
        // 12.
        std::ptrdiff_t s = 1;
        for (std::size_t a = 0; a < R; ++a) {
            extents_[a] = extents[a] < 0 ? 0 : extents[a];
            strides_[a] = s;
            s *= extents_[a];
        }
    }
    // Any strides, counted in elements.
    constexpr NdView(T* data, const Index& extents, const Index& strides) noexcept
        : data_(data), strides_(strides) {
        // Extents are cut at 0 but strides are kept as given, so they may describe gaps or
        // reversed axes.
        for (std::size_t a = 0; a < R; ++a) extents_[a] = extents[a] < 0 ? 0 : extents[a];
    }
    template <class U>
        requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
    constexpr NdView(NdView<U, R> v) noexcept : NdView(v.data(), v.extents(), v.strides()) {}
    constexpr NdView(NdArray<value_type, R>& a) noexcept;
    constexpr NdView(const NdArray<value_type, R>& a) noexcept
        requires std::is_const_v<T>;

    constexpr T* data() const noexcept { return data_; }
    constexpr const Index& extents() const noexcept { return extents_; }
    constexpr const Index& strides() const noexcept { return strides_; }
    constexpr std::ptrdiff_t extent(std::size_t a) const noexcept { return extents_[a]; }
    constexpr std::ptrdiff_t stride(std::size_t a) const noexcept { return strides_[a]; }
    constexpr std::ptrdiff_t size() const noexcept {
        // One zero extent makes the product 0, which is also what a default-constructed view
        // reports.
        std::ptrdiff_t n = 1;
        for (auto e : extents_) n *= e;
        return n;
    }
    template <class... I>
        requires(sizeof...(I) == R)
    constexpr T& operator()(I... i) const noexcept {
        // Indices of mixed integer types are brought to one signed type, so a negative index is
        // caught by the assert below.
        const std::ptrdiff_t idx[] = {static_cast<std::ptrdiff_t>(i)...};
        std::ptrdiff_t off = 0;
        for (std::size_t a = 0; a < R; ++a) {
            assert(idx[a] >= 0 && idx[a] < extents_[a]);
            // With strides 1, 4, 12, element (1,2,1) lies at 1 + 8 + 12 = 21.
            off += idx[a] * strides_[a];
        }
        return data_[off];
    }

private:
    T* data_ = nullptr;
    Index extents_{};
    Index strides_{};
};

// Keeps only extents and values; strides are derived whenever a view is made.
template <class T, std::size_t R>
class NdArray {
public:
    using Index = std::array<std::ptrdiff_t, R>;

    NdArray() = default;
    explicit NdArray(const Index& extents, T value = T{}) : extents_(extents) {
        std::ptrdiff_t n = 1;
        for (auto& e : extents_) {
            // The stored extent itself is corrected, so that extents_ and the length of v_ agree.
            if (e < 0) e = 0;
            n *= e;
        }
        v_.assign(static_cast<std::size_t>(n), value);
    }

    const Index& extents() const noexcept { return extents_; }
    std::ptrdiff_t extent(std::size_t a) const noexcept { return extents_[a]; }
    std::ptrdiff_t size() const noexcept { return static_cast<std::ptrdiff_t>(v_.size()); }
    T* data() noexcept { return v_.data(); }
    const T* data() const noexcept { return v_.data(); }
    // Gives out the vector itself. Resizing it leaves extents_ unchanged, so later indexing could
    // run past the storage.
    std::vector<T>& values() noexcept { return v_; }
    const std::vector<T>& values() const noexcept { return v_; }
    NdView<T, R> view() noexcept { return NdView<T, R>(v_.data(), extents_); }
    NdView<const T, R> view() const noexcept { return NdView<const T, R>(v_.data(), extents_); }
    // Each access builds a view and recomputes the strides; a long loop can take view() once and
    // index that.
    template <class... I>
        requires(sizeof...(I) == R)
    T& operator()(I... i) noexcept { return view()(i...); }
    template <class... I>
        requires(sizeof...(I) == R)
    const T& operator()(I... i) const noexcept { return view()(i...); }

private:
    Index extents_{};
    std::vector<T> v_;
};

// Defined here because the body needs the complete NdArray; the strides are rebuilt from the
// extents by the contiguous constructor.
template <class T, std::size_t R>
constexpr NdView<T, R>::NdView(NdArray<value_type, R>& a) noexcept
    : NdView(a.data(), a.extents()) {}
template <class T, std::size_t R>
constexpr NdView<T, R>::NdView(const NdArray<value_type, R>& a) noexcept
    requires std::is_const_v<T>
    : NdView(a.data(), a.extents()) {}

}  // namespace kestrel::core
