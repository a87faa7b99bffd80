// Painting and mouse input of the torrent table.
#include "widgets/torrent_table.hpp"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "format/format.hpp"
#include "format/torrent_state.hpp"
#include "quillet/base/startup_trace.hpp"
#include "table/columns.hpp"
#include "widgets/builders.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

// The pixels a row whose top edge is at `top` covers, across the whole table width.
QRect row_band(float top, int width) {
    // A fractional top is rounded down and one pixel is added to the height, so the band still
    // reaches the row's last partly covered pixel. Were rows 24 high, a top of 40.6 would give
    // pixels 40 to 64, and the row ends at 64.6.
    return QRect(0, static_cast<int>(std::floor(top)), width,
                 static_cast<int>(std::ceil(kRowHeightPx)) + 1);
}

constexpr float kCellTextTopPx = 5;
constexpr float kHeaderTextTopPx = 8;
constexpr float kLoadingLeftPx = 64;
constexpr float kHintTopPx = 80;
// Estimated advance of one character in the name and small fonts. They only serve to count how
// many characters to keep of a long text; the exact cut, in pixels, is made later in prepared().
constexpr float kNameCharWidthPx = 6.96f;
constexpr float kSmallCharWidthPx = 6.38f;
constexpr float kMinBarWidthPx = 24;
constexpr float kMaxBarWidthPx = 120;
constexpr float kStripeBlend = 0.35f;
const QString kDash = QStringLiteral("—");

// At least four characters are kept, also for a zero or negative width, and testing before the
// cast keeps a negative count from becoming a huge unsigned one. A name cell 100 px wide gives 100
// / 6.96 = 14.4, so 14 characters.
std::size_t fitting_chars(float width, float char_width) {
    const float n = std::floor(width / char_width);
    return n > 4 ? static_cast<std::size_t>(n) : 4;
}

// Decides the side for header titles only. paint_cells right-aligns its figures by itself, so a
// column moved from one kind to the other has to be changed in both places or its title and cells
// part ways.
bool is_right_aligned(Column column) {
    switch (column) {
        case Column::Queue:
        case Column::Size:
        case Column::Down:
        case Column::Up:
        case Column::Seeds:
        case Column::Peers:
        case Column::Eta:
            return true;
        default:
            return false;
    }
}

QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A text from the daemon as one plain line: line breaks and layout controls drawn as U+FFFD.
// Each of them is one character, so cutting the line afterwards cuts it where cutting the text
// from the daemon would. Only what a line can show is kept.
std::string plain_line(const std::string& text) {
    return shown_single_line(text).toStdString();
}

}  // namespace

// All three fields take part because each one changes the layout: the same text in another font,
// or elided to another width, is a cache entry of its own.
size_t qHash(const TorrentTable::TextKey& key, size_t seed) {
    return qHashMulti(seed, key.text, key.style, key.max_width);
}

