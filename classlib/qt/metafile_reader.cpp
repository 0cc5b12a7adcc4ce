#include "metafile_reader.h"

#include <csignal>
#include <exception>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

namespace classlib {

namespace {

// A metafile is drawn no larger than this either way; the pane shows it scaled.
constexpr int kLargestDrawn = 1024;
// What the helper may take. A hostile file that runs away in the parser is cut
// off by these, and the pane shows nothing for it.
constexpr int kWallMilliseconds = 8000;
constexpr rlim_t kCpuSeconds = 4;
constexpr rlim_t kAddressSpace = rlim_t{1} << 30;
constexpr qsizetype kHeaderBytes = 20;
constexpr qsizetype kMaxOutput = kHeaderBytes + qsizetype{kLargestDrawn} * kLargestDrawn * 4;

QString helperPath()
{
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/" QUILLMERE_METAFILE_HELPER_INSTALLED);
#ifdef QUILLMERE_METAFILE_HELPER_BUILT
    if (!QFileInfo(installed).isExecutable())
        return QStringLiteral(QUILLMERE_METAFILE_HELPER_BUILT);
#endif
    return installed;
}

int screenPpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int ppi = screen ? qRound(screen->logicalDotsPerInchY()) : 0;
    return ppi > 0 ? ppi : 96;
}

// Runs in the helper's process between fork and exec: only calls safe there.
void limitHelper()
{
    const auto limit = [](int resource, rlim_t value) {
        const rlimit bound{value, value};
        setrlimit(resource, &bound);
    };
    limit(RLIMIT_CPU, kCpuSeconds);
    limit(RLIMIT_CORE, 0);
    // It writes no files: a write fails rather than ending it.
    std::signal(SIGXFSZ, SIG_IGN);
    limit(RLIMIT_FSIZE, 0);
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer reserves far more address space than this up front.
    limit(RLIMIT_AS, kAddressSpace);
#endif
}

std::uint32_t le32(const QByteArray& bytes, qsizetype at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The helper's whole output, or nothing when it failed, overran its limits or
// wrote more than a picture of the largest size.
std::optional<QByteArray> runHelper(const std::string& path)
{
    QProcess helper;
    helper.setProgram(helperPath());
    helper.setArguments({QFile::decodeName(path.c_str()), QString::number(screenPpi()),
                         QString::number(kLargestDrawn)});
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(environment);
    helper.setChildProcessModifier(limitHelper);
    helper.start(QIODevice::ReadOnly);
    if (!helper.waitForStarted())
        return std::nullopt;

    const QDeadlineTimer deadline(kWallMilliseconds);
    QByteArray output;
    while (helper.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        helper.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        output += helper.readAllStandardOutput();
        if (output.size() > kMaxOutput)
            break;
    }
    if (helper.state() != QProcess::NotRunning) {
        helper.kill();
        helper.waitForFinished();
        return std::nullopt;
    }
    output += helper.readAllStandardOutput();
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0 || output.size() > kMaxOutput)
        return std::nullopt;
    return output;
}

std::optional<preview::Picture> readDrawnMetafile(const std::string& path)
{
    const std::optional<QByteArray> output = runHelper(path);
    if (!output || output->size() < kHeaderBytes || !output->startsWith("QMF1"))
        return std::nullopt;
    const auto width = le32(*output, 4), height = le32(*output, 8);
    const auto drawnWidth = le32(*output, 12), drawnHeight = le32(*output, 16);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX || drawnWidth == 0 ||
        drawnHeight == 0 || drawnWidth > kLargestDrawn || drawnHeight > kLargestDrawn ||
        output->size() != kHeaderBytes + qsizetype{drawnWidth} * drawnHeight * 4)
        return std::nullopt;

    // The drawn pixels stand for the picture at its own size, which may be larger.
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(std::size_t{drawnWidth} * drawnHeight);
    for (std::size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = le32(*output, kHeaderBytes + static_cast<qsizetype>(4 * i));
    const Size size{static_cast<int>(width), static_cast<int>(height)};
    const auto w = static_cast<std::int64_t>(drawnWidth), h = static_cast<std::int64_t>(drawnHeight);
    return preview::Picture{size, [pixels, size, w, h](int x, int y) {
                                const std::int64_t dx = std::int64_t{x} * w / size.width;
                                const std::int64_t dy = std::int64_t{y} * h / size.height;
                                return (*pixels)[static_cast<std::size_t>(dy * w + dx)];
                            }};
}

}  // namespace

std::optional<preview::Picture> readMetafile(const std::string& path)
{
    // A file that can't be shown is no error to the user, whatever failed.
    try {
        return readDrawnMetafile(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace classlib
