/*
 * Exercises whole-file reading, durable replacement and moving aside against a real file system.
 * The fixture gives each test a new folder under /tmp with path_ inside it, and Replace sends text
 * through ReplaceFileDurably, which writes path_ plus ".tmp" and renames it over path_. The tests
 * cover failures, files of other kinds, leftovers at the temporary path and concurrent writers.
 * The last one passes in recording system calls to pin down their order.
 */
#include <engine/serialization/file_io.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace jd {
namespace {

namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/jd_file_io_XXXXXX";
        // mkdtemp fills in the X characters in place, so the template must be a writable array and
        // can be copied to dir_ only afterwards.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/save.bin";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string, so comparing with non-empty text
        // also proves that the file exists.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Replace(const std::string& text, std::string& error) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        // Uses path_ as it is at the time of the call, which lets a test point it elsewhere
        // halfway through.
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
    // The file has 12 bytes, so a limit of 4 must turn into an error rather than a shortened read.
    EXPECT_FALSE(ReadWholeFile(path_, read, error, 4));
    EXPECT_NE(error.find("larger than 4"), std::string::npos);
    // Opening a pipe for reading normally blocks until a writer appears, so a reader that lost
    // this check would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(ReadWholeFile(dir_ + "/pipe", read, error));  // and does not wait for a writer
    EXPECT_FALSE(ReadWholeFile(dir_, read, error));
}

TEST_F(FileIo, FailedReplaceKeepsTheOldFile) {
    std::string error;
    ASSERT_TRUE(Replace("old", error));
    // Unlike a stale file or a link at this path, a folder is not cleared away, so the replacement
    // stops before path_ is touched.
    fs::create_directory(path_ + ".tmp");  // the temporary file cannot be created
    EXPECT_FALSE(Replace("new", error));
    EXPECT_NE(error.find(path_ + ".tmp"), std::string::npos) << error;
    EXPECT_EQ(Contents(path_), "old");

    // With the parent folder absent there is nowhere to create the temporary file, and the folder
    // is not made on demand.
    path_ = dir_ + "/missing/save.bin";
    EXPECT_FALSE(Replace("new", error));
}

TEST_F(FileIo, MoveAsideNeverReplacesAFile) {
    std::string error;
    // Each pass writes the suffix it expects as the file's text. The plain suffix is taken after
    // the first pass and ".1" after the second, so the third lands on ".2", and the contents
    // checked below tell which pass made which file.
    for (std::string expected : {".unreadable", ".unreadable.1", ".unreadable.2"}) {
        ASSERT_TRUE(Replace(expected, error));
        EXPECT_EQ(MoveAside(path_, ".unreadable", error), path_ + expected) << error;
        EXPECT_FALSE(fs::exists(path_));
    }
    EXPECT_EQ(Contents(path_ + ".unreadable"), ".unreadable");
    EXPECT_EQ(Contents(path_ + ".unreadable.2"), ".unreadable.2");
    EXPECT_EQ(MoveAside(path_, ".unreadable", error), "");  // nothing to move
}

