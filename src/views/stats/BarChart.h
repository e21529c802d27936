#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QtPlugin>

class QWidget;

namespace stillwick {

// A bar chart drawn with Qt Charts. It lives in a plugin loaded when the first chart is shown,
// so that the tray app, which mostly shows no chart, does not map Qt Charts and OpenGL all day.
class BarChart {
public:
    struct Look {
        QColor bar;
        QColor barTop; // the bars' gradient runs from this at the top to `bar`
        QColor label;
        QColor grid;
        QFont labelFont;
        QFont valueFont;
    };

    virtual ~BarChart() = default;

    virtual QWidget *widget() = 0;
    virtual void setLook(const Look &look) = 0;
    virtual void setBars(const QStringList &labels, const QList<qreal> &values) = 0;
    virtual void setAxis(qreal maximum, int tickCount) = 0;

    virtual QStringList labels() const = 0;
    virtual QList<qreal> values() const = 0;
    virtual qreal axisMaximum() const = 0;
    virtual int axisTickCount() const = 0;
};

class BarChartFactory {
public:
    virtual ~BarChartFactory() = default;
    // A chart `height` pixels high whose widget belongs to `parent`.
    virtual BarChart *create(int height, QWidget *parent) = 0;
};

} // namespace stillwick

#define StillwickBarChartFactory_iid "app.stillwick.BarChartFactory/1"
Q_DECLARE_INTERFACE(stillwick::BarChartFactory, StillwickBarChartFactory_iid)
