#pragma once

#include <QString>

class QWidget;
class TNameValueList;

// The main window as the frames inside it and the dialogs reach it: the frames live in
// libraries the main window links, so they see it only through this.
class IMainWindow
{
public:
    virtual ~IMainWindow() = default;

    // The window itself: the parent of dialogs and message boxes.
    virtual QWidget* Window() = 0;
    // The best-move table: position (first four FEN fields) = move in coordinate form.
    virtual TNameValueList& BestMoves() = 0;
    // The pending-upload count shown in the status strip (the tag of lblCountFilesToUpload).
    virtual int CountFilesToUpload() const = 0;
    // pnlLesson, the live room's place.
    virtual QWidget* LessonPanel() = 0;
    // Shows the room tab with this caption and makes it active.
    virtual void ShowRoomTab(const QString& caption) = 0;
    virtual void HideRoomTab() = 0;
    // Applies the active language table to the window and the frames it hosts.
    virtual void ApplyLanguage() = 0;
};
