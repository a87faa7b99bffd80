// The text cursor's blink, stopped after a while without typing and started again by a key.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace quillet::view {

// Desktop toolkits stop the blinking cursor of a text input some seconds after the last key, so a
// window left with the focus in an input stops waking up to redraw it; the cursor then stays
// shown. The blink is the application's (every input follows it): this stops it after `idle`
// without a key press anywhere in the application and starts it again on the next key.
class CursorBlink final : public QObject {
  public:
    static constexpr std::chrono::milliseconds kIdleBeforeStop{10'000};
    // Where the time since the last key is read: the steady clock, or a test's own.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit CursorBlink(QObject* parent = nullptr, Clock clock = {});
    // Gives the application its blink back.
    ~CursorBlink() override;

    bool blinking() const { return !stopped_; }
    std::chrono::milliseconds idle_interval() const { return idle_interval_; }
    // For tests: reads the time since the last key on `clock` from now on.
    void use_clock(Clock clock);
    // Stops the blink when the clock says the idle interval has passed since the last key, or
    // looks again when it will have; what the wake-up timer does, and a test after moving its
    // clock.
    void check_idle();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void stop();
    void wake_in(std::chrono::steady_clock::duration wait);

    Clock clock_;
    QTimer wake_;
    std::chrono::milliseconds idle_interval_ = kIdleBeforeStop;
    std::chrono::steady_clock::time_point last_key_;
    int flash_time_ms_;  // the blink period the platform asked for
    bool stopped_ = false;
};

}  // namespace quillet::view
