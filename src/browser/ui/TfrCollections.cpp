/*
 * Runs the collections browser: a tree of collections on the left, built from FTable by
 * TCollectionsTreeModel, and on the right a header with a scrolling grid of tiles backed by
 * TCollectionGridModel. actFillCollectionsExecute fills FTable from the holder's server list,
 * rebuilds the tree and reselects the remembered collection. Each change of the tree's current
 * node stores its tag in FHolder and has DrawCollections rebuild the grid: the up tile, then child
 * folders, then the tasks that TChessCollection loads and reports to the grid model. PrepareFrame
 * must run before tasks can show, since most methods return early without FChessCollection. Dialog
 * prompts go through the replaceable Prompts callbacks, and tile clicks come back through
 * TileEditBoard and TileDeletePuzzle.
 */
#include "TfrCollections.h"

#include "BrowserLog.h"
#include "IMainWindow.h"
#include "IViewProcess.h"
#include "Lang.h"
#include "LangWidgets.h"
#include "PendingFiles.h"
#include "TChessCollection.h"
#include "TCollectionFiles.h"
#include "TCollectionGridModel.h"
#include "TCollectionGridView.h"
#include "TCollectionImport.h"
#include "TCollectionsTreeModel.h"
#include "TConfig.h"
#include "TextFile.h"
#include "TfrCollectionInList.h"
#include "TfrmCollectionCountInfo.h"
#include "TfrmCollectionInfo.h"
#include "TfrmEditBoard.h"
#include "TfrmNameCollection.h"
#include "TfrmSynhronize.h"
#include "TfrmViewProcess.h"
#include "TNameCollectionTable.h"
#include "TPictureList.h"
#include "TUploadThread.h"
#include "TWebScripts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QThread>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// The progress window of a collection's load, made for each load and freed after it. It lets
// the window repaint every so often, without user input, so that nothing can happen to the
// browser in the middle of a load.
class TLoadProgress : public IViewProcess
{
public:
    // FOver is a QPointer, so if that widget is gone by the time of a load, the window is made
    // without a parent.
    explicit TLoadProgress(QWidget* Over) : FOver(Over) {}
    void ShowProcess(int Maximum) override
    {
        // A fresh window for each load, freed again in HideProcess.
        FWindow = std::make_unique<TfrmViewProcess>(FOver ? FOver->window() : nullptr);
        FWindow->ShowProcess(Maximum);
        FClock.start();
    }
    void StepProcess() override
    {
        if (FWindow) FWindow->StepProcess();
    }
    void SetInfo(const QString& Text) override
    {
        if (FWindow) FWindow->SetInfo(Text);
    }
    void ProcessEvents() override
    {
        // A few times a second is enough to show the progress.
        if (FClock.elapsed() < 40) return;
        FClock.restart();
        // Leaving out user input means a click or key press cannot reach the browser while the
        // collection is half loaded. Paint and timer events still run.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void HideProcess() override
    {
        if (FWindow) FWindow->HideProcess();
        FWindow.reset();
    }

private:
    QPointer<QWidget> FOver;
    std::unique_ptr<TfrmViewProcess> FWindow;
    QElapsedTimer FClock;
};

// A rounded button of the add-button strip: reacts to a click anywhere on it.
class TRoundButton : public QWidget
{
public:
    // The 38-pixel left margin keeps the text clear of the icon, which is drawn at x 10 and is 22
    // wide, so it ends at 32.
    TRoundButton(const char* name, const char* label, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QLatin1String(name));
        setCursor(Qt::PointingHandCursor);
        Label = new QLabel(this);
        Label->setObjectName(QLatin1String(label));
        // Lets a click on the text fall through to this widget's own mouseReleaseEvent.
        Label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = Label->font();
        font.setBold(true);
        Label->setFont(font);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(38, 0, 14, 0);
        layout->addWidget(Label);
        setFixedHeight(36);
    }
    QLabel* Label;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x8A, 0x9A, 0x5B), 1));
        // The enter and leave handlers below repaint the button so the hover colour follows the
        // mouse.
        p.setBrush(underMouse() ? QColor(0xE3, 0xEE, 0xC6) : QColor(0xF1, 0xF6, 0xE2));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        TPictureList::imgButtons().Draw(p, QRectF(10, (height() - 22) / 2.0, 22, 22),
                                        TPictureList::add_green);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Fires only when the release lands inside the button, so dragging off cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            OnClick)
            OnClick();
    }
};

