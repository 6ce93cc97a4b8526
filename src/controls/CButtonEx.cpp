/*
 * Draws push buttons into an off-screen surface and copies that surface to the widget in the paint
 * event. Mouse, focus, enable and font events update the state and call paintAndUpdate; look()
 * reduces the state flags to one index, which picks the face colour or bitmap frame and the
 * caption colour. Setters that only store a value, such as setIcon, show after the next redraw. A
 * left press released inside the button posts WM_COMMAND through notifyClick. The colour button
 * lets the base class paint first and then draws over that face.
 */
#include "controls/CButtonEx.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "controls/StandardButtons.h"
#include "platform/gfx/SystemColors.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/PainterDc.h"
#include "platform/ui/WidgetWindow.h"

namespace gfx = platform::gfx;

namespace {

// look() returns these as indexes into the two colour arrays and as bitmap frame numbers, so their
// order must match the frames of the bitmaps.
constexpr int kNormal = 0, kPushed = 1, kDisabled = 2, kHot = 3, kChecked = 4;
/// The pixels of a face's edge on each side (its bitmap's frame or the drawn edge and a pixel
/// inside it).
constexpr int kFaceBorder = 2;

} // namespace

CButtonEx::CButtonEx(QWidget* parent) : QWidget(parent) {
    m_faceColors.fill(gfx::sysColor(gfx::COLOR_BTNFACE));
    m_captionColors.fill(gfx::sysColor(gfx::COLOR_BTNTEXT));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
}

CButtonEx::~CButtonEx() = default;

// The size comes from the stored icon size and margin, so setIcon has to run first. With a 16 by
// 16 icon, margin 3 and a caption 40 pixels wide, the width is 16 + 6 + 40 + 3 + 4 = 69 and the
// height 22.
bool CButtonEx::create(QWidget* parent, int controlId, QPoint position, const QString& caption) {
    // Qt hides a widget when its parent is set, hence the show() below. The parent's font is also
    // inherited from here on, before the caption is measured.
    setParent(parent);
    m_controlId = controlId;
    setWindowTitle(caption);
    int width = m_iconWidth + 2 * m_margin;
    if (!caption.isEmpty()) {
        gfx::Bitmap probe(1, 1);
        if (auto dc = gfx::createMemoryDc(probe)) {
            dc->setFont(captionFont());
            gfx::Rect box{0, 0, 0, 0};
            dc->drawText(caption.toStdString(), box, gfx::DT_CALCRECT | gfx::DT_SINGLELINE);
            // The caption keeps clear of the face's border on both sides.
            width += box.right + m_margin + 2 * kFaceBorder;
        }
    }
    setGeometry(position.x(), position.y(), width, m_iconHeight + 2 * m_margin);
    show();
    paintAndUpdate();
    return true;
}

void CButtonEx::setIcon(int width, int height, gfx::Bitmap icon, int margin) {
    m_icon = std::move(icon);
    m_iconWidth = width;
    m_iconHeight = height;
    m_margin = margin;
}

// A null bitmap switches back to the face colours and leaves scale, caption colours and size
// alone. A bitmap must stay alive while it is set.
void CButtonEx::setBitmap(const CBitmapEx* bitmap, gfx::ColorRef captionColor, bool resize, double scale) {
    m_bitmap = bitmap;
    if (!bitmap) {
        return;
    }
    m_scale = scale;
    m_captionColors.fill(captionColor);
    if (resize) {
        const int h = static_cast<int>(std::lround(bitmap->frameHeight() * scale));
        // A bitmap that stretches its margins keeps the button's present width; otherwise both
        // sides scale, rounded to the nearest pixel: a frame height of 21 at scale 1.5 gives 32.
        const int w =
            bitmap->stretchesMargins() ? width() : static_cast<int>(std::lround(bitmap->width() * scale));
        QWidget::resize(w, h);
    }
}

void CButtonEx::setChecked(bool checked) {
    if (checked != m_checked) {
        m_checked = checked;
        paintAndUpdate();
    }
}

void CButtonEx::setCommand(platform::ipc::WindowHandle target, int commandId) {
    m_target = target;
    m_commandId = commandId;
}

