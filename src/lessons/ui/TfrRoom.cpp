/*
 * Runs the lesson room widget: a line with the room's name, code, link and user count, a scrolling
 * grid of student boards, and a users panel that slides open and shut. OpenRoom takes down any
 * open room, builds this one, sets its id, then PrepareFrame reads the room file and ShowFrame
 * puts the room in the lesson panel, starts a polling thread, rebuilds the user tiles and
 * announces the room to the service. A tile's select goes through AddUserBoard, which adds a board
 * and queues its workplace; the polling thread takes queued workplaces through TakeQueuedBoard.
 * TakeDown and the destructor both unregister the room and stop polling with a wait before the
 * room's widgets go.
 */
#include "TfrRoom.h"

#include "IMainWindow.h"
#include "Lang.h"
#include "LangWidgets.h"
#include "LessonsLog.h"
#include "LessonWidgets.h"
#include "TApiLessonLink.h"
#include "TBoardRenderer.h"
#include "TConfig.h"
#include "TfrStudentBoard.h"
#include "TfrUserInLesson.h"
#include "TPictureList.h"
#include "TRoomLayout.h"
#include "TThreadGetBoards.h"
#include "TTVLApiClient.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

// Api stays null here, so the constructor builds its own lesson link over Client; the API base and
// token come from the client when there is one, else from the settings.
TfrRoom::TEnv TfrRoom::EnvFromConfig(TConfig& config, IMainWindow* main)
{
    TEnv env;
    env.Client = config.APIClient();
    env.CollectionPath = config.CollectionPath();
    env.LessonsPath = config.LessonsPath();
    env.SoundsPath = config.SoundsPath();
    env.ApiBase = env.Client ? env.Client->ApiBase() : config.ApiBaseUrl();
    env.Token = env.Client ? env.Client->Token() : config.Token();
    env.Main = main;
    return env;
}

QString TfrRoom::RoomTabCaption(const QString& roomName)
{
    // For a room name "  Chess A " the caption is the translated "Room", a CR LF, a space, then
    // "Chess A" in double quotes, trimmed.
    return Lang(QStringLiteral("Room")) + QStringLiteral("\r\n \"") + roomName.trimmed() + u'"';
}

TfrRoom* TfrRoom::OpenRoom(const QString& roomId, const QString& tabCaption, TEnv env)
{
    // The id is checked on a scratch TRoomData first, so a bad id returns null without taking down
    // the room that is open.
    TRoomData check;
    if (!check.setRoom_Id(roomId)) return nullptr;
    // One live room at a time: the open one is saved and goes first.
    if (ILiveRoom* open = Registry().frRoom) open->TakeDown();
    IMainWindow* main = env.Main;
    // env is moved into the new room, which is why Main was copied out first; the parent is the
    // lesson panel when there is a main window.
    auto* room = new TfrRoom(std::move(env), main ? main->LessonPanel() : nullptr);
    // The result is not checked because the same id already passed the same check above.
    room->setRoom_Id(roomId);
    // PrepareFrame must come first: it reads the room file, and ShowFrame takes the room name from
    // the lesson parameters it fills.
    room->PrepareFrame();
    room->ShowFrame();
    if (main) main->ShowRoomTab(tabCaption);
    return room;
}

