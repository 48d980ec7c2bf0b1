// Dragging an area in the template designer on a page of 40 picture areas, each showing a
// camera picture (4000 x 3000 JPEG) through its preview, as a photo book page does.
//
// Move:    one mouse move of the drag and the repaint it causes (the tracked outline over the
//          page), with the designer at the size of a 1366 x 768 screen's page and at twice that.
//          Goal: under 16 ms per frame.
// Release: the end of the drag: the area takes its new place, the page is painted anew.
//
//   ovo-bench-designer [benchmark flags]
//
// Counters: frame_ms and max_frame_ms are wall time per move, paints_per_move how many area
// controls painted per move (the page below the outline is not repainted area by area when it
// is small), goal_ratio below 1 means the goal was met.
#include "CameraJpeg.h"
#include "TempEnvironment.h"

#include "pictures/UCropGeometry.h"
#include "pictures/UImagingToolkit.h"
#include "templates/UPATemplate.h"
#include "templates/ui/UBereich.h"
#include "templates/ui/UPASelector.h"
#include "templates/ui/UVorlage.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ovo {
namespace {

constexpr double FrameGoalMs = 16;
constexpr int Columns = 5;
constexpr int Rows = 8;

QStringList Pictures;

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// A 21 x 29.7 cm page with 40 image areas of 3.6 x 3.2 cm, each with a picture.
std::unique_ptr<TPATemplate> FortyAreas()
{
    auto layout = std::make_unique<TPATemplate>();
    layout->PageSettings.Width = 21;
    layout->PageSettings.Height = 29.7f;
    std::vector<std::shared_ptr<TPImage>> pictures;
    for (const QString& file : Pictures) {
        auto picture = std::make_shared<TPImage>(file);
        picture->ReadInfo();
        picture->BuildPreview();
        pictures.push_back(picture);
    }
    for (int i = 0; i < Columns * Rows; ++i) {
        TPATemplateArea* area = layout->AddArea(akImage, 1);
        area->Left = 0.6f + float(i % Columns) * 4.05f;
        area->Top = 0.6f + float(i / Columns) * 3.6f;
        area->Width = 3.6f;
        area->Height = 3.2f;
        area->AreaNr = i + 1;
        area->Moveable = true;
        const auto& picture = pictures[size_t(i) % pictures.size()];
        area->SetPicture(picture, false);
        area->Crop = DefaultCrop(QSize(picture->PixelWidth, picture->PixelHeight), QSize(36, 32));
    }
    return layout;
}

// Counts the paints of the area controls.
class TPaintCounter : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

void Send(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
          Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

int Triangle(long i, int steps)
{
    const long phase = i % (2L * steps);
    return int(phase <= steps ? phase : 2L * steps - phase);
}

struct TLine {
    std::string What;
    QSize Size;
    double MeanMs = 0;
    double MaxMs = 0;
};
std::vector<TLine> Summary;

// The page height pixels high in the designer, an area in its middle selected (so that a drag
// starts on the selector as a user's second press does); the point the area was pressed at.
QPoint ShowWithSelection(TVorlage& designer, const TPATemplate& layout, int height)
{
    designer.resize(int(height * 21 / 29.7), height);
    designer.LoadTemplate(layout);
    designer.SetPreviewMode(false);
    designer.show();
    QApplication::processEvents();
    TBereich* area = designer.Areas()[size_t(Columns * Rows / 2 + 2)];
    const QPoint at = area->geometry().center();
    Send(area, QEvent::MouseButtonPress, area->mapFrom(&designer, at), Qt::LeftButton,
         Qt::LeftButton);
    Send(area, QEvent::MouseButtonRelease, area->mapFrom(&designer, at), Qt::LeftButton,
         Qt::NoButton);
    QApplication::processEvents();
    return at;
}

// The selected area dragged back and forth across a third of the page.
void Move(benchmark::State& state, int height)
{
    auto layout = FortyAreas();
    TVorlage designer;
    const QPoint from = ShowWithSelection(designer, *layout, height);
    TPaintCounter counter;
    for (TBereich* control : designer.Areas())
        control->installEventFilter(&counter);
    QWidget* selector = designer.Selector();
    const QPoint reach(designer.width() / 3, designer.height() / 3);
    constexpr int Step = 4;
    const int steps = std::max(reach.x(), reach.y()) / Step;
    Send(selector, QEvent::MouseButtonPress, selector->mapFrom(&designer, from), Qt::LeftButton,
         Qt::LeftButton);
    QApplication::processEvents();
    counter.Count = 0;
    double total = 0, slowest = 0;
    long move = 0;
    for (auto _ : state) {
        ++move;
        const int at = Triangle(move, steps);
        const QPoint to =
            from + QPoint(reach.x() * at / steps, reach.y() * at / steps) + QPoint(3, 3);
        const auto start = std::chrono::steady_clock::now();
        Send(selector, QEvent::MouseMove, selector->mapFrom(&designer, to), Qt::NoButton,
             Qt::LeftButton);
        QApplication::processEvents();
        const double ms = MsSince(start);
        state.SetIterationTime(ms / 1000);
        total += ms;
        slowest = std::max(slowest, ms);
    }
    const double n = double(state.iterations());
    state.counters["frame_ms"] = total / n;
    state.counters["max_frame_ms"] = slowest;
    state.counters["paints_per_move"] = counter.Count / n;
    state.counters["goal_ratio"] = total / n / FrameGoalMs;
    Summary.push_back({"move", designer.size(), total / n, slowest});
    Send(selector, QEvent::MouseButtonRelease, selector->mapFrom(&designer, from), Qt::LeftButton,
         Qt::NoButton);
}

// One whole drag per iteration; timed from the release to the page painted anew.
void Release(benchmark::State& state, int height)
{
    auto layout = FortyAreas();
    TVorlage designer;
    QPoint from = ShowWithSelection(designer, *layout, height);
    QWidget* selector = designer.Selector();
    double total = 0, slowest = 0;
    long drag = 0;
    for (auto _ : state) {
        const QPoint by = (++drag % 2) ? QPoint(40, 30) : QPoint(-40, -30);
        Send(selector, QEvent::MouseButtonPress, selector->mapFrom(&designer, from), Qt::LeftButton,
             Qt::LeftButton);
        Send(selector, QEvent::MouseMove, selector->mapFrom(&designer, from + by), Qt::NoButton,
             Qt::LeftButton);
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        Send(selector, QEvent::MouseButtonRelease, selector->mapFrom(&designer, from + by),
             Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
        const double ms = MsSince(start);
        state.SetIterationTime(ms / 1000);
        total += ms;
        slowest = std::max(slowest, ms);
        from += by;
    }
    const double n = double(state.iterations());
    state.counters["release_ms"] = total / n;
    state.counters["max_release_ms"] = slowest;
    Summary.push_back({"release", designer.size(), total / n, slowest});
}

void MakePictures(const test::TTempEnvironment& env)
{
    for (int variant = 0; variant < 4; ++variant) {
        const QByteArray jpeg = test::JpegBytes(test::CameraPicture(4000, 3000, variant));
        Pictures.append(env.WriteFile(QStringLiteral("camera%1.jpg").arg(variant), jpeg));
    }
}

} // namespace
} // namespace ovo

int main(int argc, char** argv)
{
    using namespace ovo;
    test::TTempEnvironment env;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitImaging();
    MakePictures(env);
    // 708 pixels: the page on a 1366 x 768 screen below a title and a tool bar; then twice that.
    for (int height : {708, 1416}) {
        const std::string size = std::to_string(height);
        benchmark::RegisterBenchmark(("Move/" + size).c_str(),
                                     [height](benchmark::State& s) { Move(s, height); })
            ->Iterations(300)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Release/" + size).c_str(),
                                     [height](benchmark::State& s) { Release(s, height); })
            ->Iterations(40)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nDesigner, a page of 40 picture areas (goal %.0f ms per frame)\n", FrameGoalMs);
    std::printf("%-8s %-10s %9s %9s  %s\n", "", "designer", "mean ms", "max ms", "met");
    for (const TLine& line : Summary)
        std::printf("%-8s %4dx%-5d %9.2f %9.2f  %s\n", line.What.c_str(), line.Size.width(),
                    line.Size.height(), line.MeanMs, line.MaxMs,
                    line.MeanMs < FrameGoalMs ? "yes" : "NO");
    return 0;
}
