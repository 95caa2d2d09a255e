// One reading of the micrometer as the window carries it from the adapter to
// the position box, the proximity colour, the status line and the plot: the
// value only when the text gave one. A failed reading has no value at all,
// so nothing downstream can take a stand-in number for a place.
#pragma once

#include "window/plot/PositionHistory.h"

#include <QString>

#include <utility>

struct Reading {
    float value = 0; // meaningful only when valid
    QString text;    // the micrometer's text as received; empty when none came
    plot::Source source = plot::Source::Read;
    bool valid = false;

    static Reading read(float value, QString text, plot::Source source)
    {
        return {value, std::move(text), source, true};
    }
    static Reading failed(QString text, plot::Source source) { return {0, std::move(text), source, false}; }
};
