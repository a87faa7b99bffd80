// The bounded reader of local files: what it accepts, what it refuses and the texts it gives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "quillet/base/local_file.hpp"
#include "temp_dir.hpp"

namespace quillet {
namespace {

// Builds a directory of ordinary and awkward paths, then runs each through read_local_file with a
// cap. Every table row expects either the exact content or the exact error text. Regular files,
// also behind links, are read up to the cap; directories, FIFOs and devices are refused.
constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(LocalFile, ReadsRegularFilesUpToTheCapAndRefusesEverythingElse) {
    const testing::TempDir dir;
    const std::string small = dir.write("small.pem", "-----BEGIN-----\n");
    const std::string empty = dir.write("empty", "");
    const std::string at_cap = dir.write("at-cap", std::string(kMiB, 'a'));
    // With at-cap this pins the limit as inclusive: 1048576 bytes are read, 1048577 are refused.
    const std::string above_cap = dir.write("above-cap", std::string(kMiB + 1, 'a'));
    const std::string fifo = (dir.path() / "fifo").string();
    // Nobody opens this FIFO for writing, so a reader using a plain blocking open would hang the
    // test here instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string linked = (dir.path() / "linked").string();
    std::filesystem::create_symlink(small, linked);
    const std::string linked_fifo = (dir.path() / "linked-fifo").string();
    std::filesystem::create_symlink(fifo, linked_fifo);
    const std::string sparse = (dir.path() / "sparse").string();
    dir.write("sparse", "");
    // Extends the empty file to 64 times the cap without writing any data.
    std::filesystem::resize_file(sparse, 64 * kMiB);

    // An empty error marks a row that must succeed, even when its content is empty too. The
    // 10-byte cap is tried on the 16-byte small file and shows the message switching from MiB to
    // bytes.
    const struct {
        const char* what;
        std::string path;
        std::uint64_t cap;
        std::string content;  // when error is empty
        std::string error;
    } cases[] = {
        {"small file", small, kMiB, "-----BEGIN-----\n", ""},
        {"empty file", empty, kMiB, "", ""},
        {"file exactly at the cap", at_cap, kMiB, std::string(kMiB, 'a'), ""},
        {"link to a regular file", linked, kMiB, "-----BEGIN-----\n", ""},
        {"one byte above the cap", above_cap, kMiB, "", "larger than 1 MiB"},
        {"cap that is no whole MiB", small, 10, "", "larger than 10 bytes"},
        {"large sparse file", sparse, kMiB, "", "larger than 1 MiB"},
        {"missing file", (dir.path() / "missing").string(), kMiB, "", "No such file or directory"},
        {"directory", dir.path().string(), kMiB, "", "Is a directory"},
        {"FIFO without a writer", fifo, kMiB, "", "not a regular file"},
        {"link to a FIFO", linked_fifo, kMiB, "", "not a regular file"},
        {"endless device", "/dev/zero", kMiB, "", "not a regular file"},
        {"null device", "/dev/null", kMiB, "", "not a regular file"},
    };
    for (const auto& c : cases) {
        const Result<std::string> read = read_local_file(c.path, c.cap);
        if (c.error.empty()) {
            // Asserted, not expected, since the next line dereferences the result; a failure here
            // also ends the remaining rows.
            ASSERT_TRUE(read.ok()) << c.what << ": " << read.error();
            EXPECT_EQ(*read, c.content) << c.what;
        } else {
            ASSERT_FALSE(read.ok()) << c.what;
            EXPECT_EQ(read.error(), c.error) << c.what;
        }
    }
}

}  // namespace
}  // namespace quillet