TfrRoom::TfrRoom(TEnv env, QWidget* parent)
    : QWidget(parent), FEnv(std::move(env)), FApi(FEnv.Api),
      FRenderer(std::make_unique<TBoardRenderer>())
{
    // With no Api given, the room makes one over Client and owns it through FOwnApi for as long as
    // the room lives; the assert requires that one of the two is set.
    if (!FApi && FEnv.Client) {
        FOwnApi = std::make_unique<TApiLessonLink>(*FEnv.Client);
        FApi = FOwnApi.get();
    }
    Q_ASSERT(FApi);
    // The live link's reading thread queues boards through this reference.
    FRegistered =
        std::make_unique<TRegistered<ILiveRoom>>(Registry().frRoom, this, &LiveRoomLock());
    setObjectName(QStringLiteral("frRoom"));
    // The default opens the address with the system's URL handler; tests can replace it.
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    const TPictureList& pictures = TPictureList::imgButtons();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // --- the room's line: name, code, link, users ---
    auto* pnlRoomInfo = new QWidget(this);
    pnlRoomInfo->setObjectName(QStringLiteral("pnlRoomInfo"));
    auto* info = new QHBoxLayout(pnlRoomInfo);
    info->setContentsMargins(10, 4, 10, 4);
    info->setSpacing(6);
    lblNameRoom = new QLabel(pnlRoomInfo);
    lblNameRoom->setObjectName(QStringLiteral("lblNameRoom"));
    lblNameRoom->setTextFormat(Qt::PlainText);
    QFont big = lblNameRoom->font();
    big.setBold(true);
    // The name, number and user count share a bold font 1.3 times the label's size, e.g. 9 pt
    // becomes 11.7 pt.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    lblNameRoom->setFont(big);
    lblLessonCode = new QLabel(pnlRoomInfo);
    lblLessonCode->setObjectName(QStringLiteral("lblLessonCode"));
    lblLessonNumber = new QLabel(pnlRoomInfo);
    lblLessonNumber->setObjectName(QStringLiteral("lblLessonNumber"));
    lblLessonNumber->setFont(big);
    lblLessonNumber->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sbCopyWebLink = new TToolButton("sbCopyWebLink", TPictureList::copy, pnlRoomInfo);
    sbCopyWebLink->setIconSize(QSize(22, 22));
    sbShowRoomCode = new TToolButton("sbShowRoomCode", TPictureList::view_information, pnlRoomInfo);
    sbShowRoomCode->setIconSize(QSize(22, 22));
    imgConnections = new QLabel(pnlRoomInfo);
    imgConnections->setObjectName(QStringLiteral("imgConnections"));
    imgConnections->setPixmap(pictures.Pixmap(TPictureList::user, QSize(18, 18), devicePixelRatioF()));
    pbViewConnections = new TToolButton("pbViewConnections", TPictureList::users, pnlRoomInfo);
    pbViewConnections->setIconSize(QSize(22, 22));
    pbViewConnections->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lblUserCount = new QLabel(QStringLiteral("-"), pnlRoomInfo);
    lblUserCount->setObjectName(QStringLiteral("lblUserCount"));
    lblUserCount->setFont(big);
    info->addWidget(lblNameRoom);
    info->addStretch(1);
    info->addWidget(lblLessonCode);
    info->addWidget(lblLessonNumber);
    info->addWidget(sbCopyWebLink);
    info->addWidget(sbShowRoomCode);
    info->addSpacing(16);
    info->addWidget(imgConnections);
    info->addWidget(pbViewConnections);
    info->addWidget(lblUserCount);
    root->addWidget(pnlRoomInfo);

    // --- boards | users ---
    auto* work = new QHBoxLayout;
    work->setSpacing(0);
    sbBoards = new QScrollArea(this);
    sbBoards->setObjectName(QStringLiteral("sbBoards"));
    sbBoards->setFrameShape(QFrame::NoFrame);
    // Not resizable: SetScene sizes pnlBoards to the grid's content size, so the area scrolls when
    // the grid is larger than the viewport.
    sbBoards->setWidgetResizable(false);
    pnlBoards = new QWidget;
    pnlBoards->setObjectName(QStringLiteral("pnlBoards"));
    sbBoards->setWidget(pnlBoards);
    // Until the first student is seated, the empty room says how students come in.
    lblNoBoards = new QLabel(sbBoards->viewport());
    lblNoBoards->setObjectName(QStringLiteral("lblNoBoards"));
    lblNoBoards->setWordWrap(true);
    lblNoBoards->setAlignment(Qt::AlignCenter);
    lblNoBoards->setMargin(32);
    lblNoBoards->setForegroundRole(QPalette::PlaceholderText);
    {
        QFont font = lblNoBoards->font();
        font.setPointSizeF(font.pointSizeF() * 1.2);
        lblNoBoards->setFont(font);
    }
    // A filter on the viewport lets a resize of the visible area lay the grid out again.
    sbBoards->viewport()->installEventFilter(this);

    pnlUsers = new QWidget(this);
    pnlUsers->setObjectName(QStringLiteral("pnlUsers"));
    // Width 1 is the collapsed state; every "shown" test in this file checks for a width above 1.
    pnlUsers->setFixedWidth(1);
    pnlUsers->setAutoFillBackground(true);
    auto* users = new QVBoxLayout(pnlUsers);
    users->setContentsMargins(4, 4, 4, 4);
    vsbUsers = new QScrollArea(pnlUsers);
    vsbUsers->setObjectName(QStringLiteral("vsbUsers"));
    vsbUsers->setWidgetResizable(true);
    vsbUsers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("pnlUserList"));
    FUsersList = new QVBoxLayout(list);
    FUsersList->setContentsMargins(0, 0, 0, 0);
    FUsersList->setSpacing(2);
    // The trailing stretch keeps the tiles at the top; RefreshUsers inserts each tile just before
    // it.
    FUsersList->addStretch(1);
    vsbUsers->setWidget(list);
    cbAutoShowUsersInRoom = new QCheckBox(pnlUsers);
    cbAutoShowUsersInRoom->setObjectName(QStringLiteral("cbAutoShowUsersInRoom"));
    cbAutoShowUsersInRoom->setChecked(true);
    // The box's text goes into a label that wraps, so a long translation fits the panel.
    lblAutoShowUsersInRoom = new TClickLabel("lblAutoShowUsersInRoom", pnlUsers);
    lblAutoShowUsersInRoom->setWordWrap(true);
    connect(lblAutoShowUsersInRoom, &TClickLabel::clicked, cbAutoShowUsersInRoom,
            &QCheckBox::toggle);
    auto* autoShow = new QHBoxLayout;
    autoShow->addWidget(cbAutoShowUsersInRoom, 0, Qt::AlignTop);
    autoShow->addWidget(lblAutoShowUsersInRoom, 1);
    sbUpdateUsers = new TToolButton("sbUpdateUsers", TPictureList::update, pnlUsers);
    sbUpdateUsers->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    users->addWidget(vsbUsers, 1);
    users->addLayout(autoShow);
    users->addWidget(sbUpdateUsers, 0, Qt::AlignLeft);
    work->addWidget(sbBoards, 1);
    work->addWidget(pnlUsers);
    root->addLayout(work, 1);

    TimerAutoHideUsers = new QTimer(this);
    TimerAutoHideUsers->setObjectName(QStringLiteral("TimerAutoHideUsers"));
    // Single shot: the panel hides 15 seconds after it finished showing, unless the timer is
    // stopped first.
    TimerAutoHideUsers->setInterval(kAutoHideUsersMs);
    TimerAutoHideUsers->setSingleShot(true);
    faShowUsers = new QVariantAnimation(this);
    faShowUsers->setDuration(200);
    // Both animations run the panel's width between 1 and 300 over 200 ms through the valueChanged
    // handler below.
    faShowUsers->setStartValue(1);
    faShowUsers->setEndValue(kUsersPanelWidth);
    faHideUsers = new QVariantAnimation(this);
    faHideUsers->setDuration(200);
    faHideUsers->setStartValue(kUsersPanelWidth);
    faHideUsers->setEndValue(1);
    for (QVariantAnimation* animation : {faShowUsers, faHideUsers})
        connect(animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { pnlUsers->setFixedWidth(v.toInt()); });
    // A finished show starts the auto-hide countdown; a finished hide cancels it.
    connect(faShowUsers, &QVariantAnimation::finished, this, [this] { TimerAutoHideUsers->start(); });
    connect(faHideUsers, &QVariantAnimation::finished, this, [this] { TimerAutoHideUsers->stop(); });
    connect(TimerAutoHideUsers, &QTimer::timeout, this, &TfrRoom::TimerAutoHideUsersTimer);
    connect(sbCopyWebLink, &QToolButton::clicked, this, &TfrRoom::sbCopyWebLinkClick);
    connect(sbShowRoomCode, &QToolButton::clicked, this, &TfrRoom::sbShowRoomCodeClick);
    connect(pbViewConnections, &QToolButton::clicked, this, &TfrRoom::pbViewConnectionsClick);
    // The update button shows the panel too, when auto-show is checked.
    connect(sbUpdateUsers, &QToolButton::clicked, this, [this] { RefreshUsers(true); });
}