namespace {

// The up tile (imgUp) with its label (lblUp); a click on either goes up.
class TUpTile : public QWidget
{
public:
    // The label at y 140 sits under the arrow. The arrow is centred at y 75 and is 90 high, so it
    // spans 30 to 120.
    explicit TUpTile(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("imgUp"));
        setFixedSize(TCollectionGridModel::kTile, TCollectionGridModel::kTile);
        setCursor(Qt::PointingHandCursor);
        Label = new QLabel(this);
        Label->setObjectName(QStringLiteral("lblUp"));
        Label->setAlignment(Qt::AlignCenter);
        Label->setGeometry(0, 140, width(), 40);
        QFont font = Label->font();
        font.setBold(true);
        Label->setFont(font);
    }
    QLabel* Label;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PaintTileBackground(p, rect());
        p.setRenderHint(QPainter::Antialiasing);
        // The left arrow turned to point up.
        p.translate(width() / 2.0, 75);
        p.rotate(90);
        TPictureList::imgButtons().Draw(p, QRectF(-45, -45, 90, 90),
                                        TPictureList::arrow_left_in_circle);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Unlike TRoundButton, any left release counts here, even one outside the tile.
        if (event->button() == Qt::LeftButton && OnClick) OnClick();
    }
};

// Tree rows 25 high.
class TRowHeight : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the style's width and fixes the height. Because the tree uses uniform row heights, one
    // row's hint serves for every row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 25};
    }
};

QToolButton* HeaderButton(QWidget* parent, const char* name, int picture)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(TPictureList::imgButtons().Icon(picture));
    button->setIconSize(QSize(26, 26));
    button->setAutoRaise(true);
    return button;
}

} // namespace

