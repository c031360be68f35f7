#include <QGuiApplication>

#include <gtest/gtest.h>

// The local socket server needs an event loop, and the lock key test needs a
// QGuiApplication; offscreen keeps the tests off the user's display (ctest
// sets it too, but test discovery and direct runs do not go through ctest).
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
