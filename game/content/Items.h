#pragma once
// The default world's item records: kind, stack limit, icon, hunger and heal of every item id, and what the
// campfire roasts it into. Templates (loot objects,
// held tools), the player's start item and the shops take their records from here, so an id means the same
// item everywhere.
#include <string>
#include <vector>

#include "Player/ItemData.h"

namespace content {

// The record of an id (a fresh copy), or a record of kind None with the default stack limit and the id
// as its name when the id is not in the table.
ItemData Item(const std::string& id);
// What eating or applying one unit does (zero hunger and heal when the id is not in the table).
ItemUseData ItemUse(const std::string& id);
// The id the burning campfire turns a loot object of `id` into; empty when it does not roast it.
std::string RoastsTo(const std::string& id);
// Every id in the table, in table order.
const std::vector<std::string>& ItemIds();
// The icon sprite name of an id ("icon_" + lower-case id with spaces as underscores).
std::string ItemIcon(const std::string& id);

}  // namespace content
