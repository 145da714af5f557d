// The progress bar's text against what is under it: readable over the part
// done and over the rest, in every phase's colours, wherever the bar stands.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <vector>

#include "app/progress_bar.h"

namespace mevix::test {
namespace {

// The contrast of the text's pixels with the bar under them: the bar is
// drawn with its text and without, and every pixel the text changed is
// compared with the same pixel of the bare bar. Glyph edges blend into the
// bar, so the measure is what the inner half of the text's pixels reach,
// split by the side of the edge of the part done they lie on.
struct TextContrast {
    double overDone = 0, overRest = 0;  // 0 when the text has no pixel there
    int pixelsDone = 0, pixelsRest = 0;
};

TextContrast Measure(ReductionProgressBar& bar, const QString& format) {
    bar.setFormat(QString());
    const QImage bare = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    bar.setFormat(format);
    const QImage text = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double done = double(bar.value() - bar.minimum()) / (bar.maximum() - bar.minimum());
    const int edge = int(bar.width() * done);
    std::vector<double> sides[2];
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) {
            const QRgb a = text.pixel(x, y), b = bare.pixel(x, y);
            if (a == b) continue;
            // Pixels next to the edge of the part done lie on either side.
            if (std::abs(x - edge) <= 1) continue;
            sides[x < edge ? 0 : 1].push_back(ReductionProgressBar::Contrast(QColor(a), QColor(b)));
        }
    auto median = [](std::vector<double>& v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    TextContrast c;
    c.pixelsDone = int(sides[0].size());
    c.pixelsRest = int(sides[1].size());
    c.overDone = median(sides[0]);
    c.overRest = median(sides[1]);
    return c;
}

TEST(ProgressBarTest, TheTextStandsOutFromTheBarOnEitherSideOfTheEdgeOfThePartDone) {
    using Look = ReductionProgressBar::Look;
    const struct {
        Look look;
        const char* format;
    } phases[] = {
        {Look::kPreparing, "%p%"}, {Look::kReducing, "%p%"}, {Look::kFinished, "%p% achieved"}};
    // Text wholly over the rest, across the edge, wholly over the part done.
    const int values[] = {0, 8, 40, 50, 60, 92, 100};
    ReductionProgressBar bar;
    bar.setRange(0, 100);
    // The toolbar's size.
    bar.setFixedSize(105, 24);
    for (const auto& phase : phases)
        for (int value : values) {
            SCOPED_TRACE(testing::Message() << "look " << int(phase.look) << " at " << value);
            bar.setLook(phase.look);
            bar.setValue(value);
            const TextContrast c = Measure(bar, phase.format);
            ASSERT_GT(c.pixelsDone + c.pixelsRest, 20) << "the text is drawn";
            // In the middle the text crosses the edge: both colours at work.
            if (value == 50 && phase.look != Look::kFinished) {
                EXPECT_GT(c.pixelsDone, 10);
                EXPECT_GT(c.pixelsRest, 10);
            }
            // WCAG asks 3:1 of bold text at least; the inner half of the
            // text's pixels must reach it on each side that has text.
            if (c.pixelsDone > 10) {
                EXPECT_GE(c.overDone, 3.0);
            }
            if (c.pixelsRest > 10) {
                EXPECT_GE(c.overRest, 3.0);
            }
        }
}

}  // namespace
}  // namespace mevix::test
