// The window's named widget styles as one style sheet generated from the palette.
#include "widgets/styles.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quillet::view {
namespace {

int channel(float value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

QString css(const Colour& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(channel(c.r))
        .arg(channel(c.g))
        .arg(channel(c.b))
        .arg(channel(c.a));
}

Colour with_alpha(Colour c, float factor) {
    c.a *= factor;
    return c;
}

// Fusion draws a check box as a square of the base colour with an outline a shade darker than
// the window, which on the dark surfaces cannot be told from the surface, nor a ticked box from
// an empty one. This style draws the box itself from the palette: an outline that stands out
// from both surfaces a box sits on, and a ticked box filled with the accent around a tick.
class WindowStyle final : public QProxyStyle {
  public:
    // Takes over the application's style (Fusion) as the one it draws everything else with.
    explicit WindowStyle(QStyle* base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) {
            draw_focus_ring(*option, *painter, widget);
            return;
        }
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        draw_check_box(*option, *painter, widget);
    }

  private:
    // Fusion draws the keyboard focus only after a Tab and in a shade that the dark surfaces
    // swallow; this ring is drawn wherever a widget has the focus. A button's ring lies on its
    // outline (its border and the pixel inside it), in a colour that stands out from the border,
    // the fill and what the button stands on, or on its margin (ring_outside), in one that stands
    // out from what it stands on; a check box rings its box instead (below).
    static void draw_focus_ring(const QStyleOption& option, QPainter& painter,
                                const QWidget* widget) {
        if (widget != nullptr && widget->inherits("QCheckBox")) {
            return;
        }
        const Palette p = theme::palette();
        if (widget != nullptr && widget->inherits("QPushButton") &&
            widget->property("ring").toString() == QLatin1String("outside")) {
            const QWidget* parent = widget->parentWidget();
            const QColor around = drawn_fill(parent != nullptr ? parent : widget);
            paint_focus_ring(painter, widget->rect(), focus_colour_over(p, {around}));
            return;
        }
        if (widget != nullptr && widget->inherits("QPushButton")) {
            // The outer row replaces the border (or the fill where there is none), the inner
            // one the fill.
            const QWidget* parent = widget->parentWidget();
            const QColor fill = drawn_fill(widget);
            const QColor around = drawn_fill(parent != nullptr ? parent : widget);
            const bool stands_out = contrast_ratio(fill, around) >= 3.0;
            const QColor outer = stands_out
                                     ? focus_colour_over(p, {to_qcolor(p.border), around})
                                     : focus_colour_over(p, {to_qcolor(p.border), around, fill});
            // At the rounded corners both rows cover the outline's smoothed pixels, a blend of
            // the border, the fill and what lies around.
            const QColor inner = stands_out
                                     ? focus_colour_over(p, {fill})
                                     : focus_colour_over(p, {to_qcolor(p.border), around, fill});
            paint_focus_ring(painter, widget->rect(), outer, inner);
            return;
        }
        paint_focus_ring(painter, option.rect, focus_colour(p, drawn_fill(widget)));
    }

    // The gap between a focused check box and the ring around it.
    static constexpr int kCheckRingGapPx = 1;

    static void draw_check_box(const QStyleOption& option, QPainter& painter,
                               const QWidget* widget) {
        const Palette p = theme::palette();
        const bool enabled = option.state.testFlag(State_Enabled);
        const bool ticked = option.state.testFlag(State_On);
        const bool partly = option.state.testFlag(State_NoChange);
        const QColor accent = to_qcolor(p.accent);
        const QColor muted = to_qcolor(enabled ? p.text_muted : p.text_faint);
        // The accent rings a ticked box only where it stands out from the surfaces as well as
        // the plain outline does; a pale custom accent keeps the plain outline.
        const bool accent_ring = contrast_ratio(accent, to_qcolor(p.background)) >= 3.0 &&
                                 contrast_ratio(accent, to_qcolor(p.surface)) >= 3.0;
        const int side = std::min(option.rect.width(), option.rect.height());
        const QRectF box(option.rect.x() + (option.rect.width() - side) / 2 + 0.5,
                         option.rect.y() + (option.rect.height() - side) / 2 + 0.5, side - 1,
                         side - 1);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        const bool filled = (ticked || partly) && enabled;
        painter.setPen(QPen(filled && accent_ring ? accent : muted, 1.0));
        painter.setBrush(filled ? QBrush(accent) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(box, 2.5, 2.5);
        if (ticked || partly) {
            // On the fill the mark takes whichever of the text and background colours reads
            // best; a disabled box draws it in the outline's colour.
            const QColor light = to_qcolor(p.text);
            const QColor dark = to_qcolor(p.background);
            const QColor mark = !filled ? muted
                                : contrast_ratio(light, accent) >= contrast_ratio(dark, accent)
                                    ? light
                                    : dark;
            QPen pen(mark, std::max(1.5, box.width() / 7.0));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const auto at = [&box](double x, double y) {
                return QPointF(box.left() + box.width() * x, box.top() + box.height() * y);
            };
            if (partly) {
                painter.drawLine(at(0.25, 0.5), at(0.75, 0.5));
            } else {
                QPainterPath tick(at(0.24, 0.53));
                tick.lineTo(at(0.42, 0.71));
                tick.lineTo(at(0.77, 0.31));
                painter.drawPath(tick);
            }
        }
        painter.restore();
        if (option.state.testFlag(State_HasFocus)) {
            // Around the box, on what it stands on (the check box's padding), so the ring reads
            // the same on a ticked box filled with the accent as on an empty one.
            const int reach = kCheckRingGapPx + 2;
            const QRect ring = box.toAlignedRect().adjusted(-reach, -reach, reach, reach);
            paint_focus_ring(painter, ring, focus_colour(p, drawn_fill(widget)));
        }
    }
};

double relative_luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

}  // namespace

double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor focus_colour(const Palette& p, const QColor& fill) {
    const QColor accent = to_qcolor(p.accent);
    if (contrast_ratio(accent, fill) >= 3.0) {
        return accent;
    }
    const QColor text = to_qcolor(p.text);
    const QColor background = to_qcolor(p.background);
    return contrast_ratio(text, fill) >= contrast_ratio(background, fill) ? text : background;
}

QColor focus_colour_over(const Palette& p, std::initializer_list<QColor> under) {
    const auto least = [&under](const QColor& colour) {
        double weakest = 21.0;
        for (const QColor& below : under) {
            weakest = std::min(weakest, contrast_ratio(colour, below));
        }
        return weakest;
    };
    // A little above 3:1, so that the colours as drawn (rounded to 8 bits) keep it.
    for (const Colour& candidate : {p.accent, p.text, p.background}) {
        if (const QColor colour = to_qcolor(candidate); least(colour) >= 3.2) {
            return colour;
        }
    }
    QColor best(Qt::black);
    for (int level = 0; level <= 255; ++level) {
        if (const QColor grey(level, level, level); least(grey) > least(best)) {
            best = grey;
        }
    }
    return best;
}

void paint_focus_ring(QPainter& painter, const QRect& rect, const QColor& colour) {
    paint_focus_ring(painter, rect, colour, colour);
}

void paint_focus_ring(QPainter& painter, const QRect& rect, const QColor& outer,
                      const QColor& inner) {
    if (rect.width() < 4 || rect.height() < 4) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // One pixel wide frame of `r`, its corners included: a corner left out shows the smoothed
    // corner of the outline below, which a ring's colour does not stand out from.
    const auto frame = [&painter](const QRect& r, const QColor& colour) {
        const QColor solid(colour.red(), colour.green(), colour.blue());
        painter.fillRect(QRect(r.x(), r.y(), r.width(), 1), solid);
        painter.fillRect(QRect(r.x(), r.bottom(), r.width(), 1), solid);
        painter.fillRect(QRect(r.x(), r.y() + 1, 1, r.height() - 2), solid);
        painter.fillRect(QRect(r.right(), r.y() + 1, 1, r.height() - 2), solid);
    };
    frame(rect, outer);
    frame(rect.adjusted(1, 1, -1, -1), inner);
    // The inner row's corner pixels lie over the rounded outline's corner, outside the fill:
    // they take the outer colour, which stands out from what lies around.
    const QColor corner(outer.red(), outer.green(), outer.blue());
    for (const QPoint at :
         {QPoint(rect.left() + 1, rect.top() + 1), QPoint(rect.right() - 1, rect.top() + 1),
          QPoint(rect.left() + 1, rect.bottom() - 1),
          QPoint(rect.right() - 1, rect.bottom() - 1)}) {
        painter.fillRect(QRect(at, QSize(1, 1)), corner);
    }
    painter.restore();
}

QColor focus_colour(const Palette& p, std::initializer_list<Colour> fills) {
    const QColor accent = to_qcolor(p.accent);
    const bool accent_stands_out = std::all_of(fills.begin(), fills.end(), [&](const Colour& f) {
        return contrast_ratio(accent, to_qcolor(f)) >= 3.0;
    });
    return accent_stands_out ? accent : to_qcolor(p.text);
}

QColor text_on_fill(const Palette& p, const QColor& fill) {
    constexpr double kTextContrast = 4.5;
    for (const Colour& candidate : {p.background, p.text}) {
        if (const QColor colour = to_qcolor(candidate);
            contrast_ratio(colour, fill) >= kTextContrast) {
            return colour;
        }
    }
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrast_ratio(black, fill) >= contrast_ratio(white, fill) ? black : white;
}

std::pair<QColor, QColor> selection_colours(const Palette& p) {
    const QColor mark = focus_colour(p, {p.background, p.surface, p.surface_raised});
    const QColor text = to_qcolor(p.text);
    const QColor background = to_qcolor(p.background);
    const QColor best =
        contrast_ratio(text, mark) >= contrast_ratio(background, mark) ? text : background;
    return {mark, contrast_ratio(best, mark) >= 4.5 ? best : text_on_fill(p, mark)};
}

QColor drawn_fill(const QWidget* widget) {
    // A style sheet's background is set into the widget's palette (button and window roles) when
    // it is polished. Every button has one (a transparent one shows its parent); of the widgets
    // around it only those with a named style or a sheet of their own fill themselves.
    if (widget != nullptr) {
        if (const QColor own = widget->palette().color(QPalette::Button);
            widget->inherits("QPushButton") && own.alpha() == 255) {
            return own;
        }
        for (const QWidget* w = widget->parentWidget(); w != nullptr && !w->isWindow();
             w = w->parentWidget()) {
            if (!w->property("role").isValid() && w->styleSheet().isEmpty()) {
                continue;
            }
            if (const QColor fill = w->palette().color(QPalette::Window); fill.alpha() == 255) {
                return fill;
            }
        }
    }
    return to_qcolor(theme::background());
}

QColor to_qcolor(const Colour& c) {
    return QColor::fromRgbF(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                            std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f));
}