// The header's keys: a stop over the header band that marks the column the keys act on. It
// stands beside the table, over it, in the table's parent (the table paints only itself), and
// follows the table's place, size and visibility.
class HeaderKeys final : public QWidget {
  public:
    HeaderKeys(TorrentTable* table, QWidget* parent) : QWidget(parent), table_(table) {
        setObjectName(QStringLiteral("table_header"));
        // The widget lies over the header band, so without this it would swallow the clicks and
        // hover moves meant for the table beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::TabFocus);
        // The filter is the only link that keeps this widget in place: it sees the table's move,
        // resize, show and hide events before the table does.
        table->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                // The two widgets are made as siblings, so the table's x and y are already in the
                // right coordinates. Only the height differs, being that of the header band.
                setGeometry(table_->x(), table_->y(), table_->width(),
                            static_cast<int>(kHeaderHeightPx));
                break;
            case QEvent::Show:
                show();
                break;
            case QEvent::Hide:
                hide();
                break;
            default:
                break;
        }
        // Returning false lets the table receive the event as usual; this filter only watches.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) {
            return;
        }
        const auto span = current_span();
        if (!span) {
            return;
        }
        QPainter painter(this);
        const Palette p = theme::palette();
        // Only the ring is painted, so the titles drawn by the table show through. It is at least
        // 8 px wide, to stay visible on a very narrow column, and its colour is chosen against the
        // three surfaces it may lie on.
        paint_focus_ring(painter,
                         QRect(static_cast<int>(span->x), 0,
                               std::max(static_cast<int>(span->width), 8), height()),
                         focus_colour_over(p, {to_qcolor(p.surface), to_qcolor(p.background),
                                               to_qcolor(p.surface_raised)}));
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }
    // Arrows, Home and End only move the mark; Space, Return and Enter act on the marked column,
    // and Menu or Shift+F10 opens the chooser there. Other keys are ignored, which in Qt hands
    // them to the parent widget. The guard at the top also covers the helpers below, which call
    // the sink unchecked and need a column to stand on.
    void keyPressEvent(QKeyEvent* event) override {
        const std::vector<Column> columns = visible_columns(table_->frame_.columns);
        if (columns.empty() || !table_->sink_) {
            event->ignore();
            return;
        }
        std::size_t at = current_index(columns);
        const int key = event->key();
        const bool menu = key == Qt::Key_Menu ||
                          (key == Qt::Key_F10 && event->modifiers().testFlag(Qt::ShiftModifier));
        switch (key) {
            case Qt::Key_Left:
                // The ends stop the mark instead of wrapping it around: Left on index 0 stays at
                // 0, and with five columns Right on index 4 gives min(5, 4) = 4.
                at = at == 0 ? 0 : at - 1;
                break;
            case Qt::Key_Right:
                at = std::min(at + 1, columns.size() - 1);
                break;
            case Qt::Key_Home:
                at = 0;
                break;
            case Qt::Key_End:
                at = columns.size() - 1;
                break;
            case Qt::Key_Space:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // A held key acts once. Its repeats are still taken, not ignored, so they do not
                // reach the parent as fresh key presses.
                if (!event->isAutoRepeat()) {
                    work(columns[at], false);
                }
                return;
            default:
                if (menu) {
                    work(columns[at], true);
                    return;
                }
                event->ignore();
                return;
        }
        // The new column has to be stored before show_current(), which works out what to scroll to
        // from current_. The update is needed even when nothing scrolls, since the ring has moved.
        current_ = columns[at];
        show_current();
        update();
    }

  private:
    // A current column that has been hidden counts as the first visible one. The stored column
    // itself is left alone, so it is marked again if it returns before a key picks another.
    std::size_t current_index(const std::vector<Column>& columns) const {
        const auto found = std::find(columns.begin(), columns.end(), current_);
        return found == columns.end() ? 0 : static_cast<std::size_t>(found - columns.begin());
    }
    // The current column's place in the header as drawn (the horizontal offset taken off).
    std::optional<ColumnSpan> current_span() const {
        const TorrentTableFrame& frame = table_->frame_;
        const std::vector<Column> columns = visible_columns(frame.columns);
        if (columns.empty()) {
            return std::nullopt;
        }
        const Column column = columns[current_index(columns)];
        const HorizontalBar bar = horizontal_bar(frame.total, frame.columns, frame.scroll_x,
                                                 static_cast<float>(table_->width()));
        // The spans are copied because the scroll offset is taken off the one returned. The layout
        // comes from the same frame, bar and table width that paint_table uses, so the ring lands
        // on the title as drawn.
        for (ColumnSpan span : column_layout(frame.columns, bar.layout)) {
            if (span.column == column) {
                span.x -= frame.scroll_x;
                return span;
            }
        }
        return std::nullopt;
    }
    // Scrolls the columns so that the current one is in view; false when it was in view.
    bool show_current() {
        // Scrolls by the least that shows the column. With 500 px available and no scroll yet, a
        // column at 480 that is 100 wide asks for 0 + 480 + 100 - 500 = 80; one at -50 under a
        // scroll of 200 asks for 150. The request goes out as an event, and this widget does not
        // change the frame's offset itself.
        const auto span = current_span();
        const TorrentTableFrame& frame = table_->frame_;
        const float available = available_table_width(frame.total, static_cast<float>(width()));
        if (!span || (span->x >= 0 && span->x + span->width <= available)) {
            return false;
        }
        const float wanted = span->x < 0 ? frame.scroll_x + span->x
                                         : frame.scroll_x + span->x + span->width - available;
        table_->sink_(TableEvent{TableEvent::ScrollX{std::max(wanted, 0.0f)}});
        return true;
    }
    // Sorts by the column (a click on its title), or opens the chooser below it. A column
    // scrolled out of view is only brought back.
    void work(Column column, bool chooser) {
        current_ = column;
        if (show_current()) {
            return;
        }
        const auto span = current_span();
        // The chooser opens 2 px inside the column's left edge, or inside the table's edge when
        // the column starts to the left of it.
        const float x = span ? std::max(span->x, 0.0f) + 2 : 0;
        // A column with no sort field has nothing to sort by, so the plain keys open the chooser
        // for it too. For the others the click is placed at the middle of the title as drawn: x
        // 120 and width 80 give 160.
        if (!chooser && column_sort_field(column)) {
            const float middle = span ? span->x + span->width / 2 : 0;
            table_->sink_(TableEvent{TableEvent::Click{Point{middle, kHeaderHeightPx / 2}, 0}});
            return;
        }
        table_->sink_(TableEvent{TableEvent::SetColumnChooser{Point{x, kHeaderHeightPx}}});
    }

    TorrentTable* table_;
    Column current_ = Column::Name;
};

TorrentTable::TorrentTable(QWidget* parent) : QWidget(parent) {
    if (parent != nullptr) {
        // Made once the table is already a child of the parent, so it is the later sibling and is
        // stacked above the table. The parent owns it. A table without a parent has no header
        // keys, hence the null check in set_frame.
        header_keys_ = new HeaderKeys(this, parent);
    }
    // Without tracking, Qt sends moves only while a button is held, and the row under the pointer
    // would not light up.
    setMouseTracking(true);
    // Promises Qt that each paint covers its whole region, so Qt does not clear it first.
    // paint_table keeps the promise by filling the background before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The keys it does not take itself (all of them) go on to the window, which moves the cursor
    // and runs the shortcuts; holding the focus keeps them from any list or input beside it.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 120);
    reset_fonts();
}

