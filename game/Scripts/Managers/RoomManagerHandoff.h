#pragma once
// The master handoff around ads, owned by RoomManager: the player properties that mark a player inside
// an ad, the choice of the next master, and the routines that hand the role on while the master watches
// an ad or take it from a master stuck in one. Pure rules over the networking client: no menu, no scene.
//
// A player is in an ad while "inAd" is true; the ad blocks (its player cannot act as master) unless a
// reward came at or after the ad started ("rwdAt" >= "inAdAt", both server timestamps). The room
// property "adViewer" names the actor that holds the room's ad token.
#include <net/Client.h>
#include <net/Value.h>

#include <engine/Routine.h>

namespace ew {
class World;
}

namespace handoff {

inline constexpr const char* kInAd = "inAd";
inline constexpr const char* kInAdAt = "inAdAt";
inline constexpr const char* kRewardAt = "rwdAt";
inline constexpr const char* kAdViewer = "adViewer";

// Retry period and time limit of the handoff while the master's ad runs, and of a joiner's take-over.
inline constexpr float kHandoffRetry = 0.15f;
inline constexpr float kHandoffLimit = 3.0f;
inline constexpr float kTakeOverRetry = 0.25f;
inline constexpr float kTakeOverLimit = 5.0f;

bool PlayerInAd(const net::Player* p);
bool PlayerInAdBlocking(const net::Player* p);
// The clock the ad marks use: the service's timestamp, or the world's real time offline (milliseconds).
int Now(const net::Client& c, const ew::World& world);
// The local player's properties on entering (on) or leaving an ad, at time `now`.
net::Properties InAdMarks(bool on, int now);
// The local player's properties when the ad's reward is granted at `now`.
net::Properties RewardMarks(int now);
// Ad prompts are offered in a room of two or more where nobody is in an ad.
bool PromptAllowed(const net::Client& c);
// The lowest active actor other than the master, preferring one not in a blocking ad (null when none).
const net::Player* NextMasterCandidate(const net::Client& c);
// As master, hands the role to the candidate; true when the request was sent.
bool TryHandoff(net::Client& c);
// The master is missing, inactive or in a blocking ad.
bool MasterAway(const net::Client& c);
// The room's ad token holder, when the room names one.
bool AdViewer(const net::Client& c, int& viewer);
void ClearAdViewer(net::Client& c);

// Hands off again and again (every kHandoffRetry) while this peer is master in a blocking ad, up to
// `timeout` seconds.
ew::Routine HandoffWhileInAd(net::Client& c, float timeout);
// Once a second: a master that is away hands the role on.
ew::Routine Guard(net::Client& c);
// A joiner takes the role from a master that is away, if it is the candidate, for up to `maxTime`.
ew::Routine TakeOverFromAway(net::Client& c, ew::World& world, float maxTime);

}  // namespace handoff