TfrCollections::TfrCollections(TConfig& Holder, QWidget* parent)
    : QWidget(parent), FHolder(Holder), FRegistered(Registry().frCollections, this)
{
    setObjectName(QStringLiteral("frCollections"));
    FTree = new TCollectionsTreeModel(this);
    FGrid = new TCollectionGridModel(this);

    tvCollections = new QTreeView(this);
    tvCollections->setObjectName(QStringLiteral("tvCollections"));
    tvCollections->setModel(FTree);
    tvCollections->setHeaderHidden(true);
    tvCollections->setUniformRowHeights(true);
    tvCollections->setItemDelegate(new TRowHeight(tvCollections));
    tvCollections->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvCollections->setAttribute(Qt::WA_TranslucentBackground);
    tvCollections->setMinimumWidth(120);

    lblNameCollections = new QLabel(this);
    lblNameCollections->setObjectName(QStringLiteral("lblNameCollections"));
    {
        QFont font = lblNameCollections->font();
        font.setPointSize(20);
        lblNameCollections->setFont(font);
    }
    lblNameCollections->setTextFormat(Qt::PlainText);
    lblNameCollections->setMinimumWidth(40);
    lblNameCollections->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblCountInData = new QLabel(this);
    lblCountInData->setObjectName(QStringLiteral("lblCountInData"));
    SpeedButton1 = HeaderButton(this, "SpeedButton1", TPictureList::information);
    sbEditCollection = HeaderButton(this, "sbEditCollection", TPictureList::edit_document);
    sbImport = HeaderButton(this, "sbImport", TPictureList::import_);
    sbUpdateCollections = HeaderButton(this, "sbUpdateCollections", TPictureList::update);
    sbExportCollection = HeaderButton(this, "sbExportCollection", TPictureList::export_);
    sbSchools = HeaderButton(this, "sbSchools", TPictureList::users);

    // The grid view owns the layout of everything in its viewport. The strip and the up tile below
    // are made as viewport children so that the view can place them.
    vsbCollections = new TCollectionGridView(this);
    vsbCollections->setModel(FGrid);
    QWidget* port = vsbCollections->viewport();
    port->setAutoFillBackground(true);

    pbAddonButtons = new QWidget(port);
    pbAddonButtons->setObjectName(QStringLiteral("pbAddonButtons"));
    pbAddonButtons->setFixedHeight(50);
    pbAddonButtons->setAutoFillBackground(true);
    rrNewCollection = new TRoundButton("rrNewCollection", "lblNewCollectionUpper", pbAddonButtons);
    rrNewPuzzle = new TRoundButton("rrNewPuzzle", "lblNewPuzzleUpper", pbAddonButtons);
    rrNewGame = new TRoundButton("rrNewGame", "lblNewGameUpper", pbAddonButtons);
    rrNewCollection->OnClick = [this] { NewCollection(); };
    rrNewPuzzle->OnClick = [this] { NewPuzzle(); };
    rrNewGame->OnClick = [this] { NewGame(); };
    auto* strip = new QHBoxLayout(pbAddonButtons);
    strip->setContentsMargins(6, 7, 6, 7);
    strip->addWidget(rrNewCollection);
    strip->addWidget(rrNewPuzzle);
    strip->addWidget(rrNewGame);
    strip->addStretch(1);
    vsbCollections->setStrip(pbAddonButtons);

    auto* up = new TUpTile(port);
    up->OnClick = [this] { sbUpLevelPathClick(); };
    imgUp = up;
    lblUp = up->Label;
    // Stays hidden until the grid view gives it a cell.
    up->hide();
    vsbCollections->setUpTile(imgUp);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 4, 4, 4);
    header->addWidget(lblNameCollections, 1);
    header->addWidget(lblCountInData);
    for (QToolButton* b : {SpeedButton1, sbEditCollection, sbImport, sbUpdateCollections,
                           sbExportCollection, sbSchools})
        header->addWidget(b);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addLayout(header);
    rightLayout->addWidget(vsbCollections, 1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitCollections"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(tvCollections);
    splitter->addWidget(right);
    // Extra width goes to the grid side. 230 and 620 are only the starting split.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 620});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // A change of the current node redraws the grid. A click reselects the node through
    // SelectCollection, which collapses the tree so that only the path to it stays open.
    connect(tvCollections->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { tvCollectionsChange(current); });
    connect(tvCollections, &QTreeView::clicked, this, &TfrCollections::selecttvItem);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrCollections::SpeedButton1Click);
    connect(sbEditCollection, &QToolButton::clicked, this,
            &TfrCollections::actEditCollectionExecute);
    connect(sbImport, &QToolButton::clicked, this, &TfrCollections::actImportCollectionExecute);
    connect(sbUpdateCollections, &QToolButton::clicked, this, &TfrCollections::UpdateCollections);

    // The grid asks for thumbnails by tile. With no collection loaded, these callbacks do nothing
    // and IsGame answers false.
    FGrid->OnThumbnailWanted = [this](int tile) {
        if (FChessCollection) FChessCollection->Redraw(FChessCollection->ItemOfTile(tile));
    };
    FGrid->OnThumbnailUnwanted = [this](int tile) {
        if (FChessCollection) FChessCollection->CancelRedraw(FChessCollection->ItemOfTile(tile));
    };
    FGrid->IsGame = [this](int tile) {
        const TChessItem* item = FChessCollection ? FChessCollection->ItemOfTile(tile) : nullptr;
        return item && item->TypeChessLine() == ctlGame;
    };

    Prompts.ChooseImportFile = [](QWidget* over) {
        // Passed as the selected filter, so the dialog opens on EPD.
        QString filter = QStringLiteral("EPD (*.epd)");
        return QFileDialog::getOpenFileName(
            over, QString(), QString(),
            QStringLiteral("PGN (*.pgn);;FEN (*.fen);;EPD (*.epd);;All Chess (*.pgn *.fen "
                           "*.epd);;All Files (*)"),
            &filter);
    };
    // value goes in as the prefilled text and is overwritten only when the user confirms.
    Prompts.InputQuery = [this](const QString& caption, const QString& prompt, QString& value) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(window(), caption, prompt, QLineEdit::Normal, value, &ok);
        if (ok) value = text;
        return ok;
    };
    // No is the default button, so pressing Enter does not confirm.
    Prompts.AskYesNo = [this](const QString& question) {
        return QMessageBox::warning(window(), QString(), question,
                                    QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) == QMessageBox::Yes;
    };
    Prompts.ShowMessage = [this](const QString& text) {
        QMessageBox::information(window(), QString(), text);
    };
}

TfrCollections::~TfrCollections()
{
    Shutdown();
}

// ---------------------------------------------------------------- set-up

QString TfrCollections::CollectionsFolder() const
{
    return FHolder.CollectionPath();
}

void TfrCollections::PrepareFrame()
{
    // Calling PrepareFrame again replaces the collection and the progress window and empties the
    // grid and the header.
    FChessCollection = std::make_unique<TChessCollection>(CollectionsFolder(), &FHolder);
    FProgress = std::make_unique<TLoadProgress>(this);
    FChessCollection->setTiles(FGrid);
    FChessCollection->setViewProcess(FProgress.get());
    FGrid->ClearCells();
    FNameCollection.clear();
    lblNameCollections->clear();
    lblCountInData->clear();
    FCountTag.clear();
    sbExportCollection->hide();
    rrNewGame->hide();
    sbSchools->hide();
    ApplyLanguage();
}

