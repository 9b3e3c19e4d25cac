/*
 * Wraps the POSIX calls the analysis makes on disk: whole directory listings through an open
 * descriptor, bounded reads of regular files relative to a directory or by path, and canonical
 * paths. A listing keeps every name in one NUL-separated buffer, with small entries pointing into
 * it. The entries are sorted by a cached eight-byte key so that find can binary-search them. On
 * Linux, listing_end_below uses the file system type and the mount table to decide whether
 * list_directory may stop after a read that left room for another record; elsewhere readdir runs
 * to its end. Calls interrupted by a signal are retried.
 */
#include "platform/disk/disk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/statfs.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zorvan::disk {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // The self check keeps a move into itself from closing the descriptor it holds.
    if (this != &other) reset(other.release());
    return *this;
}

void UniqueFd::reset(int fd) {
    // Any held descriptor is closed first; the result of close is not looked at.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

// The first eight bytes of a name, big-endian, zero-padded: keys order as
// the names' first eight bytes do.
std::uint64_t key_of(std::string_view name) {
    // On a little-endian host the eight bytes load in one copy, and the byte swap puts the first
    // name byte highest, as the loop below would.
    if (name.size() >= 8 && std::endian::native == std::endian::little) {
        std::uint64_t word = 0;
        std::memcpy(&word, name.data(), 8);
        return __builtin_bswap64(word);
    }
    std::uint64_t key = 0;
    // Shorter names are padded with zero bytes, so "ab" keys with its two bytes on top and zeros
    // below, ahead of any longer name that starts with ab and goes on with a nonzero byte.
    for (std::size_t i = 0; i < 8; ++i) key = (key << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return key;
}

// Listing order, from the keys and the names: names hold no NUL, so equal
// keys mean equal first eight bytes, and a name of at most eight bytes is
// then a prefix of the other.
bool listed_before(std::uint64_t key_a, std::string_view a, std::uint64_t key_b, std::string_view b) {
    if (key_a != key_b) return key_a < key_b;
    // With equal keys, a name of at most eight bytes is a prefix of the other, so the shorter
    // lists first: "abcdefgh" before "abcdefghi".
    if (a.size() <= 8 || b.size() <= 8) return a.size() < b.size();
    // Both names are longer than eight bytes and share their first eight, so only the rest
    // decides.
    return a.substr(8) < b.substr(8);
}

}  // namespace

const DirListing::Entry* DirListing::find(std::string_view wanted) const {
    // A name holds no NUL: the order is that of the names only among such.
    if (wanted.find('\0') != std::string_view::npos) return nullptr;
    // The key and the comparison are the ones sort_listing used, so lower_bound finds the first
    // entry not listed before the wanted name.
    const std::uint64_t key = key_of(wanted);
    const auto it = std::lower_bound(entries.begin(), entries.end(), wanted, [&](const Entry& e, std::string_view w) {
        return listed_before(e.key, name(e), key, w);
    });
    // lower_bound only gives a bound; an exact match of the name confirms the entry.
    if (it == entries.end() || name(*it) != wanted) return nullptr;
    return &*it;
}

namespace {

EntryType type_of(unsigned char d_type) {
    switch (d_type) {
        case DT_DIR:
            return EntryType::Directory;
        case DT_REG:
            return EntryType::Regular;
        case DT_LNK:
            return EntryType::Symlink;
        // File systems that give no types in listings report DT_UNKNOWN, and a caller has to stat
        // such an entry to learn its type.
        case DT_UNKNOWN:
            return EntryType::Unknown;
        default:
            return EntryType::Other;
    }
}

void add_entry(DirListing& out, const char* name, unsigned char d_type) {
    const std::size_t len = std::strlen(name);
    // "." and ".." are dropped here, so no listing holds them.
    if ((len == 1 && name[0] == '.') || (len == 2 && name[0] == '.' && name[1] == '.')) return;
    DirListing::Entry e;
    // Entries point into names by offset, not by pointer, because names may reallocate as it
    // grows.
    e.offset = static_cast<std::uint32_t>(out.names.size());
    e.length = static_cast<std::uint32_t>(len);
    e.type = type_of(d_type);
    e.key = key_of(std::string_view(name, len));
    // Copying len + 1 bytes takes the NUL too, which lets c_name hand out a terminated string.
    out.names.append(name, len + 1);
    out.entries.push_back(e);
}

void sort_listing(DirListing& out) {
    const std::string_view names = out.names;
    // The listing is sorted once, after reading; find relies on this order.
    std::sort(out.entries.begin(), out.entries.end(), [&](const DirListing::Entry& a, const DirListing::Entry& b) {
        return listed_before(a.key, names.substr(a.offset, a.length), b.key, names.substr(b.offset, b.length));
    });
}

}  // namespace

#if defined(__linux__)

namespace {

// The record layout that getdents64 writes: d_name runs past the struct up to its NUL, and
// d_reclen gives the step to the next record.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// The longest record a listing read returns: the fixed fields, a 255-byte
// name and its NUL, rounded up to eight bytes.
constexpr std::size_t kMaxDirentRecord = (offsetof(LinuxDirent64, d_name) + 256 + 7) / 8 * 8;

}  // namespace

bool fills_listing_reads(int fd) {
    struct statfs fs{};
    // If fstatfs fails, the file system counts as not filling, so the caller reads until an empty
    // read.
    if (::fstatfs(fd, &fs) != 0) return false;
    // Magic numbers of ext2/3/4, XFS, Btrfs, tmpfs and overlayfs.
    constexpr std::uint32_t kFilling[] = {0xEF53, 0x58465342, 0x9123683E, 0x01021994, 0x794C7630};
    // The width and signedness of f_type differ between platforms; keeping its low 32 bits lets it
    // match the 32-bit constants either way.
    const auto type = static_cast<std::uint32_t>(static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFu);
    return std::find(std::begin(kFilling), std::end(kFilling), type) != std::end(kFilling);
}

ListingEnd listing_end_below(int fd) {
    // Any answer that cannot be had gives EmptyRead, which holds on every file system and costs
    // only one more read per directory.
    if (!fills_listing_reads(fd)) return ListingEnd::EmptyRead;
    const std::optional<std::string> dir = path_of_descriptor(fd);
    if (!dir) return ListingEnd::EmptyRead;
    // A mount table over 16 MiB fails the capped read and so also gives EmptyRead.
    constexpr std::size_t kMaxMountTable = 16 * 1024 * 1024;
    const std::optional<std::string> mounts = read_file_capped("/proc/self/mountinfo", kMaxMountTable);
    if (!mounts || has_mount_below(*mounts, *dir)) return ListingEnd::EmptyRead;
    return ListingEnd::ShortRead;
}

int list_directory(int fd, DirListing& out, ListingEnd end) {
    // The listing is emptied first; after a failed read it holds the entries read so far,
    // unsorted.
    out.names.clear();
    out.entries.clear();
    constexpr std::size_t kBufferSize = 32 * 1024;
    // Each thread has one 32 KiB buffer, reused by every call on that thread, in place of a large
    // stack array. alignas(8) lets the records be read in place.
    alignas(8) static thread_local char buffer[kBufferSize];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, kBufferSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A read that returns nothing ends the listing under either ending.
        if (n == 0) break;
        for (long pos = 0; pos < n;) {
            const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer + pos);
            add_entry(out, d->d_name, d->d_type);
            // Records differ in length, so d_reclen, not the name length, gives the next one.
            pos += d->d_reclen;
        }
        // Under ShortRead, a read that left room for the largest record is the last.
        // kMaxDirentRecord is 280 bytes (19 bytes of fixed fields plus 256, rounded up), so a
        // 32000-byte read stops here and a 32500-byte one reads again.
        if (end == ListingEnd::ShortRead && static_cast<std::size_t>(n) + kMaxDirentRecord <= kBufferSize) break;
    }
    sort_listing(out);
    return 0;
}

