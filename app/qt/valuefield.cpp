/*
 * Draws a value the program changes often, and a selectable label, without a change of text ever
 * altering the window's layout. ValueField keeps its text apart from a QStaticText laid out for
 * the width it was last drawn at. setText, a font change or a resize leads paintEvent to elide and
 * lay the text out again. Changes of text or colour go through PaintPacer::request.
 * SelectableField is a plain-text QLabel whose size hints come from its minimum width and not from
 * its text.
 */
#include "qt/valuefield.h"

#include "qt/textprogressbar.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace qmr::app {

ValueField::ValueField(int minimumWidth, QWidget* parent) : QFrame(parent), minimumWidth_(minimumWidth)
{
    // The sunken panel is drawn by drawSunkenEdge at the end of paintEvent; frameShape() is
    // checked there, so NoFrame draws no edge.
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    // paintEvent fills the whole rect with the Window colour, so Qt need not clear the background
    // before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ValueField::setText(const QString& text)
{
    // An unchanged text returns early, so it neither throws away the laid-out text nor asks for a
    // paint.
    if (text == text_) return;
    text_ = text;
    // The cached layout is marked stale, so the next paint elides and lays out the new text.
    shownWidth_ = -1;
    PaintPacer::request(this);
}

void ValueField::changeEvent(QEvent* e)
{
    // A new font changes both the elision and the glyphs, so the laid-out text is redone.
    if (e->type() == QEvent::FontChange) shownWidth_ = -1;
    QFrame::changeEvent(e);
}

void ValueField::setAlignment(Qt::Alignment a)
{
    if (a == align_) return;
    align_ = a;
    // This takes a plain update(), where text and colour go through PaintPacer.
    update();
}

void ValueField::setTextColor(const QColor& c)
{
    if (c == color_) return;
    color_ = c;
    PaintPacer::request(this);
}

QSize ValueField::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int f = frameWidth();
    // The height depends only on the font and the frame: a font 16 px high with a 1 px frame gives
    // 16 + 2 + 4 = 22. The width is the one given to the constructor.
    return {minimumWidth_, fm.height() + 2 * f + 4};
}

QSize ValueField::minimumSizeHint() const { return sizeHint(); }

void ValueField::paintEvent(QPaintEvent*)
{
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        // The text keeps 3 px from each side of the contents rect; event() measures against the
        // same rect for its tooltip.
        const QRect r = contentsRect().adjusted(3, 0, -3, 0);
        // Layout runs only when the usable width differs from the one it was elided to, so
        // repaints of an unchanged field reuse shown_.
        if (shownWidth_ != r.width()) {
            shown_.setText(fontMetrics().elidedText(text_, Qt::ElideRight, r.width()));
            shown_.setTextFormat(Qt::PlainText);
            shown_.prepare(QTransform(), font());
            shownWidth_ = r.width();
        }
        const QSizeF size = shown_.size();
        qreal x = r.left();
        // Centring shifts by half the spare width: a 100 px rect and a 60 px text give x = left +
        // 20.
        if (align_ & Qt::AlignHCenter) x += (r.width() - size.width()) / 2;
        else if (align_ & Qt::AlignRight) x += r.width() - size.width();
        p.setPen(color_.isValid() ? color_ : palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawStaticText(QPointF(x, r.top() + (r.height() - size.height()) / 2), shown_);
        if (frameShape() != QFrame::NoFrame) drawSunkenEdge(p, rect(), palette());
    }
}

bool ValueField::event(QEvent* e)
{
    // The whole text of an elided value, where no tooltip of its own was set.
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QRect r = contentsRect().adjusted(3, 0, -3, 0);
        // The tooltip is shown only when the full text is wider than the usable width, which is
        // when paintEvent elides it.
        if (fontMetrics().horizontalAdvance(text_) > r.width()) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text_, this);
            // Returning true handles the event here, so QFrame shows no empty tooltip.
            return true;
        }
    }
    return QFrame::event(e);
}

SelectableField::SelectableField(int minimumWidth, QWidget* parent) : QLabel(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setMinimumWidth(minimumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextFormat(Qt::PlainText);
}

// The width comes from the field, not from its text: a long name never widens the window.
QSize SelectableField::sizeHint() const { return {minimumWidth() + minimumWidth() / 2, QLabel::minimumSizeHint().height()}; }

// The minimum and preferred widths both come from minimumWidth(), so a long text never asks for
// more room. With a minimum of 80 the preferred width is 120.
QSize SelectableField::minimumSizeHint() const { return {minimumWidth(), QLabel::minimumSizeHint().height()}; }

void SelectableField::setValue(const QString& text)
{
    setText(text);
    // The tooltip always holds the whole value, which matters once the label cuts it at the
    // field's edge.
    setToolTip(text);
}

}  // namespace qmr::app
