#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "core/desktop/BmpDC.h"
#include "core/desktop/CBitmapEx.h"
#include "platform/gfx/WinTypes.h"
#include "platform/ipc/Window.h"
#include "platform/ui/LayoutCheck.h"

/// The owner-drawn push button: it tracks the mouse itself (hover, press), paints one of five
/// looks (0 normal, 1 pushed, 2 disabled, 3 hot, 4 checked) into an off-screen surface from
/// face colours or from the frames of a bitmap, with an optional icon and a centred caption,
/// and reports a click by posting WM_COMMAND to a window. The caption it paints is listed for
/// the layout check.
class CButtonEx : public QWidget, public platform::ui::DrawnTexts {
public:
    explicit CButtonEx(QWidget* parent = nullptr);
    ~CButtonEx() override;

    /// Makes the button a child of the parent at the position, sized to its icon plus twice
    /// the margin, widened by the caption's width plus one margin and the face's border on
    /// both sides; true.
    bool create(QWidget* parent, int controlId, QPoint position, const QString& caption);
    /// Takes the icon (a picture with alpha) and its size and the margin.
    void setIcon(int width, int height, platform::gfx::Bitmap icon, int margin);
    /// The face bitmap (not owned, may be shared), all caption colours, and with resize the
    /// button's size from the bitmap's frame size times the scale.
    void setBitmap(const CBitmapEx* bitmap, platform::gfx::ColorRef captionColor, bool resize, double scale);
    const CBitmapEx* bitmap() const { return m_bitmap; }
    void setChecked(bool checked);
    /// Where clicks go: WM_COMMAND with the command id to that window. Without a target the
    /// click goes to the top-level window's registration with the control id.
    void setCommand(platform::ipc::WindowHandle target, int commandId);
    void setEdgeStyle(int style) { m_edgeStyle = style; }
    /// The tool tip: the text up to its first line break; an empty text removes it.
    void setToolTipText(const std::string& text);
    void setControlId(int id) { m_controlId = id; }
    int controlId() const { return m_controlId; }
    void setCheckOnClick(bool on) { m_checkOnClick = on; }
    void setFaceColor(int look, platform::gfx::ColorRef color) { m_faceColors.at(look) = color; }
    void setCaptionColor(int look, platform::gfx::ColorRef color) { m_captionColors.at(look) = color; }
    void setCaptionFont(std::optional<platform::gfx::LOGFONT> font) { m_captionFont = font; }
    void setBold(bool bold) { m_bold = bold; }
    void setItalic(bool italic) { m_italic = italic; }
    void setFourfold(bool on) { m_fourfold = on; }
    void setDither(bool on) { m_dither = on; }
    /// Paints, then shows the new face at once.
    void redraw();

    /// The look the button shows now.
    int look() const;
    bool isPressed() const { return m_pressed; }
    bool isHover() const { return m_hover; }
    bool isChecked() const { return m_checked; }
    /// The face as last painted.
    const BmpDC& surface() const { return m_surface; }

    /// Redraws the face into the off-screen surface.
    virtual void paint();
    /// Reports a completed click.
    virtual void notifyClick();

    /// The caption with its painted width and the room beside the icon it is centred in.
    std::vector<platform::ui::DrawnText> drawnTexts() const override;

protected:
    /// Draws the face, icon and caption of the look into the Dc (the surface's).
    void paintFace(platform::gfx::Dc& dc);
    /// The caption's font: the set one or the parent's, bold and italic applied.
    platform::gfx::LOGFONT captionFont() const;
    void paintAndUpdate();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    BmpDC m_surface;
    bool m_hover = false;
    bool m_checked = false;
    bool m_checkOnClick = false;
    bool m_pressed = false;
    platform::gfx::Bitmap m_icon;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    std::optional<platform::gfx::LOGFONT> m_captionFont;
    bool m_bold = false;
    bool m_italic = false;
    bool m_fourfold = true;
    const CBitmapEx* m_bitmap = nullptr;
    double m_scale = 1.0;
    std::array<platform::gfx::ColorRef, 5> m_faceColors{};
    std::array<platform::gfx::ColorRef, 5> m_captionColors{};
    bool m_dither = true;
    int m_edgeStyle = 0;
    int m_margin = 0;
    int m_commandId = 0;
    platform::ipc::WindowHandle m_target = 0;
    int m_controlId = 0;
};

/// A button that shows a colour swatch, with a cross when no colour is set, and lets the user
/// pick a colour.
class ColorSelBtn : public CButtonEx {
public:
    using CButtonEx::CButtonEx;

    void setColor(platform::gfx::ColorRef color, bool redraw);
    void setValid(bool valid, bool redraw);
    /// An empty box means the face inset by 2 pixels.
    void setSwatch(const platform::gfx::Rect& box) { m_swatch = box; }
    platform::gfx::ColorRef color() const { return m_color; }
    bool isValid() const { return m_valid; }
    /// The colour dialog on the current colour; true (colour stored, redrawn) on OK.
    bool chooseColor();

    void paint() override;

private:
    platform::gfx::ColorRef m_color = 0;
    platform::gfx::Rect m_swatch{};
    bool m_valid = true;
};
