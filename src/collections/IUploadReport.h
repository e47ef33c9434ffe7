#pragma once

#include "TSetAside.h"

#include <QString>

// The main window's side of the upload thread's report: its status cell lblCountFilesToUpload
// takes the pending count as its tag and the text to show. Called on the UI thread only, and
// only while the thread's ShowInMain is on.
class IUploadReport
{
public:
    virtual ~IUploadReport() = default;

    virtual void ShowCountToSend(int Count, const QString& Text) = 0;
    // The copies set aside in ToSend/Error that wait for the teacher (TSetAside lists them, sends
    // one again or discards it), with the text to show ("Files set aside -  2"); with every
    // count.
    virtual void ShowCountSetAside(int Count, const QString& Text)
    {
        Q_UNUSED(Count);
        Q_UNUSED(Text);
    }
    // A file the server did not take has just been set aside; Copy.Reason says why (the
    // service's own words, such as "The file is too large").
    virtual void FileSetAside(const TSetAsideCopy& Copy) { Q_UNUSED(Copy); }
};
