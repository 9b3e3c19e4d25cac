#include "fileset/walk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <utility>

#include "platform/disk/disk.hpp"
#include "platform/gitignore/gitignore.hpp"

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

// One directory being walked: its sorted listing and the position reached.
struct Frame {
    std::string rel;            // repository-relative path, raw bytes ("" = root)
    std::size_t name_len = 0;   // length of its last component
    std::size_t depth = 0;      // number of components
    UniqueFd fd;                // may be closed while deeper levels are walked
    bool via_link = false;      // entered through a followed symbolic link
    DirListing listing;
    std::size_t next = 0;
    // Ignore files found here, in ascending precedence.
    std::vector<gitignore::RuleSet> rule_sets;
    std::optional<std::string> gitignore_bytes;  // this directory's .gitignore as read
    dev_t dev = 0;  // identity, recorded when links are followed
    ino_t ino = 0;
    bool rel_utf8 = true;
    bool rel_backslash = false;
};

struct Walk {
    const std::string& root;
    std::optional<std::uint64_t> max_files;
    bool follow;
    const std::vector<std::string>& extra_names;
    std::optional<std::uint64_t> max_depth;

    FileSet out;
    std::string root_display;
    std::optional<std::string> canonical_root;
    std::vector<Frame> frames;
    std::vector<std::size_t> ruled;  // indexes of frames holding rule sets
    std::size_t open_fds = 0;
    std::size_t lowest_open = 0;     // no frame below this index holds a descriptor
    // Following links: how often each directory was entered.
    std::map<std::pair<dev_t, ino_t>, std::uint32_t> walks;
    std::string path;                // scratch: the current entry's path

    std::string full_path(std::string_view rel) const {
        std::string p = root;
        if (rel.empty()) return p;
        if (p.empty() || p.back() != '/') p.push_back('/');
        p.append(rel);
        return p;
    }

    void walk_error(std::string message) { out.problems.push_back({root_display, std::move(message)}); }

    void read_error(std::string_view rel, int err) {
        walk_error("cannot read directory " + display_form(full_path(rel)) + ": " + disk::error_text(err));
    }

    gitignore::Decision ignore_decision(std::string_view p, std::string_view name, bool is_dir) const {
        for (auto fi = ruled.rbegin(); fi != ruled.rend(); ++fi) {
            const Frame& f = frames[*fi];
            const std::string_view relative = f.rel.empty() ? p : p.substr(f.rel.size() + 1);
            for (auto set = f.rule_sets.rbegin(); set != f.rule_sets.rend(); ++set) {
                for (auto rule = set->rules.rbegin(); rule != set->rules.rend(); ++rule) {
                    if (gitignore::rule_matches(*rule, relative, name, is_dir)) {
                        return rule->negated ? gitignore::Decision::Whitelist : gitignore::Decision::Ignore;
                    }
                }
            }
        }
        return gitignore::Decision::None;
    }

    bool readable_kind(EntryType t) const {
        return t == EntryType::Regular || t == EntryType::Unknown || (follow && t == EntryType::Symlink);
    }

    void add_rules(Frame& f, const std::optional<std::string>& bytes) {
        if (!bytes) return;
        gitignore::ParsedRules parsed = gitignore::parse_rules(*bytes, f.rel);
        if (!parsed.rules.rules.empty()) f.rule_sets.push_back(std::move(parsed.rules));
    }

    // Reads the ignore files of a directory just listed, in ascending
    // precedence: .git/info/exclude, .gitignore, the extra names in order.
    void load_rules(Frame& f) {
        const int fd = f.fd.get();
        if (const auto* git = f.listing.find(".git");
            git != nullptr && (git->type == EntryType::Directory || git->type == EntryType::Unknown ||
                               (follow && git->type == EntryType::Symlink))) {
            add_rules(f, disk::read_regular_file_at(fd, ".git/info/exclude", follow, kMaxFileBytes));
        }
        if (const auto* gi = f.listing.find(".gitignore"); gi != nullptr && readable_kind(gi->type)) {
            f.gitignore_bytes = disk::read_regular_file_at(fd, ".gitignore", follow, kMaxFileBytes);
            add_rules(f, f.gitignore_bytes);
        }
        for (const std::string& name : extra_names) {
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
            add_rules(f, disk::read_regular_file_at(fd, name.c_str(), follow, kMaxFileBytes));
        }
        if (!f.rule_sets.empty()) ruled.push_back(frames.size() - 1);
    }

