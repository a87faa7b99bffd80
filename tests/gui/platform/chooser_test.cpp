// The native choosers on a machine without a display: an answer saying none could open, not a
// crash and not a wait; and how a session bus for their settings is judged present.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>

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

// A Unix socket that listens at the path for as long as it lives.
struct Listener {
    explicit Listener(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        listening = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(fd, 4) == 0;
    }
    ~Listener() { ::close(fd); }
    int fd = -1;
    bool listening = false;
};

TEST(ChooserEnvironment, ASessionBusCountsWhereItsSocketAnswers) {
    char folder_template[] = "/tmp/quillet-bus-XXXXXX";
    ASSERT_NE(::mkdtemp(folder_template), nullptr);
    const std::string folder = folder_template;
    const std::string empty_folder = folder + "/empty";
    std::filesystem::create_directory(empty_folder);
    const Listener bus(folder + "/bus");
    ASSERT_TRUE(bus.listening);
    const std::string gone = "unix:path=" + folder + "/gone";
    const struct {
        std::string address;  // "-": unset
        const char* runtime_dir;
        bool answers;
    } cases[] = {
        {"unix:path=" + folder + "/bus", nullptr, true},
        {"unix:path=" + folder + "/b%75s,guid=0123", nullptr, true},  // an escaped name
        {gone, folder.c_str(), false},  // a named address wins over the runtime folder
        {gone + ";unix:path=" + folder + "/bus", nullptr, true},  // tried in turn
        {"tcp:host=127.0.0.1,port=1", nullptr, true},             // not judged here
        {"-", folder.c_str(), true},
        {"-", empty_folder.c_str(), false},
        {"", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(
            session_bus_answers(c.address == "-" ? nullptr : c.address.c_str(), c.runtime_dir),
            c.answers);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillet
