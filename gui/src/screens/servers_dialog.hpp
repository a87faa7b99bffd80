// The Servers dialog: the saved servers with their probe answers, the editor card and its status.
#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "widgets/builders.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quillet::view {

class ElidedLabel;

// One saved server: state glyph, name, URL, state word, detail and its three buttons.
class ServerRowView final : public QFrame {
    Q_OBJECT

  public:
    ServerRowView(const ServerRow& row, std::size_t index, bool active, bool testing,
                  const Sink& sink, QWidget* parent = nullptr);
    // The saved server's name the row shows.
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    QLabel* glyph_ = nullptr;
};

class ServersDialog final : public QWidget {
    Q_OBJECT

  public:
    ServersDialog(const Sink& sink, QWidget* parent = nullptr);
    void sync(const App& app);
    // The widget the keyboard starts on when the dialog opens.
    QWidget* first_field() const;

  private:
    void rebuild_rows(const App& app);

    Sink sink_;
    QVBoxLayout* rows_ = nullptr;
    QLabel* card_title_ = nullptr;
    QPushButton* test_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* server_ = nullptr;
    QLineEdit* ca_ = nullptr;
    QLineEdit* token_ = nullptr;
    // The caption above each input, in the order of ServerField.
    QLabel* captions_[4] = {};
    ElidedLabel* status_ = nullptr;
    // What the rows were last built from; they are rebuilt only when this changes.
    struct Built {
        std::vector<ServerRow> rows;
        std::optional<std::string> active;
        bool testing = false;
        Palette palette;
        bool operator==(const Built&) const;
    };
    std::optional<Built> built_;
};

}  // namespace quillet::view