TfrRoom::~TfrRoom()
{
    // First of all, so that the live link's reading thread no longer reaches this room.
    FRegistered.reset();
    // Waits for the thread and deletes it, because it was given a reference to this room and must
    // not run on while the room is destroyed.
    StopPolling(true);
    // The boards go before the renderer they draw with.
    for (const TBoardObjects& bundle : std::as_const(FBoards))
        delete bundle.pnlParent;
    // The board widgets are deleted and the list cleared while FRenderer is still alive.
    FBoards.clear();
}

bool TfrRoom::setRoom_Id(const QString& value)
{
    if (!FData.setRoom_Id(value)) return false;
    // The number label shows the id in grouped form, and only when the id was accepted.
    lblLessonNumber->setText(TRoomData::GroupedId(FData.Room_Id()));
    return true;
}

QUrl TfrRoom::StudentLink() const
{
    // setPath replaces the whole path of ApiBase, so only its scheme, host and port remain, with
    // "id=" and the room id as the query.
    QUrl url = FEnv.ApiBase;
    url.setPath(QStringLiteral("/student/"));
    url.setQuery(u"id=" + FData.Room_Id());
    return url;
}

QUrl TfrRoom::RoomCodeLink() const
{
    QUrl url = FEnv.ApiBase;
    url.setPath(QStringLiteral("/room-code/"));
    url.setQuery(u"id=" + FData.Room_Id());
    return url;
}