Colour mix(const Colour& a, const Colour& b, float t) {
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                  a.a + (b.a - a.a) * t};
}

QPalette qt_palette(const Palette& p) {
    QPalette q;
    const QColor background = to_qcolor(p.background);
    const QColor text = to_qcolor(p.text);
    q.setColor(QPalette::Window, background);
    q.setColor(QPalette::Base, background);
    q.setColor(QPalette::AlternateBase, to_qcolor(p.surface));
    q.setColor(QPalette::Button, to_qcolor(p.surface_raised));
    q.setColor(QPalette::WindowText, text);
    q.setColor(QPalette::Text, text);
    q.setColor(QPalette::ButtonText, text);
    q.setColor(QPalette::BrightText, to_qcolor(p.danger));
    const auto [selection, selected_text] = selection_colours(p);
    q.setColor(QPalette::Highlight, selection);
    q.setColor(QPalette::HighlightedText, selected_text);
    q.setColor(QPalette::PlaceholderText, to_qcolor(p.text_faint));
    q.setColor(QPalette::ToolTipBase, to_qcolor(p.surface));
    q.setColor(QPalette::ToolTipText, text);
    q.setColor(QPalette::Link, to_qcolor(p.accent_text));
    q.setColor(QPalette::Light, to_qcolor(p.border_subtle));
    q.setColor(QPalette::Midlight, to_qcolor(p.border_subtle));
    q.setColor(QPalette::Mid, to_qcolor(p.border));
    q.setColor(QPalette::Dark, to_qcolor(p.border));
    q.setColor(QPalette::Shadow, to_qcolor(p.background));
    const QColor faint = to_qcolor(p.text_faint);
    q.setColor(QPalette::Disabled, QPalette::WindowText, faint);
    q.setColor(QPalette::Disabled, QPalette::Text, faint);
    q.setColor(QPalette::Disabled, QPalette::ButtonText, faint);
    return q;
}

