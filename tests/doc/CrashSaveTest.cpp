#include "DocFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Removes the temporary files killed saves left beside the document and
// says whether there were any: a kill that struck inside a save leaves one.
bool SweepTemporaries(const TempDir& dir)
{
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with(".trip.lgf.")) {
            std::filesystem::remove(entry.path());
            found = true;
        }
    }
    return found;
}

} // namespace

// A child process saves two versions of a large document in turn, without
// pause, until it is killed at a random moment. However the kill falls, the
// document file reads back whole as one of the two versions.
TEST(CrashSaveTest, KilledWhileSavingTheFileIsTheOldOrTheNewVersion)
{
    TempDir dir;
    RecordingUi ui;
    const std::string path = dir / "trip.lgf";
    CLumigroveDoc versionA;
    CLumigroveDoc versionB;
    FillLarge(versionA, "first version", 20000);
    FillLarge(versionB, "second version", 20000);
    const DocContents contentsA = ContentsOf(versionA);
    const DocContents contentsB = ContentsOf(versionB);

    ASSERT_TRUE(versionB.OnSaveDocument(path));
    const std::string bytesB = ReadFileBytes(path);
    const auto saveStart = Clock::now();
    ASSERT_TRUE(versionA.OnSaveDocument(path));
    const auto saveTime = Clock::now() - saveStart;
    const std::string bytesA = ReadFileBytes(path);
    ASSERT_NE(bytesA, bytesB);

    // Kills land anywhere in the first few saves of the child.
    const auto seed = static_cast<unsigned>(Clock::now().time_since_epoch().count());
    RecordProperty("seed", static_cast<int>(seed & 0x7FFFFFFF));
    std::mt19937 random(seed);
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 4) + std::chrono::milliseconds(2);
    std::uniform_int_distribution<long long> delay(0, window.count());

    const int maxKills = 150;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    int kills = 0;
    int killsInsideASave = 0;
    while (kills < maxKills && Clock::now() < deadline) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each version saves over the other's file: yes, save over it.
            for (;;) {
                ui.answers.assign(2, IDYES);
                versionB.OnSaveDocument(path);
                versionA.OnSaveDocument(path);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself";
        ++kills;
        killsInsideASave += SweepTemporaries(dir);

        SCOPED_TRACE("kill " + std::to_string(kills));
        const std::string bytes = ReadFileBytes(path);
        ASSERT_TRUE(bytes == bytesA || bytes == bytesB) << "the file holds " << bytes.size() << " bytes of neither version";
        CLumigroveDoc reread;
        ASSERT_TRUE(reread.OnOpenDocument(path));
        const DocContents contents = ContentsOf(reread);
        ASSERT_TRUE(contents == contentsA || contents == contentsB);
    }
    RecordProperty("kills", kills);
    RecordProperty("kills_inside_a_save", killsInsideASave);
    EXPECT_GT(killsInsideASave, 0) << "no kill struck while a save was under way";
    EXPECT_TRUE(ui.messages.empty());
}
