/*
 * Shows the list of rooms: a header with new-room and refresh buttons over a list view of the
 * table FTable. Each row is painted by a delegate that draws and handles its own Start button.
 * Moving the list's cursor restarts a single-shot timer, and the room is announced through
 * roomChosen and OnShowRoom only when the timer runs out, so quick scrolling shows one room rather
 * than each one passed. FFilling and FPositioning mute this chooser while the code itself moves
 * the cursor. FillRooms rebuilds the table and puts the cursor back on the room chosen before.
 */
#include "TfrRooms.h"

#include "Lang.h"
#include "LangWidgets.h"
#include "LessonsLog.h"
#include "LessonWidgets.h"
#include "TConfig.h"
#include "TfrmSynhronize.h"
#include "TfrRoomInfo.h"
#include "TPictureList.h"
#include "TRoomFile.h"
#include "TRoomsData.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Every row is this high, which fits the view's uniform item sizes.
constexpr int kItemHeight = 56;

// A room of the list: its picture, its name over its code, and the Start button on the right.
class TRoomItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Called only for a complete left click on a row's Start button.
    std::function<void(const QModelIndex&)> OnStart;

    // As wide as its picture and text need, so the room's name keeps the rest.
    static QRect ButtonRect(const QRect& item, const QFontMetrics& metrics, const QString& text)
    {
        // Paint and editorEvent share this rectangle, so the drawn and the clickable button match.
        // For example, a caption 40 pixels wide gives max(64, 84) = 84; with item.right() at 399
        // the button's left edge is 307, and it is 30 high, centred in a 56-pixel row at top + 13.
        const int width = std::max(64, metrics.horizontalAdvance(text) + 20 + 24);
        return QRect(item.right() - width - 8, item.top() + (item.height() - 30) / 2, width, 30);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The style paints the row's background, selection and hover state, with its text and icon
        // removed, because both are drawn by hand below.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, p, view);

        const QRect r = option.rect;
        const int type = index.data(TblRooms::TypeRoomRole).toInt();
        TPictureList::imgButtons().Draw(
            *p, QRectF(r.left() + 10, r.top() + (r.height() - 32) / 2.0, 32, 32),
            type == 0 ? TPictureList::Lessons : TPictureList::users);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
        const QRect button =
            ButtonRect(r, option.fontMetrics, index.data(TblRooms::ButtonTextRole).toString());
        // The text column starts at 52, after the 32-pixel picture at 10, and ends 8 pixels before
        // the button.
        const QRect text(r.left() + 52, r.top() + 6, button.left() - r.left() - 60,
                         r.height() - 12);
        QFont name = option.font;
        name.setBold(true);
        name.setPointSizeF(name.pointSizeF() * 1.08);
        p->setFont(name);
        p->setPen(option.palette.color(textRole));
        // The bold, slightly larger name fills the top half and is elided on the right; the detail
        // line fills the bottom half, greyed unless the row is selected.
        const QString nameText = QFontMetrics(name).elidedText(
            index.data(TblRooms::NameRoomRole).toString(), Qt::ElideRight, text.width());
        p->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2),
                    Qt::AlignLeft | Qt::AlignVCenter, nameText);
        p->setFont(option.font);
        p->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                           : option.palette.color(QPalette::PlaceholderText));
        p->drawText(QRect(text.left(), text.center().y(), text.width(), text.height() / 2),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(TblRooms::DetailRole).toString());

        QStyleOptionButton start;
        start.rect = button;
        start.text = index.data(TblRooms::ButtonTextRole).toString();
        start.icon = FStartIcon;
        start.iconSize = QSize(20, 20);
        start.state = QStyle::State_Enabled | QStyle::State_Raised;
        // The button looks pressed only while a press that began on this row's button is held.
        if (FPressed == index && FPressedOnButton) start.state |= QStyle::State_Sunken;
        start.palette = option.palette;
        start.fontMetrics = option.fontMetrics;
        style->drawControl(QStyle::CE_PushButton, &start, p, view);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // A press records the row and whether it hit the button. A release counts as a click only
        // when it also hits the button with the left button, on the same row the press recorded.
        // Either way, the pressed state is reset on release.
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QRect button = ButtonRect(option.rect, option.fontMetrics,
                                            index.data(TblRooms::ButtonTextRole).toString());
            const bool onButton =
                mouse->button() == Qt::LeftButton && button.contains(mouse->position().toPoint());
            if (event->type() == QEvent::MouseButtonPress) {
                FPressed = index;
                FPressedOnButton = onButton;
            } else {
                const bool click = onButton && FPressedOnButton && FPressed == index;
                FPressed = QPersistentModelIndex();
                FPressedOnButton = false;
                if (click && OnStart) {
                    OnStart(index);
                    // A click is consumed, so the view does not also handle it as an ordinary
                    // release.
                    return true;
                }
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    QPersistentModelIndex FPressed;
    bool FPressedOnButton = false;
    // One icon for every row: the icon keeps the pixmaps it drew, a new one draws them again.
    const QIcon FStartIcon = TPictureList::imgButtons().Icon(TPictureList::start_board);
};

} // namespace

