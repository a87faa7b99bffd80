// The torrent table: one custom-painted widget showing the visible window of the loaded page.
//
// Policy: only the rows on screen are painted (every row the body shows, whatever the list
// size), from the loaded page alone; rows outside it show "loading…". Display texts are laid out
// once and kept in a bounded cache, so a frame only draws prepared text. The cache holds twice the
// texts a frame of the current size can draw (at least 1,024, at most 8,192); when it is full, the
// texts the frame being painted does not draw make room. The widget never changes application
// state: every mouse action, and each change of its size, leaves it as one TableEvent.
#pragma once

#include <QHash>
#include <QRegion>
#include <QStaticText>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillet/protocol/messages.hpp"
#include "table/table_geometry.hpp"
#include "theme/palette.hpp"
#include "types/records.hpp"

class QPainter;

namespace quillet::view {

// What one frame of the table shows: copies of the state's page, selection and columns, so the
// widget can repaint at any time and tell whether a new frame differs from the shown one.
struct TorrentTableFrame {
    std::vector<Torrent> rows;
    std::uint64_t page_offset = 0;
    std::uint64_t total = 0;
    std::set<std::uint64_t> selected_ids;
    ColumnState columns;
    float scroll_y = 0;
    float scroll_x = 0;
    SortField sort_field = SortField::QueuePosition;
    bool sort_descending = false;
    std::optional<Point> column_chooser;
    std::uint8_t resize_column = kNoColumn;
    // What an empty list says (already translated); nothing is drawn while it is empty.
    std::string empty_hint;

    bool operator==(const TorrentTableFrame&) const = default;
};

class TorrentTable final : public QWidget {
    Q_OBJECT

  public:
    explicit TorrentTable(QWidget* parent = nullptr);
    ~TorrentTable() override;

    // Where the table's events go (the root view wraps them into messages).
    void set_event_sink(std::function<void(const TableEvent&)> sink);
    // Shows a new frame; repaints only when it differs from the shown one (always while a paint
    // listener is set, so the benchmark mode gets a frame for every update). When only the
    // contents of some rows changed (the once-a-second refresh), only those rows are repainted.
    void set_frame(TorrentTableFrame frame);
    // The same with the frame's rows given apart (frame.rows is not read). The shown rows are
    // assigned in place, so a text that is no longer than before reuses its storage: a tick,
    // which changes only the figures, allocates nothing for a long name.
    void set_frame(TorrentTableFrame frame, const std::vector<Torrent>& rows);
    const TorrentTableFrame& frame() const { return frame_; }
    // The header's Tab stop, next after the table: Left and Right choose a column (marked),
    // Space or Enter sorts by it, or opens the column chooser on a column that does not sort;
    // the Menu key (Shift+F10) opens the chooser on any column.
    QWidget* header_keys() const { return header_keys_; }
    // The colour of each label by name, for the LABEL cells.
    void set_label_colours(std::map<std::string, Colour> colours);

    // Called after every painted frame (the benchmark mode paces its frames by it).
    void set_paint_listener(std::function<void()> listener) { painted_ = std::move(listener); }

    // Paints the table at the given size with the pointer at cursor (if inside): all of it, or
    // only the header and rows that meet `dirty`.
    void paint_table(QPainter& painter, QSize size, std::optional<QPointF> cursor,
                     const QRegion* dirty = nullptr);

    // Number of prepared texts held, the most it holds for the last painted frame, and the texts
    // laid out since the table was made (for tests of the cache).
    int cached_text_count() const { return texts_.size(); }
    int text_cache_limit() const { return text_cache_limit_; }
    std::uint64_t texts_laid_out() const { return texts_laid_out_; }
    // Bounds of the prepared-text cache: room for a short window's cells and the ones that change,
    // and a ceiling that no window size or page length lifts.
    static constexpr int kMinTextCacheLimit = 1024;
    static constexpr int kMaxTextCacheLimit = 8192;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Reports the new width and rows area height, which the header's hit test, both scroll
    // ranges and the loaded rows follow.
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    enum class TextStyle : std::uint8_t { Header, Name, Small, Mono, Loading, Hint, Count };
    struct TextKey {
        QString text;
        std::uint8_t style = 0;
        int max_width = 0;  // 0: never elided
        bool operator==(const TextKey&) const = default;
    };
    friend size_t qHash(const TextKey& key, size_t seed);
    // A row's texts from the daemon as single lines, made when the row arrives rather than in
    // every frame that draws it.
    struct RowTexts {
        std::string name;
        std::string label;
        std::string save_path;  // its last two folders
    };

    // The prepared text, elided with "…" when it is wider than max_width.
    const QStaticText& prepared(const QString& text, TextStyle style, int max_width = 0);
    void draw_text(QPainter& painter, const QString& text, TextStyle style, float x, float top,
                   bool right_aligned, float width = 0, int max_width = 0);
    // Twice the texts a frame showing `window` draws: the header titles and, for each loaded row it
    // holds, one text per visible column; within the cache's bounds.
    int text_cache_limit_for(const RowWindow& window) const;
    // Drops the texts the paint under way (or, between paints, the last one) did not draw; all of
    // them when those it drew still number `most` or more.
    void drop_undrawn_texts(int most);
    // What the parts of one frame share. The parts follow, in the order paint_table paints them.
    struct FrameCanvas;
    // The rows the body shows; sizes the text cache for them and starts the paint's count.
    RowWindow begin_frame(float height);
    void paint_header(const FrameCanvas& canvas);
    void paint_rows(const FrameCanvas& canvas, const RowWindow& window);
    // The row's background: selected, under the pointer, or striped.
    const QColor& row_fill(const FrameCanvas& canvas, std::uint64_t index,
                           const Torrent* row) const;
    void paint_cells(const FrameCanvas& canvas, const Torrent& row, const RowTexts& texts,
                     float top);
    void paint_vertical_bar(const FrameCanvas& canvas);
    void paint_empty_hint(const FrameCanvas& canvas);
    void paint_horizontal_bar(const FrameCanvas& canvas, const HorizontalBar& bar);
    // Makes the one-line texts of the rows whose name, label or folder differ from the shown ones.
    void update_row_texts(const std::vector<Torrent>& rows, const std::vector<bool>& row_changed);
    // The band of the rows that changed, when nothing else of `next` differs from the shown
    // frame.
    std::optional<QRegion> changed_rows(const TorrentTableFrame& next,
                                        const std::vector<bool>& row_changed) const;
    void handle(const MouseInput& input);
    void reset_fonts();

    friend class HeaderKeys;
    std::function<void(const TableEvent&)> sink_;
    std::function<void()> painted_;
    QWidget* header_keys_ = nullptr;
    TorrentTableFrame frame_;
    std::vector<RowTexts> row_texts_;  // one for each of frame_.rows
    std::map<std::string, Colour> label_colours_;
    TableGrab grab_;
    std::optional<QPointF> cursor_;
    std::optional<std::uint64_t> hovered_;
    QFont fonts_[static_cast<int>(TextStyle::Count)];
    float text_offset_[static_cast<int>(TextStyle::Count)] = {};
    struct PreparedText {
        QStaticText text;
        std::uint64_t painted = 0;  // the last paint that drew it
    };
    QHash<TextKey, PreparedText> texts_;
    std::uint64_t paint_serial_ = 0;
    int text_cache_limit_ = kMinTextCacheLimit;
    std::uint64_t texts_laid_out_ = 0;
    int painter_style_ = -1;  // the text style whose font the painter holds during a paint
};

}  // namespace quillet::view
