/*
 * Paints a progress bar with its text centred over it. The text is drawn twice under two clip
 * rectangles, so its colour changes where the fill ends, and the sunken edge is drawn last over
 * the border. setPosition and setText ignore unchanged values and pass their repaints to
 * PaintPacer. setRange repaints through update on every call.
 */
#include "qt/textprogressbar.h"

#include <QPainter>

namespace qmr::app {

void drawSunkenEdge(QPainter& p, const QRect& r, const QPalette& pal)
{
    // Client edge and static edge: dark above and to the left, light below and to the right.
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

CTextProgressBar::CTextProgressBar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);  // it erases its background itself
    setMinimumHeight(18);
}

void CTextProgressBar::setRange(int lower, int upper)
{
    lower_ = lower;
    upper_ = upper;
    update();
}

void CTextProgressBar::setPosition(int position)
{
    if (position == position_) return;
    position_ = position;
    PaintPacer::request(this);
}

void CTextProgressBar::setText(const QString& text)
{
    if (text == text_) return;
    text_ = text;
    shown_.setText(text);
    PaintPacer::request(this);
}

void CTextProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    const QPalette& pal = palette();
    p.fillRect(r, pal.color(QPalette::Button));
    QRect inner = r.adjusted(2, 2, -2, -2);
    int span = upper_ - lower_;
    // The position is clamped into the range before the fill is worked out.
    int pos = position_ < lower_ ? lower_ : position_ > upper_ ? upper_ : position_;
    // The product is taken in 64 bits before dividing. For example, an inner width of 196, a range
    // of 0..100 and a position of 50 give 98 pixels. A range that is empty or reversed draws no
    // fill.
    int filled = span > 0 ? int(qint64(inner.width()) * (pos - lower_) / span) : 0;
    QRect done(inner.left(), inner.top(), filled, inner.height());
    p.fillRect(done, pal.color(QPalette::Highlight));
    // The text in two colours: clipped to the filled part and to the rest.
    const QSizeF size = shown_.size();
    const QPointF at(inner.left() + (inner.width() - size.width()) / 2, inner.top() + (inner.height() - size.height()) / 2);
    p.setClipRect(done);
    p.setPen(pal.color(QPalette::HighlightedText));
    p.drawStaticText(at, shown_);
    // The second clip starts one pixel past the filled part. With nothing filled, done.right() is
    // inner.left() - 1, so the clip covers the whole inner width.
    p.setClipRect(QRect(done.right() + 1, inner.top(), inner.width() - filled, inner.height()));
    p.setPen(pal.color(QPalette::WindowText));
    p.drawStaticText(at, shown_);
    p.setClipping(false);
    // The edge is drawn on the outer rectangle, in the 2-pixel border that the fill leaves
    // untouched.
    drawSunkenEdge(p, r, pal);
}

}  // namespace qmr::app
