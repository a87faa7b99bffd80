// The copy semantics of messages.
#include <gtest/gtest.h>

#include "messages/message.hpp"

namespace quillet {
namespace {

TEST(MessageTest, CopiesAreIndependentOfTheOriginal) {
    ListTorrentsResponse page;
    page.total = 2;
    page.torrents.resize(2);
    page.torrents[0].name = "alpha";
    Message original = Message::TorrentsLoaded{3, 0, page};

    {
        Message copy = original;
        // The page sits behind a pointer-like member, so a copy that shared it would let this
        // write reach the original, which must still read "alpha" at the end.
        copy.get_if<Message::TorrentsLoaded>()->page->torrents[0].name = "changed";
        // Starting from a different alternative makes the assignment replace the held type as well
        // as its value.
        Message assigned = Message::Ignore{};
        assigned = copy;
        EXPECT_EQ(assigned.get_if<Message::TorrentsLoaded>()->page->torrents[0].name, "changed");
    }

    const auto* loaded = original.get_if<Message::TorrentsLoaded>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->page->torrents[0].name, "alpha");
    EXPECT_EQ(loaded->generation, 3u);
    EXPECT_EQ(original.get_if<Message::Tick>(), nullptr);

    ServerProfile profile{"home", "https://127.0.0.1:1", "/ca.pem", "secret", "aa:bb"};
    Message tested = Message::ServerTested{profile, "aa:bb", fail("Unavailable: down")};
    Message tested_copy = tested;
    // Overwriting the source once the copy is taken shows that the copy holds its own profile and
    // status and does not refer back to this message.
    tested = Message::Ignore{};
    const auto* copy = tested_copy.get_if<Message::ServerTested>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->profile, profile);
    EXPECT_EQ(copy->status.error(), "Unavailable: down");
}

}  // namespace
}  // namespace quillet