QString style_sheet(const Palette& p) {
    const QString bg = css(p.background);
    const QString surface = css(p.surface);
    const QString raised = css(p.surface_raised);
    const QString border = css(p.border);
    const QString text = css(p.text);
    const QString muted = css(p.text_muted);
    const QString faint = css(p.text_faint);
    const QString accent = css(p.accent);
    const QString accent_text = css(p.accent_text);
    const QString menu_hover = css(mix(p.surface_raised, p.border, 0.45f));
    QString s;
    s.reserve(8192);
    // Containers.
    s += QStringLiteral(
             "QWidget[role=\"dialog_box\"]{background:%1;border:1px solid %2;"
             "border-radius:8px;}")
             .arg(bg, border);
    s += QStringLiteral(
             "QWidget[role=\"dialog_title\"]{background:%1;border:0;"
             "border-top-left-radius:8px;border-top-right-radius:8px;}")
             .arg(surface);
    s += QStringLiteral(
             "QWidget[role=\"popup\"]{background:%1;border:1px solid %2;"
             "border-radius:6px;}")
             .arg(raised, border);
    s += QStringLiteral(
             "QWidget[role=\"server_card\"]{background:%1;border:1px solid %2;"
             "border-radius:5px;}"
             "QWidget[role=\"server_card\"][selected=\"true\"]{background:%3;"
             "border:1px solid %4;}")
             .arg(surface, border, raised, accent);
    s += QStringLiteral(
             "QWidget[role=\"sidebar_panel\"]{background:%1;border:0;"
             "border-radius:3px;}")
             .arg(surface);
    s += QStringLiteral(
             "QWidget[role=\"section_card\"]{background:%1;border:1px solid %2;"
             "border-radius:4px;}")
             .arg(surface, border);
    s += QStringLiteral(
             "QWidget[role=\"card\"]{background:%1;border:1px solid %2;"
             "border-radius:5px;}")
             .arg(surface, border);
    s += QStringLiteral("QWidget[role=\"band\"]{background:%1;border:1px solid %2;}")
             .arg(surface, border);
    s += QStringLiteral("QWidget[role=\"plain_surface\"]{background:%1;border:0;}").arg(surface);
    s += QStringLiteral("QWidget[role=\"backdrop\"]{background:rgba(0,0,0,115);border:0;}");
    // A tool tip is a window of its own, made anew for each showing, under no part of the
    // window: it takes the colours of the toolkit palette in force when it shows (alternate
    // base: the surface; mid: the border).
    s += QStringLiteral(
        "QToolTip{background:palette(alternate-base);color:palette(text);"
        "border:1px solid palette(mid);border-radius:4px;padding:5px;font-size:11px;}");
    // Buttons: every named button style draws its own box; content sets its own colours.
    s += QStringLiteral(
             "QPushButton{background:%1;color:%2;border:1px solid %3;"
             "border-radius:4px;padding:5px 10px;}"
             "QPushButton:hover{background:%4;}QPushButton:disabled{color:%5;}"
             "QPushButton[busy=\"true\"]{background:%1;color:%5;}")
             .arg(raised, text, border, css(mix(p.surface_raised, p.border, 0.45f)), faint);
    s += QStringLiteral(
             "QPushButton[role=\"tab_button\"]{background:%1;color:%2;border:0;"
             "border-radius:4px;padding:4px 10px;}"
             "QPushButton[role=\"tab_button\"][selected=\"true\"]{background:%3;"
             "color:%4;}")
             .arg(bg, muted, raised, accent_text);
    s += QStringLiteral(
             "QPushButton[role=\"settings_tab\"]{background:%1;color:%2;border:0;"
             "border-radius:4px;padding:6px 10px;text-align:left;}"
             "QPushButton[role=\"settings_tab\"][selected=\"true\"]{background:%3;"
             "color:%4;}")
             .arg(surface, muted, raised, accent_text);
    s += QStringLiteral(
             "QPushButton[role=\"filter_entry\"]{background:%1;color:%2;border:0;"
             "border-radius:3px;}"
             "QPushButton[role=\"filter_entry\"][selected=\"true\"]{background:%3;"
             "color:%4;}")
             .arg(surface, muted, raised, text);
    s += QStringLiteral(
             "QPushButton[role=\"list_row\"]{background:%1;color:%2;border:0;"
             "border-radius:4px;padding:5px 8px;text-align:left;}"
             "QPushButton[role=\"list_row\"][selected=\"true\"]{background:%3;"
             "color:%4;}")
             .arg(surface, muted, raised, text);
    s += QStringLiteral(
             "QPushButton[role=\"selectable_row\"]{background:%1;color:%2;border:0;"
             "border-radius:4px;}"
             "QPushButton[role=\"selectable_row\"][selected=\"true\"]{background:%3;"
             "color:%4;border:1px solid %5;}")
             .arg(surface, muted, raised, accent_text, accent);
    s += QStringLiteral(
             "QPushButton[role=\"choice_button\"]{background:%1;color:%2;"
             "border:1px solid %3;border-radius:6px;}"
             "QPushButton[role=\"choice_button\"][selected=\"true\"]{background:%4;"
             "color:%5;}")
             .arg(raised, text, border, accent,
                  text_on_fill(p, to_qcolor(p.accent)).name(QColor::HexRgb));
    s += QStringLiteral(
             "QPushButton[role=\"toolbar_button\"]{background:%1;color:%4;"
             "border:1px solid %2;border-radius:4px;padding:7px 10px;}"
             "QPushButton[role=\"toolbar_button\"]:disabled,"
             "QPushButton[role=\"toolbar_button\"][busy=\"true\"]{background:%3;color:%5;}")
             .arg(surface, border, bg, muted, faint);
    s += QStringLiteral(
             "QPushButton[role=\"sidebar_button\"]{background:%1;border:1px solid %2;"
             "border-radius:4px;}")
             .arg(surface, border);
    s += QStringLiteral(
             "QPushButton[role=\"close_button\"]{background:%1;color:%3;"
             "border:1px solid %2;border-radius:4px;padding:4px 7px;}")
             .arg(bg, border, muted);
    s += QStringLiteral(
             "QPushButton[role=\"flat_chip\"]{background:%1;border:0;"
             "border-radius:3px;}")
             .arg(surface);
    s += QStringLiteral(
        "QPushButton[role=\"ghost_button\"]{background:transparent;border:0;"
        "border-radius:0;padding:2px 4px;}");
    s += QStringLiteral(
             "QPushButton[role=\"menu_item\"]{background:transparent;color:%1;"
             "border:0;border-radius:4px;padding:0 8px;text-align:left;}"
             "QPushButton[role=\"menu_item\"]:hover,"
             "QPushButton[role=\"menu_item\"]:pressed{background:%2;}")
             .arg(text, menu_hover);
    s += QStringLiteral(
             "QPushButton[role=\"text_button\"]{background:transparent;color:%1;"
             "border:0;border-radius:0;}"
             "QPushButton[role=\"text_button\"]:hover{color:%2;}"
             "QPushButton[role=\"text_button\"]:disabled,"
             "QPushButton[role=\"text_button\"][busy=\"true\"]{color:%3;}")
             .arg(text, css(with_alpha(p.text, 0.8f)), css(with_alpha(p.text, 0.5f)));
    s += QStringLiteral(
        "QPushButton[role=\"danger_button\"]{background:rgb(51,28,31);"
        "color:rgb(242,122,122);border:0;border-radius:6px;}"
        "QPushButton[role=\"danger_button\"]:hover{background:rgb(77,33,36);}"
        "QPushButton[role=\"danger_button\"]:pressed{background:rgb(92,38,41);}");
    // Text inputs: the default look with the faint placeholder (set through the QPalette). The
    // selection takes the accent where it stands out from the input's fill and the surfaces
    // around it, else the text colour; selected text takes whichever of the text and background
    // colours reads on the selection. The focused border is two pixels wide (the padding one
    // less, so the text stays put), in a colour that stands out both from the plain border its
    // outer pixel replaces and from the fill its inner pixel replaces.
    const auto [input_mark, on_mark] = selection_colours(p);
    const QString mark = input_mark.name(QColor::HexRgb);
    // Focused, its corners are square: each pixel of the border is in the colour, none smoothed
    // into the surface the input stands on.
    const QString focused_border =
        focus_colour_over(p, {to_qcolor(p.background), to_qcolor(p.border), to_qcolor(p.surface),
                              to_qcolor(p.surface_raised)})
            .name(QColor::HexRgb);
    s += QStringLiteral(
             "QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:4px;"
             "padding:4px 6px;selection-background-color:%4;selection-color:%5;}"
             "QLineEdit:focus{border:2px solid %6;border-radius:0px;padding:3px 5px;}")
             .arg(bg, text, border, mark, on_mark.name(QColor::HexRgb), focused_border);
    // A check box keeps room around its box for the ring its focus draws there.
    s += QStringLiteral("QCheckBox{padding:3px;}");
    // Scroll bars of the lists.
    s += QStringLiteral(
             "QScrollArea{background:transparent;border:0;}"
             "QScrollBar:vertical{background:%1;width:8px;margin:0;}"
             "QScrollBar::handle:vertical{background:%2;min-height:24px;"
             "border-radius:4px;}"
             "QScrollBar::add-line,QScrollBar::sub-line{height:0;width:0;}")
             .arg(raised, border);
    return s;
}

