// The Connection and Session tabs.
#include "screens/settings/core_views.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "quillet/i18n/i18n.hpp"
#include "settings/core_form.hpp"

namespace quillet::view {
namespace {

// Builds two settings tabs whose text fields and checkboxes show the one form in
// app.settings.core. The constructors fix the layout and connect each input to a message; sync
// then writes captions, values and markers into the existing widgets. An edit goes out through the
// sink and is not stored in the form here, so the form stays the source of what is shown. Both
// tabs collect their text fields in rows_, which lets sync refresh them in one loop, while the
// checkboxes and the other widgets are synced one by one.
constexpr const char* kDaemonDefault = "daemon default";
// Holds for the fields of the Session tab, which passes it with translation off, so it appears
// exactly as written.
constexpr const char* kUnlimited = "0 = unlimited";

// Passing the view to the layout's constructor installs it there, so this can be called only once
// for a view that has no layout yet.
QVBoxLayout* body_column(QWidget* view, int max_width_px) {
    view->setMaximumWidth(max_width_px);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    return column;
}

// Each field has stretch 1, so they share the row's width evenly: three fields get about a third
// each.
QHBoxLayout* field_row(std::initializer_list<QWidget*> fields) {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    for (QWidget* field : fields) {
        row->addWidget(field, 1);
    }
    return row;
}

}  // namespace

// Keeps the placeholder as a bare pointer and reads it again at each sync, so the text must
// outlive the row; the callers pass string literals. It is translated in sync rather than here, so
// a change of language reaches it.
CoreFieldRow::CoreFieldRow(CoreField field, const char* placeholder, bool translate_placeholder,
                           const Sink& sink, QWidget* parent)
    : QWidget(parent),
      field_id_(field),
      placeholder_(placeholder),
      translate_placeholder_(translate_placeholder) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    field_ = new LabeledField(
        [field](std::string text) {
            return Message(Message::ConnectionFieldChanged{field, text});
        },
        sink, this);
    // The name carries the enum's number, so reordering CoreField renames the inputs for whatever
    // looks them up by object name.
    field_->input()->setObjectName(QStringLiteral("core_field_%1").arg(static_cast<int>(field)));
    if (field == CoreField::ProxyPassword) {
        field_->make_secret();
    }
    layout->addWidget(field_);
}

void CoreFieldRow::sync(const App& app) {
    const SettingsState& settings = app.settings;
    // The lock only adds the "env-locked" marker beside the field; the value shown still comes
    // from the form.
    const bool locked = is_env_locked(settings.env_locked, field_id_);
    field_->sync(
        core_field_caption(field_id_),
        translate_placeholder_ ? quillet::tr(placeholder_) : std::string_view(placeholder_),
        core_field_text(settings.core, field_id_), locked ? quillet::tr("env-locked") : "");
}

ConnectionView::ConnectionView(const Sink& sink, QWidget* parent) : SectionView(parent) {
    QVBoxLayout* column = body_column(this, 520);
    // Creates a field and registers it in rows_ in one step. A CoreFieldRow made without this
    // helper would never be synced and would stay without caption and value.
    const auto row = [&](CoreField field, const char* placeholder) {
        auto* r = new CoreFieldRow(field, placeholder, true, sink, this);
        rows_.push_back(r);
        return r;
    };
    column->addWidget(row(CoreField::DataDir, kDaemonDefault));
    column->addWidget(row(CoreField::DownloadDir, kDaemonDefault));
    column->addWidget(row(CoreField::Bind, "127.0.0.1:50051 (default)"));
    column->addWidget(row(CoreField::TokenFile, kDaemonDefault));
    network_heading_ = new ToneLabel(12, QFont::Normal, theme::text, this);
    column->addWidget(network_heading_);
    column->addWidget(row(CoreField::ProxyType, kDaemonDefault));
    column->addLayout(field_row(
        {row(CoreField::ProxyHost, kDaemonDefault), row(CoreField::ProxyPort, kDaemonDefault)}));
    column->addLayout(field_row({row(CoreField::ProxyUsername, kDaemonDefault),
                                 row(CoreField::ProxyPassword, kDaemonDefault)}));
    column->addWidget(row(CoreField::Encryption, kDaemonDefault));
    // The index doubles as the NetworkFlag value, so the enum has to count up from 0 in the same
    // order as values[] in sync.
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        const auto flag = static_cast<NetworkFlag>(i);
        flags_[i] = new SyncedCheckBox(
            12,
            [flag](bool on) {
                return Message(Message::NetworkOptionToggled{on, flag});
            },
            sink, this);
        flags_[i]->setObjectName(QStringLiteral("network_flag_%1").arg(i));
        column->addWidget(flags_[i]);
    }
    auto* blocklist_row = new QHBoxLayout();
    blocklist_row->setSpacing(10);
    blocklist_ = new ToneLabel(11, QFont::Normal, theme::text_muted, this);
    blocklist_->setObjectName(QStringLiteral("blocklist_ranges"));
    // Starts without a label; sync sets it in the current language.
    refresh_blocklist_ = text_button(
        QString(), [] { return Message(Message::RefreshBlocklistClicked{}); }, sink, this);
    refresh_blocklist_->setObjectName(QStringLiteral("refresh_blocklist"));
    blocklist_row->addWidget(blocklist_, 0, Qt::AlignVCenter);
    blocklist_row->addWidget(refresh_blocklist_, 0, Qt::AlignVCenter);
    blocklist_row->addStretch(1);
    column->addLayout(blocklist_row);
    profile_ = new LabeledValueRow(QString(), this);
    config_path_ = new LabeledValueRow(QString(), this);
    column->addWidget(profile_);
    column->addWidget(config_path_);
    column->addStretch(1);
}

