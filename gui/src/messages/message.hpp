// Message: the one event type of the interface, with the payload of each of its variants.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "config/gui_config.hpp"
#include "quillet/base/result.hpp"
#include "quillet/client/connect_diagnosis.hpp"
#include "quillet/client/write_guard.hpp"
#include "settings/settings_fields.hpp"
#include "settings/settings_state.hpp"
#include "types/records.hpp"

namespace quillet {

// The payloads, one struct per variant. A "result" holds the value or the final error text.
//
// Every payload that carries a daemon's answer (or a call's failure) has an `epoch`: the
// connection epoch its call was started under (epochs count from 1). The runtime stamps it on
// whatever a task ends in as it starts the task, unless the task set it, and the update step acts
// on an answer only while that epoch is still the current one. Of the 176 kinds, 41 carry one
// (kConnectionBoundKinds): 35 daemon answers, the two results of reading and printing a daemon's
// document, the connect result, the tick, the reconnect timer and the Servers dialog's test
// answer, which is late only once the user started another
// connection. The dialog's two probe answers carry none: their connections are their own.
namespace msg {

struct ServerFieldChanged {
    ServerField field = ServerField::Name;
    std::string text;
};
struct TrustCertificate {};
struct RejectCertificate {};
struct Connected {
    std::uint64_t epoch = 0;
    Result<DaemonClient> client;
};
struct Tick {
    std::uint64_t epoch = 0;
};
struct StatusLoaded {
    std::uint64_t epoch = 0;
    Result<DaemonStatus> status;
};
struct StateFilterSelected {
    std::optional<TorrentState> state;  // none: all torrents
};
struct DetailTabSelected {
    DetailTab tab = DetailTab::General;
};
struct WindowResized {
    Size size;
};
// Detail results name the torrent and the list they are for, so a late answer is recognised.
struct DetailLoaded {
    std::uint64_t torrent_id = 0;
    DetailData data;
    bool file_change = false;  // answers a file priority change, not a load
    std::uint64_t epoch = 0;
};
struct DetailLoadFailed {
    std::uint64_t torrent_id = 0;
    DetailList list = DetailList::Files;
    std::string error;
    bool file_change = false;  // answers a file priority change, not a load
    std::uint64_t epoch = 0;
};
struct FilePriorityClicked {
    std::uint64_t file_index = 0;
};
struct RenameFilesLoaded {
    Result<std::vector<TorrentFile>> files;
    std::uint64_t epoch = 0;
};
struct RenameFileSelected {
    std::uint64_t file_index = 0;
};
struct RenameNameChanged {
    std::string text;
};
struct RenameSubmitted {};
struct FileRenamed {
    Result<std::vector<TorrentFile>> files;
    std::uint64_t epoch = 0;
};
struct RecheckDone {
    Result<void> result;
    std::uint64_t epoch = 0;
};
struct TorrentOptionSet {
    Result<void> result;
    std::uint64_t epoch = 0;
    bool super_seeding = false;  // else sequential download
};
struct TrackerUrlChanged {
    std::string text;
};
struct AddTrackerClicked {};
struct RemoveTrackerClicked {
    std::string url;
};
struct WebSeedUrlChanged {
    std::string text;
};
struct AddWebSeedClicked {};
struct RemoveWebSeedClicked {
    std::string url;
};
struct WebSeedsLoaded {
    std::uint64_t torrent_id = 0;
    Result<std::vector<std::string>> urls;
    std::uint64_t epoch = 0;
};
struct WebSeedsSaved {
    std::uint64_t torrent_id = 0;
    Result<std::vector<std::string>> urls;
    std::uint64_t epoch = 0;
};
struct TrackerChanged {
    Result<void> result;
    std::uint64_t epoch = 0;
    bool removed = false;  // else added
};
struct StatsLoaded {
    Result<StatsSnapshot> stats;
    std::uint64_t epoch = 0;
    std::optional<DaemonStart> start;  // what the answer told of the daemon's start
};
struct TorrentsLoaded {
    std::uint64_t generation = 0;
    std::uint64_t first_row = 0;  // the first row wanted, unclamped
    Result<ListTorrentsResponse> page;
    std::uint64_t epoch = 0;
};
struct ReconnectDue {
    std::uint64_t epoch = 0;
};
struct SearchChanged {
    std::string text;
};
struct SearchSettled {
    std::uint64_t generation = 0;
};
struct TableEvent {
    quillet::TableEvent event;
};
struct OpenSchedulerSettings {};
struct ContextMenuAction {
    RowAction action = RowAction::OpenFolder;
};
struct RefreshClicked {};
struct BulkActionClicked {
    BulkAction action = BulkAction::Pause;
};
struct BulkActionDone {
    BulkAction action = BulkAction::Pause;
    std::vector<std::string> errors;
    BulkSnapshot snapshot;
    std::uint64_t epoch = 0;
};
struct AddSavePathChanged {
    std::string text;
};
struct CreateFromFolderClicked {};
struct CreateFolderChosen {
    std::optional<std::string> path;  // none: the chooser was cancelled, or could not open
    bool unavailable = false;         // no chooser could open (GTK missing, or no display)
};
struct TorrentCreated {
    std::string name;
    Result<CreateTorrentResponse> created;
    std::uint64_t epoch = 0;
};
struct AddNameChanged {
    std::string text;
};
struct AddTorrentSubmitted {};
struct AddTorrentClicked {};
struct TorrentFileChosen {
    std::optional<std::string> path;  // none: the chooser was cancelled, or could not open
    bool unavailable = false;         // no chooser could open (GTK missing, or no display)
};
struct RemoveSelectedClicked {};
struct RemoveConfirmed {};
struct RemoveWithDataToggled {
    bool value = false;
};
struct QueueMoveClicked {
    QueueDirection direction = QueueDirection::Up;
};
struct QueueMoved {
    std::vector<std::string> errors;  // "{id}: {error}" of each move not done
    std::uint64_t asked = 0;          // the number of moves the task was given
    std::uint64_t epoch = 0;
};
struct SearchToggled {};
struct TorrentAdded {
    Result<std::uint64_t> id;
    std::uint64_t epoch = 0;
    std::uint64_t serial = 0;  // the add's number (App's add_serial when it was sent)
};
struct FileDropped {
    std::string path;
    // The drop it came with, numbered by the window from 1; the files of one drop arrive one
    // message each. 0: a drop of its own.
    std::uint64_t drop = 0;
};
struct OpenServers {};
struct OpenSettings {};
struct OpenStorageSettings {};
struct SettingsSectionSelected {
    SettingsSection section = SettingsSection::Connection;
};
// A gui.toml save made on the pool has ended: what the file holds afterwards, or none when a
// later save of the window had reached the file first (it carried this one's changes too).
struct GuiConfigSaved {
    std::uint64_t save = 0;
    std::optional<Result<GuiConfigUpdated>> saved;
    std::uint64_t reading = 0;  // saved: its place among the window's readings of the file
};
// Time to look whether gui.toml changed.
struct GuiConfigCheckDue {};
// gui.toml read again because its stamp changed: what it holds now (or why it does not load),
// numbered among the window's readings of the file.
struct GuiConfigRead {
    std::uint64_t reading = 0;
    Result<GuiConfig> config = GuiConfig{};
    std::optional<GuiConfigStamp> stamp;
};
struct ThemeChanged {
    std::string theme;
};
struct AccentChanged {
    std::string accent;
};
struct LanguageChanged {
    std::string tag;
};
struct RssStatusLoaded {
    Result<std::vector<RssFeed>> feeds;
    std::uint64_t epoch = 0;
};
struct ConnectionFieldChanged {
    CoreField field = CoreField::DataDir;
    std::string text;
};
struct SeedModeToggled {
    bool value = false;
};
struct NetworkOptionToggled {
    bool value = false;
    NetworkFlag flag = NetworkFlag::ProxyPeerConnections;
};
struct RefreshBlocklistClicked {};
struct BlocklistRefreshed {
    Result<std::uint32_t> ranges;
    std::uint64_t epoch = 0;
};
struct QueueEnabledToggled {
    bool value = false;
};
struct ReloadConfigClicked {};
struct SaveConfigClicked {};
// The answer to "Discard unsaved changes?": "Discard" (true) or "Keep editing" (false).
struct DiscardPromptAnswered {
    bool discard = false;
};
// GetConfig's answer to a load: the document with its revision, or the error.
struct ConfigLoaded {
    std::uint64_t generation = 0;
    Result<GetConfigResponse> config;
    std::uint64_t epoch = 0;
};
// The other three answers of a load, asked for beside GetConfig.
struct ConfigStatusLoaded {
    std::uint64_t generation = 0;
    Result<std::vector<LabelRow>> labels;
    Result<std::vector<WatchDirStatusRow>> auto_add;
    Result<HookStatus> hooks;
    std::uint64_t epoch = 0;
};
struct ConfigSaved {
    std::uint64_t generation = 0;
    Result<std::uint64_t> revision;
    std::string document;  // the text that was sent
    std::uint64_t epoch = 0;
    // The SetConfig call was made (its confirmation had answered); a call the binding refused
    // tells that in its error (is_not_sent).
    bool set_config_called = false;
};
// A loaded document read into the forms off the main thread: the load's answer and what reading
// its document gave (the forms, or the first loader's message).
struct ConfigRead {
    std::uint64_t generation = 0;
    Result<GetConfigResponse> config;
    Result<DocumentForms> forms;
    std::uint64_t epoch = 0;
};
// A save's document printed and checked off the main thread: the text to send, or the first
// validation or write message.
struct ConfigPrinted {
    std::uint64_t generation = 0;
    Result<std::string> document;
    // The save's confirmation of the daemon, sent as the printing began: its SetConfig goes out
    // on it while it is fresh.
    std::optional<WriteGuard> guard;
    std::uint64_t epoch = 0;
};
struct LabelSelected {
    std::string name;
};
struct NewLabelClicked {};
struct LabelFieldChanged {
    LabelField field = LabelField::Name;
    std::string text;
};
struct SaveLabelClicked {};
struct LabelSaved {
    Result<Label> label;
    std::uint32_t torrent_count = 0;
    std::uint64_t epoch = 0;
};
struct DeleteLabelClicked {};
struct DeleteLabelCancelled {};
struct DeleteLabelConfirmed {};
struct LabelDeleted {
    std::string name;
    Result<DeleteLabelResponse> deleted;
    std::uint64_t epoch = 0;
};
struct LabelsLoaded {
    std::uint64_t epoch = 0;
    Result<std::vector<LabelRow>> labels;
};
struct WatchDirSelected {
    std::uint64_t index = 0;
};
struct AddWatchDirClicked {};
struct RemoveWatchDirClicked {};
struct WatchDirFieldChanged {
    WatchDirField field = WatchDirField::Path;
    std::string text;
};
struct WatchDirEnabledToggled {
    bool value = false;
};
struct WatchDirAddPausedToggled {
    bool value = false;
};
struct WatchDirOnSuccessChanged {
    OnSuccess value = OnSuccess::Delete;
};
struct ScanWatchDirsClicked {};
struct AutoAddStatusLoaded {
    Result<std::vector<WatchDirStatusRow>> dirs;
    std::uint64_t epoch = 0;
};
struct AutoAddScanned {
    Result<ScanAutoAddResponse> scan;
    std::uint64_t epoch = 0;
};
struct RssFeedSelected {
    std::uint64_t index = 0;
};
struct AddRssFeedClicked {};
struct RemoveRssFeedClicked {};
struct RssFeedFieldChanged {
    RssFeedField field = RssFeedField::Url;
    std::string text;
};
struct RssFeedEnabledToggled {
    bool value = false;
};
struct RssPollIntervalChanged {
    std::string text;
};
struct RssWatcherToggled {
    bool value = false;
};
struct PreviewRssFeedClicked {};
struct RssPreviewLoaded {
    Result<PreviewRssFeedResponse> preview;
    std::uint64_t epoch = 0;
};
struct ImportStateDirChanged {
    std::string text;
};
struct ImportPluginDirChanged {
    std::string text;
};
struct PreviewImportClicked {};
struct ImportPreviewLoaded {
    Result<ImportPreviewResponse> preview;
    ImportDirs dirs;  // what the preview was read from
    std::uint64_t epoch = 0;
};
struct StartImportClicked {};
struct ImportFinished {
    Result<ImportStateResponse> result;
    std::uint64_t epoch = 0;
};
struct HookSelected {
    std::uint64_t index = 0;
};
struct AddHookClicked {};
struct RemoveHookClicked {};
struct HookFieldChanged {
    HookField field = HookField::Command;
    std::string text;
};
struct HookEventChanged {
    HookEvent event = HookEvent::Added;
};
struct HookShellToggled {
    bool value = false;
};
struct HookEnabledToggled {
    bool value = false;
};
struct RefreshHookStatusClicked {};
struct HookStatusLoaded {
    Result<HookStatus> status;
    std::uint64_t epoch = 0;
};
struct SchedulerEnabledToggled {
    bool value = false;
};
struct SchedulerPauseSeedingToggled {
    bool value = false;
};
struct SchedulerFieldChanged {
    SchedulerField field = SchedulerField::Timezone;
    std::string text;
};
struct SchedulerCellClicked {
    std::uint64_t day = 0;
    std::uint64_t hour = 0;
};
struct WebhookSelected {
    std::uint64_t index = 0;
};
struct AddWebhookClicked {};
struct RemoveWebhookClicked {};
struct WebhookFieldChanged {
    WebhookField field = WebhookField::Url;
    std::string text;
};
struct NotificationsEnabledToggled {
    bool value = false;
};
struct WebhookEnabledToggled {
    bool value = false;
};
struct SendTestNotificationClicked {};
struct TestNotificationSent {
    Result<std::uint32_t> queued;
    std::uint64_t epoch = 0;
};
struct NotificationStatusLoaded {
    Result<GetNotificationStatusResponse> status;
    std::uint64_t epoch = 0;
};
struct DisksLoaded {
    std::uint64_t epoch = 0;
    Result<std::vector<DiskRow>> disks;
};
struct AddLabelChosen {
    std::string name;
};
struct DiskGuardEnabledToggled {
    bool value = false;
};
struct DiskGuardAllowLowAddToggled {
    bool value = false;
};
struct DiskGuardRequireRoomToggled {
    bool value = false;
};
struct StorageFieldChanged {
    StorageField field = StorageField::MinFreeBytes;
    std::string text;
};
struct ZonePathChanged {
    std::uint64_t index = 0;
    std::string text;
};
struct ZoneLabelChanged {
    std::uint64_t index = 0;
    std::string text;
};
struct ZoneStagingToggled {
    std::uint64_t index = 0;
    bool value = false;
};
struct ZoneEnabledToggled {
    std::uint64_t index = 0;
    bool value = false;
};
struct AddZoneClicked {};
struct RemoveZoneClicked {
    std::uint64_t index = 0;
};
struct TelegramSelected {
    std::uint64_t index = 0;
};
struct AddTelegramClicked {};
struct RemoveTelegramClicked {};
struct TelegramFieldChanged {
    TelegramField field = TelegramField::BotToken;
    std::string text;
};
struct TelegramEnabledToggled {
    bool value = false;
};
struct DigestFieldChanged {
    DigestField field = DigestField::DigestEvents;
    std::string text;
};
struct LabelFilterSelected {
    std::string name;
};
struct AssignLabelClicked {
    std::optional<std::string> label;  // none removes the label
};
struct LabelAssigned {
    std::vector<std::string> errors;  // "{id}: {error}" of each torrent not labelled
    std::uint64_t asked = 0;          // the number of torrents the task was given
    std::uint64_t epoch = 0;
};
struct CloseDialog {};
// A press on a dialog's title bar; frame is the dialog's size as drawn, which bounds the drag.
struct DialogDragStarted {
    Size frame;
};
struct CursorMoved {
    Point point;
};
struct MouseReleased {};
struct Ignore {};
struct ServerChecked {
    std::string name;
    Result<DaemonStatus> status;
    std::uint64_t probe = 0;  // the probe's number (ServerRow::probe)
};
// The Servers dialog's probes are due again, for the dialog opened as `round`.
struct ServersRecheckDue {
    std::uint64_t round = 0;
};
struct EditServerClicked {
    std::string name;
};
struct ConnectServerClicked {
    std::string name;
};
struct DeleteServerClicked {
    std::string name;
};
struct NewServerClicked {};
struct TestAndSaveClicked {};
struct ServerTested {
    ServerProfile profile;    // as tested
    std::string fingerprint;  // of the CA file's first certificate, taken before the test
    Result<DaemonStatus> status;
    ConnectDiagnosis why = {};  // of a failed connection: what the host, port and handshake showed
    // The connection epoch the test started under. The test runs on a connection of its own, so
    // only a connection the user started since makes its answer late (see update.cpp).
    std::uint64_t epoch = 0;
};
struct KeyPressed {
    Key key;
    std::uint32_t modifiers = 0;
};
struct KeyReleased {
    Key key;
    std::uint32_t modifiers = 0;
};
struct SidebarToggled {};
struct FrameTick {
    SteadyTime at;
};
// The daemon's start as a GetStats answer told it (at a connection made, and every few ticks):
// another start than the one the window knows is another daemon.
struct IdentityChecked {
    Result<std::optional<DaemonStart>> start;
    std::uint64_t epoch = 0;
};

}  // namespace msg

// Every variant in its numbered order (the number is the position in this list).
#define QUILLET_MESSAGE_VARIANTS(X, LAST) \
    X(ServerFieldChanged)                 \
    X(TrustCertificate)                   \
    X(RejectCertificate)                  \
    X(Connected)                          \
    X(Tick)                               \
    X(StatusLoaded)                       \
    X(StateFilterSelected)                \
    X(DetailTabSelected)                  \
    X(WindowResized)                      \
    X(DetailLoaded)                       \
    X(DetailLoadFailed)                   \
    X(FilePriorityClicked)                \
    X(RenameFilesLoaded)                  \
    X(RenameFileSelected)                 \
    X(RenameNameChanged)                  \
    X(RenameSubmitted)                    \
    X(FileRenamed)                        \
    X(RecheckDone)                        \
    X(TorrentOptionSet)                   \
    X(TrackerUrlChanged)                  \
    X(AddTrackerClicked)                  \
    X(RemoveTrackerClicked)               \
    X(WebSeedUrlChanged)                  \
    X(AddWebSeedClicked)                  \
    X(RemoveWebSeedClicked)               \
    X(WebSeedsLoaded)                     \
    X(WebSeedsSaved)                      \
    X(TrackerChanged)                     \
    X(StatsLoaded)                        \
    X(TorrentsLoaded)                     \
    X(ReconnectDue)                       \
    X(SearchChanged)                      \
    X(SearchSettled)                      \
    X(TableEvent)                         \
    X(OpenSchedulerSettings)              \
    X(ContextMenuAction)                  \
    X(RefreshClicked)                     \
    X(BulkActionClicked)                  \
    X(BulkActionDone)                     \
    X(AddSavePathChanged)                 \
    X(CreateFromFolderClicked)            \
    X(CreateFolderChosen)                 \
    X(TorrentCreated)                     \
    X(AddNameChanged)                     \
    X(AddTorrentSubmitted)                \
    X(AddTorrentClicked)                  \
    X(TorrentFileChosen)                  \
    X(RemoveSelectedClicked)              \
    X(RemoveConfirmed)                    \
    X(RemoveWithDataToggled)              \
    X(QueueMoveClicked)                   \
    X(QueueMoved)                         \
    X(SearchToggled)                      \
    X(TorrentAdded)                       \
    X(FileDropped)                        \
    X(OpenServers)                        \
    X(OpenSettings)                       \
    X(OpenStorageSettings)                \
    X(SettingsSectionSelected)            \
    X(ThemeChanged)                       \
    X(AccentChanged)                      \
    X(LanguageChanged)                    \
    X(RssStatusLoaded)                    \
    X(ConnectionFieldChanged)             \
    X(SeedModeToggled)                    \
    X(NetworkOptionToggled)               \
    X(RefreshBlocklistClicked)            \
    X(BlocklistRefreshed)                 \
    X(QueueEnabledToggled)                \
    X(ReloadConfigClicked)                \
    X(SaveConfigClicked)                  \
    X(ConfigLoaded)                       \
    X(ConfigSaved)                        \
    X(LabelSelected)                      \
    X(NewLabelClicked)                    \
    X(LabelFieldChanged)                  \
    X(SaveLabelClicked)                   \
    X(LabelSaved)                         \
    X(DeleteLabelClicked)                 \
    X(DeleteLabelCancelled)               \
    X(DeleteLabelConfirmed)               \
    X(LabelDeleted)                       \
    X(LabelsLoaded)                       \
    X(WatchDirSelected)                   \
    X(AddWatchDirClicked)                 \
    X(RemoveWatchDirClicked)              \
    X(WatchDirFieldChanged)               \
    X(WatchDirEnabledToggled)             \
    X(WatchDirAddPausedToggled)           \
    X(WatchDirOnSuccessChanged)           \
    X(ScanWatchDirsClicked)               \
    X(AutoAddStatusLoaded)                \
    X(AutoAddScanned)                     \
    X(RssFeedSelected)                    \
    X(AddRssFeedClicked)                  \
    X(RemoveRssFeedClicked)               \
    X(RssFeedFieldChanged)                \
    X(RssFeedEnabledToggled)              \
    X(RssPollIntervalChanged)             \
    X(RssWatcherToggled)                  \
    X(PreviewRssFeedClicked)              \
    X(RssPreviewLoaded)                   \
    X(ImportStateDirChanged)              \
    X(ImportPluginDirChanged)             \
    X(PreviewImportClicked)               \
    X(ImportPreviewLoaded)                \
    X(StartImportClicked)                 \
    X(ImportFinished)                     \
    X(HookSelected)                       \
    X(AddHookClicked)                     \
    X(RemoveHookClicked)                  \
    X(HookFieldChanged)                   \
    X(HookEventChanged)                   \
    X(HookShellToggled)                   \
    X(HookEnabledToggled)                 \
    X(RefreshHookStatusClicked)           \
    X(HookStatusLoaded)                   \
    X(SchedulerEnabledToggled)            \
    X(SchedulerPauseSeedingToggled)       \
    X(SchedulerFieldChanged)              \
    X(SchedulerCellClicked)               \
    X(WebhookSelected)                    \
    X(AddWebhookClicked)                  \
    X(RemoveWebhookClicked)               \
    X(WebhookFieldChanged)                \
    X(NotificationsEnabledToggled)        \
    X(WebhookEnabledToggled)              \
    X(SendTestNotificationClicked)        \
    X(TestNotificationSent)               \
    X(NotificationStatusLoaded)           \
    X(DisksLoaded)                        \
    X(AddLabelChosen)                     \
    X(DiskGuardEnabledToggled)            \
    X(DiskGuardAllowLowAddToggled)        \
    X(DiskGuardRequireRoomToggled)        \
    X(StorageFieldChanged)                \
    X(ZonePathChanged)                    \
    X(ZoneLabelChanged)                   \
    X(ZoneStagingToggled)                 \
    X(ZoneEnabledToggled)                 \
    X(AddZoneClicked)                     \
    X(RemoveZoneClicked)                  \
    X(TelegramSelected)                   \
    X(AddTelegramClicked)                 \
    X(RemoveTelegramClicked)              \
    X(TelegramFieldChanged)               \
    X(TelegramEnabledToggled)             \
    X(DigestFieldChanged)                 \
    X(LabelFilterSelected)                \
    X(AssignLabelClicked)                 \
    X(LabelAssigned)                      \
    X(CloseDialog)                        \
    X(DialogDragStarted)                  \
    X(CursorMoved)                        \
    X(MouseReleased)                      \
    X(Ignore)                             \
    X(ServerChecked)                      \
    X(EditServerClicked)                  \
    X(ConnectServerClicked)               \
    X(DeleteServerClicked)                \
    X(NewServerClicked)                   \
    X(TestAndSaveClicked)                 \
    X(ServerTested)                       \
    X(KeyPressed)                         \
    X(KeyReleased)                        \
    X(SidebarToggled)                     \
    X(FrameTick)                          \
    X(DiscardPromptAnswered)              \
    X(ConfigRead)                         \
    X(ConfigPrinted)                      \
    X(IdentityChecked)                    \
    X(ServersRecheckDue)                  \
    X(GuiConfigSaved)                     \
    X(GuiConfigCheckDue)                  \
    X(GuiConfigRead)                      \
    LAST(ConfigStatusLoaded)

// The variants by number, in table order.
enum class MessageKind : std::uint8_t {
#define QUILLET_MESSAGE_KIND(name) name,
    QUILLET_MESSAGE_VARIANTS(QUILLET_MESSAGE_KIND, QUILLET_MESSAGE_KIND)
#undef QUILLET_MESSAGE_KIND
};

#define QUILLET_MESSAGE_COUNT(name) +1
inline constexpr std::size_t kMessageVariantCount =
    0 QUILLET_MESSAGE_VARIANTS(QUILLET_MESSAGE_COUNT, QUILLET_MESSAGE_COUNT);
#undef QUILLET_MESSAGE_COUNT
static_assert(kMessageVariantCount == 176, "the message table has 176 variants");

// The kind of each payload type; only the payload types have one.
template <class T>
struct MessageKindOf;
#define QUILLET_MESSAGE_KIND_OF(name)                           \
    template <>                                                 \
    struct MessageKindOf<msg::name> {                           \
        static constexpr MessageKind value = MessageKind::name; \
    };
QUILLET_MESSAGE_VARIANTS(QUILLET_MESSAGE_KIND_OF, QUILLET_MESSAGE_KIND_OF)
#undef QUILLET_MESSAGE_KIND_OF

template <class T>
concept MessagePayload = requires {
    MessageKindOf<T>::value;
};

// The tagged union of every message: the kind and the owned payload. Copies are deep (a
// DaemonClient copy shares its connection, as every copy of a client does). The payload types
// are reachable as Message::Connected and so on, and convert to a Message implicitly.
//
// The payload lives behind one small allocation, so that the 176 alternatives cost one switch
// where they are dispatched instead of a very large std::variant in every file that moves one.
class Message {
  public:
    // A message that changes nothing (Ignore).
    Message();
    template <MessagePayload T>
    Message(T payload)
        : kind_(MessageKindOf<T>::value), payload_(new Holder<T>(std::move(payload))) {}

