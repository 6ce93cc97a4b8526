/*
 * Turns two lines into a long axis, a short axis and their product. One pair goes through measure;
 * several pairs are summed by beginAxes followed by addAxes calls, which reuse the spacing stored
 * by beginAxes. Both ways fill the same members, so the text methods need not know which was used.
 * With a formatter, texts use its labels and units; without one, a message pattern or the plain
 * values serve.
 */
#include "measure/MeasureProduct.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "core/geometry/LineSegment.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/Numbers.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureSpacing.h"

namespace {

/// "%0.2f*%0.2f %s": the long axis, the short axis and the unit.
constexpr unsigned kAxisProductMessage = msg::kMessage189;

/// The message filled conversion by conversion: each "%...f" takes the next number with its
/// precision, "%s" the text, "%%" a percent sign; anything else stays as it stands, so that a
/// message text never acts as a format of its own.
std::string fillMessage(const std::string& pattern, const std::vector<double>& numbers,
                        const std::string& text) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A percent sign at the very end has nothing to convert and is copied like any other
        // character.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < pattern.size() &&
               (std::isdigit(static_cast<unsigned char>(pattern[end])) || pattern[end] == '.'))
            ++end;
        // With 12.5, 8 and "mm" the pattern "%0.2f*%0.2f %s" gives "12.50*8.00 mm". Once the
        // numbers run out, a further "%f" stays in the text as it stands.
        if (end < pattern.size() && pattern[end] == 'f' && next < numbers.size()) {
            // The search starts at the percent sign and may hit a dot beyond this conversion, or
            // none at all; neither lies before end, so the precision is then 6. Digits ahead of
            // the dot, the width, are ignored.
            const std::size_t dot = pattern.find('.', i);
            const int precision = dot < end ? std::atoi(pattern.substr(dot + 1, end - dot - 1).c_str()) : 6;
            out += util::formatDouble(numbers[next++], 'f', std::min(precision, 17));
            i = end;
        } else if (end == i + 1 && end < pattern.size() && pattern[end] == 's') {
            out += text;
            i = end;
        } else {
            // Only the percent sign is copied; the characters after it pass through the loop as
            // ordinary text.
            out += pattern[i];
        }
    }
    return out;
}

} // namespace

bool MeasureProduct::measure(const ImageInfo& image, const LineSegment& first, const LineSegment& second,
                             double rate, bool hideProduct) {
    const MeasureSpacing spacing = pixelSpacingOf(image);
    m_spacingX = spacing.x;
    m_spacingY = spacing.y;
    m_calibrated = spacing.calibrated;
    const double l1 = first.getLength(spacing.x, spacing.y) / rate;
    const double l2 = second.getLength(spacing.x, spacing.y) / rate;
    // The order of the two lines does not matter, since the longer one always becomes the long
    // axis.
    m_longAxis = std::max(l1, l2);
    m_shortAxis = std::min(l1, l2);
    m_product = m_longAxis * m_shortAxis;
    m_axisCount = 1;
    m_hideProduct = hideProduct;
    markMeasured(image);
    return true;
}

void MeasureProduct::beginAxes(const ImageInfo& image) {
    const MeasureSpacing spacing = pixelSpacingOf(image);
    m_spacingX = spacing.x;
    m_spacingY = spacing.y;
    m_calibrated = spacing.calibrated;
    m_shortAxis = m_longAxis = m_product = 0;
    m_axisCount = 0;
    m_hideProduct = false;
    // Results from an earlier measurement must not show through, so texts stay empty until addAxes
    // sets the flag again.
    m_valid = false;
}

bool MeasureProduct::addAxes(bool subtract, const LineSegment& first, const LineSegment& second, double rate,
                             bool hideProduct) {
    const double sx = m_calibrated ? m_spacingX : 0;
    const double sy = m_calibrated ? m_spacingY : 0;
    const double f = first.getLength(sx, sy) / rate;
    const double x = second.getLength(sx, sy) / rate;
    const double sign = subtract ? -1 : 1;
    // The product is a sum of products, not the product of the sums: adding 10 × 5 and subtracting
    // 4 × 2 leaves 42, while the axes become 6 and 3.
    m_product += sign * f * x;
    m_longAxis += sign * std::max(f, x);
    m_shortAxis += sign * std::min(f, x);
    // Counts calls, so a subtracted pair raises it as well.
    ++m_axisCount;
    // The last pair added decides for the whole sum.
    m_hideProduct = hideProduct;
    m_valid = true;
    return true;
}

bool MeasureProduct::getValueText(std::string& out, int kind) const {
    if (!m_valid)
        return false;
    switch (kind) {
    case MeasureItem::LongAxis:
        return writeValue(out, m_longAxis);
    case MeasureItem::ShortAxis:
        return writeValue(out, m_shortAxis);
    case MeasureItem::AxisProduct:
        return writeValue(out, m_product);
    default:
        return false;
    }
}

std::string MeasureProduct::getResultText(const MeasureLabelFormatter* formatter) const {
    if (!m_valid)
        return {};
    if (formatter)
        return formatter->getAxisText(m_modality, m_calibrated, m_longAxis, m_shortAxis, m_hideProduct);
    return fillMessage(util::getMessage(kAxisProductMessage), {m_longAxis, m_shortAxis},
                       m_calibrated ? "mm" : "pixel");
}

std::string MeasureProduct::getItemText(const MeasureLabelFormatter* formatter, int kind) const {
    if (formatter) {
        if (kind == MeasureItem::LongAxis)
            return twoDecimals(formatter->convertLength(m_calibrated, m_longAxis));
        if (kind == MeasureItem::ShortAxis)
            return twoDecimals(formatter->convertLength(m_calibrated, m_shortAxis));
        if (kind == MeasureItem::AxisProduct)
            return twoDecimals(formatter->convertLengthProduct(m_calibrated, m_product));
    }
    // Reached without a formatter, or for a kind that is not one of the three axis values;
    // getValueText rejects the latter and the text stays empty.
    std::string text;
    getValueText(text, kind);
    return text;
}

std::string MeasureProduct::getItemTextAlt(const MeasureLabelFormatter* formatter, int kind) const {
    if (formatter &&
        (kind == MeasureItem::LongAxis || kind == MeasureItem::ShortAxis || kind == MeasureItem::AxisProduct))
        return formatter->getLengthUnitText(m_calibrated);
    return {};
}
