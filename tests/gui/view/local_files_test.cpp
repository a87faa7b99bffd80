// CA paths that name no regular file, met where the user meets them: the server form, the
// Servers dialog's probes and the connection at start-up. None of them may block the window.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include "quillet/i18n/i18n.hpp"
#include "runtime/qt_runtime.hpp"
#include "screens/main_window.hpp"
#include "screens/servers_dialog.hpp"
#include "temp_dir.hpp"
#include "view_fixture.hpp"

namespace quillet::view {
namespace {

class LocalFilesTest : public testing::ViewTest, public quillet::view::testing::FindsWidgets {
  protected:
    LocalFilesTest()
        : window([this](Message message) { runtime.send(std::move(message)); }),
          runtime(
              app, [this] { window.sync(app); },
              [this](const std::string& id) { window.focus_input(id); }) {
        fifo = (dir.path() / "ca.fifo").string();
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        window.resize(1440, 900);
        window.show();
        window.sync(app);
    }
    // Lets the runtime apply what the widgets sent and sync the window.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    const QObject& widget_root() const override { return window; }
    void type_into(const char* name, const std::string& text) {
        auto* field = child<QLineEdit>(name);
        field->clear();
        QTest::keyClicks(field, QString::fromStdString(text));
    }

    quillet::testing::TempDir dir;
    std::string fifo;
    MainWindow window;
    QtRuntime runtime;
};

TEST_F(LocalFilesTest, ACaPathNamingAFifoOrAnEndlessDeviceIsRefusedAtOnce) {
    for (const std::string& ca : {fifo, std::string("/dev/zero")}) {
        const std::string refusal = "cannot read CA " + ca + ": not a regular file";

        // "Test & save" in the server form.
        app.config = GuiConfig{};
        runtime.send(Message::OpenServers{});
        settle();
        type_into("server_field_0", "home");
        type_into("server_field_1", "https://127.0.0.1:1");
        type_into("server_field_2", ca);
        type_into("server_field_3", "token");
        QTest::mouseClick(child<QPushButton>("test_and_save"), Qt::LeftButton);
        settle();
        EXPECT_EQ(child<QLabel>("server_status")->text().toStdString(),
                  quillet::tr_fmt("Test failed: {}",
                                  {quillet::tr_fmt("cannot read the CA file {}: {}",
                                                   {ca, quillet::tr("not a regular file")})}));
        EXPECT_FALSE(app.server_test_in_flight);

        // The probe of a saved server when the dialog is refreshed.
        app.config.profiles = {{"home", "https://127.0.0.1:1", ca, "token", std::nullopt}};
        QTest::mouseClick(child<QPushButton>("refresh_servers"), Qt::LeftButton);
        settle();
        const auto rows = window.findChildren<ServerRowView*>();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back()->findChild<QLabel*>(QStringLiteral("detail"))->text().toStdString(),
                  refusal);

        // The connection to the active server at start-up.
        runtime.send(Message::CloseDialog{});
        app.config.active = "home";
        runtime.spawn(boot_connect(app));
        settle();
        window.sync(app);
        EXPECT_EQ(
            child<QLabel>("status_line")->text().toStdString(),
            quillet::tr_fmt("Not connected to {}: {}; fix the path in Servers → Edit",
                            {"home", quillet::tr_fmt("cannot read the CA file {}: {}",
                                                     {ca, quillet::tr("not a regular file")})}));
    }
}

}  // namespace
}  // namespace quillet::view
