// The Notifications tab: the webhook and Telegram lists, the selected channel's editor, the
// digest block, the outbox line and the test delivery.
#pragma once

#include <array>

#include "screens/settings/list_widgets.hpp"
#include "screens/settings/section_view.hpp"
#include "screens/settings/settings_widgets.hpp"

class QVBoxLayout;

namespace quillet::view {

class NotificationsView final : public SectionView {
  public:
    NotificationsView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    // The parts of the tab, each built once by the constructor.
    QWidget* build_lists(const Sink& sink);
    QWidget* build_webhook_editor(QWidget* body, const Sink& sink);
    QWidget* build_telegram_editor(QWidget* body, const Sink& sink);
    QWidget* build_digest(QWidget* body, const Sink& sink);
    QLayout* build_status_row(QWidget* right, const Sink& sink);

    void sync_lists(const SettingsState& settings);
    void sync_editors(const SettingsState& settings);
    void sync_digest(const NotifyForm& form);

    ListPane* webhooks_;
    ListPane* telegram_;
    SyncedCheckBox* enabled_;
    QWidget* webhook_editor_;
    std::array<LabeledField*, 4> webhook_fields_{};
    SyncedCheckBox* webhook_enabled_;
    QWidget* telegram_editor_;
    std::array<LabeledField*, 7> telegram_fields_{};
    SyncedCheckBox* telegram_enabled_;
    ToneLabel* hint_;
    ToneLabel* digest_heading_;
    std::array<LabeledField*, 6> digest_fields_{};
    ToneLabel* outbox_;
    QPushButton* test_;
};

}  // namespace quillet::view
