// The native choosers on a machine without a display: a cancelled result, not a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "remote/file_chooser.hpp"

namespace quillet {
namespace {

TEST(FileChooser, WithoutADisplayEveryChooserAnswersNone) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::promise<std::optional<std::string>> file;
    std::promise<std::optional<std::string>> folder;
    open_file_chooser("BitTorrent", "torrent", [&](auto path) { file.set_value(path); });
    open_folder_chooser([&](auto path) { folder.set_value(path); });
    EXPECT_EQ(file.get_future().get(), std::nullopt);
    EXPECT_EQ(folder.get_future().get(), std::nullopt);
}

}  // namespace
}  // namespace quillet
