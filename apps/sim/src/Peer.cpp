/*
 * Plays one scripted player: it builds a world with its own platform services, network client and
 * menu scene, and runs a timed list of steps against it. Start has to succeed first; then
 * BeforeFrame starts due steps and feeds the input, AfterFrame lets the watchers count, Finish
 * checks the expectations and closes open steps, and Report turns the result into JSON. A step's
 * state lives in its StepRun, which is settled at once, by a later poll, by an ad callback, by
 * whatever drives the stick, or by the network event that answers it. Builder, woodcutter, economy
 * step and scripted stick share one player, and FeedBot lets at most one of them steer in a frame.
 */
#include "Peer.h"

#include <cmath>
#include <map>
#include <sstream>

#include <engine/Camera.h>
#include <engine/Input.h>
#include <engine/Prefs.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <net/InProcNetwork.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>
#include <platform/AdsSdk.h>
#include <platform/Analytics.h>
#include <platform/Device.h>
#include <platform/PlatformService.h>
#include <platform/UserData.h>

#include "AI/CreatureCensus.h"
#include "Builder.h"
#include "CreatureWatch.h"
#include "Enviroment/Ghost.h"
#include "Managers/GameConnection.h"
#include "Managers/StateReport.h"
#include "content/Content.h"

namespace sim {

namespace {

constexpr const char* kMenuScene = "MainMenu";

// Indexed by the numeric value of Status, so the names have to stay in the order of that enum, and
// a new status needs its name here at the same place.
const char* StatusName(int s) {
    static const char* names[] = {"pending", "running", "ok", "expected failure", "not available", "failed"};
    return names[s];
}

// Seconds as people write them: 3, 2.5, 0.125.
std::string Secs(double d) {
    // A stream prints six significant digits by default and drops trailing zeros, which suits step
    // times: 2.50 becomes 2.5.
    std::ostringstream ss;
    ss << d;
    return ss.str();
}

// Clock times in the report, to the microsecond.
double T(double t) {
    // For example 1.23456789 is scaled to 1234567.89, rounded to 1234568 and reported as 1.234568.
    return std::round(t * 1e6) / 1e6;
}

ew::Json Vec3(ew::Vector3 v) {
    return ew::Json::array({ew::JsonFloat(v.x), ew::JsonFloat(v.y), ew::JsonFloat(v.z)});
}

std::string Describe(const Step& s) {
    // Empty fields are left out. The step's password is left out too, since this text ends up in
    // the error list.
    std::string d = ActionName(s.action);
    if (!s.room.empty()) d += " " + s.room;
    if (!s.object.empty()) d += " " + s.object;
    if (!s.recipe.empty()) d += " " + s.recipe;
    return d;
}

}  // namespace

Peer::Peer(PeerOptions options) : options_(std::move(options)) {
    // Pointers to these elements are kept in bot_.walk, awaitingCreate_, awaitingJoin_, the driver
    // runs and the ad callbacks, so runs_ must not grow or be reordered after construction. The
    // step pointers reach into options_.setup.steps, which has to stay unchanged for the same
    // reason.
    runs_.reserve(options_.setup.steps.size());
    for (auto& s : options_.setup.steps) {
        StepRun run;
        run.step = &s;
        runs_.push_back(std::move(run));
    }
}

Peer::~Peer() {
    // Without a world Start never ran and there is nothing to undo. The listener, the log sink and
    // the scene subscription point back at this peer, so they are taken off while the world still
    // exists.
    if (world_) {
        // Start can return before the listener is added, for a bad profile directory or ad plan,
        // so the flag tells whether there is one to remove.
        if (listening_) client().RemoveListener(this);
        world_->logger.RemoveSink(logSink_);
        world_->sceneLoaded.Remove(sceneSub_);
        // The helpers were built on *world_, so they go before the world does.
        woodcutter_.reset();
        builder_.reset();
        economyStep_.reset();
        hands_.reset();
        watch_.reset();
        economy_.reset();
        menu_.reset();
        world_.reset();
    }
}

// Needs a world, so callers that may run before Start test world_ first, as InRoom and RoomName
// do.
net::Client& Peer::client() {
    return net::Network::Of(*world_).client();
}

std::string Peer::ConnectTarget() const {
    return options_.network.kind == NetworkKind::Server ? options_.network.url : net::InProcNetwork::kUrl;
}

// On false the reason is in `error`, when one was passed, and the world may stay half set up. The
// menu, watchers and hands are made at the very end, so a peer that failed to start must not be
// given frames.
bool Peer::Start(std::string* error) {
    auto& setup = options_.setup;
    world_ = std::make_unique<ew::World>(
        ew::WorldOptions{.name = setup.name, .clock = options_.clock, .seed = options_.seed});
    ew::World& w = *world_;
    // Added right after the world is made, so that lines logged during the rest of the setup are
    // kept as well.
    logSink_ = w.logger.AddSink([this](const ew::LogLine& line) {
        log_.push_back(LogEntry{options_.clock->Now(), line.level, line.text});
    });

    // Preferences and platform stand-ins: in the peer's profile when it has one, else in memory.
    auto& platform = w.Service<platform::PlatformService>();
    // The profile directory is made sure of before the preferences and the platform open files in
    // it. Without a profile neither Open is called.
    if (options_.profile) {
        platform::UserData data(*options_.profile);
        std::string why;
        if (!data.Ensure(&why)) {
            if (error)
                *error =
                    "peer " + setup.name + ": profile directory " + options_.profile->string() + ": " + why;
            return false;
        }
        w.Service<ew::PrefsService>().Open(data.dir());
        platform.Open(data);
    }
    std::string why;
    auto plan = platform::ParseAdPlan(setup.adPlan, &why);
    if (!plan) {
        if (error) *error = "peer " + setup.name + ": ad plan: " + why;
        return false;
    }
    platform.ads().SetPlan(*plan);
    // An offline network starts out unreachable; the other kinds start reachable and change with
    // the NetworkLoss and NetworkReturn steps.
    SetReachable(options_.network.kind != NetworkKind::Offline);

    // The network client on this peer's link, and where the room manager connects.
    net::ClientConfig cfg;
    // The client shares the peer's clock and opens its connections through the peer's link, so
    // switching the link off reaches the client's connections.
    cfg.clock = options_.clock;
    cfg.transport = &options_.link->transport();
    net::Network::Of(w).Configure(cfg);
    // `listening_` is set together with this, because the destructor relies on it to know that the
    // client holds a pointer to this peer.
    client().AddListener(this);
    listening_ = true;

    auto& conn = GameConnection::Of(w);
    conn.nickname = setup.name;
    if (options_.network.kind == NetworkKind::Server) {
        // A server given for this peer wins over the network's address, so peers of one run can
        // enter through different nodes.
        conn.server = setup.server.empty() ? options_.network.url : setup.server;
        conn.protocol =
            conn.server.rfind("wss://", 0) == 0 ? net::Protocol::WebSocketSecure : net::Protocol::WebSocket;
        conn.useNameServer = options_.network.nameServer;
        conn.tlsPin = options_.network.tlsPin;
    } else {
        // The in-process and the offline network share this address. What sets them apart is the
        // reachability set above and the link, not where the client connects.
        conn.server = net::InProcNetwork::kUrl;
        conn.protocol = net::Protocol::WebSocket;
        conn.useNameServer = false;
    }

    content::RegisterContent(w);
    if (!w.HasScene(kMenuScene)) {
        if (error) *error = "peer " + setup.name + ": the game has no \"" + kMenuScene + "\" scene";
        return false;
    }
    // Subscribed before the first LoadScene, so the menu scene's own loading is among the events
    // too.
    sceneSub_ = w.sceneLoaded.Add([this](const std::string& scene) { Event("sceneLoaded", scene); });
    {
        ew::World::Scope scope(w);
        w.LoadScene(kMenuScene);
    }
    menu_ = std::make_unique<MenuDriver>(w);
    watch_ = std::make_unique<WorldWatch>(w);
    economy_ = std::make_unique<EconomyWatch>(w);
    hands_ = std::make_unique<Hands>(w);
    return true;
}

// This is what the platform tells the game about the network. The link is a separate switch that
// breaks the connections, so the network steps set both.
void Peer::SetReachable(bool reachable) {
    world_->Service<platform::PlatformService>().device().SetReachabilityOverride(reachable);
}

void Peer::Error(std::string text) {
    errors_.push_back(std::move(text));
}

void Peer::Event(std::string event, std::string detail) {
    events_.push_back(NetEvent{options_.clock->Now(), std::move(event), std::move(detail)});
}

// ---- steps -------------------------------------------------------------------------------------

void Peer::BeforeFrame(double now) {
    // Kept for FeedBot, which passes the same time to the builder, the woodcutter and the economy
    // step.
    now_ = now;
    // The small margin absorbs rounding in summed frame times: eight frames of 0.1 add up to
    // 0.7999999999999999, and a step at 0.8 still starts then. The loop stops at the first step
    // that is not due, so steps start in list order, and several may start in one frame.
    while (nextStep_ < runs_.size() && runs_[nextStep_].step->at <= now + 1e-9) {
        // A step that follows the one before it waits until that one has ended.
        const StepRun* before = nextStep_ > 0 ? &runs_[nextStep_ - 1] : nullptr;
        if (runs_[nextStep_].step->afterPrevious && before &&
            (before->status == Status::Running || before->status == Status::Pending))
            break;
        Take(runs_[nextStep_++], now);
    }
    // Steps started just above are included. FollowUp returns at once for actions other than
    // create and join, and for those already waiting for the service's answer.
    for (auto& r : runs_)
        if (r.status == Status::Running) FollowUp(r, now);
    // Comes after the steps, so a move, stick or attack step that starts now already acts in this
    // frame.
    FeedBot();
}

// Ends a step. An empty detail keeps the one collected so far, such as the distance left of a
// walk. Failed and NotAvailable also go to the error list, while an expected failure does not. It
// does not look at the old status, so callers test for Running where a step may have ended
// already.
void Peer::Settle(StepRun& run, Status status, std::string detail) {
    run.status = status;
    if (!detail.empty()) run.detail = std::move(detail);
    run.ended = options_.clock->Now();
    if (status == Status::Failed || status == Status::NotAvailable)
        Error("step " + Describe(*run.step) + " at " + Secs(run.step->at) +
              " s: " + (status == Status::Failed ? "failed: " : "not available: ") + run.detail);
}

void Peer::Apply(StepRun& run, const Outcome& o) {
    switch (o.kind) {
        case Outcome::Done:
            Settle(run, Status::Ok, o.detail);
            break;
        case Outcome::Waiting:
            // The step stays open without an end time; for a create or join step, FollowUp asks
            // again next frame.
            run.status = Status::Running;
            run.detail = o.detail;
            break;
        case Outcome::NotAvailable:
            Settle(run, Status::NotAvailable, o.detail);
            break;
        case Outcome::Failed:
            Settle(run, Status::Failed, o.detail);
            break;
    }
}

void Peer::Take(StepRun& run, double now) {
    const Step& s = *run.step;
    run.started = now;
    // Set before the action runs, because an ad callback may arrive while ShowAd is still being
    // called, and it settles a step that is Running and no other.
    run.status = Status::Running;
    ew::World::Scope scope(*world_);
    switch (s.action) {
        case Action::Solo:
            Apply(run, menu_->Solo());
            break;
        case Action::NewSolo:
            Apply(run, menu_->NewSolo());
            break;
        case Action::ContinueSolo:
            Apply(run, menu_->ContinueSolo());
            break;
        case Action::CreateRoom:
        case Action::JoinRoom:
            // The first try and the later ones share one path, so a room that is already listed is
            // entered in the frame the step starts.
            FollowUp(run, now);
            break;
        case Action::TypePassword: {
            Outcome o = menu_->TypePassword(*s.password);
            // Typing the password is half of the step. It stays Running until OnJoinedRoom or
            // OnJoinRoomFailed settles it through awaitingJoin_. If the prompt was not open, Apply
            // ends it here.
            if (o.kind == Outcome::Done) {
                run.detail = "password typed";
                awaitingJoin_ = &run;
            } else {
                Apply(run, o);
            }
            break;
        }
        case Action::ClosePassword:
            Apply(run, menu_->ClosePassword());
            break;
        case Action::SearchRooms:
            Apply(run, menu_->SearchRooms(s.text));
            break;
        case Action::RefreshRooms:
            Apply(run, menu_->RefreshRooms());
            break;
        case Action::Leave:
            Apply(run, menu_->Leave());
            break;
        case Action::NetworkLoss:
            // With the link offline, OnDisconnected notes the break as an event and not as an
            // error, since the script asked for it.
            options_.link->SetOnline(false);
            SetReachable(false);
            Settle(run, Status::Ok, "device offline");
            break;
        case Action::NetworkReturn:
            // The link of an offline network has to stay off, so the step fails before it touches
            // the link.
            if (options_.network.kind == NetworkKind::Offline) {
                Settle(run, Status::Failed,
                       "the scenario's network is \"offline\": there is no network to return");
                break;
            }
            options_.link->SetOnline(true);
            SetReachable(true);
            Settle(run, Status::Ok, "device online");
            break;
        case Action::Pause:
            world_->SetApplicationPause(true);
            Settle(run, Status::Ok, {});
            break;
        case Action::Resume:
            world_->SetApplicationPause(false);
            Settle(run, Status::Ok, {});
            break;
        case Action::Focus:
            world_->SetApplicationFocus(true);
            Settle(run, Status::Ok, {});
            break;
        case Action::Blur:
            world_->SetApplicationFocus(false);
            Settle(run, Status::Ok, {});
            break;
        case Action::AdPlan: {
            auto plan = platform::ParseAdPlan(s.plan);
            world_->Service<platform::PlatformService>().ads().SetPlan(*plan);
            Settle(run, Status::Ok, "ads: " + plan->ToString());
            break;
        }
        case Action::ShowAd: {
            // The callbacks can run many frames later; the pointer holds because runs_ does not
            // grow. When a reward is followed by the close, the reward settles the step and the
            // close is counted without changing the result, giving one reward and one close.
            StepRun* r = &run;
            Outcome o = menu_->ShowAd(
                s.placement,
                [this, r] {
                    ++bot_.rewards;
                    if (r->status == Status::Running) Settle(*r, Status::Ok, "reward granted");
                },
                [this, r] {
                    ++bot_.closes;
                    if (r->status == Status::Running) Settle(*r, Status::Ok, "closed without reward");
                });
            if (o.kind == Outcome::Done) {
                // A callback may have settled the step during the call, and its detail must not be
                // overwritten.
                if (run.status == Status::Running) run.detail = "ad asked";
            } else {
                Apply(run, o);
            }
            break;
        }
        case Action::Click:
            Apply(run, menu_->Click(s.object));
            break;
        case Action::CloseAd: {
            auto& ads = world_->Service<platform::PlatformService>().ads();
            // Closing is tried just when an ad is showing, so a script with wrong timing gets a
            // failed step and not a press without effect.
            if (!ads.screen().onScreen) {
                Settle(run, Status::Failed, "no ad on screen");
                break;
            }
            ads.UserClose();
            Settle(run, Status::Ok, "close button pressed");
            break;
        }
        case Action::Craft:
        case Action::Place: {
            // It waits for the game scene and its player by itself; it has the stick until it ends.
            StopWoodcutter("stopped by a later " + std::string(ActionName(s.action)) + " step");
            // A build cut short counts as failed, unlike a walk, which LetGo settles as ok.
            StopBuilder("replaced by a later " + std::string(ActionName(s.action)) + " step");
            LetGo("replaced by a later step before arriving");
            builder_ = s.action == Action::Craft ? Builder::Craft(*world_, s.recipe)
                                                 : Builder::Place(*world_, s.placeAt);
            // FeedBot passes the builder's outcome to this run frame by frame, beginning later in
            // this same BeforeFrame.
            builderRun_ = &run;
            run.detail = builder_->phaseName();
            break;
        }
        case Action::Woodcutter: {
            // It waits for the game scene and its player by itself.
            StopBuilder("stopped by a later woodcutter");
            StopWoodcutter("replaced by a later woodcutter");
            LetGo("replaced by the woodcutter before arriving");
            StopEconomyStep("replaced by the woodcutter");
            WoodcutterOptions wo;
            wo.carry = s.carry;
            wo.revive = s.revive;
            wo.sprint = s.sprint;
            wo.economy = s.economy;
            wo.farm = s.farm;
            wo.hunt = s.hunt;
            woodcutter_ = std::make_unique<Woodcutter>(*world_, wo);
            // The step has no end of its own. It stays Running until StopWoodcutter settles it, or
            // until FeedBot learns that something the woodcutter needs is missing.
            woodcutterRun_ = &run;
            run.detail = "woodcutting";
            break;
        }
        case Action::PickFlowers:
        case Action::BuySeeds:
        case Action::Plant:
        case Action::Harvest:
        case Action::Trade: {
            StopWoodcutter("stopped by a later " + std::string(ActionName(s.action)) + " step");
            StopEconomyStep("replaced by a later " + std::string(ActionName(s.action)) + " step");
            LetGo("replaced by an economy step before arriving");
            // Trade is the fallback of this chain, which holds as long as the five case labels
            // above are the ones that reach it.
            const unsigned task = s.action == Action::PickFlowers ? Economy::Flowers
                                  : s.action == Action::BuySeeds  ? Economy::Seeds
                                  : s.action == Action::Plant     ? Economy::Plant
                                  : s.action == Action::Harvest   ? Economy::Harvest
                                                                  : Economy::Trade;
            economyStep_ = std::make_unique<EconomyStep>(*world_, task, s.sprint);
            economyRun_ = &run;
            run.detail = ActionName(s.action);
            break;
        }
        case Action::MoveTo:
        case Action::Stick:
        case Action::Stop:
        case Action::Sprint:
        case Action::Jump:
        case Action::Look:
        case Action::Attack:
        case Action::CameraSwitch: {
            // Stop and Sprint change what the peer remembers and the stick, so they work without a
            // player. The other actions here need one to act on.
            if (s.action != Action::Stop && s.action != Action::Sprint && !LocalPlayer()) {
                Settle(run, Status::NotAvailable, "no local player in this world");
                break;
            }
            // These three take over the stick, so whatever drives it has to end first. Sprint,
            // jump, look, attack and camera steps leave a running woodcutter, builder or economy
            // step alone.
            if (s.action == Action::MoveTo || s.action == Action::Stick || s.action == Action::Stop) {
                StopWoodcutter("stopped by a later " + std::string(ActionName(s.action)) + " step");
                StopBuilder("stopped by a later " + std::string(ActionName(s.action)) + " step");
                StopEconomyStep("stopped by a later " + std::string(ActionName(s.action)) + " step");
            }
            switch (s.action) {
                case Action::MoveTo:
                    if (bot_.walk && bot_.walk->status == Status::Running)
                        Settle(*bot_.walk, Status::Ok, "replaced by a later move before arriving");
                    // A value held by an earlier Stick step is kept. FeedBot prefers the walk
                    // while it runs and goes back to the held stick once it has arrived, until a
                    // Stop clears it.
                    bot_.walk = &run;  // sprints when the step or a sprint step asks
                    run.detail = "walking";
                    break;
                case Action::Stick:
                    if (bot_.walk && bot_.walk->status == Status::Running)
                        Settle(*bot_.walk, Status::Ok, "replaced by the stick before arriving");
                    bot_.walk = nullptr;
                    bot_.stick = s.stick;
                    // The step itself is done at once; the held value goes on feeding the stick in
                    // later frames.
                    bot_.stickHeld = true;
                    Settle(run, Status::Ok, {});
                    break;
                case Action::Stop:
                    LetGo("stopped before arriving");
                    Settle(run, Status::Ok, {});
                    break;
                case Action::Sprint:
                    bot_.sprint = s.on;
                    Settle(run, Status::Ok, {});
                    break;
                case Action::Jump:
                    hands_->Jump();
                    Settle(run, Status::Ok, {});
                    break;
                case Action::Look:
                    hands_->Swipe(s.look);
                    Settle(run, Status::Ok, {});
                    break;
                case Action::Attack:
                    attackTap_ = true;  // pressed in FeedBot, after the hands let go of last frame's taps
                    Settle(run, Status::Ok, {});
                    break;
                case Action::CameraSwitch:
                    hands_->TapButton("CameraSwitch");
                    Settle(run, Status::Ok, {});
                    break;
                default:
                    break;
            }
            break;
        }
    }
}

void Peer::FollowUp(StepRun& run, double now) {
    const Step& s = *run.step;
    if (s.action == Action::CreateRoom) {
        // The create was asked already and OnCreatedRoom or OnCreateRoomFailed will settle it.
        // Without this test the panel would be submitted again in every frame until the answer.
        if (awaitingCreate_ == &run) return;
        if (!menu_->HasRoomManager()) {
            Settle(run, Status::NotAvailable,
                   "no RoomManager in this world (the menu scene has not built it)");
            return;
        }
        // The create panel works once the menu is connected to the service (in the lobby).
        auto state = client().State();
        // The time limit counts from the start of the step and covers the wait for the connection:
        // a step started at 5 s with a timeout of 10 s fails in the first frame at or after 15 s.
        // Once the create has been asked, this limit no longer applies.
        if (state != net::ClientState::InLobby && state != net::ClientState::ConnectedToMaster) {
            if (now - run.started >= s.timeout)
                Settle(run, Status::Failed,
                       "not connected to the room service within " + Secs(s.timeout) + " s (connection " +
                           net::ClientStateName(state) + ")");
            else
                run.detail = "waiting for the connection to the service";
            return;
        }
        Outcome o = menu_->CreateRoom(s.room, s.password.value_or(""));
        if (o.kind == Outcome::Done) {
            run.detail = o.detail.empty() ? "create asked" : o.detail;
            awaitingCreate_ = &run;  // settled by the service's answer
        } else {
            Apply(run, o);
        }
        return;
    }
    // Other running steps are settled elsewhere, and a join that has been clicked waits for the
    // service's answer.
    if (s.action != Action::JoinRoom || awaitingJoin_ == &run) return;
    // Null means the step gives no password, which fails at a prompt. An empty password is a
    // different case: it is typed and submitted.
    const std::string* pwd = s.password ? &*s.password : nullptr;
    Outcome o = menu_->JoinRoom(s.room, pwd, &run.promptOpened);
    if (o.kind == Outcome::Waiting) {
        // Limits the wait for the room to appear in the lobby, not the wait for the service's
        // answer after the click. A join left unanswered is settled by Finish.
        if (now - run.started >= s.timeout)
            Settle(run, Status::Failed,
                   "room \"" + s.room + "\" was not listed in the lobby within " + Secs(s.timeout) + " s");
        else
            run.detail = o.detail;
        return;
    }
    if (o.kind == Outcome::Done) {
        run.detail = o.detail;
        awaitingJoin_ = &run;
        return;
    }
    // NotAvailable and Failed are what is left here, and both end the step.
    Apply(run, o);
}

// Ends the economy step before it is done, so its run counts as failed, with the progress so far
// in the detail. That text comes from the step object, which is why the reset is last.
void Peer::StopEconomyStep(const std::string& why) {
    if (!economyStep_) return;
    {
        // Finish calls this without a scope of its own, and letting go of the input needs the
        // world to be current.
        ew::World::Scope scope(*world_);
        economyStep_->Release();
    }
    if (StepRun* r = economyRun_; r && r->status == Status::Running)
        Settle(*r, Status::Failed, economyStep_->Detail() + " (" + why + ")");
    economyStep_.reset();
    economyRun_ = nullptr;
}

// Ends a scripted walk, as ok, and clears the held stick. The sprint switch stays as the last
// Sprint step set it.
void Peer::LetGo(const char* why) {
    if (bot_.walk && bot_.walk->status == Status::Running) Settle(*bot_.walk, Status::Ok, why);
    bot_.walk = nullptr;
    bot_.stickHeld = false;
    hands_->StickReset();
}

void Peer::StopWoodcutter(const std::string& why) {
    if (!woodcutter_) return;
    {
        ew::World::Scope scope(*world_);
        woodcutter_->Release();
    }
    const WoodcutterTally& t = woodcutter_->tally();
    // Report, tally and summary are read before the object is destroyed. Its counts move into
    // pastWoodcutters_, so totals over several woodcutter steps survive, and the last report stays
    // available to Report.
    lastWoodcutter_ = woodcutter_->Report();
    lastWoodcutter_["stopped"] = why;
    pastWoodcutters_ += t;
    if (StepRun* r = woodcutterRun_; r && r->status == Status::Running) {
        bool gathered = t.treesFelled + t.logsPickedUp + t.logsDragged > 0;
        // An empty-handed woodcutter fails just when the run itself ended. Finish passes "the run
        // ended", which matches the prefix at 0, so nothing gathered gives Failed; "stopped by a
        // later ..." does not match and gives Ok. The wording of the reason therefore matters
        // here.
        if (gathered || why.rfind("the run", 0) != 0)
            Settle(*r, Status::Ok, woodcutter_->Summary() + " (" + why + ")");
        else
            Settle(*r, Status::Failed,
                   "nothing gathered by the end of the run (last: " + woodcutter_->phaseName() + ")");
    }
    woodcutter_.reset();
    woodcutterRun_ = nullptr;
}

double Peer::Count(Tally tally) {
    switch (tally) {
        case Tally::TreesCut:
            return watch_->CountTrees().cut;
        case Tally::LogsPickedUp:
            // Counts of finished woodcutters plus those of the one at work. StopWoodcutter adds
            // the tally and drops the object together, so nothing is counted twice.
            return pastWoodcutters_.logsPickedUp + (woodcutter_ ? woodcutter_->tally().logsPickedUp : 0);
        case Tally::LogsFed:
            return watch_->LogsFed();
        case Tally::FuelAdded:
            return watch_->fuelAdded();
        case Tally::FireLevel:
            return watch_->fireLevel();
        case Tally::FireLevelUps:
            return watch_->levelUps();
        case Tally::RainShowers:
            return watch_->rainShowers();
        case Tally::Days:
            return watch_->day();
        case Tally::FireFuel:
            return watch_->fireFuel();
        case Tally::Meals:
            return pastWoodcutters_.mealsEaten + (woodcutter_ ? woodcutter_->tally().mealsEaten : 0);
        case Tally::WolvesKilled: {
            // Summed in a copy, because adding the running woodcutter to pastWoodcutters_ itself
            // would count it again at the next call. A kind without kills reads as 0.
            WoodcutterTally t = pastWoodcutters_;
            if (woodcutter_) t += woodcutter_->tally();
            return t.kills["Wolf"];
        }
        case Tally::OrcsDied:
            return CreatureCensus::Of(*world_).Count("Orc").died;
        case Tally::Waves:
            return static_cast<double>(CreaturesReport(*world_)["waves"].size());
        case Tally::TimesDowned:
            return watch_->timesDowned();
        case Tally::FuelDrained:
            return CreatureCensus::Of(*world_).Count("Orc").fuelDrained;
        case Tally::FlowersPicked:
            return economy_->flowersPicked();
        case Tally::SeedsBought:
            return economy_->seedsBought();
        case Tally::Planted:
            return economy_->planted();
        case Tally::Harvested:
            return economy_->harvested();
        case Tally::Trades:
            return economy_->trades();
        case Tally::BerriesHarvested:
            return economy_->harvestedOf("Berry");
        case Tally::CarrotsHarvested:
            return economy_->harvestedOf("Carrot");
        case Tally::MaxArmor:
            return watch_->maxArmor();
    }
    return 0;
}

void Peer::AfterFrame(double now) {
    if (watch_) watch_->AfterFrame(now);
    if (economy_) economy_->AfterFrame(now);
}

void Peer::Finish() {
    // The expectations read the counts before the woodcutter's step is settled.
    const Expectation& ex = options_.setup.expect;
    for (auto& [tally, least] : ex.atLeast) {
        double v = Count(tally);
        // The value is rounded down to thousandths for the message, so a near miss does not look
        // like a hit: 2.9996 against a least of 3 is shown as 2.999, not 3.
        if (v < least)
            Error("expected " + std::string(TallyName(tally)) + " of at least " + Secs(least) + ", has " +
                  Secs(std::floor(v * 1000) / 1000));
    }
    for (auto& [tally, most] : ex.atMost) {
        double v = Count(tally);
        if (v > most)
            Error("expected " + std::string(TallyName(tally)) + " of at most " + Secs(most) + ", has " +
                  Secs(std::floor(v * 1000) / 1000));
    }
    // Both drivers are stopped ahead of the loop, so their steps get a result of their own and are
    // not reported below as lacking an answer from the service.
    StopWoodcutter("the run ended");
    StopEconomyStep("the run ended");
    for (auto& r : runs_) {
        // A step that was never started keeps its Pending status and gets a note, but adds no
        // error.
        if (r.status == Status::Pending) {
            r.detail = "not reached before the end of the run";
            continue;
        }
        if (r.status != Status::Running) continue;
        const Step& s = *r.step;
        // An unfinished walk or an ad without a callback stays Running with a note and is no
        // error. Other steps still open here fail.
        if (s.action == Action::MoveTo) {
            r.detail += " (not arrived by the end of the run)";
        } else if (s.action == Action::ShowAd) {
            r.detail += " (no reward and no close by the end of the run)";
        } else if (s.expectFailure) {
            Settle(r, Status::Failed, "the service did not refuse it by the end of the run");
        } else {
            Settle(r, Status::Failed, "no answer from the service by the end of the run (" + r.detail + ")");
        }
    }
    const Expectation& e = options_.setup.expect;
    bool inRoom = InRoom();
    // An expectation that is not set is not checked, which holds for the three below as well.
    if (e.inRoom && *e.inRoom != inRoom)
        Error(std::string("expected ") + (*e.inRoom ? "" : "not ") + "to be in a room at the end");
    if (e.room && RoomName() != *e.room)
        Error("expected room \"" + *e.room + "\" at the end, is in \"" + RoomName() + "\"");
    if (e.scene && SceneName() != *e.scene)
        Error("expected scene \"" + *e.scene + "\" at the end, has \"" + SceneName() + "\"");
    // Being master counts inside a room only: outside one the right side is false, so expecting
    // not to be master is met there.
    if (e.master && *e.master != (inRoom && client().IsMasterClient()))
        Error(std::string("expected ") + (*e.master ? "" : "not ") + "to be the master at the end");
}

// ---- network events ----------------------------------------------------------------------------

void Peer::OnConnectedToMaster() {
    // OnDisconnected uses this to tell a service that could not be reached from a connection that
    // broke later.
    everConnected_ = true;
    Event("connected");
}

void Peer::OnDisconnected(net::DisconnectCause cause, const std::string& detail) {
    std::string what = net::DisconnectCauseName(cause);
    if (!detail.empty()) what += ": " + detail;
    Event("disconnected", what);
    // A disconnect the client asked for, an offline network and a link switched off by a step are
    // expected breaks, so they stay plain events.
    if (cause == net::DisconnectCause::ClientDisconnect || options_.network.kind == NetworkKind::Offline ||
        !options_.link->online())
        return;
    if (!everConnected_) {
        Error("could not connect to " + ConnectTarget() + ": " + what);
        // A peer that could not connect at all is marked fatal; a connection lost later is
        // recorded as an error without that mark.
        fatal_ = true;
    } else {
        Error("connection lost: " + what);
    }
}

void Peer::OnJoinedLobby() {
    Event("joinedLobby");
}

void Peer::OnCreatedRoom() {
    Event("createdRoom", RoomName());
    // Null when the room was not made by a waiting CreateRoom step; then the event is all that is
    // recorded. The pointer is cleared before settling, so a later answer cannot settle the same
    // step again.
    if (StepRun* r = awaitingCreate_) {
        awaitingCreate_ = nullptr;
        if (r->step->expectFailure)
            Settle(*r, Status::Failed, "created although a refusal was expected");
        else
            Settle(*r, Status::Ok, "created room \"" + RoomName() + "\"");
    }
}

void Peer::OnCreateRoomFailed(net::ErrorCode code, const std::string& message) {
    std::string what = message + " (" + std::to_string(static_cast<int>(code)) + ")";
    Event("createRoomFailed", what);
    if (StepRun* r = awaitingCreate_) {
        awaitingCreate_ = nullptr;
        if (r->step->expectFailure) {
            // Returns before the fatal mark, since the script wanted this refusal.
            Settle(*r, Status::ExpectedFailure, "refused as expected: " + what);
            return;
        }
        Settle(*r, Status::Failed, "create refused: " + what);
    } else {
        Error("create room failed: " + what);
    }
    // Reached both by a create step that should have worked and by a failure no step was waiting
    // for.
    fatal_ = true;
}

void Peer::OnJoinedRoom() {
    // A missing local player is written as actor 0.
    const net::Player* me = client().LocalPlayer();
    std::string detail = "\"" + RoomName() + "\" as actor " + std::to_string(me ? me->actor : 0);
    Event("joinedRoom", detail);
    // Covers JoinRoom and TypePassword steps alike, since both wait in awaitingJoin_. A create
    // step is settled by OnCreatedRoom.
    if (StepRun* r = awaitingJoin_) {
        awaitingJoin_ = nullptr;
        if (r->step->expectFailure)
            Settle(*r, Status::Failed, "joined " + detail + " although a refusal was expected");
        else
            Settle(*r, Status::Ok,
                   "joined " + detail + (r->promptOpened ? " through the password prompt" : ""));
    }
}

void Peer::OnJoinRoomFailed(net::ErrorCode code, const std::string& message) {
    std::string what = message + " (" + std::to_string(static_cast<int>(code)) + ")";
    Event("joinRoomFailed", what);
    StepRun* r = awaitingJoin_;
    if (!r) return;  // the room manager's own rejoin attempts: shown in the events
    awaitingJoin_ = nullptr;
    if (r->step->expectFailure) {
        Settle(*r, Status::ExpectedFailure, "refused as expected: " + what);
        return;
    }
    Settle(*r, Status::Failed, "join refused: " + what);
    fatal_ = true;
}

void Peer::OnLeftRoom() {
    Event("leftRoom");
}

void Peer::OnMasterClientSwitched(const net::Player& newMaster) {
    Event("masterSwitched", "actor " + std::to_string(newMaster.actor) + " (" + newMaster.nickname + ")");
}

// ---- the bot's hands ---------------------------------------------------------------------------

ew::SceneObject* Peer::LocalPlayer() {
    ew::World::Scope scope(*world_);
    // The qualifier is needed: a plain LocalPlayer would find this member and not the function of
    // the namespace.
    return sim::LocalPlayer(*world_);
}

void Peer::StopBuilder(const std::string& why) {
    if (!builder_) return;
    // Settled before the builder is dropped, because the phase it was in goes into the message.
    if (builderRun_ && builderRun_->status == Status::Running)
        Settle(*builderRun_, Status::Failed, why + " while " + builder_->phaseName());
    builder_->Release();
    builder_.reset();
    builderRun_ = nullptr;
}

// The scripted steps' stick: a MoveTo walks straight at its target with the stick read in the view's
// frame; a Stick step holds its value until a Stop.
void Peer::FeedBot() {
    ew::World::Scope scope(*world_);
    // Has to precede a new tap: it lets go of the button pressed last frame, and called after
    // TapAttack it would end the new press in the same frame.
    hands_->BeginFrame();
    if (attackTap_) {
        // A click mid-screen, as a player aims (a press with the cursor on the HUD swings nothing), held
        // through this frame.
        attackTap_ = false;
        Body b;
        // Without a body the press still goes in, but the cursor is left where it is.
        if (b.Find(*world_))
            hands_->TapAttack(b);
        else
            hands_->TapAttack();
    }
    if (builder_) {
        Outcome o = builder_->Frame(now_);
        if (builderRun_) Apply(*builderRun_, o);
        // Waiting means the builder wants another frame. Any other outcome has settled the step
        // through Apply, so the input is let go and the stick is free from the next frame on.
        if (o.kind != Outcome::Waiting) {
            builder_->Release();
            builder_.reset();
            builderRun_ = nullptr;
        }
        return;  // the builder has the stick
    }
    if (woodcutter_) {
        woodcutter_->Frame(now_);
        // Settles the step but keeps the woodcutter, which goes on having the stick until a later
        // step or the end of the run stops it. The Running test keeps the step from being settled
        // again in later frames.
        if (!woodcutter_->missing().empty() && woodcutterRun_ && woodcutterRun_->status == Status::Running)
            Settle(*woodcutterRun_, Status::NotAvailable, woodcutter_->missing());
        return;  // the woodcutter has the stick
    }
    if (economyStep_) {
        StepRun* r = economyRun_;
        const EconomyStep::State state = economyStep_->Frame(now_);
        if (state == EconomyStep::State::Done || state == EconomyStep::State::NotAvailable) {
            // The detail is read from the step object, so it is taken before the reset below.
            Settle(*r, state == EconomyStep::State::Done ? Status::Ok : Status::NotAvailable,
                   economyStep_->Detail());
            economyStep_->Release();
            economyStep_.reset();
            economyRun_ = nullptr;
        } else if (r && r->started >= 0 && now_ - r->started > r->step->timeout) {
            // Drops economyStep_ as well, so nothing after this may use it in this frame.
            StopEconomyStep("not done within " + Secs(r->step->timeout) + " s");
        }
        return;  // the step has the stick
    }
    ew::Vector2 stick;
    bool moving = false;
    // The walk comes before a held stick, which is used below only when the walk does not move the
    // player in this frame.
    if (bot_.walk && bot_.walk->status == Status::Running) {
        ew::SceneObject* player = LocalPlayer();
        if (!player) {
            // The player can vanish with its scene; a walk without one could not arrive, so it
            // ends as failed.
            Settle(*bot_.walk, Status::Failed, "the local player went away while walking");
            bot_.walk = nullptr;
        } else {
            ew::Vector3 pos = player->transform().position();
            float dist = Horizontal(pos, bot_.walk->step->target);
            if (dist <= bot_.walk->step->radius) {
                Settle(*bot_.walk, Status::Ok, "arrived");
                bot_.walk = nullptr;
            } else {
                // Forward is where the camera (else the player) looks.
                ew::Camera* cam = ew::Camera::main(*world_);
                const ew::Transform& ref = cam ? cam->transform() : player->transform();
                stick = Hands::ViewStick(ref, bot_.walk->step->target - pos);
                moving = true;
                // Refreshed each frame of the walk, so if the run ends on the way the report shows
                // how far was left.
                bot_.walk->detail = "walking, " + ew::JsonDump(ew::JsonFloat(dist)) + " m left";
            }
        }
    }
    if (!moving && bot_.stickHeld) {
        stick = bot_.stick;
        moving = true;
    }
    if (moving) {
        // bot_.walk is null while just the stick is held, so it is tested before its step is read.
        // Either the sprint switch or the walk's own setting is enough to sprint.
        hands_->Stick(stick, bot_.sprint || (bot_.walk && bot_.walk->step->sprint));
    } else if (hands_->StickDeflected()) {
        // Nothing wants to move, so a stick left off centre is put back, whoever moved it.
        hands_->StickReset();
    }
}

// ---- report ------------------------------------------------------------------------------------

// Every building in this peer's world (map boards, woodpiles, beds, traps, farm plots): its kind, the
// actor that controls it, where it stands and whether it is placed (false while it is a preview).
ew::Json Peer::Buildings() {
    ew::Json out = ew::Json::array();
    if (!world_) return out;
    ew::World::Scope scope(*world_);
    for (auto* view : world_->FindObjectsOfType<net::NetworkedObject>()) {
        const std::string& kind = view->templateName();
        // An object on its way out is skipped, since it can still be found in the world while it
        // is being destroyed.
        if (!Builder::IsBuilding(kind) || view->gameObject()->destroying()) continue;
        auto* ghost = view->GetComponent<Ghost>();
        const ew::Vector3 p = view->transform().position();
        ew::Json b = ew::Json::object();
        b["kind"] = kind;
        b["owner"] = view->ownerActor();
        b["position"] = ew::Json::array({ew::JsonFloat(p.x), ew::JsonFloat(p.y), ew::JsonFloat(p.z)});
        // A building without a Ghost has no preview state and counts as placed.
        b["placed"] = !ghost || ghost->isPlaced;
        out.push_back(std::move(b));
    }
    return out;
}

bool Peer::InRoom() {
    // May be asked before Start, when there is no world and so no room.
    return world_ && client().InRoom();
}

std::string Peer::RoomName() {
    const net::RoomState* room = world_ ? client().CurrentRoom() : nullptr;
    return room ? room->name : std::string();
}

std::string Peer::SceneName() const {
    return world_ ? world_->activeSceneName() : std::string();
}

// The snapshot providers are looked for again when an object came or went (the count or the newest
// object changed), and every kRescanUses calls for components added to objects already there.
const std::vector<ew::Ref<ew::Component>>& Peer::StateReports() {
    constexpr int kRescanUses = 30;
    ReportCache& c = reportCache_;
    const auto& objects = world_->objects();
    const ew::SceneObject* last = objects.empty() ? nullptr : objects.back().get();
    // The use counter goes up only when the world, the count and the newest object are unchanged,
    // because `||` stops at the first difference. After a scan sets it to 0, the next 29 calls
    // reuse the list and the 30th scans again.
    if (c.world != world_.get() || c.objects != objects.size() || c.last != last || ++c.uses >= kRescanUses) {
        c.world = world_.get();
        c.objects = objects.size();
        c.last = last;
        c.uses = 0;
        c.reports.clear();
        for (ew::Component* comp : world_->FindObjectsOfType<ew::Component>(true))
            if (dynamic_cast<const StateReport*>(comp)) c.reports.emplace_back(comp);
    }
    return c.reports;
}

// Every component that provides a snapshot, under its own name.
ew::Json Peer::State() {
    ew::World::Scope scope(*world_);
    ew::Json state = ew::Json::object();
    std::map<std::string, int> seen;
    for (const ew::Ref<ew::Component>& ref : StateReports()) {
        ew::Component* comp = ref.get();
        // The list may be some calls old, so a component in it can be gone or going by now.
        if (!comp || comp->gameObject()->destroying()) continue;
        auto* rep = dynamic_cast<const StateReport*>(comp);
        if (!rep) continue;
        std::string key = rep->ReportName();
        // Keeps components with the same name from overwriting each other: the first keeps the
        // plain name, the second gets "#2", the third "#3".
        if (int n = ++seen[key]; n > 1) key += "#" + std::to_string(n);
        ew::Json section = ew::Json::object();
        rep->ReportState(section);
        state[key] = std::move(section);
    }
    return state;
}

// Needs a peer whose Start succeeded, as the watchers are used without a test. It can be taken
// while steps still run; they then appear as running and without an end time.
ew::Json Peer::Report() {
    ew::World::Scope scope(*world_);
    net::Client& c = client();
    ew::Json j = ew::Json::object();
    j["name"] = name();
    const net::Player* me = c.LocalPlayer();
    // Outside a room the actor number is null and not an old number, and isMaster is false.
    j["actorNumber"] = c.InRoom() && me ? ew::Json(me->actor) : ew::Json(nullptr);
    j["isMaster"] = c.InRoom() && c.IsMasterClient();
    j["room"] = c.InRoom() ? ew::Json(RoomName()) : ew::Json(nullptr);
    // The node it entered through and the node holding its room (they differ when it was sent on).
    if (options_.network.kind == NetworkKind::Server) {
        j["enteredThrough"] = options_.setup.server.empty() ? options_.network.url : options_.setup.server;
        j["roomNode"] = c.InRoom() ? ew::Json(c.ServerAddress()) : ew::Json(nullptr);
    }
    j["scene"] = SceneName();
    ew::Json conn = ew::Json::object();
    conn["state"] = net::ClientStateName(c.State());
    conn["offlineMode"] = c.OfflineMode();
    conn["deviceOnline"] = options_.link->online();
    if (c.InRoom()) {
        ew::Json members = ew::Json::array();
        for (auto& p : c.PlayerList()) {
            ew::Json m = ew::Json::object();
            m["actor"] = p.actor;
            m["nickname"] = p.nickname;
            m["inactive"] = p.inactive;
            members.push_back(std::move(m));
        }
        conn["members"] = std::move(members);
    }
    conn["messagesIn"] = c.stats().messagesIn;
    conn["messagesOut"] = c.stats().messagesOut;
    conn["bytesIn"] = c.stats().bytesIn;
    conn["bytesOut"] = c.stats().bytesOut;
    // What the room replayed to this peer when it last joined (buffered calls and instantiations).
    conn["lastJoinReplay"] =
        ew::Json{{"count", c.stats().lastJoinReplayCount}, {"bytes", c.stats().lastJoinReplayBytes}};
    if (c.InRoom() && !c.OfflineMode()) conn["roundTripMs"] = c.RoundTripTimeMs();
    j["connection"] = std::move(conn);

    ew::Json errors = ew::Json::array();
    for (auto& e : errors_) errors.push_back(e);
    j["errors"] = std::move(errors);

    ew::Json steps = ew::Json::array();
    for (auto& r : runs_) {
        ew::Json s = ew::Json::object();
        s["at"] = r.step->at;
        s["do"] = ActionName(r.step->action);
        if (!r.step->room.empty()) s["room"] = r.step->room;
        // Shows that a password was given without writing it into the report.
        if (r.step->password) s["password"] = "***";
        if (!r.step->placement.empty()) s["placement"] = r.step->placement;
        if (!r.step->object.empty()) s["object"] = r.step->object;
        s["result"] = StatusName(static_cast<int>(r.status));
        if (!r.detail.empty()) s["detail"] = r.detail;
        // A negative end time marks a step that has not been settled, so pending and running steps
        // have no settledAt.
        if (r.ended >= 0) s["settledAt"] = T(r.ended);
        steps.push_back(std::move(s));
    }
    j["steps"] = std::move(steps);

    ew::Json events = ew::Json::array();
    for (auto& e : events_) {
        ew::Json x = ew::Json::object();
        x["t"] = T(e.t);
        x["event"] = e.event;
        if (!e.detail.empty()) x["detail"] = e.detail;
        events.push_back(std::move(x));
    }
    j["events"] = std::move(events);

    ew::Json log = ew::Json::array();
    for (auto& l : log_) {
        ew::Json x = ew::Json::object();
        x["t"] = T(l.t);
        x["level"] = ew::LogLevelName(l.level);
        x["text"] = l.text;
        log.push_back(std::move(x));
    }
    j["log"] = std::move(log);

    ew::Json analytics = ew::Json::array();
    for (auto& a : world_->Service<platform::PlatformService>().analyticsLog().entries()) {
        ew::Json x = ew::Json::object();
        x["service"] = a.service;
        if (a.kind == platform::AnalyticsEntry::Kind::Flush) {
            x["flush"] = true;
        } else {
            x["name"] = a.name;
            // As the services log them: the first as a map, the second as a list of named values.
            ew::Json params =
                a.service == platform::AnalyticsServiceB::kName ? ew::Json::array() : ew::Json::object();
            for (auto& [k, v] : a.params) {
                if (params.is_array())
                    params.push_back(ew::Json{{"name", k}, {"value", v}});
                else
                    params[k] = v;
            }
            x["params"] = std::move(params);
        }
        x["time"] = T(a.time);
        analytics.push_back(std::move(x));
    }
    j["analytics"] = std::move(analytics);

    // Null cannot equal the address of the current world, so the next StateReports call is forced
    // to scan again.
    reportCache_.world = nullptr;  // the report looks at every component afresh
    j["state"] = State();

    // Every player object this peer sees, as the engine and network know it.
    ew::Json players = ew::Json::array();
    for (ew::SceneObject* o : world_->FindObjectsWithTag("Player")) {
        ew::Json p = ew::Json::object();
        auto* view = o->GetComponent<net::NetworkedObject>();
        // A player object without a network view is listed with 0 for id and owner, and as not
        // local.
        p["viewId"] = view ? view->viewId() : 0;
        p["owner"] = view ? view->ownerActor() : 0;
        p["local"] = view && view->IsMine();
        p["position"] = Vec3(o->transform().position());
        // What its inventory holds, where this peer runs it (the owner's peer).
        p["inventory"] = WorldWatch::Inventory(o);
        players.push_back(std::move(p));
    }
    j["players"] = std::move(players);
    ew::Json ads = ew::Json::object();
    ads["rewards"] = bot_.rewards;
    ads["closed"] = bot_.closes;
    j["adsAskedBySteps"] = std::move(ads);
    j["gathering"] = watch_->Report();
    j["buildings"] = Buildings();
    j["status"] = watch_->StatusReport();
    j["creatures"] = CreaturesReport(*world_);
    j["economy"] = economy_->Report();
    // The woodcutter's counts (of every woodcutter step so far) and what it does now or did last.
    if (woodcutter_ || !lastWoodcutter_.is_null()) {
        // The running woodcutter's report, or the last one's, supplies the current state; the
        // counts below then replace its own with totals. With 3 trees felled by a stopped
        // woodcutter and 2 by the running one, treesFelled is 5.
        ew::Json w = woodcutter_ ? woodcutter_->Report() : lastWoodcutter_;
        WoodcutterTally t = pastWoodcutters_;
        if (woodcutter_) t += woodcutter_->tally();
        w["treesFelled"] = t.treesFelled;
        w["logsPickedUp"] = t.logsPickedUp;
        w["logsDragged"] = t.logsDragged;
        w["revives"] = t.revives;
        w["treesSkipped"] = t.treesSkipped;
        w["logsSkipped"] = t.logsSkipped;
        w["foodPickedUp"] = t.foodPickedUp;
        w["meatRoasted"] = t.meatRoasted;
        w["mealsEaten"] = t.mealsEaten;
        w["rawMeals"] = t.rawMeals;
        w["cures"] = t.cures;
        ew::Json kills = ew::Json::object();
        for (const auto& [kind, n] : t.kills) kills[kind] = n;
        w["kills"] = std::move(kills);
        w["shelters"] = t.shelters;
        j["woodcutter"] = std::move(w);
    }
    return j;
}

}  // namespace sim
