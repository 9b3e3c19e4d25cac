#include "fileset/walk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <set>
#include <utility>

#include "platform/disk/disk.hpp"
#include "platform/gitignore/gitignore.hpp"
#include "platform/gitignore/ignore_stack.hpp"

namespace zorvan::fileset {
namespace {

using disk::DirListing;
using disk::EntryType;
using disk::UniqueFd;

// Directory descriptors kept open at once. Deeper trees close the
// descriptors of their outer levels and reopen them, one component at a
// time from the nearest open ancestor, when those levels resume.
constexpr std::size_t kMaxOpenDirs = 128;

// When links are followed, the times one directory may be walked. Links can
// make a tree without loops expose a directory under exponentially many
// paths (each level linking twice to the next); beyond this the directory
// is left out with a problem, so the walk stays proportional to the tree.
constexpr std::uint32_t kMaxWalksPerDirectory = 16;

// Directories listed before the walk checks whether listings can end at a
// short read: reading the mount table costs as much as about thirty
// listings save.
constexpr std::size_t kListingsBeforeEndCheck = 128;

// One directory being walked: its sorted listing and the position reached.
struct Frame {
    std::string rel;           // repository-relative path, raw bytes ("" = root)
    std::size_t name_len = 0;  // length of its last component
    std::size_t depth = 0;     // number of components
    UniqueFd fd;               // may be closed while deeper levels are walked
    bool via_link = false;     // entered through a followed symbolic link
    DirListing listing;
    std::size_t next = 0;
    bool gitignore_lfs_pointer = false;  // this directory's .gitignore, as read, is a Git LFS pointer
    std::uint64_t dev = 0;               // identity, recorded when links are followed
    std::uint64_t ino = 0;
    bool rel_utf8 = true;
    bool rel_backslash = false;
};

// What a listed entry is, once links are resolved, and its metadata when
// finding that out needed it.
struct EntryKind {
    bool is_dir = false;
    bool via_link = false;
    bool have_stat = false;
    disk::Status st;
    int stat_error = 0;  // a dangling link: a file whose metadata is unavailable
};

struct WalkSettings {
    const std::string& root;
    std::optional<std::uint64_t> max_files;
    bool follow = false;
    const std::vector<std::string>& extra_names;
    std::optional<std::uint64_t> max_depth;
};

class Walk {
public:
    explicit Walk(const WalkSettings& settings) : s_(settings) {}

    FileSet run() {
        out_.source = DiskSource{s_.root};
        root_display_ = display_form(s_.root);
        if (!disk::is_directory(s_.root)) {
            out_.problems.push_back({root_display_, "scan root does not exist or is not a directory",
                                     FileProblemKind::ScanRootUnavailable});
            return std::move(out_);
        }
        if (s_.follow) canonical_root_ = disk::canonical_path(s_.root);
        UniqueFd fd(disk::open_dir_at(AT_FDCWD, s_.root.c_str(), true));
        if (!fd.valid()) {
            read_error("", errno);
            return std::move(out_);
        }
        if (!enter(std::move(fd), std::string(), 0, 0, false, true, false)) return std::move(out_);
        while (!frames_.empty()) {
            if (!step()) break;
        }
        frames_.clear();
        // Depth-first order puts "a/b" before "a.txt"; the set is in byte order.
        out_.entries.sort();
        return std::move(out_);
    }

private:
    std::string full_path(std::string_view rel) const {
        std::string p = s_.root;
        if (rel.empty()) return p;
        if (p.empty() || p.back() != '/') p.push_back('/');
        p.append(rel);
        return p;
    }

    void walk_error(std::string message) { out_.problems.push_back({root_display_, std::move(message)}); }

    void read_error(std::string_view rel, int err) {
        walk_error("cannot read directory " + display_form(full_path(rel)) + ": " + disk::error_text(err));
    }

    bool readable_kind(EntryType t) const {
        return t == EntryType::Regular || t == EntryType::Unknown || (s_.follow && t == EntryType::Symlink);
    }

