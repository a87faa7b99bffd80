// The hook-run, feed-preview and filesystem lists of the settings pages.
#include "screens/settings/status_lists.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <string>
#include <utility>

#include "format/format.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/hooks_form.hpp"
#include "settings/rss_form.hpp"
#include "widgets/builders.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {
namespace {

// A line that takes only the width its row gives it.
QLabel* line(QWidget* parent, int size_px) {
    QLabel* label = text_label(QString(), size_px, QFont::Normal, parent);
    // Ignoring the size hint keeps a long text from widening its row, and lets the stretch factors
    // alone decide the widths where several such labels share a row.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Why the daemon would not add an item; a reason this client does not know is shown as sent.
std::string reason_text(const std::string& reason) {
    // Only this code is translated. An empty reason is reported as a missing link, and other codes
    // pass through unchanged for the caller to make fit for display.
    if (reason == "filter") {
        return std::string(quillet::tr("title does not match the filter"));
    }
    return reason.empty() ? std::string(quillet::tr("no .torrent link")) : reason;
}

// A row can be bound to different runs in turn, so sync sets everything that depends on the run,
// the object names and the output's visibility included.
class HookRunEntry final : public QWidget {
  public:
    explicit HookRunEntry(QWidget* parent) : QWidget(parent) {
        QVBoxLayout* column = bare_column(this, 1);
        summary_ = new ElidedLabel(11, QFont::Normal, this);
        output_ = text_label(QString(), 10, QFont::Normal, this);
        column->addWidget(summary_);
        column->addWidget(output_);
    }

    void sync(const HookRunRow& run, std::size_t index) {
        const QString name = QStringLiteral("hook_run_%1").arg(index);
        // Both names change together, so checking the summary's is enough.
        if (summary_->objectName() != name) {
            summary_->setObjectName(name);
            output_->setObjectName(QStringLiteral("hook_run_output_%1").arg(index));
        }
        // Event, torrent name and output are the daemon's texts: none may break the line or
        // reorder the client's own parts of it (the outcome, the duration).
        // At a width too small for the whole line the torrent name gives way, so the outcome and
        // the duration always show whole.
        const QString dot = QStringLiteral(" \u00b7 ");
        // The three parts are start, shortened middle and end. For the event "done" and 85 ms, the
        // start is "done · " and the end is the outcome between two dots, then "85 ms".
        summary_->set_full_text(shown_single_line(run.event) + dot,
                                shown_single_line(run.torrent_name),
                                dot + shown_single_line(hook_run_outcome(run)) + dot +
                                    QString::number(run.duration_ms) + QStringLiteral(" ms"));
        // A run that timed out is coloured as a failure even if it is also marked as succeeded.
        set_text_colour(summary_,
                        run.succeeded && !run.timed_out ? theme::accent() : theme::danger());
        set_text(output_, shown_single_line(hook_run_output(run)));
        set_text_colour(output_, theme::text_faint());
        set_visible(output_, has_output(run));
    }

    // Decides both the output line's visibility and the row kind HookRunList reports, so the two
    // cannot disagree about a run.
    static bool has_output(const HookRunRow& run) {
        return !run.stderr.empty() || !run.stdout.empty();
    }

  private:
    ElidedLabel* summary_;
    QLabel* output_;
};

// Shows two text lines for a matched item and a third, the reason, for one that was not matched.
class RssPreviewEntry final : public QWidget {
  public:
    explicit RssPreviewEntry(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // The glyph given here is only a start value; sync chooses it again from the item.
        icon_ = icon_label(0xF058, 11, this);
        row->addWidget(icon_, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        title_ = line(this, 11);
        link_ = line(this, 9);
        reason_ = line(this, 10);
        for (QLabel* label : {title_, link_, reason_}) {
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
    }

    void sync(const RssPreviewItem& item) {
        set_text(icon_, glyph(item.matched ? 0xF058 : 0xF00D));
        set_text_colour(icon_, item.matched ? theme::success() : theme::text_faint());
        // The feed's texts come through the daemon: none may break its line or reorder it.
        set_text(title_, shown_single_line(item.title));
        set_text_colour(title_, theme::text());
        set_text(link_, shown_single_line(url_for_display(item.torrent_url)));
        set_text_colour(link_, theme::text_faint());
        // Visibility is set in both directions because the row may have shown another item before.
        // For a matched item the old reason text stays in the hidden label, which is why it is
        // written again whenever the label is shown.
        set_visible(reason_, !item.matched);
        if (!item.matched) {
            set_text(reason_, shown_single_line(reason_text(item.reason)));
            set_text_colour(reason_, theme::text_faint());
        }
    }

  private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* link_;
    QLabel* reason_;
};

// One table line of six cells, whose order is that of the header columns the caller draws above
// the list.
class DiskEntry final : public QWidget {
  public:
    DiskEntry(const std::vector<int>& shares, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            cells_[i] = line(this, 11);
            // A column without a share gets 1, so shares {4, 2} would give the stretches 4, 2, 1,
            // 1, 1, 1.
            row->addWidget(cells_[i], i < shares.size() ? shares[i] : 1);
        }
    }

    void sync(const DiskRow& disk, std::size_t index) {
        const QString name = QStringLiteral("disk_row_%1").arg(index);
        // The row's name follows the index it is bound to, and is rewritten only when that
        // changes.
        if (objectName() != name) {
            setObjectName(name);
        }
        // The mount and the filesystem come from the daemon: one line each, in their order.
        const std::pair<QString, Colour> cells[] = {
            {shown_single_line(disk.mount), theme::text()},
            {shown_single_line(disk.fs), theme::text_faint()},
            {qstr(format_bytes(disk.free_bytes) + " / " + format_bytes(disk.total_bytes)),
             theme::text()},
            {qstr(std::to_string(disk.torrents)), theme::text()},
            disk.low ? std::pair<QString, Colour>{QStringLiteral("LOW"), theme::danger()}
                     : std::pair<QString, Colour>{QStringLiteral("ok"), theme::text_faint()},
            {qstr(std::to_string(disk.zones.size())), theme::text()},
        };
        // The loop is bounded by the labels, so the table above must hold an entry for each of
        // them, in column order.
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            set_text(cells_[i], cells[i].first);
            set_text_colour(cells_[i], cells[i].second);
        }
    }

  private:
    std::array<QLabel*, 6> cells_{};
};

}  // namespace

template <class Row>
bool StatusList<Row>::take(const std::vector<Row>& rows) {
    // Palette and language count as well, since the rows' colours and translated texts depend on
    // them while the data stays equal. Both optionals start empty and an empty optional equals no
    // value, so the first call reports a change even for an empty list.
    if (palette_ == theme::palette() && language_ == current_language() && shown_ == rows) {
        return false;
    }
    // The new rows must be stored before the caller calls set_rows, because the bind callbacks
    // read shown_ by index.
    shown_ = rows;
    palette_ = theme::palette();
    language_ = current_language();
    return true;
}

// The callbacks hold `this`, so the object has to stay at its address while the list can still
// bind rows; a copy's list would go on reading the original's rows.
HookRunList::HookRunList(int spacing_px, QWidget* parent) {
    list_ = new VirtualRowList([](QWidget* host) { return new HookRunEntry(host); },
                               [this](QWidget* row, std::size_t index) {
                                   static_cast<HookRunEntry*>(row)->sync(shown_[index], index);
                               },
                               spacing_px, parent);
    // Kind 1 is a row with an output line and kind 0 one with the summary alone; the two differ in
    // height.
    list_->set_row_kind(
        [this](std::size_t index) { return HookRunEntry::has_output(shown_[index]) ? 1 : 0; });
}

void HookRunList::sync(const std::vector<HookRunRow>& runs) {
    if (take(runs)) {
        // Called even when the count is the same, since rows with new contents, colours or
        // language have to be bound again.
        list_->set_rows(shown_.size());
    }
}

RssPreviewList::RssPreviewList(int spacing_px, QWidget* parent) {
    list_ = new VirtualRowList([](QWidget* host) { return new RssPreviewEntry(host); },
                               [this](QWidget* row, std::size_t index) {
                                   static_cast<RssPreviewEntry*>(row)->sync(shown_[index]);
                               },
                               spacing_px, parent);
    // Kind 1 has the extra reason line, kind 0 does not.
    list_->set_row_kind([this](std::size_t index) { return shown_[index].matched ? 0 : 1; });
}

void RssPreviewList::sync(const std::vector<RssPreviewItem>& items) {
    if (take(items)) {
        list_->set_rows(shown_.size());
    }
}

DiskList::DiskList(std::vector<int> shares, int spacing_px, QWidget* parent)
    : shares_(std::move(shares)) {
    // Rows are built on demand after this constructor, so the callback reads the member shares_;
    // the parameter has been moved from by then.
    list_ = new VirtualRowList([this](QWidget* host) { return new DiskEntry(shares_, host); },
                               [this](QWidget* row, std::size_t index) {
                                   static_cast<DiskEntry*>(row)->sync(shown_[index], index);
                               },
                               spacing_px, parent);
}

void DiskList::sync(const std::vector<DiskRow>& disks) {
    if (take(disks)) {
        list_->set_rows(shown_.size());
    }
}

}  // namespace quillet::view
