/*
 * Turns scenario JSON into a checked Scenario, or into one message naming the field that stopped
 * the reading. ParseScenario drives it: it reads the run-wide values, then the network, then each
 * peer with its expectations and steps, handing a single Reader down through ReadNetwork,
 * ReadExpect and ReadStep. Those helpers return false on bad input and leave the message in the
 * Reader, so the caller stops at once and passes the text on. The scenario's length has to be read
 * before the peers, because it bounds the step times. Two name tables translate actions and counts
 * in both directions and also supply the lists of choices in the messages.
 */
#include "Scenario.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <engine/Json.h>
#include <platform/AdsSdk.h>

namespace sim {

namespace {

// One row ties an action to its spelling in a scenario's "do" field. A new action needs a row here
// to be readable at all, and beyond that its fields in FieldsOf, its parsing in ReadStep and, if
// it drives the player, a case in IsPlayerAction.
struct ActionEntry {
    Action action;
    const char* name;
};
constexpr ActionEntry kActions[] = {
    {Action::Solo, "solo"},
    {Action::NewSolo, "newSolo"},
    {Action::ContinueSolo, "continueSolo"},
    {Action::CreateRoom, "createRoom"},
    {Action::JoinRoom, "joinRoom"},
    {Action::TypePassword, "typePassword"},
    {Action::ClosePassword, "closePassword"},
    {Action::SearchRooms, "searchRooms"},
    {Action::RefreshRooms, "refreshRooms"},
    {Action::Leave, "leave"},
    {Action::NetworkLoss, "networkLoss"},
    {Action::NetworkReturn, "networkReturn"},
    {Action::Pause, "pause"},
    {Action::Resume, "resume"},
    {Action::Focus, "focus"},
    {Action::Blur, "blur"},
    {Action::AdPlan, "adPlan"},
    {Action::ShowAd, "showAd"},
    {Action::CloseAd, "closeAd"},
    {Action::MoveTo, "moveTo"},
    {Action::Stick, "stick"},
    {Action::Stop, "stop"},
    {Action::Sprint, "sprint"},
    {Action::Jump, "jump"},
    {Action::Look, "look"},
    {Action::Attack, "attack"},
    {Action::CameraSwitch, "cameraSwitch"},
    {Action::Click, "click"},
    {Action::Woodcutter, "woodcutter"},
    {Action::Craft, "craft"},
    {Action::Place, "place"},
    {Action::PickFlowers, "pickFlowers"},
    {Action::BuySeeds, "buySeeds"},
    {Action::Plant, "plant"},
    {Action::Harvest, "harvest"},
    {Action::Trade, "trade"},
};

// One row ties a count to its key under "atLeast" and "atMost". A count without a row cannot be
// asked for, and TallyName gives "?" for it.
struct TallyEntry {
    Tally tally;
    const char* name;
};
constexpr TallyEntry kTallies[] = {
    {Tally::TreesCut, "treesCut"},
    {Tally::LogsPickedUp, "logsPickedUp"},
    {Tally::LogsFed, "logsFed"},
    {Tally::FuelAdded, "fuelAdded"},
    {Tally::FireLevel, "fireLevel"},
    {Tally::FireLevelUps, "fireLevelUps"},
    {Tally::RainShowers, "rainShowers"},
    {Tally::Days, "days"},
    {Tally::Meals, "meals"},
    {Tally::FireFuel, "fireFuel"},
    {Tally::WolvesKilled, "wolvesKilled"},
    {Tally::OrcsDied, "orcsDied"},
    {Tally::Waves, "waves"},
    {Tally::TimesDowned, "timesDowned"},
    {Tally::FuelDrained, "fuelDrained"},
    {Tally::FlowersPicked, "flowersPicked"},
    {Tally::SeedsBought, "seedsBought"},
    {Tally::Planted, "planted"},
    {Tally::Harvested, "harvested"},
    {Tally::Trades, "trades"},
    {Tally::BerriesHarvested, "berriesHarvested"},
    {Tally::CarrotsHarvested, "carrotsHarvested"},
    {Tally::MaxArmor, "maxArmor"},
};

// The rewarded-ad placements of the game.
constexpr const char* kPlacements[] = {"AddFuel", "LoadProgress", "HealthRewarded", "BackpackAddSlot",
                                       "SaveProgress"};

// Fields each action takes besides "at" and "do".
std::set<std::string> FieldsOf(Action a) {
    // The set decides which fields ReadStep lets through, so a field read there but not listed
    // here is refused as unknown before its value is looked at. An action that falls to the
    // default takes nothing but the two common fields.
    switch (a) {
        case Action::CreateRoom:
            return {"room", "password", "timeout", "expectFailure"};
        case Action::JoinRoom:
            return {"room", "password", "timeout", "expectFailure"};
        case Action::TypePassword:
            return {"password", "expectFailure"};
        case Action::SearchRooms:
            return {"text"};
        case Action::AdPlan:
            return {"plan"};
        case Action::ShowAd:
            return {"placement"};
        case Action::MoveTo:
            return {"to", "radius", "sprint"};
        case Action::Stick:
            return {"value"};
        case Action::Sprint:
            return {"on"};
        case Action::Look:
            return {"by"};
        case Action::Click:
            return {"object"};
        case Action::Woodcutter:
            return {"carry", "revive", "sprint", "economy", "farm", "hunt"};
        case Action::Craft:
            return {"recipe"};
        case Action::Place:
            return {"at"};
        case Action::PickFlowers:
        case Action::BuySeeds:
        case Action::Plant:
        case Action::Harvest:
        case Action::Trade:
            return {"timeout", "sprint"};
        default:
            return {};
    }
}

// Typed access to JSON fields with one shared error. The reading methods share a contract: true
// means the value was stored or an optional field was absent, false means the error is set. The
// output is written only after every check has passed, so an absent or bad field leaves the
// caller's default in place.
class Reader {
  public:
    std::string error;

