#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace ovo::fuzz {

// Points home, the XDG folders and the program folder at a temporary folder, so that no input
// reaches the user's files, and starts a Qt core application. Called from LLVMFuzzerInitialize.
void SetUpEnvironment(int* argc, char*** argv);

// Copies a file of the repository's data folder into the program folder under name.
void InstallProgramFile(const char* source, const QString& name);
QString ProgramFile(const QString& name);

// Writes the input to path, creating its folder; returns path.
QString WriteInput(const QString& path, const uint8_t* data, size_t size);

// Forgets what the process-wide managers read for the previous input.
void ResetManagers();

// A property that must hold for every input does not: libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char* what);

} // namespace ovo::fuzz
