// NavMeshAgent: attachment to the mesh, path planning and per-frame steering along a Detour corridor.
#include "engine/navigation/NavMeshAgent.h"

#include <DetourPathCorridor.h>

#include <cmath>

#include "NavMeshInternal.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace ew {

// Moves an agent over the mesh along a Detour path corridor and keeps the object's transform in
// step with the simulated position. OnEnable registers with the world's NavMeshWorld and attaches
// the corridor to the nearest polygon; SetDestination has Plan fill the corridor, and Update takes
// corners from it, accelerates towards the first one and moves the corridor along. Attach has to
// succeed before Plan, because planning starts from the corridor's first polygon. All of this
// shares State: pos lies on the mesh without baseOffset, and lastPlaced is what Update compares
// with the transform to notice that a script moved the object.
struct NavMeshAgent::State {
    NavMeshWorld* nav = nullptr;
    dtPathCorridor corridor;
    bool onMesh = false;
    bool hasPath = false;
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    Vector3 destination = Vector3::zero();
    Vector3 pos = Vector3::zero();
    Vector3 velocity = Vector3::zero();  // steering velocity
    Vector3 actual = Vector3::zero();    // measured over the last frame
    Vector3 desired = Vector3::zero();
    Vector3 lastPlaced = Vector3::zero();  // mesh position last written to (or read from) the transform
    bool warnedNowhere = false;            // warned that the transform has no finite position to go back to
    // Detour allocates the polygon buffer here, so this must run before the first reset or
    // setCorridor. 1024 is its capacity in polygons.
    State() { corridor.init(1024); }
    // Null both while the agent has no world and while the world has no mesh, so callers need a
    // single test before they query.
    NavMeshWorld::Impl* impl() const { return nav && nav->hasMesh() ? &nav->impl() : nullptr; }
};

