/*
 * Turns the save records into compact JSON text and reads them back under fixed bounds. On the way
 * out, a ToJson overload builds the object and Encode can wrap its text in Base64. On the way in,
 * each Read function hands the stored text to ParseObject, which undoes Base64 where allowed,
 * parses within size and depth limits and insists on an object; the reader then checks list
 * lengths and cleans or drops single entries. A nullopt leaves its reason in the optional error
 * string, while dropped entries and clamped values are not reported. The functions share no state.
 */
#include "Save/SaveRecords.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <engine/Base64.h>
#include <engine/Json.h>

namespace save {

namespace {

using ew::Json;

// JSON has no literal for NaN or infinity, so such a value is written as null, which on reading
// counts as missing and leaves the field's default.
Json Float(float f) {
    return std::isfinite(f) ? Json(ew::JsonFloat(f)) : Json(nullptr);
}

// A float member: doubles beyond the float range read as infinities (never an out-of-range cast).
void ReadFloat(const Json& obj, const char* key, float& out) {
    double d = 0;
    // An unreadable member leaves out untouched, so the default set by the record survives.
    if (!ew::JsonRead(obj, key, d)) return;
    // NaN is tested first because it compares false with both limits and would fall through to the
    // cast. A value such as 1e39 becomes infinity here, which the callers' finite checks then
    // catch.
    if (std::isnan(d))
        out = std::numeric_limits<float>::quiet_NaN();
    else if (d > std::numeric_limits<float>::max())
        out = std::numeric_limits<float>::infinity();
    else if (d < -std::numeric_limits<float>::max())
        out = -std::numeric_limits<float>::infinity();
    else
        out = static_cast<float>(d);
}

// Examples: -5 becomes 0 and 2000000 becomes 1000000.
int ClampCount(int v) {
    return std::clamp(v, 0, SaveLimits::maxCount);
}

// One JSON value, bounded in size and nesting.
std::optional<Json> ParseBounded(std::string_view text, std::string* error) {
    // The length is tested before parsing, so an oversized text costs no parse; exactly
    // maxEntryBytes still passes.
    if (text.size() > SaveLimits::maxEntryBytes) {
        if (error) *error = "entry of " + std::to_string(text.size()) + " bytes is too long";
        return std::nullopt;
    }
    ew::JsonLimits limits;
    limits.maxBytes = SaveLimits::maxEntryBytes;
    limits.maxDepth = SaveLimits::maxDepth;
    return ew::JsonParse(text, limits, error);
}

// The JSON object of a stored value, or nullopt with the reason.
std::optional<Json> ParseObject(std::string_view stored, bool allowBase64, std::string* error) {
    std::string text;
    // Both branches bound the raw length before copying or decoding. ParseBounded checks the
    // resulting text again, which matters for the first branch, where Decode admits input up to
    // about a third longer than maxEntryBytes.
    if (allowBase64) {
        auto decoded = Decode(stored, error);
        if (!decoded) return std::nullopt;
        text = std::move(*decoded);
    } else {
        if (stored.size() > SaveLimits::maxEntryBytes) {
            if (error) *error = "entry of " + std::to_string(stored.size()) + " bytes is too long";
            return std::nullopt;
        }
        text.assign(stored);
    }
    auto j = ParseBounded(text, error);
    if (!j) return std::nullopt;
    if (!j->is_object()) {
        if (error) *error = "not a JSON object";
        return std::nullopt;
    }
    return j;
}

// The array member `key` (nullptr when missing, null or not an array: the field's default, an empty
// list). False when it is longer than `limit`.
bool ListMember(const Json& obj, const char* key, size_t limit, const Json*& out, std::string* error) {
    // The result points into obj, so it is valid only while the caller keeps the parsed document
    // alive and unchanged.
    out = nullptr;
    const Json* v = ew::JsonFind(obj, key);
    if (!v || !v->is_array()) return true;
    if (v->size() > limit) {
        if (error)
            *error = std::string(key) + " has " + std::to_string(v->size()) + " entries (at most " +
                     std::to_string(limit) + ")";
        return false;
    }
    out = v;
    return true;
}

bool FiniteAll(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

std::optional<LootDTO> ReadLoot(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    LootDTO d;
    ew::JsonRead(j, "id", d.id);
    if (d.id.size() > SaveLimits::maxIdLength) return std::nullopt;
    ReadFloat(j, "px", d.px);
    ReadFloat(j, "py", d.py);
    ReadFloat(j, "pz", d.pz);
    ReadFloat(j, "rx", d.rx);
    ReadFloat(j, "ry", d.ry);
    ReadFloat(j, "rz", d.rz);
    ReadFloat(j, "rw", d.rw);
    ew::JsonRead(j, "extra", d.extra);
    // Finiteness is tested before magnitude: a comparison with NaN is false, so the limit check
    // alone would let it through.
    if (!FiniteAll({d.px, d.py, d.pz})) return std::nullopt;
    const float lim = SaveLimits::maxCoordinate;
    if (std::fabs(d.px) > lim || std::fabs(d.py) > lim || std::fabs(d.pz) > lim) return std::nullopt;
    // The length stays 0 when a component is not finite, which leads to the identity below. The
    // squares are summed as doubles because a large float squared, such as 1e30, overflows float.
    double len = 0;
    if (FiniteAll({d.rx, d.ry, d.rz, d.rw}))
        len =
            std::sqrt(double(d.rx) * d.rx + double(d.ry) * d.ry + double(d.rz) * d.rz + double(d.rw) * d.rw);
    // The negated comparison also catches NaN. A rotation of (0, 0, 0, 2) has length 2 and becomes
    // (0, 0, 0, 1); one within 1e-6 of unit length is kept as stored, so rounding does not alter
    // it.
    if (!(len > 1e-6) || !std::isfinite(len)) {
        d.rx = d.ry = d.rz = 0;
        d.rw = 1;
    } else if (std::fabs(len - 1.0) > 1e-6) {
        d.rx = float(d.rx / len);
        d.ry = float(d.ry / len);
        d.rz = float(d.rz / len);
        d.rw = float(d.rw / len);
    }
    d.extra = ClampCount(d.extra);
    return d;
}

}  // namespace

// A JSON object starts with a brace, which is outside this alphabet, so it is never taken for
// Base64. The length bound excludes no encoded object: even {} encodes to the four characters
// e30=. Only the characters are tested; padding and grouping are left to the decoder.
bool LooksLikeBase64(std::string_view text) {
    if (text.size() <= 3) return false;
    for (unsigned char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '/' || c == '=';
        if (!ok) return false;
    }
    return true;
}

// Values go out as they are, since the bounds are applied on reading. A new field needs a read
// under the same key in ReadLoot or ReadSaveFile, or it falls back to its default after loading.
std::string ToJson(const SaveFile& file) {
    Json loot = Json::array();
    for (const auto& d : file.loot) {
        Json e = Json::object();
        e["id"] = d.id;
        e["px"] = Float(d.px);
        e["py"] = Float(d.py);
        e["pz"] = Float(d.pz);
        e["rx"] = Float(d.rx);
        e["ry"] = Float(d.ry);
        e["rz"] = Float(d.rz);
        e["rw"] = Float(d.rw);
        e["extra"] = d.extra;
        loot.push_back(std::move(e));
    }
    Json j = Json::object();
    j["version"] = file.version;
    j["loot"] = std::move(loot);
    // The optional tells no campfire apart from one at level 0 without fuel; ReadSaveFile keeps
    // that difference.
    if (file.fireplace) {
        Json f = Json::object();
        f["level"] = file.fireplace->level;
        f["fuel"] = Float(file.fireplace->fuel);
        j["fireplace"] = std::move(f);
    } else {
        j["fireplace"] = nullptr;
    }
    return ew::JsonDump(j);
}

std::string ToJson(const InventoryFile& file) {
    Json items = Json::array();
    for (const auto& it : file.items) {
        Json e = Json::object();
        e["name"] = it.name;
        e["amount"] = it.amount;
        e["ammo"] = it.ammo;
        e["wet"] = it.wet;
        items.push_back(std::move(e));
    }
    Json j = Json::object();
    j["version"] = file.version;
    j["axeUpgrade"] = file.axeUpgrade;
    j["items"] = std::move(items);
    return ew::JsonDump(j);
}

std::string ToJson(const CraftSaveFile& file) {
    Json slots = Json::array();
    for (const auto& s : file.slots) {
        Json e = Json::object();
        e["name"] = s.name;
        e["isSoldOut"] = s.isSoldOut;
        e["spawnCount"] = s.spawnCount;
        slots.push_back(std::move(e));
    }
    Json j = Json::object();
    j["wood"] = file.wood;
    j["metal"] = file.metal;
    j["slots"] = std::move(slots);
    return ew::JsonDump(j);
}

std::string ToJson(const ChildrenFile& file) {
    Json j = Json::object();
    j["found"] = file.found;
    return ew::JsonDump(j);
}

std::string ToJson(const TraderWantedState& state) {
    Json j = Json::object();
    j["index"] = state.index;
    j["wantedId"] = state.wantedId;
    return ew::JsonDump(j);
}

std::string Encode(std::string_view json) {
    return ew::Base64Encode(json);
}

// The size bound allows for whole groups of four: 4194304 bytes need 1398102 groups, or 5592408
// characters, which is what the integer expression gives. Plain text is returned unchanged, so a
// mistake in it only surfaces when it is parsed.
std::optional<std::string> Decode(std::string_view stored, std::string* error) {
    // Base64 text is 4/3 of its bytes.
    if (stored.size() > SaveLimits::maxEntryBytes / 3 * 4 + 4) {
        if (error) *error = "entry of " + std::to_string(stored.size()) + " bytes is too long";
        return std::nullopt;
    }
    if (!LooksLikeBase64(stored)) return std::string(stored);
    return ew::Base64Decode(stored, error);
}

std::optional<SaveFile> ReadSaveFile(std::string_view stored, std::string* error) {
    auto j = ParseObject(stored, true, error);
    if (!j) return std::nullopt;
    SaveFile f;
    ew::JsonRead(*j, "version", f.version);
    const Json* loot = nullptr;
    if (!ListMember(*j, "loot", SaveLimits::maxLoot, loot, error)) return std::nullopt;
    // An entry that ReadLoot refuses is skipped and the others keep their order, so the result may
    // be shorter than the stored list.
    if (loot)
        for (const auto& e : *loot)
            if (auto d = ReadLoot(e)) f.loot.push_back(std::move(*d));
    if (const Json* fp = ew::JsonFind(*j, "fireplace"); fp && fp->is_object()) {
        FireplaceDTO d;
        ew::JsonRead(*fp, "level", d.level);
        ReadFloat(*fp, "fuel", d.fuel);
        d.level = std::clamp(d.level, 0, 10);
        // The finite test must come first because std::clamp passes NaN through. A stored 2e6
        // becomes 1e6, but 1e40 has already turned into infinity in ReadFloat and becomes 0.
        d.fuel = std::isfinite(d.fuel) ? std::clamp(d.fuel, 0.0f, SaveLimits::maxFuel) : 0.0f;
        f.fireplace = d;
    }
    return f;
}

std::optional<InventoryFile> ReadInventoryFile(std::string_view stored, std::string* error) {
    auto j = ParseObject(stored, true, error);
    if (!j) return std::nullopt;
    InventoryFile f;
    ew::JsonRead(*j, "version", f.version);
    ew::JsonRead(*j, "axeUpgrade", f.axeUpgrade);
    f.axeUpgrade = std::clamp(f.axeUpgrade, 0, SaveLimits::maxAxeUpgrade);
    const Json* items = nullptr;
    if (!ListMember(*j, "items", SaveLimits::maxInventoryItems, items, error)) return std::nullopt;
    if (items)
        for (const auto& e : *items) {
            if (!e.is_object()) continue;
            InvItem it;
            ew::JsonRead(e, "name", it.name);
            ew::JsonRead(e, "amount", it.amount);
            ew::JsonRead(e, "ammo", it.ammo);
            ew::JsonRead(e, "wet", it.wet);
            // The minimum is tested before the cap: a missing amount reads as 0 and drops the
            // entry, while 25000 is cut to 10000.
            if (it.name.size() > SaveLimits::maxIdLength || it.amount < 1) continue;
            it.amount = std::min(it.amount, SaveLimits::maxStackAmount);
            it.ammo = ClampCount(it.ammo);
            f.items.push_back(std::move(it));
        }
    return f;
}

std::optional<CraftSaveFile> ReadCraftSaveFile(std::string_view stored, std::string* error) {
    auto j = ParseObject(stored, true, error);
    if (!j) return std::nullopt;
    CraftSaveFile f;
    ew::JsonRead(*j, "wood", f.wood);
    ew::JsonRead(*j, "metal", f.metal);
    f.wood = ClampCount(f.wood);
    f.metal = ClampCount(f.metal);
    const Json* slots = nullptr;
    if (!ListMember(*j, "slots", SaveLimits::maxCraftSlots, slots, error)) return std::nullopt;
    if (slots)
        for (const auto& e : *slots) {
            if (!e.is_object()) continue;
            SlotState s;
            ew::JsonRead(e, "name", s.name);
            ew::JsonRead(e, "isSoldOut", s.isSoldOut);
            ew::JsonRead(e, "spawnCount", s.spawnCount);
            if (s.name.size() > SaveLimits::maxIdLength) continue;
            // A slot with no count stays in the list, unlike an inventory item without an amount;
            // -3 simply becomes 0.
            s.spawnCount = ClampCount(s.spawnCount);
            f.slots.push_back(std::move(s));
        }
    return f;
}

std::optional<ChildrenFile> ReadChildrenFile(std::string_view stored, std::string* error) {
    auto j = ParseObject(stored, true, error);
    if (!j) return std::nullopt;
    ChildrenFile f;
    const Json* found = nullptr;
    if (!ListMember(*j, "found", SaveLimits::maxChildren, found, error)) return std::nullopt;
    // The type test precedes get_ref, so only strings are ever accessed as strings. Other entries
    // are skipped, and duplicates are kept.
    if (found)
        for (const auto& e : *found)
            if (e.is_string() && e.get_ref<const std::string&>().size() <= SaveLimits::maxIdLength)
                f.found.push_back(e.get<std::string>());
    return f;
}

std::optional<TraderWantedState> ReadTraderWantedState(std::string_view stored, std::string* error) {
    auto j = ParseObject(stored, false, error);
    if (!j) return std::nullopt;
    TraderWantedState s;
    ew::JsonRead(*j, "index", s.index);
    ew::JsonRead(*j, "wantedId", s.wantedId);
    // Only the overlong id is cleared; index stays as read, so the two can come back as a number
    // with an empty id.
    if (s.wantedId.size() > SaveLimits::maxIdLength) s.wantedId.clear();
    return s;
}

}  // namespace save
