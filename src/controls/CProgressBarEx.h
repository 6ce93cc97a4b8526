#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "core/desktop/BmpDC.h"
#include "core/desktop/CBitmapEx.h"
#include "platform/gfx/WinTypes.h"

/// The owner-drawn progress bar of the progress dialogs: a background, the bar up to the
/// position (a colour, a horizontal gradient or a bitmap frame), a caption of the window text
/// and the position as a count, a percentage or both, drawn with a drop shadow, and a border.
class CProgressBarEx : public QWidget {
public:
    explicit CProgressBarEx(QWidget* parent = nullptr);

    /// Renders and shows the bar; true.
    bool setOwnerDraw();
    /// 0 none, 1 flat frame, 2 sunken edge, 3 raised edge.
    void setBorderStyle(int style) { m_borderStyle = style; }
    /// 0 the window text only, 1 "%d/%d", 2 "%d %%", 3 "%d/%d(%d %%)".
    void setTextMode(int mode) { m_textMode = mode; }
    void setRange(int maximum) { m_maximum = maximum; }
    void setPos(int position, bool redraw);
    void setSecondPos(int position) { m_secondPosition = position; }
    void setBarColors(platform::gfx::ColorRef from, platform::gfx::ColorRef to);
    void setCaptionColor(platform::gfx::ColorRef color) { m_captionColor = color; }
    void setCaptionOverWholeBar(bool on) { m_captionOverWholeBar = on; }
    void setCaptionFont(std::optional<platform::gfx::LOGFONT> font) { m_captionFont = font; }
    /// Frames: 0 the bar, 1 the background, 2 the second bar.
    void setBitmap(const CBitmapEx* bitmap, bool cacheStretchedFrames);

    /// The caption the bar shows now (empty: none).
    std::string caption() const;
    /// Where the bar ends, in pixels of a surface width wide.
    int barEnd(int width) const;

    /// Redraws the surface.
    void render();
    /// Draws the bar into a Dc of its size.
    void render(platform::gfx::Dc& dc);
    const BmpDC& surface() const { return m_surface; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void drawFrame(platform::gfx::Dc& dc, int frame, const platform::gfx::Rect& part);

    BmpDC m_surface;
    platform::gfx::ColorRef m_barFrom;
    platform::gfx::ColorRef m_barTo;
    platform::gfx::ColorRef m_secondBar;
    platform::gfx::ColorRef m_background;
    platform::gfx::ColorRef m_frameColor;
    platform::gfx::ColorRef m_captionColor;
    int m_borderStyle = 0;
    const CBitmapEx* m_bitmap = nullptr;
    bool m_cacheFrames = false;
    platform::gfx::Bitmap m_cache;
    int m_textMode = 0;
    std::optional<platform::gfx::LOGFONT> m_captionFont;
    bool m_captionOverWholeBar = false;
    int m_maximum = 0;
    int m_position = 0;
    int m_secondPosition = 0;
};
