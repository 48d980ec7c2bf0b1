#include "templates/ui/UAreaFocusHandler.h"

#include <QKeyEvent>

namespace ovo {

TAreaFocusHandler::TAreaFocusHandler(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(0, 0);
    hide();
}

void TAreaFocusHandler::SetSelectionEmpty(bool empty)
{
    if (empty) {
        // Hiding alone would keep the focus here: Tab is not passed on.
        clearFocus();
        hide();
        return;
    }
    show();
    setFocus(Qt::OtherFocusReason);
}

void TAreaFocusHandler::keyPressEvent(QKeyEvent* event)
{
    Q_EMIT KeyPressed(event->key(), event->modifiers());
    event->accept();
}

bool TAreaFocusHandler::focusNextPrevChild(bool next)
{
    return isVisible() ? false : QWidget::focusNextPrevChild(next);
}

} // namespace ovo
