// The contents of the dialogs about torrents: add, remove, set label and rename a file.
#pragma once

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"
#include "widgets/builders.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quillet::view {

class ElidedLabel;
class LabeledValueRow;
class VirtualRowList;
class WrappingText;

// A choice row of the label lists: the check glyph while marked, the label, list-row style.
// The list reuses it for whichever choice scrolls into its place; a press sends that choice.
class CheckRow final : public QPushButton {
    Q_OBJECT

  public:
    CheckRow(const Sink& sink, QWidget* parent = nullptr);
    // A label's name as the daemon gave it; a press sends what `message` makes then.
    void sync(std::string_view label, bool marked, std::function<Message()> message);
    // The name shown, as it was given.
    const std::string& label() const;

  protected:
    // A label cut at the row's width can be read whole in its tooltip.
    bool event(QEvent* event) override;

  private:
    QLabel* mark_ = nullptr;
    ElidedLabel* text_ = nullptr;
    std::function<Message()> message_;
};

// The label choices: "None" first (when with_none), then one row per label, with rows only for
// the choices in view.
class CheckRowList {
  public:
    VirtualRowList* build(const Sink& sink, QWidget* parent);
    // `chosen` is the marked label ("" marks "None"); without one no row is marked.
    void sync(const Versioned<std::vector<LabelRow>>& labels,
              const std::optional<std::string>& chosen, bool with_none,
              std::function<Message(std::optional<std::string>)> message);
    // The chosen row's widget, scrolled into view; null when the choice is not listed.
    QWidget* chosen_row() const;

  private:
    struct Shown {
        std::vector<std::string> names;
        std::optional<std::string> chosen;
        bool with_none = false;
        Palette palette;
        Language language = Language::English;
        bool operator==(const Shown&) const = default;
    };
    VirtualRowList* list_ = nullptr;
    Shown shown_;
    // The version of the label list the names were taken from.
    std::optional<std::uint64_t> names_version_;
    bool built_ = false;
    std::function<Message(std::optional<std::string>)> message_;
};

class AddTorrentDialog final : public QWidget {
    Q_OBJECT

  public:
    AddTorrentDialog(const Sink& sink, QWidget* parent = nullptr);
    void sync(const App& app);
    // The widget the keyboard starts on when the dialog opens.
    QWidget* first_field() const;

  private:
    Sink sink_;
    LabeledValueRow* file_ = nullptr;
    QPushButton* create_ = nullptr;
    QLineEdit* name_ = nullptr;
    CheckRowList labels_;
    WrappingText* hint_ = nullptr;
    QLabel* save_caption_ = nullptr;
    QLineEdit* save_path_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* add_ = nullptr;
};

class RemoveTorrentsDialog final : public QWidget {
    Q_OBJECT

  public:
    RemoveTorrentsDialog(const Sink& sink, QWidget* parent = nullptr);
    void sync(const App& app);
    // The widget the keyboard starts on when the dialog opens.
    QWidget* first_field() const;

  private:
    QLabel* question_ = nullptr;
    QLabel* size_ = nullptr;
    QCheckBox* with_data_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

class SetLabelDialog final : public QWidget {
    Q_OBJECT

  public:
    SetLabelDialog(const Sink& sink, QWidget* parent = nullptr);
    void sync(const App& app);
    // The widget the keyboard starts on when the dialog opens.
    QWidget* first_field() const;

  private:
    Sink sink_;
    QLabel* count_ = nullptr;
    // Shown while the selected torrents carry different labels.
    QLabel* mixed_ = nullptr;
    QWidget* list_ = nullptr;
    CheckRowList labels_;
    QLabel* empty_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

class RenameFileDialog final : public QWidget {
    Q_OBJECT

  public:
    RenameFileDialog(const Sink& sink, QWidget* parent = nullptr);
    void sync(const App& app);
    // The widget the keyboard starts on when the dialog opens.
    QWidget* first_field() const;

  private:
    void rebuild_files(const App& app);

    Sink sink_;
    QLabel* help_ = nullptr;
    // The loading or empty line, or the files with lines only for those in view.
    WrappingText* files_message_ = nullptr;
    VirtualRowList* file_list_ = nullptr;
    QLabel* caption_ = nullptr;
    QLineEdit* name_ = nullptr;
    WrappingText* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* rename_ = nullptr;
    struct Built {
        std::optional<std::vector<TorrentFile>> files;
        std::optional<std::uint64_t> chosen;
        std::optional<std::string> error;
        bool operator==(const Built&) const = default;
    };
    std::optional<Built> built_;
};

}  // namespace quillet::view
