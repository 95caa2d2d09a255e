#include "window/form/Style.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {
// Qt draws a line edit's caret by inverting what lies beneath it, whatever the
// palette says: black becomes white. This style hides that caret and draws a
// steady one of its own, in the box's text colour, with the box's panel.
class ProgramStyle : public QProxyStyle {
public:
    explicit ProgramStyle(const char *base = "Fusion") : QProxyStyle(QStyleFactory::create(QLatin1String(base))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_PanelLineEdit)
            drawCaret(qobject_cast<const QLineEdit *>(widget), painter);
    }

private:
    static void drawCaret(const QLineEdit *box, QPainter *painter)
    {
        if (!box || !box->hasFocus() || box->isReadOnly() || box->hasSelectedText())
            return;
        // The box's caret rectangle starts this far left of the caret.
        constexpr int kCaretRectMargin = 5;
        const QRect place = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        if (place.isEmpty())
            return;
        painter->fillRect(QRectF(place.left() + kCaretRectMargin, place.top(), 1.0, place.height()),
                          box->palette().color(QPalette::Text));
    }
};

// The night style draws with the palette's colours and nothing else, so with
// the night palette no pixel gives off green or blue light. Fusion cannot: it
// lays translucent white contrast lines over its frames and lightens colours
// past pure red. The classic Windows style paints every surface from the
// palette; what it draws otherwise is replaced here: the keyboard focus (black
// or white dots) becomes a bright red frame, and icons (a dialog's buttons, a
// menu's entries, the standard ones) are left out.
class NightStyle : public ProgramStyle {
public:
    NightStyle() : ProgramStyle("Windows") {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_FrameFocusRect) {
            drawFocus(option, painter);
            return;
        }
        ProgramStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            QStyleOptionMenuItem plain = *item;
            plain.icon = QIcon();
            ProgramStyle::drawControl(element, &plain, painter, widget);
            return;
        }
        // The classic style marks a tab with the keyboard on it in dots of
        // inverted colour (near-white on the night's reds), bypassing the
        // focus frame above: the tab is drawn without focus, and the frame
        // drawn here around its text.
        if (const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
            tab && (tab->state & State_HasFocus)) {
            QStyleOptionTab plain = *tab;
            plain.state &= ~State_HasFocus;
            ProgramStyle::drawControl(element, &plain, painter, widget);
            if (element == CE_TabBarTabLabel) {
                QStyleOption frame = plain;
                frame.rect = subElementRect(SE_TabBarTabText, &plain, widget).adjusted(-2, -1, 2, 1);
                drawFocus(&frame, painter);
            }
            return;
        }
        ProgramStyle::drawControl(element, option, painter, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return ProgramStyle::styleHint(hint, option, widget, returnData);
    }

    QIcon standardIcon(StandardPixmap, const QStyleOption *, const QWidget *) const override { return {}; }

private:
    static void drawFocus(const QStyleOption *option, QPainter *painter)
    {
        painter->save();
        painter->setPen(QPen(option->palette.color(QPalette::BrightText), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

// Shades of pure red only: whatever the style derives from them by making them
// lighter or darker stays red, and nothing emits green or blue light.
constexpr QRgb red(int level)
{
    return qRgb(level, 0, 0);
}

struct RoleColor {
    QPalette::ColorRole role;
    QRgb color;
};

// Text is bright enough to read on black at a dark-adapted eye's level;
// surfaces stay nearly black so the screen lights up the observer as little
// as possible.
constexpr RoleColor kNightEnabled[] = {
    {QPalette::Window, red(0x1c)},          {QPalette::WindowText, red(0xc0)},  {QPalette::Base, red(0x00)},
    {QPalette::AlternateBase, red(0x14)},   {QPalette::Text, red(0xc8)},        {QPalette::PlaceholderText, red(0x64)},
    {QPalette::Button, red(0x30)},          {QPalette::ButtonText, red(0xc8)},  {QPalette::Light, red(0x58)},
    {QPalette::Midlight, red(0x44)},        {QPalette::Mid, red(0x24)},         {QPalette::Dark, red(0x12)},
    {QPalette::Shadow, red(0x00)},          {QPalette::BrightText, red(0xff)},  {QPalette::Highlight, red(0x60)},
    {QPalette::HighlightedText, red(0xf0)}, {QPalette::Link, red(0xc8)},        {QPalette::LinkVisited, red(0x8c)},
    {QPalette::ToolTipBase, red(0x24)},     {QPalette::ToolTipText, red(0xc8)},
};

// Disabled controls keep their surfaces and dim their text.
constexpr RoleColor kNightDisabled[] = {
    {QPalette::WindowText, red(0x60)},      {QPalette::Text, red(0x60)},   {QPalette::ButtonText, red(0x60)},
    {QPalette::PlaceholderText, red(0x40)}, {QPalette::Button, red(0x20)}, {QPalette::Highlight, red(0x30)},
    {QPalette::HighlightedText, red(0x80)},
};
} // namespace

QPalette dayPalette()
{
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette palette = fusion->standardPalette();
    delete fusion;
    return palette;
}

QPalette nightPalette()
{
    QPalette palette;
    // Every role first gets a red, so a role that this list does not name
    // (NoRole, or one a later Qt adds) cannot keep a day colour.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            palette.setColor(QPalette::ColorGroup(group), QPalette::ColorRole(role), QColor(red(0x60)));
    }
    for (const RoleColor &c : kNightEnabled) {
        palette.setColor(QPalette::Active, c.role, QColor(c.color));
        palette.setColor(QPalette::Inactive, c.role, QColor(c.color));
        palette.setColor(QPalette::Disabled, c.role, QColor(c.color));
    }
    for (const RoleColor &c : kNightDisabled)
        palette.setColor(QPalette::Disabled, c.role, QColor(c.color));
    return palette;
}

QStyle *createProgramStyle()
{
    return new ProgramStyle;
}

void useNightStyle(bool night)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || (dynamic_cast<NightStyle *>(QApplication::style()) != nullptr) == night)
        return;
    // Setting a style resets the palettes; the caller sets its own after.
    QApplication::setStyle(night ? new NightStyle : createProgramStyle());
}

void applyProgramStyle(QApplication &app)
{
    app.setStyle(createProgramStyle());
    app.setPalette(dayPalette());
}
