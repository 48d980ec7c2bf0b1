#pragma once

#include "UAddress.h"

#include <QDate>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ovo {

// What the card check needs of a payment method.
struct TCardMethod {
    int Kind = 0;
    bool RequireCSC = false;
    bool IsCreditCard = false;
};

enum class TAddressField { Zip, City, Address1, FirstName, Name, EMail, State, Address2 };

struct TAddressTexts {
    QString FirstName, State, EMail, City, Zip, Address2, Address1, Name;
};

// Shows the hints of a failed check at the fields; the widgets side provides it. Every call
// comes on the main thread.
class THintPresenter {
public:
    virtual ~THintPresenter() = default;
    virtual void FocusField(QObject* field) = 0;
    // A hint window at the field, or null when none is shown.
    virtual QObject* ShowHint(QObject* field, const QString& text) = 0;
    virtual void CloseHint(QObject* hint) = 0;
    // The form the field belongs to; its object name and its controls' names are what the skin
    // declares required fields by.
    virtual QObject* FormOf(QObject* field);
};

// Waits a little on its own thread, then has the hints of one check closed on the thread of
// the receiver.
class THintThread : public QThread {
    Q_OBJECT
public:
    using TCloser = std::function<void()>;

    // closer runs on receiver's thread; receiver must outlive the thread.
    THintThread(QObject* receiver, TCloser closer, int steps, int stepMs);
    ~THintThread() override;

    // Ends the wait early; the hints are still closed.
    void Stop();

protected:
    void run() override;

private:
    QObject* Receiver;
    TCloser Closer;
    const int Steps;
    const int StepMs;
    QMutex Mutex;
    QWaitCondition Wake;
    bool Stopping = false;
};

// Checks the wizard's address, bank and card fields. One per process; lives on the main
// thread. Never raises: a failing check only marks fields.
class TAddressVerificator : public QObject {
    Q_OBJECT
public:
    explicit TAddressVerificator(QObject* parent = nullptr);
    ~TAddressVerificator() override;

    // Fields are edits or boxes (anything with a "text" or "currentText" property); a null
    // field is not checked. Marked fields get the focus in turn and a hint (text 24081).
    bool CheckAddress(const TAddressCountry* country, QObject* firstName, QObject* state,
                      QObject* email, QObject* city, QObject* zip, QObject* address2,
                      QObject* address1, QObject* name);
    // The fields the address check marks, in the order they are marked; required: fields the
    // skin declares mandatory.
    static QList<TAddressField> MarkedFields(const TAddressCountry* country,
                                             const TAddressTexts& texts,
                                             const QList<TAddressField>& required = {});

    static bool CheckDebit(const QString& bank, const QString& account, const QString& holder,
                           const QString& bankCode);
    // Shows text 24080 for an expired card or a wrong number. Nothing of the card is kept.
    static bool CheckCard(const TCardMethod& method, const QString& holder,
                          const QString& securityCode, const QString& expiryYear,
                          const QString& expiryMonth, const QString& number,
                          const QDate& today = QDate::currentDate());
    static bool IsValidEmail(const QString& text);
    static bool CardNumberValid(const QString& number, const TCardMethod& method);
    // Every blank, including non-breaking and thin spaces pasted with card numbers.
    static QString RemoveSpaces(const QString& text);
    static bool IsEmptyField(const QString& text);

    // Not owned; null: no focus changes and no hints.
    void SetHintPresenter(THintPresenter* presenter);
    // The skin's required fields: form name and control name.
    using TRequiredFields = std::function<bool(const QString& form, const QString& control)>;
    void SetRequiredFields(TRequiredFields required);

    // Ends a waiting hint remover; its hints are closed with the next events.
    void StopHintRemover();
    int OpenHintCount() const;

    int HintSteps = 5;
    int HintStepMs = 100;

Q_SIGNALS:
    // A remover closed the hints of one check.
    void HintsClosed();

private:
    void CloseBatch(int batch);
    void ReapRemovers(bool wait);

    THintPresenter* Presenter = nullptr;
    TRequiredFields Required;
    std::map<int, QList<QPointer<QObject>>> Batches; // hints by check
    int NextBatch = 1;
    std::unique_ptr<THintThread> Remover;
    std::vector<std::unique_ptr<THintThread>> Retired; // stopped, maybe not finished yet
};

TAddressVerificator& AddressVerificator();
void ResetAddressVerificator();

} // namespace ovo
