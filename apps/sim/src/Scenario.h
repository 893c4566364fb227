#pragma once
// A run of the headless runner, as data: the peers, the network they share and the timed steps each
// peer takes. The `scenario` command reads it from a JSON file; `solo` and `rooms` build one from their
// flags. The JSON format is described in the README ("Runner scenarios").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <engine/Math.h>

namespace sim {

enum class NetworkKind {
    Offline,    // no room service reachable and no internet (airplane mode): only solo play works
    InProcess,  // a room service inside this process, shared by the scenario's peers
    Server,     // a room service over WebSocket (ws:// or wss:// URL)
};
const char* NetworkKindName(NetworkKind kind);

struct NetworkSetup {
    NetworkKind kind = NetworkKind::InProcess;
    std::string url;         // Server: ws://host:port or wss://host:port
    std::string tlsPin;      // Server: SHA-256 of the server certificate (hex), for self-signed servers
    bool nameServer = true;  // Server: reach the room service through the name server (as the game ships)
};

// What a step does. The menu actions go through the room manager's menu entry points; the player
// actions feed the world's input model the way a player's fingers would.
enum class Action {
    // menu
    Solo,           // the solo button
    NewSolo,        // "new game" in the save panel
    ContinueSolo,   // the solo button, then "continue" in the save panel (costs a rewarded ad)
    CreateRoom,     // create panel: name and password typed, then "create"
    JoinRoom,       // wait for the room in the lobby list and click its entry (password prompt if asked)
    TypePassword,   // type into the open password prompt and confirm
    ClosePassword,  // close the password prompt
    SearchRooms,    // type into the room search box
    RefreshRooms,   // the refresh button
    Leave,          // leave to the main menu
    // device and application
    NetworkLoss,    // the device loses its network: connections break, reachability false
    NetworkReturn,  // the network comes back
    Pause,
    Resume,
    Focus,
    Blur,  // focus lost
    // ads
    AdPlan,   // how the ads SDK behaves from now on
    ShowAd,   // ask the ad coordinator for a rewarded video for a placement
    CloseAd,  // press the close button of the ad on screen
    // player
    MoveTo,  // walk (or sprint) towards a point until within `radius`
    Stick,   // hold the movement stick at a value
    Stop,    // release the stick
    Sprint,  // sprint on or off
    Jump,
    Look,          // swipe the look pad / move the mouse by pixels
    Attack,        // press the attack button once
    CameraSwitch,  // press the camera switch button once
    Woodcutter,    // from now on: fell trees, pick up their logs and feed them to the campfire
    Craft,         // gather what a workbench recipe costs, shred it, craft the recipe
    Place,         // place the building carried at a point (through its preview, or dropped)
    // the economy, one part alone, until it has done it once (or `timeout` passed)
    PickFlowers,  // pick a flower
    BuySeeds,     // buy a seed pack at the fairy
    Plant,        // open a seed pack or place a farm plot
    Harvest,      // pick up a berry bush or a carrot
    Trade,        // give the trader what it wants and take a reward
    // interface
    Click,  // click a scene object (a button of the menu or the HUD) by name through the event system
};
const char* ActionName(Action action);
std::optional<Action> ActionFromName(std::string_view name);
bool IsPlayerAction(Action action);

struct Step {
    double at = 0;  // seconds from the start of the run
    Action action = Action::Solo;
    std::string room;                     // CreateRoom (optional), JoinRoom
    std::optional<std::string> password;  // CreateRoom, JoinRoom, TypePassword
    std::string text;                     // SearchRooms
    std::string placement;                // ShowAd
    std::string plan;                     // AdPlan (ParseAdPlan form)
    std::string object;                   // Click: the name of the scene object
    double timeout = 30;         // JoinRoom: for the room in the lobby list; CreateRoom: for the lobby
    bool expectFailure = false;  // JoinRoom, TypePassword, CreateRoom: the service must refuse it
    ew::Vector3 target;          // MoveTo
    bool hasY = false;           // MoveTo: the target gave a height (ignored for arrival)
    float radius = 0.5f;         // MoveTo
    bool sprint = false;         // MoveTo, Woodcutter
    ew::Vector2 stick;           // Stick
    bool on = true;              // Sprint
    ew::Vector2 look;            // Look, in pixels
    int carry = 3;               // Woodcutter: dry logs carried before walking back to the fire
    bool revive = true;          // Woodcutter: a downed woodcutter takes the HUD's rewarded heal
    std::string recipe;          // Craft: the recipe's name ("Bed", "Trap", …)
    // Craft and Place without a time: the step starts when the step before it has ended.
    bool afterPrevious = false;
    ew::Vector2 placeAt;  // Place: [x, z]
    bool economy = true;              // Woodcutter: also plays the economy between its work
    bool farm = false, hunt = false;  // Woodcutter: a farm plot of its own; wolves hunted for the trader
};

// Counts of the gathering loop that an expectation can ask a minimum of (`expect.atLeast`).
enum class Tally {
    TreesCut,      // trees lying cut in the peer's world
    LogsPickedUp,  // logs the peer's woodcutter put into its inventory
    LogsFed,       // logs the peer's world saw going into the campfire
    FuelAdded,     // fuel the peer's world saw added to the campfire
    FireLevel,     // the campfire's level at the end
    FireLevelUps,  // level-ups the peer's world saw
    RainShowers,   // times the peer's world saw rain start
    Days,          // the clock's day counter at the end
    Meals,         // food units the peer's woodcutter ate
    FireFuel,      // the campfire's fuel at the end (above 0: it still burns)
    WolvesKilled,  // wolves that died under the peer's woodcutter's axe
    OrcsDied,      // orcs that died in the peer's world (its creatures section's "Orc" "died")
    Waves,         // raid waves the peer's world saw start (its creatures section's "waves")
    TimesDowned,   // times the peer's own player was downed (its status section)
    FuelDrained,   // fuel the raid orcs took from the campfire (its creatures section's "fuelDrained" "Orc")

