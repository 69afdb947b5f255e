// A sunken one-line field that shows a value the program changes often (the
// status line, a unit's value rows and result).  Changing its text repaints
// only the field: its size comes from the font and the width it was given,
// never from the text, so a new value never lays the window out again, and
// repaints of many changes in one turn of the event loop are coalesced.  A
// text wider than the field is elided at its end; the whole text is then the
// field's tooltip unless a tooltip was set.  Its changes are painted with
// the window's next frame (PaintPacer).
#pragma once

#include <QFrame>
#include <QLabel>
#include <QStaticText>
#include <QString>

#include "qt/pacedupdate.h"

namespace qmr::app {

class ValueField : public QFrame {
public:
    explicit ValueField(int minimumWidth = 60, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    void setAlignment(Qt::Alignment a);
    // The text's colour; an invalid colour is the palette's window text.
    void setTextColor(const QColor& c);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QString text_;
    QStaticText shown_;   // the text as drawn, laid out once per change
    int shownWidth_ = -1;  // the width it was elided to
    Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
    QColor color_;
    int minimumWidth_;
};

// A sunken field of the form whose text can be selected and copied (a
// setting's name, an image's CRC).  Its text never widens the window: a
// longer text is cut at the field's edge and shown whole as its tooltip.
class SelectableField : public QLabel {
public:
    explicit SelectableField(int minimumWidth, QWidget* parent = nullptr);
    void setValue(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

inline SelectableField* selectableField(int minimumWidth) { return new SelectableField(minimumWidth); }

}  // namespace qmr::app
