/*
 * Records the application palette and the effective tooltip palette into one integer buffer,
 * switches both to the night palette and style, and restores them from the buffer. Slot 0 holds
 * the colour count as a marker. Each palette follows as one ARGB value per role, group by group.
 * Every entry point returns 0 when there is no QApplication and 1 when it has acted.
 */
#include "window/nightvision/SystemColors.h"

#include "window/form/Style.h"

#include <QApplication>
#include <QPalette>
#include <QToolTip>

namespace systemcolors {
namespace {
constexpr int kColorsPerPalette = int(QPalette::NColorGroups) * int(QPalette::NColorRoles);
constexpr int kColorCount = 2 * kColorsPerPalette;
// With G groups and R roles, the application palette fills slots 1 to G*R and the tooltip palette
// slots G*R+1 to 2*G*R.
static_assert(1 + kColorCount <= kSavedColorCount, "the saved-colour buffer is too small for the palettes");

// The tooltips' palette as the tooltips show it: roles it leaves unset come
// from the application's palette.
QPalette effectiveToolTipPalette()
{
    return QToolTip::palette().resolve(QApplication::palette());
}

void record(const QPalette &palette, Buffer &buffer, int first)
{
    int index = first;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QRgb argb = palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)).rgba();
            // The unsigned ARGB value is kept bit for bit in a signed slot, and recorded converts
            // it back the same way, so alpha survives the trip.
            buffer[index++] = std::int32_t(argb);
        }
    }
}

QPalette recorded(const Buffer &buffer, int first)
{
    QPalette palette;
    int index = first;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QColor color = QColor::fromRgba(QRgb(std::uint32_t(buffer[index++])));
            palette.setColor(QPalette::ColorGroup(group), QPalette::ColorRole(role), color);
        }
    }
    return palette;
}

bool haveApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}
} // namespace

std::int32_t GetNumberOfSystemColors(std::int32_t &count)
{
    count = kColorCount;
    return count;
}

std::int32_t SaveSystemColors(Buffer &buffer)
{
    if (!haveApplication())
        return 0;
    buffer.fill(0);
    buffer[0] = kColorCount;
    record(QApplication::palette(), buffer, 1);
    record(effectiveToolTipPalette(), buffer, 1 + kColorsPerPalette);
    return 1;
}

std::int32_t SetNightColors()
{
    if (!haveApplication())
        return 0;
    // The style goes first, because setting a style resets the palettes that the next lines set.
    useNightStyle(true);
    const QPalette night = nightPalette();
    QApplication::setPalette(night);
    QToolTip::setPalette(night);
    return 1;
}

std::int32_t RestoreSystemColors(const Buffer &buffer)
{
    // A buffer that SaveSystemColors never filled fails the count check, so nothing is restored
    // from it.
    if (!haveApplication() || buffer[0] != kColorCount)
        return 0;
    useNightStyle(false);
    QApplication::setPalette(recorded(buffer, 1));
    QToolTip::setPalette(recorded(buffer, 1 + kColorsPerPalette));
    return 1;
}

} // namespace systemcolors
