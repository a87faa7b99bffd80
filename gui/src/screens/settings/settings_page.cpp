// The Settings dialog's page frame.
#include "screens/settings/settings_page.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "quillet/i18n/i18n.hpp"
#include "settings/page_frame.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

constexpr int kTabColumnWidthPx = 176;

Colour tone_colour(StatusTone tone) {
    switch (tone) {
        case StatusTone::Danger:
            return theme::danger();
        case StatusTone::Muted:
            return theme::text_muted();
        case StatusTone::Warning:
            return theme::warning();
        case StatusTone::Faint:
            break;
    }
    return theme::text_faint();
}

Message footer_message(FooterAction action) {
    switch (action) {
        case FooterAction::SaveConfig:
            return Message::SaveConfigClicked{};
        case FooterAction::SaveLabel:
            return Message::SaveLabelClicked{};
        case FooterAction::PreviewImport:
            return Message::PreviewImportClicked{};
        case FooterAction::StartImport:
            return Message::StartImportClicked{};
        case FooterAction::DiscardEdits:
            return Message::DiscardPromptAnswered{true};
        case FooterAction::KeepEditing:
            return Message::DiscardPromptAnswered{false};
        case FooterAction::Reload:
            break;
    }
    return Message::ReloadConfigClicked{};
}

}  // namespace

SettingsPage::SettingsPage(const Sink& sink, QWidget* parent) : QWidget(parent), sink_(sink) {
    setObjectName(QStringLiteral("settings_page"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QWidget(this);
    sidebar->setFixedWidth(kTabColumnWidthPx);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(8);
    header_ = new ToneLabel(10, QFont::DemiBold, theme::text_faint, sidebar);
    side->addWidget(header_);
    auto* tab_list = new QVBoxLayout();
    tab_list->setSpacing(2);
    for (std::size_t i = 0; i < kSettingsSections.size(); ++i) {
        const SettingsSection section = kSettingsSections[i];
        auto* tab = new QPushButton(sidebar);
        set_role(tab, "settings_tab");
        tab->setProperty("selected", false);
        tab->setFont(text_font(12, QFont::Medium));
        tab->setObjectName(QStringLiteral("settings_tab_%1").arg(i));
        tab->setCursor(Qt::PointingHandCursor);
        // Buttons take the focus from Tab only: a clicked tab keeping it would take the next
        // Enter, meant for the page, and switch the section under an open question.
        tab->setFocusPolicy(Qt::TabFocus);
        QObject::connect(tab, &QPushButton::clicked, tab,
                         [this, section] { sink_(Message::SettingsSectionSelected{section}); });
        tabs_[i] = tab;
        tab_list->addWidget(tab);
    }
    side->addLayout(tab_list);
    side->addStretch(1);
    loading_ = new ToneLabel(11, QFont::Normal, theme::text_faint, sidebar);
    loading_->setObjectName(QStringLiteral("settings_loading"));
    side->addWidget(loading_);
    row->addWidget(sidebar);

    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(14, 0, 14, 0);
    column->setSpacing(6);
    title_ = new ToneLabel(16, QFont::DemiBold, theme::text, main);
    title_->setObjectName(QStringLiteral("settings_title"));
    caption_ = new ToneLabel(11, QFont::Normal, theme::text_faint, main);
    caption_->setObjectName(QStringLiteral("settings_caption"));
    bodies_ = new QStackedWidget(main);
    bodies_->setContentsMargins(0, 6, 0, 6);
    for (std::size_t i = 0; i < kSettingsSectionCount; ++i) {
        // Placeholders until a tab is first shown.
        body_pages_[i] = new QWidget(bodies_);
        bodies_->addWidget(body_pages_[i]);
    }
    auto* footer = new QHBoxLayout();
    footer->setSpacing(8);
    status_ = text_label(QString(), 11, QFont::Normal, main);
    status_->setObjectName(QStringLiteral("settings_status"));
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_->setWordWrap(true);
    status_notice_ = text_label(QString(), 11, QFont::Normal, main);
    status_notice_->setObjectName(QStringLiteral("settings_status_notice"));
    status_notice_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_notice_->setWordWrap(true);
    status_notice_->hide();
    status_unsaveable_ = text_label(QString(), 11, QFont::Normal, main);
    status_unsaveable_->setObjectName(QStringLiteral("settings_status_unsaveable"));
    status_unsaveable_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_unsaveable_->setWordWrap(true);
    status_unsaveable_->hide();
    // Long texts (a daemon's error) wrap between words instead of being cut.
    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    lines->addWidget(status_);
    lines->addWidget(status_notice_);
    lines->addWidget(status_unsaveable_);
    footer->addLayout(lines, 1);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i] = text_button(
            QString(), [this, i] { return button_messages_[i]; }, sink_, main);
        buttons_[i]->setObjectName(QStringLiteral("settings_footer_%1").arg(i));
        // Tab runs from the section tabs through the form to the footer.
        set_tab_last(buttons_[i]);
        footer->addWidget(buttons_[i], 0, Qt::AlignVCenter);
    }
    column->addWidget(title_);
    column->addWidget(caption_);
    column->addWidget(bodies_, 1);
    column->addLayout(footer);
    row->addWidget(main, 1);
}

