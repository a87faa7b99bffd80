// Small widgets of the settings tabs: captions, labelled text fields, check boxes and the
// choice buttons, each synced from the state without being rebuilt.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QVBoxLayout;

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "theme/palette.hpp"
#include "widgets/builders.hpp"

namespace quillet::view {

// A text of the given size whose colour is a palette slot read on every sync.
class ToneLabel final : public QLabel {
  public:
    ToneLabel(int size_px, QFont::Weight weight, Colour (*colour)(), QWidget* parent);
    void sync(std::string_view text);

  private:
    Colour (*colour_)();
};

// A caption over a text input: every edit sends the message built from the whole new text.
class LabeledField final : public QWidget {
  public:
    LabeledField(std::function<Message(std::string)> edited, const Sink& sink, QWidget* parent);
    // A secret: the typed characters are hidden and cannot be copied or dragged out.
    void make_secret();
    void sync(std::string_view caption, std::string_view placeholder, const std::string& value,
              std::string_view marker);
    QLineEdit* input() const { return input_; }

  private:
    QLabel* caption_;
    QLabel* marker_;
    QLineEdit* input_;
};

// One labelled field per text of a row or an editor, in field order, named <name>_field_<i>; an
// edit sends the edit message with the field and the whole new text.
template <class Edit, std::size_t N>
std::array<LabeledField*, N> labeled_fields(const QString& name, const Sink& sink, QWidget* owner) {
    using Field = decltype(Edit::field);
    std::array<LabeledField*, N> fields{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto field = static_cast<Field>(i);
        fields[i] = new LabeledField(
            [field](std::string text) {
                return Message(Edit{field, std::move(text)});
            },
            sink, owner);
        fields[i]->input()->setObjectName(QStringLiteral("%1_field_%2").arg(name).arg(i));
    }
    return fields;
}

// Lays the fields out in lines of the given field indices, each sharing its line evenly.
void add_field_lines(QVBoxLayout* column, std::span<LabeledField* const> fields,
                     std::initializer_list<std::initializer_list<int>> lines);

// A check box whose click sends the message built from the new state.
class SyncedCheckBox final : public QCheckBox {
  public:
    SyncedCheckBox(int box_px, std::function<Message(bool)> toggled, const Sink& sink,
                   QWidget* parent);
    void sync(std::string_view label, bool checked);

  private:
    int box_px_;
};

// A check box of the forms, 14 pixels, named `name`; a click sends Toggle with the new state.
template <class Toggle>
SyncedCheckBox* toggle_box(const char* name, const Sink& sink, QWidget* parent) {
    auto* box = new SyncedCheckBox(
        14, [](bool on) { return Message(Toggle{on}); }, sink, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A button of a small set of choices, drawn highlighted while its value is the current one.
class ChoiceButton final : public QPushButton {
  public:
    ChoiceButton(Message message, const Sink& sink, QWidget* parent);
    void sync(const QString& label, bool chosen);
};

// Sets a widget's own style sheet only when it differs.
void set_style_sheet(QWidget* widget, const QString& sheet);
// A colour as a style-sheet value.
QString css_colour(const Colour& colour);

}  // namespace quillet::view