    Message(const Message& other);
    Message(Message&& other) noexcept = default;
    Message& operator=(const Message& other);
    Message& operator=(Message&& other) noexcept = default;
    ~Message() = default;

    MessageKind kind() const { return kind_; }

    // The payload when the message is of that variant (and not moved from), else null.
    template <MessagePayload T>
    const T* get_if() const {
        return kind_ == MessageKindOf<T>::value && payload_
                   ? &static_cast<const Holder<T>*>(payload_.get())->value
                   : nullptr;
    }
    template <MessagePayload T>
    T* get_if() {
        return kind_ == MessageKindOf<T>::value && payload_
                   ? &static_cast<Holder<T>*>(payload_.get())->value
                   : nullptr;
    }
    template <MessagePayload T>
    bool is() const {
        return kind_ == MessageKindOf<T>::value;
    }

#define QUILLET_MESSAGE_ALIAS(name) using name = msg::name;
    QUILLET_MESSAGE_VARIANTS(QUILLET_MESSAGE_ALIAS, QUILLET_MESSAGE_ALIAS)
#undef QUILLET_MESSAGE_ALIAS

  private:
    struct Payload {
        virtual ~Payload() = default;
        virtual std::unique_ptr<Payload> clone() const = 0;
    };
    template <class T>
    struct Holder final : Payload {
        explicit Holder(T&& v) : value(std::move(v)) {}
        explicit Holder(const T& v) : value(v) {}
        std::unique_ptr<Payload> clone() const override { return std::make_unique<Holder>(value); }
        T value;
    };

