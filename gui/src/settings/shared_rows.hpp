// The rows of a settings list, each held once however many copies of the list there are.
//
// Policy: every document section keeps its list three times over (as edited, as loaded or saved,
// as a save on its way sends it) and a list pane keeps the copy it shows; with tens of thousands
// of rows a copy of the whole list, or a comparison row by row, would hold the window past a
// frame. So a list holds its rows by shared pointer: a copy shares every row, and a row is copied
// only when it is edited while another list still holds it (copy on write), so an edit never
// reaches another copy. Two lists compare row by row only where their rows are not the same
// object, and every change takes a new number from one process-wide counter: two lists with the
// same number hold the same rows, so a view that showed a list at one number knows it unchanged
// without looking at its rows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillet {

template <class Row>
class SharedRows {
    using Rows = std::vector<std::shared_ptr<Row>>;

  public:
    using value_type = Row;
    using size_type = std::size_t;

    // Iterates the rows, read only.
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = const Row*;
        using reference = const Row&;

        const_iterator() = default;
        explicit const_iterator(typename Rows::const_iterator at) : at_(at) {}
        const Row& operator*() const { return **at_; }
        const Row* operator->() const { return at_->get(); }
        const Row& operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() { return --at_, *this; }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.at_ - b.at_;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

      private:
        friend class SharedRows;
        typename Rows::const_iterator at_;
    };
    using iterator = const_iterator;

    SharedRows() = default;
    SharedRows(std::initializer_list<Row> rows) : SharedRows(std::vector<Row>(rows)) {}
    SharedRows(std::vector<Row> rows) {
        rows_.reserve(rows.size());
        for (Row& row : rows) {
            rows_.push_back(std::make_shared<Row>(std::move(row)));
        }
        touch();
    }
    SharedRows(const SharedRows&) = default;
    SharedRows(SharedRows&& other) noexcept
        : rows_(std::exchange(other.rows_, {})), version_(std::exchange(other.version_, 0)) {}
    SharedRows& operator=(const SharedRows&) = default;
    SharedRows& operator=(SharedRows&& other) noexcept {
        if (this != &other) {
            rows_ = std::exchange(other.rows_, {});
            version_ = std::exchange(other.version_, 0);
        }
        return *this;
    }

    // The number of these rows: it changes with every change, a copy keeps it, and an empty
    // list that never changed has 0.
    std::uint64_t version() const { return version_; }

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const_iterator begin() const { return const_iterator(rows_.begin()); }
    const_iterator end() const { return const_iterator(rows_.end()); }
    const Row& operator[](std::size_t index) const { return *rows_[index]; }
    const Row& at(std::size_t index) const { return *rows_.at(index); }
    const Row& front() const { return *rows_.front(); }
    const Row& back() const { return *rows_.back(); }

    // The row to change in place: copied first while another list holds it. The reference is
    // for the change at hand: a copy of the list taken while it is held would share the row.
    Row& edit(std::size_t index) {
        std::shared_ptr<Row>& row = rows_.at(index);
        if (row.use_count() != 1) {
            row = std::make_shared<Row>(std::as_const(*row));
        } else {
            // The last other holder let go, perhaps on another thread: what it read of the row
            // comes before this change.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        touch();
        return *row;
    }

    void push_back(Row row) { emplace_back(std::move(row)); }
    template <class... Args>
    Row& emplace_back(Args&&... args) {
        rows_.push_back(std::make_shared<Row>(std::forward<Args>(args)...));
        touch();
        return *rows_.back();
    }
    const_iterator erase(const_iterator at) {
        touch();
        return const_iterator(rows_.erase(at.at_));
    }
    void clear() {
        rows_.clear();
        touch();
    }
    void reserve(std::size_t count) { rows_.reserve(count); }
    // `count` rows, each `row`.
    void assign(std::size_t count, const Row& row) {
        rows_.clear();
        rows_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            rows_.push_back(std::make_shared<Row>(row));
        }
        touch();
    }

    // The same number, or every row the same object or an equal value.
    friend bool operator==(const SharedRows& a, const SharedRows& b) {
        if (a.version_ == b.version_) {
            return true;
        }
        if (a.rows_.size() != b.rows_.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.rows_.size(); ++i) {
            if (a.rows_[i] != b.rows_[i] && !(*a.rows_[i] == *b.rows_[i])) {
                return false;
            }
        }
        return true;
    }
    // Whether row `index` of both lists is one object (so equal without a look at it).
    bool shares_row(const SharedRows& other, std::size_t index) const {
        return index < rows_.size() && index < other.rows_.size() &&
               rows_[index] == other.rows_[index];
    }

  private:
    void touch() {
        static std::atomic<std::uint64_t> counter{0};
        version_ = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    Rows rows_;
    std::uint64_t version_ = 0;
};

}  // namespace quillet
