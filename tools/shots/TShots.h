#pragma once

// The screenshot program's scenes: each window (or group of windows) is one scene in a file of
// its own, registered with TAVLORA_SHOT_SCENE, shown with sample contents and shot.
#include <functional>
#include <QString>
#include <vector>

class QWidget;
class TConfig;

namespace Shots {

struct TContext
{
    TConfig* Config = nullptr; // a settings holder in temporary folders, language set
    QString ExeFolder;         // its program folder (params.dat)
    QString Language;          // "en" or "ru"
};

struct TScene
{
    QString Name;
    std::function<void(const TContext&)> Run;
};
std::vector<TScene>& Scenes();

struct TRegistrar
{
    TRegistrar(const char* name, std::function<void(const TContext&)> run)
    {
        Scenes().push_back({QString::fromLatin1(name), std::move(run)});
    }
};

// Lets the event loop run for a while, so that the window is painted.
void Settle(int ms = 300);
// Writes what the X server shows of the window, frame and all, as <name>-<lang>[@2x].png.
bool Shoot(QWidget* window, const QString& name);

} // namespace Shots

#define TAVLORA_SHOT_SCENE(name, function) \
    static const Shots::TRegistrar tavloraShot_##function(name, function)
