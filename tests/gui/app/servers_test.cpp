// The Servers dialog: "Test & save", the probes, switching, deleting and the editor's texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <future>
#include <memory>

#include "certificates.hpp"
#include "core_fixture.hpp"
#include "eventually.hpp"
#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

struct ServersTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    void fill_form(std::string name, std::string server, std::string ca, std::string token) {
        send(Message::ServerFieldChanged{ServerField::Name, std::move(name)});
        send(Message::ServerFieldChanged{ServerField::Server, std::move(server)});
        send(Message::ServerFieldChanged{ServerField::Ca, std::move(ca)});
        send(Message::ServerFieldChanged{ServerField::Token, std::move(token)});
    }
};

TEST_F(ServersTest, TestAndSaveRefusesBadFormsBeforeConnecting) {
    ServerProfile pinned = profile_for(daemon, "home", false);
    pinned.fingerprint = "aa:bb";
    app.config.profiles.push_back(pinned);
    struct Case {
        ServerForm form;
        std::string status_prefix;
    };
    const std::string missing = (dir.path() / "none.pem").string();
    const std::string empty = dir.write("empty.pem", "");
    const std::string key = dir.write("key.pem", test_certificates().ca.credential().key_pem);
    // A first CERTIFICATE section of other bytes, or of none, before the daemon's CA.
    const std::string other_bytes =
        dir.write("other.pem", "-----BEGIN CERTIFICATE-----\nYWJj\n-----END CERTIFICATE-----\n" +
                                   test_certificates().ca.certificate_pem());
    const std::string no_bytes =
        dir.write("empty-first.pem", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n" +
                                         test_certificates().ca.certificate_pem());
    const std::string folder = dir.path().string();
    const auto failed = [](const std::string& reason) {
        return tr_fmt("Test failed: {}", {reason});
    };
    std::string english_token_required;
    for (const Language language : {Language::English, Language::Hungarian}) {
        set_language(language);
        const std::string not_https =
            failed(std::string(tr("the server URL must start with https://")));
        const std::string token_required(tr("API token is required"));
        const std::string both_required(tr("Server URL and CA path are required"));
        const Case cases[] = {
            {{"x", "", "", "  \t"}, token_required},
            {{"x", daemon.url(), daemon.ca_file(), "\u00a0\u3000"}, token_required},
            {{"x", " ", daemon.ca_file(), "t"}, both_required},
            {{"x", "\u2003", daemon.ca_file(), "t"}, both_required},
            {{"x", daemon.url(), "  ", "t"}, both_required},
            {{"x", daemon.url(), "\u00a0", "t"}, both_required},
            {{"x", daemon.url(), missing, "t"},
             failed(tr_fmt("cannot read the CA file {}: {}",
                           {missing, tr("No such file or directory")}))},
            {{"x", daemon.url(), folder, "t"},
             failed(tr_fmt("cannot read the CA file {}: {}", {folder, tr("Is a directory")}))},
            {{"x", daemon.url(), empty, "t"}, failed(tr_fmt("{} holds no certificate", {empty}))},
            {{"x", daemon.url(), key, "t"}, failed(tr_fmt("{} holds no certificate", {key}))},
            {{"x", daemon.url(), other_bytes, "t"},
             failed(
                 tr_fmt("the first CERTIFICATE block of {} is not a certificate", {other_bytes}))},
            {{"x", daemon.url(), no_bytes, "t"},
             failed(tr_fmt("the first CERTIFICATE block of {} is not a certificate", {no_bytes}))},
            {{"x", "htps://127.0.0.1:1", daemon.ca_file(), "t"}, not_https},
            {{"x", "127.0.0.1:" + std::to_string(daemon.port()), daemon.ca_file(), "t"}, not_https},
        };
        for (const Case& c : cases) {
            app.server_form = c.form;
            send(Message::TestAndSaveClicked{});
            EXPECT_EQ(app.server_status, c.status_prefix);
            EXPECT_TRUE(app.server_status_failed) << app.server_status;
            EXPECT_FALSE(app.server_test_in_flight);
        }
        if (language == Language::English) {
            english_token_required = token_required;
        } else {
            EXPECT_NE(token_required, english_token_required) << "the Hungarian differs";
        }
    }
    set_language(Language::English);
    settle();
    EXPECT_EQ(daemon.connections_accepted(), 0) << "no token went to an unconfirmed server";
    EXPECT_TRUE(platform.saved_configs.empty());
}

