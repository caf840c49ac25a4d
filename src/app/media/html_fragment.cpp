/*
 * Rebuilds HTML instead of editing it: one regular expression walks over the tags, and the output
 * receives the text between them plus tags written anew from their lower-case names. Links and
 * pictures get attributes rebuilt from checked values. The loop carries three things from tag to
 * tag: the end of the last match, the name of a dropped element still being skipped, and the
 * number of open links. Plain text takes a shorter path, escaping first and line breaks after.
 */
#include "html_fragment.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

const QSet<QString> &keptTags()
{
    static const QSet<QString> tags{
        QStringLiteral("p"),  QStringLiteral("br"),   QStringLiteral("b"),   QStringLiteral("strong"),
        QStringLiteral("i"),  QStringLiteral("em"),   QStringLiteral("u"),   QStringLiteral("s"),
        QStringLiteral("ul"), QStringLiteral("ol"),   QStringLiteral("li"),  QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"),   QStringLiteral("h4"),  QStringLiteral("h5"),
        QStringLiteral("h6"), QStringLiteral("span"), QStringLiteral("div"), QStringLiteral("blockquote"),
        QStringLiteral("a"),  QStringLiteral("img"),  QStringLiteral("hr"),  QStringLiteral("font"),
    };
    return tags;
}

// Elements dropped with everything inside them.
const QSet<QString> &droppedWithContent()
{
    static const QSet<QString> tags{QStringLiteral("script"), QStringLiteral("style"),    QStringLiteral("iframe"),
                                    QStringLiteral("object"), QStringLiteral("embed"),    QStringLiteral("head"),
                                    QStringLiteral("title"),  QStringLiteral("template"), QStringLiteral("svg")};
    return tags;
}

QString attribute(const QString &attributes, const QString &name)
{
    // The name must stand at the start or after white space, so "src" does not match inside
    // "data-src". The three groups are the double-quoted, single-quoted and bare forms of the
    // value.
    const QRegularExpression re(QStringLiteral(R"re((?:^|\s)%1\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re")
                                    .arg(QRegularExpression::escape(name)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(attributes);
    if (!m.hasMatch())
        return {};
    for (int i = 1; i <= 3; ++i)
        if (m.capturedStart(i) >= 0) {
            // The entities an address may carry in HTML.
            QString value = m.captured(i).trimmed();
            value.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            value.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
            value.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
            value.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            // Last, so that a value is decoded once: "&amp;lt;" becomes "&lt;" and not "<".
            value.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            return value;
        }
    return {};
}

}  // namespace

bool HtmlFragment::isWebAddress(const QString &text)
{
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

namespace {

// Needed because attribute() has decoded the value: a quote in it would otherwise end the
// attribute it is written into.
QString escapedAttribute(const QString &value) { return value.toHtmlEscaped(); }

// Text between tags; a "<" that starts no tag stays text.
QString textPart(QStringView text)
{
    QString out = text.toString();
    // "&" is left alone: the text is already HTML, and escaping it again would show "&amp;" to the
    // reader.
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    return out;
}

}  // namespace

QString HtmlFragment::sanitize(const QString &html, int maxImageWidth)
{
    // The comment form stands before the general "<!" form, so a ">" inside a comment does not end
    // it. Groups 1 to 3 are the slash, the name and the attributes; the name is empty for the
    // other forms.
    static const QRegularExpression tag(
        QStringLiteral(R"re(<(/?)([A-Za-z][A-Za-z0-9]*)([^>]*)>|<!--.*?-->|<![^>]*>|<\?[^>]*>)re"),
        QRegularExpression::DotMatchesEverythingOption);
    QString out;
    out.reserve(html.size());
    QString skipUntil;  // the closing tag of a dropped element
    int openLinks = 0;
    qsizetype pos = 0;
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        if (skipUntil.isEmpty())
            out += textPart(QStringView(html).mid(pos, m.capturedStart() - pos));
        // Moves on even while skipping, or the dropped content would come back as text after the
        // closing tag.
        pos = m.capturedEnd();
        const QString name = m.captured(2).toLower();
        const bool closing = !m.captured(1).isEmpty();
        if (!skipUntil.isEmpty()) {
            if (closing && name == skipUntil)
                skipUntil.clear();
            continue;
        }
        if (name.isEmpty())
            continue;  // comments, doctype, processing instructions
        if (droppedWithContent().contains(name)) {
            // A stray closing tag or one ending in "/" starts no skip, since there may be no
            // closing tag to end it.
            if (!closing && !m.captured(3).trimmed().endsWith(QLatin1Char('/')))
                skipUntil = name;
            continue;
        }
        if (!keptTags().contains(name))
            continue;
        if (closing) {
            if (name == QLatin1String("a")) {
                // The opening tag was refused or absent, so its closing tag goes too: a link to a
                // local file leaves just its text.
                if (openLinks == 0)
                    continue;
                --openLinks;
            }
            out += QStringLiteral("</%1>").arg(name);
            continue;
        }
        const QString attributes = m.captured(3);
        if (name == QLatin1String("a")) {
            const QString href = attribute(attributes, QStringLiteral("href"));
            if (!isWebAddress(href))
                continue;  // the text stays, without the link
            ++openLinks;
            out += QStringLiteral("<a href=\"") + escapedAttribute(href) + QStringLiteral("\">");
        } else if (name == QLatin1String("img")) {
            const QString src = attribute(attributes, QStringLiteral("src"));
            if (!isWebAddress(src))
                continue;
            int width = attribute(attributes, QStringLiteral("width")).toInt();
            // Missing, zero and unreadable widths take the maximum. With a maximum of 300, "120"
            // stays, while "900" and "50%" (toInt gives 0) become 300.
            if (width <= 0 || width > maxImageWidth)
                width = maxImageWidth;
            // Concatenated: the encoded address holds "%2"-like sequences.
            out += QStringLiteral("<img src=\"image://net/fit/") + QString::fromLatin1(QUrl::toPercentEncoding(src)) +
                   QStringLiteral("\" width=\"") + QString::number(width) + QStringLiteral("\">");
        } else {
            out += QStringLiteral("<%1>").arg(name);
        }
    }
    // A dropped element that was not closed takes the rest of the input with it.
    if (skipUntil.isEmpty())
        out += textPart(QStringView(html).mid(pos));
    return out;
}

QString HtmlFragment::fromPlainText(const QString &text)
{
    // Escaping comes first, or the "<br>" tags put in below would be escaped as well.
    QString html = text.toHtmlEscaped();
    // Before the lone "\n", which would otherwise leave the "\r" behind.
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // Runs of spaces as typed.
    html.replace(QLatin1String("  "), QLatin1String("&nbsp; "));
    return html;
}
