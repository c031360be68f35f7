#pragma once

// The lock keys' indicators, for the status bar. known is false where they
// cannot be read (no display, or a platform other than X11); the flags are
// then all false and mean nothing.
struct KeyLockStates
{
    bool known = false;
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

KeyLockStates ReadKeyLockStates();