// A CA file whose first CERTIFICATE section is not a certificate is refused as such at start,
// before any card offers it to be trusted.
TEST_F(ServersTest, AFirstSectionThatIsNotACertificateIsRefusedBeforeTheCard) {
    ServerProfile profile = profile_for(daemon, "home", false);
    profile.ca = dir.write("other.pem",
                           "-----BEGIN CERTIFICATE-----\nYWJj\n-----END "
                           "CERTIFICATE-----\n" +
                               test_certificates().ca.certificate_pem());
    GuiConfig config;
    config.profiles.push_back(profile);
    config.active = "home";
    start(config);
    settle();
    EXPECT_FALSE(app.pending_certificate.has_value());
    EXPECT_EQ(app.status,
              tr_fmt("Not connected to {}: {}; fix the path in Servers → Edit",
                     {"home", tr_fmt("the first CERTIFICATE block of {} is not a certificate",
                                     {profile.ca})}));
    EXPECT_EQ(daemon.connections_accepted(), 0);
}

// A bundle whose daemon's CA is second: the card, the start and "Test & save" each say that only
// the first certificate of the file is trusted, and which one it is.
TEST_F(ServersTest, ABundleSaysOnlyItsFirstCertificateIsTrusted) {
    const std::string bundle =
        dir.write("bundle.pem", test_certificates().unrelated_ca.certificate_pem() +
                                    test_certificates().ca.certificate_pem());
    const std::string note = tr_fmt("only the first certificate of the CA file is trusted: {}",
                                    {"CN=Unrelated Test CA"});
    ServerProfile profile = profile_for(daemon, "home", false);
    profile.ca = bundle;
    GuiConfig config;
    config.profiles.push_back(profile);
    config.active = "home";
    start(config);
    settle();
    ASSERT_TRUE(app.pending_certificate.has_value()) << app.status;
    EXPECT_EQ(app.pending_certificate->ca_note, note);

    send(Message::TrustCertificate{});
    settle();
    EXPECT_EQ(app.status, "Connection failed: transport error (" + note + ")");

    app.server_form = ServerForm{"other", daemon.url(), bundle, daemon.token()};
    send(Message::TestAndSaveClicked{});
    settle();
    EXPECT_TRUE(eventually([&] {
        settle();
        return !app.server_test_in_flight;
    }));
    EXPECT_EQ(
        app.server_status,
        tr_fmt("Test failed: {}", {tr_fmt("the certificate of {} was not issued by this CA file",
                                          {"127.0.0.1:" + std::to_string(daemon.port())}) +
                                   "; " + note}));
}

TEST_F(ServersTest, AFirstSuccessfulTestPinsSavesAndActivatesTheProfile) {
    // Unicode white space around the texts is trimmed as ASCII blanks are.
    fill_form(" \u00a0", "\u2009" + daemon.url() + " ", daemon.ca_file() + "\u3000",
              daemon.token());
    send(Message::TestAndSaveClicked{});
    EXPECT_TRUE(app.server_test_in_flight);
    EXPECT_EQ(app.server_status, "Testing " + daemon.url() + "...");
    settle();

    EXPECT_FALSE(app.server_test_in_flight);
    EXPECT_EQ(app.server_status, "Saved and connected to local");
    ASSERT_EQ(app.config.profiles.size(), 1u);
    const ServerProfile& saved = app.config.profiles[0];
    EXPECT_EQ(saved.name, "local");
    EXPECT_EQ(saved.server, daemon.url());
    EXPECT_EQ(saved.fingerprint, fingerprint_of(daemon));
    EXPECT_EQ(app.config.active, "local");
    ASSERT_EQ(platform.saved_configs.size(), 1u);
    ASSERT_EQ(app.server_rows.size(), 1u);
    EXPECT_TRUE(app.server_rows[0].status.has_value());
    // With no connection of its own the window connects to the saved server, as Connect does.
    EXPECT_EQ(app.connection_state, ConnectionState::Connected) << app.status;
    ASSERT_TRUE(app.connection_target.has_value());
    EXPECT_EQ(app.connection_target->server, daemon.url());
    const std::vector<std::string> calls = daemon.call_methods();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "GetStatus");
    EXPECT_EQ(calls[1], "ListTorrents");
}

