// The settings dialog's tabs and the field selectors that its messages carry.
#pragma once

#include <cstdint>

namespace quillet {

// The dialog's tabs, shown in numeric order. A selector byte outside a table's values is kept as
// it came; each setter says which field such a value stands for.
enum class SettingsSection : std::uint8_t {
    Connection = 0,
    Session = 1,
    AutoAdd = 2,
    Hooks = 3,
    Scheduler = 4,
    Notifications = 5,
    Storage = 6,
    Import = 7,
    Labels = 8,
    Rss = 9,
    Appearance = 10,
};

// The fifteen texts of the Connection and Session tabs.
enum class CoreField : std::uint8_t {
    DataDir = 0,
    DownloadDir = 1,
    Bind = 2,
    TokenFile = 3,
    DownloadRateLimit = 4,
    UploadRateLimit = 5,
    ActiveDownloads = 6,
    ActiveSeeds = 7,
    ActiveLimit = 8,
    ProxyType = 9,
    ProxyHost = 10,
    ProxyPort = 11,
    ProxyUsername = 12,
    ProxyPassword = 13,
    Encryption = 14,
};

enum class NetworkFlag : std::uint8_t { ProxyPeerConnections = 0, Upnp = 1, Natpmp = 2 };

enum class WatchDirField : std::uint8_t {
    Path = 0,
    Label = 1,
    SavePath = 2,
    MoveTo = 3,
    MinFreeBytes = 4,
};

// What the daemon does with a watched file after adding it.
enum class OnSuccess : std::uint8_t { Delete = 0, Keep = 1, Move = 2 };

enum class RssFeedField : std::uint8_t { Url = 0, Label = 1, SavePath = 2, Filter = 3 };

enum class HookField : std::uint8_t { Command = 0, Args = 1, TimeoutSecs = 2 };

enum class HookEvent : std::uint8_t {
    Added = 0,
    Finished = 1,
    Removed = 2,
    Error = 3,
    DiskLow = 4,
    DiskOk = 5,
};

enum class SchedulerField : std::uint8_t { Timezone = 0, DownloadLimit = 1, UploadLimit = 2 };

enum class WebhookField : std::uint8_t { Url = 0, Secret = 1, Events = 2, TimeoutMs = 3 };

enum class TelegramField : std::uint8_t {
    BotToken = 0,
    ChatId = 1,
    MessageThreadId = 2,
    Events = 3,
    Label = 4,
    ApiBase = 5,
    TimeoutMs = 6,
};

enum class DigestField : std::uint8_t {
    DigestEvents = 0,
    DigestWindowSecs = 1,
    QuietStart = 2,
    QuietEnd = 3,
    Timezone = 4,
    LabelFilter = 5,
};

enum class StorageField : std::uint8_t { MinFreeBytes = 0, MarginBytes = 1, PollSecs = 2 };

enum class LabelField : std::uint8_t {
    Name = 0,
    Colour = 1,
    MoveOnComplete = 2,
    DownloadLimit = 3,
    UploadLimit = 4,
    Connections = 5,
    UploadSlots = 6,
    MatchTrackers = 7,
    MatchNameRegex = 8,
};

}  // namespace quillet
