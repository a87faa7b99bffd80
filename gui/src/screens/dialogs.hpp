// The modal dialog frame, the layer that places it over the window, and the certificate card.
#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "widgets/builders.hpp"

class QLabel;
class QVBoxLayout;

namespace quillet::view {

class AddTorrentDialog;
class RemoveTorrentsDialog;
class RenameFileDialog;
class ServersDialog;
class SetLabelDialog;
class SettingsPage;

// The translated title of a dialog kind.
QString dialog_title(DialogKind kind);

// Where a dialog of size w × h sits in a window of size W × H after being dragged by offset:
// centred with a zero offset, never past the window's edges.
Point dialog_position(Size window, Size dialog, Point offset);

// The two-line form of a colon-separated fingerprint: an even number (at least two) of pieces
// splits into two equal halves; anything else comes back unchanged.
std::string split_fingerprint(std::string_view text);

// The frame of every modal dialog: fixed size, a draggable title bar with the close glyph, and a
// content area with padding 14.
class ModalFrame final : public QFrame {
    Q_OBJECT

  public:
    ModalFrame(DialogKind kind, const Sink& sink, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return content_; }
    DialogKind kind() const { return kind_; }
    QWidget* title_bar() const { return title_bar_; }
    void sync_title();

  private:
    DialogKind kind_;
    QWidget* title_bar_ = nullptr;
    QLabel* title_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};

// The backdrop over the whole window with the open dialog placed on it. A press on the backdrop
// sends Message::Ignore, so nothing below it reacts.
class DialogLayer final : public QWidget {
    Q_OBJECT

  public:
    DialogLayer(const Sink& sink, QWidget* parent);
    void sync(const App& app);
    ServersDialog* servers() const { return servers_; }
    // The frame of the dialog on screen, or null.
    QWidget* shown_frame() const;
    // Enter in the dialog: presses the button that has the focus, else the dialog's default
    // button, while it is enabled. False when neither is there to press.
    bool press_default();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The dialog's frame, built when the dialog is first opened.
    ModalFrame* frame_for(DialogKind kind);

    Sink sink_;
    ServersDialog* servers_ = nullptr;
    AddTorrentDialog* add_ = nullptr;
    RemoveTorrentsDialog* remove_ = nullptr;
    SetLabelDialog* set_label_ = nullptr;
    RenameFileDialog* rename_ = nullptr;
    SettingsPage* settings_ = nullptr;
    ModalFrame* frames_[6] = {};
    ModalFrame* shown_ = nullptr;
    QWidget* first_field(DialogKind kind) const;
};

// Shown in place of the sidebar, toolbar, table and detail pane while a certificate awaits trust.
class CertificateCard final : public QWidget {
    Q_OBJECT

  public:
    CertificateCard(const Sink& sink, QWidget* parent = nullptr);
    void sync(const PendingCertificate& pending);
    // The button the keyboard starts on: Cancel, so that no stray key trusts a certificate.
    QPushButton* safe_button() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* card_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* server_caption_ = nullptr;
    QLabel* server_ = nullptr;
    QLabel* presented_caption_ = nullptr;
    QLabel* presented_ = nullptr;
    QWidget* pinned_block_ = nullptr;
    QLabel* pinned_caption_ = nullptr;
    QLabel* pinned_ = nullptr;
    QWidget* cancel_ = nullptr;
};

}  // namespace quillet::view
