/*
 * Builds a live lesson in dependency order: a running service, a signed-in client with its
 * background thread, a room on the service with its collection and room files in a temporary
 * folder, a live link the service has confirmed, and the room frame in a window registered as the
 * main window. TLesson owns each of these, and its destructor takes them down in reverse. Tests
 * act as students over HTTP with Join, Move and State, and call Seat to wait until the room lists
 * a student before giving that student a board. RunUntil does all the waiting, pumping the event
 * loop so that queued signals and network replies get delivered.
 */
#pragma once

// A live lesson against the real board service: a signed-in teacher with the background API
// thread and the live link, a room with a collection in slot 1, and the live room opened in a
// small main window. Students join and move through the students' endpoints. Shared by the
// live-room tests and the lesson benchmark.

#include "IMainWindow.h"
#include "ServerFixture.h"
#include "TAPIGetThread.h"
#include "TextFile.h"
#include "TfrRoom.h"
#include "TfrStudentBoard.h"
#include "TLiveLink.h"
#include "TNameValueList.h"
#include "TRegistry.h"
#include "TRoomFile.h"

#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

namespace LiveFixture {

using namespace ServerFixture;

// The collection's file is named after this id, and the room file's Collection1 points to it, so
// slot 1 loads kTasks.
inline const QString kCollectionId = QStringLiteral("1000000000001");
// EPD lines whose "bm" field holds the best move; they follow the two header lines in the
// collection file.
inline const QStringList kTasks = {
    QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;"),
    QStringLiteral("3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - bm Rd1#;"),
    QStringLiteral("r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - bm Qxf7#;"),
};

// Runs the event loop until done() holds or timeoutMs pass.
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    // done() is tested before the clock, so a condition that already holds returns true even when
    // timeoutMs is 0; each round processes events for at most 5 ms, so the condition is checked
    // often.
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The main window as the room sees it: the lesson panel, the tab and the best-move table.
struct TMainWindow : QWidget, IMainWindow
{
    // A child of this window, so it is deleted with it; it gets a zero-margin layout so the room
    // frame placed in it through LessonPanel fills it.
    QWidget* pnlLesson;
    TNameValueList Best;
    QString TabCaption;
    bool TabShown = false;

    TMainWindow()
    {
        setObjectName(QStringLiteral("frmMain"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        pnlLesson = new QWidget(this);
        pnlLesson->setObjectName(QStringLiteral("pnlLesson"));
        auto* inner = new QVBoxLayout(pnlLesson);
        inner->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pnlLesson);
    }
    QWidget* Window() override { return this; }
    TNameValueList& BestMoves() override { return Best; }
    int CountFilesToUpload() const override { return 0; }
    QWidget* LessonPanel() override { return pnlLesson; }
    void ShowRoomTab(const QString& caption) override
    {
        TabCaption = caption;
        TabShown = true;
    }
    void HideRoomTab() override { TabShown = false; }
    void ApplyLanguage() override {}
};

struct TLesson
{
    TServiceProcess Service;
    std::unique_ptr<TTVLApiClient> Client;
    QTemporaryDir Data;
    QString RoomId;
    std::unique_ptr<TLiveLink> Link;
    TNameValueList LinkBest;
    std::unique_ptr<TMainWindow> Main;
    TRegistered<IMainWindow>* MainRegistered = nullptr;
    TfrRoom* Room = nullptr;

    // The room is taken down first, then objects queued with deleteLater are destroyed while the
    // link, the registration and the client still exist; the registration is deleted before Main,
    // so the registry never points at a destroyed window.
    ~TLesson()
    {
        if (Room) Room->TakeDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (Link) Link->Disconnect();
        delete MainRegistered;
        Main.reset();
        Client.reset(); // stops the background API thread
    }

    // Ends with a slash, so file names can be appended directly: Folder("Collections") +
    // kCollectionId + ".tvl".
    QString Folder(const char* name) const { return Data.filePath(QLatin1String(name)) + u'/'; }