    void note_opened() {
        ++open_fds;
        // Close the outermost descriptors beyond the budget.
        while (open_fds > kMaxOpenDirs && lowest_open + 1 < frames.size()) {
            Frame& f = frames[lowest_open];
            if (f.fd.valid()) {
                f.fd.reset();
                --open_fds;
            }
            ++lowest_open;
        }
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
        if (follow) {
            struct stat st {};
            if (::fstat(fd.get(), &st) == 0) {
                f.dev = st.st_dev;
                f.ino = st.st_ino;
                const std::uint32_t n = ++walks[{st.st_dev, st.st_ino}];
                if (n > kMaxWalksPerDirectory) {
                    if (n == kMaxWalksPerDirectory + 1) {
                        walk_error("directory reached through symbolic links too many times: " +
                                   display_form(full_path(f.rel)));
                    }
                    return false;
                }
            }
        }
        if (const int err = disk::list_directory(fd.get(), f.listing); err != 0) {
            read_error(f.rel, err);
            return false;
        }
        f.fd = std::move(fd);
        frames.push_back(std::move(f));
        note_opened();
        load_rules(frames.back());
        return true;
    }

    void leave() {
        Frame& f = frames.back();
        if (f.fd.valid()) --open_fds;
        if (!ruled.empty() && ruled.back() == frames.size() - 1) ruled.pop_back();
        frames.pop_back();
        if (lowest_open > frames.size()) lowest_open = frames.size();
    }

    // Makes sure frame `idx` holds a descriptor, reopening the chain of
    // directories from the nearest ancestor that still holds one.
    bool ensure_open(std::size_t idx) {
        if (frames[idx].fd.valid()) return true;
        std::size_t j = idx;
        while (j > 0 && !frames[j - 1].fd.valid()) --j;
        if (j == 0) {
            UniqueFd fd(disk::open_dir_at(AT_FDCWD, root.c_str(), true));
            if (!fd.valid()) return false;
            frames[0].fd = std::move(fd);
            ++open_fds;
            j = 1;
        }
        if (lowest_open > j - 1) lowest_open = j - 1;
        for (std::size_t k = j; k <= idx; ++k) {
            Frame& f = frames[k];
            const std::string name = f.rel.substr(f.rel.size() - f.name_len);
            UniqueFd fd(disk::open_dir_at(frames[k - 1].fd.get(), name.c_str(), f.via_link));
            if (!fd.valid()) return false;
            f.fd = std::move(fd);
            ++open_fds;
        }
        while (open_fds > kMaxOpenDirs && lowest_open < idx) {
            Frame& f = frames[lowest_open];
            if (f.fd.valid()) {
                f.fd.reset();
                --open_fds;
            }
            ++lowest_open;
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
            struct stat st {};
            if (::fstatat(dirfd, p.c_str(), &st, 0) == 0) return true;
        }
        return false;
    }