void TfrCollections::Shutdown()
{
    // Guarding on the collection makes a second call, such as the one the destructor makes after
    // an explicit Shutdown, do nothing.
    if (!FChessCollection) return;
    FChessCollection->ClearLines();
    FChessCollection.reset();
    FGrid->ClearCells();
}

void TfrCollections::ApplyLanguage()
{
    ApplyFrame(this);
    // Each tile looks up its own button hints, so every tile widget found under the grid view is
    // told separately.
    for (TfrCollectionInList* tile : vsbCollections->findChildren<TfrCollectionInList*>())
        tile->ApplyLanguage();
    FTree->SetRootText(TblCollections::OwnCode(), Lang(QStringLiteral("OwnCollections")));
    lblCountInData->setToolTip(Lang(QStringLiteral("HintByTypesInCollection")));
    // The header shows the own-collections root by its translated name, so that name is refreshed
    // here as well.
    if (SelectedTag() == TblCollections::OwnCode())
        lblNameCollections->setText(Lang(QStringLiteral("OwnCollections")));
}

void TfrCollections::Message(const QString& Text)
{
    if (Prompts.ShowMessage) Prompts.ShowMessage(Text);
}

void TfrCollections::SaveFailedMessage()
{
    // The collection says why, where it knows.
    const QString why = FChessCollection ? FChessCollection->LastSaveError() : QString();
    // Falls back to a general message when the collection gives no reason.
    Message(why.isEmpty() ? Lang(QStringLiteral("ErrorSavePuzzle")) : why);
}

// ---------------------------------------------------------------- filling

void TfrCollections::UpdateCollections()
{
    // Errors of the synchronisation are its own; the browser shows what the holder has then.
    if (TfrmSynhronize* sync = Registry().frmSynhronize) {
        // exec runs the synchronisation modally, and only after it returns is the tree refilled.
        sync->exec();
        sync->hide();
    }
    actFillCollectionsExecute();
}

void TfrCollections::actFillCollectionsExecute()
{
    // The table parses the server's list as one text, with one entry per CRLF-separated line.
    FTable.Fill(FHolder.CollectionsOnServer().join(QStringLiteral("\r\n")), FHolder.JSSchool());
    // FDrawCount goes up in each DrawCollections. If rebuilding the tree leaves the same node
    // current, no currentChanged arrives and the count is unchanged, so the grid is drawn here
    // instead. Example: the count is 5 before, and it is still 5 after selecting the same node, so
    // DrawCollections runs.
    const int drawn = FDrawCount;
    DrawTreeCollections();
    // The tree's selection has drawn the grid already, unless nothing changed there.
    if (FDrawCount == drawn) DrawCollections();
}

void TfrCollections::DrawTreeCollections()
{
    // The model's rebuild moves the current index. The flag stops tvCollectionsChange from storing
    // or drawing those passing nodes.
    FBuildingTree = true;
    FTree->Build(FTable, Lang(QStringLiteral("OwnCollections")));
    FBuildingTree = false;
    SelectCollection(FHolder.SelectedCollection());
}

QString TfrCollections::SelectedTag() const
{
    return FTree->Tag(tvCollections->currentIndex());
}

void TfrCollections::ApplyWalk(const QModelIndex& Reached, const QList<QModelIndex>& Expanded)
{
    // Expanding first makes the reached node visible, so that scrollTo can bring it into view.
    for (const QModelIndex& node : Expanded)
        tvCollections->expand(node);
    if (!Reached.isValid()) return;
    tvCollections->setCurrentIndex(Reached);
    tvCollections->scrollTo(Reached);
    tvCollections->setFocus();
}

void TfrCollections::SelectCollection(const QString& Tag)
{
    // Collapsing first means only the path to the tag stays open after the walk.
    tvCollections->collapseAll();
    const TCollectionsTreeModel::TWalk walk = FTree->WalkSelection(FTable.SelectionPath(Tag));
    ApplyWalk(walk.Reached, walk.Expanded);
}

void TfrCollections::tvCollectionsChange(const QModelIndex& Current)
{
    if (FBuildingTree || !Current.isValid()) return;
    // Stored so that the next fill and the task load below pick this collection again.
    FHolder.setSelectedCollection(FTree->Tag(Current));
    DrawCollections();
}

void TfrCollections::selecttvItem(const QModelIndex& Index)
{
    if (Index.isValid()) SelectCollection(FTree->Tag(Index));
}

// ---------------------------------------------------------------- the grid

