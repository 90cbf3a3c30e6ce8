// FNV-1a, 64 bits: the hash of frames and sound that the golden tests, the
// capture's hash output and the browser page all compute the same way.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint64_t Fnv64Offset = 0xcbf29ce484222325ull;
constexpr uint64_t Fnv64Prime = 0x100000001b3ull;

inline uint64_t fnv1a64(const void* data, size_t size, uint64_t hash = Fnv64Offset)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= Fnv64Prime;
    }
    return hash;
}