    // The service, the teacher, the live link and a room whose slot 1 holds kTasks.
    bool Open(const QStringList& serviceArgs = {QStringLiteral("--engine-movetime-ms"),
                                                QStringLiteral("100"),
                                                QStringLiteral("--engine-pause-ms"),
                                                QStringLiteral("150")})
    {
        if (!Service.Start(serviceArgs)) return false;
        const QString email = QStringLiteral("teacher@school.example");
        Client = std::make_unique<TTVLApiClient>(Service.ApiBase());
        Client->setLiveLinkBase(Service.WsBase());
        // The account must exist and its code be set before SignInByCode can sign in with it.
        Client->setRegCode(Service.AddAccount(email));
        if (!SignInByCode(*Client, Service, email)) return false;
        // The thread is made after sign-in, so the token it is given is the one SignInByCode
        // obtained.
        auto* thread = new TAPIGetThread(*Client);
        Client->setThreadAPIGet(thread);
        thread->setToken(Client->Token());
        thread->start();

        RoomId = Client->NewRoom(QStringLiteral("Chess club"));
        // A room id that fails Check10Digit ends Open before any file is written.
        if (!TTVLApiClient::Check10Digit(RoomId)) return false;
        for (const char* name : {"Collections", "Rooms", "Sounds"})
            QDir().mkpath(Folder(name));
        // The collection file holds a path header, then "#EPD", then the three tasks.
        QStringList collection{QStringLiteral("#School.Beginners.Mates in one"),
                               QStringLiteral("#EPD")};
        collection.append(kTasks);
        if (!TextFile::WriteLines(Folder("Collections") + kCollectionId + u".tvl", collection))
            return false;
        // Collection1 ties the room's slot 1 to kCollectionId.
        TNameValueList params;
        params.SetValue(QStringLiteral("NameRoom"), QStringLiteral("Chess club"));
        params.SetValue(QStringLiteral("Collection1"), kCollectionId);
        if (!TRoomFile::Save(Folder("Rooms"), RoomId, params)) return false;

        Link = std::make_unique<TLiveLink>(*Client, LinkBest);
        // Reads Registry().frRoom at each call instead of capturing it now, because the room frame
        // is not opened yet.
        Link->Room = [] { return Registry().frRoom; };
        Link->WSReconnect();
        // Waits up to 10 s; on failure Open returns false and the destructor still disconnects the
        // link.
        if (!RunUntil([this] { return Link->Confirmed(); }, 10000)) return false;

        Main = std::make_unique<TMainWindow>();
        MainRegistered = new TRegistered<IMainWindow>(Registry().frmMain, Main.get());
        Main->resize(1600, 1000);
        Main->show();
        TfrRoom::TEnv env;
        env.Client = Client.get();
        env.CollectionPath = Folder("Collections");
        env.LessonsPath = Folder("Rooms");
        env.SoundsPath = Folder("Sounds");
        env.ApiBase = Service.ApiBase();
        env.Token = Client->Token();
        env.Main = Main.get();
        // A no-op player, so nothing is played.
        env.Player = [](const QString&) {};
        Room = TfrRoom::OpenRoom(RoomId, TfrRoom::RoomTabCaption(QStringLiteral("Chess club")),
                                 env);
        // True only if every step succeeded; on any false return, the members built so far are
        // left for the destructor.
        return Room != nullptr;
    }

    TStudent Join(const QString& name) { return JoinStudent(Service, RoomId, name); }

    QJsonObject Move(const TStudent& student, const QString& move)
    {
        return StudentGet(Service, u"/student/move/" + student.WorkplaceId + u'/' + move,
                          student.Key);
    }
    QJsonObject State(const TStudent& student)
    {
        return StudentGet(Service, u"/student/state/" + student.WorkplaceId, student.Key);
    }

    // The student's workplace on a new board through the user tile's select.
    TfrStudentBoard* Seat(const TStudent& student, const QString& name)
    {
        // Polls for up to the default 15 s until the room's users table holds the student's
        // workplace, and returns nullptr on timeout, so AddUserBoard only sees a student the room
        // already knows.
        if (!RunUntil([&] {
                for (const TUserInRoom& row : Room->Data().TblUsersInRoom())
                    if (row.WorkPlaceID == student.WorkplaceId) return true;
                return false;
            }))
            return nullptr;
        return Room->AddUserBoard(student.WorkplaceId, name);
    }
};

} // namespace LiveFixture
