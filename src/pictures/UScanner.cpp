/*
 * Drives SANE scanners: it lists the devices and scans pages from one into JPEG files under the
 * program folder's Temp directory. Each public call opens a TSaneSession, which holds one
 * process-wide mutex from before sane_init until after sane_exit, so sessions never overlap.
 * Acquire opens a TDevice, sets the caller's options by name, then reads pages until a non-feeder
 * source has given one, a feeder runs empty, or MaxPages is reached. Each page is one to three
 * frames that ReadFrame reads to end of data; SavePage turns them into 8-bit grey or RGB and
 * writes them through SaveJpeg. Acquire reports failures as text in its result, while ScanSources
 * throws when SANE does not start.
 */
#include "UScanner.h"

#include "UImagingToolkit.h"
#include "platform/UFolders.h"

#include <QDir>
#include <QFileInfo>

#include <sane/sane.h>
#include <sane/saneopts.h>
#include <vips/vips8>

#include <cstring>
#include <mutex>
#include <optional>

namespace ovo {

namespace {

// A scan is written once and printed from: next to no loss.
constexpr int ScanQuality = 95;
// A feeder that never runs empty must not fill the disk.
constexpr int MaxPages = 1000;
// 1200 dpi A4 in 48-bit colour stays below this.
constexpr qsizetype MaxFrameBytes = qsizetype(1) << 31;

// sane_init and sane_exit are process-wide: one session at a time.
std::mutex SessionMutex;

class TSaneSession {
public:
    TSaneSession()
        : Lock(SessionMutex)
    {
        // SANE requires the version out-parameter. No authorization callback is passed.
        SANE_Int version = 0;
        Status = sane_init(&version, nullptr);
    }
    ~TSaneSession()
    {
        // sane_exit is called only after a successful sane_init.
        if (Started())
            sane_exit();
    }
    TSaneSession(const TSaneSession&) = delete;
    TSaneSession& operator=(const TSaneSession&) = delete;

    bool Started() const { return Status == SANE_STATUS_GOOD; }
    SANE_Status Status;

private:
    // Members are destroyed after the destructor body, so the mutex is still held while sane_exit
    // runs.
    std::unique_lock<std::mutex> Lock;
};

class TDevice {
public:
    explicit TDevice(SANE_Handle handle)
        : Handle(handle)
    {
    }
    ~TDevice()
    {
        // Ends a batch or a scan in progress; harmless when none runs.
        sane_cancel(Handle);
        sane_close(Handle);
    }
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    SANE_Handle Handle;
};

QString StatusText(SANE_Status status)
{
    return QString::fromUtf8(sane_strstatus(status));
}

struct TOption {
    SANE_Int Index;
    const SANE_Option_Descriptor* Descriptor;
};

// Descriptors are looked up anew each time: setting one option may change the others.
std::optional<TOption> FindOption(SANE_Handle handle, const QByteArray& name)
{
    SANE_Int count = 0;
    // By the SANE standard, option 0 holds the option count as an integer, so the search starts at
    // index 1.
    const SANE_Option_Descriptor* first = sane_get_option_descriptor(handle, 0);
    if (!first || first->type != SANE_TYPE_INT
        || sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr)
               != SANE_STATUS_GOOD)
        return std::nullopt;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle, i);
        // Entries with no name, such as group headers, are skipped. The first descriptor whose
        // name matches wins.
        if (descriptor && descriptor->name && name == descriptor->name)
            return TOption{i, descriptor};
    }
    return std::nullopt;
}

