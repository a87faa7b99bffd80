// The Appearance tab: theme, language and accent.
#include "screens/settings/appearance_view.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "quillet/i18n/i18n.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

// Lays out captions, theme and language buttons and a row of colour swatches, and keeps them in
// step with the App. The constructor creates the widgets without their final texts; sync supplies
// captions, labels and highlights, so it has to run before the tab reads properly and again after
// a change. A click changes nothing here: it sends a message through the sink, and the new choice
// shows once a later sync reads it back.
constexpr int kSwatchPx = 30;

// The trailing stretch takes the spare width, so the buttons stay together at the left.
QHBoxLayout* choice_row(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    for (QWidget* button : buttons) {
        row->addWidget(button);
    }
    row->addStretch(1);
    return row;
}

}  // namespace

AppearanceView::AppearanceView(const Sink& sink, QWidget* parent) : SectionView(parent) {
    setMaximumWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const auto choice = [&](Message message, const char* name) {
        auto* button = new ChoiceButton(std::move(message), sink, this);
        button->setObjectName(QString::fromUtf8(name));
        return button;
    };
    theme_caption_ = new ToneLabel(11, QFont::Normal, theme::text_faint, this);
    dark_ = choice(Message::ThemeChanged{"dark"}, "theme_dark");
    light_ = choice(Message::ThemeChanged{"light"}, "theme_light");
    language_caption_ = new ToneLabel(11, QFont::Normal, theme::text_faint, this);
    magyar_ = choice(Message::LanguageChanged{"hu"}, "language_hu");
    english_ = choice(Message::LanguageChanged{"en"}, "language_en");
    accent_caption_ = new ToneLabel(11, QFont::Normal, theme::text_faint, this);
    auto* swatch_row = new QHBoxLayout();
    swatch_row->setSpacing(8);
    for (std::size_t i = 0; i < kAccentPresets.size(); ++i) {
        // An owned copy for the click handler, which captures it by value because it runs long
        // after this loop has ended.
        const std::string preset(kAccentPresets[i]);
        swatches_[i] = text_button(
            QString(), [preset] { return Message(Message::AccentChanged{preset}); }, sink, this);
        swatches_[i]->setFixedSize(kSwatchPx, kSwatchPx);
        swatches_[i]->setObjectName(QStringLiteral("accent_%1").arg(i));
        swatches_[i]->setCursor(Qt::PointingHandCursor);
        ring_outside(swatches_[i]);
        swatch_row->addWidget(swatches_[i]);
    }
    swatch_row->addStretch(1);
    note_ = new ToneLabel(10, QFont::Normal, theme::text_faint, this);

    column->addWidget(theme_caption_);
    column->addLayout(choice_row({dark_, light_}));
    column->addWidget(language_caption_);
    column->addLayout(choice_row({magyar_, english_}));
    column->addWidget(accent_caption_);
    column->addLayout(swatch_row);
    column->addWidget(note_);
    column->addStretch(1);
}

void AppearanceView::sync(const App& app) {
    // With no theme configured, Dark shows as chosen. A value other than "dark" or "light" leaves
    // both buttons unchosen.
    const std::string theme_text = app.config.theme.value_or("dark");
    theme_caption_->sync(quillet::tr("Theme"));
    dark_->sync(QStringLiteral("Dark"), theme_text == "dark");
    light_->sync(QStringLiteral("Light"), theme_text == "light");
    language_caption_->sync(quillet::tr("Language"));
    // Read from the language in force, not from app.config; anything but Hungarian marks English,
    // so exactly one of the two is chosen.
    const bool hungarian = current_language() == Language::Hungarian;
    magyar_->sync(QStringLiteral("Magyar"), hungarian);
    english_->sync(QStringLiteral("English"), !hungarian);
    accent_caption_->sync(quillet::tr("Accent"));
    for (std::size_t i = 0; i < kAccentPresets.size(); ++i) {
        // An exact text comparison: a configured "#0090FF" marks no swatch although "#0090ff" is a
        // preset, and neither does an unset accent.
        const bool chosen = app.config.accent && *app.config.accent == kAccentPresets[i];
        const Colour fill = parse_accent(kAccentPresets[i]).value_or(theme::accent());
        // The margin lies inside the fixed 30 px square, so the painted swatch is smaller by
        // kFocusRingPx on each side. The chosen one gets a 2 px border in the text colour, the
        // others 1 px in the border colour. Hover and pressed share the rule so that the fill
        // stays the same under the mouse.
        set_style_sheet(swatches_[i],
                        QStringLiteral("QPushButton,QPushButton:hover,QPushButton:pressed{"
                                       "background:%1;border:%2px solid %3;border-radius:5px;"
                                       "margin:%4px;padding:0;}")
                            .arg(css_colour(fill))
                            .arg(chosen ? 2 : 1)
                            .arg(css_colour(chosen ? theme::text() : theme::border()))
                            .arg(kFocusRingPx));
        swatches_[i]->setProperty("chosen", chosen);
    }
    note_->sync(quillet::tr("Changes apply immediately and are saved to gui.toml."));
}

}  // namespace quillet::view
