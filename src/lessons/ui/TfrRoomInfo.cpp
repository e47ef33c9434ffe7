/*
 * Builds and drives one room's details widget. A header holds the room's name, a rename button and
 * an open button. Below it, a tab holds a splitter with the numbered collection slots beside a
 * filtered copy of the collections browser's tree. The slot state, the room's parameters and the
 * tree copying live in FData. The settings, the browser and the rooms list are reached through
 * Registry(), and each is checked for null before use. PrepareFrame sets the texts and follows the
 * browser's model resets, ShowFrame loads the room file and docks the widget into a panel, and
 * HideFrame undocks it and saves.
 */
#include "TfrRoomInfo.h"

#include "IMainWindow.h"
#include "Lang.h"
#include "LangWidgets.h"
#include "LessonsLog.h"
#include "LessonWidgets.h"
#include "TblCollections.h"
#include "TCollectionsTreeModel.h"
#include "TConfig.h"
#include "TfrCollections.h"
#include "TfrRoom.h"
#include "TfrRooms.h"
#include "TPictureList.h"
#include "TRegistry.h"
#include "TRoomFile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A label that shows as much of its text as fits, from its end: a collection's path ends with
// its name.
class TElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // At least 20 pixels wide whatever the text, so a long path never widens the slot column;
    // paintEvent cuts the text to the width the layout actually gives.
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Replaces QLabel's own painting, so only the elided text is drawn, in the label's
        // alignment and foreground colour. Left eliding puts the ellipsis at the start and keeps
        // the end of the path.
        QPainter p(this);
        const QRect area = contentsRect();
        p.setPen(palette().color(foregroundRole()));
        p.drawText(area, int(alignment()),
                   fontMetrics().elidedText(text(), Qt::ElideLeft, area.width()));
    }
};

// Tree rows as high as the browser's.
class TRowHeight : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Every row is 25 pixels high whatever its content, which fits the tree's
        // setUniformRowHeights(true); the width stays the base delegate's.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 25};
    }
};

// The name label always carries these two leading spaces. That is why the rename prompt and the
// unlisted-room fallback trim the text they read back from it or from NameRoom.
QString Blanks2(const QString& name)
{
    return QStringLiteral("  ") + name;
}

} // namespace

