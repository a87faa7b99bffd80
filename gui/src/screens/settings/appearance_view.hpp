// The Appearance tab: theme, language and accent, applied and saved as they are chosen.
#pragma once

#include <array>
#include <string_view>

#include "screens/settings/section_view.hpp"
#include "screens/settings/settings_widgets.hpp"

namespace quillet::view {

// The accent presets, in the order the tab shows them.
inline constexpr std::array<std::string_view, 8> kAccentPresets = {
    "#e5484d", "#f76b15", "#ffb224", "#46a758", "#12a594", "#0090ff", "#8e4ec6", "#6e7681",
};

class AppearanceView final : public SectionView {
  public:
    AppearanceView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    ToneLabel* theme_caption_;
    ChoiceButton* dark_;
    ChoiceButton* light_;
    ToneLabel* language_caption_;
    ChoiceButton* magyar_;
    ChoiceButton* english_;
    ToneLabel* accent_caption_;
    std::array<QPushButton*, kAccentPresets.size()> swatches_{};
    ToneLabel* note_;
};

}  // namespace quillet::view
