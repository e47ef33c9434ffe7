#include "TPictureList.h"

#include <QDir>
#include <QPainter>
#include <QPixmapCache>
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

QPixmap TPictureList::Rendered(int index, const QSize& pixels, qreal opacity) const
{
    // Drawing from SVG parses the file each time; rows and tiles are painted over and over.
    const QString cacheKey = QStringLiteral("tavlora-picture:%1:%2x%3:%4")
                            .arg(FFiles[index])
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(opacity);
    QPixmap pixmap;
    if (QPixmapCache::find(cacheKey, &pixmap)) return pixmap;
    pixmap = QPixmap(pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setOpacity(opacity);
        QSvgRenderer renderer(FFiles[index]);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    QPixmapCache::insert(cacheKey, pixmap);
    return pixmap;
}

QPixmap TPictureList::Pixmap(int index, const QSize& size, qreal devicePixelRatio) const
{
    const qreal ratio = qMax<qreal>(1.0, devicePixelRatio);
    const QSize pixels = size * ratio;
    QPixmap pixmap;
    if (index >= 0 && index < Count() && !pixels.isEmpty()) {
        pixmap = Rendered(index, pixels, 1.0);
    } else {
        pixmap = QPixmap(pixels);
        pixmap.fill(Qt::transparent);
    }
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void TPictureList::Draw(QPainter& painter, const QRectF& target, int index, qreal opacity) const
{
    if (index < 0 || index >= Count()) return;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || !device.isInvertible()) {
        // Turned: drawn from the SVG itself, which stays sharp at any angle.
        QSvgRenderer renderer(FFiles[index]);
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&painter, target);
        painter.restore();
        return;
    }
    // The target on the device in whole pixels (pixel ratio and scaling included), so the
    // picture made for it is copied pixel for pixel, never resampled.
    const QRectF onDevice = device.mapRect(target);
    const int left = qRound(onDevice.left());
    const int top = qRound(onDevice.top());
    const QRect pixels(left, top, qRound(onDevice.right()) - left,
                       qRound(onDevice.bottom()) - top);
    if (pixels.isEmpty()) return;
    const QPixmap pixmap = Rendered(index, pixels.size(), opacity);
    painter.drawPixmap(device.inverted().mapRect(QRectF(pixels)), pixmap, QRectF(pixmap.rect()));
}
