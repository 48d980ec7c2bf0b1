#pragma once

#include "environment/UMessageDialog.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ovo::test {

// The bytes of a Unicode dealer or language file: UTF-16 LE with its byte order mark.
QByteArray UnicodeFile(const QString& text);

// Answers every question instead of a person and records what was asked. Installed for its
// lifetime.
class TScriptedAnswerer : public TMessageDialogs {
public:
    struct TQuestion {
        QString Text;
        int Kind;
        int Buttons;
    };

    TScriptedAnswerer();
    ~TScriptedAnswerer() override;

    int Show(const QString& text, int kind, int buttons, bool* dontShowAgain) override;

    QList<TQuestion> Asked;
    int Answer = mrYes;        // given to every question
    bool DontShowAgain = true; // how the "do not show again" box is left, when it is shown
};

class TTempEnvironment;

// A full disk for this process while the object lives: writes that would make a file larger than
// `bytes` fail as on a full disk (through the file-size limit; the signal that would end the
// process is ignored meanwhile).
class TFullDisk {
public:
    explicit TFullDisk(quint64 bytes);
    ~TFullDisk();
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

private:
    quint64 SavedLimit = 0;
    void (*SavedHandler)(int) = nullptr;
};

// The demo catalogue and dealer files where a price update leaves them, and a dealer that
// asks nothing at start (no connection, welcome or explanation dialog), plus extra
// "key=value" lines for its SETTINGS section.
void InstallQuietDemo(const TTempEnvironment& env, const QString& dealerKeys = QString());
// The quiet demo dealer whose data centre, upload server and script base are the lab at that
// address (vendor 4711, the lab's upload login), with the German texts as the program's.
void InstallLabDealer(const TTempEnvironment& env, const QString& labUrl,
                      const QString& dealerKeys = QString());

// SANE's "test" backend for this test's lifetime, configured from a folder of the tests' own:
// the trailing colon in SANE_CONFIG_DIR lets SANE read our dll.conf, which lists only "test",
// before the system's. SANE reads the variable once per process, so the folder is the
// process's, not the test's.
class TSaneTestBackend {
public:
    TSaneTestBackend();
    ~TSaneTestBackend();
    TSaneTestBackend(const TSaneTestBackend&) = delete;
    TSaneTestBackend& operator=(const TSaneTestBackend&) = delete;

    // False where SANE or its test backend is not installed.
    bool Available() const { return Found; }
    static constexpr const char* Missing =
        "SANE's test backend is not installed (Debian: libsane1)";

private:
    QByteArray Saved;
    bool HadConfig = false;
    bool Found = false;
};

} // namespace ovo::test
