#pragma once
// ChildName: which of the four lost children a child is. A child's name travels in remote calls and is
// saved as the value's name text ("Gari", "Pepi", "Jony", "Stepan"); finds are matched by that text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class ChildName : int32_t {
    Gari = 0,
    Pepi = 1,
    Jony = 2,
    Stepan = 3,
};

// The name text of a value ("" for a value outside the enumeration).
std::string ChildNameText(ChildName name);
// The value whose name text is exactly `text` (case-sensitive); nullopt for anything else.
std::optional<ChildName> ParseChildName(std::string_view text);