    FlowersPicked,  // flowers the peer's own player picked (the economy watch)
    SeedsBought,    // seed packs it bought at the fairy
    Planted,        // seed packs opened and farm plots placed
    Harvested,      // berries and carrots it picked up
    Trades,         // trades the trader opened a panel for on this peer

    // Of the harvest, the berries and the carrots; the most armor the HUD's armor bar showed for the
    // peer's own player.
    BerriesHarvested,
    CarrotsHarvested,
    MaxArmor,
};
const char* TallyName(Tally tally);
std::optional<Tally> TallyFromName(std::string_view name);

// What must hold for a peer when the run ends (all optional).
struct Expectation {
    std::optional<bool> inRoom;
    std::optional<std::string> room;
    std::optional<std::string> scene;
    std::optional<bool> master;
    std::vector<std::pair<Tally, double>> atLeast;  // in the file's order
    std::vector<std::pair<Tally, double>> atMost;   // the same counts, from above
};

struct PeerSetup {
    std::string name;
    std::string server;  // where this peer enters (a node of a cluster); empty: the network's address
    std::string adPlan = "complete:1";
    std::vector<Step> steps;  // sorted by `at` (stable)
    Expectation expect;
};

struct Scenario {
    double seconds = 60;
    uint64_t seed = 1;
    double frameRate = 30;
    NetworkSetup network;
    std::vector<PeerSetup> peers;

    // Every password the scenario mentions (to keep them out of reports).
    std::vector<std::string> Secrets() const;
};

// Limits of a scenario (outside input).
inline constexpr double kMaxSeconds = 24 * 3600;
inline constexpr size_t kMaxPeers = 64;
inline constexpr size_t kMaxStepsPerPeer = 10000;
inline constexpr size_t kMaxTextLength = 256;
// Below 10 frames a second a frame would exceed the engine's longest game-time step (1/3 s) and game time
// would fall behind the clock.
inline constexpr double kMinFrameRate = 10, kMaxFrameRate = 240;

// Reads a scenario from JSON text. On bad input: nullopt, and *error names the field
// ("peers[0].steps[2].at: a number from 0 to the scenario's seconds (60) expected").
std::optional<Scenario> ParseScenario(std::string_view text, std::string* error);

// The checks ParseScenario applies to values that come from the command line too.
bool ValidPeerName(std::string_view name);
// ws://host:port or wss://host:port (host without spaces or control characters, optional path).
bool ValidServerUrl(std::string_view url, std::string* why = nullptr);
// Builds the network of a `--server`/"network" value: "offline", "in-process" or a ws/wss URL.
std::optional<NetworkSetup> ParseNetwork(std::string_view text, std::string* why);

}  // namespace sim