    MessageKind kind_;
    std::unique_ptr<Payload> payload_;
};

// A payload that belongs to one connection: an answer, or a timer of the connection's own.
template <class T>
concept ConnectionBound = MessagePayload<T> && requires(T payload) {
    { payload.epoch } -> std::same_as<std::uint64_t&>;
};

#define QUILLET_COUNT_BOUND(name) +(ConnectionBound<msg::name> ? 1 : 0)
inline constexpr std::size_t kConnectionBoundKinds =
    0 QUILLET_MESSAGE_VARIANTS(QUILLET_COUNT_BOUND, QUILLET_COUNT_BOUND);
#undef QUILLET_COUNT_BOUND
static_assert(kConnectionBoundKinds == 41, "the comment above the payloads counts them");

// The connection epoch a message belongs to; none for messages of no connection (the user's
// input, the choosers, the Servers dialog's own connections).
std::optional<std::uint64_t> message_epoch(const Message& message);
// Sets the epoch of a connection-bound message; other messages are left as they are.
void set_message_epoch(Message& message, std::uint64_t epoch);

// The payload when the message is of that variant, else null.
template <MessagePayload T>
const T* message_as(const Message& message) {
    return message.get_if<T>();
}
template <MessagePayload T>
T* message_as(Message& message) {
    return message.get_if<T>();
}

}  // namespace quillet
