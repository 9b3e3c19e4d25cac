#include "model/fields.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zorvan {
namespace {

// The byte offset of each table entry's member inside the record.
template <typename R>
std::vector<std::ptrdiff_t> member_offsets() {
    const R record{};
    const auto* base = reinterpret_cast<const unsigned char*>(&record);
    std::vector<std::ptrdiff_t> out;
    for_each_field<R>([&](const auto& field) {
        out.push_back(reinterpret_cast<const unsigned char*>(&(record.*field.member)) - base);
    });
    return out;
}

// Every record's table lists its members in declaration order (members are
// laid out in that order), each once; the compile-time check in fields.hpp
// has already held the count to the record's.
TEST(FieldTables, ListEveryRecordsMembersInDeclarationOrder) {
    std::vector<std::string> names;
    for_each_record(ResultRecords{}, [&]<typename R>() {
        names.emplace_back(RecordInfo<R>::name);
        const std::vector<std::ptrdiff_t> offsets = member_offsets<R>();
        ASSERT_EQ(offsets.size(), kFieldCount<R>) << RecordInfo<R>::name;
        for (std::size_t i = 1; i < offsets.size(); ++i) {
            EXPECT_LT(offsets[i - 1], offsets[i]) << RecordInfo<R>::name << " field " << i;
        }
    });
    EXPECT_EQ(names.size(), 18u);
}

}  // namespace
}  // namespace zorvan
