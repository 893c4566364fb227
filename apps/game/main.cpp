// emberwood: the game. Opens the window, wires one world (preferences and platform stand-ins in the
// user's profile, the networking service, the game's content) and runs the menu scene.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include <client/GameWindow.h>
#include <engine/Clock.h>
#include <engine/Input.h>
#include <engine/Log.h>
#include <engine/Prefs.h>
#include <engine/World.h>
#include <net/WsServer.h>
#include <net/scene/Network.h>
#include <platform/CrashReporter.h>
#include <platform/PlatformService.h>
#include <platform/UserData.h>

#include "Autostart.h"
#include "Managers/GameConnection.h"
#include "Managers/RoomManager.h"
#include "Player/Inventory.h"
#include "Player/InventorySlotUI.h"
#include "content/Content.h"
#include "content/Items.h"

namespace {

// Stands in for a port left out, both in a --server address and after a bare --host.
constexpr uint16_t kDefaultHostPort = 7350;

// What ParseServer makes of the --server text; main copies both fields into the world's
// GameConnection.
struct ServerTarget {
    std::string address;  // host:port
    net::Protocol protocol = net::Protocol::WebSocketSecure;
};

// Accepts ws://host[:port], wss://host[:port] or host[:port]; anything else (other schemes, paths, user
// names, spaces) is refused, so the flag only ever chooses where the game connects.
std::optional<ServerTarget> ParseServer(const std::string& url, std::string* why) {
    // Group 1 is the scheme, group 2 the host (a name, an IPv4 address or an IPv6 address in
    // brackets) and group 3 the port. A closing slash is accepted and dropped. Five digits at most
    // keep the stoi below within the range of int.
    static const std::regex re(R"(^(?:(wss?)://)?(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(?::([0-9]{1,5}))?/?$)");
    std::smatch m;
    if (!std::regex_match(url, m, re)) {
        *why = "--server wants ws://HOST:PORT, wss://HOST:PORT or HOST:PORT, not \"" + url + "\"";
        return std::nullopt;
    }
    ServerTarget t;
    t.protocol = m[1].str() == "ws" ? net::Protocol::WebSocket : net::Protocol::WebSocketSecure;
    int port = m[3].matched ? std::stoi(m[3].str()) : kDefaultHostPort;
    // The pattern alone would let 0 and 65536 to 99999 through.
    if (port < 1 || port > 65535) {
        *why = "--server: the port must be 1 to 65535";
        return std::nullopt;
    }
    t.address = m[2].str() + ":" + std::to_string(port);
    return t;
}

// Reads "1280x720" into w = 1280 and h = 720, with a small or a capital x. The sizes are written
// before their range is checked, so the caller must not use them after a false result: "100x720"
// sets both and is still refused.
bool ParseWindow(const std::string& s, int& w, int& h) {
    static const std::regex re(R"(^([0-9]{2,5})[xX]([0-9]{2,5})$)");
    std::smatch m;
    if (!std::regex_match(s, m, re)) return false;
    w = std::stoi(m[1].str());
    h = std::stoi(m[2].str());
    return w >= 320 && h >= 240 && w <= 16384 && h <= 16384;
}

}  // namespace

