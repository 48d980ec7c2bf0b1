/*
 * Validates the address, bank and card input of an ordering wizard and, when the address check
 * fails, marks fields through a presenter and has the hints removed later from a helper thread.
 * CheckAddress reads the text of the given field objects, asks MarkedFields which fail, adds the
 * other required controls of the form, then focuses each one and shows a hint. The hints of one
 * check form a batch keyed by a counter. A THintThread waits in short steps and then queues
 * CloseBatch back onto the verificator's thread. Stopped threads wait in Retired until they have
 * finished. AddressVerificator creates the single instance on demand.
 */
#include "UAddressVerificator.h"

#include "environment/LanguageManager.h"
#include "environment/UMessageDialog.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QVariant>

#include <algorithm>

// text numbers: 24080, 24081

namespace ovo {

namespace {

// Only '0' to '9', whereas QChar::isDigit also accepts the decimal digits of other scripts.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Edits give their "text"; an object without it, such as a combo box, gives its "currentText". An
// object with neither gives empty text, which counts as an empty field.
QString FieldText(const QObject* field)
{
    if (!field)
        return QString();
    const QVariant text = field->property("text");
    if (text.isValid())
        return text.toString();
    return field->property("currentText").toString();
}

int Digit(const QString& number, qsizetype index)
{
    // Callers check first that every character is an ASCII digit.
    return number.at(index).unicode() - '0';
}

bool HasPrefix(const QString& number, std::initializer_list<const char*> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* prefix) {
        return number.startsWith(QLatin1String(prefix));
    });
}

