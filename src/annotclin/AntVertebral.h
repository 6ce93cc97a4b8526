#pragma once

#include <memory>
#include <string>

#include "annot/Cloneable.h"
#include "annotclin/AntLineSet.h"

class MeasureVertebral;

/// Three heights of one vertebral body, each a line the user draws: anterior ("A"), central
/// ("C") and posterior ("P"). Only the lines and, with a formatter, a tag of the letter and
/// the running number are drawn; the heights are read through the result.
class AntVertebral : public Cloneable<AntVertebral, AntLineSet> {
public:
    AntVertebral();
    ~AntVertebral() override;

    /// A vertebral figure does not turn: false, unchanged. Its lines mirror in place, so that
    /// A, C and P keep their lines.
    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "vertebral"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// Each line where the view shows it (zoomed, mirrored, turned), as 4, 5 or 1 with its part.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

    virtual void copy(const AntVertebral& source, double factor, double dx, double dy);

    /// Part 0 (anterior), 1 (central) or 2 (posterior) with the drag under way applied.
    LineSegment getSegment(int part) const { return getLine(part); }
    void setLines(const LineSegment& anterior, const LineSegment& central, const LineSegment& posterior,
                  double zoom);
    /// The tag drawn beside line i with the running number.
    static std::string tagOf(int part, int number);

private:
    std::unique_ptr<MeasureVertebral> m_result;
};