int TfrCollections::ColCount() const
{
    return FGrid->ColCount();
}

int TfrCollections::OffsetCol() const
{
    return FGrid->OffsetCol();
}

int TfrCollections::OffsetRow() const
{
    return FGrid->OffsetRow();
}

void TfrCollections::DrawCollections()
{
    // Counted first, before any early return, so that actFillCollectionsExecute sees every draw.
    ++FDrawCount;
    FGrid->ClearCells();
    vsbCollections->verticalScrollBar()->setValue(0);
    // The up target starts as the own-collections root and is replaced below only for a collection
    // found in the table.
    FUpTag = TblCollections::OwnCode();
    const QModelIndex selected = tvCollections->currentIndex();
    if (!FChessCollection) return;
    if (!selected.isValid()) {
        FChessCollection->ClearLines();
        SetCounts();
        return;
    }
    const QString tag = FTree->Tag(selected);
    const bool root = !selected.parent().isValid();
    bool owner = false;
    bool admin = false;
    // Only collection tags are looked up. A school or the own root gives -1, and the header name
    // is then left to the root branch.
    const int row = TblCollections::IsCollectionTag(tag) ? FTable.Find(tag) : -1;
    if (row >= 0) {
        const TCollectionRow& collection = FTable.Row(row);
        lblNameCollections->setText(collection.FullPath);
        // A Parent_ID of "0" marks a top-level collection, whose up target is its school's node.
        // Example: Parent_ID "0" with CodeSchool "S" gives FUpTag "S", while Parent_ID "42" gives
        // "42".
        FUpTag = collection.Parent_ID != u"0" ? collection.Parent_ID : collection.CodeSchool;
        owner = collection.IS_OWNER;
        admin = FTable.SchoolIsAdmin(collection.CodeSchool);
    }
    // A root node is either the own collections or a school. Nobody owns a root, so New puzzle
    // stays hidden there, while the school's admin flag decides New collection.
    if (root) {
        lblNameCollections->setText(tag == TblCollections::OwnCode()
                                        ? Lang(QStringLiteral("OwnCollections"))
                                        : FTable.SchoolName(tag));
        owner = false;
        admin = FTable.SchoolIsAdmin(tag);
    }
    // The strip shows when either button does. rrNewGame keeps whatever visibility PrepareFrame
    // gave it.
    pbAddonButtons->setVisible(admin || owner);
    rrNewCollection->setVisible(admin);
    rrNewPuzzle->setVisible(owner);
    // Added before the folders, so the up tile takes the first cell.
    if (!root) FGrid->AddUpTile();
    for (int child : FTable.Children(tag)) {
        const TCollectionRow& collection = FTable.Row(child);
        FGrid->AddFolder(collection.COLLECTION_ID, collection.NameCollection);
    }

    FChessCollection->ClearLines();
    FNameCollection.clear();
    const QString selectedCollection = FHolder.SelectedCollection();
    // Tasks load only for a non-root node whose selected collection has a local file. Otherwise
    // the grid holds just the up tile and folders, and the counts come out as zero.
    if (!root && TblCollections::IsCollectionTag(selectedCollection) &&
        CollectionFiles::Exists(CollectionsFolder(), selectedCollection)) {
        FChessCollection->LoadCollection(selectedCollection.toLongLong());
        FNameCollection = FChessCollection->NameCollection();
    }
    DrawCollection();
}

// Places the loaded tasks after the folders, asks for all their thumbnails, and raises the strip
// above tiles that were just placed in the same viewport.
void TfrCollections::DrawCollection()
{
    if (!FChessCollection) return;
    QVector<int> tiles;
    tiles.reserve(FChessCollection->GetCount());
    for (int i = 0; i < FChessCollection->GetCount(); ++i)
        tiles.append(FChessCollection->GetChessItem(i)->FrameItem());
    FGrid->PlaceTasks(tiles);
    FChessCollection->RedrawAll();
    SetCounts();
    pbAddonButtons->raise();
}

void TfrCollections::SetCounts()
{
    // ctlNone counts every item. FCountTag keeps the same three numbers without spaces, for
    // example "12/9/3", which SpeedButton1Click splits again.
    const int all = FChessCollection ? FChessCollection->GetCountByType(ctlNone) : 0;
    const int puzzles = FChessCollection ? FChessCollection->GetCountByType(ctlPuzzle) : 0;
    const int games = FChessCollection ? FChessCollection->GetCountByType(ctlGame) : 0;
    lblCountInData->setText(QStringLiteral("%1 / %2 / %3").arg(all).arg(puzzles).arg(games));
    FCountTag = QStringLiteral("%1/%2/%3").arg(all).arg(puzzles).arg(games);
    lblCountInData->setToolTip(Lang(QStringLiteral("HintByTypesInCollection")));
}