#else

bool fills_listing_reads(int) { return false; }

ListingEnd listing_end_below(int) { return ListingEnd::EmptyRead; }

int list_directory(int fd, DirListing& out, ListingEnd) {
    out.names.clear();
    out.entries.clear();
    // fdopendir takes over the descriptor it gets, and closedir closes it. So it is handed a
    // close-on-exec copy, and the caller's fd stays open.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        const int err = errno;
        ::close(copy);
        return err;
    }
    int err = 0;
    for (;;) {
        // readdir returns null both at the end and on error; clearing errno first tells the two
        // apart.
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (d == nullptr) {
            err = errno;
            break;
        }
        add_entry(out, d->d_name, d->d_type);
    }
    ::closedir(dir);
    // On error the entries already read stay in out, unsorted.
    if (err != 0) return err;
    sort_listing(out);
    return 0;
}

#endif

int open_dir_at(int dirfd, const char* name, bool follow) {
    // O_DIRECTORY makes the open fail on anything but a directory; without follow, O_NOFOLLOW also
    // makes it fail on a final symbolic link.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
    int fd;
    // An open interrupted by a signal is tried again; any other failure returns -1 with errno left
    // set.
    do {
        fd = ::openat(dirfd, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::optional<std::string> read_regular_file_at(int dirfd, const char* name, bool follow, std::uint64_t cap) {
    // O_NONBLOCK: opening a FIFO must never wait for a writer.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
    int raw;
    do {
        raw = ::openat(dirfd, name, flags);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) return std::nullopt;
    UniqueFd fd(raw);
    struct stat st{};
    // The type is checked on the opened descriptor, so the file actually opened is the one that
    // must be regular.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string out;
    const std::uint64_t limit = cap + 1;
    // The first buffer is the reported size plus one, so an unchanged file ends with one short
    // read: 100 bytes with cap 1000 fill 100 of 101 bytes, and the loop stops.
    out.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)) + 1)));
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            // With cap 50 and a 60-byte file, the buffer is 51 bytes. It fills, the loop stops at
            // limit, and the result is refused below.
            if (out.size() >= limit) break;
            // A file that grew since fstat fills the buffer, which then grows to twice its size
            // plus 4096, never past limit.
            out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, out.size() * 2 + 4096)));
        }
        const std::size_t asked = out.size() - used;
        const ssize_t n = ::read(fd.get(), out.data() + used, asked);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
        // A regular file gives less than asked only at its end.
        if (static_cast<std::size_t>(n) < asked) break;
    }
    out.resize(used);
    // More than cap bytes means the file is too large, and nothing is returned rather than a
    // cut-off text.
    if (used > cap) return std::nullopt;
    return out;
}

