/*
 * Derives a vertebral body's fracture grade and height losses from three measured line lengths. A
 * call to measure stores the heights and marks the result valid; until then the text methods give
 * nothing. The grade and the losses are not stored but worked out from the heights at each
 * request, so they can't disagree with them. Single values go out through getValueText, the whole
 * result through getResultText.
 */
#include "measure/MeasureVertebral.h"

#include <cmath>

#include "core/geometry/GeometryMath.h"
#include "core/geometry/LineSegment.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureSpacing.h"

namespace {

// Height ratios at or below which a grade applies.
constexpr double kAdvancedRatio = 0.6;
constexpr double kModerateRatio = 0.75;
constexpr double kMildRatio = 0.8;
constexpr double kMildWedgeRatio = 0.75;
/// Messages 205 to 208 name grades 3 to 0.
constexpr unsigned kGradeThreeMessage = msg::kM3AdvancedFracture;

/// A height with one decimal, rounded half up; "--" for none.
std::string heightText(double height) {
    // Written as a negation so that NaN, which fails every comparison, also gives the dashes.
    if (!(height > 0))
        return "--";
    const double rounded =
        util::roundOff(height, MeasureVertebral::kDecimals, MeasureVertebral::kRoundingDigit);
    return util::formatDouble(rounded, 'f', MeasureVertebral::kDecimals);
}

/// A height loss in whole percent, halves away from zero.
std::string lossText(double ratio) {
    // A ratio of 17 / 20 gives "15 %"; when the numerator is the taller height the loss is
    // negative, so 22 / 20 gives "-10 %".
    return std::to_string(geometry::roundToInt((1 - ratio) * 100)) + " %";
}

} // namespace

bool MeasureVertebral::measure(const ImageInfo& image, const LineSegment& anterior,
                               const LineSegment& central, const LineSegment& posterior, double rate) {
    const MeasureSpacing spacing = pixelSpacingOf(image);
    m_calibrated = spacing.calibrated;
    m_anterior = anterior.getLength(spacing.x, spacing.y) / rate;
    m_central = central.getLength(spacing.x, spacing.y) / rate;
    m_posterior = posterior.getLength(spacing.x, spacing.y) / rate;
    m_valid = true;
    return true;
}

int MeasureVertebral::getGrade(double a, double c, double p) {
    // Keeps zero out of the divisions below; NaN heights end here too.
    if (!(a > 0) || !(c > 0) || !(p > 0))
        return -1;
    const double r1 = c / a;
    const double r2 = c / p;
    const double r3 = a / p;
    // The worst grade is tested first, since a ratio of 0.5 also meets the milder limits below.
    if (r1 <= kAdvancedRatio || r2 <= kAdvancedRatio)
        return 3;
    if (r1 <= kModerateRatio || r2 <= kModerateRatio)
        return 2;
    // The anterior to posterior ratio counts only here: heights 15, 17 and 20 give ratios 1.13,
    // 0.85 and 0.75, so the wedge alone makes the grade 1.
    if (r1 <= kMildRatio || r2 <= kMildRatio || r3 <= kMildWedgeRatio)
        return 1;
    return 0;
}

std::string MeasureVertebral::getGradeText(int grade) {
    if (grade < 0 || grade > 3)
        return {};
    // Message numbers fall as grades rise: grade 3 takes the first message, grade 0 the one three
    // further on.
    return util::getMessage(kGradeThreeMessage + 3 - static_cast<unsigned>(grade));
}

bool MeasureVertebral::getValueText(std::string& out, int kind) const {
    if (!m_valid)
        return false;
    const auto height = [&](double value) {
        if (!(value > 0) || !std::isfinite(value))
            return false;
        out = heightText(value);
        return true;
    };
    const auto loss = [&](double numerator, double denominator) {
        // A numerator of 0 passes and reads as "100 %"; on failure out keeps its old text.
        if (!(denominator > 0) || !std::isfinite(numerator / denominator))
            return false;
        out = lossText(numerator / denominator);
        return true;
    };
    switch (kind) {
    case MeasureItem::AnteriorHeight:
        return height(m_anterior);
    case MeasureItem::CentralHeight:
        return height(m_central);
    case MeasureItem::PosteriorHeight:
        return height(m_posterior);
    case MeasureItem::CentralToAnteriorLoss:
        return loss(m_central, m_anterior);
    case MeasureItem::CentralToPosteriorLoss:
        return loss(m_central, m_posterior);
    case MeasureItem::AnteriorToPosteriorLoss:
        return loss(m_anterior, m_posterior);
    case MeasureItem::VertebralGrade: {
        const int grade = getGrade(m_anterior, m_central, m_posterior);
        if (grade < 0)
            return false;
        out = getGradeText(grade);
        return true;
    }
    default:
        return false;
    }
}

std::string MeasureVertebral::getResultText(const MeasureLabelFormatter* formatter) const {
    if (!m_valid)
        return {};
    // The formatter gets the unrounded heights and a grade that may be -1.
    if (formatter)
        return formatter->getVertebralText(m_calibrated, m_anterior, m_central, m_posterior,
                                           getGrade(m_anterior, m_central, m_posterior));
    return "A:" + heightText(m_anterior) + " C:" + heightText(m_central) + " P:" + heightText(m_posterior);
}