void TfrCollections::sbUpLevelPathClick()
{
    // FUpTag is the target worked out by the last DrawCollections.
    SelectCollection(FUpTag);
}

// ---------------------------------------------------------------- new collection and puzzle

void TfrCollections::NewCollection()
{
    // Fills the dialog's order table with the node's children and a new row that takes the order
    // after the last child's. Example: children with orders 1, 2 and 5 give the new row order 6.
    // Its old order is -1, so the loop below treats it as changed unless the dialog sets it back
    // to -1.
    const QModelIndex selected = tvCollections->currentIndex();
    TfrmNameCollection* dialog = Registry().frmNameCollection;
    if (!selected.isValid() || !dialog) return;
    const QString tag = FTree->Tag(selected);
    TNameCollectionTable& table = dialog->Table();
    table.Clear();
    int lastOrder = 0;
    for (int child : FTable.Children(tag)) {
        const TCollectionRow& row = FTable.Row(child);
        table.Append({row.COLLECTION_ID, row.NameCollection, row.ORDER_ID, row.ORDER_ID});
        lastOrder = row.ORDER_ID;
    }
    table.Append({TNameCollectionTable::NewID(), Lang(QStringLiteral("NewCollectionName")),
                  lastOrder + 1, -1});
    if (dialog->exec() != QDialog::Accepted) return;

    const QString name = CollectionImport::CleanName(dialog->NewName());
    TTVLApiClient* client = FHolder.APIClient();
    // Without a client or with an empty cleaned name nothing is asked, and the empty id is refused
    // below.
    const QString newId =
        client && !name.isEmpty() ? client->CreateNewCollection(name, tag) : QString();
    if (!TblCollections::IsCollectionTag(newId)) {
        Message(Lang(QStringLiteral("NewCollectionRefused")));
        return;
    }
    QString error;
    // The local file starts with the single line "#" + name. A write failure is reported, but the
    // orders are still sent.
    if (!CollectionFiles::Write(CollectionsFolder(), newId, {u'#' + name}, &error))
        Message(Lang(QStringLiteral("ErrorWriteCollection")) + u' ' + error);

    const QList<TNameCollectionRow> rows = table.Rows();
    TfrmViewProcess progress(window());
    progress.ShowProcess(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        progress.StepProcess();
        progress.SetInfo(Lang(QStringLiteral("Processed")) + u' ' + QString::number(i + 1) +
                         QStringLiteral(" / ") + QString::number(rows.size()));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const TNameCollectionRow& row = rows.at(i);
        // Only rows whose order the dialog changed go to the server. The new row's placeholder id
        // is swapped for the id the server gave.
        if (row.ORDER_ID == row.OLD_ORDER_ID) continue;
        const QString id =
            row.COLLECTION_ID == TNameCollectionTable::NewID() ? newId : row.COLLECTION_ID;
        if (client && !client->SetOrderIdCollection(id, row.ORDER_ID))
            qCWarning(lcBrowser) << "the order of" << id << "was not taken";
    }
    progress.HideProcess();
    // Refreshing reselects the holder's collection, so the parent node is selected again
    // afterwards.
    UpdateCollections();
    SelectCollection(tag);
}

void TfrCollections::NewPuzzle()
{
    TfrmEditBoard* editor = Registry().frmEditBoard;
    if (!editor) return;
    editor->setIdxItem(-1);
    // An empty board as the starting position.
    editor->setFENPosition(QStringLiteral("8/8/8/8/8/8/8/8 w - -"));
    if (editor->exec() != QDialog::Accepted) return;
    StorePuzzle(editor->IdxItem(), editor->FENPosition());
}

void TfrCollections::NewGame()
{
    Message(Lang(QStringLiteral("InDeveloping")));
}