void CButtonEx::setToolTipText(const std::string& text) {
    setToolTip(QString::fromStdString(text.substr(0, text.find('\n'))));
}

void CButtonEx::redraw() {
    paintAndUpdate();
    repaint();
}

void CButtonEx::paintAndUpdate() {
    paint();
    update();
}

// The first match wins: disabled, checked, pushed, hot, normal. A press dragged off the button
// shows hot rather than pushed, and a release there reports no click.
int CButtonEx::look() const {
    if (!isEnabled()) {
        return kDisabled;
    }
    if (m_checked) {
        return kChecked;
    }
    if (m_pressed && m_hover) {
        return kPushed;
    }
    return m_pressed || m_hover ? kHot : kNormal;
}

gfx::LOGFONT CButtonEx::captionFont() const {
    // The widget's font is its parent's unless a fit made it smaller.
    gfx::LOGFONT lf = m_captionFont ? *m_captionFont : platform::ui::toLogFont(font());
    if (m_bold) {
        lf.lfWeight = gfx::FW_BOLD;
    }
    if (m_italic) {
        lf.lfItalic = 1;
    }
    // The caption drawn four times as large and scaled down smooths its edges; Qt's
    // anti-aliased text gives that look directly.
    lf.lfQuality = m_fourfold ? gfx::ANTIALIASED_QUALITY : gfx::NONANTIALIASED_QUALITY;
    return lf;
}

void CButtonEx::paint() {
    // The surface is made on the first paint at the current size; from then on resizeEvent keeps
    // it in step.
    if (!m_surface.getDC()) {
        m_surface.create(width(), height());
    }
    if (gfx::Dc* dc = m_surface.getDC()) {
        paintFace(*dc);
    }
}

void CButtonEx::paintFace(gfx::Dc& dc) {
    const gfx::Size size = dc.size();
    const int w = size.cx, h = size.cy;
    const int lk = look();
    const int shift = lk == kPushed || lk == kChecked ? 1 : 0;
    if (!m_bitmap) {
        dc.fillRect({0, 0, w, h}, m_faceColors[lk]);
        if (lk == kChecked && m_dither) {
            for (int y = 0; y < h; ++y) {
                // Even rows start at x = 1 and odd rows at x = 0, which gives a checkerboard.
                for (int x = (y + 1) % 2; x < w; x += 2) {
                    dc.setPixel(x, y, gfx::sysColor(gfx::COLOR_BTNHIGHLIGHT));
                }
            }
        }
        const bool sunken = lk == kPushed || lk == kChecked;
        // Style 0 has an edge in every look, style 1 only when hot, pushed or checked, and other
        // values have none.
        if (m_edgeStyle == 0) {
            dc.drawEdge({0, 0, w, h}, sunken ? gfx::BDR_SUNKENINNER : gfx::BDR_RAISEDINNER, gfx::BF_RECT);
        } else if (m_edgeStyle == 1 && (sunken || lk == kHot)) {
            dc.drawEdge({0, 0, w, h}, sunken ? gfx::BDR_SUNKENINNER : gfx::BDR_RAISEDINNER, gfx::BF_RECT);
        }
    } else {
        const int frames = m_bitmap->frameCount();
        // A bitmap may hold fewer frames than there are looks: with three frames, checked (4)
        // falls back to the pushed frame 1 and hot (3) to frame 0.
        const int frame = lk < frames ? lk : (lk == kChecked && frames >= 2 ? 1 : 0);
        m_bitmap->drawStretch(&dc, 0, 0, w, h, frame);
    }
    int captionStart = 0;
    if (!m_icon.isNull()) {
        const int y = (h - m_iconHeight) / 2 + shift;
        dc.drawIcon(m_icon, {m_margin + shift, y, m_margin + shift + m_iconWidth, y + m_iconHeight},
                    lk == kDisabled);
        captionStart = m_iconWidth + m_margin;
    }
    const std::string caption = windowTitle().toStdString();
    if (caption.empty()) {
        return;
    }
    dc.setFont(captionFont());
    gfx::Rect box{0, 0, 0, 0};
    dc.drawText(caption, box, gfx::DT_CALCRECT | gfx::DT_SINGLELINE);
    // Centres the caption in the room right of the icon. With w = 80, margin 4, a 16 pixel icon
    // and text 40 wide, captionStart is 20, base 23 and x = 23 + (81 - 4 - 23 - 40) / 2 = 30.
    const int base = captionStart - 1 + m_margin;
    const int x = base + shift + (w + 1 - m_margin - base - box.right) / 2;
    const int y = (h - box.bottom) / 2 + shift;
    if (lk == kDisabled) {
        dc.drawDisabledText(caption, x, y);
        return;
    }
    dc.setBkMode(gfx::TRANSPARENT);
    dc.setTextColor(m_captionColors[lk]);
    gfx::Rect at{x, y, x + box.right, y + box.bottom};
    dc.drawText(caption, at, gfx::DT_SINGLELINE | gfx::DT_NOCLIP);
}

