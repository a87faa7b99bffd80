// The text cursor's blink, stopped after a while without typing and started again by a key.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace quillet::view {

// Desktop toolkits stop the blinking cursor of a text input some seconds after the last key, so a
// window left with the focus in an input stops waking up to redraw it; the cursor then stays
// shown. The blink is the application's (every input follows it): this stops it after `idle`
// without a key press anywhere in the application and starts it again on the next key.
class CursorBlink final : public QObject {
  public:
    static constexpr std::chrono::milliseconds kIdleBeforeStop{10'000};

    explicit CursorBlink(QObject* parent = nullptr);
    // Gives the application its blink back.
    ~CursorBlink() override;

    bool blinking() const { return !stopped_; }
    std::chrono::milliseconds idle_interval() const;
    // For tests that do not wait the whole interval.
    void set_idle_interval(std::chrono::milliseconds idle);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void stop();

    QTimer idle_;
    int flash_time_ms_;  // the blink period the platform asked for
    bool stopped_ = false;
};

}  // namespace quillet::view