// What the window lists after a save is what the file holds: a server that could not be saved
// is gone from the list, with the file and the reason on the dialog's line.
TEST_F(ServersTest, ASavedServerThatCannotBeWrittenIsGoneWithAWordAndConnectsNothing) {
    app = App::create(platform, {}, app.config_path);
    ASSERT_EQ(app.status, kNoProfilesStatus);
    platform.save_error = "Permission denied";
    send(Message::OpenServers{});
    fill_form("home", daemon.url(), daemon.ca_file(), daemon.token());
    send(Message::TestAndSaveClicked{});
    settle();
    EXPECT_EQ(app.server_status,
              tr_fmt("{} is not saved: {}",
                     {"home", tr_fmt("cannot save {}: {}",
                                     {app.config_path, std::string(tr("Permission denied"))})}));
    EXPECT_TRUE(app.server_status_failed);
    EXPECT_TRUE(app.config.profiles.empty());
    EXPECT_TRUE(app.server_rows.empty());
    EXPECT_EQ(app.status, "Not connected");
    EXPECT_EQ(app.connection_state, ConnectionState::Idle);
    EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetStatus"}));
}

TEST_F(ServersTest, AFailedTestSavesNothingAndMarksTheRow) {
    app.server_rows.push_back(ServerRow{"home", daemon.url(), DaemonStatus{}, std::nullopt});
    fill_form("home", daemon.url(), daemon.ca_file(), "wrong-token");
    send(Message::TestAndSaveClicked{});
    settle();
    const std::string reason(tr("the daemon refused the API token"));
    EXPECT_EQ(app.server_status, tr_fmt("Test failed: {}", {reason}));
    EXPECT_TRUE(app.server_status_failed);
    EXPECT_FALSE(app.server_rows[0].status.has_value());
    EXPECT_EQ(app.server_rows[0].error, reason);
    EXPECT_TRUE(platform.saved_configs.empty());
}

// A token refused with a blank in it (one copied along with it, most of the time) says so, in
// both languages; one that could not even be sent (a tab or a line break) too.
TEST_F(ServersTest, ATokenWithABlankIsRefusedWithAHint) {
    for (const Language language : {Language::English, Language::Hungarian}) {
        set_language(language);
        const std::string hint =
            tr_fmt("Test failed: {}", {tr("the daemon refused the API token; it holds a blank, "
                                          "which a token does not: remove it and test again")});
        for (const std::string& token :
             {daemon.token() + " ", " " + daemon.token(), daemon.token() + "\n",
              daemon.token().substr(0, 2) + "\t" + daemon.token().substr(2)}) {
            fill_form("home", daemon.url(), daemon.ca_file(), token);
            send(Message::TestAndSaveClicked{});
            settle();
            EXPECT_EQ(app.server_status, hint) << token;
            EXPECT_TRUE(platform.saved_configs.empty());
        }
        // A wrong token without a blank gets no such hint.
        fill_form("home", daemon.url(), daemon.ca_file(), "wrong-token");
        send(Message::TestAndSaveClicked{});
        settle();
        EXPECT_EQ(app.server_status,
                  tr_fmt("Test failed: {}", {tr("the daemon refused the API token")}));
    }
    set_language(Language::English);
}