    void add_rules(const Frame& f, std::optional<std::string> bytes, std::vector<gitignore::RuleSet>& sets) {
        if (!bytes) return;
        gitignore::ParsedRules parsed = gitignore::parse_rules(*bytes, f.rel);
        if (!parsed.rules.rules.empty()) sets.push_back(std::move(parsed.rules));
    }

    // Reads the ignore files of a directory just listed, in ascending
    // precedence: .git/info/exclude, .gitignore, the extra names in order.
    std::vector<gitignore::RuleSet> load_rules(Frame& f) {
        std::vector<gitignore::RuleSet> sets;
        const int fd = f.fd.get();
        if (const auto* git = f.listing.find(".git");
            git != nullptr && (git->type == EntryType::Directory || git->type == EntryType::Unknown ||
                               (s_.follow && git->type == EntryType::Symlink))) {
            add_rules(f, disk::read_regular_file_at(fd, ".git/info/exclude", s_.follow, kMaxFileBytes), sets);
        }
        if (const auto* gi = f.listing.find(".gitignore"); gi != nullptr && readable_kind(gi->type)) {
            std::optional<std::string> bytes = disk::read_regular_file_at(fd, ".gitignore", s_.follow, kMaxFileBytes);
            f.gitignore_lfs_pointer = bytes && is_lfs_pointer(*bytes);
            add_rules(f, std::move(bytes), sets);
        }
        for (const std::string& name : s_.extra_names) {
            // A name holding NUL, or naming the directory itself, names no file.
            if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) continue;
            // Only a name whose first component is listed here can be opened
            // here.
            const std::string_view first = std::string_view(name).substr(0, name.find('/'));
            if (first.size() == name.size()) {
                const auto* e = f.listing.find(name);
                if (e == nullptr || !readable_kind(e->type)) continue;
            } else if (!first.empty() && first != "." && first != ".." && f.listing.find(first) == nullptr) {
                continue;
            }
            add_rules(f, disk::read_regular_file_at(fd, name.c_str(), s_.follow, kMaxFileBytes), sets);
        }
        return sets;
    }

    void note_opened() {
        ++open_fds_;
        // Close the outermost descriptors beyond the budget.
        while (open_fds_ > kMaxOpenDirs && lowest_open_ + 1 < frames_.size()) {
            Frame& f = frames_[lowest_open_];
            if (f.fd.valid()) {
                f.fd.reset();
                --open_fds_;
            }
            ++lowest_open_;
        }
    }

    // Counts a walk of the directory behind `fd` when links are followed;
    // false when it was walked too often already.
    bool may_walk_again(int fd, Frame& f) {
        disk::Status st;
        if (disk::status_of(fd, st) != 0) return true;
        f.dev = st.device;
        f.ino = st.inode;
        const std::uint32_t n = ++walks_[{st.device, st.inode}];
        if (n <= kMaxWalksPerDirectory) return true;
        if (n == kMaxWalksPerDirectory + 1) {
            walk_error("directory reached through symbolic links too many times: " + display_form(full_path(f.rel)));
        }
        return false;
    }

    // Pushes and lists a directory whose descriptor was just opened.
    bool enter(UniqueFd fd, std::string rel, std::size_t name_len, std::size_t depth, bool via_link, bool rel_utf8,
               bool rel_backslash) {
        Frame f;
        f.rel = std::move(rel);
        f.name_len = name_len;
        f.depth = depth;
        f.via_link = via_link;
        f.rel_utf8 = rel_utf8;
        f.rel_backslash = rel_backslash;
        if (!spare_listings_.empty()) {
            f.listing = std::move(spare_listings_.back());
            spare_listings_.pop_back();
        }
        if (s_.follow && !may_walk_again(fd.get(), f)) return false;
        // Asked of the root, when its descriptor is still open; a followed
        // link may lead onto any file system.
        if (!s_.follow && ++listed_ == kListingsBeforeEndCheck && !frames_.empty() && frames_.front().fd.valid()) {
            listing_end_ = disk::listing_end_below(frames_.front().fd.get());
        }
        if (const int err = disk::list_directory(fd.get(), f.listing, listing_end_); err != 0) {
            read_error(f.rel, err);
            return false;
        }
        f.fd = std::move(fd);
        frames_.push_back(std::move(f));
        note_opened();
        ignores_.enter(load_rules(frames_.back()));
        return true;
    }

