#pragma once
// One classic CAN frame as every part of the CAN side passes it around.
#include <array>
#include <cstdint>

namespace nodelink {

inline constexpr std::uint32_t kMaxStandardId = 0x7FF;
inline constexpr std::uint32_t kMaxExtendedId = 0x1FFFFFFF;

struct stCAN_FRAME {
    std::uint32_t id = 0;
    bool extended = false;
    std::uint8_t length = 0;  // 0 to 8
    std::array<std::uint8_t, 8> data{};
};

inline bool operator==(const stCAN_FRAME& a, const stCAN_FRAME& b) {
    if (a.id != b.id || a.extended != b.extended || a.length != b.length) return false;
    for (int i = 0; i < a.length && i < 8; ++i)
        if (a.data[static_cast<std::size_t>(i)] != b.data[static_cast<std::size_t>(i)]) return false;
    return true;
}

}  // namespace nodelink
