// The text cursor's blink, stopped after a while without typing and started again by a key.
#include "view/cursor_blink.hpp"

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

CursorBlink::CursorBlink(QObject* parent)
    : QObject(parent), flash_time_ms_(platform_flash_time_ms()) {
    idle_.setSingleShot(true);
    idle_.setInterval(kIdleBeforeStop);
    connect(&idle_, &QTimer::timeout, this, [this] { stop(); });
    idle_.start();
    qApp->installEventFilter(this);
}

CursorBlink::~CursorBlink() {
    qApp->removeEventFilter(this);
    if (stopped_) {
        QGuiApplication::styleHints()->setCursorFlashTime(flash_time_ms_);
    }
}

std::chrono::milliseconds CursorBlink::idle_interval() const {
    return idle_.intervalAsDuration();
}

void CursorBlink::set_idle_interval(std::chrono::milliseconds idle) {
    idle_.setInterval(idle);
    if (!stopped_) {
        idle_.start();
    }
}

bool CursorBlink::eventFilter(QObject*, QEvent* event) {
    // Every key reaches the application's filter once per receiver it is offered to; restarting
    // a timer that runs is cheap, so no test of the receiver is needed.
    if (event->type() == QEvent::KeyPress) {
        if (stopped_) {
            stopped_ = false;
            QGuiApplication::styleHints()->setCursorFlashTime(flash_time_ms_);
        }
        idle_.start();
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
