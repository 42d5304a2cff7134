#pragma once
// A four-part file version ("1.2.3.4"), as the launcher reports its own and
// the game client's: each part 0..65535.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::publish {

struct FourPartVersion {
    std::array<std::uint16_t, 4> parts{};

    // Exactly four decimal parts separated by dots, nothing around them.
    static std::optional<FourPartVersion> Parse(std::string_view text);
    std::string ToString() const;

    auto operator<=>(const FourPartVersion&) const = default;
};

}  // namespace launcher::publish
