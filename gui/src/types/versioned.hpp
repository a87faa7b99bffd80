// A value of the state with a number that changes whenever the value may have changed, so that a
// view that showed it at one number need not compare a long list entry by entry to know it is
// still the same.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillet {

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};
template <class T>
concept List = requires(const T& list) {
    list.begin();
    list.size();
};
template <class T>
struct ListIterator {
    using type = void;
};
template <List T>
struct ListIterator<T> {
    using type = typename T::const_iterator;
};
}  // namespace detail

// Reading is free; every change goes through assignment, edit() or reset(), each of which takes a
// new number from one process-wide counter, so two values with the same number are equal. A copy
// keeps the number of what it copied; a moved-from value is empty again, with number 0, which
// every empty value has.
template <class T>
class Versioned {
  public:
    using value_type = T;

    Versioned() = default;
    Versioned(T value) : value_(std::move(value)), version_(next_version()) {}
    Versioned(const Versioned&) = default;
    Versioned(Versioned&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
        : value_(std::exchange(other.value_, T{})), version_(std::exchange(other.version_, 0)) {}
    Versioned& operator=(const Versioned&) = default;
    Versioned& operator=(Versioned&& other) noexcept(std::is_nothrow_move_assignable_v<T>) {
        if (this != &other) {
            value_ = std::exchange(other.value_, T{});
            version_ = std::exchange(other.version_, 0);
        }
        return *this;
    }
    Versioned& operator=(T value) {
        value_ = std::move(value);
        version_ = next_version();
        return *this;
    }

    // The number of this value; it changes with every change.
    std::uint64_t version() const { return version_; }

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    // The value to change in place; it takes a new number.
    T& edit() {
        version_ = next_version();
        return value_;
    }
    // Back to the empty value.
    void reset() {
        value_ = T{};
        version_ = next_version();
    }

    // An optional value reads as the optional does: tested, dereferenced, its members reached.
    explicit operator bool() const requires detail::IsOptional<T>::value {
        return value_.has_value();
    }
    bool has_value() const requires detail::IsOptional<T>::value { return value_.has_value(); }
    const auto& operator*() const {
        if constexpr (detail::IsOptional<T>::value) {
            return *value_;
        } else {
            return value_;
        }
    }
    const auto* operator->() const { return &**this; }

    // A list reads as the list does.
    using const_iterator = typename detail::ListIterator<T>::type;
    using iterator = const_iterator;
    const_iterator begin() const requires detail::List<T> { return value_.begin(); }
    const_iterator end() const requires detail::List<T> { return value_.end(); }
    std::size_t size() const requires detail::List<T> { return value_.size(); }
    bool empty() const requires detail::List<T> { return value_.empty(); }
    decltype(auto) operator[](std::size_t index) const requires detail::List<T> {
        return value_[index];
    }
    decltype(auto) at(std::size_t index) const requires detail::List<T> { return value_.at(index); }
    decltype(auto) front() const requires detail::List<T> { return value_.front(); }
    decltype(auto) back() const requires detail::List<T> { return value_.back(); }

    // The same number means the same value; otherwise the values are compared.
    friend bool operator==(const Versioned& a, const Versioned& b) {
        return a.version_ == b.version_ || a.value_ == b.value_;
    }
    friend bool operator==(const Versioned& a, const T& b) { return a.value_ == b; }

  private:
    static std::uint64_t next_version() {
        static std::atomic<std::uint64_t> counter{0};
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    T value_{};
    std::uint64_t version_ = 0;
};

// A view's own copy of a versioned list, from which it binds its rows: taken again only when the
// list changed. An unchanged version costs nothing; a new version is compared once, so a list
// sent again with the same entries is neither copied nor bound again.
template <class T>
class ShownCopy {
  public:
    // Whether the copy changed.
    bool take(const Versioned<T>& value) { return take(value.version(), value.get()); }
    // The same for a list inside a versioned value (`version` is that value's).
    bool take(std::uint64_t version, const T& value) {
        if (version_ == version) {
            return false;
        }
        version_ = version;
        if (copy_ == value) {
            return false;
        }
        copy_ = value;
        return true;
    }
    const T& get() const { return copy_; }

  private:
    T copy_{};
    std::optional<std::uint64_t> version_;
};

}  // namespace quillet