std::vector<platform::ui::DrawnText> CButtonEx::drawnTexts() const {
    const QString caption = windowTitle();
    if (caption.isEmpty()) {
        return {};
    }
    // As paintFace centres it: between the icon (and a margin) and the right margin, and
    // inside the face's border, which a caption must not cover.
    const int captionStart = m_icon.isNull() ? 0 : m_iconWidth + m_margin;
    // With no icon, margin 0 and width 80, the room would run from -1 to 81; the border limits it
    // to 2 to 78.
    const int left = std::max(captionStart - 1 + m_margin, kFaceBorder);
    const int right = std::min(width() + 1 - m_margin, width() - kFaceBorder);
    const QFontMetrics metrics(platform::ui::toQFont(captionFont()));
    return {{caption, metrics.horizontalAdvance(caption), QRect(left, 0, right - left, height())}};
}

// The direct route needs both a target and a nonzero command id. Otherwise the top-level window
// gets the control id, and without a registration there nothing is posted.
void CButtonEx::notifyClick() {
    if (m_commandId != 0 && m_target != 0) {
        platform::ipc::postMessage(m_target, platform::ipc::WM_COMMAND,
                                   static_cast<std::uint64_t>(m_commandId), 0);
        return;
    }
    if (auto* owner = platform::ui::WidgetWindow::of(window())) {
        // The high word, the notification code, stays 0 as for BN_CLICKED; the cast to 16 bits
        // keeps a negative control id from filling it.
        platform::ipc::postMessage(owner->handle(), platform::ipc::WM_COMMAND,
                                   static_cast<std::uint64_t>(static_cast<std::uint16_t>(m_controlId)),
                                   static_cast<std::int64_t>(winId()));
    }
}

void CButtonEx::paintEvent(QPaintEvent*) {
    if (m_surface.bitmap().isNull()) {
        paint();
    }
    QPainter painter(this);
    if (!m_surface.bitmap().isNull()) {
        painter.drawImage(0, 0, platform::ui::wrapBitmap(m_surface.bitmap()));
    }
}

void CButtonEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (!m_pressed) {
        m_pressed = true;
        m_hover = rect().contains(event->position().toPoint());
        paintAndUpdate();
    }
}

// Qt reports the second press of a quick pair as a double click; handling it as a press makes that
// second click count.
void CButtonEx::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void CButtonEx::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    // While pressed, hover follows the pointer in and out; otherwise a move can only switch hover
    // on, and leaveEvent switches it off.
    if (m_pressed) {
        if (inside == m_hover) {
            return;
        }
        m_hover = inside;
    } else if (!m_hover && inside) {
        m_hover = true;
    } else {
        return;
    }
    paintAndUpdate();
}

void CButtonEx::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    m_hover = rect().contains(event->position().toPoint());
    if (m_hover) {
        // This runs while m_pressed is still set and before the check is stored, so an override
        // that reads isChecked() sees the state before the click.
        notifyClick();
        if (m_checkOnClick) {
            m_checked = true;
        }
    }
    m_pressed = false;
    paintAndUpdate();
}

void CButtonEx::enterEvent(QEnterEvent*) {
    if (!m_pressed && !m_hover) {
        m_hover = true;
        paintAndUpdate();
    }
}