TEST_F(ServersTest, ProbesGoOnlyToServersWhoseCertificateIsConfirmed) {
    ServerProfile missing_ca = profile_for(daemon, "broken", true);
    missing_ca.ca = (dir.path() / "none.pem").string();
    app.config.profiles = {profile_for(daemon, "pinned", true), profile_for(daemon, "new", false),
                           missing_ca};
    send(Message::OpenServers{});
    EXPECT_EQ(app.dialog, DialogKind::Servers);
    EXPECT_EQ(app.server_status, "Checking servers...");
    ASSERT_EQ(app.server_rows.size(), 3u);
    EXPECT_EQ(app.server_rows[1].error, "Certificate not confirmed; connect to review it");
    EXPECT_EQ(app.server_rows[2].error->rfind("cannot read CA ", 0), 0u);
    EXPECT_EQ(runtime.queued_work().size(), 1u);

    settle();
    EXPECT_TRUE(app.server_rows[0].status.has_value());
    EXPECT_EQ(app.server_status, "");
    EXPECT_EQ(daemon.call_methods(), (std::vector<std::string>{"GetStatus"}));

    // An answer for a name without a row changes no row.
    send(Message::ServerChecked{"gone", fail("Unavailable: x")});
    EXPECT_TRUE(app.server_rows[0].status.has_value());
}

// While the dialog is open each row follows its daemon: asked again every few seconds, a daemon
// that stopped answering reads "checking" and one that was killed reads "error", never
// "available" from before. Closed, the dialog asks nothing more.
TEST_F(ServersTest, ARowFollowsItsDaemonWhileTheDialogIsOpen) {
    auto other = std::make_unique<TestDaemon>();
    ServerProfile other_profile = profile_for(*other, "other", true);
    other_profile.ca = daemon.ca_file();  // the same CA, in a file that outlives the daemon
    app.config.profiles = {profile_for(daemon, "home", true), other_profile};
    send(Message::OpenServers{});
    settle();
    ASSERT_EQ(app.server_rows.size(), 2u);
    EXPECT_TRUE(app.server_rows[0].status.has_value());
    EXPECT_TRUE(app.server_rows[1].status.has_value());

    // "home" stops answering; "other" is killed.
    daemon.next_reply("GetStatus", Reply::stall());
    other.reset();
    runtime.advance(5s);
    std::vector<Task::Perform> probes = runtime.take_work();
    ASSERT_EQ(probes.size(), 2u);
    auto stalled = std::async(std::launch::async, [&] { return probes[0].work(); });
    runtime.run(probes[1]);
    EXPECT_FALSE(app.server_rows[1].status.has_value()) << "a killed daemon is not available";
    ASSERT_TRUE(app.server_rows[1].error.has_value());
    EXPECT_TRUE(app.server_rows[0].status.has_value()) << "its probe is on its way";

    runtime.advance(5s);  // a whole round without an answer
    EXPECT_FALSE(app.server_rows[0].status.has_value());
    EXPECT_FALSE(app.server_rows[0].error.has_value()) << "checking";
    std::vector<Task::Perform> again = runtime.take_work();
    EXPECT_EQ(again.size(), 1u) << "only the row whose probe answered is asked again";
    for (const Task::Perform& probe : again) {
        runtime.run(probe);
    }
    EXPECT_TRUE(app.server_rows[1].error.has_value());

    eventually([&] { return daemon.stalled() != 0; });
    daemon.release_stalled();
    send(stalled.get());
    EXPECT_TRUE(app.server_rows[0].status.has_value()) << "back to available when it answers";

    send(Message::CloseDialog{});
    runtime.advance(10s);
    EXPECT_TRUE(runtime.queued_work().empty());
}

TEST_F(ServersTest, NothingToCheckSaysNoCheckingLine) {
    send(Message::OpenServers{});
    EXPECT_TRUE(app.server_rows.empty());
    EXPECT_TRUE(runtime.queued_work().empty());
    EXPECT_EQ(app.server_status, "");

    // Saved servers none of which may be asked (no pin yet): nothing is checked either.
    app.config.profiles = {profile_for(daemon, "new", false)};
    send(Message::OpenServers{});
    EXPECT_TRUE(runtime.queued_work().empty());
    EXPECT_EQ(app.server_status, "");
}

