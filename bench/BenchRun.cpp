/*
 * Helpers shared by the bench programs: they take the picture count out of the arguments before
 * the benchmark library sees them, find the thumbnail tool, and register and run one-shot
 * benchmarks.
 */
#include "BenchRun.h"

#include <QStandardPaths>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>

namespace ovo::bench {

int PicturesFrom(int& argc, char** argv, int fallback)
{
    int count = qEnvironmentVariableIntValue("OVO_BENCH_PICTURES");
    // Slot 0 keeps the program name; every other argument but "--pictures=" is compacted forward,
    // so the library never rejects it, and a later "--pictures=" overrides an earlier one.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--pictures=", 11) == 0)
            count = std::atoi(argv[i] + 11);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // Unset, unparsable or non-positive counts give the fallback, e.g. "--pictures=0" yields 200
    // when the fallback is 200.
    return count > 0 ? count : fallback;
}

QString ThumbnailTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
}

benchmark::internal::Benchmark* Once(benchmark::internal::Benchmark* registered)
{
    // With manual time, each benchmark must call SetIterationTime itself.
    return registered->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

bool RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

} // namespace ovo::bench