// Empty on success, else why the value was refused.
QString SetOption(SANE_Handle handle, const QByteArray& name, const QByteArray& value)
{
    const QString label = QString::fromUtf8(name);
    const std::optional<TOption> option = FindOption(handle, name);
    if (!option)
        return QStringLiteral("no option \"%1\"").arg(label);
    const SANE_Option_Descriptor& d = *option->Descriptor;
    if (!SANE_OPTION_IS_ACTIVE(d.cap) || !SANE_OPTION_IS_SETTABLE(d.cap))
        return QStringLiteral("option \"%1\" cannot be set now").arg(label);
    // The lowercased text is used only for booleans; numbers use the trimmed value and strings the
    // raw one.
    const QByteArray text = value.trimmed().toLower();
    bool readable = true;
    // The buffer holds d.size bytes in words plus one spare word, and at least one element. For
    // example, a 12-byte vector option gets 4 words, and every word is filled.
    std::vector<SANE_Word> words(size_t(std::max<SANE_Int>(d.size, 1)) / sizeof(SANE_Word) + 1);
    std::vector<char> string;
    void* data = words.data();
    switch (d.type) {
    case SANE_TYPE_BOOL: {
        // Only yes/true/1 and no/false/0 are accepted, in any case; "on" marks the value
        // unreadable.
        const bool yes = text == "yes" || text == "true" || text == "1";
        readable = yes || text == "no" || text == "false" || text == "0";
        words[0] = yes ? SANE_TRUE : SANE_FALSE;
        break;
    }
    case SANE_TYPE_INT:
        // A vector option gets the value in every element.
        std::fill(words.begin(), words.end(), SANE_Word(value.trimmed().toInt(&readable)));
        break;
    case SANE_TYPE_FIXED:
        // The number is converted to SANE's fixed-point form, so 300.5 is stored as
        // SANE_FIX(300.5).
        std::fill(words.begin(), words.end(), SANE_FIX(value.trimmed().toDouble(&readable)));
        break;
    case SANE_TYPE_STRING:
        string.assign(size_t(std::max<SANE_Int>(d.size, 1)), '\0');
        // The buffer is zero-filled and at most size-1 bytes are copied, so the string stays
        // terminated; longer values are cut off.
        std::strncpy(string.data(), value.constData(), string.size() - 1);
        data = string.data();
        break;
    // Button and group options carry no value.
    default:
        return QStringLiteral("option \"%1\" takes no value").arg(label);
    }
    if (!readable)
        return QStringLiteral("\"%1\" is no value for option \"%2\"")
            .arg(QString::fromUtf8(value), label);
    SANE_Int info = 0;
    const SANE_Status status =
        sane_control_option(handle, option->Index, SANE_ACTION_SET_VALUE, data, &info);
    if (status != SANE_STATUS_GOOD)
        return QStringLiteral("option \"%1\": %2").arg(label, StatusText(status));
    return QString();
}

QByteArray StringOption(SANE_Handle handle, const QByteArray& name)
{
    const std::optional<TOption> option = FindOption(handle, name);
    // Returns empty when the option is missing, is not a string, is inactive or cannot be read.
    if (!option || option->Descriptor->type != SANE_TYPE_STRING || option->Descriptor->size < 1
        || !SANE_OPTION_IS_ACTIVE(option->Descriptor->cap))
        return QByteArray();
    // One extra zero byte keeps the text terminated even if the backend fills all size bytes.
    std::vector<char> value(size_t(option->Descriptor->size) + 1, '\0');
    if (sane_control_option(handle, option->Index, SANE_ACTION_GET_VALUE, value.data(), nullptr)
        != SANE_STATUS_GOOD)
        return QByteArray();
    return QByteArray(value.data());
}

// Dots per inch, 0 when the source does not say.
double Resolution(SANE_Handle handle)
{
    const std::optional<TOption> option = FindOption(handle, SANE_NAME_SCAN_RESOLUTION);
    // At least one word of storage is needed; for a vector option, only its first element is used.
    if (!option || option->Descriptor->size < SANE_Int(sizeof(SANE_Word)))
        return 0;
    const SANE_Value_Type type = option->Descriptor->type;
    std::vector<SANE_Word> value(size_t(option->Descriptor->size) / sizeof(SANE_Word));
    if ((type != SANE_TYPE_INT && type != SANE_TYPE_FIXED)
        || sane_control_option(handle, option->Index, SANE_ACTION_GET_VALUE, value.data(), nullptr)
               != SANE_STATUS_GOOD)
        return 0;
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(value[0]) : double(value[0]);
}

// Matches the source name without regard to case, so "ADF Front" counts as a feeder and "Flatbed"
// does not.
bool IsFeeder(const QByteArray& source)
{
    const QByteArray text = source.toLower();
    return text.contains("adf") || text.contains("feeder") || text.contains("automatic");
}

struct TFrame {
    SANE_Parameters Parameters{};
    QByteArray Data;
};

enum class TRead { Done, Cancelled, Failed };

TRead ReadFrame(SANE_Handle handle, TFrame& frame, const std::function<bool()>& cancelled,
                QString& error)
{
    // lines is -1 when the backend cannot tell, as with hand scanners; the reservation never
    // exceeds MaxFrameBytes.
    if (frame.Parameters.lines > 0 && frame.Parameters.bytes_per_line > 0)
        frame.Data.reserve(std::min<qsizetype>(
            qsizetype(frame.Parameters.lines) * frame.Parameters.bytes_per_line, MaxFrameBytes));
    SANE_Byte buffer[65536];
    for (;;) {
        // Cancellation is checked before each read, so it takes effect within one read of at most
        // 64 KiB.
        if (cancelled && cancelled())
            return TRead::Cancelled;
        SANE_Int length = 0;
        const SANE_Status status = sane_read(handle, buffer, sizeof buffer, &length);
        if (status == SANE_STATUS_EOF)
            return TRead::Done;
        if (status == SANE_STATUS_CANCELLED)
            return TRead::Cancelled;
        if (status != SANE_STATUS_GOOD) {
            error = StatusText(status);
            return TRead::Failed;
        }
        // Checked before appending: a frame of exactly MaxFrameBytes is accepted, and one more
        // byte fails.
        if (frame.Data.size() + length > MaxFrameBytes) {
            error = QStringLiteral("page too large");
            return TRead::Failed;
        }
        frame.Data.append(reinterpret_cast<const char*>(buffer), length);
    }
}

