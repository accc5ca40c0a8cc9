/*
 * Checks two promises of the publisher API: ready listeners run once, from the frame loop, after a
 * delay, and level notices end up as JSON lines in the data folder. The tests share one
 * process-wide Api object, so the fixture points it at a scratch folder and resets it before each
 * test. One test drives time through scene frames; the other calls the notices directly and reads
 * the file back.
 */
#include "engine/publisher/publisher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/app.h"

namespace jd::publisher {
namespace {

// Scratch files: the build's own folder when the test runner names one.
inline std::filesystem::path ScratchRoot() {
    const char* dir = std::getenv("TEST_TMPDIR");
    // An empty variable counts as unset.
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

class PublisherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = ScratchRoot() / ("jd_publisher_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        app::SetPersistentDataPath(dir_.string());
        // Without this, listeners and state from an earlier test would carry over.
        Api::Get().Reset();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(PublisherTest, ReadyListenersRunOnceAfterTheDelayOnTheFrameLoop) {
    Scene scene;
    Api& api = Api::Get();
    std::vector<std::string> calls;
    api.AddReadyListener([&] {
        calls.push_back("first");
        api.AddReadyListener([&] { calls.push_back("late"); });  // waits for the next tick
    });
    api.AddReadyListener([&] { calls.push_back("second"); });
    api.SetReadyDelay(0.05);
    for (int i = 0; i < 3; ++i) scene.Frame(0.02f);  // 0.06 s, but ticks see 0.02, 0.04: not yet
    EXPECT_TRUE(calls.empty());
    // The delay counts from here: the three frames before it add nothing. Two more frames reach
    // 0.04 s, short of 0.05, and the third passes it.
    api.Initialize(nullptr);
    scene.Frame(0.02f);
    scene.Frame(0.02f);
    EXPECT_TRUE(calls.empty());
    scene.Frame(0.02f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(api.IsReady());
    scene.Frame(0.02f);
    scene.Frame(0.02f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "late"}));
}

TEST_F(PublisherTest, EachNoticeIsOneJsonLineWithTimeSessionEventAndLevel) {
    Api& api = Api::Get();
    int done = 0;
    const std::string name = "Level 3";
    api.LevelStarted(3);
    api.LevelCompleted(3, [&] { ++done; });
    // A level above 32 bits shows that the number is not cut short; the null callback must be
    // accepted.
    api.LevelFailed(int64_t{1} << 40, nullptr, &name);
    std::ifstream in(dir_ / "analytics.jsonl");
    std::vector<nlohmann::ordered_json> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::ordered_json::parse(l));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(done, 1);
    const char* events[] = {"level_started", "level_completed", "level_failed"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i]["event"], events[i]);
        EXPECT_EQ(lines[i]["session"], api.SessionId());
        EXPECT_EQ(lines[i]["time"].get<std::string>().size(), 24u);  // 2026-12-23T15:01:30.120Z
    }
    // ordered_json keeps the keys as written, whereas plain json would sort them and put "event"
    // first.
    EXPECT_EQ(lines[0].begin().key(), "time");
    EXPECT_EQ(lines[2]["level"].get<int64_t>(), int64_t{1} << 40);
    EXPECT_EQ(lines[2]["name"], "Level 3");
}

}  // namespace
}  // namespace jd::publisher