TorrentTable::~TorrentTable() = default;

void TorrentTable::reset_fonts() {
    const auto set = [this](TextStyle style, QFont font) {
        font.setHintingPreference(QFont::PreferNoHinting);
        const QFontMetricsF metrics(font);
        const float line = 1.3f * static_cast<float>(font.pixelSize());
        text_offset_[static_cast<int>(style)] = (line - static_cast<float>(metrics.height())) / 2;
        fonts_[static_cast<int>(style)] = font;
    };
    set(TextStyle::Header, text_font(11, QFont::DemiBold));
    set(TextStyle::Name, text_font(12));
    set(TextStyle::Small, text_font(11));
    set(TextStyle::Mono, mono_font(11));
    set(TextStyle::Loading, mono_font(13));
    // The hint starts from the widget's own font, so this has to run again when that font changes;
    // changeEvent sees to it.
    QFont hint = font();
    hint.setPixelSize(14);
    hint.setWeight(QFont::Normal);
    set(TextStyle::Hint, hint);
    // The cached layouts were measured with the old fonts, and the font is not part of their key,
    // so they would be found again and drawn with wrong widths.
    texts_.clear();
}

// An empty sink is allowed: the table then still paints and follows the pointer, and its events
// are dropped.
void TorrentTable::set_event_sink(std::function<void(const TableEvent&)> sink) {
    sink_ = std::move(sink);
}

void TorrentTable::set_frame(TorrentTableFrame frame) {
    // The rows are taken out before the frame is moved on, as the other overload takes them
    // separately and clears those inside the frame.
    const std::vector<Torrent> rows = std::move(frame.rows);
    set_frame(std::move(frame), rows);
}

// Takes over a new frame at the least cost: finds the changed rows, works out what to repaint
// while the old frame is still in place, renews the row texts, then swaps the frame in. The order
// matters, since changed_rows and update_row_texts both compare against the old frame_. Rows come
// from the second argument; any inside the frame are discarded.
void TorrentTable::set_frame(TorrentTableFrame frame, const std::vector<Torrent>& rows) {
    frame.rows.clear();
    // Each row is compared once; only the rows that changed are read again and copied.
    std::vector<bool> row_changed(rows.size(), true);
    // Rows beyond the old count keep their initial true, so newly added rows count as changed.
    for (std::size_t k = 0; k < rows.size() && k < frame_.rows.size(); ++k) {
        row_changed[k] = !(rows[k] == frame_.rows[k]);
    }
    // The old rows are lifted out so that the frame comparison below sees two empty row lists and
    // does not compare each row a second time. They go back right after it, because the next steps
    // read them.
    std::vector<Torrent> shown_rows = std::exchange(frame_.rows, {});
    const bool same = rows.size() == shown_rows.size() && frame == frame_ &&
                      std::find(row_changed.begin(), row_changed.end(), true) == row_changed.end();
    frame_.rows = std::move(shown_rows);
    // While a painted_ callback is set, even an identical frame leads to a full repaint, so the
    // callback still runs for it.
    if (same && !painted_) {
        return;
    }
    // The ring depends on the frame's columns and scroll offset, and it is painted by a separate
    // widget that the table's own update may not cover.
    if (header_keys_ != nullptr && header_keys_->hasFocus()) {
        header_keys_->update();
    }
    std::optional<QRegion> changed;
    if (!painted_) {
        changed = changed_rows(frame, row_changed);
    }
    update_row_texts(rows, row_changed);
    shown_rows = std::move(frame_.rows);
    frame_ = std::move(frame);
    // Reuses the old row storage. Going from 3 rows to 5 with only row 1 changed assigns row 1,
    // appends rows 3 and 4 and leaves 0 and 2 untouched; a shorter list is cut here first.
    shown_rows.resize(std::min(shown_rows.size(), rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k == shown_rows.size()) {
            shown_rows.push_back(rows[k]);
        } else if (row_changed[k]) {
            shown_rows[k] = rows[k];
        }
    }
    frame_.rows = std::move(shown_rows);
    const float y = cursor_ ? static_cast<float>(cursor_->y()) : -1;
    // New rows or a new scroll offset can put another row under a pointer that has not moved, so
    // the hovered row is worked out afresh.
    hovered_ = cursor_ ? hovered_row(frame_.total, frame_.scroll_y, y) : std::nullopt;
    if (changed) {
        // The region may be empty, when the changed rows are all scrolled out of view; Qt then
        // schedules no paint at all.
        update(*changed);
    } else {
        update();
    }
}

