#include "UCustomMessageDlg.h"

#include "UTranslate.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <optional>

namespace ovo {

namespace {

constexpr int Margin = 15;      // icon left and top, and the gap after every button
constexpr int RowGap = 30;      // from the text to the button row
constexpr int BottomSpace = 40; // below the button row
constexpr int CheckBoxGap = 10; // from the button row to the check box
constexpr int IconGap = 10;     // at least, from the icon to the button row
constexpr int DesignButtonWidth = 75;
constexpr int DesignButtonHeight = 25;
constexpr int IconSize = 32; // the design's; the style's own is larger and reaches the buttons
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;

// QLabel cannot expand tabs; this one paints with the very flags the text was measured with,
// so the measured box and the painted lines agree.
class TMessageLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        style()->drawItemText(&painter, contentsRect(), TextFlags, palette(), isEnabled(), text(),
                              foregroundRole());
    }
};

struct TKind {
    std::optional<QStyle::StandardPixmap> Icon;
    int Tag; // the caption's text
    const char* Caption;
};

// text numbers: 1, 22010-22013
const TKind& KindOf(int kind)
{
    static const TKind kinds[] = {
        {QStyle::SP_MessageBoxWarning, 22010, "Warnung"},
        {QStyle::SP_MessageBoxCritical, 22011, "Fehler"},
        {QStyle::SP_MessageBoxInformation, 22012, "Information"},
        {QStyle::SP_MessageBoxQuestion, 22013, "Frage"},
        {std::nullopt, 1, "Ovo"},
    };
    return kinds[kind >= mkWarning && kind <= mkQuestion ? kind : mkNone];
}

constexpr int AllButtons = mbYes | mbNo | mbOK | mbCancel | mbAbort | mbRetry | mbIgnore;

} // namespace

TDCustomMessageDlg::TDCustomMessageDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DCustomMessageDlg"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

    aImage = Tagged(new QLabel(this), "aImage");
    MessageText = Tagged(new TMessageLabel(this), "MessageText");
    MessageText->setWordWrap(true);
    MessageText->setTextInteractionFlags(Qt::NoTextInteraction);

    // text numbers: 22021-22023, 22025-22027
    YESBtn = AddButton("YESBtn", 22021, QStringLiteral("Ja"), mrYes);
    noBTN = AddButton("noBTN", 22022, QStringLiteral("Nein"), mrNo);
    okBTN = AddButton("okBTN", 22025, QStringLiteral("OK"), mrOk);
    cancelBtn = AddButton("cancelBtn", 22023, QStringLiteral("Abbrechen"), mrCancel);
    AbortBTN = AddButton("AbortBTN", 22023, QStringLiteral("Abbrechen"), mrAbort);
    retryBTN = AddButton("retryBTN", 22027, QStringLiteral("Wiederholen"), mrRetry);
    ignoreBTN = AddButton("ignoreBTN", 22026, QStringLiteral("Ignorieren"), mrIgnore);

    cbDontShowAgain =
        Tagged(new QCheckBox(QStringLiteral("Diese Meldung nicht mehr anzeigen"), this),
               "cbDontShowAgain", 1303);
    cbDontShowAgain->hide();
}

QPushButton* TDCustomMessageDlg::AddButton(const char* name, int tag, const QString& caption,
                                           int result)
{
    auto* button = Tagged(new QPushButton(caption, this), name, tag);
    button->hide();
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

int TDCustomMessageDlg::MaxTextWidth() const
{
    const QScreen* where = screen();
    return (where ? where->geometry().width() : 1024) / 2;
}

void TDCustomMessageDlg::Prepare(const QString& text, int kind, int buttons, bool withDontShowAgain)
{
    const TKind& shape = KindOf(kind);
    setProperty("Tag", shape.Tag);
    setWindowTitle(QString::fromUtf8(shape.Caption));
    // Before measuring, so that a longer translated caption gets its room.
    TranslateForm(this);

    aImage->setGeometry(Margin, Margin, IconSize, IconSize);
    if (shape.Icon)
        aImage->setPixmap(style()->standardIcon(*shape.Icon, nullptr, this).pixmap(IconSize));
    else
        aImage->clear();

    const QString shown = DisplayText(text);
    const QRect box = MessageText->fontMetrics().boundingRect(QRect(0, 0, MaxTextWidth(), 100000),
                                                              TextFlags, shown);
    const int labelLeft = Margin + IconSize + Margin;
    MessageText->setGeometry(labelLeft, Margin, box.width(), box.height());
    MessageText->setText(shown);

    // A message without buttons could only be closed by its frame.
    if (!(buttons & AllButtons))
        buttons = mbOK;
    const std::pair<QPushButton*, int> order[] = {
        {YESBtn, mbYes},     {noBTN, mbNo},       {okBTN, mbOK},         {ignoreBTN, mbIgnore},
        {retryBTN, mbRetry}, {AbortBTN, mbAbort}, {cancelBtn, mbCancel},
    };
    // One width for all, wide enough for the longest translated caption.
    int buttonWidth = DesignButtonWidth;
    int buttonHeight = DesignButtonHeight;
    int count = 0;
    for (const auto& [button, bit] : order) {
        if (!(buttons & bit))
            continue;
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
        buttonHeight = std::max(buttonHeight, button->sizeHint().height());
        ++count;
    }
    const int total = count * (buttonWidth + Margin);
    // Only an empty text would bring the row up beside the icon.
    const int rowTop = std::max(Margin + box.height() + RowGap, Margin + IconSize + IconGap);
    // Under a text narrower than the row, the row would start outside the dialog.
    int x = std::max(Margin, labelLeft + (box.width() - total) / 2);
    QPushButton* first = nullptr;
    for (const auto& [button, bit] : order) {
        const bool wanted = buttons & bit;
        button->setVisible(wanted);
        if (!wanted)
            continue;
        button->setGeometry(x, rowTop, buttonWidth, buttonHeight);
        x += buttonWidth + Margin;
        if (!first)
            first = button;
    }

    int width = std::max(labelLeft + box.width() + Margin, x) + Margin;
    int height = buttonHeight + rowTop + BottomSpace;
    cbDontShowAgain->setVisible(withDontShowAgain);
    if (withDontShowAgain) {
        const QSize hint = cbDontShowAgain->sizeHint();
        cbDontShowAgain->setGeometry(Margin, rowTop + buttonHeight + CheckBoxGap, hint.width(),
                                     hint.height());
        height += hint.height();
        // The box is not measured with the text; under a short text it must not be cut off.
        width = std::max(width, Margin + hint.width() + Margin);
    }
    setFixedSize(width, height);

    const QRect desk = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    move(desk.center() - rect().center());
    first->setDefault(true);
    first->setFocus();
}

void TDCustomMessageDlg::reject()
{
    done(mrCancel);
}

int TMessageDialogService::Show(const QString& text, int kind, int buttons, bool* dontShowAgain)
{
    // Made for one question and freed afterwards, also when showing it throws.
    auto dialog = std::make_unique<TDCustomMessageDlg>();
    dialog->Prepare(text, kind, buttons, dontShowAgain != nullptr);
    if (dontShowAgain)
        dialog->cbDontShowAgain->setChecked(*dontShowAgain);
    const int result = dialog->exec();
    if (dontShowAgain)
        *dontShowAgain = dialog->cbDontShowAgain->isChecked();
    return result;
}

} // namespace ovo
