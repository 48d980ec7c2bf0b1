// The picture edit form on a 24 MP camera picture (6000 x 4000 JPEG with the EXIF preview a
// camera stores; once upright, once stored sideways with orientation 6).
//
// Open:  constructing the form, Open, show and its first paint. Goal: under 300 ms.
// Drag:  one mouse move on the crop frame and the repaint it causes, by a corner (the frame keeps
//        its ratio) and by the inside (the frame moves), with the form at its default size,
//        at 1366 x 708 and at 1920 x 1020. Goal: under 16 ms per frame.
// Steps: the rendering steps of an opening one by one, the way the form takes them, to show
//        where an opening's time goes.
//
//   ovo-bench-edit-form [--screen=WxH] [benchmark flags]          (screen default 1920x1080)
//
// The form renders the picture for the primary screen; offscreen that screen has the size given
// (only when the benchmark picks the platform itself, that is without QT_QPA_PLATFORM). The
// counters frame_ms and max_frame_ms are wall time per move, frame_cpu_ms the process's processor
// time; paints_per_move says whether every move repainted the picture.
#include "CameraJpeg.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"

#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "environment/ui/UModal.h"
#include "ordering/UOrderList.h"
#include "pictures/UImagingToolkit.h"
#include "pictures/ui/UStretchHandle.h"
#include "shell/ui/UBasicEditPic.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ovo {
namespace {

using vips::VImage;

constexpr double FrameGoalMs = 16;
constexpr double OpenGoalMs = 300;
// The form's darkening outside the crop.
constexpr int DarkBrightness = -500;

struct TWorld {
    test::TTempEnvironment* Env = nullptr;
    TSettings Settings;
    std::unique_ptr<TOrderList> List;
    QStringList Files;
    qint64 FileBytes = 0;
};
TWorld* World = nullptr;

const char* const PictureNames[] = {"upright", "sideways"};

// One line of the summary per registered benchmark, in their order; a repeated run keeps its
// last. A benchmark that did not run has no form.
struct TLine {
    std::string What;
    QSize Form, Box;
    double MeanMs = 0, MaxMs = 0, CpuMs = 0, Goal = 0;
};
std::vector<TLine> Summary;

void Record(size_t line, const std::string& what, QSize form, QSize box, double meanMs,
            double maxMs, double cpuMs, double goal)
{
    TLine& entry = Summary[line];
    entry.What = what;
    entry.Form = form;
    entry.Box = box;
    entry.MeanMs = meanMs;
    entry.MaxMs = maxMs;
    entry.CpuMs = cpuMs;
    entry.Goal = goal;
}

// A camera-like picture: smooth light, edges and fine texture, so that the decoder works as
// hard as on a photo (a flat picture decodes several times faster).
VImage CameraPicture(int width, int height)
{
    const VImage xy = VImage::xyz(width, height);
    const VImage x = xy.extract_band(0);
    const VImage y = xy.extract_band(1);
    const VImage noise =
        VImage::gaussnoise(width, height, VImage::option()->set("mean", 0.0)->set("sigma", 9.0));
    // Stripes that get finer across the picture stand for foliage and fabric; made along one
    // row and one column and spread, since a sine per pixel would take seconds.
    const auto chirp = [](int length) {
        const VImage at = VImage::xyz(length, 1).extract_band(0);
        return (at * at).linear(0.0015, 0.0).sin() * 12.0;
    };
    const VImage texture = chirp(width).zoom(1, height) + chirp(height).rot90().zoom(width, 1);
    const VImage dx = x - width / 3;
    const VImage dy = y - height / 3;
    const VImage disc = (dx * dx + dy * dy < height * height / 16).ifthenelse(60.0, 0.0);
    return (VImage::bandjoin({x.linear(160.0 / width, 40.0) + disc,
                              y.linear(150.0 / height, 50.0) + texture,
                              (x + y).linear(110.0 / (width + height), 80.0) - disc})
            + noise)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

void MakePictures()
{
    // Made once: the file and its preview would each compute it again.
    const VImage picture = CameraPicture(6000, 4000).copy_memory();
    const QByteArray jpeg = test::JpegBytes(picture, 92);
    const QByteArray stamp = test::JpegBytes(picture.resize(240.0 / 6000), 80);
    World->FileBytes = jpeg.size();
    World->Files << World->Env->WriteFile(QStringLiteral("pictures/IMG_0001.JPG"),
                                          test::WithStamp(jpeg, stamp, 1))
                 << World->Env->WriteFile(QStringLiteral("pictures/IMG_0002.JPG"),
                                          test::WithStamp(jpeg, stamp, 6));
}

// Prints 10 x 15, always cropped, with the demo dealer's texts.
void SetUpDealer()
{
    test::TTempEnvironment& env = *World->Env;
    test::InstallQuietDemo(env, QStringLiteral("CS_INTELLIGENTALWAYSCROP=1\r\n"));
    QFile german(env.ProgramDir() + QStringLiteral("/lang.def.DE"));
    if (german.open(QIODevice::ReadOnly))
        env.WriteFile(QStringLiteral("program/lang.def"), german.readAll());
    ResetLanguageManager();
    Individualization(true);
    env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"),
                  "[1]\r\nid=10\r\nname=10 x 15\r\nprice=0.3\r\nwidth=100\r\nheight=150\r\n");
    ResetCatalogue();
    Catalogue().LoadCatalogue();
    InitImaging();
}

// Counts the paints of one widget.
class TPaintCount : public QObject {
public:
    explicit TPaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double CpuMsSince(std::clock_t start)
{
    return 1000.0 * double(std::clock() - start) / CLOCKS_PER_SEC;
}

QString SizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Until the widget has painted once; false after five seconds without.
bool WaitForPaint(const TPaintCount& painted)
{
    const auto start = std::chrono::steady_clock::now();
    while (painted.Count == 0) {
        if (MsSince(start) > 5000)
            return false;
        QApplication::processEvents();
    }
    return true;
}

void Open(benchmark::State& state, int index, size_t line)
{
    double total = 0, slowest = 0, totalCpu = 0;
    QSize formSize, boxSize;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t startCpu = std::clock();
        auto form = std::make_unique<TEditPicForm>(*World->List, World->Settings);
        TPaintCount painted(form->PaintBox);
        if (!form->Open(index)) {
            state.SkipWithError("the form did not open");
            break;
        }
        form->show();
        if (!WaitForPaint(painted)) {
            state.SkipWithError("the picture was never painted");
            break;
        }
        const double ms = MsSince(start);
        const double cpuMs = CpuMsSince(startCpu);
        state.SetIterationTime(ms / 1000);
        total += ms;
        totalCpu += cpuMs;
        slowest = std::max(slowest, ms);
        formSize = form->size();
        boxSize = form->PaintBox->size();
        form.reset();
        QApplication::processEvents();
    }
    if (state.error_occurred())
        return;
    const double n = double(state.iterations());
    state.counters["open_ms"] = total / n;
    state.counters["max_open_ms"] = slowest;
    state.counters["open_cpu_ms"] = totalCpu / n;
    state.counters["goal_ratio"] = total / n / OpenGoalMs; // below 1: goal met
    Record(line, std::string("open ") + PictureNames[index], formSize, boxSize, total / n, slowest,
           totalCpu / n, OpenGoalMs);
}

enum class TGrip { Corner, Inside };

// Sends mouse events to the frame as a hand would: the position in global coordinates, the
// local one wherever the frame now is.
class TPointer {
public:
    explicit TPointer(TStretchHandleSimple* frame)
        : Frame(frame)
    {
    }
    void Press(const QPoint& local)
    {
        Start = Frame->mapToGlobal(local);
        Send(QEvent::MouseButtonPress, Start, Qt::LeftButton, Qt::LeftButton);
    }
    void MoveBy(const QPoint& delta)
    {
        Last = Start + delta;
        Send(QEvent::MouseMove, Last, Qt::NoButton, Qt::LeftButton);
    }
    void Release() { Send(QEvent::MouseButtonRelease, Last, Qt::LeftButton, Qt::NoButton); }

private:
    void Send(QEvent::Type type, const QPoint& global, Qt::MouseButton button,
              Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(Frame->mapFromGlobal(global)), QPointF(global), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(Frame, &event);
    }

