// Recomputing the goods total: the main window does it after every change of the order (each
// keystroke in the copies box), so a large order must stay far below a frame and grow linearly.
#include "BenchHome.h"
#include "catalogue/UFees.h"
#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "catalogue/UPriceCalculation.h"
#include "environment/UHiddenOptions.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int FormatCount = 50;

// 50 formats with four tiers, every third one progressive, and an order of the given size
// spread over them; the option fees of a lab with three switched-on options.
class TOrder {
public:
    explicit TOrder(int size)
    {
        ovo::ResetCatalogue();
        for (int n = 0; n < FormatCount; ++n) {
            auto format = std::make_unique<ovo::TFormatSpecification>();
            format->Key = format->ArticleId = QString::number(1000 + n);
            format->Name = QStringLiteral("Format %1").arg(n);
            format->Price = 0.29 + n % 60 / 100.0;
            double* prices[] = {&format->Price1, &format->Price2, &format->Price3, &format->Price4};
            int* limits[] = {&format->Limit1, &format->Limit2, &format->Limit3, &format->Limit4};
            for (int k = 0; k < 4; ++k) {
                *prices[k] = format->Price - 0.03 * (k + 1);
                *limits[k] = 50 * (k + 1);
            }
            format->TierMode = n % 3 == 0 ? 1 : 0;
            ovo::Catalogue().Register(format.get());
            Formats.push_back(std::move(format));
        }
        std::mt19937 random(4711);
        std::uniform_int_distribution<int> which(0, FormatCount - 1);
        std::uniform_int_distribution<int> copies(1, 20);
        for (int i = 0; i < size; ++i) {
            auto item = std::make_unique<ovo::TNodeStructure>();
            item->FormatKey = Formats[size_t(which(random))]->Key;
            item->SetCopies(copies(random));
            Items.push_back(std::move(item));
        }
        for (int number = 1; number <= 20; ++number)
            Options.AddOption(number, false)->SetValue(number % 7 == 0);
        for (int id = 1; id <= 20; ++id) {
            auto fee = std::make_unique<ovo::TFee>();
            fee->Id = id;
            fee->Price = 0.5 * id;
            Fees.Add(std::move(fee));
        }
        Goods.Formats = ovo::OrderFormats(ovo::Catalogue());
        Goods.Options = &Options;
        Goods.Fees = &Fees;
        for (const auto& item : Items)
            Goods.Items.append(item.get());
    }

    ~TOrder()
    {
        Items.clear();
        ovo::ResetCatalogue();
    }

    // The order's format key and copies, as the list hands them to the catalogue's counters.
    QList<QPair<QString, int>> Counted() const
    {
        QList<QPair<QString, int>> counted;
        counted.reserve(qsizetype(Items.size()));
        for (const auto& item : Items)
            counted.append({item->FormatKey, item->Copies});
        return counted;
    }

    std::vector<std::unique_ptr<ovo::TFormatSpecification>> Formats;
    std::vector<std::unique_ptr<ovo::TNodeStructure>> Items;
    ovo::THiddenOptionList Options;
    ovo::TFeeList Fees;
    ovo::TOrderGoods Goods;
};

void Report(benchmark::State& state)
{
    state.SetComplexityN(state.range(0));
    state.counters["items"] = double(state.range(0));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The goods total alone, the counters being current.
void GoodsTotal(benchmark::State& state)
{
    TOrder order(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ovo::GoodsTotal(order.Goods));
    Report(state);
}

// What a change of the order costs: the counters recounted from the items, then the total.
void RecountAndGoodsTotal(benchmark::State& state)
{
    TOrder order(int(state.range(0)));
    const QList<QPair<QString, int>> counted = order.Counted();
    for (auto _ : state) {
        ovo::Catalogue().RecountOrderedPrints(counted);
        benchmark::DoNotOptimize(ovo::GoodsTotal(order.Goods));
    }
    Report(state);
}

// The item-by-item pricing a service voucher needs: every item split at the tiers and sorted.
void VoucherGoodsTotal(benchmark::State& state)
{
    TOrder order(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ovo::VoucherGoodsTotal(order.Goods));
    Report(state);
}

} // namespace

BENCHMARK(GoodsTotal)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(RecountAndGoodsTotal)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(VoucherGoodsTotal)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

int main(int argc, char** argv)
{
    // The hidden options keep their values in the user's settings: never the real ones.
    QTemporaryDir home;
    if (!UseTemporaryHome(home))
        return 1;
    QCoreApplication application(argc, argv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
