// Parsing a catalogue-sized document into the model, against libxml2's own tree of the same
// bytes. Goal: the model adds at most half of libxml2's time.
#include "foundation/PXmlModel.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

namespace {

// About 5 MB shaped like the lab's data: many formats with attributes, prices and texts.
const QByteArray& Catalogue()
{
    static const QByteArray bytes = [] {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA version=\"3\">\n";
        for (int i = 0; xml.size() < 5 * 1024 * 1024; ++i) {
            xml += "  <FORMAT ID=\"" + QByteArray::number(i) + "\" Article=\"A"
                   + QByteArray::number(100000 + i) + "\" Width=\"10.2\" Height=\"15.0\">\n";
            xml += "    <NAME>Abz\xc3\xbcge 10x15 matt &amp; gl\xc3\xa4nzend "
                   + QByteArray::number(i) + "</NAME>\n";
            xml += "    <CATEGORY>Prints</CATEGORY><SURFACE Kind=\"1\">matt</SURFACE>\n";
            for (int p = 0; p < 4; ++p)
                xml += "    <PRICE Limit=\"" + QByteArray::number(p * 100) + "\" Value=\"0."
                       + QByteArray::number(29 - p) + "\"/>\n";
            xml += "  </FORMAT>\n";
        }
        xml += "</DATA>\n";
        return xml;
    }();
    return bytes;
}

void LibXml2Tree(benchmark::State& state)
{
    const QByteArray& xml = Catalogue();
    for (auto _ : state) {
        xmlDocPtr doc =
            xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}

void PXmlModel(benchmark::State& state)
{
    const QByteArray& xml = Catalogue();
    for (auto _ : state) {
        ovo::TPXmlParser parser;
        if (!parser.ParseString(xml))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(parser.Document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}

} // namespace

BENCHMARK(LibXml2Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(PXmlModel)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
