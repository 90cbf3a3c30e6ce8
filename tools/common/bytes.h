// Little-endian fields written in place into a byte buffer, for the tools and
// test builders that lay out binary files (the song module among them). The
// buffer must already reach past the field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline void put16(std::vector<uint8_t>& m, size_t at, uint32_t v)
{
    m[at] = uint8_t(v);
    m[at + 1] = uint8_t(v >> 8);
}
inline void put24(std::vector<uint8_t>& m, size_t at, uint32_t v)
{
    put16(m, at, v);
    m[at + 2] = uint8_t(v >> 16);
}
inline void put32(std::vector<uint8_t>& m, size_t at, uint32_t v)
{
    put16(m, at, v);
    put16(m, at + 2, v >> 16);
}
