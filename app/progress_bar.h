// The toolbar's progress bar: a gradient over the part done, and the text
// drawn in a light colour over that part and a dark one over the rest, so
// every letter stands out from what is under it wherever the bar has got to.
#pragma once

#include <QColor>
#include <QProgressBar>

namespace mevix {

class ReductionProgressBar : public QProgressBar {
public:
    // The phases' colours: none while nothing runs, yellow to red while the
    // points are scored, green to red while triangles go, and the bar's own
    // background with grey text once the run is over.
    enum class Look { kPlain, kPreparing, kReducing, kFinished };

    explicit ReductionProgressBar(QWidget* parent = nullptr);
    void setLook(Look look);
    Look look() const { return look_; }

    // The colours the text is drawn in over the part done and over the
    // rest, for the look and palette in force.
    QColor textOverDone() const;
    QColor textOverRest() const;

    // WCAG's contrast ratio of two colours (1 to 21).
    static double Contrast(const QColor& a, const QColor& b);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor background() const;

    Look look_ = Look::kPlain;
};

}  // namespace mevix
