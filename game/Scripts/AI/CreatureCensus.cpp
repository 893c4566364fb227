/*
 * Tallies creature events per kind; At adds a kind on its first report, while Count returns zeros
 * for an unknown kind without adding it to the map.
 */
#include "AI/CreatureCensus.h"

#include <engine/World.h>

CreatureCensus& CreatureCensus::Of(ew::World& world) {
    return world.Service<CreatureCensus>();
}

CreatureCensus::Counts CreatureCensus::Count(std::string_view kind) const {
    auto it = kinds_.find(kind);
    return it == kinds_.end() ? Counts{} : it->second;
}

CreatureCensus::Counts& CreatureCensus::At(std::string_view kind) {
    auto it = kinds_.find(kind);
    if (it == kinds_.end()) it = kinds_.emplace(std::string(kind), Counts{}).first;
    return it->second;
}
