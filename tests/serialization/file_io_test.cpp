#include <engine/serialization/file_io.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace jd {
namespace {

namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/jd_file_io_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/save.bin";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Replace(const std::string& text, std::string& error) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        return ReplaceFileDurably(path_, bytes, error);
    }

    std::string dir_, path_;
};

TEST_F(FileIo, ReplaceLeavesOnlyTheNewFile) {
    std::string error;
    ASSERT_TRUE(Replace("old", error)) << error;
    ASSERT_TRUE(Replace("new contents", error)) << error;
    EXPECT_EQ(Contents(path_), "new contents");
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));

    std::vector<uint8_t> read;
    ASSERT_TRUE(ReadWholeFile(path_, read, error)) << error;
    EXPECT_EQ(std::string(read.begin(), read.end()), "new contents");
    EXPECT_FALSE(ReadWholeFile(path_, read, error, 4));
    EXPECT_NE(error.find("larger than 4"), std::string::npos);
    ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(ReadWholeFile(dir_ + "/pipe", read, error));  // and does not wait for a writer
    EXPECT_FALSE(ReadWholeFile(dir_, read, error));
}

TEST_F(FileIo, FailedReplaceKeepsTheOldFile) {
    std::string error;
    ASSERT_TRUE(Replace("old", error));
    fs::create_directory(path_ + ".tmp");  // the temporary file cannot be created
    EXPECT_FALSE(Replace("new", error));
    EXPECT_NE(error.find(path_ + ".tmp"), std::string::npos) << error;
    EXPECT_EQ(Contents(path_), "old");

    path_ = dir_ + "/missing/save.bin";
    EXPECT_FALSE(Replace("new", error));
}

TEST_F(FileIo, MoveAsideNeverReplacesAFile) {
    std::string error;
    for (std::string expected : {".unreadable", ".unreadable.1", ".unreadable.2"}) {
        ASSERT_TRUE(Replace(expected, error));
        EXPECT_EQ(MoveAside(path_, ".unreadable", error), path_ + expected) << error;
        EXPECT_FALSE(fs::exists(path_));
    }
    EXPECT_EQ(Contents(path_ + ".unreadable"), ".unreadable");
    EXPECT_EQ(Contents(path_ + ".unreadable.2"), ".unreadable.2");
    EXPECT_EQ(MoveAside(path_, ".unreadable", error), "");  // nothing to move
}

}  // namespace
}  // namespace jd
