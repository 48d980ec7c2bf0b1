#pragma once

#include "UDOWBasic.h"

#include "transmission/UTransmissionView.h"

class QCheckBox;
class QPlainTextEdit;
class QProgressBar;

namespace ovo {

// The last page: runs the transmission with its log, the bars of pictures and of bytes and the
// estimate; abort cancels it.
class TDOWTransmission : public TDOWBasic, public TTransmissionView {
    Q_OBJECT
public:
    TDOWTransmission(TOrderWizardData& data, TWizardHost& host, QWidget* parent = nullptr);

    void SetCdMode(bool on) { CdMode = on; }
    void PreparePage() override;
    bool Running() const { return Busy; }

    void Log(const QString& line) override;
    void SetOverall(int position, int maximum) override;
    void SetFile(qint64 position, qint64 maximum) override;
    void SetEta(const QString& text) override;
    void SetButtonsEnabled(bool enabled) override;
    void ProcessEvents() override;

    QPlainTextEdit* InfoBox;
    QProgressBar* ProgressBar1; // pictures
    QProgressBar* ProgressBar2; // bytes of the current upload
    QLabel* lblEta;
    QCheckBox* cbShutdownOption;
    QCheckBox* cbHibernateOption;

protected:
    void ShowEntries() override;
    void NextClick() override;
    void BackClick() override;
    void AbortClick() override;

private:
    void Transmit();
    bool SendOnce();
    void AfterSuccess();
    void Abort();

    bool CdMode = false;
    bool Busy = false;
};

} // namespace ovo
