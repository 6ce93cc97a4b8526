#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/AntObject.h"
#include "annotclin/AntArrowList.h"

/// Vertebra labels loaded from a file: a chain of ordinary arrows, one per vertebra, each
/// captioned with its label ("C3", "L1" ...) and carrying the patient position of the point it
/// labels. The chain is read, drawn in its own style, hit-tested, saved and exported; it is
/// neither created nor edited interactively (the spine circles are the interactive chain).
class AntSpines : public AntObject {
public:
    /// START_LABEL is the index of the first label equal to startLabel, 0 when none is.
    AntSpines(const std::string& startLabel, const std::string& direction, int arrow);
    ~AntSpines() override;

    std::unique_ptr<AntObject> clone() const override;
    /// Nothing turns or moves: true, unchanged.
    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "spine"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// The base keys, then one arrow per "LABEL:%d" from 1 until the first empty one.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// Always 1: the chain never completes an interactive creation.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// (arrow index << 16) | 1, 4 or 5 for the first arrow that answers one of those; else the
    /// last arrow's answer, 0 without arrows.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    /// Every arrow in the chain's colour, line width, font size and draw type.
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void writeGraphic(SFElementSet& set) const override;

    /// The base fields, the chain settings and labels, and an unscaled clone of every arrow of
    /// the source appended to this chain's arrows.
    virtual void copy(const AntSpines& source, double factor, double dx, double dy);

    const AntArrowList& getArrows() const { return m_arrows; }
    const std::vector<std::string>& getLabels() const { return m_labels; }
    int getStartLabel() const { return m_startLabel; }
    const std::string& getDirection() const { return m_direction; }
    int getArrowKind() const { return m_arrow; }

private:
    /// The arrow of label n (from 1) read from the section with its own keys set over it.
    std::shared_ptr<AntArrow> loadArrow(const IniFile& ini, const std::string& section, int n,
                                        const std::string& label) const;

    AntArrowList m_arrows;
    std::vector<std::string> m_labels;
    int m_startLabel = 0;
    std::string m_direction;
    int m_arrow = 0;
};
