#include "app/desktop/KeyLockState.h"

#include <gtest/gtest.h>

// Without X11 there is no indicator to read: the status bar must be told so
// rather than shown three keys that seem off.
TEST(KeyLockState, UnknownWithoutX11)
{
    const KeyLockStates states = ReadKeyLockStates();
    EXPECT_FALSE(states.known);
    EXPECT_FALSE(states.caps || states.num || states.scroll);
}
