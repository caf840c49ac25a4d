/*
 * Before Qt 6.7, ties a document's imagesLoaded() to the edit's full redraw; later versions need
 * nothing. The slot is looked up by name at run time, and UniqueConnection keeps repeated calls
 * from stacking redraws.
 */
#include "rich_text_support.h"

#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextDocument>

void RichText::redrawOnImagesLoaded(QQuickTextDocument *document, QQuickItem *edit)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 7, 0)
    if (!document || !edit || !document->textDocument())
        return;
    // The document emits imagesLoaded(); the edit's slot rebuilds every node.
    QObject::connect(document->textDocument(), SIGNAL(imagesLoaded()), edit, SLOT(updateWholeDocument()),
                     Qt::UniqueConnection);
#else
    Q_UNUSED(document)
    Q_UNUSED(edit)
#endif
}
