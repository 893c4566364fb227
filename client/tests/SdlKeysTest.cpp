// Keys by position: what the keyboard's scancodes mean to the engine.
#include <gtest/gtest.h>

#include "SdlKeys.h"

using ew::Key;
using ew::client::KeyFromScancode;

// Samples the mapping from SDL scancodes to engine keys across letters, arrows and control keys. A
// scancode names a physical position, so SDL_SCANCODE_W is the same place on the keyboard whatever
// letter the user's layout prints there.
TEST(SdlKeys, GameKeysMapByPosition) {
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_W), Key::W);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_A), Key::A);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_S), Key::S);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_D), Key::D);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_T), Key::T);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_Z), Key::Z);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_UP), Key::UpArrow);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_LEFT), Key::LeftArrow);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_SPACE), Key::Space);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_LSHIFT), Key::LeftShift);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_ESCAPE), Key::Escape);
    // The keypad's Enter is reported as the ordinary Key::Enter.
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_KP_ENTER), Key::Enter);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_BACKSPACE), Key::Backspace);
}

TEST(SdlKeys, DigitRowAndFunctionKeysKeepTheirNumbers) {
    // SDL orders the digit row 1 … 9, 0; the engine 0 … 9.
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_1), Key::Alpha1);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_9), Key::Alpha9);
    // Zero follows 9 in SDL but precedes 1 in the engine, so a constant offset that fits 1 to 9
    // would put it past Alpha9.
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_0), Key::Alpha0);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_F1), Key::F1);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_F12), Key::F12);
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_CAPSLOCK), Key::None);
    // The function keys end at F12; a key without a counterpart gives None, not a neighbouring
    // value.
    EXPECT_EQ(KeyFromScancode(SDL_SCANCODE_F13), Key::None);
}