std::optional<std::string> canonical_path(const std::string& path) {
    // c_str would stop at an embedded NUL and resolve a different, shorter path.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    // realpath with a null buffer allocates its result with malloc, and the unique_ptr frees it on
    // every path.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::optional<std::string> current_directory() {
    std::string buffer(4096, '\0');
    // The buffer doubles on each ERANGE, for eight tries, the last at 512 KiB; any other failure
    // gives nothing at once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Copying through c_str drops the unused NUL padding.
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.c_str());
        if (errno != ERANGE) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    return std::nullopt;
}

std::optional<std::string> path_of_descriptor(int fd) {
#if defined(__linux__)
    // The kernel names the file a descriptor refers to; this works however
    // deep the file lies.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    std::string target(PATH_MAX, '\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        // readlink neither terminates its result nor reports truncation. A result that fills the
        // whole buffer may be cut short, so the buffer grows fourfold, for up to six tries.
        const ssize_t n = ::readlink(proc.c_str(), target.data(), target.size());
        if (n < 0) break;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            // A target that is not an absolute path, as the kernel gives for pipes and sockets,
            // yields nothing.
            if (!target.empty() && target.front() == '/') return target;
            break;
        }
        target.resize(target.size() * 4);
    }
#else
    (void)fd;
#endif
    return std::nullopt;
}

bool has_mount_below(std::string_view mountinfo, std::string_view dir) {
    // Each line: mount id, parent id, device, root, mount point, ...; the
    // mount point has space, tab, newline and backslash written as \ooo.
    std::size_t pos = 0;
    while (pos < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', pos);
        if (end == std::string_view::npos) end = mountinfo.size();
        const std::string_view line = mountinfo.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        std::size_t start = 0;
        // Skipping four fields leaves start on the fifth one, the mount point.
        for (int field = 0; field < 4; ++field) {
            start = line.find(' ', start);
            if (start == std::string_view::npos) return true;  // unreadable table: assume the worst
            ++start;
        }
        // If no field follows the mount point, find returns npos and substr keeps the rest of the
        // line.
        const std::string_view raw = line.substr(start, line.find(' ', start) - start);
        std::string point;
        point.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // An escape is a backslash and three octal digits, the first at most 3 so the value
            // fits a byte: \040 decodes to 4 × 8 = 32, a space.
            if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '3' && raw[i + 2] >= '0' &&
                raw[i + 2] <= '7' && raw[i + 3] >= '0' && raw[i + 3] <= '7') {
                point.push_back(
                    static_cast<char>((raw[i + 1] - '0') * 64 + (raw[i + 2] - '0') * 8 + (raw[i + 3] - '0')));
                i += 3;
            } else {
                point.push_back(raw[i]);
            }
        }
        // Only mounts strictly below count. With dir /srv/app, a mount at /srv/app/data counts,
        // /srv/app itself does not, and /srv/application fails path_within.
        if (point != dir && path_within(point, dir)) return true;
    }
    return false;
}

