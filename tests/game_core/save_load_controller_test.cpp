#include <engine/core/app.h>
#include <engine/core/log.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <game/core/game_data_file.h>
#include <game/core/save_load_controller.h>
#include <game/core/save_writer.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <random>

namespace game {
namespace {

namespace fs = std::filesystem;

class SaveFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/jd_save_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        jd::app::SetPersistentDataPath(dir_);
        jd::LogSetQuiet(true);
        path_ = dir_ + "/TarvoGames.tarvo";
    }
    void TearDown() override {
        jd::LogSetQuiet(false);
        fs::remove_all(dir_);
    }
    void WriteRaw(const std::vector<uint8_t>& bytes) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> ReadRaw(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_, path_;
};

GameData Filled() {
    GameData d;
    d.money = 777;
    d.version = "0.1.0";
    d.playerName = "Jöns 🎮";
    d.level = 41;
    d.audioMuted = true;
    d.AttemptCount = 3;
    d.UpgradeData.Add("speed", 2);
    d.UpgradeData.Add("power", 0);
    d.UpgradeData.Set("power", 4);
    d.UpgradeData.Add("size", 1);
    for (int i = 1; i <= 100; ++i) {
        d.AddLevelEvent(i, GameData::EventType::Start);
        d.AddLevelEvent(i, GameData::EventType::End);
        d.AddLevelEvent(i % 7, GameData::EventType::Fail);
    }
    return d;
}

TEST_F(SaveFile, RecordsRoundTrip) {
    for (const GameData& d : {GameData{}, Filled()}) {
        jd::LogCapture log;
        SaveLoadController::SaveData(&d);
        std::unique_ptr<GameData> loaded = SaveLoadController::LoadData();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(*loaded, d);
        EXPECT_TRUE(log.Lines().empty());
        // The bookkeeping survives too, so a loaded record saves to the same bytes.
        EXPECT_EQ(loaded->UpgradeData.Version(), d.UpgradeData.Version());
        EXPECT_EQ(loaded->levelFailEventLevels.Capacity(), d.levelFailEventLevels.Capacity());
        EXPECT_EQ(EncodeGameData(*loaded), ReadRaw(path_));
        EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    }
    GameData defaults;
    SaveLoadController::SaveData(&defaults);
    auto loaded = SaveLoadController::LoadData();
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->version);
    EXPECT_EQ(loaded->playerName, "Player 1");
    EXPECT_EQ(loaded->AttemptCount, 1);
    EXPECT_TRUE(loaded->UpgradeData.Empty() && loaded->levelStartEventLevels.Empty());
}

TEST_F(SaveFile, LogLinesOfTheQuietPaths) {
    jd::LogCapture log;
    EXPECT_FALSE(SaveLoadController::LoadData());
    SaveLoadController::RemoveGameData();
    GameData d = Filled();
    SaveLoadController::SaveData(&d);
    SaveLoadController::SaveData(nullptr);  // leaves the file alone
    EXPECT_TRUE(SaveLoadController::LoadData());
    SaveLoadController::RemoveGameData();
    EXPECT_FALSE(fs::exists(path_));

    std::vector<std::pair<jd::LogLevel, std::string>> lines;
    for (const auto& l : log.Lines()) lines.emplace_back(l.level, l.text);
    using L = jd::LogLevel;
    EXPECT_EQ(lines, (std::vector<std::pair<L, std::string>>{{L::Info, "There is no saved file"},
                                                             {L::Info, "there is no gamedata."},
                                                             {L::Error, "There is no Game Data to save!"},
                                                             {L::Info, "Save Data Deleted."}}));
}

TEST_F(SaveFile, FileNameIsWritable) {
    SaveLoadController::saveFileName = "other.sav";
    GameData d;
    SaveLoadController::SaveData(&d);
    EXPECT_TRUE(fs::exists(dir_ + "/other.sav"));
    EXPECT_FALSE(fs::exists(path_));
    SaveLoadController::saveFileName = "TarvoGames.tarvo";
}

// An unreadable file loads as nothing with one error line and is kept aside, not lost, even when
// the caller then removes the save file and writes fresh data.
TEST_F(SaveFile, UnreadableFilesAreKeptAside) {
    std::vector<uint8_t> good = EncodeGameData(Filled());
    std::vector<std::vector<uint8_t>> bad = {
        {}, std::vector<uint8_t>(good.begin(), good.begin() + 500), good};
    bad[2][0x5F] = 'X';  // the root's class name
    for (std::size_t i = 0; i < bad.size(); ++i) {
        WriteRaw(bad[i]);
        jd::LogCapture log;
        EXPECT_FALSE(SaveLoadController::LoadData()) << i;
        EXPECT_EQ(log.ErrorCount(), 1) << i;
        std::string kept = path_ + ".unreadable" + (i == 0 ? "" : "." + std::to_string(i));
        EXPECT_TRUE(log.Contains("The unreadable save file was kept as " + kept)) << i;
        EXPECT_EQ(ReadRaw(kept), bad[i]);

        // What the session controller does next.
        SaveLoadController::RemoveGameData();
        EXPECT_TRUE(log.Contains("there is no gamedata."));
        GameData fresh;
        SaveLoadController::SaveData(&fresh);
        EXPECT_TRUE(SaveLoadController::LoadData());
        EXPECT_EQ(ReadRaw(kept), bad[i]);
    }
}