bool TfrCollections::StorePuzzle(int Idx, const QString& Position)
{
    if (!FChessCollection) return false;
    // A negative index means a new puzzle. The grid is redrawn and scrolled to the last row, where
    // the new task is placed.
    if (Idx < 0) {
        if (!FChessCollection->AddPuzzle(Position)) {
            SaveFailedMessage();
            return false;
        }
        DrawCollection();
        vsbCollections->EnsureCellVisible(FGrid->rowCount() - 1);
        return true;
    }
    auto* puzzle = dynamic_cast<TChessPuzzle*>(FChessCollection->GetChessItem(Idx));
    if (!puzzle) return false;
    const QString before = puzzle->Puzzle();
    // The new line is built from the stored one and the edited position. If the puzzle refuses it,
    // nothing is saved.
    if (!puzzle->SetPuzzle(CollectionFiles::EditedPuzzleLine(before, Position))) return false;
    if (!FChessCollection->SaveCollection()) {
        // Not saved, so not changed.
        SaveFailedMessage();
        // Puts the in-memory puzzle back so that it matches the file.
        puzzle->SetPuzzle(before);
        return false;
    }
    FChessCollection->Redraw(puzzle);
    return true;
}

// ---------------------------------------------------------------- the tiles' actions

void TfrCollections::TileEditBoard(TfrCollectionInList* Tile)
{
    if (!Tile) return;
    // Folder tiles carry -1, so a click on one walks the tree into that collection instead.
    if (Tile->ID() < 0) {
        FolderEditBoard(Tile->CollectionID());
        return;
    }
    if (!FChessCollection) return;
    const int index = FChessCollection->FindByID(Tile->ID());
    // A game is not edited here.
    auto* puzzle = dynamic_cast<TChessPuzzle*>(FChessCollection->GetChessItem(index));
    if (!puzzle) return;
    TfrmEditBoard* editor = Registry().frmEditBoard;
    if (!editor) return;
    // The tile's position is that of its last thumbnail; until one came, the puzzle's own.
    editor->setFENPosition(Tile->FENPosition().isEmpty() ? puzzle->Puzzle() : Tile->FENPosition());
    editor->setIdxItem(index);
    if (editor->exec() != QDialog::Accepted) return;
    StorePuzzle(editor->IdxItem(), editor->EPDPosition());
}

void TfrCollections::FolderEditBoard(const QString& CollectionID)
{
    QString school;
    // The folder's path from its root, with its school filled in, is matched against the tree's
    // nodes.
    const QStringList path = FTable.FolderPath(CollectionID, &school);
    const TCollectionsTreeModel::TWalk walk = FTree->WalkFolder(path, school);
    // A path that does not reach a root leaves the selection as it is.
    if (!walk.Reached.isValid()) return;
    ApplyWalk(walk.Reached, walk.Expanded);
    // Reselecting by tag collapses the tree down to this path and redraws the grid through the
    // change of current node.
    selecttvItem(walk.Reached);
}

void TfrCollections::TileDeletePuzzle(TfrCollectionInList* Tile)
{
    if (!Tile || !FChessCollection) return;
    // Without a yes/no prompt nothing is deleted.
    if (!Prompts.AskYesNo || !Prompts.AskYesNo(Lang(QStringLiteral("QuestionDelete")))) return;
    const int index = FChessCollection->FindByID(Tile->ID());
    if (index < 0) return;
    if (!FChessCollection->DeleteItem(index)) SaveFailedMessage();
    // The grid is redrawn even after a failed save, so it shows what the collection now holds.
    DrawCollections();
}

// ---------------------------------------------------------------- import, rename, counts

void TfrCollections::WaitForUpload(const QString& CollectionID)
{
    TUploadThread* upload = Registry().UploadThread;
    // Waits only while an upload thread is running and the collection's file is still in the
    // to-send folder.
    if (CollectionID.isEmpty() || !upload || !upload->isRunning()) return;
    const QString pending =
        CollectionFiles::FilePath(PendingFiles::ToSendFolder(CollectionsFolder()), CollectionID);
    // The refill that follows reads the server's list, which names the collection as its file
    // does once the upload has gone through. Bounded: a server away does not hold the teacher.
    QElapsedTimer clock;
    clock.start();
    // Each round handles non-input events for up to 50 ms and then sleeps 50 ms, so the loop
    // checks the file about every 100 ms or less until UploadWaitMs runs out.
    while (QFileInfo::exists(pending) && clock.elapsed() < UploadWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(50);
    }
}

