#pragma once
// Frame times of a world. Game time (`time`, `deltaTime`) is scaled by `timeScale` and stops at 0;
// real time (`unscaledDeltaTime`, `realtimeSinceStartup`) is not.
namespace ew {

struct Time {
    float deltaTime = 0;          // scaled frame time (the fixed step inside FixedUpdate)
    float unscaledDeltaTime = 0;  // real frame time
    double time = 0;              // game seconds since the world started
    double unscaledTime = 0;      // real seconds of frames since the world started
    double realtimeSinceStartup = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;  // 50 Hz physics
    float maximumDeltaTime = 1.0f / 3.0f;
    double fixedTime = 0;
    long frameCount = 0;
    bool inFixedTimeStep = false;
    float targetFrameRate = -1;  // a hint for the client's frame pacing; -1 means as fast as possible
};

}  // namespace ew
