#pragma once

#include <QProxyStyle>

#include "controls/CCoolMenu.h"

class QMenu;
class QStyleOptionMenuItem;

/// The style of the popups a CCoolMenu serves: items it draws are measured and drawn by it on
/// a Dc; the others, and everything else, as the application's style does.
class CoolMenuStyle : public QProxyStyle {
public:
    explicit CoolMenuStyle(CCoolMenu& menu);

    /// Marks the popup's items up to its first bitmap item as drawn by the menu.
    void markOwnerDrawn(QMenu& menu);

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

    /// The item a style option shows, with its action (null when none is found).
    static CCoolMenu::Item itemOf(const QStyleOptionMenuItem& option, const QAction* action);

private:
    static const QAction* actionMeasured(const QStyleOptionMenuItem& option, const QWidget* widget);
    static bool isOwnerDrawn(const QAction* action);

    CCoolMenu& m_menu;
};
