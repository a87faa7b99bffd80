// The text cursor's blink, stopped after a while without typing and started again by a key.
#include "widgets/cursor_blink.hpp"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>

namespace quillet::view {

namespace {

// Read before any blink is stopped, so a second window does not take a stopped blink for the
// platform's.
int platform_flash_time_ms() {
    static const int flash_time = QGuiApplication::styleHints()->cursorFlashTime();
    return flash_time;
}

}  // namespace

CursorBlink::CursorBlink(QObject* parent, Clock clock)
    : QObject(parent), flash_time_ms_(platform_flash_time_ms()) {
    use_clock(std::move(clock));
    wake_.setSingleShot(true);
    connect(&wake_, &QTimer::timeout, this, [this] { check_idle(); });
    wake_in(idle_interval_);
    qApp->installEventFilter(this);
}

CursorBlink::~CursorBlink() {
    qApp->removeEventFilter(this);
    if (stopped_) {
        QGuiApplication::styleHints()->setCursorFlashTime(flash_time_ms_);
    }
}

void CursorBlink::use_clock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
    last_key_ = clock_();
}

void CursorBlink::check_idle() {
    if (stopped_) {
        return;
    }
    const auto idle_for = clock_() - last_key_;
    if (idle_for >= idle_interval_) {
        stop();
    } else {
        wake_in(idle_interval_ - idle_for);
    }
}

void CursorBlink::wake_in(std::chrono::steady_clock::duration wait) {
    // Rounded up, so the timer never wakes before the interval is over and has to look again.
    wake_.start(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

bool CursorBlink::eventFilter(QObject*, QEvent* event) {
    // Every key reaches the application's filter once per receiver it is offered to; noting the
    // time of a key is cheap, so no test of the receiver is needed. The timer that runs is kept:
    // when it wakes it looks at the time of the last key.
    if (event->type() == QEvent::KeyPress) {
        last_key_ = clock_();
        if (stopped_) {
            stopped_ = false;
            QGuiApplication::styleHints()->setCursorFlashTime(flash_time_ms_);
            wake_in(idle_interval_);
        }
    }
    return false;
}

void CursorBlink::stop() {
    if (stopped_ || flash_time_ms_ <= 0) {
        return;
    }
    stopped_ = true;
    // A period of 0 shows the cursor without blinking; the inputs follow the change at once.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

}  // namespace quillet::view
