// The native choosers on a machine without a display: an answer saying none could open, not a
// crash and not a wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "platform/file_chooser.hpp"

namespace quillet {
namespace {

TEST(FileChooser, WithoutADisplayEveryChooserAnswersUnavailable) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::promise<ChooserResult> file;
    std::promise<ChooserResult> folder;
    open_file_chooser("BitTorrent", "torrent", [&](ChooserResult r) { file.set_value(r); });
    open_folder_chooser([&](ChooserResult r) { folder.set_value(r); });
    for (std::promise<ChooserResult>* answer : {&file, &folder}) {
        const ChooserResult result = answer->get_future().get();
        EXPECT_EQ(result.path, std::nullopt);
        EXPECT_TRUE(result.unavailable);
    }
}

}  // namespace
}  // namespace quillet
