#pragma once

#include <QTemporaryDir>

#include <cstdio>

// Benchmarks write settings and catalogues where the user's would go: into a temporary home,
// never the real one. False when there is no temporary folder.
inline bool UseTemporaryHome(const QTemporaryDir& home)
{
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return false;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toLocal8Bit());
    qputenv("OVO_PROGRAM_DIR", home.path().toLocal8Bit());
    return true;
}
