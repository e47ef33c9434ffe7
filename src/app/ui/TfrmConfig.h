#pragma once

#include <functional>
#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class TConfig;

// The settings window over the settings holder: language, server address and data folders, the
// own version with the update, the LiChess values and the account code. The main window saves
// the holder before showing it; Save checks and stores, Cancel reloads what was stored then.
class TfrmConfig : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 716;
    static constexpr int kClientHeight = 477;

    explicit TfrmConfig(TConfig& Holder, QWidget* parent = nullptr);

    // The holder's values into the controls (after LoadParams).
    void ShowValues();

    void btnSaveChangeClick();
    void btnCancelChangeClick();
    void cmbActiveLanguageChange(int index);
    void sbDeleteRegisterationClick();
    void sbUpdateExeClick();
    void SpeedButton6Click();

    // How questions and messages reach the user (tests answer them instead).
    std::function<bool(QWidget* parent, const QString& text)> AskYesNo;
    std::function<void(QWidget* parent, const QString& text)> ShowMessage;
    // The folder picker: the chosen folder, empty when cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& start)>
        PickFolder;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TFolderRow
    {
        QLabel* Label;
        QLineEdit* Edit;
        QToolButton* Picker;
        const char* CaptionKey; // the word of the picker's caption
    };
    TFolderRow AddFolderRow(const char* label, const char* edit, const char* picker,
                            const char* captionKey);
    void PickFolderFor(const TFolderRow& row);
    void WriteValues();
    void ShowServerInUse();
    void ShowVersion(bool differs);
    // The settings file could not be written.
    void TellSaveFailed();

    TConfig& FHolder;
    QTabWidget* tcConfig;
    QComboBox* cmbActiveLanguage;
    QLabel* lblLanguage;
    QLabel* lblServerAddress;
    QLineEdit* edtServerAddress;
    QLabel* lblServerInUse;
    TFolderRow FData;
    TFolderRow FCollections;
    TFolderRow FLanguage;
    TFolderRow FRooms;
    TFolderRow FUsers;
    TFolderRow FSounds;
    QToolButton* SpeedButton6;
    QListWidget* lbModes;
    QLineEdit* edtLiChessUserName;
    QLineEdit* edtLiChessUserClub;
    QLineEdit* edtLiChessToken;
    QGroupBox* grpRegistration;
    QLabel* lblRegCode;
    QPushButton* sbDeleteRegisteration;
    QPushButton* btnSaveChange;
    QPushButton* btnCancelChange;
    QLabel* lblVerInfo;
    QToolButton* sbUpdateExe;
    QStringList FLanguageItems;
    bool FFilling = false;
};
