// The real player heard through a sound server: a private PulseAudio with a null sink, whose
// monitor is recorded while the player plays. Tones of known pitch tell the sounds apart.
#include "TAudioManager.h"
#include "TestRegistry.h"

#include <cmath>
#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

constexpr int kRecordRate = 16000;
constexpr int kWindow = kRecordRate / 25; // 40 ms
constexpr double kLow = 440.0, kHigh = 1200.0;

// A mono 16-bit WAV file of a steady tone.
QByteArray Tone(double hz, double seconds, double amplitude = 0.5)
{
    const int rate = 44100;
    const int samples = int(seconds * rate);
    QByteArray wav(44 + samples * 2, Qt::Uninitialized);
    char* p = wav.data();
    const auto u32 = [&p](int at, quint32 v) { qToLittleEndian<quint32>(v, p + at); };
    const auto u16 = [&p](int at, quint16 v) { qToLittleEndian<quint16>(v, p + at); };
    memcpy(p, "RIFF", 4);
    u32(4, quint32(wav.size() - 8));
    memcpy(p + 8, "WAVEfmt ", 8);
    u32(16, 16);
    u16(20, 1);
    u16(22, 1);
    u32(24, rate);
    u32(28, rate * 2);
    u16(32, 2);
    u16(34, 16);
    memcpy(p + 36, "data", 4);
    u32(40, quint32(samples * 2));
    for (int i = 0; i < samples; ++i) {
        const double v = amplitude * std::sin(2 * M_PI * hz * i / rate) * 32767;
        qToLittleEndian<qint16>(qint16(v), p + 44 + i * 2);
    }
    return wav;
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The strength of one frequency in a window of samples (Goertzel), 0 to about 1 for a full
// scale tone.
double Level(const qint16* s, int n, double hz)
{
    const double k = 2 * std::cos(2 * M_PI * hz / kRecordRate);
    double a = 0, b = 0;
    for (int i = 0; i < n; ++i) {
        const double c = s[i] / 32768.0 + k * a - b;
        b = a;
        a = c;
    }
    return std::sqrt(std::max(0.0, a * a + b * b - k * a * b)) * 2 / n;
}

// What was heard in each 40 ms: 'L' the low tone, 'H' the high one, 'B' both, '.' neither.
QString Heard(const QByteArray& pcm)
{
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    const int n = int(pcm.size() / 2);
    QString out;
    for (int at = 0; at + kWindow <= n; at += kWindow) {
        const bool low = Level(s + at, kWindow, kLow) > 0.05;
        const bool high = Level(s + at, kWindow, kHigh) > 0.05;
        out += low && high ? u'B' : low ? u'L' : high ? u'H' : u'.';
    }
    return out;
}

// A private sound server with one null sink, for this process only.
class TSoundServer
{
public:
    TSoundServer()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (exe.isEmpty() || !FDir.isValid()) {
            FWhy = QStringLiteral("pulseaudio is not installed (scripts/install-deps.sh)");
            return;
        }
        FSocket = FDir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), FDir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.path());
        FServer.setProcessEnvironment(env);
        FServer.setProcessChannelMode(QProcess::MergedChannels);
        FServer.start(
            exe, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                  QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                  QStringLiteral("-L"),
                  QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + FSocket,
                  QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=tavlora_null")});
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && FServer.state() != QProcess::NotRunning &&
               !QFile::exists(FSocket))
            FServer.waitForReadyRead(50);
        if (!QFile::exists(FSocket)) {
            FWhy = QStringLiteral("pulseaudio did not start: ") +
                   QString::fromLocal8Bit(FServer.readAll()).right(400);
            return;
        }
        // Read by the audio stack when it first connects, which is after this.
        qputenv("PULSE_SERVER", ("unix:" + FSocket).toLocal8Bit());
    }
    ~TSoundServer()
    {
        FServer.terminate();
        if (!FServer.waitForFinished(3000)) FServer.kill();
        FServer.waitForFinished(1000);
    }

    QString Why() const { return FWhy; }

    // Starts recording what the sink plays.
    bool StartRecording()
    {
        FRecorder.setProgram(QStandardPaths::findExecutable(QStringLiteral("parec")));
        FRecorder.setArguments(
            {QStringLiteral("--server=unix:") + FSocket,
             QStringLiteral("--device=tavlora_null.monitor"), QStringLiteral("--raw"),
             QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
             QStringLiteral("--rate=%1").arg(kRecordRate), QStringLiteral("--latency-msec=20")});
        FRecorder.start();
        if (!FRecorder.waitForStarted(3000)) return false;
        // Wait for the first bytes: from then on the sink is being heard.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000 && FRecorder.bytesAvailable() == 0)
            FRecorder.waitForReadyRead(50);
        FRecorder.readAll();
        return true;
    }
    // Records on for ms while the event loop runs, then gives everything recorded.
    QByteArray Record(int ms)
    {
        QByteArray pcm;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QTest::qWait(20);
            pcm += FRecorder.readAll();
        }
        return pcm;
    }
    void StopRecording()
    {
        FRecorder.kill();
        FRecorder.waitForFinished(2000);
    }

