// The Import tab: the source directories on the left; on the right what runs, the last error,
// the last import's counters and failures, and the preview's torrents and warnings.
#include "screens/settings/import_view.hpp"
#include "widgets/elided_label.hpp"

#include <QHBoxLayout>
#include <QScrollBar>

#include "format/format.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet::view {
namespace {

constexpr int kFormWidthPx = 330;
// The warnings get a fixed height, so a long list scrolls inside its own area instead of taking
// room from the torrents.
constexpr int kWarningsHeightPx = 80;

// Each torrent row has a layout of its own, so nothing lines up cells between rows. Equal fixed
// widths are what make the label, size and mark form columns down the list.
QLabel* fixed_width_label(int size_px, int width_px, QWidget* parent) {
    QLabel* label = text_label(QString(), size_px, QFont::Normal, parent);
    label->setFixedWidth(width_px);
    return label;
}

}  // namespace

// The name has the row's whole width on a line of its own, the label, size and mark below it:
// beside them it would keep a few characters of a release name in the dialog's width.
ImportTorrentRow::ImportTorrentRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("import_torrent_row"));
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    name_ = new ElidedLabel(11, QFont::Normal, this);
    name_->setObjectName(QStringLiteral("import_torrent_name"));
    lines->addWidget(name_);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    label_ = fixed_width_label(10, 90, this);
    size_ = fixed_width_label(10, 70, this);
    present_ = fixed_width_label(10, 60, this);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addWidget(size_, 0, Qt::AlignVCenter);
    row->addWidget(present_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    lines->addLayout(row);
}

// Sets every text and colour anew, because sync_torrents reuses a row for whichever torrent now
// stands at its index. A value skipped here would remain from the earlier torrent.
void ImportTorrentRow::sync(const ImportTorrentEntry& entry) {
    name_->set_utf8_text(entry.name);
    // A label "movies" is shown as "#movies"; a torrent without one gets a dash, so the column is
    // not blank.
    set_text(label_,
             entry.label.empty() ? QStringLiteral("\u2014") : "#" + shown_single_line(entry.label));
    set_text(size_, qstr(format_bytes(entry.total_bytes)));
    // The mark is emptied instead of hidden, so its fixed-width cell stays in the layout.
    set_text(present_, entry.already_present ? qstr(quillet::tr("present")) : QString());
    set_text_colour(name_, theme::text());
    set_text_colour(label_, theme::text_faint());
    set_text_colour(size_, theme::text_faint());
    set_text_colour(present_, theme::warning());
}

