#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

class TStore;

// A first lesson for a service on the teacher's own computer: a collection of mate-in-one and
// mate-in-two puzzles (positions of our own and of chess history; a test proves each by the
// rules) and a room with that collection in its first slot, so that a lesson can be tried at
// once.
namespace StarterKit {

struct TGiven
{
    QString CollectionId;
    QString RoomId;
};

// Gives the account the kit; nothing when it has one already (a collection of the kit's name)
// or when the store refuses.
std::optional<TGiven> Give(TStore& store, qint64 accountId, qint64 now);

// The collection file as the program writes it: title line, "#EPD", one puzzle a line.
QByteArray CollectionFile();
QString CollectionName();
QString RoomName();

} // namespace StarterKit