// Every proper prefix of a valid file (what a torn write would leave) loads as nothing with one
// error line, never a crash or a hang.
TEST_F(SaveFile, EveryTruncationLoadsAsNothing) {
    for (const GameData& d : {GameData{}, Filled()}) {
        const std::vector<uint8_t> bytes = EncodeGameData(d);
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            WriteRaw(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
            jd::LogCapture log;
            ASSERT_FALSE(SaveLoadController::LoadData()) << n;
            ASSERT_EQ(log.ErrorCount(), 1) << n;
            fs::remove(path_ + ".unreadable");
        }
    }
}

TEST_F(SaveFile, FailedSaveIsReportedAndKeepsTheOldFile) {
    GameData d = Filled();
    SaveLoadController::SaveData(&d);
    fs::create_directory(path_ + ".tmp");
    jd::LogCapture log;
    GameData other;
    SaveLoadController::SaveData(&other);
    EXPECT_EQ(log.ErrorCount(), 1);
    auto loaded = SaveLoadController::LoadData();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, d);
}

// The game's own save path follows the tools' rule: what is there, if not a regular file, stays.
TEST_F(SaveFile, SavePathThatIsNotAFileIsLeftAlone) {
    std::ofstream(dir_ + "/elsewhere") << "elsewhere";
    ASSERT_EQ(::symlink((dir_ + "/elsewhere").c_str(), path_.c_str()), 0);
    jd::LogCapture log;
    GameData d = Filled();
    SaveLoadController::SaveData(&d);
    ASSERT_EQ(log.ErrorCount(), 1);
    EXPECT_EQ(log.Lines()[0].text, "Could not save the game data: " + path_ + " is not a regular file; it is left alone");
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(ReadRaw(dir_ + "/elsewhere"), std::vector<uint8_t>({'e', 'l', 's', 'e', 'w', 'h', 'e', 'r', 'e'}));
}

// The game never writes a file it could not read back: the old file stays, with one line.
TEST_F(SaveFile, RecordPastTheReadersLimitsIsNotWritten) {
    GameData old = Filled();
    SaveLoadController::SaveData(&old);
    GameData huge;
    for (int i = 0; i < 1000000; ++i) huge.levelFailEventLevels.Add(1);
    jd::LogCapture log;
    SaveLoadController::SaveData(&huge);
    ASSERT_EQ(log.ErrorCount(), 1);
    EXPECT_EQ(log.Lines()[0].text.rfind("Could not save the game data: the record would not read back: ", 0), 0u)
        << log.Lines()[0].text;
    auto loaded = SaveLoadController::LoadData();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, old);
}

// A writer that holds its first file until the test lets it go.
struct HeldWriter {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool started = false, released = false;
    static bool Write(const std::string& path, std::span<const uint8_t> bytes) {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [] { return released; });
        lock.unlock();
        return SaveLoadController::WriteRecord(path, bytes);
    }
};

// Saves given while one is being written: the newest one ends on the disk, and the ones that
// waited are replaced by the newest rather than written each, so a burst costs two writes.
TEST_F(SaveFile, WorkerWritesTheNewestRecordAndOnlyThatAfterTheOneInProgress) {
    SaveWriter writer(&HeldWriter::Write);
    GameData d = Filled();
    d.money = 0;
    writer.Submit(path_, EncodeGameData(d));
    {
        std::unique_lock lock(HeldWriter::mutex);
        HeldWriter::changed.wait(lock, [] { return HeldWriter::started; });
    }
    for (int i = 1; i < 50; ++i) {
        d.money = i;
        writer.Submit(path_, EncodeGameData(d));
    }
    {
        std::lock_guard lock(HeldWriter::mutex);
        HeldWriter::released = true;
    }
    HeldWriter::changed.notify_all();
    writer.Wait();
    EXPECT_EQ(writer.Written(), 2);
    auto loaded = SaveLoadController::LoadData();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->money, 49);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    {
        SaveWriter last;
        d.money = 50;
        last.Submit(path_, EncodeGameData(d));
    }  // gone only once the file is written
    EXPECT_EQ(SaveLoadController::LoadData()->money, 50);
}

// A child saves two records in turn, as fast as it can; it is killed at random moments. After
// every kill the file must load as one of the two.
TEST_F(SaveFile, KilledSavesLeaveAWholeFile) {
    GameData a = Filled();
    GameData b;
    b.money = 5;
    b.AddLevelEvent(1, GameData::EventType::Start);
    // Kill within a few save times, so that on a disk with slow flushes the child still gets
    // through whole saves between kills.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2; ++i) {
        SaveLoadController::SaveData(&b);
        SaveLoadController::SaveData(&a);
    }
    auto perSave =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / 4;
    const uint32_t window = static_cast<uint32_t>(std::max<int64_t>(4000, 4 * perSave.count()));

    std::mt19937 rng(99);
    int sawA = 0, sawB = 0, torn = 0;
    for (int round = 0; round < 200; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                SaveLoadController::SaveData(&b);
                SaveLoadController::SaveData(&a);
            }
        }
        ::usleep(200 + rng() % window);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        torn += fs::exists(path_ + ".tmp");
        jd::LogCapture log;
        auto loaded = SaveLoadController::LoadData();
        ASSERT_TRUE(loaded) << "round " << round;
        ASSERT_TRUE(*loaded == a || *loaded == b) << "round " << round;
        (*loaded == a ? sawA : sawB)++;
        ASSERT_EQ(log.ErrorCount(), 0);
    }
    // The kills landed at different points of the loop.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
    EXPECT_GT(torn, 0);  // some kills interrupted a write (about half do)
    EXPECT_FALSE(fs::exists(path_ + ".unreadable"));
}

}  // namespace
}  // namespace game
