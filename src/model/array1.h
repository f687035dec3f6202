#pragma once
// Fixed-size arrays indexed from 1, as every table of the analyser is numbered.
#include <array>
#include <cassert>
#include <cstddef>

template <typename T, std::size_t N>
struct Array1 {
    std::array<T, N> items{};

    constexpr T& operator[](std::size_t i) {
        assert(i >= 1 && i <= N);
        return items[i - 1];
    }
    constexpr const T& operator[](std::size_t i) const {
        assert(i >= 1 && i <= N);
        return items[i - 1];
    }
    static constexpr std::size_t size() { return N; }
    constexpr void fill(const T& v) { items.fill(v); }
    constexpr T* data() { return items.data(); }
    constexpr const T* data() const { return items.data(); }
};
