#pragma once

#include <memory>
#include <string>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"
#include "annotclin/TemplateItem.h"

/// A template figure placed on an image: the figure's origin on the annotation's centre, moved
/// by its outline or centre, turned by the corners of its outer box (or by its centre with
/// Shift), its description shown as the label. Without a figure it does nothing.
class AntTemplate : public Cloneable<AntTemplate, AntObject> {
public:
    /// The handle that turns the figure.
    static constexpr int kRotateHandle = 11;

    AntTemplate();
    ~AntTemplate() override;

    bool transform(double angle, double dx, double dy) override;
    bool isTemplate() const override { return true; }
    std::string getTypeName() const override { return "template"; }
    /// Writes nothing without a figure.
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// Fails, keeping the old figure, when the section holds no figure.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 without a figure (discard), else 2: one click places it.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    /// The label is the figure's description, kept through every change.
    void clearResultText() override {}
    /// Exports nothing.
    void writeGraphic(SFElementSet& set) const override;
    virtual void copy(const AntTemplate& source, double factor, double dx, double dy);

    /// A clone of the figure (none drops it); the label follows it.
    void setItem(const TemplateItem* item);
    const TemplateItem* getItem() const { return m_item.get(); }
    /// The figure's turn in whole degrees, 0..359: DEG, with a turning drag under way when an
    /// image is given, plus extra.
    int getRotation(int extra, ImageInfo* image) const;
    /// The rounded centre, moved by a whole-object drag under way.
    platform::gfx::Point centreInEffect() const;
    int getDeg() const { return m_deg; }
    void setDeg(int deg) { m_deg = deg; }
    bool showsSubLines() const { return m_sub; }
    void setSubLines(bool show) { m_sub = show; }

private:
    std::unique_ptr<TemplateItem> m_item;
    int m_deg = 0;
    bool m_sub = false;
};