private:
    QTemporaryDir FDir;
    QString FSocket;
    QProcess FServer;
    QProcess FRecorder;
    QString FWhy;
};

TSoundServer* gServer = nullptr;

} // namespace

class TestPlayback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void newSoundCutsOffTheOnePlaying();
    void replacedFileIsHeardByLaterBoards();

private:
    QTemporaryDir FDir;
};

void TestPlayback::initTestCase()
{
    QVERIFY(gServer);
    if (!gServer->Why().isEmpty()) QSKIP(qPrintable(gServer->Why()));
    QVERIFY2(!QMediaDevices::audioOutputs().isEmpty(), "the null sink is no audio output");
    QVERIFY(FDir.isValid());
}

void TestPlayback::cleanupTestCase()
{
    if (gServer) gServer->StopRecording();
}

void TestPlayback::newSoundCutsOffTheOnePlaying()
{
    const QString longer = FDir.filePath("Checkmate.wav");
    const QString shorter = FDir.filePath("NewMove.wav");
    QVERIFY(Write(longer, Tone(kLow, 2.0)));
    QVERIFY(Write(shorter, Tone(kHigh, 0.5)));
    TAudioManager audio;
    audio.AddSound(longer);
    audio.AddSound(shorter);

    QVERIFY(gServer->StartRecording());
    QVERIFY(audio.PlaySound("Checkmate"));
    QByteArray pcm = gServer->Record(700);
    QVERIFY(audio.PlaySound("NewMove"));
    pcm += gServer->Record(2300);
    gServer->StopRecording();

    // The long tone, then the short one, then silence: the long one was not heard again.
    const QString heard = Heard(pcm);
    const qsizetype low = heard.indexOf(u'L');
    const qsizetype high = heard.indexOf(u'H');
    QVERIFY2(low >= 0 && high > low, qPrintable(heard));
    // A window or two of both as one sound gives way to the other.
    QVERIFY2(heard.indexOf(u'L', high + 3) < 0, qPrintable(heard));
    QVERIFY2(heard.count(u'H') >= 6, qPrintable(heard)); // about 0.5 s of it
    QVERIFY2(heard.right(10) == QString(10, u'.'), qPrintable(heard));
}

void TestPlayback::replacedFileIsHeardByLaterBoards()
{
    const QString sounds = FDir.filePath("Sounds/");
    QVERIFY(QDir().mkpath(sounds));
    const QString file = sounds + "NewMove.wav";
    QVERIFY(Write(file, Tone(kLow, 0.4)));

    const auto board = [&file] {
        // A board prepared now registers the sound folder's file and plays it.
        TAudioManager audio;
        audio.AddSound(file);
        if (!gServer->StartRecording() || !audio.PlaySound("NewMove")) return QString();
        const QString heard = Heard(gServer->Record(900));
        gServer->StopRecording();
        return heard;
    };
    const QString first = board();
    QVERIFY2(first.contains(u'L') && !first.contains(u'H'), qPrintable(first));

    // The teacher puts another sound of the same length in its place.
    QVERIFY(Write(file, Tone(kHigh, 0.4)));
    QFile touched(file);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                QFileDevice::FileModificationTime));
    touched.close();
    const QString second = board();
    QVERIFY2(second.contains(u'H') && !second.contains(u'L'), qPrintable(second));
}

TAVLORA_REGISTER_TEST(TestPlayback);

int main(int argc, char** argv)
{
    // Before the application: the audio stack finds its server when it first starts.
    TSoundServer server;
    gServer = &server;
    int status = 0;
    {
        QCoreApplication app(argc, argv);
        status = TestRegistry::RunAll(argc, argv);
    }
    gServer = nullptr;
    return status;
}

#include "tst_playback.moc"