// The working folder for as long as the object lives.
struct WorkingFolder {
    std::filesystem::path before = std::filesystem::current_path();
    explicit WorkingFolder(const std::filesystem::path& folder) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(before); }
};

// A relative CA path is saved absolute, so a start from another folder finds the file.
TEST_F(ServersTest, ARelativeCaPathIsSavedAbsoluteAndTheNextStartFromElsewhereConnects) {
    platform.write_files = true;
    TempDir first;
    TempDir second;
    first.write("certs/ca.pem", read_file(daemon.ca_file()));
    const std::string expected = (first.path() / "certs" / "ca.pem").string();
    {
        WorkingFolder here(first.path());
        fill_form("home", daemon.url(), " ./certs/./ca.pem ", daemon.token());
        send(Message::TestAndSaveClicked{});
        EXPECT_EQ(app.server_form.ca, expected) << "the form shows what is saved";
        settle();
    }
    EXPECT_EQ(app.server_status, "Saved and connected to home");
    Result<GuiConfig> saved = load_gui_config(app.config_path);
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_EQ(saved->profiles.size(), 1u);
    EXPECT_EQ(saved->profiles[0].ca, expected);

    WorkingFolder elsewhere(second.path());
    app = App::create(platform, {}, app.config_path);
    runtime.spawn(boot_connect(app));
    settle();
    EXPECT_EQ(app.connection_state, ConnectionState::Connected) << app.status;

    // ".." is left for the kernel, which reads it as the test did: from the folder it was typed
    // in, whatever links lead there.
    fill_form("up", daemon.url(), "../" + first.path().filename().string() + "/certs/ca.pem",
              daemon.token());
    send(Message::TestAndSaveClicked{});
    EXPECT_EQ(app.server_form.ca,
              (second.path() / ".." / first.path().filename() / "certs" / "ca.pem").string());
    settle();
    EXPECT_EQ(app.server_status, tr_fmt("Saved {}", {"up"}));
}

// The wrong CA file was saved (the daemon's own certificate, which passes: it is trusted as
// the anchor itself). Correcting it under the same name shows both fingerprints first; Cancel
// keeps the saved server, Trust tests the new file and its success pins it. Other failures
// under that name say their own cause.
TEST_F(ServersTest, AChangedCaFileUnderASavedNameIsConfirmedThenTested) {
    platform.write_files = true;
    const std::string leaf = dir.write("leaf.pem", test_certificates().server.certificate_pem);
    fill_form("home", daemon.url(), leaf, daemon.token());
    send(Message::TestAndSaveClicked{});
    settle();
    ASSERT_EQ(app.server_status, "Saved and connected to home");
    const ServerProfile wrong = app.config.profiles.at(0);
    ASSERT_EQ(wrong.ca, leaf);
    send(Message::OpenServers{});
    settle();

    // The same wrong file with a wrong token: the token is the cause.
    fill_form("home", daemon.url(), leaf, "wrong-token");
    send(Message::TestAndSaveClicked{});
    settle();
    EXPECT_EQ(app.server_status,
              tr_fmt("Test failed: {}", {tr("the daemon refused the API token")}));

    const int accepted = daemon.connections_accepted();
    const std::size_t saves = platform.saved_configs.size();
    fill_form("home", daemon.url(), daemon.ca_file(), daemon.token());
    send(Message::TestAndSaveClicked{});
    ASSERT_TRUE(app.pending_certificate.has_value()) << app.server_status;
    EXPECT_EQ(app.pending_certificate->fingerprint, fingerprint_of(daemon));
    EXPECT_EQ(app.pending_certificate->previous_fingerprint, wrong.fingerprint);
    EXPECT_EQ(app.pending_certificate->profile_name, "home");
    EXPECT_FALSE(app.dialog.has_value()) << "the card is shown instead";
    EXPECT_FALSE(app.server_test_in_flight);
    settle();
    EXPECT_EQ(daemon.connections_accepted(), accepted) << "no token before the trust";

    send(Message::RejectCertificate{});
    EXPECT_FALSE(app.pending_certificate.has_value());
    EXPECT_EQ(app.dialog, DialogKind::Servers);
    EXPECT_EQ(app.server_status, tr_fmt("Not saved; {} keeps its pinned certificate", {"home"}));
    EXPECT_EQ(app.config.profiles.at(0), wrong);
    EXPECT_EQ(platform.saved_configs.size(), saves);
    EXPECT_EQ(app.server_form.ca, daemon.ca_file()) << "the typed texts stay";
    settle();
    EXPECT_EQ(daemon.connections_accepted(), accepted);

    // The corrected file with a wrong token, trusted: the token is the cause, nothing is saved.
    fill_form("home", daemon.url(), daemon.ca_file(), "wrong-token");
    send(Message::TestAndSaveClicked{});
    ASSERT_TRUE(app.pending_certificate.has_value());
    send(Message::TrustCertificate{});
    EXPECT_EQ(app.dialog, DialogKind::Servers);
    EXPECT_TRUE(app.server_test_in_flight);
    settle();
    EXPECT_EQ(app.server_status,
              tr_fmt("Test failed: {}", {tr("the daemon refused the API token")}));
    EXPECT_EQ(app.config.profiles.at(0), wrong);

    fill_form("home", daemon.url(), daemon.ca_file(), daemon.token());
    send(Message::TestAndSaveClicked{});
    send(Message::TrustCertificate{});
    settle();
    EXPECT_FALSE(app.server_status_failed) << app.server_status;
    ASSERT_EQ(app.config.profiles.size(), 1u);
    EXPECT_EQ(app.config.profiles[0].ca, daemon.ca_file());
    EXPECT_EQ(app.config.profiles[0].fingerprint, fingerprint_of(daemon));
    Result<GuiConfig> saved = load_gui_config(app.config_path);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->profiles.at(0).fingerprint, fingerprint_of(daemon));

    // From now on the corrected server tests without a card.
    send(Message::TestAndSaveClicked{});
    EXPECT_FALSE(app.pending_certificate.has_value());
    EXPECT_TRUE(app.server_test_in_flight);
    settle();
}