// Nothing but a regular file is ever replaced: whatever else is at the path stays as it was.
TEST_F(FileIo, ReplaceRefusesAnythingButARegularFile) {
    std::ofstream(dir_ + "/target") << "target";
    struct Case {
        const char* name;
        // Plain function pointers, so the lambdas cannot capture the fixture and receive both
        // paths as arguments.
        bool (*make)(const std::string& path, const std::string& dir);
    } cases[] = {
        {"a pipe", [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"a link to a file",
         [](const std::string& p, const std::string& d) { return ::symlink((d + "/target").c_str(), p.c_str()) == 0; }},
        {"a dangling link",
         [](const std::string& p, const std::string& d) { return ::symlink((d + "/nothing").c_str(), p.c_str()) == 0; }},
        {"a folder", [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0700) == 0; }},
        // A device node needs the right to make one; where that is missing the case is skipped.
        {"a device", [](const std::string& p, const std::string&) {
             return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case made. remove_all deletes a link itself and does not follow
        // it, so the target file survives for the final check.
        fs::remove_all(path_);
        if (!c.make(path_, dir_)) continue;
        struct stat before {};
        // lstat describes the link itself; stat would describe its target and would fail on the
        // dangling one.
        ASSERT_EQ(::lstat(path_.c_str(), &before), 0);
        std::string error;
        EXPECT_FALSE(Replace("new", error));
        EXPECT_EQ(error, path_ + " is not a regular file; it is left alone");
        struct stat after {};
        ASSERT_EQ(::lstat(path_.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // The same inode as well as the same mode: an object deleted and made again with equal
        // permissions would not pass as left alone.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    }
    EXPECT_EQ(Contents(dir_ + "/target"), "target");
}

// Whatever is at the temporary path (a link planted there, or a file a killed save left) is
// removed, never written through.
TEST_F(FileIo, TemporaryPathIsNeverFollowed) {
    std::ofstream(dir_ + "/target") << "target";
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "stale file");
        if (link)
            ASSERT_EQ(::symlink((dir_ + "/target").c_str(), (path_ + ".tmp").c_str()), 0);
        else
            std::ofstream(path_ + ".tmp") << "left by a killed save, longer than the new contents";
        std::string error;
        ASSERT_TRUE(Replace("new", error)) << error;
        // The stale text is longer than "new", so reusing that file without emptying it would
        // leave a tail here.
        EXPECT_EQ(Contents(path_), "new");
        EXPECT_EQ(Contents(dir_ + "/target"), "target");
        // symlink_status does not follow links, so a leftover link would be seen even if its
        // target were gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path_ + ".tmp")));
    }
}

// Two processes replace one file 1,000 times each while this one reads it: every read sees one
// whole file, never an empty or a torn one.
TEST_F(FileIo, TwoProcessesReplacingOneFileNeverTearIt) {
    // Different lengths and letters, so a cut-off or mixed read equals neither string.
    const std::string contents[2] = {std::string(3000, 'a'), std::string(5000, 'b')};
    std::string error;
    // The file has to exist before the children start, because the loop below counts a failed read
    // as bad.
    ASSERT_TRUE(Replace(contents[0], error)) << error;
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
        children[k] = ::fork();
        ASSERT_GE(children[k], 0);
        // The child must end with _exit inside this block. Returning would let it run the rest of
        // the test and TearDown, deleting the folder while the others still use it.
        if (children[k] == 0) {
            std::vector<uint8_t> bytes(contents[k].begin(), contents[k].end());
            int failures = 0;
            for (int i = 0; i < 1000; ++i) {
                std::string e;
                failures += !ReplaceFileDurably(path_, bytes, e);
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    int reads = 0, bad = 0, running = 2;
    while (running > 0) {
        std::vector<uint8_t> read;
        if (ReadWholeFile(path_, read, error)) {
            const std::string text(read.begin(), read.end());
            ++reads;
            bad += text != contents[0] && text != contents[1];
        } else {
            ++bad;
        }
        running = 0;
        // With WNOHANG, waitpid gives 0 while a child is running, its pid once when it has ended,
        // and -1 after that; only the 0 counts as running.
        for (pid_t c : children) running += ::waitpid(c, nullptr, WNOHANG) == 0;
    }
    for (pid_t c : children) ::waitpid(c, nullptr, 0);
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    // Guards against a pass that proves little because the children were done before many reads
    // took place.
    EXPECT_GT(reads, 100);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

// A recording file layer: the data reaches the disk before the rename makes it the file, and the
// rename is flushed through the folder after it.
struct Recorder {
    // The calls are plain function pointers without room for state, so the log and the descriptor
    // are static and a test must clear the log first.
    static inline std::vector<std::string> calls;
    static inline int file = -1;
    static FileCalls Calls() {
        return {
            [](const char* path, int flags, mode_t mode) {
                // Remembers the descriptor so that the later calls can tell the file from the
                // folder. The real system call is still made in each function, so the result on
                // disk can be checked too.
                file = ::open(path, flags, mode);
                calls.push_back(std::string("open ") + fs::path(path).filename().string());
                return file;
            },
            [](int fd, const void* data, std::size_t size) {
                calls.push_back(fd == file ? "write file" : "write other");
                return ::write(fd, data, size);
            },
            [](int fd) {
                // Compares numbers only, and file keeps its value after the close. The folder's
                // descriptor must therefore have a different number to be logged as the folder.
                calls.push_back(fd == file ? "flush file" : "flush folder");
                return ::fsync(fd);
            },
            [](int fd) {
                calls.push_back(fd == file ? "close file" : "close other");
                return ::close(fd);
            },
            [](const char* from, const char* to) {
                calls.push_back("rename " + fs::path(from).filename().string() + " " + fs::path(to).filename().string());
                return ::rename(from, to);
            },
        };
    }
};

TEST_F(FileIo, ReplaceWritesFlushesClosesRenamesThenFlushesTheFolder) {
    Recorder::calls.clear();
    const std::vector<uint8_t> bytes(100, 7);
    std::string error;
    ASSERT_TRUE(ReplaceFileDurably(path_, bytes, error, Recorder::Calls())) << error;
    // The 100 bytes are expected in a single write; a write split in two would add an entry to the
    // log.
    EXPECT_EQ(Recorder::calls, (std::vector<std::string>{"open save.bin.tmp", "write file", "flush file", "close file",
                                                         "rename save.bin.tmp save.bin", "flush folder"}));
    EXPECT_EQ(Contents(path_), std::string(100, '\x07'));
}

}  // namespace
}  // namespace jd