// Builds the widget tree only; every text (labels, button captions, tab notes) stays empty until
// ApplyLanguage runs.
TfrRoomInfo::TfrRoomInfo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frRoomInfo"));
    FTree = new QStandardItemModel(this);
    const TPictureList& pictures = TPictureList::imgButtons();

    // --- the room's line ---
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setForegroundRole(QPalette::PlaceholderText);
    lblNameRoom = new QLabel(this);
    lblNameRoom->setObjectName(QStringLiteral("lblNameRoom"));
    lblNameRoom->setTextFormat(Qt::PlainText);
    QFont big = lblNameRoom->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    lblNameRoom->setFont(big);
    // Ignored horizontally, so a long room name is clipped instead of pushing the rename and open
    // buttons out of the line.
    lblNameRoom->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sbEditNameRoom = new TToolButton("sbEditNameRoom", TPictureList::edit_document, this);
    sbEditNameRoom->setIconSize(QSize(22, 22));
    btnOpenRoom = new QPushButton(this);
    btnOpenRoom->setObjectName(QStringLiteral("btnOpenRoom"));
    btnOpenRoom->setIcon(pictures.Icon(TPictureList::start_board));
    btnOpenRoom->setIconSize(QSize(28, 28));
    btnOpenRoom->setMinimumHeight(40);
    QFont strong = btnOpenRoom->font();
    strong.setBold(true);
    btnOpenRoom->setFont(strong);
    auto* nameLine = new QHBoxLayout;
    nameLine->addWidget(lblNameRoom, 1);
    nameLine->addWidget(sbEditNameRoom);
    nameLine->addSpacing(12);
    nameLine->addWidget(btnOpenRoom);
    auto* head = new QVBoxLayout;
    head->setContentsMargins(10, 6, 10, 6);
    head->setSpacing(0);
    head->addWidget(lblInfo);
    head->addLayout(nameLine);

    // --- the slots ---
    auto* slotList = new QWidget;
    slotList->setObjectName(QStringLiteral("pnlSlots"));
    auto* slotLayout = new QVBoxLayout(slotList);
    slotLayout->setContentsMargins(4, 4, 4, 4);
    slotLayout->setSpacing(1);
    // Slot numbers are 1-based (n) while the arrays are 0-based (i = n - 1). The lambda captures n
    // by value, so the third row's clear button calls ClearCollection(3).
    for (int i = 0; i < kSlots; ++i) {
        const int n = i + 1;
        auto* panel = new QWidget(slotList);
        panel->setObjectName(u"pnlCollection" + QString::number(n));
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(2, 1, 2, 1);
        row->setSpacing(4);
        auto* number = new QToolButton(panel);
        number->setObjectName(u"sbCollection" + QString::number(n));
        number->setIcon(TPictureList::imgNumCollection().Icon(n));
        number->setIconSize(QSize(22, 22));
        number->setAutoRaise(true);
        number->setFocusPolicy(Qt::NoFocus);
        auto* label = new TElidedLabel(panel);
        label->setObjectName(u"lblCollection" + QString::number(n));
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumHeight(26);
        auto* clear = new TToolButton(qPrintable(u"sbClearCollection" + QString::number(n)),
                                      TPictureList::cancel, panel);
        clear->setIconSize(QSize(16, 16));
        // Hidden until UpdateCollectionLbl gives the slot a non-empty text.
        clear->hide();
        row->addWidget(number);
        row->addWidget(label, 1);
        row->addWidget(clear);
        slotLayout->addWidget(panel);
        pnlCollection[i] = panel;
        sbCollection[i] = number;
        lblCollection[i] = label;
        sbClearCollection[i] = clear;
        connect(clear, &QToolButton::clicked, this, [this, n] { ClearCollection(n); });
    }
    lblSlotsHint = new QLabel(slotList);
    lblSlotsHint->setObjectName(QStringLiteral("lblSlotsHint"));
    lblSlotsHint->setWordWrap(true);
    lblSlotsHint->setForegroundRole(QPalette::PlaceholderText);
    lblSlotsHint->setContentsMargins(4, 6, 4, 4);
    slotLayout->addWidget(lblSlotsHint);
    // The stretch keeps the slot rows packed at the top when the scroll area is taller than they
    // are.
    slotLayout->addStretch(1);
    auto* slotScroll = new QScrollArea;
    slotScroll->setObjectName(QStringLiteral("sbSlots"));
    slotScroll->setWidget(slotList);
    slotScroll->setWidgetResizable(true);
    slotScroll->setFrameShape(QFrame::NoFrame);
    // Slot labels elide instead of growing, so a horizontal scroll bar would never be needed.
    slotScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    slotScroll->setMinimumWidth(180);

    // --- the collections to fill them from ---
    auto* treePanel = new QWidget;
    treePanel->setObjectName(QStringLiteral("pnlTreeCollections"));
    lblAvailableCollections = new QLabel(treePanel);
    lblAvailableCollections->setObjectName(QStringLiteral("lblAvailableCollections"));
    QFont bold = lblAvailableCollections->font();
    bold.setBold(true);
    lblAvailableCollections->setFont(bold);
    lblFilter = new QLabel(treePanel);
    lblFilter->setObjectName(QStringLiteral("lblFilter"));
    edtFilterTreeCollections = new QLineEdit(treePanel);
    edtFilterTreeCollections->setObjectName(QStringLiteral("edtFilterTreeCollections"));
    sbFiltered = new QToolButton(treePanel);
    sbFiltered->setObjectName(QStringLiteral("sbFiltered"));
    sbFiltered->setText(QStringLiteral("..."));
    sbClearFilter = new TToolButton("sbClearFilter", TPictureList::cancel, treePanel);
    sbClearFilter->setIconSize(QSize(16, 16));
    auto* filterLine = new QHBoxLayout;
    filterLine->setSpacing(3);
    filterLine->addWidget(lblFilter);
    filterLine->addWidget(edtFilterTreeCollections, 1);
    filterLine->addWidget(sbFiltered);
    filterLine->addWidget(sbClearFilter);
    tvCollections = new QTreeView(treePanel);
    tvCollections->setObjectName(QStringLiteral("tvCollections"));
    // FTree is owned by this widget; FillTreeCollections replaces its content from the browser's
    // tree.
    tvCollections->setModel(FTree);
    tvCollections->setHeaderHidden(true);
    // Without edit triggers, a double click is not taken as the start of editing and reaches the
    // doubleClicked connection, which fills a slot.
    tvCollections->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvCollections->setUniformRowHeights(true);
    tvCollections->setItemDelegate(new TRowHeight(tvCollections));
    auto* treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(6, 4, 4, 4);
    treeLayout->setSpacing(4);
    treeLayout->addWidget(lblAvailableCollections);
    treeLayout->addLayout(filterLine);
    treeLayout->addWidget(tvCollections, 1);

    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("splitSlots"));
    // Neither pane can be dragged to nothing; the panes start at 400 and 500 pixels and share any
    // extra width equally.
    split->setChildrenCollapsible(false);
    split->addWidget(slotScroll);
    split->addWidget(treePanel);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({400, 500});

    // --- the tabs ---
    tcRoom = new QTabWidget(this);
    tcRoom->setObjectName(QStringLiteral("tcRoom"));
    tcRoom->setDocumentMode(true);
    auto* tabCollections = new QWidget;
    tabCollections->setObjectName(QStringLiteral("tabCollections"));
    auto* collectionsLayout = new QVBoxLayout(tabCollections);
    collectionsLayout->setContentsMargins(0, 0, 0, 0);
    collectionsLayout->addWidget(split);
    tcRoom->addTab(tabCollections, pictures.Icon(TPictureList::board), QString());
    // The history and the students of a room have no content yet.
    for (const char* name : {"tabHistory", "tabStudents"}) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(name));
        auto* note = new QLabel(page);
        note->setObjectName(QStringLiteral("lblInDeveloping"));
        note->setAlignment(Qt::AlignCenter);
        note->setForegroundRole(QPalette::PlaceholderText);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(note);
        tcRoom->addTab(page,
                       pictures.Icon(QLatin1String(name) == u"tabHistory" ? TPictureList::history
                                                                          : TPictureList::users),
                       QString());
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(head);
    layout->addWidget(tcRoom, 1);

    connect(tvCollections, &QTreeView::doubleClicked, this, &TfrRoomInfo::SelectCollection);
    connect(sbFiltered, &QToolButton::clicked, this, &TfrRoomInfo::FillTreeCollections);
    connect(edtFilterTreeCollections, &QLineEdit::returnPressed, this,
            &TfrRoomInfo::FillTreeCollections);
    connect(sbClearFilter, &QToolButton::clicked, this, [this] {
        edtFilterTreeCollections->clear();
        // An empty filter shows the whole tree again, as the empty edit says.
        FillTreeCollections();
    });
    connect(sbEditNameRoom, &QToolButton::clicked, this, &TfrRoomInfo::sbEditNameRoomClick);
    connect(btnOpenRoom, &QPushButton::clicked, this, &TfrRoomInfo::btnOpenRoomClick);

    // Prompts is public, and each of its callbacks is checked before use, so a caller may replace
    // or empty them.
    Prompts = TRoomPrompts::Dialogs(this);
}