    // Keeps the first message and ignores later ones, so the innermost, most exact path wins over
    // anything an outer caller might add. It returns false so that a check can report and leave in
    // one statement.
    bool Fail(const std::string& path, const std::string& what) {
        if (error.empty()) error = path + ": " + what;
        return false;
    }

    // Refuses a misspelt key instead of letting its default apply silently: "frameRat" at the top
    // level gives "frameRat: unknown field". It also proves that the value is an object, which the
    // field lookups after it rely on.
    bool CheckFields(const ew::Json& obj, const std::string& path, const std::set<std::string>& allowed) {
        if (!obj.is_object()) return Fail(path, "an object expected");
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            if (!allowed.count(it.key()))
                return Fail(path.empty() ? it.key() : path + "." + it.key(), "unknown field");
        }
        return true;
    }

    bool Number(const ew::Json& obj, const char* key, const std::string& path, double lo, double hi,
                double& out, bool required = false) {
        const ew::Json* v = ew::JsonFind(obj, key);
        std::string p = Join(path, key);
        if (!v)
            return required ? Fail(p, "missing (a number from " + Num(lo) + " to " + Num(hi) + ")") : true;
        // The type is tested first, so the conversions after it run on numbers alone. Both bounds
        // are inclusive.
        if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < lo ||
            v->get<double>() > hi)
            return Fail(p, "a number from " + Num(lo) + " to " + Num(hi) + " expected");
        out = v->get<double>();
        return true;
    }

    bool Bool(const ew::Json& obj, const char* key, const std::string& path, bool& out) {
        const ew::Json* v = ew::JsonFind(obj, key);
        if (!v) return true;
        if (!v->is_boolean()) return Fail(Join(path, key), "true or false expected");
        out = v->get<bool>();
        return true;
    }

