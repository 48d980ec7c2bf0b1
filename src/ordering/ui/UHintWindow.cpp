/*
 * Presents the input-check hints with Qt widgets. Fields are expected to be QWidgets: a field that
 * is not one gets no focus and no hint. Each hint is a frameless tool-tip label placed over the
 * field's top-left corner and deleted when CloseHint closes it. FormOf answers with the field's
 * window and otherwise leaves the answer to the base presenter.
 */
#include "UHintWindow.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace ovo {

void THintWindowPresenter::FocusField(QObject* field)
{
    if (auto* widget = qobject_cast<QWidget*>(field))
        widget->setFocus(Qt::OtherFocusReason);
}

QObject* THintWindowPresenter::ShowHint(QObject* field, const QString& text)
{
    auto* widget = qobject_cast<QWidget*>(field);
    if (!widget)
        return nullptr;
    // A tool tip window: it never takes the focus from the field it points at.
    auto* hint = new QLabel(text, nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    hint->setObjectName(QStringLiteral("HintWindow"));
    hint->setAttribute(Qt::WA_DeleteOnClose);
    hint->setAttribute(Qt::WA_ShowWithoutActivating);
    hint->setWordWrap(true);
    hint->setAutoFillBackground(true);
    hint->setFrameShape(QFrame::Box);
    // At least 1 pixel wide, so a field that has not been laid out still gives heightForWidth a
    // width.
    const int width = std::max(widget->width(), 1);
    const int textHeight = hint->heightForWidth(width);
    // When heightForWidth gives no height, the size hint is used instead, and 4 pixels are added
    // for the box frame.
    const int height = (textHeight > 0 ? textHeight : hint->sizeHint().height()) + 4;
    // The hint covers the field from its top-left corner on screen.
    hint->setGeometry(QRect(widget->mapToGlobal(QPoint(0, 0)), QSize(width, height)));
    hint->show();
    return hint;
}

void THintWindowPresenter::CloseHint(QObject* hint)
{
    if (auto* widget = qobject_cast<QWidget*>(hint))
        widget->close(); // deletes it
    else if (hint)
        hint->deleteLater();
}

QObject* THintWindowPresenter::FormOf(QObject* field)
{
    auto* widget = qobject_cast<QWidget*>(field);
    return widget ? widget->window() : THintPresenter::FormOf(field);
}

} // namespace ovo
