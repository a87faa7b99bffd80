// The Notifications tab: the webhook and Telegram lists, the selected channel's editor, the
// digest block, the outbox line and the test delivery.
#pragma once

#include <array>
#include <vector>

#include "view/settings/section_view.hpp"
#include "view/settings/settings_widgets.hpp"

class QVBoxLayout;

namespace quillet::view {

// A selectable list entry of a title over a faint subtitle.
class ChannelListRow final : public QPushButton {
  public:
    ChannelListRow(Message message, const Sink& sink, QWidget* parent);
    void sync(const std::string& title, const std::string& subtitle, bool selected);

  private:
    QLabel* title_;
    QLabel* subtitle_;
};

class NotificationsView final : public SectionView {
  public:
    NotificationsView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    Sink sink_;
    ToneLabel* webhooks_heading_;
    QPushButton* add_webhook_;
    QPushButton* remove_webhook_;
    QVBoxLayout* webhook_column_;
    std::vector<ChannelListRow*> webhook_rows_;
    ToneLabel* telegram_heading_;
    QPushButton* add_telegram_;
    QPushButton* remove_telegram_;
    QVBoxLayout* telegram_column_;
    std::vector<ChannelListRow*> telegram_rows_;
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