    bool Text(const ew::Json& obj, const char* key, const std::string& path, std::string& out,
              bool required = false, bool allowEmpty = true) {
        const ew::Json* v = ew::JsonFind(obj, key);
        std::string p = Join(path, key);
        if (!v) return required ? Fail(p, "missing (a string)") : true;
        if (!v->is_string()) return Fail(p, "a string expected");
        const auto& s = v->get_ref<const std::string&>();
        // The limit counts bytes, not characters: 200 two-byte UTF-8 characters make 400 bytes and
        // are refused.
        if (s.size() > kMaxTextLength)
            return Fail(p, "longer than " + std::to_string(kMaxTextLength) + " bytes");
        if (!allowEmpty && s.empty()) return Fail(p, "must not be empty");
        // The loop variable has to be unsigned: as a signed char, the bytes of non-ASCII UTF-8
        // text would be negative, fall below 0x20 and be taken for control characters.
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7f) return Fail(p, "control characters are not allowed");
        out = s;
        return true;
    }

    // [x, y] (numbers within ±limit).
    bool Vec2(const ew::Json& obj, const char* key, const std::string& path, double limit, ew::Vector2& out,
              bool required) {
        const ew::Json* v = ew::JsonFind(obj, key);
        std::string p = Join(path, key);
        if (!v) return required ? Fail(p, "missing ([x, y])") : true;
        // The size is settled before the elements are indexed, and the limit applies to each
        // number on its own, so [1, 1] passes a limit of 1. The narrowing to float comes after the
        // range check.
        if (!v->is_array() || v->size() != 2 || !InRange((*v)[0], limit) || !InRange((*v)[1], limit))
            return Fail(p, "[x, y] with numbers from " + Num(-limit) + " to " + Num(limit) + " expected");
        out =
            ew::Vector2(static_cast<float>((*v)[0].get<double>()), static_cast<float>((*v)[1].get<double>()));
        return true;
    }

    // Builds the dotted path used in messages: "peers[0]" and "name" give "peers[0].name", while
    // an empty path, the top level, gives just "name".
    static std::string Join(const std::string& path, const char* key) {
        return path.empty() ? std::string(key) : path + "." + key;
    }
    // Shortens a number for messages. std::to_string writes six decimals, so 0.5 becomes
    // "0.500000" and then "0.5", and 60 becomes "60.000000", "60." and then "60". The zeros of 100
    // survive because the trimming stops at the decimal point.
    static std::string Num(double d) {
        std::string s = std::to_string(d);
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    static bool InRange(const ew::Json& v, double limit) {
        return v.is_number() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) <= limit;
    }
};

constexpr double kWorldLimit = 100000;  // metres
constexpr double kLookLimit = 10000;    // pixels per step
// Bounds the value before it is cast to int in the woodcutter case.
constexpr double kMaxCarry = 100;       // logs

