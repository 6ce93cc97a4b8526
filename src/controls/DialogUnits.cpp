/*
 * Converts dialog units to pixels with two base sizes, measured once from the font and never below
 * 1.
 */
#include "controls/DialogUnits.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kDialogUnitsLetterPairs = 26;
constexpr int kDialogUnitsPerBaseX = 4;
constexpr int kDialogUnitsPerBaseY = 8;

int scaledDialogUnits(int units, int base, int per) {
    return static_cast<int>(std::lround(static_cast<double>(units) * base / per));
}

} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // Letters 364 pixels wide in all give 364 / 26 = 14, then (14 + 1) / 2 = 7 as the horizontal
    // base; 50 units are then 87.5 pixels, rounded to 88.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Windows rounds the average of the 52 letters the same way.
    m_baseX = std::max(1, (letters / kDialogUnitsLetterPairs + 1) / 2);
    m_baseY = std::max(1, metrics.height());
}

int DialogUnits::x(int units) const {
    return scaledDialogUnits(units, m_baseX, kDialogUnitsPerBaseX);
}

int DialogUnits::y(int units) const {
    return scaledDialogUnits(units, m_baseY, kDialogUnitsPerBaseY);
}