void CButtonEx::leaveEvent(QEvent*) {
    if (!m_pressed) {
        m_hover = false;
        paintAndUpdate();
    }
}

void CButtonEx::focusOutEvent(QFocusEvent*) {
    // Dropping the press means a later release finds m_pressed false and reports no click.
    m_hover = m_pressed = false;
    paintAndUpdate();
}

void CButtonEx::resizeEvent(QResizeEvent*) {
    if (m_surface.getDC()) {
        m_surface.create(width(), height());
        paint();
    }
}

void CButtonEx::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) {
        paintAndUpdate();
    }
    QWidget::changeEvent(event);
}

void ColorSelBtn::setColor(gfx::ColorRef color, bool redrawNow) {
    m_color = color;
    if (redrawNow) {
        redraw();
    }
}

void ColorSelBtn::setValid(bool valid, bool redrawNow) {
    m_valid = valid;
    if (redrawNow) {
        redraw();
    }
}

bool ColorSelBtn::chooseColor() {
    // Qt's own dialog, the same on every desktop, its OK and Cancel in the interface language.
    QColorDialog dialog(QColor(gfx::redOf(m_color), gfx::greenOf(m_color), gfx::blueOf(m_color)),
                        parentWidget());
    // The search for the button box below needs Qt's own dialog, so this option has to be set
    // first.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        labelStandardButtons(*buttons);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    const QColor chosen = dialog.selectedColor();
    if (!chosen.isValid()) {
        return false;
    }
    m_color = gfx::makeRgb(chosen.red(), chosen.green(), chosen.blue());
    redraw();
    return true;
}

void ColorSelBtn::paint() {
    CButtonEx::paint();
    gfx::Dc* dc = m_surface.getDC();
    if (!dc) {
        return;
    }
    const gfx::Size size = dc->size();
    gfx::Rect s = m_swatch.isEmpty() ? gfx::Rect{2, 2, size.cx - 2, size.cy - 2} : m_swatch;
    // The swatch moves by the same pixel as the icon and caption of a pushed or checked face.
    if (m_checked || (m_pressed && m_hover)) {
        s = {s.left + 1, s.top + 1, s.right + 1, s.bottom + 1};
    }
    const std::string caption = windowTitle().toStdString();
    dc->setBkMode(gfx::TRANSPARENT);
    dc->setFont(platform::ui::toLogFont(parentWidget() ? parentWidget()->font() : font()));
    if (!isEnabled()) {
        if (!caption.empty()) {
            dc->setTextColor(gfx::makeRgb(255, 255, 255));
            gfx::Rect box{0, 0, size.cx, size.cy};
            dc->drawText(caption, box, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
        }
        return;
    }
    dc->fillRect(s, m_color);
    const unsigned r = gfx::redOf(m_color), g = gfx::greenOf(m_color), b = gfx::blueOf(m_color);
    // A sum below 255 counts as dark: with a valid colour, (100, 50, 0) takes a white caption and
    // pure blue (0, 0, 255) a black one.
    const bool dark = r + g + b < 255;
    const gfx::ColorRef halved = gfx::makeRgb(r / 2, g / 2, b / 2);
    if (!caption.empty()) {
        // An invalid colour mutes the caption towards the swatch: on (100, 50, 0) it is (177, 152,
        // 127), on the light (200, 100, 50) it is (100, 50, 25).
        const gfx::ColorRef text = dark
                                       ? (m_valid ? gfx::makeRgb(255, 255, 255)
                                                  : gfx::makeRgb((r + 255) / 2, (g + 255) / 2, (b + 255) / 2))
                                       : (m_valid ? gfx::ColorRef(0) : halved);
        dc->setTextColor(text);
        gfx::Rect box = s;
        dc->drawText(caption, box, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
    }
    // The cross comes last, so that it lies over both swatch and caption.
    if (!m_valid) {
        const gfx::ColorRef pen = dark ? gfx::makeRgb(255, 255, 255) : halved;
        dc->polyline({{s.left, s.top}, {s.right, s.bottom}}, pen, 3);
        dc->polyline({{s.right, s.top}, {s.left, s.bottom}}, pen, 3);
    }
}
