// The bounded disk read returns a file's exact bytes whatever its size in
// relation to the read chunks, and also when the size the file system
// reports is wrong (files under /proc report 0).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fileset/fileset.hpp"
#include "platform/disk/disk.hpp"

namespace zorvan::fileset {
namespace {

class ReadCapped : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReadCapped, ReturnsExactBytes) {
    const std::size_t size = GetParam();
    const auto path = std::filesystem::temp_directory_path() / ("zorvan_read_capped_" + std::to_string(size));
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
    std::ofstream(path, std::ios::binary) << bytes;
    const auto read = disk::read_file_capped(path.string(), kMaxFileBytes);
    std::filesystem::remove(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadCapped,
                         ::testing::Values(0, 1, 4095, 4096, 4097, 65535, 65536, 65537, 300000, kMaxFileBytes - 1));

TEST(ReadCappedProc, FileReportingSizeZeroIsReadWhole) {
    const auto read = disk::read_file_capped("/proc/self/status", kMaxFileBytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_NE(read->find("Name:"), std::string::npos);
    EXPECT_NE(read->find("VmPeak:"), std::string::npos);  // well past the first line
}

TEST(ReadCappedProc, DirectoryGivesNothing) { EXPECT_FALSE(disk::read_file_capped("/tmp", kMaxFileBytes)); }

}  // namespace
}  // namespace zorvan::fileset
