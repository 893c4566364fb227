/*
 * Checks that one Advance of a new World counts one frame.
 */
#include <gtest/gtest.h>
#include "engine/World.h"
TEST(Smoke, Builds) { ew::World w; w.Advance(0.1); EXPECT_EQ(w.time.frameCount, 1); }
