#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickTextDocument;
Q_MOC_INCLUDE(<QQuickItem>)
Q_MOC_INCLUDE(<QQuickTextDocument>)

// Helpers for the kit's RichTextView.
class RichText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Before Qt 6.7 a TextEdit lays out pictures that arrive after its text
    // but does not draw them until the text changes (QTBUG-93281): redraw
    // the whole document when its pictures have loaded.
    Q_INVOKABLE void redrawOnImagesLoaded(QQuickTextDocument *document, QQuickItem *edit);
};
