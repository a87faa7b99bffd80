// The Labels tab: the daemon's labels in a list, and the editor of the selected or new label.
#pragma once

#include <QPushButton>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/settings/section_view.hpp"
#include "screens/settings/settings_widgets.hpp"
#include "theme/palette.hpp"
#include "widgets/elided_label.hpp"

class QVBoxLayout;

namespace quillet::view {

class VirtualRowList;

// The colours a label can be given with one press, in the order the tab shows them.
inline constexpr std::array<std::string_view, 8> kLabelColourPresets = {
    "#e5484d", "#f76b15", "#ffb224", "#46a758", "#12a594", "#0090ff", "#8e4ec6", "#6e7681",
};

// A button for destructive actions, in fixed colours that do not follow the theme; disabled, it
// keeps its look and has no press action.
QPushButton* danger_button(const QString& label, Message message, const Sink& sink,
                           QWidget* parent);

// One label of the list: its colour dot, its name and its torrent count. The list reuses it for
// whichever label scrolls into its place; a press selects the label it shows then.
class LabelListRow final : public QPushButton {
  public:
    LabelListRow(const Sink& sink, QWidget* parent);
    void sync(const LabelRow& row, bool selected);
    // The label's name as the daemon gave it.
    const std::string& name() const;

  private:
    std::string name_;
    QLabel* dot_;
    ElidedLabel* name_label_;
    QLabel* count_;
};

class LabelsView final : public SectionView {
  public:
    LabelsView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    void build_form(QWidget* host, QVBoxLayout* column);
    void sync_list(const SettingsState& settings);

    Sink sink_;
    ToneLabel* heading_;
    QPushButton* new_button_;
    // Rows only for the labels in view, bound from what the last sync showed.
    VirtualRowList* list_;
    struct ShownList {
        ShownCopy<std::vector<LabelRow>> labels;
        std::optional<std::string> selected;
        std::optional<Palette> palette;
    };
    ShownList shown_;

    ToneLabel* empty_;
    QWidget* editor_;
    LabeledField* name_field_;
    QWidget* fixed_name_;
    QLabel* fixed_caption_;
    QLabel* fixed_marker_;
    QLabel* fixed_value_;
    QFrame* fixed_box_;
    std::array<LabeledField*, 9> fields_{};  // by LabelField; Name is name_field_
    std::array<QPushButton*, kLabelColourPresets.size()> presets_{};

    QWidget* delete_row_;
    QPushButton* delete_;
    QWidget* confirm_row_;
    QLabel* question_;
    QPushButton* cancel_;
    QPushButton* confirm_delete_;
};

}  // namespace quillet::view
