#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

// N elements of T that most node records never use: they are made, value-initialised, with the first
// access for writing; until then every element reads as a value-initialised T. T may be an array
// type (a row of bytes), whose element then keeps its size for sizeof and std::begin/std::end.
template <class T, std::size_t N> class LazyArray {
public:
    LazyArray() = default;
    LazyArray(const LazyArray& other) { *this = other; }
    LazyArray& operator=(const LazyArray& other) {
        if (this == &other) return *this;
        if (!other.m_items) {
            m_items.reset();
            return *this;
        }
        T* items = Items();
        if constexpr (std::is_trivially_copyable_v<T>)
            std::memcpy(items, other.m_items.get(), sizeof(T) * N);
        else
            for (std::size_t i = 0; i < N; ++i)
                items[i] = other.m_items[i];
        return *this;
    }

    T& operator[](std::size_t index) { return Items()[index]; }
    const T& operator[](std::size_t index) const {
        static const T kUnwritten{};
        return m_items ? m_items[index] : kUnwritten;
    }

private:
    T* Items() {
        if (!m_items) m_items = std::make_unique<T[]>(N);
        return m_items.get();
    }

    std::unique_ptr<T[]> m_items;
};
