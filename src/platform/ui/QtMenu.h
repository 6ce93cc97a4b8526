#pragma once

#include <QMenu>
#include <functional>
#include <memory>

#include "platform/desktop/Menu.h"

namespace platform::ui {

/// A QMenu that shows a menu model: one action per item, its command id as the action's data,
/// a submenu per popup item. Each time the menu is about to show, the init handler runs first
/// (as WM_INITMENUPOPUP does: it may update the model, e.g. the command states), then the
/// actions are made anew from the model. A chosen command goes to the command handler.
class QtMenu : public QMenu {
public:
    using CommandHandler = std::function<void(unsigned commandId)>;
    using InitHandler = std::function<void(QtMenu& popup)>;

    explicit QtMenu(std::shared_ptr<desktop::Menu> model, QWidget* parent = nullptr);

    desktop::Menu& model() { return *m_model; }
    /// Where chosen commands go; submenus made later share it.
    void setCommandHandler(CommandHandler handler);
    /// Runs before the menu or any of its submenus shows, with that popup.
    void setInitHandler(InitHandler handler);
    /// Makes the actions from the model now.
    void rebuild();

    /// The action's item type (MFT_* bits) and command id.
    static unsigned itemType(const QAction* action);
    static unsigned commandId(const QAction* action);

private:
    /// A submenu: it shares the handlers of the menu it belongs to.
    QtMenu(std::shared_ptr<desktop::Menu> model, QWidget* parent, std::shared_ptr<CommandHandler> commands,
           std::shared_ptr<InitHandler> init);
    void aboutToShowMenu();

    std::shared_ptr<desktop::Menu> m_model;
    std::shared_ptr<CommandHandler> m_commands;
    std::shared_ptr<InitHandler> m_init;
};

} // namespace platform::ui
