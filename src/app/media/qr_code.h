#pragma once

#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A QR code's modules: size × size, true for dark.
struct QrMatrix {
    int size = 0;
    QList<bool> dark;

    bool isEmpty() const { return size == 0; }
    bool at(int x, int y) const { return dark[y * size + x]; }

    // The UTF-8 bytes of the text at error-correction level H; empty when
    // the text is empty or too long for any version.
    static QrMatrix encode(const QString &text);
};

// Draws a QR code crisp: every module is a whole number of device pixels,
// the code centred on white, antialiasing off.
namespace QrPainter {
// The module size in device pixels for a code of `modules` in `pixels`.
int moduleSize(int modules, int pixels);
void paint(QPainter &painter, const QrMatrix &matrix, int pixels);
QImage render(const QrMatrix &matrix, int pixels);
}  // namespace QrPainter

// The QR code of a text in QML, repainted at the window's device pixel
// ratio whenever its size changes.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)
public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int modules() const { return m_matrix.size; }

    void paint(QPainter *painter) override;

signals:
    void textChanged();

private:
    QString m_text;
    QrMatrix m_matrix;
};
