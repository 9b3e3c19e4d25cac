// Directory listings hold every entry however the reads end, and the mount
// table is read right when deciding whether a short read may end them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/disk/disk.hpp"

namespace zorvan::disk {
namespace {

namespace fs = std::filesystem;

// Names of every length from 1 to 255 bytes, so that reads end with every
// amount of room left.
std::set<std::string> make_names(const fs::path& dir, int count) {
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name = std::to_string(i) + "-";
        // Target lengths step by 37 modulo 255. A name already longer than its target keeps its
        // whole numeric prefix, which keeps every name distinct.
        const auto length = static_cast<std::size_t>(1 + (i * 37) % 255);
        if (name.size() < length) name.append(length - name.size(), 'n');
        const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT, 0644);
        // A failed create is not reported here; its name is still expected, so the failure shows
        // up as a listing mismatch.
        if (fd >= 0) ::close(fd);
        names.insert(name);
    }
    return names;
}

class ListingEnds : public ::testing::TestWithParam<const char*> {};

TEST_P(ListingEnds, ListingHoldsEveryEntry) {
    const fs::path base = GetParam();
    std::error_code ec;
    // A base may be missing or read-only on a given host, in which case the case is skipped rather
    // than failed.
    if (!fs::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0) GTEST_SKIP() << base << " not writable";
    std::string tmpl = (base / "zorvan-listing-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    const std::set<std::string> names = make_names(dir, 3000);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (const ListingEnd end : {ListingEnd::EmptyRead, ListingEnd::ShortRead}) {
        // The short-read ending is tried only where fills_listing_reads reports that reads on this
        // descriptor are filled; otherwise only the empty-read ending is checked.
        if (end == ListingEnd::ShortRead && !fills_listing_reads(fd)) continue;
        // Both passes reuse one descriptor, so it is rewound before each listing.
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        DirListing listing;
        ASSERT_EQ(list_directory(fd, listing, end), 0);
        std::set<std::string> listed;
        // Names are read back through listing.name. Comparing as sets catches any entry that is
        // missing or extra.
        for (const auto& e : listing.entries) listed.insert(std::string(listing.name(e)));
        EXPECT_EQ(listed, names);
    }
    ::close(fd);
    fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, ListingEnds, ::testing::Values("/tmp", "/dev/shm"));

TEST(Listing, FindsEachNameAndNoOther) {
    // Names around the eight bytes the listing orders by first.
    const std::set<std::string> names = {".git",     ".gitignore", ".gitignorx", "a",        "aaaaaaa",
                                         "aaaaaaaa", "aaaaaaaab",  "aaaaaaab",   "\xff\x01", "b-c"};
    std::string tmpl = (fs::temp_directory_path() / "zorvan-find-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    for (const std::string& name : names) {
        const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    DirListing listing;
    // The directory is removed before the lookups, so find must work from the stored listing
    // alone.
    ASSERT_EQ(list_directory(fd, listing), 0);
    ::close(fd);
    std::error_code ec;
    fs::remove_all(dir, ec);
    for (const std::string& name : names) {
        const DirListing::Entry* e = listing.find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(listing.name(*e), name);
    }
    // Absent names include prefixes and extensions of present ones, and names with embedded NUL
    // bytes, which must not match up to the NUL.
    for (const std::string_view absent :
         {std::string_view(""), std::string_view(".gitign"), std::string_view("aaaaaaaaa"), std::string_view("aaaaaa"),
          std::string_view("a\0", 2), std::string_view(".git\0ignore", 11)}) {
        EXPECT_EQ(listing.find(absent), nullptr) << absent;
    }
}

TEST(MountBelow, ReadsMountPointsOfTheTable) {
    // Lines use the /proc/self/mountinfo layout, where the fifth field is the mount point and a
    // space in it is escaped as \040.
    const std::string table =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 28 0:40 / /srv/repo\\040one/mnt rw - tmpfs tmpfs rw\n"
        "41 28 0:41 / /srv/repo-two rw - tmpfs tmpfs rw\n";
    struct Case {
        const char* dir;
        bool below;
    };
    // A directory has a mount below it when some mount point lies strictly inside it. Three cases
    // are not below: the mount point itself, a sibling that only shares a string prefix
    // ("/srv/repo"), and a path inside a mount.
    for (const Case c :
         {Case{"/srv/repo one", true}, Case{"/srv/repo one/mnt", false}, Case{"/srv/repo", false}, Case{"/srv", true},
          Case{"/", true}, Case{"/home/user/app", false}, Case{"/srv/repo-two/x", false}}) {
        EXPECT_EQ(has_mount_below(table, c.dir), c.below) << c.dir;
    }
    // A table that cannot be read says there may be one.
    EXPECT_TRUE(has_mount_below("22 28 0:21\n", "/home/user/app"));
    // An empty table lists no mounts, so the answer is no.
    EXPECT_FALSE(has_mount_below("", "/home/user/app"));
}

}  // namespace
}  // namespace zorvan::disk