std::optional<std::string> canonical_at(int dirfd, const char* name, const std::string& full_path) {
#if defined(__linux__) && defined(O_PATH)
    // The kernel names the file an O_PATH descriptor refers to; this works
    // however deep the file lies.
    int raw;
    do {
        // O_PATH opens without needing read permission on the file, and a final link is followed.
        raw = ::openat(dirfd, name, O_PATH | O_CLOEXEC);
    } while (raw < 0 && errno == EINTR);
    // A failed open gives nothing here; full_path is resolved only when the kernel cannot name the
    // opened file.
    if (raw < 0) return std::nullopt;
    UniqueFd fd(raw);
    if (std::optional<std::string> path = path_of_descriptor(fd.get())) return path;
#else
    (void)dirfd;
    (void)name;
#endif
    return canonical_path(full_path);
}

bool path_within(std::string_view path, std::string_view root) {
    // Every absolute path lies within the root directory; the boundary test below does not fit a
    // root that ends in a slash.
    if (root == "/") return !path.empty() && path.front() == '/';
    if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
    // The prefix must end at a component boundary: root "/a" holds "/a" and "/a/b" but not "/ab".
    return path.size() == root.size() || path[root.size()] == '/';
}

std::string error_text(int err) {
    char buf[256];
    buf[0] = '\0';
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* s = ::strerror_r(err, buf, sizeof buf);
    return std::string(s != nullptr ? s : "unknown error");
#else
    if (::strerror_r(err, buf, sizeof buf) != 0) return "error " + std::to_string(err);
    return std::string(buf);
#endif
}

std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    // A slash is added only when needed: join("/", "b") gives "/b", join("/a", "b") gives "/a/b",
    // and an empty dir gives the name alone.
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

bool is_directory(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat st{};
    // stat follows links, so a link to a directory counts as a directory.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    if (path.find('\0') != std::string::npos) return false;
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

namespace {

Status status_from(const struct stat& st) {
    Status out;
    // Symlink can come only from a status taken without following the final link.
    out.type = S_ISDIR(st.st_mode)   ? EntryType::Directory
               : S_ISREG(st.st_mode) ? EntryType::Regular
               : S_ISLNK(st.st_mode) ? EntryType::Symlink
                                     : EntryType::Other;
    // A negative st_size is clamped to 0 before the unsigned cast.
    out.size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    return out;
}

}  // namespace

int status_at(int dirfd, const char* name, bool follow, Status& out) {
    struct stat st{};
    if (::fstatat(dirfd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return errno;
    out = status_from(st);
    return 0;
}

int status_of(int fd, Status& out) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return errno;
    out = status_from(st);
    return 0;
}

int metadata_of(const std::string& path, Metadata& out) {
    // A path holding a NUL names no file and is reported as ENOENT, like a missing one.
    if (path.find('\0') != std::string::npos) return ENOENT;
    struct stat st{};
    // lstat describes a final link itself, not its target.
    if (::lstat(path.c_str(), &st) != 0) return errno;
    out.regular = S_ISREG(st.st_mode);
    out.size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    return 0;
}

std::optional<std::string> read_file_capped(const std::string& path, std::uint64_t cap) {
    // A path holding a NUL names no file.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    int fd;
    do {
        // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    std::string out;
    const std::size_t limit = static_cast<std::size_t>(cap) + 1;
    constexpr std::size_t kProbe = 4096;
    constexpr std::size_t kMaxChunk = 1024 * 1024;
    // The buffer grows by zero-filled chunks, so the first one is sized to
    // the file (plus one byte to meet its end) when its size is known, and
    // the read after a short one only probes for the end. A size of 0 says
    // nothing (files under /proc report it): the first read is a probe.
    std::size_t chunk = 64 * 1024;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
        chunk =
            st.st_size == 0
                ? kProbe
                : static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) + 1, limit));
    }
    bool ok = true;
    // A short read does not end the loop, since files such as those under /proc may return less
    // than asked before their end. Only an empty read or reaching limit ends it.
    while (out.size() < limit) {
        const std::size_t want = std::min(chunk, limit - out.size());
        const std::size_t old = out.size();
        out.resize(old + want);
        const ssize_t n = ::read(fd, out.data() + old, want);
        if (n < 0) {
            // The zero-filled room is taken back before a retry, so out holds only bytes that were
            // read.
            out.resize(old);
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        out.resize(old + static_cast<std::size_t>(n));
        if (n == 0) break;
        // After a short read, the next read asks only 4096 bytes to probe for the end; otherwise
        // the reads double, up to 1 MiB. A 10-byte file with cap 100 fills 10 of 11 bytes, then
        // asks for 91 and gets 0.
        chunk = static_cast<std::size_t>(n) < want ? kProbe : std::min(chunk * 2, kMaxChunk);
    }
    ::close(fd);
    // A read error, or more than cap bytes read, gives nothing.
    if (!ok || out.size() > cap) return std::nullopt;
    return out;
}

}  // namespace zorvan::disk
