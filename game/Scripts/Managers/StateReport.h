#pragma once
// Components that contribute a snapshot of their state to the runner's JSON report implement this.
// The runner walks the world's components, asks each reporter for its section and writes it under the
// reporter's name (for example "roomManager", "fireplace", "player:1001").
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace ew {
using Json = nlohmann::ordered_json;  // the full library comes with engine/Json.h, in .cpp files
}

class StateReport {
  public:
    virtual ~StateReport() = default;
    // Key of this component's section in the report; unique per world (add a view id where several exist).
    virtual std::string ReportName() const = 0;
    // Writes the fields of the snapshot into `out` (an object).
    virtual void ReportState(ew::Json& out) const = 0;
};
