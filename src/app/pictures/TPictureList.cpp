#include "TPictureList.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

TPictureList::TPictureList(const QString& folder)
{
    // The files are named "NN-name.svg" (or "NN.svg"): their order is the list's.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.svg")}, QDir::Files,
                                                     QDir::Name);
    for (const QString& name : names)
        FFiles.append(folder + u'/' + name);
}

const TPictureList& TPictureList::imgButtons()
{
    static const TPictureList list(QStringLiteral(":/icons/buttons"));
    return list;
}

const TPictureList& TPictureList::imgNumCollection()
{
    static const TPictureList list(QStringLiteral(":/icons/numbers"));
    return list;
}

QIcon TPictureList::Icon(int index) const
{
    // Qt's SVG icon engine draws the picture anew for every size and pixel ratio asked for.
    return index >= 0 && index < Count() ? QIcon(FFiles[index]) : QIcon();
}

QPixmap TPictureList::Pixmap(int index, const QSize& size, qreal devicePixelRatio) const
{
    const qreal ratio = qMax<qreal>(1.0, devicePixelRatio);
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(ratio);
    if (index >= 0 && index < Count()) {
        QPainter painter(&pixmap);
        Draw(painter, QRectF(QPointF(0, 0), QSizeF(size)), index);
    }
    return pixmap;
}

void TPictureList::Draw(QPainter& painter, const QRectF& target, int index, qreal opacity) const
{
    if (index < 0 || index >= Count()) return;
    QSvgRenderer renderer(FFiles[index]);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, target);
    painter.restore();
}
