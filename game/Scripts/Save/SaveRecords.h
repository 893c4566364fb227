#pragma once
// The records of the world save and their stored text. Every record is written as one JSON object whose
// members are its fields, in the order declared here, without whitespace; most entries are then encoded
// as Base64 of the UTF-8 text. Reading accepts both forms (see LooksLikeBase64).
//
// Stored text is outside input (a preference file can be edited, copied between devices or damaged), so
// every reader here is total: it never throws and never crashes, and it rejects or bounds what a game
// could not use:
//   * stored text longer than SaveLimits::maxEntryBytes, JSON nested deeper than SaveLimits::maxDepth;
//   * lists longer than their bound (maxLoot, maxInventoryItems, maxCraftSlots, maxChildren): the record
//     is rejected as a whole, because a truncated list would silently lose objects;
//   * ids and names longer than maxIdLength: that one entry is dropped;
//   * a loot pose with a non-finite number or a coordinate beyond maxCoordinate: that entry is dropped;
//     a rotation that is not finite or has (almost) no length reads as the identity, others are
//     normalised;
//   * counts (ammo, extra, piles, stock) are clamped to 0..maxCount, stack amounts to
//     0..maxStackAmount (an inventory entry with an amount below 1 is dropped), the campfire's level to 0..10
//     and its fuel to 0..maxFuel (non-finite: 0), the axe upgrade to 0..maxAxeUpgrade.
// A member that is missing, null or of the wrong JSON type reads as the field's default.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SaveLimits {
    static constexpr size_t maxEntryBytes = 4u * 1024u * 1024u;
    static constexpr int maxDepth = 16;
    static constexpr size_t maxLoot = 20000;
    static constexpr size_t maxInventoryItems = 512;
    static constexpr size_t maxCraftSlots = 256;
    static constexpr size_t maxChildren = 64;
    static constexpr size_t maxIdLength = 128;
    static constexpr float maxCoordinate = 1.0e6f;
    static constexpr int maxCount = 1000000;
    static constexpr int maxStackAmount = 10000;
    static constexpr int maxAxeUpgrade = 64;
    static constexpr float maxFuel = 1.0e6f;
};

// One saved loose object: its save id, world pose and the marker's extra number.
struct LootDTO {
    std::string id;
    float px = 0, py = 0, pz = 0;
    float rx = 0, ry = 0, rz = 0, rw = 1;
    int extra = 0;
};

// The campfire.
struct FireplaceDTO {
    int level = 0;
    float fuel = 0;
};

// "WORLD_LOOT_B64". Without a campfire `fireplace` is written as null.
struct SaveFile {
    std::string version = "1";
    std::vector<LootDTO> loot;
    std::optional<FireplaceDTO> fireplace;
};

struct InvItem {
    std::string name;
    int amount = 0;
    int ammo = 0;
    bool wet = false;
};

// "PLAYER_INV_B64".
struct InventoryFile {
    std::string version = "1";
    int axeUpgrade = 0;
    std::vector<InvItem> items;
};

struct SlotState {
    std::string name;
    bool isSoldOut = false;
    int spawnCount = 0;
};

// "CRAFT_B64".
struct CraftSaveFile {
    int wood = 0;
    int metal = 0;
    std::vector<SlotState> slots;
};

// "CHILDREN_B64".
struct ChildrenFile {
    std::vector<std::string> found;
};

// "TRADER_WANTED" (plain JSON, not Base64).
struct TraderWantedState {
    int index = 0;
    std::string wantedId;
};

// One entry of the save's template table: the save id and the name of the template that restores
// objects with that id. Set up with the scene; not saved.
struct TemplateEntry {
    std::string id;
    std::string templateName;
};

namespace save {

// Longer than 3 characters and only ASCII letters, digits, '+', '/' and '='.
bool LooksLikeBase64(std::string_view text);

// Compact JSON text of a record (members in declaration order, no whitespace).
std::string ToJson(const SaveFile& file);
std::string ToJson(const InventoryFile& file);
std::string ToJson(const CraftSaveFile& file);
std::string ToJson(const ChildrenFile& file);
std::string ToJson(const TraderWantedState& state);

// Standard Base64 of the text's bytes.
std::string Encode(std::string_view json);
// The JSON text of a stored value: Base64-decoded when it looks like Base64, else the value itself.
// nullopt with a reason in *error for an oversized value or bad Base64.
std::optional<std::string> Decode(std::string_view stored, std::string* error = nullptr);

// Records from stored values (Base64 or plain JSON), bounded as described above. nullopt with a reason in
// *error when the value cannot be read as the record.
std::optional<SaveFile> ReadSaveFile(std::string_view stored, std::string* error = nullptr);
std::optional<InventoryFile> ReadInventoryFile(std::string_view stored, std::string* error = nullptr);
std::optional<CraftSaveFile> ReadCraftSaveFile(std::string_view stored, std::string* error = nullptr);
std::optional<ChildrenFile> ReadChildrenFile(std::string_view stored, std::string* error = nullptr);
// The trader's entry is plain JSON; a value that is not (even if it looks like Base64) is rejected.
std::optional<TraderWantedState> ReadTraderWantedState(std::string_view stored, std::string* error = nullptr);

}  // namespace save
