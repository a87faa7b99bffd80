// Messages whose handling arrives with later work: each handler here changes nothing yet.
// A handler leaves this file when its topic file defines it.
#include "app/handlers.hpp"

namespace quillet {

#define QUILLET_NOT_YET_HANDLED(name) \
    Task handle(App&, msg::name&&) {  \
        return Task::none();          \
    }

QUILLET_NOT_YET_HANDLED(RssFeedSelected)
QUILLET_NOT_YET_HANDLED(AddRssFeedClicked)
QUILLET_NOT_YET_HANDLED(RemoveRssFeedClicked)
QUILLET_NOT_YET_HANDLED(RssFeedFieldChanged)
QUILLET_NOT_YET_HANDLED(RssFeedEnabledToggled)
QUILLET_NOT_YET_HANDLED(RssPollIntervalChanged)
QUILLET_NOT_YET_HANDLED(RssWatcherToggled)
QUILLET_NOT_YET_HANDLED(PreviewRssFeedClicked)
QUILLET_NOT_YET_HANDLED(RssPreviewLoaded)
QUILLET_NOT_YET_HANDLED(WebhookSelected)
QUILLET_NOT_YET_HANDLED(AddWebhookClicked)
QUILLET_NOT_YET_HANDLED(RemoveWebhookClicked)
QUILLET_NOT_YET_HANDLED(WebhookFieldChanged)
QUILLET_NOT_YET_HANDLED(NotificationsEnabledToggled)
QUILLET_NOT_YET_HANDLED(WebhookEnabledToggled)
QUILLET_NOT_YET_HANDLED(SendTestNotificationClicked)
QUILLET_NOT_YET_HANDLED(TestNotificationSent)
QUILLET_NOT_YET_HANDLED(DiskGuardEnabledToggled)
QUILLET_NOT_YET_HANDLED(DiskGuardAllowLowAddToggled)
QUILLET_NOT_YET_HANDLED(DiskGuardRequireRoomToggled)
QUILLET_NOT_YET_HANDLED(StorageFieldChanged)
QUILLET_NOT_YET_HANDLED(ZonePathChanged)
QUILLET_NOT_YET_HANDLED(ZoneLabelChanged)
QUILLET_NOT_YET_HANDLED(ZoneStagingToggled)
QUILLET_NOT_YET_HANDLED(ZoneEnabledToggled)
QUILLET_NOT_YET_HANDLED(AddZoneClicked)
QUILLET_NOT_YET_HANDLED(RemoveZoneClicked)
QUILLET_NOT_YET_HANDLED(TelegramSelected)
QUILLET_NOT_YET_HANDLED(AddTelegramClicked)
QUILLET_NOT_YET_HANDLED(RemoveTelegramClicked)
QUILLET_NOT_YET_HANDLED(TelegramFieldChanged)
QUILLET_NOT_YET_HANDLED(TelegramEnabledToggled)
QUILLET_NOT_YET_HANDLED(DigestFieldChanged)

#undef QUILLET_NOT_YET_HANDLED

}  // namespace quillet
