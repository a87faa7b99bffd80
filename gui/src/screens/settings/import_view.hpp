// The Import tab: the source directories, and the preview and the result of an import.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <vector>

#include "screens/settings/section_view.hpp"
#include "screens/settings/settings_widgets.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/wrapping_text.hpp"

namespace quillet::view {

// One torrent of the preview: name, label, size and whether the daemon has it already.
class ImportTorrentRow final : public QWidget {
  public:
    explicit ImportTorrentRow(QWidget* parent);
    // May be called repeatedly with different torrents; it has to set every cell, since rows are
    // reused by position.
    void sync(const ImportTorrentEntry& entry);

  private:
    ElidedLabel* name_;
    QLabel* label_;
    QLabel* size_;
    QLabel* present_;
};

class ImportView final : public SectionView {
  public:
    ImportView(const Sink& sink, QWidget* parent);
    void sync(const App& app) override;

  private:
    // lines has to list the labels of column in their order, because the two are grown and shrunk
    // together.
    void sync_lines(QVBoxLayout* column, std::vector<QLabel*>& lines,
                    const std::vector<std::string>& texts, int size_px, Colour (*colour)());
    void sync_torrents(const std::vector<ImportTorrentEntry>& torrents);

    ToneLabel* source_caption_;
    ToneLabel* source_name_;
    ToneLabel* source_note_;
    LabeledField* state_dir_;
    LabeledField* plugin_dir_;
    ToneLabel* hint_;

    ToneLabel* previewing_;
    ToneLabel* running_;
    // Unlike the ToneLabels around it, its colour is set by hand in ImportView::sync.
    WrappingText* error_;
    ToneLabel* outcome_;
    QVBoxLayout* failures_column_;
    // Pointers to labels owned by their parent widget. sync_lines removes an entry as it schedules
    // the label's deletion, so none dangles.
    std::vector<QLabel*> failure_lines_;
    ToneLabel* summary_;
    QScrollArea* torrents_scroll_;
    QVBoxLayout* torrents_column_;
    // One row per previewed torrent, at the same index; empty while there is no preview.
    std::vector<ImportTorrentRow*> torrent_rows_;
    ToneLabel* warnings_heading_;
    QScrollArea* warnings_scroll_;
    QVBoxLayout* warnings_column_;
    // Kept in step with warnings_column_, whose closing stretch is not counted here.
    std::vector<QLabel*> warning_lines_;
    ToneLabel* run_hint_;
};

}  // namespace quillet::view
