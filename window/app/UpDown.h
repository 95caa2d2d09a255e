// A pair of up/down arrows beside a text box. Only its clicks matter: it keeps
// no value of its own, the handlers write their box themselves.
#pragma once

#include <QWidget>

class QToolButton;

class UpDown : public QWidget {
    Q_OBJECT
public:
    // accessibleSubject names what the arrows step, e.g. "Poll Time (mS)".
    UpDown(const QString &accessibleSubject, QWidget *parent = nullptr);

    QToolButton *upArrow() const { return up_; }
    QToolButton *downArrow() const { return down_; }

signals:
    void UpClick();
    void DownClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *up_;
    QToolButton *down_;
};