namespace {

// A path with more corners than this is cut short in the list; Remaining covers the rest with a
// straight line.
constexpr int kMaxCorners = 32;

// Output buffers for findCorners. Corner i occupies verts[i * 3] to verts[i * 3 + 2], and entries
// from n onwards are unset.
struct Corners {
    float verts[kMaxCorners * 3];
    unsigned char flags[kMaxCorners];
    dtPolyRef polys[kMaxCorners];
    int n = 0;
    Vector3 at(int i) const { return {verts[i * 3], verts[i * 3 + 1], verts[i * 3 + 2]}; }
};

Vector3 Horizontal(Vector3 v) {
    return {v.x, 0, v.z};
}
// Distance from the end of its path within which an agent has reached it.
constexpr float kReached = 0.01f;

// The agent stands on the end of its path: the path is done and the agent halts there.
void ReachEnd(NavMeshAgent::State& s) {
    // The destination and the corridor stay as they are, so destination() still answers. The
    // measured velocity is not touched either.
    s.hasPath = false;
    s.velocity = s.desired = Vector3::zero();
}

// Tuning numbers that are not finite count as 0 (a NaN would otherwise spread into the position).
float Tuning(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

NavMeshAgent::NavMeshAgent() : state_(std::make_unique<State>()) {}
NavMeshAgent::~NavMeshAgent() {
    // OnDisable and ForgetWorld both null this pointer, so an agent that has been through either
    // makes no call here.
    if (state_->nav) state_->nav->Unregister(this);
}

bool NavMeshAgent::isOnNavMesh() const {
    // The flag alone can outlive the mesh, for example after it was cleared, so the mesh is
    // checked as well.
    return state_->onMesh && state_->impl();
}
bool NavMeshAgent::hasPath() const {
    return state_->hasPath && isOnNavMesh();
}
NavMeshPathStatus NavMeshAgent::pathStatus() const {
    return hasPath() ? state_->status : NavMeshPathStatus::PathInvalid;
}
Vector3 NavMeshAgent::destination() const {
    return state_->destination;
}
Vector3 NavMeshAgent::velocity() const {
    return state_->actual;
}

void NavMeshAgent::SetVelocity(Vector3 v) {
    if (!v.IsFinite()) {
        world().logger.Write(LogLevel::Warning, "NavMeshAgent.velocity: rejected a non-finite velocity on '" +
                                                    gameObject()->name + "'");
        return;
    }
    // Steering is horizontal, since height follows the mesh. The full vector goes to actual, so
    // velocity() returns it until the next frame measures movement again.
    state_->velocity = Horizontal(v);
    state_->actual = v;
}
Vector3 NavMeshAgent::desiredVelocity() const {
    return state_->desired;
}
Vector3 NavMeshAgent::nextPosition() const {
    return state_->pos;
}

namespace {

// False, with n at 0, when there is no mesh or no path, and also when Detour has no corner left to
// give. The list leaves out the agent's own position, so corner 0 is the next one to head for.
bool FindCorners(NavMeshAgent::State& s, Corners& c) {
    auto* I = s.impl();
    c.n = 0;
    if (!I || !s.hasPath) return false;
    c.n = s.corridor.findCorners(c.verts, c.flags, c.polys, kMaxCorners, I->query, &I->filter);
    return c.n > 0;
}

// Sums the legs from pos through the corners, height included: from (0,0,0) by (3,0,0) to (3,0,4)
// gives 3 + 4 = 7.
float Remaining(NavMeshAgent::State& s, const Corners& c) {
    if (c.n == 0) return 0;
    float d = 0;
    Vector3 prev = s.pos;
    for (int i = 0; i < c.n; ++i) {
        d += Vector3::Distance(prev, c.at(i));
        prev = c.at(i);
    }
    // Without the end flag the list stopped before the end of the path. The straight line to the
    // target stands in for the missing legs, so the result is then a lower bound.
    if (!(c.flags[c.n - 1] & DT_STRAIGHTPATH_END)) {
        const float* t = s.corridor.getTarget();
        d += Vector3::Distance(prev, {t[0], t[1], t[2]});
    }
    return d;
}

}  // namespace

float NavMeshAgent::remainingDistance() const {
    if (!hasPath()) return 0;
    Corners c;
    FindCorners(*state_, c);
    return Remaining(*state_, c);
}

Vector3 NavMeshAgent::steeringTarget() const {
    Corners c;
    if (!FindCorners(*state_, c)) return state_->pos;
    return c.at(0);
}

NavMeshPath NavMeshAgent::path() const {
    NavMeshPath p;
    Corners c;
    if (!FindCorners(*state_, c)) return p;
    // The corners from Detour start after the agent, so its position is added to make the polyline
    // complete.
    p.corners.push_back(state_->pos);
    for (int i = 0; i < c.n; ++i) p.corners.push_back(c.at(i));
    p.status = state_->status;
    return p;
}

// --- attachment and planning -----------------------------------------------------------------------

namespace {

// A failed attach leaves the agent off the mesh with pos and lastPlaced unchanged. Success cuts
// the corridor to one polygon but leaves hasPath alone, so a caller that had a path must Plan
// again or clear the flag.
bool Attach(NavMeshAgent::State& s, Vector3 p, float radius, float height) {
    s.onMesh = false;
    auto* I = s.impl();
    if (!I || !p.IsFinite()) return false;
    dtPolyRef ref;
    Vector3 n;
    Vector3 ext = NavMeshWorld::Impl::AttachExtents(radius, height);
    if (!I->Nearest(p, ext, ref, n)) return false;
    // Detour answers with the nearest point of any polygon overlapping the search box; that point may
    // lie outside the box.
    Vector3 d = n - p;
    // Sideways the limit is a circle: with ext.x at 1, a point 0.8 away in both x and z is 1.13
    // away and is refused.
    if (Vector3(d.x, 0, d.z).magnitude() > ext.x || std::fabs(d.y) > ext.y) return false;
    s.onMesh = true;
    s.pos = n;
    s.lastPlaced = n;
    float fp[3] = {n.x, n.y, n.z};
    s.corridor.reset(ref, fp);
    return true;
}

// Plans from pos to the stored destination. hasPath is cleared first, so a failure leaves no path,
// even if there was one before.
bool Plan(NavMeshAgent::State& s, float radius, float height) {
    auto* I = s.impl();
    s.hasPath = false;
    if (!I || !s.onMesh) return false;
    NavMeshPath p;
    std::vector<dtPolyRef> polys;
    // The target search uses at least the radius the mesh was built for and 2 m of height: an
    // agent of radius 0.2 and height 1 on a mesh built for 0.5 searches with 0.5 and 2.
    Vector3 ext =
        NavMeshWorld::Impl::AttachExtents(std::max(radius, I->built.agentRadius), std::max(height, 2.0f));
    if (!I->Plan(s.pos, s.corridor.getFirstPoly(), s.destination, ext, p, &polys)) return false;
    Vector3 end = p.corners.back();
    float e[3] = {end.x, end.y, end.z};
    // The corridor's target is the end of the found path, not the requested destination; for a
    // partial path the two differ, and arrival is measured against this one.
    s.corridor.setCorridor(e, polys.data(), static_cast<int>(polys.size()));
    s.status = p.status;
    s.hasPath = true;
    return true;
}

}  // namespace

// Drops the world without calling Unregister. Position and destination are kept.
void NavMeshAgent::ForgetWorld() {
    state_->nav = nullptr;
    state_->onMesh = state_->hasPath = false;
}

void NavMeshAgent::Relink() {
    State& s = *state_;
    // Read before Attach, which resets the corridor; afterwards the path can only be planned anew
    // from the kept destination.
    bool had = s.hasPath;
    Vector3 p = gameObject() ? transform().position() - Vector3::up() * Tuning(baseOffset) : s.pos;
    // With updatePosition off the transform may be elsewhere, so the simulated position is the one
    // to attach from.
    if (!updatePosition) p = s.pos;
    if (Attach(s, p, radius, height) && had)
        Plan(s, radius, height);
    else if (!s.onMesh)
        s.hasPath = false;
}

bool NavMeshAgent::SetDestination(Vector3 target) {
    State& s = *state_;
    if (!target.IsFinite()) {
        world().logger.Write(
            LogLevel::Warning,
            "NavMeshAgent.SetDestination: rejected a non-finite target on '" + gameObject()->name + "'");
        return false;
    }
    if (!isOnNavMesh()) {
        world().logger.Write(LogLevel::Warning, "NavMeshAgent.SetDestination: agent '" + gameObject()->name +
                                                    "' is not on the navigation mesh");
        return false;
    }
    // Stored before planning, because Plan reads it. It stays set when planning fails, although
    // the agent then has no path.
    s.destination = target;
    return Plan(s, radius, height);
}

void NavMeshAgent::ResetPath() {
    State& s = *state_;
    s.hasPath = false;
    if (s.onMesh) {
        // Shrinks the corridor to the polygon underfoot, with its target at the agent. Velocity is
        // left alone, so Update brakes over the following frames.
        float p[3] = {s.pos.x, s.pos.y, s.pos.z};
        s.corridor.reset(s.corridor.getFirstPoly(), p);
    }
}

bool NavMeshAgent::Warp(Vector3 position) {
    State& s = *state_;
    if (!position.IsFinite()) {
        world().logger.Write(LogLevel::Warning, "NavMeshAgent.Warp: rejected a non-finite position on '" +
                                                    gameObject()->name + "'");
        return false;
    }
    s.hasPath = false;
    s.velocity = s.actual = s.desired = Vector3::zero();
    bool ok = Attach(s, position, radius, height);
    Vector3 placed = ok ? s.pos : position;
    if (!ok) {
        // Recording the refused position keeps Update from taking the transform written below for
        // a script's move and trying to attach there again.
        s.pos = position;
        s.lastPlaced = position;
    }
    transform().SetPosition(placed + Vector3::up() * Tuning(baseOffset));
    return ok;
}

void NavMeshAgent::Move(Vector3 offset) {
    State& s = *state_;
    if (!offset.IsFinite()) {
        world().logger.Write(LogLevel::Warning, "NavMeshAgent.Move: rejected a non-finite offset on '" +
                                                    gameObject()->name + "'");
        return;
    }
    auto* I = s.impl();
    if (!I || !s.onMesh) return;
    Vector3 t = s.pos + offset;
    float np[3] = {t.x, t.y, t.z};
    // Slides along mesh edges, so the corridor may end up short of the requested point; pos is
    // therefore read back from it.
    s.corridor.movePosition(np, I->query, &I->filter);
    const float* p = s.corridor.getPos();
    s.pos = {p[0], p[1], p[2]};
    float h = s.pos.y;
    // Takes the height from the polygon's surface. If Detour cannot give one, the corridor's own
    // height stays.
    if (dtStatusSucceed(I->query->getPolyHeight(s.corridor.getFirstPoly(), p, &h))) s.pos.y = h;
    if (updatePosition) {
        transform().SetPosition(s.pos + Vector3::up() * Tuning(baseOffset));
        // Without this the next Update would see the write as a move by a script and attach again.
        s.lastPlaced = s.pos;
    }
}

void NavMeshAgent::OnEnable() {
    State& s = *state_;
    // Must be set before Attach, which reaches the mesh through it.
    s.nav = &world().Service<NavMeshWorld>();
    s.nav->Register(this);
    s.hasPath = false;
    s.velocity = s.actual = Vector3::zero();
    Attach(s, transform().position() - Vector3::up() * Tuning(baseOffset), radius, height);
    // Remembers where the object stands, so that Update does not search again until the transform
    // changes.
    if (!s.onMesh) s.lastPlaced = transform().position() - Vector3::up() * Tuning(baseOffset);
}

void NavMeshAgent::OnDisable() {
    State& s = *state_;
    if (s.nav) s.nav->Unregister(this);
    s.nav = nullptr;
    s.onMesh = s.hasPath = false;
    s.velocity = s.actual = s.desired = Vector3::zero();
}

// --- steering --------------------------------------------------------------------------------------

void NavMeshAgent::Update() {
    State& s = *state_;
    float dt = time().deltaTime;
    auto* I = s.impl();
    // Written as a negation so that a NaN is refused too; the measured velocity below divides by
    // dt.
    if (!I || !(dt > 0)) return;

    // A script moved the object: re-attach there (this also puts an off-mesh agent back on the mesh).
    if (updatePosition) {
        Vector3 tp = transform().position() - Vector3::up() * Tuning(baseOffset);
        if (!tp.IsFinite()) {
            // Put back where it stood; an agent that never stood anywhere finite waits for a position
            // (warned about once).
            if (s.lastPlaced.IsFinite()) {
                world().logger.Write(
                    LogLevel::Warning,
                    "NavMeshAgent: '" + gameObject()->name +
                        "' was moved to a non-finite position; put back on its last position");
                transform().SetPosition(s.lastPlaced + Vector3::up() * Tuning(baseOffset));
            } else if (!s.warnedNowhere) {
                world().logger.Write(LogLevel::Warning,
                                     "NavMeshAgent: '" + gameObject()->name +
                                         "' has a non-finite position; it waits for a valid one");
                s.warnedNowhere = true;
            }
            return;
        } else if ((tp - s.lastPlaced).sqrMagnitude() > 1e-6f || !s.lastPlaced.IsFinite()) {
            s.warnedNowhere = false;
            bool had = s.hasPath;
            // Set before Attach so that a failure is not retried at the same spot each frame;
            // success overwrites it with the mesh point.
            s.lastPlaced = tp;
            if (!Attach(s, tp, radius, height)) {
                s.hasPath = false;
                return;
            }
            if (had) Plan(s, radius, height);
        }
    }
    if (!s.onMesh) return;
    // Tiles rebuilt under the agent: start again from where it stands.
    if (s.hasPath && !s.corridor.isValid(8, I->query, &I->filter)) {
        if (Attach(s, s.pos, radius, height))
            Plan(s, radius, height);
        else
            s.hasPath = false;
        if (!s.onMesh) return;
    }

    Corners c;
    s.desired = Vector3::zero();
    // Stays infinite unless the next corner is the end of the path; the arrival test below relies
    // on that too.
    float clampTo = Mathf::Infinity;
    float stop = std::max(Tuning(stoppingDistance), 0.0f);
    const bool stopsAtTheEnd = stop <= kReached;
    if (s.hasPath && !isStopped && !FindCorners(s, c)) {
        // No corner left: Detour drops the end corner once the agent stands on it.
        if (stopsAtTheEnd) ReachEnd(s);
    } else if (s.hasPath && !isStopped) {
        float remaining = Remaining(s, c);
        float stopAt = std::max(stop, kReached);
        if (remaining <= stopAt && stopsAtTheEnd) {
            // Already at the end of the path (a destination where the agent stands).
            ReachEnd(s);
        } else if (remaining > stopAt) {
            Vector3 to = Horizontal(c.at(0) - s.pos);
            float dist = to.magnitude();
            float sp = std::max(0.0f, Tuning(speed));
            if (autoBraking)
                sp = std::min(sp, std::sqrt(2 * std::max(Tuning(acceleration), 0.01f) * (remaining - stop)));
            // A corner straight above or below gives no direction, and dividing by its distance
            // could divide by zero.
            if (dist > 1e-4f) s.desired = to / dist * sp;
            // Keeps one long frame from overshooting: at 3.5 m/s and 0.1 s the step is 0.35 m, but
            // with 0.2 m left it is cut to 0.2.
            if (c.flags[0] & DT_STRAIGHTPATH_END) clampTo = std::max(0.0f, dist - stop);
        }
    }
    // Also runs without a path or while stopped, where desired is zero, and so does the braking.
    // At acceleration 8 and 0.02 s the change is at most 0.16 m/s.
    s.velocity =
        Vector3::MoveTowards(Horizontal(s.velocity), s.desired, std::max(Tuning(acceleration), 0.0f) * dt);
    Vector3 step = s.velocity * dt;
    if (step.magnitude() > clampTo) step = step.normalized() * clampTo;
    Vector3 before = s.pos;
    if (step.sqrMagnitude() > 0) {
        Vector3 t = s.pos + step;
        float np[3] = {t.x, t.y, t.z};
        s.corridor.movePosition(np, I->query, &I->filter);
        const float* p = s.corridor.getPos();
        s.pos = {p[0], p[1], p[2]};
        float h = s.pos.y;
        if (dtStatusSucceed(I->query->getPolyHeight(s.corridor.getFirstPoly(), p, &h))) s.pos.y = h;
    }
    // Measured from the real displacement, so it drops when an edge holds the agent back and
    // includes climbing.
    s.actual = (s.pos - before) / dt;
    // Walked onto the end of the path: the path is done.
    if (s.hasPath && stopsAtTheEnd && std::isfinite(clampTo)) {
        const float* e = s.corridor.getTarget();
        if (Horizontal(Vector3{e[0], e[1], e[2]} - s.pos).magnitude() <= kReached) ReachEnd(s);
    }

    if (updateRotation) {
        Vector3 look = Horizontal(s.velocity);
        // Below 0.1 m/s (squared 0.01) the heading is kept, as the direction of a nearly zero
        // velocity is unreliable.
        if (look.sqrMagnitude() > 0.01f) {
            Quaternion target = Quaternion::LookRotation(look);
            // Turns by at most angularSpeed * dt, which is 2.4 degrees at 120 degrees per second
            // and 0.02 s.
            transform().SetRotation(Quaternion::RotateTowards(
                transform().rotation(), target, std::isnan(angularSpeed) ? 0.0f : angularSpeed * dt));
        }
    }
    if (updatePosition) {
        transform().SetPosition(s.pos + Vector3::up() * Tuning(baseOffset));
        s.lastPlaced = s.pos;
    }
}

}  // namespace ew