void ConnectionView::sync(const App& app) {
    for (CoreFieldRow* row : rows_) {
        row->sync(app);
    }
    network_heading_->sync(quillet::tr("Network"));
    const CoreForm& core = app.settings.core;
    // Indexed by NetworkFlag: box 1 shows core.upnp under the caption of the flag numbered 1. A
    // new flag needs an entry here, a larger flags_ array and a matching place in the enum, or the
    // loop reads past the end or pairs a caption with the wrong value.
    const bool values[] = {core.proxy_peer_connections, core.upnp, core.natpmp};
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        flags_[i]->sync(network_flag_caption(static_cast<NetworkFlag>(i)), values[i]);
    }
    // Until there is a daemon status the count is 0, so the line reads "Blocklist: 0 ranges" then
    // too.
    const std::uint32_t ranges = app.daemon_status ? app.daemon_status->blocklist_ranges : 0;
    blocklist_->sync(quillet::tr_fmt("Blocklist: {} ranges", {std::to_string(ranges)}));
    const QString refresh = qstr(quillet::tr("Refresh blocklist"));
    // Sets the text only when it differs, which spares the button a needless layout update on each
    // sync.
    if (refresh_blocklist_->text() != refresh) {
        refresh_blocklist_->setText(refresh);
    }
    // A dash stands in when no profile is active.
    profile_->sync(qstr(quillet::tr("Profile")), qstr(app.config.active.value_or("\u2014")),
                   theme::text_faint());
    config_path_->sync(qstr(quillet::tr("Client config")), qstr(app.config_path),
                       theme::text_faint());
}

SessionView::SessionView(const Sink& sink, QWidget* parent) : SectionView(parent) {
    QVBoxLayout* column = body_column(this, 560);
    // Same registration in rows_ as on the Connection tab, but with one fixed placeholder for all
    // the limits.
    const auto row = [&](CoreField field) {
        auto* r = new CoreFieldRow(field, kUnlimited, false, sink, this);
        rows_.push_back(r);
        return r;
    };
    column->addWidget(row(CoreField::DownloadRateLimit));
    column->addWidget(row(CoreField::UploadRateLimit));
    // A braced list is evaluated left to right, so the fields enter rows_ in the order they are
    // shown.
    column->addLayout(field_row({row(CoreField::ActiveDownloads), row(CoreField::ActiveSeeds),
                                 row(CoreField::ActiveLimit)}));
    seed_mode_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::SeedModeToggled{on}); }, sink, this);
    seed_mode_->setObjectName(QStringLiteral("seed_mode"));
    queue_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::QueueEnabledToggled{on}); }, sink, this);
    queue_->setObjectName(QStringLiteral("queue_enabled"));
    column->addWidget(seed_mode_);
    column->addWidget(queue_);
    column->addStretch(1);
}

// Takes both the limits and the checkboxes from the form, so a toggle that the App did not accept
// goes back to the form's value here.
void SessionView::sync(const App& app) {
    for (CoreFieldRow* row : rows_) {
        row->sync(app);
    }
    seed_mode_->sync(quillet::tr("Treat newly added torrents as complete (seed mode)"),
                     app.settings.core.seed_mode);
    queue_->sync(quillet::tr("Apply the configured active limits (queue)"),
                 app.settings.core.queue_enabled);
}

}  // namespace quillet::view