TfrRoomInfo::~TfrRoomInfo() = default;

bool TfrRoomInfo::setRoom_Id(const QString& value)
{
    // When FData refuses the id, the object name is left as it was.
    if (!FData.setRoom_Id(value)) return false;
    // Each room's frame by its id; its language keys are those of frRoomInfo.
    setObjectName(u"frRoomInfo_" + value);
    return true;
}

void TfrRoomInfo::ApplyLanguage()
{
    ApplyFrame(this);
    // All placeholder notes are matched by the one object name they share.
    for (QLabel* note : findChildren<QLabel*>(QStringLiteral("lblInDeveloping")))
        note->setText(Lang(QStringLiteral("InDeveloping")));
    // The collections' roots read in the language too; the slots' notes as well.
    FillTreeCollections();
    for (int n = 1; n <= kSlots; ++n)
        UpdateCollectionLbl(n);
}

// ---------------------------------------------------------------- lifecycle

void TfrRoomInfo::PrepareFrame()
{
    ApplyLanguage();
    // The copy follows the browser's tree: collections made or synchronised meanwhile show up
    // here, and the slots show their collections' paths anew. A hidden frame catches up when
    // it is shown again.
    if (TfrCollections* browser = Registry().frCollections)
        connect(&browser->Tree(), &QAbstractItemModel::modelReset, this, [this] {
            // Work for a hidden frame is deferred; ShowFrame refills the tree when FTreeStale is
            // set.
            if (isHidden()) {
                FTreeStale = true;
                return;
            }
            FillTreeCollections();
            for (int n = 1; n <= kSlots; ++n)
                UpdateCollectionLbl(n);
        });
}