// Returns nothing when the whole table has to be repainted, which differs from an empty region,
// meaning that no visible pixel changed. A field added to the frame that affects the drawing has
// to join this comparison, or a change of it alone would leave stale pixels.
std::optional<QRegion> TorrentTable::changed_rows(const TorrentTableFrame& next,
                                                  const std::vector<bool>& row_changed) const {
    const TorrentTableFrame& shown = frame_;
    const bool same_frame =
        next.page_offset == shown.page_offset && next.total == shown.total &&
        next.selected_ids == shown.selected_ids && next.columns == shown.columns &&
        next.scroll_y == shown.scroll_y && next.scroll_x == shown.scroll_x &&
        next.sort_field == shown.sort_field && next.sort_descending == shown.sort_descending &&
        next.column_chooser == shown.column_chooser && next.resize_column == shown.resize_column &&
        next.empty_hint == shown.empty_hint && row_changed.size() == shown.rows.size();
    if (!same_frame) {
        return std::nullopt;
    }
    QRegion region;
    for (std::size_t k = 0; k < row_changed.size(); ++k) {
        if (!row_changed[k]) {
            continue;
        }
        // k counts loaded rows while the position needs the row's place in the whole list: with a
        // page offset of 100, k = 3 is row 103.
        const float top = kHeaderHeightPx +
                          kRowHeightPx * static_cast<float>(next.page_offset + k) - next.scroll_y;
        if (top + kRowHeightPx <= kHeaderHeightPx || top >= static_cast<float>(height())) {
            continue;  // scrolled out of the body: nothing of it shows
        }
        region += row_band(top, width());
    }
    return region;
}

// Keeps row_texts_ in step with the rows, index for index, so that painting does not clean the
// same strings each time. It must run while frame_ still holds the old rows, since a text is kept
// only when the old row at that index had the same name, label and path.
void TorrentTable::update_row_texts(const std::vector<Torrent>& rows,
                                    const std::vector<bool>& row_changed) {
    row_texts_.resize(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Torrent& row = rows[k];
        const Torrent* shown = k < frame_.rows.size() ? &frame_.rows[k] : nullptr;
        if (shown && !row_changed[k]) {
            continue;
        }
        if (shown && shown->name == row.name && shown->label == row.label &&
            shown->save_path == row.save_path) {
            continue;  // the once-a-second refresh: only the figures changed
        }
        row_texts_[k] = {plain_line(row.name), plain_line(row.label),
                         plain_line(short_save_path(row.save_path))};
    }
}

void TorrentTable::set_label_colours(std::map<std::string, Colour> colours) {
    // Colours are set with the pen at drawing time and are not part of the text cache's key, so a
    // new set needs a repaint but no new layouts.
    if (colours != label_colours_) {
        label_colours_ = std::move(colours);
        update();
    }
}

// Returns the laid-out text from the cache, making it on a miss. A max_width of 0 means no
// eliding. The reference is good only until the next call, which may insert or drop entries, so
// use it at once.
const QStaticText& TorrentTable::prepared(const QString& text, TextStyle style, int max_width) {
    TextKey key{text, static_cast<std::uint8_t>(style), max_width};
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        // Marks the entry as used by the current paint, which spares it when undrawn texts are
        // dropped.
        it->painted = paint_serial_;
        return it->text;
    }
    if (texts_.size() >= text_cache_limit_) {
        // Changing figures (rates, ETAs) leave a trail of texts no row shows any more.
        drop_undrawn_texts(text_cache_limit_);
    }
    ++texts_laid_out_;
    const QFont& font = fonts_[static_cast<int>(style)];
    QString shown = text;
    if (max_width > 0) {
        const QFontMetricsF metrics(font);
        if (metrics.horizontalAdvance(text) > max_width) {
            shown = metrics.elidedText(text, Qt::ElideRight, max_width);
        }
    }
    QStaticText prepared_text(shown);
    // Qt would otherwise guess the format, and a torrent name that looks like markup would be
    // drawn as rich text.
    prepared_text.setTextFormat(Qt::PlainText);
    prepared_text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Laying out ahead pays off only if the painter later has this same font, as QStaticText lays
    // itself out again for another one. draw_text sets the font from the same array.
    prepared_text.prepare(QTransform(), font);
    return texts_.insert(std::move(key), PreparedText{std::move(prepared_text), paint_serial_})
        ->text;
}

void TorrentTable::draw_text(QPainter& painter, const QString& text, TextStyle style, float x,
                             float top, bool right_aligned, float width, int max_width) {
    const QStaticText& prepared_text = prepared(text, style, max_width);
    // Setting the font is skipped while the style stays the same. The value -1 means the painter's
    // font is unknown, so whoever changes the font by another way, a restore included, has to
    // reset it.
    if (painter_style_ != static_cast<int>(style)) {
        painter.setFont(fonts_[static_cast<int>(style)]);
        painter_style_ = static_cast<int>(style);
    }
    // The width used is that of the text after eliding. A 30 px figure in a cell at 100 that is 80
    // wide starts at 150.
    const float left =
        right_aligned ? x + width - static_cast<float>(prepared_text.size().width()) : x;
    painter.drawStaticText(QPointF(left, top + text_offset_[static_cast<int>(style)]),
                           prepared_text);
}

