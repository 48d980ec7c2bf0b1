#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace ovo::test {

// A fresh home, documents, config, runtime and program folder for one test; the previous
// environment comes back afterwards. No test touches the real user's files.
class TTempEnvironment {
public:
    TTempEnvironment();
    ~TTempEnvironment();
    TTempEnvironment(const TTempEnvironment&) = delete;
    TTempEnvironment& operator=(const TTempEnvironment&) = delete;

    QString Root() const { return Dir.path(); }
    QString Home() const { return Dir.path() + QStringLiteral("/home"); }
    QString Documents() const { return Home() + QStringLiteral("/Documents"); }
    QString RuntimeDir() const { return Dir.path() + QStringLiteral("/run"); }
    QString ProgramDir() const { return Dir.path() + QStringLiteral("/program"); }

    // Process-wide state of a library above the model (the widgets' own managers) that every
    // environment resets on entry and exit; the widget tests' main adds theirs.
    static void AddReset(std::function<void()> reset);

    // A variable's value from before this environment was set up.
    std::optional<QByteArray> Original(const char* name) const;

    // Writes a file below the root, creating its folders; returns its path.
    QString WriteFile(const QString& relativePath, const QByteArray& content) const;

private:
    void Set(const char* name, const QString& value);

    QTemporaryDir Dir;
    std::map<QByteArray, std::optional<QByteArray>> Saved;
};

class OvoTest : public ::testing::Test {
protected:
    TTempEnvironment Env;
};

} // namespace ovo::test
