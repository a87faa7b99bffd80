// A handler that throws: the failure is reported, no task is returned, the state stays usable.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/app.hpp"
#include "headless_runtime.hpp"

namespace quillet {
namespace {

// Saves throw instead of failing; everything else is the test platform.
class ThrowingPlatform final : public Platform {
  public:
    // Does the real work behind the forwarding overrides. The crashes it records are what the test
    // reads back.
    TestPlatform inner;
    SteadyTime steady_now() override { return inner.steady_now(); }
    WallTime wall_now() override { return inner.wall_now(); }
    Result<GuiConfig> update_gui_config(const std::string&, const GuiConfigEdit&, const GuiConfig&,
                                        OldConfigFile) override {
        // The exception leaves here instead of a failed Result, so the handler that asked for the
        // save gets no error value to act on; App::update has to catch it.
        throw std::runtime_error("disk exploded");
    }
    Result<PrivateFile> write_temp_file(std::string_view s, std::string_view e,
                                        std::string_view b) override {
        return inner.write_temp_file(s, e, b);
    }
    bool folder_exists(const std::string& p) override { return inner.folder_exists(p); }
    Result<void> open_folder(const std::string& p) override { return inner.open_folder(p); }
    std::uint64_t resident_memory_kb() override { return 0; }
    void report_crash(const std::exception_ptr& e) override { inner.report_crash(e); }
};

TEST(CrashTest, AThrowingHandlerIsReportedAndTheStateStaysUsable) {
    ThrowingPlatform platform;
    App app(platform);
    app.config.profiles.push_back({"home", "https://127.0.0.1:1", "/ca.pem", "t", std::nullopt});
    // Uses the same URL, CA path and profile name as the "home" profile added above, so that
    // trusting the certificate leads to a save of the configuration, which is where the platform
    // throws.
    app.pending_certificate = PendingCertificate{{"https://127.0.0.1:1", "/ca.pem", "t", "pem"},
                                                 "aa",
                                                 "home",
                                                 std::nullopt,
                                                 std::nullopt,
                                                 {}};

    EXPECT_TRUE(app.update(Message::TrustCertificate{}).is_none());
    // An ASSERT, because the next line indexes crashes[0] and must not run on an empty list.
    ASSERT_EQ(platform.inner.crashes.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(platform.inner.crashes[0]), std::runtime_error);

    // A second message through the same App shows that the exception left it able to handle
    // messages.
    app.update(Message::SidebarToggled{});
    EXPECT_TRUE(app.sidebar_collapsed);
}

}  // namespace
}  // namespace quillet