void TfrRoomInfo::ShowFrame(QWidget* panel)
{
    // The flag is cleared before the refill, so one deferred change is applied once.
    if (FTreeStale) {
        FTreeStale = false;
        FillTreeCollections();
    }
    // The slots' paths too.
    LoadDataRoom();
    if (panel) {
        // Reparenting hides a widget, which is why show() is called below.
        if (parentWidget() != panel) setParent(panel);
        // The widget is added only when the panel's layout does not already hold it, so repeated
        // shows do not insert it twice.
        if (QLayout* layout = panel->layout(); layout && layout->indexOf(this) < 0)
            layout->addWidget(this);
        // The panel's empty state gives way to the details.
        for (QLabel* empty : panel->findChildren<QLabel*>(QStringLiteral("lblEmptyLessonInfo"),
                                                          Qt::FindDirectChildrenOnly))
            empty->hide();
    }
    show();
    // The name is set after show(): ShowNameLabel may move the rooms list's cursor through
    // PositionOn.
    ShowNameLabel();
    // The stored name includes the two leading spaces of the label, and the file saved by
    // HideFrame carries it.
    FData.RoomParams.SetValue(QStringLiteral("NameRoom"), lblNameRoom->text());
    // The open button later opens this id, captured at show time.
    FOpenRoomTag = FData.Room_Id();
}

void TfrRoomInfo::ShowNameLabel()
{
    const QString id = FData.Room_Id();
    TfrRooms* rooms = Registry().frRooms;
    QString name;
    // Name order: the rooms list's name when its current room is this one, or when PositionOn can
    // find the room (moving the list's cursor to it without starting its chooser); otherwise the
    // file's NameRoom, trimmed; otherwise the id. For example, an unlisted room with NameRoom "
    // Biology" shows "  Biology" again.
    if (rooms && rooms->CurrentRoomId() == id) {
        name = rooms->NameOf(id);
    } else if (rooms && rooms->PositionOn(id)) {
        name = rooms->NameOf(id);
    } else {
        // Not listed: what the room file says, else the id.
        name = FData.RoomParams.Value(QStringLiteral("NameRoom")).trimmed();
        if (name.isEmpty()) name = id;
    }
    lblNameRoom->setText(Blanks2(name));
}

