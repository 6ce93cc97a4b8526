#pragma once

#include <string>

#include "measure/MeasureResult.h"

class IniFile;
class LineSegment;
class LogWriter;

/// The cardiothoracic ratio: the heart width and the thorax width measured across a reference
/// axis, and the first in percent of the second. It can write its result as one line of a CSV
/// file named and filled by templates of a settings section.
class MeasureCRatio : public MeasureResult {
public:
    /// Both widths across the axis, in millimetres when both pixel spacings are known, over the
    /// rate; a degenerate second segment gives a second width of 0. True.
    bool measure(const ImageInfo& image, const LineSegment& axis, const LineSegment& first,
                 const LineSegment& second, double rate);
    /// Writes the result line into the file of section "CRATIO" of settings (its folder by the
    /// image's model name, else defaultFolder; its name and line by templates). False without
    /// widths, study or settings, for a name that would leave the folder, or when the file
    /// cannot be written.
    bool exportCsv(const ImageInfo& image, const std::string& defaultFolder, const IniFile* settings) const;

    /// Kinds Ratio, FirstWidth and SecondWidth while both widths are above 0.
    bool getValueText(std::string& out, int kind) const override;
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;
    std::string getItemText(const MeasureLabelFormatter* formatter, int kind) const override;
    std::string getItemTextAlt(const MeasureLabelFormatter* formatter, int kind) const override;

    bool isCalibrated() const { return m_calibrated; }
    double getFirstWidth() const { return m_first; }
    double getSecondWidth() const { return m_second; }

    /// The log that export failures go to (may be null).
    static void setLogger(LogWriter* logger);

private:
    double ratio() const { return m_first * 100 / m_second; }

    bool m_calibrated = false;
    double m_first = 0;
    double m_second = 0;
};