// Removes the texts not marked with the current paint serial, and empties the cache if `most` or
// more remain. Called during a paint it spares what this paint has drawn; called from begin_frame,
// before the serial moves on, it spares what the last one drew.
void TorrentTable::drop_undrawn_texts(int most) {
    texts_.removeIf([this](const auto& entry) { return entry.value().painted != paint_serial_; });
    if (texts_.size() >= most) {
        texts_.clear();
    }
}

// Allows twice the texts one screen needs, leaving room for figures that change. With 50 rows
// loaded from 100, a window of 120 to 160 and 10 columns, the end is 100 + min(50, 60) = 150, so
// 30 rows, 312 texts and a limit of 624 before clamping. A window wholly outside the loaded rows
// counts none.
int TorrentTable::text_cache_limit_for(const RowWindow& window) const {
    const std::uint64_t loaded_from = frame_.page_offset;
    const std::uint64_t loaded_rows = frame_.rows.size();
    const std::uint64_t first = std::max(window.first, loaded_from);
    // One past the last loaded row the body shows, computed so that it never wraps around.
    const std::uint64_t end =
        loaded_from + std::min(loaded_rows, window.end - std::min(window.end, loaded_from));
    const std::uint64_t rows = end > first ? end - first : 0;
    const std::uint64_t columns = visible_columns(frame_.columns).size();
    const std::uint64_t texts = rows * columns + columns + 2;  // cells, titles, placeholder, hint
    return static_cast<int>(
        std::clamp<std::uint64_t>(2 * texts, kMinTextCacheLimit, kMaxTextCacheLimit));
}

// What the parts of one frame share: the painter, the size, the columns as scrolled, the row
// under the pointer, what needs painting, and the palette's colours, converted once a frame.
struct TorrentTable::FrameCanvas {
    QPainter& painter;
    float width = 0;
    float height = 0;
    // Null means that everything is to be painted; otherwise the header and the rows that miss
    // this region are skipped.
    const QRegion* dirty = nullptr;
    std::optional<std::uint64_t> hovered;
    std::vector<ColumnSpan> spans;
    // Has to stay declared before the colours: members are initialised in order of declaration,
    // and the colours are computed from it.
    Palette palette;
    QColor background;
    QColor raised;
    QColor stripe;
    QColor selection;
    QColor text;
    QColor muted;
    QColor faint;
    QColor border;

    FrameCanvas(QPainter& painter, QSize size, const QRegion* dirty)
        : painter(painter),
          width(static_cast<float>(size.width())),
          height(static_cast<float>(size.height())),
          dirty(dirty),
          palette(theme::palette()),
          background(to_qcolor(palette.background)),
          raised(to_qcolor(palette.surface_raised)),
          stripe(to_qcolor(mix(palette.background, palette.surface_raised, kStripeBlend))),
          selection(to_qcolor(palette.selection)),
          text(to_qcolor(palette.text)),
          muted(to_qcolor(palette.text_muted)),
          faint(to_qcolor(palette.text_faint)),
          border(to_qcolor(palette.border)) {}

    // Expects a span with the scroll offset already taken off. One that only touches an edge
    // counts as shown.
    bool column_shown(const ColumnSpan& span) const {
        return !(span.x > width || span.x + span.width < 0);
    }
};

// Paints back to front: background, header, rows, bars, then the focus ring over them all. The
// pointer is a parameter and the hovered row is derived from it here, so the stored hovered_ plays
// no part in the drawing.
void TorrentTable::paint_table(QPainter& painter, QSize size, std::optional<QPointF> cursor,
                               const QRegion* dirty) {
    FrameCanvas canvas(painter, size, dirty);
    // Comes before any text is drawn, because it sets the cache limit and the serial that
    // prepared() relies on.
    const RowWindow window = begin_frame(canvas.height);
    const std::uint64_t total = frame_.total;
    if (cursor && cursor->x() >= 0 && cursor->x() < canvas.width && cursor->y() >= 0 &&
        cursor->y() < canvas.height) {
        canvas.hovered = hovered_row(total, frame_.scroll_y, static_cast<float>(cursor->y()));
    }
    const HorizontalBar bar = horizontal_bar(total, frame_.columns, frame_.scroll_x, canvas.width);
    canvas.spans = column_layout(frame_.columns, bar.layout);
    for (auto& span : canvas.spans) {
        span.x -= frame_.scroll_x;
    }

    // Each paint may bring a new painter, whose font says nothing about the style drawn last.
    painter_style_ = -1;
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(0, 0, canvas.width, canvas.height), canvas.background);
    painter.fillRect(QRectF(0, 0, canvas.width, kHeaderHeightPx),
                     to_qcolor(canvas.palette.surface));
    paint_header(canvas);
    paint_rows(canvas, window);
    if (total > 0) {
        paint_vertical_bar(canvas);
    } else {
        paint_empty_hint(canvas);
    }
    paint_horizontal_bar(canvas, bar);
    if (hasFocus()) {
        // The keys are the table's: its outline says so, over the header, the rows and the
        // selection alike.
        const Palette& p = canvas.palette;
        paint_focus_ring(painter, QRect(QPoint(0, 0), size),
                         focus_colour_over(p, {to_qcolor(p.background), to_qcolor(p.surface),
                                               to_qcolor(p.surface_raised), to_qcolor(p.border),
                                               to_qcolor(p.selection)}));
    }
}

