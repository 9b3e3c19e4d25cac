// The floor a directory walk can hope for: sorted depth-first listing on one
// thread, fstatat on every regular file, relative paths collected, no
// ignore rules and no pruning. Prints the number of files found.
//
//   floor_walk ROOT
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// One open directory on the walk stack. `fd` is closed by main when the entry is popped. `rel` is
// its path from ROOT, empty for the root. `names` holds every entry name back to back with no
// separator. `order` lists (offset, length) slices of `names` in sorted order, with `types`
// running parallel to it. `next` is the index in `order` of the next entry to visit.
struct Dir {
    int fd;
    std::string rel;
    std::string names;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order;  // offset, length
    std::vector<unsigned char> types;
    std::size_t next = 0;
};

// Fills `d` from raw getdents64 records, skipping "." and "..", then sorts an index permutation by
// byte-wise name order. For example, entries "b" then "a" give names "ba" and idx {(0,1),(1,1)},
// and the sort puts (1,1) first. The function returns true in every case.
bool list(Dir& d) {
    // Shared by every call, which is fine because each listing is read to the end before the next
    // directory is listed; the 8-byte alignment lets the dirent64 records be read in place.
    alignas(8) static char buf[32 * 1024];
    std::vector<std::pair<std::uint32_t, std::uint32_t>> idx;
    std::vector<unsigned char> types;
    for (;;) {
        // A return of 0 marks the end of the directory; a negative return also stops the loop.
        const long n = syscall(SYS_getdents64, d.fd, buf, sizeof buf);
        if (n <= 0) break;
        for (long pos = 0; pos < n;) {
            auto* e = reinterpret_cast<dirent64*>(buf + pos);
            // Advances before the "." and ".." check so skipped records still move `pos` on.
            pos += e->d_reclen;
            const std::size_t len = std::strlen(e->d_name);
            if ((len == 1 && e->d_name[0] == '.') || (len == 2 && e->d_name[0] == '.' && e->d_name[1] == '.')) continue;
            idx.emplace_back(static_cast<std::uint32_t>(d.names.size()), static_cast<std::uint32_t>(len));
            types.push_back(e->d_type);
            d.names.append(e->d_name, len);
        }
    }
    std::vector<std::size_t> perm(idx.size());
    for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = i;
    const std::string_view names = d.names;
    // Sorting indices keeps the names in one buffer; string_view comparison is byte-wise.
    std::sort(perm.begin(), perm.end(), [&](std::size_t a, std::size_t b) {
        return names.substr(idx[a].first, idx[a].second) < names.substr(idx[b].first, idx[b].second);
    });
    for (const std::size_t p : perm) {
        d.order.push_back(idx[p]);
        d.types.push_back(types[p]);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor_walk ROOT\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::uint64_t>> files;
    std::vector<Dir> stack;
    const int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return 1;
    stack.push_back(Dir{root, "", {}, {}, {}, 0});
    list(stack.back());
    std::string path;
    while (!stack.empty()) {
        // `d` is not touched after the push_back below, which may reallocate `stack`.
        Dir& d = stack.back();
        // A directory is closed only once all its entries are done, because its fd anchors the
        // openat and fstatat calls on its remaining siblings.
        if (d.next >= d.order.size()) {
            close(d.fd);
            stack.pop_back();
            continue;
        }
        // The post-increment saves the resume point, so after a child's subtree is popped the walk
        // continues with the next sibling: depth-first in sorted order.
        const std::size_t i = d.next++;
        const std::string name = d.names.substr(d.order[i].first, d.order[i].second);
        path = d.rel;
        if (!path.empty()) path.push_back('/');
        path += name;
        unsigned char type = d.types[i];
        struct stat st{};
        // Entries without a d_type fall back to a no-follow stat. Anything that is neither a
        // directory nor a regular file stays DT_UNKNOWN and is skipped.
        if (type == DT_UNKNOWN) {
            if (fstatat(d.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            // O_NOFOLLOW keeps the walk from descending through a symlink; a failed open skips the
            // entry.
            const int fd = openat(d.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            stack.push_back(Dir{fd, path, {}, {}, {}, 0});
            list(stack.back());
        } else if (type == DT_REG) {
            if (fstatat(d.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            files.emplace_back(path, static_cast<std::uint64_t>(st.st_size));
        }
    }
    // Only the count is printed, but the paths and sizes are still collected so their cost is part
    // of the time.
    std::printf("%zu\n", files.size());
    return 0;
}