    // Returns false when the walk must stop (file budget used up).
    bool step() {
        const std::size_t idx = frames.size() - 1;
        Frame& f = frames[idx];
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
        const int dirfd = f.fd.get();
        const char* name_z = f.listing.c_name(entry);

        path.assign(f.rel);
        if (!f.rel.empty()) path.push_back('/');
        path.append(name);

        EntryType type = entry.type;
        struct stat st {};
        bool have_stat = false;
        int stat_error = 0;
        if (type == EntryType::Unknown) {
            if (::fstatat(dirfd, name_z, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;  // vanished
            have_stat = true;
            type = S_ISDIR(st.st_mode)   ? EntryType::Directory
                   : S_ISREG(st.st_mode) ? EntryType::Regular
                   : S_ISLNK(st.st_mode) ? EntryType::Symlink
                                         : EntryType::Other;
        }
        const bool is_link = type == EntryType::Symlink;
        if (is_link) {
            if (!follow) return true;  // an unfollowed link is not a file
            have_stat = ::fstatat(dirfd, name_z, &st, 0) == 0;
            if (have_stat) {
                type = S_ISDIR(st.st_mode) ? EntryType::Directory
                       : S_ISREG(st.st_mode) ? EntryType::Regular
                                             : EntryType::Other;
            } else {
                // A dangling link: a file whose metadata is unavailable.
                stat_error = errno;
                type = EntryType::Regular;
            }
        }
        // FIFOs, sockets and devices are neither listed nor opened.
        if (type != EntryType::Directory && type != EntryType::Regular) return true;
        const bool is_dir = type == EntryType::Directory;

        if (!ruled.empty() && ignore_decision(path, name, is_dir) == gitignore::Decision::Ignore) return true;

        // The entry filter: links leading out of the walk root are left out.
        if (is_link && canonical_root) {
            const auto canonical = disk::canonical_at(dirfd, name_z, full_path(path));
            if (canonical && !disk::path_within(*canonical, *canonical_root)) return true;
        }
        const bool name_utf8 = is_valid_utf8(name);
        const bool name_backslash = name.find('\\') != std::string_view::npos;
        if (is_dir) {
            if (pruned(dirfd, name)) return true;
            if (max_depth && f.depth + 1 > *max_depth) return true;
            if (is_link) {
                for (const Frame& a : frames) {
                    if (a.dev == st.st_dev && a.ino == st.st_ino) {
                        walk_error("File system loop found: " + display_form(full_path(path)) +
                                   " points to an ancestor " + display_form(full_path(a.rel)));
                        return true;
                    }
                }
            }
            UniqueFd fd(disk::open_dir_at(dirfd, name_z, is_link));
            if (!fd.valid()) {
                read_error(path, errno);
                return true;
            }
            enter(std::move(fd), path, name.size(), f.depth + 1, is_link, f.rel_utf8 && name_utf8,
                  f.rel_backslash || name_backslash);
            return true;
        }

        // A file.
        if (max_files && out.entries.size() >= *max_files) {
            out.budget_exceeded = true;
            return false;
        }
        if (!(f.rel_utf8 && name_utf8)) {
            out.problems.push_back({display_form(path), "path is not valid UTF-8"});
            return true;
        }
        // A "\" is an ordinary byte of a name here; no repository path can
        // hold it, and turning it into "/" would name another file.
        if (f.rel_backslash || name_backslash) {
            out.problems.push_back({display_form(path), "path is not a valid repository path"});
            return true;
        }
        if (max_depth && f.depth > *max_depth) return true;
        if (!have_stat && stat_error == 0) {
            if (::fstatat(dirfd, name_z, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                have_stat = true;
            } else {
                stat_error = errno;
            }
        }
        if (!have_stat) {
            out.problems.push_back({path, "metadata unavailable: " + disk::error_text(stat_error)});
            return true;
        }
        if (!S_ISREG(st.st_mode)) return true;  // replaced by something else meanwhile
        if (name == ".gitignore") {
            // The bytes were read for the directory's rules on entering it.
            const std::optional<std::string>& bytes = f.gitignore_bytes;
            if (bytes && is_lfs_pointer(*bytes)) {
                out.problems.push_back({path, "Git LFS pointer does not contain the file content"});
                out.incomplete = true;
            }
        }
        out.entries.emplace_hint(out.entries.end(), path, static_cast<std::uint64_t>(st.st_size));
        return true;
    }

    FileSet run() {
        out.source = DiskSource{root};
        root_display = display_form(root);
        struct stat st {};
        // A path holding NUL names no file.
        if (root.find('\0') != std::string::npos || ::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            out.problems.push_back({root_display, "scan root does not exist or is not a directory",
                                    FileProblemKind::ScanRootUnavailable});
            return std::move(out);
        }
        if (follow) canonical_root = disk::canonical_path(root);
        UniqueFd fd(disk::open_dir_at(AT_FDCWD, root.c_str(), true));
        if (!fd.valid()) {
            read_error("", errno);
            return std::move(out);
        }
        if (!enter(std::move(fd), std::string(), 0, 0, false, true, false)) return std::move(out);
        while (!frames.empty()) {
            if (!step()) break;
        }
        frames.clear();
        return std::move(out);
    }
};

}  // namespace

bool is_always_pruned_name(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        ".git",        ".hg",          ".venv",         "venv",         ".tox",
        ".nox",        ".eggs",        "__pycache__",   ".mypy_cache",  ".ruff_cache",
        ".pytest_cache", "node_modules", "site-packages"};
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
    Walk walk{walk_root, max_files, follow_symlinks, extra_names, max_depth, {}, {}, {}, {}, {}, 0, 0, {}, {}};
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