// One sample as 8 bits. At one bit a set bit is black in grey frames and full intensity in
// colour frames.
uchar Sample(const uchar* row, int index, int depth, bool grey)
{
    if (depth == 8)
        return row[index];
    if (depth == 16) {
        // Only the high byte is kept: 0x12AB becomes 0x12.
        quint16 value = 0; // the machine's byte order
        std::memcpy(&value, row + 2 * index, 2);
        return uchar(value >> 8);
    }
    // Bits are counted from the top of each byte: index 10 reads byte 1 shifted right by 5.
    const bool set = (row[index / 8] >> (7 - index % 8)) & 1;
    // In a grey frame a set bit gives 0 (black); in a colour frame it gives 255.
    return set != grey ? 255 : 0;
}

// Gathers the frames of one page (one grey or colour frame, or a red, green and blue one)
// into 8-bit pixels and saves them.
QString SavePage(const std::vector<TFrame>& frames, double dpi, QString& error)
{
    // frames must not be empty; Acquire always passes at least one.
    const SANE_Parameters& first = frames.front().Parameters;
    const int width = first.pixels_per_line;
    // Any other layout gets three bands. A channel that no frame supplies stays 0, because the
    // pixel buffer starts zeroed.
    const bool grey = frames.size() == 1 && first.format == SANE_FRAME_GRAY;
    const int bands = grey ? 1 : 3;
    int height = -1;
    for (const TFrame& frame : frames) {
        const SANE_Parameters& p = frame.Parameters;
        const int samples = p.format == SANE_FRAME_RGB ? 3 : 1;
        if (p.depth != 1 && p.depth != 8 && p.depth != 16) {
            error = QStringLiteral("unsupported sample depth %1").arg(p.depth);
            return QString();
        }
        // A row must have room for every sample. For example, 2550 RGB pixels at 8 bits need 61200
        // bits, so bytes_per_line must be at least 7650.
        if (p.pixels_per_line != width || width < 1 || p.bytes_per_line < 1
            || qint64(width) * samples * p.depth > qint64(p.bytes_per_line) * 8) {
            error = QStringLiteral("inconsistent frame size");
            return QString();
        }
        // A hand scanner tells the number of lines only by the data it sends.
        int lines = int(frame.Data.size() / p.bytes_per_line);
        if (p.lines > 0)
            lines = std::min(lines, p.lines);
        height = height < 0 ? lines : std::min(height, lines);
    }
    if (height < 1) {
        error = QStringLiteral("no image data");
        return QString();
    }
    std::vector<uchar> pixels(size_t(width) * size_t(height) * size_t(bands));
    for (const TFrame& frame : frames) {
        const SANE_Parameters& p = frame.Parameters;
        const int samples = p.format == SANE_FRAME_RGB ? 3 : 1;
        // RGB frames write three samples starting at channel 0; red and grey frames use 0, green 1
        // and blue 2.
        int channel = 0; // grey, or the first of the interleaved colours
        if (p.format == SANE_FRAME_GREEN)
            channel = 1;
        else if (p.format == SANE_FRAME_BLUE)
            channel = 2;
        const auto* data = reinterpret_cast<const uchar*>(frame.Data.constData());
        for (int y = 0; y < height; ++y) {
            const uchar* row = data + qsizetype(y) * p.bytes_per_line;
            uchar* out = pixels.data() + (size_t(y) * width) * bands;
            for (int x = 0; x < width; ++x) {
                for (int s = 0; s < samples; ++s)
                    out[x * bands + channel + s] =
                        Sample(row, x * samples + s, p.depth, p.format == SANE_FRAME_GRAY);
            }
        }
    }
    // The name is chosen first so that an imaging error message can name the file.
    const QString file = NextScanFile();
    try {
        InitImaging();
        // The image reads straight from the pixels vector, which stays alive until SaveJpeg has
        // written the file.
        vips::VImage image = vips::VImage::new_from_memory(pixels.data(), pixels.size(), width,
                                                           height, bands, VIPS_FORMAT_UCHAR);
        // Resolution is stored in pixels per millimetre: 300 dpi gives about 11.81, and an unknown
        // resolution gives 1.0.
        const double perMm = dpi > 0 ? dpi / 25.4 : 1.0;
        // copy sets the metadata without changing the pixels; a single grey band is tagged as B_W.
        image = image.copy(
            vips::VImage::option()
                ->set("interpretation", grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB)
                ->set("xres", perMm)
                ->set("yres", perMm));
        SaveJpeg(TImage(image), file, ScanQuality);
    } catch (const vips::VError& failure) {
        // Clears the library's error buffer so that a later failure does not repeat this message.
        vips_error_clear();
        error = file + QLatin1Char('\n') + QString::fromUtf8(failure.what()).trimmed();
        return QString();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
        return QString();
    }
    return file;
}

} // namespace