    TStretchHandleSimple* Frame;
    QPoint Start, Last;
};

// 0, 1, ..., steps, steps - 1, ..., 1, 0, 1, ...
int Triangle(long i, int steps)
{
    const long phase = i % (2L * steps);
    return int(phase <= steps ? phase : 2L * steps - phase);
}

// The form on the picture at that size (an empty size: as it opens), the frame dragged by a
// grip; an iteration is one move and its repaint.
void Drag(benchmark::State& state, int index, QSize size, TGrip grip, size_t line)
{
    TEditPicForm form(*World->List, World->Settings);
    if (!form.Open(index)) {
        state.SkipWithError("the form did not open");
        return;
    }
    form.show();
    QApplication::processEvents();
    if (!size.isEmpty()) {
        // The sizes are those of the form maximised on smaller and larger screens than the
        // benchmark's one: its minimum for this screen would not let it that small.
        form.setMinimumSize(0, 0);
        form.resize(size);
        QApplication::processEvents();
    }
    TStretchHandleSimple* frame = form.Frame;
    if (!frame->isVisible()) {
        state.SkipWithError("no crop frame");
        return;
    }
    TPointer pointer(frame);
    const QSize box = form.PaintBox->size();
    constexpr int Step = 4; // pixels per move, as a steady hand gives them
    QPoint from, reach;
    if (grip == TGrip::Corner) {
        from = QPoint(frame->width() - 3, frame->height() - 3);
        reach = -QPoint(frame->width() * 2 / 5, frame->height() * 2 / 5);
    } else {
        // Smaller first, so that it has room to move.
        pointer.Press(QPoint(frame->width() - 3, frame->height() - 3));
        pointer.MoveBy(-QPoint(frame->width() * 2 / 5, frame->height() * 2 / 5));
        pointer.Release();
        QApplication::processEvents();
        from = QPoint(frame->width() / 2, frame->height() / 2);
        reach = QPoint((box.width() - frame->width()) * 9 / 10,
                       (box.height() - frame->height()) * 9 / 10);
    }
    const int steps = std::max(1, std::max(std::abs(reach.x()), std::abs(reach.y())) / Step);
    TPaintCount painted(form.PaintBox);
    pointer.Press(from);
    QApplication::processEvents();
    painted.Count = 0;
    double total = 0, slowest = 0, totalCpu = 0;
    long move = 0;
    for (auto _ : state) {
        ++move;
        const int at = Triangle(move, steps);
        const QPoint delta(reach.x() * at / steps, reach.y() * at / steps);
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t startCpu = std::clock();
        pointer.MoveBy(delta);
        // The repaint the move asked for, as the event loop would deliver it next.
        QApplication::processEvents();
        const double ms = MsSince(start);
        const double cpuMs = CpuMsSince(startCpu);
        state.SetIterationTime(ms / 1000);
        total += ms;
        totalCpu += cpuMs;
        slowest = std::max(slowest, ms);
    }
    pointer.Release();
    QApplication::processEvents();
    const double n = double(state.iterations());
    state.counters["frame_ms"] = total / n;
    state.counters["max_frame_ms"] = slowest;
    state.counters["frame_cpu_ms"] = totalCpu / n;
    state.counters["paints_per_move"] = painted.Count / n;
    state.counters["goal_ratio"] = total / n / FrameGoalMs; // below 1: goal met
    const std::string what = grip == TGrip::Corner ? "corner drag " : "move drag ";
    Record(line, what + PictureNames[index], form.size(), box, total / n, slowest, totalCpu / n,
           FrameGoalMs);
}

// The form's rendering of the picture step by step, each timed on its own; the box is the
// paint box of the form at its default size.
void Steps(benchmark::State& state, int index)
{
    QSize box;
    {
        TEditPicForm form(*World->List, World->Settings);
        if (!form.Open(index)) {
            state.SkipWithError("the form did not open");
            return;
        }
        form.show();
        QApplication::processEvents();
        box = form.PaintBox->size();
    }
    const TNodeStructure& item = World->List->Item(index);
    const QString path = item.PicturePath;
    std::map<std::string, double> ms;
    auto step = [&ms](const char* name, auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms[name] += MsSince(start);
    };
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QSize screen = QGuiApplication::primaryScreen()->availableSize();
        if (item.Rotation % 180 != 0)
            screen.transpose();
        TFileInfo info;
        step("1_info_ms", [&] { info = GetFileInfo(path); });
        const QSize stored(info.Width, info.Height);
        const QSize target = stored.boundedTo(stored.scaled(screen, Qt::KeepAspectRatio));
        TImage picture;
        step("2_load_scaled_ms",
             [&] { picture = LoadScaled(path, QRect(), target.width(), target.height()); });
        step("3_rotate_ms", [&] { picture = Rotate(picture, item.Rotation); });
        QImage normal, dark;
        step("4_to_qimage_ms", [&] { normal = ToQImage(picture); });
        TImage darkened;
        step("5_adjust_dark_ms", [&] { darkened = Adjust(picture, DarkBrightness, 0, 1.0, 0); });
        step("6_dark_to_qimage_ms", [&] { dark = ToQImage(darkened); });
        QPixmap scaledNormal, scaledDark;
        step("7_scale_to_box_ms", [&] {
            scaledNormal = QPixmap::fromImage(
                normal.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            scaledDark = QPixmap::fromImage(
                dark.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        });
        QImage target32(box, QImage::Format_RGB32);
        step("8_paint_ms", [&] {
            QPainter painter(&target32);
            painter.drawPixmap(0, 0, scaledDark);
            const QRect crop(box.width() / 5, box.height() / 5, box.width() / 2, box.height() / 2);
            painter.drawPixmap(crop, scaledNormal, crop);
        });
        benchmark::DoNotOptimize(target32.constBits());
        state.SetIterationTime(MsSince(start) / 1000);
    }
    for (const auto& [name, total] : ms)
        state.counters[name] = total / double(state.iterations());
    state.counters["box_w"] = box.width();
    state.counters["box_h"] = box.height();
}

void PrintSummary()
{
    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    std::printf("\nEdit form on a 24 MP camera JPEG (6000 x 4000, %.1f MB), screen %s\n",
                double(World->FileBytes) / 1e6, qPrintable(SizeText(screen)));
    std::printf("%-22s %-10s %-10s %9s %9s %9s %7s  %s\n", "", "form", "paint box", "mean ms",
                "max ms", "cpu ms", "goal", "met");
    for (const TLine& line : Summary) {
        if (line.Form.isEmpty())
            continue;
        std::printf("%-22s %-10s %-10s %9.2f %9.2f %9.2f %7.0f  %s\n", line.What.c_str(),
                    qPrintable(SizeText(line.Form)), qPrintable(SizeText(line.Box)), line.MeanMs,
                    line.MaxMs, line.CpuMs, line.Goal, line.MeanMs < line.Goal ? "yes" : "NO");
    }
}

// Offscreen, every show of the form says this; the rest goes through.
QtMessageHandler Previous = nullptr;
void Quieter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    if (Previous)
        Previous(type, context, message);
}

// "--screen=WxH" taken out of the arguments.
QSize ScreenFrom(int& argc, char** argv)
{
    QSize screen(1920, 1080);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--screen=", 9) == 0) {
            const QStringList parts = QString::fromLatin1(argv[i] + 9).split(QLatin1Char('x'));
            if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
                screen = QSize(parts[0].toInt(), parts[1].toInt());
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return screen;
}

void Register()
{
    for (int index : {0, 1}) {
        const std::string picture = PictureNames[index];
        const size_t line = Summary.size();
        Summary.emplace_back();
        benchmark::RegisterBenchmark(
            ("Open/" + picture).c_str(),
            [index, line](benchmark::State& state) { Open(state, index, line); })
            ->Iterations(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    const struct {
        const char* Name;
        QSize Size;
    } sizes[] = {
        {"default", QSize()}, {"1366x708", QSize(1366, 708)}, {"1920x1020", QSize(1920, 1020)}};
    for (int index : {0, 1}) {
        for (const auto& size : sizes) {
            for (TGrip grip : {TGrip::Corner, TGrip::Inside}) {
                const std::string name = std::string("Drag/")
                                         + (grip == TGrip::Corner ? "corner/" : "inside/")
                                         + PictureNames[index] + "/" + size.Name;
                const QSize formSize = size.Size;
                const size_t line = Summary.size();
                Summary.emplace_back();
                benchmark::RegisterBenchmark(
                    name.c_str(),
                    [index, formSize, grip, line](benchmark::State& state) {
                        Drag(state, index, formSize, grip, line);
                    })
                    ->Iterations(300)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    for (int index : {0, 1}) {
        benchmark::RegisterBenchmark(("Steps/" + std::string(PictureNames[index])).c_str(),
                                     [index](benchmark::State& state) { Steps(state, index); })
            ->Iterations(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace
} // namespace ovo

int main(int argc, char** argv)
{
    using namespace ovo;
    const QSize screen = ScreenFrom(argc, argv);
    // Settings, catalogue and pictures go to a temporary home, never the user's.
    test::TTempEnvironment env;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        const QString screens =
            QStringLiteral("{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, "
                           "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                           "\"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                .arg(screen.width())
                .arg(screen.height());
        const QString config = env.WriteFile(QStringLiteral("offscreen.json"), screens.toUtf8());
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    }
    QApplication application(argc, argv);
    Previous = qInstallMessageHandler(Quieter);
    // Nobody answers: a question would mean the benchmark measured something else.
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    test::TScriptedAnswerer answers;
    answers.Answer = mrAbort;

    TWorld world;
    world.Env = &env;
    World = &world;
    SetUpDealer();
    MakePictures();
    world.List = std::make_unique<TOrderList>(world.Settings, PictureOpener(160));
    if (world.List->CreateItems(world.Files, false, 1, QStringLiteral("10"), true, -1) != 2) {
        std::fprintf(stderr, "the pictures did not go into the order\n");
        return 1;
    }
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    for (const auto& question : answers.Asked)
        std::fprintf(stderr, "asked: %s\n", qPrintable(question.Text));
    world.List.reset();
    World = nullptr;
    return answers.Asked.isEmpty() ? 0 : 3;
}