void TfrRoom::changeEvent(QEvent* event)
{
    // Text that a language change puts on the checkbox is moved to the wrapping label again.
    if (event->type() == QEvent::LanguageChange) MoveTextToLabel();
    QWidget::changeEvent(event);
}

void TfrRoom::MoveTextToLabel()
{
    // An empty checkbox text means the text was already moved; returning keeps the label from
    // being blanked.
    if (cbAutoShowUsersInRoom->text().isEmpty()) return;
    lblAutoShowUsersInRoom->setText(cbAutoShowUsersInRoom->text());
    cbAutoShowUsersInRoom->setText(QString());
}

void TfrRoom::ApplyLanguage()
{
    // The room's own texts first, then the checkbox's text is moved, then every board and every
    // live tile.
    ApplyFrame(this);
    MoveTextToLabel();
    for (const TBoardObjects& bundle : std::as_const(FBoards))
        bundle.frBoard->ApplyLanguage();
    for (TfrUserInLesson* tile : UserTiles())
        ApplyFrame(tile);
}

// ------------------------------------------------------------------ lifecycle

void TfrRoom::PrepareFrame()
{
    // Cleared before the room file is read, so nothing queued or set for an earlier room is left
    // over.
    FData.Queue.Clear();
    FData.LessonParams.Clear();
    ApplyLanguage();
    LoadDataRoom();
}

void TfrRoom::ShowFrame()
{
    if (FEnv.Main) {
        QWidget* panel = FEnv.Main->LessonPanel();
        // The room is moved into the lesson panel and added to its layout, if it has one.
        setParent(panel);
        if (QLayout* layout = panel->layout()) layout->addWidget(this);
        // The panel's empty state gives way to the room.
        for (QLabel* label : panel->findChildren<QLabel*>(QStringLiteral("lblEmptyLesson"),
                                                          Qt::FindDirectChildrenOnly))
            label->hide();
        // The panel is tagged with "room" followed by the room id.
        panel->setProperty("tagText", QString(u"room" + FData.Room_Id()));
    }
    show();
    // Any earlier thread is told to stop and frees itself, so at most one polling thread works for
    // the room.
    StopPolling(false);
    // Polling starts only when the environment asks for it and the API base is a valid URL.
    if (FEnv.Polling && FEnv.ApiBase.isValid()) {
        auto* thread = new TThreadGetBoards(true, FEnv.Token, *this, FEnv.ApiBase);
        // It frees itself when it ends; FThreadCheckBoards is a QPointer and so clears once that
        // happens.
        thread->setFreeOnTerminate(true);
        FThreadCheckBoards = thread;
        thread->start();
    }
    lblNameRoom->setText(FData.LessonParams.Value(QStringLiteral("NameRoom")).trimmed());
    RefreshUsers(true);
    // The translated lesson-code caption is followed by one appended space, set after
    // ApplyLanguage.
    ApplyLanguage();
    lblLessonCode->setText(lblLessonCode->text() + u' ');
    SetScene();
    // The service hears of the room only after the room is shown and its users read.
    FApi->OpenRoom(FData.Room_Id());
}

