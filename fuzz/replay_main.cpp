// Replays the fuzz targets over seed files and over deterministic mutations
// of them (byte flips, truncations, duplications, insertions of syntax
// characters), so the ordinary test suite exercises every target.
//   fuzz_replay [--mutations N] FILE_OR_DIR...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Declared here and defined by the fuzz entry linked into the same binary; when ZORVAN_FUZZ_TARGET
// is not defined, that entry runs every target on each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Hands the string's bytes over unchanged, embedded NUL bytes included, and ignores the entry's
// return value.
void run(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// Applies 1 to 8 random edits in a row, so later edits work on the result of earlier ones.
std::string mutate(const std::string& seed, std::mt19937& rng) {
    static constexpr char kSyntax[] = "()[]{}:;,.'\"\\#*?!/=@\n\r\t \xff\xc3";
    std::string out = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        // The position may equal the length, so an insertion or duplication can append at the end,
        // while a flip or erase there does nothing.
        const std::size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
        switch (rng() % 5) {
            case 0:
                if (at < out.size()) out[at] = static_cast<char>(out[at] ^ (1u << (rng() % 8)));
                break;
            case 1:
                // The size minus one leaves out the string literal's terminating NUL, so only the
                // listed characters are inserted.
                out.insert(at, 1, kSyntax[rng() % (sizeof kSyntax - 1)]);
                break;
            case 2:
                out.resize(at);
                break;
            case 3: {
                // Copies up to 64 bytes starting at the position, clipped to what remains: with 10
                // bytes and position 7, at most 3 bytes are copied, and at the end nothing is.
                const std::size_t len = std::min<std::size_t>(out.size() - std::min(at, out.size()), 1 + rng() % 64);
                out.insert(at, out.substr(std::min(at, out.size()), len));
                break;
            }
            default:
                if (at < out.size()) out.erase(at, 1 + rng() % 4);
                break;
        }
    }
    return out;
}

}  // namespace

// Options and paths may be interleaved; a non-numeric or missing count after --mutations makes
// atoi give 0, so only the seeds themselves run.
int main(int argc, char** argv) {
    int mutations = 200;
    std::vector<std::string> seeds;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
            mutations = std::atoi(argv[++i]);
            continue;
        }
        const std::filesystem::path p(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(p)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(p)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
        } else {
            files.push_back(p);
        }
        // Sorting each argument's files makes the seed order, and with it every mutation drawn
        // from the shared generator, independent of directory iteration order.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::stringstream buffer;
            buffer << in.rdbuf();
            seeds.push_back(buffer.str());
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz_replay: no seed inputs\n");
        return 2;
    }
    // One fixed-seed generator serves all seeds, so the same arguments always yield the same
    // inputs, but adding a seed changes the mutations of every seed after it.
    std::mt19937 rng(20261213);
    std::size_t runs = 0;
    for (const std::string& seed : seeds) {
        run(seed);
        ++runs;
        // The count covers each seed plus each of its mutations.
        for (int m = 0; m < mutations; ++m, ++runs) run(mutate(seed, rng));
    }
    std::printf("fuzz_replay: %zu inputs from %zu seeds\n", runs, seeds.size());
    return 0;
}