// Reads one step into `step`, which arrives holding the defaults of its type; fields that are left
// out keep them. After a failure the step may be half filled, and ParseScenario drops it.
// `seconds` is the length of the scenario and the upper bound of the step's time.
bool ReadStep(Reader& r, const ew::Json& j, const std::string& path, double seconds, Step& step) {
    if (!j.is_object()) return r.Fail(path, "an object expected");
    std::string name;
    // The action comes before everything else, because it decides which other fields are allowed
    // and how "at" is to be understood.
    if (!r.Text(j, "do", path, name, true, false)) return false;
    auto action = ActionFromName(name);
    if (!action) {
        std::string list;
        for (auto& e : kActions) list += std::string(list.empty() ? "" : ", ") + e.name;
        return r.Fail(path + ".do", "unknown action \"" + name + "\" (one of: " + list + ")");
    }
    step.action = *action;
    auto allowed = FieldsOf(step.action);
    allowed.insert("at");
    allowed.insert("do");
    if (!r.CheckFields(j, path, allowed)) return false;
    // "craft" and "place" may go without a time: they follow the step before them (a place step's
    // "at" is the spot, [x, z]).
    const ew::Json* atField = ew::JsonFind(j, "at");
    // "at" has two meanings for a place step. An array is the spot, so the step has no time of its
    // own; a missing "at" also passes here, but is then refused by the Place case below, which
    // requires the spot.
    if ((step.action == Action::Craft && !atField) ||
        (step.action == Action::Place && (!atField || atField->is_array()))) {
        step.afterPrevious = true;
    } else if (!r.Number(j, "at", path, 0, seconds, step.at, true)) {
        // Replaces the Reader's general range message with one that says where the upper bound
        // comes from. The assignment is direct because Fail would keep the earlier text. A missing
        // "at" keeps its "missing" message.
        if (ew::JsonFind(j, "at"))
            r.error = path + ".at: a number from 0 to the scenario's seconds (" + Reader::Num(seconds) +
                      ") expected";
        return false;
    }
    // Stored only when present, so a password left out stays distinct from an empty one. No test
    // of the action is needed: the field check above has already refused a password for actions
    // that take none.
    if (ew::JsonFind(j, "password")) {
        std::string s;
        if (!r.Text(j, "password", path, s)) return false;
        step.password = s;
    }
    if (!r.Bool(j, "expectFailure", path, step.expectFailure)) return false;
    switch (step.action) {
        case Action::CreateRoom:
            // The name may be left out or empty here, unlike for joinRoom, where there must be a
            // room to look for.
            return r.Text(j, "room", path, step.room) &&
                   r.Number(j, "timeout", path, 0, kMaxSeconds, step.timeout);
        case Action::JoinRoom:
            return r.Text(j, "room", path, step.room, true, false) &&
                   r.Number(j, "timeout", path, 0, kMaxSeconds, step.timeout);
        case Action::TypePassword:
            // An empty password is accepted, since only its absence is an error.
            if (!step.password) return r.Fail(path + ".password", "missing (a string)");
            return true;
        case Action::SearchRooms:
            return r.Text(j, "text", path, step.text, true);
        case Action::AdPlan: {
            if (!r.Text(j, "plan", path, step.plan, true, false)) return false;
            std::string why;
            // The plan is parsed only to check it; the step keeps the text. The parser's own
            // explanation becomes the message.
            if (!platform::ParseAdPlan(step.plan, &why)) return r.Fail(path + ".plan", why);
            return true;
        }
        case Action::ShowAd: {
            if (!r.Text(j, "placement", path, step.placement, true, false)) return false;
            // The comparison is by content and case-sensitive, so "addFuel" is refused and the
            // message lists the accepted spellings.
            if (std::none_of(std::begin(kPlacements), std::end(kPlacements),
                             [&](const char* p) { return step.placement == p; })) {
                std::string list;
                for (auto* p : kPlacements) list += std::string(list.empty() ? "" : ", ") + p;
                return r.Fail(path + ".placement",
                              "unknown placement \"" + step.placement + "\" (one of: " + list + ")");
            }
            return true;
        }
        case Action::MoveTo: {
            const ew::Json* to = ew::JsonFind(j, "to");
            if (!to) return r.Fail(path + ".to", "missing ([x, z] or [x, y, z])");
            // The message below spells out the value of kWorldLimit, so the two have to change
            // together.
            if (!to->is_array() || (to->size() != 2 && to->size() != 3) ||
                !std::all_of(to->begin(), to->end(),
                             [](const ew::Json& v) { return Reader::InRange(v, kWorldLimit); }))
                return r.Fail(path + ".to",
                              "[x, z] or [x, y, z] with numbers from -100000 to 100000 expected");
            auto f = [&](size_t i) { return static_cast<float>((*to)[i].get<double>()); };
            // Two numbers are x and z on the ground: [3, -4] becomes (3, 0, -4) with hasY false.
            // With three numbers the middle one is the height, and hasY records that it was given.
            if (to->size() == 2) {
                step.target = ew::Vector3(f(0), 0, f(1));
            } else {
                step.target = ew::Vector3(f(0), f(1), f(2));
                step.hasY = true;
            }
            // Number writes a double while the step holds a float, so the value goes through a
            // local that starts from the default. A missing "radius" therefore gives back the
            // default unchanged.
            double radius = step.radius;
            if (!r.Number(j, "radius", path, 0.05, 1000, radius)) return false;
            step.radius = static_cast<float>(radius);
            return r.Bool(j, "sprint", path, step.sprint);
        }
        case Action::Stick:
            return r.Vec2(j, "value", path, 1.0, step.stick, true);
        case Action::Sprint:
            // "on" may be left out, and the step's default then turns sprinting on.
            return r.Bool(j, "on", path, step.on);
        case Action::Look:
            return r.Vec2(j, "by", path, kLookLimit, step.look, true);
        case Action::Click:
            return r.Text(j, "object", path, step.object, true, false);
        case Action::Craft:
            return r.Text(j, "recipe", path, step.recipe, true, false);
        case Action::Place:
            return r.Vec2(j, "at", path, kWorldLimit, step.placeAt, true);
        case Action::Woodcutter: {
            double carry = step.carry;
            if (!r.Number(j, "carry", path, 1, kMaxCarry, carry)) return false;
            // 3 and 3.0 pass and 2.5 is refused, so the cast below cannot drop a fraction. The
            // range check before it keeps the value between 1 and kMaxCarry.
            if (carry != std::floor(carry)) return r.Fail(path + ".carry", "a whole number expected");
            step.carry = static_cast<int>(carry);
            return r.Bool(j, "revive", path, step.revive) && r.Bool(j, "sprint", path, step.sprint) &&
                   r.Bool(j, "economy", path, step.economy) && r.Bool(j, "farm", path, step.farm) &&
                   r.Bool(j, "hunt", path, step.hunt);
        }
        case Action::PickFlowers:
        case Action::BuySeeds:
        case Action::Plant:
        case Action::Harvest:
        case Action::Trade:
            // These actions get a longer default than the one in Step. It has to be set before the
            // read, because Number leaves the value alone when "timeout" is absent and overwrites
            // it when present.
            step.timeout = 120;
            return r.Number(j, "timeout", path, 0, kMaxSeconds, step.timeout) &&
                   r.Bool(j, "sprint", path, step.sprint);
        default:
            return true;
    }
}

