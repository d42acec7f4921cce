#pragma once
// The images that the program's windows and the model name ("ZelkEmblem.png", button images...)
// are drawn in code and looked up here by name. A file of the same name under the application
// folder's Contents/Resources/images takes precedence. Images are cached; thread-safe.

#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>

class KWImageStore {
public:
    using Painter = std::function<QImage()>;
    // Draws an image for a name it recognises; a null QImage for any other name.
    using PatternPainter = std::function<QImage(const QString &name)>;

    static KWImageStore &shared();

    void registerImage(const QString &name, Painter painter);
    // A painter consulted, in registration order, for names that no file and no registered
    // painter knows. Registering again under the same key replaces it.
    void registerPatternPainter(const QString &key, PatternPainter painter);
    // The image of that name; a null QImage when nothing is known by that name.
    QImage imageNamed(const QString &name);
    void clearCache();

private:
    KWImageStore();
    struct Private;
    Private *d;
};
