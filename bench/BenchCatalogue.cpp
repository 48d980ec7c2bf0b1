// Loading Formate.inf of growing size: the catalogue is read at start, after every price update
// and on every change of the surface, so a large lab's file must stay quick and grow linearly.
#include "BenchHome.h"
#include "catalogue/UFormatSpecification.h"
#include "platform/UFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Prints in two surfaces with four tiers in both modes, posters and gifts in categories with
// sub-categories, some variable formats, as a big lab's file looks; 8-bit with CR LF.
QByteArray CatalogueText(int formats)
{
    // The header sections come once, before every numbered format section; the [COMPAT] section is
    // appended after the last format.
    QByteArray ini = "[INFO]\r\nshopname=Fotohaus Lindenberg\r\ncurrency=EUR\r\n"
                     "pricetransfer=1.50\r\npriceshipping=4.95\r\nversion=7\r\ndefault=1\r\n"
                     "mailorder=1\r\nfetching=1\r\nurl=https://www.fotohaus-lindenberg.example/\r\n"
                     "[CDADDRESS]\r\nLine1=Ovo Demolabor\r\nLine2=Entwicklerweg 7\r\n"
                     "Line3=34117 Kassel\r\n";
    // Appends one "name=value" line ended by CR LF to `ini`, which it captures by reference, so
    // every section is built in the same buffer.
    const auto key = [&ini](const char* name, const QByteArray& value) {
        ini += name;
        ini += '=';
        ini += value;
        ini += "\r\n";
    };
    // Sections are numbered 1 to `formats`, and each id is 1000 + n, so section [3] has id 1003;
    // with zero formats only the header and [COMPAT] are written.
    for (int n = 1; n <= formats; ++n) {
        const QByteArray id = QByteArray::number(1000 + n);
        ini += "[" + QByteArray::number(n) + "]\r\n";
        key("id", id);
        // The width cycles through 40 values from 90 to 480, and the height is half as much again:
        // n = 5 gives width 140 and height 210.
        const int width = 90 + (n % 40) * 10;
        const int height = width * 3 / 2;
        // Six in ten formats (kind 0 to 5) are surface prints, three in ten (6 to 8) sit in
        // categories, and one in ten (9) has a variable height.
        const int kind = n % 10;
        if (kind < 6) {
            const bool glossy = n % 2 == 0;
            // The name shows centimetres by integer division, so n = 5 (odd, hence matt) gives "14
            // x 21 cm matt" with surface 1.
            key("name", QByteArray::number(width / 10) + " x " + QByteArray::number(height / 10)
                            + (glossy ? " cm gl\xe4nzend" : " cm matt"));
            key("surface", glossy ? "2" : "1");
            // n / 2 puts each even section and the odd one after it into the same group, one
            // glossy and one matt; 4 and 5 both get group 2.
            key("group", QByteArray::number(n / 2));
        } else if (kind < 9) {
            // A few dozen categories, each with many sizes.
            key("name", "Produkt " + id);
            // n % 30 spreads the categories over 30 numbers for each of the two kinds.
            key("kat1", (kind == 6 ? "Poster " : "Fotogeschenke ") + QByteArray::number(n % 30));
            key("kat2", QByteArray::number(width) + " x " + QByteArray::number(height) + " mm");
        } else {
            key("name", "Panorama " + id);
            key("height2", QByteArray::number(height * 2));
            key("minheight", QByteArray::number(height));
            key("maxheight", QByteArray::number(height * 2));
        }
        // The base price runs from 0.29 to 0.88, always with two digits.
        key("price", "0." + QByteArray::number(29 + n % 60));
        for (int tier = 1; tier <= 4; ++tier) {
            const QByteArray t = QByteArray::number(tier);
            // Tier prices fall as the tier rises: 28 - 3 * tier + n % 20 ranges from 16 (tier 4)
            // to 44 (tier 1), so they always have two digits after "0.".
            key(("price" + t).constData(), "0." + QByteArray::number(28 - tier * 3 + n % 20));
            // The tier limits are 50, 100, 150 and 200 for every format.
            key(("limit" + t).constData(), QByteArray::number(tier * 50));
            key(("id" + t).constData(), id + t);
        }
        key("tiermode", QByteArray::number(n % 3 == 0 ? 1 : 0));
        key("width", QByteArray::number(width));
        key("height", QByteArray::number(height));
        key("round", "1");
        key("dpi", "300");
        key("pgroup", QByteArray::number(1 + n % 4));
        key("weight", "0.01");
        // Only every seventh format has a maximum.
        if (n % 7 == 0)
            key("maximum", "50");
    }
    ini += "[COMPAT]\r\nCOMPAT0=1;2,3\r\nCOMPAT1=2;3\r\n";
    return ini;
}

void LoadCatalogue(benchmark::State& state)
{
    const int formats = int(state.range(0));
    // The file is written once, before the timed loop, so only the loading is measured.
    QFile file(ovo::TCatalogue::FileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(CatalogueText(formats)) < 0) {
        state.SkipWithError("cannot write the catalogue");
        return;
    }
    file.close();
    ovo::ResetCatalogue();
    for (auto _ : state) {
        // Each iteration loads the same file again; a failed load marks the run, but the loop goes
        // on.
        if (!ovo::Catalogue().LoadCatalogue())
            state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(ovo::Catalogue().ChoiceList.data());
    }
    // Checked after timing: the number of formats loaded must equal the number of sections
    // written.
    if (ovo::Catalogue().Formats().size() != formats)
        state.SkipWithError("formats lost");
    // Together with Complexity() in the registration, this lets the library fit how the load time
    // grows over the four sizes.
    state.SetComplexityN(formats);
    state.counters["formats"] = formats;
    // Items processed are iterations times formats, so the report shows formats loaded per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * formats);
}

} // namespace

BENCHMARK(LoadCatalogue)
    ->Arg(200)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

int main(int argc, char** argv)
{
    // The catalogue lives in the user's documents: never the real ones.
    QTemporaryDir home;
    // The temporary home is set up before the application object exists; if that fails, nothing
    // runs.
    if (!UseTemporaryHome(home))
        return 1;
    QCoreApplication application(argc, argv);
    ovo::DataFolder(QStringLiteral("net"));

    benchmark::Initialize(&argc, argv);
    // Unknown command-line flags end the program with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