void ring_outside(QWidget* button) {
    button->setProperty("ring", QStringLiteral("outside"));
}

void set_role(QWidget* widget, const char* role) {
    widget->setProperty("role", QString::fromLatin1(role));
}

void set_selected(QWidget* widget, bool selected) {
    const QVariant current = widget->property("selected");
    if (current.isValid() && current.toBool() == selected) {
        return;
    }
    widget->setProperty("selected", selected);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

namespace {

// The palette whose style sheet the application has, set once per application.
struct InstalledTheme {
    const QCoreApplication* application = nullptr;
    std::optional<Palette> sheet_palette;   // of the application's style sheet
    std::optional<Palette> palette;         // of the application's toolkit palette
    std::optional<Palette> cached_palette;  // of cached_sheet
    QString cached_sheet;
};

InstalledTheme& installed() {
    static InstalledTheme theme;
    return theme;
}

}  // namespace

void apply_theme() {
    InstalledTheme& theme = installed();
    const Palette palette = theme::palette();
    if (theme.application != qApp) {
        // Before the style sheet, which then draws over this style.
        QApplication::setStyle(new WindowStyle(QApplication::style()));
        qApp->setStyleSheet(style_sheet(palette));
        theme = InstalledTheme{qApp, palette, std::nullopt, std::nullopt, QString()};
    }
    if (theme.palette == palette) {
        return;
    }
    qApp->setPalette(qt_palette(palette));
    theme.palette = palette;
}

namespace {

// The sheet a part gives itself for the current palette: none while it is the application's.
QString wanted_sheet() {
    InstalledTheme& theme = installed();
    const Palette palette = theme::palette();
    if (theme.application == qApp && theme.sheet_palette == palette) {
        return QString();
    }
    if (theme.cached_palette != palette) {
        theme.cached_sheet = style_sheet(palette);
        theme.cached_palette = palette;
    }
    return theme.cached_sheet;
}

}  // namespace

bool has_current_look(const QWidget* root) {
    return root->styleSheet() == wanted_sheet();
}

void restyle(QWidget* root) {
    const QString wanted = wanted_sheet();
    if (root->styleSheet() != wanted) {
        root->setStyleSheet(wanted);
    }
}

}  // namespace quillet::view
