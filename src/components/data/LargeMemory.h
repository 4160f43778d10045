// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <new>

/// Memory for large arrays and text blocks, which a big result fills once
/// and from the start. Two megabytes and more are mapped from the system
/// and go straight back to it when released, so one large result after
/// another does not leave the process holding the sum of them. No huge
/// pages are asked for: the first write to one clears two megabytes at
/// once, and the columns of a result all begin a new chunk in the same row,
/// which on a busy machine held the window's thread for a tenth of a second;
/// small pages spread that work over the rows.
namespace LargeMemory {

/// Null when there is no memory.
void *allocate(std::size_t bytes);
/// Gives back memory of allocate; bytes as asked for there.
void release(void *memory, std::size_t bytes) noexcept;

/// A standard allocator on allocate(), for std::vector.
template <typename T>
struct Allocator
{
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n)
    {
        if (void *memory = LargeMemory::allocate(n * sizeof(T)))
            return static_cast<T *>(memory);
        throw std::bad_alloc();
    }
    void deallocate(T *memory, std::size_t n) noexcept { LargeMemory::release(memory, n * sizeof(T)); }
    friend bool operator==(const Allocator &, const Allocator &) { return true; }
};

} // namespace LargeMemory