// Builds two panes: a form of fixed width on the left and the results, which take the remaining
// width. Everything is created once; sync later changes texts and visibility, and adds or removes
// the lines of the three lists.
ImportView::ImportView(const Sink& sink, QWidget* parent) : SectionView(parent) {
    auto* body = new QHBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);

    auto* form = new QWidget(this);
    form->setFixedWidth(kFormWidthPx);
    auto* form_column = new QVBoxLayout(form);
    form_column->setContentsMargins(0, 0, 0, 0);
    form_column->setSpacing(10);
    auto* source = new QHBoxLayout();
    source->setSpacing(8);
    source_caption_ = new ToneLabel(11, QFont::Normal, theme::text_faint, form);
    source_name_ = new ToneLabel(12, QFont::Normal, theme::text, form);
    source_note_ = new ToneLabel(10, QFont::Normal, theme::text_faint, form);
    source->addWidget(source_caption_, 0, Qt::AlignVCenter);
    source->addWidget(source_name_, 0, Qt::AlignVCenter);
    source->addStretch(1);
    source->addWidget(source_note_, 0, Qt::AlignVCenter);
    form_column->addLayout(source);
    // Each edit leaves as a message with the new text. The view keeps no copy of the path: sync
    // writes settings.import_state_dir back into the field, and the plugin field works the same
    // way.
    state_dir_ = new LabeledField(
        [](std::string text) { return Message(Message::ImportStateDirChanged{std::move(text)}); },
        sink, form);
    state_dir_->input()->setObjectName(QStringLiteral("import_state_dir"));
    plugin_dir_ = new LabeledField(
        [](std::string text) { return Message(Message::ImportPluginDirChanged{std::move(text)}); },
        sink, form);
    plugin_dir_->input()->setObjectName(QStringLiteral("import_plugin_dir"));
    hint_ = new ToneLabel(10, QFont::Normal, theme::text_faint, form);
    hint_->setWordWrap(true);
    form_column->addWidget(state_dir_);
    form_column->addWidget(plugin_dir_);
    form_column->addWidget(hint_);
    form_column->addStretch(1);
    body->addWidget(form);

    auto* results = new QWidget(this);
    auto* column = new QVBoxLayout(results);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(6);
    // Adds a wrapping label to the column at the moment of the call, so the order of the calls
    // below is the order on the screen. Widgets of other types have to be added between those
    // calls at their proper place.
    const auto line = [&](int size_px, Colour (*colour)(), const char* name) {
        auto* label = new ToneLabel(size_px, QFont::Normal, colour, results);
        label->setObjectName(QString::fromUtf8(name));
        label->setWordWrap(true);
        column->addWidget(label);
        return label;
    };
    previewing_ = line(11, theme::text_faint, "import_previewing");
    running_ = line(11, theme::text_faint, "import_running");
    // What the daemon said of an import that failed: whole, in the lines it takes.
    error_ = new WrappingText(11, 4, results);
    error_->setObjectName(QStringLiteral("import_error"));
    column->addWidget(error_);
    outcome_ = line(12, theme::text_muted, "import_outcome");
    // This is a nested layout with no widget of its own. Its parentWidget() gives the results pane
    // once it has been added to the column, and sync_lines uses that as the parent of new labels.
    failures_column_ = new QVBoxLayout();
    failures_column_->setSpacing(6);
    column->addLayout(failures_column_);
    summary_ = line(11, theme::text_muted, "import_summary");
    // scroll_list also sets torrents_column_, which is assigned nowhere else; sync_torrents relies
    // on it. The same holds for warnings_column_ below.
    torrents_scroll_ = scroll_list(results, torrents_column_, 2);
    torrents_scroll_->verticalScrollBar()->setFixedWidth(10);
    // The torrents list is the one entry with a stretch factor, so while it is visible it takes
    // the spare height of the pane.
    column->addWidget(torrents_scroll_, 1);
    warnings_heading_ = line(10, theme::text_faint, "import_warnings_heading");
    warnings_scroll_ = scroll_list(results, warnings_column_, 1);
    warnings_scroll_->setObjectName(QStringLiteral("import_warnings"));
    warnings_scroll_->setFixedHeight(kWarningsHeightPx);
    warnings_scroll_->verticalScrollBar()->setFixedWidth(10);
    column->addWidget(warnings_scroll_);
    run_hint_ = line(11, theme::text_faint, "import_run_hint");
    // With the torrents list hidden nothing else has a stretch factor, and this expanding spacer
    // takes the spare height, which keeps the labels together at the top. Its factor of 0 lets the
    // list win when it is shown.
    column->addStretch(0);
    body->addWidget(results, 1);
}

// Makes the column hold exactly one label per text: surplus labels go from the end, missing ones
// are added, and then all are rewritten. Labels are reused by position, so going from five texts
// to two removes three labels and rewrites the first two.
void ImportView::sync_lines(QVBoxLayout* column, std::vector<QLabel*>& lines,
                            const std::vector<std::string>& texts, int size_px,
                            Colour (*colour)()) {
    while (lines.size() > texts.size()) {
        // deleteLater() frees the label when control returns to the event loop. Hiding it first
        // takes it off the screen at once, and popping the pointer keeps later passes from using
        // it.
        lines.back()->hide();
        lines.back()->deleteLater();
        lines.pop_back();
    }
    // parentWidget() is null for a layout that is not installed on a widget, so the view itself
    // serves as the parent in that case.
    QWidget* host = column->parentWidget() != nullptr ? column->parentWidget() : this;
    while (lines.size() < texts.size()) {
        QLabel* label = text_label(QString(), size_px, QFont::Normal, host);
        label->setWordWrap(true);
        // Lists made by scroll_list end in a stretch; the others have none.
        const int at = column->count() > 0 && column->itemAt(column->count() - 1)->spacerItem()
                           ? column->count() - 1
                           : column->count();
        // With three labels and a closing stretch the count is 4 and the new label goes in at 3,
        // ahead of the stretch. Appended after it, the label would be pushed to the bottom of the
        // list.
        column->insertWidget(at, label);
        // A child added to a parent that is already visible does not appear by itself at once, so
        // it is shown explicitly.
        label->show();
        lines.push_back(label);
    }
    // Both vectors have the same length by now, so one index serves both. The colour function is
    // called on each pass, which picks up a changed theme.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        set_text(lines[i], qstr(texts[i]));
        set_text_colour(lines[i], colour());
    }
}