void TfrRoomInfo::HideFrame()
{
    // The widget keeps its parent and only leaves the layout; the next ShowFrame adds it back.
    if (QWidget* panel = parentWidget())
        if (QLayout* layout = panel->layout()) layout->removeWidget(this);
    hide();
    // A failed write here is only logged by SaveDataRoom; nothing is shown to the teacher.
    SaveDataRoom();
}

void TfrRoomInfo::DestroyFrame()
{
    // HideFrame saves before the parameters are cleared, so the file keeps them.
    HideFrame();
    FData.RoomParams.Clear();
}

// ---------------------------------------------------------------- room file and slots

void TfrRoomInfo::LoadDataRoom()
{
    const TConfig* config = Registry().Config;
    // Without settings an empty path is passed, and FData decides what loading from it means.
    FData.LoadDataRoom(config ? config->LessonsPath() : QString());
    for (int n = 1; n <= kSlots; ++n)
        UpdateCollectionLbl(n);
}

bool TfrRoomInfo::SaveDataRoom()
{
    const TConfig* config = Registry().Config;
    // Without settings the call returns false without a log line; a failed write is logged.
    if (!config) return false;
    if (!FData.SaveDataRoom(config->LessonsPath())) {
        qCWarning(lcLessons) << "the room details of" << FData.Room_Id() << "were not saved";
        return false;
    }
    return true;
}

void TfrRoomInfo::SaveAfterChange()
{
    // The teacher's own change: a file that could not be written is said.
    if (!SaveDataRoom() && Registry().Config && Prompts.ShowMessage)
        Prompts.ShowMessage(Lang(QStringLiteral("ErrorSaveRoom")));
}

void TfrRoomInfo::UpdateCollectionLbl(int lblID)
{
    // Slot numbers outside 1..kSlots are ignored.
    if (lblID < 1 || lblID > kSlots) return;
    FData.UpdateSlot(lblID);
    QLabel* label = lblCollection[lblID - 1];
    QString text;
    bool missing = false;
    // A taken slot shows its collection's FullPath, or its NameCollection when the path is empty.
    // A free slot gets an empty text, which also hides its clear button.
    if (FData.SlotTaken(lblID)) {
        const QString id = FData.SlotTag(lblID);
        const TfrCollections* browser = Registry().frCollections;
        // With no browser the row is -1, so every taken slot reads as missing.
        const int row = browser ? browser->Table().Find(id) : -1;
        if (row >= 0) {
            const TCollectionRow& collection = browser->Table().Row(row);
            text = collection.FullPath.isEmpty() ? collection.NameCollection : collection.FullPath;
        } else {
            // A slot whose collection is not among the teacher's collections is still taken:
            // it says so, and can be cleared.
            text = Lang(QStringLiteral("SlotCollectionMissing")) + u' ' + id;
            missing = true;
        }
    }
    label->setText(text);
    label->setToolTip(text);
    label->setForegroundRole(missing ? QPalette::PlaceholderText : QPalette::WindowText);
    sbClearCollection[lblID - 1]->setVisible(!text.isEmpty());
}

void TfrRoomInfo::SelectCollection(const QModelIndex& Sender)
{
    if (!Sender.isValid()) return;
    const TConfig* config = Registry().Config;
    // The item's tag is read from the copy's TagRole. FData returns the slot number that took it,
    // or a number below 1 when none did; in that case nothing is saved or redrawn.
    const int n = FData.SelectCollection(Sender.data(TRoomInfoData::TagRole).toString(),
                                         config ? config->CollectionPath() : QString());
    if (n < 1) return;
    SaveAfterChange();
    // Only the slot that changed is refreshed.
    UpdateCollectionLbl(n);
}

void TfrRoomInfo::ClearCollection(int n)
{
    if (n < 1 || n > kSlots) return;
    // The label and button are reset directly rather than through UpdateCollectionLbl, then the
    // room file is written.
    FData.ClearCollection(n);
    lblCollection[n - 1]->clear();
    lblCollection[n - 1]->setToolTip(QString());
    sbClearCollection[n - 1]->hide();
    SaveAfterChange();
}

