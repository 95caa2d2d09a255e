/*
 * Takes the standard palette from a temporary Fusion style and then deletes it; the application
 * takes ownership of its own Fusion style.
 */
#include "app/Style.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

QPalette dayPalette()
{
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette palette = fusion->standardPalette();
    delete fusion;
    return palette;
}

void applyProgramStyle(QApplication &app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(dayPalette());
}
