#pragma once

// A test of real views in an offscreen window: finding shown items, real
// mouse and key events, and screenshots (with VYR_SCREENSHOT_DIR set).

#include "async/clock.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

class ViewTest : public QObject {
protected:
    QQuickWindow *window = nullptr;

    QQuickItem *item(const char *name) const { return window->findChild<QQuickItem *>(QLatin1String(name)); }

    // A visible item of that name, found in the scene (list delegates have
    // no object parent); the route host may still hold a fading page.
    static QQuickItem *visibleIn(QQuickItem *root, const QString &name)
    {
        if (!root->isVisible() || root->opacity() <= 0)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = visibleIn(child, name))
                return found;
        return nullptr;
    }
    // Every visible item of that name in the scene.
    static void allVisibleIn(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
    {
        if (!root->isVisible() || root->opacity() <= 0)
            return;
        if (root->objectName() == name)
            out << root;
        for (QQuickItem *child : root->childItems())
            allVisibleIn(child, name, out);
    }
    QList<QQuickItem *> allShown(const char *name) const
    {
        QList<QQuickItem *> out;
        allVisibleIn(window->contentItem(), QLatin1String(name), out);
        return out;
    }
    QQuickItem *shown(const char *name) const
    {
        if (QQuickItem *found = visibleIn(window->contentItem(), QLatin1String(name)))
            return found;
        for (QQuickItem *i : window->findChildren<QQuickItem *>(QLatin1String(name))) {
            if (i->isVisible() && i->opacity() > 0)
                return i;
        }
        return nullptr;
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        // Positioners lay out on the next polish: aim at where the item will be.
        QVERIFY(QQuickTest::qWaitForPolish(window));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Waits for the item to be shown (forms and pages fade in), then clicks it.
    void clickShown(const char *name)
    {
        QTRY_VERIFY2(shown(name), name);
        click(shown(name));
    }

    void type(const char *text)
    {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window, *c);
    }

    void shot(const char *name)
    {
        const QByteArray dir = qgetenv("VYR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(Clock::scaledMs(Durations::pageFade) + 250);  // fades and cross-fades settle
        QVERIFY(window->grabWindow().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name)));
    }
};
