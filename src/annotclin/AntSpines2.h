#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/AntObject.h"
#include "annotclin/AntSpine2List.h"

/// Vertebra labels placed interactively: a chain of circles (AntSpine2), one per vertebra,
/// each labelled through an arrow at its right. The chain starts at START_LABEL and runs
/// towards the head ("Top") or the tail through the 29 labels; creation completes by itself at
/// the end of the list or is ended early by the user. Only the current circle shows its
/// outline; every arrow shows.
class AntSpines2 : public AntObject {
public:
    /// START_LABEL is the index of the first label equal to startLabel, 0 when none is.
    AntSpines2(const std::string& startLabel, const std::string& direction, int arrow, int diameter);
    ~AntSpines2() override;

    std::unique_ptr<AntObject> clone() const override;
    /// Nothing turns or moves: true, unchanged.
    bool transform(double angle, double dx, double dy) override;
    bool setColor(platform::gfx::ColorRef color) override;
    bool setDrawType(int drawType) override;
    bool setLineWidth(int width, ImageInfo* image) override;
    bool setFontSize(int size, ImageInfo* image) override;
    /// Selecting the chain shows its current circle; deselecting hides every circle.
    void setState(bool selected) override;
    std::string getTypeName() const override { return "spine2"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// The base keys, then one circle per "LABEL:%d" from 1 until the first empty one.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// Adds a circle in the chain's style and begins it.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// Labels and finishes the circle in progress: 1 while labels remain, 2 at the chain's end.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// Drops the circle in progress; false (discard) when no circle is left.
    bool finishCreate(platform::gfx::Point point) override;
    /// The circle named by the code's upper half becomes current and drags.
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// (circle index << 16) + 1 or a corner for the first circle hit; a circle still being
    /// created ends the search with 0.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void writeGraphic(SFElementSet& set) const override;

    /// The base fields, the chain settings and labels, and an unscaled clone of every circle of
    /// the source appended to this chain's circles.
    virtual void copy(const AntSpines2& source, double factor, double dx, double dy);

    const AntSpine2List& getCircles() const { return m_circles; }
    int getCurrent() const { return m_current; }
    int getStartLabel() const { return m_startLabel; }
    const std::string& getDirection() const { return m_direction; }
    int getArrowKind() const { return m_arrow; }
    int getArrowLength() const { return m_arrowLength; }
    int getDiameter() const { return m_diameter; }

private:
    /// The current circle, or null.
    AntSpine2* currentCircle() const;
    /// Makes circle index current and the only chosen one (none for −1).
    void choose(int index);
    /// Ends the creation on every circle; the last circle's arrow length is kept.
    void endCreation();

    int m_current = -1;
    AntSpine2List m_circles;
    std::vector<std::string> m_labels;
    int m_startLabel = 0;
    std::string m_direction;
    int m_arrow = 0;
    int m_arrowLength = 0;
    int m_diameter = 0;
};
