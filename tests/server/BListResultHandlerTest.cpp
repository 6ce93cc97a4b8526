#include <gtest/gtest.h>

#include <string>

#include "core/streams/MemZubStream.h"
#include "server/BListResultHandler.h"

using namespace std::string_literals;

namespace {

void parse(BListResultHandler& handler, const std::string& bytes) {
    MemZubStream stream;
    stream.attach(bytes.data(), bytes.size());
    handler.parse(stream);
}

std::string itemText(const BListResultHandler& handler, std::size_t index) {
    const auto* item = handler.getItem(index);
    return item && item->getCount() > 0
               ? std::string(reinterpret_cast<const char*>(item->data()), item->getCount())
               : std::string();
}

} // namespace

TEST(BListResultHandler, EachFieldIsOneBufferOfTheLastResult) {
    BListResultHandler handler;
    // A first result, then a second one with three fields, the middle one empty and one holding
    // bytes that are not text (zero bytes included).
    const std::string binary = "MZ\x00\x01\xff"s;
    parse(handler, "\x01\x00\x03\x00\x05\x03old\x04\x00\x02"s);
    parse(handler, "\x01\x00\x03\x00\x05\x05"s + binary + "\x05\x00\x05\x03new\x04\x00\x02"s);
    ASSERT_EQ(handler.getCount(), 3u);
    EXPECT_EQ(itemText(handler, 0), binary);
    ASSERT_NE(handler.getItem(1), nullptr);
    EXPECT_EQ(handler.getItem(1)->getCount(), 0u);
    EXPECT_EQ(itemText(handler, 2), "new");
    EXPECT_EQ(handler.getItem(3), nullptr);
}

TEST(BListResultHandler, AClaimedLengthBeyondTheAnswerFailsWithoutReservingIt) {
    BListResultHandler handler;
    // A field claiming 0x0FFFFFFF bytes (five-byte length) followed by only three.
    EXPECT_THROW(parse(handler, "\x01\x00\x05\x80\xff\xff\xff\x7f"
                                "abc"s),
                 ZubReadException);
}
