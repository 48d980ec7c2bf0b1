#pragma once

#include <QWidget>

namespace ovo {

// Takes the keyboard while areas are selected and hands every key on; it has no size, so it is
// never seen.
class TAreaFocusHandler : public QWidget {
    Q_OBJECT
public:
    explicit TAreaFocusHandler(QWidget* parent = nullptr);

    // Shown with the focus while something is selected, hidden (and so without the focus)
    // when the selection is empty.
    void SetSelectionEmpty(bool empty);

Q_SIGNALS:
    void KeyPressed(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Tab belongs to the selection too.
    bool focusNextPrevChild(bool next) override;
};

} // namespace ovo
