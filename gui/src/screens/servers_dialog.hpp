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

// One saved server: state glyph, name, URL, state word, detail and its three buttons. A probe's
// answer changes its texts and colours in place (sync), never its widgets, so a press held on one
// of its buttons and the keyboard focus outlast it.
class ServerRowView final : public QFrame {
    Q_OBJECT

  public:
    // Every action of the row carries the server's name, its one identity.
    ServerRowView(const ServerRow& row, const Sink& sink, QWidget* parent = nullptr);
    // Shows the row's server, state and answer; `active` while the window is on it.
    void sync(const ServerRow& row, bool active, bool testing);
    // The saved server's name the row shows.
    const std::string& name() const { return name_; }

  private:
    // A compact button: the glyph and the label.
    struct SmallButton {
        QPushButton* button = nullptr;
        QLabel* glyph = nullptr;
        QLabel* label = nullptr;
    };
    SmallButton small_button(char32_t code_point, Message message, const Sink& sink);
    // `busy` while a call the button would wait for runs (a test: Connect).
    static void sync_button(const SmallButton& button, const QString& label, bool busy);

    std::string name_;
    QLabel* glyph_ = nullptr;
    ElidedLabel* name_label_ = nullptr;
    QLabel* url_ = nullptr;
    QLabel* word_ = nullptr;
    ElidedLabel* detail_ = nullptr;
    SmallButton connect_;
    SmallButton edit_;
    SmallButton delete_;
};

class ServersDialog final : public QWidget {
    Q_OBJECT

  public:
    ServersDialog(const Sink& sink, QWidget* parent = nullptr);
    void sync(const App& app);
    // The widget the keyboard starts on when the dialog opens.
    QWidget* first_field() const;

  private:
    // Makes one row widget per saved server (the list of servers changed).
    void rebuild_rows(const App& app);
    // Shows the rows' servers and answers in the row widgets there are.
    void sync_rows(const App& app);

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
    // What the rows last showed; they are synced when this changes, and rebuilt only when the
    // list of servers (their names in order) does.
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
