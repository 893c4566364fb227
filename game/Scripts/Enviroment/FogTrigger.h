#pragma once
// FogTrigger: a fog wall across a path that fades away for everybody the first time a player walks in.
//
// The first player collider that enters on a peer makes that peer send "FadeOutRPC" to all, buffered;
// each peer sends it at most once. The first call fades the fog everywhere (its alpha to 0 over a
// second, then the renderer off); the buffered call fades it for players who join later. A fog that is
// fading or gone ignores further calls.
#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Render.h>
#include <engine/Routine.h>

namespace ew {
class AudioSource;
class Collider;
}  // namespace ew
namespace net {
class NetworkedObject;
}

class FogTrigger : public ew::Component {
  public:
    static constexpr float FADE_SECONDS = 1.0f;

    ew::Ref<ew::MeshRenderer> renderer;
    ew::Ref<ew::AudioSource> _FadeSound;  // a gust as the fog lifts
    bool _IsEnter = false;

    bool fading() const { return fading_; }

    void Awake() override;
    void OnTriggerEnter(ew::Collider* other) override;

  private:
    void FadeOutRPC();
    ew::Routine Fade();
    bool fading_ = false;
};
