#pragma once
// The default world's item records: kind, stack limit and icon of every item id. Templates (loot objects,
// held tools), the player's start item and the shops take their records from here, so an id means the same
// item everywhere.
#include <string>
#include <vector>

#include "Player/ItemData.h"

namespace content {

// The record of an id (a fresh copy), or a record of kind None with the default stack limit and the id
// as its name when the id is not in the table.
ItemData Item(const std::string& id);
// Every id in the table, in table order.
const std::vector<std::string>& ItemIds();
// The icon sprite name of an id ("icon_" + lower-case id with spaces as underscores).
std::string ItemIcon(const std::string& id);

}  // namespace content