// Throws when SANE fails to start, but returns an empty list when the device query fails.
std::vector<TScanSource> ScanSources()
{
    const TSaneSession session;
    if (!session.Started())
        throw TScanException("SANE: " + StatusText(session.Status).toStdString());
    const SANE_Device** devices = nullptr;
    std::vector<TScanSource> sources;
    // SANE_FALSE also lists network devices, not only local ones.
    if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices)
        return sources;
    // The list belongs to SANE and ends with the session.
    for (const SANE_Device** device = devices; *device; ++device) {
        const SANE_Device& d = **device;
        // A device with no name gets an empty name.
        sources.push_back({QByteArray(d.name ? d.name : ""), QString::fromUtf8(d.vendor),
                           QString::fromUtf8(d.model), QString::fromUtf8(d.type)});
    }
    return sources;
}

TScanResult Acquire(const QByteArray& source, const TScanOptions& options,
                    const std::function<bool()>& cancelled)
{
    TScanResult result;
    const TSaneSession session;
    if (!session.Started()) {
        result.Error = QStringLiteral("SANE: ") + StatusText(session.Status);
        return result;
    }
    SANE_Handle handle = nullptr;
    const SANE_Status opened = sane_open(source.constData(), &handle);
    if (opened != SANE_STATUS_GOOD || !handle) {
        result.Error = QString::fromUtf8(source) + QStringLiteral(": ") + StatusText(opened);
        return result;
    }
    // device is declared after session, so sane_close runs before sane_exit.
    const TDevice device(handle);
    // Options are set one at a time in the container's order, and the first refusal ends the scan.
    // Order matters because setting one option may activate another.
    for (const auto& [name, value] : options) {
        result.Error = SetOption(handle, name, value);
        if (!result.Error.isEmpty())
            return result;
    }
    // Read after the caller's options so that they reflect the chosen source and resolution.
    const bool feeder = IsFeeder(StringOption(handle, SANE_NAME_SCAN_SOURCE));
    const double dpi = Resolution(handle);

    for (int page = 0; page < MaxPages; ++page) {
        std::vector<TFrame> frames;
        // Each frame needs its own sane_start; a page ends at the frame marked last, or after
        // three separate colour frames.
        do {
            if (cancelled && cancelled()) {
                result.Cancelled = true;
                return result;
            }
            const SANE_Status started = sane_start(handle);
            // An empty feeder after the first page is the normal end of a batch.
            if (started == SANE_STATUS_NO_DOCS && feeder && page > 0 && frames.empty())
                return result;
            if (started != SANE_STATUS_GOOD) {
                result.Error = StatusText(started);
                return result;
            }
            TFrame frame;
            const SANE_Status described = sane_get_parameters(handle, &frame.Parameters);
            if (described != SANE_STATUS_GOOD) {
                result.Error = StatusText(described);
                return result;
            }
            switch (ReadFrame(handle, frame, cancelled, result.Error)) {
            case TRead::Done:
                break;
            case TRead::Cancelled:
                result.Cancelled = true;
                return result;
            case TRead::Failed:
                return result;
            }
            frames.push_back(std::move(frame));
        } while (!frames.back().Parameters.last_frame && frames.size() < 3);
        // On failure, Files keeps the pages saved earlier and Error says why this page was not.
        const QString file = SavePage(frames, dpi, result.Error);
        if (file.isEmpty())
            return result;
        result.Files << file;
        // A flatbed or other non-feeder source gives exactly one page.
        if (!feeder)
            break;
    }
    // Reached only when a feeder has supplied MaxPages pages; all of them are kept.
    return result;
}

QString NextScanFile()
{
    // ProgramFolder is joined directly with "Temp/".
    const QString folder = ProgramFolder() + QStringLiteral("Temp/");
    QDir().mkpath(folder);
    // The lowest free number is taken, so gaps are reused: if Scan1 and Scan3 exist, Scan2.jpg is
    // returned.
    for (int n = 1;; ++n) {
        const QString file = folder + QStringLiteral("Scan%1.jpg").arg(n);
        if (!QFileInfo::exists(file))
            return file;
    }
}

} // namespace ovo