// Digits from the right, every second one doubled and its digits added.
bool PassesLuhn(const QString& number)
{
    int sum = 0;
    bool doubled = false;
    // Example: in "79927398713" the doubled digits 1, 8, 3, 2, 9 give 2, 7, 6, 4, 9 (sum 28); the
    // others sum to 42, so the total is 70 and the number passes.
    for (qsizetype i = number.size() - 1; i >= 0; --i) {
        int digit = Digit(number, i);
        if (doubled) {
            digit *= 2;
            if (digit > 9)
                digit -= 9;
        }
        sum += digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

// A year of two digits is one of this century.
bool ExpiryMonthStart(const QString& year, const QString& month, QDate& start)
{
    bool yearOk = false;
    bool monthOk = false;
    int y = TAddressVerificator::RemoveSpaces(year).toInt(&yearOk);
    const int m = TAddressVerificator::RemoveSpaces(month).toInt(&monthOk);
    // Negative years and months outside 1 to 12 are rejected before a date is built.
    if (!yearOk || !monthOk || y < 0 || m < 1 || m > 12)
        return false;
    // "26" becomes 2026, while "2026" stays as it is.
    if (y < 100)
        y += 2000;
    start = QDate(y, m, 1);
    return start.isValid();
}

std::unique_ptr<TAddressVerificator>& Instance()
{
    // Owned here; ResetAddressVerificator destroys it and AddressVerificator creates the next one.
    static std::unique_ptr<TAddressVerificator> instance;
    return instance;
}

} // namespace

static QObject* TopAncestor(QObject* object)
{
    // Climbs to the object that has no parent; a null object gives null.
    while (object && object->parent())
        object = object->parent();
    return object;
}

QObject* THintPresenter::FormOf(QObject* field)
{
    return TopAncestor(field);
}

THintThread::THintThread(QObject* receiver, TCloser closer, int steps, int stepMs)
    : Receiver(receiver)
    , Closer(std::move(closer))
    , Steps(steps)
    , StepMs(stepMs)
{
}

THintThread::~THintThread()
{
    // A QThread must not be destroyed while it runs, so the wait is ended early and then joined.
    Stop();
    wait();
}

void THintThread::Stop()
{
    QMutexLocker lock(&Mutex);
    // Set under the mutex that run holds while it waits, so the wake cannot be missed between its
    // check and its wait.
    Stopping = true;
    Wake.wakeAll();
}

void THintThread::run()
{
    {
        QMutexLocker lock(&Mutex);
        // Each step waits up to StepMs; the defaults of 5 steps of 100 ms give about half a
        // second. A spurious wake only starts the next step, while Stop ends the loop.
        for (int step = 0; step < Steps && !Stopping; ++step)
            Wake.wait(&Mutex, QDeadlineTimer(StepMs));
    }
    // The hints are widgets: only the receiver's thread may close them.
    QMetaObject::invokeMethod(Receiver, Closer, Qt::QueuedConnection);
}

TAddressVerificator::TAddressVerificator(QObject* parent)
    : QObject(parent)
{
}

TAddressVerificator::~TAddressVerificator()
{
    // The current remover is retired too, so every thread is stopped in a single pass.
    if (Remover)
        Retired.push_back(std::move(Remover));
    for (const auto& remover : Retired)
        remover->Stop();
    // Blocks until every remover has finished, so no thread outlives the object its closer calls
    // back.
    ReapRemovers(true);
    // The presenter may be gone by now; the hints go with their own deletion.
    for (const auto& [batch, hints] : Batches)
        for (const QPointer<QObject>& hint : hints)
            if (hint)
                hint->deleteLater();
}

bool TAddressVerificator::IsEmptyField(const QString& text)
{
    // Text made only of blanks counts as empty.
    return RemoveSpaces(text).isEmpty();
}

QList<TAddressField> TAddressVerificator::MarkedFields(const TAddressCountry* country,
                                                       const TAddressTexts& texts,
                                                       const QList<TAddressField>& required)
{
    QList<TAddressField> marked;
    const auto mark = [&](TAddressField field) {
        // Each field is listed once, at the place where it was first marked.
        if (!marked.contains(field))
            marked.append(field);
    };
    // These five fields are checked on every call, whether the skin requires them or not.
    if (IsEmptyField(texts.Zip))
        mark(TAddressField::Zip);
    if (IsEmptyField(texts.City))
        mark(TAddressField::City);
    if (IsEmptyField(texts.Address1))
        mark(TAddressField::Address1);
    if (IsEmptyField(texts.FirstName))
        mark(TAddressField::FirstName);
    if (IsEmptyField(texts.Name))
        mark(TAddressField::Name);
    // Without a country the postal code is only checked for being empty.
    if (country) {
        const QString zip = texts.Zip.trimmed();
        // With ZipType 1 a code such as "12a45" is marked; an empty code passes here but was
        // already marked above.
        if (country->ZipType == 1 && !std::all_of(zip.begin(), zip.end(), IsAsciiDigit))
            mark(TAddressField::Zip);
        // With ZipLength 5, "1234" is marked; a negative length skips both length checks.
        if (country->ZipLength > 0 && zip.size() != country->ZipLength)
            mark(TAddressField::Zip);
        if (country->ZipLength == 0 && zip.isEmpty())
            mark(TAddressField::Zip);
    }
    // Empty text also fails the e-mail check, so an empty e-mail is marked even when it is not
    // required.
    if (!IsValidEmail(texts.EMail))
        mark(TAddressField::EMail);
    const std::pair<TAddressField, const QString*> all[] = {
        {TAddressField::FirstName, &texts.FirstName},
        {TAddressField::State, &texts.State},
        {TAddressField::EMail, &texts.EMail},
        {TAddressField::City, &texts.City},
        {TAddressField::Zip, &texts.Zip},
        {TAddressField::Address2, &texts.Address2},
        {TAddressField::Address1, &texts.Address1},
        {TAddressField::Name, &texts.Name},
    };
    // Only through this list can State and Address2 be marked, because no other check looks at
    // them.
    for (const auto& [field, text] : all)
        if (required.contains(field) && IsEmptyField(*text))
            mark(field);
    return marked;
}

bool TAddressVerificator::CheckAddress(const TAddressCountry* country, QObject* firstName,
                                       QObject* state, QObject* email, QObject* city, QObject* zip,
                                       QObject* address2, QObject* address1, QObject* name)
{
    // The previous check's hints are closed before new ones are shown.
    StopHintRemover();

    const std::pair<TAddressField, QObject*> fields[] = {
        {TAddressField::FirstName, firstName},
        {TAddressField::State, state},
        {TAddressField::EMail, email},
        {TAddressField::City, city},
        {TAddressField::Zip, zip},
        {TAddressField::Address2, address2},
        {TAddressField::Address1, address1},
        {TAddressField::Name, name},
    };
    const auto fieldOf = [&](TAddressField which) -> QObject* {
        for (const auto& [field, object] : fields)
            if (field == which)
                return object;
        return nullptr;
    };

    // The first field that was handed in decides the form; if every field is null, there is no
    // form.
    QObject* anyField = nullptr;
    for (const auto& [field, object] : fields)
        if (!anyField && object)
            anyField = object;
    QObject* form = Presenter ? Presenter->FormOf(anyField) : TopAncestor(anyField);
    const QString formName = form ? form->objectName() : QString();
    const auto isRequired = [&](const QObject* object) {
        // Controls without an object name cannot be declared required.
        if (!Required || !object || object->objectName().isEmpty())
            return false;
        try {
            return Required(formName, object->objectName());
        } catch (...) {
            return false; // a broken skin entry does not stop the order
        }
    };

    // The order follows the members of TAddressTexts.
    TAddressTexts texts{FieldText(firstName), FieldText(state), FieldText(email),
                        FieldText(city),      FieldText(zip),   FieldText(address2),
                        FieldText(address1),  FieldText(name)};
    QList<TAddressField> required;
    for (const auto& [field, object] : fields)
        if (isRequired(object))
            required.append(field);

    QList<QObject*> marked;
    // MarkedFields judges only the texts; each result is mapped back to its object.
    for (const TAddressField field : MarkedFields(country, texts, required)) {
        // A field that was not handed in cannot be marked.
        if (QObject* object = fieldOf(field))
            marked.append(object);
    }
    // Further required fields of the same form.
    if (form && Required) {
        // findChildren searches every descendant; the fields handed in are skipped because
        // MarkedFields already judged them.
        for (QObject* object : form->findChildren<QObject*>()) {
            const bool known =
                std::any_of(std::begin(fields), std::end(fields),
                            [&](const auto& field) { return field.second == object; });
            if (known || !isRequired(object))
                continue;
            // Only controls with a "text" property are checked here; a control that has only
            // "currentText" is never marked.
            const QVariant text = object->property("text");
            if (text.isValid() && IsEmptyField(text.toString()) && !marked.contains(object))
                marked.append(object);
        }
    }
    if (marked.isEmpty())
        return true;

    if (Presenter) {
        // Batch ids only grow, so a late remover closes its own hints and never newer ones.
        const int batch = NextBatch++;
        QList<QPointer<QObject>>& hints = Batches[batch];
        const QString text = Text(24081);
        for (QObject* object : marked) {
            // Fields are focused in turn, so the last marked one keeps the focus.
            Presenter->FocusField(object);
            if (QObject* hint = Presenter->ShowHint(object, text))
                hints.append(hint);
        }
        // When the presenter showed no hint, no batch is kept and no remover is started.
        if (hints.isEmpty()) {
            Batches.erase(batch);
        } else {
            // StopHintRemover at the start has already moved any earlier thread out, so only one
            // remover waits at a time.
            Remover = std::make_unique<THintThread>(
                this, [this, batch] { CloseBatch(batch); }, HintSteps, HintStepMs);
            Remover->start(QThread::LowPriority);
        }
    }
    return false;
}

void TAddressVerificator::CloseBatch(int batch)
{
    // A batch that is no longer there is ignored.
    const auto found = Batches.find(batch);
    if (found == Batches.end())
        return;
    // The list is copied and its entry erased before any hint is closed, so the loop does not walk
    // an entry that has been removed.
    const QList<QPointer<QObject>> hints = found->second;
    Batches.erase(found);
    for (const QPointer<QObject>& hint : hints) {
        // A null QPointer means the hint was already deleted.
        if (!hint)
            continue;
        if (Presenter)
            Presenter->CloseHint(hint);
        else
            hint->deleteLater();
    }
    // Only retired threads are cleaned up; the remover that queued this call stays in Remover
    // until the next check.
    ReapRemovers(false);
    Q_EMIT HintsClosed();
}

void TAddressVerificator::StopHintRemover()
{
    if (!Remover)
        return;
    Remover->Stop();
    // Waits at most 200 ms; a thread still running stays in Retired instead of blocking the
    // caller.
    Remover->wait(QDeadlineTimer(200));
    Retired.push_back(std::move(Remover));
    ReapRemovers(false);
}

void TAddressVerificator::ReapRemovers(bool wait)
{
    // With wait set, each thread is joined first, so every one is removed; otherwise only finished
    // threads are removed.
    std::erase_if(Retired, [wait](const std::unique_ptr<THintThread>& remover) {
        if (wait)
            remover->wait();
        return remover->isFinished();
    });
}

int TAddressVerificator::OpenHintCount() const
{
    int count = 0;
    // Hints already deleted are not counted.
    for (const auto& [batch, hints] : Batches)
        for (const QPointer<QObject>& hint : hints)
            if (hint)
                ++count;
    return count;
}

void TAddressVerificator::SetHintPresenter(THintPresenter* presenter)
{
    Presenter = presenter;
}

void TAddressVerificator::SetRequiredFields(TRequiredFields required)
{
    Required = std::move(required);
}

bool TAddressVerificator::CheckDebit(const QString& bank, const QString& account,
                                     const QString& holder, const QString& bankCode)
{
    // Only checks that all four values are present; their format is not checked.
    return !IsEmptyField(bank) && !IsEmptyField(account) && !IsEmptyField(holder)
           && !IsEmptyField(bankCode);
}

bool TAddressVerificator::CheckCard(const TCardMethod& method, const QString& holder,
                                    const QString& securityCode, const QString& expiryYear,
                                    const QString& expiryMonth, const QString& number,
                                    const QDate& today)
{
    // These failures return without a message; text 24080 is shown only for the expiry date or the
    // card number.
    if (IsEmptyField(expiryYear) || IsEmptyField(expiryMonth) || IsEmptyField(number)
        || IsEmptyField(holder))
        return false;
    if (method.RequireCSC) {
        // After trimming, 3 to 5 characters are accepted: "123" passes, "12" fails.
        const qsizetype length = securityCode.trimmed().size();
        if (length < 3 || length > 5)
            return false;
    }
    // For methods that are not credit cards the expiry date and the card number are not checked.
    if (!method.IsCreditCard)
        return true;
    QDate expiry;
    const bool expired = !ExpiryMonthStart(expiryYear, expiryMonth, expiry)
                         || expiry < QDate(today.year(), today.month(), 1);
    // Blanks are removed first, so a number pasted in groups still passes.
    if (expired || !CardNumberValid(RemoveSpaces(number), method)) {
        ShowMessageDialog(Text(24080), mkError, mbOK);
        return false;
    }
    return true;
}

bool TAddressVerificator::IsValidEmail(const QString& text)
{
    // Any blank or control character: a line break would also reach a mail header.
    if (std::any_of(text.begin(), text.end(),
                    [](QChar c) { return c.isSpace() || c.unicode() < 32 || c.unicode() == 127; }))
        return false;
    return text.indexOf(QLatin1Char('.')) >= 1 && text.indexOf(QLatin1Char('@')) >= 1;
}

bool TAddressVerificator::CardNumberValid(const QString& number, const TCardMethod& method)
{
    // At least 13 ASCII digits are needed for every kind.
    if (number.size() <= 12 || !std::all_of(number.begin(), number.end(), IsAsciiDigit))
        return false;
    const qsizetype length = number.size();
    // Kind selects the prefix and length rules; any other kind gets only the length and checksum
    // checks.
    switch (method.Kind) {
    case 4:
    case 9:
        // Starts with 4 and has 13 or 16 digits.
        if (!number.startsWith(QLatin1Char('4')) || (length != 13 && length != 16))
            return false;
        break;
    case 5:
    case 10:
        if (length != 16 || !HasPrefix(number, {"51", "52", "53", "54", "55"}))
            return false;
        break;
    case 6:
    case 11:
        if (length != 15 || !HasPrefix(number, {"34", "37"}))
            return false;
        break;
    case 13:
        // Either 15 digits starting with 2131 or 1800, or 16 digits starting with 3088.
        if (!(length == 15 && HasPrefix(number, {"2131", "1800"}))
            && !(length == 16 && HasPrefix(number, {"3088"})))
            return false;
        break;
    case 12:
        // Exactly 14 digits with one of the listed prefixes.
        if (length != 14
            || !HasPrefix(number, {"300", "301", "302", "303", "304", "305", "36", "38"}))
            return false;
        break;
    case 14:
        if (length != 16 || !HasPrefix(number, {"6011"}))
            return false;
        break;
    default:
        break;
    }
    // Every kind that passes its prefix and length rules must also pass the checksum.
    return PassesLuhn(number);
}

QString TAddressVerificator::RemoveSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

TAddressVerificator& AddressVerificator()
{
    std::unique_ptr<TAddressVerificator>& instance = Instance();
    // Created on first use, without a parent.
    if (!instance)
        instance = std::make_unique<TAddressVerificator>();
    return *instance;
}

void ResetAddressVerificator()
{
    // The destructor stops the removers and deletes the open hints; the next AddressVerificator
    // call creates a new instance.
    Instance().reset();
}

} // namespace ovo
