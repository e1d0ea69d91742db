// The checksum that names a band's scene and switches.
#include "io/byte_digest.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace morvante::testing {
namespace {

// FNV-1a's published values: a change of the function would strand every band written before.
TEST(ByteDigest, KnownValues) {
    ByteDigest empty;
    EXPECT_EQ(empty.value(), 0xCBF29CE484222325u);
    ByteDigest a;
    a.add("a");
    EXPECT_EQ(a.value(), 0xAF63DC4C8601EC8Cu);
    ByteDigest foobar;
    foobar.add("foo");
    foobar.add("bar");
    EXPECT_EQ(foobar.value(), 0x85944171F73967E8u);
}

TEST(ByteDigest, EveryByteAndTheLengthCount) {
    const std::string base(100, 'x');
    ByteDigest whole;
    whole.add(base);
    for (std::size_t at = 0; at < base.size(); ++at) {
        std::string changed = base;
        changed[at] = 'y';
        ByteDigest digest;
        digest.add(changed);
        EXPECT_NE(digest.value(), whole.value()) << "byte " << at;
    }
    ByteDigest longer;
    longer.add(base + '\0');
    EXPECT_NE(longer.value(), whole.value());
}

}  // namespace
}  // namespace morvante::testing