TEST_F(ServersTest, DeletingTheActiveProfileKeepsTheConnection) {
    app.config.profiles = {profile_for(daemon, "a", true), profile_for(daemon, "b", true)};
    app.config.active = "a";
    app.server_rows = {{"a", "", std::nullopt, std::nullopt},
                       {"b", "", std::nullopt, std::nullopt}};
    app.config_saves.file = app.config;
    app.dialog = DialogKind::Servers;
    app.client = unconnected_client();
    send(Message::DeleteServerClicked{"a"});
    EXPECT_EQ(app.server_rows.size(), 1u) << "gone at once";
    settle();
    EXPECT_EQ(app.server_status, tr_fmt("Deleted {}", {"a"}));
    EXPECT_FALSE(app.config.active.has_value());
    ASSERT_EQ(app.config.profiles.size(), 1u);
    EXPECT_EQ(app.server_rows.size(), 1u);
    EXPECT_TRUE(app.client.has_value());

    // A delete that could not be saved: the server is listed again, as the file holds it.
    platform.save_error = "disk full";
    send(Message::DeleteServerClicked{"b"});
    EXPECT_TRUE(app.server_rows.empty());
    settle();
    EXPECT_EQ(app.server_status,
              tr_fmt("{} is not deleted: {}",
                     {"b", tr_fmt("cannot save {}: {}", {app.config_path, "disk full"})}));
    ASSERT_EQ(app.config.profiles.size(), 1u);
    ASSERT_EQ(app.server_rows.size(), 1u);
    EXPECT_EQ(app.server_rows[0].name, "b");
}

TEST_F(ServersTest, TheEditorsTexts) {
    app.config.profiles = {profile_for(daemon, "a", true)};
    send(Message::EditServerClicked{"a"});
    EXPECT_EQ(app.server_form.name, "a");
    EXPECT_EQ(app.server_status, "Editing a");
    send(Message::EditServerClicked{"gone"});
    EXPECT_EQ(app.server_status, "Editing a");
    send(Message::NewServerClicked{});
    EXPECT_EQ(app.server_form.name, "new");
    EXPECT_EQ(app.server_form.server, default_server_form().server);
    EXPECT_EQ(app.server_status, "New profile");
    send(Message::ConnectServerClicked{"nobody"});
    EXPECT_EQ(app.server_status, "Unknown server nobody");
}