// Fills only the expectations that the JSON names; the others stay unset, which keeps "must be
// false" apart from "not asked".
bool ReadExpect(Reader& r, const ew::Json& j, const std::string& path, Expectation& e) {
    if (!r.CheckFields(j, path, {"inRoom", "room", "scene", "master", "atLeast", "atMost"})) return false;
    // "atLeast" and "atMost": objects of counts by name.
    auto counts = [&](const char* key, std::vector<std::pair<Tally, double>>& out) {
        const ew::Json* bound = ew::JsonFind(j, key);
        if (!bound) return true;
        std::string lpath = path + "." + key;
        if (!bound->is_object()) return r.Fail(lpath, "an object of counts expected");
        for (auto it = bound->begin(); it != bound->end(); ++it) {
            // The key is looked up before its value is read, so a misspelt count is reported with
            // the list of valid names rather than as a bad number.
            auto tally = TallyFromName(it.key());
            if (!tally) {
                std::string list;
                for (auto& t : kTallies) list += std::string(list.empty() ? "" : ", ") + t.name;
                return r.Fail(lpath + "." + it.key(), "unknown count (one of: " + list + ")");
            }
            double v = 0;
            if (!r.Number(*bound, it.key().c_str(), lpath, 0, 1e9, v)) return false;
            out.emplace_back(*tally, v);
        }
        return true;
    };
    if (!counts("atLeast", e.atLeast) || !counts("atMost", e.atMost)) return false;
    // Reads into a plain local first and fills the optional only on success. The presence test is
    // needed because Bool also returns true for a missing field, which would otherwise store false
    // as a demand.
    auto optBool = [&](const char* key, std::optional<bool>& out) {
        if (!ew::JsonFind(j, key)) return true;
        bool b = false;
        if (!r.Bool(j, key, path, b)) return false;
        out = b;
        return true;
    };
    auto optText = [&](const char* key, std::optional<std::string>& out) {
        if (!ew::JsonFind(j, key)) return true;
        std::string s;
        if (!r.Text(j, key, path, s)) return false;
        out = s;
        return true;
    };
    return optBool("inRoom", e.inRoom) && optBool("master", e.master) && optText("room", e.room) &&
           optText("scene", e.scene);
}

