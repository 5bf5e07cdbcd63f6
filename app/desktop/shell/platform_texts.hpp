/*
 * Exposes the platform's wording to QML as constant properties, each converted to a QString from a
 * wording object that is referenced, not copied. QML gets the set for the built platform, while
 * C++ code can pass another.
 */
#pragma once

#include "app/desktop/shell/platform_wording.hpp"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace tessaran::desktop {

// The wording that names the operating system, for QML: the singleton PlatformTexts.
class PlatformTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString controlCaption READ controlCaption CONSTANT)
    Q_PROPERTY(QString signInPhrase READ signInPhrase CONSTANT)
    Q_PROPERTY(QString startMenu READ startMenu CONSTANT)
    Q_PROPERTY(QString agentPhrase READ agentPhrase CONSTANT)
    Q_PROPERTY(QString startWithSystem READ startWithSystem CONSTANT)
    Q_PROPERTY(QString minimizeRequest READ minimizeRequest CONSTANT)

public:
    // The constructor QML uses; platformWording returns a static object, so the reference stays
    // valid.
    explicit PlatformTexts(QObject* parent = nullptr) : PlatformTexts(platformWording(), parent) {}
    // The wording must outlive this object, so a temporary must not be passed here.
    PlatformTexts(const PlatformWording& wording, QObject* parent = nullptr)
        : QObject(parent), wording_(wording) {}

    // This getter and those below read the text as UTF-8 and build a new string on each call.
    // Their properties are CONSTANT, so QML bindings do not expect a later change.
    QString controlCaption() const { return QString::fromStdString(wording_.controlCaption); }
    QString signInPhrase() const { return QString::fromStdString(wording_.signInPhrase); }
    QString startMenu() const { return QString::fromStdString(wording_.startMenu); }
    QString agentPhrase() const { return QString::fromStdString(wording_.agentPhrase); }
    QString startWithSystem() const { return QString::fromStdString(wording_.startWithSystem); }
    QString minimizeRequest() const { return QString::fromStdString(wording_.minimizeRequest); }

private:
    // Being a reference, it cannot be pointed at another wording after construction.
    const PlatformWording& wording_;
};

}  // namespace tessaran::desktop