    void leave() {
        Frame& f = frames_.back();
        if (f.fd.valid()) --open_fds_;
        ignores_.leave();
        spare_listings_.push_back(std::move(f.listing));
        frames_.pop_back();
        if (lowest_open_ > frames_.size()) lowest_open_ = frames_.size();
    }

    // Makes sure frame `idx` holds a descriptor, reopening the chain of
    // directories from the nearest ancestor that still holds one.
    bool ensure_open(std::size_t idx) {
        if (frames_[idx].fd.valid()) return true;
        std::size_t j = idx;
        while (j > 0 && !frames_[j - 1].fd.valid()) --j;
        if (j == 0) {
            UniqueFd fd(disk::open_dir_at(AT_FDCWD, s_.root.c_str(), true));
            if (!fd.valid()) return false;
            frames_[0].fd = std::move(fd);
            ++open_fds_;
            j = 1;
        }
        if (lowest_open_ > j - 1) lowest_open_ = j - 1;
        for (std::size_t k = j; k <= idx; ++k) {
            Frame& f = frames_[k];
            const std::string name = f.rel.substr(f.rel.size() - f.name_len);
            UniqueFd fd(disk::open_dir_at(frames_[k - 1].fd.get(), name.c_str(), f.via_link));
            if (!fd.valid()) return false;
            f.fd = std::move(fd);
            ++open_fds_;
        }
        while (open_fds_ > kMaxOpenDirs && lowest_open_ < idx) {
            Frame& f = frames_[lowest_open_];
            if (f.fd.valid()) {
                f.fd.reset();
                --open_fds_;
            }
            ++lowest_open_;
        }
        return true;
    }

    bool pruned(int dirfd, std::string_view name) const {
        if (is_always_pruned_name(name)) return true;
        if (!is_marker_pruned_name(name)) return false;
        for (const std::string_view marker : kPruneMarkers) {
            std::string p(name);
            p.push_back('/');
            p.append(marker);
            disk::Status st;
            if (disk::status_at(dirfd, p.c_str(), true, st) == 0) return true;
        }
        return false;
    }

    // Whether a listed entry is a directory or a file to keep, reading its
    // metadata only when the listing's type cannot say: an unknown type, or
    // a link being followed. Nothing for what is neither (FIFOs, sockets,
    // devices, unfollowed links, entries gone meanwhile).
    std::optional<EntryKind> kind_of(int dirfd, const char* name_z, EntryType type) const {
        EntryKind kind;
        if (type == EntryType::Unknown) {
            if (disk::status_at(dirfd, name_z, false, kind.st) != 0) return std::nullopt;  // vanished
            kind.have_stat = true;
            type = kind.st.type;
        }
        if (type == EntryType::Symlink) {
            if (!s_.follow) return std::nullopt;  // an unfollowed link is not a file
            kind.via_link = true;
            kind.stat_error = disk::status_at(dirfd, name_z, true, kind.st);
            kind.have_stat = kind.stat_error == 0;
            type = kind.have_stat ? kind.st.type : EntryType::Regular;
        }
        if (type != EntryType::Directory && type != EntryType::Regular) return std::nullopt;
        kind.is_dir = type == EntryType::Directory;
        return kind;
    }

    // The entry filter: a followed link leading out of the walk root is
    // left out.
    bool leaves_root(int dirfd, const char* name_z) const {
        if (!canonical_root_) return false;
        const auto canonical = disk::canonical_at(dirfd, name_z, full_path(path_));
        return canonical && !disk::path_within(*canonical, *canonical_root_);
    }

    // A followed link to a directory the walk is inside of.
    bool loops_back(const EntryKind& kind) {
        for (const Frame& a : frames_) {
            if (a.dev == kind.st.device && a.ino == kind.st.inode) {
                walk_error("File system loop found: " + display_form(full_path(path_)) + " points to an ancestor " +
                           display_form(full_path(a.rel)));
                return true;
            }
        }
        return false;
    }