SectionView* SettingsPage::body_for(SettingsSection section) {
    const auto index = static_cast<std::size_t>(section);
    if (body_views_[index] != nullptr) {
        return body_views_[index];
    }
    QWidget* page = nullptr;
    SectionView* view = nullptr;
    if (section_scrolls_in_frame(section)) {
        auto* scroll = new QScrollArea(bodies_);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->verticalScrollBar()->setFixedWidth(10);
        view = make_section_view(section, sink_, scroll);
        scroll->setWidget(view);
        page = scroll;
    } else {
        view = make_section_view(section, sink_, bodies_);
        page = view;
    }
    QWidget* placeholder = body_pages_[index];
    bodies_->insertWidget(static_cast<int>(index), page);
    bodies_->removeWidget(placeholder);
    placeholder->deleteLater();
    body_pages_[index] = page;
    body_views_[index] = view;
    return view;
}

void SettingsPage::release_hidden_bodies(SettingsSection shown) {
    for (std::size_t i = 0; i < kSettingsSectionCount; ++i) {
        if (body_views_[i] == nullptr || i == static_cast<std::size_t>(shown)) {
            continue;
        }
        QWidget* page = body_pages_[i];
        auto* placeholder = new QWidget(bodies_);
        bodies_->insertWidget(static_cast<int>(i), placeholder);
        bodies_->removeWidget(page);
        delete page;  // at once: still under the dialog it would take the new look first
        body_pages_[i] = placeholder;
        body_views_[i] = nullptr;
    }
}

void SettingsPage::sync(const App& app) {
    const SettingsState& settings = app.settings;
    const auto current = static_cast<std::size_t>(settings.section);
    header_->sync(quillet::tr("SETTINGS"));
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        QPushButton* tab = tabs_[i];
        const QString name = qstr(section_name(kSettingsSections[i]));
        if (tab->text() != name) {
            tab->setText(name);
        }
        set_selected(tab, i == current);
    }
    loading_->sync(settings.work.busy ? "loading\u2026" : "");

    const SettingsSection section =
        current < kSettingsSectionCount ? settings.section : SettingsSection::Connection;
    title_->sync(section_name(section));
    caption_->sync(section_caption(section));
    SectionView* body = body_for(section);
    QWidget* page = body_pages_[static_cast<std::size_t>(section)];
    // A section switched away under the keyboard hands it to the new section's first field;
    // Qt would pass it along the chain, to a section tab or the footer, where the next Enter or
    // Space would act.
    bool focus_left_behind = false;
    if (QWidget* shown = bodies_->currentWidget(); shown != page) {
        focus_left_behind = shown != nullptr && shown->isAncestorOf(QApplication::focusWidget());
        bodies_->setCurrentWidget(page);
    }
    body->sync(app);
    // While a load is on its way the forms it will replace take no typing; the footer says
    // "Loading…". Import and Appearance are not read from the document.
    const bool from_document =
        section != SettingsSection::Import && section != SettingsSection::Appearance;
    set_enabled(page, !settings.loading || !from_document);
    // Until a first document has come (while it loads, after its load failed, without a
    // connection) the forms hold only their defaults, which would read as the daemon's values
    // (0 for every limit): the document's tabs show none, the footer says why.
    const bool nothing_read = settings.document.empty() && settings.revision == 0;
    set_visible(body, !(nothing_read && from_document && section != SettingsSection::Labels));
    if (focus_left_behind) {
        if (QWidget* first = first_field()) {
            first->setFocus(Qt::OtherFocusReason);
        }
    }

    const SettingsStatusLine line = settings_status_line(settings, settings_document_saveable(app));
    set_text(status_, qstr(line.text));
    set_text_colour(status_, tone_colour(line.tone));
    set_text(status_notice_, qstr(line.notice));
    set_text_colour(status_notice_, theme::text_muted());
    set_visible(status_notice_, !line.notice.empty());
    set_text(status_unsaveable_, qstr(line.unsaveable));
    set_text_colour(status_unsaveable_, theme::warning());
    set_visible(status_unsaveable_, !line.unsaveable.empty());
    std::array<FooterButton, 2> footer = settings_footer(settings);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const QString label = qstr(footer[i].label);
        if (buttons_[i]->text() != label) {
            buttons_[i]->setText(label);
        }
        set_busy(buttons_[i], footer[i].enabled || footer[i].busy, footer[i].busy);
        button_messages_[i] = footer_message(footer[i].action);
        // Enter saves; while the discard question is asked it keeps the edits. It never starts
        // an import or reloads.
        const FooterAction action = footer[i].action;
        set_default_button(buttons_[i], action == FooterAction::SaveConfig ||
                                            action == FooterAction::SaveLabel ||
                                            action == FooterAction::KeepEditing);
    }
}

QWidget* SettingsPage::first_field() const {
    const int shown = bodies_->currentIndex();
    if (QWidget* body = bodies_->currentWidget()) {
        for (QLineEdit* input : body->findChildren<QLineEdit*>()) {
            if (input->isVisibleTo(window()) && input->isEnabled()) {
                return input;
            }
        }
        // A section without a field open (Labels before one is picked): its first control.
        for (QWidget* control : body->findChildren<QWidget*>()) {
            if ((control->focusPolicy() & Qt::TabFocus) != 0 && control->isVisibleTo(window()) &&
                control->isEnabled() && !control->inherits("QAbstractScrollArea")) {
                return control;
            }
        }
    }
    const auto index = static_cast<std::size_t>(shown);
    return shown >= 0 && index < tabs_.size() ? tabs_[index] : nullptr;
}

}  // namespace quillet::view