// Accepts two forms. A string goes through ParseNetwork and can name any of the three kinds; an
// object describes a server only, and is the form that can carry a certificate pin or switch the
// name server off.
bool ReadNetwork(Reader& r, const ew::Json& j, NetworkSetup& net) {
    std::string why;
    if (j.is_string()) {
        auto n = ParseNetwork(j.get<std::string>(), &why);
        if (!n) return r.Fail("network", why);
        // Replaces the whole setup, so the string form leaves `tlsPin` empty and `nameServer` at
        // its default.
        net = *n;
        return true;
    }
    if (!j.is_object())
        return r.Fail("network", "\"offline\", \"in-process\", a ws:// or wss:// URL, or an object expected");
    if (!r.CheckFields(j, "network", {"server", "tlsPin", "nameServer"})) return false;
    std::string url;
    if (!r.Text(j, "server", "network", url, true, false)) return false;
    if (!ValidServerUrl(url, &why)) return r.Fail("network.server", why);
    net.kind = NetworkKind::Server;
    net.url = url;
    if (!r.Text(j, "tlsPin", "network", net.tlsPin)) return false;
    // Colons are accepted so that a fingerprint can be given as "AB:CD:…". They stay in the stored
    // text.
    for (char c : net.tlsPin)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':')
            return r.Fail("network.tlsPin", "hex digits (colons allowed) expected");
    return r.Bool(j, "nameServer", "network", net.nameServer);
}

}  // namespace

// Without a default case the compiler can warn when a new kind is not handled; the "?" after the
// switch covers a value outside the enumeration.
const char* NetworkKindName(NetworkKind kind) {
    switch (kind) {
        case NetworkKind::Offline:
            return "offline";
        case NetworkKind::InProcess:
            return "in-process";
        case NetworkKind::Server:
            return "server";
    }
    return "?";
}

// Inverse of ActionFromName over the same table. The text is a string literal, so the pointer
// stays valid for the whole run.
const char* ActionName(Action action) {
    for (auto& e : kActions)
        if (e.action == action) return e.name;
    return "?";
}

const char* TallyName(Tally tally) {
    for (auto& e : kTallies)
        if (e.tally == tally) return e.name;
    return "?";
}

// Exact, case-sensitive match; an unknown name gives nullopt and leaves the wording of the error
// to the caller.
std::optional<Tally> TallyFromName(std::string_view name) {
    for (auto& e : kTallies)
        if (name == e.name) return e.tally;
    return std::nullopt;
}

std::optional<Action> ActionFromName(std::string_view name) {
    for (auto& e : kActions)
        if (name == e.name) return e.action;
    return std::nullopt;
}

// Separates the steps that drive the player from those for menus, device, ads and interface
// clicks. An action not listed counts as not a player action, so a new one has to be added here if
// it is.
bool IsPlayerAction(Action a) {
    switch (a) {
        case Action::MoveTo:
        case Action::Stick:
        case Action::Stop:
        case Action::Sprint:
        case Action::Jump:
        case Action::Look:
        case Action::Attack:
        case Action::CameraSwitch:
        case Action::Woodcutter:
        case Action::Craft:
        case Action::Place:
        case Action::PickFlowers:
        case Action::BuySeeds:
        case Action::Plant:
        case Action::Harvest:
        case Action::Trade:
            return true;
        default:
            return false;
    }
}

