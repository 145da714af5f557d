#include "app/progress_bar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace mevix {

namespace {

double Channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}

struct Colours {
    QColor from, to, text;
};

// The gradient's ends and the phase's own text colour over the rest; the
// ends are dark enough for light text, the text colour for a light bar.
Colours ColoursOf(ReductionProgressBar::Look look) {
    switch (look) {
        case ReductionProgressBar::Look::kPreparing:
            return {QColor(127, 127, 0), QColor(127, 0, 0), QColor(90, 90, 0)};
        case ReductionProgressBar::Look::kReducing:
            return {QColor(0, 127, 0), QColor(127, 0, 0), QColor(0, 100, 0)};
        default:
            return {QColor(), QColor(), QColor(95, 95, 95)};
    }
}

}  // namespace

ReductionProgressBar::ReductionProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(true);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

void ReductionProgressBar::setLook(Look look) {
    look_ = look;
    update();
}

double ReductionProgressBar::Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReductionProgressBar::background() const {
    return palette().color(QPalette::Button);
}

QColor ReductionProgressBar::textOverDone() const {
    // Over the gradient: white stands out from every colour of both; a
    // finished bar has no gradient, so its text is the rest's.
    if (look_ == Look::kPreparing || look_ == Look::kReducing) return QColor(Qt::white);
    return textOverRest();
}

QColor ReductionProgressBar::textOverRest() const {
    // The phase's colour on a light bar; on a dark theme's bar, the
    // palette's own text colour if that stands out more.
    const QColor own = ColoursOf(look_).text, theme = palette().color(QPalette::ButtonText);
    return Contrast(own, background()) >= Contrast(theme, background()) ? own : theme;
}

void ReductionProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect();
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    p.fillRect(frame, palette().color(QPalette::Mid));
    p.fillRect(inner, background());

    const int range = maximum() - minimum();
    const double done = range > 0 ? std::clamp(double(value() - minimum()) / range, 0.0, 1.0) : 0.0;
    QRect doneRect = inner;
    doneRect.setWidth(int(std::lround(inner.width() * done)));
    const Colours colours = ColoursOf(look_);
    if (colours.from.isValid() && doneRect.width() > 0) {
        // One gradient across the whole bar, of which the part done shows
        // as much as it reaches.
        QLinearGradient gradient(inner.topLeft(), inner.topRight());
        gradient.setColorAt(0, colours.from);
        gradient.setColorAt(1, colours.to);
        p.fillRect(doneRect, gradient);
    }

    const QString label = text();
    if (!isTextVisible() || label.isEmpty()) return;
    p.setFont(font());
    QRect restRect = inner;
    restRect.setLeft(doneRect.right() + 1);
    // The same text twice, each clipped to its part: a letter across the
    // edge of the part done changes colour where the bar does. A disabled
    // bar (a run over) keeps its colours: the result must stay readable.
    p.save();
    p.setClipRect(doneRect);
    p.setPen(textOverDone());
    p.drawText(inner, Qt::AlignCenter, label);
    p.restore();
    p.setClipRect(restRect);
    p.setPen(textOverRest());
    p.drawText(inner, Qt::AlignCenter, label);
}

}  // namespace mevix