void TfrRoom::StopPolling(bool wait)
{
    // The pointer is cleared before stopping, so the room holds no thread from here on.
    TThreadGetBoards* thread = FThreadCheckBoards.data();
    if (!thread) return;
    FThreadCheckBoards.clear();
    if (wait) {
        // At the end the event loop may not run again: the thread goes here.
        thread->setFreeOnTerminate(false);
        thread->StopAndWait();
        delete thread;
    } else {
        // It ends after its pass (its hand-offs no longer reach the room) and frees itself.
        thread->Stop();
    }
}

void TfrRoom::HideFrame()
{
    // The room leaves the panel's layout and the panel's empty-state labels show again.
    hide();
    if (FEnv.Main) {
        QWidget* panel = FEnv.Main->LessonPanel();
        if (QLayout* layout = panel->layout()) layout->removeWidget(this);
        for (QLabel* label : panel->findChildren<QLabel*>(QStringLiteral("lblEmptyLesson"),
                                                          Qt::FindDirectChildrenOnly))
            label->show();
    }
    // The room file is written before polling is told to stop.
    SaveDataRoom();
    StopPolling(false);
}

void TfrRoom::DestroyFrame()
{
    HideFrame();
    // The lesson parameters go after the save, which may need them.
    FData.LessonParams.Clear();
}

void TfrRoom::TakeDown()
{
    // The flag makes a second TakeDown do nothing, so the room is destroyed and unregistered only
    // once.
    if (FTakenDown) return;
    FTakenDown = true;
    // Waited for before hiding, which would only tell it to stop: the room goes right after.
    StopPolling(true);
    DestroyFrame();
    // Unregistered before deleteLater, so Registry().frRoom no longer reaches this room while it
    // waits to be deleted.
    FRegistered.reset();
    if (FEnv.Main) FEnv.Main->HideRoomTab();
    deleteLater();
}

// ------------------------------------------------------------------ boards

int TfrRoom::AddBoard()
{
    // Full at kMaxBoards (16): no board is made.
    if (FBoards.size() >= kMaxBoards) return -1;
    TBoardObjects bundle;
    bundle.pnlParent = new QWidget(pnlBoards);
    // FBoardCounter starts at 1 and only grows, so names are never reused: after boards 1 to 3 and
    // deleting Board_2, the next is Board_4.
    bundle.pnlParent->setObjectName(u"pnlBoard_" + QString::number(FBoardCounter));
    auto* layout = new QVBoxLayout(bundle.pnlParent);
    layout->setContentsMargins(3, 3, 3, 3);
    bundle.frBoard = new TfrStudentBoard(*FApi, this, FRenderer.get(), bundle.pnlParent,
                                         FEnv.Player);
    // The language keys are those of frStudentBoard; the room finds the board by BoardName.
    bundle.frBoard->setObjectName(u"frStudentBoard_" + QString::number(FBoardCounter));
    bundle.frBoard->State().setBoardName(u"Board_" + QString::number(FBoardCounter));
    // The workplace stays empty until AddUserBoard sets one.
    bundle.frBoard->State().setWorkPlaceID(QString());
    bundle.frBoard->PrepareFrame(FEnv.SoundsPath);
    layout->addWidget(bundle.frBoard);
    bundle.pnlParent->show();
    ++FBoardCounter;
    FBoards.append(bundle);
    // The grid is laid out again for the new count and the tiles are rebuilt.
    SetScene();
    RefreshUsers(true);
    return int(FBoards.size()) - 1;
}

void TfrRoom::DelBoard(const QString& NameBoard)
{
    // Searched from the last board; only the first match is removed.
    for (qsizetype i = FBoards.size() - 1; i >= 0; --i) {
        if (FBoards[i].frBoard->State().BoardName() != NameBoard) continue;
        const TBoardObjects bundle = FBoards.takeAt(i);
        bundle.pnlParent->hide();
        // The board may be in its own click handler: it goes once that has returned.
        bundle.pnlParent->deleteLater();
        break;
    }
    SetScene();
    // The tiles refresh after the board is gone.
    for (TfrUserInLesson* tile : UserTiles())
        tile->Refresh();
}

int TfrRoom::FindBoard(const QString& WorkplaceID)
{
    for (qsizetype i = FBoards.size() - 1; i >= 0; --i)
        if (FBoards[i].conn_id == WorkplaceID) return int(i + 1);
    return 0;
}

TfrStudentBoard* TfrRoom::Board(int index) const
{
    // Board takes a 0-based index, unlike FindBoard and BoardAt.
    return index >= 0 && index < FBoards.size() ? FBoards[index].frBoard : nullptr;
}