TfrRooms::TfrRooms(TConfig& Holder, QWidget* parent)
    : QWidget(parent), FHolder(Holder), FRegistered(Registry().frRooms, this)
{
    setObjectName(QStringLiteral("frRooms"));
    // The list's title; its text is the language table's frRooms_btnSelectLessons.
    btnSelectLessons = new QLabel(this);
    btnSelectLessons->setObjectName(QStringLiteral("btnSelectLessons"));
    QFont title = btnSelectLessons->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.3);
    btnSelectLessons->setFont(title);
    sbNewLesson = new TToolButton("sbNewLesson", TPictureList::add_green, this);
    sbNewLesson->setIconSize(QSize(24, 24));
    sbUpdateLessons = new TToolButton("sbUpdateLessons", TPictureList::update, this);
    sbUpdateLessons->setIconSize(QSize(24, 24));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 6, 6, 6);
    header->addWidget(btnSelectLessons, 1);
    header->addWidget(sbNewLesson);
    header->addWidget(sbUpdateLessons);

    lvLessons = new QListView(this);
    lvLessons->setObjectName(QStringLiteral("lvLessons"));
    // The view shows FTable directly, so refilling the table resets the view's current index.
    lvLessons->setModel(&FTable);
    lvLessons->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLessons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvLessons->setUniformItemSizes(true);
    lvLessons->setFrameShape(QFrame::NoFrame);
    lvLessons->setMouseTracking(true);
    auto* delegate = new TRoomItemDelegate(lvLessons);
    // Start passes the row's room id; StartLesson re-finds the row by that id.
    delegate->OnStart = [this](const QModelIndex& index) {
        StartLesson(index.data(TblRooms::RoomIdRole).toString());
    };
    lvLessons->setItemDelegate(delegate);

    lblNoRooms = new QLabel(this);
    lblNoRooms->setObjectName(QStringLiteral("lblNoRooms"));
    lblNoRooms->setWordWrap(true);
    lblNoRooms->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblNoRooms->setMargin(16);
    lblNoRooms->setForegroundRole(QPalette::PlaceholderText);
    // ShowEmptyState swaps this label and the list.
    lblNoRooms->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(lvLessons, 1);
    // Takes the list's place while there is no room.
    layout->addWidget(lblNoRooms, 1);

    TimerScroll = new QTimer(this);
    TimerScroll->setObjectName(QStringLiteral("TimerScroll"));
    // Calling start() on an active single-shot timer restarts it, so only the last cursor move in
    // a quick run counts.
    TimerScroll->setSingleShot(true);
    TimerScroll->setInterval(kChooseDelayMs);
    connect(TimerScroll, &QTimer::timeout, this, &TfrRooms::TimerScrollTimer);
    connect(lvLessons->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { TblRoomsAfterScroll(); });
    connect(sbNewLesson, &QToolButton::clicked, this, &TfrRooms::actNewLessonExecute);
    connect(sbUpdateLessons, &QToolButton::clicked, this, &TfrRooms::actUpdateRoomsExecute);

    // The default asks the rooms data holder to show the room; every call site checks OnShowRoom
    // for null first.
    OnShowRoom = [](const QString& roomId) {
        if (TRoomsData* rooms = Registry().RoomsData) rooms->ShowRoom(roomId);
    };
    Prompts = TRoomPrompts::Dialogs(this);
}

TfrRooms::~TfrRooms()
{
    // A pending choice cannot fire once destruction has begun.
    TimerScroll->stop();
}

void TfrRooms::PrepareFrame()
{
    ApplyLanguage();
}

void TfrRooms::ApplyLanguage()
{
    ApplyFrame(this);
    FTable.SetButtonText(Lang(QStringLiteral("Start")));
}

void TfrRooms::actUpdateRoomsExecute()
{
    // The list does not follow the table while the synchronisation runs.
    FFilling = true;
    if (TfrmSynhronize* sync = Registry().frmSynhronize) {
        sync->exec();
        sync->hide();
    }
    FFilling = false;
    FillRooms();
}