// Works like sync_lines, with whole rows in place of labels: trim from the end, add what is
// missing, then bind each row to the torrent at its index.
void ImportView::sync_torrents(const std::vector<ImportTorrentEntry>& torrents) {
    while (torrent_rows_.size() > torrents.size()) {
        torrent_rows_.back()->hide();
        torrent_rows_.back()->deleteLater();
        torrent_rows_.pop_back();
    }
    QWidget* host = torrents_column_->parentWidget();
    while (torrent_rows_.size() < torrents.size()) {
        auto* row = new ImportTorrentRow(host);
        // The rows come first in the column, so their number is the index just after the last one.
        // With two rows present the third goes in at 2, before any closing stretch.
        torrents_column_->insertWidget(static_cast<int>(torrent_rows_.size()), row);
        row->show();
        torrent_rows_.push_back(row);
    }
    for (std::size_t i = 0; i < torrents.size(); ++i) {
        torrent_rows_[i]->sync(torrents[i]);
    }
}

// Draws the whole tab from the settings. Each part has its own condition, so a progress line, an
// error, an outcome and a preview can be visible together; the state decides which of them are
// set.
void ImportView::sync(const App& app) {
    const SettingsState& settings = app.settings;
    source_caption_->sync(quillet::tr("Source"));
    source_name_->sync("Deluge");
    source_note_->sync(quillet::tr("more clients later"));
    state_dir_->sync(quillet::tr("State directory on the daemon host"),
                     "/var/lib/deluge/.config/deluge/state", settings.import_state_dir, "");
    plugin_dir_->sync(quillet::tr("Plugin config directory"),
                      quillet::tr("empty: next to the state directory"), settings.import_plugin_dir,
                      "");
    hint_->sync(
        quillet::tr("The preview only reads the directory; the import adds the torrents paused."));

    previewing_->sync(quillet::tr("Reading the source\u2026"));
    // The text is set on every pass and the visibility follows the flag, so the line appears as
    // soon as the flag does. The running line below works the same way.
    set_visible(previewing_, settings.work.import_previewing);
    running_->sync(quillet::tr("Importing\u2026"));
    set_visible(running_, settings.work.import_running);
    // The optional is read only when an error is present; otherwise the text is emptied, so an old
    // message does not stay in the hidden widget.
    error_->set_full_text(
        settings.work.import_error
            ? qstr(quillet::tr_fmt("Import failed: {}", {*settings.work.import_error}))
            : QString());
    set_text_colour(error_, theme::danger());
    set_visible(error_, settings.work.import_error.has_value());

    const std::optional<ImportResult>& outcome = settings.work.import_outcome;
    // Without an outcome the label keeps its old text, which does no harm because it is hidden
    // just below. The next outcome replaces the text before the label is shown again.
    if (outcome) {
        outcome_->sync(
            quillet::tr_fmt("Added {}, skipped {}, failed {}.",
                            {std::to_string(outcome->added), std::to_string(outcome->skipped),
                             std::to_string(outcome->failed)}));
    }
    set_visible(outcome_, outcome.has_value());
    // With no outcome an empty vector is passed, which removes the failure lines of an earlier
    // import. The temporary lives until the call returns, and sync_lines keeps no reference to it.
    sync_lines(failures_column_, failure_lines_,
               outcome ? outcome->failures : std::vector<std::string>{}, 10, theme::danger);

    const std::optional<ImportPreviewResponse>& preview = settings.work.import_preview;
    if (preview) {
        // For twelve torrents, three of them present, and four labels this reads "12 torrents · 3
        // already present · 4 labels". The torrent and label numbers are list sizes, while the
        // middle one comes ready from the response.
        summary_->sync(quillet::tr_fmt(
            "{} torrents \u00b7 {} already present \u00b7 {} labels",
            {std::to_string(preview->torrents.size()), std::to_string(preview->present),
             std::to_string(preview->labels.size())}));
    }
    set_visible(summary_, preview.has_value());
    set_visible(torrents_scroll_, preview.has_value());
    // Without a preview the rows are deleted as well as hidden, so a large preview does not keep
    // its widgets after it is gone.
    sync_torrents(preview ? preview->torrents : std::vector<ImportTorrentEntry>{});
    // Being warned implies that a preview exists, which is what makes the read of
    // preview->warnings further down valid.
    const bool warned = preview && !preview->warnings.empty();
    warnings_heading_->sync(quillet::tr("Warnings"));
    set_visible(warnings_heading_, warned);
    set_visible(warnings_scroll_, warned);
    sync_lines(warnings_column_, warning_lines_,
               warned ? preview->warnings : std::vector<std::string>{}, 10, theme::warning);
    run_hint_->sync(quillet::tr("Run the preview to see what the import would add."));
    // The hint gives way to a preview or to one being read. An outcome or an error alone does not
    // hide it.
    set_visible(run_hint_, !preview && !settings.work.import_previewing);
}

}  // namespace quillet::view