QString TfrRoom::BoardWorkplace(int index) const
{
    return index >= 0 && index < FBoards.size() ? FBoards[index].conn_id : QString();
}

TfrStudentBoard* TfrRoom::AddUserBoard(const QString& workplaceId, const QString& userName)
{
    // An empty workplace, or one already on a board, gets no new board.
    if (workplaceId.isEmpty() || FindBoard(workplaceId) > 0) return nullptr;
    const int index = AddBoard();
    if (index < 0) return nullptr;
    TfrStudentBoard* board = FBoards[index].frBoard;
    board->State().setUserName(userName);
    board->State().setWorkPlaceID(workplaceId);
    // conn_id is what FindBoard, RefreshAllBoards and the room file use; queuing it lets the
    // polling thread fetch the board's snapshot.
    FBoards[index].conn_id = workplaceId;
    AddQueueBoard(workplaceId);
    for (TfrUserInLesson* tile : UserTiles())
        tile->Refresh();
    return board;
}

QSize TfrRoom::BoardSide() const
{
    // The first board's panel size, or an empty QSize when there are no boards.
    return FBoards.isEmpty() ? QSize() : FBoards.first().pnlParent->size();
}

void TfrRoom::SetScene()
{
    const QSize area = sbBoards->viewport()->size();
    // TRoomLayout gives the content size and one rectangle per board for the visible area.
    const TRoomLayout layout = TRoomLayout::SetScene(area.width(), area.height(),
                                                     int(FBoards.size()));
    pnlBoards->resize(layout.Content);
    lblNoBoards->setGeometry(QRect(QPoint(0, 0), area));
    lblNoBoards->setVisible(FBoards.isEmpty());
    for (qsizetype i = 0; i < FBoards.size(); ++i)
        FBoards[i].pnlParent->setGeometry(layout.Boards[i]);
    UpdateUserCount();
    // The connections icon shows only while the users panel is open.
    imgConnections->setVisible(pnlUsers->width() > 1);
}

bool TfrRoom::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sbBoards->viewport() && event->type() == QEvent::Resize) SetScene();
    return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------ queue and snapshots

void TfrRoom::AddQueueBoard(const QString& WorkplaceID)
{
    // May run on any thread, so the boardQueued signal is emitted from the caller's thread.
    FData.Queue.Add(WorkplaceID);
    emit boardQueued(WorkplaceID);
}

TThreadGetBoards* TfrRoom::PollingThread() const
{
    return FThreadCheckBoards.data();
}

QString TfrRoom::TakeQueuedBoard()
{
    // An empty id means the queue is empty, and then no signal is sent.
    const QString id = FData.Queue.TakeFirst();
    if (!id.isEmpty()) emit boardTaken(id);
    return id;
}

TSnapshotBoard* TfrRoom::BoardAt(int n)
{
    // n is 1-based: 1 is the first board, 0 or beyond the count gives null.
    return n >= 1 && n <= FBoards.size() ? FBoards[n - 1].frBoard : nullptr;
}

QString TfrRoom::BoardCurrentFEN(int index) const
{
    const TfrStudentBoard* board = Board(index);
    return board ? board->State().CurrentFEN() : QString();
}

void TfrRoom::ShowBestMoveArrow(int index)
{
    if (TfrStudentBoard* board = Board(index)) board->State().ShowBestMoveArrow();
}

void TfrRoom::RefreshAllBoards()
{
    for (const TBoardObjects& bundle : std::as_const(FBoards))
        if (!bundle.conn_id.isEmpty()) AddQueueBoard(bundle.conn_id);
}

TNameValueList& TfrRoom::BestMoves()
{
    // Shared with the main window when there is one, else the room's own list.
    return FEnv.Main ? FEnv.Main->BestMoves() : FOwnBestMoves;
}

// ------------------------------------------------------------------ users

void TfrRoom::UpdateUsersInRoom()
{
    RefreshUsers(true);
}

