// The disk layer: the operating-system calls the analysis is allowed to make
// (directory listings read whole through an open descriptor, bounded reads of
// small regular files relative to a directory, canonical paths). The walk
// and upload-root resolution reach the disk through it only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::disk {

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

enum class EntryType : std::uint8_t { Unknown, Directory, Regular, Symlink, Other };

// The entries of one directory ("." and ".." left out), sorted by name bytes.
struct DirListing {
    struct Entry {
        std::uint64_t key = 0;  // first eight name bytes, big-endian: orders most pairs at once
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        EntryType type = EntryType::Unknown;
    };
    std::string names;  // every name, each followed by a NUL byte
    std::vector<Entry> entries;

    std::string_view name(const Entry& e) const { return std::string_view(names).substr(e.offset, e.length); }
    const char* c_name(const Entry& e) const { return names.data() + e.offset; }
    // The entry called `name`, or nullptr.
    const Entry* find(std::string_view name) const;
};

// How a directory listing knows it has all the entries. In general only a
// read that returns nothing says so. Some local file systems fill every
// read as far as the buffer allows; on those a read that leaves room for a
// further entry is the last one, and the empty read can be saved.
enum class ListingEnd : std::uint8_t { EmptyRead, ShortRead };

// Whether the file system of the open directory `fd` is one of those that
// fill every listing read (ext2/3/4, XFS, Btrfs, tmpfs, overlayfs).
bool fills_listing_reads(int fd);

// The ending that holds for every directory below the open directory `fd`:
// ShortRead only when it lies on a file system that fills listing reads
// and no mount point lies below it (another file system could be mounted
// there), as this process's mount table says; EmptyRead whenever either
// cannot be told.
ListingEnd listing_end_below(int fd);

// Whether the mount table `mountinfo` (the text of /proc/self/mountinfo)
// holds a mount point strictly below the absolute path `dir`.
bool has_mount_below(std::string_view mountinfo, std::string_view dir);

// Reads the whole listing of the open directory `fd`. Returns 0 or an errno.
int list_directory(int fd, DirListing& out, ListingEnd end = ListingEnd::EmptyRead);

// Opens `name` inside directory `dirfd` as a directory. Symbolic links are
// followed only when `follow` is set. Returns the descriptor or -1 (errno set).
int open_dir_at(int dirfd, const char* name, bool follow);

// Reads the regular file `name` (which may hold "/") inside `dirfd`: at most
// cap + 1 bytes. Nothing when it cannot be opened, is not a regular file
// (a FIFO or device is never read from), cannot be read, or is larger than
// cap. A final symbolic link is followed only when `follow` is set.
std::optional<std::string> read_regular_file_at(int dirfd, const char* name, bool follow, std::uint64_t cap);

// Canonical absolute form of a path (links resolved), or nothing.
std::optional<std::string> canonical_path(const std::string& path);
// The absolute path of the file the open descriptor `fd` refers to, as the
// kernel names it, or nothing.
std::optional<std::string> path_of_descriptor(int fd);
// Canonical absolute form of `name` inside `dirfd`; `full_path` is the same
// file named from the current directory, used when the first way fails.
std::optional<std::string> canonical_at(int dirfd, const char* name, const std::string& full_path);

// The current working directory, or nothing when it cannot be had.
std::optional<std::string> current_directory();

// Component-wise prefix test: `path` is `root` or lies below it.
bool path_within(std::string_view path, std::string_view root);

// The operating system's description of an errno value.
std::string error_text(int err);

// The path of name inside the directory dir, as the operating system takes it.
std::string join(std::string_view dir, std::string_view name);

// Whether path names a directory (links followed).
bool is_directory(const std::string& path);
// Whether path names anything (links followed).
bool exists(const std::string& path);

// The metadata of path, a final link not followed: whether it is a regular
// file, and its size. Returns 0 or an errno.
struct Metadata {
    bool regular = false;
    std::uint64_t size = 0;
};
int metadata_of(const std::string& path, Metadata& out);

// What the metadata of one file says: its type (never Symlink when links are
// followed), size and identity.
struct Status {
    EntryType type = EntryType::Unknown;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
// The status of `name` inside directory `dirfd`; a final symbolic link is
// followed only when `follow` is set. Returns 0 or an errno.
int status_at(int dirfd, const char* name, bool follow, Status& out);
// The status of the open descriptor `fd`. Returns 0 or an errno.
int status_of(int fd, Status& out);

// The bounded read of a file named by path: at most cap + 1 bytes are read;
// nothing is returned when the file cannot be opened or read, or is larger
// than cap.
std::optional<std::string> read_file_capped(const std::string& path, std::uint64_t cap);

}  // namespace zorvan::disk