void TfrCollections::actImportCollectionExecute()
{
    if (!Prompts.ChooseImportFile) return;
    const QString file = Prompts.ChooseImportFile(window());
    if (file.isEmpty()) return;
    const QString extension = QFileInfo(file).suffix().toUpper();
    // Prefills the current header name followed by a dot. Example: "Endgames" becomes "Endgames.".
    QString name = lblNameCollections->text().trimmed() + u'.';
    // Cancelled, the prompt imports nothing.
    if (!Prompts.InputQuery || !Prompts.InputQuery(Lang(QStringLiteral("InputNameCollection")),
                                                   Lang(QStringLiteral("Name")), name))
        return;
    name = CollectionImport::CleanName(name);
    QString newId;
    // An empty cleaned name skips the import. newId then stays empty, so the wait returns at once
    // and only the refresh runs.
    if (!name.isEmpty()) {
        QFile source(file);
        // The size is checked before the whole file is read into memory.
        if (source.size() > CollectionImport::kMaxFileBytes) {
            Message(Lang(QStringLiteral("ImportTooLarge")));
            return;
        }
        if (!source.open(QIODevice::ReadOnly)) {
            Message(Lang(QStringLiteral("ImportCannotRead")) + u' ' + file);
            return;
        }
        const QStringList lines = TextFile::SplitLines(CollectionImport::Decode(source.readAll()));
        source.close();

        TfrmViewProcess progress(window());
        progress.ShowProcess(int(lines.size()));
        progress.SetInfo(Lang(QStringLiteral("Processed")) + QStringLiteral(" 0 / ") +
                         QString::number(lines.size()));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        int shown = 0;
        // shown counts steps already taken, so each call advances the bar by read - shown.
        // Example: read 120 after 100 steps adds 20. A smaller read adds none.
        const auto step = [&](int read) {
            for (; shown < read; ++shown)
                progress.StepProcess();
            progress.SetInfo(Lang(QStringLiteral("Processed")) + u' ' + QString::number(read) +
                             QStringLiteral(" / ") + QString::number(lines.size()));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        // The extension and the lines together decide whether the file is read as games or as
        // positions.
        const CollectionImport::TResult result =
            CollectionImport::KindOf(extension, lines) == CollectionImport::TKind::Games
                ? CollectionImport::ReadGames(lines, step)
                : CollectionImport::ReadPositions(lines, step);
        progress.HideProcess();

        // When nothing was usable, no collection id is requested, and the message reports how many
        // entries were skipped.
        if (result.Puzzles + result.Games == 0) {
            Message(Lang(QStringLiteral("ImportNothing")).arg(result.Skipped));
            return;
        }
        newId = TWebScripts(FHolder.WebSiteBaseUrl())
                    .NewCollectionId(FHolder.RegCode(), name, FHolder.Token());
        if (newId.isEmpty()) {
            Message(Lang(QStringLiteral("ImportNoCollection")));
        } else {
            QString error;
            if (CollectionFiles::Write(CollectionsFolder(), newId,
                                       CollectionImport::CollectionLines(name, result), &error))
                Message(Lang(QStringLiteral("ImportResult"))
                            .arg(result.Puzzles)
                            .arg(result.Games)
                            .arg(result.Skipped));
            else
                Message(Lang(QStringLiteral("ErrorWriteCollection")) + u' ' + error);
        }
    }
    WaitForUpload(newId);
    // Refills the tree in every case after the prompt, including after a failed write or a refused
    // id.
    UpdateCollections();
}

void TfrCollections::actEditCollectionExecute()
{
    const QString id = SelectedTag();
    // Works only on a collection node whose file exists locally.
    if (!TblCollections::IsCollectionTag(id) || !CollectionFiles::Exists(CollectionsFolder(), id))
        return;
    CollectionFiles::TRenameParts parts;
    TfrmCollectionInfo* dialog = Registry().frmCollectionInfo;
    bool written = false;
    if (dialog && CollectionFiles::ReadForRename(CollectionsFolder(), id, parts)) {
        dialog->setCollectionName(parts.Name);
        dialog->setCollectionID(id);
        // An empty name is treated like a cancel, and nothing is written.
        if (dialog->exec() == QDialog::Accepted && !dialog->CollectionName().isEmpty()) {
            QString error;
            written = CollectionFiles::Write(
                CollectionsFolder(), id,
                CollectionFiles::RenamedLines(parts, dialog->CollectionName()), &error);
            if (!written) Message(Lang(QStringLiteral("ErrorWriteCollection")) + u' ' + error);
        }
    }
    // The tree shows the server's names: the new one once its file has gone there.
    if (written) WaitForUpload(id);
    UpdateCollections();
}

void TfrCollections::SpeedButton1Click()
{
    const QStringList parts = FCountTag.split(u'/');
    TfrmCollectionCountInfo* dialog = Registry().frmCollectionCountInfo;
    // Before SetCounts has run, FCountTag is empty, splits into one part, and no dialog opens.
    if (parts.size() != 3 || !dialog) return;
    dialog->setCounts(parts.at(0), parts.at(1), parts.at(2));
    dialog->exec();
}
