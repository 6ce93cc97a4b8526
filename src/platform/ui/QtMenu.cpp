/*
 * Fills a QMenu from a menu model and sends the id of a chosen command to a handler. When the menu
 * is about to show, the init handler runs before the rebuild, so the rebuild reads what that
 * handler changed in the model. Submenus are objects of the same class and hold the same two
 * handler objects as their parent.
 */
#include "platform/ui/QtMenu.h"

namespace platform::ui {

namespace {

constexpr const char* kTypeProperty = "kyMenuType";

} // namespace

QtMenu::QtMenu(std::shared_ptr<desktop::Menu> model, QWidget* parent)
    : QtMenu(std::move(model), parent, std::make_shared<CommandHandler>(), std::make_shared<InitHandler>()) {}

QtMenu::QtMenu(std::shared_ptr<desktop::Menu> model, QWidget* parent,
               std::shared_ptr<CommandHandler> commands, std::shared_ptr<InitHandler> init)
    : QMenu(parent), m_model(std::move(model)), m_commands(std::move(commands)), m_init(std::move(init)) {
    connect(this, &QMenu::aboutToShow, this, [this] { aboutToShowMenu(); });
    rebuild();
}

// Assigns into the shared function object instead of replacing the pointer, so submenus and
// actions built earlier use the new handler too.
void QtMenu::setCommandHandler(CommandHandler handler) {
    *m_commands = std::move(handler);
}

void QtMenu::setInitHandler(InitHandler handler) {
    *m_init = std::move(handler);
}

void QtMenu::aboutToShowMenu() {
    if (*m_init) {
        (*m_init)(*this);
    }
    rebuild();
}

void QtMenu::rebuild() {
    // actions() returns a copy of the list, so removing actions inside the loop is fine.
    for (QAction* action : actions()) {
        removeAction(action);
        // A submenu owns its menu action, so deleting the submenu takes the action with it.
        if (action->menu()) {
            delete action->menu();
        } else if (action->parent() == this) {
            delete action;
        }
    }
    for (std::size_t i = 0; i < m_model->count(); ++i) {
        const desktop::MenuItem& item = m_model->at(i);
        QAction* action = nullptr;
        if (item.submenu) {
            auto* sub = new QtMenu(item.submenu, this, m_commands, m_init);
            sub->setTitle(QString::fromStdString(item.text));
            action = sub->menuAction();
            addAction(action);
        } else if (item.isSeparator()) {
            action = addSeparator();
        } else {
            action = new QAction(QString::fromStdString(item.text), this);
            const unsigned id = item.id;
            // The id is captured by value because the item reference is only good during this
            // pass.
            connect(action, &QAction::triggered, this, [commands = m_commands, id] {
                if (*commands) {
                    (*commands)(id);
                }
            });
            addAction(action);
        }
        action->setData(item.id);
        action->setProperty(kTypeProperty, item.type);
        action->setEnabled((item.state & desktop::MFS_GRAYED) == 0);
        if (item.state & desktop::MFS_CHECKED) {
            // Must precede setChecked, which has no effect on an action that isn't checkable.
            action->setCheckable(true);
            action->setChecked(true);
        }
        if ((item.state & desktop::MFS_DEFAULT) && !item.submenu) {
            setDefaultAction(action);
        }
    }
}

unsigned QtMenu::itemType(const QAction* action) {
    return action ? action->property(kTypeProperty).toUInt() : 0;
}

unsigned QtMenu::commandId(const QAction* action) {
    return action ? action->data().toUInt() : 0;
}

} // namespace platform::ui
