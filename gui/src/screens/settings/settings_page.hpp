// The Settings dialog's page: the tab column, the current tab's title, caption and body, and
// the footer with the status line and the tab's two buttons.
#pragma once

#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <array>

#include "app/app.hpp"
#include "messages/message.hpp"
#include "screens/settings/section_view.hpp"
#include "screens/settings/settings_widgets.hpp"
#include "settings/sections.hpp"
#include "widgets/builders.hpp"

namespace quillet::view {

class SettingsPage final : public QWidget {
  public:
    SettingsPage(const Sink& sink, QWidget* parent);
    // Shows the state: only what changed is touched, and a tab's body is built the first time it
    // is shown and kept from then on, until a new look comes while it is hidden.
    void sync(const App& app);
    // Lets go of the bodies built for the tabs other than `shown`, to be built again when their
    // tab is next shown: a new look restyles every widget under the dialog, the hidden ones
    // included, which costs more than building a body again.
    void release_hidden_bodies(SettingsSection shown);
    // The widget the keyboard starts on when the dialog opens.
    QWidget* first_field() const;

  private:
    SectionView* body_for(SettingsSection section);

    Sink sink_;
    ToneLabel* header_;
    std::array<QPushButton*, kSettingsSectionCount> tabs_{};
    ToneLabel* loading_;
    ToneLabel* title_;
    ToneLabel* caption_;
    QStackedWidget* bodies_;
    std::array<QWidget*, kSettingsSectionCount> body_pages_{};
    std::array<SectionView*, kSettingsSectionCount> body_views_{};
    QLabel* status_;
    QLabel* status_notice_;      // the notice shown below an error
    QLabel* status_unsaveable_;  // says the loaded document can no longer be saved
    std::array<QPushButton*, 2> buttons_{};
    std::array<Message, 2> button_messages_;
};

}  // namespace quillet::view