RowWindow TorrentTable::begin_frame(float height) {
    const RowWindow window =
        visible_row_window(frame_.total, frame_.scroll_y, table_body_height(height));
    text_cache_limit_ = text_cache_limit_for(window);
    // The trim comes before the serial is raised, so that the last paint's texts are the ones
    // kept. The limit plus one is passed because a cache of exactly the limit may stay here,
    // whereas prepared() passes the limit itself to make room for one more entry.
    if (texts_.size() > text_cache_limit_) {
        // A smaller frame than before: keep what the last paint drew, as far as it fits.
        drop_undrawn_texts(text_cache_limit_ + 1);
    }
    ++paint_serial_;
    return window;
}

// Header titles with the sort arrow on the sorted column.
void TorrentTable::paint_header(const FrameCanvas& canvas) {
    canvas.painter.setPen(canvas.faint);
    if (canvas.dirty && !canvas.dirty->intersects(QRect(0, 0, static_cast<int>(canvas.width),
                                                        static_cast<int>(kHeaderHeightPx)))) {
        return;
    }
    for (const auto& span : canvas.spans) {
        if (!canvas.column_shown(span)) {
            continue;
        }
        QString title = qs(column_header(span.column));
        const auto sort = column_sort_field(span.column);
        if (sort && *sort == frame_.sort_field) {
            title += frame_.sort_descending ? QStringLiteral(" v") : QStringLiteral(" ^");
        }
        draw_text(canvas.painter, title, TextStyle::Header, span.x, kHeaderTextTopPx,
                  is_right_aligned(span.column), span.width,
                  std::max(static_cast<int>(span.width), 1));
    }
}

// Rows of the visible window, clipped to the body: a row half scrolled out at the top never
// paints over the header band.
void TorrentTable::paint_rows(const FrameCanvas& canvas, const RowWindow& window) {
    QPainter& painter = canvas.painter;
    painter.save();
    // The height is held at zero for a table shorter than its header, where the difference would
    // be negative.
    painter.setClipRect(
        QRectF(0, kHeaderHeightPx, canvas.width, std::max(canvas.height - kHeaderHeightPx, 0.0f)));
    const int width = static_cast<int>(canvas.width);
    for (std::uint64_t i = window.first; i < window.end; ++i) {
        const float top = kHeaderHeightPx + kRowHeightPx * static_cast<float>(i) - frame_.scroll_y;
        if (top >= canvas.height) {
            break;  // below the bottom edge: nothing of it would show
        }
        if (canvas.dirty && !canvas.dirty->intersects(row_band(top, width))) {
            continue;  // drawn already, and unchanged
        }
        // The first test guards the unsigned subtraction, which would wrap around for a row before
        // the page. With 50 rows loaded from 100, row 99 fails it, row 149 is index 49, and row
        // 150 is not loaded and gets the placeholder.
        const bool loaded = i >= frame_.page_offset && i - frame_.page_offset < frame_.rows.size();
        const std::size_t k = loaded ? static_cast<std::size_t>(i - frame_.page_offset) : 0;
        const Torrent* row = loaded ? &frame_.rows[k] : nullptr;
        painter.fillRect(QRectF(0, top, canvas.width, kRowHeightPx), row_fill(canvas, i, row));
        if (row) {
            paint_cells(canvas, *row, row_texts_[k], top);
        } else {
            painter.setPen(canvas.muted);
            draw_text(painter, QStringLiteral("loading…"), TextStyle::Loading, kLoadingLeftPx,
                      top + 4, false);
        }
    }
    painter.restore();
    painter_style_ = -1;  // the restore brought back the font from before the rows
}

// Selection first, then the row under the pointer, then the stripes.
const QColor& TorrentTable::row_fill(const FrameCanvas& canvas, std::uint64_t index,
                                     const Torrent* row) const {
    // Selection goes by id, so it stays with its torrent when the order changes. A placeholder row
    // has no id yet and cannot show as selected.
    if (row && frame_.selected_ids.contains(row->id)) {
        return canvas.selection;
    }
    if (canvas.hovered == index) {
        return canvas.raised;
    }
    // The stripe follows the index in the whole list, so it moves with its row while scrolling
    // instead of flickering.
    return index % 2 == 1 ? canvas.stripe : canvas.background;
}