// The name can become a directory under the profile root, and with '/' and '.' excluded it is a
// single path component. The cast to unsigned char is needed because std::isalnum is undefined for
// negative values.
bool ValidPeerName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

// Checks the form of the address without connecting. `why` may be null; it is written only when
// the check fails.
bool ValidServerUrl(std::string_view url, std::string* why) {
    auto fail = [&](const char* w) {
        if (why) *why = w;
        return false;
    };
    std::string_view rest;
    if (url.rfind("ws://", 0) == 0)
        rest = url.substr(5);
    else if (url.rfind("wss://", 0) == 0)
        rest = url.substr(6);
    else
        return fail("a ws:// or wss:// URL expected");
    if (url.size() > kMaxTextLength) return fail("URL too long");
    if (rest.empty() || rest[0] == '/' || rest[0] == ':') return fail("the URL has no host");
    // Unsigned for the same reason as in Reader::Text: bytes from 0x80 up must not compare as less
    // than 0x20. '@' is refused, which rules out a "user:password@host" address.
    for (unsigned char c : rest)
        if (c <= 0x20 || c == 0x7f || c == '\\' || c == '@')
            return fail("the URL has a character that is not allowed");
    return true;
}

// The two keywords are tried before the URL check, which would refuse them. The URL's own
// complaint is collected in a local and wrapped, so the message first lists all accepted forms and
// then says what was wrong.
std::optional<NetworkSetup> ParseNetwork(std::string_view text, std::string* why) {
    NetworkSetup n;
    if (text == "offline") {
        n.kind = NetworkKind::Offline;
        return n;
    }
    if (text == "in-process") {
        n.kind = NetworkKind::InProcess;
        return n;
    }
    std::string w;
    if (!ValidServerUrl(text, &w)) {
        if (why) *why = "\"offline\", \"in-process\" or a ws:// or wss:// URL expected (" + w + ")";
        return std::nullopt;
    }
    n.kind = NetworkKind::Server;
    n.url = std::string(text);
    return n;
}

// Gathers each distinct password once, in the order of peers and steps. Empty ones are skipped:
// they hide nothing, and searching a report for an empty text makes no sense.
std::vector<std::string> Scenario::Secrets() const {
    std::vector<std::string> out;
    for (auto& p : peers)
        for (auto& s : p.steps)
            if (s.password && !s.password->empty() &&
                std::find(out.begin(), out.end(), *s.password) == out.end())
                out.push_back(*s.password);
    return out;
}

