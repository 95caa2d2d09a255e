#include "window/app/SliderValue.h"

#include "window/form/StatusLine.h"

#include <QSlider>

void showSliderValue(QSlider *slider, const QString &name, std::function<QString(int)> describe, StatusLine &status)
{
    const QString designedTip = slider->toolTip();
    auto show = [slider, describe, designedTip](int value) {
        slider->setToolTip(designedTip + QStringLiteral(": ") + describe(value));
    };
    // The value changes only when the slider is let go; what it will be
    // shows while it is dragged.
    auto drag = [name, describe, show, &status](int position) {
        show(position);
        status.showDrag(name + QStringLiteral(": ") + describe(position));
    };
    QObject::connect(slider, &QSlider::valueChanged, slider, show);
    QObject::connect(slider, &QSlider::sliderMoved, slider, drag);
    QObject::connect(slider, &QSlider::sliderPressed, slider, [slider, drag] { drag(slider->sliderPosition()); });
    QObject::connect(slider, &QSlider::sliderReleased, slider, [&status] { status.showDrag(QString()); });
    show(slider->value());
}
