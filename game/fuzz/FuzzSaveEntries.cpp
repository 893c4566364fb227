// Fuzzes the readers of the world save's stored entries (outside input: the preference file can be
// edited or damaged). Every input is read as each kind of entry, as stored text and Base64-wrapped (so
// the JSON readers are reached without the fuzzer having to find Base64 first). Besides the sanitizers'
// faults it traps when an accepted record breaks the readers' promises: a record read back from its own
// text must be accepted and equal, and the bounds must hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <engine/Log.h>

#include "Save/SaveRecords.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

template <class Record, class Reader>
void RoundTrip(const Record& record, Reader read) {
    const std::string text = save::ToJson(record);
    auto plain = read(text);
    Check(plain.has_value());
    Check(save::ToJson(*plain) == text);
    auto wrapped = read(save::Encode(text));
    Check(wrapped.has_value());
    Check(save::ToJson(*wrapped) == text);
}

void Bounds(const SaveFile& f) {
    Check(f.loot.size() <= SaveLimits::maxLoot);
    for (const LootDTO& d : f.loot) {
        Check(d.id.size() <= SaveLimits::maxIdLength);
        for (float v : {d.px, d.py, d.pz})
            Check(std::isfinite(v) && std::fabs(v) <= SaveLimits::maxCoordinate);
        const double len =
            std::sqrt(double(d.rx) * d.rx + double(d.ry) * d.ry + double(d.rz) * d.rz + double(d.rw) * d.rw);
        Check(std::fabs(len - 1.0) < 1e-5);
        Check(d.extra >= 0 && d.extra <= SaveLimits::maxCount);
    }
    if (f.fireplace) {
        Check(f.fireplace->level >= 0 && f.fireplace->level <= 10);
        Check(std::isfinite(f.fireplace->fuel) && f.fireplace->fuel >= 0 &&
              f.fireplace->fuel <= SaveLimits::maxFuel);
    }
}

void Bounds(const InventoryFile& f) {
    Check(f.items.size() <= SaveLimits::maxInventoryItems);
    Check(f.axeUpgrade >= 0 && f.axeUpgrade <= SaveLimits::maxAxeUpgrade);
    for (const InvItem& it : f.items) {
        Check(it.name.size() <= SaveLimits::maxIdLength);
        Check(it.amount >= 1 && it.amount <= SaveLimits::maxStackAmount);
        Check(it.ammo >= 0 && it.ammo <= SaveLimits::maxCount);
    }
}

void ReadAll(std::string_view stored) {
    if (auto f = save::ReadSaveFile(stored)) {
        Bounds(*f);
        RoundTrip(*f, [](std::string_view s) { return save::ReadSaveFile(s); });
    }
    if (auto f = save::ReadInventoryFile(stored)) {
        Bounds(*f);
        RoundTrip(*f, [](std::string_view s) { return save::ReadInventoryFile(s); });
    }
    if (auto f = save::ReadCraftSaveFile(stored)) {
        Check(f->slots.size() <= SaveLimits::maxCraftSlots);
        RoundTrip(*f, [](std::string_view s) { return save::ReadCraftSaveFile(s); });
    }
    if (auto f = save::ReadChildrenFile(stored)) {
        Check(f->found.size() <= SaveLimits::maxChildren);
        RoundTrip(*f, [](std::string_view s) { return save::ReadChildrenFile(s); });
    }
    if (auto f = save::ReadTraderWantedState(stored)) {
        const std::string text = save::ToJson(*f);
        auto back = save::ReadTraderWantedState(text);
        Check(back.has_value() && save::ToJson(*back) == text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static bool quiet = (ew::Logger::SetConsole(false), true);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    ReadAll(input);
    ReadAll(save::Encode(input));
    return 0;
}