void TfrRoom::RefreshUsers(bool show)
{
    TNameValueList answer;
    // The users are replaced only when the room has an id and the request succeeds; otherwise the
    // tiles are rebuilt from the users already held.
    if (!FData.Room_Id().isEmpty() && FApi->GetStudentsInRoom(FData.Room_Id(), answer))
        FData.ApplyUsers(answer.Text());
    // The tiles are made anew whatever the answer was.
    // A tile may be in its own click handler (its select adds a board, which refreshes the
    // users): the old tiles go once that has returned.
    for (TfrUserInLesson* tile : UserTiles()) {
        FUsersList->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    FTiles.clear();
    for (const TUserInRoom& row : FData.TblUsersInRoom()) {
        // Each tile gets a new number from FTileCounter and sits in the users list widget.
        auto* tile = new TfrUserInLesson(*this, ++FTileCounter, vsbUsers->widget());
        ApplyFrame(tile);
        tile->setUserName(row.NameUser);
        tile->setWorkPlaceLine(Lang(QStringLiteral("WorkPlaceID")) + u" - " +
                               TRoomData::GroupedId(row.WorkPlaceID));
        tile->setWorkPlaceID(row.WorkPlaceID);
        // Inserted before the trailing stretch, at count() - 1.
        FUsersList->insertWidget(FUsersList->count() - 1, tile);
        FTiles.append(tile);
    }
    UpdateUserCount();
    imgConnections->hide();
    // The panel opens only when asked to and auto-show is checked.
    if (show && cbAutoShowUsersInRoom->isChecked()) ShowUsersPanel(true);
}

void TfrRoom::ShowUsersPanel(bool show)
{
    // Both animations are stopped so only one drives the width; the chosen one restarts from its
    // start value.
    faHideUsers->stop();
    faShowUsers->stop();
    (show ? faShowUsers : faHideUsers)->start();
}

QList<TfrUserInLesson*> TfrRoom::UserTiles() const
{
    QList<TfrUserInLesson*> tiles;
    for (const QPointer<TfrUserInLesson>& tile : FTiles)
        if (tile) tiles.append(tile);
    return tiles;
}

bool TfrRoom::UsersPanelShown() const
{
    return pnlUsers->width() > 1;
}

void TfrRoom::UpdateUserCount()
{
    lblUserCount->setText(FData.UserCountText());
}

void TfrRoom::pbViewConnectionsClick()
{
    // Toggles the panel: open when collapsed, closed when open.
    ShowUsersPanel(!UsersPanelShown());
    imgConnections->hide();
    // Refreshed without showing the panel again, or a click (and the auto-hide) could never
    // hide it while it shows by itself.
    RefreshUsers(false);
}

void TfrRoom::TimerAutoHideUsersTimer()
{
    TimerAutoHideUsers->stop();
    // The timer is stopped first; the toggle then runs only to hide a panel that is open.
    if (UsersPanelShown()) pbViewConnectionsClick();
}

// ------------------------------------------------------------------ room file and tasks

void TfrRoom::LoadDataRoom()
{
    FData.LoadDataRoom(FEnv.LessonsPath, FEnv.CollectionPath);
}

void TfrRoom::SaveDataRoom()
{
    // Nothing is written without a lessons folder or a room id.
    if (FEnv.LessonsPath.isEmpty() || FData.Room_Id().isEmpty()) return;
    QStringList workplaces;
    // One entry per board in grid order, empty for a board with no workplace.
    for (const TBoardObjects& bundle : std::as_const(FBoards))
        workplaces.append(bundle.conn_id);
    if (!FData.SaveDataRoom(FEnv.LessonsPath, workplaces))
        qCWarning(lcLessons) << "the room file of" << FData.Room_Id() << "was not written";
}

void TfrRoom::LoadSlotTasks(const QString& collectionId, int slot)
{
    FData.LoadSlotTasks(collectionId, slot, FEnv.CollectionPath);
}

// ------------------------------------------------------------------ link and code

void TfrRoom::sbCopyWebLinkClick()
{
    const QString link = StudentLink().toString();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard nothing is copied and no message is shown.
    if (!clipboard) return;
    clipboard->setText(link);
    auto* box = new QMessageBox(QMessageBox::Information, QString(),
                                Lang(QStringLiteral("CopyiedToClipboard")) + QStringLiteral(" \"") +
                                    link + u'"',
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("msgCopiedLink"));
    // Opened without blocking, the message box deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TfrRoom::sbShowRoomCodeClick()
{
    // Tests may replace or clear OpenUrl; a cleared one does nothing.
    if (OpenUrl) OpenUrl(RoomCodeLink());
}