    // Enters the directory at path_ unless it is pruned, too deep or a loop.
    void descend(std::size_t idx, std::string_view name, const char* name_z, const EntryKind& kind) {
        const Frame& f = frames_[idx];
        const int dirfd = f.fd.get();
        if (pruned(dirfd, name)) return;
        if (s_.max_depth && f.depth + 1 > *s_.max_depth) return;
        if (kind.via_link && loops_back(kind)) return;
        UniqueFd fd(disk::open_dir_at(dirfd, name_z, kind.via_link));
        if (!fd.valid()) {
            read_error(path_, errno);
            return;
        }
        const bool utf8 = f.rel_utf8 && is_valid_utf8(name);
        const bool backslash = f.rel_backslash || name.find('\\') != std::string_view::npos;
        enter(std::move(fd), path_, name.size(), f.depth + 1, kind.via_link, utf8, backslash);
    }

    // The size of the file at path_: from metadata already read, else
    // unknown until the file is read. A path too long to be opened by name
    // later is measured now, through its directory's descriptor.
    std::uint64_t size_now_or_later(int dirfd, const char* name_z, const EntryKind& kind) const {
        if (kind.have_stat) return kind.st.size;
        if (s_.root.size() + 1 + path_.size() < PATH_MAX) return kUnknownSize;
        disk::Status st;
        return disk::status_at(dirfd, name_z, false, st) == 0 ? st.size : kUnknownSize;
    }

    // Keeps the file at path_ unless its path cannot be a repository path
    // or it lies too deep. Its size is taken from metadata already read;
    // otherwise it is left unknown until the file is read. False when the
    // file budget is used up.
    bool add_file(const Frame& f, int dirfd, std::string_view name, const char* name_z, const EntryKind& kind) {
        if (s_.max_files && out_.entries.size() >= *s_.max_files) {
            out_.budget_exceeded = true;
            return false;
        }
        if (!(f.rel_utf8 && is_valid_utf8(name))) {
            out_.problems.push_back({display_form(path_), "path is not valid UTF-8"});
            return true;
        }
        // A "\" is an ordinary byte of a name here; no repository path can
        // hold it, and turning it into "/" would name another file.
        if (f.rel_backslash || name.find('\\') != std::string_view::npos) {
            out_.problems.push_back({display_form(path_), "path is not a valid repository path"});
            return true;
        }
        if (s_.max_depth && f.depth > *s_.max_depth) return true;
        if (kind.stat_error != 0) {
            out_.problems.push_back({path_, "metadata unavailable: " + disk::error_text(kind.stat_error)});
            return true;
        }
        if (kind.have_stat && kind.st.type != EntryType::Regular) return true;
        if (name == ".gitignore") {
            // The bytes were read for the directory's rules on entering it.
            if (f.gitignore_lfs_pointer) {
                out_.problems.push_back({path_, "Git LFS pointer does not contain the file content"});
                out_.incomplete = true;
            }
        }
        out_.entries.add(path_, size_now_or_later(dirfd, name_z, kind));
        return true;
    }

    // Takes the next entry of the innermost directory, or leaves it when
    // its listing is done. False when the walk must stop (file budget used
    // up).
    bool step() {
        const std::size_t idx = frames_.size() - 1;
        Frame& f = frames_[idx];
        if (f.next >= f.listing.entries.size()) {
            leave();
            return true;
        }
        if (!ensure_open(idx)) {
            read_error(f.rel, errno);
            f.next = f.listing.entries.size();
            return true;
        }
        const DirListing::Entry entry = f.listing.entries[f.next++];
        const std::string_view name = f.listing.name(entry);
        const char* name_z = f.listing.c_name(entry);
        path_.assign(f.rel);
        if (!f.rel.empty()) path_.push_back('/');
        path_.append(name);

        const std::optional<EntryKind> kind = kind_of(f.fd.get(), name_z, entry.type);
        if (!kind) return true;
        if (ignores_.decide(path_, name.size(), kind->is_dir) == gitignore::Decision::Ignore) return true;
        if (kind->via_link && leaves_root(f.fd.get(), name_z)) return true;
        if (kind->is_dir) {
            descend(idx, name, name_z, *kind);  // may grow frames_: f is not used after
            return true;
        }
        return add_file(f, f.fd.get(), name, name_z, *kind);
    }