// Options are checked before the display, the user data directory or the network is touched. A bad
// value found by the checks in main exits with 2, and a missing display, unusable directory,
// failed host or window with 1.
int main(int argc, char** argv) {
    std::string profile, server, hostArg, window = "1280x720", autostart;
    std::vector<std::string> screenshot;
    bool fullscreen = false, touch = false, uncapped = false;
    double fpsReport = 0, quitAfter = -1;
    std::vector<float> look;
    bool walk = false;
    std::string place;
    // Zero is enough to mean no walk, but confirmAfter needs a negative default because 0 is a
    // valid delay.
    double walkAhead = 0, confirmAfter = -1;

    CLI::App app{"Emberwood: keep the campfire burning through the nights, alone or with friends"};
    app.add_option("--profile", profile, "user data directory (preferences, analytics log, crash reports)");
    app.add_option("--server", server,
                   "room service to play on: ws://HOST:PORT, wss://HOST:PORT or HOST:PORT "
                   "(default: the built-in address, a room service on this machine)");
    auto* hostOpt = app.add_option("--host", hostArg,
                                   "run the room service in this game so friends on the "
                                   "network can join (PORT, default 7350; 0 picks a free one)")
                        ->expected(0, 1);
    app.add_option("--window", window, "window size WxH")->capture_default_str();
    app.add_flag("--fullscreen", fullscreen, "fill the screen");
    app.add_flag("--touch", touch, "use the on-screen touch controls (the mouse plays a finger)");
    app.add_option("--autostart", autostart,
                   "start at once: a solo game, a hosted room, or join the first room")
        ->check(CLI::IsMember({"solo", "host", "join"}));
    app.add_option(
           "--screenshot-after", screenshot,
           "SECONDS FILE: save a PNG of the frame after SECONDS (counted from entering the world with "
           "--autostart), then quit")
        ->expected(2);
    auto* diag = app.add_option_group("diagnostics");
    diag->add_flag("--uncapped", uncapped, "draw as fast as possible (measuring)");
    diag->add_option("--fps-report", fpsReport, "print the frame rate every SECONDS");
    diag->add_option("--quit-after", quitAfter, "quit after SECONDS");
    diag->add_option("--look", look,
                     "DX DY: once in the world, move the mouse by DX, DY pixels (framing screenshots)")
        ->expected(2);
    diag->add_flag("--walk", walk, "once in the world, walk in circles (testing what others see)");
    diag->add_option("--place", place,
                     "ITEM: once in the world, carry one ITEM (Bed, Trap, Map, Woodpile) and tap its slot, "
                     "so its placement preview follows the player (looking at buildings)");
    diag->add_option("--walk-ahead", walkAhead, "SECONDS: once in the world, walk ahead this long");
    diag->add_option("--confirm-after", confirmAfter,
                     "SECONDS: with --place, press the use button this long after entering the world");
    // Returns from main by itself for --help and for arguments CLI11 refuses, so the code below
    // sees converted values and needs to check only what the option declarations could not.
    CLI11_PARSE(app, argc, argv);

    ew::client::WindowOptions wo;
    wo.fullscreen = fullscreen;
    wo.touch = touch;
    wo.uncapped = uncapped;
    wo.fpsReport = fpsReport;
    wo.quitAfter = quitAfter;
    if (!ParseWindow(window, wo.width, wo.height)) {
        std::cerr << "emberwood: --window wants WIDTHxHEIGHT (at least 320x240), not \"" << window << "\"\n";
        return 2;
    }
    if (!screenshot.empty()) {
        try {
            size_t used = 0;
            wo.screenshotAfter = std::stod(screenshot[0], &used);
            // stod stops at the first character it cannot use, so "5s" gives 5 with used = 1 of 2
            // characters and is refused here. The negated comparison also catches NaN, which stod
            // accepts and a plain "< 0" would miss. The throw leads to the same message as stod's
            // own failures.
            if (used != screenshot[0].size() || !(wo.screenshotAfter >= 0)) throw std::invalid_argument("");
        } catch (const std::exception&) {
            std::cerr << "emberwood: --screenshot-after wants SECONDS FILE, and \"" << screenshot[0]
                      << "\" is not a number of seconds\n";
            return 2;
        }
        wo.screenshotFile = screenshot[1];
    }
    // Asks for the delay to count from entering the world, which the frame callback reports
    // through MarkStarted.
    wo.screenshotAfterStart = !autostart.empty();
    // A bare --host leaves hostArg empty, just as leaving the flag out does, so the option itself
    // is asked whether it was given.
    bool hosting = hostOpt->count() > 0;
    uint16_t hostPort = kDefaultHostPort;
    if (hosting && !hostArg.empty()) {
        // The order matters: digits only and at most five of them are settled first, so stoi can
        // neither throw nor overflow. 0 passes and leaves the choice of port to the service.
        if (hostArg.find_first_not_of("0123456789") != std::string::npos || hostArg.size() > 5 ||
            std::stoi(hostArg) > 65535) {
            std::cerr << "emberwood: --host wants a port number from 0 to 65535, not \"" << hostArg << "\"\n";
            return 2;
        }
        hostPort = static_cast<uint16_t>(std::stoi(hostArg));
    }
    if (hosting && !server.empty()) {
        std::cerr
            << "emberwood: --host and --server exclude each other (the host plays on its own service)\n";
        return 2;
    }
    // Stays empty without --server, and then the world's GameConnection keeps its own default
    // address.
    std::optional<ServerTarget> target;
    if (!server.empty()) {
        std::string why;
        target = ParseServer(server, &why);
        if (!target) {
            std::cerr << "emberwood: " << why << "\n";
            return 2;
        }
    }
    // The option's check lets only these three words through, so None means that --autostart was
    // not given.
    AutostartMode mode = autostart == "solo"   ? AutostartMode::Solo
                         : autostart == "host" ? AutostartMode::Host
                         : autostart == "join" ? AutostartMode::Join
                                               : AutostartMode::None;
    // The two flags are separate: --host runs a service in this process, while --autostart host
    // only creates a room on whichever service the game uses. The note does not stop the start.
    if (mode == AutostartMode::Host && !hosting)
        std::cerr << "emberwood: note: --autostart host creates a room on "
                  << (target ? target->address : std::string("the default room service")) << "\n";

    std::string why;
    if (!ew::client::DisplayAvailable(&why)) {
        std::cerr
            << "emberwood: " << why << ".\n"
            << "The game needs a display. To run worlds without a window (bots, scenarios, load tests), use "
               "emberwood-sim (build/apps/sim/emberwood-sim --help).\n";
        return 1;
    }

    // Ensure is called only if Resolve gave a directory, and the message shows the reason left by
    // whichever of the two failed.
    auto data = platform::UserData::Resolve(profile, &why);
    if (!data || !data->Ensure(&why)) {
        std::cerr << "emberwood: no usable user data directory: " << why << "\n";
        return 1;
    }
    // Not fatal, unlike the directory above: the game goes on without crash reports.
    if (!platform::CrashReporter::Install(*data, &why))
        std::cerr << "emberwood: crash reports are off: " << why << "\n";

    ew::Logger::SetConsole(true, ew::LogLevel::Info);
    // Declared before the world, which is given its address. Locals are destroyed in reverse
    // order, so the clock outlives the world that reads it.
    ew::RealClock clock;
    ew::World world(ew::WorldOptions{.name = "emberwood", .clock = &clock});
    // Both services are opened before the content is registered and the menu scene loaded, so
    // those steps find them ready.
    world.Service<ew::PrefsService>().Open(data->dir());
    world.Service<platform::PlatformService>().Open(*data);

    // The room service inside this game, for friends on the same network.
    std::unique_ptr<net::WsServer> hostServer;
    if (hosting) {
        net::ServerOptions so;
        so.bindAddress = "0.0.0.0";
        so.port = hostPort;
        so.threads = 1;
        so.dataDir = (data->dir() / "host").string();
        so.plain = net::PlainPolicy::Anyone;  // friends on the network join with ws://
        std::error_code ec;
        std::filesystem::create_directories(so.dataDir, ec);
        hostServer = std::make_unique<net::WsServer>(so);
        if (!hostServer->Start(&why)) {
            std::cerr << "emberwood: cannot host on port " << hostPort << ": " << why << "\n";
            return 1;
        }
        std::printf("hosting: room service on port %u; friends join with --server ws://THIS-MACHINE:%u\n",
                    static_cast<unsigned>(hostServer->port()), static_cast<unsigned>(hostServer->port()));
        std::fflush(stdout);
        auto& c = GameConnection::Of(world);
        // The started server is asked for its port, since with --host 0 hostPort is still 0. The
        // host's own game joins over loopback with plain ws, which the policy above allows.
        c.server = "127.0.0.1:" + std::to_string(hostServer->port());
        c.protocol = net::Protocol::WebSocket;
    } else if (target) {
        auto& c = GameConnection::Of(world);
        c.server = target->address;
        c.protocol = target->protocol;
    }
    net::Network::Of(world);  // the world's connection, serviced every frame

    content::RegisterContent(world);
    world.LoadScene("MainMenu");

    // Declared after the world and the host service, so it is destroyed before both.
    ew::client::GameWindow gameWindow;
    if (!gameWindow.Open(world, wo, &why)) {
        std::cerr << "emberwood: " << why << "\n";
        if (hostServer) hostServer->Stop();
        return 1;
    }
    // The 90 seconds have to cover both the wait for the menu and the loading of the world.
    Autostart automation(mode, 90);
    bool automationFailed = false;
    // Ten frames with a tenth of the way each add up to the whole movement: --look 200 -50 becomes
    // ten steps of (20, -5). Without --look the count is 0, so the empty vector is never indexed.
    int lookFrames = look.empty() ? 0 : 10;
    double enteredAt = -1;
    bool placeStarted = false;
    // Without --autostart the automation never becomes done, so --look, --walk, --place and the
    // other steps guarded by done() have no effect. Tick comes last in the callback, so these
    // steps begin on the frame after the one that found the world entered.
    int rc = gameWindow.Run([&] {
        if (automation.done()) gameWindow.MarkStarted();
        if (automation.done() && lookFrames > 0) {
            // Spread over a few frames, as a hand would move the mouse.
            world.Service<ew::Input>().AddMouseDelta(ew::Vector2(look[0], look[1]) * 0.1f);
            --lookFrames;
        }
        if (automation.done()) {
            // Diagnostics for looking at buildings: the item's slot tapped as a player would, a walk
            // ahead and one press of the use button.
            auto& in = world.Service<ew::Input>();
            const double since = world.time.realtimeSinceStartup - enteredAt;
            if (enteredAt < 0) enteredAt = world.time.realtimeSinceStartup;
            // The room manager, the local player or its inventory may not be there yet.
            // placeStarted is set only once all three are found, so until then each frame tries
            // again.
            if (!place.empty() && !placeStarted && since > 1)
                if (RoomManager* rm = RoomManager::Instance())
                    if (ew::SceneObject* player = rm->FindLocalPlayer())
                        if (auto* inv = player->GetComponent<Inventory>()) {
                            auto item = std::make_shared<ItemData>(content::Item(place));
                            inv->AddItem(item, 1);
                            if (!inv->slotsUI.empty() && inv->slotsUI.back())
                                inv->StartPlacing(inv->slotsUI.back().get(),
                                                  inv->slotsUI.back()->Slot()->item);
                            // Set even if no slot was there to tap, so the item is added once and
                            // not on every frame.
                            placeStarted = true;
                        }
            // Written on every frame, so the same comparison that presses the key also releases it
            // when the time is up.
            if (walkAhead > 0) in.SetKey(ew::Key::W, since > 1 && since < 1 + walkAhead);
            if (confirmAfter >= 0)
                in.SetMouseButton(ew::MouseButton::Left, since >= confirmAfter && since < confirmAfter + 0.3);
        }
        if (automation.done() && walk) {
            // Forward, turning: a circle around where the player stands.
            auto& in = world.Service<ew::Input>();
            // Asked on each frame, so a W released elsewhere goes down again and the circle
            // continues.
            if (!in.GetKey(ew::Key::W)) in.SetKey(ew::Key::W, true);
            in.AddMouseDelta(ew::Vector2(6, 0));
        }
        // A failed Tick stays false on later frames; the flag keeps the message and the Quit to a
        // single time.
        if (!automation.Tick(world) && !automationFailed) {
            automationFailed = true;
            std::cerr << "emberwood: autostart " << autostart << ": " << automation.error() << "\n";
            world.Quit();
        }
    });
    // Reached after a failed autostart too, so the preferences are saved whichever exit code
    // follows.
    world.Service<ew::PrefsService>().prefs().Save();
    const auto& st = gameWindow.stats();
    std::printf("frames: %ld in %.1f s (%.1f fps)\n", st.frames, st.seconds, st.averageFps());
    if (hostServer) hostServer->Stop();
    // A failed autostart takes precedence over the window's own result, so a script can tell it by
    // the 3.
    if (automationFailed) return 3;
    return rc;
}