// Gives either a complete scenario or nullopt, never a partly read one. `error` may be null and is
// left untouched on success.
std::optional<Scenario> ParseScenario(std::string_view text, std::string* error) {
    auto fail = [&](const std::string& e) -> std::optional<Scenario> {
        if (error) *error = e;
        return std::nullopt;
    };
    std::string parseError;
    auto doc = ew::JsonParse(text, {}, &parseError);
    if (!doc) return fail("not valid JSON: " + parseError);
    Reader r;
    Scenario sc;
    const ew::Json& j = *doc;
    // The top level has an empty path, so a document that is not an object produces a message
    // starting with ':'. That case is replaced by readable wording, while an unknown field keeps
    // its own message.
    if (!r.CheckFields(j, "", {"seconds", "seed", "frameRate", "network", "peers"}))
        return fail(r.error.empty() || r.error[0] == ':' ? "the scenario must be a JSON object" : r.error);
    if (!r.Number(j, "seconds", "", 0.1, kMaxSeconds, sc.seconds, true)) return fail(r.error);
    // Read by hand rather than through Number, because a double holds whole numbers exactly only
    // up to 2^53 and the seed uses the full 64 bits.
    if (const ew::Json* s = ew::JsonFind(j, "seed")) {
        // The reader keeps whole numbers ≥ 0 as unsigned; a signed one is negative.
        if (!s->is_number_integer()) return fail("seed: a whole number expected");
        if (!s->is_number_unsigned()) return fail("seed: a whole number ≥ 0 expected");
        sc.seed = s->get<uint64_t>();
    }
    if (!r.Number(j, "frameRate", "", kMinFrameRate, kMaxFrameRate, sc.frameRate)) return fail(r.error);
    if (const ew::Json* n = ew::JsonFind(j, "network")) {
        if (!ReadNetwork(r, *n, sc.network)) return fail(r.error);
    }
    const ew::Json* peers = ew::JsonFind(j, "peers");
    if (!peers) return fail("peers: missing (a list of peers)");
    if (!peers->is_array() || peers->empty()) return fail("peers: a non-empty list expected");
    if (peers->size() > kMaxPeers) return fail("peers: at most " + std::to_string(kMaxPeers) + " peers");
    std::set<std::string> names;
    for (size_t i = 0; i < peers->size(); ++i) {
        const ew::Json& pj = (*peers)[i];
        std::string path = "peers[" + std::to_string(i) + "]";
        if (!r.CheckFields(pj, path, {"name", "adPlan", "steps", "expect"})) return fail(r.error);
        PeerSetup p;
        // The default name counts from 1 and is replaced if "name" is present. It takes part in
        // the duplicate check like any other: a first peer named "peer2" followed by an unnamed
        // second one is refused.
        p.name = "peer" + std::to_string(i + 1);
        if (!r.Text(pj, "name", path, p.name)) return fail(r.error);
        if (!ValidPeerName(p.name)) return fail(path + ".name: 1 to 32 letters, digits, '_' or '-' expected");
        if (!names.insert(p.name).second)
            return fail(path + ".name: \"" + p.name + "\" is used by another peer");
        if (!r.Text(pj, "adPlan", path, p.adPlan, false, false)) return fail(r.error);
        std::string why;
        // Checks the default plan as well when "adPlan" is absent, since p.adPlan then still holds
        // it.
        if (!platform::ParseAdPlan(p.adPlan, &why)) return fail(path + ".adPlan: " + why);
        if (const ew::Json* e = ew::JsonFind(pj, "expect"))
            if (!ReadExpect(r, *e, path + ".expect", p.expect)) return fail(r.error);
        if (const ew::Json* steps = ew::JsonFind(pj, "steps")) {
            if (!steps->is_array()) return fail(path + ".steps: a list expected");
            if (steps->size() > kMaxStepsPerPeer)
                return fail(path + ".steps: at most " + std::to_string(kMaxStepsPerPeer) + " steps");
            for (size_t k = 0; k < steps->size(); ++k) {
                Step s;
                if (!ReadStep(r, (*steps)[k], path + ".steps[" + std::to_string(k) + "]", sc.seconds, s))
                    return fail(r.error);
                // A step without a time borrows that of the step before it in the file, or 0 if it
                // is the first. This happens before the sort, while back() is still the file's
                // previous step.
                if (s.afterPrevious) s.at = p.steps.empty() ? 0 : p.steps.back().at;  // keeps its place
                p.steps.push_back(std::move(s));
            }
            // Steps may be listed in any order of time. Stability keeps a borrowed time directly
            // behind its predecessor: moveTo at 5, craft without a time and look at 2 become look
            // (2), moveTo (5), craft (5). With an unstable sort, craft could end up before moveTo.
            std::stable_sort(p.steps.begin(), p.steps.end(),
                             [](const Step& a, const Step& b) { return a.at < b.at; });
        }
        sc.peers.push_back(std::move(p));
    }
    return sc;
}

}  // namespace sim