TEST_F(ServersTest, AFailedSaveOnTrustIsReportedAndTheConnectionGoesOn) {
    GuiConfig config;
    config.profiles = {profile_for(daemon, "home", false)};
    config.active = "home";
    start(config);
    ASSERT_TRUE(app.pending_certificate.has_value());

    platform.save_error = "disk full";
    send(Message::TrustCertificate{});
    EXPECT_EQ(app.status, "Connecting to " + daemon.url() + "...");
    settle();
    const std::string told =
        tr_fmt("The certificate of {} is not saved: {}",
               {"home", tr_fmt("cannot save {}: {}", {app.config_path, "disk full"})});
    ASSERT_TRUE(app.notice.has_value());
    EXPECT_EQ(app.notice->text, told);
    EXPECT_EQ(app.connection_state, ConnectionState::Connected);
    EXPECT_FALSE(app.config.profiles[0].fingerprint.has_value()) << "as the file holds it";
}

TEST_F(ServersTest, AFailedSaveOnASwitchIsReportedAndTheSwitchGoesOn) {
    TestDaemon other;
    app.config.profiles = {profile_for(daemon, "a", true), profile_for(other, "b", true)};
    app.config.active = "a";
    send(Message::OpenServers{});
    settle();

    app.config_saves.file = app.config;
    platform.save_error = "Read-only file system";
    send(Message::ConnectServerClicked{"b"});
    EXPECT_FALSE(app.dialog.has_value());
    settle();
    ASSERT_TRUE(app.notice.has_value());
    EXPECT_EQ(app.notice->text,
              tr_fmt("The active server is not saved: {}",
                     {tr_fmt("cannot save {}: {}",
                             {app.config_path, std::string(tr("Read-only file system"))})}));
    EXPECT_EQ(app.config.active, "a") << "as the file holds it";
    EXPECT_EQ(app.connection_state, ConnectionState::Connected);
    EXPECT_EQ(app.connection_target->server, other.url());
}

TEST_F(ServersTest, SwitchingToAChangedCertificateAsksAndCancelKeepsTheConnection) {
    ServerProfile changed = profile_for(daemon, "other", false);
    changed.fingerprint = "00:11";
    app.config.profiles = {changed};
    app.client = unconnected_client();
    app.dialog = DialogKind::Servers;
    send(Message::ConnectServerClicked{"other"});
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_EQ(app.status, "Certificate changed (was 00:11)");
    send(Message::RejectCertificate{});
    EXPECT_EQ(app.status, "Connection cancelled");
    EXPECT_TRUE(app.client.has_value());
    // The window stayed where it was, and so does the next start.
    EXPECT_FALSE(app.config.active.has_value());
    EXPECT_TRUE(platform.saved_configs.empty());
}

// "Saved and connected to {}" is said only while that connection is on its way or made: when
// it then fails, the dialog's line says so in the error colour.
TEST_F(ServersTest, SavedAndConnectedDoesNotStayWhenThatConnectionFails) {
    auto up = std::make_unique<TestDaemon>();
    app.dialog = DialogKind::Servers;
    fill_form("home", up->url(), up->ca_file(), up->token());
    send(Message::TestAndSaveClicked{});
    std::vector<Task::Perform> test = runtime.take_work();
    ASSERT_EQ(test.size(), 1u);
    runtime.run(test[0]);
    EXPECT_EQ(app.server_status, tr_fmt("Saving {}…", {"home"}));
    std::vector<Task::Perform> save = runtime.take_work();
    ASSERT_EQ(save.size(), 1u);
    runtime.run(save[0]);
    EXPECT_EQ(app.server_status, "Saved and connected to home");
    EXPECT_EQ(app.config.active, "home") << "the window connects to it";
    std::vector<Task::Perform> connect = runtime.take_work();
    ASSERT_EQ(connect.size(), 1u);

    up.reset();
    runtime.run(connect[0]);
    EXPECT_EQ(app.server_status, app.status);
    EXPECT_EQ(app.server_status.rfind("Connection failed: ", 0), 0u) << app.server_status;
    EXPECT_TRUE(app.server_status_failed);
    EXPECT_EQ(app.dialog, DialogKind::Servers);
}