void TorrentTable::paint_cells(const FrameCanvas& canvas, const Torrent& row, const RowTexts& texts,
                               float top) {
    QPainter& painter = canvas.painter;
    const QColor state_q =
        to_qcolor(state_colour(static_cast<std::int32_t>(row.state), canvas.palette));
    const float text_top = top + kCellTextTopPx;
    for (const auto& span : canvas.spans) {
        if (!canvas.column_shown(span)) {
            continue;
        }
        const float x = span.x;
        const float cw = span.width;
        // At least 1, because prepared() takes 0 as no limit and a very narrow cell would then
        // spill its whole text over its neighbours.
        const int cell_width = std::max(static_cast<int>(cw), 1);
        // A right-aligned figure in the mono font, filling the cell.
        const auto figure = [&](const QString& shown, const QColor& colour) {
            painter.setPen(colour);
            draw_text(painter, shown, TextStyle::Mono, x, text_top, true, cw, cell_width);
        };
        // A line of text from the daemon, cut to the characters the cell holds.
        const auto line = [&](const std::string& text, TextStyle style, float char_width,
                              const QColor& colour) {
            painter.setPen(colour);
            // The text is cut by character count first, then elided by pixels in prepared(). The
            // first cut keeps a very long name from being laid out and stored in full.
            draw_text(painter, qs(truncate_chars(text, fitting_chars(cw, char_width))), style, x,
                      text_top, false, cw, cell_width);
        };
        switch (span.column) {
            case Column::Queue: {
                // A finished torrent shows the dash even if it still has a queue position.
                const bool queued = row.queue_position >= 0 && row.progress < 1.0f;
                figure(queued ? QString::number(row.queue_position) : kDash, canvas.muted);
                break;
            }
            case Column::Name:
                line(texts.name, TextStyle::Name, kNameCharWidthPx, canvas.text);
                break;
            case Column::Label: {
                if (row.label.empty()) {
                    painter.setPen(canvas.muted);
                    draw_text(painter, kDash, TextStyle::Small, x, text_top, false);
                    break;
                }
                // The colour is looked up by the label as it came, not by the cleaned text that is
                // drawn, as the two can differ.
                const auto colour = label_colours_.find(row.label);
                line(texts.label, TextStyle::Small, kSmallCharWidthPx,
                     colour != label_colours_.end() ? to_qcolor(colour->second) : canvas.muted);
                break;
            }
            case Column::Size:
                figure(qs(format_size(row.total_bytes)), canvas.muted);
                break;
            case Column::SavePath:
                line(texts.save_path, TextStyle::Small, kSmallCharWidthPx, canvas.muted);
                break;
            case Column::Status:
                painter.fillRect(QRectF(x, top + 9, 6, 6), state_q);
                painter.setPen(state_q);
                // The text starts 10 px in, past the 6 px square, so its limit is cut by the same
                // 10. The zero width is unused for left-aligned text.
                draw_text(
                    painter, qs(std::string(state_name(static_cast<std::int32_t>(row.state)))),
                    TextStyle::Small, x + 10, text_top, false, 0, std::max(cell_width - 10, 1));
                break;
            case Column::Progress: {
                // NaN is caught on its own because clamp would let it through, and converting it
                // to an int below is undefined.
                const float progress =
                    std::isnan(row.progress) ? 0.0f : std::clamp(row.progress, 0.0f, 1.0f);
                // 44 px are set aside for the gap and the percentage. A cell 120 wide gets a bar
                // of 76, one of 50 gets the minimum 24, and one of 200 gets the maximum 120.
                const float bar_width = std::clamp(cw - 44, kMinBarWidthPx, kMaxBarWidthPx);
                painter.fillRect(QRectF(x, top + 8, bar_width, 8), canvas.raised);
                const float filled = std::round(progress * bar_width);
                if (filled > 0) {
                    painter.fillRect(QRectF(x, top + 8, filled, 8), state_q);
                }
                painter.setPen(canvas.muted);
                draw_text(painter,
                          QString::number(static_cast<int>(std::round(progress * 100))) +
                              QLatin1Char('%'),
                          TextStyle::Mono, x + bar_width + 6, text_top, false);
                break;
            }
            case Column::Down:
                figure(qs(format_rate(row.download_rate)), canvas.text);
                break;
            case Column::Up:
                figure(qs(format_rate(row.upload_rate)), canvas.text);
                break;
            case Column::Seeds:
                figure(QString::number(row.seeds), canvas.muted);
                break;
            case Column::Peers:
                figure(QString::number(row.peers), canvas.muted);
                break;
            case Column::Eta:
                figure(qs(format_eta(row.eta_seconds)), canvas.muted);
                break;
        }
    }
}

void TorrentTable::paint_vertical_bar(const FrameCanvas& canvas) {
    const VerticalBar vbar = vertical_bar(frame_.total, frame_.scroll_y, canvas.height);
    if (!vbar.shown) {
        return;
    }
    const float left = canvas.width - kVerticalBarInsetPx;
    canvas.painter.fillRect(QRectF(left, kHeaderHeightPx, kVerticalBarWidthPx, vbar.track_height),
                            canvas.raised);
    canvas.painter.fillRect(QRectF(left, vbar.thumb_top, kVerticalBarWidthPx, vbar.thumb_height),
                            canvas.border);
}

void TorrentTable::paint_empty_hint(const FrameCanvas& canvas) {
    if (frame_.empty_hint.empty()) {
        return;
    }
    canvas.painter.setPen(canvas.muted);
    const QString hint = QString::fromStdString(frame_.empty_hint);
    // Laid out ahead of drawing because centring needs its width: a 200 px hint in an 800 px table
    // starts at 400 - 100 = 300.
    const QStaticText& prepared_hint = prepared(hint, TextStyle::Hint);
    draw_text(canvas.painter, hint, TextStyle::Hint,
              canvas.width / 2 - static_cast<float>(prepared_hint.size().width()) / 2, kHintTopPx,
              false);
}

