#pragma once

#include <cstdint>

#include <QSize>

// A window size as one REG_DWORD: the width in bits 0-15, the height in
// bits 16-31. Only the low 16 bits of each dimension are kept.
inline uint32_t pack_size(QSize size) {
    return (static_cast<uint32_t>(size.width()) & 0xFFFF) | ((static_cast<uint32_t>(size.height()) & 0xFFFF) << 16);
}

inline QSize unpack_size(uint32_t packed) {
    return {static_cast<int>(packed & 0xFFFF), static_cast<int>(packed >> 16)};
}