void TfrRoomInfo::FillTreeCollections()
{
    // The words are read before the browser check, but an absent browser only empties the tree.
    const QStringList words = TRoomInfoData::FilterWords(edtFilterTreeCollections->text());
    const TfrCollections* browser = Registry().frCollections;
    if (!browser) {
        FTree->clear();
        return;
    }
    // The browser's tree is copied into FTree, keeping items that match the filter words; the
    // browser's tag role is carried into the copy.
    TRoomInfoData::CopyTree(browser->Tree(), TCollectionsTreeModel::TagRole, words, *FTree);
    // What the filter found is shown; the whole tree opens at its roots.
    if (!words.isEmpty())
        tvCollections->expandAll();
    else
        for (int row = 0; row < FTree->rowCount(); ++row)
            tvCollections->expand(FTree->index(row, 0));
}

// ---------------------------------------------------------------- name and lesson

void TfrRoomInfo::sbEditNameRoomClick()
{
    if (!Prompts.InputQuery) return;
    // The prompt starts from the NameLesson parameter, else the shown name without its padding
    // spaces.
    QString name = FData.RoomParams.Value(QStringLiteral("NameLesson"));
    if (name.isEmpty()) name = lblNameRoom->text().trimmed();
    if (!Prompts.InputQuery(Lang(QStringLiteral("InputNameRoom")),
                            Lang(QStringLiteral("NameLesson")), name))
        return;
    // The answer is collapsed to one line and trimmed; a blank answer changes nothing and saves
    // nothing.
    name = TRoomFile::OneLine(name).trimmed();
    if (name.isEmpty()) return;
    const TConfig* config = Registry().Config;
    TTVLApiClient* client = config ? config->APIClient() : nullptr;
    // The rename is applied locally only when an API client exists and the service accepts it; a
    // missing client gets the same refusal message as a refusal.
    if (client && client->RenameRoom(name, FData.Room_Id())) {
        // The service has the new name: the details and the list show it at once.
        lblNameRoom->setText(Blanks2(name));
        FData.RoomParams.SetValue(QStringLiteral("NameRoom"), lblNameRoom->text());
        if (TfrRooms* rooms = Registry().frRooms) rooms->RoomRenamed(FData.Room_Id(), name);
    } else if (Prompts.ShowMessage) {
        Prompts.ShowMessage(Lang(QStringLiteral("RenameRoomRefused")));
    }
    // The room file is saved on both the success and the refusal path.
    SaveAfterChange();
}

void TfrRoomInfo::btnOpenRoomClick()
{
    TConfig* config = Registry().Config;
    // Nothing happens without settings and an API client.
    if (!config || !config->APIClient()) return;
    // The lesson that is open goes first (it saves itself), then these details are saved, so
    // the new lesson reads the file as it is now.
    if (ILiveRoom* open = Registry().frRoom) open->TakeDown();
    SaveDataRoom();
    // The room opened is FOpenRoomTag, captured by ShowFrame, and its tab caption is made from the
    // shown name.
    TfrRoom::OpenRoom(FOpenRoomTag, TfrRoom::RoomTabCaption(lblNameRoom->text()),
                      TfrRoom::EnvFromConfig(*config, Registry().frmMain));
}

// ---------------------------------------------------------------- for the tests

QString TfrRoomInfo::NameLabel() const
{
    return lblNameRoom->text();
}

QString TfrRoomInfo::SlotText(int n) const
{
    // A number outside 1..kSlots gives an empty string.
    return n >= 1 && n <= kSlots ? lblCollection[n - 1]->text() : QString();
}

bool TfrRoomInfo::SlotClearVisible(int n) const
{
    // isHidden reports the button's own hidden flag, so the answer holds even while the whole
    // frame is not shown.
    return n >= 1 && n <= kSlots && !sbClearCollection[n - 1]->isHidden();
}