void TfrRooms::FillRooms()
{
    // The room chosen before stays chosen when it is still listed.
    const QString chosen = !FScrollRoomId.isEmpty() ? FScrollRoomId : CurrentRoomId();
    // While the table fills, cursor moves caused by the reset are ignored.
    FFilling = true;
    // The server's room list is joined with CRLF into one text for the table to parse.
    FTable.Fill(FHolder.RoomsOnServer().join(QStringLiteral("\r\n")), Lang(QStringLiteral("Start")),
                FHolder.LessonsPath());
    FFilling = false;
    ShowEmptyState();
    // Moves made while filling do not count; the one to the room shown afterwards does.
    int row = FTable.Find(chosen);
    // For example, when the chosen room is gone and three rooms remain, the cursor goes to row 0;
    // with no rooms it is left unset.
    if (row < 0 && FTable.Count() > 0) row = 0;
    // The filling has reset the cursor: putting it on a row is a move.
    if (row >= 0) lvLessons->setCurrentIndex(FTable.index(row));
}

void TfrRooms::ShowEmptyState()
{
    const bool none = FTable.Count() == 0;
    lblNoRooms->setVisible(none);
    lvLessons->setVisible(!none);
}

void TfrRooms::TblRoomsAfterScroll()
{
    // Moves are ignored while filling, while PositionOn moves the cursor, and while the table's
    // Tag() is not positive; a row without an id is ignored too.
    if (FFilling || FPositioning || FTable.Tag() <= 0) return;
    const QString id = CurrentRoomId();
    if (id.isEmpty()) return;
    FScrollRoomId = id;
    TimerScroll->start();
}

void TfrRooms::TimerScrollTimer()
{
    TimerScroll->stop();
    // FScrollRoomId is kept after firing, so a later FillRooms can put the cursor back on it.
    const QString id = FScrollRoomId;
    if (id.isEmpty()) return;
    emit roomChosen(id);
    if (OnShowRoom) OnShowRoom(id);
}

bool TfrRooms::ChooserRunning() const
{
    // True while a cursor move waits for its delay to end.
    return TimerScroll->isActive();
}

QString TfrRooms::CurrentRoomId() const
{
    return lvLessons->currentIndex().data(TblRooms::RoomIdRole).toString();
}

QString TfrRooms::NameOf(const QString& roomId) const
{
    const int row = FTable.Find(roomId);
    // An unlisted id gives an empty name.
    return row < 0 ? QString() : FTable.Row(row).NameRoom;
}

bool TfrRooms::PositionOn(const QString& roomId)
{
    // Returns false and changes nothing when the room is not listed. Otherwise the cursor moves
    // without starting the chooser, and the id is remembered for the next refill.
    const int row = FTable.Find(roomId);
    if (row < 0) return false;
    FPositioning = true;
    lvLessons->setCurrentIndex(FTable.index(row));
    FPositioning = false;
    FScrollRoomId = roomId;
    return true;
}

void TfrRooms::RoomRenamed(const QString& roomId, const QString& name)
{
    FTable.SetNameRoom(roomId, name);
    // The current row is scrolled back into view after the renamed row may have changed.
    lvLessons->scrollTo(lvLessons->currentIndex());
}

void TfrRooms::actNewLessonExecute()
{
    QString name;
    // A missing or cancelled prompt creates nothing; so does a blank name once it is collapsed to
    // one line and trimmed.
    if (!Prompts.InputQuery || !Prompts.InputQuery(Lang(QStringLiteral("InputNameRoom")),
                                                   Lang(QStringLiteral("NameLesson")), name))
        return;
    name = TRoomFile::OneLine(name).trimmed();
    if (name.isEmpty()) return;
    TTVLApiClient* client = FHolder.APIClient();
    // An empty id, from a missing client or a refused request, means no room was made.
    const QString id = client ? client->NewRoom(name) : QString();
    if (id.isEmpty()) {
        // The teacher is told rather than left wondering where the room is.
        if (Prompts.ShowMessage) Prompts.ShowMessage(Lang(QStringLiteral("NewRoomRefused")));
        return;
    }
    // The new room is the one to show once the list is back.
    FScrollRoomId = id;
    actUpdateRoomsExecute();
    if (FTable.Find(id) < 0)
        qCWarning(lcLessons) << "the new room" << id << "is not in the service's list";
}

void TfrRooms::StartLesson(const QString& roomId)
{
    // An unlisted room is not started. Any pending delayed choice is dropped, because this room is
    // announced at once.
    if (!PositionOn(roomId)) return;
    TimerScroll->stop();
    emit roomChosen(roomId);
    if (OnShowRoom) OnShowRoom(roomId);
    TRoomsData* rooms = Registry().RoomsData;
    TfrRoomInfo* details = rooms ? rooms->ActiveRoom() : nullptr;
    // The lesson opens only when the details now active belong to this room.
    if (details && details->Room_Id() == roomId) details->btnOpenRoomClick();
}