// Takes the bar that paint_table also used to lay out the columns, so the thumb and the columns
// agree. It is drawn after the rows and covers the bottom of the last one.
void TorrentTable::paint_horizontal_bar(const FrameCanvas& canvas, const HorizontalBar& bar) {
    if (bar.max_scroll > 0) {
        const float top = canvas.height - kHorizontalBarHeightPx;
        canvas.painter.fillRect(QRectF(0, top, canvas.width, kHorizontalBarHeightPx),
                                canvas.raised);
        canvas.painter.fillRect(
            QRectF(bar.thumb_left, top, bar.thumb_width, kHorizontalBarHeightPx), canvas.border);
    }
}

void TorrentTable::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paint_table(painter, size(), cursor_, &event->region());
    if (!frame_.rows.empty()) {
        startup_mark("first rows painted");
    }
    // Runs last, once the whole table is drawn, and may be empty.
    if (painted_) {
        painted_();
    }
}

void TorrentTable::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The outline is part of paint_table, so gaining or losing the focus needs a repaint.
    update();
}

void TorrentTable::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Hands the input, with the frame's current state, to table_input, which decides whether it
// amounts to an event. The state points into frame_ and is built anew for each input, so it must
// not be kept past this call.
void TorrentTable::handle(const MouseInput& input) {
    const TableInputState state{frame_.total,          &frame_.columns,      frame_.scroll_x,
                                frame_.column_chooser, frame_.resize_column, frame_.scroll_y};
    const Size canvas{static_cast<float>(width()), static_cast<float>(height())};
    if (auto event = table_input(grab_, input, canvas, state); event && sink_) {
        sink_(*event);
    }
}

namespace {

MouseButton to_button(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return MouseButton::Left;
        case Qt::RightButton:
            return MouseButton::Right;
        case Qt::MiddleButton:
            return MouseButton::Middle;
        default:
            return MouseButton::Other;
    }
}

Point to_point(QPointF p) {
    return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

}  // namespace

void TorrentTable::mouseMoveEvent(QMouseEvent* event) {
    const QPointF position = event->position();
    const bool inside = rect().contains(position.toPoint());
    // While a button is held Qt goes on sending moves from outside the widget. They clear the
    // hover but are still handed on below, so a drag can continue past the edge.
    cursor_ = inside ? std::optional<QPointF>(position) : std::nullopt;
    const auto hovered =
        inside ? hovered_row(frame_.total, frame_.scroll_y, static_cast<float>(position.y()))
               : std::nullopt;
    // Repaints only when the pointer reaches another row, not for each pixel moved.
    if (hovered != hovered_) {
        hovered_ = hovered;
        update();
    }
    handle({MouseInput::Kind::Moved, to_point(position)});
}

void TorrentTable::mousePressEvent(QMouseEvent* event) {
    MouseInput input{MouseInput::Kind::Pressed, to_point(event->position()),
                     to_button(event->button())};
    // The click's own modifiers: a Shift or Ctrl pressed while a text input had the focus never
    // reached the window's key handling.
    input.modifiers = modifier_bits(event->modifiers());
    handle(input);
}

void TorrentTable::mouseReleaseEvent(QMouseEvent* event) {
    handle({MouseInput::Kind::Released, to_point(event->position()), to_button(event->button())});
}

void TorrentTable::wheelEvent(QWheelEvent* event) {
    MouseInput input{MouseInput::Kind::Wheel, to_point(event->position())};
    const QPoint pixels = event->pixelDelta();
    // Devices that report exact pixels are taken at their word. Otherwise the angle is turned into
    // wheel steps of 120 units, so 240 is 2 steps.
    if (!pixels.isNull()) {
        input.wheel_in_lines = false;
        input.wheel_x = static_cast<float>(pixels.x());
        input.wheel_y = static_cast<float>(pixels.y());
    } else {
        const QPoint angle = event->angleDelta();
        input.wheel_x = static_cast<float>(angle.x()) / 120.0f;
        input.wheel_y = static_cast<float>(angle.y()) / 120.0f;
    }
    // Keeps the wheel from also scrolling a parent widget.
    event->accept();
    handle(input);
}

void TorrentTable::leaveEvent(QEvent*) {
    cursor_.reset();
    if (hovered_) {
        hovered_.reset();
        update();
    }
}

void TorrentTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (sink_) {
        // Reports the height left for the rows and the full width, since how many rows fit and how
        // far the columns scroll depend on them.
        sink_(TableEvent{TableEvent::BodyResized{table_body_height(static_cast<float>(height())),
                                                 static_cast<float>(width())}});
    }
}

void TorrentTable::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The fonts are rebuilt before the base class handler, which asks for the repaint that
        // shows them; reset_fonts itself does not.
        reset_fonts();
    }
    QWidget::changeEvent(event);
}

}  // namespace quillet::view