    const WalkSettings s_;
    FileSet out_;
    // Once the walk has listed kListingsBeforeEndCheck directories, the
    // root's file system and the mount table tell whether listings may end
    // at a short read (the check costs more than it saves in small trees).
    std::size_t listed_ = 0;
    disk::ListingEnd listing_end_ = disk::ListingEnd::EmptyRead;
    std::string root_display_;
    std::optional<std::string> canonical_root_;
    std::vector<Frame> frames_;
    // Listings of directories left, kept for the next directories entered:
    // their buffers are reused instead of allocated and grown for each one.
    // At most as many as the walk was ever deep.
    std::vector<DirListing> spare_listings_;
    gitignore::IgnoreStack ignores_;
    std::size_t open_fds_ = 0;
    std::size_t lowest_open_ = 0;  // no frame below this index holds a descriptor
    // Following links: how often each directory was entered.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> walks_;
    std::string path_;  // the current entry's path
};

}  // namespace

bool is_always_pruned_name(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        ".git",        ".hg",         ".venv",       "venv",          ".tox",         ".nox",         ".eggs",
        "__pycache__", ".mypy_cache", ".ruff_cache", ".pytest_cache", "node_modules", "site-packages"};
    for (const std::string_view n : kNames) {
        if (name == n) return true;
    }
    return name.ends_with(".egg-info");
}

bool is_marker_pruned_name(std::string_view name) { return name == "env" || name == "build" || name == "dist"; }

FileSet walk_directory(const std::string& walk_root, std::optional<std::uint64_t> max_files, bool follow_symlinks,
                       const std::vector<std::string>& extra_ignore_files, std::optional<std::uint64_t> max_depth) {
    // A repeated name reads the same rules again: only its last place, the
    // one of highest precedence, matters.
    // A name that is absolute or steps up with ".." would read a file
    // outside the directory it is looked for in (the same one, for an
    // absolute name, everywhere): such a name names no ignore file.
    std::vector<std::string> extra_names;
    std::set<std::string_view> seen;
    for (auto it = extra_ignore_files.rbegin(); it != extra_ignore_files.rend(); ++it) {
        if (!it->empty() && it->front() == '/') continue;
        if (*it == ".." || it->starts_with("../") || it->find("/../") != std::string::npos || it->ends_with("/..")) {
            continue;
        }
        if (seen.insert(*it).second) extra_names.push_back(*it);
    }
    std::reverse(extra_names.begin(), extra_names.end());
    Walk walk(WalkSettings{.root = walk_root,
                           .max_files = max_files,
                           .follow = follow_symlinks,
                           .extra_names = extra_names,
                           .max_depth = max_depth});
    return walk.run();
}

std::string display_form(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte, per UTF-8.
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c == 0xE0) {
            len = 3;
            lo = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            len = 3;
        } else if (c == 0xED) {
            len = 3;
            hi = 0x9F;
        } else if (c == 0xF0) {
            len = 4;
            lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            len = 4;
        } else if (c == 0xF4) {
            len = 4;
            hi = 0x8F;
        }
        // Consume the longest valid prefix; an incomplete or broken
        // sequence becomes one replacement character.
        std::size_t k = 1;
        if (len != 0) {
            if (i + 1 < n && p[i + 1] >= lo && p[i + 1] <= hi) {
                k = 2;
                while (k < len && i + k < n && p[i + k] >= 0x80 && p[i + k] <= 0xBF) ++k;
            }
        }
        if (len != 0 && k == len) {
            out.append(bytes.substr(i, len));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        i += k;
    }
    return out;
}

}  // namespace zorvan::fileset
