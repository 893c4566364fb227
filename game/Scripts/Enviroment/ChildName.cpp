/*
 * Converts between a child's enum value and its name text, using the value as the index into one
 * table, so the table order must match the enumeration.
 */
#include "Enviroment/ChildName.h"

#include <array>

namespace {
constexpr std::array<std::string_view, 4> kNames{"Gari", "Pepi", "Jony", "Stepan"};
}

std::string ChildNameText(ChildName name) {
    const auto index = static_cast<int32_t>(name);
    if (index < 0 || index >= static_cast<int32_t>(kNames.size())) return {};
    return std::string(kNames[static_cast<size_t>(index)]);
}

std::optional<ChildName> ParseChildName(std::string_view text) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == text) return static_cast<ChildName>(i);
    return std::nullopt;
}
