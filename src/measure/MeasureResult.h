#pragma once

#include <string>
#include <vector>

#include "platform/gfx/Point.h"

class ImageInfo;
class IniFile;
class MeasureLabelFormatter;

/// The measured values of one measuring annotation and their texts. The annotation creates the
/// result on first use, measures it through its class's own measure operation whenever it is
/// not valid, invalidates it when its shape changes and asks it for the label text while
/// drawing. The values stay stored after invalidate; only the next measurement replaces them.
///
/// A formatter, when given, turns the values into a label by the host's display settings;
/// without one each class writes its own fixed format. An invalid result gives empty texts,
/// never an error.
class MeasureResult {
public:
    MeasureResult() = default;
    virtual ~MeasureResult();
    MeasureResult(const MeasureResult&) = delete;
    MeasureResult& operator=(const MeasureResult&) = delete;

    /// True while the values are current.
    virtual bool isValid() const;
    /// Marks the values out of date; they stay until the next measurement overwrites them.
    virtual void invalidate();
    /// One value of the item kind (MeasureItem) without unit into out; false, out untouched,
    /// when the result is not valid or its class does not answer the kind.
    virtual bool getValueText(std::string& out, int kind) const;
    /// The whole label, lines separated by "\n"; empty while not valid.
    virtual std::string getResultText(const MeasureLabelFormatter* formatter) const = 0;
    /// The number of one item kind, converted into the formatter's unit where the kind is a
    /// length or an area; without a formatter the value text (empty when refused).
    virtual std::string getItemText(const MeasureLabelFormatter* formatter, int kind) const;
    /// The unit text belonging to getItemText of the same kind; empty without a formatter.
    virtual std::string getItemTextAlt(const MeasureLabelFormatter* formatter, int kind) const;
    /// The pixel values sampled inside a region, owned by the result; null for results of no
    /// region.
    virtual const std::vector<double>* getPixelValues() const;
    /// Writes the values into a section of a settings file; only a volume of interest keeps any.
    virtual void saveIni(IniFile& file, const std::string& section) const;
    /// Reads the values written by saveIni and marks the result valid; false, nothing read, for
    /// a class that keeps none.
    virtual bool loadIni(IniFile& file, const std::string& section);
    /// A point in image pixels a caller may anchor the label at; (0, 0) unless a class keeps one.
    virtual platform::gfx::Point getAnchorPoint() const;

    /// A text kept with the result for its owner; the result itself never reads it.
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    /// The Modality of the measured image: the key under which a formatter picks its display
    /// entry. Measure operations store it; for some annotations the annotation does.
    const std::string& getModality() const { return m_modality; }
    void setModality(const std::string& modality) { m_modality = modality; }

protected:
    /// The value with the given number of decimals into out; false, out untouched, for a value
    /// that is not finite, which has no number to show.
    static bool writeValue(std::string& out, double value, int decimals = 2);
    /// The value with two decimals ("%0.2f").
    static std::string twoDecimals(double value);
    /// Stores the measured image's Modality and marks the values current.
    void markMeasured(const ImageInfo& image);

    std::string m_name;
    bool m_valid = false;
    std::string m_modality;
};