// Two windows started on one gui.toml (a launcher clicked twice): a server saved in one stays
// when the other saves its theme, a server deleted in one stays deleted when the other saves,
// and each window's list, the Servers dialog's rows included, follows the file.
TEST_F(ServersTest, TwoWindowsOnOneFileKeepWhatTheOtherSaved) {
    const Language language = current_language();
    TestDaemon other;
    GuiConfig start_config;
    start_config.profiles = {profile_for(daemon, "accA", true), profile_for(other, "accB", true)};
    start_config.active = "accA";
    ASSERT_TRUE(save_gui_config(start_config, app.config_path).ok());
    platform.write_files = true;
    app = App::create(platform, {}, app.config_path);
    TestPlatform second_platform;
    second_platform.write_files = true;
    App second = App::create(second_platform, {}, app.config_path);
    HeadlessRuntime second_runtime{second, second_platform};

    // Window 1 saves a new server.
    send(Message::OpenServers{});
    fill_form("accC", daemon.url(), daemon.ca_file(), daemon.token());
    send(Message::TestAndSaveClicked{});
    settle();
    ASSERT_EQ(names_of(load_gui_config(app.config_path)->profiles),
              (std::vector<std::string>{"accA", "accB", "accC"}))
        << app.server_status;
    const ServerProfile saved_c = *find_profile(app.config, "accC");

    // Window 2, which never saw accC, chooses the light theme: accC stays, with token and pin.
    second_runtime.send(Message::OpenServers{});
    second_runtime.send(Message::ThemeChanged{"light"});
    second_runtime.run_work();
    Result<GuiConfig> file = load_gui_config(app.config_path);
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(names_of(file->profiles), (std::vector<std::string>{"accA", "accB", "accC"}));
    EXPECT_EQ(*find_profile(*file, "accC"), saved_c);
    EXPECT_EQ(file->theme, "light");
    EXPECT_EQ(names_of(second.config.profiles), names_of(file->profiles));
    EXPECT_EQ(row_names(second), names_of(file->profiles));

    // Window 2 deletes accA; window 1 then switches its language: accA stays deleted.
    second_runtime.send(Message::DeleteServerClicked{"accA"});
    second_runtime.run_work();
    send(Message::LanguageChanged{"en"});
    settle();
    file = load_gui_config(app.config_path);
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(names_of(file->profiles), (std::vector<std::string>{"accB", "accC"}));
    EXPECT_EQ(file->theme, "light");
    EXPECT_EQ(file->lang, "en");
    EXPECT_EQ(names_of(app.config.profiles), names_of(file->profiles));
    EXPECT_FALSE(app.config.theme.has_value()) << "window 1 keeps the theme it shows";
    EXPECT_EQ(file_mode(app.config_path), 0600u);

    // A delete whose save failed is listed again and is not carried by the next save.
    platform.save_error = "disk full";
    send(Message::DeleteServerClicked{"accB"});
    settle();
    EXPECT_TRUE(app.server_status_failed) << app.server_status;
    EXPECT_EQ(names_of(app.config.profiles), (std::vector<std::string>{"accB", "accC"}));
    platform.save_error.reset();
    send(Message::AccentChanged{"#46a758"});
    settle();
    file = load_gui_config(app.config_path);
    EXPECT_EQ(names_of(file->profiles), (std::vector<std::string>{"accB", "accC"}));
    EXPECT_EQ(file->accent, "#46a758");

    theme::set_palette(palette_for_config(GuiConfig{}));
    set_language(language);
}

}  // namespace
}  // namespace quillet::testing
